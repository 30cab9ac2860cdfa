/*
 * Maps the standard streams to their POSIX descriptors and asks the system what such a descriptor
 * is connected to; a query that fails, as on a closed descriptor, answers no.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "vorbel/os/standard_streams.h"

namespace vorbel::os {

int StandardDescriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return STDIN_FILENO;
    case StandardStream::Output:
      return STDOUT_FILENO;
    case StandardStream::Error:
      break;
  }
  return STDERR_FILENO;
}

bool IsConsole(StandardStream stream) { return ::isatty(StandardDescriptor(stream)) != 0; }

bool IsPlainFile(StandardStream stream) {
  struct stat info {};
  return ::fstat(StandardDescriptor(stream), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace vorbel::os
