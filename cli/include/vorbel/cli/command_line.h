// The arguments of vorbel-cli turned into one conversion's options, or into
// the help text, the version line or the reason for a usage error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorbel/engine/conversion_options.h"

namespace vorbel::cli {

// A delimiter word (case-insensitive), the character itself, or one or two
// decimal byte codes joined by "+", each 1 to 255 and never 34. The line
// delimiter also knows "none".
enum class InputDelimiterRole { Field, Line };
std::optional<DelimiterPair> ParseInputDelimiter(std::string_view text, InputDelimiterRole role);
// A delimiter given as the character itself: one byte other than a digit
// (digits are codes), a letter and the double quote, or \t for the tab.
std::optional<DelimiterPair> DelimiterCharacter(std::string_view text);
// Why `text` is refused as an input delimiter, when there is more to say
// than that it is invalid: the double quote.
std::optional<std::string> DelimiterRefusalReason(std::string_view text);
// "crlf", "lfcr", "cr", "lf", or byte codes as for the input delimiters.
std::optional<std::string> ParseOutputDelimiter(std::string_view text);
// "auto", "bytes", "utf-16le" or "utf-16be", in any case.
std::optional<SourceEncoding> ParseEncoding(std::string_view text);
// "comma", "semicolon" or "tab", in any case.
std::optional<char> ParseOutFieldDelimiter(std::string_view text);
// A whole number in signed 32 bits, optionally signed, nothing around it.
std::optional<std::int32_t> ParseFieldsPerLine(std::string_view text);

// What a command line asks for: a conversion, a look at the source's first
// lines (no DESTINATION), or the choices that read it best (no DESTINATION).
enum class CliMode { Convert, Preview, Detect };

inline constexpr std::int32_t kDefaultPreviewLines = 10;

struct CliRequest {
  ConversionOptions options;
  bool yes = false;
  bool quiet = false;
  CliMode mode = CliMode::Convert;
  std::int32_t previewLines = kDefaultPreviewLines;
  // -f auto, -l auto: the delimiter detection finds, for this run.
  bool autoField = false;
  bool autoLine = false;
  // -f given (auto too); -l or -n given: the lines end as the user said,
  // also with -f auto; -n given.
  bool fieldChosen = false;
  bool linesChosen = false;
  bool fieldsPerLineChosen = false;
  // Neither -f nor -l nor -n: every reading choice not given is detected.
  bool detectAll = false;
  bool strict = false;  // a notice makes the status kExitNotice
};

struct ParsedCommandLine {
  enum class Action { Convert, ShowHelp, ShowVersion, UsageError };
  Action action = Action::UsageError;
  CliRequest request;  // for Convert
  std::string text;    // the help text, the version line, or the usage error's reason
};

// `args` are the program's arguments without the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// Each option as docs/cli.md lists it: "-f, --field-delimiter D" and its
// default as the command line spells it ("crlf", "3"; "off" for a flag,
// "empty" for an empty text).
struct OptionSummary {
  std::string names;
  std::string defaultText;
};
std::vector<OptionSummary> OptionSummaries();

}  // namespace vorbel::cli
