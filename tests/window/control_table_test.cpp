#include "vorbel/control_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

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
  std::set<Id> seen{window};
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_TRUE(seen.insert(row.id).second);
    EXPECT_TRUE(seen.contains(row.parent)) << "parent listed after the child";
    const Size parent =
        row.parent == window ? client : Size{Row(row.parent).width, Row(row.parent).height};
    EXPECT_GE(row.left, 0);
    EXPECT_GE(row.top, 0);
    EXPECT_LE(row.left + row.width, parent.width);
    EXPECT_LE(row.top + row.height, parent.height);
    EXPECT_EQ(&Row(row.id), &row);
  }
  EXPECT_EQ(static_cast<int>(table.size()), count);
}

TEST(ControlTable, MainWindowControlsFitTheirParents) {
  CheckTable(MainControls(), MainControl::frmVorbel, {kMainWindowWidth, kMainWindowHeight},
             static_cast<int>(MainControl::CheckQuoted));
  EXPECT_EQ(Row(MainControl::CheckForceDQ).caption, "Force Field Double Quoting");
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
    const bool focusable = row.kind != ControlKind::Frame && row.kind != ControlKind::Label;
    EXPECT_EQ(ordered.contains(row.id), focusable) << row.name;
  }
  EXPECT_EQ(MainTabOrder().front(), MainControl::TextFileFrom);
  EXPECT_EQ(MainTabOrder().back(), MainControl::CmdConvert);
}

TEST(ControlTable, TwipsBecomePixelsAtTheScreensDensity) {
  EXPECT_EQ(TwipsToPixels(kMainWindowWidth), 586);
  EXPECT_EQ(TwipsToPixels(kMainWindowHeight), 405);
  EXPECT_EQ(TwipsToPixels(kAboutWindowWidth), 373);
  EXPECT_EQ(TwipsToPixels(kAboutWindowHeight), 123);
  EXPECT_EQ(TwipsToPixels(2392), 159);  // rounds to the nearest pixel
  EXPECT_EQ(TwipsToPixels(1470, 144), 147);
  EXPECT_EQ(TwipsToPixels(345, 192), 46);
}

}  // namespace
}  // namespace vorbel
