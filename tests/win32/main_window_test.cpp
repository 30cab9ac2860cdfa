// The real Win32 main window under Wine: built from the control table, laid
// out at three DPIs without clipping a caption, and driven through its
// controls into real conversions whose choices land in the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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

std::wstring ClassOf(HWND control) {
  wchar_t name[64] = {};
  GetClassNameW(control, name, 64);
  return name;
}

RECT ClientRectOf(HWND parent, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT TwipsOnClientArea(const MainControlRow& row) {
  RECT place{row.left, row.top, row.width, row.height};
  for (M parent = row.parent; parent != M::frmVorbel; parent = Row(parent).parent) {
    place.left += Row(parent).left;
    place.top += Row(parent).top;
  }
  return place;
}

void ExpectLaidOutFor(frmVorbel& view, UINT dpi) {
  const int d = static_cast<int>(dpi);
  RECT client{};
  GetClientRect(view.Window(), &client);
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
    if (row.kind != ControlKind::UpDown) {
      EXPECT_EQ(SendMessageW(view.Control(row.id), WM_GETFONT, 0, 0),
                reinterpret_cast<LRESULT>(view.Font()))
          << row.name;
    }
  }
  for (const ClippedCaption& clipped : ClippedCaptions(view.Window(), dpi)) {
    ADD_FAILURE() << "clipped at " << dpi << " DPI: " << Utf8FromWide(clipped.text) << " needs "
                  << clipped.needed.cx << "x" << clipped.needed.cy << ", has "
                  << clipped.available.cx << "x" << clipped.available.cy;
  }
}

TEST_F(ViewTest, WindowIsBuiltFromTheControlTable) {
  frmVorbel& view = Open();
  EXPECT_EQ(TextOf(view.Window()), L"VORBEL");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(view.Window(), GWL_STYLE));
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);

  for (const MainControlRow& row : MainControls()) {
    HWND control = view.Control(row.id);
    ASSERT_NE(control, nullptr) << row.name;
    EXPECT_EQ(GetParent(control), view.Window()) << row.name;
    const auto controlStyle = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    const std::wstring kind = ClassOf(control);
    switch (row.kind) {
      case ControlKind::Frame:
        EXPECT_EQ(controlStyle & BS_TYPEMASK, static_cast<DWORD>(BS_GROUPBOX)) << row.name;
        break;
      case ControlKind::Label:
        EXPECT_EQ(_wcsicmp(kind.c_str(), L"Static"), 0) << row.name;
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
        EXPECT_EQ(controlStyle & 3u, static_cast<DWORD>(CBS_DROPDOWNLIST)) << row.name;
        break;
      case ControlKind::UpDown:
        EXPECT_EQ(_wcsicmp(kind.c_str(), UPDOWN_CLASSW), 0) << row.name;
        break;
      case ControlKind::ProgressBar:
        EXPECT_EQ(_wcsicmp(kind.c_str(), PROGRESS_CLASSW), 0) << row.name;
        EXPECT_EQ(SendMessageW(control, PBM_GETRANGE, FALSE, 0), kProgressFull) << row.name;
        EXPECT_EQ(SendMessageW(control, PBM_GETPOS, 0, 0), 0) << row.name;
        break;
      case ControlKind::Grid:
        EXPECT_EQ(_wcsicmp(kind.c_str(), WC_LISTVIEWW), 0) << row.name;
        EXPECT_EQ(controlStyle & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT)) << row.name;
        break;
      default:
        break;
    }
    if (row.kind != ControlKind::TextBox && row.kind != ControlKind::DropDownList &&
        row.id != M::LbConvertedField && row.id != M::LbConvertedLine &&
        row.id != M::LbPreviewStatus) {
      EXPECT_EQ(Utf8FromWide(TextOf(control)), row.caption) << row.name;
    }
  }
  HWND spin = view.Control(M::SpinFieldPerLine);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)),
            view.Control(M::TextFieldPerLine));
  int low = -1;
  int high = -1;
  SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
               reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 999);
  const auto countStyle = GetWindowLongPtrW(view.Control(M::TextFieldPerLine), GWL_STYLE);
  EXPECT_TRUE(countStyle & ES_READONLY);
  EXPECT_EQ(SendMessageW(view.Control(M::TextFieldPerLine), EM_GETLIMITTEXT, 0, 0), 3);
  // The first start: the defaults of every entry.
  EXPECT_EQ(Shown(M::TextFieldPerLine), L"3");
  EXPECT_EQ(SendMessageW(Control(M::CbInLineDelimiter), CB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(IsWindowEnabled(spin));
  EXPECT_EQ(Shown(M::LbConvertedField), L"");
  EXPECT_EQ(GetFocus(), Control(M::TextFileFrom));
}

TEST_F(ViewTest, EveryControlLiesAboveTheFramesThatHoldIt) {
  // A group box paints its whole rectangle: a frame above what it holds,
  // an inner frame included, would hide it.
  frmVorbel& view = Open();
  const auto isAbove = [](HWND upper, HWND lower) {
    for (HWND at = GetWindow(upper, GW_HWNDNEXT); at != nullptr; at = GetWindow(at, GW_HWNDNEXT)) {
      if (at == lower) return true;
    }
    return false;
  };
  for (const MainControlRow& row : MainControls()) {
    for (M frame = row.parent; frame != M::frmVorbel; frame = Row(frame).parent) {
      EXPECT_TRUE(isAbove(view.Control(row.id), view.Control(frame)))
          << row.name << " under " << Row(frame).name;
    }
  }
}

TEST_F(ViewTest, NoCaptionIsClippedAtOneHundredOneHundredFiftyAndTwoHundredPercent) {
  frmVorbel& view = Open();
  ExpectLaidOutFor(view, view.Dpi());
  for (const UINT dpi : {96u, 144u, 192u, 120u, 96u}) {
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
  if (const char* expected = std::getenv("VORBEL_EXPECT_DPI")) {
    EXPECT_EQ(view.Dpi(), static_cast<UINT>(std::atoi(expected)));
  }
  EXPECT_EQ(view.Dpi(), GetDpiForWindow(view.Window()));
  ExpectLaidOutFor(view, view.Dpi());
}

TEST_F(ViewTest, TabOrderRunsAsDesignedAndWrapsBackwardsToConvert) {
  frmVorbel& view = Open();
  // Disabled controls are skipped.
  std::vector<M> order;
  for (const M control : MainTabOrder()) {
    if (IsWindowEnabled(Control(control))) order.push_back(control);
  }
  HWND current = Control(order.front());
  for (std::size_t i = 1; i < order.size(); ++i) {
    current = GetNextDlgTabItem(view.Window(), current, FALSE);
    EXPECT_EQ(current, Control(order[i])) << Row(order[i]).name;
  }
  EXPECT_EQ(GetNextDlgTabItem(view.Window(), Control(M::TextFileFrom), TRUE),
            Control(M::CmdConvert));

  // Shift+Tab through the window's own keyboard handling.
  SetFocus(Control(M::TextFileFrom));
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  MSG tab{Control(M::TextFileFrom), WM_KEYDOWN, VK_TAB, 0, 0, {}};
  view.Dispatch(tab);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(GetFocus(), Control(M::CmdConvert));

  // A disabled control is skipped: no spinner and no count box without "None".
  Pick(M::CbInLineDelimiter, 4);
  EXPECT_FALSE(IsWindowEnabled(Control(M::SpinFieldPerLine)));
  EXPECT_FALSE(IsWindowEnabled(Control(M::TextFieldPerLine)));
  const auto next = [&](M control) {
    return GetNextDlgTabItem(view.Window(), Control(control), FALSE);
  };
  EXPECT_EQ(next(M::CheckSeparated), Control(M::CheckQuoted));
  EXPECT_EQ(next(M::CheckQuoted), Control(M::CheckForceDQ));
  EXPECT_EQ(next(M::CbOutLineDelimiter), Control(M::CbInLineDelimiter));
}

TEST_F(ViewTest, EnterPressesOnlyAFocusedButtonAndSpacePressesItToo) {
  frmVorbel& view = Open();
  // Enter in a text box presses nothing: no run, so no message.
  SetFocus(Control(M::TextFileFrom));
  MSG enter{Control(M::TextFileFrom), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  view.Dispatch(enter);
  Drain();
  EXPECT_TRUE(boxes_.warnings.empty());

  // On Convert it starts a run, which finds no source named.
  SetFocus(Control(M::CmdConvert));
  MSG enterOnConvert{Control(M::CmdConvert), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  view.Dispatch(enterOnConvert);
  Drain();
  ASSERT_EQ(boxes_.warnings.size(), 1u);
  EXPECT_EQ(boxes_.warnings[0], "No source file selected.");

  SetFocus(Control(M::CmdBrowseTo));
  MSG down{Control(M::CmdBrowseTo), WM_KEYDOWN, VK_SPACE, 0, 0, {}};
  MSG up{Control(M::CmdBrowseTo), WM_KEYUP, VK_SPACE, 0xC0000001, 0, {}};
  view.Dispatch(down);
  view.Dispatch(up);
  Drain();
  ASSERT_EQ(dialog_.calls.size(), 1u);
  EXPECT_EQ(dialog_.calls[0].title, "Destination CSV (Comma Separated Value) File");

  // Escape closes nothing either.
  MSG escape{Control(M::CmdBrowseTo), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  view.Dispatch(escape);
  Drain();
  EXPECT_TRUE(IsWindow(view.Window()));
}

TEST_F(ViewTest, BrowseAsksWithTitleFilterAndNameAndProposesTheDestination) {
  Open();
  const std::filesystem::path source = folder_ / L"report.2007 \u00e9t\u00e9.txt";
  WriteFileBytes(source, "a,b\r\n");
  Type(M::TextFileFrom, L"old.txt");
  dialog_.answers.push_back(Utf8FromWide(source.wstring()));
  Click(M::CmdBrowseFrom);
  ASSERT_EQ(dialog_.calls.size(), 1u);
  EXPECT_EQ(dialog_.calls[0].title, "Source Text File");
  EXPECT_EQ(dialog_.calls[0].initialName, "old.txt");
  const std::vector<std::pair<std::string, std::string>> filters = {
      {"Delimited text (*.txt;*.tsv;*.tab;*.csv;*.dat)", "*.txt;*.tsv;*.tab;*.csv;*.dat"},
      {"Text Files (*.TXT)", "*.txt"},
      {"All Files (*.*)", "*.*"}};
  EXPECT_EQ(dialog_.calls[0].filters, filters);
  EXPECT_EQ(Shown(M::TextFileFrom), source.wstring());
  std::wstring proposed = source.wstring();
  proposed.replace(proposed.size() - 3, 3, L"csv");
  EXPECT_EQ(Shown(M::TextFileTo), proposed);
  DWORD start = 1;
  DWORD end = 0;
  SendMessageW(Control(M::TextFileTo), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, proposed.size());

  // Cancelling changes nothing; a destination that does not exist yet is taken.
  Click(M::CmdBrowseTo);
  EXPECT_EQ(Shown(M::TextFileTo), proposed);
  dialog_.answers.push_back(Utf8FromWide((folder_ / L"new.csv").wstring()));
  Click(M::CmdBrowseTo);
  EXPECT_EQ(Shown(M::TextFileTo), (folder_ / L"new.csv").wstring());
  EXPECT_EQ(dialog_.calls.back().initialName, Utf8FromWide(proposed));
}

// A dropped file, as Explorer hands it over: wide names after a header.
HGLOBAL DropOf(const std::wstring& path, POINT point) {
  const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = point;
  drop->fWide = TRUE;
  auto* names = reinterpret_cast<wchar_t*>(drop + 1);
  path.copy(names, path.size());
  GlobalUnlock(memory);
  return memory;
}

TEST_F(ViewTest, ADroppedFileIsASourceOrOnTheDestinationBoxTheDestination) {
  frmVorbel& view = Open();
  const std::filesystem::path source = folder_ / L"dropped.txt";
  WriteFileBytes(source, "x\r\n");
  SendMessageW(view.Window(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(DropOf(source.wstring(), POINT{5, 5})), 0);
  EXPECT_EQ(Shown(M::TextFileFrom), source.wstring());
  EXPECT_EQ(Shown(M::TextFileTo), (folder_ / L"dropped.csv").wstring());

  const RECT box = ClientRectOf(view.Window(), Control(M::TextFileTo));
  const std::wstring target = (folder_ / L"elsewhere.csv").wstring();
  SendMessageW(view.Window(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(DropOf(target, POINT{box.left + 3, box.top + 3})), 0);
  EXPECT_EQ(Shown(M::TextFileTo), target);
  EXPECT_EQ(Shown(M::TextFileFrom), source.wstring());
}

TEST_F(ViewTest, ConvertsRealFilesDrivenThroughTheControlsAndSavesTheChoices) {
  Open();
  // Fields end with ESC; "Zo\xeb" is one character of the code page, one byte.
  const std::string source =
      "Name\x1b"
      "City\x1b\r\nOrrin\x1bNew York\x1b\r\nZo\xeb\x1bOslo\x1b\r\n"
      "Mira\x1b\"Bergen\"\x1b\r\n";
  const std::filesystem::path from = folder_ / L"R\u00e9sum\u00e9 \u2013 M\u00e4rz.txt";
  const std::filesystem::path to = folder_ / L"out \u0416.csv";
  WriteFileBytes(from, source);

  Type(M::TextFileFrom, from.wstring());
  Type(M::TextFileTo, to.wstring());
  Pick(M::CbInFieldDelimiter, 5);  // ESC (27)
  Pick(M::CbInLineDelimiter, 1);   // CR LF
  EXPECT_FALSE(IsWindowEnabled(Control(M::SpinFieldPerLine)));
  Pick(M::CbOutLineDelimiter, 3);  // LF
  Click(M::CheckForceDQ);
  Type(M::TextColToRemove, L" 3 ");
  Type(M::TextLineToRemove, L"1, F1=Zo\u00eb");
  Click(M::CmdConvert);

  EXPECT_TRUE(boxes_.warnings.empty()) << boxes_.warnings.front();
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
  };
  for (const auto& [where, value] : expected) {
    const auto [type, text] = RawValue(where.first, where.second);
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
  EXPECT_FALSE(IsWindowEnabled(Control(M::TextFieldPerLine)));
  EXPECT_EQ(Shown(M::TextLineToRemove), L"1, F1=Zo\u00eb");
}

// A spreadsheet's tab export with a cell of two lines, the quoted fields box
// ticked by a click, remembered in the registry.
TEST_F(ViewTest, TheQuotedFieldsBoxReadsATabExport) {
  Open();
  const std::filesystem::path from = folder_ / L"export.txt";
  const std::filesystem::path to = folder_ / L"export.csv";
  WriteFileBytes(from, "Name\tNote\r\nOrrin\t\"line one\r\nline two\"\r\n");
  Type(M::TextFileFrom, from.wstring());
  Type(M::TextFileTo, to.wstring());
  Pick(M::CbInFieldDelimiter, 7);  // TAB (9)
  Pick(M::CbInLineDelimiter, 1);   // CR LF
  Click(M::CheckSeparated);
  Click(M::CheckQuoted);
  Click(M::CmdConvert);
  EXPECT_TRUE(boxes_.warnings.empty()) << boxes_.warnings.front();
  EXPECT_EQ(ReadFileBytes(to), "Name,Note\r\nOrrin,\"line one\r\nline two\"\r\n");
  EXPECT_EQ(Shown(M::LbConvertedLine), L"2");
  const auto [type, text] = RawValue(L"InFile", L"Quoted");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(text, L"1");
}

// A spreadsheet's Unicode text through the controls: read by its mark and
// said so beside the new choices, written as UTF-8 with the mark and the
// chosen delimiter, the filter typed as text matching its UTF-8; the line
// that says so fits at every DPI.
TEST_F(ViewTest, Utf16SourceConvertsThroughTheControlsAndSaysSo) {
  frmVorbel& view = Open();
  const std::wstring text = L"Name\tCity\r\nJos\u00e9\tM\u00fcnchen\r\n\U0001F600\tZ\r\n";
  std::string wide = "\xFF\xFE";
  for (const wchar_t unit : text) {
    wide += static_cast<char>(unit & 0xFF);
    wide += static_cast<char>((unit >> 8) & 0xFF);
  }
  const std::filesystem::path from = folder_ / L"export.txt";
  const std::filesystem::path to = folder_ / L"export.csv";
  WriteFileBytes(from, wide);
  Type(M::TextFileFrom, from.wstring());
  Type(M::TextFileTo, to.wstring());
  Pick(M::CbInFieldDelimiter, 7);  // TAB (9)
  Pick(M::CbInLineDelimiter, 1);   // CR LF
  Click(M::CheckSeparated);
  Pick(M::CbOutFieldDelimiter, 1);  // semicolon
  Type(M::TextLineToRemove, L"F2=M\u00fcnchen");
  Click(M::CmdConvert);

  EXPECT_TRUE(boxes_.warnings.empty()) << boxes_.warnings.front();
  EXPECT_EQ(ReadFileBytes(to), "\xEF\xBB\xBFName;City\r\n\xF0\x9F\x98\x80;Z\r\n");
  EXPECT_EQ(Shown(M::LbSourceEncoding), L"Source read as UTF-16LE");
  EXPECT_EQ(RawValue(L"OutFile", L"FieldDelimiter").second, L"1");
  EXPECT_EQ(RawValue(L"OutFile", L"ByteOrderMark").second, L"0");
  for (const UINT dpi : {144u, 192u, 96u}) {
    RECT suggested{20, 20, 0, 0};
    SendMessageW(view.Window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    Drain();
    ExpectLaidOutFor(view, dpi);
  }
}

TEST_F(ViewTest, SpinnerArrowsMoveTheCountShownBesideIt) {
  Open();
  SendMessageW(Control(M::SpinFieldPerLine), WM_KEYDOWN, VK_UP, 0);
  SendMessageW(Control(M::SpinFieldPerLine), WM_KEYUP, VK_UP, 0);
  EXPECT_EQ(Shown(M::TextFieldPerLine), L"4");
  EXPECT_EQ(SendMessageW(Control(M::SpinFieldPerLine), UDM_GETPOS32, 0, 0), 4);
  SendMessageW(Control(M::SpinFieldPerLine), UDM_SETPOS32, 0, 999);
  SendMessageW(Control(M::SpinFieldPerLine), WM_KEYDOWN, VK_UP, 0);
  SendMessageW(Control(M::SpinFieldPerLine), WM_KEYUP, VK_UP, 0);
  EXPECT_EQ(SendMessageW(Control(M::SpinFieldPerLine), UDM_GETPOS32, 0, 0), 999);
}

// A source long enough for the run to pump the window many times.
std::string LongSource() {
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
  boxes_.answers.push_back(true);
  Click(M::CmdConvert);

  ASSERT_EQ(boxes_.questions.size(), 1u);
  EXPECT_EQ(boxes_.questions[0], "Stop the conversion?");
  // The run ended early, with whole lines only.
  std::string full;
  for (int line = 0; line < 20000; ++line) full += "field,value " + std::to_string(line) + "\r\n";
  const std::string written = ReadFileBytes(to);
  EXPECT_LT(written.size(), full.size());
  EXPECT_EQ(full.substr(0, written.size()), written);
  EXPECT_TRUE(written.empty() || written.back() == '\n');
  EXPECT_LT(std::stoi(Shown(M::LbConvertedLine)), 20000);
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
    boxes_ = AnsweringBoxes();
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    frmVorbel& view = Open(true);
    const std::filesystem::path from = folder_ / L"long.txt";
    const std::filesystem::path to = folder_ / L"long.csv";
    std::filesystem::remove(to);
    WriteFileBytes(from, LongSource());
    Type(M::TextFileFrom, from.wstring());
    Type(M::TextFileTo, to.wstring());
    // Two fields to a line, each ended by CR LF: every line converts.
    Pick(M::CbInFieldDelimiter, 0);
    Type(M::TextFieldPerLine, L"2");
    HWND window = view.Window();
    boxes_.answers.push_back(stop);
    PostMessageW(window, WM_CLOSE, 0, 0);
    Click(M::CmdConvert);

    EXPECT_EQ(boxes_.questions, std::vector<std::string>{"Stop the conversion?"});
    EXPECT_EQ(boxes_.warnings, std::vector<std::string>{});
    EXPECT_EQ(IsWindow(window) != 0, !stop);
    const std::string written = ReadFileBytes(to);
    EXPECT_TRUE(written.empty() || written.back() == '\n');
    if (stop) {
      EXPECT_LT(written.size(), 20000u * 14);
      EXPECT_EQ(RawValue(L"FileName", L"From").first, static_cast<DWORD>(REG_NONE));
      MSG quit{};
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
  std::vector<std::string> enabledDuringRun;
  std::wstring captionDuringRun;
  LRESULT barDuringRun = -1;
  boxes_.onAsk = [&] {
    for (const MainControlRow& row : MainControls()) {
      if (row.kind != ControlKind::Label && row.kind != ControlKind::Frame &&
          row.kind != ControlKind::ProgressBar && IsWindowEnabled(Control(row.id))) {
        enabledDuringRun.emplace_back(row.name);
      }
    }
    captionDuringRun = Shown(M::CmdConvert);
    barDuringRun = SendMessageW(Control(M::ProgressRead), PBM_GETPOS, 0, 0);
  };
  boxes_.answers.push_back(false);  // No: the run goes on
  PostMessageW(Control(M::CmdConvert), BM_CLICK, 0, 0);
  Click(M::CmdConvert);
  ASSERT_EQ(boxes_.questions.size(), 1u);
  // The preview grid only shows: it may be scrolled during a run.
  EXPECT_EQ(enabledDuringRun, (std::vector<std::string>{"CmdConvert", "CmdAbout", "GridPreview"}));
  EXPECT_EQ(captionDuringRun, L"&Stop");
  EXPECT_GT(barDuringRun, 0);  // the source's size was known
  EXPECT_LT(barDuringRun, kProgressFull);
  EXPECT_EQ(Shown(M::CmdConvert), L"&Convert");
  EXPECT_EQ(SendMessageW(Control(M::ProgressRead), PBM_GETPOS, 0, 0), kProgressFull);
  EXPECT_TRUE(IsWindowEnabled(Control(M::CmdBrowseFrom)));
  EXPECT_TRUE(IsWindowEnabled(Control(M::SpinFieldPerLine)));
  EXPECT_FALSE(IsWindowEnabled(Control(M::CheckSeparated)));  // the enable rule's, as before
  EXPECT_TRUE(IsWindow(view.Window()));
}

TEST_F(ViewTest, AFailureNamesTheFile) {
  Open();
  const std::filesystem::path from = folder_ / L"in.txt";
  WriteFileBytes(from, "a\r\n");
  const std::wstring to = (folder_ / L"no such folder" / L"out.csv").wstring();
  Type(M::TextFileFrom, from.wstring());
  Type(M::TextFileTo, to);
  Click(M::CmdConvert);
  ASSERT_EQ(boxes_.warnings.size(), 1u);
  const std::string prefix = "Cannot create " + Utf8FromWide(to) + ": ";
  EXPECT_EQ(boxes_.warnings[0].substr(0, prefix.size()), prefix) << boxes_.warnings[0];
  EXPECT_GT(boxes_.warnings[0].size(), prefix.size());
}

// Alt and a letter reach the control whose caption marks it, through the
// window's own keyboard handling.
TEST_F(ViewTest, AccessKeysPressButtonsTickBoxesAndFocusTheLabelledBox) {
  frmVorbel& view = Open();
  const auto alt = [&](wchar_t letter) {
    MSG key{GetFocus(), WM_SYSCHAR, static_cast<WPARAM>(letter), 1 << 29, 0, {}};
    view.Dispatch(key);
    Drain();
  };
  alt(L'u');
  EXPECT_EQ(GetFocus(), Control(M::TextColToRemove));
  alt(L'F');
  EXPECT_EQ(GetFocus(), Control(M::TextFileFrom));
  alt(L'q');
  EXPECT_EQ(SendMessageW(Control(M::CheckForceDQ), BM_GETCHECK, 0, 0), BST_CHECKED);
  alt(L'b');
  ASSERT_EQ(dialog_.calls.size(), 1u);
  EXPECT_EQ(dialog_.calls[0].title, "Source Text File");
  alt(L'r');
  ASSERT_EQ(dialog_.calls.size(), 2u);
  EXPECT_EQ(dialog_.calls[1].title, "Destination CSV (Comma Separated Value) File");
  alt(L'c');
  EXPECT_EQ(boxes_.warnings, std::vector<std::string>{"No source file selected."});
  // A label whose box is disabled moves nothing.
  Pick(M::CbInLineDelimiter, 4);
  SetFocus(Control(M::TextFileTo));
  alt(L'e');
  EXPECT_EQ(GetFocus(), Control(M::TextFileTo));
}

TEST_F(ViewTest, TheCountBoxsKeysStepTheCount) {
  Open();
  const std::pair<WPARAM, const wchar_t*> keys[] = {
      {VK_UP, L"4"}, {VK_PRIOR, L"14"}, {VK_DOWN, L"13"}, {VK_NEXT, L"3"}, {VK_NEXT, L"0"}};
  for (const auto& [key, shown] : keys) {
    SendMessageW(Control(M::TextFieldPerLine), WM_KEYDOWN, key, 0);
    SendMessageW(Control(M::TextFieldPerLine), WM_KEYUP, key, 0);
    EXPECT_EQ(Shown(M::TextFieldPerLine), shown);
    EXPECT_EQ(std::to_wstring(SendMessageW(Control(M::SpinFieldPerLine), UDM_GETPOS32, 0, 0)),
              shown);
  }
}

}  // namespace
}  // namespace vorbel::win32::testing
