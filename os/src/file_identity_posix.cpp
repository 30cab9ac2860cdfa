/*
 * Identifies a file by the device and inode numbers that stat and fstat report. stat follows
 * symbolic links, so a link and its target compare equal.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "vorbel/os/file_identity.h"
#include "vorbel/os/standard_streams.h"

namespace vorbel::os {
namespace {

FileIdentity FromStat(const struct stat& info) {
  FileIdentity identity;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  const auto inode = static_cast<std::uint64_t>(info.st_ino);
  // The inode number fills the first bytes of the id; the others stay zero from the initializer,
  // so the defaulted comparison has no stray bytes to trip over.
  std::memcpy(identity.id.data(), &inode, sizeof inode);
  return identity;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& name) {
  // The system would take the name only up to a byte 0.
  if (name.native().find('\0') != std::string::npos) return std::nullopt;
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return std::nullopt;
  return FromStat(info);
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FromStat(info);
}

std::optional<FileIdentity> IdentityOf(StandardStream stream) {
  return IdentityOfDescriptor(StandardDescriptor(stream));
}

}  // namespace vorbel::os
