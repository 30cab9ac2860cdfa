/*
 * Splits the process's wide command line into UTF-8 arguments, and makes paths from such arguments
 * by reading them as UTF-8 again.
 */
#include <windows.h>
// shellapi.h builds on what windows.h declares.
#include <shellapi.h>

#include "vorbel/cli/native_arguments.h"
#include "vorbel/os/text.h"

namespace vorbel::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(os::Utf8FromWide(wide[i]));
  // CommandLineToArgvW leaves its array to the caller, who frees it with LocalFree.
  LocalFree(wide);
  return args;
}

std::filesystem::path PathFromArgument(std::string_view argument) {
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

}  // namespace vorbel::cli
