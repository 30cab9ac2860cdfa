/*
 * Checks how typed numbers are read and how delimiter choices map to byte codes. The number tests
 * feed text to a lenient reader and to exact readers that give no value when the result is out of
 * range. The delimiter tests look up codes by list index, check item texts at the same indexes, so
 * both stay in one order, and then pair the lookups to test for conflicts.
 */
#include <gtest/gtest.h>

#include "vorbel/engine/conversion_options.h"

namespace vorbel {
namespace {

TEST(ReadNumber, ReadsLeniently) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Blanks inside a number are dropped, so "1 2" gives 12, and reading stops at the first
  // character that cannot continue it, so "1e3" gives 1. An exact half rounds to the even
  // neighbour: 2.5 gives 2 and 3.5 gives 4, but 2.50001 gives 3.
  const Case cases[] = {
      {"", 0},
      {"x", 0},
      {"3abc", 3},
      {"1 2", 12},
      {"1-3", 1},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"-3.5", -4},
      {"0.4", 0},
      {" 4 ", 4},
      {"4x", 4},
      {"\t\n7", 7},
      {"+8", 8},
      {"- 3", -3},
      {"2.51", 3},
      {"2.50001", 3},
      {".5", 0},
      {"5.", 5},
      {"1e3", 1},
      {"0x10", 0},
      {"7 . 6", 8},
      {"2 147 483 647", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << c.text;
}

TEST(ReadNumber, TellsOverflow) {
  EXPECT_FALSE(ReadNumberExact("2147483648"));
  EXPECT_EQ(ReadNumberExact("-2147483648"), std::numeric_limits<std::int32_t>::min());
  EXPECT_FALSE(ReadNumberExact("99999999999999999999999"));
  // The lenient reader clamps to the largest value where the exact one gives none.
  EXPECT_EQ(ReadNumber("99999999999999999999999"), std::numeric_limits<std::int32_t>::max());
  EXPECT_FALSE(ReadSmallNumberExact("32768"));
  // The range applies to the rounded value, so 32767.4 becomes 32767 and fits.
  EXPECT_EQ(ReadSmallNumberExact("32767.4"), 32767);
}

}  // namespace
}  // namespace vorbel

namespace vorbel {
namespace {

TEST(DelimiterTables, LookUpByIndex) {
  EXPECT_EQ(InFieldDelimiterAt(0), (DelimiterPair{13, 10}));
  EXPECT_EQ(InFieldDelimiterAt(1), (DelimiterPair{10, 13}));
  EXPECT_EQ(InFieldDelimiterAt(4), (DelimiterPair{11, 0}));  // "TAB (11)" is code 11
  EXPECT_EQ(InFieldDelimiterAt(6), (DelimiterPair{3, 0}));
  EXPECT_EQ(InFieldDelimiterAt(7), (DelimiterPair{9, 0}));
  EXPECT_EQ(InFieldDelimiterAt(8), (DelimiterPair{59, 0}));
  EXPECT_EQ(InFieldDelimiterAt(9), (DelimiterPair{44, 0}));
  EXPECT_EQ(InFieldDelimiterAt(10), (DelimiterPair{124, 0}));
  // Indexes just outside 0 to 10 give the default pair.
  EXPECT_EQ(InFieldDelimiterAt(-1), (DelimiterPair{}));
  EXPECT_EQ(InFieldDelimiterAt(11), (DelimiterPair{}));

  // "None" takes index 0 here, so CR LF is index 1, not 0 as in the field table.
  EXPECT_EQ(InLineDelimiterAt(0), (DelimiterPair{}));
  EXPECT_EQ(InLineDelimiterAt(1), (DelimiterPair{13, 10}));
  EXPECT_EQ(InLineDelimiterAt(5), (DelimiterPair{11, 0}));
  EXPECT_EQ(InLineDelimiterAt(8), (DelimiterPair{12, 0}));
  EXPECT_EQ(InLineDelimiterAt(9), (DelimiterPair{30, 0}));
  EXPECT_EQ(InLineDelimiterAt(-1), (DelimiterPair{}));
  EXPECT_EQ(InLineDelimiterAt(10), (DelimiterPair{}));

  EXPECT_EQ(OutLineDelimiterAt(0), "\r\n");
  EXPECT_EQ(OutLineDelimiterAt(1), "\n\r");
  EXPECT_EQ(OutLineDelimiterAt(2), "\r");
  EXPECT_EQ(OutLineDelimiterAt(3), "\n");
  // With no empty choice for output, a bad index falls back to CR LF.
  EXPECT_EQ(OutLineDelimiterAt(-1), "\r\n");
  EXPECT_EQ(OutLineDelimiterAt(4), "\r\n");
}

TEST(DelimiterTables, ItemTextsInIndexOrder) {
  const auto field = InFieldDelimiterItems();
  ASSERT_EQ(field.size(), 11u);
  EXPECT_EQ(field[0], "CR LF (13 10)");
  EXPECT_EQ(field[4], "TAB (11)");
  EXPECT_EQ(field[6], "ETX (3)");
  EXPECT_EQ(field[7], "TAB (9)");
  EXPECT_EQ(field[8], "Semicolon (59)");
  EXPECT_EQ(field[9], "Comma (44)");
  EXPECT_EQ(field[10], "Pipe (124)");
  const auto line = InLineDelimiterItems();
  ASSERT_EQ(line.size(), 10u);
  EXPECT_EQ(line[0], "None");
  EXPECT_EQ(line[9], "RS (30)");
  const auto out = OutLineDelimiterItems();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[1], "LF CR (10 13)");
  EXPECT_EQ(out[3], "LF (10)");
}

TEST(DelimitersConflict, OnlyIdenticalPairs) {
  // Both loops run one step past each end of their lists, so the default pairs of bad indexes are
  // compared too.
  for (int field = -1; field <= 11; ++field) {
    for (int line = -1; line <= 10; ++line) {
      const DelimiterPair f = InFieldDelimiterAt(field);
      const DelimiterPair l = InLineDelimiterAt(line);
      EXPECT_EQ(DelimitersConflict(f, l),
                f.firstCode == l.firstCode && f.secondCode == l.secondCode)
          << field << " " << line;
    }
  }
  EXPECT_TRUE(DelimitersConflict({13, 10}, {13, 10}));
  EXPECT_TRUE(DelimitersConflict({}, {}));  // no field delimiter with "None"
  EXPECT_FALSE(DelimitersConflict({13, 0}, {13, 10}));
  EXPECT_FALSE(DelimitersConflict({13, 10}, {13, 0}));
  EXPECT_FALSE(DelimitersConflict({10, 13}, {10, 0}));
  EXPECT_FALSE(DelimitersConflict({}, {12, 0}));
}

}  // namespace
}  // namespace vorbel
