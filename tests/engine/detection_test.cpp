// Detection: the choices proposed for small files of every kind, and no
// guess where the file does not tell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_file_system.h"
#include "vorbel/engine/preview.h"
#include "vorbel/engine/source_text.h"

namespace vorbel {
namespace {

using testing::MemoryFileSystem;

// Each input byte becomes one 16-bit unit with a zero high byte, so the result is twice as long as
// the input, plus two bytes when `mark` is set.
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark) {
  std::string out;
  // Takes the high byte first and swaps the pair for little endian: 'a' (0x61) comes out as 00 61
  // in big endian and as 61 00 in little endian.
  const auto unit = [&](char hi, char lo) {
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  };
  // The mark goes through the same lambda as the text, so its bytes are FE FF or FF FE, always in
  // the byte order of what follows.
  if (mark) unit('\xFE', '\xFF');
  for (const char c : ascii) unit('\0', c);
  return out;
}

// Lines of a table of people, each field joined by `field`, each line ended
// by `line`; `terminated` puts the field delimiter after the last field too.
std::string People(const std::string& field, const std::string& line, bool terminated,
                   bool header = true) {
  // Every row has four fields, and one city is empty, so an empty field also occurs in the middle
  // of a line: "Cora Dahl|27||2021-01-15". No value holds a tab, ESC, comma, semicolon, colon or
  // pipe, so the table splits the same way under each delimiter the cases pass in.
  const std::vector<std::vector<std::string>> rows{{"name", "age", "city", "since"},
                                                   {"Anna Berg", "31", "Oslo", "2019-04-02"},
                                                   {"Bert Lund", "45", "Bergen", "2020-11-30"},
                                                   {"Cora Dahl", "27", "", "2021-01-15"},
                                                   {"Dag Holm", "52", "Tromsø", "2018-07-09"},
                                                   {"Eva Moe", "38", "Bodø", "2022-03-21"},
                                                   {"Finn Aas", "61", "Molde", "2017-12-01"}};
  std::string out;
  // Without the header the output starts at row 1 and has six lines, all of them data.
  for (std::size_t r = header ? 0 : 1; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      out += rows[r][c];
      // Four fields give three delimiters in a line, or four when `terminated` is set.
      if (terminated || c + 1 < rows[r].size()) out += field;
    }
    out += line;
  }
  return out;
}

// What a case expects, filled by position, so the order of the members matters. Members left out
// keep their defaults: {comma, lf, true} means separated, not quoted and encoding Auto. Only the
// first test compares `encoding`; the other tests that use this type leave it unchecked, so Auto
// there claims nothing about the sample.
struct Expected {
  DelimiterPair field;
  DelimiterPair line;
  bool separated = false;
  bool quoted = false;
  SourceEncoding encoding = SourceEncoding::Auto;
  std::int32_t fieldPerLine = 0;  // checked with no line delimiter
};

TEST(DetectChoices, ProposesTheChoicesOfEachKindOfFile) {
  // A pair holds up to two character codes. A second code of 0 means a delimiter of one character,
  // and a first code of 0 means that there is no delimiter at all.
  const DelimiterPair tab{9, 0}, lf{10, 0}, crlf{13, 10}, none{0, 0};
  // The people live in Troms\u00f8 and Bod\u00f8: UTF-8 beyond ASCII.
  const SourceEncoding utf8 = SourceEncoding::Utf8;
  // The two bytes cut off are exactly the last CR LF, so the sample ends in "2017-12-01". With a
  // line end of one byte, the same cut would take a digit of the date as well.
  std::string lastLineCut = People("|", "\r\n", false);
  lastLineCut.resize(lastLineCut.size() - 2);
  // Twelve records of three fields, each field on a line of its own: 1000, harbour, 2024-01-10,
  // then 1037, north, 2024-02-11. Nothing but the repeating kind of value marks where a record
  // ends, so CR LF must be found as the field delimiter, with three fields per line.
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
  // The semicolon table and the form feed table both carry the field delimiter after the last
  // field, yet the first expects `separated` to be true and the second false. A printable
  // delimiter at the line's end therefore does not settle that choice by itself.
  const std::vector<Case> cases{
      {"tab separated", People("\t", "\n", false), {tab, lf, true, false, utf8}},
      // A printable delimiter at the end of every line is an empty last
      // field; a control code there ends the field, as the line follows.
      {"semicolon at every line's end",
       People(";", "\r\n", true),
       {{59, 0}, crlf, true, false, utf8}},
      {"ESC after every field, CR LF",
       People("\x1b", "\r\n", true),
       {{27, 0}, crlf, false, false, utf8}},
      {"colon, any code", People(":", "\n", false, false), {{58, 0}, lf, true, false, utf8}},
      {"pipe, last line without its end", lastLineCut, {{124, 0}, crlf, true, false, utf8}},
      {"form feed lines", People(",", "\f", true), {{44, 0}, {12, 0}, false, false, utf8}},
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
    // The assertion leaves the whole test at the first case without a proposal, so later cases do
    // not run; the checks below it let the loop go on.
    ASSERT_TRUE(d.found) << c.name << ": " << d.summary;
    EXPECT_EQ(d.choices.inFieldDelimiter, c.expected.field) << c.name;
    EXPECT_EQ(d.choices.inLineDelimiter, c.expected.line) << c.name;
    EXPECT_EQ(d.choices.separated, c.expected.separated) << c.name;
    EXPECT_EQ(d.choices.quoted, c.expected.quoted) << c.name;
    EXPECT_EQ(d.choices.encoding, c.expected.encoding) << c.name;
    // The count of fields matters only when no line delimiter ends a line. For the other cases the
    // expected value is just the default 0, so it is not compared.
    if (c.expected.line.firstCode == 0) {
      EXPECT_EQ(d.choices.fieldPerLine, c.expected.fieldPerLine) << c.name;
    }
    // A proposal must lie above one half, and the next test wants files without one below it, so
    // exactly 0.5 fits neither outcome.
    EXPECT_GT(d.confidence, 0.5) << c.name;
    EXPECT_LE(d.confidence, 1.0) << c.name;
  }
}

TEST(DetectChoices, SaysSoWhereTheFileDoesNotTell) {
  struct Case {
    const char* name;
    std::string bytes;
    // Compared as a prefix only, so the rest of a summary may change without breaking the case.
    const char* summaryStart;
  };
  // The tie must stay first, because cases[0] is used again below the loop. Each of its lines
  // holds one semicolon and one comma: "a;b,c" reads as "a" and "b,c" or as "a;b" and "c", two
  // columns either way.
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
  // Asserted rather than expected, because the next line indexes the second candidate and must not
  // run on a shorter list.
  ASSERT_GE(tie.candidates.size(), 2u);
  // Only the difference between the two is fixed; which of the tied delimiters comes first is left
  // open.
  EXPECT_NE(tie.candidates[0].choices.inFieldDelimiter, tie.candidates[1].choices.inFieldDelimiter);
  // This file system holds no file, so the name cannot be found. The failure comes back as an
  // ordinary result with a full message, not as an exception.
  MemoryFileSystem files;
  const Detection missing = DetectChoices("missing.txt", files);
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.summary, "The file missing.txt does not exist.");
}

// A source of 20 GiB shows that detection does not read to the end. The size is built from a
// 64-bit value, since 20 << 30 would overflow an int of 32 bits.
TEST(DetectChoices, ReadsOnlyTheSample) {
  MemoryFileSystem files;
  files.hugeName = "huge.txt";
  files.hugeSize = std::uint64_t{20} << 30;
  files.pattern = "2026-12-26\tsome text\t42\n";
  const Detection d = DetectChoices("huge.txt", files);
  EXPECT_TRUE(d.found) << d.summary;
  EXPECT_EQ(d.choices.inFieldDelimiter, (DelimiterPair{9, 0}));
  // Checked as an upper bound, so reading less than the whole sample passes too.
  EXPECT_LE(files.bytesRead, kDetectionSampleBytes);
}

// One small file for each kind of file that detection once got wrong,
// each with the proposal it must make.
TEST(DetectChoices, ReadsTheFilesItOnceMisread) {
  // These samples go straight to DetectChoicesInSample, with no file system between.
  const DelimiterPair lf{10, 0}, comma{44, 0};
  // The header has eight fields. Rows 1 to 6 stop after the sixth, and rows 7 to 12 add the last
  // two, so half of the data rows are shorter than the header.
  std::string ragged = "version,codename,series,created,release,eol,eol-lts,eol-elts\n";
  for (int i = 1; i <= 12; ++i) {
    ragged += std::to_string(i) + ".0,Name" + std::to_string(i) + ",name,2001-0" +
              std::to_string(1 + i % 9) + "-01,2002-01-0" + std::to_string(1 + i % 9) +
              ",2004-06-30" + (i > 6 ? ",2006-06-30,2009-06-30" : "") + "\n";
  }
  // Every line has two commas, one of them inside the quotes. Read without quoting, each line
  // would split into three fields just as evenly, so an even count cannot settle it; the right
  // reading is two fields with quoting on.
  const std::string oneQuotedField =
      "\"Vask, Orrin\",Oslo\n\"Berg, Anna\",Bergen\n\"Lund, Bert\",Molde\n\"Dahl, Cora\",Bodø\n"
      "\"Holm, Dag\",Tromsø\n\"Moe, Eva\",Narvik\n";
  // A line such as 1,"12,50",tea gives four even pieces when the quotes are ignored and three
  // fields when they are honoured.
  const std::string decimalsInQuotes =
      "1,\"12,50\",tea\n2,\"3,10\",milk\n3,\"7,25\",bread\n4,\"0,99\",salt\n5,\"4,40\",rice\n"
      "6,\"2,05\",eggs\n";
  // The literal is split after \x1f because a hex escape takes in every hex digit that follows,
  // and the C of "City" would become part of it. The rows below split before "Bergen", "Bodø" and
  // "Alta" for the same reason; "Oslo" or "Molde" need no split.
  std::string controlColumns =
      "Name\x1f"
      "City\n";
  for (const char* row : {"Anna\x1fOslo",
                          "Bert\x1f"
                          "Bergen",
                          "Cora\x1fMolde",
                          "Dag\x1f"
                          "Bodø",
                          "Eva\x1fNarvik", "Finn\x1fTromsø",
                          "Gro\x1f"
                          "Alta",
                          "Hans\x1fLarvik", "Ida\x1fHamar"}) {
    controlColumns += std::string(row) + "\n";
  }
  // Each line ends in a colon, as in "root:*:0:". With `separated` expected to be true, that last
  // colon opens an empty fourth field.
  const std::string group =
      "root:*:0:\ndaemon:*:1:\nbin:*:2:\nsys:*:3:\nadm:*:4:\ntty:*:5:\ndisk:*:6:\nlp:*:7:\n";
  // Four lines start with '#', and one of them holds tabs itself. Among the data rows, the one for
  // FI has a fourth field where the others have three, so the tab must win despite uneven counts.
  const std::string commented =
      "# Zones of the world\n#\n# code\tcoordinates\tname\n#\nNO\t+5955+01045\tEurope/Oslo\n"
      "SE\t+5920+01803\tEurope/Stockholm\nDK\t+5540+01235\tEurope/Copenhagen\n"
      "FI\t+6010+02458\tEurope/Helsinki\tcomment\nIS\t+6409-02151\tAtlantic/Reykjavik\n"
      "EE\t+5925+02445\tEurope/Tallinn\n";
  // A line for i = 3 reads "3.125 7.5e-02 -0.21". It has two spaces, but also three dots and two
  // minus signs on every line, so the space must win over characters that are just as regular.
  std::string singleSpaces;
  for (int i = 0; i < 10; ++i) {
    singleSpaces += std::to_string(i) + ".125 " + std::to_string(10 - i) + ".5e-02 -0." +
                    std::to_string(i * 7) + "\n";
  }
  struct Case {
    const char* name;
    std::string bytes;
    Expected expected;
  };
  const std::vector<Case> cases{
      {"ragged: later rows longer", ragged, {comma, lf, true}},
      {"a quoted field with the delimiter on every line", oneQuotedField, {comma, lf, true, true}},
      {"decimal commas in quotes", decimalsInQuotes, {comma, lf, true, true}},
      {"two columns with a control code", controlColumns, {{31, 0}, lf, true}},
      {"trailing delimiter on every line", group, {{58, 0}, lf, true}},
      {"comment lines", commented, {{9, 0}, lf, true}},
      {"single spaces between numbers", singleSpaces, {{32, 0}, lf, true}},
  };
  for (const Case& c : cases) {
    const Detection d = DetectChoicesInSample(c.bytes, true);
    ASSERT_TRUE(d.found) << c.name << ": " << d.summary;
    EXPECT_EQ(d.choices.inFieldDelimiter, c.expected.field) << c.name;
    EXPECT_EQ(d.choices.inLineDelimiter, c.expected.line) << c.name;
    EXPECT_EQ(d.choices.separated, c.expected.separated) << c.name;
    EXPECT_EQ(d.choices.quoted, c.expected.quoted) << c.name;
  }
  // Columns lined up with blanks have no single delimiter, and the bytes of
  // their values ('.', '/', '#', ':') are none either.
  std::vector<std::pair<const char*, std::string>> aligned{
      {"services",
       "tcpmux\t\t1/tcp\t\t\t# TCP port service multiplexer\necho\t\t7/tcp\necho\t\t7/udp\n"
       "discard\t\t9/tcp\t\tsink null\nsystat\t\t11/tcp\t\tusers\ndaytime\t\t13/tcp\n"
       "netstat\t\t15/tcp\nftp-data\t20/tcp\nftp\t\t21/tcp\nssh\t\t22/tcp\t\t\t# SSH\n"},
      {"numbers",
       "  Days      Duration   Weight\n   1.0       12.50      60.2\n   2.0        3.25      61.0\n"
       "   3.0       14.75      59.8\n   4.0        2.00      60.5\n   5.0       11.25      62.1\n"
       "   6.0        9.50      61.7\n   7.0       10.00      60.9\n"},
      {"colours",
       "255 250 250\t\tsnow\n248 248 255\t\tghost white\n245 245 245\t\twhite smoke\n"
       "220 220 220\t\tgainsboro\n255 250 240\t\tfloral white\n  0   0   0\t\tblack\n"
       "  0   0 128\t\tnavy\n 25  25 112\t\tmidnight blue\n"},
      {"times",
       "  1959:2        -2.0742          0.026\n  1959:3        -1.1001          0.031\n"
       "  1959:4         0.5120          0.029\n  1960:1         1.2260          0.035\n"
       "  1960:2        -0.3310          0.027\n  1960:3         2.0010          0.040\n"},
  };
  // For i = 3 the line is "  3 A!   103 a!   203 o'". The '!' stands exactly twice in every line,
  // a regular count that still must not make it a delimiter.
  std::string letters;
  for (int i = 0; i < 10; ++i) {
    letters += "  " + std::to_string(i) + " A!   " + std::to_string(100 + i) + " a!   " +
               std::to_string(200 + i) + " o'\n";
  }
  aligned.emplace_back("letters of a code page", letters);
  for (const auto& [name, bytes] : aligned) {
    const Detection d = DetectChoicesInSample(bytes, true);
    EXPECT_FALSE(d.found) << name << ": " << d.summary;
    // The wording is checked as well, because it tells aligned columns from a tie ("No clear
    // winner") and from text without structure ("No delimiters").
    EXPECT_TRUE(d.summary.starts_with("No single delimiter")) << name << ": " << d.summary;
  }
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
  // Compared without a tolerance: both ways in must arrive at the very same figure, not at one
  // close to it.
  EXPECT_EQ(fromSample.confidence, fromFile.confidence);
  // The threshold itself counts as sure, and `sure` must never disagree with the confidence shown
  // beside it.
  EXPECT_EQ(fromSample.sure, fromSample.confidence >= kSureConfidence);
  // Calling front() on an empty vector is undefined, so an empty list must end the test here.
  ASSERT_FALSE(fromSample.candidates.empty());
  // The proposal is also the first entry of the candidate list, with the same delimiter and the
  // same confidence.
  EXPECT_EQ(fromSample.candidates.front().choices.inFieldDelimiter, (DelimiterPair{59, 0}));
  EXPECT_EQ(fromSample.candidates.front().confidence, fromSample.confidence);
}

// A delimiter the user gave stays; the rest is found under it, the
// separated reading and quoting included.
TEST(DetectChoices, FindsTheOtherChoicesUnderAGivenOne) {
  const DelimiterPair lf{10, 0}, crlf{13, 10}, none{0, 0};
  // Each line has two semicolons outside the quotes and one comma inside them. Even with the line
  // delimiter given, the search must still turn quoting on and pass over the comma.
  const std::string quoted =
      "\"Berg, Anna\";31;Oslo\n\"Lund, Bert\";45;Bergen\n\"Dahl, Cora\";27;Molde\n"
      "\"Holm, Dag\";52;Bodø\n";
  // Records of two fields this time, 1000 and harbour, then 1037 and north, so the count to find
  // is 2.
  std::string counted;
  for (int i = 0; i < 12; ++i) {
    counted += std::to_string(1000 + i * 37) + "\r\n" + (i % 2 ? "north" : "harbour") + "\r\n";
  }
  struct Case {
    const char* name;
    std::string bytes;
    // An empty optional leaves that delimiter to the detection, while a pair of zero codes is
    // itself an answer: the user says there is no line delimiter.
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
  // The table ends its lines with LF alone, so the given CR LF never occurs in it. Only the lack
  // of certainty is checked; whether something is still proposed stays open.
  EXPECT_FALSE(wrong.sure);
}

// UTF-8 text written in a code page, byte for byte by the page's table.
std::string InCodePage(std::string_view utf8, SourceEncoding page) {
  // Works backwards from the decoder: for each character beyond ASCII it decodes the bytes 0x80 to
  // 0xFF one by one and takes the first whose UTF-8 form starts the remaining text. For ü in
  // Windows-1252 that is 0xFC, and `at` then moves on by the two bytes of its UTF-8 form.
  std::string out;
  std::size_t at = 0;
  while (at < utf8.size()) {
    // The cast matters where char is signed: a byte of 0x80 or more would be negative, pass as
    // ASCII and be copied unconverted.
    if (static_cast<unsigned char>(utf8[at]) < 0x80) {
      out += utf8[at++];
      continue;
    }
    bool found = false;
    for (unsigned byte = 0x80; byte < 0x100 && !found; ++byte) {
      const char c = static_cast<char>(byte);
      const std::string character = Utf8FromCodePage(std::string_view(&c, 1), page);
      if (utf8.substr(at).starts_with(character)) {
        out += c;
        at += character.size();
        found = true;
      }
    }
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line returns by hand. Without that return `at` would stay where it is and the
    // loop would never end.
    EXPECT_TRUE(found) << "no byte for " << utf8.substr(at, 4);
    if (!found) return out;
  }
  return out;
}

// Small exports as the programs of each region write them: the page is
// named where the letters make it clear, Windows-1252 otherwise, and text
// that is valid UTF-8 is never taken for a code page.
TEST(DetectChoices, NamesTheEncodingOfTheSample) {
  const std::string german =
      "Kunde;Stra\u00dfe;Ort;Betrag\r\n"
      "M\u00fcller;Hauptstra\u00dfe 5;M\u00fcnchen;1.234,50\r\n"
      "Sch\u00e4fer;K\u00f6nigsallee 12;D\u00fcsseldorf;99,00\r\n"
      "B\u00f6hm;G\u00e4rtnerweg 3;K\u00f6ln;12,75\r\n"
      "Wei\u00df;Bahnhofstr. 1;N\u00fcrnberg;5,00\r\n";
  // Most of the accented letters here do not exist in Windows-1252. Ł, for example, is byte A3 in
  // Windows-1250, which Windows-1252 would show as a pound sign.
  const std::string polish =
      "Klient;Ulica;Miasto;Kwota\r\n"
      "\u0141ukasz W\u00f3jcik;ul. \u017b\u00f3\u0142kiewskiego 5;\u0141\u00f3d\u017a;1 234,50\r\n"
      "Ma\u0142gorzata D\u0105browska;ul. \u015awi\u0119tokrzyska 12;Krak\u00f3w;99,00\r\n"
      "Grzegorz Kami\u0144ski;ul. Pi\u0119kna 3;Gda\u0144sk;12,75\r\n"
      "Jolanta Zieli\u0144ska;ul. \u0179r\u00f3dlana 1;Pozna\u0144;5,00\r\n";
  // There is no Latin letter in this text; its ASCII part is digits, blanks, punctuation and line
  // ends.
  const std::string russian =
      "\u041a\u043b\u0438\u0435\u043d\u0442;\u0413\u043e\u0440\u043e\u0434;"
      "\u0421\u0443\u043c\u043c\u0430\r\n"
      "\u0418\u0432\u0430\u043d\u043e\u0432 "
      "\u041f\u0451\u0442\u0440;\u041c\u043e\u0441\u043a\u0432\u0430;1 234,50\r\n"
      "\u0421\u043c\u0438\u0440\u043d\u043e\u0432\u0430 "
      "\u0410\u043d\u043d\u0430;\u041a\u0430\u0437\u0430\u043d\u044c;99,00\r\n"
      "\u041a\u0443\u0437\u043d\u0435\u0446\u043e\u0432 "
      "\u041e\u043b\u0435\u0433;\u0421\u043e\u0447\u0438;12,75\r\n";
  // Windows-1252 has all of these letters too, so only the byte values can tell the pages apart: ü
  // is 81 in code page 850 and FC in Windows-1252.
  const std::string dos =
      "Kunde;Ort;Betrag\r\n"
      "M\u00fcller;M\u00fcnchen;1.234,50\r\n"
      "Sch\u00e4fer;D\u00fcsseldorf;99,00\r\n"
      "B\u00f6hm;K\u00f6ln;12,75\r\n"
      "Jos\u00e9 N\u00fa\u00f1ez;M\u00e1laga;5,00\r\n";
  // Apart from the box-drawing characters this text is plain ASCII, so the frame alone has to
  // reveal the page.
  const std::string boxes =
      "\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2557;Art;Menge\r\n"
      "\u2551 Nr. 1 \u2551;Schrauben;100\r\n"
      "\u2551 Nr. 2 \u2551;Muttern;250\r\n"
      "\u255a\u2550\u2550\u2550\u2550\u2550\u2550\u255d;Summe;350\r\n";
  // The German, Polish, Russian and box texts each appear twice, once in their code page and once
  // as UTF-8, so the same content must lead to different answers. The ASCII sample has no byte
  // that favours an encoding and expects Auto.
  const struct {
    const char* name;
    std::string bytes;
    SourceEncoding encoding;
  } cases[] = {
      {"German in Windows-1252", InCodePage(german, SourceEncoding::Windows1252),
       SourceEncoding::Windows1252},
      {"Polish in Windows-1250", InCodePage(polish, SourceEncoding::Windows1250),
       SourceEncoding::Windows1250},
      {"Russian in Windows-1251", InCodePage(russian, SourceEncoding::Windows1251),
       SourceEncoding::Windows1251},
      {"a DOS export's letters", InCodePage(dos, SourceEncoding::Cp850), SourceEncoding::Cp850},
      {"a DOS export's boxes", InCodePage(boxes, SourceEncoding::Cp850), SourceEncoding::Cp850},
      {"German in UTF-8", german, SourceEncoding::Utf8},
      {"Polish in UTF-8", polish, SourceEncoding::Utf8},
      {"Russian in UTF-8", russian, SourceEncoding::Utf8},
      {"DOS boxes in UTF-8", boxes, SourceEncoding::Utf8},
      {"ASCII", "a;b\r\nc;d\r\ne;f\r\n", SourceEncoding::Auto},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.files["in.txt"] = c.bytes;
    const Detection d = DetectChoices("in.txt", files);
    EXPECT_TRUE(d.found) << d.summary;
    EXPECT_EQ(d.choices.inFieldDelimiter, (DelimiterPair{59, 0}));
    // Compared by name, so that a mismatch is reported in words rather than as a bare enum value.
    EXPECT_EQ(EncodingName(d.choices.encoding), EncodingName(c.encoding));
    // The encoding has a confidence of its own, apart from the one for the delimiters, and here
    // exactly 0.5 is accepted.
    EXPECT_GE(d.encodingConfidence, 0.5);
    EXPECT_LE(d.encodingConfidence, 1.0);
  }
}

}  // namespace
}  // namespace vorbel
