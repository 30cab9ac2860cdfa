// Per-user texts addressed by section and key under the application title:
// the remembered choices of the main window. Each platform brings its own
// store; the one in memory serves tests.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace vorbel {

// The caption of every window and message box, and the name the choices are
// stored under.
inline constexpr char kApplicationTitle[] = "VORBEL";

// Texts are UTF-8.
class SettingsStore {
 public:
  SettingsStore() = default;
  virtual ~SettingsStore() = default;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The stored text, or defaultText when there is no entry. An entry holding
  // an empty text is present: it reads as empty. Never fails, never writes.
  virtual std::string ReadSetting(std::string_view section, std::string_view key,
                                  std::string_view defaultText) const = 0;
  // Creates or replaces the entry; a failed write is silent.
  virtual void WriteSetting(std::string_view section, std::string_view key,
                            std::string_view text) = 0;
  // Pushes pending writes out to the platform's store.
  virtual void Flush() {}
};

class MemorySettingsStore final : public SettingsStore {
 public:
  using Entries = std::map<std::pair<std::string, std::string>, std::string, std::less<>>;

  std::string ReadSetting(std::string_view section, std::string_view key,
                          std::string_view defaultText) const override;
  void WriteSetting(std::string_view section, std::string_view key, std::string_view text) override;

  const Entries& entries() const { return entries_; }

 private:
  Entries entries_;
};

}  // namespace vorbel
