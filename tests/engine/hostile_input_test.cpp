// File names and removal texts a careless or hostile user may type: each
// gets one clear message or a plain conversion, never a crash, never a
// pattern match and never a second file touched.
#include <gtest/gtest.h>

#include <cerrno>

#include "test_files.h"
#include "test_support.h"
#include "vorbel/engine/conversion_run.h"

namespace vorbel {
namespace {

using testing::Listing;
using testing::OsText;
using testing::ReadBytes;
using testing::RecordingSinks;
using testing::ScratchDir;
using testing::TwoFieldOptions;
using testing::WrappingFileSystem;
using testing::WriteBytes;
namespace fs = std::filesystem;

// Four one-field lines pair up into two records of two fields: a1 and b1 make the first CSV line,
// a2 and b2 the second.
constexpr std::string_view kSource = "a1\nb1\na2\nb2\n";
constexpr std::string_view kCsv = "a1,b1\na2,b2\n";

// Files that a pattern, a trimmed name or a name cut at a byte 0 would
// reach; none of them may change.
const char* const kDecoys[] = {"a.txt", "b.txt", "ab.csv", "x.csv", "-", "out", "a"};

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each decoy holds its own name, so overwriting one, or swapping two, shows up as changed
    // bytes in ExpectDecoysUntouched.
    for (const char* name : kDecoys) WriteBytes(dir / name, std::string("decoy ") + name);
  }

  // Runs one conversion and checks that it leaves no descriptor behind, whether it completed or
  // aborted. Calls and messages pile up in the fixture's files and sinks, so a second run in the
  // same test needs Reset first.
  RunOutcome Run(const ConversionOptions& options) {
    const int before = testing::OpenDescriptorCount();
    const RunOutcome outcome = ConversionRun(files).Run(options, sinks, sinks);
    EXPECT_EQ(files.stillOpen, 0) << "a file was left open";
    EXPECT_EQ(testing::OpenDescriptorCount(), before) << "a descriptor was left open";
    return outcome;
  }

  void ExpectDecoysUntouched() {
    for (const char* name : kDecoys) {
      EXPECT_EQ(ReadBytes(dir / name), std::string("decoy ") + name) << name;
    }
  }

  // Clears only the recorded calls and messages. Files on disk stay, so a loop has to remove what
  // it wrote itself.
  void Reset() {
    files = WrappingFileSystem();
    sinks = RecordingSinks();
  }

  ScratchDir dir;
  WrappingFileSystem files;
  RecordingSinks sinks;
};

// In the C++ spelling "a\\b" is a, one backslash, b. "\xff\xfe.txt" and "\x80" are not valid
// UTF-8, so a run that re-encodes names would miss the file or garble the message.
const std::string kHostileNames[] = {
    " ",    "   ",  "*",        "?",      "*.txt",  "?.csv",  "[ab].txt",     "a*",
    "-",    "-rf",  "--yes",    "-a.txt", "a.txt ", " a.txt", "\xff\xfe.txt", "\x80",
    "a\nb", "a\tb", "\x1b[31m", "$(ls)",  "~",      "a\\b",   "%s%n",         "C:\\x.txt",
};

TEST_F(HostileInput, MissingSourceIsNamedAsTyped) {
  for (const std::string& name : kHostileNames) {
    SCOPED_TRACE(name);
    if (fs::exists(dir / name)) continue;  // "-" and "a" are decoys themselves
    Reset();
    EXPECT_EQ(Run(TwoFieldOptions(dir / name, dir / "new.csv")), RunOutcome::Aborted);
    // The expected text is built from native(), so the typed bytes must come back unescaped and
    // unquoted.
    EXPECT_EQ(sinks.messages,
              std::vector<std::string>{"The file " + (dir / name).native() + " does not exist."});
    EXPECT_EQ(files.openReads, 0);
    EXPECT_EQ(files.creates, 0);
  }
  // One check after the loop is enough, because nothing in the loop removes new.csv: a file made
  // for any of the names would still be there.
  EXPECT_FALSE(fs::exists(dir / "new.csv"));
  ExpectDecoysUntouched();
}

// Relative names too: "-rf" must never look like an option to anything.
TEST_F(HostileInput, HostileNamesConvertAsPlainNames) {
  // The working directory belongs to the whole process, so it is put back at the end. The checks
  // between are EXPECT and not ASSERT, so a failed one still reaches that line.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  for (const std::string& name : kHostileNames) {
    SCOPED_TRACE(name);
    // Without this skip the decoy "-" would be overwritten as a source and then removed, and the
    // final decoy check would fail.
    if (fs::exists(name)) continue;
    const fs::path from = name;
    const fs::path to = name + ".csv";
    WriteBytes(from, std::string(kSource));
    // Taken after the source is written and before the run, so the destination is the one name to
    // add. The lists are compared position by position, hence the sort.
    std::vector<std::string> expected = Listing(".");
    expected.push_back(to);
    std::sort(expected.begin(), expected.end());

    Reset();
    EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Completed);
    EXPECT_TRUE(sinks.messages.empty());
    EXPECT_TRUE(sinks.questions.empty());
    EXPECT_EQ(ReadBytes(to), kCsv);
    EXPECT_EQ(Listing("."), expected) << "another file appeared or went";

    // Again: now the destination exists, and only that one file is replaced.
    Reset();
    EXPECT_EQ(Run(TwoFieldOptions(from, to)), RunOutcome::Completed);
    EXPECT_EQ(sinks.questions,
              std::vector<std::string>{"Replace existing file " + to.native() + "?"});
    // Reset came just before, so this counts the second run alone: one file put in place, and no
    // separate delete.
    EXPECT_EQ(files.putInPlace, 1);
    EXPECT_TRUE(files.deleted.empty());
    EXPECT_EQ(Listing("."), expected);
    EXPECT_EQ(ReadBytes(from), kSource);
    fs::remove(from);
    fs::remove(to);
  }
  fs::current_path(previous);
  ExpectDecoysUntouched();
}

TEST_F(HostileInput, WildcardDestinationIsNotExpanded) {
  const fs::path from = dir / "in.txt";
  WriteBytes(from, std::string(kSource));
  // Expanded as patterns, "*.csv" would reach ab.csv and x.csv, "?.csv" just x.csv, and "a*" would
  // reach a, a.txt and ab.csv.
  for (const char* pattern : {"*", "*.csv", "?.csv", "a*"}) {
    SCOPED_TRACE(pattern);
    Reset();
    // Matching files exist, the file of this very name does not: no question.
    EXPECT_EQ(Run(TwoFieldOptions(from, dir / pattern)), RunOutcome::Completed);
    EXPECT_TRUE(sinks.questions.empty());
    EXPECT_TRUE(files.deleted.empty());
    EXPECT_EQ(ReadBytes(dir / pattern), kCsv);
    fs::remove(dir / pattern);
  }
  ExpectDecoysUntouched();
}

// A byte 0 would cut the name short, at a file that does exist.
TEST_F(HostileInput, NameWithByteZeroReachesNoOtherFile) {
  // The length 5 counts the zero byte and the four characters after it. Without it the string
  // constructor would stop at the zero byte and append nothing.
  const std::string cutAtSource = (dir / "a").native() + std::string("\0.txt", 5);
  const std::string cutAtDestination = (dir / "out").native() + std::string("\0.csv", 5);
  const fs::path from = dir / "in.txt";
  WriteBytes(from, std::string(kSource));

  EXPECT_EQ(Run(TwoFieldOptions(cutAtSource, dir / "new.csv")), RunOutcome::Aborted);
  EXPECT_EQ(sinks.messages,
            std::vector<std::string>{"The file " + cutAtSource + " does not exist."});

  Reset();
  EXPECT_EQ(Run(TwoFieldOptions(from, cutAtDestination)), RunOutcome::Aborted);
  EXPECT_EQ(sinks.messages, std::vector<std::string>{OsText(EINVAL)});
  // Had the name been cut to "out", the decoy of that name would have brought up the replace
  // question.
  EXPECT_TRUE(sinks.questions.empty());
  EXPECT_TRUE(files.deleted.empty());
  EXPECT_EQ(files.creates, 0);
  ExpectDecoysUntouched();
}

TEST_F(HostileInput, OverlongNames) {
  const fs::path from = dir / "in.txt";
  WriteBytes(from, std::string(kSource));
  // Too long as a single name on usual file systems, where one part may have 255 bytes.
  const std::string longName(4000, 'n');
  // Past the whole path's limit, made of parts that are each short enough.
  std::string deepName;
  while (deepName.size() < 5000) deepName += std::string(200, 'd') + "/";
  deepName += "x.csv";

  for (const std::string& name : {longName, deepName}) {
    SCOPED_TRACE(name.size());
    Reset();
    EXPECT_EQ(Run(TwoFieldOptions(dir / name, dir / "new.csv")), RunOutcome::Aborted);
    EXPECT_EQ(sinks.messages,
              std::vector<std::string>{"The file " + (dir / name).native() + " does not exist."});
    Reset();
    EXPECT_EQ(Run(TwoFieldOptions(from, dir / name)), RunOutcome::Aborted);
    // The same name is reported differently by role: as a source it does not exist, as a
    // destination it brings the system's own error text.
    EXPECT_EQ(sinks.messages, std::vector<std::string>{OsText(ENAMETOOLONG)});
    EXPECT_EQ(files.creates, 0);
  }
  EXPECT_FALSE(fs::exists(dir / "new.csv"));
  EXPECT_EQ(ReadBytes(from), kSource);
  ExpectDecoysUntouched();
}

// The separator stays after the last piece: "1," three times gives "1,1,1,".
std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Each text goes through a whole run: a refusal creates no destination, an
// accepted text converts.
TEST_F(HostileInput, HostileRemovalTexts) {
  const fs::path from = dir / "in.txt";
  const fs::path to = dir / "out.csv";
  WriteBytes(from, std::string(kSource));
  const std::string digits(100000, '7');
  const std::string longValue = "F1=" + std::string(100000, 'v');

  // Columns and lines go into colToRemove and lineToRemove. An empty csv stands for a refusal or,
  // as with the range up to line -1, for an accepted text that removes every record.
  struct Case {
    const char* name;
    std::string columns;
    std::string lines;
    std::string message;  // empty: accepted
    std::string csv;
  };
  // "1," in both texts drops record 1 and column 1, leaving b2. A trailing comma adds no item, so
  // 101 times "9," passes while one more item is refused. Cut to 32 bits, 4294967297 and
  // -4294967295 would both become 1 and remove real data. "\0" "2" is written as two literals
  // because "\02" would be one octal character.
  const Case cases[] = {
      {"100000 digits", digits, "", "Invalid column number (" + digits + ")", ""},
      {"100000 digits, line", "", digits, "Invalid line number (" + digits + ")", ""},
      {"50000 items", Repeat("1,", 50000), "", "At most 101 column items.", ""},
      {"101 items then a 102nd", Repeat("3,", 101) + "9", "", "At most 101 column items.", ""},
      {"101 line items then a 102nd", "", Repeat("9,", 101) + "8", "At most 101 line items.", ""},
      {"101 line items", "", Repeat("9,", 101), "", std::string(kCsv)},
      {"a 100000 character filter value", "", longValue, "", std::string(kCsv)},
      {"only commas", ",,,,", "", "Invalid column number ()", ""},
      {"only commas, line", "", ",,,,", "Invalid line number ()", ""},
      {"a lone comma", ",", "", "Invalid column number ()", ""},
      {"trailing commas", "1,", "1,", "", "b2\n"},
      {"NUL after a number", std::string("2\0", 2), "", "", "a1\na2\n"},
      {"NUL before a number",
       std::string("\0"
                   "2",
                   2),
       "",
       "Invalid column number (" +
           std::string("\0"
                       "2",
                       2) +
           ")",
       ""},
      {"control characters", "", "\x01\x02\x7f", "Invalid line number (\x01\x02\x7f)", ""},
      {"NUL in a filter value", "", std::string("F1=a1\0", 6), "", std::string(kCsv)},
      {"escape sequence", "\x1b[2J", "", "Invalid column number (\x1b[2J)", ""},
      {"2^32 + 1 does not wrap to 1", "4294967297", "", "Invalid column number (4294967297)", ""},
      {"2^31 does not wrap", "2147483648", "", "Invalid column number (2147483648)", ""},
      {"largest column", "2147483647", "", "", std::string(kCsv)},
      {"range to 2^32 + 2", "1..4294967298", "", "Invalid column number (1..4294967298)", ""},
      {"line -(2^32) + 1", "", "-4294967295", "Invalid line number (-4294967295)", ""},
      {"line 2^32 + 1", "", "4294967297", "Invalid line number (4294967297)", ""},
      {"lowest line", "", "-2147483648", "", std::string(kCsv)},
      {"lowest line range to -1", "", "-2147483648..-1", "", ""},
      {"filter 2^32 + 1", "", "F4294967297=a1", "Invalid field filter number (F4294967297=a1)", ""},
      {"filter 32768", "", "F32768=a1", "Invalid field filter number (F32768=a1)", ""},
      {"filter 32767", "", "F32767=a1", "", std::string(kCsv)},
      {"filter of 40 digits", "", "F" + std::string(40, '9') + "=x",
       "Invalid field filter number (F" + std::string(40, '9') + "=x)", ""},
      {"exponent is no number", "1e10", "", "", "b1\nb2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // A destination left by the case before would raise the replace question and would spoil the
    // check that a refusal creates no file. Removing a missing file is no error.
    fs::remove(to);
    ConversionOptions options = TwoFieldOptions(from, to);
    options.colToRemove = c.columns;
    options.lineToRemove = c.lines;
    const RunOutcome outcome = Run(options);
    if (c.message.empty()) {
      EXPECT_EQ(outcome, RunOutcome::Completed);
      // GoogleTest evaluates the streamed part only when the check fails, so front() is never
      // called on an empty list.
      EXPECT_TRUE(sinks.messages.empty()) << sinks.messages.front().substr(0, 80);
    } else {
      EXPECT_EQ(outcome, RunOutcome::Aborted);
      // ASSERT, because the next line reads element 0. A failure here ends the test, and the
      // remaining cases do not run.
      ASSERT_EQ(sinks.messages.size(), 1u);
      // Compared with == inside EXPECT_TRUE so that a failure prints 80 characters and not two
      // texts of 100000 digits.
      EXPECT_TRUE(sinks.messages[0] == c.message) << sinks.messages[0].substr(0, 80);
      EXPECT_TRUE(sinks.events.empty());
      EXPECT_FALSE(fs::exists(to));
    }
    // Runs for refusals too, where the file is missing: the check counts on ReadBytes giving an
    // empty string then.
    EXPECT_EQ(ReadBytes(to), c.csv);
    EXPECT_EQ(ReadBytes(from), kSource);
  }
}

}  // namespace
}  // namespace vorbel
