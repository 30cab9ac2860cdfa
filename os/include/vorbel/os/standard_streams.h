// What the standard streams are connected to, and the console they may be.
#pragma once

#ifdef _WIN32
#include <string_view>
#endif

namespace vorbel::os {

enum class StandardStream { Input, Output, Error };

// A terminal or a console, where someone can answer and watch: not a file,
// a pipe or the null device.
bool IsConsole(StandardStream stream);
// A plain file on a disk: not a terminal, a pipe or a device.
bool IsPlainFile(StandardStream stream);

#ifdef _WIN32
// GetStdHandle's handle for the stream.
void* StandardHandle(StandardStream stream);
// Wide text to a console, which would show bytes in its own code page: in
// pieces that older consoles take, a surrogate pair kept whole. Stops at
// the first write the console refuses.
void WriteToConsole(StandardStream stream, std::wstring_view text);
#else
int StandardDescriptor(StandardStream stream);
#endif

}  // namespace vorbel::os
