// Detection: the choices proposed for small files of every kind, and no
// guess where the file does not tell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_file_system.h"
#include "vorbel/engine/preview.h"

namespace vorbel {
namespace {

using testing::MemoryFileSystem;

std::string Utf16(const std::string& ascii, bool bigEndian, bool mark) {
  std::string out;
  const auto unit = [&](char hi, char lo) {
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  };
  if (mark) unit('\xFE', '\xFF');
  for (const char c : ascii) unit('\0', c);
  return out;
}

// Lines of a table of people, each field joined by `field`, each line ended
// by `line`; `terminated` puts the field delimiter after the last field too.
std::string People(const std::string& field, const std::string& line, bool terminated,
                   bool header = true) {
  const std::vector<std::vector<std::string>> rows{{"name", "age", "city", "since"},
                                                   {"Anna Berg", "31", "Oslo", "2019-04-02"},
                                                   {"Bert Lund", "45", "Bergen", "2020-11-30"},
                                                   {"Cora Dahl", "27", "", "2021-01-15"},
                                                   {"Dag Holm", "52", "Tromsø", "2018-07-09"},
                                                   {"Eva Moe", "38", "Bodø", "2022-03-21"},
                                                   {"Finn Aas", "61", "Molde", "2017-12-01"}};
  std::string out;
  for (std::size_t r = header ? 0 : 1; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      out += rows[r][c];
      if (terminated || c + 1 < rows[r].size()) out += field;
    }
    out += line;
  }
  return out;
}

struct Expected {
  DelimiterPair field;
  DelimiterPair line;
  bool separated = false;
  bool quoted = false;
  SourceEncoding encoding = SourceEncoding::Auto;
  std::int32_t fieldPerLine = 0;  // checked with no line delimiter
};

TEST(DetectChoices, ProposesTheChoicesOfEachKindOfFile) {
  const DelimiterPair tab{9, 0}, lf{10, 0}, crlf{13, 10}, none{0, 0};
  std::string lastLineCut = People("|", "\r\n", false);
  lastLineCut.resize(lastLineCut.size() - 2);
  std::string fieldsByCount;
  for (int i = 0; i < 12; ++i) {
    fieldsByCount += std::to_string(1000 + i * 37) + "\r\n" + (i % 2 ? "north" : "harbour") +
                     "\r\n" + "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) +
                     "\r\n";
  }
  struct Case {
    const char* name;
    std::string bytes;
    Expected expected;
  };
  const std::vector<Case> cases{
      {"tab separated", People("\t", "\n", false), {tab, lf, true}},
      {"semicolon terminated", People(";", "\r\n", true), {{59, 0}, crlf, false}},
      {"ESC after every field, CR LF", People("\x1b", "\r\n", true), {{27, 0}, crlf, false}},
      {"colon, any code", People(":", "\n", false, false), {{58, 0}, lf, true}},
      {"pipe, last line without its end", lastLineCut, {{124, 0}, crlf, true}},
      {"form feed lines", People(",", "\f", true), {{44, 0}, {12, 0}, false}},
      {"lines by count", fieldsByCount, {crlf, none, false, false, SourceEncoding::Auto, 3}},
      {"quoted",
       "\"Anna Berg\",31,\"Oslo\"\n\"Bert Lund\",45,\"Bergen\"\n\"Cora Dahl\",27,\"\"\n"
       "\"Dag Holm\",52,\"Molde\"\n",
       {{44, 0}, lf, true, true}},
      {"UTF-16 with its mark",
       Utf16(People("\t", "\r\n", false), true, true),
       {tab, crlf, true, false, SourceEncoding::Auto}},
      {"UTF-16 LE without a mark",
       Utf16(People(";", "\n", false), false, false),
       {{59, 0}, lf, true, false, SourceEncoding::Utf16Le}},
      {"UTF-16 BE without a mark",
       Utf16(People(";", "\n", false), true, false),
       {{59, 0}, lf, true, false, SourceEncoding::Utf16Be}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.files["in.txt"] = c.bytes;
    const Detection d = DetectChoices("in.txt", files);
    ASSERT_TRUE(d.found) << c.name << ": " << d.summary;
    EXPECT_EQ(d.choices.inFieldDelimiter, c.expected.field) << c.name;
    EXPECT_EQ(d.choices.inLineDelimiter, c.expected.line) << c.name;
    EXPECT_EQ(d.choices.separated, c.expected.separated) << c.name;
    EXPECT_EQ(d.choices.quoted, c.expected.quoted) << c.name;
    EXPECT_EQ(d.choices.encoding, c.expected.encoding) << c.name;
    if (c.expected.line.firstCode == 0) {
      EXPECT_EQ(d.choices.fieldPerLine, c.expected.fieldPerLine) << c.name;
    }
    EXPECT_GT(d.confidence, 0.5) << c.name;
    EXPECT_LE(d.confidence, 1.0) << c.name;
  }
}

TEST(DetectChoices, SaysSoWhereTheFileDoesNotTell) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* summaryStart;
  };
  const std::vector<Case> cases{
      {"two delimiters read alike", "a;b,c\nd;e,f\ng;h,i\nj;k,l\n", "No clear winner"},
      {"one column", "apple\nbanana\ncherry\ndate\nelderberry\n", "Every line holds one field"},
      {"empty", "", "The source is empty."},
      {"no structure", "just some words without any delimiter at all", "No delimiters"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.files["in.txt"] = c.bytes;
    const Detection d = DetectChoices("in.txt", files);
    EXPECT_FALSE(d.found) << c.name;
    EXPECT_TRUE(d.summary.starts_with(c.summaryStart)) << c.name << ": " << d.summary;
    EXPECT_LT(d.confidence, 0.5) << c.name;
    EXPECT_FALSE(d.sure) << c.name;
  }
  // Where two readings tie, both are listed for the user to pick from.
  const Detection tie = DetectChoicesInSample(cases[0].bytes, true);
  ASSERT_GE(tie.candidates.size(), 2u);
  EXPECT_NE(tie.candidates[0].choices.inFieldDelimiter, tie.candidates[1].choices.inFieldDelimiter);
  MemoryFileSystem files;
  const Detection missing = DetectChoices("missing.txt", files);
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.summary, "The file missing.txt does not exist.");
}

TEST(DetectChoices, ReadsOnlyTheSample) {
  MemoryFileSystem files;
  files.hugeName = "huge.txt";
  files.hugeSize = std::uint64_t{20} << 30;
  files.pattern = "2026-12-26\tsome text\t42\n";
  const Detection d = DetectChoices("huge.txt", files);
  EXPECT_TRUE(d.found) << d.summary;
  EXPECT_EQ(d.choices.inFieldDelimiter, (DelimiterPair{9, 0}));
  EXPECT_LE(files.bytesRead, kDetectionSampleBytes);
}

// A sample already read (standard input) is judged as the file that holds it.
TEST(DetectChoices, ReadsASampleInMemoryAsItsFile) {
  const std::string bytes = People(";", "\r\n", false);
  MemoryFileSystem files;
  files.files["in.txt"] = bytes;
  const Detection fromFile = DetectChoices("in.txt", files);
  const Detection fromSample = DetectChoicesInSample(bytes, true);
  ASSERT_TRUE(fromSample.found) << fromSample.summary;
  EXPECT_EQ(fromSample.choices.inFieldDelimiter, fromFile.choices.inFieldDelimiter);
  EXPECT_EQ(fromSample.choices.inLineDelimiter, fromFile.choices.inLineDelimiter);
  EXPECT_EQ(fromSample.choices.separated, fromFile.choices.separated);
  EXPECT_EQ(fromSample.confidence, fromFile.confidence);
  EXPECT_EQ(fromSample.sure, fromSample.confidence >= kSureConfidence);
  ASSERT_FALSE(fromSample.candidates.empty());
  EXPECT_EQ(fromSample.candidates.front().choices.inFieldDelimiter, (DelimiterPair{59, 0}));
  EXPECT_EQ(fromSample.candidates.front().confidence, fromSample.confidence);
}

// A delimiter the user gave stays; the rest is found under it, the
// separated reading and quoting included.
TEST(DetectChoices, FindsTheOtherChoicesUnderAGivenOne) {
  const DelimiterPair lf{10, 0}, crlf{13, 10}, none{0, 0};
  const std::string quoted =
      "\"Berg, Anna\";31;Oslo\n\"Lund, Bert\";45;Bergen\n\"Dahl, Cora\";27;Molde\n"
      "\"Holm, Dag\";52;Bodø\n";
  std::string counted;
  for (int i = 0; i < 12; ++i) {
    counted += std::to_string(1000 + i * 37) + "\r\n" + (i % 2 ? "north" : "harbour") + "\r\n";
  }
  struct Case {
    const char* name;
    std::string bytes;
    DetectionGiven given;
    Expected expected;
  };
  const std::vector<Case> cases{
      {"line given", People("|", "\n", false), {std::nullopt, lf}, {{124, 0}, lf, true}},
      {"field given",
       People("|", "\n", false),
       {DelimiterPair{124, 0}, std::nullopt},
       {{124, 0}, lf, true}},
      {"line given, quoted", quoted, {std::nullopt, lf}, {{59, 0}, lf, true, true}},
      {"no line delimiter given",
       counted,
       {std::nullopt, none},
       {crlf, none, false, false, SourceEncoding::Auto, 2}},
  };
  for (const Case& c : cases) {
    const Detection d = DetectChoicesInSample(c.bytes, true, c.given);
    ASSERT_TRUE(d.found) << c.name << ": " << d.summary;
    EXPECT_EQ(d.choices.inFieldDelimiter, c.expected.field) << c.name;
    EXPECT_EQ(d.choices.inLineDelimiter, c.expected.line) << c.name;
    EXPECT_EQ(d.choices.separated, c.expected.separated) << c.name;
    EXPECT_EQ(d.choices.quoted, c.expected.quoted) << c.name;
    if (c.expected.line.firstCode == 0) {
      EXPECT_EQ(d.choices.fieldPerLine, c.expected.fieldPerLine) << c.name;
    }
  }
  // A line delimiter the file does not use is kept, and nothing reads it.
  const Detection wrong =
      DetectChoicesInSample(People("|", "\n", false), true, {std::nullopt, crlf});
  EXPECT_FALSE(wrong.sure);
}

}  // namespace
}  // namespace vorbel
