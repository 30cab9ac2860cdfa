#include <cstring>

#include "vorbel/os/file_identity.h"
#include "vorbel/os/standard_streams.h"
#include "vorbel/os/windows_api.h"

namespace vorbel::os {

// The 128-bit id where the volume offers one (ReFS needs it), else the
// classic 64-bit index.
std::optional<FileIdentity> IdentityOfHandle(void* handle) {
  FileIdentity identity;
  FILE_ID_INFO full{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &full, sizeof full)) {
    identity.volume = full.VolumeSerialNumber;
    static_assert(sizeof full.FileId == sizeof identity.id);
    std::memcpy(identity.id.data(), &full.FileId, sizeof identity.id);
    return identity;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  identity.volume = info.dwVolumeSerialNumber;
  const std::uint64_t index =
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  std::memcpy(identity.id.data(), &index, sizeof index);
  return identity;
}

// Opened for its metadata only, sharing everything: the file stays free
// for whoever else holds it, a folder included.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& name) {
  const HANDLE file =
      ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = IdentityOfHandle(file);
  ::CloseHandle(file);
  return identity;
}

std::optional<FileIdentity> IdentityOf(StandardStream stream) {
  const HANDLE handle = StandardHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return IdentityOfHandle(handle);
}

}  // namespace vorbel::os
