// The two narrow interfaces through which a run talks to whoever drives it:
// the window, the command line, or a test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "vorbel/engine/run_notice.h"

namespace vorbel {

struct SourceFormat;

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
  // Now and then during the count of lines, on the run's thread, before
  // StopRequested is asked: the count shows no figures, but a window must
  // stay live (repainting, a click on Stop) while it goes on.
  virtual void YieldDuringCount() {}
  // How the source is read, once before the main pass starts.
  virtual void ReportSourceFormat(const SourceFormat& /*format*/) {}
};

// Which of the run's two files a failure of the platform concerns.
enum class MessageFile : std::uint8_t { None, Source, Destination };

// What the run was doing with that file when the platform refused.
enum class FileOperation : std::uint8_t {
  None,
  Search,      // the test whether a file of that name exists
  Open,        // opening the source for reading
  Read,        // reading the source
  CheckWrite,  // the test whether the user may write (so replace) the destination
  Delete,      // deleting the destination that is replaced
  Create,      // creating the destination, or the new file beside it that becomes the destination
  CreateInFolder,  // creating that new file failed for its folder, which `fileName` names
  Write,           // writing the destination
  Close,           // closing the destination, which may report a late failure
  Replace,         // giving the finished new file the destination's name
};

// One message of a run. `text` is exactly what the window shows; the other
// members let a front end word a failure of the platform its own way, such
// as "vorbel-cli: out.csv: No space left on device".
struct RunMessage {
  // A plain message: a fixed text, or one with a name joined in.
  RunMessage(const char* plain) : text(plain) {}
  RunMessage(std::string_view plain) : text(plain) {}
  RunMessage(std::string plain) : text(std::move(plain)) {}

  // The platform's own description of a failed operation on one file.
  static RunMessage PlatformFailure(std::string description, MessageFile file, std::string fileName,
                                    FileOperation operation) {
    RunMessage message(std::move(description));
    message.file = file;
    message.fileName = std::move(fileName);
    message.operation = operation;
    return message;
  }

  // A notice or a hint: `text` is the window's wording, `notice` what a
  // front end words its own way.
  static RunMessage Noticed(std::string text, Notice notice) {
    RunMessage message(std::move(text));
    message.notice = std::move(notice);
    return message;
  }

  bool platformFailure() const { return file != MessageFile::None; }
  NoticeKind kind() const { return notice.kind; }

  std::string text;
  Notice notice;
  MessageFile file = MessageFile::None;  // None: not a failure of the platform
  std::string fileName;                  // as given, in the text form of the messages
  FileOperation operation = FileOperation::None;
  // For the message that ends a run early: what became of the destination,
  // as one or two sentences ("The destination was left unchanged."). A
  // window shows it after the text in the same box; a terminal on a line
  // of its own.
  std::string ending;
};

// Every message of a run passes here, one box at a time; the run waits for
// each call to return.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Warn(const RunMessage& message) = 0;
  // True for Yes; Yes is the default answer.
  virtual bool AskYesNo(std::string_view question) = 0;
};

}  // namespace vorbel
