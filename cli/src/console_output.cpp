/*
 * Gives the program its output and error streams. On Windows, a stream that is a console gets a
 * buffer that collects UTF-8 bytes, turns them into wide text and writes that to the console. In
 * other cases std::cout and std::cerr serve. Text moves on at a flush, once 4096 bytes are
 * pending, or when the buffer is destroyed.
 */
#include "vorbel/cli/console_output.h"

#include <iostream>
#include <memory>
#include <ostream>
#include <utility>

#ifdef _WIN32
#include "vorbel/os/standard_streams.h"
#include "vorbel/os/text.h"
#endif

namespace vorbel::cli {

struct ProcessOutput::Console {
  explicit Console(std::unique_ptr<std::streambuf> owned)
      : buffer(std::move(owned)), stream(buffer.get()) {}
  // Declared before stream: members are built in this order and destroyed in reverse, so the
  // stream's buffer outlives it.
  std::unique_ptr<std::streambuf> buffer;
  std::ostream stream;
};

#ifdef _WIN32

namespace {

// The length of the front of `bytes` that ends with a whole UTF-8 sequence.
std::size_t WholeSequences(std::string_view bytes) {
  const std::size_t size = bytes.size();
  // Looks back for the last lead byte, at most four bytes, the longest UTF-8 sequence. An end of
  // E2 82 stops at back 2 with length 3, so both bytes wait; E2 82 AC stops at back 3 and passes
  // whole.
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(bytes[size - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

}  // namespace

// Takes an unfinished sequence too, since no more bytes can come to complete it.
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
  const std::wstring wide = os::WideFromUtf8(std::string_view(pending_).substr(0, whole));
  pending_.erase(0, whole);
  write_(wide);
}

ProcessOutput::ProcessOutput() {
  const auto console = [](os::StandardStream stream) -> std::unique_ptr<Console> {
    if (!os::IsConsole(stream)) return nullptr;
    return std::make_unique<Console>(std::make_unique<WideTextBuffer>(
        [stream](std::wstring_view text) { os::WriteToConsole(stream, text); }));
  };
  out_ = console(os::StandardStream::Output);
  err_ = console(os::StandardStream::Error);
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
