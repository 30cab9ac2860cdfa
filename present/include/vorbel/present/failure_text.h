// How a front end words a failed file operation of a run.
#pragma once

#include <string>
#include <string_view>

#include "vorbel/engine/sinks.h"

namespace vorbel::present {

// "Cannot write out.csv: No space left on device.", "Cannot create a new
// file in /data: Permission denied.": what was being done with which file
// (`name`, as the front end shows it), then the system's own text, ended by
// a full stop.
std::string FailureText(FileOperation operation, std::string_view name,
                        std::string_view systemText);

}  // namespace vorbel::present
