// In-memory files and recording sinks for the engine's tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "vorbel/engine/file_system.h"
#include "vorbel/engine/sinks.h"
#include "vorbel/engine/source_text.h"

namespace vorbel::testing {

class MemoryInput final : public InputFile {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  IoResult Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return {n, std::nullopt};
  }
  bool HasPositionedReads() const override { return true; }
  IoResult ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    const std::size_t from =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
    const std::size_t n = std::min(size, bytes_.size() - from);
    std::memcpy(buffer, bytes_.data() + from, n);
    return {n, std::nullopt};
  }
  std::optional<std::uint64_t> Size() const override { return bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

class MemoryOutput final : public OutputFile {
 public:
  IoResult Write(const char* data, std::size_t size) override {
    bytes.append(data, size);
    writes += 1;
    return {size, std::nullopt};
  }
  std::optional<std::string> Truncate(std::uint64_t size) override {
    bytes.resize(size);
    return std::nullopt;
  }
  std::optional<std::string> Close() override {
    closed = true;
    return std::nullopt;
  }

  std::string bytes;
  int writes = 0;
  bool closed = false;
};

// Takes `room` bytes in all, then fails as a full disk does, after storing
// what still fitted of the failing write. `cut` tells, from any thread, that
// the writer cut the file back.
class FillingOutput final : public OutputFile {
 public:
  explicit FillingOutput(std::size_t room) : room_(room) {}
  IoResult Write(const char* data, std::size_t size) override {
    const std::size_t part = std::min(size, room_ - std::min(room_, bytes.size()));
    bytes.append(data, part);
    if (part < size) return {part, "No space left on device"};
    return {size, std::nullopt};
  }
  std::optional<std::string> Truncate(std::uint64_t size) override {
    bytes.resize(size);
    cut = true;
    return std::nullopt;
  }
  std::optional<std::string> Close() override { return std::nullopt; }

  std::string bytes;
  std::atomic<bool> cut{false};

 private:
  std::size_t room_;
};

// Records every call in order, and answers questions from a queue (Yes when
// the queue is empty).
class RecordingSinks final : public ProgressSink, public MessageSink {
 public:
  void ReportConvertedFields(std::int64_t count) override {
    fields = count;
    events.push_back("fields " + std::to_string(count));
  }
  void ReportConvertedLines(std::int64_t count) override {
    lines = count;
    events.push_back("lines " + std::to_string(count));
  }
  void YieldToWindow() override { yields += 1; }
  void ReportSourceFormat(const SourceFormat& format) override {
    formats.emplace_back(format.name());
  }
  bool StopRequested() const override { return stopAfterYields >= 0 && yields >= stopAfterYields; }
  void Warn(const RunMessage& message) override {
    messages.push_back(message.ending.empty() ? message.text : message.text + " " + message.ending);
    reports.push_back(message);
  }
  bool AskYesNo(std::string_view question) override {
    questions.emplace_back(question);
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::int64_t fields = -1;
  std::int64_t lines = -1;
  int yields = 0;
  int stopAfterYields = -1;  // from then on a stop is asked for; 0: also in the line count
  std::vector<std::string> events;
  std::vector<std::string> formats;   // the names of the formats reported
  std::vector<std::string> messages;  // the texts, as a window shows them
  std::vector<RunMessage> reports;    // the same messages whole
  std::vector<std::string> questions;
  std::deque<bool> answers;
};

}  // namespace vorbel::testing
