#include "vorbel/cli/console_output.h"

#include <iostream>
#include <memory>
#include <ostream>
#include <utility>

#ifdef _WIN32
#include <algorithm>

#include "vorbel/windows_api.h"
#endif

namespace vorbel::cli {

struct ProcessOutput::Console {
  explicit Console(std::unique_ptr<std::streambuf> owned)
      : buffer(std::move(owned)), stream(buffer.get()) {}
  std::unique_ptr<std::streambuf> buffer;
  std::ostream stream;
};

#ifdef _WIN32

namespace {

// The length of the front of `bytes` that ends with a whole UTF-8 sequence.
std::size_t WholeSequences(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(bytes[size - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

std::wstring WideFromUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
  return wide;
}

void WriteToConsole(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    // Older consoles refuse very long writes; keep a surrogate pair together.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
    if (chunk < text.size() && IS_HIGH_SURROGATE(text[chunk - 1])) chunk -= 1;
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace

bool IsConsole(unsigned long standardHandle) {
  const HANDLE handle = GetStdHandle(standardHandle);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

WideTextBuffer::~WideTextBuffer() { Pass(true); }

WideTextBuffer::int_type WideTextBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (pending_.size() >= 4096) Pass(false);
  return c;
}

std::streamsize WideTextBuffer::xsputn(const char* bytes, std::streamsize count) {
  pending_.append(bytes, static_cast<std::size_t>(count));
  if (pending_.size() >= 4096) Pass(false);
  return count;
}

int WideTextBuffer::sync() {
  Pass(false);
  return 0;
}

void WideTextBuffer::Pass(bool all) {
  const std::size_t whole = all ? pending_.size() : WholeSequences(pending_);
  if (whole == 0) return;
  const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, whole));
  pending_.erase(0, whole);
  write_(wide);
}

ProcessOutput::ProcessOutput() {
  const auto console = [](DWORD standardHandle) -> std::unique_ptr<Console> {
    if (!IsConsole(standardHandle)) return nullptr;
    const HANDLE handle = GetStdHandle(standardHandle);
    return std::make_unique<Console>(std::make_unique<WideTextBuffer>(
        [handle](std::wstring_view text) { WriteToConsole(handle, text); }));
  };
  out_ = console(STD_OUTPUT_HANDLE);
  err_ = console(STD_ERROR_HANDLE);
}

#else

ProcessOutput::ProcessOutput() = default;

#endif

ProcessOutput::~ProcessOutput() {
  if (out_) out_->stream.flush();
  if (err_) err_->stream.flush();
}

std::ostream& ProcessOutput::out() { return out_ ? out_->stream : std::cout; }

std::ostream& ProcessOutput::err() { return err_ ? err_->stream : std::cerr; }

}  // namespace vorbel::cli
