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

#include "vorbel/sinks.h"

namespace vorbel::cli {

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

 private:
  std::istream& in_;
  std::ostream& err_;
  StatusLine& status_;
  Answering answering_;
};

// "y", "yes", or nothing (Yes is the default) give true; "n" or "no" false;
// anything else no answer. Case and surrounding blanks do not matter.
std::optional<bool> ReadYesNoAnswer(std::string_view line);

class CliProgressSink final : public ProgressSink {
 public:
  // Without a status line the sink only keeps the figures. `sourceSize`
  // gives the percentage, when known.
  CliProgressSink(StatusLine* status, std::optional<std::uint64_t> sourceSize,
                  std::chrono::milliseconds refreshInterval);

  void ReportConvertedFields(std::int64_t count) override { fields_ = count; }
  void ReportConvertedLines(std::int64_t count) override { lines_ = count; }
  void ReportBytesRead(std::uint64_t bytes) override { bytes_ = bytes; }
  void YieldToWindow() override;

  std::int64_t fields() const { return fields_; }
  std::int64_t lines() const { return lines_; }
  std::string ProgressText() const;

 private:
  StatusLine* status_;
  std::optional<std::uint64_t> sourceSize_;
  std::chrono::milliseconds refreshInterval_;
  std::chrono::steady_clock::time_point lastShown_;
  std::int64_t fields_ = 0;
  std::int64_t lines_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace vorbel::cli
