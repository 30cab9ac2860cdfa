// The POSIX side of the file layer.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "vorbel/file_system.h"
#include "vorbel/os/error_text.h"
#include "vorbel/os/file_identity.h"

namespace vorbel {
namespace {

std::string Describe(int error) { return os::ErrorText(error); }

// Every system call would cut such a name at its byte 0 and so reach another
// file than the one named.
bool HoldsNul(const std::filesystem::path& name) {
  return name.native().find('\0') != std::string::npos;
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, std::optional<std::uint64_t> size, std::optional<FileIdentity> identity,
                 std::optional<std::uint32_t> permissions)
      : fd_(fd), size_(size), identity_(identity), permissions_(permissions) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  IoResult Read(char* buffer, std::size_t size) override {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd_, buffer + got, size - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return {got, Describe(errno)};
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return {got, std::nullopt};
  }

  bool HasPositionedReads() const override { return size_.has_value(); }
  IoResult ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd_, buffer + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return {got, Describe(errno)};
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return {got, std::nullopt};
  }

  std::optional<std::uint64_t> Size() const override { return size_; }
  std::optional<FileIdentity> Identity() const override { return identity_; }
  std::optional<std::uint32_t> Permissions() const override { return permissions_; }

  std::optional<std::int64_t> ModifiedTime() const override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  }

 private:
  int fd_;
  std::optional<std::uint64_t> size_;
  std::optional<FileIdentity> identity_;
  std::optional<std::uint32_t> permissions_;
};

// The pages of a deleted file, given back on a thread of their own: freeing
// a large file's pages takes about a third as long as copying it, and the
// conversion that replaces it need not wait for that. The file's name is
// gone already; the last descriptor held open to it is what goes.
class SpaceRelease {
 public:
  explicit SpaceRelease(int fd) {
    try {
      thread_ = std::thread([fd] { ::close(fd); });
    } catch (const std::system_error&) {
      ::close(fd);
    }
  }
  ~SpaceRelease() { Wait(); }
  SpaceRelease(const SpaceRelease&) = delete;
  SpaceRelease& operator=(const SpaceRelease&) = delete;

  // Until the space is back.
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

class PosixOutputFile final : public OutputFile {
 public:
  // `release`: the space of the file this one replaces, still being given
  // back, or null.
  PosixOutputFile(int fd, std::unique_ptr<SpaceRelease> release)
      : fd_(fd), release_(std::move(release)) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  IoResult Write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        if ((errno == ENOSPC || errno == EDQUOT) && release_) {
          // The space the old file held would have been there, had it been
          // given back before the first write.
          release_.reset();
          continue;
        }
        return {done, Describe(errno)};
      }
      done += static_cast<std::size_t>(n);
    }
    return {done, std::nullopt};
  }

  std::optional<std::string> Truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
        ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
      return Describe(errno);
    }
    return std::nullopt;
  }

  std::optional<std::string> Close() override {
    const int fd = fd_;
    fd_ = -1;
    const int closed = fd >= 0 ? ::close(fd) : 0;
    const int error = errno;
    release_.reset();
    if (closed != 0 && error != EINTR) return Describe(error);
    return std::nullopt;
  }

 private:
  int fd_;
  std::unique_ptr<SpaceRelease> release_;
};

// Opening a pipe or a device must never hang the run; the flag is cleared
// again once the file is open.
int OpenNonBlocking(const std::filesystem::path& name, int flags, mode_t mode = 0) {
  if (HoldsNul(name)) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const int current = ::fcntl(fd, F_GETFL);
    if (current >= 0) ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
  }
  return fd;
}

// A name that exists although the exclusive creation wanted it free: a
// device or a pipe is a stream to write to, not a file to replace, so it is
// opened as it is; anything else is someone's file and is left alone.
int OpenExistingStream(const std::filesystem::path& name) {
  struct stat info {};
  // A symbolic link to nowhere: never followed, or the run would create
  // a file wherever it points.
  if (::stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
    errno = EEXIST;
    return -1;
  }
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  const int fd = OpenNonBlocking(name, O_WRONLY);
  if (fd < 0) return -1;
  // The name may reach a plain file by now.
  if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

// Below this many bytes of storage a file's pages go faster than a thread
// starts.
constexpr std::int64_t kReleaseAside = 8 << 20;

// A descriptor to the plain file of this name that holds its pages past the
// deletion of its name, when giving them back is worth a thread: only the
// file's last name, a large file, and one that may be opened at all.
int HoldForRelease(const std::filesystem::path& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      static_cast<std::int64_t>(info.st_blocks) * 512 < kReleaseAside) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class PosixFileSystem final : public FileSystem {
 public:
  FindResult FindFile(const std::filesystem::path& name) override {
    if (HoldsNul(name)) return {FindState::Failed, Describe(EINVAL)};
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
      return {S_ISREG(info.st_mode) ? FindState::Found : FindState::NotAFile, {}};
    }
    if (errno == ENOENT || errno == ENOTDIR) return {FindState::NotFound, {}};
    return {FindState::Failed, Describe(errno)};
  }

  OpenResult<InputFile> OpenRead(const std::filesystem::path& name) override {
    const int fd = OpenNonBlocking(name, O_RDONLY);
    if (fd < 0) return {nullptr, Describe(errno)};
    struct stat info {};
    std::optional<std::uint64_t> size;
    std::optional<FileIdentity> identity;
    std::optional<std::uint32_t> permissions;
    if (::fstat(fd, &info) == 0) {
      permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
      identity = os::IdentityOfDescriptor(fd);
      if (S_ISREG(info.st_mode)) {
        size = static_cast<std::uint64_t>(info.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
      }
    }
    return {std::make_unique<PosixInputFile>(fd, size, identity, permissions), {}};
  }

  OpenResult<OutputFile> CreateWrite(const std::filesystem::path& name,
                                     std::uint32_t permissions) override {
    std::unique_ptr<SpaceRelease> release = TakeRelease();
    int fd =
        OpenNonBlocking(name, O_WRONLY | O_CREAT | O_EXCL, static_cast<mode_t>(permissions & 0666));
    if (fd < 0 && errno == EEXIST) fd = OpenExistingStream(name);
    if (fd < 0) return {nullptr, Describe(errno)};
    return {std::make_unique<PosixOutputFile>(fd, std::move(release)), {}};
  }

  std::optional<std::string> CheckWritable(const std::filesystem::path& name) override {
    if (HoldsNul(name)) return Describe(EINVAL);
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return Describe(errno);
    // The superuser may write any file, so the access test alone would let
    // a file that its owner made read-only be replaced after all.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Describe(EACCES);
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return Describe(errno);
    return std::nullopt;
  }

  // A large file's space is given back on a thread of its own, which the
  // file that CreateWrite opens next waits for when the disk is full and
  // when it closes (or CreateWrite itself, when it opens none).
  std::optional<std::string> DeleteFile(const std::filesystem::path& name) override {
    if (HoldsNul(name)) return Describe(EINVAL);
    const int held = HoldForRelease(name);
    if (::unlink(name.c_str()) != 0) {
      const int error = errno;
      if (held >= 0) ::close(held);
      return Describe(error);
    }
    if (held >= 0) {
      auto release = std::make_unique<SpaceRelease>(held);
      const std::lock_guard lock(mutex_);
      release_ = std::move(release);  // waits for one left from before
    }
    return std::nullopt;
  }

  bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) override {
    return os::SameFile(a, b);
  }

 private:
  std::unique_ptr<SpaceRelease> TakeRelease() {
    const std::lock_guard lock(mutex_);
    return std::move(release_);
  }

  std::mutex mutex_;
  std::unique_ptr<SpaceRelease> release_;  // from DeleteFile, for the next CreateWrite
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace vorbel
