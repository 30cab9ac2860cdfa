// vorbel-cli as a function over streams, so tests can run it in-process with
// a terminal of their own making.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "vorbel/os/stop_signals.h"

namespace vorbel::cli {

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitStopped = 1;
inline constexpr int kExitAborted = 2;
// With --strict: converted to the end, but a notice was shown.
inline constexpr int kExitNotice = 3;
// Converted to the end, but the source held no field delimiter: no line.
inline constexpr int kExitNothingConverted = 4;
inline constexpr int kExitUsage = 64;

struct Terminal {
  bool stdinIsTerminal = false;
  bool stderrIsTerminal = false;
  // How often the live progress line may be redrawn.
  std::chrono::milliseconds refreshInterval{250};
  // Raised when the run is to stop; none: it never is.
  const os::StopFlag* stop = nullptr;
};

// Whether this process's standard input and standard error are terminals,
// and the process's stop flag.
Terminal ProcessTerminal();

// Runs vorbel-cli on `args` (without the program name) and returns its exit
// status. Only the help text, the version line, the preview's table and the
// detected options go to `out`; every other line goes to `err`; the answer
// to the replacement question is read from `in` when stdin is a terminal. A
// run stopped by the stop flag says "Interrupted."; ending the process as
// the signal would is the caller's.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, const Terminal& terminal);

}  // namespace vorbel::cli
