// frmVorbel on Windows: the standard controls of the Win32 API, built from
// the control table, laid out for the DPI of the monitor the window is on,
// and forwarding the user's events to the window model.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorbel/os/windows_api.h"
#include "vorbel/win32/win32_seams.h"
#include "vorbel/window/control_table.h"
#include "vorbel/window/settings_store.h"
#include "vorbel/window/window_model.h"
#include "vorbel/window/window_view.h"
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

namespace vorbel::win32 {

// The parts a test replaces; a null pointer takes the real one.
struct ViewSeams {
  FileDialog* fileDialog = nullptr;
  MessageBoxes* messageBoxes = nullptr;
  UrlOpener* urlOpener = nullptr;
  FileSystem* fileSystem = nullptr;
  const Clock* clock = nullptr;
  InputBox* inputBox = nullptr;
  PreviewEngine* preview = nullptr;
};

// The control's command identifier; none is IDOK or IDCANCEL, so the keys
// that the dialog manager turns into those press nothing here.
constexpr int ControlId(MainControl control) { return 100 + static_cast<int>(control); }

class frmVorbel final : public WindowView {
 public:
  // Creates the window hidden and runs the load sequence.
  frmVorbel(HINSTANCE instance, SettingsStore& settings, ViewSeams seams = {});
  ~frmVorbel() override;
  frmVorbel(const frmVorbel&) = delete;
  frmVorbel& operator=(const frmVorbel&) = delete;

  // A file handed to the program: the source, with its proposed destination.
  // A relative name is taken from the current folder.
  void StartWith(const std::wstring& path);
  // Shows the window with the focus in TextFileFrom.
  void Show(int showCommand = SW_SHOWNORMAL);
  // The window loop; returns when the window is gone, with WM_QUIT's code.
  int Run();
  // One message through the window's keyboard handling and on to its window.
  void Dispatch(MSG& message);

  HWND Window() const { return window_; }
  HWND Control(MainControl control) const { return controls_[Index(control)]; }
  UINT Dpi() const { return dpi_; }
  HFONT Font() const { return font_; }

  // WindowView
  std::string Text(MainControl control) const override;
  void SetText(MainControl control, std::string_view text) override;
  void SelectToEnd(MainControl box, SelectFrom from) override;
  void FillList(MainControl list, std::span<const std::string_view> items) override;
  int SelectedIndex(MainControl list) const override;
  void SelectIndex(MainControl list, int index) override;
  bool Checked(MainControl box) const override;
  void SetChecked(MainControl box, bool ticked) override;
  void SetSpinRange(MainControl spin, int low, int high) override;
  int SpinValue(MainControl spin) const override;
  void SetSpinValue(MainControl spin, int value) override;
  void SetProgress(MainControl bar, int value) override;
  void ShowGrid(MainControl grid, std::span<const std::string> columns,
                std::span<const GridLine> lines) override;
  bool Enabled(MainControl control) const override;
  void SetEnabled(MainControl control, bool enabled) override;
  void PumpEvents() override;
  void CloseWindow() override;

 private:
  static constexpr std::size_t Index(MainControl control) {
    return static_cast<std::size_t>(control);
  }
  template <typename Window>
  friend LRESULT CALLBACK WindowProcedure(HWND, UINT, WPARAM, LPARAM);
  void Attach(HWND window) { window_ = window; }
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Detach();

  void CreateControls();
  void ApplyDpi(UINT dpi, const RECT* suggested);
  void Command(MainControl control, WORD notification);
  void DroppedFiles(HDROP drop);
  // Alt and a letter: true when a control's caption marks it.
  bool PressAccessKey(wchar_t key);
  static LRESULT CALLBACK FieldCountKeys(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
  LRESULT DrawGridLine(NMLVCUSTOMDRAW& draw) const;
  void ShowAbout();

  HINSTANCE instance_;
  std::unique_ptr<Win32FileDialog> ownFileDialog_;
  std::unique_ptr<Win32MessageBoxes> ownMessageBoxes_;
  std::unique_ptr<ShellUrlOpener> ownUrlOpener_;
  std::unique_ptr<Win32InputBox> ownInputBox_;
  std::unique_ptr<Win32Timer> previewTimer_;
  UrlOpener* urlOpener_;
  Win32TextCodec codec_;
  HWND window_ = nullptr;
  // By the control's enumerator; the window itself has none.
  std::vector<HWND> controls_;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  HWND focusBeforeDeactivation_ = nullptr;
  // The marks of the grid's lines, for drawing them.
  std::vector<GridMark> gridMarks_;
  // An edit box's text set by the model: its EN_CHANGE is no user's input.
  int settingText_ = 0;
  // A drop-down list opened by the user: its selection then, and whether
  // the selection moved or the pick was confirmed before it closed.
  int openedAt_ = -1;
  bool movedWhileOpen_ = false;
  bool pickConfirmed_ = false;
  std::unique_ptr<WindowModel> model_;
};

}  // namespace vorbel::win32
