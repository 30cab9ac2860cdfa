// The notices about a finished run that the first part of its source tells
// better than the pass could: the pass does not look at what its fields
// begin and end with, nor at where the zero bytes of a block stand.
#pragma once

#include <string_view>
#include <vector>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/sinks.h"
#include "vorbel/engine/source_text.h"

namespace vorbel::detail {

// As much of the source's text as the notices look at.
inline constexpr std::size_t kNoticeSampleBytes = kSampleBytes;

inline constexpr std::string_view kQuotedFieldsText =
    "Fields are in double quotes; are they quoted? Tick 'Fields may be in double quotes'.";

// `sample`: the first bytes of the text the pass read, as it read them
// (`whole` when they are all of it); `format`: how the source was read.
std::vector<RunMessage> SampleNotices(std::string_view sample, bool whole,
                                      const ConversionOptions& options, const SourceFormat& format);

}  // namespace vorbel::detail
