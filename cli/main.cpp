#include <iostream>

#include "vorbel/cli/native_arguments.h"
#include "vorbel/cli/run_cli.h"

int main(int argc, char** argv) {
  return vorbel::cli::RunCli(vorbel::cli::ProgramArguments(argc, argv), std::cin, std::cout,
                             std::cerr, vorbel::cli::ProcessTerminal());
}
