/*
 * Compares two names by the file each reaches; a name without an identity equals nothing.
 */
#include "vorbel/os/file_identity.h"

namespace vorbel::os {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto first = IdentityOf(a);
  if (!first) return false;
  const auto second = IdentityOf(b);
  return second && *first == *second;
}

}  // namespace vorbel::os
