#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vorbel/present/choice_spelling.h"
#include "vorbel/present/failure_text.h"
#include "vorbel/present/preview_table.h"
#include "vorbel/present/time_left.h"

namespace vorbel::present {
namespace {

using std::chrono::milliseconds;

// A preview line of `count` fields, kept or removed.
PreviewLine Line(std::int64_t number, std::int64_t count, bool removed = false) {
  PreviewLine line;
  line.lineNumber = number;
  line.fieldCount = count;
  line.removed = removed;
  for (std::int64_t i = 0; i < count; ++i) {
    // Appended, not concatenated: MinGW's GCC 12 takes "f" + text for
    // overlapping copies.
    std::string field = "f";
    field += std::to_string(i + 1);
    line.fields.push_back(std::move(field));
  }
  return line;
}

// The one rule both front ends show: a kept line is marked when its field
// count is not the one most kept lines have (the count the run's notice
// names), the first count to come winning a tie; a removed line is never
// marked and counts for nothing.
TEST(PreviewTable, MarksTheLinesThatDifferFromMostKeptLines) {
  struct Case {
    const char* what;
    std::vector<PreviewLine> lines;
    std::int64_t usual;
    std::vector<bool> marked;
  };
  const Case cases[] = {
      {"a header of two names over lines of three fields, removed",
       {Line(1, 2, true), Line(2, 3), Line(3, 3)},
       3,
       {false, false, false}},
      {"the same header kept: it is the odd one",
       {Line(1, 2), Line(2, 3), Line(3, 3)},
       3,
       {true, false, false}},
      {"removed lines of another count do not outvote the kept ones",
       {Line(1, 1, true), Line(2, 1, true), Line(3, 1, true), Line(4, 4), Line(5, 5)},
       4,
       {false, false, false, false, true}},
      {"a tie goes to the count that came first",
       {Line(1, 2), Line(2, 3), Line(3, 3), Line(4, 2)},
       2,
       {false, true, true, false}},
      {"every line removed: nothing is marked",
       {Line(1, 2, true), Line(2, 3, true)},
       0,
       {false, false}},
      {"no line", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Preview preview;
    preview.lines = c.lines;
    const PreviewTable table = TableFromPreview(preview, "");
    EXPECT_EQ(table.usualCount, c.usual);
    ASSERT_EQ(table.rows.size(), c.marked.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < c.marked.size(); ++i) {
      EXPECT_EQ(table.rows[i].countDiffers, c.marked[i]) << "line " << i + 1;
      differing += c.marked[i] ? 1 : 0;
    }
    EXPECT_EQ(table.differingLines, differing);
  }
}

TEST(PreviewTable, NumbersTheKeptColumnsAndCutsAtTheLimit) {
  Preview preview;
  preview.lines = {Line(1, 3), Line(2, 5, true)};
  // Columns 2 and 4 removed by the text: the engine's kept fields are the
  // source's 1, 3 and 5 (the preview lines here stand for them).
  const PreviewTable table = TableFromPreview(preview, "2,4", 2);
  EXPECT_EQ(table.columns, (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(table.fieldColumns, 5u);
  EXPECT_EQ(table.sourceColumns, 5);
  EXPECT_EQ(table.rows[1].fields, (std::vector<std::string>{"f1", "f2"}));
  EXPECT_EQ(table.removedLines, 1u);
  // A text the run refuses removes nothing here; the preview says why.
  EXPECT_EQ(TableFromPreview(preview, "x..", 3).columns, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(TimeLeft, AtThePaceSoFarOnceItIsWorthReading) {
  struct Case {
    milliseconds elapsed;
    std::uint64_t done, total;
    std::optional<milliseconds> left;
  };
  const Case cases[] = {
      {milliseconds(2999), 50, 100, std::nullopt},  // too early to tell
      {milliseconds(3000), 50, 100, milliseconds(3000)},
      {milliseconds(4000), 25, 100, milliseconds(12000)},
      {milliseconds(60000), 0, 100, std::nullopt},    // nothing read: no pace
      {milliseconds(60000), 100, 100, std::nullopt},  // nothing left
      {milliseconds(60000), 120, 100, std::nullopt},  // a source that grew
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeLeft(c.elapsed, c.done, c.total), c.left)
        << c.elapsed.count() << " " << c.done << "/" << c.total;
  }
}

TEST(FailureText, SaysWhatWasDoneWithWhichFileAndEndsWithAStop) {
  EXPECT_EQ(FailureText(FileOperation::Write, "/data/out.csv", "No space left on device"),
            "Cannot write /data/out.csv: No space left on device.");
  EXPECT_EQ(FailureText(FileOperation::Open, "C:\\in.txt", "Sharing violation."),
            "Cannot open C:\\in.txt: Sharing violation.");
  EXPECT_EQ(FailureText(FileOperation::CreateInFolder, "/data", "Permission denied"),
            "Cannot create a new file in /data: Permission denied.");
}

TEST(DelimiterSpelling, TheCommandLinesWordElseTheCodes) {
  EXPECT_EQ(DelimiterSpelling({9, 0}), "tab");
  EXPECT_EQ(DelimiterSpelling({13, 10}), "crlf");
  EXPECT_EQ(DelimiterSpelling({0, 0}), "none");
  EXPECT_EQ(DelimiterSpelling({58, 0}), "58");
  EXPECT_EQ(DelimiterSpelling({13, 9}), "13+9");
}

}  // namespace
}  // namespace vorbel::present
