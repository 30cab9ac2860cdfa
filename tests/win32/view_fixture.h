// The real Win32 main window for a test: its choices under a registry key of
// the test's own, the modal parts answered by the test, and helpers that
// drive the window through its controls as the user's input would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "seam_fakes.h"
#include "vorbel/win32/main_window.h"
#include "vorbel/win32/text.h"
#include "vorbel/win32/win32_seams.h"

namespace vorbel::win32::testing {

inline constexpr wchar_t kTestKey[] = L"Software\\VORBEL\\VORBEL-view-test";

// The seams' stand-ins, shared with the model's tests.
using namespace vorbel::testing;

// Handles every pending message, a closed window's WM_QUIT included, so
// that the next test starts with an empty queue.
inline void Drain() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Lets the preview's timer come due and the window handle it.
inline void WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i) {
    Sleep(10);
    Drain();
  }
}

inline std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The registry value as it is stored: type and text; REG_NONE when missing.
inline std::pair<DWORD, std::wstring> RawValue(const std::wstring& section,
                                               const std::wstring& name) {
  const std::wstring path = std::wstring(kTestKey) + L"\\" + section;
  DWORD type = REG_NONE;
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                   nullptr, &bytes) != ERROR_SUCCESS) {
    return {REG_NONE, {}};
  }
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
  RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
               data.data(), &bytes);
  return {type, std::wstring(data.data())};
}

class ViewTest : public ::testing::Test {
 protected:
  FakeFileDialog dialog_;
  FakeMessageBoxes boxes_;
  FakeBrowser browser_;
  FakeClock clock_;
  FakeInputBox input_;
  PreviewEngine* preview_ = nullptr;  // null: the engine's own
  std::unique_ptr<RegistrySettingsStore> store_;
  std::unique_ptr<frmVorbel> view_;
  std::filesystem::path folder_;
  std::filesystem::path workingFolder_;

  void SetUp() override {
    // A second at every look, so the window is pumped at every chance the
    // throttle has.
    clock_.step = std::chrono::seconds(1);
    // The file dialog moves the working folder to where the user chose,
    // as the window's dialog always did.
    workingFolder_ = std::filesystem::current_path();
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    store_ = std::make_unique<RegistrySettingsStore>(kTestKey);
    folder_ = std::filesystem::temp_directory_path() /
              (L"vorbel-view-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }

  void TearDown() override {
    view_.reset();
    Drain();
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    std::error_code ignored;
    std::filesystem::current_path(workingFolder_, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

  // The window as the program opens it, with what the registry holds now.
  frmVorbel& Open(bool racingClock = false) {
    ViewSeams seams;
    seams.fileDialog = &dialog_;
    seams.messageBoxes = &boxes_;
    seams.urlOpener = &browser_;
    if (racingClock) seams.clock = &clock_;
    seams.inputBox = &input_;
    seams.preview = preview_;
    view_ = std::make_unique<frmVorbel>(GetModuleHandleW(nullptr), *store_, seams);
    view_->Show();
    Drain();
    return *view_;
  }

  HWND Control(MainControl control) const { return view_->Control(control); }

  void Type(MainControl box, const std::wstring& text) {
    SendMessageW(Control(box), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Picks an item as the user does: the list tells its window afterwards.
  void Pick(MainControl list, int index) {
    SendMessageW(Control(list), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(view_->Window(), WM_COMMAND, MAKEWPARAM(ControlId(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Control(list)));
  }
  void Click(MainControl button) { SendMessageW(Control(button), BM_CLICK, 0, 0); }
  std::wstring Shown(MainControl control) const { return TextOf(Control(control)); }
};

}  // namespace vorbel::win32::testing
