// Real files in a scratch folder, and a file system that wraps the real one
// to count what is open and to make chosen operations fail.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/file_system.h"

namespace vorbel::testing {

namespace fs = std::filesystem;

inline std::string OsText(int error) { return std::system_category().message(error); }

inline bool RunningAsRoot() { return ::geteuid() == 0; }

// Two fields per line, each ended by LF; every CSV line is "x,y" + LF.
inline ConversionOptions TwoFieldOptions(const fs::path& from, const fs::path& to) {
  ConversionOptions options;
  options.fileFrom = from;
  options.fileTo = to;
  options.inFieldDelimiter = {10, 0};
  options.inLineDelimiter = {0, 0};
  options.fieldPerLine = 2;
  options.outLineDelimiter = "\n";
  return options;
}

// A fresh folder, removed with everything in it at the end, also when a test
// took the write permission away from it.
class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorbel-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void WriteBytes(const fs::path& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// File descriptors this process holds, to prove a run closed what it opened.
inline int OpenDescriptorCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (::readdir(dir) != nullptr) count += 1;
  ::closedir(dir);
  return count;
}

// Names of everything in a folder, to show that nothing else was touched.
inline std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Passes every call to the real file system, keeps count of the files still
// open, and lets a test fail reads or act just before an opening.
class WrappingFileSystem final : public FileSystem {
 public:
  explicit WrappingFileSystem(FileSystem& inner = RealFileSystem()) : inner_(&inner) {}

  // Runs before the n-th OpenRead (counted from 1) reaches the real file system.
  std::function<void(int n, const fs::path& name)> beforeOpenRead;
  // Every OpenRead fails with this text, when set.
  std::optional<std::string> openReadError;
  // DeleteFile fails with this text, when set, and deletes nothing.
  std::optional<std::string> deleteError;
  // Runs before the creation of the destination (or of the new file beside
  // it, with the destination's name) reaches the real file system.
  std::function<void(const fs::path& name)> beforeCreate;
  // CreateBeside fails with this text, when set, and creates nothing.
  std::optional<std::string> createBesideError;
  // Runs before PutInPlace reaches the real file system; PutInPlace fails
  // with `putInPlaceError`, when set, and renames nothing.
  std::function<void(const fs::path& made, const fs::path& destination)> beforePutInPlace;
  std::optional<std::string> putInPlaceError;
  // Runs after each read of the n-th opening, with the bytes delivered so far.
  std::function<void(int n, std::uint64_t delivered)> afterRead;
  // Reads of the openRead-th opening fail once `failAfterBytes` were delivered.
  int failReadsOfOpening = 0;
  std::uint64_t failAfterBytes = 0;
  std::string readError = OsText(EIO);

  // Writes stop with `writeError` once the file holds this many bytes; the
  // bytes before the limit reach the file, as in a torn write.
  std::uint64_t failWritesAfterBytes = UINT64_MAX;
  std::string writeError = OsText(ENOSPC);
  // The refused write is one of a full disk: the file says how much it needed.
  bool writesFillTheDisk = false;
  std::optional<std::string> truncateError;
  std::optional<std::string> flushError;
  std::optional<std::string> closeError;
  int flushes = 0;

  int openReads = 0;
  int creates = 0;             // CreateWrite and CreateBeside
  std::vector<fs::path> made;  // the names CreateBeside gave
  int putInPlace = 0;
  std::vector<fs::path> deleted;
  int stillOpen = 0;

  FindResult FindFile(const fs::path& name) override { return inner_->FindFile(name); }

  OpenResult<InputFile> OpenRead(const fs::path& name) override {
    openReads += 1;
    if (beforeOpenRead) beforeOpenRead(openReads, name);
    if (openReadError) return {nullptr, *openReadError};
    OpenResult<InputFile> opened = inner_->OpenRead(name);
    if (opened.file) {
      const bool failing = openReads == failReadsOfOpening;
      opened.file = std::make_unique<Input>(*this, std::move(opened.file), failing, openReads);
    }
    return opened;
  }

  OpenResult<OutputFile> CreateWrite(const fs::path& name, std::uint32_t permissions) override {
    creates += 1;
    if (beforeCreate) beforeCreate(name);
    OpenResult<OutputFile> created = inner_->CreateWrite(name, permissions);
    if (created.file) created.file = std::make_unique<Output>(*this, std::move(created.file));
    return created;
  }

  NewFileResult CreateBeside(const fs::path& destination, std::uint32_t permissions,
                             bool replacing) override {
    creates += 1;
    if (beforeCreate) beforeCreate(destination);
    if (createBesideError) return {nullptr, {}, *createBesideError, {}, {}};
    NewFileResult created = inner_->CreateBeside(destination, permissions, replacing);
    if (created.file) {
      made.push_back(created.name);
      created.file = std::make_unique<Output>(*this, std::move(created.file));
    }
    return created;
  }

  std::optional<std::string> PutInPlace(const fs::path& madeFile, const fs::path& destination,
                                        bool replacing) override {
    putInPlace += 1;
    if (beforePutInPlace) beforePutInPlace(madeFile, destination);
    if (putInPlaceError) return putInPlaceError;
    return inner_->PutInPlace(madeFile, destination, replacing);
  }

  std::optional<std::string> DeleteFile(const fs::path& name) override {
    deleted.push_back(name);
    if (deleteError) return deleteError;
    return inner_->DeleteFile(name);
  }

  std::optional<std::string> CheckWritable(const fs::path& name) override {
    return inner_->CheckWritable(name);
  }

  bool SameFile(const fs::path& a, const fs::path& b) override { return inner_->SameFile(a, b); }

 private:
  class Input final : public InputFile {
   public:
    Input(WrappingFileSystem& owner, std::unique_ptr<InputFile> file, bool failing, int opening)
        : owner_(owner), file_(std::move(file)), failing_(failing), opening_(opening) {
      owner_.stillOpen += 1;
    }
    ~Input() override { owner_.stillOpen -= 1; }
    IoResult Read(char* buffer, std::size_t size) override {
      if (failing_ && delivered_ + size > owner_.failAfterBytes) {
        return {0, owner_.readError};
      }
      IoResult got = file_->Read(buffer, size);
      delivered_ += got.bytes;
      if (owner_.afterRead) owner_.afterRead(opening_, delivered_);
      return got;
    }
    // A count split over threads reads here; the failure strikes the reads
    // that reach past the same offset as above, whichever thread makes them.
    bool HasPositionedReads() const override { return file_->HasPositionedReads(); }
    IoResult ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
      if (failing_ && offset + size > owner_.failAfterBytes) return {0, owner_.readError};
      return file_->ReadAt(offset, buffer, size);
    }
    std::optional<std::uint64_t> Size() const override { return file_->Size(); }
    std::optional<FileIdentity> Identity() const override { return file_->Identity(); }
    std::optional<std::int64_t> ModifiedTime() const override { return file_->ModifiedTime(); }
    std::optional<std::int64_t> ChangeTime() const override { return file_->ChangeTime(); }
    std::optional<std::uint32_t> Permissions() const override { return file_->Permissions(); }

   private:
    WrappingFileSystem& owner_;
    std::unique_ptr<InputFile> file_;
    bool failing_;
    int opening_;
    std::uint64_t delivered_ = 0;
  };

  class Output final : public OutputFile {
   public:
    Output(WrappingFileSystem& owner, std::unique_ptr<OutputFile> file)
        : owner_(owner), file_(std::move(file)) {
      owner_.stillOpen += 1;
    }
    ~Output() override { owner_.stillOpen -= 1; }
    IoResult Write(const char* data, std::size_t size) override {
      const std::uint64_t room =
          owner_.failWritesAfterBytes > at_ ? owner_.failWritesAfterBytes - at_ : 0;
      const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(room, size));
      IoResult written = file_->Write(data, part);
      at_ += written.bytes;
      if (written.ok() && part < size) {
        written.error = owner_.writeError;
        refusedAt_ = at_ + (size - part);
      }
      return written;
    }
    std::optional<std::string> Truncate(std::uint64_t size) override {
      if (owner_.truncateError) return owner_.truncateError;
      at_ = size;
      return file_->Truncate(size);
    }
    std::optional<std::string> Close() override {
      const auto error = file_->Close();
      return owner_.closeError ? owner_.closeError : error;
    }
    std::optional<std::string> Flush() override {
      owner_.flushes += 1;
      return owner_.flushError ? owner_.flushError : file_->Flush();
    }
    std::optional<std::uint64_t> DiskFullAt() const override {
      if (owner_.writesFillTheDisk && refusedAt_ > 0) return refusedAt_;
      return file_->DiskFullAt();
    }

   private:
    WrappingFileSystem& owner_;
    std::unique_ptr<OutputFile> file_;
    std::uint64_t at_ = 0;
    std::uint64_t refusedAt_ = 0;
  };

  FileSystem* inner_;
};

}  // namespace vorbel::testing
