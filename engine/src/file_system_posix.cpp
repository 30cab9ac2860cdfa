// The POSIX side of the file layer.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "vorbel/engine/file_system.h"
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

  std::optional<std::int64_t> ChangeTime() const override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  }

 private:
  int fd_;
  std::optional<std::uint64_t> size_;
  std::optional<FileIdentity> identity_;
  std::optional<std::uint32_t> permissions_;
};

class PosixOutputFile final : public OutputFile {
 public:
  // `base`: where this run's bytes start in a plain file that was there
  // before (a descriptor that a shell opened with >>), so a cut after a
  // torn write never reaches what it held before.
  explicit PosixOutputFile(int fd, std::uint64_t base = 0) : fd_(fd), base_(base) {}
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
        if (errno == ENOSPC || errno == EDQUOT) diskFullAt_ = written_ + (size - done);
        return {done, Describe(errno)};
      }
      done += static_cast<std::size_t>(n);
      written_ += static_cast<std::uint64_t>(n);
    }
    return {done, std::nullopt};
  }

  std::optional<std::string> Truncate(std::uint64_t size) override {
    const auto end = static_cast<off_t>(base_ + size);
    if (::ftruncate(fd_, end) != 0 || ::lseek(fd_, end, SEEK_SET) < 0) return Describe(errno);
    written_ = size;
    return std::nullopt;
  }

  std::optional<std::string> Flush() override {
    int result;
    do {
      result = ::fdatasync(fd_);
    } while (result != 0 && errno == EINTR);
    // A file system that keeps nothing to flush may say so.
    if (result != 0 && errno != EINVAL && errno != ENOTSUP) return Describe(errno);
    return std::nullopt;
  }

  std::optional<std::string> Close() override {
    const int fd = fd_;
    fd_ = -1;
    const int closed = fd >= 0 ? ::close(fd) : 0;
    const int error = errno;
    if (closed != 0 && error != EINTR) return Describe(error);
    return std::nullopt;
  }

  std::optional<std::uint64_t> DiskFullAt() const override { return diskFullAt_; }

 private:
  int fd_;
  std::uint64_t base_;
  std::uint64_t written_ = 0;
  std::optional<std::uint64_t> diskFullAt_;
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

// Below this many bytes of storage a file's pages go faster than a process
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

// Gives back the pages of a file whose name is gone by closing `fd`, its
// last descriptor, in a process of its own: freeing a large file's pages
// takes about a third as long as copying it, and neither the run nor the
// program's end need wait for it (a thread would hold up the end of a
// command-line run). The process is a grandchild, so no one has to reap it,
// and it keeps no other descriptor, so no pipe waits for it to end. Without
// a process to be had, the pages go here and now.
void ReleaseElsewhere(int fd) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Only calls that are safe in the child of a process with threads.
    if (::fork() == 0) {
      if (fd > 0) ::close_range(0, static_cast<unsigned>(fd) - 1, 0);
      ::close_range(static_cast<unsigned>(fd) + 1, ~0u, 0);
      ::close(fd);
    }
    ::_exit(0);
  }
  if (child > 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(fd);
}

// Where a name stands for one of this process's descriptors (/dev/stdout,
// /dev/fd/3, /proc/self/fd/1, or a link to one of them): the descriptor's
// number, or -1 for another process's. Such a name is a stream like "-":
// following it to the file behind it and replacing that file would throw
// away what a shell's >> meant to keep.
std::optional<int> DescriptorLink(std::filesystem::path name) {
  const std::string own = std::to_string(::getpid());
  for (int hop = 0; hop < 40; ++hop) {
    const std::filesystem::path folder = name.parent_path().lexically_normal();
    const std::string number = name.filename().native();
    const bool digits = !number.empty() && number.size() < 10 &&
                        number.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
      if (folder == "/dev/fd" || folder == "/proc/self/fd" || folder == "/proc/thread-self/fd" ||
          folder == "/proc/" + own + "/fd") {
        return std::stoi(number);
      }
      if (folder.parent_path().parent_path() == "/proc" && folder.filename() == "fd") return -1;
    }
    char target[4096];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target - 1);
    if (length <= 0) return std::nullopt;
    const std::filesystem::path next(std::string(target, static_cast<std::size_t>(length)));
    name = next.is_absolute() ? next : name.parent_path() / next;
  }
  return std::nullopt;
}

// Where the bytes written through a descriptor of a plain file land first:
// at its end when it appends, else at its offset.
std::uint64_t WritePosition(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  const int flags = ::fcntl(fd, F_GETFL);
  const off_t at = flags >= 0 && (flags & O_APPEND) != 0 ? info.st_size : ::lseek(fd, 0, SEEK_CUR);
  return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

// A descriptor link opened for writing where it stands: this process's own
// descriptor shared (its offset and its appending too), another's reopened
// to append.
int OpenDescriptorLink(const std::filesystem::path& name, int number) {
  if (number >= 0) {
    const int flags = ::fcntl(number, F_GETFL);
    if (flags < 0) return -1;
    if ((flags & O_ACCMODE) == O_RDONLY) {
      errno = EBADF;
      return -1;
    }
    return ::fcntl(number, F_DUPFD_CLOEXEC, 3);
  }
  return OpenNonBlocking(name, O_WRONLY | O_APPEND);
}

constexpr std::string_view kNewFileEnding = ".vorbel-new";

bool IsBesideTag(std::string_view tag) {
  return tag.size() == 6 &&
         tag.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string_view::npos;
}

// The folder's new files of this destination that no run holds locked any
// more: a run that was killed left them. A run's own lock is taken right
// after the file is made, and a file that lost its name before the lock is
// given up by its run (see CreateBeside), so a run never loses its file here.
void RemoveStrays(const std::filesystem::path& destination, const std::string& own) {
  const std::filesystem::path folder =
      destination.parent_path().empty() ? std::filesystem::path(".") : destination.parent_path();
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  const std::string prefix = "." + own + ".";
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(prefix) || !name.ends_with(kNewFileEnding) ||
        !IsBesideTag(
            name.substr(prefix.size(), name.size() - prefix.size() - kNewFileEnding.size()))) {
      continue;
    }
    const std::filesystem::path stray = folder / std::string(name);
    const int fd = ::open(stray.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(stray.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev && ::unlink(stray.c_str()) == 0) {
      // A killed run's file may be as large as a CSV gets.
      if (static_cast<std::int64_t>(held.st_blocks) * 512 >= kReleaseAside) {
        ReleaseElsewhere(fd);
        continue;
      }
    }
    ::close(fd);
  }
  ::closedir(listing);
}

// The new entry of a rename reaches the disk only with its folder.
void FlushFolder(const std::filesystem::path& file) {
  const std::filesystem::path folder =
      file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

// The file's own name in a name of the folder's that no user would take for
// it: hidden, and ending in neither the name nor its extension.
std::string OwnName(const std::filesystem::path& destination) {
  std::string own = destination.filename().native();
  // The new name must stay within the system's 255 bytes.
  if (own.size() > 200) own.clear();
  return own;
}

std::filesystem::path BesideName(const std::filesystem::path& destination, const std::string& own,
                                 std::uint32_t random) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += kLetters[random % 36];
    random /= 36;
  }
  return destination.parent_path() / ("." + own + "." + tag + std::string(kNewFileEnding));
}

// The replaced file's owner and group where this process may give them (the
// superuser, or a member of the group), then its permission bits: a CSV
// kept private stays private, a shared one stays shared.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  ::fchmod(fd, old.st_mode & 07777);
}

constexpr std::string_view kLinkToNothing = "Symbolic link to a file that does not exist";

class PosixFileSystem final : public FileSystem {
 public:
  FindResult FindFile(const std::filesystem::path& name) override {
    if (HoldsNul(name)) return {FindState::Failed, Describe(EINVAL)};
    if (DescriptorLink(name)) return {FindState::NotAFile, {}};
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
    if (HoldsNul(name)) return {nullptr, Describe(EINVAL)};
    if (const auto number = DescriptorLink(name)) {
      const int fd = OpenDescriptorLink(name, *number);
      if (fd < 0) return {nullptr, Describe(errno)};
      return {std::make_unique<PosixOutputFile>(fd, WritePosition(fd)), {}};
    }
    int fd = CreateExclusive(name, permissions);
    if (fd < 0 && errno == EEXIST) fd = OpenExistingStream(name);
    if (fd < 0) return {nullptr, Describe(errno)};
    return {std::make_unique<PosixOutputFile>(fd), {}};
  }

  NewFileResult CreateBeside(const std::filesystem::path& destination, std::uint32_t permissions,
                             bool replacing) override {
    if (HoldsNul(destination)) return {nullptr, {}, Describe(EINVAL), {}, {}};
    struct stat info {};
    std::filesystem::path placeAt;
    if (replacing && ::lstat(destination.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      // The user agreed to replace the file the link leads to; the link
      // stays the user's, so the new file goes beside that file.
      auto resolved = LinkTarget(destination);
      if (!resolved) return {nullptr, {}, Describe(errno), {}, {}};
      placeAt = std::move(*resolved);
    }
    const std::filesystem::path& replaced = placeAt.empty() ? destination : placeAt;
    std::optional<struct stat> old;
    if (::lstat(replaced.c_str(), &info) == 0) {
      // Someone else's file by now (or a link, even to nowhere): never the
      // run's to replace.
      if (!replacing) {
        struct stat behind {};
        if (S_ISLNK(info.st_mode) && ::stat(replaced.c_str(), &behind) != 0 && errno == ENOENT) {
          return {nullptr, {}, std::string(kLinkToNothing), {}, {}};
        }
        return {nullptr, {}, Describe(EEXIST), {}, {}};
      }
      old = info;
    }
    const std::string own = OwnName(replaced);
    RemoveStrays(replaced, own);
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path name = BesideName(replaced, own, seed());
      const int fd = CreateExclusive(name, permissions);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) {
        const std::filesystem::path folder = replaced.parent_path();
        return {
            nullptr, {}, Describe(errno), {}, folder.empty() ? std::filesystem::path(".") : folder};
      }
      // Locked through a descriptor of its own, held until the file has
      // taken the destination's name or is gone (the file is closed before
      // that), so that the next run knows the file is in use. Before the
      // lock, another run's look for strays may have taken it for one: that
      // run holds the lock to remove it, or has removed it already.
      const int lock =
          ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      const int locked = lock >= 0 ? ::flock(lock, LOCK_EX | LOCK_NB) : -1;
      const int lockError = errno;
      struct stat made {};
      if (lock < 0 || (locked != 0 && lockError == EWOULDBLOCK) ||
          (locked == 0 && ::fstat(lock, &made) == 0 && made.st_nlink == 0)) {
        if (lock >= 0) ::close(lock);
        ::close(fd);
        continue;
      }
      // Without locks on this file system, no run can tell strays either.
      HoldLock(name, lock);
      if (old) KeepOwnerAndMode(fd, *old);
      return {std::make_unique<PosixOutputFile>(fd), std::move(name), {}, std::move(placeAt), {}};
    }
    return {nullptr, {}, Describe(EEXIST), {}, {}};
  }

  std::optional<std::string> PutInPlace(const std::filesystem::path& made,
                                        const std::filesystem::path& destination,
                                        bool replacing) override {
    if (HoldsNul(made) || HoldsNul(destination)) return Describe(EINVAL);
    if (!replacing) {
      auto error = RenameNoReplace(made, destination);
      if (!error) FlushFolder(destination);
      ReleaseLock(made);
      return error;
    }
    // Held across the rename, the old file's pages are not freed inside it.
    const int held = HoldForRelease(destination);
    if (::rename(made.c_str(), destination.c_str()) != 0) {
      const int error = errno;
      if (held >= 0) ::close(held);
      ReleaseLock(made);
      return Describe(error);
    }
    ReleaseLock(made);
    FlushFolder(destination);
    if (held >= 0) ReleaseElsewhere(held);
    return std::nullopt;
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

  std::optional<std::string> DeleteFile(const std::filesystem::path& name) override {
    if (HoldsNul(name)) return Describe(EINVAL);
    const int failed = ::unlink(name.c_str());
    const int error = errno;
    ReleaseLock(name);
    if (failed != 0) return Describe(error);
    return std::nullopt;
  }

  bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) override {
    return os::SameFile(a, b);
  }

 private:
  void HoldLock(const std::filesystem::path& made, int lock) {
    const std::lock_guard<std::mutex> guard(locksMutex_);
    locks_[made] = lock;
  }
  void ReleaseLock(const std::filesystem::path& made) {
    const std::lock_guard<std::mutex> guard(locksMutex_);
    const auto found = locks_.find(made);
    if (found == locks_.end()) return;
    ::close(found->second);
    locks_.erase(found);
  }

  // The lock descriptor of every new file made and not yet put in place or
  // deleted.
  std::mutex locksMutex_;
  std::map<std::filesystem::path, int> locks_;

  // The owner may always read and write the CSV, whatever the source allows
  // and whatever the umask takes away.
  static int CreateExclusive(const std::filesystem::path& name, std::uint32_t permissions) {
    const int fd = OpenNonBlocking(name, O_WRONLY | O_CREAT | O_EXCL,
                                   static_cast<mode_t>((permissions & 0666) | 0600));
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 0600) != 0600) {
      ::fchmod(fd, (info.st_mode & 07777) | 0600);
    }
    return fd;
  }

  // The file at the end of a chain of links, by its full name.
  static std::optional<std::filesystem::path> LinkTarget(const std::filesystem::path& link) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(link.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return std::filesystem::path(resolved.get());
  }

  // A name someone took since the search stays theirs. Where the file
  // system cannot rename without replacing, a second link does the same.
  static std::optional<std::string> RenameNoReplace(const std::filesystem::path& made,
                                                    const std::filesystem::path& destination) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
      return std::nullopt;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Describe(errno);
#endif
    if (::link(made.c_str(), destination.c_str()) != 0) return Describe(errno);
    ::unlink(made.c_str());
    return std::nullopt;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace vorbel
