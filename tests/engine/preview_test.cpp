// The preview: the first lines as a run would convert them, from only the
// first part of the source.
#include "vorbel/engine/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "vorbel/engine/conversion_run.h"
#include "vorbel/engine/record_scanner.h"

namespace vorbel {
namespace {

namespace fs = std::filesystem;
using testing::MemoryFileSystem;

// Keeps the order of the notices and drops their kind and proposal, so a comparison with the
// result pins wording, order and number at once.
std::vector<std::string> Texts(const std::vector<RunMessage>& messages) {
  std::vector<std::string> texts;
  for (const RunMessage& message : messages) texts.push_back(message.text);
  return texts;
}

// Byte 59 is the semicolon and byte 10 the line feed; the 0 in second place leaves each delimiter
// one byte long. `separated` keeps its default, under which a line's last field also ends with a
// delimiter, as in "a;b;\n". Tests whose lines end without one set it themselves.
ConversionOptions SemicolonLf(const fs::path& from) {
  ConversionOptions options;
  options.fileFrom = from;
  options.inFieldDelimiter = {59, 0};
  options.inLineDelimiter = {10, 0};
  return options;
}

// Leaves out the removed flag, the line number and the field count, so a test that cares about
// those has to check them on the preview's lines.
std::vector<std::vector<std::string>> Fields(const Preview& preview) {
  std::vector<std::vector<std::string>> out;
  for (const PreviewLine& line : preview.lines) out.push_back(line.fields);
  return out;
}

TEST(PreviewSource, MarksRemovedLinesAndKeepsOnlyKeptColumns) {
  MemoryFileSystem files;
  files.files["in.txt"] = "id;name;size;\n1;a,b;10;\n2;say \"hi\";20;\n3;c;30;\n4;d;40;\n";
  ConversionOptions options = SemicolonLf("in.txt");
  options.colToRemove = "3";
  // Three ways to name a line, traced on the five lines above: "1" is the header, "F1=3" the line
  // whose first field is 3 (the fourth), and "-1" the last (the fifth). That gives true, false,
  // false, true, true below. Removed lines stay in the preview and are merely marked.
  options.lineToRemove = "1,F1=3,-1";
  options.forceDQ = true;  // how the CSV is written does not change the fields shown
  const Preview preview = PreviewSource(options, files);
  ASSERT_FALSE(preview.failure);
  const std::vector<std::vector<std::string>> fields{
      {"id", "name"}, {"1", "a,b"}, {"2", "say \"hi\""}, {"3", "c"}, {"4", "d"}};
  EXPECT_EQ(Fields(preview), fields);
  std::vector<bool> removed;
  for (const PreviewLine& line : preview.lines) {
    removed.push_back(line.removed);
    // The count is that of the source line, taken before columns are removed: 3 here, although two
    // fields are shown.
    EXPECT_EQ(line.fieldCount, 3);
  }
  EXPECT_EQ(removed, (std::vector<bool>{true, false, false, true, true}));
  EXPECT_EQ(preview.lines.back().lineNumber, 5);
  EXPECT_TRUE(preview.reachedEnd);
  EXPECT_TRUE(preview.notices.empty());
  // CreateWrite raises this counter before it refuses, so 0 shows that no output was even
  // attempted.
  EXPECT_EQ(files.creates, 0);
}

TEST(PreviewSource, ShowsTheNoticesOfARun) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> notices;
  };
  // The byte 0 stands at index 3 of a 512-byte block, so the 508 bytes after it are skipped and
  // "a;b;\n" starts in the next block. That is the 1 block the notice counts.
  std::string zeroBlock(512, 'x');
  zeroBlock[3] = '\0';
  const std::vector<Case> cases{
      {"text left", "a;b;\nc", {std::string(kTextAfterLastField)}},
      {"no field", "abc\n", {std::string(kFieldDelimiterNotFound)}},
      {"byte 0",
       zeroBlock + "a;b;\n",
       {"Bytes after a byte 0 were skipped in 1 block of the source."}},
      {"long field", std::string(40000, 'x'), {std::string(kMissingFieldDelimiter)}},
      {"long line",
       [] {
         // 7000 fields of nine letters, each closed by a semicolon, and no line feed: the fields
         // stay short, so it is the line's length that runs into a limit, not a field's as in the
         // case before.
         std::string line;
         while (line.size() < 70000) line += "abcdefghi;";
         return line;
       }(),
       {std::string(kMissingLineDelimiter)}},
  };
  // A new file system for each case, and the whole list compared, so a surplus notice fails as
  // well as a missing one.
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.files["in.txt"] = c.bytes;
    const Preview preview = PreviewSource(SemicolonLf("in.txt"), files);
    EXPECT_EQ(Texts(preview.notices), c.notices) << c.name;
  }
}

// What a run would say of its CSV at the end, the preview says at once,
// with the choice that reads the source.
TEST(PreviewSource, SaysWhatARunWouldSayOfItsCsv) {
  // A byte 0 after each character makes UTF-16 LE without a mark in front: 8 characters become 16
  // bytes, beginning 'a', 0, ';', 0.
  std::string wide;
  for (const char c : std::string_view("a;b\nc;d\n")) {
    wide += c;
    wide += '\0';
  }
  MemoryFileSystem files;
  // The first field holds the delimiter inside its quotes. Split without regard to quotes, line
  // one gives three pieces and line two gives two.
  files.files["quoted.txt"] = "\"Vask; Orrin\";Oslo\n\"Lund\";\"Bergen\"\n";
  files.files["wide.txt"] = wide;
  ConversionOptions quoted = SemicolonLf("quoted.txt");
  quoted.separated = true;
  const Preview unquoted = PreviewSource(quoted, files);
  // Searches by kind because other notices may stand in the same list; end() means there is none
  // of that kind.
  const auto kind = [](const Preview& preview, NoticeKind wanted) {
    return std::find_if(preview.notices.begin(), preview.notices.end(),
                        [&](const RunMessage& notice) { return notice.kind() == wanted; });
  };
  const auto quotes = kind(unquoted, NoticeKind::QuotedFieldsUnquoted);
  ASSERT_NE(quotes, unquoted.notices.end()) << ::testing::PrintToString(Texts(unquoted.notices));
  // An ASSERT, since the next line dereferences the proposal and must not run without one.
  ASSERT_TRUE(quotes->notice.proposed);
  EXPECT_TRUE(quotes->notice.proposed->quoted);
  quoted.quoted = true;
  EXPECT_EQ(kind(PreviewSource(quoted, files), NoticeKind::QuotedFieldsUnquoted),
            PreviewSource(quoted, files).notices.end());

  const Preview bytes = PreviewSource(SemicolonLf("wide.txt"), files);
  const auto utf16 = kind(bytes, NoticeKind::Utf16WithoutMark);
  ASSERT_NE(utf16, bytes.notices.end()) << ::testing::PrintToString(Texts(bytes.notices));
  ASSERT_TRUE(utf16->notice.proposed);
  EXPECT_EQ(utf16->notice.proposed->encoding, SourceEncoding::Utf16Le);
}

TEST(PreviewSource, PointsAtTheChoiceThatReadsTheSource) {
  std::string separated;
  // No semicolon follows the 42, so under the default reading it is text left after the last
  // field.
  for (int i = 0; i < 8; ++i) separated += "name " + std::to_string(i) + ";Oslo;42\n";
  MemoryFileSystem files;
  files.files["in.txt"] = separated;
  const Preview terminated = PreviewSource(SemicolonLf("in.txt"), files);
  ASSERT_FALSE(terminated.notices.empty());
  EXPECT_EQ(terminated.notices.back().text, kSeparatedHint);

  // Read right, nothing to point at.
  ConversionOptions right = SemicolonLf("in.txt");
  right.separated = true;
  EXPECT_TRUE(PreviewSource(right, files).notices.empty());

  // Copied from `right`, so `separated` stays set and the delimiter is the one thing wrong. No
  // line holds byte 124, so each is read as a single field.
  ConversionOptions pipes = right;
  pipes.inFieldDelimiter = {124, 0};
  const Preview oneField = PreviewSource(pipes, files);
  ASSERT_EQ(oneField.notices.size(), 1U);
  EXPECT_TRUE(oneField.notices[0].text.starts_with(std::string(kOneFieldHint) +
                                                   " 'Find delimiters' proposes: field delimiter "
                                                   "Semicolon (59)"))
      << oneField.notices[0].text;
}

TEST(PreviewSource, TakesTheFirstLinesOrAShortSourceWhole) {
  std::string bytes;
  // Each line starts with its own number, so the last field shown tells where the preview stopped.
  for (int i = 1; i <= 250; ++i) bytes += std::to_string(i) + ";x;\n";
  MemoryFileSystem files;
  files.files["long.txt"] = bytes;
  files.files["short.txt"] = "1;x;\n2;y;";
  files.files["empty.txt"] = "";

  const Preview first = PreviewSource(SemicolonLf("long.txt"), files);
  ASSERT_EQ(first.lines.size(), kPreviewMaxLines);
  EXPECT_EQ(first.lines.back().fields, (std::vector<std::string>{"100", "x"}));
  EXPECT_FALSE(first.reachedEnd);
  // Stopping at the line limit is told by reachedEnd alone and adds no notice.
  EXPECT_TRUE(first.notices.empty());
  EXPECT_EQ(PreviewSource(SemicolonLf("long.txt"), files, 10).lines.size(), 10U);

  // A source of exactly as many lines as asked for is whole; one more is not.
  std::string ten;
  // Both sources fill the limit of 10, so the number of lines shown cannot decide reachedEnd; it
  // depends on whether anything follows the tenth line.
  for (int i = 1; i <= 10; ++i) ten += std::to_string(i) + ";x;\n";
  files.files["ten.txt"] = ten;
  files.files["eleven.txt"] = ten + "11;x;\n";
  EXPECT_TRUE(PreviewSource(SemicolonLf("ten.txt"), files, 10).reachedEnd);
  EXPECT_FALSE(PreviewSource(SemicolonLf("eleven.txt"), files, 10).reachedEnd);

  // "2;y;" has no line feed after it, yet the end of the source closes it as a line.
  const Preview shorter = PreviewSource(SemicolonLf("short.txt"), files);
  EXPECT_EQ(Fields(shorter), (std::vector<std::vector<std::string>>{{"1", "x"}, {"2", "y"}}));
  EXPECT_TRUE(shorter.reachedEnd);

  const Preview empty = PreviewSource(SemicolonLf("empty.txt"), files);
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_TRUE(empty.reachedEnd);
  EXPECT_FALSE(empty.failure);
}

TEST(PreviewSource, ReadsTheSourceAsARunDoes) {
  // UTF-16 LE with its mark: "é;b;\n" read as UTF-8 text.
  MemoryFileSystem files;
  // The length is given because the text holds zero bytes; without it the string would end after
  // three bytes. Two bytes of mark and five characters of two bytes make 12.
  files.files["in.txt"] = std::string("\xFF\xFE\xE9\0;\0b\0;\0\n\0", 12);
  const Preview preview = PreviewSource(SemicolonLf("in.txt"), files);
  ASSERT_FALSE(preview.failure);
  EXPECT_EQ(preview.encodingRead, SourceEncoding::Utf16Le);
  // The mark does not show up in the first field, and E9 comes out as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(Fields(preview), (std::vector<std::vector<std::string>>{{"\xC3\xA9", "b"}}));
}

TEST(PreviewSource, SaysWhyTheSourceCannotBeRead) {
  MemoryFileSystem files;
  const Preview missing = PreviewSource(SemicolonLf("missing.txt"), files);
  ASSERT_TRUE(missing.failure);
  EXPECT_EQ(missing.failure->text, "The file missing.txt does not exist.");
  EXPECT_TRUE(missing.lines.empty());

  EXPECT_EQ(PreviewSource(SemicolonLf(""), files).failure->text, kNoSourceFile);
  // in.txt is not in the file system yet, so getting this message shows that the delimiters are
  // checked before the file is looked up.
  ConversionOptions same = SemicolonLf("in.txt");
  same.inLineDelimiter = same.inFieldDelimiter;
  EXPECT_EQ(PreviewSource(same, files).failure->text, kDelimitersMustDiffer);

  // Now the file exists and can be read, which leaves the column "x" as the cause of the failure.
  files.files["in.txt"] = "a;b;\n";
  ConversionOptions badRemoval = SemicolonLf("in.txt");
  badRemoval.colToRemove = "x";
  EXPECT_TRUE(PreviewSource(badRemoval, files).failure);
}

TEST(PreviewSource, ReadsOnlyTheFirstPartOfAHugeSource) {
  MemoryFileSystem files;
  files.hugeName = "huge.txt";
  // The shift needs 64 bits, as 50 GiB does not fit in 32. Nothing of that size is held: the input
  // makes its bytes from `pattern` as they are read.
  files.hugeSize = std::uint64_t{50} << 30;
  files.pattern = "2026-12-26;some text;42;\n";
  const Preview preview = PreviewSource(SemicolonLf("huge.txt"), files);
  EXPECT_EQ(preview.lines.size(), kPreviewMaxLines);
  EXPECT_FALSE(preview.reachedEnd);
  // 100 lines of 25 bytes are 2500 bytes, so the first 64 KiB are ample.
  EXPECT_LE(files.bytesRead, 64U << 10);

  // One endless field: the preview stops at its 1 MiB, a run's limit long before.
  files.pattern = "x";
  const Preview field = PreviewSource(SemicolonLf("huge.txt"), files);
  // bytesRead still holds what the first preview read, hence the sum of both bounds.
  EXPECT_LE(files.bytesRead, (64U << 10) + kPreviewMaxBytes);
  EXPECT_EQ(Texts(field.notices), std::vector<std::string>{std::string(kMissingFieldDelimiter)});

  // Lines counted from the bottom cannot be marked without reading it.
  files.bytesRead = 0;
  files.pattern = "a;b;\n";
  ConversionOptions bottom = SemicolonLf("huge.txt");
  bottom.lineToRemove = "-1";
  const Preview counted = PreviewSource(bottom, files);
  // A looser bound than for the plain preview: with a line counted from the bottom it may read on
  // in search of the end, but no further than this.
  EXPECT_LE(files.bytesRead, kPreviewMaxBytes);
  EXPECT_EQ(counted.lines.size(), kPreviewMaxLines);
  EXPECT_TRUE(std::none_of(counted.lines.begin(), counted.lines.end(),
                           [](const PreviewLine& line) { return line.removed; }));
  EXPECT_EQ(counted.notices.size(), 1U);
}

}  // namespace
}  // namespace vorbel
