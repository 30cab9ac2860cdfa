// The count of lines that lets "-1" name the last line before the main pass
// has seen it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/file_system.h"
#include "vorbel/engine/removal_rules.h"

namespace vorbel {

struct CountResult {
  std::int64_t lines = 0;
  std::uint64_t bytes = 0;  // of the source, each counted once
  std::string error;        // the operating system's description of a failed read
  bool stopped = false;     // ended early on a stop request; the figures mean nothing
  bool ok() const { return error.empty() && !stopped; }
};

// How the count is spread over threads. A file of known size that can be
// read at any offset, `smallest` bytes or more, is cut into chunks of
// chunkBytes (0: a few for each thread) counted on `threads` threads at once
// (0: one per usable processor, up to a few, and one thread on two or fewer,
// where the split measured no faster). A smaller file, a pipe, or a source
// without line delimiter is counted in one pass.
struct CountSpread {
  std::uint64_t chunkBytes = 0;
  unsigned threads = 0;
  std::uint64_t smallest = std::uint64_t{8} << 20;
};

// Counts the lines exactly as the main pass numbers them: every completed
// line, plus a line pending at the end that has completed fields. With
// separated fields the end completes any pending line, so that one counts
// whatever it holds. Builds no text; stops early only when `stopRequested`
// (asked on the caller's thread only, every 64 KiB or so) says so; leaves
// the source at its end, or anywhere when it was read at offsets. `source`
// is the text the main pass reads (a SourceText), so the count agrees with
// it.
CountResult CountLines(InputFile& source, const ConversionOptions& options,
                       const RemovalRules& rules, const CountSpread& spread = {},
                       const std::function<bool()>& stopRequested = {});

}  // namespace vorbel
