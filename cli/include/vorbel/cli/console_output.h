// Standard output and standard error as vorbel-cli writes to them. Its
// texts are UTF-8; a Windows console would show them in its own code page
// and garble every letter beyond ASCII, so a console gets them through its
// wide-character API instead. A file or a pipe gets the bytes as they are.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace vorbel::cli {

class ProcessOutput {
 public:
  ProcessOutput();
  ~ProcessOutput();
  ProcessOutput(const ProcessOutput&) = delete;
  ProcessOutput& operator=(const ProcessOutput&) = delete;

  std::ostream& out();
  std::ostream& err();

 private:
  struct Console;
  std::unique_ptr<Console> out_;
  std::unique_ptr<Console> err_;
};

#ifdef _WIN32

// Hands the UTF-8 bytes written to it to `write` as wide text, whole
// characters only: a sequence cut between two writes waits for its rest.
// Bytes that are no UTF-8 come out as U+FFFD.
class WideTextBuffer final : public std::streambuf {
 public:
  using WideWriter = std::function<void(std::wstring_view)>;
  explicit WideTextBuffer(WideWriter write) : write_(std::move(write)) {}
  ~WideTextBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  void Pass(bool all);

  WideWriter write_;
  std::string pending_;
};

#endif

}  // namespace vorbel::cli
