/*
 * Keeps QString texts in a QSettings object, one entry for each section/key path. A derived store
 * that overrides ReadSetting and WriteSetting still carries the object made here, and Flush and
 * Location act on that object.
 */
#include "vorbel/settings_store.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace vorbel {

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            kApplicationTitle, kApplicationTitle)) {}

SettingsStore::SettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

// Stays in this file, where QSettings is a complete type that unique_ptr can delete.
SettingsStore::~SettingsStore() = default;

namespace {

QString EntryPath(const QString& section, const QString& key) { return section + '/' + key; }

}  // namespace

QString SettingsStore::ReadSetting(const QString& section, const QString& key,
                                   const QString& defaultText) const {
  const QVariant value = settings_->value(EntryPath(section, key));
  // Tests for the entry, not for its text, so an entry holding an empty text does not fall back to
  // defaultText.
  if (!value.isValid()) return defaultText;
  // A hand-edited INI line with unquoted commas comes back as a list; the
  // user meant the text as written.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',');
  return value.toString();
}

void SettingsStore::WriteSetting(const QString& section, const QString& key, const QString& text) {
  settings_->setValue(EntryPath(section, key), text);
}

void SettingsStore::Flush() { settings_->sync(); }

QString SettingsStore::Location() const { return settings_->fileName(); }

}  // namespace vorbel
