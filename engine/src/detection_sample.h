// Detection over bytes already read, for the run's and the preview's hints.
#pragma once

#include <string>
#include <string_view>

#include "vorbel/preview.h"

namespace vorbel::detail {

// The choices that read `bytes` (the first bytes of a source; `whole` when
// they are all of it) best.
Detection DetectSample(std::string_view bytes, bool whole);

// The sample as the scanner would see it, and the encoding found: by its
// mark (Auto then reads it), by its pattern of zero bytes for UTF-16
// without a mark, Auto for everything else.
std::string DecodeSample(std::string_view bytes, SourceEncoding& encoding);

// A delimiter as a user finds it: the list's item, or its code.
std::string DelimiterText(DelimiterPair pair, bool line);

}  // namespace vorbel::detail
