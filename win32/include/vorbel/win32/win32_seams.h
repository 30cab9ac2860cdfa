// The window model's seams with the Windows API: the common open-file
// dialog, message boxes, the shell's browser, the texts the engine gets,
// and the choices in the registry.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorbel/os/windows_api.h"
#include "vorbel/win32/registry_store.h"
#include "vorbel/window/settings_store.h"
#include "vorbel/window/window_seams.h"
// After windows.h, which it needs.
#include <commdlg.h>

namespace vorbel::win32 {

// The open-file dialog as the window always showed it: explorer style with
// the read-only box hidden (0x80004) and no other flag, so the file need
// not exist and no question about replacing comes up.
inline constexpr DWORD kOpenFileFlags = OFN_EXPLORER | OFN_HIDEREADONLY;

// "Caption\0pattern\0...\0\0", as GetOpenFileNameW takes its filter list.
std::wstring FilterList(std::span<const FileFilter> filters);

class Win32FileDialog final : public FileDialog {
 public:
  explicit Win32FileDialog(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }

  std::optional<std::string> AskFileName(std::string_view title,
                                         std::span<const FileFilter> filters,
                                         std::string_view initialName) override;

 private:
  HWND owner_;
};

class Win32MessageBoxes final : public MessageBoxes {
 public:
  explicit Win32MessageBoxes(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }

  void Warn(std::string_view text) override;
  bool AskYesNo(std::string_view question) override;

 private:
  HWND owner_;
};

// A dialog of the dialog manager, built in memory: the prompt, one edit
// box, OK and Cancel, in the system's dialog font at the owner's DPI.
class Win32InputBox final : public InputBox {
 public:
  explicit Win32InputBox(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }

  std::optional<std::string> AskText(std::string_view prompt,
                                     std::string_view initialText) override;

 private:
  HWND owner_;
};

// SetTimer on a window, which hands WM_TIMER with `id` to Fire.
class Win32Timer final : public Timer {
 public:
  Win32Timer(HWND window, UINT_PTR id) : window_(window), id_(id) {}
  void Start(std::chrono::milliseconds delay, std::function<void()> due) override;
  void Cancel() override;
  void Fire();

 private:
  HWND window_;
  UINT_PTR id_;
  std::function<void()> due_;
};

class ShellUrlOpener final : public UrlOpener {
 public:
  bool Open(std::string_view address) override;
};

// Names stay wide, exactly as typed; removal texts and the field count
// become bytes of the single-byte code page, the engine's unit of text.
class Win32TextCodec final : public TextCodec {
 public:
  std::filesystem::path PathFromText(std::string_view text) const override;
  std::string BytesFromText(std::string_view text) const override;
  std::string TextFromMessage(std::string_view bytes) const override;
  // With the user's locale's separator and grouping.
  std::string TextFromCount(std::int64_t count) const override;
};

// The choices under HKEY_CURRENT_USER, by default where QSettings keeps them.
class RegistrySettingsStore final : public SettingsStore {
 public:
  explicit RegistrySettingsStore(std::wstring keyPath = kChoicesKeyPath) : registry_(keyPath) {}

  std::string ReadSetting(std::string_view section, std::string_view key,
                          std::string_view defaultText) const override;
  void WriteSetting(std::string_view section, std::string_view key, std::string_view text) override;

  const RegistryStore& Registry() const { return registry_; }

 private:
  RegistryStore registry_;
};

}  // namespace vorbel::win32
