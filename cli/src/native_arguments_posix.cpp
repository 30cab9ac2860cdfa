/*
 * Passes on the arguments after the program's name as they are, and makes paths from their bytes
 * unchanged.
 */
#include "vorbel/cli/native_arguments.h"

namespace vorbel::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path PathFromArgument(std::string_view argument) {
  return std::filesystem::path(std::string(argument));
}

}  // namespace vorbel::cli
