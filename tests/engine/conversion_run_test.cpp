/*
 * Runs whole conversions on real files in a temporary folder and checks the outcome, the bytes of
 * the CSV and what the user was told or asked. A test writes the source, sets the options and
 * runs; the run works through a file system that forwards to the real one and counts, while
 * recording sinks keep messages, questions and figures. Options, sinks and counters live in the
 * fixture and carry over from one run to the next inside a test, so a test with several runs must
 * reset what it checks again. A derived fixture starts from tab-separated text for the tests of
 * encodings, marks and output delimiters. After each test the fixture checks that no file object
 * is still alive and removes the folder.
 */
#include "vorbel/engine/conversion_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <tuple>

#include "test_support.h"
#include "vorbel/engine/preview.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/source_text.h"

namespace vorbel {
namespace {

namespace fs = std::filesystem;
using testing::RecordingSinks;

// Binary mode keeps CR LF and the encoding marks as they are on disk, so a comparison is byte for
// byte. A file that cannot be opened reads as an empty string, the same as an empty file; where
// the difference matters, a test must also ask whether the file exists.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream closes on return, so the bytes are on disk before a run
// opens the file.
void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Counts the opens and closes of the real file system, and can refuse to
// open a source.
class CountingFileSystem final : public FileSystem {
 public:
  FindResult FindFile(const fs::path& name) override { return real_.FindFile(name); }
  // Counts the attempt before it can be refused, so a refused open is one of the reads as well. A
  // refusal has the shape of a real failure: no file, and a text the run can show.
  OpenResult<InputFile> OpenRead(const fs::path& name) override {
    reads += 1;
    if (refuseRead) return {nullptr, "Permission denied"};
    auto opened = real_.OpenRead(name);
    if (!opened.file) return opened;
    open += 1;
    // The wrapper takes over the real file and keeps a reference to the counter. It takes one off
    // in its destructor, so the file system must outlive the files it hands out.
    opened.file = std::make_unique<TrackedInput>(std::move(opened.file), open);
    return opened;
  }
  // A failed create is passed on as it came and not counted, since no file object exists that
  // could take the count back down.
  OpenResult<OutputFile> CreateWrite(const fs::path& name, std::uint32_t permissions) override {
    auto created = real_.CreateWrite(name, permissions);
    if (!created.file) return created;
    open += 1;
    created.file = std::make_unique<TrackedOutput>(std::move(created.file), open);
    return created;
  }
  NewFileResult CreateBeside(const fs::path& destination, std::uint32_t permissions,
                             bool replacing) override {
    // Just the file in the result is swapped for a wrapper; whatever else the real call returned
    // reaches the caller unchanged.
    auto created = real_.CreateBeside(destination, permissions, replacing);
    if (!created.file) return created;
    open += 1;
    created.file = std::make_unique<TrackedOutput>(std::move(created.file), open);
    return created;
  }
  std::optional<std::string> PutInPlace(const fs::path& made, const fs::path& destination,
                                        bool replacing) override {
    return real_.PutInPlace(made, destination, replacing);
  }
  std::optional<std::string> DeleteFile(const fs::path& name) override {
    // Counts attempts, whether or not the deletion succeeds, so zero means the run did not try to
    // delete anything through this interface.
    deletes += 1;
    return real_.DeleteFile(name);
  }
  std::optional<std::string> CheckWritable(const fs::path& name) override {
    return real_.CheckWritable(name);
  }
  bool SameFile(const fs::path& a, const fs::path& b) override { return real_.SameFile(a, b); }

  // File objects handed out and not yet destroyed, sources and destinations together. It must be
  // back at zero when a run is over, also a failed one.
  int open = 0;
  int reads = 0;
  int deletes = 0;
  bool refuseRead = false;

 private:
  struct TrackedInput final : InputFile {
    TrackedInput(std::unique_ptr<InputFile> file, int& count)
        : file_(std::move(file)), count_(count) {}
    ~TrackedInput() override { count_ -= 1; }
    IoResult Read(char* buffer, std::size_t size) override { return file_->Read(buffer, size); }
    std::optional<std::uint64_t> Size() const override { return file_->Size(); }
    std::optional<std::int64_t> ModifiedTime() const override { return file_->ModifiedTime(); }
    std::unique_ptr<InputFile> file_;
    int& count_;
  };
  // Forwards to the real file. The count goes down on destruction and not in Close, so a file that
  // was closed but is still held counts as open.
  struct TrackedOutput final : OutputFile {
    TrackedOutput(std::unique_ptr<OutputFile> file, int& count)
        : file_(std::move(file)), count_(count) {}
    ~TrackedOutput() override { count_ -= 1; }
    IoResult Write(const char* data, std::size_t size) override { return file_->Write(data, size); }
    std::optional<std::string> Truncate(std::uint64_t size) override {
      return file_->Truncate(size);
    }
    std::optional<std::string> Close() override { return file_->Close(); }
    std::unique_ptr<OutputFile> file_;
    int& count_;
  };
  FileSystem& real_ = RealFileSystem();
};

// Gives a test its own folder, options for ESC-delimited text and fresh counters. The destination
// does not exist at first, so a question about replacing it comes up just where a test has created
// it.
class ConversionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test processes that run at the same time out of each other's
    // folders.
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("vorbel-run-" + std::to_string(random()));
    fs::create_directories(dir_);
    options_.fileFrom = dir_ / "in.txt";
    options_.fileTo = dir_ / "out.csv";
    // A second code of 0 means a delimiter of one character: this is ESC alone, while the line
    // delimiter is the pair CR LF.
    options_.inFieldDelimiter = {27, 0};
    options_.inLineDelimiter = {13, 10};
  }
  void TearDown() override {
    // The check stands before the removal because a file still open can make the removal itself
    // fail on Windows, which would hide the cause.
    EXPECT_EQ(files_.open, 0) << "a file was left open";
    fs::remove_all(dir_);
  }
  // Builds a new ConversionRun for each call, so what carries over is in the options, the sinks
  // and the files. The same recorder serves as both sinks and keeps adding to its lists; a test
  // that compares messages after a second run replaces it first.
  RunOutcome Run() { return ConversionRun(files_).Run(options_, sinks_, sinks_); }

  fs::path dir_;
  ConversionOptions options_;
  RecordingSinks sinks_;
  CountingFileSystem files_;
};

// Every field, the last of a line included, is ended by ESC. The literals are split because a hex
// escape takes in all hex digits that follow: "\x1bb" would be one escape and not ESC and a "b".
const std::string kThreeLines =
    "a\x1b"
    "b\x1b\r\nc\x1b"
    "d\x1b\r\ne\x1b"
    "f\x1b\r\n";

TEST_F(ConversionRunTest, ConvertsAndReportsFromZero) {
  WriteAll(options_.fileFrom, kThreeLines);
  EXPECT_EQ(Run(), RunOutcome::Completed);
  EXPECT_EQ(ReadAll(options_.fileTo), "a,b\r\nc,d\r\ne,f\r\n");
  EXPECT_TRUE(sinks_.messages.empty());
  EXPECT_TRUE(sinks_.questions.empty());
  // The figures are set to zero before the first progress, so numbers of an earlier run do not
  // stay on show. Three lines of two fields then end at 3 and 6.
  ASSERT_GE(sinks_.events.size(), 2u);
  EXPECT_EQ(sinks_.events[0], "fields 0");
  EXPECT_EQ(sinks_.events[1], "lines 0");
  EXPECT_EQ(sinks_.lines, 3);
  EXPECT_EQ(sinks_.fields, 6);
  EXPECT_EQ(files_.reads, 1) << "no negative line: the source is read once";
}

// A run whose choices read the source badly says, after what went wrong,
// which choice would read it, from the text the pass read: a hint of its
// kind, with the choices it proposes.
TEST_F(ConversionRunTest, PointsAtTheChoiceThatReadsTheSource) {
  // ESC stands between the fields but not after "42", while the options still expect it after
  // every field. So "42" is text after the last field on all eight lines, which is first reported
  // and then explained by the hint.
  std::string separated;
  for (int i = 0; i < 8; ++i)
    separated += "name " + std::to_string(i) +
                 "\x1b"
                 "city\x1b"
                 "42\r\n";
  WriteAll(options_.fileFrom, separated);
  EXPECT_EQ(Run(), RunOutcome::Completed);
  EXPECT_EQ(sinks_.messages, (std::vector<std::string>{std::string(kTextAfterLastField),
                                                       std::string(kSeparatedHint)}));
  ASSERT_EQ(sinks_.reports.size(), 2U);
  const Notice& separatedHint = sinks_.reports[1].notice;
  EXPECT_EQ(separatedHint.kind, NoticeKind::SeparatedHint);
  ASSERT_TRUE(separatedHint.proposed);
  EXPECT_TRUE(separatedHint.proposed->separated);
  // The proposal is a full set of options: the field delimiter was right and is kept, and the
  // separated reading is what changes.
  EXPECT_EQ(separatedHint.proposed->inFieldDelimiter, options_.inFieldDelimiter);

  // The opposite mistake: the reading is now separated, but the delimiter is still ESC, which this
  // source does not hold. Each line comes out as one field, and the text read so far is enough to
  // find TAB and CR LF.
  std::string tabs;
  for (int i = 0; i < 8; ++i) tabs += "name " + std::to_string(i) + "\tcity\t42\r\n";
  WriteAll(options_.fileFrom, tabs);
  options_.separated = true;
  sinks_ = RecordingSinks();
  EXPECT_EQ(Run(), RunOutcome::Completed);
  EXPECT_EQ(
      sinks_.messages,
      std::vector<std::string>{
          std::string(kOneFieldHint) +
          " 'Find delimiters' proposes: field delimiter TAB (9), line delimiter CR LF (13 10), "
          "fields separated."});
  ASSERT_EQ(sinks_.reports.size(), 1U);
  const Notice& proposal = sinks_.reports[0].notice;
  EXPECT_EQ(proposal.kind, NoticeKind::ChoiceProposal);
  EXPECT_TRUE(proposal.oneFieldPerLine);
  ASSERT_TRUE(proposal.proposed);
  EXPECT_EQ(proposal.proposed->inFieldDelimiter, (DelimiterPair{9, 0}));
  EXPECT_EQ(proposal.proposed->inLineDelimiter, (DelimiterPair{13, 10}));
  EXPECT_TRUE(proposal.proposed->separated);
  // Choices that have nothing to do with the reading, such as the destination, come back as they
  // were, so taking the proposal does not lose them.
  EXPECT_EQ(proposal.proposed->fileTo, options_.fileTo);
}

TEST_F(ConversionRunTest, ChecksComeInOrder) {
  // Most cases also hold a mistake that a later check would catch, such as an empty destination
  // next to a missing source. The one message expected therefore shows which check comes first.
  // Two delimiters left unset are equal and count as a conflict; a name of one blank is not empty,
  // so it is looked up and not found.
  struct Case {
    const char* name;
    DelimiterPair field, line;
    fs::path from, to;
    std::string message;
  };
  const fs::path missing = dir_ / "none.txt";
  WriteAll(dir_ / "in.txt", "x");
  const Case cases[] = {
      {"conflict wins over empty names",
       {13, 10},
       {13, 10},
       "",
       "",
       "Input field and line delimiter must be different. "},
      {"no selection and None conflict",
       {},
       {},
       "",
       "",
       "Input field and line delimiter must be different. "},
      {"both names empty", {27, 0}, {13, 10}, "", "", "No source file selected."},
      {"missing source",
       {27, 0},
       {13, 10},
       missing,
       "",
       "The file " + missing.string() + " does not exist."},
      {"blank source name", {27, 0}, {13, 10}, " ", "", "The file   does not exist."},
      {"folder as source", {27, 0}, {13, 10}, dir_, "", dir_.string() + " is not a file."},
      {"empty destination",
       {27, 0},
       {13, 10},
       dir_ / "in.txt",
       "",
       "No destination file selected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options_.inFieldDelimiter = c.field;
    options_.inLineDelimiter = c.line;
    options_.fileFrom = c.from;
    options_.fileTo = c.to;
    // A recorder of its own for each case, so the list holds the one message of this run.
    RecordingSinks sinks;
    EXPECT_EQ(ConversionRun(files_).Run(options_, sinks, sinks), RunOutcome::Aborted);
    EXPECT_EQ(sinks.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(sinks.events.empty()) << "figures stay as they were";
  }
}

TEST_F(ConversionRunTest, UnreadableSourceStopsBeforeTheDestination) {
  WriteAll(options_.fileFrom, "x");
  files_.refuseRead = true;
  // An empty destination would be refused too. The message about the source shows that opening it
  // comes first.
  options_.fileTo = "";
  EXPECT_EQ(Run(), RunOutcome::Aborted);
  EXPECT_EQ(sinks_.messages, std::vector<std::string>{"Permission denied"});
}

TEST_F(ConversionRunTest, ExistingDestinationKeptOnNo) {
  WriteAll(options_.fileFrom, kThreeLines);
  WriteAll(options_.fileTo, "precious");
  // The answer queued for the question about replacing. With "no", the run ends as Aborted without
  // a message, since the user already knows why.
  sinks_.answers = {false};
  EXPECT_EQ(Run(), RunOutcome::Aborted);
  EXPECT_EQ(sinks_.questions,
            std::vector<std::string>{"Replace existing file " + options_.fileTo.string() + "?"});
  EXPECT_TRUE(sinks_.messages.empty());
  EXPECT_EQ(ReadAll(options_.fileTo), "precious");
  EXPECT_EQ(files_.deletes, 0);
}

// A refusal comes before the question, so it can never cost the old file.
TEST_F(ConversionRunTest, RefusedRemovalTextKeepsTheDestination) {
  WriteAll(options_.fileFrom, kThreeLines);
  // Both with and without an old destination: a refusal must neither create the file nor touch the
  // one there.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    fs::remove(options_.fileTo);
    if (existing) WriteAll(options_.fileTo, "old");
    for (const auto& [columns, lines, message] :
         {std::tuple{"0", "", "Invalid column number (0)"},
          std::tuple{"", "-1,x", "Invalid line number (x)"}}) {
      // One of the two texts is wrong in each round and the other is empty. Columns count from 1,
      // so "0" names none. In "-1,x" the first entry is valid and needs the number of lines, and
      // the second is not valid.
      options_.colToRemove = columns;
      options_.lineToRemove = lines;
      RecordingSinks sinks;
      EXPECT_EQ(ConversionRun(files_).Run(options_, sinks, sinks), RunOutcome::Aborted);
      EXPECT_EQ(sinks.messages, std::vector<std::string>{message});
      EXPECT_TRUE(sinks.questions.empty());
      // The one read is the opening of the source. Counting lines for "-1" would take a second
      // one, so the text must be checked in full before that pass begins.
      EXPECT_EQ(files_.reads, 1) << "the line count ran before the refusal";
      files_.reads = 0;
      EXPECT_EQ(files_.deletes, 0);
      EXPECT_EQ(fs::exists(options_.fileTo), existing);
      // Without a destination ReadAll gives an empty string; the line before tells this from an
      // empty file left behind.
      EXPECT_EQ(ReadAll(options_.fileTo), existing ? "old" : "");
    }
  }
}

TEST_F(ConversionRunTest, SameFileIsRefusedBeforeAnyQuestion) {
  WriteAll(options_.fileFrom, kThreeLines);
  // The folder must exist for the second name below: a system that resolves a path step by step
  // cannot go through "sub/.." otherwise.
  fs::create_directories(dir_ / "sub");
#ifdef _WIN32
  // A symbolic link needs a privilege there; a hard link is another name too.
  fs::create_hard_link(options_.fileFrom, dir_ / "link.txt");
#else
  fs::create_symlink(options_.fileFrom, dir_ / "link.txt");
#endif
  // Three names for one file: the same path, a detour through a folder and a link. Comparing the
  // text of the paths would catch the first alone, and the other two would let the run write over
  // its own source.
  for (const fs::path& to :
       {options_.fileFrom, dir_ / "sub" / ".." / "in.txt", dir_ / "link.txt"}) {
    SCOPED_TRACE(to.string());
    options_.fileTo = to;
    RecordingSinks sinks;
    EXPECT_EQ(ConversionRun(files_).Run(options_, sinks, sinks), RunOutcome::Aborted);
    EXPECT_EQ(sinks.messages,
              std::vector<std::string>{"Source and destination must be different files."});
    EXPECT_TRUE(sinks.questions.empty());
  }
  EXPECT_EQ(files_.deletes, 0);
  EXPECT_EQ(ReadAll(options_.fileFrom), kThreeLines);
}

#ifndef _WIN32
// Replacing through a link replaces the file it leads to, in that file's
// folder, and leaves the link the user made.
TEST_F(ConversionRunTest, ReplacingThroughALinkKeepsTheLink) {
  WriteAll(options_.fileFrom, kThreeLines);
  fs::create_directories(dir_ / "elsewhere");
  const fs::path target = dir_ / "elsewhere" / "real.csv";
  WriteAll(target, "old");
  // The target is relative, so it counts from the folder of the link and not from the current
  // directory of the process.
  fs::create_symlink(fs::path("elsewhere") / "real.csv", options_.fileTo);
  EXPECT_EQ(Run(), RunOutcome::Completed);
  ASSERT_TRUE(fs::is_symlink(options_.fileTo));
  EXPECT_EQ(ReadAll(target), ReadAll(options_.fileTo));
  EXPECT_NE(ReadAll(target), "old");
  // One entry in the folder: the new file has taken the place of the old one and no temporary file
  // is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "elsewhere"), fs::directory_iterator()), 1);
}
#endif

// "a?.txt" and "a*.txt" would both match the two decoys if they were taken as patterns. As a
// source the name must be reported missing, and as a destination it must be a new file of just
// that name.
TEST_F(ConversionRunTest, WildcardNamesAreExactNames) {
  WriteAll(dir_ / "a1.txt", "decoy");
  WriteAll(dir_ / "a2.txt", "decoy");
  options_.fileFrom = dir_ / "a?.txt";
  EXPECT_EQ(Run(), RunOutcome::Aborted);
  EXPECT_EQ(sinks_.messages.at(0), "The file " + options_.fileFrom.string() + " does not exist.");

  WriteAll(dir_ / "in.txt", kThreeLines);
  options_.fileFrom = dir_ / "in.txt";
  options_.fileTo = dir_ / "a*.txt";
  RecordingSinks sinks;
#ifdef _WIN32
  // No Windows name holds a wildcard: the search fails with the system's
  // description, and nothing else is touched.
  EXPECT_EQ(ConversionRun(files_).Run(options_, sinks, sinks), RunOutcome::Aborted);
  EXPECT_EQ(sinks.messages.size(), 1u);
#else
  EXPECT_EQ(ConversionRun(files_).Run(options_, sinks, sinks), RunOutcome::Completed);
  EXPECT_EQ(ReadAll(dir_ / "a*.txt"), "a,b\r\nc,d\r\ne,f\r\n");
#endif
  // No question, because neither decoy counts as an existing destination.
  EXPECT_TRUE(sinks.questions.empty());
  EXPECT_EQ(ReadAll(dir_ / "a1.txt"), "decoy");
  EXPECT_EQ(ReadAll(dir_ / "a2.txt"), "decoy");
}

TEST_F(ConversionRunTest, LimitStopsTheRunButKeepsTheLines) {
  WriteAll(options_.fileFrom, "a\x1b\r\n" + std::string(40000, 'x'));
  EXPECT_EQ(Run(), RunOutcome::Stopped);
  EXPECT_EQ(sinks_.messages, std::vector<std::string>{"Missing field delimiter. Line 2 has a "
                                                      "field longer than 32000 characters. The "
                                                      "CSV holds the 1 line before line 2."});
  EXPECT_EQ(ReadAll(options_.fileTo), "a\r\n");
  EXPECT_EQ(sinks_.lines, 1);
}

TEST_F(ConversionRunTest, EmptySourceCompletes) {
  WriteAll(options_.fileFrom, "");
  EXPECT_EQ(Run(), RunOutcome::Completed);
  EXPECT_TRUE(fs::exists(options_.fileTo));
  // No lines in, no bytes out: the file is created, but without a mark or an empty line.
  EXPECT_EQ(fs::file_size(options_.fileTo), 0u);
  EXPECT_EQ(sinks_.lines, 0);
  EXPECT_EQ(sinks_.fields, 0);
}

TEST_F(ConversionRunTest, LinesFromTheBottom) {
  struct Case {
    const char* lines;
    std::string csv;
    // Two reads mean a pass that counts the lines before the one that converts them; one read
    // means the count was not needed.
    int reads;
  };
  const Case cases[] = {
      {"-1", "a,b\r\nc,d\r\n", 2},
      {"-5..-3", "c,d\r\ne,f\r\n", 2},
      {"-2..3", "a,b\r\n", 2},
      {"-4", "a,b\r\nc,d\r\ne,f\r\n", 2},
      {"F1=-1", "a,b\r\nc,d\r\ne,f\r\n", 1},
  };
  WriteAll(options_.fileFrom, kThreeLines);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    options_.lineToRemove = c.lines;
    files_.reads = 0;
    RecordingSinks sinks;
    // From the second case on, the CSV of the case before is there and the run asks about it.
    sinks.answers = {true};
    EXPECT_EQ(ConversionRun(files_).Run(options_, sinks, sinks), RunOutcome::Completed);
    EXPECT_EQ(ReadAll(options_.fileTo), c.csv);
    EXPECT_EQ(files_.reads, c.reads);
  }
}

TEST_F(ConversionRunTest, MinusOneNamesTheLastWrittenLine) {
  // The pending last line has one empty field and no line delimiter: the
  // main pass completes it, so "-1" names it and not the line before.
  WriteAll(options_.fileFrom, "a\x1b\r\nb\x1b\r\n\x1b");
  options_.lineToRemove = "-1";
  EXPECT_EQ(Run(), RunOutcome::Completed);
  EXPECT_EQ(ReadAll(options_.fileTo), "a\r\nb\r\n");
  options_.lineToRemove = "";
  EXPECT_EQ(Run(), RunOutcome::Completed);
  // A line whose single field is empty is written as two quotes, so that it does not look like a
  // blank line.
  EXPECT_EQ(ReadAll(options_.fileTo), "a\r\nb\r\n\"\"\r\n");
}

}  // namespace
}  // namespace vorbel

namespace vorbel {
namespace {

// The mark FF FE, then the low byte of each unit before the high one: U+00E9 becomes E9 00. A
// character beyond the BMP is already two units here, and each is turned into bytes on its own.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The same with the high byte first, the mark included: U+00E9 becomes 00 E9.
std::string Utf16Be(std::u16string_view text) {
  std::string bytes = "\xFE\xFF";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

// A spreadsheet's "Unicode text": UTF-16 with its mark, tabs, CR LF, names
// beyond ASCII and a character beyond the BMP.
constexpr std::u16string_view kSheet =
    u"Name\tCity\r\nJos\u00e9\tM\u00fcnchen\r\n\U0001F600\tZ\r\n";
// The expected text in UTF-8: the accented letters take two bytes each and the last name four. The
// mark leads it although these tests do not ask for one, since a UTF-16 source brings it along.
const std::string kSheetCsv =
    std::string(kUtf8Mark) + "Name,City\r\nJos\xC3\xA9,M\xC3\xBCnchen\r\n\xF0\x9F\x98\x80,Z\r\n";

class TextRunTest : public ConversionRunTest {
 protected:
  void SetUp() override {
    // Must come first: it creates the folder and sets the ESC delimiters that the lines below
    // replace.
    ConversionRunTest::SetUp();
    options_.inFieldDelimiter = {9, 0};
    options_.inLineDelimiter = {13, 10};
    options_.separated = true;
  }
};

TEST_F(TextRunTest, Utf16SourcesGiveUtf8WithTheMark) {
  // The "-1" case shows that the counting pass decodes the source as well; the filter case shows
  // that rules compare with the decoded text, because the filter is typed in UTF-8. A source of
  // nothing but a mark is still UTF-16 and gives a CSV of nothing but a mark.
  const struct {
    const char* name;
    std::string source;
    const char* lines;
    std::string csv;
  } cases[] = {
      {"UTF-16LE", Utf16Le(kSheet), "", kSheetCsv},
      {"UTF-16BE", Utf16Be(kSheet), "", kSheetCsv},
      {"the last line from the bottom", Utf16Le(kSheet), "-1",
       std::string(kUtf8Mark) + "Name,City\r\nJos\xC3\xA9,M\xC3\xBCnchen\r\n"},
      {"a filter on a character beyond ASCII", Utf16Le(kSheet), "F2=M\xC3\xBCnchen",
       std::string(kUtf8Mark) + "Name,City\r\n\xF0\x9F\x98\x80,Z\r\n"},
      {"only a mark", "\xFF\xFE", "", std::string(kUtf8Mark)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(options_.fileFrom, c.source);
    options_.lineToRemove = c.lines;
    sinks_ = RecordingSinks();
    EXPECT_EQ(Run(), RunOutcome::Completed);
    EXPECT_EQ(ReadAll(options_.fileTo), c.csv);
    EXPECT_TRUE(sinks_.messages.empty());
    // One entry per run, also where "-1" makes the run read the source twice.
    EXPECT_EQ(sinks_.formats,
              std::vector<std::string>{c.source[0] == '\xFE' ? "UTF-16BE" : "UTF-16LE"});
  }
}

TEST_F(TextRunTest, Utf16DefectsAreToldAtTheEnd) {
  std::string source = Utf16Le(u"a\tb\r\n");
  // The length is given because the literal begins with a zero byte, which would otherwise end it.
  // In little-endian order 00 DC is the unit DC00.
  source += std::string("\x00\xDC", 2) + "x";  // a lone low surrogate and an odd byte
  WriteAll(options_.fileFrom, source);
  EXPECT_EQ(Run(), RunOutcome::Completed);
  EXPECT_EQ(ReadAll(options_.fileTo), std::string(kUtf8Mark) + "a,b\r\n\xEF\xBF\xBD\r\n");
  EXPECT_EQ(sinks_.messages,
            (std::vector<std::string>{"Line 2 does not have the 2 fields the other lines have.",
                                      "1 unpaired UTF-16 code unit was replaced by U+FFFD.",
                                      std::string(kOddUtf16Byte)}));
}

// A delimiter code of 128 or more names no character of UTF-8 text.
TEST_F(TextRunTest, HighDelimiterCodeWithUtf16IsRefusedFirst) {
  WriteAll(options_.fileTo, "old");
  // With Auto the encoding is known only from the mark, once the source is open; with Utf16Le it
  // is known from the options. Both must refuse before the question and leave the old CSV alone.
  for (const SourceEncoding encoding : {SourceEncoding::Auto, SourceEncoding::Utf16Le}) {
    SCOPED_TRACE(static_cast<int>(encoding));
    WriteAll(options_.fileFrom, Utf16Le(u"a\u00e9b\r\n"));
    options_.encoding = encoding;
    options_.inFieldDelimiter = {0xE9, 0};
    sinks_ = RecordingSinks();
    EXPECT_EQ(Run(), RunOutcome::Aborted);
    EXPECT_EQ(sinks_.messages, std::vector<std::string>{std::string(kHighCodeWithUtf16)});
    EXPECT_TRUE(sinks_.questions.empty());
    EXPECT_EQ(ReadAll(options_.fileTo), "old");
  }
  // Chosen, it is refused before the source is opened.
  fs::remove(options_.fileFrom);
  // This relies on the loop ending with Utf16Le. The source is gone now, so a run that looked for
  // it first would report a missing file.
  sinks_ = RecordingSinks();
  EXPECT_EQ(Run(), RunOutcome::Aborted);
  EXPECT_EQ(sinks_.messages, std::vector<std::string>{std::string(kHighCodeWithUtf16)});
}

// An export of the ANSI code page: read in it, every rule works on the
// UTF-8 text, filters typed with accented letters included, and the CSV is
// declared UTF-8.
TEST_F(TextRunTest, CodePageSourcesAreReadAsTheirText) {
  WriteAll(options_.fileFrom,
           "Kunde;Betrag\r\nM\xFCller;1,5\r\nStra\xDF"
           "e;2\r\nZo\xEB;3\r\n\xC5se;4\r\n");
  options_.inFieldDelimiter = {59, 0};
  options_.encoding = SourceEncoding::Windows1252;
  options_.lineToRemove =
      "F1=Stra\xC3\x9F"
      "e,F1>=Zo\xC3\xAB";
  EXPECT_EQ(Run(), RunOutcome::Completed);
  // "1,5" was plain text between semicolons, but it holds the comma of the CSV and so needs
  // quotes.
  EXPECT_EQ(ReadAll(options_.fileTo),
            std::string(kUtf8Mark) + "Kunde,Betrag\r\nM\xC3\xBCller,\"1,5\"\r\n");
  EXPECT_TRUE(sinks_.messages.empty());
  EXPECT_EQ(sinks_.formats, std::vector<std::string>{"Windows-1252"});

  // A byte the page leaves undefined is no character: U+FFFD, and told.
  WriteAll(options_.fileFrom, "a\x81;b\x98\r\n");
  options_.lineToRemove = "";
  options_.encoding = SourceEncoding::Windows1250;
  sinks_ = RecordingSinks();
  EXPECT_EQ(Run(), RunOutcome::Completed);
  EXPECT_EQ(ReadAll(options_.fileTo), std::string(kUtf8Mark) + "a\xEF\xBF\xBD,b\xEF\xBF\xBD\r\n");
  EXPECT_EQ(sinks_.messages,
            std::vector<std::string>{
                "2 bytes that Windows-1250 leaves undefined were replaced by U+FFFD."});

  // A code of the upper half is a piece of a character there.
  options_.inFieldDelimiter = {0xFC, 0};
  options_.encoding = SourceEncoding::Windows1252;
  sinks_ = RecordingSinks();
  EXPECT_EQ(Run(), RunOutcome::Aborted);
  EXPECT_EQ(sinks_.messages,
            std::vector<std::string>{
                "A delimiter code above 127 cannot be used with a source read as Windows-1252."});
}

// Without a mark Auto keeps the bytes as they stand, but never writes a CSV
// that claims UTF-8 for bytes that are not, and says when UTF-8 text goes
// to a CSV without the mark a spreadsheet needs.
TEST_F(TextRunTest, AutoSaysWhatTheBytesAreWorthToASpreadsheet) {
  // The byte FC before "l" is not valid UTF-8, while C3 BC is. The first may not go under a mark,
  // so that run is refused; the second is worth a message when the mark is missing. Pure ASCII
  // reads the same either way and needs none.
  const struct {
    const char* name;
    std::string source;
    bool mark;
    RunOutcome outcome;
    std::string csv;
    std::vector<std::string> messages;
  } cases[] = {
      {"the code page with the mark",
       "M\xFCller\t1\r\n",
       true,
       RunOutcome::Aborted,
       "old",
       {std::string(kNotUtf8ForMark)}},
      {"the code page without",
       "M\xFCller\t1\r\n",
       false,
       RunOutcome::Completed,
       "M\xFCller,1\r\n",
       {}},
      {"UTF-8 without the mark",
       "M\xC3\xBCller\t1\r\n",
       false,
       RunOutcome::Completed,
       "M\xC3\xBCller,1\r\n",
       {std::string(kUtf8WithoutMark)}},
      {"UTF-8 with the mark",
       "M\xC3\xBCller\t1\r\n",
       true,
       RunOutcome::Completed,
       std::string(kUtf8Mark) + "M\xC3\xBCller,1\r\n",
       {}},
      {"ASCII", "Miller\t1\r\n", false, RunOutcome::Completed, "Miller,1\r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case: the refused run must leave "old" as it is, and the others must
    // replace it.
    WriteAll(options_.fileTo, "old");
    WriteAll(options_.fileFrom, c.source);
    options_.byteOrderMark = c.mark;
    sinks_ = RecordingSinks();
    EXPECT_EQ(Run(), c.outcome);
    EXPECT_EQ(ReadAll(options_.fileTo), c.csv);
    EXPECT_EQ(sinks_.messages, c.messages);
    if (c.outcome == RunOutcome::Aborted) {
      EXPECT_TRUE(sinks_.questions.empty());
    }
  }
}

// The mark of a UTF-8 source is no part of its first field, and leads the
// CSV whatever is quoted or removed.
TEST_F(TextRunTest, Utf8MarkStandsAheadOfTheCsv) {
  const std::string mark(kUtf8Mark);
  WriteAll(options_.fileFrom, mark + "a\tb\r\nc\td\r\n");
  const struct {
    const char* name;
    SourceEncoding encoding;
    bool force, bom;
    const char* columns;
    const char* lines;
    std::string csv;
  } cases[] = {
      {"forced quotes", SourceEncoding::Auto, true, false, "", "",
       mark + "\"a\",\"b\"\r\n\"c\",\"d\"\r\n"},
      {"column 1 removed", SourceEncoding::Auto, false, false, "1", "", mark + "b\r\nd\r\n"},
      {"line 1 removed", SourceEncoding::Auto, false, false, "", "1", mark + "c,d\r\n"},
      {"a filter on field 1 sees the first line", SourceEncoding::Auto, false, false, "", "F1=a",
       mark + "c,d\r\n"},
      {"bytes keep it in the field", SourceEncoding::Bytes, false, false, "1", "", "b\r\nd\r\n"},
      {"bytes and the mark asked for", SourceEncoding::Bytes, false, true, "", "",
       mark + mark + "a,b\r\nc,d\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options_.encoding = c.encoding;
    options_.forceDQ = c.force;
    options_.byteOrderMark = c.bom;
    options_.colToRemove = c.columns;
    options_.lineToRemove = c.lines;
    EXPECT_EQ(Run(), RunOutcome::Completed);
    EXPECT_EQ(ReadAll(options_.fileTo), c.csv);
  }
}

TEST_F(TextRunTest, OutputFieldDelimiterAndTerminatorQuoteWhatTheyHold) {
  // One field holds a semicolon and the next a comma; the second line has two empty fields.
  WriteAll(options_.fileFrom, "a;b\tc,d\r\n\t\r\n");
  // What needs quotes depends on the delimiters written, not on those read. With a comma "c,d" is
  // quoted, with a semicolon "a;b", with a tab neither, and with a comma between fields and a
  // semicolon after lines both. Two empty fields need no quotes, as their delimiter already shows
  // the line is there.
  const struct {
    char comma;
    const char* terminator;
    std::string csv;
  } cases[] = {
      {',', "\r\n", "a;b,\"c,d\"\r\n,\r\n"},
      {';', "\r\n", "\"a;b\";c,d\r\n;\r\n"},
      {'\t', "\n", "a;b\tc,d\n\t\n"},
      {',', ";", "\"a;b\",\"c,d\";,;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    options_.outFieldDelimiter = c.comma;
    options_.outLineDelimiter = c.terminator;
    EXPECT_EQ(Run(), RunOutcome::Completed);
    EXPECT_EQ(ReadAll(options_.fileTo), c.csv);
  }
  WriteAll(options_.fileTo, "old");
  // Two pairs that no reader could take apart: the same character between fields and after lines,
  // and a line end that holds the quote itself. Both are refused with the old CSV kept.
  for (const auto& [comma, terminator] : {std::pair{';', ";"}, std::pair{',', "\r\""}}) {
    options_.outFieldDelimiter = comma;
    options_.outLineDelimiter = terminator;
    sinks_ = RecordingSinks();
    EXPECT_EQ(Run(), RunOutcome::Aborted);
    EXPECT_EQ(sinks_.messages, std::vector<std::string>{std::string(kCsvDelimitersClash)});
    EXPECT_EQ(ReadAll(options_.fileTo), "old");
  }
}

// The notices of a run whose CSV looks wrong, each with its kind and what
// it proposes; a run that reads the source right shows none.
TEST_F(ConversionRunTest, SaysWhereTheCsvLooksWrong) {
  struct Expected {
    NoticeKind kind;
    // How many lines differ from the rest, the number of the first of them, and the field count
    // the other lines have. They stay 0 for notices that are not about field counts, and the loop
    // checks that too.
    std::int64_t lines = 0, firstLine = 0, usualFields = 0;
  };
  struct Case {
    const char* name;
    std::string source;
    DelimiterPair field, line;
    bool separated, quoted;
    const char* removeLines;
    std::vector<Expected> notices;
  };
  const std::string names = "Name;City\r\n\"Vask; Orrin\";Oslo\r\n\"Tal\";\"Bergen\"\r\n";
  // UTF-16LE built by hand without a mark: the low byte, then a zero, which is right because the
  // text is ASCII. Read as bytes, CR and LF no longer stand next to each other.
  std::string unmarked;
  for (const char16_t unit : std::u16string_view(u"a\tb\r\nc\td\r\n")) {
    unmarked += static_cast<char>(unit);
    unmarked += '\0';
  }
  const Case cases[] = {
      {"quoted fields read without quoted fields",
       names,
       {59, 0},
       {13, 10},
       true,
       false,
       "",
       {{NoticeKind::FieldCountsDiffer, 1, 2, 2}, {NoticeKind::QuotedFieldsUnquoted}}},
      {"the same read with quoted fields", names, {59, 0}, {13, 10}, true, true, "", {}},
      {"ragged lines",
       "a\tb\tc\n1\t2\t3\n4\t5\n6\t7\t8\t9\n7\t8\t9\n",
       {9, 0},
       {10, 0},
       true,
       false,
       "",
       {{NoticeKind::FieldCountsDiffer, 2, 3, 3}}},
      {"the first line is the odd one",
       "title\n1\t2\n3\t4\n5\t6\n",
       {9, 0},
       {10, 0},
       true,
       false,
       "",
       {{NoticeKind::FieldCountsDiffer, 1, 1, 2}}},
      {"a line left out does not count",
       "title\n1\t2\n3\t4\n",
       {9, 0},
       {10, 0},
       true,
       false,
       "1",
       {}},
      {"field counts are a separated reading's",
       "a\tb\t\nc\t\n",
       {9, 0},
       {10, 0},
       false,
       false,
       "",
       {}},
      {"quotes inside the text are no quoting",
       "5\" pipe\tsay \"hi\"\n\"open\tx\n",
       {9, 0},
       {10, 0},
       true,
       false,
       "",
       {}},
      {"UTF-16 without a mark, read as bytes",
       unmarked,
       {9, 0},
       {13, 10},
       true,
       false,
       "",
       {{NoticeKind::Utf16WithoutMark}}},
      {"a source without the field delimiter",
       "a;b\r\n",
       {9, 0},
       {13, 10},
       false,
       false,
       "",
       {{NoticeKind::NothingConverted}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(options_.fileFrom, c.source);
    // Without an old CSV the run has nothing to ask.
    fs::remove(options_.fileTo);
    options_.inFieldDelimiter = c.field;
    options_.inLineDelimiter = c.line;
    options_.separated = c.separated;
    options_.quoted = c.quoted;
    options_.lineToRemove = c.removeLines;
    sinks_ = RecordingSinks();
    EXPECT_EQ(Run(), RunOutcome::Completed);
    std::vector<RunMessage> noticed;
    for (const RunMessage& message : sinks_.reports) {
      // Ordinary messages have no kind; they are left out here, so the cases list just the
      // notices.
      if (message.kind() != NoticeKind::None) noticed.push_back(message);
    }
    // A failed ASSERT leaves the test, which keeps the loop below from indexing past the shorter
    // list.
    ASSERT_EQ(noticed.size(), c.notices.size()) << ::testing::PrintToString(sinks_.messages);
    for (std::size_t i = 0; i < noticed.size(); ++i) {
      const Notice& got = noticed[i].notice;
      EXPECT_EQ(got.kind, c.notices[i].kind);
      EXPECT_EQ(got.lines, c.notices[i].lines);
      EXPECT_EQ(got.firstLine, c.notices[i].firstLine);
      EXPECT_EQ(got.usualFields, c.notices[i].usualFields);
    }
  }
  // What each proposes: the one choice that changes.
  WriteAll(options_.fileFrom, names);
  // The loop leaves the options of its last case behind, so every choice that matters to this run
  // is set again.
  options_.inFieldDelimiter = {59, 0};
  options_.inLineDelimiter = {13, 10};
  options_.separated = true;
  options_.quoted = false;
  options_.lineToRemove.clear();
  fs::remove(options_.fileTo);
  sinks_ = RecordingSinks();
  EXPECT_EQ(Run(), RunOutcome::Completed);
  ASSERT_EQ(sinks_.reports.size(), 2U);
  EXPECT_EQ(sinks_.reports[0].text, "Line 2 does not have the 2 fields the other lines have.");
  ASSERT_TRUE(sinks_.reports[1].notice.proposed);
  EXPECT_TRUE(sinks_.reports[1].notice.proposed->quoted);
  EXPECT_EQ(sinks_.reports[1].notice.proposed->inFieldDelimiter, options_.inFieldDelimiter);

  WriteAll(options_.fileFrom, unmarked);
  fs::remove(options_.fileTo);
  sinks_ = RecordingSinks();
  EXPECT_EQ(Run(), RunOutcome::Completed);
  ASSERT_FALSE(sinks_.reports.empty());
  // The semicolon is still the delimiter although this source has tabs, so the test looks at the
  // last message and does not count them. The reference points into the recorder and is valid
  // until that is replaced below.
  const RunMessage& utf16 = sinks_.reports.back();
  EXPECT_EQ(utf16.kind(), NoticeKind::Utf16WithoutMark);
  ASSERT_TRUE(utf16.notice.proposed);
  EXPECT_EQ(utf16.notice.proposed->encoding, SourceEncoding::Utf16Le);
  // Read as what it is, the source has nothing to say.
  options_.encoding = SourceEncoding::Utf16Le;
  fs::remove(options_.fileTo);
  sinks_ = RecordingSinks();
  EXPECT_EQ(Run(), RunOutcome::Completed);
  EXPECT_TRUE(sinks_.messages.empty()) << ::testing::PrintToString(sinks_.messages);
}

}  // namespace
}  // namespace vorbel
