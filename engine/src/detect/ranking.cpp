// Judging a reading by converting the sample with it through the reference
// scanner, and ranking the readings. Readings are ranked by how many lines
// share the most common field count, then by what kind of byte the field
// delimiter is (the lists' items first, a letter last), by the number of
// fields, by the notices a run would show, and last by the order of the
// window's lists.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../preview_scan.h"
#include "reading.h"
#include "thresholds.h"

namespace vorbel::detail {
namespace {

// Delimiter pairs converted in full, each as separated or not, quoted or not.
constexpr std::size_t kConverted = 12;
constexpr std::size_t kFirstLook = 16 << 10;
constexpr std::size_t kFinalists = 6;
constexpr std::size_t kFieldCandidatesPerLine = 4;

// A line that starts with '#' is taken for a comment: many tab files open
// with a block of them, and their field counts say nothing.
bool IsComment(const PreviewLine& line) {
  return !line.fields.empty() && !line.fields.front().empty() && line.fields.front()[0] == '#';
}

}  // namespace

bool IsLineBreak(DelimiterPair pair) {
  return pair == DelimiterPair{10, 0} || pair == DelimiterPair{13, 10} ||
         pair == DelimiterPair{13, 0} || pair == DelimiterPair{10, 13};
}

int Tier(const Reading& reading) {
  if (reading.lines == 0) return 0;
  const auto share = [&](std::int64_t part) {
    return static_cast<double>(part) / static_cast<double>(reading.lines);
  };
  if (share(reading.ragged) >= kRegularShare) return 2;
  if (share(reading.multi) >= kRaggedShare && !reading.blemished && reading.fieldClass() <= 1 &&
      reading.line.firstCode != 0) {
    return 1;
  }
  return 0;
}

namespace {

// Tiers in the order they win: a ragged reading by a real delimiter beats
// a regular one by a space or a byte of the values ("Warty Warthog").
int Rank(const Reading& reading) {
  switch (Tier(reading)) {
    case 2:
      return reading.fieldClass() >= 3 ? 1 : 3;
    case 1:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

ConversionOptions OptionsOf(const Reading& reading) {
  ConversionOptions options;
  options.inFieldDelimiter = reading.field;
  options.inLineDelimiter = reading.line;
  options.fieldPerLine = reading.fieldPerLine > 0 ? reading.fieldPerLine : 1;
  options.separated = reading.separated;
  options.quoted = reading.quoted;
  options.encoding = SourceEncoding::Bytes;
  return options;
}

namespace {

// The most common field count and how many lines hold it, or one more.
void CountLines(Reading& reading, const std::map<std::int64_t, std::int64_t>& byCount) {
  for (const auto& [count, lines] : byCount) {
    if (lines > reading.consistent || (lines == reading.consistent && count > reading.modal)) {
      reading.consistent = lines;
      reading.modal = count;
    }
    // Lines of k or k + 1 fields: a last field that some lines leave out.
    const auto next = byCount.find(count + 1);
    const std::int64_t ragged = lines + (next == byCount.end() ? 0 : next->second);
    if (count >= 2 && ragged > reading.ragged) reading.ragged = ragged;
  }
}

// An empty first field on every line is the other half of a pair.
// In quotes a field may hold any line code, but hardly half a pair at an
// end of most lines.
bool Blemished(const Reading& reading, std::int64_t halfPairs, std::int64_t emptyFirst) {
  const auto lines = static_cast<double>(reading.lines);
  const double halfPairShare = reading.quoted ? kQuotedHalfPairShare : kBlemishShare;
  return static_cast<double>(reading.blemishes) > kBlemishShare * lines ||
         static_cast<double>(halfPairs) > halfPairShare * lines ||
         (reading.lines >= 3 && static_cast<double>(emptyFirst) >= kEmptyFirstShare * lines);
}

// Whether the reading can be proposed at all.
bool Valid(const Reading& reading, bool whole, bool limit, std::int64_t emptyLast) {
  if (limit || reading.lines < 2) return false;
  if (reading.ragged * 2 < reading.lines && Tier(reading) == 0) return false;
  if (reading.blemished && reading.fieldClass() >= 3) return false;
  // A letter, a digit or a byte of non-ASCII text as the delimiter only
  // where nothing else could be meant: every line alike, and many of them.
  const auto lines = static_cast<double>(reading.lines);
  if (reading.fieldClass() >= 4 &&
      (lines < kValueByteLines ||
       static_cast<double>(reading.consistent) < kValueByteShare * lines)) {
    return false;
  }
  // Read as separated, a file that ends every field with a control code has
  // an empty field at the end of (nearly) every line: that reading adds
  // nothing. The last line may have lost its end. A colon, semicolon or
  // pipe at the end of every line is read as an empty last field, as every
  // reader of such files sees it (the members of a group file), where line
  // breaks end the lines.
  if (reading.field.firstCode >= 32 && IsLineBreak(reading.line)) return true;
  const auto all = static_cast<std::int64_t>(reading.shown.size());
  const bool lastCut = all > 1 && whole && !reading.shown.back().fields.empty() &&
                       !reading.shown.back().fields.back().empty();
  if (reading.separated && all > 0 && emptyLast >= all - (lastCut ? 1 : 0)) return false;
  // CR and LF as the field and the line delimiter are a line break cut in
  // two where most lines end with an empty field: fields in quotes that
  // hold line breaks only hide it on some lines.
  const bool splitPair =
      (reading.field == DelimiterPair{13, 0} && reading.line == DelimiterPair{10, 0}) ||
      (reading.field == DelimiterPair{10, 0} && reading.line == DelimiterPair{13, 0});
  if (splitPair && reading.separated &&
      static_cast<double>(emptyLast) >= kRegularShare * static_cast<double>(all)) {
    return false;
  }
  return true;
}

}  // namespace

void Judge(Reading& reading, std::string_view sample, bool whole) {
  SampleScanner scanner(OptionsOf(reading), RemovalRules{}, kVerifyLines, true);
  scanner.Feed(sample);
  if (whole) scanner.Finish();
  reading.shown = scanner.TakeLines();
  reading.notices = static_cast<int>(scanner.Notices().size());
  const std::size_t width = reading.line.secondCode == 0 ? 1 : 2;
  reading.endsSource = whole && reading.line.firstCode != 0 && sample.size() >= width &&
                       FindPair(sample.substr(sample.size() - width), reading.line, 0) == 0;
  const bool limit = scanner.status() != ScanStatus::Continue;
  std::map<std::int64_t, std::int64_t> byCount;
  std::int64_t blemishes = 0;
  std::int64_t emptyLast = 0;
  std::int64_t emptyFirst = 0;
  std::int64_t halfPairs = 0;
  // Control codes in the fields (the tab aside, and in quotes CR and LF)
  // are the delimiters of another reading: lines run together, or a pair
  // cut in two.
  const std::string_view control = reading.quoted
                                       ? std::string_view(
                                             "\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f"
                                             "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b"
                                             "\x1c\x1d\x1e\x1f")
                                       : std::string_view(
                                             "\x01\x02\x03\x04\x05\x06\x07\x08\x0a\x0b\x0c\x0d"
                                             "\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19"
                                             "\x1a\x1b\x1c\x1d\x1e\x1f");
  for (const PreviewLine& line : reading.shown) {
    if (!line.fields.empty() && line.fields.back().empty()) emptyLast += 1;
    if (IsComment(line)) continue;
    // A blank line says nothing of the columns.
    if (line.fieldCount <= 1 && (line.fields.empty() || line.fields.front().empty())) continue;
    reading.lines += 1;
    reading.multi += line.fieldCount >= 2 ? 1 : 0;
    byCount[line.fieldCount] += 1;
    bool blemish = false;
    bool halfPair = false;  // a field that starts or ends with CR or LF
    for (const std::string& text : line.fields) {
      blemish = blemish || text.find_first_of(control) != std::string::npos;
      const auto lineCode = [](char c) { return c == '\r' || c == '\n'; };
      halfPair = halfPair || (!text.empty() && (lineCode(text.back()) || lineCode(text.front())));
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"') reading.quoteLike += 1;
    }
    blemishes += blemish ? 1 : 0;
    halfPairs += halfPair ? 1 : 0;
    if (!line.fields.empty() && line.fields.front().empty()) emptyFirst += 1;
  }
  CountLines(reading, byCount);
  reading.blemishes = blemishes;
  reading.blemished = Blemished(reading, halfPairs, emptyFirst);
  reading.valid = Valid(reading, whole, limit, emptyLast);
}

// Above 0 when `a` reads the sample better than `b`, 0 when only the lists'
// order tells them apart.
int Compare(const Reading& a, const Reading& b) {
  if (a.valid != b.valid) return a.valid ? 1 : -1;
  // Quotes that enclose fields are quoting, even where reading them as
  // text gives more fields.
  if (a.field == b.field && a.line == b.line && a.separated == b.separated &&
      a.quoted != b.quoted) {
    const Reading& quoted = a.quoted ? a : b;
    if (quoted.enclosed && Tier(quoted) > 0) return a.quoted ? 1 : -1;
  }
  const auto share = [](std::int64_t part, std::int64_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
  };
  // Nearly every line with about the same count is as good as it gets; a
  // ragged last column (a tab file's optional comment) is common.
  const double aRagged = share(a.ragged, a.lines);
  const double bRagged = share(b.ragged, b.lines);
  const int aTier = Rank(a);
  const int bTier = Rank(b);
  if (aTier != bTier) return aTier > bTier ? 1 : -1;
  if (aTier == 0 && std::abs(aRagged - bRagged) > kShareTolerance)
    return aRagged > bRagged ? 1 : -1;
  if (a.blemished != b.blemished) return a.blemished ? -1 : 1;
  if (a.blemishes != b.blemishes) return a.blemishes < b.blemishes ? 1 : -1;
  // Two swapped delimiters that read alike: the one that ends the source
  // ends the lines, then the one with fewer odd lines, and else a line
  // break.
  if (a.field == b.line && a.line == b.field) {
    if (a.endsSource != b.endsSource) return a.endsSource ? 1 : -1;
    if (a.consistent * b.lines != b.consistent * a.lines) {
      return a.consistent * b.lines > b.consistent * a.lines ? 1 : -1;
    }
    if (IsLineBreak(a.line) != IsLineBreak(b.line)) return IsLineBreak(a.line) ? 1 : -1;
  }
  if (a.fieldClass() != b.fieldClass()) return a.fieldClass() < b.fieldClass() ? 1 : -1;
  const double aExact = share(a.consistent, a.lines);
  const double bExact = share(b.consistent, b.lines);
  if (std::abs(aExact - bExact) > kShareTolerance) return aExact > bExact ? 1 : -1;
  if (a.modal != b.modal) return a.modal > b.modal ? 1 : -1;
  if (a.notices != b.notices) return a.notices < b.notices ? 1 : -1;
  // Last, one odd line more: two columns under swapped delimiters read
  // alike but for the first or the last line.
  if (a.consistent * b.lines != b.consistent * a.lines) {
    return a.consistent * b.lines > b.consistent * a.lines ? 1 : -1;
  }
  // Fields in quotes that the plain reading keeps: the quotes are quoting.
  if (a.field == b.field && a.line == b.line && a.separated == b.separated &&
      a.quoted != b.quoted) {
    const Reading& plain = a.quoted ? b : a;
    if (plain.quoteLike > 0) return a.quoted ? 1 : -1;
  }
  return 0;
}

bool ListOrderFirst(const Reading& a, const Reading& b) {
  if (a.field != b.field) return FieldPrior(a.field) < FieldPrior(b.field);
  if (a.line != b.line) return LinePrior(a.line) < LinePrior(b.line);
  if (a.separated != b.separated) return !a.separated;
  return !a.quoted && b.quoted;
}

bool SameFields(const Reading& a, const Reading& b) {
  if (a.shown.size() != b.shown.size()) return false;
  for (std::size_t i = 0; i < a.shown.size(); ++i) {
    if (a.shown[i].fields != b.shown[i].fields) return false;
  }
  return true;
}

bool BetterReading(const Reading& a, const Reading& b) {
  const int order = Compare(a, b);
  return order != 0 ? order > 0 : ListOrderFirst(a, b);
}

namespace {

struct Proposed {
  DelimiterPair field, line;
  double share;
  int fieldClass;
};

// The pairs worth converting, best first by their counts alone.
std::vector<Proposed> Propose(const std::string& sample, bool hasQuote,
                              const DetectionGiven& given) {
  std::vector<Proposed> proposed;
  std::vector<DelimiterPair> lineCandidates;
  if (given.line) {
    if (given.line->firstCode == 0) return {};
    lineCandidates.push_back(*given.line);
  } else {
    lineCandidates = LineCandidates(sample);
  }
  for (const DelimiterPair line : lineCandidates) {
    if (FindPair(sample, line, 0) == std::string::npos) continue;
    for (const bool quoteAware : {false, true}) {
      if (quoteAware && !hasQuote) continue;
      const std::vector<std::string_view> lines = SplitLines(sample, line, quoteAware);
      if (lines.empty()) continue;
      std::vector<FieldCandidate> fields = RankFields(lines, line, quoteAware);
      if (given.field) {
        // The given delimiter, however irregular its counts.
        const DelimiterPair field = *given.field;
        std::erase_if(fields, [&](const FieldCandidate& c) { return c.field != field; });
        if (fields.empty() && field != line) fields.push_back({field, 0, 0});
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        // The most regular few, and a delimiter of the lists or a control
        // code on nearly every line however irregular (a ragged file).
        if (i >= kFieldCandidatesPerLine &&
            (FieldClass(fields[i].field) > 1 || fields[i].presence < kRaggedShare)) {
          continue;
        }
        proposed.push_back({fields[i].field, line, fields[i].share, FieldClass(fields[i].field)});
      }
    }
  }
  std::stable_sort(proposed.begin(), proposed.end(), [](const Proposed& a, const Proposed& b) {
    const bool aGood = a.share >= kRegularShare;
    const bool bGood = b.share >= kRegularShare;
    if (aGood != bGood) return aGood;
    if (a.fieldClass != b.fieldClass) return a.fieldClass < b.fieldClass;
    return a.share > b.share;
  });
  return proposed;
}

}  // namespace

// The delimiter pairs whose counts look most regular over every line
// delimiter, each converted as separated or not, quoted or not; sorted best
// first. Every candidate is converted on the first part of the sample, only
// the best few on all of it.
std::vector<Reading> LineReadings(const std::string& sample, bool whole, bool hasQuote,
                                  const DetectionGiven& given) {
  const std::vector<Proposed> proposed = Propose(sample, hasQuote, given);

  const std::string_view firstLook = std::string_view(sample).substr(0, kFirstLook);
  const bool lookIsAll = firstLook.size() == sample.size();
  std::vector<Reading> readings;
  std::vector<std::pair<DelimiterPair, DelimiterPair>> converted;
  for (const Proposed& candidate : proposed) {
    if (converted.size() >= kConverted) break;
    const auto pair = std::make_pair(candidate.field, candidate.line);
    if (std::find(converted.begin(), converted.end(), pair) != converted.end()) continue;
    converted.push_back(pair);
    bool enclosed = false;
    if (hasQuote) {
      const QuoteFit fit = FitOfQuotes(sample, candidate.field, candidate.line);
      enclosed = fit.enclosed > 0 && static_cast<double>(fit.misfits) <=
                                         kQuoteMisfitShare * static_cast<double>(fit.enclosed);
    }
    for (const bool separated : {false, true}) {
      for (const bool quoted : {false, true}) {
        if (quoted && !hasQuote) continue;
        Reading reading(candidate.field, candidate.line, 0, separated, quoted);
        reading.enclosed = enclosed;
        Judge(reading, firstLook, whole && lookIsAll);
        readings.push_back(std::move(reading));
      }
    }
  }
  std::sort(readings.begin(), readings.end(), BetterReading);
  if (!lookIsAll) {
    if (readings.size() > kFinalists) {
      readings.erase(readings.begin() + static_cast<std::ptrdiff_t>(kFinalists), readings.end());
    }
    for (Reading& reading : readings) {
      Reading again(reading.field, reading.line, reading.fieldPerLine, reading.separated,
                    reading.quoted);
      again.enclosed = reading.enclosed;
      Judge(again, sample, whole);
      reading = std::move(again);
    }
    std::sort(readings.begin(), readings.end(), BetterReading);
  }
  return readings;
}

}  // namespace vorbel::detail
