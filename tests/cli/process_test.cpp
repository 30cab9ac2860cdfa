// The built vorbel-cli as a process among others: signals, pipes whose
// reader has gone, a file size limit and closed standard descriptors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>
#endif

namespace vorbel::cli {
namespace {

#ifndef _WIN32

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// What the child gets as its descriptors 0, 1 and 2 (-1: closed), and its
// file size limit.
struct Launch {
  std::vector<std::string> args;
  std::array<int, 3> fds{-1, -1, -1};
  std::optional<rlim_t> fileSizeLimit;
};

pid_t Start(const TempFolder& folder, const Launch& launch) {
  std::string program = VORBEL_CLI_BINARY;
  std::vector<std::string> copies = launch.args;
  std::vector<char*> argv{program.data()};
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child != 0) return child;
  // Out of the way of 0, 1 and 2 first, so placing one cannot close another.
  std::array<int, 3> high{-1, -1, -1};
  for (std::size_t i = 0; i < 3; ++i) {
    if (launch.fds[i] >= 0) high[i] = fcntl(launch.fds[i], F_DUPFD, 100);
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (high[static_cast<std::size_t>(fd)] >= 0) {
      dup2(high[static_cast<std::size_t>(fd)], fd);
    } else {
      close(fd);
    }
  }
  // Nothing of the test's own may stay open in the child: a pipe end held
  // there would keep the pipe alive.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  if (launch.fileSizeLimit) {
    const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (chdir(folder.path().c_str()) != 0) _exit(126);
  execv(argv[0], argv.data());
  _exit(127);
}

// Ends a child that hangs, so that a fault shows as a failed test rather
// than as one that never ends.
class Watchdog {
 public:
  explicit Watchdog(pid_t child) : thread_([this, child] { Watch(child); }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  void Watch(pid_t child) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; })) {
      kill(child, SIGKILL);
    }
  }

  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A descriptor the test owns, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reads until `enough` bytes came or the writers are gone.
std::string ReadFrom(int fd, std::size_t enough = std::string::npos) {
  std::string bytes;
  char block[65536];
  while (bytes.size() < enough) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  return bytes;
}

// A pipe, both ends closed on exec: in the child only the standard
// descriptors that Start places hold one.
struct Pipe {
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2: " << errno;
      return;
    }
    reader = Fd(ends[0]);
    writer = Fd(ends[1]);
  }
  // Fills the pipe with `bytes`, which must fit in it.
  void Put(std::string_view bytes) {
    EXPECT_EQ(write(writer.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  Fd reader;
  Fd writer;
};

// A FIFO made in the folder, its reading end opened before the child opens
// its writing end. Until the child's first bytes came, the test holds a
// writing end too, so a read waits for them instead of seeing the end.
class Fifo {
 public:
  explicit Fifo(const std::filesystem::path& name) {
    if (mkfifo(name.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo: " << errno;
    reader_ = Fd(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    fcntl(reader_.get(), F_SETFL, fcntl(reader_.get(), F_GETFL) & ~O_NONBLOCK);
    placeholder_ = Fd(open(name.c_str(), O_WRONLY | O_CLOEXEC));
  }
  // The first `bytes` the child wrote.
  std::string ReadStart(std::size_t bytes) {
    std::string start = ReadFrom(reader_.get(), bytes);
    placeholder_.Close();
    return start;
  }
  std::string ReadRest() { return ReadFrom(reader_.get()); }
  void CloseReader() { reader_.Close(); }

 private:
  Fd reader_;
  Fd placeholder_;
};

Fd OpenFile(const std::filesystem::path& file, int flags) {
  return Fd(open(file.c_str(), flags | O_CLOEXEC, 0644));
}

// Many short tab-separated lines, each field ended by a tab, and what they
// become; a conversion of them takes many blocks.
constexpr std::string_view kSourceLine = "Orrin Vask\tNew York\t41\t\n";
constexpr std::string_view kCsvLine = "Orrin Vask,New York,41\r\n";
const std::vector<std::string> kTabArgs = {"-f", "tab", "-l", "lf", "in.txt", "out.csv"};

std::string Repeated(std::string_view line, std::size_t count) {
  std::string text;
  text.reserve(line.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += line;
  return text;
}

// True when `csv` is a run of whole converted lines.
bool WholeLines(const std::string& csv) {
  if (csv.size() % kCsvLine.size() != 0) return false;
  for (std::size_t at = 0; at < csv.size(); at += kCsvLine.size()) {
    if (csv.compare(at, kCsvLine.size(), kCsvLine) != 0) return false;
  }
  return true;
}

class Process : public ::testing::Test {
 protected:
  std::filesystem::path Err() const {
    return folder_.path().parent_path() / (folder_.path().filename().string() + ".stderr");
  }
  // Standard input from the null device, standard error to a file.
  Launch Default(std::vector<std::string> args) {
    errFile_ = OpenFile(Err(), O_WRONLY | O_CREAT | O_TRUNC);
    nullIn_ = OpenFile("/dev/null", O_RDONLY);
    nullOut_ = OpenFile("/dev/null", O_WRONLY);
    Launch launch;
    launch.args = std::move(args);
    launch.fds = {nullIn_.get(), nullOut_.get(), errFile_.get()};
    return launch;
  }
  std::string ErrText() {
    errFile_.Close();
    const std::string text = ReadBytes(Err());
    std::filesystem::remove(Err());
    return text;
  }

  TempFolder folder_;
  Fd errFile_;
  Fd nullIn_;
  Fd nullOut_;
};

// The destination is a FIFO the test reads, so the run is surely under way
// (blocked on a full pipe) when the signal comes.
TEST_F(Process, StopSignalsKeepWholeLinesAndEndWithTheSignal) {
  constexpr std::size_t kLines = 400000;
  WriteBytes(folder_ / "in.txt", Repeated(kSourceLine, kLines));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    std::filesystem::remove(folder_ / "out.csv");
    Fifo fifo(folder_ / "out.csv");
    const pid_t child = Start(folder_, Default(kTabArgs));
    const Watchdog watchdog(child);
    std::string csv = fifo.ReadStart(1 << 16);
    kill(child, signal);
    csv += fifo.ReadRest();
    const int status = WaitFor(child);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    EXPECT_TRUE(WholeLines(csv)) << signal;
    EXPECT_LT(csv.size(), kLines * kCsvLine.size()) << signal;
    EXPECT_NE(ErrText().find("vorbel-cli: Interrupted.\n"), std::string::npos) << signal;
  }
}

// The files in the folder, by name.
std::vector<std::string> Names(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A sparse source of a terabyte: counting its lines from the bottom would
// take a minute, so an interrupt that waited for the count would show.
TEST_F(Process, AnInterruptDuringTheLineCountKeepsTheOldFileAndEndsAtOnce) {
  {
    const Fd source = OpenFile(folder_ / "in.txt", O_WRONLY | O_CREAT | O_TRUNC);
    if (ftruncate(source.get(), off_t{1} << 40) != 0) GTEST_SKIP() << "no room for a sparse file";
  }
  WriteBytes(folder_ / "out.csv", "old\r\n");
  const pid_t child =
      Start(folder_, Default({"-y", "-f", "tab", "-l", "lf", "-r", "-1", "in.txt", "out.csv"}));
  const Watchdog watchdog(child);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto sent = std::chrono::steady_clock::now();
  kill(child, SIGINT);
  const int status = WaitFor(child);
  const auto took = std::chrono::steady_clock::now() - sent;

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_LT(took, std::chrono::seconds(5)) << "the count ran on";
  EXPECT_EQ(ReadBytes(folder_ / "out.csv"), "old\r\n");
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"in.txt", "out.csv"}));
  EXPECT_EQ(ErrText(),
            "vorbel-cli: Interrupted.\nvorbel-cli: The destination was left unchanged.\n");
}

// A run killed in the middle of its pass (or a power cut) leaves the old
// destination whole beside a new file that never took its name. The source
// is a FIFO the test writes, so the run is surely under way.
TEST_F(Process, AKilledRunLeavesTheOldDestinationWhole) {
  ASSERT_EQ(mkfifo((folder_ / "in.fifo").c_str(), 0600), 0);
  const std::string old = Repeated(kCsvLine, 3) + "old, torn";
  WriteBytes(folder_ / "out.csv", old);
  const pid_t child =
      Start(folder_, Default({"-y", "-f", "tab", "-l", "lf", "in.fifo", "out.csv"}));
  const Watchdog watchdog(child);
  Fd writer(open((folder_ / "in.fifo").c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_GE(writer.get(), 0);
  const std::string lines = Repeated(kSourceLine, 50000);  // over a megabyte
  ASSERT_EQ(write(writer.get(), lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  // Until the new file holds some of it.
  const auto written = [&] {
    for (const std::string& name : Names(folder_)) {
      if (name.starts_with(".out.csv.") && std::filesystem::file_size(folder_ / name) > 0) {
        return true;
      }
    }
    return false;
  };
  while (!written()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(child, SIGKILL);
  const int status = WaitFor(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(ReadBytes(folder_ / "out.csv"), old);
  const std::vector<std::string> names = Names(folder_);
  ASSERT_EQ(names.size(), 3U);
  EXPECT_TRUE(names[0].starts_with(".out.csv.") && names[0].ends_with(".vorbel-new")) << names[0];

  // The next run into the same destination takes the stray file away.
  WriteBytes(folder_ / "in.txt", Repeated(kSourceLine, 10));
  const int next =
      WaitFor(Start(folder_, Default({"-y", "-f", "tab", "-l", "lf", "in.txt", "out.csv"})));
  EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
  EXPECT_EQ(ReadBytes(folder_ / "out.csv"), Repeated(kCsvLine, 10));
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"in.fifo", "in.txt", "out.csv"}));
}

// Ctrl-C or kill while the main pass runs onto an existing CSV: the CSV
// stays byte for byte, no new file is left, and the run says so before it
// ends by the signal.
TEST_F(Process, StopSignalsLeaveAnExistingCsvAsItWas) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(folder_ / "in.fifo");
    ASSERT_EQ(mkfifo((folder_ / "in.fifo").c_str(), 0600), 0);
    const std::string old = Repeated(kCsvLine, 3);
    WriteBytes(folder_ / "out.csv", old);
    const pid_t child =
        Start(folder_, Default({"-y", "-f", "tab", "-l", "lf", "in.fifo", "out.csv"}));
    const Watchdog watchdog(child);
    Fd writer(open((folder_ / "in.fifo").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_GE(writer.get(), 0);
    const std::string lines = Repeated(kSourceLine, 50000);
    ASSERT_EQ(write(writer.get(), lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    const auto written = [&] {
      for (const std::string& name : Names(folder_)) {
        if (name.starts_with(".out.csv.") && std::filesystem::file_size(folder_ / name) > 0) {
          return true;
        }
      }
      return false;
    };
    while (!written()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child, signal);
    const int status = WaitFor(child);
    writer.Close();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(ReadBytes(folder_ / "out.csv"), old);
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"in.fifo", "out.csv"}));
    const std::string err = ErrText();
    EXPECT_TRUE(
        err.starts_with("vorbel-cli: Interrupted.\n"
                        "vorbel-cli: The destination was left unchanged.\nFields: "))
        << err;
  }
}

// Streams are written where they stand: /dev/stdout of a shell's >> appends
// run after run, a FIFO destination waits for its reader, and standard input
// that is the destination's file is refused before anything is touched.
TEST_F(Process, StreamsAreWrittenWhereTheyStand) {
  WriteBytes(folder_ / "in.txt", Repeated(kSourceLine, 10));
  WriteBytes(folder_ / "all.csv", "earlier\n");
  for (int run = 0; run < 2; ++run) {
    const Fd appending = OpenFile(folder_ / "all.csv", O_WRONLY | O_APPEND);
    Launch launch = Default({"-f", "tab", "-l", "lf", "in.txt", "/dev/stdout"});
    launch.fds[1] = appending.get();
    const int status = WaitFor(Start(folder_, launch));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ErrText(), "Fields: 30  Lines: 10\n");
  }
  EXPECT_EQ(ReadBytes(folder_ / "all.csv"), "earlier\n" + Repeated(kCsvLine, 20));

  ASSERT_EQ(mkfifo((folder_ / "out.fifo").c_str(), 0600), 0);
  const pid_t child = Start(folder_, Default({"-f", "tab", "-l", "lf", "in.txt", "out.fifo"}));
  const Watchdog watchdog(child);
  // The run is waiting in the open by now, or comes to it: either way it
  // waits for this reader.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Fd reader = OpenFile(folder_ / "out.fifo", O_RDONLY);
  const std::string csv = ReadFrom(reader.get());
  int status = WaitFor(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(csv, Repeated(kCsvLine, 10));
  EXPECT_EQ(ErrText(), "Fields: 30  Lines: 10\n");

  const Fd input = OpenFile(folder_ / "in.txt", O_RDONLY);
  Launch launch = Default({"-y", "-s", "-f", "semicolon", "-l", "lf", "-", "in.txt"});
  launch.fds[0] = input.get();
  status = WaitFor(Start(folder_, launch));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(ErrText(), "vorbel-cli: Source and destination must be different files.\n");
  EXPECT_EQ(ReadBytes(folder_ / "in.txt"), Repeated(kSourceLine, 10));
}

TEST_F(Process, ASecondSignalEndsTheCleanupAtOnce) {
  WriteBytes(folder_ / "in.txt", Repeated(kSourceLine, 400000));
  Fifo fifo(folder_ / "out.csv");
  const pid_t child = Start(folder_, Default(kTabArgs));
  const Watchdog watchdog(child);
  fifo.ReadStart(1 << 16);
  // Nothing more is read: the first signal's cleanup waits on the full pipe.
  kill(child, SIGINT);
  kill(child, SIGTERM);
  const int status = WaitFor(child);
  EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM))
      << status;
}

TEST_F(Process, AFifoWhoseReaderQuitsIsAWriteFailure) {
  WriteBytes(folder_ / "in.txt", Repeated(kSourceLine, 400000));
  Fifo fifo(folder_ / "out.csv");
  const pid_t child = Start(folder_, Default(kTabArgs));
  const Watchdog watchdog(child);
  fifo.ReadStart(1 << 16);
  fifo.CloseReader();
  const int status = WaitFor(child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = ErrText();
  EXPECT_TRUE(err.starts_with("vorbel-cli: out.csv: Broken pipe\nFields: ")) << err;
}

TEST_F(Process, StandardErrorWithoutAReaderLeavesTheConversionWhole) {
  WriteBytes(folder_ / "in.txt", Repeated(kSourceLine, 1000));
  Pipe err;
  err.reader.Close();
  Launch launch = Default(kTabArgs);
  launch.fds[2] = err.writer.get();
  const int status = WaitFor(Start(folder_, launch));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(folder_ / "out.csv"), Repeated(kCsvLine, 1000));
}

// Past the file size limit: a file destination is not made at all, while a
// shell's redirection keeps the whole lines that fitted.
TEST_F(Process, TheFileSizeLimitIsAWriteFailure) {
  constexpr rlim_t kLimit = 600000;
  WriteBytes(folder_ / "in.txt", Repeated(kSourceLine, 100000));
  Launch launch = Default(kTabArgs);
  launch.fileSizeLimit = kLimit;
  int status = WaitFor(Start(folder_, launch));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Names(folder_), std::vector<std::string>{"in.txt"});
  std::string err = ErrText();
  EXPECT_TRUE(
      err.starts_with("vorbel-cli: out.csv: File too large\n"
                      "vorbel-cli: The destination was not created.\nFields: "))
      << err;

  const Fd out = OpenFile(folder_ / "out.csv", O_WRONLY | O_CREAT | O_TRUNC);
  launch = Default({"-f", "tab", "-l", "lf", "in.txt", "-"});
  launch.fds[1] = out.get();
  launch.fileSizeLimit = kLimit;
  status = WaitFor(Start(folder_, launch));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string csv = ReadBytes(folder_ / "out.csv");
  EXPECT_TRUE(WholeLines(csv));
  EXPECT_GT(csv.size(), 0U);
  EXPECT_LE(csv.size(), kLimit);
  err = ErrText();
  EXPECT_TRUE(err.starts_with("vorbel-cli: standard output: File too large\nFields: ")) << err;
}

// A closed descriptor must not be taken by a file the run opens: the
// warning would land in the CSV file or a source would be written to.
TEST_F(Process, ClosedStandardDescriptorsLeaveTheFilesClean) {
  const std::string source = "a\r\nb\r\nc\r\n" + std::string(40000, 'x');
  const std::vector<std::array<bool, 3>> closings = {
      {false, false, true}, {true, false, true}, {false, true, false}, {true, true, true}};
  for (const auto& closed : closings) {
    WriteBytes(folder_ / "in.txt", source);
    std::filesystem::remove(folder_ / "out.csv");
    Launch launch = Default({"-f", "crlf", "in.txt", "out.csv"});
    for (std::size_t i = 0; i < 3; ++i) {
      if (closed[i]) launch.fds[i] = -1;
    }
    const int status = WaitFor(Start(folder_, launch));
    const std::string what =
        std::to_string(closed[0]) + std::to_string(closed[1]) + std::to_string(closed[2]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << what << ": " << status;
    EXPECT_EQ(ReadBytes(folder_ / "out.csv"), "a,b,c\r\n") << what;
    EXPECT_EQ(ReadBytes(folder_ / "in.txt"), source) << what;
    const std::string err = ErrText();
    if (!closed[2]) {
      EXPECT_EQ(err,
                "vorbel-cli: Missing field delimiter. Line 2 has a field longer than 32000 "
                "characters.\nvorbel-cli: The CSV holds the 1 line before line 2.\n"
                "Fields: 3  Lines: 1\n")
          << what;
    }
  }
}

// A closed standard stream keeps its number taken, yet "-" and --help find
// it closed, as they would without the run: nothing goes to the null device
// with status 0.
TEST_F(Process, AClosedStandardStreamIsNoneToReadOrWrite) {
  WriteBytes(folder_ / "in.txt", Repeated(kSourceLine, 10));
  struct Case {
    std::vector<std::string> args;
    int closed;
    int exitStatus;
    std::string errStart;
  };
  const Case cases[] = {
      {{"--help"}, 1, 1, "vorbel-cli: standard output: Bad file descriptor\n"},
      {{"--version"}, 1, 1, "vorbel-cli: standard output: Bad file descriptor\n"},
      {{"-f", "tab", "-l", "lf", "in.txt", "-"},
       1,
       1,
       "vorbel-cli: standard output: Bad file descriptor\nFields: 0  Lines: 0\n"},
      {{"-f", "tab", "-l", "lf", "-", "out.csv"},
       0,
       1,
       "vorbel-cli: standard input: Bad file descriptor\n"
       "vorbel-cli: The destination was not created.\nFields: 0  Lines: 0\n"},
  };
  for (const Case& c : cases) {
    Launch launch = Default(c.args);
    launch.fds[static_cast<std::size_t>(c.closed)] = -1;
    const int status = WaitFor(Start(folder_, launch));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitStatus)
        << c.args.front() << ": " << status;
    EXPECT_EQ(ErrText(), c.errStart) << c.args.back();
  }
}

// The example of the documentation, through real pipes; standard input in
// UTF-16 is read by the mark in its first bytes.
TEST_F(Process, PipesInAndOut) {
  std::string wide = "\xFF\xFE";
  for (const char c : std::string_view("Name\tCity\nOrrin\tOslo\n")) wide += {c, '\0'};
  const std::pair<std::string, std::string> cases[] = {
      {"Name\tCity\nOrrin\tOslo\n", "Name,City\r\nOrrin,Oslo\r\n"},
      {wide, "\xEF\xBB\xBFName,City\r\nOrrin,Oslo\r\n"}};
  for (const auto& [source, want] : cases) {
    Pipe in;
    Pipe out;
    in.Put(source);
    in.writer.Close();
    Launch launch = Default({"-f", "tab", "-l", "lf", "-s", "-", "-"});
    launch.fds[0] = in.reader.get();
    launch.fds[1] = out.writer.get();
    const pid_t child = Start(folder_, launch);
    const Watchdog watchdog(child);
    out.writer.Close();
    const std::string csv = ReadFrom(out.reader.get());
    const int status = WaitFor(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(csv, want);
    EXPECT_EQ(ErrText(), "Fields: 4  Lines: 2\n");
  }
}

// As `vorbel-cli ... - | head -c 10`.
TEST_F(Process, StandardOutputWhoseReaderQuitsIsAWriteFailure) {
  WriteBytes(folder_ / "in.txt", Repeated(kSourceLine, 400000));
  Pipe out;
  Launch launch = Default({"-f", "tab", "-l", "lf", "in.txt", "-"});
  launch.fds[1] = out.writer.get();
  const pid_t child = Start(folder_, launch);
  const Watchdog watchdog(child);
  out.writer.Close();
  const std::string head = ReadFrom(out.reader.get(), 10);
  out.reader.Close();
  const int status = WaitFor(child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(head.substr(0, 10), "Orrin Vask");
  const std::string err = ErrText();
  EXPECT_TRUE(err.starts_with("vorbel-cli: standard output: Broken pipe\n")) << err;
}

// As `in.txt - >> in.txt`, and `- - < in.txt >> in.txt`, where the run
// would read its own output until the disk is full.
TEST_F(Process, StandardOutputThatIsTheSourceIsRefused) {
  const std::string source = Repeated(kSourceLine, 100);
  for (const char* name : {"in.txt", "-"}) {
    WriteBytes(folder_ / "in.txt", source);
    Fd same = OpenFile(folder_ / "in.txt", O_WRONLY | O_APPEND);
    Fd reading = OpenFile(folder_ / "in.txt", O_RDONLY);
    Launch launch = Default({"-f", "tab", "-l", "lf", name, "-"});
    launch.fds[0] = reading.get();
    launch.fds[1] = same.get();
    const int status = WaitFor(Start(folder_, launch));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << name << ": " << status;
    EXPECT_EQ(ErrText(), "vorbel-cli: Source and destination must be different files.\n") << name;
    EXPECT_EQ(ReadBytes(folder_ / "in.txt"), source) << name;
  }
}

// A failed write cuts back only what this run appended (`>> out.csv`).
TEST_F(Process, AppendedStandardOutputKeepsWhatItHeld) {
  WriteBytes(folder_ / "in.txt", Repeated(kSourceLine, 100000));
  WriteBytes(folder_ / "out.csv", "kept\n");
  Fd appended = OpenFile(folder_ / "out.csv", O_WRONLY | O_APPEND);
  Launch launch = Default({"-f", "tab", "-l", "lf", "in.txt", "-"});
  launch.fds[1] = appended.get();
  launch.fileSizeLimit = 600000;
  const int status = WaitFor(Start(folder_, launch));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string csv = ReadBytes(folder_ / "out.csv");
  ASSERT_TRUE(csv.starts_with("kept\n")) << csv.substr(0, 20);
  EXPECT_TRUE(WholeLines(csv.substr(5)));
  EXPECT_GT(csv.size(), 5U);
}

// Standard input that is a pipe still open: the run waits for more, and a
// signal must end that wait.
TEST_F(Process, ASignalEndsTheWaitForStandardInput) {
  Pipe in;
  Pipe out;
  in.Put(Repeated(kSourceLine, 1000));
  Launch launch = Default({"-f", "tab", "-l", "lf", "-", "-"});
  launch.fds[0] = in.reader.get();
  launch.fds[1] = out.writer.get();
  const pid_t child = Start(folder_, launch);
  const Watchdog watchdog(child);
  out.writer.Close();
  // Once the pipe is empty, the child has read it all and waits for more.
  int waiting = 1;
  while (ioctl(in.reader.get(), FIONREAD, &waiting) == 0 && waiting > 0) usleep(1000);
  kill(child, SIGINT);
  const std::string csv = ReadFrom(out.reader.get());
  const int status = WaitFor(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(WholeLines(csv));
  EXPECT_NE(ErrText().find("vorbel-cli: Interrupted.\n"), std::string::npos);
}

TEST_F(Process, HelpAndVersionReportAFullStandardOutput) {
  for (const char* option : {"--help", "--version"}) {
    Fd full = OpenFile("/dev/full", O_WRONLY);
    Launch launch = Default({option});
    launch.fds[1] = full.get();
    const int status = WaitFor(Start(folder_, launch));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << option << ": " << status;
    EXPECT_EQ(ErrText(), "vorbel-cli: standard output: No space left on device\n") << option;
  }
}

#endif

}  // namespace
}  // namespace vorbel::cli
