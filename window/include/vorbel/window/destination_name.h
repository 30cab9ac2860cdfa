// The destination the window proposes for a source, and when the
// destination box follows a new source.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorbel {

// The destination proposed for a source, in the source's folder: the file's
// name up to its last dot followed by "csv", or the name with ".csv" when it
// has no dot (a leading dot starts a name, it ends none). A source that is a
// CSV file already gets "NAME.converted.csv", never its own name. Both "/"
// and a backslash end a folder's name. Empty when the path names no file.
std::string ProposedDestinationName(std::string_view source);

// The destination box's new text when the source changes from `previous` to
// `next`: the name proposed for `next` while the box is empty or still holds
// the name proposed for `previous`. nullopt leaves the box alone: the user
// put a name of their own there (a single blank counts).
std::optional<std::string> FollowingDestination(std::string_view previous, std::string_view next,
                                                std::string_view destination);

}  // namespace vorbel
