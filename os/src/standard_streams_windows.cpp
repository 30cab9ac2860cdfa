/*
 * Looks up a standard stream's handle through one function, which the console test, the disk file
 * test and the console writer each call afresh, keeping no handle between calls.
 */
#include <algorithm>

#include "vorbel/os/standard_streams.h"
#include "vorbel/os/windows_api.h"

namespace vorbel::os {

void* StandardHandle(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error:
      break;
  }
  return ::GetStdHandle(STD_ERROR_HANDLE);
}

// _isatty says yes for NUL too, which is no one to ask or draw for.
bool IsConsole(StandardStream stream) {
  const HANDLE handle = StandardHandle(stream);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

bool IsPlainFile(StandardStream stream) {
  return ::GetFileType(StandardHandle(stream)) == FILE_TYPE_DISK;
}

void WriteToConsole(StandardStream stream, std::wstring_view text) {
  const HANDLE console = StandardHandle(stream);
  while (!text.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
    // If unit 8192 is a high surrogate and more text follows, 8191 units go out and the pair opens
    // the next piece.
    if (chunk < text.size() && IS_HIGH_SURROGATE(text[chunk - 1])) chunk -= 1;
    DWORD written = 0;
    // Zero units written counts as a refusal too, since the loop would otherwise never end.
    if (!::WriteConsoleW(console, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace vorbel::os
