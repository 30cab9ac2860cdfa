/*
 * Builds the converter's main window from a table of controls and connects it both ways with a
 * WindowModel. Messages come in through Dispatch and Handle, which turn clicks, keys, drops and
 * timer ticks into calls on model_; the model drives the window back through the small setters and
 * getters near the end. Controls are found by their MainControl value, which gives both the slot
 * in controls_ and the child window's id. The window and its controls must exist before the model
 * does, so the handlers that use model_ test it for null or are called after such a test. ApplyDpi
 * does the layout, at the start and again whenever the DPI changes.
 */
#include "vorbel/win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "vorbel/win32/about_window.h"
#include "vorbel/win32/layout.h"
#include "vorbel/win32/text.h"
#include "vorbel/win32/window_class.h"
#include "vorbel/window/grid_widths.h"

namespace vorbel::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"VorbelMainWindow";
// A fixed single border with a minimise button and no maximise button.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Items a drop-down list shows at once when it opens.
constexpr int kVisibleItems = 10;
// Given to the Win32Timer and compared in WM_TIMER; the two must agree or the preview timer never
// fires.
constexpr UINT_PTR kPreviewTimerId = 1;
// "Other code..." picked: its box opens once the list has closed.
constexpr UINT kAskOtherCodes = WM_APP + 1;
constexpr COLORREF kCountDiffers =
    RGB(kCountDiffersBackground.red, kCountDiffersBackground.green, kCountDiffersBackground.blue);

using M = MainControl;

// What CreateWindowExW needs for one table row; CreateControls adds the styles that all the
// children share.
struct Kind {
  const wchar_t* windowClass;
  DWORD style;
  DWORD exStyle;
};

// Turns a table row's kind into a window class and styles. WS_TABSTOP goes to the kinds that take
// the focus, since IsDialogMessageW in Dispatch moves Tab by that style.
Kind KindOf(const MainControlRow& row) {
  switch (row.kind) {
    case ControlKind::Frame:
      return {WC_BUTTONW, BS_GROUPBOX, 0};
    case ControlKind::Label: {
      DWORD align = SS_LEFT;
      if (row.alignment == Alignment::Right) align = SS_RIGHT;
      if (row.alignment == Alignment::Center) align = SS_CENTER;
      // A caption with an access key shows its letter underlined; the figures
      // and other texts show every "&" as it is.
      if (AccessKey(row.caption) == 0) align |= SS_NOPREFIX;
      return {WC_STATICW, align, 0};
    }
    case ControlKind::TextBox:
      return {WC_EDITW, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::Button:
      return {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::DropDownList:
      return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0};
    case ControlKind::CheckBox:
      // BS_MULTILINE lets a long caption wrap, and the font fitting in layout.cpp measures check
      // boxes as wrapped text; without the style a caption could pass that check and still be cut
      // off.
      return {WC_BUTTONW, BS_AUTOCHECKBOX | BS_MULTILINE | WS_TABSTOP, 0};
    case ControlKind::UpDown:
      // UDS_SETBUDDYINT makes the control write its position into the buddy box, and
      // UDS_NOTHOUSANDS keeps it plain digits: 1000, without a separator.
      return {UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS | WS_TABSTOP, 0};
    case ControlKind::ProgressBar:
      return {PROGRESS_CLASSW, PBS_SMOOTH, 0};
    case ControlKind::Grid:
      return {WC_LISTVIEWW,
              LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    default:
      return {WC_STATICW, 0, 0};
  }
}

// The control's place on the client area, in twips: the frames that hold it
// add their corners.
RECT TwipsOnClientArea(const MainControlRow& row) {
  // The right and bottom members hold the width and height here, not edges. ApplyDpi passes them
  // on to PixelRect as such, so this must not be used as an ordinary RECT.
  RECT place{row.left, row.top, row.width, row.height};
  // The window itself ends the climb and adds nothing. A control at left 60 in a frame at 240,
  // itself in a frame at 120, comes out at 60 + 240 + 120 = 420.
  for (M parent = row.parent; parent != M::frmVorbel; parent = Row(parent).parent) {
    place.left += Row(parent).left;
    place.top += Row(parent).top;
  }
  return place;
}

}  // namespace

// The order of the steps matters: the window first, as the dialogs and the timer take its handle,
// then the controls, then their layout, and the model last, because it works on a finished window.
// A seam left null is replaced by an object this window owns; one that is passed in stays the
// caller's and must outlive the window.
frmVorbel::frmVorbel(HINSTANCE instance, SettingsStore& settings, ViewSeams seams)
    : instance_(instance), controls_(MainControls().size() + 1, nullptr) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS |
                                                     ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterWindowClass(instance_, kWindowClass, WindowProcedure<frmVorbel>);
  const std::wstring title = WideFromUtf8(kApplicationTitle);
  // The last argument hands this object to the window procedure. Messages already arrive during
  // this call, while model_ is still null.
  CreateWindowExW(0, kWindowClass, title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance_, this);

  if (seams.fileDialog == nullptr) ownFileDialog_ = std::make_unique<Win32FileDialog>(window_);
  if (seams.messageBoxes == nullptr)
    ownMessageBoxes_ = std::make_unique<Win32MessageBoxes>(window_);
  if (seams.urlOpener == nullptr) ownUrlOpener_ = std::make_unique<ShellUrlOpener>();
  urlOpener_ = seams.urlOpener != nullptr ? seams.urlOpener : ownUrlOpener_.get();
  if (seams.inputBox == nullptr) ownInputBox_ = std::make_unique<Win32InputBox>(window_);
  previewTimer_ = std::make_unique<Win32Timer>(window_, kPreviewTimerId);

  CreateControls();
  // The controls were created with no size, so this first layout is what places them. Without a
  // suggested rectangle the window keeps the position the system chose.
  ApplyDpi(GetDpiForWindow(window_), nullptr);
  DragAcceptFiles(window_, TRUE);

  WindowSeams modelSeams;
  modelSeams.fileDialog = seams.fileDialog != nullptr ? seams.fileDialog : ownFileDialog_.get();
  modelSeams.messageBoxes =
      seams.messageBoxes != nullptr ? seams.messageBoxes : ownMessageBoxes_.get();
  modelSeams.fileSystem = seams.fileSystem;
  modelSeams.clock = seams.clock;
  modelSeams.codec = &codec_;
  modelSeams.timer = previewTimer_.get();
  modelSeams.inputBox = seams.inputBox != nullptr ? seams.inputBox : ownInputBox_.get();
  modelSeams.preview = seams.preview;
  // Text set while the controls were being created or laid out has sent WM_COMMAND already; with
  // model_ still null, Handle dropped it, so building the window is not taken for input.
  model_ = std::make_unique<WindowModel>(*this, settings, modelSeams);
  model_->Load();
}

frmVorbel::~frmVorbel() {
  // The model goes first, while the window, the timer and the dialogs it was given still exist.
  // DestroyWindow then sends its messages with model_ null, and the font is deleted last, when no
  // control draws with it any more.
  model_.reset();
  // Detach clears window_, so a window that is already gone is not destroyed twice.
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
}

// Creates the children in z-order and tab order at size zero; ApplyDpi must follow to place them.
void frmVorbel::CreateControls() {
  // The tab order is the order of creation: first the controls that take the
  // focus, in the window's tab order, then the labels, and the frames last,
  // at the bottom, so that they never paint over what they hold.
  std::vector<M> order(MainTabOrder().begin(), MainTabOrder().end());
  for (const MainControlRow& row : MainControls()) {
    if (row.kind != ControlKind::Frame &&
        std::find(order.begin(), order.end(), row.id) == order.end()) {
      // Labels and other controls missing from the tab order still need a window, so they follow
      // in table order.
      order.push_back(row.id);
    }
  }
  // A frame paints its whole rectangle, so a frame inside another must lie
  // above it: the deepest frames come first.
  const auto depth = [](M id) {
    // Counts the frames around a frame: 0 for one directly on the window, 1 for one inside that.
    // Sorting by falling depth creates the inner one first, which puts it above the outer one.
    int levels = 0;
    for (M at = Row(id).parent; at != M::frmVorbel; at = Row(at).parent) ++levels;
    return levels;
  };
  std::vector<M> frames;
  for (const MainControlRow& row : MainControls()) {
    if (row.kind == ControlKind::Frame) frames.push_back(row.id);
  }
  // The sort is stable, so frames of equal depth keep the table's order.
  std::stable_sort(frames.begin(), frames.end(), [&](M a, M b) { return depth(a) > depth(b); });
  order.insert(order.end(), frames.begin(), frames.end());
  for (const M id : order) {
    const MainControlRow& row = Row(id);
    const Kind kind = KindOf(row);
    const std::wstring caption = WideFromUtf8(row.caption);
    // The id passed in the menu argument comes back in WM_COMMAND, where Handle turns it into a
    // MainControl again. WS_CLIPSIBLINGS keeps a frame from painting over the controls that lie
    // above it.
    controls_[Index(id)] = CreateWindowExW(
        kind.exStyle, kind.windowClass, caption.c_str(),
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | kind.style, 0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(id))), instance_, nullptr);
  }
  HWND count = Control(M::TextFieldPerLine);
  SendMessageW(count, EM_SETREADONLY, TRUE, 0);
  // The limit also steers the font: CheckControl in layout.cpp requires a box with a limit of 1 to
  // 16 to show that many zeros whole, and skips boxes with a larger one.
  SendMessageW(count, EM_SETLIMITTEXT, kFieldPerLineMaxLength, 0);
  // The buddy is set by hand after the loop, when both windows exist whatever their order of
  // creation.
  SendMessageW(Control(M::SpinFieldPerLine), UDM_SETBUDDY, reinterpret_cast<WPARAM>(count), 0);
  // After the buddy's own subclass, so these keys come here first: the box is
  // read-only, and its keys step the count.
  SetWindowSubclass(count, FieldCountKeys, 0, reinterpret_cast<DWORD_PTR>(this));
  SendMessageW(Control(M::ProgressRead), PBM_SETRANGE32, 0, kProgressFull);
  // The other boxes take any length, as the window always did.
  for (const M box : {M::TextFileFrom, M::TextFileTo, M::TextColToRemove, M::TextLineToRemove}) {
    // A limit of 0 means the largest the edit control supports, in place of its default of about
    // 32,000 characters.
    SendMessageW(Control(box), EM_SETLIMITTEXT, 0, 0);
  }
  const DWORD gridStyle = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER |
                          LVS_EX_LABELTIP | LVS_EX_INFOTIP;
  // The first argument is the mask of the bits to change, so other extended styles stay as they
  // are.
  SendMessageW(Control(M::GridPreview), LVM_SETEXTENDEDLISTVIEWSTYLE, gridStyle, gridStyle);
}

// Lays everything out for one DPI: places the controls, fits the font to them, then sizes the
// window around them. The controls must have their final sizes before FitFont runs, because it
// compares the captions with the client areas. A null suggested rectangle leaves the window where
// it is.
void frmVorbel::ApplyDpi(UINT dpi, const RECT* suggested) {
  dpi_ = dpi;
  for (const MainControlRow& row : MainControls()) {
    const RECT twips = TwipsOnClientArea(row);
    const RECT pixels = PixelRect(twips.left, twips.top, twips.right, twips.bottom, dpi);
    // Height in pixels of the closed control. For a list 20 pixels high the window becomes 20 * 11
    // = 220, room for the field and ten items.
    int height = pixels.bottom - pixels.top;
    // A drop-down list's window includes the list that drops down.
    if (row.kind == ControlKind::DropDownList) height *= kVisibleItems + 1;
    MoveWindow(Control(row.id), pixels.left, pixels.top, pixels.right - pixels.left, height, FALSE);
  }
  // Kept until the end, because the controls still draw with the old font until the callback below
  // hands them the new one.
  HFONT previous = font_;
  // The status lines change with every preview; the font is fitted to the
  // window's own captions, not to what a source happens to say.
  const std::string status = Text(M::LbPreviewStatus);
  const std::string detection = Text(M::LbDetection);
  SetText(M::LbPreviewStatus, {});
  SetText(M::LbDetection, {});
  // FitFont tries sizes by measuring alone and calls this once with the font it settled on; the
  // controls see no candidates in between.
  font_ = FitFont(window_, dpi, [this, dpi](HFONT font) {
    for (HWND control : controls_)
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const MainControlRow& row : MainControls()) {
      if (row.kind != ControlKind::DropDownList) continue;
      // The closed list as high as the table says, its frame included.
      const RECT pixels = PixelRect(0, row.top, 0, row.height, dpi);
      // The 6 pixels are at 96 DPI: a field 21 pixels high gets 21 - 6 = 15 there, and at 144 DPI
      // the part taken off is 9. It is never less than 1.
      const int field = std::max(1, static_cast<int>(pixels.bottom - pixels.top) - Scaled(6, dpi));
      // Item -1 stands for the closed field, not the rows of the list. This comes after
      // WM_SETFONT, as a new font makes the control work out its heights again.
      SendMessageW(Control(row.id), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    }
  });
  SetText(M::LbPreviewStatus, status);
  SetText(M::LbDetection, detection);
  if (previous != nullptr && previous != font_) DeleteObject(previous);
  // Of the suggested rectangle the left and top are used; the size comes from the layout.
  SizeClientArea(window_, kMainWindowWidth, kMainWindowHeight, dpi, suggested);
  InvalidateRect(window_, nullptr, TRUE);
}

// Makes the path absolute before the model sees it, so that it no longer depends on the current
// directory.
void frmVorbel::StartWith(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD length =
      GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // On success the length leaves out the terminator; when the buffer is too small it includes it.
  // A full path of 300 characters first returns 301, the buffer grows to 301, and the second call
  // returns 300.
  if (length >= full.size()) {
    full.resize(length);
    length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  full.resize(length);
  // A length of 0 means the system could not resolve the path; the model then gets it as it was
  // typed.
  if (model_ != nullptr) model_->StartWith(Utf8FromWide(length > 0 ? full : path));
}

void frmVorbel::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  SetFocus(Control(M::TextFileFrom));
}

// Runs the message loop until WM_QUIT, whose code becomes the program's exit code. GetMessageW
// returns -1 on an error, which ends the loop too.
int frmVorbel::Run() {
  // No window, nothing to wait for: the system refused to create it.
  if (window_ == nullptr) return 1;
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(message);
  return static_cast<int>(message.wParam);
}

// Both Run and PumpEvents send their messages through here, so the keyboard behaves the same
// during a run. Access keys and Enter must be looked at before IsDialogMessageW, which has its own
// handling for both.
void frmVorbel::Dispatch(MSG& message) {
  if (window_ != nullptr && message.message == WM_SYSCHAR &&
      (message.hwnd == window_ || IsChild(window_, message.hwnd)) &&
      PressAccessKey(static_cast<wchar_t>(message.wParam))) {
    return;
  }
  if (window_ != nullptr && message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
      (message.hwnd == window_ || IsChild(window_, message.hwnd))) {
    // Enter presses the button that has the focus and nothing else: no button
    // of this window is its default.
    HWND focus = GetFocus();
    for (const M button :
         {M::CmdBrowseFrom, M::CmdBrowseTo, M::CmdConvert, M::CmdAbout, M::CmdFindDelimiters}) {
      if (focus == Control(button)) {
        SendMessageW(focus, BM_CLICK, 0, 0);
        return;
      }
    }
    // An open list needs Enter to accept the highlighted item, so the key goes on in that case.
    // Anywhere else in the window, in a text box for example, it is dropped here.
    const bool listOpen =
        (focus == Control(M::CbInFieldDelimiter) || focus == Control(M::CbInLineDelimiter) ||
         focus == Control(M::CbOutLineDelimiter) || focus == Control(M::CbOutFieldDelimiter) ||
         focus == Control(M::CbSourceEncoding)) &&
        SendMessageW(focus, CB_GETDROPPEDSTATE, 0, 0) != 0;
    if (!listOpen) return;
  }
  // Tab and Shift+Tab, arrows between buttons, Space on a button.
  if (window_ != nullptr && IsDialogMessageW(window_, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

// Forgets the handles of a window that is going away. Afterwards the destructor and CloseWindow
// leave it alone, and Dispatch passes messages on without the window's own key handling.
void frmVorbel::Detach() {
  window_ = nullptr;
  std::fill(controls_.begin(), controls_.end(), nullptr);
}

// Messages that return here are finished; those that break out of the switch also get the system's
// default handling.
LRESULT frmVorbel::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The window's own id is left out and controls_ has one slot more than the table has rows,
      // so the range covers exactly the ids of the table's controls.
      if (id > ControlId(M::frmVorbel) &&
          id < ControlId(M::frmVorbel) + static_cast<int>(controls_.size()) && model_ != nullptr) {
        Command(static_cast<M>(id - ControlId(M::frmVorbel)), HIWORD(wParam));
      }
      return 0;
    }
    case WM_VSCROLL:
      // The up-down control reports a new position as SB_THUMBPOSITION and the end of the
      // scrolling as SB_ENDSCROLL; reacting to the first alone tells the model once per step.
      if (reinterpret_cast<HWND>(lParam) == Control(M::SpinFieldPerLine) &&
          LOWORD(wParam) == SB_THUMBPOSITION && model_ != nullptr) {
        model_->SpinValueChanged(SpinValue(M::SpinFieldPerLine));
      }
      return 0;
    case WM_DROPFILES:
      DroppedFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kPreviewTimerId && previewTimer_ != nullptr) previewTimer_->Fire();
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->hwndFrom == Control(M::GridPreview) && header->code == NM_CUSTOMDRAW) {
        return DrawGridLine(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
      }
      break;
    }
    case kAskOtherCodes:
      if (model_ != nullptr) {
        const auto list = static_cast<M>(wParam);
        // The message carries the list but not the index, so the selection is read as it stands
        // now, after the list has closed.
        const int index = SelectedIndex(list);
        if (list == M::CbInFieldDelimiter) {
          model_->InFieldDelimiterSelected(index);
        } else {
          model_->InLineDelimiterSelected(index);
        }
      }
      return 0;
    case WM_GETDPISCALEDSIZE:
      // The size for the new DPI is the layout's, not a linear scaling of
      // the frame, so the rectangle WM_DPICHANGED suggests fits at once.
      *reinterpret_cast<SIZE*>(lParam) =
          WindowSizeFor(window_, kMainWindowWidth, kMainWindowHeight, static_cast<UINT>(wParam));
      // TRUE makes the system use the size written above; with FALSE it would scale the window
      // linearly.
      return TRUE;
    case WM_DPICHANGED:
      ApplyDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_GETMINMAXINFO: {
      // The layout's size, even where it is larger than the screen (at 200 %
      // on a small one): the system would otherwise cut the window down to
      // the screen and every control on the right with it.
      const SIZE outer = WindowSizeFor(window_, kMainWindowWidth, kMainWindowHeight, dpi_);
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      // The limits are raised and never lowered: if the system allows 1380 and the layout needs
      // 1600, it becomes 1600, while a limit of 2000 stays.
      limits->ptMaxTrackSize.x = std::max(limits->ptMaxTrackSize.x, outer.cx);
      limits->ptMaxTrackSize.y = std::max(limits->ptMaxTrackSize.y, outer.cy);
      return 0;
    }
    case WM_ACTIVATE:
      // The control that had the focus gets it back, as in a dialog.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // A focus outside this window is not remembered, so the last control of its own that had
        // it is kept.
        if (focus != nullptr && IsChild(window_, focus)) focusBeforeDeactivation_ = focus;
      } else if (focusBeforeDeactivation_ != nullptr && IsWindow(focusBeforeDeactivation_)) {
        SetFocus(focusBeforeDeactivation_);
        // The default handling would set the focus to the window itself and undo the line above.
        return 0;
      }
      break;
    case WM_CLOSE:
      // During a run the close waits for the run's end (the model says when).
      if (model_ == nullptr || model_->CloseRequested()) DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // Ends the loop in Run. If the window is destroyed while PumpEvents is reading messages,
      // that method passes the quit on.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// Called by Handle after it has found model_ set, which the cases here rely on without testing
// again.
void frmVorbel::Command(MainControl control, WORD notification) {
  switch (control) {
    case M::CmdBrowseFrom:
      if (notification == BN_CLICKED) model_->BrowseFrom();
      break;
    case M::CmdBrowseTo:
      if (notification == BN_CLICKED) model_->BrowseTo();
      break;
    case M::CmdConvert:
      if (notification == BN_CLICKED) model_->Convert();
      break;
    case M::CmdAbout:
      if (notification == BN_CLICKED) ShowAbout();
      break;
    case M::CmdFindDelimiters:
      if (notification == BN_CLICKED) model_->FindDelimiters();
      break;
    case M::CbInFieldDelimiter:
    case M::CbInLineDelimiter: {
      // The last item is the one that asks for other codes: in a list of 6 items, index 5. The
      // items must be filled in with it at the end.
      const int index = SelectedIndex(control);
      const bool other =
          index == static_cast<int>(SendMessageW(Control(control), CB_GETCOUNT, 0, 0)) - 1;
      // CBN_SELCHANGE may come before or after CBN_CLOSEUP, hence the notes kept here. Opened at 5
      // (the last) and 5 picked again: no change is sent, so CBN_CLOSEUP posts the question.
      // Opened at 2 and 5 picked: CBN_SELCHANGE posts it, and CBN_CLOSEUP sees 5 against 2 and
      // does not ask again. Leaving with Escape confirms nothing, so nothing is asked.
      if (notification == CBN_DROPDOWN) {
        openedAt_ = index;
        movedWhileOpen_ = false;
        pickConfirmed_ = false;
      } else if (notification == CBN_SELENDOK) {
        pickConfirmed_ = true;
      } else if (notification == CBN_CLOSEUP) {
        // The item picked again that is already the selection: no change
        // tells of it, but the codes may be changed.
        if (pickConfirmed_ && !movedWhileOpen_ && other && index == openedAt_) {
          PostMessageW(window_, kAskOtherCodes, static_cast<WPARAM>(control), 0);
        }
        openedAt_ = -1;
      } else if (notification == CBN_SELCHANGE) {
        movedWhileOpen_ = true;
        if (other) {
          PostMessageW(window_, kAskOtherCodes, static_cast<WPARAM>(control), 0);
        } else if (control == M::CbInFieldDelimiter) {
          model_->InFieldDelimiterSelected(index);
        } else {
          model_->InLineDelimiterSelected(index);
        }
      }
      break;
    }
    default:
      // The table says which controls hold a choice; the kind, how it
      // changes. A text the model sets is no change of the user's.
      if (const MainControlRow& row = Row(control); row.change == ChangeMeans::Choice) {
        // Each kind announces a change by its own notification; kinds other than these three give
        // false, whatever they send.
        const bool changed = row.kind == ControlKind::DropDownList ? notification == CBN_SELCHANGE
                             : row.kind == ControlKind::TextBox
                                 ? notification == EN_CHANGE && settingText_ == 0
                                 : row.kind == ControlKind::CheckBox && notification == BN_CLICKED;
        if (changed) model_->ChoiceChanged();
      }
      break;
  }
}

// Custom drawing goes in stages: the answer to the first asks for a call per line, and the second
// sets that line's colours. CDRF_NEWFONT tells the list to use the changed values.
LRESULT frmVorbel::DrawGridLine(NMLVCUSTOMDRAW& draw) const {
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  const auto line = static_cast<std::size_t>(draw.nmcd.dwItemSpec);
  // Marks are looked up by line number, so gridMarks_ must keep the order in which ShowGrid
  // inserted the lines. A line without a mark entry is drawn as usual.
  if (line >= gridMarks_.size()) return CDRF_DODEFAULT;
  if (gridMarks_[line] == GridMark::Removed) {
    draw.clrText = GetSysColor(COLOR_GRAYTEXT);
  } else if (gridMarks_[line] == GridMark::CountDiffers) {
    draw.clrText = RGB(0, 0, 0);
    draw.clrTextBk = kCountDiffers;
  }
  return CDRF_NEWFONT;
}

// Takes the first of the dropped files and ignores the rest.
void frmVorbel::DroppedFiles(HDROP drop) {
  std::wstring path;
  POINT point{};
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
    // One more for the terminator the call writes; the second resize cuts the text to the
    // characters copied.
    path.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
    path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
    DragQueryPoint(drop, &point);
  }
  // Frees the drop's memory, so it comes after the last query and before the early return, which
  // would otherwise leak it.
  DragFinish(drop);
  if (path.empty() || model_ == nullptr) return;
  RECT box{};
  GetWindowRect(Control(M::TextFileTo), &box);
  // The drop point is in client coordinates while GetWindowRect gives screen ones. The count of 2
  // converts both corners of the rectangle.
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&box), 2);
  const DropTarget target = PtInRect(&box, point) ? DropTarget::DestinationBox : DropTarget::Window;
  model_->FileDropped(Utf8FromWide(path), target);
}

// Returns true when the key belongs to a control, even if nothing could be done with it; Dispatch
// then drops the message. False lets it go on to the usual handling.
bool frmVorbel::PressAccessKey(wchar_t key) {
  if (key > 0x7F) return false;
  // Captions are compared by lower-case letter, so Alt+Shift+C finds the same control as Alt+C.
  const char letter = static_cast<char>(key >= L'A' && key <= L'Z' ? key - L'A' + L'a' : key);
  for (const MainControlRow& row : MainControls()) {
    HWND control = Control(row.id);
    // The caption as it stands: Convert's reads "Stop" during a run.
    if (AccessKey(Text(row.id)) != letter) continue;
    // A hidden or disabled control still uses up its key, so it does not pass to a later row with
    // the same letter.
    if (!IsWindowVisible(control) || !IsWindowEnabled(control)) return true;
    if (row.kind == ControlKind::Label) {
      HWND target = Control(AccessKeyTarget(row.id));
      if (!IsWindowEnabled(target)) return true;
      SetFocus(target);
      // As a dialog does: the box's text selected, ready to be typed over.
      if (Row(AccessKeyTarget(row.id)).kind == ControlKind::TextBox) {
        SendMessageW(target, EM_SETSEL, 0, -1);
      }
    } else {
      if (row.kind == ControlKind::CheckBox) SetFocus(control);
      // BM_CLICK makes the button send BN_CLICKED, so the key takes the same way through Command
      // as a mouse click.
      SendMessageW(control, BM_CLICK, 0, 0);
    }
    return true;
  }
  return false;
}

// Sees the count box's messages before the up-down control's own subclass does. The four stepping
// keys go to the model and stop here; passed on, an arrow key would also step the up-down control
// by itself.
LRESULT CALLBACK frmVorbel::FieldCountKeys(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR /*id*/, DWORD_PTR self) {
  auto* const window = reinterpret_cast<frmVorbel*>(self);
  if (message == WM_KEYDOWN && window->model_ != nullptr) {
    static constexpr std::pair<WPARAM, StepKey> kStepKeys[] = {{VK_UP, StepKey::Up},
                                                               {VK_DOWN, StepKey::Down},
                                                               {VK_PRIOR, StepKey::PageUp},
                                                               {VK_NEXT, StepKey::PageDown}};
    for (const auto& [code, step] : kStepKeys) {
      if (code != wParam) continue;
      window->model_->StepFieldPerLine(step);
      return 0;
    }
  }
  // A subclass must be removed before its window is gone; the message still goes on so that the
  // others can clean up too.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(box, FieldCountKeys, 0);
  return DefSubclassProc(box, message, wParam, lParam);
}

void frmVorbel::ShowAbout() { frmAbout::ShowModal(instance_, window_, *urlOpener_, dpi_); }

std::string frmVorbel::Text(MainControl control) const {
  HWND handle = Control(control);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle)) + 1, L'\0');
  // The reported length can be more than the text really has, so the string is cut to the number
  // of characters copied. With no window behind the control the result is empty.
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(handle, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

void frmVorbel::SetText(MainControl control, std::string_view text) {
  // Edit controls send EN_CHANGE while SetWindowTextW is still running, so Command finds the count
  // above zero and does not report the text as the user's change. A count, unlike a flag, also
  // holds when one call happens inside another.
  ++settingText_;
  SetWindowTextW(Control(control), WideFromUtf8(text).c_str());
  --settingText_;
}

// Selects from the start or from the caret to the end, which -1 stands for. With 20 characters and
// the caret at 8, SelectFrom::Caret selects the last 12.
void frmVorbel::SelectToEnd(MainControl box, SelectFrom from) {
  DWORD start = 0;
  if (from == SelectFrom::Caret) {
    SendMessageW(Control(box), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  }
  SendMessageW(Control(box), EM_SETSEL, start, -1);
}

// Replaces the items and leaves none selected. The list has no sorting style, so an item's index
// is its position in items.
void frmVorbel::FillList(MainControl list, std::span<const std::string_view> items) {
  HWND handle = Control(list);
  SendMessageW(handle, CB_RESETCONTENT, 0, 0);
  for (const std::string_view item : items) {
    SendMessageW(handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
  }
  SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// Gives -1 when nothing is selected.
int frmVorbel::SelectedIndex(MainControl list) const {
  return static_cast<int>(SendMessageW(Control(list), CB_GETCURSEL, 0, 0));
}

void frmVorbel::SelectIndex(MainControl list, int index) {
  // An index outside the items leaves no selection; no CBN_SELCHANGE follows.
  SendMessageW(Control(list), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool frmVorbel::Checked(MainControl box) const {
  return SendMessageW(Control(box), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void frmVorbel::SetChecked(MainControl box, bool ticked) {
  SendMessageW(Control(box), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void frmVorbel::SetSpinRange(MainControl spin, int low, int high) {
  SendMessageW(Control(spin), UDM_SETRANGE32, static_cast<WPARAM>(low), high);
}

int frmVorbel::SpinValue(MainControl spin) const {
  return static_cast<int>(SendMessageW(Control(spin), UDM_GETPOS32, 0, 0));
}

// Brings the value into the control's range first: 80 in a range of 1 to 50 becomes 50. std::clamp
// needs low <= high, so SetSpinRange must be given its bounds in that order.
void frmVorbel::SetSpinValue(MainControl spin, int value) {
  int low = 0;
  int high = 0;
  SendMessageW(Control(spin), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
               reinterpret_cast<LPARAM>(&high));
  SendMessageW(Control(spin), UDM_SETPOS32, 0, std::clamp(value, low, high));
}

void frmVorbel::SetProgress(MainControl bar, int value) {
  SendMessageW(Control(bar), PBM_SETPOS, static_cast<WPARAM>(value), 0);
}

// Replaces the grid's columns and lines as a whole. Drawing is off meanwhile, so the list does not
// flicker through half-filled states.
void frmVorbel::ShowGrid(MainControl grid, std::span<const std::string> columns,
                         std::span<const GridLine> lines) {
  HWND list = Control(grid);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // Deletes the first column until the call fails, which means there are none left.
  while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0) != 0) {
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::wstring heading = WideFromUtf8(columns[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_SUBITEM | LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    column.pszText = heading.data();
    column.iSubItem = static_cast<int>(i);
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  gridMarks_.clear();
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const GridLine& line = lines[row];
    // Stored in the same order as the rows, for DrawGridLine to find by line number.
    gridMarks_.push_back(line.mark);
    // Cells beyond the last heading are left out, as they have no column to stand in; a shorter
    // line leaves its remaining columns empty.
    for (std::size_t i = 0; i < line.cells.size() && i < columns.size(); ++i) {
      std::wstring cell = WideFromUtf8(line.cells[i]);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(row);
      item.iSubItem = static_cast<int>(i);
      item.pszText = cell.data();
      // The first cell inserts the row; the others fill in its columns and need it to be there
      // already.
      SendMessageW(list, i == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, row,
                   reinterpret_cast<LPARAM>(&item));
    }
  }
  RECT client{};
  GetClientRect(list, &client);
  const auto textWidth = [list](const std::string& text) {
    const std::wstring wide = WideFromUtf8(text);
    return static_cast<int>(
        SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
  };
  // The list measures the bare text, so room for the cell's inner margins is added: 14 pixels at
  // 96 DPI, 21 at 144.
  const int padding = Scaled(14, dpi_);
  const std::vector<int> widths = GridColumnWidths(
      columns, lines, [&](std::size_t i) { return textWidth(columns[i]) + padding; },
      [&](const std::string& text) { return textWidth(text) + padding; },
      static_cast<int>(client.right / 2));
  for (std::size_t i = 0; i < widths.size(); ++i) {
    SendMessageW(list, LVM_SETCOLUMNWIDTH, i, widths[i]);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  // Turning drawing on again does not repaint by itself what changed while it was off.
  InvalidateRect(list, nullptr, TRUE);
}

bool frmVorbel::Enabled(MainControl control) const {
  return IsWindowEnabled(Control(control)) != 0;
}

void frmVorbel::SetEnabled(MainControl control, bool enabled) {
  EnableWindow(Control(control), enabled ? TRUE : FALSE);
}

// Handles what is waiting in the queue and returns without waiting for more, which keeps the
// window alive during a long run. The handlers may call the model again before this returns.
void frmVorbel::PumpEvents() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // PeekMessageW has taken WM_QUIT out of the queue; unless it is posted again, Run would wait
    // forever.
    if (message.message == WM_QUIT) {
      // For the window loop, once the run is over.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Dispatch(message);
  }
}

// Destroys the window at once, without asking CloseRequested as WM_CLOSE does.
void frmVorbel::CloseWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

}  // namespace vorbel::win32
