// Buffered output of whole CSV lines.
//
// Lines are gathered in memory and handed to the file in large writes. Only
// complete lines are ever written, and a flush that fails cuts the file back
// to the last line end inside what the file system took, so the file holds
// whole lines only and the committed figures say exactly which.
//
// A scanner may also build its line in place behind the complete lines:
// Prepare makes room (flushing first when the buffer is full, which may move
// the partial line to the front), the scanner writes its bytes from
// lineStart() on, and CommitLine takes everything up to a given end as one
// more complete line.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "vorbel/file_system.h"

namespace vorbel {

namespace detail {

struct WholeLines {
  std::size_t bytes = 0;
  std::int64_t lines = 0;
  std::int64_t fields = 0;
};

// The longest run of whole lines at the start of `buffer` (which starts at a
// line start and holds `lines` lines of `fields` fields) that lies within
// its first `written` bytes. Nothing when the bytes cannot be read as CSV
// lines ended by `terminator`.
WholeLines FindWholeLines(std::string_view buffer, std::size_t written, std::string_view terminator,
                          std::int64_t lines, std::int64_t fields);

}  // namespace detail

class CsvWriter {
 public:
  static constexpr std::size_t kDefaultCapacity = 256 << 10;
  // A partial line never holds more than a full CSV line plus a full field
  // and their quotes; the rest is room for one block's worth of growth.
  static constexpr std::size_t kMaxPartial = 100 * 1024;
  static constexpr std::size_t kMaxRoom = 8 * 1024;

  // Every line ends with `terminator`.
  CsvWriter(OutputFile& file, std::string_view terminator, std::size_t capacity = kDefaultCapacity);

  // Appends one line; fields counts the CSV fields it holds. False once a
  // write has failed: nothing more is accepted.
  bool WriteLine(std::string_view csvLine, std::string_view terminator, std::int64_t fields) {
    if (failed_) return false;
    if (used_ + csvLine.size() + terminator.size() > capacity_ && !Flush()) return false;
    std::memcpy(data_.get() + used_, csvLine.data(), csvLine.size());
    used_ += csvLine.size();
    std::memcpy(data_.get() + used_, terminator.data(), terminator.size());
    used_ += terminator.size();
    pendingLines_ += 1;
    pendingFields_ += fields;
    return true;
  }

  // Where the next line starts: right behind the complete lines.
  char* lineStart() { return data_.get() + used_; }
  // Ensures `room` (at most kMaxRoom) free bytes behind a partial line of
  // `partial` bytes (at most kMaxPartial) at lineStart(). May flush and move
  // the partial line; false when that flush failed.
  bool Prepare(std::size_t partial, std::size_t room);
  // The bytes from lineStart() to end are one more complete line.
  void CommitLine(const char* end, std::int64_t fields) {
    used_ = static_cast<std::size_t>(end - data_.get());
    pendingLines_ += 1;
    pendingFields_ += fields;
  }

  // Writes out every complete line. A partial line is dropped.
  bool Flush();

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  // Lines and fields accepted so far, written or still buffered.
  std::int64_t acceptedLines() const { return committedLines_ + pendingLines_; }
  std::int64_t acceptedFields() const { return committedFields_ + pendingFields_; }
  // Lines and fields that have reached the file.
  std::int64_t committedLines() const { return committedLines_; }
  std::int64_t committedFields() const { return committedFields_; }

 private:
  bool WriteOut();

  OutputFile& file_;
  std::string terminator_;
  std::size_t capacity_;
  std::unique_ptr<char[]> data_;
  std::size_t used_ = 0;  // bytes of complete lines
  std::uint64_t committedBytes_ = 0;
  std::int64_t committedLines_ = 0;
  std::int64_t committedFields_ = 0;
  std::int64_t pendingLines_ = 0;
  std::int64_t pendingFields_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace vorbel
