#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "vorbel/os/stop_signals.h"

namespace vorbel::os {
namespace {

StopFlag stopFlag{0};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void SetAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question waiting for its answer gives up (as No), while
  // the file layer retries its own interrupted calls.
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

extern "C" void OnStopSignal(int signal) {
  const int savedErrno = errno;
  if (stopFlag.exchange(signal) != 0) {
    // The second request: the cleanup is not waited for. The signal stays
    // blocked until this handler returns, and then it ends the process.
    SetAction(signal, SIG_DFL);
    raise(signal);
  }
  errno = savedErrno;
}

}  // namespace

void ReopenClosedStandardDescriptors() {
#ifdef O_PATH
  // A descriptor for the path only: it holds the number, and every read or
  // write through it still fails with EBADF as on the closed one, so "-"
  // and --help report it instead of passing the data to the null device.
  constexpr int kReading = O_PATH;
  constexpr int kWriting = O_PATH;
#else
  constexpr int kReading = O_RDONLY;
  constexpr int kWriting = O_WRONLY;
#endif
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Every lower descriptor is open, so the null device gets this one.
    const int opened = open("/dev/null", fd == 0 ? kReading : kWriting);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void InstallStopHandlers() {
  for (const int signal : kStopSignals) SetAction(signal, OnStopSignal);
  SetAction(SIGPIPE, SIG_IGN);
  SetAction(SIGXFSZ, SIG_IGN);
}

void EndAsStopRequested() {
  const int signal = stopFlag.load();
  if (signal == 0) return;
  SetAction(signal, SIG_DFL);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal);
  sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  raise(signal);
  // Not reached while the default action of the signal ends the process.
  _exit(128 + signal);
}

const StopFlag& ProcessStopFlag() { return stopFlag; }

void ForgetStopRequest() { stopFlag.store(0); }

}  // namespace vorbel::os
