#include <iostream>

#include "vorbel/cli/console_output.h"
#include "vorbel/cli/native_arguments.h"
#include "vorbel/cli/run_cli.h"

int main(int argc, char** argv) {
  vorbel::cli::ProcessOutput output;
  return vorbel::cli::RunCli(vorbel::cli::ProgramArguments(argc, argv), std::cin, output.out(),
                             output.err(), vorbel::cli::ProcessTerminal());
}
