// Per-user texts addressed by section and key under the application title.
#pragma once

#include <QString>
#include <memory>

class QSettings;

namespace vorbel {

// The caption of every window and message box, and the name the choices are
// stored under.
inline constexpr char kApplicationTitle[] = "VORBEL";

class SettingsStore {
 public:
  // The user's own store in the platform's native place: the configuration
  // folder on Linux, the registry on Windows.
  SettingsStore();
  // A store kept in one INI file, so tests and benchmarks leave the user's
  // choices alone.
  explicit SettingsStore(const QString& iniFile);
  virtual ~SettingsStore();

  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The stored text, or defaultText when there is no entry. An entry holding
  // an empty text is present: it reads as empty.
  virtual QString ReadSetting(const QString& section, const QString& key,
                              const QString& defaultText) const;
  // Creates or replaces the entry; a failed write is silent.
  virtual void WriteSetting(const QString& section, const QString& key, const QString& text);

  // Pushes pending writes out to the platform's store.
  void Flush();
  // Where the entries live: a file path, or a registry path on Windows.
  QString Location() const;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace vorbel
