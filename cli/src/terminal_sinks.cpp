/*
 * Turns a run's messages, questions and progress into terminal text. Warnings and questions clear
 * the status line before they write, so they start on a clean row, and a later progress refresh
 * draws it again. Progress reports only store figures; drawing happens in YieldToWindow, held back
 * by the refresh interval. Message texts and questions go through EscapeControls before output,
 * while ShownMessage returns its text unescaped and leaves that to its callers.
 */
#include "vorbel/cli/terminal_sinks.h"

#include <cmath>
#include <istream>
#include <ostream>
#include <string>

#include "vorbel/cli/source_look.h"
#include "vorbel/engine/conversion_run.h"
#include "vorbel/engine/preview.h"
#include "vorbel/present/failure_text.h"
#include "vorbel/present/time_left.h"

namespace vorbel::cli {
namespace {

#ifdef _WIN32
// Paths keep their single backslashes here, at the price that a backslash followed by n looks like
// an escaped line feed.
constexpr bool kDoubleBackslash = false;
#else
// Doubling keeps a real backslash followed by n apart from an escaped line feed.
constexpr bool kDoubleBackslash = true;
#endif

}  // namespace

namespace {

// The length of the UTF-8 sequence at the front of `text` (2 to 4), or 0
// when it starts with no valid one.
std::size_t SequenceLength(std::string_view text) {
  // The caller must pass at least one byte; EscapeControls does, as it loops only while text is
  // left.
  const auto lead = static_cast<unsigned char>(text[0]);
  // Continuation bytes and 0xC0 or 0xC1 as a lead give 0. The test for 3 also catches 0xF5 and up,
  // which the next statement refuses.
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0                 ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 0;
  if (length == 0 || lead >= 0xF5 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  // Some leads narrow the range of the second byte: ED 9F BF is U+D7FF and passes, ED A0 80 would
  // be the surrogate U+D800 and does not.
  const auto second = static_cast<unsigned char>(text[1]);
  // Overlong forms, surrogates and code points past U+10FFFF are no text.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
    return 0;
  }
  return length;
}

void AppendHex(std::string& shown, unsigned char code) {
  constexpr char kHex[] = "0123456789abcdef";
  shown += "\\x";
  // High half first: 0x1B gives 1 and 11, shown as \x1b.
  shown += kHex[code >> 4];
  shown += kHex[code & 15];
}

}  // namespace

// The result holds no line break, so one message stays on one row unless the terminal wraps it.
// Each round takes one byte, or a whole valid sequence, off the front.
std::string EscapeControls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const char c = text[0];
    const auto code = static_cast<unsigned char>(c);
    std::size_t taken = 1;
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (code < 32 || code == 127) {
      AppendHex(shown, code);
    } else if (c == '\\' && kDoubleBackslash) {
      shown += "\\\\";
    } else if (code < 0x80) {
      shown += c;
    } else if (const std::size_t length = SequenceLength(text); length > 0) {
      // A C1 control written as UTF-8 (U+0080 to U+009F) is escaped byte by
      // byte; any other character passes whole.
      if (code == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
        AppendHex(shown, code);
        AppendHex(shown, static_cast<unsigned char>(text[1]));
      } else {
        shown.append(text.substr(0, length));
      }
      taken = length;
    } else if (code < 0xA0) {
      // A C1 control byte on its own, as an 8-bit terminal would take it.
      AppendHex(shown, code);
    } else {
      // Such a byte, for example a lone 0xE9 from a code page, passes unchanged, so the result
      // need not be valid UTF-8. Only this byte is taken; the ones behind it are judged anew.
      shown += c;
    }
    text.remove_prefix(taken);
  }
  return shown;
}

// Lengths are counted in bytes, which equals columns for the plain ASCII of ProgressText. The text
// has to fit one row, since a carriage return does not go back over a wrapped one.
void StatusLine::Show(std::string_view text) {
  std::string line = "\r";
  line += text;
  // When "1 min 0 s left" becomes "59 s left", five blanks cover the old tail.
  if (text.size() < shown_) {
    // Blank out the tail of the longer text drawn before.
    line.append(shown_ - text.size(), ' ');
    line += '\r';
    // Drawn again so that the cursor rests right behind the text, where Clear counts on finding an
    // echoed "^C".
    line += text;
  }
  err_ << line << std::flush;
  shown_ = text.size();
}

void StatusLine::Clear() {
  // With nothing drawn, no blanks or carriage returns are written, so callers may clear before
  // every message.
  if (shown_ == 0) return;
  // A terminal echoes Ctrl-C as "^C" where the line ends; it goes too.
  constexpr std::size_t kEchoedInterrupt = 2;
  err_ << '\r' << std::string(shown_ + kEchoedInterrupt, ' ') << '\r' << std::flush;
  shown_ = 0;
}

// A platform failure is led by the name of the file it struck; other messages keep their own text
// unless a case below words them in terms of options.
std::string ShownMessage(const RunMessage& message) {
  if (!message.platformFailure()) {
    // The hints at a better choice name the window's controls; here, the
    // options.
    switch (message.kind()) {
      case NoticeKind::SeparatedHint:
        return "Is the source separated? Add -s (--separated).";
      case NoticeKind::QuotedFieldsUnquoted:
        return "Fields are in double quotes; are they quoted? Add -Q (--quoted).";
      case NoticeKind::Utf16WithoutMark: {
        // Anything but a proposed little-endian reading, a missing proposal included, is named as
        // big-endian.
        const bool little =
            message.notice.proposed && message.notice.proposed->encoding == SourceEncoding::Utf16Le;
        const SourceEncoding found = little ? SourceEncoding::Utf16Le : SourceEncoding::Utf16Be;
        return "The source looks like " + std::string(EncodingTitle(found)) +
               " text without a byte order mark; it was read as bytes. Add --encoding " +
               std::string(EncodingName(found)) + ".";
      }
      case NoticeKind::Utf8WithoutMark:
        return "The source is UTF-8 without a byte order mark; a spreadsheet shows its letters "
               "right only with the UTF-8 mark. Add --bom.";
      case NoticeKind::ChoiceProposal:
        // Without a proposal there are no options to print, and the message's own text is used.
        if (!message.notice.proposed) break;
        return std::string(message.notice.oneFieldPerLine ? "Every line holds one field. " : "") +
               "--detect proposes: " + ProposalOptions(*message.notice.proposed) + ".";
      default:
        break;
    }
    return message.text;
  }
  std::string name = message.fileName;
  if (name == "-") {
    name = message.file == MessageFile::Source ? "standard input" : "standard output";
  }
  // The destination itself was never reached: its folder is at fault.
  if (message.operation == FileOperation::CreateInFolder) {
    return present::FailureText(message.operation, name, message.text);
  }
  return name + ": " + message.text;
}

void CliMessageSink::Warn(const RunMessage& message) {
  warnings_ += 1;
  if (message.kind() == NoticeKind::NothingConverted) nothingConverted_ = true;
  status_.Clear();
  // A stop is known by its text alone, so whoever reports one must use kStopped itself; other
  // wording would print as an ordinary warning.
  if (message.text == kStopped) {
    interruptionShown_ = true;
    err_ << "vorbel-cli: Interrupted.\n";
  } else {
    err_ << "vorbel-cli: " << EscapeControls(ShownMessage(message)) << '\n';
  }
  // What became of the destination, on a line of its own.
  if (!message.ending.empty()) err_ << "vorbel-cli: " << EscapeControls(message.ending) << '\n';
  err_ << std::flush;
}

std::optional<bool> ReadYesNoAnswer(std::string_view line) {
  // The carriage return counts as blank because getline leaves it on a line that ends in CR LF.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  std::string lower(line);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Enter alone means yes, the capital letter of the [Y/n] prompt. " YES\r" is trimmed and lowered
  // to "yes" and counts too.
  if (lower.empty() || lower == "y" || lower == "yes") return true;
  if (lower == "n" || lower == "no") return false;
  // Neither yes nor no: AskYesNo puts the question again.
  return std::nullopt;
}

bool CliMessageSink::AskYesNo(std::string_view text) {
  status_.Clear();
  const std::string question = EscapeControls(text);
  // Tested before the terminal, so a yes given beforehand also holds where nobody can be asked.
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
    // End of input counts as no. Asking again would loop forever, as each further read fails too.
    if (!std::getline(in_, line)) {
      err_ << '\n' << std::flush;
      return false;
    }
    if (const auto answer = ReadYesNoAnswer(line)) return *answer;
  }
}

// The clock starts at construction, so the first status line appears after one full interval and a
// shorter run draws none. A null status turns drawing off.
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

// Takes the total so far, not an increase. The first call also sets the time and byte count from
// which the pace is measured.
void CliProgressSink::ReportBytesRead(std::uint64_t bytes) {
  bytes_ = bytes;
  if (!firstRead_) {
    firstRead_ = std::chrono::steady_clock::now();
    firstBytes_ = bytes;
  }
}

// Returns an empty text when no pace can be told yet.
std::string TimeLeftText(std::chrono::milliseconds elapsed, std::uint64_t done,
                         std::uint64_t total) {
  const auto pace = present::TimeLeft(elapsed, done, total);
  if (!pace) return {};
  // Rounds to the nearest second before the unit is chosen: 59,500 ms becomes 60 and reads "1 min
  // 0 s left".
  const auto left = static_cast<std::uint64_t>((pace->count() + 500) / 1000);
  if (left < 60) return std::to_string(left) + " s left";
  if (left < 3600) {
    return std::to_string(left / 60) + " min " + std::to_string(left % 60) + " s left";
  }
  // Seconds are dropped from an hour up: 3725 s gives 1 h and 62 % 60 = 2 min.
  return std::to_string(left / 3600) + " h " + std::to_string(left / 60 % 60) + " min left";
}

std::string CliProgressSink::ProgressText(std::chrono::steady_clock::time_point now) const {
  std::string text = "Read " + std::to_string(bytes_) + " bytes";
  if (sourceSize_ && *sourceSize_ > 0) {
    // Rounds down, so 999 of 1000 bytes is 99%. A source that grew while being read stays at 100.
    const std::uint64_t percent = bytes_ >= *sourceSize_ ? 100 : bytes_ * 100 / *sourceSize_;
    text += " (" + std::to_string(percent) + "%)";
  }
  text += "  Fields: " + std::to_string(fields_) + "  Lines: " + std::to_string(lines_);
  // The size must exceed the first read, or the unsigned subtraction below would wrap; a source
  // read in one go gets no estimate. With 1000 bytes, 200 in the first read and 600 by now, the
  // pace is 400 done of 800.
  if (sourceSize_ && firstRead_ && *sourceSize_ > firstBytes_) {
    // The pace since the first read, past what that read brought.
    const std::string left =
        TimeLeftText(std::chrono::duration_cast<std::chrono::milliseconds>(now - *firstRead_),
                     bytes_ - firstBytes_, *sourceSize_ - firstBytes_);
    if (!left.empty()) text += "  " + left;
  }
  return text;
}

}  // namespace vorbel::cli
