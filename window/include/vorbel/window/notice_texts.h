// How the window words the engine's notices and hints: from their kind and
// the choices they propose, naming the window's own boxes, buttons and
// list items. The command line words the same results its own way.
#pragma once

#include <string>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/sinks.h"

namespace vorbel {

// The reading choices as the window's lists name them: "field delimiter TAB
// (9), line delimiter LF (10), fields separated"; codes the lists lack as
// their "Other code" item shows them.
std::string ProposalText(const ConversionOptions& proposed);

// The text of a message that is no failure of the platform: a notice or a
// hint worded by its kind, any other message as the engine gave it.
std::string WindowNoticeText(const RunMessage& message);

}  // namespace vorbel
