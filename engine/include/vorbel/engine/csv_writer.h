// Buffered output of whole CSV lines.
//
// Lines are gathered in memory and handed to the file in large writes. Only
// complete lines are ever written, and a write that fails cuts the file back
// to the last line end inside what the file system took, so the file holds
// whole lines only and the committed figures say exactly which.
//
// A scanner may also build its line in place behind the complete lines:
// Prepare makes room (handing the buffer on when it is full, which moves the
// partial line to the front of the next one), the scanner writes its bytes
// from lineStart() on, and CommitLine takes everything up to a given end as
// one more complete line.
//
// Full buffers go to the file on a thread of the writer's own while the
// scanner fills the next one of a small ring. That thread only ever touches
// the file and the buffers handed to it; it never calls back. A write that
// fails there shows in failed() at once, and Flush waits for every write.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vorbel/engine/file_system.h"

namespace vorbel {

// The two limits of the CSV text, characters with quotes doubled: the text of
// one field and one CSV line without its terminator. Every scanner stops
// with its message beyond them, which bounds the writer's buffers.
inline constexpr std::size_t kMaxFieldText = 32000;
inline constexpr std::size_t kMaxCsvLine = 64000;

namespace detail {

struct WholeLines {
  std::size_t bytes = 0;
  std::int64_t lines = 0;
  std::int64_t fields = 0;
};

// The longest run of whole lines at the start of `buffer` (which starts at a
// line start and holds `lines` lines of `fields` fields) that lies within
// its first `written` bytes. Nothing when the bytes cannot be read as CSV
// lines ended by `terminator` with `fieldDelimiter` between their fields.
WholeLines FindWholeLines(std::string_view buffer, std::size_t written, std::string_view terminator,
                          std::int64_t lines, std::int64_t fields, char fieldDelimiter = ',');

}  // namespace detail

class CsvWriter {
 public:
  static constexpr std::size_t kDefaultCapacity = 256 << 10;
  // A partial line never holds more than a full CSV line plus a full field
  // and their quotes; the rest is room for one block's worth of growth.
  static constexpr std::size_t kMaxPartial = 100 * 1024;
  static constexpr std::size_t kMaxRoom = 8 * 1024;
  static_assert(kMaxCsvLine + kMaxFieldText < kMaxPartial,
                "a partial line holds a full CSV line and a full field");
  // One buffer being written, one waiting, one being filled.
  static constexpr std::size_t kBuffers = 3;
  // Handing a buffer to another thread costs more than writing a few
  // hundred bytes: smaller buffers are written on the caller's thread.
  static constexpr std::size_t kMinThreadedCapacity = 512;

  // Every line ends with `terminator`; `fieldDelimiter` parts the fields.
  CsvWriter(OutputFile& file, std::string_view terminator, std::size_t capacity = kDefaultCapacity,
            char fieldDelimiter = ',');
  // Waits for the writes still under way.
  ~CsvWriter();
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  // Appends one line; fields counts the CSV fields it holds. False once a
  // write has failed: nothing more is accepted.
  bool WriteLine(std::string_view csvLine, std::string_view terminator, std::int64_t fields) {
    if (failed()) return false;
    if (used_ + csvLine.size() + terminator.size() > capacity_ && !HandOn()) return false;
    char* const data = buffers_[current_].get();
    std::memcpy(data + used_, csvLine.data(), csvLine.size());
    used_ += csvLine.size();
    std::memcpy(data + used_, terminator.data(), terminator.size());
    used_ += terminator.size();
    pendingLines_ += 1;
    pendingFields_ += fields;
    return true;
  }

  // Bytes ahead of the first line (the byte order mark), written with it and
  // no line of their own. Only before anything else is written.
  void StartWith(std::string_view lead) {
    std::memcpy(buffers_[current_].get(), lead.data(), lead.size());
    used_ = lead_ = lead.size();
  }

  // Where the next line starts: right behind the complete lines.
  char* lineStart() { return buffers_[current_].get() + used_; }
  // Ensures `room` (at most kMaxRoom) free bytes behind a partial line of
  // `partial` bytes (at most kMaxPartial) at lineStart(). May hand the
  // buffer on and move the partial line; false once a write has failed.
  bool Prepare(std::size_t partial, std::size_t room);
  // The bytes from lineStart() to end are one more complete line.
  void CommitLine(const char* end, std::int64_t fields) {
    used_ = static_cast<std::size_t>(end - buffers_[current_].get());
    pendingLines_ += 1;
    pendingFields_ += fields;
  }

  // Writes out every complete line and waits until the file has them all.
  // A partial line is dropped.
  bool Flush();

  bool failed() const { return failed_.load(std::memory_order_acquire); }
  // The description of the failed write, once failed().
  const std::string& error() const { return error_; }

  // Lines and fields accepted so far, written or still buffered.
  std::int64_t acceptedLines() const { return handedLines_ + pendingLines_; }
  std::int64_t acceptedFields() const { return handedFields_ + pendingFields_; }
  // Lines and fields that have reached the file; final after Flush.
  std::int64_t committedLines() const;
  std::int64_t committedFields() const;

 private:
  struct Job {
    std::size_t buffer;
    std::size_t bytes;
    std::int64_t lines, fields;
    std::size_t lead;  // bytes ahead of the first line
  };
  Job TakeJob();

  // Queues the current buffer for the file and takes a free one.
  bool HandOn();
  // Writes one buffer; on a failure cuts the file back to whole lines.
  void Write(const Job& job);
  void WriteLoop();

  OutputFile& file_;
  const std::string terminator_;
  const std::size_t capacity_;
  const char fieldDelimiter_;
  std::vector<std::unique_ptr<char[]>> buffers_;

  // The scanner's side.
  std::size_t current_ = 0;
  std::size_t used_ = 0;  // bytes of complete lines
  std::size_t lead_ = 0;  // of them the lead, until the buffer is handed on
  std::int64_t pendingLines_ = 0;
  std::int64_t pendingFields_ = 0;
  std::int64_t handedLines_ = 0;
  std::int64_t handedFields_ = 0;

  // Shared with the writing thread, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job> queue_;
  std::vector<std::size_t> free_;
  bool writing_ = false;  // a job taken from the queue is being written
  bool quit_ = false;
  bool threadless_;  // small buffers, or no thread to be had: writes inline

  // Written by whichever thread writes; read by the scanner's side after
  // Flush.
  std::uint64_t committedBytes_ = 0;
  std::int64_t committedLines_ = 0;
  std::int64_t committedFields_ = 0;
  std::atomic<bool> failed_{false};
  std::string error_;

  std::thread thread_;  // started with the first full buffer
};

}  // namespace vorbel
