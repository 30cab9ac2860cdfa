// The truths, their text and the tallies of the detection bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "detection_bench.h"
#include "vorbel/present/choice_spelling.h"

namespace vorbel::bench {

std::string CodeText(DelimiterPair pair) { return present::DelimiterSpelling(pair); }

std::string EncodingText(SourceEncoding encoding) {
  return std::string(vorbel::EncodingName(encoding));
}

// Leaves out what has no meaning for the file: the field count when there is a line delimiter, and
// -s when there is none. Same relies on this.
std::string Describe(const Truth& t) {
  std::string text = "-f " + CodeText(t.field) + " -l " + CodeText(t.line);
  if (t.line.firstCode == 0) text += " -n " + std::to_string(t.fieldPerLine);
  if (t.separated && t.line.firstCode != 0) text += " -s";
  if (t.quoted) text += " --quoted";
  if (t.encoding != SourceEncoding::Auto) text += " (" + EncodingText(t.encoding) + ")";
  return text;
}

// Compared as text, so members that Describe leaves out cannot make a difference. With LF as line
// delimiter, a field count of 0 in the truth equals a detected 3.
bool Same(const Truth& a, const Truth& b) { return Describe(a) == Describe(b); }

// What went wrong, in a word, for the table of confusions.
std::string Part(const Truth& want, const Truth& got, bool found) {
  // Without a proposal `got` holds nothing worth comparing, so this comes first.
  if (!found) return "nothing proposed";
  std::vector<std::string> parts;
  if (want.encoding != got.encoding) parts.emplace_back("encoding");
  if (!(want.field == got.field)) parts.emplace_back("field delimiter");
  if (!(want.line == got.line)) parts.emplace_back("line delimiter");
  // Counts matter only when both sides go without a line delimiter; otherwise the line delimiter
  // is already named as the difference.
  if (want.line.firstCode == 0 && got.line.firstCode == 0 &&
      want.fieldPerLine != got.fieldPerLine) {
    parts.emplace_back("fields per line");
  }
  if (want.separated != got.separated) parts.emplace_back("separated");
  if (want.quoted != got.quoted) parts.emplace_back("quoted");
  std::string text;
  // Joined with commas, for example "encoding, quoted".
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

Truth FromDetection(const vorbel::Detection& d) {
  Truth t;
  t.field = d.choices.inFieldDelimiter;
  t.line = d.choices.inLineDelimiter;
  t.fieldPerLine = d.choices.fieldPerLine;
  // Without a line delimiter the generated truths are never separated, so the flag is dropped here
  // to match them.
  t.separated = d.choices.separated && t.line.firstCode != 0;
  t.quoted = d.choices.quoted;
  // UTF-8 found is what a source without a mark or code page is taken
  // for: the truths say nothing of it.
  t.encoding =
      d.choices.encoding == SourceEncoding::Utf8 ? SourceEncoding::Auto : d.choices.encoding;
  return t;
}

// How far the confidence can be trusted: proposals by their confidence,
// in bands that put the threshold of sureness on a border. Returns the
// wrong proposals at 0.9 or more.
int PrintBands(const std::vector<Weighed>& weighed) {
  struct Band {
    double low;
    std::string text;
    int proposals = 0;
    int right = 0;
  };
  const double sure = vorbel::kSureConfidence;
  // Each number is the lower end of a band. The sureness threshold is added only when it is
  // missing, so that no band appears twice, and the sort puts the highest border first.
  std::vector<double> borders{0.95, 0.9, 0.8, 0.7, 0.6, 0.5, 0.0};
  if (std::find(borders.begin(), borders.end(), sure) == borders.end()) borders.push_back(sure);
  std::sort(borders.rbegin(), borders.rend());
  std::vector<Band> bands;
  for (std::size_t i = 0; i < borders.size(); ++i) {
    char text[64];
    if (i == 0) {
      // The top band has no upper end; the others take the border before them as theirs.
      std::snprintf(text, sizeof text, "≥ %.2f", borders[i]);
    } else {
      std::snprintf(text, sizeof text, "%.2f to %.2f", borders[i], borders[i - 1]);
    }
    bands.push_back({borders[i], text});
  }
  int unproposed = 0;
  int wrongSure = 0;
  for (const Weighed& w : weighed) {
    if (!w.found) {
      unproposed += 1;
      continue;
    }
    // The bands run from high to low, so the first one whose lower end is reached is the right
    // one, and the break keeps a proposal from counting again further down. The border 0.0 takes
    // whatever is left.
    for (Band& band : bands) {
      if (w.confidence >= band.low) {
        band.proposals += 1;
        band.right += w.right ? 1 : 0;
        break;
      }
    }
    // Fixed at 0.9, apart from the sureness threshold, which may move without changing this count.
    if (!w.right && w.confidence >= 0.9) wrongSure += 1;
  }
  std::printf(
      "\nProposals by confidence (sure from %.2f):\n\n| confidence | proposals | right | "
      "share |\n|---|---|---|---|\n",
      sure);
  for (const Band& band : bands) {
    // An exact comparison works because the band's lower end came from the same list of borders.
    // The share is cut to whole percents, so 2 of 3 reads 66 %, and an empty band shows a dash
    // instead of dividing by zero.
    std::printf("| %s%s | %d | %d | %s |\n", band.text.c_str(),
                band.low == sure ? " (sure from here)" : "", band.proposals, band.right,
                band.proposals == 0
                    ? "-"
                    : (std::to_string(100 * band.right / band.proposals) + " %").c_str());
  }
  std::printf("| nothing proposed | %d | | |\n", unproposed);
  return wrongSure;
}

vorbel::Detection TimedDetection(const std::filesystem::path& file, Tally& tally) {
  const auto start = std::chrono::steady_clock::now();
  vorbel::Detection detection = vorbel::DetectChoices(file);
  // Taken right after DetectChoices, so the bookkeeping below is not part of the time.
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  tally.times.push_back(ms);
  std::error_code error;
  // A large file counts in both lists: its time is already in `times`, and this one shows the cost
  // of a full sample without the small files.
  if (std::filesystem::file_size(file, error) >= vorbel::kDetectionSampleBytes) {
    tally.fullSampleTimes.push_back(ms);
  }
  return detection;
}

}  // namespace vorbel::bench
