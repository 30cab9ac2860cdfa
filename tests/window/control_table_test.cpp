#include "vorbel/window/control_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "vorbel/window/window_model.h"

namespace vorbel {
namespace {

struct Size {
  int width;
  int height;
};

// Each control has one row, its parent comes before it, and it lies inside
// its parent: a misplaced number in the table shows here, not as a control
// cut off in one of the views.
template <typename Id>
void CheckTable(std::span<const ControlRow<Id>> table, Id window, Size client, int count) {
  std::set<std::string_view> names;
  // The window counts as seen from the start, so its direct children find their parent. It also
  // means that a row with the window's own id fails the insert below.
  std::set<Id> seen{window};
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_TRUE(seen.insert(row.id).second);
    EXPECT_TRUE(seen.contains(row.parent)) << "parent listed after the child";
    // The window has no row to look up, so its size comes in as the client size. Any other parent
    // gives its size through its own row, and a child's position is measured from that parent's
    // corner, not from the window's.
    const Size parent =
        row.parent == window ? client : Size{Row(row.parent).width, Row(row.parent).height};
    EXPECT_GE(row.left, 0);
    EXPECT_GE(row.top, 0);
    EXPECT_LE(row.left + row.width, parent.width);
    EXPECT_LE(row.top + row.height, parent.height);
    // Compares addresses, not contents: the lookup must return the table's own row, not a copy or
    // another row that looks alike.
    EXPECT_EQ(&Row(row.id), &row);
  }
  EXPECT_EQ(static_cast<int>(table.size()), count);
}

TEST(ControlTable, MainWindowControlsFitTheirParents) {
  CheckTable(MainControls(), MainControl::frmVorbel, {kMainWindowWidth, kMainWindowHeight},
             static_cast<int>(MainControl::CbSourceEncoding));
  EXPECT_EQ(Row(MainControl::TextFieldPerLine).caption, "3");
  EXPECT_EQ(Row(MainControl::Label1).alignment, Alignment::Right);
}

TEST(ControlTable, AboutWindowControlsFitTheWindow) {
  CheckTable(AboutControls(), AboutControl::frmAbout, {kAboutWindowWidth, kAboutWindowHeight},
             static_cast<int>(AboutControl::OkCB));
  EXPECT_EQ(Row(AboutControl::OkCB).caption, "Ok");
}

TEST(ControlTable, TabOrderCoversEveryControlThatTakesTheFocus) {
  std::set<MainControl> ordered;
  for (const MainControl control : MainTabOrder()) EXPECT_TRUE(ordered.insert(control).second);
  for (const MainControlRow& row : MainControls()) {
    const bool focusable = row.kind != ControlKind::Frame && row.kind != ControlKind::Label &&
                           row.kind != ControlKind::ProgressBar;
    // Fails in both directions: for a control that takes the focus but is missing from the tab
    // order, and for a frame, label or progress bar that is listed in it.
    EXPECT_EQ(ordered.contains(row.id), focusable) << row.name;
  }
  EXPECT_EQ(MainTabOrder().front(), MainControl::TextFileFrom);
  EXPECT_EQ(MainTabOrder().back(), MainControl::CmdConvert);
}

TEST(ControlTable, AccessKeysAreMarkedInTheCaptions) {
  const std::pair<const char*, char> cases[] = {
      {"&From:", 'f'},         {"B&rowse...", 'r'},  {"Force Field Double &Quoting", 'q'},
      {"Fish && &Chips", 'c'}, {"Fish && Chips", 0}, {"?", 0},
      {"trailing &", 0},
  };
  for (const auto& [caption, key] : cases) EXPECT_EQ(AccessKey(caption), key) << caption;
}

// Two controls on one letter would leave the second out of reach; a label's
// key must lead to a control that takes the focus.
TEST(ControlTable, EveryAccessKeyLeadsToOneControl) {
  std::set<char> keys{AccessKey(kStopCaption)};  // Convert's caption during a run
  const std::set<MainControl> focusable(MainTabOrder().begin(), MainTabOrder().end());
  for (const MainControlRow& row : MainControls()) {
    const char key = AccessKey(row.caption);
    if (key == 0) continue;
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(keys.insert(key).second) << "the letter " << key << " is taken";
    EXPECT_TRUE(focusable.contains(AccessKeyTarget(row.id)));
  }
  for (const MainControl control :
       {MainControl::Label1, MainControl::Label2, MainControl::Label8, MainControl::Label10,
        MainControl::Label3, MainControl::Label9, MainControl::Label4, MainControl::Label6,
        MainControl::CmdBrowseFrom, MainControl::CmdBrowseTo, MainControl::CheckSeparated,
        MainControl::CheckForceDQ, MainControl::CmdConvert, MainControl::Label13,
        MainControl::CheckByteOrderMark, MainControl::Label14}) {
    EXPECT_NE(AccessKey(Row(control).caption), 0) << Row(control).name;
  }
  EXPECT_EQ(AccessKeyTarget(MainControl::Label1), MainControl::TextFileFrom);
  EXPECT_EQ(AccessKeyTarget(MainControl::Label3), MainControl::TextFieldPerLine);
  EXPECT_EQ(AccessKeyTarget(MainControl::Label6), MainControl::TextLineToRemove);
  EXPECT_EQ(AccessKeyTarget(MainControl::CmdConvert), MainControl::CmdConvert);
  EXPECT_EQ(AccessKeyTarget(MainControl::Label13), MainControl::CbOutFieldDelimiter);
  EXPECT_EQ(AccessKeyTarget(MainControl::Label14), MainControl::CbSourceEncoding);
}

// A control the user changes either holds a choice the preview follows or
// has a handler of its own: a new check box or list forgotten here would
// leave the preview behind in both views.
TEST(ControlTable, EveryChangeableControlSaysWhatItsChangeMeans) {
  using M = MainControl;
  // The destination is no reading choice; the field count and the input
  // delimiter lists have their own handlers.
  const std::set<M> ownHandlers = {M::TextFileTo, M::TextFieldPerLine, M::CbInFieldDelimiter,
                                   M::CbInLineDelimiter};
  for (const MainControlRow& row : MainControls()) {
    SCOPED_TRACE(std::string(row.name));
    const bool changeable = row.kind == ControlKind::TextBox ||
                            row.kind == ControlKind::DropDownList ||
                            row.kind == ControlKind::CheckBox;
    if (!changeable) {
      EXPECT_EQ(row.change, ChangeMeans::Nothing);
    } else {
      EXPECT_EQ(row.change == ChangeMeans::Choice, !ownHandlers.contains(row.id));
    }
  }
}

TEST(ControlTable, TwipsBecomePixelsAtTheScreensDensity) {
  // There are 1440 twips to the inch, so at the default 96 dots per inch a pixel is 15 twips: 2392
  // / 15 is 159.47 and gives 159. The second argument sets another density: 1470 * 144 / 1440 is
  // 147.
  EXPECT_EQ(TwipsToPixels(kMainWindowWidth), 886);
  EXPECT_EQ(TwipsToPixels(kMainWindowHeight), 432);  // 405 and the progress row
  EXPECT_EQ(TwipsToPixels(kAboutWindowWidth), 373);
  EXPECT_EQ(TwipsToPixels(kAboutWindowHeight), 123);
  EXPECT_EQ(TwipsToPixels(2392), 159);  // rounds to the nearest pixel
  EXPECT_EQ(TwipsToPixels(1470, 144), 147);
  EXPECT_EQ(TwipsToPixels(345, 192), 46);
}

}  // namespace
}  // namespace vorbel
