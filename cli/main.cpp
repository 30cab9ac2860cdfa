/*
 * Runs vorbel-cli on the process's own streams and returns its exit status, with the stop handlers
 * installed before the run begins.
 */
#include <iostream>

#include "vorbel/cli/console_output.h"
#include "vorbel/cli/native_arguments.h"
#include "vorbel/cli/run_cli.h"
#include "vorbel/os/stop_signals.h"

int main(int argc, char** argv) {
  // Before anything else opens a file.
  vorbel::os::ReopenClosedStandardDescriptors();
  vorbel::os::InstallStopHandlers();
  int status = 0;
  {
    vorbel::cli::ProcessOutput output;
    status = vorbel::cli::RunCli(vorbel::cli::ProgramArguments(argc, argv), std::cin, output.out(),
                                 output.err(), vorbel::cli::ProcessTerminal());
  }
  // Follows the inner block, so both outputs are destroyed first.
  vorbel::os::EndAsStopRequested();
  return status;
}
