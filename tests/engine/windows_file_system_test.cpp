// Windows' own matters, through the real file layer and whole runs: names
// as typed, bytes untranslated, Windows' own error texts, sharing, and the
// many spellings of one file.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"
#include "vorbel/engine/conversion_run.h"
#include "vorbel/engine/file_system.h"
#include "vorbel/os/windows_api.h"

namespace vorbel {
namespace {

namespace fs = std::filesystem;
using testing::RecordingSinks;

// Converts in two calls: the first, with no buffer, returns the number of UTF-16 units, the second
// fills a string of that size. Lengths are passed explicitly, so no terminator is counted.
// "März.txt" is 9 bytes and gives 8 units. Malformed UTF-8 makes the first call return 0, and the
// result is then empty.
std::wstring Wide(std::string_view utf8) {
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), size);
  return wide;
}

// The way back from Wide, with the same two calls. Expected messages are built with it, because
// the engine reports names and texts in UTF-8.
std::string Utf8(std::wstring_view wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
  return utf8;
}

// On Windows native() is already UTF-16, so the name reaches UTF-8 without passing through the
// 8-bit code page that path::string() would use.
std::string Utf8(const fs::path& path) { return Utf8(std::wstring_view(path.native())); }

// What Windows itself says for the error, as the messages must show it.
std::string SystemText(DWORD error) {
  wchar_t text[4096];
  // IGNORE_INSERTS leaves placeholders such as %1 as they stand, which is needed because no
  // arguments are passed. Windows ends these texts with CR LF, which the loop below cuts off. A
  // failed lookup gives length 0 and so an empty string.
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, 4096, nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n')) length -= 1;
  return Utf8(std::wstring_view(text, length));
}

// Wine's ntdll exports wine_get_version and that of Windows does not, so looking up the export
// tells the two apart.
bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Guards the comparisons with literal English sentences: another display language, or Wine with
// message texts of its own, may word the same error differently.
bool EnglishWindows() {
  return !UnderWine() && PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_ENGLISH;
}

// Files are written and read with the plain Windows API, apart from the
// layer under test.
void Put(const fs::path& name, std::string_view bytes) {
  // CREATE_ALWAYS empties a file that exists already, and share mode 0 makes the opening fail
  // while someone else holds the file. The ASSERT macros need a function returning void; on
  // failure they leave Put but not the test that called it.
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(name);
  DWORD written = 0;
  const BOOL ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size());
}

// Returns nullopt when the file cannot be opened, which keeps a missing file distinct from an
// empty one. Full sharing lets it read beside other handles, as long as those permit reading.
std::optional<std::string> Get(const fs::path& name) {
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  // A successful read of 0 bytes marks the end of the file.
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  ::CloseHandle(file);
  return bytes;
}

// True for folders as well as files, since both have attributes.
bool Exists(const fs::path& name) {
  return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Another program's handle on a file, for as long as the object lives.
class Held {
 public:
  // Never creates the file: OPEN_EXISTING fails when it is missing. `access` is what this handle
  // wants, `share` what it lets others do meanwhile. Tests keep a named object to block the
  // engine, or use a temporary with ok() to probe whether an opening is possible at that moment.
  Held(const fs::path& name, DWORD access, DWORD share)
      : handle_(::CreateFileW(name.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Held() {
    if (ok()) ::CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// A 0 as the second byte leaves a delimiter of one byte. With kNone the source has no line
// delimiter, and the number of fields per line decides where a CSV line ends.
constexpr DelimiterPair kEsc{27, 0};
constexpr DelimiterPair kCrLf{13, 10};
constexpr DelimiterPair kNone{0, 0};

// The common setup for a source shaped like kSource. fieldPerLine keeps its default here; tests
// that depend on it set it themselves.
ConversionOptions Options(const fs::path& from, const fs::path& to) {
  ConversionOptions options;
  options.fileFrom = from;
  options.fileTo = to;
  options.inFieldDelimiter = kEsc;
  options.inLineDelimiter = kCrLf;
  options.outLineDelimiter = "\r\n";
  return options;
}

// One line "a,b" in the source's own delimiters.
constexpr std::string_view kSource =
    "a\x1b"
    "b\x1b\r\n";
// The delimiter ends each field, the last one of a line too, so the ESC before CR LF does not open
// an empty third field: a ESC b ESC CR LF becomes "a,b" and not "a,b,".
constexpr std::string_view kConverted = "a,b\r\n";

// Gives each test an empty folder of its own, so a test can compare the whole listing and notice a
// leftover or a wrongly named file.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_GT(length, 0u);
    const fs::path base = fs::path(std::wstring(temp, length));
    // The process id keeps parallel test processes apart, and the attempt number steps past
    // folders left by earlier ones. The space and the ü in the name put a non-ASCII part into
    // every path made by At. An error other than "already exists" ends the setup, as the loop
    // would otherwise never finish.
    for (int attempt = 0;; ++attempt) {
      dir_ = base / Wide("vorbel prüfung " + std::to_string(::GetCurrentProcessId()) + "-" +
                         std::to_string(attempt));
      if (::CreateDirectoryW(dir_.c_str(), nullptr)) break;
      ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
  }

  void TearDown() override {
    std::error_code ignored;
    // Windows refuses to delete a read-only file, and one test leaves such a file behind, so the
    // attributes are reset before the folder is removed.
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_, ignored);
  }

  // Goes through Wide because a path built from a narrow string would be read in the process's
  // code page.
  fs::path At(std::string_view utf8) const { return dir_ / Wide(utf8); }

  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(Utf8(entry.path().filename()));
    }
    // Directory order is unspecified, so the names are sorted. They compare by their UTF-8 bytes,
    // which puts names starting with a dot before those starting with a letter; expected lists
    // must follow that order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Makes a new ConversionRun for each call, so runs share nothing but the files on disk. One
  // sinks object takes both roles, progress and messages, and answers Yes to a question unless the
  // test has queued another answer.
  RunOutcome Run(const ConversionOptions& options, RecordingSinks& sinks) {
    return ConversionRun(files_).Run(options, sinks, sinks);
  }

  FileSystem& files_ = RealFileSystem();
  fs::path dir_;
};

TEST_F(WindowsFiles, NonAsciiNamesAreUsedExactlyAsTyped) {
  // Checks the test's own ground first: the literal must equal the escaped form, or the compiler
  // has read this source in another encoding and the names below would not be the intended ones.
  ASSERT_EQ(Wide("Résumé – März.txt"), L"R\u00e9sum\u00e9 \u2013 M\u00e4rz.txt");
  // Through an 8-bit API the names would become best-fit lookalikes, or
  // question marks where the code page has no such letter.
  Put(At("Resume - Marz.txt"), "decoy");

  // The second name mixes Greek and Cyrillic, which no single-byte Windows code page holds
  // together. The emoji needs two UTF-16 units, a surrogate pair.
  const char* const names[] = {"Résumé – März.txt", "Ελληνικά и кириллица.txt",
                               "Smile \xF0\x9F\x98\x80.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const fs::path source = At(name);
    const fs::path destination = At(std::string(name) + ".csv");
    Put(source, kSource);
    EXPECT_EQ(files_.FindFile(source).state, FindState::Found);
    EXPECT_EQ(files_.FindFile(destination).state, FindState::NotFound);

    RecordingSinks first;
    EXPECT_EQ(Run(Options(source, destination), first), RunOutcome::Completed);
    EXPECT_TRUE(first.messages.empty()) << first.messages.front();
    EXPECT_EQ(Get(destination), std::string(kConverted));

    // The destination exists now, so the second run has to ask, and the question must show the
    // name unharmed. The empty answer queue says Yes.
    RecordingSinks again;
    EXPECT_EQ(Run(Options(source, destination), again), RunOutcome::Completed);
    ASSERT_EQ(again.questions.size(), 1u);
    EXPECT_EQ(again.questions[0], "Replace existing file " + Utf8(destination) + "?");

    EXPECT_EQ(files_.DeleteFile(destination), std::nullopt);
    EXPECT_FALSE(Exists(destination));
    EXPECT_EQ(files_.DeleteFile(source), std::nullopt);
    EXPECT_FALSE(Exists(source));
  }
  // With each pair deleted through the file layer, just the decoy may remain: a lookalike name
  // created on the way would show up here, and one deleted by mistake would be missing.
  EXPECT_EQ(Listing(), std::vector<std::string>{"Resume - Marz.txt"});
  EXPECT_EQ(Get(At("Resume - Marz.txt")), "decoy");

  RecordingSinks missing;
  const fs::path absent = At("Noch nicht – März.txt");
  EXPECT_EQ(Run(Options(absent, At("out.csv")), missing), RunOutcome::Aborted);
  EXPECT_EQ(missing.messages, std::vector<std::string>{"The file " + Utf8(dir_) +
                                                       "\\Noch nicht – März.txt does not exist."});
}

TEST_F(WindowsFiles, BytesPassThroughWithoutLineEndTranslation) {
  struct Case {
    const char* what;
    std::string source;
    DelimiterPair line;
    int fieldsPerLine;
    std::string terminator;
    std::string expected;
  };
  // Each block has 7 bytes and becomes 9, quotes and LF included, so 700 blocks turn 4900 bytes
  // into 6300. As 7 divides no power of two, the blocks do not line up with buffers of such sizes.
  std::string manyBlocks;
  std::string manyExpected;
  for (int i = 0; i < 700; ++i) {
    manyBlocks += "x\r\x1a\n\r\n\x1b";
    manyExpected += "\"x\r\x1a\n\r\n\"\n";
  }
  // Fields holding CR or LF come out in quotes, while a lone Ctrl-Z does not need them. In the
  // first case the line delimiter ends a line after two fields although three are allowed.
  // Literals are split after \x1b where a hex digit follows, since "\x1bb" would be read as one
  // longer escape.
  const Case cases[] = {
      {"CR LF ends the source's lines",
       "a\x1b"
       "b\x1b\r\nc\x1b"
       "d\x1b\r\n",
       kCrLf, 3, "\n", "a,b\nc,d\n"},
      {"line ends and Ctrl-Z inside fields",
       "one\r\ntwo\rthree\nfour\x1a five\x1b\x1a\x1blast\r\n\x1b", kNone, 1, "\r\n",
       "\"one\r\ntwo\rthree\nfour\x1a five\"\r\n\x1a\r\n\"last\r\n\"\r\n"},
      {"LF terminator", "p\x1bq\x1b", kNone, 1, "\n", "p\nq\n"},
      {"CR terminator", "p\x1bq\x1b", kNone, 1, "\r", "p\rq\r"},
      {"LF CR terminator", "p\x1bq\x1b", kNone, 1, "\n\r", "p\n\rq\n\r"},
      {"Ctrl-Z as the last field", "z\x1b\x1a\x1b", kNone, 1, "\r\n", "z\r\n\x1a\r\n"},
      {"many blocks", manyBlocks, kNone, 1, "\n", manyExpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path source = At("in.txt");
    const fs::path destination = At("out.csv");
    // The cases reuse the same two names. Put replaces the source, and the old CSV is deleted so
    // that no case meets a question or passes on the output of the one before.
    Put(source, c.source);
    ::DeleteFileW(destination.c_str());
    ConversionOptions options = Options(source, destination);
    options.inLineDelimiter = c.line;
    options.fieldPerLine = c.fieldsPerLine;
    options.outLineDelimiter = c.terminator;
    RecordingSinks sinks;
    const RunOutcome outcome = Run(options, sinks);
    EXPECT_TRUE(sinks.messages.empty()) << sinks.messages.front();
    EXPECT_EQ(Get(destination), c.expected);
    EXPECT_EQ(Get(source), c.source);
    EXPECT_NE(outcome, RunOutcome::Aborted);
  }
}

TEST_F(WindowsFiles, FailuresShowWindowsOwnText) {
  Put(At("in.txt"), kSource);
  Put(At("locked.txt"), kSource);
  Put(At("read-only.csv"), "old");
  // The attribute is set after the content is written, because a read-only file cannot be opened
  // for writing.
  ASSERT_TRUE(::SetFileAttributesW(At("read-only.csv").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::CreateDirectoryW(At("folder.csv").c_str(), nullptr));
  // Share mode 0 bars every further opening, so the run fails on its source. The handle must stay
  // open until the loop below is done.
  const Held locked(At("locked.txt"), GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_TRUE(locked.ok());

  // `error` gives the expected text in the system's language, `english` the literal wording where
  // that can be compared. `file` and `operation` say which file the report must blame and for
  // which step.
  struct Case {
    const char* what;
    fs::path from;
    fs::path to;
    DWORD error;
    const char* english;
    MessageFile file;
    FileOperation operation;
  };
  const Case cases[] = {
      // The new file beside it cannot be made: the folder is named.
      {"missing folder", At("in.txt"), At("no such folder") / L"out.csv", ERROR_PATH_NOT_FOUND,
       "The system cannot find the path specified.", MessageFile::Destination,
       FileOperation::CreateInFolder},
      {"source in use", At("locked.txt"), At("out.csv"), ERROR_SHARING_VIOLATION,
       "The process cannot access the file because it is being used by another process.",
       MessageFile::Source, FileOperation::Open},
      {"destination is a folder", At("in.txt"), At("folder.csv"), ERROR_ACCESS_DENIED,
       "Access is denied.", MessageFile::Destination, FileOperation::Create},
      {"read-only destination", At("in.txt"), At("read-only.csv"), ERROR_ACCESS_DENIED,
       "Access is denied.", MessageFile::Destination, FileOperation::CheckWrite},
      {"wildcard in the destination", At("in.txt"), At("out*.csv"), ERROR_INVALID_NAME,
       "The filename, directory name, or volume label syntax is incorrect.",
       MessageFile::Destination, FileOperation::Search},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSinks sinks;
    EXPECT_EQ(Run(Options(c.from, c.to), sinks), RunOutcome::Aborted);
    ASSERT_EQ(sinks.messages.size(), 1u);
    const std::string& text = sinks.messages[0];
    EXPECT_EQ(text, SystemText(c.error));
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    if (EnglishWindows()) {
      EXPECT_EQ(text, c.english);
    }
    EXPECT_TRUE(sinks.questions.empty()) << "a question whose Yes cannot be carried out";
    ASSERT_EQ(sinks.reports.size(), 1u);
    EXPECT_EQ(sinks.reports[0].file, c.file);
    EXPECT_EQ(sinks.reports[0].operation, c.operation);
    // A failure to create in a folder is reported under the folder's name: for "no such
    // folder\out.csv" the report names "no such folder", while the other operations name the file
    // itself.
    const fs::path named = c.file == MessageFile::Source ? c.from : c.to;
    EXPECT_EQ(sinks.reports[0].fileName,
              Utf8(c.operation == FileOperation::CreateInFolder ? named.parent_path() : named));
  }
  EXPECT_EQ(Get(At("read-only.csv")), "old");
  EXPECT_FALSE(Exists(At("out.csv")));
}

// The new file could not take the name of a file that another program
// holds open, whatever it lets others do: found before the question.
TEST_F(WindowsFiles, DestinationOpenElsewhereIsRefusedBeforeTheQuestion) {
  Put(At("in.txt"), kSource);
  Put(At("out.csv"), "kept");
  // An editor that lets others read and write the file but not delete it,
  // and a viewer that lets them do anything.
  for (const DWORD share : {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE},
                            DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
    SCOPED_TRACE(share);
    // Lives for one turn of the loop, so the first holder is closed before the second opens. Even
    // the holder that shares deletion must lead to a sharing violation.
    const Held holder(At("out.csv"), GENERIC_READ, share);
    ASSERT_TRUE(holder.ok());
    RecordingSinks sinks;
    EXPECT_EQ(Run(Options(At("in.txt"), At("out.csv")), sinks), RunOutcome::Aborted);
    EXPECT_TRUE(sinks.questions.empty());
    EXPECT_EQ(sinks.messages, std::vector<std::string>{SystemText(ERROR_SHARING_VIOLATION)});
    ASSERT_EQ(sinks.reports.size(), 1u);
    EXPECT_EQ(sinks.reports[0].operation, FileOperation::CheckWrite);
  }
  EXPECT_EQ(Get(At("out.csv")), "kept");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.txt", "out.csv"}));

  // Closed again, it is replaced.
  RecordingSinks sinks;
  EXPECT_EQ(Run(Options(At("in.txt"), At("out.csv")), sinks), RunOutcome::Completed);
  EXPECT_TRUE(sinks.messages.empty()) << sinks.messages.front();
  EXPECT_EQ(Get(At("out.csv")), kConverted);
}

// The CSV is written beside the destination and renamed in one step; a
// name that someone took meanwhile is replaced only when the user agreed.
TEST_F(WindowsFiles, NewFileTakesTheDestinationsNameInOneStep) {
  Put(At("in.txt"), kSource);
  Put(At("out.csv"), "old");
  RecordingSinks sinks;
  EXPECT_EQ(Run(Options(At("in.txt"), At("out.csv")), sinks), RunOutcome::Completed);
  EXPECT_EQ(Get(At("out.csv")), kConverted);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.txt", "out.csv"}));

  // A wrong delimiter converts nothing: the old file stays, nothing is left.
  ConversionOptions wrong = Options(At("in.txt"), At("out.csv"));
  // No tab occurs in the source, so no field is ever completed. The run still counts as Completed,
  // and its last message has to say that the destination was left as it was.
  wrong.inFieldDelimiter = {9, 0};
  sinks = RecordingSinks();
  EXPECT_EQ(Run(wrong, sinks), RunOutcome::Completed);
  EXPECT_TRUE(sinks.messages.back().ends_with(kDestinationUnchanged)) << sinks.messages.back();
  EXPECT_EQ(Get(At("out.csv")), kConverted);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.txt", "out.csv"}));

  // From here the two steps of a run are called by hand, to slip another program's file in between
  // them.
  NewFileResult made = files_.CreateBeside(At("new.csv"), 0666, false);
  ASSERT_TRUE(made.file) << made.error;
  EXPECT_EQ(made.name.parent_path(), dir_);
  // The new file lies in the destination's own folder but under another name, so until PutInPlace
  // nobody sees a half-written new.csv.
  EXPECT_NE(made.name.filename(), fs::path(L"new.csv"));
  EXPECT_EQ(made.file->Write("x", 1).error, std::nullopt);
  EXPECT_EQ(made.file->Close(), std::nullopt);
  // The file is closed and released before PutInPlace, as a new file held open does not share
  // deletion, which a rename needs.
  made.file.reset();
  Put(At("new.csv"), "theirs");
  // A refused PutInPlace must leave both files alone: "theirs" stays, and the made file survives
  // for the second call, which may replace.
  EXPECT_EQ(files_.PutInPlace(made.name, At("new.csv"), false), SystemText(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Get(At("new.csv")), "theirs");
  EXPECT_EQ(files_.PutInPlace(made.name, At("new.csv"), true), std::nullopt);
  EXPECT_EQ(Get(At("new.csv")), "x");
  // Without permission to replace, an existing destination is refused before anything is written,
  // with a different error from that of the late rename above. The listing then shows that the
  // refusal left no file.
  EXPECT_EQ(files_.CreateBeside(At("new.csv"), 0666, false).error, SystemText(ERROR_FILE_EXISTS));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.txt", "new.csv", "out.csv"}));
}

// A killed run leaves its new file; the next run into the same destination
// removes it, unless a run still holds it open as its own (it shares no
// deletion), and leaves every other file alone.
TEST_F(WindowsFiles, AKilledRunsNewFileGoesWithTheNextRun) {
  Put(At("in.txt"), kSource);
  Put(At("out.csv"), "old");
  // The name is a dot, the destination's full name, a varying part and the suffix. The destination
  // inside it ties the leftover to out.csv, so the one for other.csv has to survive both runs.
  const fs::path stray = At(".out.csv.abc123.vorbel-new");
  const fs::path other = At(".other.csv.abc123.vorbel-new");
  Put(stray, "partial");
  Put(other, "theirs");
  {
    // Plays a run that is still writing. The handle does not share deletion, so the cleanup cannot
    // remove the file; the conversion itself must succeed all the same.
    const Held running(stray, GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(running.ok());
    RecordingSinks sinks;
    EXPECT_EQ(Run(Options(At("in.txt"), At("out.csv")), sinks), RunOutcome::Completed);
    EXPECT_TRUE(fs::exists(stray));
  }
  RecordingSinks sinks;
  EXPECT_EQ(Run(Options(At("in.txt"), At("out.csv")), sinks), RunOutcome::Completed);
  EXPECT_EQ(Get(At("out.csv")), kConverted);
  EXPECT_EQ(Listing(),
            (std::vector<std::string>{".other.csv.abc123.vorbel-new", "in.txt", "out.csv"}));
}

// A run that ends early leaves the old file byte for byte, and no new file.
TEST_F(WindowsFiles, AStoppedRunLeavesTheOldFile) {
  std::string source;
  // 20000 copies of 6 bytes make 120000 bytes, enough work for the run to yield twice and then
  // meet the stop request.
  for (int i = 0; i < 20000; ++i) source += std::string(kSource);
  Put(At("in.txt"), source);
  Put(At("out.csv"), "old");
  RecordingSinks sinks;
  sinks.stopAfterYields = 2;
  EXPECT_EQ(Run(Options(At("in.txt"), At("out.csv")), sinks), RunOutcome::Stopped);
  EXPECT_EQ(sinks.messages,
            std::vector<std::string>{"Stopped. " + std::string(kDestinationUnchanged)});
  EXPECT_EQ(Get(At("out.csv")), "old");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.txt", "out.csv"}));
}

TEST_F(WindowsFiles, FilesTheRunHoldsOpenCanBeReadButNotDeletedOrChanged) {
  const fs::path source = At("in.txt");
  const fs::path destination = At("out.csv");
  Put(source, kSource);
  {
    auto reading = files_.OpenRead(source);
    ASSERT_TRUE(reading.file) << reading.error;
    EXPECT_EQ(reading.file->Size(), kSource.size());
    // Sharing is checked in both directions: the newcomer must also allow what the first handle
    // does. The engine's handle reads, so the probe shares reading and succeeds; the next probe
    // wants to write, which the engine does not share.
    EXPECT_TRUE(Held(source, GENERIC_READ, FILE_SHARE_READ).ok());
    EXPECT_FALSE(Held(source, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE).ok());
    EXPECT_FALSE(::DeleteFileW(source.c_str()));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(files_.DeleteFile(source), SystemText(ERROR_SHARING_VIOLATION));

    auto writing = files_.CreateWrite(destination, 0666);
    ASSERT_TRUE(writing.file) << writing.error;
    // This probe has to share writing as well, because the engine's handle writes; without that
    // flag the probe would fail through its own terms.
    EXPECT_TRUE(Held(destination, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE).ok());
    EXPECT_FALSE(::DeleteFileW(destination.c_str()));
    EXPECT_EQ(writing.file->Write("12345\r\n", 7).error, std::nullopt);
    // Truncate must move the write position too. Seven bytes are cut to "123", and the LF then
    // lands at offset 3, giving "123\n"; written at the old position 7 it would leave a gap of
    // zero bytes.
    EXPECT_EQ(writing.file->Truncate(3), std::nullopt);
    EXPECT_EQ(writing.file->Write("\n", 1).error, std::nullopt);
    EXPECT_EQ(writing.file->Close(), std::nullopt);
  }
  EXPECT_EQ(Get(destination), "123\n");
  // Both files are closed at the end of the block, and now the deletions that failed inside it
  // succeed.
  EXPECT_EQ(files_.DeleteFile(source), std::nullopt);
  EXPECT_EQ(files_.DeleteFile(destination), std::nullopt);
  EXPECT_TRUE(Listing().empty());
}

// Wine, like Windows, resolves "." and ".." in the text of a name, so the
// folder named before ".." need not exist.
TEST_F(WindowsFiles, SameFileUnderWindowsSpellings) {
  const fs::path source = At("a.txt");
  Put(source, kSource);
  Put(At("b.txt"), kSource);
  ASSERT_TRUE(::CreateDirectoryW(At("sub").c_str(), nullptr));
  // A hard link is a second name for the same file, which comparing the names as text cannot
  // reveal. b.txt is the reverse: the same bytes, but another file.
  ASSERT_TRUE(::CreateHardLinkW(At("link.txt").c_str(), source.c_str(), nullptr));

  std::wstring forward = source.native();
  std::replace(forward.begin(), forward.end(), L'\\', L'/');
  const std::vector<fs::path> same = {
      dir_ / L"sub" / L".." / L"a.txt",
      dir_ / L"absent" / L".." / L"a.txt",
      dir_ / L"." / L"a.txt",
      forward,
      At("link.txt"),
  };
  for (const fs::path& spelling : same) {
    SCOPED_TRACE(Utf8(spelling));
    EXPECT_TRUE(files_.SameFile(source, spelling));
    RecordingSinks sinks;
    // Writing to any of these spellings would overwrite the source, so the run has to stop before
    // it asks a question or creates a file.
    EXPECT_EQ(Run(Options(source, spelling), sinks), RunOutcome::Aborted);
    EXPECT_EQ(sinks.messages, std::vector<std::string>{std::string(kSameFile)});
    EXPECT_TRUE(sinks.questions.empty());
    EXPECT_EQ(Get(source), std::string(kSource));
  }

  // The near misses: equal content, a name that merely begins the same, a folder, and a name that
  // does not exist.
  for (const fs::path& other : {At("b.txt"), At("a.txt.bak"), At("sub"), At("missing.txt")}) {
    SCOPED_TRACE(Utf8(other));
    EXPECT_FALSE(files_.SameFile(source, other));
  }
}

TEST_F(WindowsFiles, SameFileThroughRelativeNames) {
  const fs::path source = At("a.txt");
  Put(source, kSource);
  wchar_t previous[MAX_PATH + 1];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH + 1, previous), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir_.c_str()));
  RecordingSinks sinks;
  // The working directory belongs to the whole process. Both results are collected first and
  // checked after it is restored, so that a failed check cannot leave it changed; TearDown also
  // could not remove the folder while it is the current one.
  const bool same = files_.SameFile(L"a.txt", source);
  const RunOutcome outcome = Run(Options(L"a.txt", L".\\sub\\..\\a.txt"), sinks);
  ::SetCurrentDirectoryW(previous);
  EXPECT_TRUE(same);
  EXPECT_EQ(outcome, RunOutcome::Aborted);
  EXPECT_EQ(sinks.messages, std::vector<std::string>{std::string(kSameFile)});
}

TEST_F(WindowsFiles, SameFileIgnoresCaseOnCaseInsensitiveVolumes) {
  const fs::path source = At("a.txt");
  Put(source, kSource);
  // Asks the volume itself: when the upper-case name finds the file just written, case does not
  // matter in this folder.
  if (!Exists(At("A.TXT"))) GTEST_SKIP() << "this folder tells names apart by case";
  for (const char* spelling : {"a.TXT", "A.txt", "A.TXT"}) {
    SCOPED_TRACE(spelling);
    EXPECT_TRUE(files_.SameFile(source, At(spelling)));
    RecordingSinks sinks;
    EXPECT_EQ(Run(Options(source, At(spelling)), sinks), RunOutcome::Aborted);
    EXPECT_EQ(sinks.messages, std::vector<std::string>{std::string(kSameFile)});
    EXPECT_TRUE(sinks.questions.empty());
  }
  EXPECT_EQ(Get(source), std::string(kSource));
}

TEST_F(WindowsFiles, NamesAreNeverPatternsAndOnlyFilesCount) {
  Put(At("x1.txt"), kSource);
  Put(At("x2.txt"), kSource);
  ASSERT_TRUE(::CreateDirectoryW(At("folder.txt").c_str(), nullptr));

  EXPECT_EQ(files_.FindFile(At("x1.txt")).state, FindState::Found);
  EXPECT_EQ(files_.FindFile(L"NUL").state, FindState::NotAFile);
  EXPECT_EQ(files_.FindFile(At("folder.txt")).state, FindState::NotAFile);
  // A wildcard makes the name malformed: the search itself fails.
  const FindResult pattern = files_.FindFile(At("x?.txt"));
  // Failed, not NotFound: the state keeps a search that could not be made apart from one that
  // found nothing.
  EXPECT_EQ(pattern.state, FindState::Failed);
  EXPECT_EQ(pattern.error, SystemText(ERROR_INVALID_NAME));
  for (const fs::path& name : {At("x?.txt"), At("*.txt"), At("x*"), At("folder.txt"),
                               At("missing.txt"), At("missing") / L"x1.txt"}) {
    SCOPED_TRACE(Utf8(name));
    EXPECT_NE(files_.FindFile(name).state, FindState::Found);
    // Each deletion must report an error. Read as patterns, "x?.txt", "*.txt" and "x*" would match
    // x1.txt and x2.txt; the listing at the end proves that both survived.
    EXPECT_TRUE(files_.DeleteFile(name).has_value());
  }

  RecordingSinks sinks;
  // For a source the failed search is reported as a file that does not exist, whereas a wildcard
  // in the destination shows Windows' own text.
  EXPECT_EQ(Run(Options(At("*.txt"), At("out.csv")), sinks), RunOutcome::Aborted);
  EXPECT_EQ(sinks.messages,
            std::vector<std::string>{"The file " + Utf8(At("*.txt")) + " does not exist."});
  for (const fs::path& name : {At("folder.txt"), fs::path(L"NUL")}) {
    SCOPED_TRACE(Utf8(name));
    RecordingSinks notAFile;
    EXPECT_EQ(Run(Options(name, At("out.csv")), notAFile), RunOutcome::Aborted);
    EXPECT_EQ(notAFile.messages, std::vector<std::string>{Utf8(name) + " is not a file."});
  }
  EXPECT_EQ(Listing(), (std::vector<std::string>{"folder.txt", "x1.txt", "x2.txt"}));
}

// Passes everything to the real file system, and lets "another program"
// act just before the run creates its destination.
class RacingFileSystem final : public FileSystem {
 public:
  FindResult FindFile(const fs::path& name) override { return real_.FindFile(name); }
  OpenResult<InputFile> OpenRead(const fs::path& name) override { return real_.OpenRead(name); }
  OpenResult<OutputFile> CreateWrite(const fs::path& name, std::uint32_t permissions) override {
    if (beforeCreate) beforeCreate();
    return real_.CreateWrite(name, permissions);
  }
  NewFileResult CreateBeside(const fs::path& destination, std::uint32_t permissions,
                             bool replacing) override {
    // The hook sits in both ways of creating a file, so it strikes whichever one the run chooses.
    if (beforeCreate) beforeCreate();
    return real_.CreateBeside(destination, permissions, replacing);
  }
  std::optional<std::string> PutInPlace(const fs::path& made, const fs::path& destination,
                                        bool replacing) override {
    return real_.PutInPlace(made, destination, replacing);
  }
  std::optional<std::string> CheckWritable(const fs::path& name) override {
    return real_.CheckWritable(name);
  }
  std::optional<std::string> DeleteFile(const fs::path& name) override {
    return real_.DeleteFile(name);
  }
  bool SameFile(const fs::path& a, const fs::path& b) override { return real_.SameFile(a, b); }

  // Left empty, it does nothing and the calls simply pass through.
  std::function<void()> beforeCreate;

 private:
  FileSystem& real_ = RealFileSystem();
};

TEST_F(WindowsFiles, DestinationIsCreatedExclusively) {
  Put(At("in.txt"), kSource);
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    ::DeleteFileW(At("out.csv").c_str());
    if (existing) Put(At("out.csv"), "old");
    RacingFileSystem files;
    // Runs after the run has looked for the destination and asked its question, but before it
    // creates its file, which is the gap where another program can take the name.
    files.beforeCreate = [&] { Put(At("out.csv"), "theirs"); };
    RecordingSinks sinks;
    const RunOutcome outcome =
        ConversionRun(files).Run(Options(At("in.txt"), At("out.csv")), sinks, sinks);
    EXPECT_EQ(sinks.questions.size(), existing ? 1u : 0u);
    if (existing) {
      // The user agreed to replace that name.
      EXPECT_EQ(outcome, RunOutcome::Completed);
      EXPECT_EQ(Get(At("out.csv")), kConverted);
    } else {
      // The name was free when the run looked, so nobody was asked. Without that consent the other
      // program's file must stay, and the run ends with the system's error.
      EXPECT_EQ(outcome, RunOutcome::Aborted);
      EXPECT_EQ(sinks.messages, std::vector<std::string>{SystemText(ERROR_FILE_EXISTS)});
      EXPECT_EQ(Get(At("out.csv")), "theirs");
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"in.txt", "out.csv"}));
  }

  // A device is no file to create: it is written to as it is.
  auto device = files_.CreateWrite(L"NUL", 0666);
  ASSERT_TRUE(device.file) << device.error;
  EXPECT_EQ(device.file->Write("x", 1).error, std::nullopt);
  EXPECT_EQ(device.file->Close(), std::nullopt);
  RecordingSinks sinks;
  // NUL can be opened, yet there is no old file to replace, so no question may appear.
  EXPECT_EQ(Run(Options(At("in.txt"), L"NUL"), sinks), RunOutcome::Completed);
  EXPECT_TRUE(sinks.messages.empty()) << sinks.messages.front();
  EXPECT_TRUE(sinks.questions.empty());
}

TEST_F(WindowsFiles, RefusalsComeBeforeTheOldFileIsDeleted) {
  Put(At("in.txt"), kSource);
  Put(At("out.csv"), "old");
  ConversionOptions options = Options(At("in.txt"), At("out.csv"));
  // "x" is not a line number, so the options themselves are refused. That has to happen before the
  // question, since a Yes would otherwise be given for a run that cannot start.
  options.lineToRemove = "-1,x";
  RecordingSinks sinks;
  EXPECT_EQ(Run(options, sinks), RunOutcome::Aborted);
  EXPECT_EQ(sinks.messages, std::vector<std::string>{"Invalid line number (x)"});
  EXPECT_TRUE(sinks.questions.empty());
  EXPECT_EQ(Get(At("out.csv")), "old");
}

}  // namespace
}  // namespace vorbel

#endif
