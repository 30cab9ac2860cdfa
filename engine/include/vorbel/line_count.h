// The count of lines that lets "-1" name the last line before the main pass
// has seen it.
#pragma once

#include <cstdint>
#include <string>

#include "vorbel/conversion_options.h"
#include "vorbel/file_system.h"
#include "vorbel/removal_rules.h"

namespace vorbel {

struct CountResult {
  std::int64_t lines = 0;
  std::string error;  // the operating system's description of a failed read
  bool ok() const { return error.empty(); }
};

// Counts the lines exactly as the main pass numbers them: every completed
// line, plus a line pending at the end whose CSV text would not be empty
// (two or more retained fields, or one that is non-empty or force-quoted).
// That is why the column rules and the quoting choice take part. With
// separated fields the end completes any pending line, so that one counts
// whatever it holds. Builds no
// text; never stops early; leaves the source at its end.
CountResult CountLines(InputFile& source, const ConversionOptions& options,
                       const RemovalRules& rules);

}  // namespace vorbel
