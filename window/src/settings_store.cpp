/*
 * Keeps settings in memory alone, keyed by the pair of section and key, so they are gone with the
 * object.
 */
#include "vorbel/window/settings_store.h"

namespace vorbel {

std::string MemorySettingsStore::ReadSetting(std::string_view section, std::string_view key,
                                             std::string_view defaultText) const {
  const auto found = entries_.find(std::pair{std::string(section), std::string(key)});
  // An entry stored as an empty text is still found; the default serves only for a missing one.
  return found == entries_.end() ? std::string(defaultText) : found->second;
}

void MemorySettingsStore::WriteSetting(std::string_view section, std::string_view key,
                                       std::string_view text) {
  entries_[{std::string(section), std::string(key)}] = std::string(text);
}

}  // namespace vorbel
