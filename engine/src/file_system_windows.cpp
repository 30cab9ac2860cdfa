// The Windows side of the file layer: wide-character API only, so a name is
// used exactly as typed, whatever the code page.
//
// Share modes: the files we open let others read them, never write or
// delete them. A source open for reading can therefore not be deleted under
// the run (not even by the run itself when the destination names it too),
// and a destination that another program holds open without
// FILE_SHARE_DELETE makes our deletion fail with Windows' own message.
#include <algorithm>
#include <string_view>

#include "vorbel/file_system.h"
#include "vorbel/os/error_text.h"
#include "vorbel/os/file_identity.h"
#include "vorbel/windows_api.h"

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
      if (!::WriteFile(handle_, data + done, want, &n, nullptr)) return {done, os::LastErrorText()};
      done += n;
    }
    return {done, std::nullopt};
  }

  std::optional<std::string> Truncate(std::uint64_t size) override {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle_)) {
      return os::LastErrorText();
    }
    return std::nullopt;
  }

  std::optional<std::string> Close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle)) return os::LastErrorText();
    return std::nullopt;
  }

 private:
  HANDLE handle_;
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

  std::optional<std::string> CheckWritable(const std::filesystem::path& name) override {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return os::LastErrorText();
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return os::ErrorText(ERROR_ACCESS_DENIED);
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
