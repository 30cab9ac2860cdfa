// Sentences of the preview's status lines that take more than a format.
#pragma once

#include <cstdint>
#include <string>

#include "vorbel/engine/removal_rules.h"

namespace vorbel {

// The columns among the first `columns` that the rules leave out, named as
// the removed lines are counted: "Column 2 is left out by the removal
// texts.", "Columns 1, 3 and 5 to 9 are left out by the removal texts.".
// Empty when none of them is.
std::string RemovedColumnsText(const RemovalRules& rules, std::int64_t columns);

}  // namespace vorbel
