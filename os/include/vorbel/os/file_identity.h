// Which file a name, an open file or a standard stream is, whatever name
// reached it: the device or volume, and the file's number on it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "vorbel/os/standard_streams.h"

namespace vorbel::os {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::array<unsigned char, 16> id{};
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// nullopt when the name reaches no file the system can tell.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& name);
std::optional<FileIdentity> IdentityOf(StandardStream stream);
#ifdef _WIN32
std::optional<FileIdentity> IdentityOfHandle(void* handle);
#else
std::optional<FileIdentity> IdentityOfDescriptor(int fd);
#endif

// Both names reach one and the same file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vorbel::os
