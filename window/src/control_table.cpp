/*
 * Describes the main window and the about window as two constant tables, one row per control with
 * its name, kind, parent, caption and place, plus a separate list for the tab order. A view builds
 * its controls from these tables, and the model and the view look up single rows through Row. The
 * remaining functions derive behaviour from a row instead of storing it: whether a control is held
 * while a conversion runs, which letter its caption marks as access key, and which control that
 * key should reach. Nothing here changes at run time, so there is no state to keep in step.
 */
#include "vorbel/window/control_table.h"

#include <array>
#include <cstdlib>

namespace vorbel {

namespace {

using M = MainControl;
using A = AboutControl;
using K = ControlKind;
// Given as the last value of a row; a row that names no alignment keeps the row type's own
// default.
constexpr Alignment kRight = Alignment::Right;
constexpr Alignment kCenter = Alignment::Center;

// A row whose change the preview follows.
constexpr MainControlRow Choice(MainControlRow row) {
  // The row comes in by value, so the change is made on a copy during constant evaluation. Rows
  // not wrapped in Choice, such as the input delimiter lists and the field count with its spinner,
  // keep the default meaning.
  row.change = ChangeMeans::Choice;
  return row;
}

// The four numbers are left, top, width and height, measured within the parent and not the window:
// FrameInOption runs from 210 to 210 + 1140 = 1350 inside FrameOption, and Frame1 follows at 1380.
// Row order carries meaning. Each frame stands before the rows placed in it, so one pass can
// create parents first, and a label with an access key stands directly before the control it
// names, which AccessKeyTarget relies on. A row put between Label1 and TextFileFrom would take
// over the key of "&From:".
constexpr std::array kMain = {
    MainControlRow{M::FrameFile, "FrameFile", K::Frame, M::frmVorbel, "File Selection", 90, 30,
                   4725, 1110},
    MainControlRow{M::Label1, "Label1", K::Label, M::FrameFile, "&From:", 45, 255, 435, 315,
                   kRight},
    Choice(MainControlRow{M::TextFileFrom, "TextFileFrom", K::TextBox, M::FrameFile, "", 510, 240,
                          3150, 315}),
    MainControlRow{M::CmdBrowseFrom, "CmdBrowseFrom", K::Button, M::FrameFile, "&Browse...", 3750,
                   240, 870, 315},
    MainControlRow{M::Label2, "Label2", K::Label, M::FrameFile, "&To:", 45, 645, 435, 315, kRight},
    MainControlRow{M::TextFileTo, "TextFileTo", K::TextBox, M::FrameFile, "", 510, 630, 3150, 315},
    MainControlRow{M::CmdBrowseTo, "CmdBrowseTo", K::Button, M::FrameFile, "B&rowse...", 3750, 630,
                   870, 315},
    MainControlRow{M::FrameOption, "FrameOption", K::Frame, M::frmVorbel, "Convert Options", 90,
                   1125, 4725, 4425},
    MainControlRow{M::FrameInOption, "FrameInOption", K::Frame, M::FrameOption, "Input Text File",
                   90, 210, 4545, 1140},
    MainControlRow{M::Label8, "Label8", K::Label, M::FrameInOption, "Field &Delimiter:", 90, 330,
                   1050, 225, kRight},
    MainControlRow{M::CbInFieldDelimiter, "CbInFieldDelimiter", K::DropDownList, M::FrameInOption,
                   "", 1170, 285, 1470, 315},
    MainControlRow{M::Label10, "Label10", K::Label, M::FrameInOption, "&Line Delimiter:", 90, 750,
                   1050, 225, kRight},
    MainControlRow{M::CbInLineDelimiter, "CbInLineDelimiter", K::DropDownList, M::FrameInOption, "",
                   1170, 705, 1470, 315},
    MainControlRow{M::Label3, "Label3", K::Label, M::FrameInOption, "Fi&elds/Line:", 2850, 720, 855,
                   225, kRight},
    MainControlRow{M::TextFieldPerLine, "TextFieldPerLine", K::TextBox, M::FrameInOption, "3", 3735,
                   705, 450, 315},
    MainControlRow{M::SpinFieldPerLine, "SpinFieldPerLine", K::UpDown, M::FrameInOption, "", 4185,
                   705, 255, 345},
    // Beside the field delimiter list, where the frame has room: no control
    // of the original layout moves.
    Choice(MainControlRow{M::CheckSeparated, "CheckSeparated", K::CheckBox, M::FrameInOption,
                          "Fields se&parated (no delimiter after the last)", 2700, 165, 1800, 540}),
    MainControlRow{M::Frame1, "Frame1", K::Frame, M::FrameOption, "Output CSV File", 90, 1380, 4545,
                   2940},
    MainControlRow{M::Label9, "Label9", K::Label, M::Frame1, "L&ine Delimiter:", 90, 285, 1050, 225,
                   kRight},
    Choice(MainControlRow{M::CbOutLineDelimiter, "CbOutLineDelimiter", K::DropDownList, M::Frame1,
                          "", 1170, 240, 1470, 315}),
    Choice(MainControlRow{M::CheckForceDQ, "CheckForceDQ", K::CheckBox, M::Frame1,
                          "Force Field Double &Quoting", 3030, 195, 1425, 390}),
    MainControlRow{M::Frame2, "Frame2", K::Frame, M::Frame1, "Field To Remove", 75, 585, 4380,
                   2250},
    MainControlRow{M::Label4, "Label4", K::Label, M::Frame2, "Col&umn:", 90, 300, 615, 225, kRight},
    Choice(MainControlRow{M::TextColToRemove, "TextColToRemove", K::TextBox, M::Frame2, "", 750,
                          270, 3555, 315}),
    MainControlRow{M::Label5, "Label5", K::Label, M::Frame2,
                   "Enter column numbers and/or range separated by commas (ex: 1,4,7..12)", 780,
                   585, 3510, 390},
    MainControlRow{M::Label6, "Label6", K::Label, M::Frame2, "Li&ne:", 90, 1065, 615, 225, kRight},
    Choice(MainControlRow{M::TextLineToRemove, "TextLineToRemove", K::TextBox, M::Frame2, "", 750,
                          1050, 3555, 315}),
    MainControlRow{M::Label7, "Label7", K::Label, M::Frame2,
                   "Enter line numbers, range and/or field filter separated by commas. Use "
                   "negative number to remove line from bottom (ex: 1,7..12,-5..-3, -1, "
                   "F1=Orrin Vask, F2<=10, F3<>New York)",
                   780, 1380, 3510, 825},
    MainControlRow{M::CmdConvert, "CmdConvert", K::Button, M::frmVorbel, "&Convert", 90, 5640, 870,
                   345},
    MainControlRow{M::FrameConvert, "FrameConvert", K::Frame, M::frmVorbel, "Converted", 1020, 5550,
                   3390, 450},
    MainControlRow{M::LbConvertedLine, "LbConvertedLine", K::Label, M::FrameConvert, "", 2280, 195,
                   1035, 225},
    MainControlRow{M::LbConvertedField, "LbConvertedField", K::Label, M::FrameConvert, "", 555, 180,
                   1035, 225},
    MainControlRow{M::Label12, "Label12", K::Label, M::FrameConvert, "Lines:", 1815, 195, 450, 225},
    MainControlRow{M::Label11, "Label11", K::Label, M::FrameConvert, "Fields:", 90, 180, 510, 225},
    MainControlRow{M::CmdAbout, "CmdAbout", K::Button, M::frmVorbel, "?", 4470, 5640, 345, 345},
    Choice(MainControlRow{M::CheckQuoted, "CheckQuoted", K::CheckBox, M::frmVorbel,
                          "Fields &may be in double quotes", 4995, 150, 3705, 390}),
    // Below the Convert row, the window grown to hold them.
    MainControlRow{M::ProgressRead, "ProgressRead", K::ProgressBar, M::frmVorbel, "", 90, 6135,
                   2700, 240},
    MainControlRow{M::LbTimeLeft, "LbTimeLeft", K::Label, M::frmVorbel, "", 2880, 6150, 1935, 225,
                   kRight},
    MainControlRow{M::CmdFindDelimiters, "CmdFindDelimiters", K::Button, M::frmVorbel,
                   "Find delimiters", 4995, 2340, 1380, 345},
    MainControlRow{M::LbDetection, "LbDetection", K::Label, M::frmVorbel, "", 6465, 2295, 2235,
                   480},
    MainControlRow{M::FramePreview, "FramePreview", K::Frame, M::frmVorbel, "Preview", 8790, 30,
                   4410, 2770},
    MainControlRow{M::LbPreviewStatus, "LbPreviewStatus", K::Label, M::FramePreview, "", 90, 240,
                   4230, 2430},
    MainControlRow{M::GridPreview, "GridPreview", K::Grid, M::frmVorbel, "", 4995, 2850, 8205,
                   3150},
    // The CSV's field delimiter and mark, and how the last run read its
    // source, in a column of their own right of the original controls.
    MainControlRow{M::Label13, "Label13", K::Label, M::frmVorbel, "CS&V Field Delimiter:", 4995,
                   690, 1620, 225},
    Choice(MainControlRow{M::CbOutFieldDelimiter, "CbOutFieldDelimiter", K::DropDownList,
                          M::frmVorbel, "", 6660, 645, 1470, 315}),
    Choice(MainControlRow{M::CheckByteOrderMark, "CheckByteOrderMark", K::CheckBox, M::frmVorbel,
                          "UTF-8 mark for E&xcel (byte order mark)", 4995, 1065, 3705, 315}),
    MainControlRow{M::LbSourceEncoding, "LbSourceEncoding", K::Label, M::frmVorbel, "", 4995, 2055,
                   3705, 225},
    MainControlRow{M::LbRunStatus, "LbRunStatus", K::Label, M::frmVorbel, "", 4995, 6150, 8205,
                   225},
    // The source's encoding, between the mark it may need and the label
    // that names what the last run read; its items are too long to stand
    // beside their caption.
    MainControlRow{M::Label14, "Label14", K::Label, M::frmVorbel, "S&ource Encoding:", 4995, 1440,
                   1620, 225},
    Choice(MainControlRow{M::CbSourceEncoding, "CbSourceEncoding", K::DropDownList, M::frmVorbel,
                          "", 4995, 1680, 3705, 315}),
};

// Same shape as kMain but with its own id type, so Label1 here and Label1 in the main window can't
// be mixed up. Line1 has height 0: it is a horizontal rule at 720, from 120 to 120 + 5280 = 5400.
constexpr std::array kAbout = {
    AboutControlRow{A::Image1, "Image1", K::Picture, A::frmAbout, "", 150, 120, 480, 480},
    AboutControlRow{A::ProductName, "ProductName", K::Label, A::frmAbout, "", 900, 120, 1755, 255},
    AboutControlRow{A::Version, "Version", K::Label, A::frmAbout, "", 3000, 120, 2415, 255, kRight},
    AboutControlRow{A::AuthorName, "AuthorName", K::Label, A::frmAbout, "", 900, 360, 990, 255},
    AboutControlRow{A::LabelLink, "LabelLink", K::Label, A::frmAbout, "", 2010, 360, 1320, 255,
                    kRight},
    AboutControlRow{A::Label1, "Label1", K::Label, A::frmAbout, "March 2007", 4350, 360, 1065, 255,
                    kRight},
    AboutControlRow{A::Line1, "Line1", K::Line, A::frmAbout, "", 120, 720, 5280, 0},
    AboutControlRow{A::Comment, "Comment", K::Label, A::frmAbout, "", 150, 795, 5235, 240, kCenter},
    AboutControlRow{A::Legal, "Legal", K::Label, A::frmAbout, "", 150, 1065, 5235, 225, kCenter},
    AboutControlRow{A::OkCB, "OkCB", K::Button, A::frmAbout, "Ok", 2392, 1470, 810, 300},
};

// Kept apart from kMain because the two orders differ: CmdAbout comes third here and CmdConvert
// last. The list holds the 21 text boxes, lists, check boxes, buttons, the spinner and the grid;
// labels, frames and progress bars are left out. A new control that takes the focus needs an entry
// here as well as its row, and the compiler does not check that the two agree.
constexpr std::array kTabOrder = {
    M::TextFileFrom,       M::TextFileTo,         M::CmdAbout,           M::CmdBrowseFrom,
    M::CmdBrowseTo,        M::CbInFieldDelimiter, M::CheckSeparated,     M::CheckQuoted,
    M::TextFieldPerLine,   M::CheckForceDQ,       M::CbOutLineDelimiter, M::SpinFieldPerLine,
    M::CbInLineDelimiter,  M::TextColToRemove,    M::TextLineToRemove,   M::CbOutFieldDelimiter,
    M::CheckByteOrderMark, M::CbSourceEncoding,   M::CmdFindDelimiters,  M::GridPreview,
    M::CmdConvert};

// A linear search that serves both tables. The reference returned points into a constant table and
// stays valid for the whole program.
template <typename Table, typename Id>
const auto& Find(const Table& table, Id id) {
  // The loop must bind by reference: with a copy, the returned row would be gone once the loop
  // ends.
  for (const auto& row : table) {
    if (row.id == id) return row;
  }
  // Every enumerator but the window has a row; asking for the window is a
  // programming error.
  std::abort();
}

}  // namespace

// True for what sets up a conversion: the inputs, both Browse buttons and CmdFindDelimiters.
// Convert and About stay out, so their events can still reach the model during a run. Labels,
// frames, progress bars and the grid fall to the default.
bool HeldDuringRun(const MainControlRow& row) {
  switch (row.kind) {
    case K::TextBox:
    case K::DropDownList:
    case K::CheckBox:
    case K::UpDown:
      return true;
    // Buttons are held unless named here, so a new button is held during a run without further
    // work.
    case K::Button:
      return row.id != M::CmdConvert && row.id != M::CmdAbout;
    default:
      return false;
  }
}

// Returns the letter after the first single '&', in lower case, or 0 when the caption marks none:
// "B&rowse..." gives 'r', "Find delimiters" gives 0. The main window's captions use 17 different
// letters; a new one must take one still free (a, g, h, j, k, s, w, y, z) to stay unambiguous.
char AccessKey(std::string_view caption) {
  // Stopping one short of the end keeps caption[at + 1] in range; an '&' at the very end marks
  // nothing, and an empty caption skips the loop.
  for (std::size_t at = 0; at + 1 < caption.size(); ++at) {
    if (caption[at] != '&') continue;
    const char key = caption[at + 1];
    if (key == '&') {
      // A doubled '&' stands for a literal one. Both characters are skipped, or the second would
      // be taken as a mark: "A && &B" gives 'b', not a space.
      ++at;
      continue;
    }
    // Only A to Z are folded, without regard to the locale; a digit or other byte comes back as it
    // is.
    return key >= 'A' && key <= 'Z' ? static_cast<char>(key - 'A' + 'a') : key;
  }
  return 0;
}

// A label can't take the focus, so its key goes to the control in the next row: Label1 leads to
// TextFileFrom. Other kinds answer for themselves. The step is made once and does not ask whether
// the label has a key, so Label5 yields Label6; call it for controls whose caption marks one.
MainControl AccessKeyTarget(MainControl control) {
  if (Row(control).kind != K::Label) return control;
  for (std::size_t at = 0; at + 1 < kMain.size(); ++at) {
    if (kMain[at].id == control) return kMain[at + 1].id;
  }
  // Reached by a label in the last row, which has no successor.
  return control;
}

std::span<const MainControlRow> MainControls() { return kMain; }
std::span<const AboutControlRow> AboutControls() { return kAbout; }
// Must not be asked for the window itself, which appears as a parent but has no row: code that
// walks up the parents has to stop at frmVorbel, or at frmAbout in the other table.
const MainControlRow& Row(MainControl control) { return Find(kMain, control); }
const AboutControlRow& Row(AboutControl control) { return Find(kAbout, control); }
std::span<const MainControl> MainTabOrder() { return kTabOrder; }

}  // namespace vorbel
