/*
 * Reads and writes the window's choices through a SettingsStore; each entry brings its section and
 * key, and a number entry also its range and default.
 */
#include "vorbel/window/choice_entries.h"

#include <optional>

#include "vorbel/engine/conversion_options.h"

namespace vorbel::choices {

std::string Read(const SettingsStore& store, const TextEntry& entry) {
  return store.ReadSetting(entry.section, entry.key, {});
}

std::int32_t NumberFromStoredText(std::string_view text, const NumberEntry& entry) {
  std::optional<std::int32_t> value;
  if (entry.small) {
    if (const auto smallValue = ReadSmallNumberExact(text)) value = *smallValue;
  } else {
    value = ReadNumberExact(text);
  }
  // Text that is no number and a number outside the range both give the default: with a range of 1
  // to 9, a stored 12 is dropped, not clamped to 9.
  if (!value || *value < entry.low || *value > entry.high) return entry.defaultValue;
  return *value;
}

std::int32_t Read(const SettingsStore& store, const NumberEntry& entry) {
  return NumberFromStoredText(
      store.ReadSetting(entry.section, entry.key, std::to_string(entry.defaultValue)), entry);
}

void Write(SettingsStore& store, const TextEntry& entry, std::string_view text) {
  store.WriteSetting(entry.section, entry.key, text);
}

void Write(SettingsStore& store, const NumberEntry& entry, std::int32_t value) {
  store.WriteSetting(entry.section, entry.key, std::to_string(value));
}

}  // namespace vorbel::choices
