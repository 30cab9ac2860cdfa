// What both views of the main window must show alike, as data. The Qt tests
// and the Win32 tests under Wine run these tables through their own
// controls; the behaviour behind them is tested on the window model
// (tests/window), so the cases here are what a view adds: that its native
// controls show what the model set, and that its keys, clicks and drops
// reach the model.
//
// A control's state is one text, read from the native control: a list's
// selected index, a check box's "0" or "1", a spinner's or a bar's value,
// otherwise the control's text.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/preview.h"
#include "vorbel/engine/version.h"
#include "vorbel/window/control_table.h"

namespace vorbel::view_cases {

using M = MainControl;

struct Shown {
  M control;
  std::string_view state;
};

// The first start, with nothing stored: every entry's default.
inline constexpr Shown kFirstStart[] = {
    {M::TextFileFrom, ""},       {M::TextFileTo, ""},           {M::CbInFieldDelimiter, "0"},
    {M::CbInLineDelimiter, "0"}, {M::TextFieldPerLine, "3"},    {M::SpinFieldPerLine, "3"},
    {M::CheckSeparated, "0"},    {M::CheckQuoted, "0"},         {M::CbOutLineDelimiter, "0"},
    {M::CheckForceDQ, "0"},      {M::CbOutFieldDelimiter, "0"}, {M::CheckByteOrderMark, "0"},
    {M::TextColToRemove, ""},    {M::TextLineToRemove, ""},     {M::LbConvertedField, ""},
    {M::LbConvertedLine, ""},    {M::LbSourceEncoding, ""},     {M::LbTimeLeft, ""},
    {M::LbDetection, ""},        {M::ProgressRead, "0"},        {M::CbSourceEncoding, "0"},
};
// Disabled at the first start, by the enable rule: no line delimiter.
inline constexpr M kDisabledAtFirstStart[] = {M::CheckSeparated};

struct ListItem {
  M list;
  int index;
  std::string_view text;
};
struct ListSize {
  M list;
  int count;
};
inline constexpr ListSize kListSizes[] = {
    {M::CbInFieldDelimiter, 12}, {M::CbInLineDelimiter, 11}, {M::CbOutLineDelimiter, 4},
    {M::CbOutFieldDelimiter, 3}, {M::CbSourceEncoding, 10},
};
inline constexpr ListItem kListItems[] = {
    {M::CbInFieldDelimiter, 0, "CR LF (13 10)"},
    {M::CbInFieldDelimiter, 7, "TAB (9)"},
    {M::CbInFieldDelimiter, 11, "Other code..."},
    {M::CbInLineDelimiter, 0, "None"},
    {M::CbInLineDelimiter, 9, "RS (30)"},
    {M::CbInLineDelimiter, 10, "Other code..."},
    {M::CbOutLineDelimiter, 0, "CR LF (13 10)"},
    {M::CbOutLineDelimiter, 3, "LF (10)"},
    {M::CbOutFieldDelimiter, 0, "Comma (44)"},
    {M::CbOutFieldDelimiter, 2, "TAB (9)"},
    {M::CbSourceEncoding, 0, "Automatic"},
    {M::CbSourceEncoding, 5, "Windows-1250 (Central European)"},
    {M::CbSourceEncoding, 9, "DOS 437"},
};

// Labels whose text the model writes at once: they show no caption of the
// table. Boxes and lists show what the model puts in, never a caption.
inline constexpr M kWrittenByTheModel[] = {M::LbConvertedField, M::LbConvertedLine,
                                           M::LbPreviewStatus};
inline bool ShowsItsCaption(const MainControlRow& row) {
  if (row.kind == ControlKind::TextBox || row.kind == ControlKind::DropDownList ||
      row.kind == ControlKind::UpDown || row.kind == ControlKind::ProgressBar ||
      row.kind == ControlKind::Grid) {
    return false;
  }
  for (const M written : kWrittenByTheModel) {
    if (row.id == written) return false;
  }
  return true;
}

// The longest texts the model leaves in a label, which must fit as the
// captions do.
inline constexpr Shown kLongestTexts[] = {
    {M::LbSourceEncoding, "Source read as UTF-16BE"},
    {M::LbSourceEncoding, "Source read as Windows-1250"},
    {M::LbDetection, "Unsure (88 % confidence); check the preview."},
};

// A stored entry and what the window then shows.
struct Restored {
  std::string_view name;
  std::string_view section;
  std::string_view key;
  std::string_view stored;
  M control;
  std::string_view state;
};
inline constexpr Restored kRestored[] = {
    {"source name with blanks", "FileName", "From", "  in file.txt ", M::TextFileFrom,
     "  in file.txt "},
    {"index 3.5", "InFile", "FieldDelimiter", "3.5", M::CbInFieldDelimiter, "4"},
    {"line list index", "InFile", "LineDelimiter", "9", M::CbInLineDelimiter, "9"},
    {"count restored", "InFile", "FieldPerLine", "12", M::TextFieldPerLine, "12"},
    {"count in the spinner", "InFile", "FieldPerLine", "12", M::SpinFieldPerLine, "12"},
    {"output list", "OutFile", "LineDelimiter", "3", M::CbOutLineDelimiter, "3"},
    {"ticked", "OutFile", "ForceDQ", "1", M::CheckForceDQ, "1"},
    {"quoted", "InFile", "Quoted", "1", M::CheckQuoted, "1"},
    {"separated", "InFile", "Separated", "1", M::CheckSeparated, "1"},
    {"CSV semicolon", "OutFile", "FieldDelimiter", "1", M::CbOutFieldDelimiter, "1"},
    {"mark", "OutFile", "ByteOrderMark", "1", M::CheckByteOrderMark, "1"},
    {"source encoding", "InFile", "Encoding", "4", M::CbSourceEncoding, "4"},
    {"source encoding past the list", "InFile", "Encoding", "10", M::CbSourceEncoding, "0"},
    {"columns", "OutFile", "ColToRemove", "1,4,7..12", M::TextColToRemove, "1,4,7..12"},
    {"lines", "OutFile", "LineToRemove", " -1 ", M::TextLineToRemove, " -1 "},
    {"non-ASCII", "OutFile", "LineToRemove", "F1=K\xc3\xb6ln", M::TextLineToRemove,
     "F1=K\xc3\xb6ln"},
};

// What a key or a click was seen to do, by the fakes of the modal parts.
enum class Effect {
  Nothing,  // no box, no dialog, the focus where it was, the window open
  Focus,    // the control has the focus
  Tick,     // the check box is ticked
  Dialog,   // the file dialog asked, with this title
  Warning,  // a message box said this
};

inline constexpr std::string_view kSourceDialog = "Source Text File";
inline constexpr std::string_view kDestinationDialog =
    "Destination CSV (Comma Separated Value) File";

// Alt and a letter, in this order on one window. A label whose box is
// disabled moves nothing: `lineDelimiter` picks an item first (-1: none),
// and for Nothing the focus is put on `control` before the key.
struct AccessKeyCase {
  char letter;
  Effect effect;
  M control;
  std::string_view text;
  int lineDelimiter = -1;
};
inline constexpr AccessKeyCase kAccessKeys[] = {
    {'u', Effect::Focus, M::TextColToRemove, ""},
    {'o', Effect::Focus, M::CbSourceEncoding, ""},
    {'f', Effect::Focus, M::TextFileFrom, ""},
    {'q', Effect::Tick, M::CheckForceDQ, ""},
    {'b', Effect::Dialog, M::CmdBrowseFrom, kSourceDialog},
    {'r', Effect::Dialog, M::CmdBrowseTo, kDestinationDialog},
    {'c', Effect::Warning, M::CmdConvert, "No source file selected."},
    {'e', Effect::Nothing, M::TextFileTo, "", 4},
};

// Keys on the control with the focus. No button is the window's default or
// cancel button; a focused button is pressed by the platform's own key,
// which each view tests beside these (Space on both).
enum class Key { Return, KeypadEnter, Escape, Space, Up, Down, PageUp, PageDown };
struct KeyCase {
  M focus;
  Key key;
  Effect effect;
  std::string_view text;
};
inline constexpr KeyCase kKeys[] = {
    {M::TextFileFrom, Key::Return, Effect::Nothing, ""},
    {M::TextFileFrom, Key::KeypadEnter, Effect::Nothing, ""},
    {M::TextFileTo, Key::Return, Effect::Nothing, ""},
    {M::TextFileTo, Key::KeypadEnter, Effect::Nothing, ""},
    {M::TextColToRemove, Key::Return, Effect::Nothing, ""},
    {M::TextColToRemove, Key::KeypadEnter, Effect::Nothing, ""},
    {M::TextColToRemove, Key::Escape, Effect::Nothing, ""},
    {M::CbInFieldDelimiter, Key::Return, Effect::Nothing, ""},
    {M::CbInFieldDelimiter, Key::Escape, Effect::Nothing, ""},
    {M::CmdBrowseTo, Key::Space, Effect::Dialog, kDestinationDialog},
    {M::CmdBrowseTo, Key::Escape, Effect::Nothing, ""},
};

// Keys in the read-only count box, from the first start's 3: the spinner's
// steps, by 1 and by a page of 10, clamped at 0.
struct StepCase {
  Key key;
  int shown;
};
inline constexpr StepCase kCountBoxKeys[] = {
    {Key::Up, 4}, {Key::PageUp, 14}, {Key::Down, 13}, {Key::PageDown, 3}, {Key::PageDown, 0},
};
// The spinner's own arrow keys, from the first start's 3.
inline constexpr StepCase kSpinnerKeys[] = {{Key::Up, 4}, {Key::Down, 3}, {Key::Down, 2}};

// The controls that take input and stay live during a run: Convert (reading
// "Stop"), "?", and the grid, which only shows and may be scrolled.
inline constexpr M kLiveDuringRun[] = {M::CmdConvert, M::CmdAbout, M::GridPreview};
inline bool TakesInput(const MainControlRow& row) {
  return row.kind != ControlKind::Label && row.kind != ControlKind::Frame &&
         row.kind != ControlKind::ProgressBar;
}

// The tab order of the table over the controls that are enabled: with a
// line delimiter the spinner and the count box are skipped.
inline std::vector<M> TabOrderWithLineDelimiter() {
  std::vector<M> order;
  for (const M control : MainTabOrder()) {
    if (control != M::SpinFieldPerLine && control != M::TextFieldPerLine) order.push_back(control);
  }
  return order;
}
inline std::vector<M> TabOrderAtFirstStart() {
  std::vector<M> order;
  for (const M control : MainTabOrder()) {
    if (control != M::CheckSeparated) order.push_back(control);
  }
  return order;
}

// Files dropped, in this order, on one window, onto the control named (a
// file that is not there is no source); names in the test's folder.
struct DropCase {
  M onto;
  std::string_view file;
  bool exists;
  std::string_view from;
  std::string_view to;
};
inline constexpr DropCase kDrops[] = {
    {M::FrameOption, "drop.txt", true, "drop.txt", "drop.csv"},
    {M::TextFileTo, "elsewhere.csv", false, "drop.txt", "elsewhere.csv"},
    {M::TextFileFrom, "missing.txt", false, "drop.txt", "elsewhere.csv"},
};

// A tab file as a run would read it: the grid marks the short line, and then
// the first line once the removal text drops it.
namespace zones {
inline constexpr std::string_view kSource =
    "code\tzone\tcomment\r\nAD\tEurope/Andorra\t\r\nAE\tAsia/Dubai\r\nAF\tAsia/Kabul\tx\r\n";
inline constexpr int kFieldDelimiter = 7;  // TAB (9)
inline constexpr int kLineDelimiter = 1;   // CR LF, fields separated
inline constexpr int kLines = 4;
inline constexpr std::string_view kHeadings[] = {"Line", "Fields", "1", "2", "3"};
// A cell the line has no field for; a view may show it as an empty one.
inline constexpr std::string_view kNoCell = "<none>";
inline constexpr std::string_view kRow1[] = {"2", "3", "AD", "Europe/Andorra", ""};
inline constexpr std::string_view kRow2[] = {"3", "2 (not 3)", "AE", "Asia/Dubai", kNoCell};
inline constexpr int kCountDiffersRow = 2;
inline constexpr std::string_view kStatus = "The whole source: 4 lines.";
inline constexpr std::string_view kLineToRemove = "1";
inline constexpr std::string_view kRemovedFirstCell = "1 (removed)";
}  // namespace zones

// An export in Windows-1252: the grid shows its letters, with the page
// chosen and under Automatic (as the system's code page reads bytes that
// are no UTF-8; Windows-1252 on Linux and under Wine).
namespace ansi {
inline constexpr std::string_view kSource =
    "Kunde;Ort\r\nM\xFC"
    "ller;K\xF6ln\r\n";
inline constexpr int kFieldDelimiter = 8;    // Semicolon (59)
inline constexpr int kLineDelimiter = 1;     // CR LF, fields separated
inline constexpr int kEncodings[] = {4, 0};  // Windows-1252 (Western), Automatic
inline constexpr std::string_view kRow1[] = {"2", "2", "M\xC3\xBCller", "K\xC3\xB6ln"};
}  // namespace ansi

// Find delimiters with the engine's proposal answered by the test: the lists
// land on the proposal (an item, or "Other code..." with its codes), the
// enable rule follows, the label says how sure (unsure below the engine's
// kSureConfidence), and the grid reads anew.
struct FindCase {
  std::string_view name;
  std::string_view source;
  DelimiterPair field;
  DelimiterPair line;
  double confidence;
  int fieldIndex;
  std::string_view fieldItem;
  int lineIndex;
  std::string_view label;
  int gridRow;
  std::array<std::string_view, 4> gridCells;  // the row's first cells
};
inline constexpr FindCase kFindDelimiters[] = {
    {"an item of the list",
     "a,b\nc,d\n",
     {44, 0},
     {10, 0},
     0.9,
     9,
     "Comma (44)",
     4,
     "Found with 90 % confidence.",
     1,
     {"2", "2", "c", "d"}},
    {"a code the list lacks",
     "root:x:0:0:root:/root:/bin/sh\nbin:x:1:1:bin:/bin:/sbin/nologin\n",
     {58, 0},
     {10, 0},
     0.42,
     11,
     "Other code (58)...",
     4,
     "Unsure (42 % confidence); check the preview.",
     1,
     {"2", "7", "bin", "x"}},
};

// What detection answers in a case: its delimiters, separated, as sure as
// the engine's threshold says.
inline Detection ProposalOf(const FindCase& c) {
  Detection proposal;
  proposal.found = true;
  proposal.confidence = c.confidence;
  proposal.sure = c.confidence >= kSureConfidence;
  proposal.choices.inFieldDelimiter = c.field;
  proposal.choices.inLineDelimiter = c.line;
  proposal.choices.separated = true;
  return proposal;
}

// The first try on a second file: a run and Find delimiters on the first,
// then the second dropped on the window. What spoke of the first goes, the
// destination the window proposed follows, and the column the remembered
// removal text drops is named. Then choices that cannot read the second
// file: one box for the run.
namespace first_try {
// UTF-16LE with its mark, so the encoding label speaks; TAB, CR LF,
// separated.
inline constexpr char kFirstBytes[] =
    "\xFF\xFE"
    "a\0\t\0b\0\r\0\n\0c\0\t\0d\0\r\0\n\0";
inline constexpr std::string_view kFirst{kFirstBytes, sizeof kFirstBytes - 1};
inline constexpr std::string_view kFirstName = "first.txt";
inline constexpr std::string_view kFirstDestination = "first.csv";
inline constexpr int kFieldDelimiter = 7;
inline constexpr int kLineDelimiter = 1;
inline constexpr std::string_view kColToRemove = "2";
// Set by the run or Find delimiters on the first file, empty once the
// second is dropped.
inline constexpr M kLabelsOfTheSource[] = {M::LbDetection, M::LbSourceEncoding, M::LbConvertedField,
                                           M::LbConvertedLine, M::LbRunStatus};
inline constexpr Shown kAfterTheDrop[] = {
    {M::LbDetection, ""},      {M::LbSourceEncoding, ""}, {M::LbConvertedField, ""},
    {M::LbConvertedLine, ""},  {M::LbRunStatus, ""},      {M::ProgressRead, "0"},
    {M::TextColToRemove, "2"},
};
inline constexpr std::string_view kSecond =
    "x\ty\tz\n1\t2\t3\n4\t5\t6\n7\t8\t9\n10\t11\t12\n13\t14\t15\n";
inline constexpr std::string_view kSecondName = "second.txt";
inline constexpr std::string_view kSecondDestination = "second.csv";  // there already
inline constexpr std::string_view kRemovedColumn = "Column 2 is left out by the removal texts.";
// Picked for the failing run: CR LF fields, no line delimiter.
inline constexpr int kFailingFieldDelimiter = 0;
inline constexpr int kFailingLineDelimiter = 0;
// The box: the failure, the proposal, the destination left as it was.
inline constexpr std::string_view kBoxStart = "The field delimiter was not found in the source.";
inline constexpr int kBoxParagraphs = 3;
// Last, the first file's name typed back into the source box: once it names
// the file, the destination, still the window's proposal, follows it.
}  // namespace first_try

// The pale amber behind a line of another field count.
struct Colour {
  int red, green, blue;
};
inline constexpr Colour kCountDiffers{255, 236, 179};

// The about window: its texts, and the keys on its Ok button, which has the
// focus: Enter and Space press it, Escape does not close the window.
inline std::vector<std::pair<AboutControl, std::string>> AboutWindowTexts() {
  using A = AboutControl;
  return {{A::ProductName, "VORBEL"},
          {A::Version, std::string("Version: ") + build::kVersionText},
          {A::AuthorName, "by Halvane"},
          {A::LabelLink, "Halvane Home"},
          {A::Label1, "March 2007"},
          {A::Comment, "Text to CSV (Comma Separated Value) file converter."},
          {A::Legal, build::kLegalNotice},
          {A::OkCB, "Ok"}};
}
struct AboutKeyCase {
  Key key;
  bool closes;
};
inline constexpr AboutKeyCase kAboutKeys[] = {
    {Key::Return, true}, {Key::KeypadEnter, true}, {Key::Space, true}, {Key::Escape, false}};

}  // namespace vorbel::view_cases
