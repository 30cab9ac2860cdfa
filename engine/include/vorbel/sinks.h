// The two narrow interfaces through which a run talks to whoever drives it:
// the window, the command line, or a test.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorbel {

// Contract: the run reports 0 fields then 0 lines when the main pass starts.
// During the pass the figures are reported whenever they may have changed,
// at the latest before each YieldToWindow and before the pass ends, so a
// sink that only stores the numbers always ends with the final figures.
// YieldToWindow comes once per 512 source bytes of the main pass (never
// during the count of lines); a sink that repaints should throttle itself.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void ReportConvertedFields(std::int64_t count) = 0;
  virtual void ReportConvertedLines(std::int64_t count) = 0;
  virtual void YieldToWindow() = 0;
  // Source bytes consumed so far by the main pass, reported once per read.
  virtual void ReportBytesRead(std::uint64_t /*bytes*/) {}
  // Checked after each yield: true ends the main pass quietly as Stopped.
  virtual bool StopRequested() const { return false; }
};

// Every message of a run passes here, one box at a time; the run waits for
// each call to return.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Warn(std::string_view text) = 0;
  // True for Yes; Yes is the default answer.
  virtual bool AskYesNo(std::string_view question) = 0;
};

}  // namespace vorbel
