// The writer after a failed write: the file keeps the whole lines that the
// file system took, and the figures count exactly those.
#include "vorbel/engine/csv_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/implementations.h"
#include "test_support.h"
#include "vorbel/engine/record_scanner.h"

namespace vorbel {
namespace {

using detail::FindWholeLines;
using testing::FillingOutput;
using testing::MemoryInput;
using testing::RecordingSinks;

TEST(WholeLines, CutAtTheLastLineEndWithinWhatWasWritten) {
  struct Case {
    const char* name;
    std::string buffer;
    std::string terminator;
    std::int64_t lines, fields;
    std::size_t written;
    std::size_t keptBytes;
    std::int64_t keptLines, keptFields;
  };
  const Case cases[] = {
      {"inside the second line", "a,b\r\nc\r\n", "\r\n", 2, 3, 6, 5, 1, 2},
      {"all of it", "a,b\r\nc\r\n", "\r\n", 2, 3, 8, 8, 2, 3},
      {"half a terminator", "a,b\r\nc\r\n", "\r\n", 2, 3, 7, 5, 1, 2},
      {"nothing whole", "a,b\r\nc\r\n", "\r\n", 2, 3, 4, 0, 0, 0},
      {"line breaks and commas inside quotes", "\"x\n,y\",z\n\"\"\"\n\"\nw\n", "\n", 3, 4, 16, 15,
       2, 3},
      {"LF CR", "a\n\r\"\n\r\"\n\rb,c\n\r", "\n\r", 3, 4, 12, 9, 2, 2},
      {"empty lines without fields", "\n\na\n", "\n", 3, 1, 3, 2, 2, 0},
      {"empty lines that each hold an empty field", "\n\na\n", "\n", 3, 3, 3, 2, 2, 2},
      // One of the two empty lines holds a field; which is unknown until
      // both are behind the cut.
      {"empty lines of either kind, one of them cut off", "\na\n\n", "\n", 3, 2, 3, 0, 0, 0},
      {"empty lines of either kind, both kept", "\na\n\nb\n", "\n", 4, 3, 5, 4, 3, 2},
      {"a bare line break in a field", "a\nb\nc\n", "\n", 2, 2, 5, 0, 0, 0},
      {"an open quote", "\"a\n", "\n", 1, 1, 3, 0, 0, 0},
      {"no terminator", "abc", "", 3, 3, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const detail::WholeLines kept =
        FindWholeLines(c.buffer, c.written, c.terminator, c.lines, c.fields);
    EXPECT_EQ(kept.bytes, c.keptBytes);
    EXPECT_EQ(kept.lines, c.keptLines);
    EXPECT_EQ(kept.fields, c.keptFields);
  }
}

// A main pass whose disk fills up at every byte of a range: the file is the
// longest run of whole lines within what the disk took, in every buffer and
// read size, and the figures count exactly those lines and their fields. A
// byte order mark ahead of the lines stays when the disk took it whole.
TEST(WholeLines, FullDiskKeepsEveryLineThatFitted) {
  std::string source;
  std::string csv;
  std::vector<std::size_t> ends{0};
  std::vector<std::int64_t> fieldsBefore{0};
  for (int i = 0; i < 300; ++i) {
    const std::string a = std::to_string(i * 7919 % 1000);
    const std::string b = i % 5 == 0 ? "q\"t" : i % 7 == 0 ? "x,y" : "b";
    const int fields = i % 3 == 0 ? 1 : 2;
    source += a + "\x1b";
    csv += a;
    if (fields == 2) {
      source += b + "\x1b";
      csv += "," + (b == "b" ? b : b == "x,y" ? "\"x,y\"" : "\"q\"\"t\"");
    }
    source += "\r\n";
    csv += "\r\n";
    ends.push_back(csv.size());
    fieldsBefore.push_back(fieldsBefore.back() + fields);
  }
  ConversionOptions options;
  options.inFieldDelimiter = {27, 0};
  options.inLineDelimiter = {13, 10};
  options.outLineDelimiter = "\r\n";

  struct Cut {
    std::size_t readSize, capacity;
  };
  for (const bool mark : {false, true}) {
    options.byteOrderMark = mark;
    const std::string lead = mark ? "\xEF\xBB\xBF" : "";
    for (const Cut cut : {Cut{kBlockSize, 1}, Cut{2 * kBlockSize, 700}, Cut{64 * 1024, 1 << 20}}) {
      for (std::size_t room = 0; room <= lead.size() + csv.size(); room += mark ? 11 : 13) {
        SCOPED_TRACE("read " + std::to_string(cut.readSize) + " buffer " +
                     std::to_string(cut.capacity) + " room " + std::to_string(room) +
                     (mark ? " with the mark" : ""));
        MemoryInput input(source);
        FillingOutput output(room);
        RecordingSinks sinks;
        const PassResult result =
            detail::ConvertRecordsWith(detail::ChosenImplementation(), input, output, options, {},
                                       sinks, sinks, cut.readSize, cut.capacity);
        const bool leadFits = room >= lead.size();
        const std::size_t forLines = leadFits ? room - lead.size() : 0;
        const auto line = std::upper_bound(ends.begin(), ends.end(), forLines) - ends.begin() - 1;
        EXPECT_EQ(output.bytes,
                  leadFits ? lead + csv.substr(0, ends[static_cast<std::size_t>(line)]) : "");
        EXPECT_EQ(result.convertedLines, line);
        EXPECT_EQ(result.convertedFields, fieldsBefore[static_cast<std::size_t>(line)]);
        // A pass that never accepted a line reports nothing: the run has shown 0.
        EXPECT_EQ(std::max<std::int64_t>(sinks.lines, 0), result.convertedLines);
        EXPECT_EQ(std::max<std::int64_t>(sinks.fields, 0), result.convertedFields);
        EXPECT_EQ(result.end,
                  room < lead.size() + csv.size() ? PassEnd::IoFailed : PassEnd::EndOfSource);
      }
    }
  }
}

}  // namespace
}  // namespace vorbel
