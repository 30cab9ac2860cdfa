// Arguments and file names as the operating system really holds them. On
// Windows argv is in the ANSI code page and loses characters, so the
// arguments are taken from the wide command line and carried as UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorbel::cli {

// The program's arguments without the program name, as UTF-8 on Windows and
// as the bytes given elsewhere.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The file an argument names: UTF-8 to the wide name on Windows, the bytes
// as they are elsewhere.
std::filesystem::path PathFromArgument(std::string_view argument);

}  // namespace vorbel::cli
