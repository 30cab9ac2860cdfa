// The standard streams as the run's files, on Windows.
#include <algorithm>
#include <cstdint>

#include "vorbel/cli/standard_streams.h"
#include "vorbel/os/error_text.h"
#include "vorbel/os/windows_api.h"

namespace vorbel::cli {
namespace {

class StandardInputFile final : public InputFile {
 public:
  explicit StandardInputFile(const os::StopFlag* /*stop*/) {}
  IoResult Read(char* buffer, std::size_t size) override {
    const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    std::size_t got = 0;
    while (got < size) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1 << 20));
      if (!::ReadFile(handle, buffer + got, want, &n, nullptr)) {
        const DWORD error = ::GetLastError();
        // The writing end of a pipe closed: the end of the input.
        if (error == ERROR_BROKEN_PIPE) break;
        return {got, os::ErrorText(error)};
      }
      if (n == 0) break;
      got += n;
    }
    return {got, std::nullopt};
  }
};

class StandardOutputFile final : public OutputFile {
 public:
  IoResult Write(const char* data, std::size_t size) override {
    const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t done = 0;
    while (done < size) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 20));
      if (!::WriteFile(handle, data + done, want, &n, nullptr)) {
        return {done, os::ErrorText(::GetLastError())};
      }
      done += n;
    }
    return {done, std::nullopt};
  }
  // What went out through a pipe or to a console cannot be taken back.
  std::optional<std::string> Truncate(std::uint64_t /*size*/) override {
    return os::ErrorText(ERROR_NOT_SUPPORTED);
  }
  std::optional<std::string> Close() override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<InputFile> StandardInput(const os::StopFlag* stop) {
  return std::make_unique<StandardInputFile>(stop);
}

// Windows' pipes and devices are no sources to name.
bool IsStreamSource(const std::filesystem::path& /*name*/) { return false; }

OpenResult<InputFile> OpenStream(const std::filesystem::path& /*name*/,
                                 const os::StopFlag* /*stop*/) {
  return {nullptr, os::ErrorText(ERROR_NOT_SUPPORTED)};
}

std::unique_ptr<OutputFile> StandardOutput() { return std::make_unique<StandardOutputFile>(); }

// A named pipe is opened as a device is, by the file layer.
std::optional<OpenResult<OutputFile>> OpenPipeDestination(const std::filesystem::path& /*name*/,
                                                          const os::StopFlag* /*stop*/) {
  return std::nullopt;
}

}  // namespace vorbel::cli
