/*
 * Drives the command-line reader with literal argument lists and compares what comes back, field
 * by field or as exact message text. The first tests call the parsers for single values (input
 * delimiters, output delimiter, fields per line) on tables of texts. The later ones send whole
 * argument lists through ParseCommandLine, which answers with an action, a text and a request
 * holding the conversion options. Tests that need just the options go through the helper Convert,
 * which also checks the action. One test reads the written guide from disk and holds its options
 * table against the one in the code. The tests share no state, so their order does not matter.
 */
#include "vorbel/cli/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "vorbel/engine/version.h"

namespace vorbel::cli {
namespace {

using Action = ParsedCommandLine::Action;
using Args = std::vector<std::string>;

// One input text with the result expected in each role. Two results are needed because the role
// can change the answer: "none" is refused as a field delimiter but gives {0, 0} as a line
// delimiter. An empty optional means the text is refused.
struct DelimiterCase {
  std::string text;
  std::optional<DelimiterPair> field;  // as -f
  std::optional<DelimiterPair> line;   // as -l
};

TEST(InputDelimiter, WordsAndCodes) {
  // A pair holds the first and second byte, with 0 in second place for a single byte: "13+10"
  // gives {13, 10} and "9" gives {9, 0}. Since 0 marks an unused place, the codes "0" and "13+0"
  // are refused. Digits are read as a decimal code and not as a character, so "033" is 33 and not
  // octal 27. A lone "+" is the character 43, although between numbers it joins two codes. One raw
  // byte such as 0xA7 passes, but two raw bytes do not.
  const DelimiterCase cases[] = {
      {"crlf", {{13, 10}}, {{13, 10}}},
      {"CRLF", {{13, 10}}, {{13, 10}}},
      {"LfCr", {{10, 13}}, {{10, 13}}},
      {"cr", {{13, 0}}, {{13, 0}}},
      {"lf", {{10, 0}}, {{10, 0}}},
      {"tab", {{9, 0}}, {{9, 0}}},
      {"TAB", {{9, 0}}, {{9, 0}}},
      {"vt", {{11, 0}}, {{11, 0}}},
      {"Esc", {{27, 0}}, {{27, 0}}},
      {"ETX", {{3, 0}}, {{3, 0}}},
      {"ff", {{12, 0}}, {{12, 0}}},
      {"RS", {{30, 0}}, {{30, 0}}},
      {"us", {{31, 0}}, {{31, 0}}},
      {"semicolon", {{59, 0}}, {{59, 0}}},
      {"Comma", {{44, 0}}, {{44, 0}}},
      {"PIPE", {{124, 0}}, {{124, 0}}},
      {"none", std::nullopt, {{0, 0}}},
      {"None", std::nullopt, {{0, 0}}},
      {"9", {{9, 0}}, {{9, 0}}},
      {"59", {{59, 0}}, {{59, 0}}},
      {"124", {{124, 0}}, {{124, 0}}},
      {"13+10", {{13, 10}}, {{13, 10}}},
      {"1", {{1, 0}}, {{1, 0}}},
      {"255", {{255, 0}}, {{255, 0}}},
      {"255+1", {{255, 1}}, {{255, 1}}},
      {"033", {{33, 0}}, {{33, 0}}},
      {"35", {{35, 0}}, {{35, 0}}},
      {"0", std::nullopt, std::nullopt},
      {"256", std::nullopt, std::nullopt},
      {"34", std::nullopt, std::nullopt},
      {"13+34", std::nullopt, std::nullopt},
      {"13+0", std::nullopt, std::nullopt},
      {"1+2+3", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"13+", std::nullopt, std::nullopt},
      {"+10", std::nullopt, std::nullopt},
      {"13 + 10", std::nullopt, std::nullopt},
      {" 9", std::nullopt, std::nullopt},
      {"9 ", std::nullopt, std::nullopt},
      {"-9", std::nullopt, std::nullopt},
      {"0x9", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
      {"tabs", std::nullopt, std::nullopt},
      {"crlf+", std::nullopt, std::nullopt},
      {"semi", std::nullopt, std::nullopt},
      {"cr+lf", std::nullopt, std::nullopt},
      // The character itself, as other CSV tools take it.
      {",", {{44, 0}}, {{44, 0}}},
      {";", {{59, 0}}, {{59, 0}}},
      {"|", {{124, 0}}, {{124, 0}}},
      {" ", {{32, 0}}, {{32, 0}}},
      {":", {{58, 0}}, {{58, 0}}},
      {"+", {{43, 0}}, {{43, 0}}},
      {"-", {{45, 0}}, {{45, 0}}},
      {"\\t", {{9, 0}}, {{9, 0}}},
      {"\\t\\t", std::nullopt, std::nullopt},
      {"\t", {{9, 0}}, {{9, 0}}},
      {"\x1f", {{31, 0}}, {{31, 0}}},
      {"\xa7", {{167, 0}}, {{167, 0}}},
      {"\"", std::nullopt, std::nullopt},
      {"x", std::nullopt, std::nullopt},
      {"T", std::nullopt, std::nullopt},
      {";;", std::nullopt, std::nullopt},
      {"\xc2\xa7", std::nullopt, std::nullopt},
  };
  for (const DelimiterCase& c : cases) {
    // The text is streamed into the message because a failed row would otherwise show just two
    // optionals and not which input caused them.
    EXPECT_EQ(ParseInputDelimiter(c.text, InputDelimiterRole::Field), c.field) << c.text;
    EXPECT_EQ(ParseInputDelimiter(c.text, InputDelimiterRole::Line), c.line) << c.text;
  }
}

TEST(OutputDelimiter, WordsAndCodes) {
  // The output parser returns the bytes themselves, not a pair, so "13+10" becomes the two
  // characters "\r\n". It knows fewer words than the input parser: "tab" and "esc" are refused
  // here, while the code 9 does get through as part of "13+9" in the usage error table below.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"crlf", "\r\n"},      {"LFCR", "\n\r"},     {"Cr", "\r"},          {"lf", "\n"},
      {"59", ";"},           {"13+10", "\r\n"},    {"tab", std::nullopt}, {"none", std::nullopt},
      {"esc", std::nullopt}, {"34", std::nullopt}, {"0", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ParseOutputDelimiter(text), expected) << text;
  }
}

TEST(FieldsPerLine, AnySigned32BitWholeNumber) {
  // Both ends of the range are tried together with the first value beyond them. One sign and
  // leading zeros are allowed, and "007" is decimal 7. The whole text must be a number, so "5 "
  // and "1.5" are refused instead of being read as 5 and 1. The lowest value is written as
  // -2147483647 - 1 because the literal 2147483648 does not fit a 32-bit int.
  const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
      {"3", 3},
      {"0", 0},
      {"-1", -1},
      {"+7", 7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"1.5", std::nullopt},
      {"3.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-3", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ParseFieldsPerLine(text), expected) << text;
  }
}

// Returns the options of a command line that is expected to be valid. The check has to be EXPECT,
// since the ASSERT macros return without a value and cannot be used in a function that returns
// one. After a failure the caller therefore goes on with whatever options the refused parse left,
// and the message printed here gives the real cause.
ConversionOptions Convert(const Args& args) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  EXPECT_EQ(parsed.action, Action::Convert) << parsed.text;
  // The options leave by value because parsed ends with this function; a reference would dangle.
  return parsed.request.options;
}

TEST(CommandLine, DefaultsMatchTheContract) {
  const ParsedCommandLine parsed = ParseCommandLine({"in.txt", "out.csv"});
  // Stops the test here when parsing failed, as the values below would then only add noise to the
  // reason printed.
  ASSERT_EQ(parsed.action, Action::Convert) << parsed.text;
  const ConversionOptions& options = parsed.request.options;
  EXPECT_EQ(options.fileFrom, std::filesystem::path("in.txt"));
  EXPECT_EQ(options.fileTo, std::filesystem::path("out.csv"));
  EXPECT_EQ(options.inFieldDelimiter, (DelimiterPair{13, 10}));
  // The pair {0, 0} is what the word "none" gives, so by default there is no line delimiter.
  EXPECT_EQ(options.inLineDelimiter, (DelimiterPair{0, 0}));
  EXPECT_EQ(options.fieldPerLine, 3);
  EXPECT_EQ(options.outLineDelimiter, "\r\n");
  EXPECT_FALSE(options.forceDQ);
  EXPECT_FALSE(options.separated);
  EXPECT_EQ(options.colToRemove, "");
  EXPECT_EQ(options.lineToRemove, "");
  EXPECT_FALSE(parsed.request.yes);
  EXPECT_FALSE(parsed.request.quiet);
}

// The values given here all differ from the defaults, so an option that is read but never stored
// shows up as a failure.
TEST(CommandLine, EveryOptionReachesTheRequest) {
  // Several values start with a dash: "-4" after -n and "-1, F1=x" after -r must be taken as
  // values and not as options. The -l is also needed for -s, which is refused without a line
  // delimiter.
  const Args shortForms = {"-f", "9",  "-l", "LF", "-n",       "-4", "-o",      "cr", "-q",
                           "-s", "-c", "2",  "-r", "-1, F1=x", "-y", "--quiet", "a",  "b"};
  // Mixes the two ways to give a long option its value, after "=" and as the next argument, and
  // must lead to the same request as the short forms.
  const Args longForms = {"--field-delimiter=9",
                          "--line-delimiter",
                          "LF",
                          "--fields-per-line=-4",
                          "--out-line-delimiter",
                          "cr",
                          "--force-quotes",
                          "--separated",
                          "--remove-columns=2",
                          "--remove-lines",
                          "-1, F1=x",
                          "--yes",
                          "--quiet",
                          "a",
                          "b"};
  for (const Args& args : {shortForms, longForms}) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    ASSERT_EQ(parsed.action, Action::Convert) << parsed.text;
    const ConversionOptions& options = parsed.request.options;
    EXPECT_EQ(options.inFieldDelimiter, (DelimiterPair{9, 0}));
    EXPECT_EQ(options.inLineDelimiter, (DelimiterPair{10, 0}));
    EXPECT_EQ(options.fieldPerLine, -4);
    EXPECT_EQ(options.outLineDelimiter, "\r");
    EXPECT_TRUE(options.forceDQ);
    EXPECT_TRUE(options.separated);
    EXPECT_EQ(options.colToRemove, "2");
    EXPECT_EQ(options.lineToRemove, "-1, F1=x");
    EXPECT_TRUE(parsed.request.yes);
    EXPECT_TRUE(parsed.request.quiet);
  }
}

TEST(CommandLine, DelimitersAsTheCharacterItself) {
  // Each row holds the arguments, then the expected field and line delimiters. "\\t" in the source
  // is two characters, a backslash and a t, and is read as a tab. In the last row it is attached
  // to -f without a space.
  const std::tuple<Args, DelimiterPair, DelimiterPair> cases[] = {
      {{"-f", ",", "-l", "lf", "a", "b"}, {44, 0}, {10, 0}},
      {{"-f", ";", "-l", "|", "a", "b"}, {59, 0}, {124, 0}},
      {{"-f", " ", "-l", "\\t", "a", "b"}, {32, 0}, {9, 0}},
      {{"--field-delimiter=|", "-l", "cr", "a", "b"}, {124, 0}, {13, 0}},
      // A dash after -f is its value, not an option or standard input.
      {{"-f", "-", "-l", "lf", "a", "b"}, {45, 0}, {10, 0}},
      {{"-f\\t", "-l", "lf", "a", "b"}, {9, 0}, {10, 0}},
  };
  for (const auto& [args, field, line] : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    ASSERT_EQ(parsed.action, Action::Convert) << parsed.text;
    EXPECT_EQ(parsed.request.options.inFieldDelimiter, field) << args[1];
    EXPECT_EQ(parsed.request.options.inLineDelimiter, line) << args[1];
    // Shows that the delimiter was consumed as a value. If "-" after -f were left over, it would
    // become the source and "a" would move to second place.
    EXPECT_EQ(parsed.request.options.fileFrom, "a");
  }
}

TEST(CommandLine, TextAndCsvChoices) {
  const ConversionOptions defaults = Convert({"a", "b"});
  EXPECT_EQ(defaults.encoding, SourceEncoding::Auto);
  EXPECT_EQ(defaults.outFieldDelimiter, ',');
  EXPECT_FALSE(defaults.byteOrderMark);
  // The words are matched without regard to case, as "Bytes" and "UTF-16BE" show.
  const std::pair<const char*, SourceEncoding> encodings[] = {
      {"auto", SourceEncoding::Auto},
      {"Bytes", SourceEncoding::Bytes},
      {"utf-16le", SourceEncoding::Utf16Le},
      {"UTF-16BE", SourceEncoding::Utf16Be}};
  for (const auto& [word, encoding] : encodings) {
    EXPECT_EQ(Convert({"--encoding", word, "a", "b"}).encoding, encoding) << word;
  }
  const std::pair<const char*, char> commas[] = {{"comma", ','}, {"semicolon", ';'}, {"TAB", '\t'}};
  for (const auto& [word, comma] : commas) {
    // The word is turned into a std::string first, because a literal and a const char* cannot be
    // added.
    EXPECT_EQ(Convert({"--out-field-delimiter=" + std::string(word), "a", "b"}).outFieldDelimiter,
              comma)
        << word;
  }
  EXPECT_TRUE(Convert({"a", "b", "--bom"}).byteOrderMark);
  // A line end of other bytes is quoted around, as long as it is no field delimiter.
  EXPECT_EQ(Convert({"-o", "59", "a", "b"}).outLineDelimiter, ";");
}

TEST(CommandLine, TextsAndNamesStayExactlyAsTyped) {
  // The blanks and the trailing comma must survive, as nothing is trimmed or tidied while reading
  // the arguments.
  EXPECT_EQ(Convert({"-c", " 1 , 2 ,", "a", "b"}).colToRemove, " 1 , 2 ,");
  EXPECT_EQ(Convert({"-r", "-5..-3", "a", "b"}).lineToRemove, "-5..-3");
  EXPECT_EQ(Convert({"-r", "--x", "a", "b"}).lineToRemove, "--x");
  // With a short option the value starts right after the letter, so both "=" signs belong to it.
  // The long form in the next check is split at its first "=", and later ones stay in the value.
  EXPECT_EQ(Convert({"-rF1=a=b", "a", "b"}).lineToRemove, "F1=a=b");
  EXPECT_EQ(Convert({"--remove-lines=F1= x", "a", "b"}).lineToRemove, "F1= x");
  // An empty value after "=" stays empty instead of taking the next argument.
  const ConversionOptions emptyTexts = Convert({"--remove-columns=", "--remove-lines=", "a", "b"});
  EXPECT_EQ(emptyTexts.colToRemove, "");
  EXPECT_EQ(emptyTexts.lineToRemove, "");
  EXPECT_EQ(emptyTexts.fileFrom, std::filesystem::path("a"));
  EXPECT_EQ(emptyTexts.fileTo, std::filesystem::path("b"));
  // An empty argument still counts as the value of -c. Were it skipped, "a" would be taken as the
  // value and "b" would become the source.
  EXPECT_EQ(Convert({"-c", "", "a", "b"}).fileFrom, std::filesystem::path("a"));

  const ConversionOptions blanks = Convert({" ", " out .csv "});
  EXPECT_EQ(blanks.fileFrom, std::filesystem::path(" "));
  EXPECT_EQ(blanks.fileTo, std::filesystem::path(" out .csv "));
  // Two empty arguments count as two names, so this parses as a conversion and is not reported as
  // missing names.
  const ConversionOptions empty = Convert({"", ""});
  EXPECT_TRUE(empty.fileFrom.empty());
  EXPECT_TRUE(empty.fileTo.empty());
  // After "--" arguments are names even when they start with dashes, while the -q before it still
  // takes effect.
  const ConversionOptions dashed = Convert({"-q", "--", "-in.txt", "--out.csv"});
  EXPECT_EQ(dashed.fileFrom, std::filesystem::path("-in.txt"));
  EXPECT_EQ(dashed.fileTo, std::filesystem::path("--out.csv"));
  EXPECT_TRUE(dashed.forceDQ);
  // A lone dash is a name, and so is "-5", whereas "-x" is refused as an unknown option.
  EXPECT_EQ(Convert({"-", "-5"}).fileFrom, std::filesystem::path("-"));
  // Standard input may have bottom lines named only when it is a file.
  EXPECT_EQ(Convert({"-r", "-1", "./-", "-"}).fileFrom, std::filesystem::path("./-"));
  // The -1 here is the value compared with F1, not a line counted from the bottom, so standard
  // input is allowed.
  EXPECT_EQ(Convert({"-r", "1,F1=-1", "-", "-"}).lineToRemove, "1,F1=-1");
  // Wildcard characters are passed on as typed and are not expanded.
  EXPECT_EQ(Convert({"a*?.txt", "b"}).fileFrom, std::filesystem::path("a*?.txt"));
}

TEST(CommandLine, OptionsMayFollowTheNamesAndTheLastRepeatWins) {
  // The "b" between the two -f options is the destination, since the first -f has already taken
  // "tab". The second -f then replaces 9 with 27.
  const ConversionOptions options = Convert({"a", "-f", "tab", "b", "-f", "esc", "-qy"});
  EXPECT_EQ(options.inFieldDelimiter, (DelimiterPair{27, 0}));
  EXPECT_TRUE(options.forceDQ);
  EXPECT_EQ(options.fileTo, std::filesystem::path("b"));
}

// The rest of a cluster of short flags is read as an argument of its own, an
// option's value is taken whatever it looks like, and a usage error found
// while reading beats --help, which beats an unknown option.
TEST(CommandLine, ClustersValuesAndWhatComesFirst) {
  // When a flag is taken off a cluster, the rest gets a new dash and is read again. "-q-yes=no"
  // leaves "-yes=no", which becomes "--yes=no" and is refused for its value. "-y=1" leaves "=1"
  // and is reported as "-=1", and "-qzy" is reported as "-zy" without the -q. Of several unknown
  // options the first one is named.
  const std::pair<Args, std::string> refused[] = {
      {{"-q-yes=no", "a", "b"}, "option --yes does not take a value"},
      {{"-qzy", "a", "b"}, "unknown option -zy"},
      {{"-y=1", "a", "b"}, "unknown option -=1"},
      {{"--bogus=x", "a", "b"}, "unknown option --bogus=x"},
      {{"a", "b", "-hf"}, "option -f needs a value"},
      {{"--help", "--yes=no"}, "option --yes does not take a value"},
      {{"-f", "--", "a", "b"}, "invalid field delimiter: --"},
      {{"-f", "--help", "a", "b"}, "invalid field delimiter: --help"},
      {{"--bogus", "-x", "a", "b"}, "unknown option --bogus"},
  };
  for (const auto& [args, reason] : refused) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    EXPECT_EQ(parsed.action, Action::UsageError) << reason;
    EXPECT_EQ(parsed.text, reason);
  }
  // When both are asked for, the version wins over the help.
  EXPECT_EQ(ParseCommandLine({"--help", "--version"}).action, Action::ShowVersion);
  EXPECT_EQ(ParseCommandLine({"-qh", "--bogus"}).action, Action::ShowHelp);

  // A letter that needs a value can end a cluster and then takes the next argument: -f gets "tab"
  // and -l gets "lf".
  const ParsedCommandLine cluster = ParseCommandLine({"-qyf", "tab", "-sl", "lf", "a", "b"});
  ASSERT_EQ(cluster.action, Action::Convert) << cluster.text;
  EXPECT_EQ(cluster.request.options.inFieldDelimiter, (DelimiterPair{9, 0}));
  EXPECT_EQ(cluster.request.options.inLineDelimiter, (DelimiterPair{10, 0}));
  EXPECT_TRUE(cluster.request.options.forceDQ && cluster.request.options.separated);
  EXPECT_TRUE(cluster.request.yes);
  // Repeats of -c add up, unlike those of -f: the three values "1", "" and "3" are joined with
  // commas into "1,,3", where the empty one keeps its place.
  EXPECT_EQ(Convert({"-c", "1", "--remove-columns=", "-c3", "a", "b"}).colToRemove, "1,,3");
  // Just the first "--" ends the options; the second one is already a name and becomes the source.
  const ConversionOptions marks = Convert({"--", "--", "-x"});
  EXPECT_EQ(marks.fileFrom, std::filesystem::path("--"));
  EXPECT_EQ(marks.fileTo, std::filesystem::path("-x"));
}

TEST(CommandLine, HelpAndVersion) {
  // The last list has an unknown option and one name too few, and help is still shown instead of
  // either error.
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"a", "--bogus", "--help"}}) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    EXPECT_EQ(parsed.action, Action::ShowHelp);
  }
  const std::string help = ParseCommandLine({"--help"}).text;
  // These are searched for as exact substrings, including the line break after "FF FE is" and the
  // run of blanks after "none". Rewrapping or realigning the help text therefore needs a matching
  // change here.
  for (const char* needed : {"Usage: vorbel-cli [OPTIONS] SOURCE DESTINATION",
                             "-f,--field-delimiter D",
                             "-l,--line-delimiter D",
                             "-n,--fields-per-line N",
                             "-o,--out-line-delimiter D",
                             "-q,--force-quotes",
                             "--encoding E",
                             "--out-field-delimiter D",
                             "--bom",
                             "FF FE is\nUTF-16LE",
                             "-c,--remove-columns TEXT",
                             "-r,--remove-lines TEXT",
                             "-y,--yes",
                             "--quiet",
                             "--version",
                             "crlf 13+10, lfcr 10+13, cr 13, lf 10, tab 9, vt 11, esc 27, etx 3",
                             "us 31",
                             "semicolon 59, comma 44, pipe 124",
                             "none                      input line delimiter only",
                             "the window's \"TAB (11)\" item is vt",
                             "byte by byte",
                             "F2<=10 holds for 1, 10, 09",
                             "one must double it",
                             "so 1x reads 1",
                             "each 1 to 255 and never 34",
                             "13+10",
                             "Fn<>V",
                             "\"At most 101 column items.\"",
                             "\"At most 101 line items.\"",
                             "beyond 32 bits makes its item",
                             "over 32767 is refused",
                             "4 converted nothing",
                             "64 usage error"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }

  const ParsedCommandLine version = ParseCommandLine({"--version", "a"});
  EXPECT_EQ(version.action, Action::ShowVersion);
  EXPECT_EQ(version.text, std::string("vorbel-cli ") + build::kVersionText);
  // The check before this one follows the version constant, but this one is a fixed text, so
  // changing the version means changing it here too.
  EXPECT_EQ(version.text, "vorbel-cli 1.0.4");
}

TEST(CommandLine, LooksAtTheSourceWithoutADestination) {
  // Detecting and previewing also come back as Action::Convert; the mode in the request tells them
  // apart. One name is enough for both.
  const ParsedCommandLine detect = ParseCommandLine({"--detect", "in.txt"});
  ASSERT_EQ(detect.action, Action::Convert) << detect.text;
  EXPECT_EQ(detect.request.mode, CliMode::Detect);
  EXPECT_EQ(detect.request.options.fileFrom, "in.txt");

  // "AUTO" sets the flag for the field delimiter alone. The line delimiter is given as "tab", so
  // its flag must stay off.
  const ParsedCommandLine preview =
      ParseCommandLine({"-f", "AUTO", "-l", "tab", "--preview", "--preview-lines", "25", "in.txt"});
  ASSERT_EQ(preview.action, Action::Convert) << preview.text;
  EXPECT_EQ(preview.request.mode, CliMode::Preview);
  EXPECT_EQ(preview.request.previewLines, 25);
  EXPECT_TRUE(preview.request.autoField);
  EXPECT_FALSE(preview.request.autoLine);

  // -l auto may find the line delimiter -s needs.
  const ParsedCommandLine separated = ParseCommandLine({"-s", "-l", "auto", "in.txt", "out.csv"});
  ASSERT_EQ(separated.action, Action::Convert) << separated.text;
  EXPECT_TRUE(separated.request.autoLine);
}

// The options table of docs/cli.md: the names cell and the default cell of
// each row, backticks taken off, help and version left out.
std::map<std::string, std::string> OptionsInTheGuide() {
  std::ifstream guide(VORBEL_CLI_GUIDE);
  EXPECT_TRUE(guide.is_open()) << VORBEL_CLI_GUIDE;
  // Takes the backticks off first and then the outer blanks. A cell with nothing but blanks gives
  // an empty string, since there is no first character to cut from.
  const auto plain = [](std::string cell) {
    std::erase(cell, '`');
    const std::size_t first = cell.find_first_not_of(' ');
    const std::size_t last = cell.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : cell.substr(first, last - first + 1);
  };
  std::map<std::string, std::string> rows;
  bool inOptions = false;
  for (std::string line; std::getline(guide, line);) {
    // Each second-level heading sets the flag anew, so rows count from "## Options" up to the next
    // such heading. Deeper headings start with "###" and leave it unchanged.
    if (line.starts_with("## ")) inOptions = line == "## Options";
    // Option rows are known by a backtick and a dash in the first cell, which drops the header row
    // and the rule under it.
    if (!inOptions || !line.starts_with("| `-")) continue;
    const std::size_t second = line.find(" | ", 2);
    // Searching from the right finds the start of the last cell however many cells lie between.
    // The closing bar does not match because no blank follows it.
    const std::size_t last = line.rfind(" | ");
    const std::string names = plain(line.substr(2, second - 2));
    if (names.starts_with("-h, --help")) continue;
    // For "| `-y` | x | off |" the size is 18 and last is 10, so 4 characters are taken from
    // position 13: "off " without the closing bar, trimmed to "off".
    rows[names] = plain(line.substr(last + 3, line.size() - last - 4));
  }
  return rows;
}

TEST(CommandLine, TheGuideListsEveryOptionWithItsDefault) {
  std::map<std::string, std::string> table;
  for (const OptionSummary& option : OptionSummaries()) table[option.names] = option.defaultText;
  // Comparing whole maps fails for an option missing on either side as well as for a different
  // default, but not for a different order of rows.
  EXPECT_EQ(OptionsInTheGuide(), table);
  // Fixed texts for two rows catch a change made to the code and the guide alike, which the
  // comparison above would accept.
  EXPECT_EQ(table.at("-f, --field-delimiter D"),
            "detected without -f, -l and -n; crlf with -l or -n");
  EXPECT_EQ(table.at("-n, --fields-per-line N"), "3");
}

TEST(CommandLine, UsageErrorsNameTheirReason) {
  // Long names must be complete, so "--field" is unknown. A short option keeps the "=" in its
  // value, hence "=tab" in the message. A flag refuses even the empty value in "--strict=". "-o
  // 44" clashes because 44 is the comma, the default out field delimiter; in "13+9" it is the
  // second byte that equals the chosen tab. The empty value of -n leaves two blanks in its
  // message.
  const std::pair<Args, std::string> cases[] = {
      {{}, "missing SOURCE and DESTINATION"},
      {{"in.txt"}, "missing DESTINATION"},
      {{"-q", "--", "in.txt"}, "missing DESTINATION"},
      {{"a", "b", "c"}, "unexpected argument c (only SOURCE and DESTINATION are taken)"},
      {{"--", "a", "b", "-c"}, "unexpected argument -c (only SOURCE and DESTINATION are taken)"},
      {{"-x", "a", "b"}, "unknown option -x"},
      {{"a", "b", "--bogus"}, "unknown option --bogus"},
      {{"--field", "tab", "a", "b"}, "unknown option --field"},
      {{"-qz", "a", "b"}, "unknown option -z"},
      {{"-f", "none", "a", "b"}, "invalid field delimiter: none"},
      {{"-f", "0", "a", "b"}, "invalid field delimiter: 0"},
      {{"-f", "256", "a", "b"}, "invalid field delimiter: 256"},
      {{"-f", "34", "a", "b"},
       "invalid field delimiter: 34 (the double quote encloses quoted fields (-Q) and cannot be a "
       "delimiter)"},
      {{"-l", "\"", "a", "b"},
       "invalid line delimiter: \" (the double quote encloses quoted fields (-Q) and cannot be a "
       "delimiter)"},
      {{"-f", "ab", "a", "b"}, "invalid field delimiter: ab"},
      {{"-f", "1+2+3", "a", "b"}, "invalid field delimiter: 1+2+3"},
      {{"--field-delimiter=", "a", "b"}, "invalid field delimiter: "},
      {{"-f=tab", "a", "b"}, "invalid field delimiter: =tab"},
      {{"-l", "nix", "a", "b"}, "invalid line delimiter: nix"},
      {{"-o", "tab", "a", "b"}, "invalid out line delimiter: tab"},
      {{"-o", "none", "a", "b"}, "invalid out line delimiter: none"},
      {{"--encoding", "utf-7", "a", "b"}, "invalid encoding: utf-7"},
      {{"--out-field-delimiter", "pipe", "a", "b"}, "invalid out field delimiter: pipe"},
      {{"-o", "44", "a", "b"}, "the out line delimiter (-o) holds the out field delimiter"},
      {{"-o", "13+9", "--out-field-delimiter", "tab", "a", "b"},
       "the out line delimiter (-o) holds the out field delimiter"},
      {{"-n", "1.5", "a", "b"},
       "invalid fields per line: 1.5 (a whole number from -2147483648 to 2147483647)"},
      {{"-n", "2147483648", "a", "b"},
       "invalid fields per line: 2147483648 (a whole number from -2147483648 to 2147483647)"},
      {{"-n", "", "a", "b"},
       "invalid fields per line:  (a whole number from -2147483648 to 2147483647)"},
      {{"a", "b", "-f"}, "option -f needs a value"},
      {{"a", "b", "-qc"}, "option -c needs a value"},
      {{"a", "b", "--remove-lines"}, "option --remove-lines needs a value"},
      // A flag given a value would be switched on whatever the value says.
      {{"--yes=no", "a", "b"}, "option --yes does not take a value"},
      {{"a", "b", "--separated=no"}, "option --separated does not take a value"},
      {{"--bom=0", "a", "b"}, "option --bom does not take a value"},
      {{"--strict=", "a", "b"}, "option --strict does not take a value"},
      {{"-s", "a", "b"}, "option -s needs a line delimiter (-l), not none"},
      {{"--detect", "a", "b"}, "--detect takes SOURCE only, not b"},
      {{"--preview"}, "missing SOURCE"},
      {{"--preview", "--detect", "a"}, "--preview and --detect exclude each other"},
      {{"--preview-lines", "0", "--preview", "a"},
       "invalid preview lines: 0 (a whole number from 1 to 100)"},
      {{"-s", "-l", "none", "a", "b"}, "option -s needs a line delimiter (-l), not none"},
      {{"-r", "-1", "-", "b"},
       "lines counted from the bottom need a file as SOURCE: standard input cannot be read twice"},
      {{"-r", "2, -3..-1", "-", "-"},
       "lines counted from the bottom need a file as SOURCE: standard input cannot be read twice"},
      // Bad values are reported before the file names are counted.
      {{"-f", "x"}, "invalid field delimiter: x"},
  };
  for (const auto& [args, reason] : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    EXPECT_EQ(parsed.action, Action::UsageError) << reason;
    // The whole text is compared, not a part of it, so any change to the wording of a message has
    // to be made in the table too.
    EXPECT_EQ(parsed.text, reason);
  }
}

}  // namespace
}  // namespace vorbel::cli
