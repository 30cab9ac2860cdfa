#include "vorbel/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <array>
#include <charconv>
#include <memory>
#include <span>
#include <utility>
#include <variant>

#include "option_table.h"
#include "vorbel/cli/native_arguments.h"
#include "vorbel/cli/standard_streams.h"
#include "vorbel/engine/removal_parser.h"
#include "vorbel/engine/version.h"

namespace vorbel::cli {
namespace {

// "none" is the only word without a code: a line delimiter only.
bool IsNone(DelimiterPair pair) { return pair.firstCode == 0; }

// Changes the letters A to Z and no other byte, so the locale plays no part and the bytes of a
// UTF-8 text beyond ASCII stay as they are.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Folds the given text but not the table's words, so a word entered in the table with a capital
// letter would never be found.
std::optional<DelimiterPair> FindWord(std::span<const DelimiterWord> words, std::string_view text) {
  const std::string lower = AsciiLower(text);
  for (const DelimiterWord& entry : words) {
    if (entry.word == lower) return entry.pair;
  }
  return std::nullopt;
}

// The caller looks the word up and passes the result in, so each caller decides which words count.
// A text that is none of them is read as byte codes.
std::optional<DelimiterPair> ParseDelimiterWithWords(std::string_view text,
                                                     std::optional<DelimiterPair> word) {
  if (word) return word;
  return ReadDelimiterCodes(text);
}

using detail::OptionRow;
using detail::OptionRows;

// What the arguments say, read in one pass: the texts each row of the table
// was given, in order (a flag's are empty), and the operands.
struct Arguments {
  std::vector<std::vector<std::string>> texts =
      std::vector<std::vector<std::string>>(OptionRows().size());
  std::vector<std::string> operands;
  std::string unknown;  // the first argument that names no option
  bool help = false;
  bool version = false;
};

// A dash and a character that may start a name begin an option; after one
// dash a digit begins an operand, so "-5" is a file name. "-", "- x" and
// "--!" are operands too.
enum class Kind { Operand, EndOfOptions, Long, Short };

// CLI11 takes an argument for an option name when the character after its
// dashes may start a name.
bool StartsAName(char c) { return c != '-' && c != '!' && c != ' ' && c != '\n'; }

Kind KindOf(std::string_view arg) {
  if (arg == "--") return Kind::EndOfOptions;
  if (arg.size() > 2 && arg.starts_with("--") && StartsAName(arg[2])) return Kind::Long;
  if (arg.size() > 1 && arg[0] == '-' && StartsAName(arg[1]) && !(arg[1] >= '0' && arg[1] <= '9')) {
    return Kind::Short;
  }
  return Kind::Operand;
}

std::optional<std::size_t> RowNamed(std::string_view longName, char shortName) {
  const std::span<const OptionRow> rows = OptionRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (shortName != '\0' ? rows[i].shortName == shortName : rows[i].longName == longName) {
      return i;
    }
  }
  return std::nullopt;
}

// The arguments, or the usage error that stands whatever else they say. An
// option that needs a value takes the rest of its argument ("-f,",
// "--remove-lines=", empty included) or else the next argument, whatever it
// looks like ("-f -", "-r -5..-3", "-n -4"). A flag given a value
// ("--yes=no") is refused rather than switched on whatever the value says.
// An unknown option is told only after --help and --version had their say.
std::variant<Arguments, std::string> ReadArguments(const std::vector<std::string>& args) {
  Arguments read;
  bool onlyOperands = false;
  // The rest of a cluster after a flag, read as an argument of its own with
  // a dash before it: "-qy" is -q -y, and "-q-yes=no" holds --yes=no.
  std::optional<std::string> carried;
  std::size_t next = 0;
  while (carried || next < args.size()) {
    const std::string arg = carried ? *std::exchange(carried, std::nullopt) : args[next++];
    const Kind kind = onlyOperands ? Kind::Operand : KindOf(arg);
    if (kind == Kind::Operand) {
      read.operands.push_back(arg);
      continue;
    }
    if (kind == Kind::EndOfOptions) {
      onlyOperands = true;
      continue;
    }
    const bool isLong = kind == Kind::Long;
    const std::size_t equals = isLong ? arg.find('=') : std::string::npos;
    const std::string name = isLong ? arg.substr(2, equals - 2) : arg.substr(1, 1);
    std::optional<std::string> attached;
    if (isLong && equals != std::string::npos) attached = arg.substr(equals + 1);
    if (!isLong && arg.size() > 2) attached = arg.substr(2);
    const std::string shown = (isLong ? "--" : "-") + name;
    const std::optional<std::size_t> row = RowNamed(name, isLong ? '\0' : name[0]);
    const bool help = isLong ? name == "help" : name == "h";
    const bool version = isLong && name == "version";
    if (!help && !version && !row) {
      if (read.unknown.empty()) read.unknown = arg;
      continue;
    }
    if (row && !OptionRows()[*row].valueName.empty()) {
      if (!attached) {
        if (next == args.size()) return "option " + shown + " needs a value";
        attached = args[next++];
      }
      read.texts[*row].push_back(*attached);
      continue;
    }
    if (attached && isLong) return "option " + shown + " does not take a value";
    if (attached) carried = "-" + *attached;
    read.help = read.help || help;
    read.version = read.version || version;
    if (row) read.texts[*row].emplace_back();
  }
  return read;
}

// Replaces only the usage lines of CLI11's help. The seven blanks set the second and third form
// under the first, as "Usage: " is seven characters long.
class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* /*app*/, std::string name) const override {
    return "Usage: " + name + " [OPTIONS] SOURCE DESTINATION\n       " + name +
           " [OPTIONS] --preview SOURCE\n       " + name + " --detect SOURCE\n";
  }
};

constexpr std::string_view kDescription =
    "Converts the delimited text file SOURCE into the CSV file DESTINATION.\n"
    "Both names are used exactly as given; put -- before names that begin with a dash.\n"
    "SOURCE - reads standard input, DESTINATION - writes standard output; a file named - is ./-.\n";

// "word code" for every word with a code, wrapped as the rest of the help.
std::string DelimiterWordLines() {
  // The limit counts the comma behind each item, so a full line has at most 90 characters with it.
  // A line starts as one blank and each item brings its own, which gives an indent of two.
  constexpr std::size_t kWidth = 90;
  std::string lines;
  std::string line = " ";
  for (const DelimiterWord& entry : DelimiterWords()) {
    if (IsNone(entry.pair)) continue;
    const std::string item =
        " " + std::string(entry.word) + " " + detail::CodesText(entry.pair) + ",";
    if (line.size() + item.size() > kWidth) {
      lines += line + "\n";
      line = " ";
    }
    line += item;
  }
  // Drops the comma after the last word; the lines wrapped before it keep theirs. This relies on
  // the table holding at least one word with a code.
  line.pop_back();
  return lines + line + "\n";
}

constexpr std::string_view kDelimiterNotes =
    R"help(  none                      input line delimiter only: lines end after a fixed number of
                            fields (-n)
  C                         the character itself, one byte but a letter or a digit:
                            , ; | : or ' ' (space); \t is the tab; " is refused (-Q)
  A or A+B                  one or two decimal byte codes, each 1 to 255 and never 34,
                            for example 9 (tab), 59 (;) or 13+10 (crlf)
  tab is the real tab, code 9; the window's "TAB (11)" item is vt. -o takes crlf, lfcr,
  cr, lf or byte codes. The input field and line delimiters must differ. The line
  delimiter ends a line only directly after a field delimiter; two field delimiters in a
  row make an empty field. A field holding a double quote, the out field delimiter, a CR, an
  LF or a byte of the out line delimiter is put in double quotes, and a line whose only
  field is empty is written as "". The out line delimiter may not hold the out field
  delimiter. A byte 0 ends its 512-byte block of the source and the rest of that block is
  skipped. Text after the last field delimiter is not converted. Both are reported at the
  end, before the summary.

TEXT: a source that starts with a byte order mark is read by it (--encoding auto): FF FE is
UTF-16LE and FE FF UTF-16BE, converted to UTF-8 as it is read; EF BB BF is UTF-8 with its
mark. The mark is no part of the first field, and every rule (delimiters, the byte 0,
removal texts, the line count) applies to the UTF-8 text, so the delimiter codes name
characters 1 to 127 and a code of 128 or more is refused with a UTF-16 source. The CSV of
a UTF-16 source or of a UTF-8 source with its mark starts with the UTF-8 mark, as with
--bom. A lone UTF-16 surrogate becomes U+FFFD, and that and an odd last byte are reported
at the end. --encoding bytes reads every byte as it stands, mark and all; utf-16le and
utf-16be read a source without a mark (one of that order is skipped).
Without a mark, auto reads the bytes as they stand; it refuses --bom for a source whose
first 64 KiB are not UTF-8, and says when they are UTF-8 beyond ASCII and --bom is not
given. The code pages windows-1252 (cp1252), windows-1250, windows-1251, iso-8859-1
(latin1), iso-8859-15 (latin9), cp850 and cp437, and utf-8 (utf8), are decoded to UTF-8
as the source is read, exactly as UTF-16: the delimiter codes name characters 1 to 127,
the CSV starts with the UTF-8 mark, and a byte the page leaves undefined (or, for utf-8,
a sequence that is not UTF-8) becomes U+FFFD and is reported at the end. Names are taken
in any case.
)help";

// The limits, exit codes and preview length in this text are typed out, not built from constants.
// A change to kExitNotice or kDefaultPreviewLines, for example, must be repeated here by hand.
constexpr std::string_view kRemovalAndStatus =
    R"help(
REMOVAL TEXTS: items separated by commas; a trailing comma is ignored, an empty item is
invalid. Numbers are read leniently: blanks are ignored, decimals are rounded (halves to
even), and reading stops at the first character that is no part of a number, so 1x reads 1
and 2.5 reads 2.
  -c  N or A..B             input column numbers from 1, for example 1,4,7..12
  -r  N or A..B             input line numbers, not 0; negative ones count from the bottom
                            (-1 is the last line), for example 1,7..12,-5..-3
      Fn=V Fn<>V Fn<V Fn>V Fn<=V Fn>=V
                            leave out every line whose field n compares so with the text V;
                            V runs to the next comma and keeps its blanks
  The comparison is ordinal: text against text, byte by byte, case-sensitive, and digits
  have no numeric meaning, so F2<=10 holds for 1, 10, 09 and an empty field, but not for 9
  or 100. A field's double quotes are doubled before the test, so a value meant to match
  one must double it: F1=say ""hi"" matches the field say "hi".
  Each kind holds up to 101 items; a 102nd is refused:
    column items            "At most 101 column items."
    line numbers, ranges    "At most 101 line items."
    field filters           "Invalid field filter number (...)"
  A number beyond 32 bits makes its item invalid; a field filter number over 32767 is refused.

The replacement question: an existing DESTINATION is replaced only after Yes. When standard
input is not a terminal the answer is No; --yes replaces without asking.

The CSV is written beside DESTINATION and takes its name at the end, only when the run
is complete. A run that ends early leaves an existing DESTINATION byte for byte ("The
destination was left unchanged."); without one, only a limit keeps the whole lines before
it. Standard output, pipes, devices and /dev/stdout, /dev/fd/N are written where they stand.

NOTICES at the end say where the CSV looks wrong: fields in double quotes read without -Q,
with -s lines whose field count is not most lines' (how many, the first of them), and UTF-16
without a byte order mark read as bytes.

EXIT STATUS: 0 converted; 1 stopped during the conversion (a limit, a signal, a failed read
or write, a full disk); 2 ended before converting (a check or file operation failed, a
removal text was refused, the existing destination was kept, or detection was unsure); 3
with --strict, converted but a notice was shown; 4 converted nothing (no field delimiter in
the source); 64 usage error. Ended by a signal (Ctrl-C, kill, a closed terminal), the run says
"Interrupted." and what became of DESTINATION, and ends by that signal.

Without -f, -l and -n the reading choices are detected, as --detect finds them, and what was
used is said on standard error; an unsure proposal (confidence below 0.60) is refused with
status 2 and the readings weighed. -f crlf (or any -f, -l or -n) gives the old defaults.
--detect -, --preview - and detection in a run read standard input once.

Examples:
  vorbel-cli people.tsv people.csv
      the delimiters detected, and said: vorbel-cli: using -f tab -l lf -s (detected, ...)
  vorbel-cli -f tab -l lf -r 1 people.txt people.csv
      every field ends with a tab, the last of a line too; line 1 is left out
  vorbel-cli -s -f tab -l lf people.tsv people-tsv.csv
      a tab-separated file: the line end also ends the last field
  vorbel-cli -s -f semicolon -l crlf - - < prices.txt > prices.csv
      a semicolon-separated file from standard input to standard output
  vorbel-cli -Q -s -f tab -l crlf export.txt export.csv
      a spreadsheet's tab export, whose cells may hold tabs and line breaks in quotes
  vorbel-cli -s -f tab -l crlf --out-field-delimiter semicolon export.txt export.csv
      a spreadsheet's Unicode text (UTF-16 with its mark) to a CSV with the UTF-8 mark and
      semicolons, as a spreadsheet with a semicolon list separator opens it
  vorbel-cli --detect people.tsv
      prints the options that read the file, such as -f tab -l lf -s, and how sure that is
  vorbel-cli -f tab -l lf -s --preview people.tsv
      its first 10 lines as those options would convert them, as a table; nothing is written
)help";

std::string Footer() {
  return "DELIMITERS (D), case-insensitive:\n" + DelimiterWordLines() +
         std::string(kDelimiterNotes) + std::string(kRemovalAndStatus);
}

ParsedCommandLine UsageError(std::string reason) {
  ParsedCommandLine parsed;
  parsed.action = ParsedCommandLine::Action::UsageError;
  parsed.text = std::move(reason);
  return parsed;
}

}  // namespace

std::optional<DelimiterPair> ParseInputDelimiter(std::string_view text, InputDelimiterRole role) {
  const std::optional<DelimiterPair> word = FindWord(DelimiterWords(), text);
  if (word && IsNone(*word) && role == InputDelimiterRole::Field) return std::nullopt;
  if (!word) {
    if (const std::optional<DelimiterPair> character = DelimiterCharacter(text)) return character;
  }
  return ParseDelimiterWithWords(text, word);
}

std::optional<DelimiterPair> DelimiterCharacter(std::string_view text) {
  // Written as C writes it, since a shell cannot pass a tab typed inline.
  if (text == "\\t") return DelimiterPair{9, 0};
  if (text.size() != 1) return std::nullopt;
  const auto code = static_cast<unsigned char>(text[0]);
  // A digit is a code ("9" is the tab), a letter more likely a word cut
  // short than a delimiter, and the quote no delimiter at all.
  const bool letter = (code | 0x20) >= 'a' && (code | 0x20) <= 'z';
  if ((code >= '0' && code <= '9') || letter || code == '"' || code == 0) return std::nullopt;
  return DelimiterPair{static_cast<std::int16_t>(code), 0};
}

std::optional<std::string> DelimiterRefusalReason(std::string_view text) {
  if (text == "\"" || text == "34") {
    return "the double quote encloses quoted fields (-Q) and cannot be a delimiter";
  }
  return std::nullopt;
}

std::optional<std::string> ParseOutputDelimiter(std::string_view text) {
  // Only the first kLineEndWords entries are searched, so the words for line ends must stay at the
  // front of the table, and "none" must stay out of that part, as its code 0 would become a byte
  // of the terminator.
  const auto pair =
      ParseDelimiterWithWords(text, FindWord(DelimiterWords().first(kLineEndWords), text));
  if (!pair) return std::nullopt;
  std::string terminator(1, static_cast<char>(pair->firstCode));
  // A second code of 0 means a single byte: 13+10 gives CR and LF, while 10 alone gives LF.
  if (pair->secondCode != 0) terminator += static_cast<char>(pair->secondCode);
  return terminator;
}

std::optional<SourceEncoding> ParseEncoding(std::string_view text) {
  return EncodingFromName(text);
}

// Takes the words only; the character itself, such as ";", is not accepted.
std::optional<char> ParseOutFieldDelimiter(std::string_view text) {
  const std::string lower = AsciiLower(text);
  for (const auto& [word, comma] :
       {std::pair{"comma", ','}, std::pair{"semicolon", ';'}, std::pair{"tab", '\t'}}) {
    if (lower == word) return comma;
  }
  return std::nullopt;
}

std::optional<std::int32_t> ParseFieldsPerLine(std::string_view text) {
  // from_chars knows a leading minus only.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // Without this test "+-5" would lose its plus and then be read as -5.
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping early counts as failure, so "12x" is refused, and so is " 5", because from_chars
  // skips no blanks. 2147483648 is out of range, and a lone "+" is empty by now. Zero and negative
  // numbers pass.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

namespace {

// A row's help as --help shows it: with its default, if it has one to show,
// and wrapped to the width of the help's right column.
std::string HelpText(const OptionRow& row) {
  constexpr std::size_t kWidth = 50;
  std::string text(row.help);
  const std::string defaultText = row.defaultText();
  // A flag's default is not shown, nor is an empty one; OptionSummaries gives both.
  if (!row.valueName.empty() && !defaultText.empty()) text += " (default " + defaultText + ")";
  text += '.';
  std::string wrapped;
  std::size_t lineStart = 0;
  std::size_t lastSpace = std::string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') lastSpace = i;
    // A blank at position 50 still counts, so a line holds up to 50 characters. A longer word is
    // not cut: the line runs on to the next blank. The index need not go back after a break, since
    // no blank lies between the last one and the current character.
    if (i - lineStart >= kWidth && lastSpace != std::string::npos && lastSpace > lineStart) {
      wrapped += text.substr(lineStart, lastSpace - lineStart) + "\n";
      lineStart = lastSpace + 1;
      lastSpace = std::string::npos;
    }
  }
  return wrapped + text.substr(lineStart);
}

// The help page, laid out by CLI11 from the table; the arguments are read
// by ReadArguments, never by CLI11.
std::string HelpPage(const std::string& versionLine) {
  CLI::App app{std::string(kDescription), "vorbel-cli"};
  app.formatter(std::make_shared<UsageFormatter>());
  app.get_formatter()->column_width(30);
  // Two blank lines part the options from the notes below them.
  app.footer("\n" + Footer());
  app.set_help_flag("-h,--help", "Print this text and exit.");
  app.set_version_flag("--version", versionLine, "Print the version and exit.");
  for (const OptionRow& row : OptionRows()) {
    if (row.valueName.empty()) {
      app.add_flag(detail::CliNames(row))->description(HelpText(row));
      continue;
    }
    CLI::Option* option = app.add_option(detail::CliNames(row))
                              ->description(HelpText(row))
                              ->type_name(std::string(row.valueName));
    // "TEXT ...": the option may be given again.
    if (row.joinsRepeats) option->expected(1, CLI::detail::expected_max_vector_size);
  }
  app.add_option("SOURCE")->description("The text file to read; - reads standard input.");
  app.add_option("DESTINATION")->description("The CSV file to write; - writes standard output.");
  return app.help();
}

// A text the run would refuse is left to the run, which says why.
bool CountsFromTheBottom(const ConversionOptions& options) {
  // The rules are used for this one question and then dropped; the request carries the removal
  // texts themselves.
  const ParseResult parsed = ParseRemovalTexts(options.colToRemove, options.lineToRemove);
  const auto* rules = std::get_if<RemovalRules>(&parsed);
  return rules != nullptr && rules->hasNegativeLine;
}

// The options given, in the table's order, on a default request; then what
// depends on more than one of them.
ParsedCommandLine RequestFrom(const Arguments& read) {
  ParsedCommandLine parsed;
  CliRequest& request = parsed.request;
  const std::span<const OptionRow> rows = OptionRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& texts = read.texts[i];
    if (texts.empty()) continue;
    std::string value = texts.back();
    if (rows[i].joinsRepeats) {
      value = texts.front();
      for (std::size_t n = 1; n < texts.size(); ++n) value += "," + texts[n];
    }
    if (auto reason = rows[i].apply(value, request)) return UsageError(std::move(*reason));
  }
  ConversionOptions& options = request.options;
  if (options.separated && options.inLineDelimiter.firstCode == 0 && !request.autoLine) {
    return UsageError("option -s needs a line delimiter (-l), not none");
  }
  // Such a line end would also part fields, and no reader could tell.
  if (options.outLineDelimiter.find(options.outFieldDelimiter) != std::string::npos) {
    return UsageError("the out line delimiter (-o) holds the out field delimiter");
  }
  const std::vector<std::string>& operands = read.operands;
  if (operands.size() > 2) {
    return UsageError("unexpected argument " + operands[2] +
                      " (only SOURCE and DESTINATION are taken)");
  }
  if (request.mode != CliMode::Convert) {
    // A look at the source writes nothing, so it takes no destination.
    const std::string option = request.mode == CliMode::Preview ? "--preview" : "--detect";
    if (operands.empty()) return UsageError("missing SOURCE");
    if (operands.size() > 1) return UsageError(option + " takes SOURCE only, not " + operands[1]);
  } else {
    if (operands.empty()) return UsageError("missing SOURCE and DESTINATION");
    if (operands.size() < 2) return UsageError("missing DESTINATION");
  }
  options.fileFrom = PathFromArgument(operands[0]);
  options.fileTo = PathFromArgument(operands.size() > 1 ? operands[1] : std::string());
  request.detectAll =
      request.mode != CliMode::Detect && !request.fieldChosen && !request.linesChosen;
  if (IsStandardStream(options.fileFrom) && CountsFromTheBottom(options)) {
    return UsageError(
        "lines counted from the bottom need a file as SOURCE: standard input cannot be read twice");
  }
  parsed.action = ParsedCommandLine::Action::Convert;
  return parsed;
}

ParsedCommandLine Shown(ParsedCommandLine::Action action, std::string text) {
  ParsedCommandLine parsed;
  parsed.action = action;
  parsed.text = std::move(text);
  return parsed;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  std::variant<Arguments, std::string> read = ReadArguments(args);
  if (auto* reason = std::get_if<std::string>(&read)) return UsageError(std::move(*reason));
  const Arguments& arguments = std::get<Arguments>(read);
  const std::string versionLine = std::string("vorbel-cli ") + build::kVersionText;
  if (arguments.version) return Shown(ParsedCommandLine::Action::ShowVersion, versionLine);
  if (arguments.help) return Shown(ParsedCommandLine::Action::ShowHelp, HelpPage(versionLine));
  if (!arguments.unknown.empty()) return UsageError("unknown option " + arguments.unknown);
  return RequestFrom(arguments);
}

std::vector<OptionSummary> OptionSummaries() {
  std::vector<OptionSummary> summaries;
  for (const OptionRow& row : OptionRows()) {
    // Built from the long name outwards: the short name goes in front if the row has one, the
    // value name behind if it is no flag.
    std::string names = "--" + std::string(row.longName);
    if (row.shortName != '\0') names = std::string("-") + row.shortName + ", " + names;
    if (!row.valueName.empty()) names += " " + std::string(row.valueName);
    std::string defaultText = row.defaultText();
    // An empty default is spelled out as "empty", so the text is never blank.
    summaries.push_back({std::move(names), defaultText.empty() ? "empty" : std::move(defaultText)});
  }
  return summaries;
}

}  // namespace vorbel::cli
