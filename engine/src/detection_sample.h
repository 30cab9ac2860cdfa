// Detection over bytes already read, for the run's and the preview's hints.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vorbel/engine/preview.h"

namespace vorbel::detail {

// The choices that read `bytes` (the first bytes of a source; `whole` when
// they are all of it) best.
Detection DetectSample(std::string_view bytes, bool whole);

// The sample as the scanner would see it, and the encoding found: by its
// mark (Auto then reads it), by its pattern of zero bytes for UTF-16
// without a mark, Auto for everything else.
std::string DecodeSample(std::string_view bytes, SourceEncoding& encoding);

// A notice that points at the choice which would read the source, for a
// reading of `bytes` (its first bytes as the scanner sees them; `whole`
// when they are all of it) under `options` that leaves text after the last
// field delimiter of every line, or one field in every line. Nothing where
// no other choice reads it better.
std::optional<std::string> ChoiceHint(std::string_view bytes, bool whole,
                                      const ConversionOptions& options);

// A delimiter as a user finds it: the list's item, or its code.
std::string DelimiterText(DelimiterPair pair, bool line);

}  // namespace vorbel::detail
