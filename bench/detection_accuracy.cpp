// How often detection finds the choices a file was made with: generated
// files of known choices, the corpora of real files (detection_corpus.cpp),
// and the time one detection takes on a full sample. Prints a Markdown
// report.
//
// Usage: vorbel-detection-bench FOLDER [COUNT [PROPOSALS [TITLE=MANIFEST ...]]]
// The generated files go to FOLDER (created; left for a look). Each
// MANIFEST lists files beside it with their true choices, written as the
// command line's options ("-f 58 -l lf -s"), or "none" for a table that no
// single delimiter reads; every proposal goes to PROPOSALS, one a line.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "detection_bench.h"
#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/preview.h"

namespace {

using namespace vorbel::bench;
using vorbel::DelimiterPair;
using vorbel::SourceEncoding;

// The generator: typed columns, so that a file without a line delimiter
// still shows where its lines end, as real data does.
class Generator {
 public:
  // The seed fixes the whole run: the helpers below all draw from this one engine, so an extra or
  // missing draw anywhere changes that file and every file after it.
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  // Gives 0 to n - 1, both ends included, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

  // The order matters: Make casts the numbers 0 to 7 to a Kind, which covers Number to Long.
  // Tricky stands last, outside that range, and is chosen on its own; a new plain kind needs the
  // modulus in Make changed too.
  enum class Kind { Number, Decimal, Word, Name, Date, Code, Empty, Long, Tricky };

  // The text of one field; `banned` bytes never appear unquoted.
  std::string Field(Kind kind, const std::string& banned, bool quoted, bool& needsQuotes) {
    // The 24 here is repeated in each Pick(24) below, so the two must change together. Words with
    // letters beyond ASCII are mixed in because they take several bytes in UTF-8 and so give the
    // encodings something to differ in.
    static const char* kWords[] = {
        "alpha",  "Berlin", "cobalt",  "Dunmore", "echo", "Fairview", "granite", "harbour",
        "Île",    "Jõgeva", "kestrel", "Łódź",    "moss", "north",    "orchard", "père",
        "quartz", "river",  "Søndre",  "timber",  "über", "valley",   "willow",  "中央"};
    std::string text;
    switch (kind) {
      case Kind::Number:
        text = std::to_string(Pick(100000));
        break;
      case Kind::Decimal:
        // The decimals start at 10, so there are two digits behind the point without any padding.
        text = std::to_string(Pick(10000)) + "." + std::to_string(10 + Pick(90));
        break;
      case Kind::Word:
        text = kWords[Pick(24)];
        break;
      case Kind::Name:
        text = std::string(kWords[Pick(24)]) + " " + kWords[Pick(24)];
        break;
      case Kind::Date: {
        char buffer[40];
        // Days stop at 28, which makes every date valid whatever the month.
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", 1990 + Pick(40), 1 + Pick(12),
                      1 + Pick(28));
        text = buffer;
        break;
      }
      case Kind::Code:
        text = std::string(1, static_cast<char>('A' + Pick(26))) + std::to_string(Pick(1000));
        break;
      case Kind::Empty:
        // About half of such a column's fields hold a word, so the column is sparse and not wholly
        // blank.
        if (Chance(0.5)) text = kWords[Pick(24)];
        break;
      case Kind::Long:
        // Between 8 and 47 words, each with a space behind it, the last one included.
        for (int i = 0, n = 8 + Pick(40); i < n; ++i) text += std::string(kWords[Pick(24)]) + " ";
        break;
      case Kind::Tricky: {
        // Text full of bytes that are delimiters elsewhere.
        static const char kLike[] = {';', ',', '|', '\t', ':', '/', '-', ' ', '"', '\r', '\n'};
        // Two to eleven rounds, each an optional word and then one byte of kLike, so
        // delimiter-like bytes can also stand side by side or open the field.
        for (int i = 0, n = 2 + Pick(10); i < n; ++i) {
          text += Chance(0.5) ? std::string(kWords[Pick(24)]) : std::string();
          text.push_back(kLike[Pick(static_cast<int>(sizeof kLike))]);
        }
        break;
      }
    }
    // The filter that keeps the truth true. In a quoted file a banned byte or a double quote stays
    // and asks for quotes; in a plain file both are dropped, since nothing could protect them.
    // With a comma as field delimiter, "a,b" stays whole and sets needsQuotes in a quoted file,
    // and becomes "ab" in a plain one.
    needsQuotes = false;
    std::string kept;
    for (const char c : text) {
      const bool bad = banned.find(c) != std::string::npos;
      if (bad && !quoted) continue;
      if (bad || c == '"') needsQuotes = true;
      if (c == '"' && !quoted) continue;
      kept.push_back(c);
    }
    return kept;
  }

  // The file's bytes; sets the encoding it was given.
  std::string Make(Truth& t) {
    // Without a line delimiter only the count of fields tells where a line ends, so the number the
    // caller put in the truth has to be used. Otherwise 2 to 8 columns are drawn.
    const int columns = t.line.firstCode == 0 ? t.fieldPerLine : 2 + Pick(7);
    std::vector<Kind> kinds;
    for (int c = 0; c < columns; ++c) {
      // Mostly plain columns; a text full of delimiter-like bytes now and then.
      const int k = Pick(20);
      // Of the twenty values, 0 to 15 give each of the eight plain kinds twice, 16 to 18 give one
      // more share to Word, and 19 alone gives Tricky, about one column in twenty.
      kinds.push_back(k < 16 ? static_cast<Kind>(k % 8) : k < 19 ? Kind::Word : Kind::Tricky);
    }
    const auto code = [](int c) { return std::string(1, static_cast<char>(c)); };
    // A second code of 0 means a delimiter of one byte, so nothing is added for it.
    const std::string fieldEnd =
        code(t.field.firstCode) + (t.field.secondCode ? code(t.field.secondCode) : std::string());
    const std::string lineEnd =
        t.line.firstCode == 0 ? std::string()
                              : code(t.line.firstCode) +
                                    (t.line.secondCode ? code(t.line.secondCode) : std::string());
    // CR and LF are banned even where they are no delimiter of this file; a stray line break in a
    // plain field would look like a line end that the truth does not know.
    std::string banned = fieldEnd + lineEnd + "\r\n";
    // Added on its own because a zero byte inside a string literal would end the text there.
    banned.push_back('\0');
    // About three files in ten are short, 3 to 22 lines; the others have 3 to 402.
    const int lines = 3 + Pick(Chance(0.3) ? 20 : 400);
    const bool header = Chance(0.4);
    const bool lastWithoutEnd = Chance(0.3);
    const bool quoteAll = t.quoted && Chance(0.5);
    std::string out;
    // The size is checked before a line is begun, so the last one may run past 96 KiB. A file cut
    // off here never reaches its `last` line and therefore keeps its final delimiters.
    for (int l = 0; l < lines && out.size() < (96U << 10); ++l) {
      const bool last = l + 1 == lines;
      for (int c = 0; c < columns; ++c) {
        bool needsQuotes = false;
        // Header names hold no byte that needs quoting, so needsQuotes stays false for them; they
        // are quoted only with quoteAll or in a Name column.
        std::string text = header && l == 0 ? "col" + std::to_string(c + 1)
                                            : Field(kinds[static_cast<std::size_t>(c)], banned,
                                                    t.quoted, needsQuotes);
        // Name columns are quoted throughout a quoted file, needed or not, as exports that quote
        // by column do. The other columns are quoted where the content asks for it, unless the
        // whole file is.
        const bool quoteIt = t.quoted && (needsQuotes || quoteAll ||
                                          kinds[static_cast<std::size_t>(c)] == Kind::Name);
        if (quoteIt) {
          std::string quotedText = "\"";
          // A quote inside the field is doubled so that it does not close it: 5" wide becomes "5""
          // wide".
          for (const char ch : text) {
            quotedText.push_back(ch);
            if (ch == '"') quotedText.push_back('"');
          }
          text = quotedText + "\"";
        }
        out += text;
        const bool lastField = c + 1 == columns;
        // Only the last field of a separated line goes without a field delimiter. A terminated
        // line keeps it before the line delimiter, as in "a;b;" and then LF.
        if (!(lastField && t.separated && t.line.firstCode != 0)) {
          // With no line delimiter the last field's own delimiter is the only thing that ends the
          // file, so this is the one to leave out when the last line has no end.
          if (!(last && lastField && lastWithoutEnd && t.line.firstCode == 0)) out += fieldEnd;
        }
      }
      if (!(last && lastWithoutEnd)) out += lineEnd;
    }
    // Quoted with nothing in quotes is no different from plain.
    if (t.quoted && out.find('"') == std::string::npos) t.quoted = false;
    // Encoding comes last, over the finished text, so delimiters and quotes are widened to UTF-16
    // along with the fields.
    return Encode(out, t.encoding);
  }

  std::string Encode(const std::string& utf8, SourceEncoding& encoding) {
    // Of ten values, 0 is UTF-8 with a mark and 1 to 5 UTF-8 without; 6 and 7 are little-endian
    // UTF-16 with and without a mark, 8 and 9 big-endian in the same order.
    const int kind = Pick(10);
    if (kind < 6) {
      encoding = SourceEncoding::Auto;
      return kind == 0 ? "\xEF\xBB\xBF" + utf8 : utf8;
    }
    const bool big = kind >= 8;
    const bool mark = kind % 2 == 0;
    // A mark names the encoding by itself, so the expected choice stays Auto. Without one the byte
    // order has to be found, and the truth names it.
    encoding = mark  ? SourceEncoding::Auto
               : big ? SourceEncoding::Utf16Be
                     : SourceEncoding::Utf16Le;
    std::u32string points;
    for (std::size_t i = 0; i < utf8.size();) {
      // The lead byte gives the length and the top bits, and each following byte adds six more.
      // For è, C3 A8, n is 2 and cp starts as 3; (3 << 6) | 0x28 then gives 0xE8. The continuation
      // bytes are not checked, so the text must be well-formed UTF-8.
      const auto b = static_cast<unsigned char>(utf8[i]);
      const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
      for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      points.push_back(cp);
      i += static_cast<std::size_t>(n);
    }
    std::string out;
    // Writes one 16-bit unit in the chosen byte order; the mark 0xFEFF comes out as FF FE in
    // little-endian and FE FF in big-endian.
    const auto unit = [&](unsigned u) {
      const char hi = static_cast<char>(u >> 8);
      const char lo = static_cast<char>(u & 0xFF);
      out.push_back(big ? hi : lo);
      out.push_back(big ? lo : hi);
    };
    if (mark) unit(0xFEFF);
    for (const char32_t cp : points) {
      // Points above 0xFFFF need a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give
      // D83D and whose lower ten give DE00.
      if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        unit(cp);
      }
    }
    return out;
  }

 private:
  std::mt19937 random_;
};

// Every field item with every line item that can stand beside it.
std::vector<std::pair<DelimiterPair, DelimiterPair>> Combinations() {
  std::vector<std::pair<DelimiterPair, DelimiterPair>> out;
  for (std::size_t f = 0; f < vorbel::kInFieldDelimiterItemCount; ++f) {
    const DelimiterPair field = vorbel::InFieldDelimiterAt(static_cast<int>(f));
    const bool lineLike = field.firstCode == 10 || field.firstCode == 13;
    for (std::size_t l = 0; l < vorbel::kInLineDelimiterItemCount; ++l) {
      const DelimiterPair line = vorbel::InLineDelimiterAt(static_cast<int>(l));
      // A first code of 0 stands for no line delimiter, which goes with every field delimiter
      // because lines are then counted.
      if (line.firstCode != 0) {
        // One byte cannot end both a field and a line.
        if (line.firstCode == field.firstCode && line.secondCode == 0) continue;
        // Line breaks on both sides would be ambiguous too, for example LF between fields and CR
        // LF between lines.
        if (lineLike && (line.firstCode == 10 || line.firstCode == 13)) continue;
      }
      out.emplace_back(field, line);
    }
  }
  return out;
}

// Every combination in turn, as terminated and separated, plain and quoted.
void RunGenerated(const std::filesystem::path& folder, int count, Tally& tally) {
  // A fixed seed, so the files are the same on every machine; another one
  // (VORBEL_BENCH_SEED) checks that the rules do not fit these files only.
  const char* seed = std::getenv("VORBEL_BENCH_SEED");
  // A seed without leading digits is read as 0, which is used like any other number.
  Generator generator(seed != nullptr ? static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10))
                                      : 20261226U);
  const auto combinations = Combinations();
  const auto round = static_cast<int>(combinations.size());
  tally.count = count;
  for (int i = 0; i < count; ++i) {
    Truth truth;
    const auto& [field, line] = combinations[static_cast<std::size_t>(i % round)];
    truth.field = field;
    truth.line = line;
    truth.fieldPerLine = line.firstCode == 0 ? 2 + generator.Pick(7) : 0;
    // The variants change by whole rounds of combinations: the first is terminated and plain, the
    // second separated and plain, the third terminated and quoted, the fourth separated and
    // quoted. A COUNT below four rounds therefore leaves some variants out.
    truth.separated = line.firstCode != 0 && (i / round) % 2 == 1;
    truth.quoted = (i / (2 * round)) % 2 == 1;
    // Make also writes to the truth: it sets the encoding and may take back `quoted`. What follows
    // must read the truth after this call.
    const std::string bytes = generator.Make(truth);
    // Lines that end with a printable delimiter before a line break read as
    // an empty last field, as every reader of such files (a group file's
    // members) takes them.
    const bool lineBreak = line == DelimiterPair{10, 0} || line == DelimiterPair{13, 10} ||
                           line == DelimiterPair{13, 0} || line == DelimiterPair{10, 13};
    // Changed only after the bytes are made, so the file still has the delimiter before its line
    // break. "a;b;" is now expected as three fields, the last one empty; a tab, code 9, is left as
    // terminated.
    if (!truth.separated && lineBreak && field.firstCode >= 32) truth.separated = true;
    const std::filesystem::path name = folder / ("case-" + std::to_string(i) + ".txt");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // detection opens it. Binary mode keeps the delimiter bytes from being translated.
    std::ofstream(name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const vorbel::Detection detection = TimedDetection(name, tally);
    vorbel::ConversionOptions options;
    options.fileFrom = name;
    options.inFieldDelimiter = truth.field;
    options.inLineDelimiter = truth.line;
    // With a line delimiter the truth holds 0 here, so a positive number is filled in.
    options.fieldPerLine = truth.fieldPerLine > 0 ? truth.fieldPerLine : 3;
    options.separated = truth.separated;
    options.quoted = truth.quoted;
    options.encoding = truth.encoding;
    const auto start = std::chrono::steady_clock::now();
    // Previewed under the true choices and not the detected ones, so a wrong detection does not
    // affect these times.
    const vorbel::Preview preview = vorbel::PreviewSource(options);
    tally.previewTimes.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    (void)preview;
    const Truth got = FromDetection(detection);
    const bool right = detection.found && Same(truth, got);
    tally.exact += right ? 1 : 0;
    tally.weighed.push_back({detection.found, detection.confidence, right});
    // The same condition as the count PrintBands returns, so the rows listed match the number
    // printed above them.
    if (detection.found && !right && detection.confidence >= 0.9) {
      char confidence[16];
      std::snprintf(confidence, sizeof confidence, "%.2f", detection.confidence);
      // Cells joined with their inner bars; PrintGenerated adds only the outer ones. The keys of
      // `confusions` are built the same way.
      tally.wrongSure.push_back(Describe(truth) + " | " + Describe(FromDetection(detection)) +
                                " | " + confidence + " | " + name.filename().string());
    }
    auto& kind = tally.byField[CodeText(truth.field)];
    kind.first += right ? 1 : 0;
    kind.second += 1;
    if (!right) {
      const std::string key = Describe(truth) + " | " +
                              (detection.found ? Describe(got) : detection.summary) + " | " +
                              Part(truth, got, detection.found);
      // The old count is 0 only the first time a confusion turns up, so the example keeps the
      // earliest file.
      if (tally.confusions[key]++ == 0) tally.example[key] = name.filename().string();
    }
  }
}

void PrintGenerated(const Tally& tally) {
  // Setting the variable is enough to lift the limit, whatever its value, even an empty one.
  const std::size_t shown = std::getenv("VORBEL_ALL_CONFUSIONS") ? SIZE_MAX : 60;
  std::cout << "## Detection\n\n";
  std::cout << "Generated: " << tally.count
            << " files of known choices (every item of both input lists, "
            << "separated and terminated, quoted and not, UTF-8 with and without its mark and "
            << "UTF-16 of both byte orders with and without one, lines by count; numbers, words, "
            << "dates, empty and long fields, text full of delimiter-like bytes, a header line "
            << "in some, a last line without its end in some). Exact: every choice and the "
            << "encoding right.\n\n";
  // printf and std::cout take turns throughout the report, and the order holds because the two are
  // synchronised by default; switching that off could shuffle the tables. The target is compared
  // in whole numbers, so the rounded share cannot tip it: of 1200 files, 1164 must be exact.
  std::printf(
      "| files | exact | share | target |\n|---|---|---|---|\n| %d | %d | %.1f %% | ≥ 97 %%: %s "
      "|\n\n",
      tally.count, tally.exact, 100.0 * tally.exact / tally.count,
      tally.exact * 100 >= tally.count * 97 ? "met" : "missed");
  const int wrongSure = PrintBands(tally.weighed);
  std::cout << "\nWrong proposals at 0.9 or more: " << wrongSure << "\n\n";
  if (!tally.wrongSure.empty()) {
    std::cout << "| made with | proposed | confidence | file |\n|---|---|---|---|\n";
    for (const std::string& row : tally.wrongSure) std::cout << "| " << row << " |\n";
    std::cout << "\n";
  }
  std::cout << "Per field delimiter:\n\n| field delimiter | exact | files |\n|---|---|---|\n";
  for (const auto& [name, counts] : tally.byField) {
    std::cout << "| " << name << " | " << counts.first << " | " << counts.second << " |\n";
  }
  std::cout << "\nConfusions:\n\n";
  if (tally.confusions.empty()) std::cout << "none\n";
  // Turned round to put the count first, so that the reverse sort lists the most frequent
  // confusions at the top and breaks ties by text.
  std::vector<std::pair<int, std::string>> sorted;
  sorted.reserve(tally.confusions.size());
  for (const auto& [text, n] : tally.confusions) sorted.emplace_back(n, text);
  std::sort(sorted.rbegin(), sorted.rend());
  if (!sorted.empty()) {
    std::cout << "| made with | proposed | wrong | files | first |\n|---|---|---|---|---|\n";
  }
  for (std::size_t i = 0; i < sorted.size() && i < shown; ++i) {
    // RunGenerated stores an example with each new confusion, so at() finds one for every key.
    std::cout << "| " << sorted[i].second << " | " << sorted[i].first << " | "
              << tally.example.at(sorted[i].second) << " |\n";
  }
  if (sorted.size() > shown) std::cout << "\n(" << sorted.size() - shown << " more kinds)\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: vorbel-detection-bench FOLDER [COUNT [PROPOSALS [TITLE=MANIFEST ...]]]\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // At least one file is made even when COUNT is 0 or no number; the share and the medians below
  // need a count that is not zero.
  const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1200;
  std::filesystem::create_directories(folder);
  Tally tally;
  RunGenerated(folder, count, tally);
  PrintGenerated(tally);
  // Corpora of real files: NAME=MANIFEST arguments; the proposals go to
  // PROPOSALS for the peers' script.
  std::ofstream proposals(argc > 3 ? argv[3] : "/dev/null");
  for (int a = 4; a < argc; ++a) {
    const std::string arg = argv[a];
    const std::size_t eq = arg.find('=');
    // Split at the first '=', so a manifest path may contain others. An argument without one is
    // passed over.
    if (eq != std::string::npos) RunCorpus(arg.substr(0, eq), arg.substr(eq + 1), tally, proposals);
  }
  // Holds the corpora's detections as well as the generated files', since both go through
  // TimedDetection with this tally. Sorting in place is fine now that nothing more is added.
  std::vector<double>& times = tally.times;
  std::sort(times.begin(), times.end());
  // With 1200 times the median is taken at index 600 and the 95th percentile at index 1140; with
  // an even number of times the upper middle one counts.
  std::printf(
      "\nTime per detection (sample up to 64 KiB, file page-cached): median %.2f ms, "
      "95th percentile %.2f ms, slowest %.2f ms (target: under 50 ms).\n",
      times[times.size() / 2], times[times.size() * 95 / 100], times.back());
  std::vector<double>& full = tally.fullSampleTimes;
  std::sort(full.begin(), full.end());
  // Small files alone leave this list empty, and back() needs an element.
  if (!full.empty()) {
    std::printf(
        "\nTime per detection of a whole 64 KiB sample (%zu files): median %.2f ms, slowest %.2f "
        "ms (target: under 50 ms).\n",
        full.size(), full[full.size() / 2], full.back());
  }
  std::vector<double>& previews = tally.previewTimes;
  std::sort(previews.begin(), previews.end());
  std::printf(
      "\nTime per preview (100 lines under the file's own choices, the generated files): median "
      "%.2f ms, 95th percentile %.2f ms, slowest %.2f ms (target: under 20 ms).\n",
      previews[previews.size() / 2], previews[previews.size() * 95 / 100], previews.back());
  // Missed targets show only in the report; the exit code stays 0.
  return 0;
}
