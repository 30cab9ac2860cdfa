// The fast main pass and the fast line count against the reference scanner,
// on random sources biased towards the bytes that matter, with random
// options and rules, every kernel, several read sizes and output buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "scan_kernels.h"
#include "test_support.h"
#include "vorbel/engine/line_count.h"
#include "vorbel/engine/record_scanner.h"

namespace vorbel {
namespace {

using testing::Kernels;
using testing::MemoryInput;
using testing::MemoryOutput;
using testing::RecordingSinks;
using testing::ScanImplementation;

struct Outcome {
  std::string csv;
  PassResult result;
  std::vector<std::string> events;
  std::vector<std::string> messages;
  int yields = 0;
};

// The reference when `kernel` is null.
Outcome Run(const std::string& source, const ConversionOptions& options, const RemovalRules& rules,
            const ScanImplementation* kernel, std::size_t readSize, std::size_t capacity) {
  MemoryInput input(source);
  MemoryOutput output;
  RecordingSinks sinks;
  Outcome outcome;
  outcome.result =
      kernel == nullptr
          ? ConvertRecordsReference(input, output, options, rules, sinks, sinks, kBlockSize)
          : detail::ConvertRecordsWith(*kernel, input, output, options, rules, sinks, sinks,
                                       readSize, capacity);
  outcome.csv = std::move(output.bytes);
  outcome.events = std::move(sinks.events);
  outcome.messages = std::move(sinks.messages);
  outcome.yields = sinks.yields;
  return outcome;
}

std::string Printable(const std::string& bytes) {
  std::string text;
  for (const char c : bytes.substr(0, 400)) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127) {
      text += c;
    } else {
      text += '<' + std::to_string(b) + '>';
    }
  }
  return text;
}

// The count split into chunks of a few blocks, on several threads, so that
// chunk edges fall inside delimiters and lines and next to bytes 0.
void ExpectSameCountInChunks(const ScanImplementation& kernel, const std::string& source,
                             const ConversionOptions& options, const RemovalRules& rules,
                             std::int64_t lines, const std::string& what) {
  const CountSpread spreads[] = {
      {kBlockSize, 3, 0}, {2 * kBlockSize, 2, 0}, {3 * kBlockSize, 5, 0}};
  for (const CountSpread& spread : spreads) {
    MemoryInput input(source);
    const CountResult counted = detail::CountLinesWith(kernel, input, options, rules, spread);
    ASSERT_TRUE(counted.ok());
    ASSERT_EQ(counted.lines, lines)
        << what << " chunks of " << spread.chunkBytes << " source " << Printable(source);
    ASSERT_EQ(counted.bytes, source.size());
  }
}

// Compares every kernel, read size and buffer size with the reference, and
// the line count with the reference's last line number.
void ExpectSameAsReference(const std::string& source, const ConversionOptions& options,
                           const RemovalRules& rules, const std::string& what) {
  const Outcome want =
      Run(source, options, rules, nullptr, kBlockSize, CsvWriter::kDefaultCapacity);
  struct Cut {
    std::size_t readSize, capacity;
  };
  const Cut cuts[] = {
      {kBlockSize, CsvWriter::kDefaultCapacity}, {2 * kBlockSize, 1}, {128 * kBlockSize, 777}};
  for (const ScanImplementation* kernel : Kernels()) {
    for (const Cut& cut : cuts) {
      const Outcome got = Run(source, options, rules, kernel, cut.readSize, cut.capacity);
      const std::string where = what + " kernel " + kernel->name + " read " +
                                std::to_string(cut.readSize) + " buffer " +
                                std::to_string(cut.capacity) + " source " + Printable(source);
      ASSERT_EQ(got.csv, want.csv) << where;
      ASSERT_EQ(got.result.end, want.result.end) << where;
      ASSERT_EQ(got.result.convertedFields, want.result.convertedFields) << where;
      ASSERT_EQ(got.result.convertedLines, want.result.convertedLines) << where;
      ASSERT_EQ(got.result.lineNumber, want.result.lineNumber) << where;
      ASSERT_EQ(got.messages, want.messages) << where;
      ASSERT_EQ(got.yields, want.yields) << where;
      if (cut.capacity == CsvWriter::kDefaultCapacity) {
        // Figures move only at block ends, so the reports agree one by one.
        ASSERT_EQ(got.events, want.events) << where;
      }
    }
    if (want.result.end == PassEnd::EndOfSource) {
      MemoryInput input(source);
      const CountResult counted = detail::CountLinesWith(*kernel, input, options, rules);
      ASSERT_TRUE(counted.ok());
      ASSERT_EQ(counted.lines, want.result.lineNumber)
          << what << " count, kernel " << kernel->name << " source " << Printable(source);
      ASSERT_EQ(counted.bytes, source.size());
      ExpectSameCountInChunks(*kernel, source, options, rules, want.result.lineNumber,
                              what + " kernel " + kernel->name);
    }
  }
}

class RandomCases {
 public:
  explicit RandomCases(std::uint32_t seed) : rng_(seed) {}

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Below(100) < percent; }

  DelimiterPair Delimiter(bool line) {
    static constexpr DelimiterPair kListed[] = {{13, 10}, {10, 13}, {13, 0}, {10, 0},
                                                {11, 0},  {27, 0},  {3, 0}};
    if (line && Chance(25)) return {0, 0};
    if (line && Chance(15)) return Chance(50) ? DelimiterPair{12, 0} : DelimiterPair{30, 0};
    if (Chance(65)) return kListed[Below(7)];
    // Beyond the lists: a comma, equal codes, codes a byte never matches, a
    // second code without a first.
    switch (Below(9)) {
      case 0:
        return {44, 0};
      case 7:
        return {44, static_cast<std::int16_t>(Chance(50) ? 13 : 44)};
      case 8:
        return {34, static_cast<std::int16_t>(Chance(50) ? 0 : 10)};
      case 1:
        return {13, 13};
      case 2:
        return {static_cast<std::int16_t>(1 + Below(255)), 0};
      case 3:
        return {static_cast<std::int16_t>(1 + Below(255)),
                static_cast<std::int16_t>(1 + Below(255))};
      case 4:
        return {300, 10};
      case 5:
        return {0, 10};
      default:
        return {9, -1};
    }
  }

  ConversionOptions Options() {
    ConversionOptions options;
    options.inFieldDelimiter = Delimiter(false);
    options.inLineDelimiter = Delimiter(true);
    if (Chance(20)) {
      // Field and line delimiter sharing codes.
      const auto f = options.inFieldDelimiter;
      options.inLineDelimiter =
          Chance(50) ? DelimiterPair{f.firstCode, 0} : DelimiterPair{f.secondCode, f.firstCode};
    }
    static constexpr std::int32_t kCounts[] = {3,
                                               1,
                                               2,
                                               10,
                                               0,
                                               -5,
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()};
    options.fieldPerLine = kCounts[Below(8)];
    options.forceDQ = Chance(30);
    options.separated = Chance(30);
    static const char* const kTerminators[] = {"\r\n", "\n\r", "\r", "\n", ""};
    options.outLineDelimiter = kTerminators[Below(5)];
    options.outFieldDelimiter = Comma();
    // A terminator of other bytes, which must make its fields quoted too.
    if (Chance(5)) options.outLineDelimiter = options.outFieldDelimiter == ';' ? "|" : ";";
    options.byteOrderMark = Chance(10);
    return options;
  }

  char Comma() {
    static constexpr char kCommas[] = {',', ';', '\t'};
    return Chance(50) ? ',' : kCommas[Below(3)];
  }

  std::string Value() {
    static const char* const kValues[] = {"", "a", "b", "ab", "\"\"", "a,", "\x80", "ba"};
    return kValues[Below(8)];
  }

  RemovalRules Rules() {
    RemovalRules rules;
    if (Chance(30)) {
      for (int i = Below(3); i >= 0; --i) {
        const std::int64_t first = 1 + Below(6);
        rules.columns.push_back({first, first + Below(3)});
      }
    }
    if (Chance(30)) {
      for (int i = Below(3); i >= 0; --i) {
        const std::int64_t first = 1 + Below(8);
        rules.lines.push_back({first, first + Below(4)});
      }
    }
    if (Chance(30)) {
      for (int i = Below(3); i >= 0; --i) {
        rules.filters.push_back(
            {static_cast<std::int16_t>(1 + Below(5)), static_cast<Comparison>(Below(6)), Value()});
      }
    }
    return rules;
  }

  // Mostly the bytes that matter: the delimiter codes, quote, comma, 0 and
  // bytes above 127, between runs of ordinary text.
  std::string Source(const ConversionOptions& options, std::size_t size) {
    const int codes[] = {options.inFieldDelimiter.firstCode, options.inFieldDelimiter.secondCode,
                         options.inLineDelimiter.firstCode, options.inLineDelimiter.secondCode};
    const int textWeight = 4 + Below(60);
    std::string source;
    while (source.size() < size) {
      const int pick = Below(textWeight + 12);
      if (pick < textWeight) {
        source.append(static_cast<std::size_t>(1 + Below(Chance(5) ? 200 : 12)),
                      static_cast<char>('a' + Below(2)));
        continue;
      }
      switch (pick - textWeight) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: {
          const int code = codes[Below(4)];
          if (code > 0 && code < 256) source += static_cast<char>(code);
          break;
        }
        case 6:
          if (Chance(50)) {
            // A whole delimiter, to make lines and fields.
            for (const int code : {codes[0], codes[1]}) {
              if (code > 0 && code < 256) source += static_cast<char>(code);
            }
            if (Chance(50)) {
              for (const int code : {codes[2], codes[3]}) {
                if (code > 0 && code < 256) source += static_cast<char>(code);
              }
            }
          }
          break;
        case 7:
        case 8:
          source += '"';
          break;
        case 9:
          source += ",;\t|"[Below(4)];
          break;
        case 10:
          if (Chance(20)) source += '\0';
          break;
        default:
          source += static_cast<char>(128 + Below(128));
          break;
      }
    }
    return source;
  }

 private:
  std::mt19937 rng_;
};

TEST(ScannerEquivalence, RandomSourcesOptionsAndRules) {
  RandomCases random(20240611);
  for (int i = 0; i < 1500; ++i) {
    const ConversionOptions options = random.Options();
    const RemovalRules rules = random.Rules();
    const std::size_t size =
        static_cast<std::size_t>(random.Below(random.Chance(10) ? 6000 : 1200));
    const std::string source = random.Source(options, size);
    ExpectSameAsReference(source, options, rules, "case " + std::to_string(i));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Fields and lines right at the two limits, with the quotes that count twice
// and the quote that is inserted late, at every offset against the blocks.
TEST(ScannerEquivalence, LimitsAtEveryOffset) {
  RandomCases random(7);
  for (int i = 0; i < 120; ++i) {
    ConversionOptions options;
    options.inFieldDelimiter = random.Chance(50) ? DelimiterPair{13, 10} : DelimiterPair{27, 0};
    options.inLineDelimiter = random.Chance(50) ? DelimiterPair{0, 0} : DelimiterPair{12, 0};
    options.fieldPerLine = random.Chance(50) ? 1000 : 2;
    options.forceDQ = random.Chance(30);
    std::string delimiter(1, static_cast<char>(options.inFieldDelimiter.firstCode));
    if (options.inFieldDelimiter.secondCode > 0) {
      delimiter += static_cast<char>(options.inFieldDelimiter.secondCode);
    }
    std::string source(static_cast<std::size_t>(random.Below(700)), 'p');
    source += delimiter;
    const int fields = 1 + random.Below(4);
    for (int f = 0; f < fields; ++f) {
      std::size_t length = 31990 + static_cast<std::size_t>(random.Below(20));
      if (random.Chance(30)) length = static_cast<std::size_t>(random.Below(9000));
      std::string text(length, 'x');
      for (int q = random.Below(4); q > 0 && length > 0; --q) {
        text[static_cast<std::size_t>(random.Below(static_cast<int>(length)))] =
            random.Chance(50) ? '"' : ',';
      }
      source += text;
      source += delimiter;
    }
    ExpectSameAsReference(source, options, {}, "limit case " + std::to_string(i));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ScannerEquivalence, LineOfExactlyTheLimit) {
  for (const bool force : {false, true}) {
    for (const int over : {-1, 0, 1}) {
      for (const std::size_t prefix : {std::size_t{0}, std::size_t{301}, std::size_t{511}}) {
        ConversionOptions options;
        options.inFieldDelimiter = {27, 0};
        options.inLineDelimiter = {12, 0};
        options.forceDQ = force;
        // Three fields, the second with a quote that counts twice.
        const std::size_t third = static_cast<std::size_t>(static_cast<int>(kMaxCsvLine) + over -
                                                           (force ? 63008 : 63004));
        std::string source = std::string(prefix, 'p') + "\x1b\f";
        source += std::string(32000, 'a') + "\x1b";
        source += "\"" + std::string(30998, 'b') + "\x1b";
        source += std::string(third, 'c') + "\x1b\fz\x1b\f";
        ExpectSameAsReference(source, options, {}, "line length " + std::to_string(over));
        MemoryInput input(source);
        MemoryOutput output;
        RecordingSinks sinks;
        const PassResult result = ConvertRecords(input, output, options, {}, sinks, sinks);
        EXPECT_EQ(result.end, over > 0 ? PassEnd::LimitHit : PassEnd::EndOfSource);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Long runs of short fields with little to quote, so that whole windows
// are converted at once: one-code field delimiters, line delimiters of one
// and two codes (also sharing the field delimiter's code), terminators up
// to the longest, field ends at every offset against the windows, and now
// and then an empty field, a quote, a comma, a byte 0 or a broken line
// delimiter.
TEST(ScannerEquivalence, PlainRunsOfShortFields) {
  RandomCases random(4242);
  static constexpr DelimiterPair kLines[] = {{13, 10}, {10, 0}, {12, 0}, {27, 27}, {10, 13}};
  // The longest terminator the fast scanner takes; other bytes than CR and
  // LF would leave it to the reference.
  static const char* const kTerminators[] = {"\r\n", "\n", "", "\n\r", "\r\n\n\r\r\r\n\n"};
  for (int i = 0; i < 400; ++i) {
    ConversionOptions options;
    options.outFieldDelimiter = random.Comma();
    const int f1 = random.Chance(70) ? 27 : 9;
    options.inFieldDelimiter = {static_cast<std::int16_t>(f1), 0};
    options.inLineDelimiter = kLines[random.Below(5)];
    if (random.Chance(10)) options.inLineDelimiter = {static_cast<std::int16_t>(f1), 0};
    options.forceDQ = random.Chance(25);
    options.outLineDelimiter = kTerminators[random.Below(5)];
    // Separated fields: the line delimiter ends the last field of a line.
    options.separated = random.Chance(35);
    RemovalRules rules;
    if (random.Chance(25)) rules.columns.push_back({1 + random.Below(4), 2 + random.Below(8)});
    if (random.Chance(25)) rules.lines.push_back({1 + random.Below(5), 5 + random.Below(20)});
    std::string fieldEnd(1, static_cast<char>(f1));
    std::string lineEnd;
    for (const int code : {options.inLineDelimiter.firstCode, options.inLineDelimiter.secondCode}) {
      if (code > 0) lineEnd += static_cast<char>(code);
    }
    const int odd = 1 + random.Below(random.Chance(50) ? 40 : 400);  // one field in odd is odd
    const int longest = random.Chance(50) ? 41 : 90;
    std::string source;
    const std::size_t size = static_cast<std::size_t>(200 + random.Below(5000));
    while (source.size() < size) {
      const int fields = 1 + random.Below(12);
      for (int f = 0; f < fields; ++f) {
        std::string text(static_cast<std::size_t>(1 + random.Below(longest)), 'v');
        if (random.Below(odd) == 0) {
          switch (random.Below(6)) {
            case 0:
              text.clear();
              break;
            case 1:
              text[static_cast<std::size_t>(random.Below(static_cast<int>(text.size())))] = '"';
              break;
            case 2:
              text[static_cast<std::size_t>(random.Below(static_cast<int>(text.size())))] =
                  ",;\t"[random.Below(3)];
              break;
            case 3:
              text[static_cast<std::size_t>(random.Below(static_cast<int>(text.size())))] = '\0';
              break;
            case 4:
              text += lineEnd.substr(0, 1);
              break;
            default:
              text += fieldEnd;
              break;
          }
        }
        const bool last = f + 1 == fields;
        source += text + (last && options.separated && !random.Chance(10) ? "" : fieldEnd);
      }
      source += random.Chance(3) ? lineEnd.substr(0, 1) + "w" : lineEnd;
    }
    ExpectSameAsReference(source, options, rules, "plain case " + std::to_string(i));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

std::string Codes(DelimiterPair delimiter) {
  std::string codes;
  for (const int code : {delimiter.firstCode, delimiter.secondCode}) {
    if (code > 0) codes += static_cast<char>(code);
  }
  return codes;
}

// Two-code field delimiters, whose windows are converted whole with each
// F1 F2 turned into one comma: what decides whether an F1 ends a field,
// moved by the plain text in front of it across the ends of a window and
// of a block, so that F1, F2 and the line delimiter each fall on the last
// byte of both.
TEST(ScannerEquivalence, PairEdgesAtWindowAndBlockEnds) {
  struct PairCase {
    const char* name;
    DelimiterPair field, line;
    std::string edge;
  };
  const PairCase cases[] = {
      {"F1 F2 right before the line delimiter", {13, 10}, {12, 0}, "q\r\n\fr\r\n\f"},
      {"two-code line delimiter", {13, 10}, {12, 11}, "q\r\n\f\vr\r\n\f\v"},
      {"broken two-code line delimiter", {13, 10}, {12, 11}, "q\r\n\fz\r\n\f\r\n"},
      {"empty fields", {13, 10}, {12, 0}, "\r\n\r\nq\r\n\r\n\f\r\n\r\n\f"},
      {"a lone F1 is text that is quoted", {13, 10}, {12, 0}, "q\rz\r\n\f"},
      {"F1 F1 F2", {13, 10}, {12, 0}, "q\r\r\nz\r\n\f"},
      {"a lone F2", {10, 13}, {12, 0}, "q\rz\n\r\n\f"},
      {"F1 then byte 0", {13, 10}, {12, 0}, std::string("q\r\0z\r\n\f", 7)},
      {"F1 F2 then byte 0, the line delimiter first in the next block",
       {13, 10},
       {12, 0},
       std::string("q\r\n\0", 4) + std::string(600, '\f')},
      {"F1 F2, the line delimiter's first code, byte 0, its second code first in the next block",
       {13, 10},
       {12, 11},
       std::string("q\r\n\f\0", 5) + std::string(600, '\v')},
      {"the line delimiter's code in the text", {13, 10}, {12, 0}, "\fq\f\r\n\f\f\r\n\f"},
      {"the field delimiter's codes in the text", {97, 98}, {12, 0}, "bxab\fbaab\fa\fxab\f"},
      {"codes in the text, F1 then byte 0", {97, 98}, {12, 0}, std::string("xa\0ab\f", 6)},
      {"codes in the text, F1 F2 F2", {97, 98}, {12, 0}, "xabbab\f"},
      {"lines of three fields, no line delimiter", {13, 10}, {0, 0}, "q\r\n\r\nr\r\n\r\r\n"},
      {"codes in the text, no line delimiter", {97, 98}, {0, 0}, "baab\fab"},
  };
  for (const PairCase& c : cases) {
    ConversionOptions options;
    options.inFieldDelimiter = c.field;
    options.inLineDelimiter = c.line;
    options.fieldPerLine = 3;
    const std::string fieldEnd = Codes(c.field);
    const std::string lineEnd = Codes(c.line);
    std::string fields;
    for (int f = 0; f < 12; ++f) fields += "w" + fieldEnd;
    for (const std::size_t offsets : {std::size_t{0}, std::size_t{40}, std::size_t{480}}) {
      for (std::size_t filler = offsets; filler < offsets + 48; ++filler) {
        const std::string source = "h" + fieldEnd + "h" + fieldEnd + lineEnd +
                                   std::string(filler, 'p') + c.edge + fields + lineEnd + fields;
        ExpectSameAsReference(source, options, {},
                              std::string(c.name) + " behind " + std::to_string(filler));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// A byte 0 ends its block, and a delimiter code held right before it waits
// across the skipped bytes for the next block's first: for every kind of
// delimiter, each code the scanner can hold there (F1, a field end that may
// be followed by the line delimiter, a field end and L1, a separated L1),
// the byte 0 at window and block ends, and each code that may come next.
TEST(ScannerEquivalence, HeldCodesBeforeAByte0) {
  struct Kind {
    DelimiterPair field, line;
    bool separated;
  };
  const Kind kinds[] = {
      {{13, 10}, {12, 11}, false}, {{13, 10}, {12, 0}, false}, {{13, 10}, {0, 0}, false},
      {{27, 0}, {12, 11}, false},  {{27, 0}, {12, 0}, false},  {{27, 0}, {12, 11}, true},
      {{13, 10}, {12, 11}, true},  {{12, 0}, {12, 11}, false}, {{11, 1}, {9, 124}, false},
  };
  for (const Kind& kind : kinds) {
    ConversionOptions options;
    options.inFieldDelimiter = kind.field;
    options.inLineDelimiter = kind.line;
    options.separated = kind.separated;
    options.fieldPerLine = 3;
    const std::string f = Codes(kind.field);
    const std::string l = Codes(kind.line);
    const std::string held[] = {f.substr(0, 1), f, f + l.substr(0, 1), l.substr(0, 1)};
    const std::string next[] = {f.substr(1), l.empty() ? l : l.substr(1), l, f, "x"};
    std::string fields;
    for (int n = 0; n < 12; ++n) fields += "w" + f;
    for (const std::string& before : held) {
      for (const std::string& after : next) {
        for (const std::size_t zeroAt : {1, 2, 3, 62, 63, 64, 65, 66, 509, 510, 511}) {
          std::string source = "h" + f + "h" + f + l;
          const std::size_t start = kBlockSize + zeroAt - before.size() - 1;
          source += std::string(start - source.size(), 'p') + "q" + before + '\0';
          source += std::string(2 * kBlockSize - source.size(), 'z') + after + fields + l + fields;
          ExpectSameAsReference(source, options, {},
                                "held " + Printable(before) + " next " + Printable(after) +
                                    " byte 0 at " + std::to_string(zeroAt));
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Long runs of short fields with a two-code field delimiter, as
// PlainRunsOfShortFields: codes that are text as well (with the text
// itself made of them), line delimiters of one and two codes, and now and
// then a lone F1 or F2, F1 F1 F2, an empty field, a quote, a comma, a byte
// 0 or a broken line delimiter; with forced quotes, removed columns or a
// filter the windows are left to the walk.
TEST(ScannerEquivalence, PairRunsOfShortFields) {
  RandomCases random(2612);
  static constexpr DelimiterPair kFields[] = {{13, 10}, {10, 13}, {1, 2}, {118, 119}};
  static constexpr DelimiterPair kLines[] = {{12, 0}, {30, 0}, {12, 11}, {12, 12}, {0, 0}};
  static const char* const kTerminators[] = {"\r\n", "\n", "", "12345678"};
  for (int i = 0; i < 400; ++i) {
    ConversionOptions options;
    options.inFieldDelimiter = kFields[random.Below(4)];
    options.inLineDelimiter = kLines[random.Below(5)];
    options.fieldPerLine = random.Chance(10) ? random.Below(2) - 1 : 1 + random.Below(12);
    options.forceDQ = random.Chance(15);
    options.outLineDelimiter = kTerminators[random.Below(4)];
    RemovalRules rules;
    if (random.Chance(15)) rules.columns.push_back({1 + random.Below(4), 2 + random.Below(8)});
    if (random.Chance(25)) rules.lines.push_back({1 + random.Below(5), 5 + random.Below(20)});
    if (random.Chance(10)) rules.filters.push_back({2, Comparison::Equal, "vv"});
    const std::string fieldEnd = Codes(options.inFieldDelimiter);
    const std::string lineEnd = Codes(options.inLineDelimiter);
    // With F = "vw" the text holds both codes, alone and in pairs.
    const std::string letters = options.inFieldDelimiter.firstCode == 118 ? "vwxvx" : "v";
    const int odd = 1 + random.Below(random.Chance(50) ? 40 : 400);
    const int longest = random.Chance(50) ? 30 : 90;
    std::string source;
    const std::size_t size = static_cast<std::size_t>(200 + random.Below(5000));
    while (source.size() < size) {
      const int fields = 1 + random.Below(12);
      for (int f = 0; f < fields; ++f) {
        std::string text;
        for (int n = 1 + random.Below(longest); n > 0; --n) {
          text += letters[static_cast<std::size_t>(random.Below(static_cast<int>(letters.size())))];
        }
        if (random.Below(odd) == 0) {
          const std::size_t at =
              static_cast<std::size_t>(random.Below(static_cast<int>(text.size())));
          switch (random.Below(8)) {
            case 0:
              text.clear();
              break;
            case 1:
              text[at] = '"';
              break;
            case 2:
              text[at] = ',';
              break;
            case 3:
              text[at] = '\0';
              break;
            case 4:
              text.insert(at, fieldEnd.substr(0, 1));
              break;
            case 5:
              text.insert(at, fieldEnd.substr(1));
              break;
            case 6:
              text += fieldEnd.substr(0, 1);
              break;
            default:
              text += lineEnd.substr(0, 1);
              break;
          }
        }
        source += text + fieldEnd;
      }
      source += random.Chance(3) ? lineEnd.substr(0, 1) + "x" : lineEnd;
    }
    ExpectSameAsReference(source, options, rules, "pair case " + std::to_string(i));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Plain windows where the walk that passes over kept fields meets its
// edges: a removed field ending at every offset against the windows, the
// first and the last column, runs of empty fields, many ranges, removed
// lines, and forced quotes (alone and with removed columns).
TEST(ScannerEquivalence, RemovedColumnsAtWindowEdges) {
  struct Case {
    const char* name;
    std::vector<ColumnRange> columns;
    std::vector<LineRange> lines;
    bool force;
    int fields;   // a line
    int longest;  // field text length, 0 for only empty fields
  };
  std::vector<ColumnRange> everyOther;
  for (std::int64_t column = 1; column <= 2 * 100; column += 2)
    everyOther.push_back({column, column});
  const Case cases[] = {
      {"third", {{3, 3}}, {}, false, 10, 30},
      {"first", {{1, 1}}, {}, false, 10, 30},
      {"last", {{10, 10}}, {}, false, 10, 30},
      {"last and past it", {{9, 1000}}, {}, false, 10, 30},
      {"all", {{1, 1000}}, {}, false, 10, 30},
      {"two ranges, lines", {{2, 2}, {5, 7}}, {{2, 3}}, false, 9, 12},
      {"every other", everyOther, {}, false, 14, 6},
      {"empty fields", {{2, 4}}, {}, false, 12, 0},
      {"quoted empty fields", {}, {}, true, 12, 0},
      {"quoted short fields", {}, {{1, 1}}, true, 11, 3},
      {"quoted and removed", {{2, 3}}, {}, true, 10, 5},
  };
  for (const Case& c : cases) {
    ConversionOptions options;
    options.inFieldDelimiter = {27, 0};
    options.inLineDelimiter = {13, 10};
    options.forceDQ = c.force;
    RemovalRules rules;
    rules.columns = c.columns;
    rules.lines = c.lines;
    for (int prefix = 0; prefix < 64; prefix += 3) {
      std::string source(static_cast<std::size_t>(prefix), 'p');
      for (int line = 0; line < 8; ++line) {
        for (int f = 0; f < c.fields; ++f) {
          const int length = c.longest == 0 ? 0 : (f * 7 + line * 5) % (c.longest + 1);
          source.append(static_cast<std::size_t>(length), 'v');
          source += '\x1b';
        }
        source += "\r\n";
      }
      ExpectSameAsReference(source, options, rules,
                            std::string(c.name) + " prefix " + std::to_string(prefix));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Field numbers past the table of removed columns, found from the rules.
// With forced quotes most columns go, so that the line stays within its
// limit.
TEST(ScannerEquivalence, RemovedColumnsPastTheTable) {
  const std::vector<std::vector<ColumnRange>> columnSets = {
      {{32766, 32769}, {32800, 32800}},
      {{32769, 40000}},
      {{3, 3}, {32768, 32768}},
  };
  for (const bool force : {false, true}) {
    for (const std::vector<ColumnRange>& columns : columnSets) {
      ConversionOptions options;
      options.inFieldDelimiter = {27, 0};
      options.inLineDelimiter = {13, 10};
      options.forceDQ = force;
      RemovalRules rules;
      if (force) rules.columns.push_back({5, 20000});
      rules.columns.insert(rules.columns.end(), columns.begin(), columns.end());
      std::string source;
      for (int line = 0; line < 2; ++line) {
        for (int f = 1; f <= 32810; ++f) {
          if (f % 3 != 0) source += 'v';
          source += '\x1b';
        }
        source += "\r\n";
      }
      ExpectSameAsReference(source, options, rules, "past the table");
      MemoryInput input(source);
      MemoryOutput output;
      RecordingSinks sinks;
      EXPECT_EQ(ConvertRecords(input, output, options, rules, sinks, sinks).end,
                PassEnd::EndOfSource);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(ScannerEquivalence, BenchLikeLayouts) {
  // Many short fields, a few quoted, as the generated benchmark sources.
  RandomCases random(99);
  for (int layout = 0; layout < 3; ++layout) {
    ConversionOptions options;
    options.inFieldDelimiter = layout == 0 ? DelimiterPair{27, 0} : DelimiterPair{13, 10};
    options.inLineDelimiter = layout == 0   ? DelimiterPair{13, 10}
                              : layout == 1 ? DelimiterPair{12, 0}
                                            : DelimiterPair{0, 0};
    options.fieldPerLine = 10;
    std::string fieldEnd = layout == 0 ? "\x1b" : "\r\n";
    std::string lineEnd = layout == 0 ? "\r\n" : layout == 1 ? "\f" : "";
    std::string source;
    for (int line = 0; line < 400; ++line) {
      for (int f = 0; f < 10; ++f) {
        std::string text(static_cast<std::size_t>(random.Below(41)), 'v');
        if (!text.empty() && random.Chance(3)) text[0] = '"';
        if (!text.empty() && random.Chance(3)) text[text.size() / 2] = ',';
        source += text + fieldEnd;
      }
      source += lineEnd;
    }
    for (const bool force : {false, true}) {
      options.forceDQ = force;
      ExpectSameAsReference(source, options, {}, "layout " + std::to_string(layout));
      RemovalRules rules;
      rules.columns.push_back({3, 3});
      rules.lines.push_back({5, 9});
      ExpectSameAsReference(source, options, rules, "layout with removal");
    }
  }
}

// A field end (F1 at `at`) in a window's last bytes with its line
// delimiter (whole, broken, or cut by a byte 0) behind the window, where
// the count reads the codes past the window and the main pass waits for
// the next one. HeldCodesBeforeAByte0 puts the next block's bytes behind.
TEST(ScannerEquivalence, FieldEndsInAWindowsLastBytes) {
  const DelimiterPair lines[] = {{13, 10}, {12, 0}};
  for (const DelimiterPair line : lines) {
    for (const bool quoted : {false, true}) {
      ConversionOptions options;
      options.inFieldDelimiter = {27, 0};
      options.inLineDelimiter = line;
      options.quoted = quoted;
      const std::string f = "\x1b";
      const std::string l = Codes(line);
      const std::string first = l.substr(0, 1);
      const std::string behind[] = {
          l, first + "x", f, "\"q\"" + f, std::string(1, '\0'), first + std::string(1, '\0')};
      for (const std::string& after : behind) {
        for (const std::size_t at : {60, 61, 62, 63, 64, 124, 125, 126, 127, 509, 510, 511}) {
          const std::string source = "h" + f + l + std::string(at - 2 - l.size(), 'p') + f + after +
                                     "w" + f + l + "v" + f + l;
          ExpectSameAsReference(source, options, {},
                                "behind " + Printable(after) + " at " + std::to_string(at));
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Quoted fields: sources made of fields that are now and then quoted, with
// the delimiters' codes, doubled quotes, CR and LF inside the quotes, text
// behind a closing quote, and the random bytes of Source between them, so
// that quotes also open inside fields and stay open to the end.
TEST(ScannerEquivalence, QuotedFieldsAtRandom) {
  RandomCases random(1919);
  for (int i = 0; i < 1500; ++i) {
    ConversionOptions options = random.Options();
    options.quoted = true;
    const RemovalRules rules = random.Rules();
    const std::string fieldEnd = Codes(options.inFieldDelimiter);
    const std::string lineEnd = Codes(options.inLineDelimiter);
    const std::string inside[] = {fieldEnd, lineEnd, "\"\"", "\r\n", "\r", "\n", ",", "v", "vvvv"};
    const std::size_t size =
        static_cast<std::size_t>(random.Below(random.Chance(10) ? 6000 : 1200));
    std::string source;
    while (source.size() < size) {
      if (random.Chance(15)) {
        source += random.Source(options, static_cast<std::size_t>(random.Below(40)));
        continue;
      }
      if (random.Chance(40)) {
        source += '"';
        for (int n = random.Below(6); n > 0; --n) source += inside[random.Below(9)];
        if (!random.Chance(3)) source += '"';
        if (random.Chance(10)) source += random.Chance(50) ? "\"" : "w";
      } else {
        source.append(static_cast<std::size_t>(random.Below(8)), 'v');
      }
      source += random.Chance(15) && !lineEnd.empty() ? lineEnd : fieldEnd;
      if (random.Chance(15)) source += lineEnd;
    }
    ExpectSameAsReference(source, options, rules, "quoted case " + std::to_string(i));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// What quoting decides, moved by plain text across the ends of a window, a
// block and a chunk of the count: an opening or closing quote, a doubled
// quote split between two blocks, a delimiter inside quotes, a quote
// behind a closing quote, a byte 0 inside quotes, and quoted fields at and
// past the limit.
TEST(ScannerEquivalence, QuoteEdgesAtWindowBlockAndChunkEnds) {
  struct QuoteCase {
    const char* name;
    DelimiterPair field, line;
    bool separated;
    std::string edge;
  };
  const std::string big(32000, 'x');
  std::string doubledRun = "\"";
  for (int i = 0; i < 30; ++i) doubledRun += "a\"\"";
  doubledRun += "\";\r\n";
  const QuoteCase cases[] = {
      {"a quoted field", {59, 0}, {10, 0}, true, "\"ab\";"},
      {"a doubled quote", {59, 0}, {10, 0}, true, "\"a\"\"b\";"},
      {"a quoted empty field", {59, 0}, {10, 0}, true, "\"\";\"\"\n"},
      {"delimiters and CR LF inside", {27, 0}, {13, 10}, false, "\"a\x1b\r\n\x1b\r\nb\"\x1b\r\n"},
      {"a two-code field delimiter inside", {13, 10}, {12, 0}, false, "\"\r\n\f\r\n\"\r\n\f"},
      {"text after the closing quote", {59, 0}, {10, 0}, true, "\"a\"b\"c;"},
      {"a closing quote before the line end", {9, 0}, {13, 10}, true, "\"a\"\r\n\"b\"\t"},
      {"lines by field count", {10, 0}, {0, 0}, false, "\"a\n\"\n\"\n\n\"\n"},
      {"a byte 0 inside quotes", {59, 0}, {10, 0}, true, std::string("\"a\0;\n", 5)},
      {"a quote after a byte 0", {59, 0}, {10, 0}, true, std::string("a\0\"\";\n", 6)},
      // The quote before the byte 0 pairs with the next block's first.
      {"a quote pair split by a byte 0",
       {27, 0},
       {13, 10},
       false,
       std::string("\"c\"\0", 4) + std::string(520, '"') + "\x1b"},
      {"the longest quoted field", {59, 0}, {10, 0}, true, "\"" + big + "\";"},
      {"one past the longest", {59, 0}, {10, 0}, true, "\"" + big + "x\";"},
      {"an unclosed quote", {59, 0}, {10, 0}, true, "\"a;b\nc"},
      {"a closing quote before a byte 0", {59, 0}, {10, 0}, true, std::string("\"ab\"\0;\n", 7)},
      {"doubled quotes across windows", {59, 0}, {13, 10}, true, doubledRun},
      // Quoted fields written bare and quoted in one window, F1 inside them.
      {"F1 and the comma inside quotes",
       {59, 0},
       {13, 10},
       true,
       "\"a;b\";\"c,d\";\"e;f\"\r\n\"\";\"g\r\nh\"\r\n"},
      {"a quote that opens no field", {59, 0}, {13, 10}, true, "a\"b;\"c\"d;\"e\"\r\n"},
  };
  for (const QuoteCase& c : cases) {
    ConversionOptions options;
    options.inFieldDelimiter = c.field;
    options.inLineDelimiter = c.line;
    options.separated = c.separated;
    options.fieldPerLine = 3;
    options.quoted = true;
    const std::string fieldEnd = Codes(c.field);
    const std::string lineEnd = Codes(c.line);
    std::string fields;
    for (int f = 0; f < 12; ++f) fields += (f % 3 == 0 ? "\"w\"" : "w") + fieldEnd;
    for (const std::size_t offsets : {std::size_t{0}, std::size_t{40}, std::size_t{480}}) {
      for (std::size_t filler = offsets; filler < offsets + 40; ++filler) {
        const std::string source =
            "h" + fieldEnd + lineEnd + std::string(filler, 'p') + c.edge + fields + lineEnd;
        ExpectSameAsReference(source, options, {},
                              std::string(c.name) + " behind " + std::to_string(filler));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Runs of short fields, one in a few quoted (some holding both delimiters,
// doubled quotes, CR LF), as the benchmark's quoted source: the whole
// windows are taken up to a quote, the quotes' windows to the closing one.
// Every way those windows end up: one- and two-code line delimiters,
// separated or not, forced quotes, removal, lines from the bottom, and
// quotes that open no field.
TEST(ScannerEquivalence, QuotedRunsOfShortFields) {
  RandomCases random(7719);
  static constexpr DelimiterPair kLines[] = {{13, 10}, {10, 0}, {12, 0}, {10, 13}};
  for (int i = 0; i < 300; ++i) {
    ConversionOptions options;
    const int f1 = random.Chance(70) ? 27 : 9;
    options.inFieldDelimiter = {static_cast<std::int16_t>(f1), 0};
    options.inLineDelimiter = kLines[random.Below(4)];
    options.forceDQ = random.Chance(20);
    options.separated = random.Chance(35);
    options.quoted = true;
    RemovalRules rules;
    if (random.Chance(20)) rules.columns.push_back({1 + random.Below(4), 2 + random.Below(8)});
    if (random.Chance(20)) rules.lines.push_back({1 + random.Below(5), 5 + random.Below(20)});
    const std::string fieldEnd(1, static_cast<char>(f1));
    const std::string lineEnd = Codes(options.inLineDelimiter);
    const std::string inside[] = {fieldEnd, lineEnd, "\"\"", "\r\n", ","};
    const int odd = 2 + random.Below(12);
    std::string source;
    const std::size_t size = static_cast<std::size_t>(200 + random.Below(5000));
    while (source.size() < size) {
      const int fields = 1 + random.Below(12);
      for (int f = 0; f < fields; ++f) {
        std::string text(static_cast<std::size_t>(random.Below(30)), 'v');
        if (random.Below(odd) == 0) {
          for (int n = random.Below(3); n > 0; --n) {
            text.insert(static_cast<std::size_t>(random.Below(static_cast<int>(text.size()) + 1)),
                        inside[random.Below(5)]);
          }
          text = '"' + text + '"';
          if (random.Chance(5)) text += "w";
        } else if (!text.empty() && random.Chance(3)) {
          text[text.size() / 2] = '"';
        }
        const bool last = f + 1 == fields;
        source += text + (last && options.separated ? "" : fieldEnd);
      }
      source += lineEnd;
    }
    ExpectSameAsReference(source, options, rules, "quoted run " + std::to_string(i));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace vorbel
