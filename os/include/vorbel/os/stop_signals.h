// How the operating system asks the program to stop, and the standard
// descriptors it makes sure of before it opens anything.
//
// A stop request (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break and
// closing the console) only raises a flag: the run sees it after the block it
// is converting, keeps whole lines, closes both files and returns. Then the
// program ends the way that signal would have ended it, so a shell or make
// sees the interruption. A second request while that cleanup runs ends the
// process at once.
#pragma once

#include <atomic>

namespace vorbel::os {

// 0, or the signal (on Windows the console event plus one) that asked to stop.
using StopFlag = std::atomic<int>;
static_assert(StopFlag::is_always_lock_free, "set from a signal handler");

// Takes the number of each of the descriptors 0, 1 and 2 that is closed, so
// a file opened later never gets it: a destination on descriptor 2 would
// receive the warnings. Where the system can, reading and writing it still
// fail as on a closed descriptor.
void ReopenClosedStandardDescriptors();

// Installs the handlers that set the process's stop flag. SIGPIPE and SIGXFSZ
// are ignored, so a write to a pipe without a reader or beyond the file size
// limit fails like any other write.
void InstallStopHandlers();

// The flag the handlers set.
const StopFlag& ProcessStopFlag();

// Ends the process as the stop request would have ended it; returns only when
// no request came.
void EndAsStopRequested();

// A request that came after the run was complete stopped nothing: the
// program ends as a success, not by the signal.
void ForgetStopRequest();

}  // namespace vorbel::os
