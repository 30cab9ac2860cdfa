#include "vorbel/cli/terminal_sinks.h"

#include <istream>
#include <ostream>
#include <string>

#include "vorbel/preview.h"

namespace vorbel::cli {
namespace {

#ifdef _WIN32
constexpr bool kDoubleBackslash = false;
#else
constexpr bool kDoubleBackslash = true;
#endif

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (code < 32 || code == 127) {
      constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[code >> 4];
      shown += kHex[code & 15];
    } else if (c == '\\' && kDoubleBackslash) {
      shown += "\\\\";
    } else {
      shown += c;
    }
  }
  return shown;
}

void StatusLine::Show(std::string_view text) {
  std::string line = "\r";
  line += text;
  if (text.size() < shown_) {
    // Blank out the tail of the longer text drawn before.
    line.append(shown_ - text.size(), ' ');
    line += '\r';
    line += text;
  }
  err_ << line << std::flush;
  shown_ = text.size();
}

void StatusLine::Clear() {
  if (shown_ == 0) return;
  // A terminal echoes Ctrl-C as "^C" where the line ends; it goes too.
  constexpr std::size_t kEchoedInterrupt = 2;
  err_ << '\r' << std::string(shown_ + kEchoedInterrupt, ' ') << '\r' << std::flush;
  shown_ = 0;
}

std::string ShownMessage(const RunMessage& message) {
  if (!message.platformFailure()) {
    // The hints at a better choice name the window's controls; here, the
    // options.
    if (message.text == kSeparatedHint) return "Is the source separated? Add -s (--separated).";
    constexpr std::string_view kButton = "'Find delimiters' proposes: ";
    if (const std::size_t at = message.text.find(kButton); at != std::string::npos) {
      return message.text.substr(0, at) +
             "--detect proposes: " + message.text.substr(at + kButton.size());
    }
    return message.text;
  }
  std::string name = message.fileName;
  if (name == "-") {
    name = message.file == MessageFile::Source ? "standard input" : "standard output";
  }
  return name + ": " + message.text;
}

void CliMessageSink::Warn(const RunMessage& message) {
  status_.Clear();
  err_ << "vorbel-cli: " << EscapeControls(ShownMessage(message)) << '\n' << std::flush;
}

std::optional<bool> ReadYesNoAnswer(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  std::string lower(line);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.empty() || lower == "y" || lower == "yes") return true;
  if (lower == "n" || lower == "no") return false;
  return std::nullopt;
}

bool CliMessageSink::AskYesNo(std::string_view text) {
  status_.Clear();
  const std::string question = EscapeControls(text);
  if (answering_.yes) return true;
  if (!answering_.stdinIsTerminal) {
    // The only question a run asks is whether to replace the destination.
    err_ << "vorbel-cli: " << question << " No, the file was kept; --yes replaces it.\n"
         << std::flush;
    return false;
  }
  for (;;) {
    err_ << question << " [Y/n] " << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      err_ << '\n' << std::flush;
      return false;
    }
    if (const auto answer = ReadYesNoAnswer(line)) return *answer;
  }
}

CliProgressSink::CliProgressSink(StatusLine* status, std::optional<std::uint64_t> sourceSize,
                                 std::chrono::milliseconds refreshInterval,
                                 const os::StopFlag* stop)
    : status_(status),
      sourceSize_(sourceSize),
      refreshInterval_(refreshInterval),
      lastShown_(std::chrono::steady_clock::now()),
      stop_(stop) {}

void CliProgressSink::YieldToWindow() {
  if (status_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastShown_ < refreshInterval_) return;
  lastShown_ = now;
  status_->Show(ProgressText());
}

std::string CliProgressSink::ProgressText() const {
  std::string text = "Read " + std::to_string(bytes_) + " bytes";
  if (sourceSize_ && *sourceSize_ > 0) {
    const std::uint64_t percent = bytes_ >= *sourceSize_ ? 100 : bytes_ * 100 / *sourceSize_;
    text += " (" + std::to_string(percent) + "%)";
  }
  text += "  Fields: " + std::to_string(fields_) + "  Lines: " + std::to_string(lines_);
  return text;
}

}  // namespace vorbel::cli
