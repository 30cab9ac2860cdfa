// The run's two sinks for a terminal session: warnings and the replacement
// question on standard error, and a progress line that redraws itself there.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "vorbel/engine/sinks.h"
#include "vorbel/os/stop_signals.h"

namespace vorbel::cli {

// A text as the terminal may show it: control codes (below 32, 127, and the
// C1 controls 128 to 159, as single bytes or as UTF-8 U+0080 to U+009F) as
// \n, \r, \t or \xHH, so a file name cannot split a message or send the
// terminal a command. Elsewhere than on Windows a backslash is doubled, so
// the shown text reads back unambiguously; there it separates the folders
// of every path and is never part of a name.
std::string EscapeControls(std::string_view text);

// A message as vorbel-cli words it: a failure of the platform in the GNU
// way, the file first ("out.csv: No space left on device"), so the name says
// whether reading the source or writing the destination failed; "-" is
// "standard input" or "standard output". Other messages keep their text.
std::string ShownMessage(const RunMessage& message);

// One line of standard error that is redrawn in place; whatever else is
// written there must clear it first.
class StatusLine {
 public:
  explicit StatusLine(std::ostream& err) : err_(err) {}
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  void Show(std::string_view text);
  void Clear();

 private:
  std::ostream& err_;
  std::size_t shown_ = 0;
};

class CliMessageSink final : public MessageSink {
 public:
  struct Answering {
    bool yes = false;              // --yes: replace without asking
    bool stdinIsTerminal = false;  // only a terminal is asked
  };

  CliMessageSink(std::istream& in, std::ostream& err, StatusLine& status, Answering answering)
      : in_(in), err_(err), status_(status), answering_(answering) {}

  void Warn(const RunMessage& message) override;
  bool AskYesNo(std::string_view question) override;
  // The messages shown so far.
  int warnings() const { return warnings_; }
  // One of them said that nothing was converted.
  bool nothingConverted() const { return nothingConverted_; }
  // True once the run said that it stopped on request, which is a signal's
  // on a command line: shown as "Interrupted.".
  bool interruptionShown() const { return interruptionShown_; }

 private:
  std::istream& in_;
  std::ostream& err_;
  StatusLine& status_;
  Answering answering_;
  int warnings_ = 0;
  bool nothingConverted_ = false;
  bool interruptionShown_ = false;
};

// "y", "yes", or nothing (Yes is the default) give true; "n" or "no" false;
// anything else no answer. Case and surrounding blanks do not matter.
std::optional<bool> ReadYesNoAnswer(std::string_view line);

// "12 s left", "3 min 5 s left", "2 h 10 min left" for a read that took
// `elapsed` for `done` of `total` bytes at an even pace; empty before a few
// seconds have shown the pace, or when nothing is left to tell.
std::string TimeLeftText(std::chrono::milliseconds elapsed, std::uint64_t done,
                         std::uint64_t total);

class CliProgressSink final : public ProgressSink {
 public:
  // Without a status line the sink only keeps the figures. `sourceSize`
  // gives the percentage, when known. A raised `stop` ends the main pass.
  CliProgressSink(StatusLine* status, std::optional<std::uint64_t> sourceSize,
                  std::chrono::milliseconds refreshInterval, const os::StopFlag* stop = nullptr);

  void ReportConvertedFields(std::int64_t count) override { fields_ = count; }
  void ReportConvertedLines(std::int64_t count) override { lines_ = count; }
  void ReportBytesRead(std::uint64_t bytes) override;
  void YieldToWindow() override;
  bool StopRequested() const override { return stop_ != nullptr && stop_->load() != 0; }

  std::int64_t fields() const { return fields_; }
  std::int64_t lines() const { return lines_; }
  // `now`: for the time left, measured from the first read of the pass.
  std::string ProgressText(
      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const;

 private:
  StatusLine* status_;
  std::optional<std::uint64_t> sourceSize_;
  std::chrono::milliseconds refreshInterval_;
  std::chrono::steady_clock::time_point lastShown_;
  const os::StopFlag* stop_;
  std::int64_t fields_ = 0;
  std::int64_t lines_ = 0;
  std::uint64_t bytes_ = 0;
  std::optional<std::chrono::steady_clock::time_point> firstRead_;
  std::uint64_t firstBytes_ = 0;  // read by then
};

}  // namespace vorbel::cli
