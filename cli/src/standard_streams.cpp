#include "vorbel/cli/standard_streams.h"

#include <cstdint>
#include <string_view>

#include "vorbel/os/file_identity.h"
#include "vorbel/os/standard_streams.h"

namespace vorbel::cli {
namespace {

constexpr std::string_view kReadTwice = "Standard input cannot be read twice.";

}  // namespace

bool IsStandardStream(const std::filesystem::path& name) { return name == "-"; }

bool StandardOutputIs(const std::filesystem::path& source) {
  const auto output = os::IdentityOf(os::StandardStream::Output);
  return output && os::IdentityOf(source) == output;
}

bool StandardInputIs(const std::filesystem::path& destination) {
  if (!os::IsPlainFile(os::StandardStream::Input)) return false;
  const auto input = os::IdentityOf(os::StandardStream::Input);
  return input && os::IdentityOf(destination) == input;
}

bool StandardOutputIsStandardInput() {
  // A terminal or a console is both ends of an interactive session, not one
  // file.
  if (!os::IsPlainFile(os::StandardStream::Input)) return false;
  const auto input = os::IdentityOf(os::StandardStream::Input);
  return input && os::IdentityOf(os::StandardStream::Output) == input;
}

FindResult StreamsFileSystem::FindFile(const std::filesystem::path& name) {
  if (ReadsStandardInput(name) || ReadsNamedStream(name)) return {FindState::Found, {}};
  if (streams_.destination && IsStandardStream(name)) return {FindState::NotAFile, {}};
  return files_.FindFile(name);
}

OpenResult<InputFile> StreamsFileSystem::OpenRead(const std::filesystem::path& name) {
  if (ReadsStandardInput(name)) {
    sourceOpened_ = true;
    return {StandardInput(stop_), {}};
  }
  if (streams_.source && IsStandardStream(name)) return {nullptr, std::string(kReadTwice)};
  if (ReadsNamedStream(name)) {
    sourceOpened_ = true;
    return OpenStream(name, stop_);
  }
  return files_.OpenRead(name);
}

OpenResult<OutputFile> StreamsFileSystem::CreateWrite(const std::filesystem::path& name,
                                                      std::uint32_t permissions) {
  if (streams_.destination && IsStandardStream(name)) return {StandardOutput(), {}};
  if (auto pipe = OpenPipeDestination(name, stop_)) return std::move(*pipe);
  return files_.CreateWrite(name, permissions);
}

}  // namespace vorbel::cli
