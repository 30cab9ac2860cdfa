// The choice store of the Qt window: QSettings under the application title.
#pragma once

#include <QString>
#include <memory>

#include "vorbel/window/settings_store.h"

class QSettings;

namespace vorbel {

class QtSettingsStore : public SettingsStore {
 public:
  // The user's own store in the platform's native place: the configuration
  // folder on Linux, the registry on Windows.
  QtSettingsStore();
  // A store kept in one INI file, so tests and benchmarks leave the user's
  // choices alone.
  explicit QtSettingsStore(const QString& iniFile);
  ~QtSettingsStore() override;

  std::string ReadSetting(std::string_view section, std::string_view key,
                          std::string_view defaultText) const override;
  void WriteSetting(std::string_view section, std::string_view key, std::string_view text) override;
  void Flush() override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace vorbel
