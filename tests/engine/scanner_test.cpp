#include <gtest/gtest.h>

#include <variant>

#include "test_support.h"
#include "vorbel/line_count.h"
#include "vorbel/record_scanner.h"
#include "vorbel/removal_parser.h"

namespace vorbel {
namespace {

using testing::MemoryInput;
using testing::MemoryOutput;
using testing::RecordingSinks;

constexpr DelimiterPair kCrLf{13, 10};
constexpr DelimiterPair kLfCr{10, 13};
constexpr DelimiterPair kCr{13, 0};
constexpr DelimiterPair kLf{10, 0};
constexpr DelimiterPair kEsc{27, 0};
constexpr DelimiterPair kFf{12, 0};
constexpr DelimiterPair kNone{0, 0};

ConversionOptions Options(DelimiterPair field, DelimiterPair line, int fieldsPerLine = 3,
                          bool force = false, std::string terminator = "\r\n") {
  ConversionOptions options;
  options.inFieldDelimiter = field;
  options.inLineDelimiter = line;
  options.fieldPerLine = fieldsPerLine;
  options.forceDQ = force;
  options.outLineDelimiter = std::move(terminator);
  return options;
}

RemovalRules Rules(std::string_view columns, std::string_view lines) {
  ParseResult parsed = ParseRemovalTexts(columns, lines);
  EXPECT_TRUE(std::holds_alternative<RemovalRules>(parsed));
  return std::get<RemovalRules>(parsed);
}

struct Converted {
  std::string csv;
  std::int64_t fields = 0;
  std::int64_t lines = 0;
  std::int64_t lineNumber = 0;
  PassEnd end = PassEnd::EndOfSource;
  std::vector<std::string> messages;

  bool operator==(const Converted&) const = default;
};

Converted ConvertOnce(const std::string& source, const ConversionOptions& options,
                      const RemovalRules& rules, bool reference, std::size_t readSize) {
  MemoryInput input(source);
  MemoryOutput output;
  RecordingSinks sinks;
  const PassResult result =
      reference ? ConvertRecordsReference(input, output, options, rules, sinks, sinks, readSize)
                : ConvertRecords(input, output, options, rules, sinks, sinks);
  EXPECT_EQ(result.convertedFields, sinks.fields < 0 ? 0 : sinks.fields);
  EXPECT_EQ(result.convertedLines, sinks.lines < 0 ? 0 : sinks.lines);
  return {output.bytes, result.convertedFields, result.convertedLines, result.lineNumber,
          result.end,   sinks.messages};
}

// Every way of reading the source must give the same result.
Converted Convert(const std::string& source, const ConversionOptions& options,
                  const RemovalRules& rules = {}) {
  const Converted first = ConvertOnce(source, options, rules, true, kBlockSize);
  for (const std::size_t readSize : {std::size_t{1024}, std::size_t{64 * 1024}}) {
    EXPECT_EQ(ConvertOnce(source, options, rules, true, readSize), first) << readSize;
  }
  EXPECT_EQ(ConvertOnce(source, options, rules, false, 0), first) << "ConvertRecords";
  return first;
}

struct Case {
  const char* name;
  std::string source;
  ConversionOptions options;
  std::string csv;
  std::int64_t lines;
  std::int64_t fields;
};

TEST(RecordScanner, ConvertsTheFormat) {
  const Case cases[] = {
      {"line delimiter after field delimiter", "a\r\nb\r\n\fc\r\n\f", Options(kCrLf, kFf),
       "a,b\r\nc\r\n", 2, 3},
      {"fixed count, last line at the end", "a\r\nb\r\nc\r\nd\r\n", Options(kCrLf, kNone, 3),
       "a,b,c\r\nd\r\n", 2, 4},
      {"lone quote doubled and quoted", "\"\n", Options(kLf, kNone, 1), "\"\"\"\"\r\n", 1, 1},
      {"comma quoted", "x,y\n", Options(kLf, kNone, 1), "\"x,y\"\r\n", 1, 1},
      {"empty field stays bare", "\nb\nc\n", Options(kLf, kNone, 3), ",b,c\r\n", 1, 3},
      {"empty field forced", "\nb\nc\n", Options(kLf, kNone, 3, true), "\"\",\"b\",\"c\"\r\n", 1,
       3},
      {"half a delimiter is text, written bare", "a\rb\r\n", Options(kCrLf, kNone, 1), "a\rb\r\n",
       1, 1},
      {"CR CR LF ends no field", "\r\r\nx\r\n", Options(kCrLf, kNone, 1), "\r\r\nx\r\n", 1, 1},
      {"second field delimiter is text", "a\n\nb\n\f", Options(kLf, kFf), "a,\nb\r\n", 1, 2},
      {"byte after a field is never a delimiter", "a\n\n\n\f", Options(kLf, kFf), "a,\n\r\n", 1, 2},
      {"line delimiter inside a field is text", "a\fb\r\n\f", Options(kCrLf, kFf), "a\fb\r\n", 1,
       1},
      {"field and line delimiter share a code", "a\rb\r\r\n", Options(kCr, kCrLf), "a,b\r\n", 1, 2},
      {"broken line delimiter is text", "a\r\rx\r\r\n", Options(kCr, kCrLf), "a,\rx\r\n", 1, 2},
      {"LF CR pairs", "a\n\rb\n\r", Options(kLfCr, kNone, 2), "a,b\r\n", 1, 2},
      {"every field a line when N is 0", "a\nb\n", Options(kLf, kNone, 0), "a\r\nb\r\n", 2, 2},
      {"every field a line when N is negative", "a\nb\n", Options(kLf, kNone, -4), "a\r\nb\r\n", 2,
       2},
      {"text after the last delimiter is dropped", "a\r\nb", Options(kCrLf, kNone, 2), "a\r\n", 1,
       1},
      {"no field delimiter at all", std::string(32000, 'x'), Options(kLf, kNone), "", 0, 0},
      {"chosen terminator", "a\nb\n", Options(kLf, kNone, 1, false, "\n\r"), "a\n\rb\n\r", 2, 2},
      {"three lines of two fields",
       "a\x1b"
       "b\x1b\r\nc\x1b"
       "d\x1b\r\ne\x1b"
       "f\x1b\r\n",
       Options(kEsc, kCrLf), "a,b\r\nc,d\r\ne,f\r\n", 3, 6},
      {"bytes above 127 pass through", "\xe9\xff\x80\n", Options(kLf, kNone, 1), "\xe9\xff\x80\r\n",
       1, 1},
      {"pending line with one empty field is not written", "a\nb\n\f\n", Options(kLf, kFf),
       "a,b\r\n", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted got = Convert(c.source, c.options);
    EXPECT_EQ(got.csv, c.csv);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(got.fields, c.fields);
    EXPECT_EQ(got.end, PassEnd::EndOfSource);
    EXPECT_TRUE(got.messages.empty());
  }
}

TEST(RecordScanner, ByteZeroEndsItsBlock) {
  std::string source(100, 'a');
  source += '\0';
  source += std::string(411, '\n');  // skipped: would end fields
  source += "b\n";
  const Converted got = Convert(source, Options(kLf, kNone, 1));
  EXPECT_EQ(got.csv, std::string(100, 'a') + "b\r\n");

  // A 0 in the last, short block ends the source early.
  EXPECT_EQ(Convert(std::string("x\ny\0z\n", 6), Options(kLf, kNone, 1)).csv, "x\r\n");
}

TEST(RecordScanner, DelimiterSplitAcrossBlocks) {
  std::string source(511, 'a');
  source += "\r\n";  // CR is byte 511, LF byte 512
  source += "b\r\n\x0c";
  const Converted got = Convert(source, Options(kCrLf, kFf));
  EXPECT_EQ(got.csv, std::string(511, 'a') + ",b\r\n");

  std::string lineSplit(510, 'a');
  lineSplit += "\r\r\n";  // the line delimiter's CR is byte 511, its LF byte 512
  lineSplit += "b\r\r\n";
  EXPECT_EQ(Convert(lineSplit, Options(kCr, kCrLf)).csv, std::string(510, 'a') + "\r\nb\r\n");
}

TEST(RecordScanner, LimitsAtExactlyAndOnePast) {
  const auto options = Options(kLf, kFf);
  // 16000 quotes double to exactly 32000 characters.
  EXPECT_EQ(Convert(std::string(16000, '"') + "\n\f", options).end, PassEnd::EndOfSource);
  EXPECT_EQ(Convert(std::string(32000, 'x') + "\n\f", options).csv,
            std::string(32000, 'x') + "\r\n");

  const Converted field = Convert("a\n\f" + std::string(32001, 'x') + "\n\f", options);
  EXPECT_EQ(field.end, PassEnd::LimitHit);
  EXPECT_EQ(field.messages, std::vector<std::string>{"Missing field delimiter."});
  EXPECT_EQ(field.csv, "a\r\n");
  EXPECT_EQ(field.lines, 1);
  EXPECT_EQ(Convert(std::string(16001, '"'), options).end, PassEnd::LimitHit);

  // 32000 + "," + 31999 = 64000 passes; one more character does not.
  const std::string exact = std::string(32000, 'x') + "\n" + std::string(31999, 'y') + "\n\f";
  EXPECT_EQ(Convert(exact, options).csv.size(), 64000u + 2);
  const Converted line =
      Convert("a\n\f" + std::string(32000, 'x') + "\n" + std::string(32000, 'y') + "\n\f", options);
  EXPECT_EQ(line.end, PassEnd::LimitHit);
  EXPECT_EQ(line.messages, std::vector<std::string>{"Missing line delimiter."});
  EXPECT_EQ(line.csv, "a\r\n");
}

TEST(RecordScanner, LineDelimiterThatNeverFollowsAField) {
  std::string source;
  for (int i = 0; i < 7000; ++i) source += "abcdefghi\n";
  const Converted got = Convert(source, Options(kLf, kFf));
  EXPECT_EQ(got.end, PassEnd::LimitHit);
  EXPECT_EQ(got.messages, std::vector<std::string>{"Missing line delimiter."});
  EXPECT_EQ(got.csv, "");
  EXPECT_EQ(got.lines, 0);
}

TEST(RecordScanner, AppliesRemovalRules) {
  struct RuleCase {
    const char* name;
    std::string source;
    ConversionOptions options;
    const char* columns;
    const char* lines;
    std::string csv;
  };
  const auto rows = Options(kLf, kFf);
  const std::string three = "a\nb\nc\n\fd\ne\nf\n\fg\nh\ni\n\f";
  const RuleCase cases[] = {
      {"columns", three, rows, "2", "", "a,c\r\nd,f\r\ng,i\r\n"},
      {"all columns removed: empty lines", three, rows, "1..3", "", "\r\n\r\n\r\n"},
      {"all columns of the pending line removed", "a\nb\n\fc\nd\n", rows, "1..2", "", "\r\n"},
      {"lines", three, rows, "", "2", "a,b,c\r\ng,h,i\r\n"},
      {"filter on a removed column still removes", three, rows, "2", "F2=e", "a,c\r\ng,i\r\n"},
      {"filter on the pending last line", "a\nb\n\fc\nd\n", rows, "", "F2=d", "a,b\r\n"},
      {"filter sees doubled quotes", "x\"\ny\n\fz\nw\n\f", rows, "", "F1=x\"\"", "z,w\r\n"},
      {"line numbers count removed lines", three, rows, "", "F1=a,2", "g,h,i\r\n"},
      {"filter holds for its own value", three, rows, "1", "F3>=i", "b,c\r\ne,f\r\n"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Convert(c.source, c.options, Rules(c.columns, c.lines)).csv, c.csv);
  }
}

TEST(RecordScanner, FiguresCountWrittenLinesOnly) {
  RecordingSinks sinks;
  MemoryInput input("a\nb\n\fc\nd\n\fe\nf\n\f");
  MemoryOutput output;
  const RemovalRules rules = Rules("2", "2");
  const PassResult result = ConvertRecords(input, output, Options(kLf, kFf), rules, sinks, sinks);
  EXPECT_EQ(result.convertedLines, 2);
  EXPECT_EQ(result.convertedFields, 2);
  EXPECT_EQ(result.lineNumber, 3);
  EXPECT_EQ(sinks.lines, 2);
  EXPECT_EQ(sinks.fields, 2);
  EXPECT_EQ(sinks.yields, 1);
}

TEST(RecordScanner, YieldsOncePerBlock) {
  RecordingSinks sinks;
  MemoryInput input(std::string(512 * 3 + 1, 'x'));
  MemoryOutput output;
  ConvertRecords(input, output, Options(kLf, kNone), {}, sinks, sinks);
  EXPECT_EQ(sinks.yields, 4);

  RecordingSinks empty;
  MemoryInput nothing("");
  ConvertRecords(nothing, output, Options(kLf, kNone), {}, empty, empty);
  EXPECT_EQ(empty.yields, 0);
}

TEST(RecordScanner, StopRequestEndsThePassAfterTheBlock) {
  class StoppingSinks final : public ProgressSink, public MessageSink {
   public:
    void ReportConvertedFields(std::int64_t) override {}
    void ReportConvertedLines(std::int64_t) override {}
    void YieldToWindow() override { yields += 1; }
    bool StopRequested() const override { return yields >= 1; }
    void Warn(std::string_view) override { warned = true; }
    bool AskYesNo(std::string_view) override { return true; }
    int yields = 0;
    bool warned = false;
  } sinks;
  std::string source;
  while (source.size() < 2048) source += "abc\n";
  MemoryInput input(source);
  MemoryOutput output;
  const PassResult result = ConvertRecords(input, output, Options(kLf, kNone, 1), {}, sinks, sinks);
  EXPECT_EQ(result.end, PassEnd::UserStopped);
  EXPECT_EQ(sinks.yields, 1);
  EXPECT_FALSE(sinks.warned);
  EXPECT_EQ(output.bytes.size() % 5, 0u);  // whole lines only
  EXPECT_EQ(result.convertedLines, static_cast<std::int64_t>(output.bytes.size() / 5));
}

TEST(LineCount, FollowsTheMainPass) {
  struct CountCase {
    const char* name;
    std::string source;
    ConversionOptions options;
    const char* columns;
    std::int64_t lines;
  };
  const CountCase cases[] = {
      {"two lines",
       "a\x1b"
       "b\x1b\r\nc\x1b\r\n",
       Options(kEsc, kCrLf), "", 2},
      {"last line without line end", "a\x1b\r\nb\x1b", Options(kEsc, kCrLf), "", 2},
      {"line delimiter that follows no field", "a\r\n\fb\fc\r\n\f", Options(kCrLf, kFf), "", 2},
      {"short last line", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n", Options(kCrLf, kNone, 3), "", 3},
      {"empty source", "", Options(kCrLf, kFf), "", 0},
      {"pending empty field is no line", "a\nb\n\f\n", Options(kLf, kFf), "", 1},
      {"pending empty field forced is a line", "a\nb\n\f\n", Options(kLf, kFf, 3, true), "", 2},
      {"pending removed fields are no line", "a\nb\n\fc\nd\n", Options(kLf, kFf), "1..2", 1},
      {"pending two empty fields are a line", "\n\n", Options(kLf, kNone, 3), "", 1},
      {"text after a pending empty field is dropped", "a\n\f\n\n", Options(kLf, kFf), "", 1},
      {"long field is counted anyway", std::string(40000, 'x') + "\n\f", Options(kLf, kFf), "", 1},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RemovalRules rules = Rules(c.columns, "");
    MemoryInput input(c.source);
    const CountResult counted = CountLines(input, c.options, rules);
    EXPECT_TRUE(counted.ok());
    EXPECT_EQ(counted.lines, c.lines);
    const Converted pass = Convert(c.source, c.options, rules);
    if (pass.end == PassEnd::EndOfSource) {
      EXPECT_EQ(counted.lines, pass.lineNumber);
    }
  }
}

}  // namespace
}  // namespace vorbel
