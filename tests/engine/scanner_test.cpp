/*
 * Converts small in-memory sources to CSV and checks the text, the figures, the notices and the
 * reason the pass ended. Most tests go through Convert, which runs the reference scanner, repeats
 * the run with other read sizes and with each kernel from Kernels(), and demands equal results
 * before it returns the reference result for the test's own checks. Where the source was read to
 * its end, Convert also holds the separate line count against the pass's last line number. Option
 * builders stack: Separated builds on Options, and Quoted wraps either. Later tests feed counted
 * totals back into rules that number lines from the bottom.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <variant>

#include "scan_kernels.h"
#include "test_support.h"
#include "vorbel/engine/line_count.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/removal_parser.h"

namespace vorbel {
namespace {

using testing::Kernels;
using testing::MemoryInput;
using testing::MemoryOutput;
using testing::RecordingSinks;
using testing::ScanImplementation;

// A pair holds the codes of a delimiter in order. A second code of 0 makes it a one-code
// delimiter, and 0, 0 means there is none, so lines then come from the fields-per-line count.
constexpr DelimiterPair kCrLf{13, 10};
constexpr DelimiterPair kLfCr{10, 13};
constexpr DelimiterPair kCr{13, 0};
constexpr DelimiterPair kLf{10, 0};
constexpr DelimiterPair kEsc{27, 0};
constexpr DelimiterPair kFf{12, 0};
constexpr DelimiterPair kNone{0, 0};

// The defaults give three fields per line, no forced quotes and CR LF as the written line end. The
// count of three matters just where no line delimiter is given.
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

// Goes through the real parser, so the tests state their rules in the same text form the parser
// reads.
RemovalRules Rules(std::string_view columns, std::string_view lines) {
  ParseResult parsed = ParseRemovalTexts(columns, lines);
  // EXPECT does not leave the function, and ASSERT could not be used in one that returns a value.
  // If the texts do not parse, std::get on the next line throws std::bad_variant_access, which
  // ends the test.
  EXPECT_TRUE(std::holds_alternative<RemovalRules>(parsed));
  return std::get<RemovalRules>(parsed);
}

// All that a pass shows to the outside, in one comparable value. A member added here joins the
// comparison between scanners by itself, through the defaulted operator.
struct Converted {
  std::string csv;
  std::int64_t fields = 0;
  std::int64_t lines = 0;
  std::int64_t lineNumber = 0;
  PassEnd end = PassEnd::EndOfSource;
  std::vector<std::string> messages;

  bool operator==(const Converted&) const = default;
};

// The reference when `kernel` is null.
Converted ConvertOnce(const std::string& source, const ConversionOptions& options,
                      const RemovalRules& rules, const ScanImplementation* kernel,
                      std::size_t readSize) {
  MemoryInput input(source);
  MemoryOutput output;
  RecordingSinks sinks;
  const PassResult result =
      kernel == nullptr
          ? ConvertRecordsReference(input, output, options, rules, sinks, sinks, readSize)
          : detail::ConvertRecordsWith(*kernel, input, output, options, rules, sinks, sinks,
                                       readSize);
  // The totals returned must agree with the last ones the sinks were told. A negative figure in
  // the sinks is taken as 0, so a pass that told them nothing must return 0.
  EXPECT_EQ(result.convertedFields, sinks.fields < 0 ? 0 : sinks.fields);
  EXPECT_EQ(result.convertedLines, sinks.lines < 0 ? 0 : sinks.lines);
  // Filled by position: the order must follow the members of Converted, with fields before lines.
  // Swapping the two would still compile, since both have the same type.
  return {output.bytes, result.convertedFields, result.convertedLines, result.lineNumber,
          result.end,   sinks.messages};
}

// Every scanner, every kernel and every way of reading the source must give
// the same result, and the line count must name the same last line.
Converted Convert(const std::string& source, const ConversionOptions& options,
                  const RemovalRules& rules = {}) {
  // Reads of one, two and 128 blocks. The result must depend on the blocks of the source and not
  // on how many of them arrive in one read, which matters for a byte 0 and for text carried from
  // block to block.
  constexpr std::size_t kReadSizes[] = {kBlockSize, 2 * kBlockSize, 128 * kBlockSize};
  // The yardstick for all the runs below. Each run opens its own MemoryInput inside ConvertOnce,
  // so none continues where an earlier one stopped reading.
  const Converted first = ConvertOnce(source, options, rules, nullptr, kBlockSize);
  for (const std::size_t readSize : kReadSizes) {
    EXPECT_EQ(ConvertOnce(source, options, rules, nullptr, readSize), first) << readSize;
  }
  for (const ScanImplementation* kernel : Kernels()) {
    for (const std::size_t readSize : kReadSizes) {
      EXPECT_EQ(ConvertOnce(source, options, rules, kernel, readSize), first)
          << kernel->name << " read " << readSize;
    }
    // A pass that hit a limit knows the line it stopped on, while the count goes on to the end of
    // the source. A field of 40000 characters stops the pass and is still counted as a line, so
    // the two can be compared just for passes that finished.
    if (first.end == PassEnd::EndOfSource) {
      MemoryInput input(source);
      const CountResult counted = detail::CountLinesWith(*kernel, input, options, rules);
      EXPECT_TRUE(counted.ok());
      EXPECT_EQ(counted.lines, first.lineNumber) << "count, " << kernel->name;
    }
  }
  // Callers check this one value. The comparisons above extend their checks to the other read
  // sizes and kernels.
  return first;
}

using Messages = std::vector<std::string>;
const std::string kByte0Once = "Bytes after a byte 0 were skipped in 1 block of the source.";
const std::string kNoField(kFieldDelimiterNotFound);
const std::string kTextLeft(kTextAfterLastField);

// The two figures stand with lines first, the reverse of Converted: "a,b" and "c" are given as 2,
// 3. A case that leaves out messages expects that no notice is shown.
struct Case {
  const char* name;
  std::string source;
  ConversionOptions options;
  std::string csv;
  std::int64_t lines;
  std::int64_t fields;
  Messages messages = {};
};

// Every case reaches the end of its source with its CSV, figures and notices.
void ExpectEachConverts(std::span<const Case> cases) {
  for (const Case& c : cases) {
    // Names the case in each failure below, including those raised inside Convert, which otherwise
    // would not tell which source was being read.
    SCOPED_TRACE(c.name);
    const Converted got = Convert(c.source, c.options);
    EXPECT_EQ(got.csv, c.csv);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(got.fields, c.fields);
    EXPECT_EQ(got.end, PassEnd::EndOfSource);
    EXPECT_EQ(got.messages, c.messages);
  }
}

// The environment's choice of implementation: a name this processor runs
// is taken, anything else falls back to the widest it runs.
TEST(ScanImplementations, ChoiceByName) {
  const std::vector<const ScanImplementation*> kernels = Kernels();
  // Must be an ASSERT: back() on an empty vector is undefined.
  ASSERT_FALSE(kernels.empty());
  // The test relies on Kernels() listing the widest implementation last.
  const ScanImplementation* widest = kernels.back();
  // A null name, an unknown name and an empty name all give the same fallback. Addresses are
  // compared, so the choice must return the listed object itself and not a copy.
  EXPECT_EQ(&detail::ChooseImplementation(nullptr), widest);
  EXPECT_EQ(&detail::ChooseImplementation("none such"), widest);
  EXPECT_EQ(&detail::ChooseImplementation(""), widest);
  for (const ScanImplementation* kernel : kernels) {
    EXPECT_EQ(&detail::ChooseImplementation(kernel->name), kernel) << kernel->name;
  }
  // An implementation that is listed but cannot run here must not be chosen even when asked for by
  // name. On a processor that runs them all, this loop checks nothing.
  for (const ScanImplementation& implementation : detail::ScanImplementations()) {
    if (implementation.supported()) continue;
    EXPECT_EQ(&detail::ChooseImplementation(implementation.name), widest) << implementation.name;
  }
}

// Without separated fields, a line delimiter counts just directly after a field delimiter and is
// text elsewhere: with CR LF and FF, "a\fb\r\n\f" is one line with one field that holds the FF.
// What the last field delimiter leaves behind is dropped with a notice, while completed fields of
// an unfinished line are still written.
TEST(RecordScanner, ConvertsTheFormat) {
  // Two traces for the held-back codes. In "x\r\r\n" with CR LF as field delimiter, the second CR
  // breaks the first pair, so the first CR becomes text and the second starts a new pair that LF
  // completes; the field is x and CR. In "a\r\rx\r\r\n" with CR for fields and CR LF for lines,
  // the second CR is held as a possible line delimiter, x breaks it, and it then counts as a field
  // delimiter ending an empty field: "a,,x".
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
      {"half a delimiter is text, quoted for its CR", "a\rb\r\n", Options(kCrLf, kNone, 1),
       "\"a\rb\"\r\n", 1, 1},
      {"the byte after a held CR is tested afresh", "x\r\r\ny\r\n", Options(kCrLf, kNone, 1),
       "\"x\r\"\r\ny\r\n", 2, 2},
      {"a second field delimiter ends an empty field", "a\n\nb\n\f", Options(kLf, kFf), "a,,b\r\n",
       1, 3},
      {"empty fields before the line delimiter", "a\n\n\n\f", Options(kLf, kFf), "a,,\r\n", 1, 3},
      {"line delimiter inside a field is text", "a\fb\r\n\f", Options(kCrLf, kFf), "a\fb\r\n", 1,
       1},
      {"field and line delimiter share a code", "a\rb\r\r\n", Options(kCr, kCrLf), "a,b\r\n", 1, 2},
      {"held L1 that is F1 ends an empty field", "a\r\rx\r\r\n", Options(kCr, kCrLf), "a,,x\r\n", 1,
       3},
      {"held L1 that is F1, broken by L1 again", "a\r\r\r\n", Options(kCr, kCrLf), "a,\r\n", 1, 2},
      {"pairs sharing their first code", "a\r\n\r\nb\r\n\r\f", Options(kCrLf, {13, 12}), "a,,b\r\n",
       1, 3},
      {"held L1 is text, the breaking F1 ends the field",
       "a\x1b\r\x1b"
       "b\x1b\r\n",
       Options(kEsc, kCrLf), "a,\"\r\",b\r\n", 1, 3},
      {"LF in a field is quoted", "a\nb\x1b\f", Options(kEsc, kFf), "\"a\nb\"\r\n", 1, 1},
      {"CR from a broken field delimiter is quoted", "a\rb\r\n\fc\r\n\f", Options(kCrLf, kFf),
       "\"a\rb\"\r\nc\r\n", 2, 2},
      {"semicolons with a line delimiter", "a;;b;\r\na;;\r\n;\r\n", Options({59, 0}, kCrLf),
       "a,,b\r\na,\r\n\"\"\r\n", 3, 6},
      {"LF CR pairs", "a\n\rb\n\r", Options(kLfCr, kNone, 2), "a,b\r\n", 1, 2},
      {"every field a line when N is 0", "a\nb\n", Options(kLf, kNone, 0), "a\r\nb\r\n", 2, 2},
      {"every field a line when N is negative", "a\nb\n", Options(kLf, kNone, -4), "a\r\nb\r\n", 2,
       2},
      {"text after the last delimiter is dropped, not silently",
       "a\r\nb",
       Options(kCrLf, kNone, 2),
       "a\r\n",
       1,
       1,
       {kTextLeft}},
      {"a held-back F1 at the end is dropped",
       "a\r\nb\r\n\r",
       Options(kCrLf, kNone, 2),
       "a,b\r\n",
       1,
       2,
       {kTextLeft}},
      {"a held-back L1 at the end is dropped",
       "a\nb\n\r",
       Options(kLf, kCrLf),
       "a,b\r\n",
       1,
       2,
       {kTextLeft}},
      {"no field delimiter at all",
       std::string(32000, 'x'),
       Options(kLf, kNone),
       "",
       0,
       0,
       {kNoField}},
      {"only a held-back code", "\r", Options(kCrLf, kNone), "", 0, 0, {kNoField}},
      {"chosen terminator", "a\nb\n", Options(kLf, kNone, 1, false, "\n\r"), "a\n\rb\n\r", 2, 2},
      {"three lines of two fields",
       "a\x1b"
       "b\x1b\r\nc\x1b"
       "d\x1b\r\ne\x1b"
       "f\x1b\r\n",
       Options(kEsc, kCrLf), "a,b\r\nc,d\r\ne,f\r\n", 3, 6},
      {"bytes above 127 pass through", "\xe9\xff\x80\n", Options(kLf, kNone, 1), "\xe9\xff\x80\r\n",
       1, 1},
      {"pending line with one empty field is a line", "a\nb\n\f\n", Options(kLf, kFf),
       "a,b\r\n\"\"\r\n", 2, 3},
      {"pending line without its line delimiter", "a;\n;", Options({59, 0}, kLf), "a\r\n\"\"\r\n",
       2, 2},
      {"pending short line of one empty field", "\t", Options({9, 0}, kNone, 3), "\"\"\r\n", 1, 1},
  };
  // An empty field among others is written bare, but a line made of one empty field becomes two
  // quotes. The semicolon case shows both: its lines have 3, 2 and 1 fields, which makes the 6
  // expected, and just the last is written as "".
  ExpectEachConverts(cases);
}

TEST(RecordScanner, ByteZeroEndsItsBlock) {
  std::string source(100, 'a');
  source += '\0';
  // 100 + 1 + 411 = 512 bytes, one whole block, so the b opens the next one. The field is not
  // ended by the 0: it goes on across the block edge and takes the b in.
  source += std::string(411, '\n');  // skipped: would end fields
  source += "b\n";
  const Converted got = Convert(source, Options(kLf, kNone, 1));
  EXPECT_EQ(got.csv, std::string(100, 'a') + "b\r\n");
  EXPECT_EQ(got.messages, Messages{kByte0Once});

  // A 0 in the last, short block ends the source early.
  const Converted last = Convert(std::string("x\ny\0z\n", 6), Options(kLf, kNone, 1));
  // The length 6 is passed because the literal holds a 0 that would otherwise end it. The y before
  // the 0 is kept as pending text, while the z and its LF are skipped, so both notices are due,
  // the byte 0 notice first.
  EXPECT_EQ(last.csv, "x\r\n");
  EXPECT_EQ(last.messages, (Messages{kByte0Once, kTextLeft}));
}

TEST(RecordScanner, NoticesAtTheEndOfTheSource) {
  // Builds exactly one block: head, a 0, tail, then zeros up to the block size. Head and tail must
  // fit together with the 0, as resize would cut off the rest.
  const auto block = [](std::string head, std::string tail) {
    head += '\0';
    head += tail;
    head.resize(kBlockSize, '\0');
    return head;
  };
  struct NoticeCase {
    const char* name;
    std::string source;
    Messages messages;
    // Cases that name no options get one field per line with LF as delimiter, so each LF completes
    // a line.
    ConversionOptions options = Options(kLf, kNone, 1);
  };
  // Zeros behind a 0 count as padding and give no notice; any other byte there does, even a single
  // code 1. The notice counts blocks and not bytes. The missing-delimiter notice needs text that
  // was read: "abc" before the 0 brings it, a block that starts with 0 does not. A pending empty
  // field is written as a line, so nothing is reported as left over.
  const NoticeCase cases[] = {
      {"an empty source", "", {}},
      {"zeros only", std::string(1500, '\0'), {}},
      {"a block padded with zeros", block("a\n", "") + "b\n", {}},
      {"a last block cut short by zeros", std::string("a\n\0\0\0", 5), {}},
      {"two blocks with data behind a 0",
       block("a\n", "lost\n") + block("b\n", "\x01") + "c\n",
       {"Bytes after a byte 0 were skipped in 2 blocks of the source."}},
      {"the byte 0 notice comes first", block("a\n", "x") + "tail", {kByte0Once, kTextLeft}},
      {"no field delimiter behind a byte 0", block("abc", "\n"), {kByte0Once, kNoField}},
      {"no field delimiter before a byte 0 at offset 0", block("", "a\n"), {kByte0Once}},
      {"a pending empty field is no text", "a\n\f\n", {}, Options(kLf, kFf)},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted got = Convert(c.source, c.options);
    EXPECT_EQ(got.end, PassEnd::EndOfSource);
    EXPECT_EQ(got.messages, c.messages);
  }
}

TEST(RecordScanner, AStoppedPassShowsNoNotice) {
  // The first block has lost bytes behind its 0, so a pass that reached the end would owe a notice
  // for them. The 32001 characters after it run over the field limit and stop the pass first, and
  // then the limit message stands alone.
  std::string source(10, 'a');
  source += '\0';
  source += "lost";
  source.resize(kBlockSize, '\0');
  source += std::string(32001, 'x');
  const Converted got = Convert(source, Options(kLf, kNone, 1));
  EXPECT_EQ(got.end, PassEnd::LimitHit);
  EXPECT_EQ(got.messages,
            Messages{"Missing field delimiter. Line 1 has a field longer than 32000 characters."});

  // Stopped by the user after the block with the byte 0, text pending.
  class StopAtOnce final : public ProgressSink, public MessageSink {
   public:
    void ReportConvertedFields(std::int64_t) override {}
    void ReportConvertedLines(std::int64_t) override {}
    void YieldToWindow() override { yields += 1; }
    // Turns true after the first YieldToWindow, so the stop arrives once the first block is done.
    bool StopRequested() const override { return yields >= 1; }
    void Warn(const RunMessage& message) override { messages.push_back(message.text); }
    bool AskYesNo(std::string_view) override { return true; }
    int yields = 0;
    Messages messages;
  };
  // Both public entry points are run directly, because Convert has no way to pass in these sinks.
  // Had the pass gone on to the end, the byte 0 and the pending "tail" would each have given a
  // notice.
  for (const bool reference : {true, false}) {
    StopAtOnce sinks;
    MemoryInput input(source.substr(0, kBlockSize) + "tail");
    MemoryOutput output;
    const ConversionOptions options = Options(kLf, kNone, 1);
    const PassResult stopped =
        reference ? ConvertRecordsReference(input, output, options, {}, sinks, sinks)
                  : ConvertRecords(input, output, options, {}, sinks, sinks);
    EXPECT_EQ(stopped.end, PassEnd::UserStopped);
    EXPECT_TRUE(sinks.messages.empty());
  }
}

TEST(RecordScanner, DelimiterSplitAcrossBlocks) {
  // The 511 characters fill bytes 0 to 510, which puts the two codes on either side of the block
  // edge. The held CR must survive the change of block.
  std::string source(511, 'a');
  source += "\r\n";  // CR is byte 511, LF byte 512
  source += "b\r\n\x0c";
  const Converted got = Convert(source, Options(kCrLf, kFf));
  EXPECT_EQ(got.csv, std::string(511, 'a') + ",b\r\n");

  // One character fewer, because the field delimiter CR now takes byte 510. The next CR could be
  // another field delimiter or the start of a line delimiter, and that is settled just by the
  // first byte of the next block.
  std::string lineSplit(510, 'a');
  lineSplit += "\r\r\n";  // the line delimiter's CR is byte 511, its LF byte 512
  lineSplit += "b\r\r\n";
  EXPECT_EQ(Convert(lineSplit, Options(kCr, kCrLf)).csv, std::string(510, 'a') + "\r\nb\r\n");
}

TEST(RecordScanner, LimitsAtExactlyAndOnePast) {
  const auto options = Options(kLf, kFf);
  // 16000 quotes double to exactly 32000 characters.
  EXPECT_EQ(Convert(std::string(16000, '"') + "\n\f", options).end, PassEnd::EndOfSource);
  // The line end is not part of the measured length, and neither are enclosing quotes: the 16000
  // quotes above are written with two more around them and still pass.
  EXPECT_EQ(Convert(std::string(32000, 'x') + "\n\f", options).csv,
            std::string(32000, 'x') + "\r\n");

  // The short first line shows that what was finished before the limit stays written and counted,
  // and that nothing of the failing line reaches the output.
  const Converted field = Convert("a\n\f" + std::string(32001, 'x') + "\n\f", options);
  EXPECT_EQ(field.end, PassEnd::LimitHit);
  // The message names the limit and the source line that passed it.
  EXPECT_EQ(field.messages,
            Messages{"Missing field delimiter. Line 2 has a field longer than 32000 characters."});
  EXPECT_EQ(field.csv, "a\r\n");
  EXPECT_EQ(field.lines, 1);
  // 16001 quotes double to 32002 characters. No delimiter follows, so the limit must strike while
  // the field is still growing and not when it ends.
  EXPECT_EQ(Convert(std::string(16001, '"'), options).end, PassEnd::LimitHit);

  // 32000 + "," + 31999 = 64000 passes; one more character does not.
  const std::string exact = std::string(32000, 'x') + "\n" + std::string(31999, 'y') + "\n\f";
  // The 2 is the CR LF behind the line, which does not count towards the 64000.
  EXPECT_EQ(Convert(exact, options).csv.size(), 64000u + 2);
  // 32000 + "," + 32000 = 64001, one over, although each field for itself is within its own limit.
  const Converted line =
      Convert("a\n\f" + std::string(32000, 'x') + "\n" + std::string(32000, 'y') + "\n\f", options);
  EXPECT_EQ(line.end, PassEnd::LimitHit);
  EXPECT_EQ(line.messages, Messages{"Missing line delimiter. Line 2 is longer than 64000 "
                                    "characters as a CSV line."});
  EXPECT_EQ(line.csv, "a\r\n");
}

TEST(RecordScanner, LineDelimiterThatNeverFollowsAField) {
  std::string source;
  // Each field adds 9 characters and a comma, so n fields make 10n - 1 characters. 6400 fields
  // give 63999 and still fit; the next one goes over, well before the 7000 are used up.
  for (int i = 0; i < 7000; ++i) source += "abcdefghi\n";
  const Converted got = Convert(source, Options(kLf, kFf));
  EXPECT_EQ(got.end, PassEnd::LimitHit);
  EXPECT_EQ(got.messages, Messages{"Missing line delimiter. Line 1 is longer than 64000 "
                                   "characters as a CSV line."});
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
  // Nine fields in three lines: a,b,c then d,e,f then g,h,i. LF ends the fields and FF the lines.
  const std::string three = "a\nb\nc\n\fd\ne\nf\n\fg\nh\ni\n\f";
  const RuleCase cases[] = {
      {"columns", three, rows, "2", "", "a,c\r\nd,f\r\ng,i\r\n"},
      {"all columns removed: empty lines", three, rows, "1..3", "", "\r\n\r\n\r\n"},
      {"all columns of the pending line removed", "a\nb\n\fc\nd\n", rows, "1..2", "", "\r\n\r\n"},
      {"a removed column leaves one empty field", "a\n\n\f", rows, "1", "", "\"\"\r\n"},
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
  // The 12 bytes fit in one block, which means one yield.
  EXPECT_EQ(sinks.yields, 1);
}

TEST(RecordScanner, YieldsOncePerBlock) {
  RecordingSinks sinks;
  // Three full blocks and one byte more: the short last block yields as well, which makes 4.
  MemoryInput input(std::string(512 * 3 + 1, 'x'));
  MemoryOutput output;
  ConvertRecords(input, output, Options(kLf, kNone), {}, sinks, sinks);
  EXPECT_EQ(sinks.yields, 4);

  RecordingSinks empty;
  MemoryInput nothing("");
  ConvertRecords(nothing, output, Options(kLf, kNone), {}, empty, empty);
  // An empty source has no block, so there is nothing to yield after.
  EXPECT_EQ(empty.yields, 0);
}

TEST(RecordScanner, StopRequestEndsThePassAfterTheBlock) {
  class StoppingSinks final : public ProgressSink, public MessageSink {
   public:
    void ReportConvertedFields(std::int64_t) override {}
    void ReportConvertedLines(std::int64_t) override {}
    // The count makes the stop come after the first block and also proves, further down, that no
    // second block was started.
    void YieldToWindow() override { yields += 1; }
    bool StopRequested() const override { return yields >= 1; }
    void Warn(const RunMessage&) override { warned = true; }
    bool AskYesNo(std::string_view) override { return true; }
    int yields = 0;
    bool warned = false;
  } sinks;
  // 2048 bytes are four blocks, and the 4 bytes of each line divide a block evenly, so the stop
  // falls on the end of a line.
  std::string source;
  while (source.size() < 2048) source += "abc\n";
  MemoryInput input(source);
  MemoryOutput output;
  const PassResult result = ConvertRecords(input, output, Options(kLf, kNone, 1), {}, sinks, sinks);
  EXPECT_EQ(result.end, PassEnd::UserStopped);
  EXPECT_EQ(sinks.yields, 1);
  EXPECT_FALSE(sinks.warned);
  EXPECT_EQ(output.bytes.size() % 5, 0u);  // whole lines only
  // "abc" and CR LF make 5 bytes a line, so the size of the output tells how many lines were
  // written. The figure must match even when the pass is stopped.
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
  // Literals are split after \x1b where a, b or another hex digit follows, since the compiler
  // would read it into the escape. In "bab\fxaab\fa" the pair is the letters a and b: each "ab"
  // before an FF ends a field and the FF its line, while the last a is a held-back code with no
  // completed field and makes no third line.
  const CountCase cases[] = {
      {"two lines",
       "a\x1b"
       "b\x1b\r\nc\x1b\r\n",
       Options(kEsc, kCrLf), "", 2},
      {"last line without line end", "a\x1b\r\nb\x1b", Options(kEsc, kCrLf), "", 2},
      {"line delimiter that follows no field", "a\r\n\fb\fc\r\n\f", Options(kCrLf, kFf), "", 2},
      {"short last line", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n", Options(kCrLf, kNone, 3), "", 3},
      {"empty source", "", Options(kCrLf, kFf), "", 0},
      {"pending empty field is a line", "a\nb\n\f\n", Options(kLf, kFf), "", 2},
      {"pending empty field forced is a line", "a\nb\n\f\n", Options(kLf, kFf, 3, true), "", 2},
      {"pending removed fields are a line", "a\nb\n\fc\nd\n", Options(kLf, kFf), "1..2", 2},
      {"pending held code after fields", "a\nb\n\r\nc\n\r", Options(kLf, kCrLf), "", 2},
      {"pending two empty fields are a line", "\n\n", Options(kLf, kNone, 3), "", 1},
      {"pending line of two empty fields", "a\n\f\n\n", Options(kLf, kFf), "", 2},
      {"empty fields after a field", "a\n\n\n\fb\n\n\f", Options(kLf, kFf), "", 2},
      {"held L1 that is F1", "a\r\r\r\nb\r\rc\r", Options(kCr, kCrLf), "", 2},
      {"the breaking byte is tested afresh", "x\r\r\ny\r\n", Options(kCrLf, kNone, 1), "", 2},
      {"empty fields and a lone F1 between pairs", "a\r\n\r\n\rb\r\n\f\r\n\f", Options(kCrLf, kFf),
       "", 2},
      {"F1 F1 F2 before a line delimiter", "x\r\r\ny\r\n\f", Options(kCrLf, kFf), "", 1},
      {"pair codes in the text", "bab\fxaab\fa", Options({97, 98}, kFf), "", 2},
      {"long field is counted anyway", std::string(40000, 'x') + "\n\f", Options(kLf, kFf), "", 1},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RemovalRules rules = Rules(c.columns, "");
    MemoryInput input(c.source);
    // Checks the public CountLines with its default way of reading; Convert below covers the
    // single kernels.
    const CountResult counted = CountLines(input, c.options, rules);
    EXPECT_TRUE(counted.ok());
    EXPECT_EQ(counted.lines, c.lines);
    const Converted pass = Convert(c.source, c.options, rules);
    // The 40000-character case stops the pass at its limit, so there is no final line number to
    // compare with.
    if (pass.end == PassEnd::EndOfSource) {
      EXPECT_EQ(counted.lines, pass.lineNumber);
    }
  }
}

// A chunk starts where the main pass starts a block, so that bytes skipped
// behind a byte 0 are skipped by the count too, whatever size was asked for:
// each byte 0 stands just before where an unaligned chunk would begin, with
// line ends behind it up to the block's end.
TEST(LineCount, InChunksOfAnUnalignedSizeSkipsWhatTheMainPassSkips) {
  const ConversionOptions options = Options(kEsc, kCrLf);
  // None of these is a multiple of 512, and their multiples fall at different places within a
  // block.
  for (const std::uint64_t asked : {3 * kBlockSize + 100, 2 * kBlockSize + 1, kBlockSize + 511}) {
    SCOPED_TRACE(asked);
    std::string source;
    while (source.size() < 30 * kBlockSize) source += "field\x1bother\x1b\r\n";
    for (std::uint64_t edge = asked; edge < source.size(); edge += asked) {
      // With 1636 asked, the first 0 lands on byte 1633 in the block from 1536 to 2047. The main
      // pass skips the rest of that block, but a chunk that began at 1636 would count the line
      // ends there.
      source[static_cast<std::size_t>(edge - 3)] = '\0';
    }
    MemoryInput input(source);
    const CountResult counted = CountLines(input, options, {}, {asked, 3, 0});
    ASSERT_TRUE(counted.ok()) << counted.error;
    // The reference figure comes from a full conversion, so the test needs no count worked out by
    // hand for each chunk size.
    EXPECT_EQ(counted.lines, Convert(source, options).lineNumber);
  }
}

// A source whose size, as told at the opening, is no longer what its reads
// find, and whose reads at an offset may fail: a count split into chunks
// must tell all of it as one pass would.
class ChangedUnderTheCount final : public InputFile {
 public:
  ChangedUnderTheCount(std::string bytes, std::uint64_t toldSize, std::uint64_t failFrom)
      : bytes_(std::move(bytes)), toldSize_(toldSize), failFrom_(failFrom) {}
  // Fails on purpose: a count that fell back to reading from front to back would show up through
  // this error.
  IoResult Read(char*, std::size_t) override { return {0, "read in one pass"}; }
  bool HasPositionedReads() const override { return true; }
  IoResult ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    // Fails a read that reaches past the mark, even if it starts before it. With the largest
    // 64-bit value as the mark no sum can exceed it, so such a file never fails.
    if (offset + size > failFrom_) return {0, "Input/output error"};
    // Clipping the offset to the real end keeps the subtraction below from wrapping round. A read
    // beyond the end then gives 0 bytes and no error, as at the end of a shortened file.
    const std::size_t from =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
    const std::size_t n = std::min(size, bytes_.size() - from);
    std::memcpy(buffer, bytes_.data() + from, n);
    return {n, std::nullopt};
  }
  // The told size is independent of the bytes held, which lets one class play a file that was cut
  // and one that grew.
  std::optional<std::uint64_t> Size() const override { return toldSize_; }

 private:
  std::string bytes_;
  std::uint64_t toldSize_;
  std::uint64_t failFrom_;
};

TEST(LineCount, InChunksTellsAFileThatChangedOrFailed) {
  std::string source;
  while (source.size() < 40 * kBlockSize) source += "field\x1bother\x1b\r\n";
  // Each line is 14 bytes, so the source ends at 20482, the first multiple at or above 40 blocks,
  // and has no unfinished line.
  const std::uint64_t size = source.size();
  constexpr std::uint64_t kNever = ~std::uint64_t{0};
  struct ChunkCase {
    const char* name;
    std::uint64_t toldSize;
    std::uint64_t failFrom;
    std::uint64_t bytes;  // counted, so that the run can compare them with the size
    bool failed;
  };
  // For the cut file the count must give the bytes it found, 20482, and not the 22018 it was told.
  // For the grown one it gives 17922 + 1: the one byte past the told size is enough to show that
  // there is more. The later failure begins at byte 10241, beyond the first chunk of 2048, so an
  // error must get through from any chunk and not just from the first.
  const ChunkCase cases[] = {
      {"unchanged", size, kNever, size, false},
      {"cut", size + 3 * kBlockSize, kNever, size, false},
      {"grown", size - 5 * kBlockSize, kNever, size - 5 * kBlockSize + 1, false},
      {"a read fails in the first chunk", size, 0, 0, true},
      {"a read fails in a later chunk", size, size / 2, 0, true},
  };
  const ConversionOptions options = Options(kEsc, kCrLf);
  const RemovalRules rules = Rules("", "");
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChangedUnderTheCount input(source, c.toldSize, c.failFrom);
    const CountResult counted = CountLines(input, options, rules, {4 * kBlockSize, 3, 0});
    EXPECT_EQ(!counted.ok(), c.failed) << counted.error;
    // After a failed read the figures are not compared; that the error is told is all that counts.
    if (c.failed) continue;
    EXPECT_EQ(counted.bytes, c.bytes);
    // Lines can be compared just where the told size is true. Otherwise the count may have covered
    // another stretch of the source than the whole pass does.
    if (c.toldSize == size) {
      MemoryInput whole(source);
      EXPECT_EQ(counted.lines, CountLines(whole, options, rules).lines);
    }
  }
}

// In this mode a delimiter stands between two fields and does not have to follow the last one, so
// the end of a line or of the source completes a field. Without a line delimiter the setting has
// no effect, and the three fields per line apply again.
ConversionOptions Separated(DelimiterPair field, DelimiterPair line, bool force = false) {
  ConversionOptions options = Options(field, line, 3, force);
  options.separated = true;
  return options;
}

constexpr DelimiterPair kTab{9, 0};
constexpr DelimiterPair kSemicolon{59, 0};

TEST(SeparatedFields, ConvertsOrdinaryDelimitedFiles) {
  const Case cases[] = {
      {"tab-separated", "Name\tCity\nOrrin\tOslo\n", Separated(kTab, kLf),
       "Name,City\r\nOrrin,Oslo\r\n", 2, 4},
      {"a last line without its line delimiter", "a\tb\nc\td", Separated(kTab, kLf),
       "a,b\r\nc,d\r\n", 2, 4},
      {"a field delimiter before the line end is one more field", "a;b;\r\n",
       Separated(kSemicolon, kCrLf), "a,b,\r\n", 1, 3},
      {"empty fields everywhere", "\t\t\n\ta\t\n\t", Separated(kTab, kLf), ",,\r\n,a,\r\n,\r\n", 3,
       8, Messages{"Line 3 does not have the 3 fields the other lines have."}},
      {"empty lines are one empty field each", "a\n\nb\n\n", Separated(kTab, kLf),
       "a\r\n\"\"\r\nb\r\n\"\"\r\n", 4, 4},
      {"empty lines forced", "a\n\n", Separated(kTab, kLf, true), "\"a\"\r\n\"\"\r\n", 2, 2},
      {"a field delimiter at the very end", "a;", Separated(kSemicolon, kCrLf), "a,\r\n", 1, 2},
      {"a held-back code at the end is text", "a;b\r", Separated(kSemicolon, kCrLf),
       "a,\"b\r\"\r\n", 1, 2},
      {"a broken line delimiter is text", "a\rb;c\r\n", Separated(kSemicolon, kCrLf),
       "\"a\rb\",c\r\n", 1, 2},
      {"CR CR LF: the second CR starts the line end", "a\r\r\n", Separated(kSemicolon, kCrLf),
       "\"a\r\"\r\n", 1, 1},
      {"pairs sharing their first code", "a\r\nb\r\fc\r\r\f", Separated(kCrLf, {13, 12}),
       "a,b\r\n\"c\r\"\r\n", 2, 3,
       Messages{"Line 2 does not have the 2 fields the other lines have."}},
      {"held L1 that is a one-code F1", "a\rb\r\nc\r\rd\r\n", Separated(kCr, kCrLf),
       "a,b\r\nc,,d\r\n", 2, 5,
       Messages{"Line 2 does not have the 2 fields the other lines have."}},
      {"quotes and commas", "\"x\",y\tz\n", Separated(kTab, kLf), "\"\"\"x\"\",y\",z\r\n", 1, 2},
      {"the fields-per-line count plays no part", "a\tb\tc\td\n", Separated(kTab, kLf),
       "a,b,c,d\r\n", 1, 4},
      {"no effect without a line delimiter",
       "a\tb\tc",
       Separated(kTab, kNone),
       "a,b\r\n",
       1,
       2,
       {kTextLeft}},
      {"a one-column file has no field delimiter", "x\ny", Separated(kTab, kLf), "x\r\ny\r\n", 2,
       2},
      {"nothing pending after the last line end", "a\tb\n", Separated(kTab, kLf), "a,b\r\n", 1, 2},
  };
  ExpectEachConverts(cases);
}

TEST(SeparatedFields, RemovalRulesAndLinesFromTheBottom) {
  struct RuleCase {
    const char* name;
    std::string source;
    const char* columns;
    const char* lines;
    std::string csv;
  };
  const std::string people = "Name\tCity\tAge\nOrrin\tOslo\t41\nMira\tRome\t29";
  const RuleCase cases[] = {
      {"a column", people, "3", "", "Name,City\r\nOrrin,Oslo\r\nMira,Rome\r\n"},
      {"the heading line", people, "", "1", "Orrin,Oslo,41\r\nMira,Rome,29\r\n"},
      {"a filter on the last line", people, "", "F2=Rome", "Name,City,Age\r\nOrrin,Oslo,41\r\n"},
      {"the last line, without its line end", people, "", "-1",
       "Name,City,Age\r\nOrrin,Oslo,41\r\n"},
      {"the last line, with its line end", people + "\n", "", "-1",
       "Name,City,Age\r\nOrrin,Oslo,41\r\n"},
      {"the last line, empty", people + "\n\n", "", "-1",
       "Name,City,Age\r\nOrrin,Oslo,41\r\nMira,Rome,29\r\n"},
      {"the last line, a field delimiter alone", people + "\n\t", "", "-1",
       "Name,City,Age\r\nOrrin,Oslo,41\r\nMira,Rome,29\r\n"},
      {"all columns of the last line removed", "a\tb\nc", "1..3", "", "\r\n\r\n"},
      {"lines -2..-1 of a file with empty lines", "a\n\nb\n\n", "", "-2..-1", "a\r\n\"\"\r\n"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ConversionOptions options = Separated(kTab, kLf);
    RemovalRules rules = Rules(c.columns, c.lines);
    if (rules.hasNegativeLine) {
      MemoryInput input(c.source);
      const CountResult counted = CountLines(input, options, rules);
      ASSERT_TRUE(counted.ok());
      ResolveNegativeLines(rules, counted.lines);
    }
    const Converted got = Convert(c.source, options, rules);
    EXPECT_EQ(got.csv, c.csv);
    // Some sources do have lines of unequal length, yet no notice is due: the lone tab makes a
    // last line of two fields, but that line is removed, and in "a\tb\nc" all columns are.
    EXPECT_TRUE(got.messages.empty());
  }
}

TEST(SeparatedFields, TheEndOfTheSourceShowsOnlyTheByte0Notice) {
  std::string source = "a\tb";
  source += '\0';
  source += "lost";
  source.resize(kBlockSize, '\0');
  // Neither a semicolon nor an LF occurs, so the tab is plain text and the whole source is one
  // field, joined across the block edge. The end completes it, which is why neither the
  // missing-delimiter notice nor the one for leftover text appears.
  source += "no delimiter at all";
  const Converted got = Convert(source, Separated(kSemicolon, kLf));
  EXPECT_EQ(got.csv, "a\tbno delimiter at all\r\n");
  EXPECT_EQ(got.messages, Messages{kByte0Once});

  // The limits hold as ever, also for the field the end completes.
  EXPECT_EQ(Convert(std::string(32001, 'x'), Separated(kTab, kLf)).end, PassEnd::LimitHit);
  EXPECT_EQ(Convert(std::string(32000, 'x'), Separated(kTab, kLf)).end, PassEnd::EndOfSource);
  // The CR is held back as a possible line end. The end of the source turns it into character
  // 32001 of the field, so the limit has to be checked there too.
  const Converted held = Convert(std::string(32000, 'x') + "\r", Separated(kTab, kCrLf));
  EXPECT_EQ(held.end, PassEnd::LimitHit);
  EXPECT_EQ(held.messages,
            Messages{"Missing field delimiter. Line 1 has a field longer than 32000 characters."});
}

// Works on its own copy, so it can wrap the result of Options as well as of Separated.
ConversionOptions Quoted(ConversionOptions options) {
  options.quoted = true;
  return options;
}

const std::string kNotClosed(kQuoteNotClosed);
const std::string kOneAfterQuote = "1 quoted field had text after its closing quote; it was kept.";

TEST(QuotedFields, ReadAsTheirWritersMeantThem) {
  // The block ends inside an open quote. Being inside quotes must carry over to the next block,
  // giving abcd as one field, and the zeros behind the 0 are padding and give no notice.
  std::string padded = "\"ab";
  padded += '\0';
  padded.resize(kBlockSize, '\0');
  padded += "cd\";x\n";
  // A quote opens a quoted field just as its very first character; behind a held-back CR it is
  // already text. After the closing quote, further text is added and later quotes are plain:
  // "ab"c"d is read as abc"d. The notice counts fields and not characters, so "a"b, "c" with a
  // blank and ""d give 3. An unclosed quote takes delimiters in as text up to the end, where
  // separated fields keep the field; otherwise it is dropped, with the leftover notice before the
  // quote notice.
  const Case cases[] = {
      {"a semicolon inside quotes", "\"Vask; Orrin\";Oslo\r\n",
       Quoted(Separated(kSemicolon, kCrLf)), "Vask; Orrin,Oslo\r\n", 1, 2},
      {"doubled quotes are one", "\"say \"\"hi\"\"\";x\n", Quoted(Separated(kSemicolon, kLf)),
       "\"say \"\"hi\"\"\",x\r\n", 1, 2},
      {"a cell with a line break in a tab export", "Name\tNote\r\nOrrin\t\"one\r\ntwo\"\r\n",
       Quoted(Separated(kTab, kCrLf)), "Name,Note\r\nOrrin,\"one\r\ntwo\"\r\n", 2, 4},
      {"a quoted empty field, first and last", "\"\";b;\"\"\n", Quoted(Separated(kSemicolon, kLf)),
       ",b,\r\n", 1, 3},
      {"a field of one quote", "\"\"\"\";x\n", Quoted(Separated(kSemicolon, kLf)), "\"\"\"\",x\r\n",
       1, 2},
      {"both delimiters and CR LF inside quotes", "\"a\x1b\r\nb\"\x1b\r\nc\x1b\r\n",
       Quoted(Options(kEsc, kCrLf)), "\"a\x1b\r\nb\"\r\nc\r\n", 2, 2},
      {"a two-code field delimiter inside quotes", "\"a\r\nb\"\r\n\f", Quoted(Options(kCrLf, kFf)),
       "\"a\r\nb\"\r\n", 1, 1},
      {"lines by field count", "\"a\nb\"\nc\n", Quoted(Options(kLf, kNone, 2)), "\"a\nb\",c\r\n", 1,
       2},
      {"a quote inside an unquoted field is text", "a\"b;c\n", Quoted(Separated(kSemicolon, kLf)),
       "\"a\"\"b\",c\r\n", 1, 2},
      {"a quote behind a held-back code is text", "\r\"x\r\n", Quoted(Options(kCrLf, kNone, 1)),
       "\"\r\"\"x\"\r\n", 1, 1},
      {"text after the closing quote is kept",
       "\"ab\"c\"d;e\n",
       Quoted(Separated(kSemicolon, kLf)),
       "\"abc\"\"d\",e\r\n",
       1,
       2,
       {kOneAfterQuote}},
      {"text after two closing quotes",
       "\"a\"b;\"c\" ;\"\"d\n",
       Quoted(Separated(kSemicolon, kLf)),
       "ab,c ,d\r\n",
       1,
       3,
       {"3 quoted fields had text after their closing quote; it was kept."}},
      {"an unclosed quote runs to the end",
       "a;\"b\nc",
       Quoted(Separated(kSemicolon, kLf)),
       "a,\"b\nc\"\r\n",
       1,
       2,
       {kNotClosed}},
      {"an unclosed quote alone is an empty field",
       "a\n\"",
       Quoted(Separated(kSemicolon, kLf)),
       "a\r\n\"\"\r\n",
       2,
       2,
       {kNotClosed}},
      {"an unclosed quote without separated fields",
       "x\ny\n\"b\nc",
       Quoted(Options(kLf, kNone, 2)),
       "x,y\r\n",
       1,
       2,
       {kTextLeft, kNotClosed}},
      {"a closed quote at the very end",
       "x\n\"b\"",
       Quoted(Options(kLf, kNone, 2)),
       "x\r\n",
       1,
       1,
       {kTextLeft}},
      {"a byte 0 inside quotes ends its block", padded, Quoted(Separated(kSemicolon, kLf)),
       "abcd,x\r\n", 1, 2},
      {"forced quotes", "\"a\";b\n", Quoted(Separated(kSemicolon, kLf, true)), "\"a\",\"b\"\r\n", 1,
       2},
      {"without the choice quotes are text", "\"a;b\";c\n", Separated(kSemicolon, kLf),
       "\"\"\"a\",\"b\"\"\",c\r\n", 1, 3},
  };
  ExpectEachConverts(cases);
}

TEST(QuotedFields, FiltersLimitsAndLinesFromTheBottom) {
  const ConversionOptions options = Quoted(Separated(kSemicolon, kLf));
  // Four LFs but three lines, as the one between Rome and Lazio lies inside quotes.
  const std::string people = "Name;City\n\"Vask; Orrin\";Oslo\nMira;\"Rome\nLazio\"\n";
  struct RuleCase {
    const char* name;
    const char* columns;
    const char* lines;
    std::string csv;
  };
  const RuleCase cases[] = {
      {"a filter sees the text without its quotes", "", "F1=Vask; Orrin",
       "Name,City\r\nMira,\"Rome\nLazio\"\r\n"},
      {"a removed column", "1", "", "City\r\nOslo\r\n\"Rome\nLazio\"\r\n"},
      {"the last line holds a line break", "", "-1", "Name,City\r\nVask; Orrin,Oslo\r\n"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemovalRules rules = Rules(c.columns, c.lines);
    if (rules.hasNegativeLine) {
      MemoryInput input(people);
      const CountResult counted = CountLines(input, options, rules);
      ASSERT_TRUE(counted.ok());
      // A count that ignored the quotes would find 4, and -1 would then point past the real last
      // line and remove nothing.
      EXPECT_EQ(counted.lines, 3);
      ResolveNegativeLines(rules, counted.lines);
    }
    EXPECT_EQ(Convert(people, options, rules).csv, c.csv);
  }

  // The quotes around the field in the source do not count: 32000 characters between them pass,
  // one more does not.
  for (const std::size_t length : {std::size_t{32000}, std::size_t{32001}}) {
    const std::string source = std::string(1, '"') + std::string(length, 'x') + "\";a\n";
    const Converted got = Convert(source, options);
    EXPECT_EQ(got.end, length == 32000 ? PassEnd::EndOfSource : PassEnd::LimitHit);
    EXPECT_EQ(got.messages, length == 32000
                                ? Messages{}
                                : Messages{LimitMessage(ScanStatus::QuotedFieldTooLong, 1)});
  }
  // The message for a quoted field names the line on which it begins, since that is where the
  // unclosed quote is to be found.
  const Converted unclosed =
      Convert(std::string("a;\"") + std::string(40000, 'x') + ";b\n", options);
  EXPECT_EQ(unclosed.messages,
            Messages{std::string(kQuotedFieldTooLong) + " It begins on line 1."});
  // Closed, its quote is not what is missing: text after it that runs past
  // the limit is a field without its delimiter.
  const Converted closed = Convert("a;\n\"short\"" + std::string(40000, 'x') + ";b\n", options);
  EXPECT_EQ(closed.messages, Messages{LimitMessage(ScanStatus::FieldTooLong, 2)});
}

}  // namespace
}  // namespace vorbel
