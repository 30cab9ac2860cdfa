// frmAbout on Windows: the product's texts from the build's version record,
// and the maker's home page opened in the shell's browser.
#pragma once

#include <array>

#include "vorbel/os/windows_api.h"
#include "vorbel/window/about_texts.h"
#include "vorbel/window/control_table.h"
#include "vorbel/window/window_seams.h"

namespace vorbel::win32 {

inline constexpr wchar_t kAboutWindowClass[] = L"VorbelAboutWindow";

constexpr int AboutControlId(AboutControl control) { return 100 + static_cast<int>(control); }

class frmAbout {
 public:
  // Shows the window centred over `owner`, which takes no input meanwhile,
  // and returns once the user has closed it.
  static void ShowModal(HINSTANCE instance, HWND owner, UrlOpener& browser, UINT dpi);

  frmAbout(const frmAbout&) = delete;
  frmAbout& operator=(const frmAbout&) = delete;
  ~frmAbout();

 private:
  static constexpr std::size_t kCount = static_cast<std::size_t>(AboutControl::OkCB) + 1;

  frmAbout(HINSTANCE instance, HWND owner, UrlOpener& browser, UINT dpi);
  template <typename Window>
  friend LRESULT CALLBACK WindowProcedure(HWND, UINT, WPARAM, LPARAM);
  void Attach(HWND window) { window_ = window; }
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Detach();
  HWND Control(AboutControl control) const { return controls_[static_cast<std::size_t>(control)]; }
  void ApplyDpi(UINT dpi, const RECT* suggested);
  void Dispatch(MSG& message);
  void Close();

  HINSTANCE instance_;
  HWND owner_;
  UrlOpener& browser_;
  AboutTexts texts_;
  HWND window_ = nullptr;
  std::array<HWND, kCount> controls_{};
  HFONT font_ = nullptr;
  HFONT linkFont_ = nullptr;
  HICON picture_ = nullptr;
};

}  // namespace vorbel::win32
