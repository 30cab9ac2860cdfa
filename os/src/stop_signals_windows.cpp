#include "vorbel/os/stop_signals.h"
#include "vorbel/os/windows_api.h"

namespace vorbel::os {
namespace {

StopFlag stopFlag{0};

// What a console program ended by Ctrl-C reports to its caller.
constexpr UINT kInterruptedStatus = 0xC000013A;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  if (stopFlag.exchange(static_cast<int>(event) + 1) != 0) ::ExitProcess(kInterruptedStatus);
  // The system ends the process as soon as a close handler returns; waiting
  // here gives the run its cleanup, after which the main thread ends the
  // process itself (or the system does, after its grace time).
  if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// Windows hands out no handle by the number of a closed standard one, so no
// file can take its place.
void ReopenClosedStandardDescriptors() {}

void InstallStopHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void EndAsStopRequested() {
  if (stopFlag.load() != 0) ::ExitProcess(kInterruptedStatus);
}

const StopFlag& ProcessStopFlag() { return stopFlag; }

void ForgetStopRequest() { stopFlag.store(0); }

}  // namespace vorbel::os
