/*
 * Checks how the two removal texts, one for columns and one for lines and field filters, become
 * RemovalRules or a refusal message, and what the rules then decide. The parsing tests go through
 * Refusal or Accepted, which unwrap the variant that ParseRemovalTexts returns. The later tests
 * put parsed rules to ColumnIsRemoved, LineIsRemoved and FilterMarksLine. Lines counted from the
 * bottom need ResolveNegativeLines, with the number of lines, before LineIsRemoved is asked about
 * them.
 */
#include <gtest/gtest.h>

#include <variant>

#include "vorbel/engine/removal_parser.h"

namespace vorbel {
namespace {

// Gives an empty string for accepted texts, so a text that should have been refused shows up as a
// mismatch with the expected message.
std::string Refusal(std::string_view columns, std::string_view lines) {
  const ParseResult parsed = ParseRemovalTexts(columns, lines);
  if (const auto* refusal = std::get_if<RemovalRefusal>(&parsed)) return refusal->message;
  return "";
}

RemovalRules Accepted(std::string_view columns, std::string_view lines) {
  ParseResult parsed = ParseRemovalTexts(columns, lines);
  // A refusal fails the test without ending it, and the early return keeps std::get below from
  // throwing on the wrong alternative.
  if (const auto* refusal = std::get_if<RemovalRefusal>(&parsed)) {
    ADD_FAILURE() << "refused: " << refusal->message;
    return {};
  }
  return std::get<RemovalRules>(parsed);
}

TEST(ParseRemovalTexts, ReadsTheExampleTexts) {
  // Blanks before an item are skipped, but those inside a value stay. A single number n becomes
  // the range {n, n}, and filters go to a list of their own.
  const RemovalRules rules =
      Accepted("1,4,7..12", "1,7..12,-5..-3, -1, F1=Orrin Vask, F2<=10, F3<>New York");
  EXPECT_EQ(rules.columns, (std::vector<ColumnRange>{{1, 1}, {4, 4}, {7, 12}}));
  EXPECT_EQ(rules.lines, (std::vector<LineRange>{{1, 1}, {7, 12}, {-5, -3}, {-1, -1}}));
  EXPECT_TRUE(rules.hasNegativeLine);
  EXPECT_EQ(rules.filters, (std::vector<FieldFilter>{{1, Comparison::Equal, "Orrin Vask"},
                                                     {2, Comparison::LessOrEqual, "10"},
                                                     {3, Comparison::NotEqual, "New York"}}));
}

TEST(ParseRemovalTexts, ReadsNumbersLeniently) {
  struct Case {
    const char* text;
    std::int64_t first, last;
  };
  // Blanks inside a number vanish, so "1 2" is 12, and reading stops at the first character that
  // cannot belong to it, so "1-3" is 1. Halves round to the even neighbour: 2.5 gives 2 and 3.5
  // gives 4. What follows a second ".." is ignored.
  const Case cases[] = {
      {"7 .. 12", 7, 12}, {"3abc", 3, 3}, {"1 2", 12, 12},    {"1-3", 1, 1},
      {"2.5", 2, 2},      {"3.5", 4, 4},  {"1..2..3", 1, 2},  {"3..5", 3, 5},
      {" 4 ", 4, 4},      {"+6", 6, 6},   {"1.5..2.5", 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Accepted(c.text, "").columns, (std::vector<ColumnRange>{{c.first, c.last}}))
        << c.text;
    EXPECT_EQ(Accepted("", c.text).lines, (std::vector<LineRange>{{c.first, c.last}})) << c.text;
  }
  // Overlapping ranges are neither merged nor dropped, so the count is that of the items written.
  EXPECT_EQ(Accepted("3..5,4..8,4", "").columns.size(), 3u);
  // A comma at the very end adds no item, whereas an empty item in front of another is refused, as
  // "1,,3" is further down.
  EXPECT_EQ(Accepted("1,4,", "").columns, Accepted("1,4", "").columns);
}

TEST(ParseRemovalTexts, ReadsFieldFilters) {
  struct Case {
    const char* text;
    std::int16_t field;
    Comparison comparison;
    const char* value;
  };
  // Two-character operators win over one-character ones, and the rest of the item is the value,
  // byte for byte. So "F2<=>x" is "<=" with ">x", and "F1==x" is "=" with "=x". Field numbers go
  // up to 32767, the largest std::int16_t.
  const Case cases[] = {
      {"F2<10", 2, Comparison::Less, "10"},
      {"F2>10", 2, Comparison::Greater, "10"},
      {"F2>=10", 2, Comparison::GreaterOrEqual, "10"},
      {"f2<=10", 2, Comparison::LessOrEqual, "10"},
      {"F2<>x", 2, Comparison::NotEqual, "x"},
      {"F2<=>x", 2, Comparison::LessOrEqual, ">x"},
      {"F2=", 2, Comparison::Equal, ""},
      {"F1= x ", 1, Comparison::Equal, " x "},
      {"F1==x", 1, Comparison::Equal, "=x"},
      {"F01=x", 1, Comparison::Equal, "x"},
      {"F1=1..2", 1, Comparison::Equal, "1..2"},
      {"F1=-1", 1, Comparison::Equal, "-1"},
      {"F32767<", 32767, Comparison::Less, ""},
      {"   F3>\t", 3, Comparison::Greater, "\t"},
  };
  for (const Case& c : cases) {
    const RemovalRules rules = Accepted("", c.text);
    EXPECT_EQ(rules.filters, (std::vector<FieldFilter>{{c.field, c.comparison, c.value}}))
        << c.text;
    // A value such as "-1" is text, not a line counted from the bottom.
    EXPECT_FALSE(rules.hasNegativeLine) << c.text;
  }
}

TEST(ParseRemovalTexts, RefusesTheFirstBadItem) {
  struct Case {
    const char* columns;
    const char* lines;
    const char* message;
  };
  // Column messages quote the item with its blanks, while line messages leave out the leading
  // ones. "0.4" is refused because it rounds to 0. A filter's number is judged before its
  // operator, so "Fx" is a bad number and "F1 =x" a bad operator, as the blank is none.
  const Case cases[] = {
      {"0", "", "Invalid column number (0)"},
      {"-1", "", "Invalid column number (-1)"},
      {"12..7", "", "Invalid column number (12..7)"},
      {"0.4", "", "Invalid column number (0.4)"},
      {"1,,3", "", "Invalid column number ()"},
      {",1", "", "Invalid column number ()"},
      {"   ", "", "Invalid column number (   )"},
      {" 2, x ", "", "Invalid column number ( x )"},
      {"F1", "", "Invalid column number (F1)"},
      {"2147483648", "", "Invalid column number (2147483648)"},
      {"1..99999999999", "", "Invalid column number (1..99999999999)"},
      {"", "0", "Invalid line number (0)"},
      {"", "0..3", "Invalid line number (0..3)"},
      {"", "-3..-5", "Invalid line number (-3..-5)"},
      {"", "   ", "Invalid line number ()"},
      {"", "1,  x", "Invalid line number (x)"},
      {"", "-2147483649", "Invalid line number (-2147483649)"},
      {"", "F=5", "Invalid field filter number (F=5)"},
      {"", "F0=5", "Invalid field filter number (F0=5)"},
      {"", "Fx", "Invalid field filter number (Fx)"},
      {"", "F 1=x", "Invalid field filter number (F 1=x)"},
      {"", "  F32768=x", "Invalid field filter number (F32768=x)"},
      {"", "F99999999999999=x", "Invalid field filter number (F99999999999999=x)"},
      {"", "F1", "Invalid field filter operator (F1)"},
      {"", "F1 =x", "Invalid field filter operator (F1 =x)"},
      {"", "F1!x", "Invalid field filter operator (F1!x)"},
      {"x", "0", "Invalid column number (x)"},
      {"1", "F1=a,F2", "Invalid field filter operator (F2)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refusal(c.columns, c.lines), c.message) << c.columns << " | " << c.lines;
  }
}

TEST(ParseRemovalTexts, NegativeLinesAreFlagged) {
  EXPECT_TRUE(Accepted("", "-1").hasNegativeLine);
  // The ends may differ in sign, since their order is unknown until the number of lines is. One
  // negative end is enough for the flag.
  EXPECT_TRUE(Accepted("", "-2..3").hasNegativeLine);
  EXPECT_FALSE(Accepted("", "1..3,F1=-1").hasNegativeLine);
  EXPECT_FALSE(Accepted("", "").hasNegativeLine);
}

TEST(ParseRemovalTexts, HoldsAtMost101EntriesPerList) {
  std::string items;
  std::string filters;
  // Both texts end in a comma, so whatever is appended to them becomes item 102.
  for (int i = 1; i <= 101; ++i) {
    const std::string number = std::to_string(i);
    items.append(number).append(",");
    filters.append("F").append(number).append("=x,");
  }
  // The line text holds 202 items here, which is allowed because ranges and filters fill separate
  // lists.
  const RemovalRules full = Accepted(items, items + filters);
  EXPECT_EQ(full.columns.size(), 101u);
  EXPECT_EQ(full.lines.size(), 101u);
  EXPECT_EQ(full.filters.size(), 101u);

  // The 102nd item is named by the limit when it is valid, by itself when not.
  EXPECT_EQ(Refusal(items + "5", ""), "At most 101 column items.");
  EXPECT_EQ(Refusal(items + "3..4", ""), "At most 101 column items.");
  EXPECT_EQ(Refusal(items + "0", ""), "Invalid column number (0)");
  EXPECT_EQ(Refusal("", items + "5"), "At most 101 line items.");
  EXPECT_EQ(Refusal("", items + "-2..-1"), "At most 101 line items.");
  EXPECT_EQ(Refusal("", items + "x"), "Invalid line number (x)");
  // Filters count apart from ranges: a 102nd range is refused among them too.
  EXPECT_EQ(Refusal("", filters + items + "5"), "At most 101 line items.");
  EXPECT_EQ(Accepted("", filters + items).lines.size(), 101u);
  // Filters have no limit message of their own: number 102 is refused as a bad field number, even
  // if its operator is missing too.
  EXPECT_EQ(Refusal("", filters + "F7=y"), "Invalid field filter number (F7=y)");
  EXPECT_EQ(Refusal("", filters + "F7"), "Invalid field filter number (F7)");
}

TEST(ParseRemovalTexts, HostileTextsGetAClearAnswer) {
  EXPECT_EQ(Refusal(std::string(100000, ','), ""), "Invalid column number ()");
  EXPECT_EQ(Accepted(std::string(100000, ' ') + "5", "").columns,
            (std::vector<ColumnRange>{{5, 5}}));
  // The length is given because a string built from the bare literal would end at the byte 0.
  const std::string withNul("F1=a\0b", 6);
  EXPECT_EQ(Accepted("", withNul).filters[0].value, std::string("a\0b", 3));
  EXPECT_EQ(Refusal(std::string("\x01", 1), ""), "Invalid column number (\x01)");
}

RemovalRules Rules(std::string_view columns, std::string_view lines) {
  return Accepted(columns, lines);
}

// Each comparison against the value "bc", with fields that equal it, sort
// before and after it, are a proper beginning of it and go on beyond it.
TEST(RemovalRules, EveryComparisonAgainstEveryOrder) {
  const char* const fields[] = {"bc", "bb", "bd", "b", "bcd"};
  struct Case {
    const char* filter;
    bool holds[5];  // in the order of `fields`
  };
  // The field stands left of the operator: "b" is less than "bc", and "bcd" is greater. Each row
  // is the exact opposite of another, such as "<" of ">=".
  const Case cases[] = {
      {"F1=bc", {true, false, false, false, false}}, {"F1<>bc", {false, true, true, true, true}},
      {"F1<bc", {false, true, false, true, false}},  {"F1>bc", {false, false, true, false, true}},
      {"F1<=bc", {true, true, false, true, false}},  {"F1>=bc", {true, false, true, false, true}},
  };
  for (const Case& c : cases) {
    const RemovalRules rules = Accepted("", c.filter);
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      EXPECT_EQ(FilterMarksLine(rules, 1, fields[i]), c.holds[i])
          << c.filter << " on " << fields[i];
    }
  }
}

TEST(RemovalRules, FilterComparesOrdinally) {
  // The value is compared as bytes, not as a number: "9" sorts after "10" because '9' is above
  // '1', while "09" and the empty field sort before it.
  const RemovalRules lessOrEqual = Rules("", "F2<=10");
  for (const char* text : {"1", "10", "09", ""}) {
    EXPECT_TRUE(FilterMarksLine(lessOrEqual, 2, text)) << text;
  }
  for (const char* text : {"9", "100"}) EXPECT_FALSE(FilterMarksLine(lessOrEqual, 2, text)) << text;
  EXPECT_FALSE(FilterMarksLine(lessOrEqual, 1, "1"));

  const RemovalRules name = Rules("", "F1=Orrin Vask");
  EXPECT_TRUE(FilterMarksLine(name, 1, "Orrin Vask"));
  EXPECT_FALSE(FilterMarksLine(name, 1, "orrin vask"));
  EXPECT_FALSE(FilterMarksLine(name, 1, "Orrin Vask "));

  // Bytes above 127 sort after every ASCII character.
  const RemovalRules high = Rules("", "F1>z");
  // Bytes must compare as unsigned: 0xE9 is 233, above 'z' at 122, but as a signed char it would
  // be -23 and sort below.
  EXPECT_TRUE(FilterMarksLine(high, 1, "\xe9"));

  // Two filters on one field combine by "or".
  const RemovalRules either = Rules("", "F1>=m,F1<=c");
  EXPECT_TRUE(FilterMarksLine(either, 1, "a"));
  EXPECT_TRUE(FilterMarksLine(either, 1, "z"));
  EXPECT_FALSE(FilterMarksLine(either, 1, "f"));
}

TEST(RemovalRules, RangesAreInclusive) {
  const RemovalRules rules = Rules("2..2,5..7", "3..5,4..8");
  EXPECT_FALSE(ColumnIsRemoved(rules, 1));
  EXPECT_TRUE(ColumnIsRemoved(rules, 2));
  EXPECT_TRUE(ColumnIsRemoved(rules, 7));
  EXPECT_FALSE(ColumnIsRemoved(rules, 8));
  for (int line = 3; line <= 8; ++line) EXPECT_TRUE(LineIsRemoved(rules, line)) << line;
  EXPECT_FALSE(LineIsRemoved(rules, 9));
  EXPECT_FALSE(LineIsRemoved(RemovalRules{}, 1));
  EXPECT_FALSE(ColumnIsRemoved(RemovalRules{}, 1));
  EXPECT_FALSE(FilterMarksLine(RemovalRules{}, 1, ""));
}

TEST(RemovalRules, ResolvesLinesFromTheBottom) {
  RemovalRules rules = Rules("", "-5..-3,-1,-10,-11,-2..3,4");
  // Each negative end n becomes lines + 1 + n, so with 10 lines -5 turns into 6 and -1 into 10.
  // -11 gives 0, which no line has, as they count from 1. Positive ends stay as they are, and
  // ranges that can no longer match keep their place.
  ResolveNegativeLines(rules, 10);
  EXPECT_EQ(rules.lines,
            (std::vector<LineRange>{{6, 8}, {10, 10}, {1, 1}, {0, 0}, {9, 3}, {4, 4}}));
  EXPECT_FALSE(LineIsRemoved(rules, 9));  // 9..3 matches nothing

  RemovalRules empty = Rules("", "-1,2");
  // With no lines, -1 resolves to 0 and so matches nothing, while the positive 2 still holds.
  ResolveNegativeLines(empty, 0);
  EXPECT_FALSE(LineIsRemoved(empty, 1));
  EXPECT_TRUE(LineIsRemoved(empty, 2));

  // Far beyond 32 bits of lines, nothing wraps.
  RemovalRules huge = Rules("", "-2147483648");
  ResolveNegativeLines(huge, std::int64_t{1} << 40);
  // The end is 2^40 + 1 - 2147483648, which only 64-bit arithmetic can hold.
  EXPECT_EQ(huge.lines[0].first, (std::int64_t{1} << 40) - 2147483647);
}

}  // namespace
}  // namespace vorbel
