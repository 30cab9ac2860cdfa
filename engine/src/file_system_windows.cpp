// The Windows side of the file layer: wide-character API only, so a name is
// used exactly as typed, whatever the code page.
//
// Share modes: the files we open let others read them, never write or
// delete them. A source open for reading can therefore not be deleted under
// the run (not even by the run itself when the destination names it too),
// and a destination that another program holds open is refused with
// Windows' own message before the question, since it could not be replaced
// at the end of the run.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "vorbel/engine/file_system.h"
#include "vorbel/os/error_text.h"
#include "vorbel/os/file_identity.h"
#include "vorbel/os/windows_api.h"

namespace vorbel {
namespace {

// One call moves at most this much, so the count fits a DWORD.
constexpr std::size_t kMaxTransfer = 1u << 30;

class WindowsInputFile final : public InputFile {
 public:
  WindowsInputFile(HANDLE handle, std::optional<std::uint64_t> size,
                   std::optional<FileIdentity> identity)
      : handle_(handle), size_(size), identity_(identity) {}
  ~WindowsInputFile() override { ::CloseHandle(handle_); }
  WindowsInputFile(const WindowsInputFile&) = delete;
  WindowsInputFile& operator=(const WindowsInputFile&) = delete;

  IoResult Read(char* buffer, std::size_t size) override {
    std::size_t got = 0;
    while (got < size) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min(size - got, kMaxTransfer));
      if (!::ReadFile(handle_, buffer + got, want, &n, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
        return {got, os::ErrorText(error)};
      }
      if (n == 0) break;
      got += n;
    }
    return {got, std::nullopt};
  }

  // A handle opened for synchronous reads still takes an offset in the
  // OVERLAPPED record; the call then also moves its file pointer.
  bool HasPositionedReads() const override { return size_.has_value(); }
  IoResult ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    std::size_t got = 0;
    while (got < size) {
      OVERLAPPED at{};
      const std::uint64_t from = offset + got;
      at.Offset = static_cast<DWORD>(from & 0xffffffffu);
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min(size - got, kMaxTransfer));
      if (!::ReadFile(handle_, buffer + got, want, &n, &at)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) break;
        return {got, os::ErrorText(error)};
      }
      if (n == 0) break;
      got += n;
    }
    return {got, std::nullopt};
  }

  std::optional<std::uint64_t> Size() const override { return size_; }
  std::optional<FileIdentity> Identity() const override { return identity_; }

  std::optional<std::int64_t> ModifiedTime() const override {
    FILE_BASIC_INFO info{};
    if (!::GetFileInformationByHandleEx(handle_, FileBasicInfo, &info, sizeof info)) {
      return std::nullopt;
    }
    return info.LastWriteTime.QuadPart;
  }

  std::optional<std::int64_t> ChangeTime() const override {
    FILE_BASIC_INFO info{};
    if (!::GetFileInformationByHandleEx(handle_, FileBasicInfo, &info, sizeof info)) {
      return std::nullopt;
    }
    return info.ChangeTime.QuadPart;
  }

 private:
  HANDLE handle_;
  std::optional<std::uint64_t> size_;
  std::optional<FileIdentity> identity_;
};

class WindowsOutputFile final : public OutputFile {
 public:
  explicit WindowsOutputFile(HANDLE handle) : handle_(handle) {}
  ~WindowsOutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  WindowsOutputFile(const WindowsOutputFile&) = delete;
  WindowsOutputFile& operator=(const WindowsOutputFile&) = delete;

  IoResult Write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min(size - done, kMaxTransfer));
      if (!::WriteFile(handle_, data + done, want, &n, nullptr)) {
        const DWORD error = ::GetLastError();
        written_ += n;
        if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
          diskFullAt_ = written_ + (size - done - n);
        }
        return {done + n, os::ErrorText(error)};
      }
      done += n;
      written_ += n;
    }
    return {done, std::nullopt};
  }

  std::optional<std::string> Truncate(std::uint64_t size) override {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle_)) {
      return os::LastErrorText();
    }
    written_ = size;
    return std::nullopt;
  }

  std::optional<std::string> Flush() override {
    if (!::FlushFileBuffers(handle_)) return os::LastErrorText();
    return std::nullopt;
  }

  std::optional<std::string> Close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle)) return os::LastErrorText();
    return std::nullopt;
  }

  std::optional<std::uint64_t> DiskFullAt() const override { return diskFullAt_; }

 private:
  HANDLE handle_;
  std::uint64_t written_ = 0;
  std::optional<std::uint64_t> diskFullAt_;
};

// A handle for looking at a file without touching its content: zero access
// takes part in no sharing check, and backup semantics also opens folders,
// so the answer never depends on who else has the file open.
class MetadataHandle {
 public:
  explicit MetadataHandle(const std::filesystem::path& name)
      : handle_(::CreateFileW(name.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~MetadataHandle() {
    if (ok()) ::CloseHandle(handle_);
  }
  MetadataHandle(const MetadataHandle&) = delete;
  MetadataHandle& operator=(const MetadataHandle&) = delete;

  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool IsDevice(const std::filesystem::path& name) {
  const MetadataHandle file(name);
  return file.ok() && ::GetFileType(file.get()) != FILE_TYPE_DISK;
}

std::wstring OwnName(const std::filesystem::path& destination) {
  std::wstring own = destination.filename().native();
  // The new name must stay within the system's 255 characters.
  if (own.size() > 200) own.clear();
  return own;
}

constexpr std::wstring_view kNewFileEnding = L".vorbel-new";

// The file's own name in a name of the folder's that no user would take for
// it, ending in neither the name nor its extension.
std::filesystem::path BesideName(const std::filesystem::path& destination, const std::wstring& own,
                                 std::uint32_t random) {
  constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring tag;
  for (int i = 0; i < 6; ++i) {
    tag += kLetters[random % 36];
    random /= 36;
  }
  return destination.parent_path() / (L"." + own + L"." + tag + std::wstring(kNewFileEnding));
}

// The folder's new files of this destination that a killed run left: a run
// holds its own open without sharing its deletion, so the deletion of a
// file in use fails and leaves it to its run.
void RemoveStrays(const std::filesystem::path& destination, const std::wstring& own) {
  const std::filesystem::path folder =
      destination.parent_path().empty() ? std::filesystem::path(L".") : destination.parent_path();
  const std::wstring prefix = L"." + own + L".";
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::wstring name = entry.path().filename().native();
    if (name.size() != prefix.size() + 6 + kNewFileEnding.size() || !name.starts_with(prefix) ||
        !name.ends_with(kNewFileEnding)) {
      continue;
    }
    const std::wstring tag = name.substr(prefix.size(), 6);
    if (tag.find_first_not_of(L"abcdefghijklmnopqrstuvwxyz0123456789") != std::wstring::npos) {
      continue;
    }
    ::DeleteFileW(entry.path().c_str());
  }
}

class WindowsFileSystem final : public FileSystem {
 public:
  FindResult FindFile(const std::filesystem::path& name) override {
    const MetadataHandle file(name);
    if (!file.ok()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return {FindState::NotFound, {}};
      }
      return {FindState::Failed, os::ErrorText(error)};
    }
    // A device (NUL, CON, a pipe) answers to a name too, but is no file.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return {FindState::NotAFile, {}};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info))
      return {FindState::Failed, os::LastErrorText()};
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return {folder ? FindState::NotAFile : FindState::Found, {}};
  }

  OpenResult<InputFile> OpenRead(const std::filesystem::path& name) override {
    const HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {nullptr, os::LastErrorText()};
    std::optional<std::uint64_t> size;
    LARGE_INTEGER bytes{};
    if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileSizeEx(handle, &bytes)) {
      size = static_cast<std::uint64_t>(bytes.QuadPart);
    }
    return {std::make_unique<WindowsInputFile>(handle, size, os::IdentityOfHandle(handle)), {}};
  }

  // The permission bits are a POSIX matter: a new file here inherits the
  // folder's access rules, as every file created there does.
  OpenResult<OutputFile> CreateWrite(const std::filesystem::path& name,
                                     std::uint32_t /*permissions*/) override {
    // A device (NUL, CON, a pipe) is written to as it is; it cannot be
    // created anew.
    if (IsDevice(name)) {
      const HANDLE device = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (device == INVALID_HANDLE_VALUE) return {nullptr, os::LastErrorText()};
      return {std::make_unique<WindowsOutputFile>(device), {}};
    }
    // Opening the reparse point itself keeps a symbolic link from being
    // followed: the name counts as taken.
    const HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      // A folder of that name: the text Windows gives for opening a folder
      // for writing, as when the file was simply opened.
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          error = ERROR_ACCESS_DENIED;
        }
      }
      return {nullptr, os::ErrorText(error)};
    }
    return {std::make_unique<WindowsOutputFile>(handle), {}};
  }

  // A file that another program holds open could not be replaced at the end
  // of the run (a rename over an open file is refused, whatever it shares):
  // found here, before the question, by asking for it alone.
  std::optional<std::string> CheckWritable(const std::filesystem::path& name) override {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return os::LastErrorText();
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return os::ErrorText(ERROR_ACCESS_DENIED);
    const HANDLE probe = ::CreateFileW(name.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return os::LastErrorText();
    ::CloseHandle(probe);
    return std::nullopt;
  }

  NewFileResult CreateBeside(const std::filesystem::path& destination,
                             std::uint32_t /*permissions*/, bool replacing) override {
    if (!replacing && ::GetFileAttributesW(destination.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return {nullptr, {}, os::ErrorText(ERROR_FILE_EXISTS), {}, {}};
    }
    const std::wstring own = OwnName(destination);
    RemoveStrays(destination, own);
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path name = BesideName(destination, own, seed());
      // Not shared for deletion: the next run's cleanup cannot take it.
      const HANDLE handle =
          ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        const std::filesystem::path folder = destination.parent_path();
        return {nullptr,
                {},
                os::ErrorText(error),
                {},
                folder.empty() ? std::filesystem::path(L".") : folder};
      }
      return {std::make_unique<WindowsOutputFile>(handle), std::move(name), {}, {}, {}};
    }
    return {nullptr, {}, os::ErrorText(ERROR_FILE_EXISTS), {}, {}};
  }

  // A rename within the folder: one step on NTFS, replacing the old file
  // when asked to and refusing a name that is taken otherwise; written
  // through, so it is on the disk when it returns.
  std::optional<std::string> PutInPlace(const std::filesystem::path& made,
                                        const std::filesystem::path& destination,
                                        bool replacing) override {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(made.c_str(), destination.c_str(), flags)) return os::LastErrorText();
    return std::nullopt;
  }

  std::optional<std::string> DeleteFile(const std::filesystem::path& name) override {
    if (!::DeleteFileW(name.c_str())) return os::LastErrorText();
    return std::nullopt;
  }

  bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) override {
    return os::SameFile(a, b);
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

}  // namespace vorbel
