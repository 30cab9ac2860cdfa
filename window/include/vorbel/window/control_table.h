// The one table of both windows' controls: name, kind, parent, caption and
// rectangle in twips. Every view builds its windows from it, so the layout is
// written once.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vorbel {

enum class ControlKind {
  Window,
  Frame,
  Label,
  TextBox,
  Button,
  DropDownList,
  CheckBox,
  UpDown,
  Picture,
  Line,
  ProgressBar,
  Grid,  // lines and columns of text under column headings, read only
};

// The main window's controls. The enumerators carry the controls' own names.
enum class MainControl {
  frmVorbel,
  FrameFile,
  Label1,
  TextFileFrom,
  CmdBrowseFrom,
  Label2,
  TextFileTo,
  CmdBrowseTo,
  FrameOption,
  FrameInOption,
  Label8,
  CbInFieldDelimiter,
  Label10,
  CbInLineDelimiter,
  Label3,
  TextFieldPerLine,
  SpinFieldPerLine,
  CheckSeparated,
  Frame1,
  Label9,
  CbOutLineDelimiter,
  CheckForceDQ,
  Frame2,
  Label4,
  TextColToRemove,
  Label5,
  Label6,
  TextLineToRemove,
  Label7,
  CmdConvert,
  FrameConvert,
  LbConvertedLine,
  LbConvertedField,
  Label12,
  Label11,
  CmdAbout,
  // Beside the original layout, in the column the window grew by.
  CheckQuoted,
  ProgressRead,
  LbTimeLeft,
  CmdFindDelimiters,
  LbDetection,
  FramePreview,
  LbPreviewStatus,
  GridPreview,
  // Beside the original layout, to its right.
  Label13,
  CbOutFieldDelimiter,
  CheckByteOrderMark,
  LbSourceEncoding,
  // Below the preview, how the last run ended and what became of its
  // destination.
  LbRunStatus,
  // How the source's bytes are read, in the same column.
  Label14,
  CbSourceEncoding,
};

enum class AboutControl {
  frmAbout,
  Image1,
  ProductName,
  Version,
  AuthorName,
  LabelLink,
  Label1,
  Line1,
  Comment,
  Legal,
  OkCB,
};

enum class Alignment { Left, Right, Center };

// What the user's change of a control means to the model. A choice (or the
// source name) is what the preview follows: the view calls ChoiceChanged
// when the control's kind changes (a list's selection, a text box's text, a
// check box's click). Controls with handlers of their own, the input
// delimiter lists and the spinner, are wired by name and say Nothing here.
enum class ChangeMeans { Nothing, Choice };

// Left and Top count from the parent's top left corner: the window's client
// area, or the outer corner of the frame that holds the control. A line runs
// from (left, top) to (left + width, top + height).
template <typename Id>
struct ControlRow {
  Id id;
  std::string_view name;
  ControlKind kind;
  Id parent;  // the window itself for a control placed on the client area
  std::string_view caption;
  int left;
  int top;
  int width;
  int height;
  Alignment alignment = Alignment::Left;
  ChangeMeans change = ChangeMeans::Nothing;
};

using MainControlRow = ControlRow<MainControl>;
using AboutControlRow = ControlRow<AboutControl>;

// Client areas, in twips.
inline constexpr int kMainWindowWidth = 13290;
inline constexpr int kMainWindowHeight = 6480;
inline constexpr int kAboutWindowWidth = 5595;
inline constexpr int kAboutWindowHeight = 1845;

// Parents before their children; the window itself is not listed.
std::span<const MainControlRow> MainControls();
std::span<const AboutControlRow> AboutControls();

const MainControlRow& Row(MainControl control);
const AboutControlRow& Row(AboutControl control);

// The controls that take the focus, in tab order. TextFileFrom has the focus
// when the window opens.
std::span<const MainControl> MainTabOrder();

// The controls that hold a run's choices are disabled while it runs, so the
// figures shown and the choices saved are the run's own: every box, list,
// check box, spinner and button but Convert (which stops the run) and "?".
bool HeldDuringRun(const MainControlRow& row);

// Captions mark their access key with "&" before the letter ("&&" is an
// ampersand). The letter, lower case, or 0 when the caption has none.
char AccessKey(std::string_view caption);
// Where a label's access key takes the focus: the control it labels, the
// next row of the table. Any other control takes the key itself.
MainControl AccessKeyTarget(MainControl control);

// The field-count box takes at most this many characters, and no typing.
inline constexpr int kFieldPerLineMaxLength = 3;

// 15 twips are one pixel at 96 dots per inch.
constexpr int TwipsToPixels(int twips, int dotsPerInch = 96) {
  const long long scaled = static_cast<long long>(twips) * dotsPerInch;
  return static_cast<int>((scaled + (scaled >= 0 ? 720 : -720)) / 1440);
}

}  // namespace vorbel
