// The built vorbel-cli run as a separate process in a temporary folder:
// exit status, every line on standard error, nothing on standard output,
// and the files it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "vorbel/cli/native_arguments.h"

#ifdef _WIN32
#include <iostream>
#include <thread>

#include "vorbel/os/windows_api.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vorbel::cli {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// The status stays -1 when the child could not be started or did not end by an ordinary exit. No
// case expects -1, so such a run fails its test instead of passing by chance.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A file of the folder by its name as the command line gives it (UTF-8 on
// Windows).
std::filesystem::path Named(const TempFolder& folder, const std::string& name) {
  return folder.path() / PathFromArgument(name);
}

#ifdef _WIN32

// The first call only measures, the second fills the string. The length is passed explicitly, so
// no closing zero is counted or written. Empty input and bytes that are not valid UTF-8 both
// measure 0 and give an empty string.
std::wstring Wide(std::string_view utf8) {
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), size);
  return wide;
}

// The build names the binary by the host's path; under Wine that is a Unix
// path, which Wine itself turns into a Windows one.
std::wstring BinaryPath() {
  const std::string built = VORBEL_CLI_BINARY;
  // A path that does not begin with a slash is already a Windows one and needs no translation.
  if (!built.starts_with('/')) return Wide(built);
  using DosName = wchar_t*(__cdecl*)(const char*);
  // Only Wine's kernel32 exports this function. It is therefore looked up at run time; linking
  // against it would keep the test from loading on Windows itself.
  const auto proc = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
  if (proc == nullptr) return Wide(built);
  // The detour through void (*)() keeps compilers from warning about a cast between unlike
  // function types.
  wchar_t* name = reinterpret_cast<DosName>(reinterpret_cast<void (*)()>(proc))(built.c_str());
  if (name == nullptr) return Wide(built);
  // The name is copied before its buffer goes back to the process heap, which Wine allocated it
  // from and leaves to the caller to free.
  std::wstring path = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return path;
}

// One argument as the C runtime's command-line parser (CommandLineToArgvW's
// rules) reads it back: quoted when empty or holding blanks or quotes,
// backslashes doubled only where a quote follows them.
std::wstring QuotedArgument(const std::wstring& arg) {
  // Backslashes alone need no quotes: the parser takes them literally unless a quote follows, so
  // .\in.txt passes as it is.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  // Counts the backslashes seen but not yet written. How many must be written is known only once
  // the character behind them is.
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // For a\"b one backslash is pending when the quote comes, so 1 * 2 + 1 = 3 are written before
    // it: two stand for the backslash, the third makes the quote a literal one. Before any other
    // character the pending ones are written singly.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

// Owns one Windows handle and closes it once. Copying is forbidden because two owners would close
// the same handle, which by then may belong to something else.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // For calls that fill in a handle, such as CreatePipe. A handle already held would be
  // overwritten without being closed, so this is for an empty object only.
  HANDLE* out() { return &handle_; }
  // Windows has two marks of failure: CreateFileW returns INVALID_HANDLE_VALUE, while other calls
  // use null. Both count as holding nothing.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Close() {
    if (valid()) ::CloseHandle(handle_);
    // Forgetting the handle lets the destructor run after an early Close without closing it a
    // second time.
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Reads until ReadFile fails or brings nothing, which for a pipe happens when its last writing end
// is closed. The caller must have closed its own copy of that end first, or this waits forever.
std::string ReadAll(HANDLE pipe) {
  std::string bytes;
  char block[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  return bytes;
}

// Runs the binary with `folder` as its working folder, standard input from
// `stdinFile` (NUL when absent), and standard output and error into pipes.
Result RunBinary(const TempFolder& folder, const std::vector<std::string>& args,
                 const std::optional<std::filesystem::path>& stdinFile) {
  Result result;
  // TRUE makes the handles created with these attributes inheritable; the child can use its three
  // standard handles only if it inherits them.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle input(::CreateFileW(stdinFile ? stdinFile->c_str() : L"NUL", GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  Handle outRead, outWrite, errRead, errWrite;
  // CreatePipe makes both ends inheritable, so the reading ends are taken out of inheritance
  // again: they belong to this process alone. The conditions run from left to right, so each
  // handle exists before it is changed.
  if (!input.valid() || !::CreatePipe(outRead.out(), outWrite.out(), &inherited, 0) ||
      !::CreatePipe(errRead.out(), errWrite.out(), &inherited, 0) ||
      !::SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0) ||
      !::SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0)) {
    ADD_FAILURE() << "no pipes for the child: error " << ::GetLastError();
    return result;
  }

  const std::wstring program = BinaryPath();
  // The program's path is quoted by hand, since it may hold blanks and a Windows path cannot hold
  // a quote. The arguments go through QuotedArgument, as they may hold anything.
  std::wstring commandLine = L"\"" + program + L"\"";
  for (const std::string& arg : args) commandLine += L" " + QuotedArgument(Wide(arg));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = outWrite.get();
  startup.hStdError = errWrite.get();
  PROCESS_INFORMATION child{};
  // CreateProcessW may write into the command line, so it gets the string's own changeable buffer.
  // The TRUE lets the child inherit the handles put into startup.
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, folder.path().c_str(), &startup, &child)) {
    ADD_FAILURE() << "could not start the binary: error " << ::GetLastError();
    return result;
  }
  // CreateProcessW hands over two open handles; these owners close both on every way out of the
  // function.
  Handle process(child.hProcess);
  Handle thread(child.hThread);
  // Only the child holds the writing ends now, so the reads end when it does.
  outWrite.Close();
  // Had this process kept its copy of the error pipe's writing end, the reader thread below would
  // never see the end of the pipe and the join would hang.
  errWrite.Close();
  input.Close();
  // The two pipes are emptied at the same time. Reading one to its end first could deadlock: the
  // child would block on the other once that was full, and so never end the first.
  std::thread errReader([&] { result.err = ReadAll(errRead.get()); });
  result.out = ReadAll(outRead.get());
  // The thread writes into result and reads from errRead, so it must be finished before either is
  // used further or goes away.
  errReader.join();

  DWORD exitCode = 0;
  // Both pipes can end shortly before the process does, so its exit code is asked for only after
  // the wait.
  if (::WaitForSingleObject(process.get(), INFINITE) == WAIT_OBJECT_0 &&
      ::GetExitCodeProcess(process.get(), &exitCode)) {
    result.status = static_cast<int>(exitCode);
  }
  return result;
}

#else

// Runs the binary with `folder` as its working folder and `stdinFile` (a
// file, never a terminal; /dev/null when absent) as its standard input.
Result RunBinary(const TempFolder& folder, const std::vector<std::string>& args,
                 const std::optional<std::filesystem::path>& stdinFile) {
  // The null device reads as an empty input, so a program that reads standard input by mistake
  // gets the end at once and does not wait for a terminal.
  const std::filesystem::path inFile = stdinFile.value_or("/dev/null");
  // The captured output lies beside the test folder, not in it, so checks of what the folder holds
  // see only the program's own files. Taking over the folder's name keeps the captures of
  // different folders apart.
  const std::filesystem::path outFile =
      folder.path().parent_path() / (folder.path().filename().string() + ".stdout");
  const std::filesystem::path errFile =
      folder.path().parent_path() / (folder.path().filename().string() + ".stderr");
  std::vector<char*> argv;
  std::string program = VORBEL_CLI_BINARY;
  argv.push_back(program.data());
  // execv wants pointers to changeable characters, which the const args cannot give. The copies
  // must not be resized once argv points into them, and must live until the child has been
  // started.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);

  // Everything that allocates is prepared before the fork, so the child has little left to do but
  // open files and replace itself.
  const pid_t child = fork();
  if (child == 0) {
    // Runs in the child only. It opens the file and puts it in the place of a standard descriptor;
    // the extra descriptor is closed so the program does not inherit it.
    const auto redirect = [](const std::filesystem::path& file, int flags, int target) {
      const int fd = open(file.c_str(), flags, 0644);
      // _exit skips the exit handlers and the buffered output the child has copied from the test
      // process; exit would run and write them a second time. The status 127 is one no case
      // expects, so a failed start shows up as a wrong status.
      if (fd < 0 || dup2(fd, target) < 0) _exit(127);
      close(fd);
    };
    redirect(inFile, O_RDONLY, STDIN_FILENO);
    redirect(outFile, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    redirect(errFile, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    // The folder is changed after the redirections, so relative paths of those files would still
    // be found from the test's own folder. A relative path of the program, however, would now be
    // looked up in the test folder.
    if (chdir(folder.path().c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    // Reached only when execv fails, since on success it does not return. Without this line the
    // child would go on running the tests as a second test process.
    _exit(127);
  }
  Result result;
  int waitStatus = 0;
  // A child ended by a signal has no exit status: WIFEXITED is then false and the status stays -1.
  // The same happens when fork fails and gives -1.
  if (child > 0 && waitpid(child, &waitStatus, 0) == child && WIFEXITED(waitStatus)) {
    result.status = WEXITSTATUS(waitStatus);
  }
  // The files are read after the wait, when the child has written all it will. As they are files
  // and not pipes, the child cannot block on a full one while the test waits for it.
  result.out = ReadBytes(outFile);
  result.err = ReadBytes(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return result;
}
#endif

// Stands behind the message wherever a case expects status 64, the answer to a command line that
// makes no sense in itself.
constexpr char kHint[] = "Try 'vorbel-cli --help' for more information.\n";
// Six fields of one letter, each ended by CR LF. With CR LF as the field delimiter and no -n,
// three go on a line, giving a,b,c and d,e,f; this is where "Fields: 6  Lines: 2" comes from.
constexpr char kSixFields[] = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n";

// One run of the program and all that is expected of it. The tables fill it by position, so a new
// or moved member means changing every case.
struct BinaryCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique within its table.
  std::string name;
  // Handed over one by one without a shell, so blanks, quotes and control codes arrive as they are
  // written here.
  std::vector<std::string> args;
  std::map<std::string, std::string> filesBefore;
  std::optional<std::string> typed;  // standard input as a file; the null device when absent
  // In the tables 0 stands for a finished run, 1 for one that failed on the way, 2 for one refused
  // before converting, 3 for a notice under --strict, 4 for no field delimiter found and 64 for a
  // wrong command line.
  int status;
  // The whole of standard error, compared exactly and not just searched. It is written with bare
  // LF ends; ExpectRun adapts them to the platform.
  std::string err;
  // Only the files named here are looked at, so an empty map checks none. A source can be listed
  // too, to prove the run left it alone.
  std::map<std::string, std::optional<std::string>> filesAfter;  // nullopt: must not exist
};

// Several sources are sized to hit one limit only. In LineLimitNamesItsLine each field has 30000
// characters, below the 32000 of a field, but three of them pass the 64000 of a line. In
// NoticesBeforeTheSummary the first part is 8 bytes and 504 zeros fill it up to 512, so the b
// behind them starts the next block and is converted while "lost" is skipped. The explicit length
// 8 is needed there, because a string built from a plain literal would end at its zero byte.
const std::vector<BinaryCase>& Cases() {
  static const std::vector<BinaryCase> cases = {
      {"Completed",
       {"-f", "crlf", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       0,
       "Fields: 6  Lines: 2\n",
       {{"out.csv", "a,b,c\r\nd,e,f\r\n"}}},
      {"RealTabsLineEndsAndQuotes",
       {"-f", "9", "-l", "LF", "-o", "lf", "in.txt", "out.csv"},
       {{"in.txt", "x\ty\t\n\"q\",z\t\n"}},
       {},
       0,
       "Fields: 3  Lines: 2\n",
       {{"out.csv", "x,y\n\"\"\"q\"\",z\"\n"}}},
      {"TheReadmeExample",
       {"-f", "tab", "-l", "lf", "people.txt", "people.csv"},
       {{"people.txt", "Name\tCity\tAge\t\nOrrin Vask\tNew York\t41\t\nMira Tal\tOslo\t29\t\n"}},
       {},
       0,
       "Fields: 9  Lines: 3\n",
       {{"people.csv", "Name,City,Age\r\nOrrin Vask,New York,41\r\nMira Tal,Oslo,29\r\n"}}},
      {"ControlCodesInAnItemAreShownEscaped",
       {"-f", "crlf", "-c", "a\x1b[2J\x7f\n", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: Invalid column number (a\\x1b[2J\\x7f\\n)\n",
       {{"out.csv", ""}}},
      {"ForcedQuotesAndRemovals",
       {"-q", "-c", "2", "-r", "-1", "--fields-per-line=3", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       0,
       "Fields: 2  Lines: 1\n",
       {{"out.csv", "\"a\",\"c\"\r\n"}}},
      {"EveryFieldALine",
       {"-n", "-2147483648", "-o", "10", "in.txt", "out.csv"},
       {{"in.txt", "a\r\nb\r\n"}},
       {},
       0,
       "Fields: 2  Lines: 2\n",
       {{"out.csv", "a\nb\n"}}},
      {"Quiet",
       {"-f", "crlf", "--quiet", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       0,
       "",
       {}},
      {"NamesBeginningWithADash",
       {"-n", "6", "--", "-in.txt", "-out.csv"},
       {{"-in.txt", kSixFields}},
       {},
       0,
       "Fields: 6  Lines: 1\n",
       {{"-out.csv", "a,b,c,d,e,f\r\n"}}},
      {"AFileNamedDash",
       {"-f", "crlf", "./-", "./-.csv"},
       {{"-", kSixFields}},
       {},
       0,
       "Fields: 6  Lines: 2\n",
       {{"-.csv", "a,b,c\r\nd,e,f\r\n"}}},
      {"StandardInputHasNoBottom",
       {"-r", "-1", "-", "out.csv"},
       {},
       "a\r\nb\r\nc\r\n",
       64,
       std::string(
           "vorbel-cli: lines counted from the bottom need a file as SOURCE: standard input "
           "cannot be read twice\n") +
           kHint,
       {{"out.csv", std::nullopt}}},
      {"EmptySource",
       {"in.txt", "out.csv"},
       {{"in.txt", ""}},
       {},
       0,
       "Fields: 0  Lines: 0\n",
       {{"out.csv", ""}}},
      {"EmptyFieldsWithALineDelimiter",
       {"-f", "59", "-l", "crlf", "in.txt", "out.csv"},
       {{"in.txt", "a;;b;\r\na;;\r\nx\ny;\r\n"}},
       {},
       0,
       "Fields: 6  Lines: 3\n",
       {{"out.csv", "a,,b\r\na,\r\n\"x\ny\"\r\n"}}},
      {"NoticesBeforeTheSummary",
       {"-f", "lf", "-l", "none", "-n", "1", "in.txt", "out.csv"},
       {{"in.txt", std::string("a\n\0lost\n", 8) + std::string(504, '\0') + "b\nc"}},
       {},
       0,
       "vorbel-cli: Bytes after a byte 0 were skipped in 1 block of the source.\n"
       "vorbel-cli: The text after the last field delimiter of the source was not converted.\n"
       "Fields: 2  Lines: 2\n",
       {{"out.csv", "a\r\nb\r\n"}}},
      // --strict: each notice of the end of the source gives status 3.
      {"StrictSkippedBytes",
       {"--strict", "-f", "lf", "-n", "1", "in.txt", "out.csv"},
       {{"in.txt", std::string("a\n\0lost\n", 8) + std::string(504, '\0') + "b\n"}},
       {},
       3,
       "vorbel-cli: Bytes after a byte 0 were skipped in 1 block of the source.\n"
       "Fields: 2  Lines: 2\n",
       {{"out.csv", "a\r\nb\r\n"}}},
      // A run that converted nothing has a status of its own, --strict or not.
      {"StrictNoFieldDelimiter",
       {"--strict", "-f", "9", "in.txt", "out.csv"},
       {{"in.txt", "a;b;c\r\n"}},
       {},
       4,
       "vorbel-cli: The field delimiter was not found in the source. Nothing was converted.\n"
       "Fields: 0  Lines: 0\n",
       {{"out.csv", std::nullopt}}},
      {"StrictTextLeft",
       {"--strict", "-f", "lf", "-n", "1", "in.txt", "out.csv"},
       {{"in.txt", "a\nb"}},
       {},
       3,
       "vorbel-cli: The text after the last field delimiter of the source was not converted.\n"
       "Fields: 1  Lines: 1\n",
       {{"out.csv", "a\r\n"}}},
      {"StrictWithoutANotice",
       {"--strict", "-f", "lf", "-n", "1", "in.txt", "out.csv"},
       {{"in.txt", "a\nb\n"}},
       {},
       0,
       "Fields: 2  Lines: 2\n",
       {{"out.csv", "a\r\nb\r\n"}}},
      {"RepeatedLineTextsAreJoined",
       {"-f", "lf", "-n", "1", "-r", "1", "-r", "3..4", "in.txt", "out.csv"},
       {{"in.txt", "a\nb\nc\nd\ne\n"}},
       {},
       0,
       "Fields: 2  Lines: 2\n",
       {{"out.csv", "b\r\ne\r\n"}}},
      {"RepeatedColumnTextsAreJoined",
       {"-f", "lf", "-n", "3", "-c", "1", "-c", "3", "in.txt", "out.csv"},
       {{"in.txt", "a\nb\nc\nd\ne\nf\n"}},
       {},
       0,
       "Fields: 2  Lines: 2\n",
       {{"out.csv", "b\r\ne\r\n"}}},
      // A run that keeps nothing leaves no file behind, and an old one as it was.
      {"FieldDelimiterNotFound",
       {"-f", "9", "in.txt", "out.csv"},
       {{"in.txt", "a;b;c\r\n"}},
       {},
       4,
       "vorbel-cli: The field delimiter was not found in the source. Nothing was converted.\n"
       "Fields: 0  Lines: 0\n",
       {{"out.csv", std::nullopt}}},
      {"FieldDelimiterNotFoundAfterYes",
       {"-y", "-f", "9", "in.txt", "out.csv"},
       {{"in.txt", "a;b;c\r\n"}, {"out.csv", "old\r\n"}},
       {},
       4,
       "vorbel-cli: The field delimiter was not found in the source. Nothing was converted.\n"
       "vorbel-cli: The destination was left unchanged.\n"
       "Fields: 0  Lines: 0\n",
       {{"out.csv", "old\r\n"}}},
      {"StoppedByMissingFieldDelimiter",
       {"-f", "crlf", "in.txt", "out.csv"},
       {{"in.txt", std::string(40000, 'a')}},
       {},
       1,
       "vorbel-cli: Missing field delimiter. Line 1 has a field longer than 32000 characters.\n"
       "vorbel-cli: The destination was not created.\n"
       "Fields: 0  Lines: 0\n",
       {{"out.csv", std::nullopt}}},
      {"StoppedInTheFirstLineAfterYes",
       {"-y", "-f", "lf", "-n", "1", "in.txt", "out.csv"},
       {{"in.txt", std::string(40000, 'a')}, {"out.csv", "old\r\n"}},
       {},
       1,
       "vorbel-cli: Missing field delimiter. Line 1 has a field longer than 32000 characters.\n"
       "vorbel-cli: The destination was left unchanged.\n"
       "Fields: 0  Lines: 0\n",
       {{"out.csv", "old\r\n"}}},
      {"LineLimitNamesItsLine",
       {"-f", "lf", "-l", "ff", "in.txt", "out.csv"},
       {{"in.txt", "a\n\f" + std::string(30000, 'b') + "\n" + std::string(30000, 'c') + "\n" +
                       std::string(30000, 'd') + "\n"}},
       {},
       1,
       "vorbel-cli: Missing line delimiter. Line 2 is longer than 64000 characters as a CSV "
       "line.\nvorbel-cli: The CSV holds the 1 line before line 2.\nFields: 1  Lines: 1\n",
       {{"out.csv", "a\r\n"}}},
      {"StoppedQuietly",
       {"-f", "crlf", "--quiet", "in.txt", "out.csv"},
       {{"in.txt", std::string(40000, 'a')}},
       {},
       1,
       "vorbel-cli: Missing field delimiter. Line 1 has a field longer than 32000 characters.\n"
       "vorbel-cli: The destination was not created.\n",
       {}},
      {"MissingSource",
       {"in.txt", "out.csv"},
       {},
       {},
       2,
       "vorbel-cli: The file in.txt does not exist.\n",
       {{"out.csv", std::nullopt}}},
      {"BlankSourceName",
       {" ", "out.csv"},
       {},
       {},
       2,
       "vorbel-cli: The file   does not exist.\n",
       {{"out.csv", std::nullopt}}},
      {"EmptySourceName", {"", ""}, {}, {}, 2, "vorbel-cli: No source file selected.\n", {}},
      {"EmptyDestinationName",
       {"-f", "crlf", "in.txt", ""},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: No destination file selected.\n",
       {}},
      {"ConflictingDelimiters",
       {"-f", "cr", "-l", "CR", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: Input field and line delimiter must be different. \n",
       {{"out.csv", std::nullopt}}},
      {"RefusedColumnText",
       {"-f", "crlf", "-c", "1,,3", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: Invalid column number ()\n",
       {{"out.csv", ""}}},
      {"RefusedLineText",
       {"-f", "crlf", "-r", " F1 =x", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: Invalid field filter operator (F1 =x)\n",
       {{"out.csv", ""}}},
      {"QuotesAndBackslashesInAnArgument",
       {"-f", "crlf", "-c", R"(a"b\"c\\ d\)", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       2,
#ifdef _WIN32
       R"(vorbel-cli: Invalid column number (a"b\"c\\ d\))"
#else
       // Shown with every backslash doubled.
       R"(vorbel-cli: Invalid column number (a"b\\"c\\\\ d\\))"
#endif
       "\n",
       {{"out.csv", ""}}},
      {"ExistingDestinationKept",
       {"-f", "crlf", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}, {"out.csv", "old"}},
       {},
       2,
       "vorbel-cli: Replace existing file out.csv? No, the file was kept; --yes replaces it.\n",
       {{"out.csv", "old"}}},
      {"PipedYesIsNoAnswer",
       {"-f", "crlf", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}, {"out.csv", "old"}},
       "y\n",
       2,
       "vorbel-cli: Replace existing file out.csv? No, the file was kept; --yes replaces it.\n",
       {{"out.csv", "old"}}},
      {"ExistingDestinationReplaced",
       {"-f", "crlf", "-y", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}, {"out.csv", "old"}},
       {},
       0,
       "Fields: 6  Lines: 2\n",
       {{"out.csv", "a,b,c\r\nd,e,f\r\n"}}},
      {"SameFile",
       {"-f", "crlf", "-y", "in.txt", "./in.txt"},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: Source and destination must be different files.\n",
       {{"in.txt", kSixFields}}},
      {"UnknownOption",
       {"--bogus", "in.txt", "out.csv"},
       {{"in.txt", kSixFields}},
       {},
       64,
       std::string("vorbel-cli: unknown option --bogus\n") + kHint,
       {{"out.csv", std::nullopt}}},
      {"BadDelimiterCode",
       {"-f", "256", "in.txt", "out.csv"},
       {},
       {},
       64,
       std::string("vorbel-cli: invalid field delimiter: 256\n") + kHint,
       {}},
      {"BadFieldsPerLine",
       {"-n", "3.5", "in.txt", "out.csv"},
       {},
       {},
       64,
       std::string("vorbel-cli: invalid fields per line: 3.5 (a whole number from -2147483648 "
                   "to 2147483647)\n") +
           kHint,
       {}},
      {"MissingDestination",
       {"in.txt"},
       {},
       {},
       64,
       std::string("vorbel-cli: missing DESTINATION\n") + kHint,
       {}},
      {"ExtraFile",
       {"in.txt", "out.csv", "more.csv"},
       {},
       {},
       64,
       std::string("vorbel-cli: unexpected argument more.csv (only SOURCE and DESTINATION are "
                   "taken)\n") +
           kHint,
       {}},
  };
  return cases;
}

// GoogleTest finds this by its name and the argument's namespace and uses it to show the
// parameter. Without it a failure would print the raw bytes of the struct.
void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }

// Names each test after its case, as in Cases/Binary.Runs/Quiet, so that one case can be picked
// with a filter; the default would be a bare number. MissingSource may appear in two tables
// because they belong to different suites.
std::string CaseName(const ::testing::TestParamInfo<BinaryCase>& param) { return param.param.name; }

// Standard output and error are text: Windows ends their lines with CR LF.
std::string PlatformLines(std::string_view text) {
#ifdef _WIN32
  // Puts a CR before each LF, so the expected text must come in with bare LF ends: "a\n" becomes
  // "a\r\n", but a text that already had CR LF would get a second CR.
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
#else
  return std::string(text);
#endif
}

// Carries out one case from start to end: writes its files, runs the program in the folder, then
// compares the status, both outputs and the files left. The checks are EXPECT ones, so one failure
// does not hide the others.
void ExpectRun(const BinaryCase& c, const TempFolder& folder) {
  for (const auto& [name, bytes] : c.filesBefore) WriteBytes(Named(folder, name), bytes);
  // Stays empty for a case without typed input, and RunBinary then takes the null device.
  std::optional<std::filesystem::path> stdinFile;
  if (c.typed) {
    // The input lies beside the folder, so that it is not taken for a file the program made;
    // WindowsNames compares the folder's whole content after this function.
    stdinFile = folder.path().parent_path() / (folder.path().filename().string() + ".stdin");
    WriteBytes(*stdinFile, *c.typed);
  }
  const Result result = RunBinary(folder, c.args, stdinFile);
  // Removed before the checks, since the temporary folder does not take a file beside it along
  // when it goes.
  if (stdinFile) std::filesystem::remove(*stdinFile);

  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, PlatformLines(c.err));
  // Cases with a named destination must leave standard output empty. Runs that write to it have
  // tests of their own, which do not use this function.
  EXPECT_EQ(result.out, "");
  for (const auto& [name, bytes] : c.filesAfter) {
    // An entry with bytes demands exactly that content; one without demands that no such file
    // exists. The name is added to the message because a case can list several files.
    if (bytes) {
      EXPECT_EQ(ReadBytes(Named(folder, name)), *bytes) << name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(Named(folder, name))) << name;
    }
  }
}

// Adds nothing to its base; it only ties the parameter type to a suite name that the table can be
// attached to.
class Binary : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(Binary, Runs) {
  // Each case gets a fresh folder, so an out.csv left by one cannot change what the next one
  // finds.
  TempFolder folder;
  ExpectRun(GetParam(), folder);
}

// ValuesIn copies the cases while the program's globals are still being set up. The table is
// therefore built inside a function on first use, and does not depend on the order in which
// globals are initialised.
INSTANTIATE_TEST_SUITE_P(Cases, Binary, ::testing::ValuesIn(Cases()), CaseName);

// The CSV text goes to standard output byte for byte, CR LF untouched also on
// Windows; the summary stays on standard error.
TEST(BinaryOutput, StandardInputToStandardOutput) {
  TempFolder folder;
  // Beside the folder, because the last check wants the folder empty.
  const std::filesystem::path typed =
      folder.path().parent_path() / (folder.path().filename().string() + ".stdin");
  // The last field of each line has no tab behind it, which is why the run below is given -s. Two
  // lines of two fields make the 4 and 2 of the summary.
  WriteBytes(typed, "Name\tCity\nOrrin\tOslo\n");
  const Result result = RunBinary(folder, {"-f", "tab", "-l", "lf", "-s", "-", "-"}, typed);
  std::filesystem::remove(typed);
  EXPECT_EQ(result.status, 0);
  // Compared without PlatformLines, unlike the summary in the next check: the CR LF here belongs
  // to the CSV and must not become CR CR LF on Windows.
  EXPECT_EQ(result.out, "Name,City\r\nOrrin,Oslo\r\n");
  EXPECT_EQ(result.err, PlatformLines("Fields: 4  Lines: 2\n"));
  // With - for both files, neither the source nor the result may leave anything in the working
  // folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The first try of a new user: no -f or -l, and the habits of other CSV
// tools. Detection says what it used on standard error, refuses to guess,
// and reads standard input once, the sample and the rest behind it.
TEST(BinaryOutput, FirstTry) {
  std::string tsv = "Name\tCity\tAge\n";
  std::string semicolons = "Name;City;Age\r\n";
  // Seven data lines and the header make 8 lines of 3 fields, the 24 fields the cases below
  // expect. The single digit in each keeps the lines different but equally long.
  for (int i = 0; i < 7; ++i) {
    const std::string n = std::to_string(i);
    tsv += "Orrin " + n + "\tOslo\t4" + n + "\n";
    // The name holds a semicolon inside its quotes. Split without regard to quotes, each data line
    // would have four fields and the header three, so the result is right only if the quotes are
    // honoured.
    semicolons += "\"Vask; Orrin " + n + "\";\"Oslo\";4" + n + "\r\n";
  }
  // More than one sample's worth, through standard input.
  std::string big;
  // 5000 lines of 3 fields give the 15000 in the expected summary. If the bytes read as a sample
  // were lost or read twice, the count would differ.
  for (int i = 0; i < 5000; ++i) big += "name " + std::to_string(i) + "\tcity\t" + "x\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string source;  // in.txt, or standard input when the args name "-"
    int status;
    // Only the start is compared, so a case can leave out a figure that may shift, such as the
    // confidence when unsure. An empty text here matches whatever standard error holds.
    std::string errStart;
    // Which of the two it is depends on whether the arguments name out.csv. Standard output is
    // compared whole, the file only by its start.
    std::string out;  // standard output, or the start of out.csv
  };
  // A plain array and not a parameterised suite, because the longer sources are strings built
  // above in this test.
  const Case cases[] = {
      {"a tab-separated file",
       {"in.txt", "out.csv"},
       tsv,
       0,
       "vorbel-cli: using -f tab -l lf -s (detected, confidence 1.00)\nFields: 24  Lines: 8\n",
       "Name,City,Age\r\nOrrin 0,Oslo,40\r\n"},
      {"a quoted semicolon CSV",
       {"in.txt", "out.csv"},
       semicolons,
       0,
       "vorbel-cli: using -f semicolon -l crlf -s --quoted (detected, confidence 1.00)\n",
       "Name,City,Age\r\nVask; Orrin 0,Oslo,40\r\n"},
      {"the delimiter as the character itself",
       {"-f", ";", "-l", "crlf", "-s", "-Q", "in.txt", "out.csv"},
       semicolons,
       0,
       "Fields: 24  Lines: 8\n",
       "Name,City,Age\r\nVask; Orrin 0,Oslo,40\r\n"},
      {"-f auto -l lf keeps separated",
       {"-f", "auto", "-l", "lf", "in.txt", "out.csv"},
       tsv,
       0,
       "vorbel-cli: using -f tab -l lf -s (detected, confidence 1.00)\n",
       "Name,City,Age\r\n"},
      {"the old defaults, given",
       {"-f", "crlf", "in.txt", "out.csv"},
       "a\r\nb\r\nc\r\n",
       0,
       "Fields: 3  Lines: 1\n",
       "a,b,c\r\n"},
      {"an empty source", {"in.txt", "out.csv"}, "", 0, "Fields: 0  Lines: 0\n", ""},
      {"an empty source, a line delimiter given",
       {"-f", "auto", "-l", "crlf", "in.txt", "out.csv"},
       "",
       0,
       "Fields: 0  Lines: 0\n",
       ""},
      {"a missing source is the run's to tell",
       {"-f", "auto", "-l", "crlf", "no.txt", "out.csv"},
       "",
       2,
       "vorbel-cli: The file no.txt does not exist.\n",
       ""},
      {"unsure: no guess",
       {"in.txt", "out.csv"},
       "a\tb\nc\td\n",
       2,
       "vorbel-cli: unsure how to read the source (confidence ",
       ""},
      {"--detect -",
       {"--detect", "-"},
       tsv,
       0,
       "",
       "-f tab -l lf -s\nconfidence 1.00: Field delimiter TAB (9), line delimiter LF (10), fields "
       "separated.\n"},
      {"--preview -",
       {"--preview", "--preview-lines", "2", "-"},
       tsv,
       0,
       "vorbel-cli: using -f tab -l lf -s (detected, confidence 1.00)\n",
       "1  Name     City  Age\n2  Orrin 0  Oslo  40\n"},
      {"standard input read once",
       {"-f", "auto", "-", "out.csv"},
       big,
       0,
       "vorbel-cli: using -f tab -l lf -s (detected, confidence 1.00)\nFields: 15000  Lines: "
       "5000\n",
       "name 0,city,x\r\n"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to each failure inside the loop; the line number alone would be the
    // same for all of them.
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // Looks for an argument that is exactly "-"; options such as -f do not match.
    const bool fromInput =
        std::find(c.args.begin(), c.args.end(), std::string("-")) != c.args.end();
    const std::filesystem::path typed =
        folder.path().parent_path() / (folder.path().filename().string() + ".stdin");
    if (fromInput) {
      WriteBytes(typed, c.source);
    } else {
      // The case of the missing source also gets an in.txt, but its arguments ask for no.txt, so
      // the failure is still the one wanted.
      WriteBytes(folder / "in.txt", c.source);
    }
    const Result result =
        RunBinary(folder, c.args, fromInput ? std::optional(typed) : std::nullopt);
    // Done for every case: removing a file that does not exist only returns false.
    std::filesystem::remove(typed);
    EXPECT_EQ(result.status, c.status) << result.err;
    // The error text is added to the message because a failed comparison of starts would otherwise
    // report just false.
    EXPECT_TRUE(result.err.starts_with(PlatformLines(c.errStart))) << result.err;
    const bool writes =
        std::find(c.args.begin(), c.args.end(), std::string("out.csv")) != c.args.end();
    if (!writes) {
      // What the program prints on standard output here is text for a reader, so its line ends
      // follow the platform, unlike a CSV's.
      EXPECT_EQ(result.out, PlatformLines(c.out));
    } else if (c.status == 0) {
      // The file's bytes are compared as they are, CR LF included. For an empty source the
      // expected start is empty, so the summary is what proves that case.
      EXPECT_TRUE(ReadBytes(folder / "out.csv").starts_with(c.out))
          << ReadBytes(folder / "out.csv");
    } else {
      // A run that refuses to guess, or that finds no source, must not leave even an empty
      // destination behind.
      EXPECT_FALSE(std::filesystem::exists(folder / "out.csv"));
    }
  }
  // --detect gives its proposal when unsure too, and says so in one line.
  TempFolder folder;
  // The same two short lines that make a conversion stop with status 2 above. Asked only for its
  // proposal, the program gives it with status 0 and puts the doubt on standard error.
  WriteBytes(folder / "in.txt", "a\tb\nc\td\n");
  const Result unsure = RunBinary(folder, {"--detect", "in.txt"}, std::nullopt);
  EXPECT_EQ(unsure.status, 0);
  EXPECT_TRUE(unsure.out.starts_with(PlatformLines("-f tab -l lf -s\n"))) << unsure.out;
  EXPECT_TRUE(unsure.err.starts_with("vorbel-cli: unsure: confidence ")) << unsure.err;
  // Counts LF alone, so the check for a single line holds for CR LF ends too.
  EXPECT_EQ(std::count(unsure.err.begin(), unsure.err.end(), '\n'), 1) << unsure.err;
}

TEST(BinaryOutput, OnlyHelpAndVersionWriteToStandardOutput) {
  TempFolder folder;
  // The output is compared whole, version number included, so this test has to change together
  // with the number.
  const Result version = RunBinary(folder, {"--version"}, std::nullopt);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, PlatformLines("vorbel-cli 1.0.4\n"));
  EXPECT_EQ(version.err, "");

  const Result help = RunBinary(folder, {"--help"}, std::nullopt);
  EXPECT_EQ(help.status, 0);
  // Only the usage line is searched for, so the rest of the help can be reworded without touching
  // the test.
  EXPECT_NE(help.out.find(PlatformLines("Usage: vorbel-cli [OPTIONS] SOURCE DESTINATION\n")),
            std::string::npos);
  EXPECT_EQ(help.err, "");
}

#ifndef _WIN32

// Names with control codes reach the file system byte for byte and are
// shown escaped.
const std::vector<BinaryCase>& ControlCodeNameCases() {
  // Windows does not allow control codes in file names, so these cases run elsewhere only. A real
  // backslash is shown doubled to tell it from an escape: back\slash followed by a line feed and
  // .csv is shown as back\\slash\n.csv.
  static const std::vector<BinaryCase> cases = {
      {"ConvertedAsNamed",
       {"-f", "crlf", "-y", "in\nput\x1b[31m.txt", "out\t\r.csv"},
       {{"in\nput\x1b[31m.txt", kSixFields}},
       {},
       0,
       "Fields: 6  Lines: 2\n",
       {{"out\t\r.csv", "a,b,c\r\nd,e,f\r\n"}}},
      {"MissingSource",
       {"no\x1b]0;title\x07\n.txt", "out.csv"},
       {},
       {},
       2,
       "vorbel-cli: The file no\\x1b]0;title\\x07\\n.txt does not exist.\n",
       {{"out.csv", std::nullopt}}},
      {"KeptDestination",
       {"-f", "crlf", "in.txt", "back\\slash\n.csv"},
       {{"in.txt", kSixFields}, {"back\\slash\n.csv", "old"}},
       {},
       2,
       "vorbel-cli: Replace existing file back\\\\slash\\n.csv? No, the file was kept; --yes "
       "replaces it.\n",
       {{"back\\slash\n.csv", "old"}}},
  };
  return cases;
}

// Every failure of the system names its file first, the GNU way.
const std::vector<BinaryCase>& PlatformFailureCases() {
  // Some cases lean on files that Linux provides. /dev/full can be opened but answers each write
  // with "no space left", and /proc/self/mem opens but fails when read from its start, where
  // nothing is mapped. The 14 bytes in the message about the full disk are the two CSV lines of
  // kSixFields, 5 characters and CR LF each, so 7 + 7.
  static const std::vector<BinaryCase> cases = {
      {"DestinationFolderMissing",
       {"-f", "crlf", "in.txt", "no/such/out.csv"},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: Cannot create a new file in no/such: No such file or directory.\n",
       {}},
      {"DestinationIsAFolder",
       {"-f", "crlf", "in.txt", "."},
       {{"in.txt", kSixFields}},
       {},
       2,
       "vorbel-cli: .: Is a directory\n",
       {}},
      {"DestinationDeviceFull",
       {"-f", "crlf", "in.txt", "/dev/full"},
       {{"in.txt", kSixFields}},
       {},
       1,
       "vorbel-cli: /dev/full: No space left on device\n"
       "vorbel-cli: The disk is full: the CSV needed 14 bytes so far.\nFields: 0  Lines: 0\n",
       {}},
      {"SourceThatCannotBeRead",
       {"/proc/self/mem", "out.csv"},
       {},
       {},
       1,
       "vorbel-cli: /proc/self/mem: Input/output error\n"
       "vorbel-cli: The destination was not created.\nFields: 0  Lines: 0\n",
       {{"out.csv", ""}}},
      {"SourceIsAFolder",
       {".", "out.csv"},
       {},
       {},
       2,
       "vorbel-cli: . is not a file.\n",
       {{"out.csv", std::nullopt}}},
  };
  return cases;
}

// A suite of its own, since its table exists only where these system files and messages do.
class PlatformFailures : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(PlatformFailures, NameTheirFile) {
  TempFolder folder;
  // Paths such as /dev/full stand only in the arguments; the files of a case are still written
  // inside the folder.
  ExpectRun(GetParam(), folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatformFailures, ::testing::ValuesIn(PlatformFailureCases()),
                         CaseName);

// Kept apart from the Binary suite so that its case names need not differ from those of the main
// table.
class ControlCodeNames : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(ControlCodeNames, Run) {
  TempFolder folder;
  // The names in the table are the real ones, with the raw control codes, both for writing the
  // source and for finding the result; only the expected messages hold the escaped form.
  ExpectRun(GetParam(), folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlCodeNames, ::testing::ValuesIn(ControlCodeNameCases()),
                         CaseName);

#endif

#ifdef _WIN32

// Names that reach the program only through the wide command line. The
// first fits the usual Western code page, so an 8-bit path would still find
// the file but name it wrongly in messages; the second fits no code page at
// all and holds a character beyond 16 bits.
constexpr char kResume[] = "Résumé – März.txt";
// These literals must be compiled as UTF-8. Wide gives an empty string for bytes that are not, and
// the program would then be run with an empty argument.
constexpr char kOverview[] = "Übersicht – März.csv";
constexpr char kNoCodePage[] = "Ελληνικά Кириллица 漢字 😀.txt";
// Used as a destination, so that creating and replacing a file are tested with such a name and not
// only opening one.
constexpr char kNoCodePageCsv[] = "Ελληνικά Кириллица 漢字 😀.csv";

const std::vector<BinaryCase>& WindowsNameCases() {
  static const std::vector<BinaryCase> cases = {
      {"ConvertedAsNamed",
       {"-f", "crlf", kResume, kOverview},
       {{kResume, kSixFields}},
       {},
       0,
       "Fields: 6  Lines: 2\n",
       {{kResume, kSixFields}, {kOverview, "a,b,c\r\nd,e,f\r\n"}}},
      {"ConvertedAsNamedBeyondEveryCodePage",
       {"-n", "6", kNoCodePage, kNoCodePageCsv},
       {{kNoCodePage, kSixFields}},
       {},
       0,
       "Fields: 6  Lines: 1\n",
       {{kNoCodePage, kSixFields}, {kNoCodePageCsv, "a,b,c,d,e,f\r\n"}}},
      {"MissingSourceNamedInMessage",
       {kResume, kOverview},
       {},
       {},
       2,
       std::string("vorbel-cli: The file ") + kResume + " does not exist.\n",
       {}},
      {"MissingSourceBeyondEveryCodePage",
       {kNoCodePage, kNoCodePageCsv},
       {},
       {},
       2,
       std::string("vorbel-cli: The file ") + kNoCodePage + " does not exist.\n",
       {}},
      {"KeptDestinationNamedInQuestion",
       {"-f", "crlf", kResume, kOverview},
       {{kResume, kSixFields}, {kOverview, "old"}},
       {},
       2,
       std::string("vorbel-cli: Replace existing file ") + kOverview +
           "? No, the file was kept; --yes replaces it.\n",
       {{kResume, kSixFields}, {kOverview, "old"}}},
      {"ReplacedDestinationBeyondEveryCodePage",
       {"-f", "crlf", "--yes", kResume, kNoCodePageCsv},
       {{kResume, kSixFields}, {kNoCodePageCsv, "old"}},
       {},
       0,
       "Fields: 6  Lines: 2\n",
       {{kResume, kSixFields}, {kNoCodePageCsv, "a,b,c\r\nd,e,f\r\n"}}},
      {"SameFileThroughAnotherSpelling",
       {"-f", "crlf", "-y", kResume, std::string(".\\") + kResume},
       {{kResume, kSixFields}},
       {},
       2,
       "vorbel-cli: Source and destination must be different files.\n",
       {{kResume, kSixFields}}},
      {"RefusedItemNamedInMessage",
       {"-f", "crlf", "-c", "Spalte–2", kResume, kOverview},
       {{kResume, kSixFields}},
       {},
       2,
       "vorbel-cli: Invalid column number (Spalte–2)\n",
       {{kResume, kSixFields}}},
  };
  return cases;
}

// u8string gives UTF-8 whatever the code page is, while string() would convert to the code page
// and could not hold these names. The bytes are copied into a plain string so they compare with
// the names in the table.
std::string Utf8Name(const std::filesystem::path& name) {
  const std::u8string text = name.u8string();
  return std::string(text.begin(), text.end());
}

// Each case names every file the folder must hold afterwards; any other
// file is one the program made under a wrong name.
class WindowsNames : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(WindowsNames, ReachTheFileSystemAndMessagesAsTyped) {
  const BinaryCase& c = GetParam();
  TempFolder folder;
  // Checks the content of the listed files first; what follows only compares names.
  ExpectRun(c, folder);
  std::set<std::string> expected;
  // Sets are used because a folder is listed in no particular order. No case of this table has an
  // entry for a file that must not exist, so every name counts as expected.
  for (const auto& [name, bytes] : c.filesAfter) expected.insert(name);
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    found.insert(Utf8Name(entry.path().filename()));
  }
  EXPECT_EQ(found, expected);
}

// The names of the cases are plain ASCII although their files are not, as a test's name has to be.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsNames, ::testing::ValuesIn(WindowsNameCases()), CaseName);

// Returning TRUE tells Windows the event is dealt with, so the default handler, which would end
// the test process, is not reached.
BOOL WINAPI IgnoreConsoleEvent(DWORD /*event*/) { return TRUE; }

// Ctrl-C and Ctrl-Break reach every program of a console. Under Wine the
// test makes a console of its own (it has none that can carry the events),
// shares it with the child and ignores the events itself. The child is held
// while the event is sent, once its destination has grown, so the run is
// surely under way.
TEST(WindowsConsole, CtrlCAndCtrlBreakStopTheRun) {
  ::FreeConsole();
  // A process can have only one console, so the old one is given up first; otherwise this call
  // would fail each time.
  if (!::AllocConsole()) GTEST_SKIP() << "no console to share: error " << ::GetLastError();
  ::SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE);
  constexpr std::string_view kLine = "Orrin Vask\tNew York\t41\t\n";
  // 4 << 20 is 4194304 lines of 24 bytes, 96 MiB in all. The source has to be this large for the
  // run to be still busy when the event arrives.
  constexpr std::size_t kLines = 4 << 20;
  TempFolder folder;
  {
    // Lives in a block of its own, so its 96 MiB are freed before the child is started.
    std::string source;
    source.reserve(kLine.size() * kLines);
    for (std::size_t i = 0; i < kLines; ++i) source += kLine;
    WriteBytes(folder / "in.txt", source);
  }
  // Each event gets a new child, since the one before has ended by then; the source is written
  // once and used by both.
  for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    std::filesystem::remove(folder / "out.csv");
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Lies outside the folder, so that the search for a growing CSV and the check for leftovers do
    // not meet it.
    const std::filesystem::path errFile = folder.path().parent_path() / "vorbel-cli-console.err";
    // A file takes the place of RunBinary's pipes: nobody reads while the test waits for the
    // child, and a full pipe would block it.
    Handle err(::CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::wstring program = BinaryPath();
    // The arguments are fixed and hold no blanks or quotes, so they need no quoting.
    std::wstring commandLine = L"\"" + program + L"\" -f tab -l lf in.txt out.csv";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = err.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION child{};
    // The creation flags are 0, where RunBinary asks for no window: the child has to share this
    // console to receive its events. ASSERT is used because nothing below makes sense without a
    // child.
    ASSERT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                 nullptr, folder.path().c_str(), &startup, &child))
        << ::GetLastError();
    Handle process(child.hProcess);
    Handle thread(child.hThread);
    // The CSV grows beside out.csv until the run puts it in place.
    const auto written = [&] {
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator(folder.path(), ignored)) {
        // The size is asked for as well as the name, since a file just created does not yet show
        // that lines are being converted.
        if (entry.path().filename().native().starts_with(L".out.csv.") &&
            entry.file_size(ignored) > 0) {
          return true;
        }
      }
      return false;
    };
    while (!written() && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) ::Sleep(0);
    ::SuspendThread(thread.get());
    // The 0 addresses every process on the console, the test itself included, which is why it has
    // its own handler in place.
    const bool sent = ::GenerateConsoleCtrlEvent(event, 0) != 0;
    // Kept at once, because the next system call may replace the last error.
    const DWORD sendError = ::GetLastError();
    ::ResumeThread(thread.get());
    // Two minutes at most, so a child that ignores the event fails the test and does not hang it.
    ASSERT_EQ(::WaitForSingleObject(process.get(), 120000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.get(), &exitCode);
    // The file is opened without sharing deletion, so the removal at the end of the loop would
    // fail while this handle is open.
    err.Close();
    // Only a Ctrl-Break that could not be sent is let off; the child has then run to its end, and
    // there is no stop to check. A Ctrl-C that could not be sent fails in the next check.
    if (!sent && event == CTRL_BREAK_EVENT) {
      // Wine 8 carries Ctrl-C only.
      std::cout << "Ctrl-Break could not be sent: error " << sendError << "\n";
      continue;
    }
    EXPECT_TRUE(sent) << sendError;

    // Both events must end the run with the same status.
    EXPECT_EQ(exitCode, 0xC000013A) << event;
    // A stop keeps no part of a CSV, and leaves no new file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.csv")) << event;
    // The partial CSV is written under another name than out.csv, so the check above would not
    // notice one left behind; this looks for it by its extension.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      EXPECT_NE(entry.path().extension(), ".vorbel-new") << event;
    }
    // Searched for and not compared whole, as standard output goes into the same file.
    EXPECT_NE(ReadBytes(errFile).find(PlatformLines(
                  "vorbel-cli: Interrupted.\nvorbel-cli: The destination was not created.\n")),
              std::string::npos)
        << event;
    std::filesystem::remove(errFile);
  }
  ::SetConsoleCtrlHandler(IgnoreConsoleEvent, FALSE);
}

#endif

}  // namespace
}  // namespace vorbel::cli
