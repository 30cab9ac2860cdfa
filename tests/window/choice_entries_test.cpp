/*
 * Checks how the stored choices are read from and written to a settings store. Read turns an
 * entry's text into a value, using the entry's default when the text is absent and its bounds when
 * it is a number, and Write puts numbers back as text. Each test starts from its own
 * MemorySettingsStore, so no test depends on another's entries. The last test ties the upper
 * bounds to the delimiter lists, so that a stored index cannot outgrow them unnoticed.
 */
#include "vorbel/window/choice_entries.h"

#include <gtest/gtest.h>

#include "vorbel/engine/conversion_options.h"

namespace vorbel {
namespace {

TEST(ChoiceEntries, AbsentEntriesGiveTheirDefaults) {
  const MemorySettingsStore store;
  EXPECT_EQ(choices::Read(store, choices::kFieldPerLine), 3);
  EXPECT_EQ(choices::Read(store, choices::kInLineDelimiter), 0);
  EXPECT_EQ(choices::Read(store, choices::kFileFrom), "");
  // Reading hands out the default without writing it back, so a store that was only read stays
  // empty.
  EXPECT_TRUE(store.entries().empty());
}

TEST(ChoiceEntries, StoredEmptyTextIsPresent) {
  MemorySettingsStore store;
  store.WriteSetting("InFile", "FieldPerLine", "");
  EXPECT_EQ(store.ReadSetting("InFile", "FieldPerLine", "3"), "");
  // The default 3 belongs to a missing entry only. An empty text that is present counts as the
  // number 0.
  EXPECT_EQ(choices::Read(store, choices::kFieldPerLine), 0);
}

TEST(ChoiceEntries, NumbersAreReadLeniently) {
  struct Case {
    const choices::NumberEntry* entry;
    const char* stored;
    int expected;
  };
  const auto* field = &choices::kInFieldDelimiter;
  const auto* line = &choices::kInLineDelimiter;
  const auto* count = &choices::kFieldPerLine;
  const auto* quoting = &choices::kForceDQ;
  const auto* out = &choices::kOutLineDelimiter;
  // Halves round to the even number: "2.5" gives 2 and "3.5" gives 4. Blanks inside a number are
  // skipped, so "1 2" is 12, and reading stops at the first other character, so "4x" is 4. A
  // number outside the entry's range gives the default: "1000" gives 3 for the field count, and
  // "3.5" gives 0 for the output line list, because the rounded 4 is past its end.
  const Case cases[] = {
      {field, "2.5", 2},   {field, "3.5", 4}, {field, " 4 ", 4},         {field, "4x", 4},
      {field, "x", 0},     {field, "", 0},    {field, "6", 6},           {field, "10", 10},
      {field, "11", 11},   {field, "12", 0},  {field, "-1", 0},          {field, "65536", 0},
      {line, "9", 9},      {line, "10", 10},  {line, "11", 0},           {out, "3", 3},
      {out, "3.5", 0},     {count, "", 0},    {count, "1 2", 12},        {count, "999", 999},
      {count, "1000", 3},  {count, "-1", 3},  {count, "99999999999", 3}, {quoting, "1", 1},
      {quoting, "0.6", 1}, {quoting, "2", 0}, {count, "\t7\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry->key) + " '" + c.stored + "'");
    MemorySettingsStore store;
    store.WriteSetting(c.entry->section, c.entry->key, c.stored);
    EXPECT_EQ(choices::Read(store, *c.entry), c.expected);
    // The same text must give the same number with and without a store in between.
    EXPECT_EQ(choices::NumberFromStoredText(c.stored, *c.entry), c.expected);
  }
}

TEST(ChoiceEntries, NumbersAreWrittenAsPlainDecimals) {
  MemorySettingsStore store;
  choices::Write(store, choices::kFieldPerLine, 12);
  // Write does not check the range: -1 is stored as it is, and only reading turns it into the
  // default.
  choices::Write(store, choices::kInFieldDelimiter, -1);
  EXPECT_EQ(store.ReadSetting("InFile", "FieldPerLine", {}), "12");
  EXPECT_EQ(store.ReadSetting("InFile", "FieldDelimiter", {}), "-1");
}

TEST(ChoiceEntries, TheTwoLineDelimitersAreSeparate) {
  MemorySettingsStore store;
  choices::Write(store, choices::kInLineDelimiter, 3);
  choices::Write(store, choices::kOutLineDelimiter, 1);
  EXPECT_EQ(choices::Read(store, choices::kInLineDelimiter), 3);
  EXPECT_EQ(choices::Read(store, choices::kOutLineDelimiter), 1);
}

TEST(ChoiceEntries, ListBoundsFollowTheDelimiterTables) {
  // The input lists end with "Other code...", past the engine's items.
  EXPECT_EQ(static_cast<std::size_t>(choices::kInFieldDelimiter.high),
            InFieldDelimiterItems().size());
  EXPECT_EQ(choices::kInFieldDelimiter.high, choices::kOtherFieldDelimiterIndex);
  EXPECT_EQ(static_cast<std::size_t>(choices::kInLineDelimiter.high),
            InLineDelimiterItems().size());
  EXPECT_EQ(choices::kInLineDelimiter.high, choices::kOtherLineDelimiterIndex);
  // This list has no extra item, so its last index is one less than its size, hence the + 1 that
  // the input lists do without.
  EXPECT_EQ(static_cast<std::size_t>(choices::kOutLineDelimiter.high + 1),
            OutLineDelimiterItems().size());
}

}  // namespace
}  // namespace vorbel
