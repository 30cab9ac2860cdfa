// The preview grid of the real Win32 window under Wine: the report list view
// filled from a real file as the user types its name, its marks as drawn,
// its columns at four DPIs, Find delimiters and the other codes' box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view_cases.h"
#include "view_fixture.h"
// After windows.h, which they need.
#include <commctrl.h>

#include "vorbel/engine/preview.h"
#include "vorbel/win32/layout.h"
#include "vorbel/window/control_table.h"

namespace vorbel::win32::testing {
namespace {

using M = MainControl;

// Drives the main window through its own controls and checks what its preview list view then
// holds, by sending it list view messages. The free helpers read row count, headings and cell
// texts; a second Cells overload turns expected UTF-8 arrays into the same vectors, so both sides
// compare directly. The tests write a source file, open the window, pick delimiters, type the file
// name and then wait, because the grid fills some time after the typing. The last tests cover the
// box for other delimiter codes, first with prepared answers, then the real dialog.
int Rows(HWND grid) { return static_cast<int>(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0)); }

std::vector<std::wstring> Headings(HWND grid) {
  std::vector<std::wstring> headings;
  for (int i = 0;; ++i) {
    wchar_t text[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = text;
    column.cchTextMax = 64;
    if (SendMessageW(grid, LVM_GETCOLUMNW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&column)) == 0) {
      // The column count comes from this failure: LVM_GETCOLUMNW returns FALSE for the first index
      // past the last column. A grid without columns gives an empty vector.
      break;
    }
    headings.emplace_back(text);
  }
  return headings;
}

std::vector<std::wstring> Cells(HWND grid, int row) {
  std::vector<std::wstring> cells;
  // One cell is read per heading, so the result has as many entries as the grid has columns, even
  // where the line has fewer fields. Texts are cut at 255 characters.
  for (std::size_t i = 0; i < Headings(grid).size(); ++i) {
    wchar_t text[256] = {};
    LVITEMW item{};
    item.iSubItem = static_cast<int>(i);
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(grid, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    cells.emplace_back(text);
  }
  return cells;
}

class PreviewGridTest : public ViewTest {
 protected:
  // The colours the window draws a line in, asked as the list view asks.
  std::pair<COLORREF, COLORREF> Drawn(int row) {
    // Builds by hand the notification a list view sends its parent before painting an item, so the
    // colours can be read without looking at pixels.
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = Control(M::GridPreview);
    draw.nmcd.hdr.idFrom = static_cast<UINT_PTR>(ControlId(M::GridPreview));
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    // Both colours start as CLR_DEFAULT, so a caller can tell a colour the window set from one it
    // left alone.
    draw.clrText = CLR_DEFAULT;
    draw.clrTextBk = CLR_DEFAULT;
    // SendMessageW returns only after the window has handled the message, so its changes to the
    // local struct can be read right after.
    SendMessageW(view_->Window(), WM_NOTIFY, static_cast<WPARAM>(ControlId(M::GridPreview)),
                 reinterpret_cast<LPARAM>(&draw));
    return {draw.clrText, draw.clrTextBk};
  }
};

// The list view shows a cell the line has no field for as an empty one.
template <std::size_t N>
std::vector<std::wstring> Cells(const std::string_view (&texts)[N]) {
  std::vector<std::wstring> cells;
  for (const std::string_view text : texts) {
    cells.push_back(text == view_cases::zones::kNoCell ? L"" : WideFromUtf8(text));
  }
  return cells;
}

TEST_F(PreviewGridTest, TypingASourceNameFillsTheGridWithItsMarks) {
  namespace zones = view_cases::zones;
  const auto source = folder_ / L"zones.tab";
  WriteFileBytes(source, zones::kSource);
  Open();
  HWND grid = Control(M::GridPreview);
  // The grid is empty before any preview too, so the test waits for the status text first; only
  // then does a count of zero rows mean something.
  WaitFor([&] { return !Shown(M::LbPreviewStatus).empty(); });
  EXPECT_EQ(Utf8FromWide(Shown(M::LbPreviewStatus)), kNoSourceForPreview);
  EXPECT_EQ(Rows(grid), 0);

  Pick(M::CbInFieldDelimiter, zones::kFieldDelimiter);
  Pick(M::CbInLineDelimiter, zones::kLineDelimiter);
  Click(M::CheckSeparated);
  Type(M::TextFileFrom, source.wstring());
  WaitFor([&] { return Rows(grid) == zones::kLines; });
  // The wait's outcome is not looked at, so the condition is asserted again, and the test stops
  // here before reading rows that may not exist.
  ASSERT_EQ(Rows(grid), zones::kLines);
  EXPECT_EQ(Headings(grid), Cells(zones::kHeadings));
  EXPECT_EQ(Cells(grid, 1), Cells(zones::kRow1));
  EXPECT_EQ(Cells(grid, 2), Cells(zones::kRow2));
  const view_cases::Colour amber = view_cases::kCountDiffers;
  EXPECT_EQ(Drawn(zones::kCountDiffersRow).second, RGB(amber.red, amber.green, amber.blue));
  EXPECT_EQ(Drawn(1).second, static_cast<COLORREF>(CLR_DEFAULT));
  // rfind from position 0 matches only at the start, so this is a prefix test: the status may go
  // on after the expected text.
  EXPECT_EQ(Shown(M::LbPreviewStatus).rfind(WideFromUtf8(zones::kStatus), 0), 0u);

  Type(M::TextLineToRemove, WideFromUtf8(zones::kLineToRemove));
  const std::wstring removed = WideFromUtf8(zones::kRemovedFirstCell);
  WaitFor([&] { return Cells(grid, 0).at(0) == removed; });
  EXPECT_EQ(Cells(grid, 0).at(0), removed);
  // A removed line stays in the grid, and its text colour, the first of the pair, turns to the
  // system's grey.
  EXPECT_EQ(Drawn(0).first, GetSysColor(COLOR_GRAYTEXT));

  Type(M::TextFileFrom, (folder_ / L"missing.tab").wstring());
  WaitFor([&] { return Rows(grid) == 0; });
  EXPECT_EQ(Rows(grid), 0);
  // A missing file empties the grid but must still leave a message in the status label.
  EXPECT_FALSE(Shown(M::LbPreviewStatus).empty());
}

TEST_F(PreviewGridTest, ACodePageSourceShowsItsLetters) {
  namespace ansi = view_cases::ansi;
  const auto source = folder_ / L"kunden.txt";
  WriteFileBytes(source, ansi::kSource);
  Open();
  HWND grid = Control(M::GridPreview);
  Pick(M::CbInFieldDelimiter, ansi::kFieldDelimiter);
  Pick(M::CbInLineDelimiter, ansi::kLineDelimiter);
  Click(M::CheckSeparated);
  Type(M::TextFileFrom, source.wstring());
  for (const int encoding : ansi::kEncodings) {
    SCOPED_TRACE(encoding);
    // The file and its name stay as they are; changing the encoding alone must bring the preview
    // again, with the same row for each encoding in the list.
    Pick(M::CbSourceEncoding, encoding);
    WaitFor([&] { return Rows(grid) == 2 && Cells(grid, 1) == Cells(ansi::kRow1); });
    EXPECT_EQ(Cells(grid, 1), Cells(ansi::kRow1));
  }
}

// The grid, its headings and the window at each DPI: nothing cut, and at
// 144 DPI the whole window on a 1366 x 768 screen.
TEST_F(PreviewGridTest, TheGridAndItsHeadingsFitAtEveryDpi) {
  const auto source = folder_ / L"wide.txt";
  WriteFileBytes(source, "alpha;beta;gamma;delta;epsilon;zeta\nb;c;d;e;f;g\n");
  Open();
  Pick(M::CbInFieldDelimiter, 8);  // Semicolon
  Pick(M::CbInLineDelimiter, 4);   // LF
  Click(M::CheckSeparated);
  Type(M::TextFileFrom, source.wstring());
  HWND grid = Control(M::GridPreview);
  // Two rows for two lines: the first line counts as data and is not used up as headings.
  WaitFor([&] { return Rows(grid) == 2; });
  ASSERT_EQ(Rows(grid), 2);
  for (const UINT dpi : {96u, 120u, 144u, 192u}) {
    SCOPED_TRACE(dpi);
    RECT suggested{0, 0, 0, 0};
    // WM_DPICHANGED carries the DPI in both words of wParam and a pointer to a suggested window
    // rectangle in lParam, here an empty one.
    SendMessageW(view_->Window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    // Cells are measured in the font of the DPI: the preview comes again.
    Type(M::TextLineToRemove, dpi % 2 == 0 ? L"" : L" ");
    Drain();
    // The condition never holds, so this waits out WaitFor's full limit; row count and texts are
    // the same at each DPI and could not show that the new preview has come.
    WaitFor([] { return false; });
    for (const ClippedCaption& clipped : ClippedCaptions(view_->Window(), dpi)) {
      ADD_FAILURE() << "clipped: " << Utf8FromWide(clipped.text);
    }
    RECT client{};
    GetClientRect(view_->Window(), &client);
    RECT place{};
    GetWindowRect(grid, &place);
    // Converts from screen to client coordinates, treating the RECT as its two corner points, so
    // that the edges can be compared with the client area, which starts at 0, 0.
    MapWindowPoints(nullptr, view_->Window(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_LE(place.right, client.right);
    EXPECT_LE(place.bottom, client.bottom);
    const std::vector<std::wstring> headings = Headings(grid);
    for (std::size_t i = 0; i < headings.size(); ++i) {
      const int width = static_cast<int>(SendMessageW(grid, LVM_GETCOLUMNWIDTH, i, 0));
      // The list view measures the text in its own current font, so the needed width follows the
      // font in use at this DPI.
      const int needed = static_cast<int>(SendMessageW(
          grid, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(headings[i].c_str())));
      EXPECT_GE(width, needed) << Utf8FromWide(headings[i]);
      const std::wstring cell = Cells(grid, 0).at(i);
      const int cellNeeded = static_cast<int>(
          SendMessageW(grid, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(cell.c_str())));
      EXPECT_GE(width, cellNeeded) << Utf8FromWide(cell);
    }
    if (dpi == 144) {
      RECT frame{};
      GetWindowRect(view_->Window(), &frame);
      EXPECT_LE(frame.right - frame.left, 1366);
      // Leaves 728 of the 768 pixels for the window's height.
      EXPECT_LE(frame.bottom - frame.top, 768 - 40) << "room for a task bar";
    }
  }
}

TEST_F(PreviewGridTest, FindDelimitersSetsTheListsAndSaysHowSure) {
  for (const view_cases::FindCase& c : view_cases::kFindDelimiters) {
    SCOPED_TRACE(c.name);
    view_.reset();
    Drain();
    ProposingEngine engine;
    engine.proposal = view_cases::ProposalOf(c);
    // The engine lives only for this pass of the loop. It is set before Open, and the view is
    // destroyed at the end of the pass before the pointer is cleared and the engine goes out of
    // scope.
    preview_ = &engine;
    const auto source = folder_ / L"in.txt";
    WriteFileBytes(source, c.source);
    Open();
    Type(M::TextFileFrom, source.wstring());
    Click(M::CmdFindDelimiters);
    EXPECT_EQ(SendMessageW(Control(M::CbInFieldDelimiter), CB_GETCURSEL, 0, 0), c.fieldIndex);
    wchar_t item[64] = {};
    SendMessageW(Control(M::CbInFieldDelimiter), CB_GETLBTEXT, static_cast<WPARAM>(c.fieldIndex),
                 reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(Utf8FromWide(item), c.fieldItem);
    EXPECT_EQ(SendMessageW(Control(M::CbInLineDelimiter), CB_GETCURSEL, 0, 0), c.lineIndex);
    EXPECT_EQ(SendMessageW(Control(M::CheckSeparated), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(Control(M::SpinFieldPerLine)));
    EXPECT_EQ(Utf8FromWide(Shown(M::LbDetection)), c.label);
    HWND grid = Control(M::GridPreview);
    // The row index counts from 0, so row 1, for example, can be read only once there are at least
    // two rows.
    WaitFor([&] { return Rows(grid) > c.gridRow; });
    ASSERT_GT(Rows(grid), c.gridRow);
    const std::vector<std::wstring> cells = Cells(grid, c.gridRow);
    // The grid may have more columns than the case lists; only the leading ones are compared.
    ASSERT_GE(cells.size(), c.gridCells.size());
    for (std::size_t i = 0; i < c.gridCells.size(); ++i) {
      EXPECT_EQ(Utf8FromWide(cells[i]), c.gridCells[i]) << i;
    }
    view_.reset();
    Drain();
    preview_ = nullptr;
  }
}

TEST_F(PreviewGridTest, OtherCodeOpensTheBoxOnceTheListHasClosed) {
  Open();
  // Holds a single answer, used up by the field delimiter; the line delimiter's box further down
  // finds none, which stands for Cancel.
  input_.answers = {std::string("124+124")};
  Pick(M::CbInFieldDelimiter, 11);
  EXPECT_TRUE(input_.asked.empty()) << "the box waits for the list to close";
  // Runs the waiting messages; the request for the box is among them, so it appears in asked only
  // now.
  Drain();
  ASSERT_EQ(input_.asked.size(), 1u);
  EXPECT_EQ(SendMessageW(Control(M::CbInFieldDelimiter), CB_GETCURSEL, 0, 0), 11);
  wchar_t item[64] = {};
  SendMessageW(Control(M::CbInFieldDelimiter), CB_GETLBTEXT, 11, reinterpret_cast<LPARAM>(item));
  // The accepted code becomes part of the list item's text, with the plus sign of 124+124 shown as
  // a space.
  EXPECT_STREQ(item, L"Other code (124 124)...");
  // Cancelled: the list goes back to what it showed.
  Pick(M::CbInLineDelimiter, 4);
  // Index 4 was picked just before so that there is a known choice to fall back to when the box
  // gives no answer.
  Pick(M::CbInLineDelimiter, 10);
  Drain();
  EXPECT_EQ(SendMessageW(Control(M::CbInLineDelimiter), CB_GETCURSEL, 0, 0), 4);
  EXPECT_FALSE(IsWindowEnabled(Control(M::SpinFieldPerLine)));
}

// The box itself, answered from its own modal loop: what was typed on OK,
// nothing on Cancel.
TEST_F(PreviewGridTest, TheInputBoxReturnsWhatWasTypedOrNothing) {
  Open();
  Win32InputBox box(view_->Window());
  // The timer must be set before AskText, which blocks until the dialog closes. Without a window,
  // its callback is run by whichever message loop this thread is in, here the dialog's own. The
  // system chooses the id, so the callback uses the one it is given to stop after one call.
  SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND dialog = GetActiveWindow();
    SetWindowTextW(FindWindowExW(dialog, nullptr, L"Edit", nullptr), L"13+10");
    // Posted, not sent, so the callback returns before the dialog handles OK.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(box.AskText(kFieldCodePrompt, "58"), std::optional<std::string>("13+10"));
  SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostMessageW(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);
  });
  // Cancel gives no value at all, not the starting text 58, so a caller can tell it from an
  // unchanged OK.
  EXPECT_EQ(box.AskText(kFieldCodePrompt, "58"), std::nullopt);
}

}  // namespace
}  // namespace vorbel::win32::testing
