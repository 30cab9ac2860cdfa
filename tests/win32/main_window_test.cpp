// The real Win32 main window under Wine: built from the control table, laid
// out at three DPIs without clipping a caption, and driven through its
// controls into real conversions whose choices land in the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "view_cases.h"
#include "view_fixture.h"
// After windows.h, which they need.
#include <commctrl.h>
#include <shlobj.h>

#include "vorbel/win32/layout.h"
#include "vorbel/window/choice_entries.h"
#include "vorbel/window/control_table.h"

namespace vorbel::win32::testing {
namespace {

using M = MainControl;
namespace cases = vorbel::view_cases;
using cases::Effect;

// The shared cases hold their text as UTF-8, while window texts and file names here are wide, so
// case strings pass through this before they are typed, compared or joined to a folder.
std::wstring Wide(std::string_view text) { return WideFromUtf8(text); }

// The state a control shows, as the shared cases write it.
std::string StateOf(HWND control) {
  // The window class decides which message is sent, and it is compared without regard to case
  // because Windows treats class names that way. A combo box answers with the index of its
  // selected entry: the fourth entry gives "3", and no selection gives "-1", the value of CB_ERR.
  const std::wstring kind = [control] {
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    return std::wstring(name);
  }();
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
  if (_wcsicmp(kind.c_str(), L"ComboBox") == 0) {
    return std::to_string(SendMessageW(control, CB_GETCURSEL, 0, 0));
  }
  // Group boxes and push buttons share the Button class with check boxes, so the type bits have to
  // be compared as well. A Button of another type falls through to the end and is described by its
  // caption.
  if (_wcsicmp(kind.c_str(), L"Button") == 0 && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0";
  }
  if (_wcsicmp(kind.c_str(), UPDOWN_CLASSW) == 0) {
    return std::to_string(SendMessageW(control, UDM_GETPOS32, 0, 0));
  }
  if (_wcsicmp(kind.c_str(), PROGRESS_CLASSW) == 0) {
    return std::to_string(SendMessageW(control, PBM_GETPOS, 0, 0));
  }
  // Labels, edit boxes, frames and push buttons show their state as text, turned back into UTF-8
  // to match the cases.
  return Utf8FromWide(TextOf(control));
}

// Return and the keypad's Enter give the same virtual key, so a message for either needs KeyData
// as well to tell them apart. The 0 at the end is reached only by a value outside the enumerators
// listed.
WPARAM VirtualKey(cases::Key key) {
  switch (key) {
    case cases::Key::Return:
    case cases::Key::KeypadEnter:
      return VK_RETURN;
    case cases::Key::Escape:
      return VK_ESCAPE;
    case cases::Key::Space:
      return VK_SPACE;
    case cases::Key::Up:
      return VK_UP;
    case cases::Key::Down:
      return VK_DOWN;
    case cases::Key::PageUp:
      return VK_PRIOR;
    case cases::Key::PageDown:
      return VK_NEXT;
  }
  return 0;
}
// The keypad's Enter is VK_RETURN with the extended-key bit.
LPARAM KeyData(cases::Key key) { return key == cases::Key::KeypadEnter ? (1 << 24) | 1 : 1; }

std::wstring ClassOf(HWND control) {
  wchar_t name[64] = {};
  GetClassNameW(control, name, 64);
  return name;
}

// GetWindowRect answers in screen coordinates, and mapping from the null window converts them to
// the parent's client area. A RECT is laid out as two POINTs, hence the count of 2. With the
// client origin at screen (20, 45), a control whose corner is at (30, 55) comes out at (10, 10).
RECT ClientRectOf(HWND parent, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Table positions are relative to the row's parent, so the offsets of the enclosing frames are
// added up until the form itself is reached. A row at left 120 inside a frame at left 240 gives
// 360. In the result, right and bottom hold the width and height, not the far edges;
// ExpectLaidOutFor passes them on to PixelRect in that sense.
RECT TwipsOnClientArea(const MainControlRow& row) {
  RECT place{row.left, row.top, row.width, row.height};
  for (M parent = row.parent; parent != M::frmVorbel; parent = Row(parent).parent) {
    place.left += Row(parent).left;
    place.top += Row(parent).top;
  }
  return place;
}

// Works out each expected rectangle from the twips in the table, never from the pixels of an
// earlier layout. Rounding errors that pile up over several DPI changes therefore show as failures
// here.
void ExpectLaidOutFor(frmVorbel& view, UINT dpi) {
  const int d = static_cast<int>(dpi);
  RECT client{};
  GetClientRect(view.Window(), &client);
  // The table's size is that of the client area, without caption bar and borders. A client
  // rectangle starts at 0, 0, so its right and bottom are the width and height.
  EXPECT_EQ(client.right, TwipsToPixels(kMainWindowWidth, d)) << dpi;
  EXPECT_EQ(client.bottom, TwipsToPixels(kMainWindowHeight, d)) << dpi;
  for (const MainControlRow& row : MainControls()) {
    const RECT twips = TwipsOnClientArea(row);
    const RECT expected = PixelRect(twips.left, twips.top, twips.right, twips.bottom, dpi);
    const RECT actual = ClientRectOf(view.Window(), view.Control(row.id));
    EXPECT_EQ(actual.left, expected.left) << row.name << " at " << dpi;
    EXPECT_EQ(actual.top, expected.top) << row.name << " at " << dpi;
    EXPECT_EQ(actual.right, expected.right) << row.name << " at " << dpi;
    // A closed drop-down list is as high as its font makes it.
    if (row.kind != ControlKind::DropDownList) {
      EXPECT_EQ(actual.bottom, expected.bottom) << row.name << " at " << dpi;
    }
    // An up-down control draws arrows and no text, so it is left out of the font check. The others
    // must carry the view's current font, which would catch a control still holding the font of an
    // earlier DPI.
    if (row.kind != ControlKind::UpDown) {
      EXPECT_EQ(SendMessageW(view.Control(row.id), WM_GETFONT, 0, 0),
                reinterpret_cast<LRESULT>(view.Font()))
          << row.name;
    }
  }
  // ADD_FAILURE does not end the test, so one run reports each clipped caption with the size it
  // needs and the size it has.
  for (const ClippedCaption& clipped : ClippedCaptions(view.Window(), dpi)) {
    ADD_FAILURE() << "clipped at " << dpi << " DPI: " << Utf8FromWide(clipped.text) << " needs "
                  << clipped.needed.cx << "x" << clipped.needed.cy << ", has "
                  << clipped.available.cx << "x" << clipped.available.cy;
  }
}

// Keys through the window's own keyboard handling, and what they did as the
// answering fakes saw it.
class KeysTest : public ViewTest {
 protected:
  // The messages go through the view's Dispatch and not straight to the control, so that the
  // window's own key handling takes part. The focus is read once: the key-up goes to the window
  // that got the key-down, even if the key moved the focus. A window must be open before this is
  // called.
  void Press(cases::Key key) {
    HWND focus = GetFocus();
    MSG down{focus, WM_KEYDOWN, VirtualKey(key), KeyData(key), 0, {}};
    // A key-up carries bits 30 and 31, "was down before" and "is being released", on top of the
    // repeat count and the extended-key bit.
    MSG up{focus, WM_KEYUP, VirtualKey(key), KeyData(key) | static_cast<LPARAM>(0xC0000000), 0, {}};
    view_->Dispatch(down);
    view_->Dispatch(up);
    Drain();
  }
  // Bit 29 marks the character as typed with Alt held. Only the WM_SYSCHAR is made, with no press
  // of the Alt key itself before it. The case of the letter is passed on as given.
  void Alt(char letter) {
    MSG key{GetFocus(), WM_SYSCHAR, static_cast<WPARAM>(letter), 1 << 29, 0, {}};
    view_->Dispatch(key);
    Drain();
  }
  // Compares what the fakes recorded and where the focus is with one expected effect. The text
  // matters only for Dialog and Warning, and focusBefore only for Nothing, so callers may pass
  // anything for them otherwise. Dialog and Warning clear their records after the check; left in
  // place, they would make a later Nothing case in the same loop fail.
  void ExpectEffect(Effect effect, M control, std::string_view text, HWND focusBefore) {
    switch (effect) {
      case Effect::Nothing:
        EXPECT_EQ(boxes_.Warnings(), std::vector<std::string>{});
        EXPECT_EQ(boxes_.Questions(), std::vector<std::string>{});
        EXPECT_TRUE(dialog_.calls.empty());
        EXPECT_EQ(GetFocus(), focusBefore);
        EXPECT_TRUE(IsWindow(view_->Window()));
        break;
      case Effect::Focus:
        EXPECT_EQ(GetFocus(), Control(control));
        break;
      case Effect::Tick:
        EXPECT_EQ(StateOf(Control(control)), "1");
        break;
      case Effect::Dialog:
        // Calling back() on an empty list is undefined, so this one check must stop the function.
        // ASSERT returns from ExpectEffect alone; the calling test goes on with its next case.
        ASSERT_FALSE(dialog_.calls.empty());
        EXPECT_EQ(dialog_.calls.back().title, text);
        dialog_.calls.clear();
        break;
      case Effect::Warning:
        EXPECT_EQ(boxes_.Warnings(), std::vector<std::string>{std::string(text)});
        boxes_.shown.clear();
        break;
    }
  }
};

TEST_F(ViewTest, WindowIsBuiltFromTheControlTable) {
  frmVorbel& view = Open();
  EXPECT_EQ(TextOf(view.Window()), L"VORBEL");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(view.Window(), GWL_STYLE));
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);

  for (const MainControlRow& row : MainControls()) {
    HWND control = view.Control(row.id);
    // The checks below send messages to this handle, so a missing control ends the test here
    // instead of causing a string of misleading failures.
    ASSERT_NE(control, nullptr) << row.name;
    EXPECT_EQ(GetParent(control), view.Window()) << row.name;
    const auto controlStyle = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    const std::wstring kind = ClassOf(control);
    switch (row.kind) {
      case ControlKind::Frame:
        // The type bits hold a number, not separate flags: BS_GROUPBOX is 7 and BS_AUTOCHECKBOX is
        // 3, so testing with & alone would mistake one for the other.
        EXPECT_EQ(controlStyle & BS_TYPEMASK, static_cast<DWORD>(BS_GROUPBOX)) << row.name;
        break;
      case ControlKind::Label:
        EXPECT_EQ(_wcsicmp(kind.c_str(), L"Static"), 0) << row.name;
        // SS_LEFT is 0 and could not be found by a bit test, so the masked value is compared as a
        // whole.
        EXPECT_EQ(controlStyle & SS_TYPEMASK,
                  static_cast<DWORD>(row.alignment == Alignment::Right    ? SS_RIGHT
                                     : row.alignment == Alignment::Center ? SS_CENTER
                                                                          : SS_LEFT))
            << row.name;
        break;
      case ControlKind::TextBox:
        EXPECT_EQ(_wcsicmp(kind.c_str(), L"Edit"), 0) << row.name;
        break;
      case ControlKind::DropDownList:
        // CBS_DROPDOWNLIST is 3, the bits of CBS_SIMPLE and CBS_DROPDOWN together. Both bits are
        // masked and compared, or either of those other styles would pass.
        EXPECT_EQ(controlStyle & 3u, static_cast<DWORD>(CBS_DROPDOWNLIST)) << row.name;
        break;
      case ControlKind::UpDown:
        EXPECT_EQ(_wcsicmp(kind.c_str(), UPDOWN_CLASSW), 0) << row.name;
        break;
      case ControlKind::ProgressBar:
        EXPECT_EQ(_wcsicmp(kind.c_str(), PROGRESS_CLASSW), 0) << row.name;
        // With FALSE the message returns the upper limit of the range; with TRUE it would return
        // the lower one.
        EXPECT_EQ(SendMessageW(control, PBM_GETRANGE, FALSE, 0), kProgressFull) << row.name;
        EXPECT_EQ(SendMessageW(control, PBM_GETPOS, 0, 0), 0) << row.name;
        break;
      case ControlKind::Grid:
        EXPECT_EQ(_wcsicmp(kind.c_str(), WC_LISTVIEWW), 0) << row.name;
        EXPECT_EQ(controlStyle & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT)) << row.name;
        break;
      // Kinds without a case of their own get no class or style check, but their caption and
      // enabled state are still checked below.
      default:
        break;
    }
    if (cases::ShowsItsCaption(row)) {
      EXPECT_EQ(Utf8FromWide(TextOf(control)), row.caption) << row.name;
    }
    const bool disabled = std::ranges::find(cases::kDisabledAtFirstStart, row.id) !=
                          std::end(cases::kDisabledAtFirstStart);
    EXPECT_EQ(IsWindowEnabled(control) != 0, !disabled) << row.name;
  }
  HWND spin = view.Control(M::SpinFieldPerLine);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)),
            view.Control(M::TextFieldPerLine));
  // The message writes both limits through these pointers. Starting from -1 makes sure that the 0
  // expected for the lower limit was really written.
  int low = -1;
  int high = -1;
  SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
               reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 999);
  // The box takes no typing, so the count changes through its spinner. The limit of 3 characters
  // fits the spinner's highest value, 999.
  const auto countStyle = GetWindowLongPtrW(view.Control(M::TextFieldPerLine), GWL_STYLE);
  EXPECT_TRUE(countStyle & ES_READONLY);
  EXPECT_EQ(SendMessageW(view.Control(M::TextFieldPerLine), EM_GETLIMITTEXT, 0, 0), 3);
  // The first start: the defaults of every entry.
  for (const cases::Shown& shown : cases::kFirstStart) {
    EXPECT_EQ(StateOf(Control(shown.control)), shown.state) << Row(shown.control).name;
  }
  for (const cases::ListSize& list : cases::kListSizes) {
    EXPECT_EQ(SendMessageW(Control(list.list), CB_GETCOUNT, 0, 0), list.count)
        << Row(list.list).name;
  }
  for (const cases::ListItem& item : cases::kListItems) {
    // CB_GETLBTEXT is not told how large the buffer is, so an entry named in the cases must stay
    // under 64 characters, its terminator included.
    wchar_t text[64] = {};
    SendMessageW(Control(item.list), CB_GETLBTEXT, static_cast<WPARAM>(item.index),
                 reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(Utf8FromWide(text), item.text) << Row(item.list).name << " " << item.index;
  }
  EXPECT_EQ(GetFocus(), Control(M::TextFileFrom));
}

// What the registry holds, shown by the window at its start.
TEST_F(ViewTest, StoredValuesAreRestored) {
  for (const cases::Restored& c : cases::kRestored) {
    SCOPED_TRACE(c.name);
    // The order matters in each round. The former window is gone and its messages are handled
    // before the key is deleted, and the one value under test is written before Open, because the
    // window reads its settings as it starts. With the key emptied, no value from an earlier round
    // can affect this one.
    view_.reset();
    Drain();
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    store_->WriteSetting(c.section, c.key, c.stored);
    Open();
    EXPECT_EQ(StateOf(Control(c.control)), c.state);
  }
}

TEST_F(ViewTest, EveryControlLiesAboveTheFramesThatHoldIt) {
  // A group box paints its whole rectangle: a frame above what it holds,
  // an inner frame included, would hide it.
  frmVorbel& view = Open();
  // GW_HWNDNEXT steps down the z-order among siblings, so the lower window is found only if it
  // comes after the upper one. Reaching the end of the chain means that it lies above, or is the
  // same window.
  const auto isAbove = [](HWND upper, HWND lower) {
    for (HWND at = GetWindow(upper, GW_HWNDNEXT); at != nullptr; at = GetWindow(at, GW_HWNDNEXT)) {
      if (at == lower) return true;
    }
    return false;
  };
  for (const MainControlRow& row : MainControls()) {
    // Climbs through the nested frames, so a control two frames deep is compared with both the
    // inner and the outer one. An inner frame has a row too and is checked against the frame
    // around it.
    for (M frame = row.parent; frame != M::frmVorbel; frame = Row(frame).parent) {
      EXPECT_TRUE(isAbove(view.Control(row.id), view.Control(frame)))
          << row.name << " under " << Row(frame).name;
    }
  }
}

// The captions, and the longest texts the model leaves in a label.
TEST_F(ViewTest, NoCaptionIsClippedAtOneHundredOneHundredFiftyAndTwoHundredPercent) {
  frmVorbel& view = Open();
  // The texts are put in before the first measurement and stay for the whole loop, so each DPI is
  // checked with the longest content and not just with the captions of a fresh window.
  for (const cases::Shown& longest : cases::kLongestTexts) {
    SetWindowTextW(Control(longest.control), Wide(longest.state).c_str());
  }
  ExpectLaidOutFor(view, view.Dpi());
  // The sequence rises, falls to a value in between and ends where it began. A layout scaled from
  // the one before it, and not from the table, would drift from the expected pixels on the way.
  for (const UINT dpi : {96u, 144u, 192u, 120u, 96u}) {
    // The suggested rectangle has a corner but no size. The window has to take its position from
    // here, checked as 20, 20 below, and still work out its own size for the new DPI, which
    // ExpectLaidOutFor checks.
    RECT suggested{20, 20, 0, 0};
    SendMessageW(view.Window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    Drain();
    EXPECT_EQ(view.Dpi(), dpi);
    ExpectLaidOutFor(view, dpi);
    RECT frame{};
    GetWindowRect(view.Window(), &frame);
    EXPECT_EQ(frame.left, 20);
    EXPECT_EQ(frame.top, 20);
  }
}

// The DPI the window starts with is the monitor's: the test script runs this
// again with Wine set to 144 and 192 dots per inch.
TEST_F(ViewTest, OpensLaidOutForTheSystemDpi) {
  frmVorbel& view = Open();
  // Without the variable, the test only requires the view's DPI to agree with what Windows reports
  // for its window, whatever that value is.
  if (const char* expected = std::getenv("VORBEL_EXPECT_DPI")) {
    EXPECT_EQ(view.Dpi(), static_cast<UINT>(std::atoi(expected)));
  }
  EXPECT_EQ(view.Dpi(), GetDpiForWindow(view.Window()));
  ExpectLaidOutFor(view, view.Dpi());
}

TEST_F(ViewTest, TabOrderRunsAsDesignedAndWrapsBackwardsToConvert) {
  frmVorbel& view = Open();
  // Disabled controls are skipped.
  const auto walk = [&](const std::vector<M>& order) {
    HWND current = Control(order.front());
    for (std::size_t i = 1; i < order.size(); ++i) {
      current = GetNextDlgTabItem(view.Window(), current, FALSE);
      EXPECT_EQ(current, Control(order[i])) << Row(order[i]).name;
    }
    EXPECT_EQ(GetNextDlgTabItem(view.Window(), current, FALSE), Control(order.front()));
    EXPECT_EQ(GetNextDlgTabItem(view.Window(), Control(order.front()), TRUE),
              Control(order.back()));
  };
  walk(cases::TabOrderAtFirstStart());

  // Shift+Tab through the window's own keyboard handling.
  SetFocus(Control(M::TextFileFrom));
  BYTE keys[256] = {};
  // Shift is read from the thread's keyboard state, where the high bit, 0x80, means held down. It
  // must be set before the Tab is dispatched, and it is cleared again afterwards so that later
  // keys are not taken as shifted.
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  MSG tab{Control(M::TextFileFrom), WM_KEYDOWN, VK_TAB, 0, 0, {}};
  view.Dispatch(tab);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(GetFocus(), Control(M::CmdConvert));

  // No spinner and no count box without "None".
  Pick(M::CbInLineDelimiter, 4);
  walk(cases::TabOrderWithLineDelimiter());
}

// No button is the default or the cancel one; a focused button is pressed
// by Space, and on Windows by Enter too.
TEST_F(KeysTest, KeysOnTheFocusedControlPressOnlyAFocusedButton) {
  Open();
  // The focused control is also passed as focusBefore, so a key that should do nothing must leave
  // the focus exactly there.
  for (const cases::KeyCase& c : cases::kKeys) {
    SCOPED_TRACE(Row(c.focus).name);
    SetFocus(Control(c.focus));
    Press(c.key);
    ExpectEffect(c.effect, c.focus, c.text, Control(c.focus));
  }
  // On Convert it starts a run, which finds no source named.
  SetFocus(Control(M::CmdConvert));
  Press(cases::Key::Return);
  ExpectEffect(Effect::Warning, M::CmdConvert, "No source file selected.", nullptr);
}

// The dialog's answer, a wide name, lands in its box selected, the source's
// with its proposed destination.
TEST_F(ViewTest, BrowseShowsTheAnswerSelectedAndProposesTheDestination) {
  Open();
  const std::filesystem::path source = folder_ / L"report.2007 \u00e9t\u00e9.txt";
  WriteFileBytes(source, "a,b\r\n");
  Type(M::TextFileFrom, L"old.txt");
  // The answer is queued before the click, because the dialog is asked while the click is being
  // handled.
  dialog_.answers.push_back(Utf8FromWide(source.wstring()));
  Click(M::CmdBrowseFrom);
  ASSERT_EQ(dialog_.calls.size(), 1u);
  EXPECT_EQ(dialog_.calls[0].title, cases::kSourceDialog);
  EXPECT_EQ(dialog_.calls[0].initialName, "old.txt");
  EXPECT_EQ(Shown(M::TextFileFrom), source.wstring());
  // Swaps the last three characters, "txt", for "csv". The name has an earlier dot in
  // "report.2007", which a proposal cutting at the first dot would get wrong.
  std::wstring proposed = source.wstring();
  proposed.replace(proposed.size() - 3, 3, L"csv");
  EXPECT_EQ(Shown(M::TextFileTo), proposed);
  const auto selection = [this](M box) {
    // The start values describe a selection that none of the checks expects, so a message that
    // wrote nothing would fail. The end is the position after the last selected character, which
    // makes a fully selected box {0, length}.
    DWORD start = 1;
    DWORD end = 0;
    SendMessageW(Control(box), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return std::pair{start, end};
  };
  EXPECT_EQ(selection(M::TextFileFrom), (std::pair<DWORD, DWORD>{0, source.wstring().size()}));
  EXPECT_EQ(selection(M::TextFileTo), (std::pair<DWORD, DWORD>{0, proposed.size()}));

  const std::wstring chosen = (folder_ / L"new.csv").wstring();
  dialog_.answers.push_back(Utf8FromWide(chosen));
  Click(M::CmdBrowseTo);
  ASSERT_EQ(dialog_.calls.size(), 2u);
  EXPECT_EQ(dialog_.calls[1].title, cases::kDestinationDialog);
  EXPECT_EQ(dialog_.calls[1].initialName, Utf8FromWide(proposed));
  EXPECT_EQ(Shown(M::TextFileTo), chosen);
  EXPECT_EQ(selection(M::TextFileTo), (std::pair<DWORD, DWORD>{0, chosen.size()}));
}

// A dropped file, as Explorer hands it over: wide names after a header.
HGLOBAL DropOf(const std::wstring& path, POINT point) {
  // Two extra characters: one ends the name, the other is the empty name that ends the list. A
  // path of 10 characters needs the header plus 24 bytes.
  const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  // GHND fills the block with zeros, so both terminators are in place without being written, and
  // the flag saying that the point lies outside the client area stays off. The point is thus read
  // as client coordinates.
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = point;
  drop->fWide = TRUE;
  auto* names = reinterpret_cast<wchar_t*>(drop + 1);
  path.copy(names, path.size());
  GlobalUnlock(memory);
  // The block is not freed here. It goes along with WM_DROPFILES, and by the rules of that message
  // the receiver releases it with DragFinish.
  return memory;
}

TEST_F(ViewTest, ADroppedFileIsASourceOrOnTheDestinationBoxTheDestination) {
  frmVorbel& view = Open();
  // One window serves all the drops, so each case starts from the names that the case before it
  // left in the two boxes.
  for (const cases::DropCase& c : cases::kDrops) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path file = folder_ / Wide(c.file);
    if (c.exists) WriteFileBytes(file, "x\r\n");
    const RECT onto = ClientRectOf(view.Window(), Control(c.onto));
    // The middle of the control, in client coordinates, is well inside it, so the drop point
    // belongs to that control and not to a neighbour.
    const POINT at{(onto.left + onto.right) / 2, (onto.top + onto.bottom) / 2};
    SendMessageW(view.Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(file.wstring(), at)),
                 0);
    EXPECT_EQ(Shown(M::TextFileFrom), (folder_ / Wide(c.from)).wstring());
    EXPECT_EQ(Shown(M::TextFileTo), (folder_ / Wide(c.to)).wstring());
  }
}

TEST_F(ViewTest, ASecondFileGetsAFirstTryOfItsOwn) {
  namespace first_try = cases::first_try;
  const std::filesystem::path first = folder_ / Wide(first_try::kFirstName);
  const std::filesystem::path second = folder_ / Wide(first_try::kSecondName);
  WriteFileBytes(first, first_try::kFirst);
  WriteFileBytes(second, first_try::kSecond);
  // The second file's destination exists before the window opens, so the drop later proposes a
  // name that is already taken.
  WriteFileBytes(folder_ / Wide(first_try::kSecondDestination), "old");
  store_->WriteSetting("FileName", "From", Utf8FromWide(first.wstring()));
  store_->WriteSetting("FileName", "To",
                       Utf8FromWide((folder_ / Wide(first_try::kFirstDestination)).wstring()));
  store_->WriteSetting("InFile", "FieldDelimiter", std::to_string(first_try::kFieldDelimiter));
  store_->WriteSetting("InFile", "LineDelimiter", std::to_string(first_try::kLineDelimiter));
  store_->WriteSetting("InFile", "Separated", "1");
  store_->WriteSetting("OutFile", "ColToRemove", std::string(first_try::kColToRemove));
  frmVorbel& view = Open();
  // Converting and then looking for delimiters leaves texts about the first file in the labels.
  // The loop below makes sure that they are there, so that a label found empty after the drop was
  // emptied by it.
  Click(M::CmdConvert);
  Click(M::CmdFindDelimiters);
  for (const M label : first_try::kLabelsOfTheSource) {
    EXPECT_NE(StateOf(Control(label)), "") << Row(label).name;
  }

  // The drop lands on the options frame and not on the destination box, so the file counts as a
  // source and the destination follows as a proposal.
  const RECT onto = ClientRectOf(view.Window(), Control(M::FrameOption));
  const POINT at{(onto.left + onto.right) / 2, (onto.top + onto.bottom) / 2};
  SendMessageW(view.Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(second.wstring(), at)),
               0);
  for (const cases::Shown& shown : first_try::kAfterTheDrop) {
    EXPECT_EQ(StateOf(Control(shown.control)), shown.state) << Row(shown.control).name;
  }
  EXPECT_EQ(Shown(M::TextFileTo), (folder_ / Wide(first_try::kSecondDestination)).wstring());
  const std::wstring removed = Wide(first_try::kRemovedColumn);
  // The preview status may arrive after the drop has been handled, so the test waits for it. The
  // check that follows is what fails if the wait runs out.
  WaitFor([&] { return Shown(M::LbPreviewStatus).find(removed) != std::wstring::npos; });
  EXPECT_NE(Shown(M::LbPreviewStatus).find(removed), std::wstring::npos);

  Pick(M::CbInFieldDelimiter, first_try::kFailingFieldDelimiter);
  Pick(M::CbInLineDelimiter, first_try::kFailingLineDelimiter);
  // Warnings from the first conversion are dropped, so that exactly one box can be expected from
  // the next click.
  boxes_.shown.clear();
  Click(M::CmdConvert);
  ASSERT_EQ(boxes_.Warnings().size(), 1u);
  const std::string box = boxes_.Warnings()[0];
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(box.rfind(first_try::kBoxStart, 0), 0u) << box;
  // There is one paragraph more than there are blank-line gaps: "a\n\nb\n\nc" has two gaps and
  // counts as 3. Stepping on by 2 skips the whole gap, so three line feeds in a row count as one.
  int paragraphs = 1;
  for (std::size_t gap = box.find("\n\n"); gap != std::string::npos;
       gap = box.find("\n\n", gap + 2)) {
    ++paragraphs;
  }
  EXPECT_EQ(paragraphs, first_try::kBoxParagraphs) << box;

  // Naming the first file again must bring back its own destination, not keep the one proposed for
  // the second. That too may come with a delay, hence the wait.
  Type(M::TextFileFrom, first.wstring());
  const std::wstring firstDestination = (folder_ / Wide(first_try::kFirstDestination)).wstring();
  WaitFor([&] { return Shown(M::TextFileTo) == firstDestination; });
  EXPECT_EQ(Shown(M::TextFileTo), firstDestination);
}

TEST_F(ViewTest, ConvertsRealFilesDrivenThroughTheControlsAndSavesTheChoices) {
  Open();
  // Fields end with ESC; "Zo\xeb" is one character of the code page, one byte.
  const std::string source =
      "Name\x1b"
      "City\x1b\r\nOrrin\x1bNew York\x1b\r\nZo\xeb\x1bOslo\x1b\r\n"
      "Mira\x1b\"Bergen\"\x1b\r\n";
  // Both names go beyond ASCII, and the Cyrillic letter in the destination has no place in a
  // Western code page. The files are found only if the names stay Unicode all the way from the box
  // to the disk.
  const std::filesystem::path from = folder_ / L"R\u00e9sum\u00e9 \u2013 M\u00e4rz.txt";
  const std::filesystem::path to = folder_ / L"out \u0416.csv";
  WriteFileBytes(from, source);

  // The source is typed first, because a new source can bring a proposed destination with it,
  // which the name typed next then replaces.
  Type(M::TextFileFrom, from.wstring());
  Type(M::TextFileTo, to.wstring());
  Pick(M::CbInFieldDelimiter, 5);  // ESC (27)
  Pick(M::CbInLineDelimiter, 1);   // CR LF
  // With a line delimiter chosen, the number of fields per line is no longer the user's to set, so
  // the spinner is disabled.
  EXPECT_FALSE(IsWindowEnabled(Control(M::SpinFieldPerLine)));
  Pick(M::CbOutLineDelimiter, 3);  // LF
  Click(M::CheckForceDQ);
  Type(M::TextColToRemove, L" 3 ");
  Type(M::TextLineToRemove, L"1, F1=Zo\u00eb");
  Click(M::CmdConvert);

  // The one field in quotes is read as text, as asked; the run says so.
  EXPECT_EQ(boxes_.Warnings(), std::vector<std::string>{"Fields are in double quotes; are they "
                                                        "quoted? Tick 'Fields may be in double "
                                                        "quotes'."});
  // The quotes around Bergen are part of the text here, so each is doubled and the field is then
  // quoted as a whole, giving three on either side.
  EXPECT_EQ(ReadFileBytes(to), "\"Orrin\",\"New York\"\n\"Mira\",\"\"\"Bergen\"\"\"\n");
  EXPECT_EQ(Shown(M::LbConvertedField), L"4");
  EXPECT_EQ(Shown(M::LbConvertedLine), L"2");

  // Saved in the registry as QSettings would: text values under each section.
  const std::pair<std::wstring, std::wstring> expected[][2] = {
      {{L"FileName", L"From"}, {L"", from.wstring()}},
      {{L"FileName", L"To"}, {L"", to.wstring()}},
      {{L"InFile", L"FieldDelimiter"}, {L"", L"5"}},
      {{L"InFile", L"LineDelimiter"}, {L"", L"1"}},
      {{L"InFile", L"FieldPerLine"}, {L"", L"3"}},
      {{L"OutFile", L"LineDelimiter"}, {L"", L"3"}},
      {{L"OutFile", L"ForceDQ"}, {L"", L"1"}},
      {{L"OutFile", L"ColToRemove"}, {L"", L" 3 "}},
      {{L"OutFile", L"LineToRemove"}, {L"", L"1, F1=Zo\u00eb"}},
      {{L"InFile", L"Separated"}, {L"", L"0"}},
      {{L"InFile", L"Quoted"}, {L"", L"0"}},
      {{L"OutFile", L"FieldDelimiter"}, {L"", L"0"}},
      {{L"OutFile", L"ByteOrderMark"}, {L"", L"0"}},
  };
  for (const auto& [where, value] : expected) {
    const auto [type, text] = RawValue(where.first, where.second);
    // The type is checked along with the text: numbers and ticks are stored as strings too, so a
    // DWORD value would fail here.
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << Utf8FromWide(where.second);
    EXPECT_EQ(text, value.second) << Utf8FromWide(where.second);
  }

  // The next start shows them again.
  view_.reset();
  Drain();
  Open();
  EXPECT_EQ(Shown(M::TextFileFrom), from.wstring());
  EXPECT_EQ(SendMessageW(Control(M::CbInFieldDelimiter), CB_GETCURSEL, 0, 0), 5);
  EXPECT_EQ(SendMessageW(Control(M::CbOutLineDelimiter), CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessageW(Control(M::CheckForceDQ), BM_GETCHECK, 0, 0), BST_CHECKED);
  // The restored line delimiter has to disable the count at the start as well, not just when the
  // user picks one.
  EXPECT_FALSE(IsWindowEnabled(Control(M::TextFieldPerLine)));
  EXPECT_EQ(Shown(M::TextLineToRemove), L"1, F1=Zo\u00eb");
}

// A click ticks each box, and a second one clears it.
TEST_F(ViewTest, ClicksTickTheCheckBoxes) {
  Open();
  Pick(M::CbInLineDelimiter, 4);  // the separated box is enabled with a line delimiter
  for (const MainControlRow& row : MainControls()) {
    if (row.kind != ControlKind::CheckBox) continue;
    SCOPED_TRACE(row.name);
    // The first click must give "1", so each box has to start clear. The second puts it back
    // before the next box is tried.
    Click(row.id);
    EXPECT_EQ(StateOf(Control(row.id)), "1");
    Click(row.id);
    EXPECT_EQ(StateOf(Control(row.id)), "0");
  }
}

TEST_F(ViewTest, SpinnerArrowsMoveTheCountShownBesideIt) {
  Open();
  // The steps build on each other: the count carries over from one case to the next, so their
  // order matters. Text and position are both checked, since the box shows its own copy of the
  // count.
  for (const cases::StepCase& step : cases::kSpinnerKeys) {
    SendMessageW(Control(M::SpinFieldPerLine), WM_KEYDOWN, VirtualKey(step.key), 0);
    SendMessageW(Control(M::SpinFieldPerLine), WM_KEYUP, VirtualKey(step.key), 0);
    EXPECT_EQ(Shown(M::TextFieldPerLine), std::to_wstring(step.shown));
    EXPECT_EQ(SendMessageW(Control(M::SpinFieldPerLine), UDM_GETPOS32, 0, 0), step.shown);
  }
  // At the upper limit, Up must leave the count at 999 and not wrap round to 0.
  SendMessageW(Control(M::SpinFieldPerLine), UDM_SETPOS32, 0, 999);
  SendMessageW(Control(M::SpinFieldPerLine), WM_KEYDOWN, VK_UP, 0);
  SendMessageW(Control(M::SpinFieldPerLine), WM_KEYUP, VK_UP, 0);
  EXPECT_EQ(SendMessageW(Control(M::SpinFieldPerLine), UDM_GETPOS32, 0, 0), 999);
}

// A source long enough for the run to pump the window many times.
std::string LongSource() {
  // Each round adds two pieces ended by CR LF, so reading CR LF as the field delimiter with 2
  // fields to a line gives 20,000 lines. The numbers 0 to 19999 have 88,890 digits between them,
  // and with 15 other bytes per round the source comes to 388,890 bytes.
  std::string source;
  for (int line = 0; line < 20000; ++line)
    source += "field\r\nvalue " + std::to_string(line) + "\r\n";
  return source;
}

TEST_F(ViewTest, SecondConvertDuringARunAsksToStopAndTheStoppedRunIsSaved) {
  frmVorbel& view = Open(true);
  const std::filesystem::path from = folder_ / L"long.txt";
  const std::filesystem::path to = folder_ / L"long.csv";
  const std::string source = LongSource();
  WriteFileBytes(from, source);
  Type(M::TextFileFrom, from.wstring());
  Type(M::TextFileTo, to.wstring());
  Pick(M::CbInFieldDelimiter, 3);  // LF
  Pick(M::CbInLineDelimiter, 3);   // CR
  // The user's second press waits in the queue until the run pumps it.
  PostMessageW(Control(M::CmdConvert), BM_CLICK, 0, 0);
  // The question comes up inside the Click below, so the answer has to be waiting beforehand. The
  // checks can follow at once because the run is over when Click returns.
  boxes_.answers.push_back(true);
  Click(M::CmdConvert);

  ASSERT_EQ(boxes_.Questions().size(), 1u);
  EXPECT_EQ(boxes_.Questions()[0], "Stop the conversion? No destination file will be made.");
  // The run ended early: no CSV, one box that says so, and the status keeps it.
  EXPECT_FALSE(std::filesystem::exists(to));
  EXPECT_EQ(boxes_.Warnings(),
            std::vector<std::string>{"Stopped. The destination was not created."});
  EXPECT_EQ(Shown(M::LbRunStatus), L"Stopped. The destination was not created.");
  // A stopped run sets the bar back to empty, where a finished one leaves it full.
  EXPECT_EQ(SendMessageW(Control(M::ProgressRead), PBM_GETPOS, 0, 0), 0);
  // Stopped counts as saved.
  EXPECT_EQ(RawValue(L"InFile", L"LineDelimiter").second, L"3");
  EXPECT_TRUE(IsWindow(view.Window()));
}

// The close box and Alt+F4 both come as WM_CLOSE.
TEST_F(ViewTest, ClosingDuringARunAsksAsASecondConvertDoes) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "Yes stops and closes" : "No goes on");
    view_.reset();
    Drain();
    // New fakes, an empty registry key and a new window keep the first round's answers, boxes and
    // saved names out of the second.
    boxes_ = FakeMessageBoxes();
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    frmVorbel& view = Open(true);
    const std::filesystem::path from = folder_ / L"long.txt";
    const std::filesystem::path to = folder_ / L"long.csv";
    // The destination exists from the start, which brings up the question about replacing it and
    // changes the later wording from "not created" to "left unchanged".
    WriteFileBytes(to, "old,lines\r\n");
    WriteFileBytes(from, LongSource());
    Type(M::TextFileFrom, from.wstring());
    Type(M::TextFileTo, to.wstring());
    // Two fields to a line, each ended by CR LF: every line converts.
    Pick(M::CbInFieldDelimiter, 0);
    Type(M::TextFieldPerLine, L"2");
    // The handle is kept because the window may be destroyed during the run, and IsWindow can
    // still be asked about it afterwards.
    HWND window = view.Window();
    // Answers are used in the order of the questions: Yes to replacing the file, then the one
    // under test for stopping.
    boxes_.answers = {true, stop};
    PostMessageW(window, WM_CLOSE, 0, 0);
    Click(M::CmdConvert);

    EXPECT_EQ(boxes_.Questions(),
              (std::vector<std::string>{
                  "Replace existing file " + Utf8FromWide(to.wstring()) + "?",
                  "Stop the conversion and close the window? The destination will be left "
                  "unchanged."}));
    EXPECT_EQ(boxes_.Warnings(),
              stop ? std::vector<std::string>{"Stopped. The destination was left unchanged."}
                   : std::vector<std::string>{});
    EXPECT_EQ(IsWindow(window) != 0, !stop);
    const std::string written = ReadFileBytes(to);
    if (stop) {
      EXPECT_EQ(written, "old,lines\r\n");
      // Stopping by closing saves no choices, so the source name has no stored value. A stop
      // through a second press of Convert does save them.
      EXPECT_EQ(RawValue(L"FileName", L"From").first, static_cast<DWORD>(REG_NONE));
      MSG quit{};
      // The window's end must have posted WM_QUIT. PM_REMOVE also takes it off the queue, so that
      // the next round does not find it when it pumps messages.
      EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    } else {
      EXPECT_EQ(RawValue(L"FileName", L"From").second, from.wstring());
      EXPECT_EQ(Shown(M::LbConvertedLine), L"20,000");  // grouped as the locale says
    }
    // Both files are closed.
    EXPECT_TRUE(std::filesystem::remove(to));
  }
}

TEST_F(ViewTest, ARunHoldsItsChoicesReadsStopAndFillsTheBar) {
  frmVorbel& view = Open(true);
  const std::filesystem::path from = folder_ / L"long.txt";
  WriteFileBytes(from, LongSource());
  Type(M::TextFileFrom, from.wstring());
  Type(M::TextFileTo, (folder_ / L"long.csv").wstring());
  Pick(M::CbInFieldDelimiter, 0);
  Type(M::TextFieldPerLine, L"2");
  std::map<M, bool> before;
  // Taken after the fields are filled in and before the run, so the comparison at the end includes
  // controls that the choices themselves disabled.
  for (const MainControlRow& row : MainControls())
    before[row.id] = IsWindowEnabled(Control(row.id));
  std::vector<M> enabledDuringRun;
  std::wstring captionDuringRun;
  LRESULT barDuringRun = -1;
  // This runs while the stop question is up, in the middle of the conversion, and so gives the
  // test its look at the window during a run. It only records; the checks are made once the run is
  // over.
  boxes_.onAsk = [&] {
    for (const MainControlRow& row : MainControls()) {
      if (cases::TakesInput(row) && IsWindowEnabled(Control(row.id))) {
        enabledDuringRun.push_back(row.id);
      }
    }
    captionDuringRun = Shown(M::CmdConvert);
    barDuringRun = SendMessageW(Control(M::ProgressRead), PBM_GETPOS, 0, 0);
  };
  boxes_.answers.push_back(false);  // No: the run goes on
  PostMessageW(Control(M::CmdConvert), BM_CLICK, 0, 0);
  Click(M::CmdConvert);
  ASSERT_EQ(boxes_.Questions().size(), 1u);
  // One list follows the table and the other the shared cases, so both are sorted before they are
  // compared.
  std::ranges::sort(enabledDuringRun);
  std::vector<M> expectedLive(std::begin(cases::kLiveDuringRun), std::end(cases::kLiveDuringRun));
  std::ranges::sort(expectedLive);
  EXPECT_EQ(enabledDuringRun, expectedLive);
  EXPECT_EQ(captionDuringRun, Wide(kStopCaption));
  // The bar must be strictly between empty and full while the question is up, and full after the
  // run has gone on to its end.
  EXPECT_GT(barDuringRun, 0);  // the source's size was known
  EXPECT_LT(barDuringRun, kProgressFull);
  EXPECT_EQ(Shown(M::CmdConvert), L"&Convert");
  EXPECT_EQ(SendMessageW(Control(M::ProgressRead), PBM_GETPOS, 0, 0), kProgressFull);
  // Each control as it was, the enable rule's included.
  for (const MainControlRow& row : MainControls()) {
    EXPECT_EQ(IsWindowEnabled(Control(row.id)) != 0, before[row.id]) << row.name;
  }
  EXPECT_TRUE(IsWindow(view.Window()));
}

// Alt and a letter reach the control whose caption marks it, through the
// window's own keyboard handling.
TEST_F(KeysTest, AccessKeysPressButtonsTickBoxesAndFocusTheLabelledBox) {
  Open();
  for (const cases::AccessKeyCase& c : cases::kAccessKeys) {
    SCOPED_TRACE(std::string("Alt+") + c.letter);
    // A negative value leaves the line delimiter as the cases before have set it.
    if (c.lineDelimiter >= 0) Pick(M::CbInLineDelimiter, c.lineDelimiter);
    // A key that should do nothing is tried with the focus on the case's own control. The focus is
    // read only after this and after Pick, either of which may move it.
    if (c.effect == Effect::Nothing) SetFocus(Control(c.control));
    HWND focusBefore = GetFocus();
    Alt(c.letter);
    ExpectEffect(c.effect, c.control, c.text, focusBefore);
  }
  // With Shift held the letter comes in upper case, and reaches the same.
  Alt('U');
  EXPECT_EQ(GetFocus(), Control(M::TextColToRemove));
}

TEST_F(KeysTest, TheCountBoxsKeysStepTheCount) {
  Open();
  // Here the keys go to the read-only box and not to the spinner, yet they must step the same
  // count, so the box's text and the spinner's position are both checked. As with the spinner's
  // own keys, each case goes on from the count that the last one left.
  for (const cases::StepCase& step : cases::kCountBoxKeys) {
    SetFocus(Control(M::TextFieldPerLine));
    SendMessageW(Control(M::TextFieldPerLine), WM_KEYDOWN, VirtualKey(step.key), 0);
    SendMessageW(Control(M::TextFieldPerLine), WM_KEYUP, VirtualKey(step.key), 0);
    EXPECT_EQ(Shown(M::TextFieldPerLine), std::to_wstring(step.shown));
    EXPECT_EQ(SendMessageW(Control(M::SpinFieldPerLine), UDM_GETPOS32, 0, 0), step.shown);
  }
}

}  // namespace
}  // namespace vorbel::win32::testing
