// The few file operations a conversion needs, behind an interface so tests
// can make any of them fail. Everything is binary: no line-end translation
// on any platform. Names are used exactly as given: never trimmed, never
// expanded as patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "vorbel/os/file_identity.h"

namespace vorbel {

// The outcome of one read or write: how many bytes moved, or the operating
// system's own description of what went wrong.
struct IoResult {
  std::size_t bytes = 0;
  std::optional<std::string> error;

  bool ok() const { return !error.has_value(); }
};

// Which file an open file is, whatever name reached it.
using FileIdentity = os::FileIdentity;

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Fills up to `size` bytes; fewer only at the end of the file, 0 there.
  virtual IoResult Read(char* buffer, std::size_t size) = 0;
  // True when ReadAt works: then several threads may read the file at once.
  virtual bool HasPositionedReads() const { return false; }
  // Fills up to `size` bytes from `offset` on, fewer only at the end of the
  // file; leaves where Read goes on undefined on some systems.
  virtual IoResult ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
    (void)offset;
    (void)buffer;
    (void)size;
    return {0, "positioned reads are not supported"};
  }
  // Size in bytes at the opening, known for plain files: the progress
  // display and the run's test for a source that changed use it.
  virtual std::optional<std::uint64_t> Size() const { return std::nullopt; }
  // The modification time the system gives the file now, in its own units;
  // a file rewritten in place keeps its size and identity, not this.
  virtual std::optional<std::int64_t> ModifiedTime() const { return std::nullopt; }
  // The permission bits (POSIX mode bits) at the opening, where the system
  // has them, so that a copy can be kept as private as the original.
  virtual std::optional<std::uint32_t> Permissions() const { return std::nullopt; }
  // The time the system last changed the file or its entry (POSIX ctime),
  // in its own units: unlike the modification time, no program can set it
  // back, so a rewrite that restores the modification time shows here.
  virtual std::optional<std::int64_t> ChangeTime() const { return std::nullopt; }
  // Known for files of the operating system; lets a run notice that the
  // name now reaches another file.
  virtual std::optional<FileIdentity> Identity() const { return std::nullopt; }
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all `size` bytes or reports why it could not; a failed write may
  // have written a part.
  virtual IoResult Write(const char* data, std::size_t size) = 0;
  // Cuts the file back to `size` bytes, so a torn write leaves whole lines.
  virtual std::optional<std::string> Truncate(std::uint64_t size) = 0;
  // Closes and reports a failure the operating system held back until now.
  virtual std::optional<std::string> Close() = 0;
  // Puts what was written on the disk itself, so that a power cut after the
  // file takes the destination's name finds it whole; the description on
  // failure. Nothing to do where the system keeps files in memory only.
  virtual std::optional<std::string> Flush() { return std::nullopt; }
  // After a write that failed because the disk (or the user's quota) is
  // full: the size the file needed at that moment, what it held plus the
  // bytes refused.
  virtual std::optional<std::uint64_t> DiskFullAt() const { return std::nullopt; }
};

enum class FindState {
  Found,     // a plain file, or a link to one
  NotAFile,  // the name reaches a folder, a pipe or a device
  NotFound,
  Failed,
};

struct FindResult {
  FindState state = FindState::NotFound;
  std::string error;  // the description, when Failed
};

template <typename File>
struct OpenResult {
  std::unique_ptr<File> file;
  std::string error;  // the description, when file is null
};

// A file made beside the destination, and the name it was given.
struct NewFileResult {
  std::unique_ptr<OutputFile> file;
  std::filesystem::path name;
  std::string error;  // the description, when file is null
  // Where PutInPlace is to put it, when not the destination's own name: the
  // file a symbolic link of that name leads to, which is what is replaced.
  std::filesystem::path placeAt;
  // When the failure was the folder's (no new file could be made there, as
  // opposed to a destination name taken by now): that folder.
  std::optional<std::filesystem::path> folder;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // One file of exactly this name. Only a regular file (or a link to one)
  // is Found: a folder, pipe or device is not a file to convert or replace.
  virtual FindResult FindFile(const std::filesystem::path& name) = 0;
  virtual OpenResult<InputFile> OpenRead(const std::filesystem::path& name) = 0;
  // Creates a new file and never opens one that exists: a file that someone
  // else created under this name in the meantime, or a symbolic link (even
  // one to nowhere), makes it fail. A device or a pipe of that name is
  // opened for writing as it is. `permissions` are the POSIX mode bits for
  // the new file, before the umask; other systems ignore them.
  virtual OpenResult<OutputFile> CreateWrite(const std::filesystem::path& name,
                                             std::uint32_t permissions) = 0;
  // Nothing when the user may write this existing file, so may replace it;
  // else the system's description of the refusal. A file marked read-only
  // counts as not writable also for a user whom the system would let write it.
  virtual std::optional<std::string> CheckWritable(const std::filesystem::path& name) = 0;
  // Deletes at most this one file; the description on failure. The name is
  // free when it returns; the space may come back a little later, and the
  // file CreateWrite opens next waits for it when the disk is full and when
  // it closes.
  virtual std::optional<std::string> DeleteFile(const std::filesystem::path& name) = 0;
  // Creates a new file in the folder of `destination`, under a name of its
  // own that no user would take for the CSV and that no file has (created
  // exclusively, with `permissions` as CreateWrite), for PutInPlace to give
  // it the destination's name once it is complete. The new file is held
  // (locked, or open without sharing) until it is closed, and new files of
  // the same destination that no one holds any more, left by a run that was
  // killed, are removed first. `replacing`: the destination is a file the
  // user agreed to replace; the new file takes its permission bits and,
  // where the process may set them, its owner and group. The old file is
  // never touched before PutInPlace, not even when the disk fills. Without
  // it, a destination name that is taken by now (a file someone else
  // created, a symbolic link even to nowhere) fails as CreateWrite does,
  // before anything is written.
  // A file system that cannot (one that only reads) refuses.
  virtual NewFileResult CreateBeside(const std::filesystem::path& destination,
                                     std::uint32_t permissions, bool replacing) {
    (void)destination;
    (void)permissions;
    (void)replacing;
    return {nullptr, {}, "Files cannot be created here.", {}, {}};
  }
  // Gives the closed file `made` (from CreateBeside, flushed) the name
  // `destination` in one step, and puts the folder's new entry on the disk,
  // so that whoever opens that name finds the old file whole or the new one
  // whole, also after a crash. `replacing`: an existing file of that name
  // goes; without it, a name that is taken by now fails. The space of a
  // large replaced file comes back off the caller's time. A second hard
  // link of the replaced file keeps the old content under its other name.
  virtual std::optional<std::string> PutInPlace(const std::filesystem::path& made,
                                                const std::filesystem::path& destination,
                                                bool replacing) {
    (void)made;
    (void)destination;
    (void)replacing;
    return "Files cannot be renamed here.";
  }
  // True when both names reach the same file (after links, spelling aside).
  // False when either cannot be examined.
  virtual bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
};

// The operating system's own file system.
FileSystem& RealFileSystem();

}  // namespace vorbel
