/*
 * Reads and writes single choices through a SettingsStore, addressed by the section and key of
 * their entry. Numbers are stored as decimal text and checked again on each read.
 */
#include "vorbel/choice_entries.h"

#include <QByteArray>
#include <optional>
#include <string_view>

#include "vorbel/conversion_options.h"

namespace vorbel::choices {

QString Read(const SettingsStore& store, const TextEntry& entry) {
  // A missing entry and one holding an empty text both read as empty.
  return store.ReadSetting(entry.section, entry.key, QString());
}

std::int32_t NumberFromStoredText(const QString& text, const NumberEntry& entry) {
  const QByteArray bytes = text.toLocal8Bit();
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  std::optional<std::int32_t> value;
  if (entry.small) {
    if (const auto smallValue = ReadSmallNumberExact(view)) value = *smallValue;
  } else {
    value = ReadNumberExact(view);
  }
  // Both bounds are allowed values: with low 1 and high 10, 10 is kept and 11 gives the default.
  if (!value || *value < entry.low || *value > entry.high) return entry.defaultValue;
  return *value;
}

std::int32_t Read(const SettingsStore& store, const NumberEntry& entry) {
  // A missing entry yields the default's own text, which then takes the same path as a stored one.
  return NumberFromStoredText(
      store.ReadSetting(entry.section, entry.key, QString::number(entry.defaultValue)), entry);
}

void Write(SettingsStore& store, const TextEntry& entry, const QString& text) {
  store.WriteSetting(entry.section, entry.key, text);
}

void Write(SettingsStore& store, const NumberEntry& entry, std::int32_t value) {
  store.WriteSetting(entry.section, entry.key, QString::number(value));
}

}  // namespace vorbel::choices
