// The options of vorbel-cli, one row each. The parser, the --help text and
// the check of docs/cli.md all read this table, so a new option is one row.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorbel/cli/command_line.h"

namespace vorbel::cli::detail {

struct OptionRow {
  char shortName;              // '\0': the long name only
  std::string_view longName;   // without its dashes
  std::string_view valueName;  // empty: a flag, which takes no value
  // One sentence without its full stop; --help adds the default and wraps it.
  std::string_view help;
  // The default as the command line spells it, read from a default
  // CliRequest (the engine's ConversionOptions): "crlf", "3", "off" for a
  // flag, empty for an empty text.
  std::string (*defaultText)();
  // Puts the option's value (empty for a flag) into the request, or gives
  // the reason of the usage error.
  std::optional<std::string> (*apply)(const std::string& value, CliRequest& request);
  // Given again, the option's texts are joined with a comma (a removal text
  // is a list); else the last one counts.
  bool joinsRepeats = false;
};

std::span<const OptionRow> OptionRows();

// "13" or "13+10".
std::string CodesText(DelimiterPair pair);

// The delimiter word for a pair where there is one ("tab"), else its codes.
std::string DelimiterSpelling(DelimiterPair pair);

// The word --encoding takes for it: "auto", "bytes", "utf-16le", "utf-16be".
std::string EncodingSpelling(SourceEncoding encoding);

// "auto" in any case: the delimiter is to be detected.
bool IsAuto(std::string_view text);

// "-f,--field-delimiter" as CLI11 takes names, or "--quiet".
std::string CliNames(const OptionRow& row);

}  // namespace vorbel::cli::detail
