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
void CheckTable(std::span<const ControlSpec<Id>> table, Id window, Size client, int count) {
  std::set<std::string_view> names;
  std::set<Id> seen{window};
  for (const auto& spec : table) {
    SCOPED_TRACE(std::string(spec.name));
    EXPECT_TRUE(names.insert(spec.name).second);
    EXPECT_TRUE(seen.insert(spec.id).second);
    EXPECT_TRUE(seen.contains(spec.parent)) << "parent listed after the child";
    const Size parent =
        spec.parent == window ? client : Size{Spec(spec.parent).width, Spec(spec.parent).height};
    EXPECT_GE(spec.left, 0);
    EXPECT_GE(spec.top, 0);
    EXPECT_LE(spec.left + spec.width, parent.width);
    EXPECT_LE(spec.top + spec.height, parent.height);
    EXPECT_EQ(&Spec(spec.id), &spec);
  }
  EXPECT_EQ(static_cast<int>(table.size()), count);
}

TEST(ControlTable, MainWindowControlsFitTheirParents) {
  CheckTable(MainControls(), MainControl::frmVorbel, {kMainWindowWidth, kMainWindowHeight},
             static_cast<int>(MainControl::CmdAbout));
  EXPECT_EQ(Spec(MainControl::CheckForceDQ).caption, "Force Field Double Quoting");
  EXPECT_EQ(Spec(MainControl::TextFieldPerLine).caption, "3");
  EXPECT_EQ(Spec(MainControl::Label1).alignment, Alignment::Right);
}

TEST(ControlTable, AboutWindowControlsFitTheWindow) {
  CheckTable(AboutControls(), AboutControl::frmAbout, {kAboutWindowWidth, kAboutWindowHeight},
             static_cast<int>(AboutControl::OkCB));
  EXPECT_EQ(Spec(AboutControl::OkCB).caption, "Ok");
}

TEST(ControlTable, TabOrderCoversEveryControlThatTakesTheFocus) {
  std::set<MainControl> ordered;
  for (const MainControl control : MainTabOrder()) EXPECT_TRUE(ordered.insert(control).second);
  for (const MainControlSpec& spec : MainControls()) {
    const bool focusable = spec.kind != ControlKind::Frame && spec.kind != ControlKind::Label;
    EXPECT_EQ(ordered.contains(spec.id), focusable) << spec.name;
  }
  EXPECT_EQ(MainTabOrder().front(), MainControl::TextFileFrom);
  EXPECT_EQ(MainTabOrder().back(), MainControl::CmdConvert);
}

TEST(ControlTable, TwipsBecomePixelsAtTheScreensDensity) {
  EXPECT_EQ(TwipsToPixels(kMainWindowWidth), 326);
  EXPECT_EQ(TwipsToPixels(kMainWindowHeight), 405);
  EXPECT_EQ(TwipsToPixels(kAboutWindowWidth), 373);
  EXPECT_EQ(TwipsToPixels(kAboutWindowHeight), 123);
  EXPECT_EQ(TwipsToPixels(2392), 159);  // rounds to the nearest pixel
  EXPECT_EQ(TwipsToPixels(1470, 144), 147);
  EXPECT_EQ(TwipsToPixels(345, 192), 46);
}

}  // namespace
}  // namespace vorbel
