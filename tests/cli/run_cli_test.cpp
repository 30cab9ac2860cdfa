// vorbel-cli in-process, where a test can play the terminal: the
// replacement question, the live progress line and the sinks' figures.
#include "vorbel/cli/run_cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "vorbel/cli/terminal_sinks.h"
#include "vorbel/engine/source_text.h"

namespace vorbel::cli {
namespace {

// The notice of a UTF-8 source written without the mark, naming the option.
constexpr std::string_view kUtf8WithoutMarkShown =
    "The source is UTF-8 without a byte order mark; a spreadsheet shows its letters right only "
    "with the UTF-8 mark. Add --bom.";

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// What a run left behind: its exit status and the whole text of both output streams, so that a
// test can compare complete outputs and not just look for parts.
struct Session {
  int status = -1;
  std::string out;
  std::string err;
};

// Plays one run of the program on string streams. The input ends where the string ends, so a text
// without a final line break stands for a user who closes the input in the middle of an answer.
Session RunSession(const std::vector<std::string>& args, const std::string& input,
                   Terminal terminal) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  Session session;
  session.status = RunCli(args, in, out, err, terminal);
  session.out = out.str();
  session.err = err.str();
  return session;
}

// Only standard input is marked as a terminal. The flag for standard error keeps its default,
// because the tests that use this compare standard error as a whole and expect no progress text in
// it.
Terminal TypingTerminal() {
  Terminal terminal;
  terminal.stdinIsTerminal = true;
  return terminal;
}

class ReplacementQuestion : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(source_, "a\r\nb\r\nc\r\n");
    WriteBytes(destination_, "old");
  }
  // The old defaults, given as -f crlf: lines of three fields, each ended by CR LF.
  std::vector<std::string> Args() const {
    return {"-f", "crlf", source_.string(), destination_.string()};
  }
  std::string Question() const {
    return "Replace existing file " + destination_.string() + "? [Y/n] ";
  }

  TempFolder folder_;
  std::filesystem::path source_ = folder_ / "in.txt";
  std::filesystem::path destination_ = folder_ / "out.csv";
};

// An empty line takes the default, yes, while the end of input means no. A text that is neither
// brings the question back: "maybe\nn\n" asks twice and the second answer decides, and "maybe"
// without a line break asks twice because the second question meets the end of input.
TEST_F(ReplacementQuestion, TerminalAnswersDecide) {
  struct Case {
    std::string typed;
    int asked;  // how often the question appears
    bool replaced;
  };
  const Case cases[] = {
      {"\n", 1, true},    {"y\n", 1, true},    {"YES\n", 1, true}, {" Yes \r\n", 1, true},
      {"n\n", 1, false},  {"No\n", 1, false},  {"", 1, false},     {"maybe\nn\n", 2, false},
      {"x\n\n", 2, true}, {"maybe", 2, false},
  };
  for (const Case& c : cases) {
    // An earlier case may have replaced the file, so each one starts again from "old".
    WriteBytes(destination_, "old");
    const Session session = RunSession(Args(), c.typed, TypingTerminal());
    std::string expectedErr;
    for (int i = 0; i < c.asked; ++i) expectedErr += Question();
    if (c.replaced) {
      expectedErr += "Fields: 3  Lines: 1\n";
      EXPECT_EQ(session.status, kExitCompleted) << c.typed;
      EXPECT_EQ(ReadBytes(destination_), "a,b,c\r\n") << c.typed;
    } else {
      // No line break was typed that would end the question's line, so the run writes one itself.
      // For "maybe" that happens once, after the second question.
      if (c.typed.empty() || c.typed.back() != '\n') expectedErr += "\n";  // end of input
      EXPECT_EQ(session.status, kExitAborted) << c.typed;
      EXPECT_EQ(ReadBytes(destination_), "old") << c.typed;
    }
    // Comparing the whole text checks how often the question came as well as what followed it.
    EXPECT_EQ(session.err, expectedErr) << c.typed;
    EXPECT_EQ(session.out, "");
  }
}

// A "y" is waiting in the input, yet it does not count: piped data could hold it by chance, so
// without a terminal only the option replaces a file.
TEST_F(ReplacementQuestion, WithoutATerminalTheFileIsKept) {
  const Session session = RunSession(Args(), "y\n", Terminal{});
  EXPECT_EQ(session.status, kExitAborted);
  EXPECT_EQ(session.err, "vorbel-cli: Replace existing file " + destination_.string() +
                             "? No, the file was kept; --yes replaces it.\n");
  EXPECT_EQ(ReadBytes(destination_), "old");
}

// The "n" in the input must have no effect: with the option given, the outcome is the same with a
// terminal and without one, and no question appears in the error text.
TEST_F(ReplacementQuestion, YesReplacesWithoutAsking) {
  for (const Terminal& terminal : {Terminal{}, TypingTerminal()}) {
    WriteBytes(destination_, "old");
    std::vector<std::string> args = Args();
    args.insert(args.begin(), "--yes");
    const Session session = RunSession(args, "n\n", terminal);
    EXPECT_EQ(session.status, kExitCompleted);
    EXPECT_EQ(session.err, "Fields: 3  Lines: 1\n");
    EXPECT_EQ(ReadBytes(destination_), "a,b,c\r\n");
  }
}

// Case and surrounding blanks do not matter, but the whole word has to match: "yess" gives no
// value although it starts with "yes". No value means that the text was no answer, which the
// caller can tell apart from a no.
TEST(YesNoAnswer, Words) {
  EXPECT_EQ(ReadYesNoAnswer(""), true);
  EXPECT_EQ(ReadYesNoAnswer("\t y \r"), true);
  EXPECT_EQ(ReadYesNoAnswer("yEs"), true);
  EXPECT_EQ(ReadYesNoAnswer("N"), false);
  EXPECT_EQ(ReadYesNoAnswer("no"), false);
  EXPECT_EQ(ReadYesNoAnswer("yess"), std::nullopt);
  EXPECT_EQ(ReadYesNoAnswer("0"), std::nullopt);
}

// The destination is not created here, so the first run of a test has nothing to ask and can do
// with an empty input.
class ProgressLine : public ::testing::Test {
 protected:
  // With a refresh interval of zero no redraw is held back for coming too soon, so the tests see
  // progress text however fast the run is.
  static Terminal RedrawingTerminal() {
    Terminal terminal;
    terminal.stderrIsTerminal = true;
    terminal.refreshInterval = std::chrono::milliseconds(0);
    return terminal;
  }

  TempFolder folder_;
  std::filesystem::path source_ = folder_ / "in.txt";
  std::filesystem::path destination_ = folder_ / "out.csv";
};

// What a terminal shows after `err`: a carriage return moves back to the
// start of the line, later characters overwrite earlier ones, and trailing
// blanks are invisible.
std::vector<std::string> Screen(const std::string& err) {
  // One line exists from the start, so back() is valid even before the first line break. The
  // column never passes the end of the current line, since each character either overwrites one or
  // appends one; that is why appending needs no padding.
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (const char c : err) {
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else {
      std::string& line = lines.back();
      // Only the characters written over change. After "abcdef" a "\rxy" leaves "xycdef", which is
      // how the leftovers of a longer text become visible to the tests.
      if (column < line.size()) {
        line[column] = c;
      } else {
        line += c;
      }
      ++column;
    }
  }
  // For a line of blanks the search finds nothing and returns npos; adding 1 wraps it to 0, so the
  // whole line is erased.
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  // A final line break has opened an empty line behind the last text. It is dropped, so expected
  // screens list only lines with something on them.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

TEST_F(ProgressLine, RedrawsOnATerminalAndIsClearedBeforeTheSummary) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += "ab\r\n";  // 1200 bytes, 300 fields, 100 lines
  WriteBytes(source_, bytes);
  const Session session =
      RunSession({"-f", "crlf", source_.string(), destination_.string()}, "", RedrawingTerminal());
  EXPECT_EQ(session.status, kExitCompleted);
  EXPECT_NE(session.err.find("\rRead 1200 bytes (100%)  Fields: "), std::string::npos)
      << session.err;
  EXPECT_EQ(Screen(session.err), std::vector<std::string>{"Fields: 300  Lines: 100"})
      << session.err;
  EXPECT_EQ(session.out, "");
}

TEST_F(ProgressLine, WarningsClearTheLineFirst) {
  WriteBytes(source_, std::string(40000, 'a'));
  const Session session =
      RunSession({"-f", "crlf", source_.string(), destination_.string()}, "", RedrawingTerminal());
  EXPECT_EQ(session.status, kExitStopped);
  EXPECT_NE(session.err.find("\rRead "), std::string::npos) << session.err;
  EXPECT_EQ(Screen(session.err),
            (std::vector<std::string>{
                "vorbel-cli: Missing field delimiter. Line 1 has a field longer than 32000 "
                "characters.",
                "vorbel-cli: The destination was not created.", "Fields: 0  Lines: 0"}))
      << session.err;
}

// The flag a signal raises: the pass ends after its first block, the
// progress line is cleared, "Interrupted." said with what became of the
// destination: an old one stays, and none is made without it.
TEST_F(ProgressLine, ARaisedStopFlagInterruptsTheRun) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += "ab\r\n";  // 100000 lines "ab,ab,ab"
  WriteBytes(source_, bytes);
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "old destination" : "no old destination");
    std::filesystem::remove(destination_);
    if (existing) WriteBytes(destination_, "old\r\n");
    os::StopFlag stop{2};
    Terminal terminal = RedrawingTerminal();
    terminal.stop = &stop;
    const Session session =
        RunSession({"-f", "crlf", "-y", source_.string(), destination_.string()}, "", terminal);
    EXPECT_EQ(session.status, kExitStopped);
    EXPECT_EQ(std::filesystem::exists(destination_), existing);
    if (existing) {
      EXPECT_EQ(ReadBytes(destination_), "old\r\n");
    }
    for (const auto& entry : std::filesystem::directory_iterator(destination_.parent_path())) {
      EXPECT_FALSE(entry.path().extension() == ".vorbel-new") << entry.path();
    }
    const std::vector<std::string> screen = Screen(session.err);
    ASSERT_EQ(screen.size(), 3U) << session.err;
    EXPECT_EQ(screen[0], "vorbel-cli: Interrupted.");
    EXPECT_EQ(screen[1], existing ? "vorbel-cli: The destination was left unchanged."
                                  : "vorbel-cli: The destination was not created.");
    EXPECT_TRUE(screen[2].starts_with("Fields: ")) << screen[2];
  }
}

// A stop request that the run never had to look at (it came once the CSV
// was complete and in place, as a SIGTERM during the rename does) stopped
// nothing: the run reports its success.
TEST_F(ProgressLine, AStopAfterTheLastBlockIsNoInterruption) {
  WriteBytes(source_, "");
  os::StopFlag stop{15};
  Terminal terminal = RedrawingTerminal();
  terminal.stop = &stop;
  const Session session = RunSession({source_.string(), destination_.string()}, "", terminal);
  EXPECT_EQ(session.status, kExitCompleted);
  EXPECT_EQ(Screen(session.err), std::vector<std::string>{"Fields: 0  Lines: 0"}) << session.err;
  EXPECT_TRUE(std::filesystem::exists(destination_));
}

TEST(EscapeControls, ShowsEveryControlCode) {
  // Some literals are split because a hex escape takes in every hex digit that follows: "\x85b"
  // would be one escape. The text with a zero byte is given its length, or it would end there. A
  // broken sequence such as E2 82 keeps its lead byte, but 82 then stands alone and is escaped.
  // Outside Windows a backslash is doubled, so that a name holding one cannot look like an escape.
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"a\nb", "a\\nb"},
      {"\r\t", "\\r\\t"},
      {"\x1b[31m", "\\x1b[31m"},
      {std::string("\0\x01\x1f", 3), "\\x00\\x01\\x1f"},
      {"\x7f", "\\x7f"},
      // C1 controls: as bytes, and as UTF-8 (U+0080 to U+009F); a byte of
      // that range inside another character is part of it.
      {" ~\x80\x9b\x9f\xa0\xff", " ~\\x80\\x9b\\x9f\xa0\xff"},
      {"a\xc2\x85"
       "b\xc2\x9b"
       "c\xc2\xa0",
       "a\\xc2\\x85b\\xc2\\x9bc\xc2\xa0"},
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xe2\x82", "\xe2\\x82"},
      {"\xc0\x85", "\xc0\\x85"},
      {"R\xc3\xa9sum\xc3\xa9", "R\xc3\xa9sum\xc3\xa9"},
#ifdef _WIN32
      {"C:\\data\\in.txt", "C:\\data\\in.txt"},
#else
      {"back\\slash", "back\\\\slash"},
#endif
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(EscapeControls(text), shown) << shown;
}

// A C1 control in a name reaches the terminal escaped, in the run's
// messages as in the usage errors.
TEST(EscapeControls, NamesInMessagesAreEscaped) {
  std::vector<std::pair<std::string, std::string>> names = {
      {"in\xc2\x9b"
       "2J.txt",
       "in\\xc2\\x9b2J.txt"}};
#ifndef _WIN32
  // A lone 9B byte is not valid UTF-8, but it is a possible name where file names are plain bytes.
  names.emplace_back(
      "in\x9b"
      "2J.txt",
      "in\\x9b2J.txt");
#endif
  for (const auto& [name, shown] : names) {
    const Session session = RunSession({name, "out.csv"}, "", Terminal{});
    EXPECT_EQ(session.status, kExitAborted);
    EXPECT_EQ(session.err, "vorbel-cli: The file " + shown + " does not exist.\n");
    // The same name now stands where a field delimiter is expected, so it comes back through the
    // usage error and not through the message about a file.
    const Session usage = RunSession({"-f", name, "in.txt", "out.csv"}, "", Terminal{});
    EXPECT_EQ(usage.status, kExitUsage);
    EXPECT_TRUE(usage.err.starts_with("vorbel-cli: invalid field delimiter: " + shown + "\n"))
        << usage.err;
  }
}

// The first text has 15 characters and the second 8, so Show has to blank out the other 7. Clear
// must also return to the start of the line, or "done" would appear behind blanks.
TEST(StatusLine, ShorterTextsBlankOutTheRest) {
  std::ostringstream err;
  StatusLine status(err);
  status.Show("Read 1000 bytes");
  status.Show("Read 9 b");
  EXPECT_EQ(Screen(err.str()), std::vector<std::string>{"Read 9 b"});
  status.Clear();
  err << "done\n";
  EXPECT_EQ(Screen(err.str()), std::vector<std::string>{"done"});
}

// Ctrl-C echoed by the terminal behind the line must not stay behind the
// message that replaces it.
TEST(StatusLine, ClearingTakesAnEchoedInterruptAlong) {
  std::ostringstream err;
  StatusLine status(err);
  status.Show("Read 1000000 bytes (50%)  Fields: 3000  Lines: 1000");
  // This goes past the StatusLine, which therefore does not know of it. Its own text fills columns
  // 0 to 50 and the echo stands in 51 and 52, so clearing just the known length would leave "^C"
  // on the screen.
  err << "^C";
  status.Clear();
  err << "vorbel-cli: Interrupted.\n";
  EXPECT_EQ(Screen(err.str()), std::vector<std::string>{"vorbel-cli: Interrupted."});
}

TEST_F(ProgressLine, NeitherQuietNorAPipeShowsIt) {
  WriteBytes(source_, std::string(2000, 'a') + "\r\n");
  Terminal pipe = RedrawingTerminal();
  pipe.stderrIsTerminal = false;
  EXPECT_EQ(RunSession({"-f", "crlf", "-y", source_.string(), destination_.string()}, "", pipe).err,
            "Fields: 1  Lines: 1\n");
  EXPECT_EQ(RunSession({"-f", "crlf", "-y", "--quiet", source_.string(), destination_.string()}, "",
                       RedrawingTerminal())
                .err,
            "");
}

TEST(ProgressSink, KeepsTheLastFiguresAndPercent) {
  // With a null first argument the sink still keeps its figures and can be asked for the text, and
  // YieldToWindow must cope with having nothing to draw on.
  CliProgressSink sink(nullptr, 1000, std::chrono::milliseconds(0));
  sink.ReportConvertedFields(7);
  sink.ReportConvertedLines(2);
  sink.ReportBytesRead(333);
  sink.YieldToWindow();
  EXPECT_EQ(sink.fields(), 7);
  EXPECT_EQ(sink.lines(), 2);
  EXPECT_EQ(sink.ProgressText(), "Read 333 bytes (33%)  Fields: 7  Lines: 2");
  CliProgressSink unknownSize(nullptr, std::nullopt, std::chrono::milliseconds(0));
  EXPECT_EQ(unknownSize.ProgressText(), "Read 0 bytes  Fields: 0  Lines: 0");

  // The time left, at the pace since the first read, once it is known.
  const auto start = std::chrono::steady_clock::now();
  // The first read only sets the base. From there 250000 of the remaining 1000000 bytes are done
  // in 10 s, so the other 750000 need 30 s. At the start no time has passed, so there is no pace
  // and no time left is shown.
  CliProgressSink timed(nullptr, 1000100, std::chrono::milliseconds(0));
  timed.ReportBytesRead(100);
  timed.ReportBytesRead(250100);
  EXPECT_EQ(timed.ProgressText(start), "Read 250100 bytes (25%)  Fields: 0  Lines: 0");
  EXPECT_EQ(timed.ProgressText(start + std::chrono::seconds(10)),
            "Read 250100 bytes (25%)  Fields: 0  Lines: 0  30 s left");
}

TEST(ProgressSink, TimeLeftIsToldOnceThePaceIsKnown) {
  using std::chrono::milliseconds;
  // The time left is the elapsed time times the bytes to go, divided by the bytes done: 10 s for 1
  // of 30 leaves 290 s, or 4 min 50 s. Below 3 s nothing is told, nor with nothing done, where the
  // division would be by zero, nor with nothing left. From an hour on the seconds are dropped:
  // 11940 s is 3 h 19 min.
  const struct {
    milliseconds elapsed;
    std::uint64_t done;
    std::uint64_t total;
    const char* text;
  } cases[] = {
      {milliseconds(2999), 1, 2, ""},
      {milliseconds(3000), 1, 2, "3 s left"},
      {milliseconds(5000), 0, 10, ""},
      {milliseconds(5000), 10, 10, ""},
      {milliseconds(4000), 1, 16, "1 min 0 s left"},
      {milliseconds(10000), 1, 30, "4 min 50 s left"},
      {milliseconds(60000), 1, 200, "3 h 19 min left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeLeftText(c.elapsed, c.done, c.total), c.text) << c.elapsed.count();
  }
}

TEST(RunCli, HelpThatCannotBeWrittenFails) {
  for (const char* option : {"--help", "--version"}) {
    std::istringstream in;
    std::ostringstream out;
    // The stream is broken before the run, as with a full disk or a closed pipe. These options
    // only print, so lost output must show in the exit status.
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(RunCli({option}, in, out, err, Terminal{}), kExitStopped) << option;
    EXPECT_TRUE(err.str().starts_with("vorbel-cli: standard output: ")) << err.str();
  }
}

// Standard output stays empty, so a script that captures it does not take the error for a result.
TEST(RunCli, UsageErrorsGoToStandardErrorWithAHint) {
  const Session session = RunSession({"--bogus", "a", "b"}, "", Terminal{});
  EXPECT_EQ(session.status, kExitUsage);
  EXPECT_EQ(session.err,
            "vorbel-cli: unknown option --bogus\nTry 'vorbel-cli --help' for more information.\n");
  EXPECT_EQ(session.out, "");
}

// A look at the source: the detected options ready to paste, the first
// lines as a table, and the detected options put into a run.
class LookAtTheSource : public ::testing::Test {
 protected:
  // Six lines of three fields, with tabs between the fields and none before the line break. This
  // is what makes the fields separated, not terminated, and -s a part of what is detected.
  void SetUp() override {
    WriteBytes(source_,
               "Name\tCity\tAge\nOrrin Vask\tNew York\t41\nMira Tal\tOslo\t29\n"
               "Jon Berg\tBergen\t55\nAnna Lie\tMolde\t33\nPer Moe\tBodø\t61\n");
  }
  TempFolder folder_;
  std::filesystem::path source_ = folder_ / "people.txt";
  std::filesystem::path destination_ = folder_ / "people.csv";
};

TEST_F(LookAtTheSource, DetectPrintsOptionsReadyToPaste) {
  const Session s = RunSession({"--detect", source_.string()}, "", Terminal{});
  EXPECT_EQ(s.status, kExitCompleted);
  EXPECT_EQ(s.out.substr(0, s.out.find('\n')), "-f tab -l lf -s --encoding utf-8");
  EXPECT_TRUE(s.out.find("\nconfidence 1.00: Field delimiter TAB (9)") != std::string::npos)
      << s.out;
  EXPECT_EQ(s.err, "");

  WriteBytes(source_, "apple\nbanana\ncherry\n");
  const Session none = RunSession({"--detect", source_.string()}, "", Terminal{});
  EXPECT_EQ(none.status, kExitAborted);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "vorbel-cli: Every line holds one field: no field delimiter was found.\n");
}

TEST_F(LookAtTheSource, PreviewPrintsAnAlignedTableAndWritesNothing) {
  const Session s = RunSession({"-f", "tab", "-l", "lf", "-s", "-r", "2", "--preview",
                                "--preview-lines", "3", source_.string()},
                               "", Terminal{});
  EXPECT_EQ(s.status, kExitCompleted);
  EXPECT_EQ(s.out,
            "1     Name        City      Age\n"
            "2  x  Orrin Vask  New York  41\n"
            "3     Mira Tal    Oslo      29\n"
            "x: left out by the removal texts\n");
  // A source of UTF-8 letters (Bod\u00f8) says what a spreadsheet needs.
  EXPECT_EQ(s.err, "vorbel-cli: " + std::string(kUtf8WithoutMarkShown) + "\n");
  EXPECT_FALSE(std::filesystem::exists(destination_));

  // Read as terminated, the lines run together: the table shows it, and the
  // hint names the option.
  const Session wrong =
      RunSession({"-f", "tab", "-l", "lf", "--preview", source_.string()}, "", Terminal{});
  EXPECT_EQ(wrong.status, kExitCompleted);
  EXPECT_TRUE(wrong.err.ends_with("vorbel-cli: Is the source separated? Add -s (--separated).\n"))
      << wrong.err;
}

TEST_F(LookAtTheSource, PreviewMarksLinesAsTheWindowDoes) {
  // The rule itself is the presentation layer's; here only its marks.
  WriteBytes(source_, "h1;h2;\na;b;c;\nd;e;f;\n");
  const Session kept =
      RunSession({"-f", ";", "-l", "lf", "--preview", source_.string()}, "", Terminal{});
  EXPECT_EQ(kept.out,
            "1  *  h1  h2\n"
            "2     a   b   c\n"
            "3     d   e   f\n"
            "*: not the 3 fields most lines have\n");
  const Session removed =
      RunSession({"-f", ";", "-l", "lf", "-r", "1", "--preview", source_.string()}, "", Terminal{});
  EXPECT_EQ(removed.out,
            "1  x  h1  h2\n"
            "2     a   b   c\n"
            "3     d   e   f\n"
            "x: left out by the removal texts\n");
}

// The notices of a CSV that looks wrong and the hints, worded with the
// options that would read the source, and counted by --strict.
TEST_F(LookAtTheSource, NoticesNameTheOptions) {
  std::string unmarked;
  for (const char c : std::string_view("a\tb\r\nc\td\r\n")) {
    unmarked += c;
    unmarked += '\0';
  }
  std::string tabs;
  for (int i = 0; i < 8; ++i) tabs += "name " + std::to_string(i) + "\tcity\t42\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> choices;
    std::string source;
    std::string notice;
  };
  const Case cases[] = {
      {"quoted fields read without -Q",
       {"-f", ";", "-l", "crlf", "-s"},
       "Name;City\r\n\"Vask; Orrin\";\"Oslo\"\r\n",
       "vorbel-cli: Fields are in double quotes; are they quoted? Add -Q (--quoted).\n"},
      {"UTF-16 without a mark",
       {"-f", "tab", "-l", "crlf", "-s"},
       unmarked,
       "vorbel-cli: The source looks like UTF-16LE text without a byte order mark; it was read as "
       "bytes. Add --encoding utf-16le.\n"},
      {"one field in every line",
       {"-f", "semicolon", "-l", "crlf", "-s"},
       tabs,
       "vorbel-cli: Every line holds one field. --detect proposes: -f tab -l crlf -s.\n"},
      {"terminated where separated",
       {"-f", "tab", "-l", "crlf"},
       tabs,
       "vorbel-cli: Is the source separated? Add -s (--separated).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(source_, c.source);
    std::vector<std::string> arguments = c.choices;
    arguments.insert(arguments.end(), {"--strict", "-y", source_.string(), destination_.string()});
    const Session s = RunSession(arguments, "", Terminal{});
    EXPECT_EQ(s.status, kExitNotice);
    EXPECT_NE(s.err.find(c.notice), std::string::npos) << s.err;
  }
}

TEST_F(LookAtTheSource, AutoDelimitersSayWhatWasUsed) {
  // -f auto alone: a line delimiter left at its default is no choice, so
  // the detected one goes with the detected field delimiter. One given is
  // kept, and the rest (separated fields too) is found under it; so is a
  // field delimiter given with -l auto. Nothing given detects it all.
  struct Case {
    std::vector<std::string> choices;
    const char* used;
  };
  const Case cases[] = {
      {{"-f", "auto", "-l", "auto"}, "-f tab -l lf -s"},
      {{"-f", "auto"}, "-f tab -l lf -s"},
      {{"-f", "auto", "-l", "lf"}, "-f tab -l lf -s"},
      {{"-l", "auto", "-f", "tab"}, "-f tab -l lf -s"},
      {{"-l", "auto"}, "-f tab -l lf -s"},
      {{}, "-f tab -l lf -s"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.choices;
    arguments.insert(arguments.end(), {"-y", source_.string(), destination_.string()});
    const Session s = RunSession(arguments, "", Terminal{});
    EXPECT_TRUE(s.err.starts_with(std::string("vorbel-cli: using ") + c.used +
                                  " (detected, confidence 1.00)\n"))
        << s.err;
  }
  const Session s =
      RunSession({"-f", "auto", "-y", source_.string(), destination_.string()}, "", Terminal{});
  EXPECT_EQ(s.status, kExitCompleted);
  EXPECT_EQ(s.err, "vorbel-cli: using -f tab -l lf -s (detected, confidence 1.00)\nvorbel-cli: " +
                       std::string(kUtf8WithoutMarkShown) + "\nFields: 18  Lines: 6\n");
  EXPECT_TRUE(ReadBytes(destination_).starts_with("Name,City,Age\r\nOrrin Vask,New York,41\r\n"));

  // Under no line delimiter nothing reads these lines: no guess is made.
  const Session counted = RunSession(
      {"-f", "auto", "-n", "3", "-y", source_.string(), destination_.string()}, "", Terminal{});
  EXPECT_EQ(counted.status, kExitAborted);
  EXPECT_TRUE(counted.err.starts_with("vorbel-cli: no delimiters detected: ")) << counted.err;
}

}  // namespace
}  // namespace vorbel::cli
