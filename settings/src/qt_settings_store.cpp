/*
 * Keeps texts in QSettings, converting UTF-8 to QString on the way in and back on the way out. The
 * constructors differ only in where QSettings keeps its entries; reads and writes then share one
 * section/key path. A write may stay in memory until Flush or QSettings' own next sync.
 */
#include "vorbel/qt/qt_settings_store.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace vorbel {

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            kApplicationTitle, kApplicationTitle)) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

// Defined here because unique_ptr needs the complete QSettings type to delete it.
QtSettingsStore::~QtSettingsStore() = default;

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString EntryPath(std::string_view section, std::string_view key) {
  return FromUtf8(section) + '/' + FromUtf8(key);
}

}  // namespace

std::string QtSettingsStore::ReadSetting(std::string_view section, std::string_view key,
                                         std::string_view defaultText) const {
  const QVariant value = settings_->value(EntryPath(section, key));
  // Invalid means there is no entry; a stored empty text is valid and comes back empty.
  if (!value.isValid()) return std::string(defaultText);
  // A hand-edited INI line with unquoted commas comes back as a list; the
  // user meant the text as written.
  if (value.typeId() == QMetaType::QStringList) {
    // The list of a and b becomes "a,b" again.
    return value.toStringList().join(',').toStdString();
  }
  return value.toString().toStdString();
}

void QtSettingsStore::WriteSetting(std::string_view section, std::string_view key,
                                   std::string_view text) {
  settings_->setValue(EntryPath(section, key), FromUtf8(text));
}

void QtSettingsStore::Flush() { settings_->sync(); }

}  // namespace vorbel
