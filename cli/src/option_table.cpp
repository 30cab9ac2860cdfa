/*
 * Describes the command line as data: a row joins an option's names and help to two functions, one
 * that spells the default and one that writes a value into a CliRequest or returns the text of a
 * usage error. The rows share no state of their own; what one option must know of another, such as
 * the mode or whether a delimiter was chosen, travels in the request. Plain flags and texts come
 * from small templates, while delimiters, numbers and modes have their own functions, which store
 * a parsed value only after the parser accepts it. The spellings read defaults from a
 * default-constructed request, so a changed default shows up without an edit here.
 */
#include "option_table.h"

#include <array>
#include <cstdint>

#include "vorbel/present/choice_spelling.h"

namespace vorbel::cli::detail {
namespace {

using Outcome = std::optional<std::string>;

// The returned reference points into a function-local static, built on the first call and kept
// until the program ends, so the rows may read it at any time. It is const because it is shared
// between them.
const ConversionOptions& Defaults() {
  static const CliRequest request;
  return request.options;
}

std::string OnOff(bool on) { return on ? "on" : "off"; }

// The member an option sets: the request's own or one of its conversion
// options.
template <typename T>
T& In(CliRequest& request, T CliRequest::*member) {
  // The class in the member pointer's type picks the overload: &CliRequest::yes lands here,
  // &ConversionOptions::quoted in the one below. That lets Flag and Text take either kind of
  // member without knowing where it lives.
  return request.*member;
}
template <typename T>
T& In(CliRequest& request, T ConversionOptions::*member) {
  return request.options.*member;
}

// A text option that, given again, adds to the texts before it.
OptionRow Joining(OptionRow row) {
  // Only marks the row. The apply made by Text still assigns the whole value, so repeated texts
  // must be joined before it is called: 1,4 and then 7 has to arrive as 1,4,7.
  row.joinsRepeats = true;
  return row;
}

// A flag, on when given.
template <auto member>
OptionRow Flag(char shortName, std::string_view longName, std::string_view help) {
  // The member is a template argument, not a captured value. Without captures the lambdas convert
  // to the plain function pointers that OptionRow holds; a capture would not compile.
  return {shortName,
          longName,
          "",
          help,
          [] {
            // In needs a request it may change, so a fresh one is made instead of the const one
            // behind Defaults.
            CliRequest request;
            return OnOff(In(request, member));
          },
          [](const std::string&, CliRequest& request) -> Outcome {
            // The value is ignored, and giving the flag twice has the same effect as once; no
            // value turns it off again.
            In(request, member) = true;
            return std::nullopt;
          }};
}

// A text taken as it stands.
template <auto member>
OptionRow Text(char shortName, std::string_view longName, std::string_view help) {
  // Nothing is checked here, so apply cannot refuse a text; a malformed removal text passes and is
  // judged only where it is parsed.
  return {shortName,
          longName,
          "TEXT",
          help,
          [] {
            CliRequest request;
            // The lambda's deduced return type drops the reference, so a copy leaves before the
            // local request is destroyed.
            return In(request, member);
          },
          [](const std::string& value, CliRequest& request) -> Outcome {
            In(request, member) = value;
            return std::nullopt;
          }};
}

// The output line end's word, else its codes (one or two, as -o takes them).
std::string TerminatorSpelling(const std::string& terminator) {
  // Relies on the line end words standing first in DelimiterWords, at least kLineEndWords of them;
  // a word placed after them is not tried.
  for (const DelimiterWord& entry : DelimiterWords().first(kLineEndWords)) {
    // A word that does not parse gives an empty optional, which equals no string, not even an
    // empty terminator.
    if (ParseOutputDelimiter(entry.word) == terminator) return std::string(entry.word);
  }
  // The step through unsigned char keeps bytes above 127 positive where char is signed: 0xE9
  // becomes 233, not -23. A missing byte counts as 0, so "|" gives the pair 124, 0.
  const auto code = [&](std::size_t i) {
    return static_cast<std::int16_t>(
        i < terminator.size() ? static_cast<unsigned char>(terminator[i]) : 0);
  };
  return CodesText({code(0), code(1)});
}

// The value goes in as typed, control characters included; RunCli escapes a usage error's text
// when it prints it.
std::string InvalidDelimiter(std::string_view role, const std::string& value) {
  std::string text = "invalid " + std::string(role) + " delimiter: " + value;
  if (auto reason = DelimiterRefusalReason(value)) text += " (" + *reason + ")";
  return text;
}

// Every character other than semicolon and tab is spelled "comma", so a further separator needs
// its own case here, or its default would be misnamed.
std::string CommaSpelling(char comma) {
  return comma == ';' ? "semicolon" : comma == '\t' ? "tab" : "comma";
}

// to_array counts the rows itself, so adding one needs no size change. A row holds views of string
// literals and function pointers; its default is worked out only when defaultText is called.
const auto kRows = std::to_array<OptionRow>({
    {'f', "field-delimiter", "D",
     "Input field delimiter, or auto: the one --detect finds, and its line delimiter too unless -l "
     "or -n is given",
     [] {
       return "detected without -f, -l and -n; " + DelimiterSpelling(Defaults().inFieldDelimiter) +
              " with -l or -n";
     },
     [](const std::string& value, CliRequest& request) -> Outcome {
       // Assigned on each call, not just set, so a delimiter applied after auto switches detection
       // off again.
       request.autoField = IsAuto(value);
       request.fieldChosen = true;
       if (request.autoField) return std::nullopt;
       const auto pair = ParseInputDelimiter(value, InputDelimiterRole::Field);
       // A refused value leaves the earlier pair in place, although the two marks above are
       // already set; the returned error is what must stop the request from being used.
       if (!pair) return InvalidDelimiter("field", value);
       request.options.inFieldDelimiter = *pair;
       return std::nullopt;
     }},
    {'l', "line-delimiter", "D",
     "Input line delimiter, or none: lines then end after a fixed number of fields, or auto: "
     "the one --detect finds, with its fields per line and separated fields",
     [] {
       return "detected without -f, -l and -n; " + DelimiterSpelling(Defaults().inLineDelimiter) +
              " with -f";
     },
     [](const std::string& value, CliRequest& request) -> Outcome {
       request.autoLine = IsAuto(value);
       // Set for auto as well: it records that the option was given, while autoLine records that
       // the delimiter is still to be found.
       request.linesChosen = true;
       if (request.autoLine) return std::nullopt;
       const auto pair = ParseInputDelimiter(value, InputDelimiterRole::Line);
       if (!pair) return InvalidDelimiter("line", value);
       request.options.inLineDelimiter = *pair;
       return std::nullopt;
     }},
    {'n', "fields-per-line", "N",
     "Fields per line when the line delimiter is none: any whole number in 32 bits, from "
     "-2147483648 to 2147483647; 0 or less makes every field a line of its own",
     [] { return std::to_string(Defaults().fieldPerLine); },
     [](const std::string& value, CliRequest& request) -> Outcome {
       const auto perLine = ParseFieldsPerLine(value);
       // Tests the optional, not the number, since 0 and negative counts are valid values.
       if (!perLine) {
         return "invalid fields per line: " + value +
                " (a whole number from -2147483648 to 2147483647)";
       }
       request.options.fieldPerLine = *perLine;
       // Giving -n alone also counts as choosing how lines end; the second mark keeps it apart
       // from a choice made with -l.
       request.linesChosen = true;
       request.fieldsPerLineChosen = true;
       return std::nullopt;
     }},
    {'o', "out-line-delimiter", "D",
     "Line end written after every CSV line: crlf, lfcr, cr, lf or byte codes",
     [] { return TerminatorSpelling(Defaults().outLineDelimiter); },
     [](const std::string& value, CliRequest& request) -> Outcome {
       const auto terminator = ParseOutputDelimiter(value);
       if (!terminator) return "invalid out line delimiter: " + value;
       request.options.outLineDelimiter = *terminator;
       return std::nullopt;
     }},
    {'\0', "out-field-delimiter", "D", "Between the fields of the CSV: comma, semicolon or tab",
     [] { return CommaSpelling(Defaults().outFieldDelimiter); },
     [](const std::string& value, CliRequest& request) -> Outcome {
       const auto comma = ParseOutFieldDelimiter(value);
       if (!comma) return "invalid out field delimiter: " + value;
       request.options.outFieldDelimiter = *comma;
       return std::nullopt;
     }},
    {'\0', "encoding", "E",
     "How the source is read (see TEXT): auto by its byte order mark, bytes, utf-8, utf-16le, "
     "utf-16be, windows-1252, windows-1250, windows-1251, iso-8859-1, iso-8859-15, cp850 or "
     "cp437",
     [] { return EncodingSpelling(Defaults().encoding); },
     [](const std::string& value, CliRequest& request) -> Outcome {
       const auto encoding = ParseEncoding(value);
       if (!encoding) return "invalid encoding: " + value;
       request.options.encoding = *encoding;
       return std::nullopt;
     }},
    Joining(Text<&ConversionOptions::colToRemove>(
        'c', "remove-columns",
        "Input columns to leave out, for example 1,4,7..12 (see REMOVAL TEXTS); given again, the "
        "texts are joined with a comma")),
    Joining(Text<&ConversionOptions::lineToRemove>(
        'r', "remove-lines",
        "Input lines to leave out, for example \"1,7..12,-5..-3,F3<>New York\" (see REMOVAL "
        "TEXTS); given again, the texts are joined with a comma")),
    Flag<&ConversionOptions::separated>(
        's', "separated",
        "Separated fields: the line delimiter also ends the last field of a line, and a last "
        "line without it is converted too (needs -l)"),
    Flag<&ConversionOptions::quoted>(
        'Q', "quoted",
        "Quoted fields: a field that begins with a double quote runs to its closing quote, "
        "delimiters and line breaks inside it are text, and \"\" in it is one quote"),
    Flag<&ConversionOptions::forceDQ>('q', "force-quotes", "Put every field in double quotes"),
    Flag<&ConversionOptions::byteOrderMark>(
        '\0', "bom",
        "Start the CSV with the UTF-8 byte order mark, which spreadsheets take as the sign of "
        "UTF-8 text"),
    Flag<&CliRequest::yes>('y', "yes", "Replace an existing DESTINATION without asking"),
    Flag<&CliRequest::quiet>('\0', "quiet", "No progress display and no summary line"),
    {'\0', "preview", "",
     "Print the first lines of SOURCE as the other options would convert them, as a table, and "
     "write nothing (no DESTINATION)",
     [] { return OnOff(CliRequest{}.mode == CliMode::Preview); },
     [](const std::string&, CliRequest& request) -> Outcome {
       // Each mode refuses the other, so the clash is caught in either order, while repeating the
       // same mode is accepted.
       if (request.mode == CliMode::Detect) return "--preview and --detect exclude each other";
       request.mode = CliMode::Preview;
       return std::nullopt;
     }},
    {'\0', "preview-lines", "N", "Lines --preview prints, 1 to 100",
     [] { return std::to_string(CliRequest{}.previewLines); },
     [](const std::string& value, CliRequest& request) -> Outcome {
       const auto lines = ParseFieldsPerLine(value);
       // The parser takes any 32-bit whole number, so the range is narrowed here: 1 and 100 pass,
       // 0 and 101 are refused. The empty optional must be tested first, before it is
       // dereferenced.
       if (!lines || *lines < 1 || *lines > 100) {
         return "invalid preview lines: " + value + " (a whole number from 1 to 100)";
       }
       request.previewLines = *lines;
       return std::nullopt;
     }},
    {'\0', "detect", "",
     "Print the options that read SOURCE best, ready to paste, and how sure that is (no "
     "DESTINATION)",
     [] { return OnOff(CliRequest{}.mode == CliMode::Detect); },
     [](const std::string&, CliRequest& request) -> Outcome {
       if (request.mode == CliMode::Preview) return "--preview and --detect exclude each other";
       request.mode = CliMode::Detect;
       return std::nullopt;
     }},
    Flag<&CliRequest::strict>(
        '\0', "strict",
        "A conversion that showed a notice (bytes skipped, text left at the end, a quoted "
        "field's, a CSV that looks wrong) ends with status 3 instead of 0"),
});

}  // namespace

bool IsAuto(std::string_view text) {
  // The length test comes first and keeps the four index reads in bounds. Setting bit 0x20 folds
  // ASCII capitals to small letters, 'A' (65) to 'a' (97), independent of the locale.
  return text.size() == 4 && (text[0] | 0x20) == 'a' && (text[1] | 0x20) == 'u' &&
         (text[2] | 0x20) == 't' && (text[3] | 0x20) == 'o';
}

// The qualifier matters: the bare name would find this function again.
std::string DelimiterSpelling(DelimiterPair pair) { return present::DelimiterSpelling(pair); }

std::string EncodingSpelling(SourceEncoding encoding) {
  return std::string(EncodingName(encoding));
}

std::string CodesText(DelimiterPair pair) { return DelimiterCodesText(pair); }

// The span views the static table and owns nothing. Call it only once static initialization is
// over, as the rows may be built at run time.
std::span<const OptionRow> OptionRows() { return kRows; }

std::string CliNames(const OptionRow& row) {
  const std::string longName = "--" + std::string(row.longName);
  // The dash must be a std::string, because adding a char to a literal would move a pointer
  // instead of joining text.
  return row.shortName == '\0' ? longName : std::string("-") + row.shortName + "," + longName;
}

}  // namespace vorbel::cli::detail
