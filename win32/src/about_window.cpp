/*
 * Runs the about window as a modal window with its own message loop. ShowModal keeps the frmAbout
 * object on its stack, disables the owner and pumps messages until window_ is null. That handle is
 * set by Attach during creation and cleared by Detach once the window is destroyed, so it is both
 * the link to the window and the loop's end signal. The rows of AboutControls() drive creation in
 * the constructor and placement in ApplyDpi, which runs once at the start and again whenever the
 * window's DPI changes.
 */
#include "vorbel/win32/about_window.h"

#include <commctrl.h>

#include "vorbel/win32/layout.h"
#include "vorbel/win32/text.h"
#include "vorbel/win32/window_class.h"

namespace vorbel::win32 {

namespace {

using A = AboutControl;

// A fixed single border with the close box, no minimise or maximise button.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr COLORREF kPureBlue = RGB(0, 0, 255);

DWORD StyleOf(const AboutControlRow& row) {
  switch (row.kind) {
    case ControlKind::Picture:
      // SS_REALSIZECONTROL keeps the control at the size ApplyDpi gives it instead of letting the
      // icon's size decide.
      return SS_ICON | SS_REALSIZECONTROL;
    case ControlKind::Line:
      return SS_ETCHEDHORZ;
    case ControlKind::Button:
      return BS_PUSHBUTTON | WS_TABSTOP;
    default: {
      // SS_NOPREFIX shows an ampersand in a text as it is. Without SS_NOTIFY the link would send
      // no STN_CLICKED and would let the mouse through to the window, so the hand cursor would be
      // lost too.
      DWORD style = SS_NOPREFIX | (row.id == A::LabelLink ? SS_NOTIFY : 0);
      if (row.alignment == Alignment::Right) return style | SS_RIGHT;
      if (row.alignment == Alignment::Center) return style | SS_CENTER;
      return style | SS_LEFT;
    }
  }
}

}  // namespace

void frmAbout::ShowModal(HINSTANCE instance, HWND owner, UrlOpener& browser, UINT dpi) {
  frmAbout about(instance, owner, browser, dpi);
  if (about.window_ == nullptr) return;
  if (owner != nullptr) EnableWindow(owner, FALSE);
  ShowWindow(about.window_, SW_SHOWNORMAL);
  SetFocus(about.Control(A::OkCB));
  MSG message{};
  while (about.window_ != nullptr) {
    // No window filter: messages for the thread's other windows are fetched here too, so the
    // disabled owner still repaints.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The program ends: the window loop outside sees the quit too.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got < 0) break;
    about.Dispatch(message);
  }
  // After Close this changes nothing; it matters when the loop was left by a quit or an error,
  // where Close has not run. It comes before the destructor destroys a window that is still open.
  if (owner != nullptr) EnableWindow(owner, TRUE);
}

frmAbout::frmAbout(HINSTANCE instance, HWND owner, UrlOpener& browser, UINT dpi)
    : instance_(instance), owner_(owner), browser_(browser), texts_(MakeAboutTexts()) {
  RegisterWindowClass(instance_, kAboutWindowClass, WindowProcedure<frmAbout>);
  // The result is not needed: WindowProcedure takes `this` from the creation parameter and calls
  // Attach during WM_NCCREATE, so window_ is already set when the call returns.
  CreateWindowExW(0, kAboutWindowClass, WideFromUtf8(texts_.caption).c_str(), kWindowStyle,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_, nullptr,
                  instance_, this);
  if (window_ == nullptr) return;

  const auto textOf = [this](const AboutControlRow& row) -> std::string {
    switch (row.id) {
      case A::ProductName:
        return texts_.productName;
      case A::Version:
        return texts_.version;
      case A::AuthorName:
        return texts_.authorName;
      case A::LabelLink:
        return texts_.link;
      case A::Comment:
        return texts_.comment;
      case A::Legal:
        return texts_.legal;
      default:
        return std::string(row.caption);
    }
  };
  // OkCB first: the only control that takes the focus.
  for (int pass = 0; pass < 2; ++pass) {
    for (const AboutControlRow& row : AboutControls()) {
      // Pass 0 skips every row but OkCB, pass 1 skips OkCB alone, so each row is created exactly
      // once.
      if ((row.id == A::OkCB) != (pass == 0)) continue;
      const wchar_t* windowClass = row.kind == ControlKind::Button ? WC_BUTTONW : WC_STATICW;
      controls_[static_cast<std::size_t>(row.id)] = CreateWindowExW(
          0, windowClass, WideFromUtf8(textOf(row)).c_str(),
          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | StyleOf(row), 0, 0, 0, 0, window_,
          reinterpret_cast<HMENU>(static_cast<INT_PTR>(AboutControlId(row.id))), instance_,
          nullptr);
    }
  }
  // Needs the controls to exist, as it places them and sets their fonts, and must precede the
  // centring, which reads the window's final size.
  ApplyDpi(dpi, nullptr);

  // Centred over the main window.
  RECT ownerRect{};
  RECT own{};
  if (owner_ != nullptr && GetWindowRect(owner_, &ownerRect) && GetWindowRect(window_, &own)) {
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // An owner from 100 to 900 and a window 300 wide give 100 + (800 - 300) / 2 = 350. A window
    // wider than its owner sticks out equally on both sides.
    SetWindowPos(window_, nullptr, ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2,
                 ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

frmAbout::~frmAbout() {
  // The window goes first, while its controls still use the fonts and the icon freed below. After
  // a normal close window_ is already null.
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
  if (linkFont_ != nullptr) DeleteObject(linkFont_);
  if (picture_ != nullptr) DestroyIcon(picture_);
}

void frmAbout::ApplyDpi(UINT dpi, const RECT* suggested) {
  for (const AboutControlRow& row : AboutControls()) {
    RECT pixels = PixelRect(row.left, row.top, row.width, row.height, dpi);
    // The rule is an etched line two pixels high.
    if (row.kind == ControlKind::Line) pixels.bottom = pixels.top + 2;
    MoveWindow(Control(row.id), pixels.left, pixels.top, pixels.right - pixels.left,
               pixels.bottom - pixels.top, FALSE);
  }
  // Measured from the origin, so right and bottom are the icon's width and height in pixels.
  const RECT image = PixelRect(0, 0, Row(A::Image1).width, Row(A::Image1).height, dpi);
  HICON picture = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, image.right, image.bottom, 0));
  SendMessageW(Control(A::Image1), STM_SETICON, reinterpret_cast<WPARAM>(picture), 0);
  // The old icon is destroyed only after the control has been given the new one.
  if (picture_ != nullptr) DestroyIcon(picture_);
  picture_ = picture;

  HFONT previous = font_;
  font_ = FitFont(window_, dpi, [this](HFONT font) {
    for (HWND control : controls_) {
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
  });
  // By now FitFont has handed the new font to all the controls, so none still uses the previous
  // one. That includes the link label, which is why the old linkFont_ can be deleted below before
  // its successor is set.
  if (previous != nullptr && previous != font_) DeleteObject(previous);
  LOGFONTW underlined{};
  GetObjectW(font_, sizeof underlined, &underlined);
  underlined.lfUnderline = TRUE;
  if (linkFont_ != nullptr) DeleteObject(linkFont_);
  linkFont_ = CreateFontIndirectW(&underlined);
  SendMessageW(Control(A::LabelLink), WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), FALSE);
  SizeClientArea(window_, kAboutWindowWidth, kAboutWindowHeight, dpi, suggested);
  // The moves and font changes above ask for no repaint; this single call redraws the window with
  // its background.
  InvalidateRect(window_, nullptr, TRUE);
}

void frmAbout::Dispatch(MSG& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
      (message.hwnd == window_ || IsChild(window_, message.hwnd))) {
    // OkCB holds the focus, and Enter presses it; the window has no default
    // button of its own.
    if (GetFocus() == Control(A::OkCB)) SendMessageW(Control(A::OkCB), BM_CLICK, 0, 0);
    return;
  }
  // Gives the window the dialog keys, such as Tab; a message handled here must not be dispatched a
  // second time.
  if (window_ != nullptr && IsDialogMessageW(window_, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void frmAbout::Close() {
  // The main window takes input again before this one goes, so it is the
  // one that becomes active.
  if (owner_ != nullptr) EnableWindow(owner_, TRUE);
  // WM_NCDESTROY arrives within this call and leads to Detach, so window_ is null afterwards and
  // the loop in ShowModal ends.
  DestroyWindow(window_);
}

void frmAbout::Detach() {
  window_ = nullptr;
  controls_.fill(nullptr);
}

LRESULT frmAbout::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == AboutControlId(A::OkCB) && HIWORD(wParam) == BN_CLICKED) {
        Close();
      } else if (LOWORD(wParam) == AboutControlId(A::LabelLink) && HIWORD(wParam) == STN_CLICKED) {
        // No browser is no reason to close the window or the program.
        browser_.Open(texts_.homePage);
      }
      // Escape reaches here as IDCANCEL and closes nothing.
      return 0;
    case WM_CTLCOLORSTATIC: {
      const auto control = reinterpret_cast<HWND>(lParam);
      const auto dc = reinterpret_cast<HDC>(wParam);
      // The text's background matches the brush returned below, so no differently coloured box
      // shows behind the letters. That brush belongs to the system and must not be deleted.
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      if (control == Control(A::LabelLink) || control == Control(A::Legal)) {
        SetTextColor(dc, kPureBlue);
      } else {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      }
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == Control(A::LabelLink)) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // The control passes this message to its parent first; TRUE stops the control from setting
        // its own cursor afterwards.
        return TRUE;
      }
      break;
    case WM_GETDPISCALEDSIZE:
      // The size for the new DPI is the layout's, not a linear scaling of
      // the frame, so the rectangle WM_DPICHANGED suggests fits at once.
      *reinterpret_cast<SIZE*>(lParam) =
          WindowSizeFor(window_, kAboutWindowWidth, kAboutWindowHeight, static_cast<UINT>(wParam));
      return TRUE;
    case WM_DPICHANGED:
      ApplyDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      // The default handling would destroy the window without enabling the owner first.
      Close();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace vorbel::win32
