// The standard streams as the run's files, on POSIX.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "vorbel/cli/standard_streams.h"
#include "vorbel/os/error_text.h"

namespace vorbel::cli {
namespace {

bool Stopping(const os::StopFlag* stop) { return stop != nullptr && stop->load() != 0; }

// Standard input, or a pipe or device named as the source: read once, as it
// comes.
class StreamInputFile final : public InputFile {
 public:
  StreamInputFile(int fd, bool owned, const os::StopFlag* stop)
      : fd_(fd), owned_(owned), stop_(stop) {
    struct stat info {};
    waits_ = ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode);
  }
  ~StreamInputFile() override {
    if (owned_) ::close(fd_);
  }
  StreamInputFile(const StreamInputFile&) = delete;
  StreamInputFile& operator=(const StreamInputFile&) = delete;

  IoResult Read(char* buffer, std::size_t size) override {
    std::size_t got = 0;
    while (got < size) {
      // A pipe or a terminal may keep the run waiting for input that never
      // comes; a stop request must end that wait, whichever thread the
      // signal reached. What came so far is converted.
      while (waits_ && !Ready()) {
        if (Stopping(stop_)) return got > 0 ? IoResult{got, std::nullopt} : Interrupted(got);
      }
      const ssize_t n = ::read(fd_, buffer + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {got, os::ErrorText(errno)};
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return {got, std::nullopt};
  }

 private:
  // Interrupted, the wait is over too: the caller looks at the stop flag.
  bool Ready() const {
    pollfd input{fd_, POLLIN, 0};
    const int ready = ::poll(&input, 1, 100);
    return ready > 0 || (ready < 0 && errno != EINTR);
  }
  static IoResult Interrupted(std::size_t got) { return {got, os::ErrorText(EINTR)}; }

  int fd_;
  bool owned_;
  const os::StopFlag* stop_;
  bool waits_ = true;
};

// Standard output, or a pipe named as the destination (then owned).
class StandardOutputFile final : public OutputFile {
 public:
  explicit StandardOutputFile(int fd = STDOUT_FILENO, bool owned = false) : fd_(fd), owned_(owned) {
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
      // Appending, every write goes to the end, whatever the offset says.
      const int flags = ::fcntl(fd_, F_GETFL);
      const off_t at =
          flags >= 0 && (flags & O_APPEND) != 0 ? info.st_size : ::lseek(fd_, 0, SEEK_CUR);
      if (at >= 0) start_ = static_cast<std::uint64_t>(at);
    }
  }
  ~StandardOutputFile() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  StandardOutputFile(const StandardOutputFile&) = delete;
  StandardOutputFile& operator=(const StandardOutputFile&) = delete;
  IoResult Write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return {done, os::ErrorText(errno)};
      }
      done += static_cast<std::size_t>(n);
    }
    return {done, std::nullopt};
  }
  // Only a plain file can be cut, and only behind what it held before the
  // run (a shell's >> appends to a file worth keeping).
  std::optional<std::string> Truncate(std::uint64_t size) override {
    if (!start_) return os::ErrorText(ESPIPE);
    const auto end = static_cast<off_t>(*start_ + size);
    if (::ftruncate(fd_, end) != 0 || ::lseek(fd_, end, SEEK_SET) < 0) {
      return os::ErrorText(errno);
    }
    return std::nullopt;
  }
  // Standard output stays open for whoever writes to it after the run; a
  // plain file there is flushed to its disk now, as a close would report.
  std::optional<std::string> Close() override {
    if (start_ && ::fsync(fd_) != 0 && errno != EINVAL) return os::ErrorText(errno);
    if (owned_ && fd_ >= 0) {
      const int fd = std::exchange(fd_, -1);
      if (::close(fd) != 0 && errno != EINTR) return os::ErrorText(errno);
    }
    return std::nullopt;
  }

 private:
  int fd_;
  bool owned_;
  std::optional<std::uint64_t> start_;
};

}  // namespace

std::unique_ptr<InputFile> StandardInput(const os::StopFlag* stop) {
  return std::make_unique<StreamInputFile>(STDIN_FILENO, false, stop);
}

bool IsStreamSource(const std::filesystem::path& name) {
  struct stat info {};
  return !IsStandardStream(name) && name.native().find('\0') == std::string::npos &&
         ::stat(name.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

// A pipe opened by its name waits for a writer; a stop request ends that wait.
OpenResult<InputFile> OpenStream(const std::filesystem::path& name, const os::StopFlag* stop) {
  for (;;) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return {std::make_unique<StreamInputFile>(fd, true, stop), {}};
    if (errno != EINTR || Stopping(stop)) return {nullptr, os::ErrorText(errno)};
  }
}

std::unique_ptr<OutputFile> StandardOutput() { return std::make_unique<StandardOutputFile>(); }

std::optional<OpenResult<OutputFile>> OpenPipeDestination(const std::filesystem::path& name,
                                                          const os::StopFlag* stop) {
  struct stat info {};
  if (name.native().find('\0') != std::string::npos || ::stat(name.c_str(), &info) != 0 ||
      !S_ISFIFO(info.st_mode)) {
    return std::nullopt;
  }
  // Waits for the reader as a pipe source waits for its writer; a stop
  // request (the signal interrupts the open) ends the wait.
  for (;;) {
    if (Stopping(stop)) return OpenResult<OutputFile>{nullptr, os::ErrorText(EINTR)};
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      return OpenResult<OutputFile>{std::make_unique<StandardOutputFile>(fd, true), {}};
    }
    if (errno != EINTR) return OpenResult<OutputFile>{nullptr, os::ErrorText(errno)};
  }
}

}  // namespace vorbel::cli
