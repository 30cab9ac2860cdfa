// Buffered output of whole CSV lines.
//
// Lines are gathered in memory and handed to the file in large writes. The
// buffer only ever holds complete lines, and a flush that fails cuts the
// file back to where the last good flush ended, so the file holds whole
// lines only, and the committed figures say exactly which.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vorbel/file_system.h"

namespace vorbel {

class CsvWriter {
 public:
  static constexpr std::size_t kDefaultCapacity = 1 << 20;

  explicit CsvWriter(OutputFile& file, std::size_t capacity = kDefaultCapacity);

  // Appends one line; fields counts the CSV fields it holds. False once a
  // write has failed: nothing more is accepted.
  bool WriteLine(std::string_view csvLine, std::string_view terminator, std::int64_t fields) {
    if (failed_) return false;
    if (buffer_.size() + csvLine.size() + terminator.size() > capacity_ && !Flush()) return false;
    buffer_.append(csvLine);
    buffer_.append(terminator);
    pendingLines_ += 1;
    pendingFields_ += fields;
    return true;
  }

  // The buffer itself, for writers that build a line in place: append the
  // line's bytes, then call CommitLine or RollbackTo.
  std::string& buffer() { return buffer_; }
  std::size_t capacity() const { return capacity_; }
  void CommitLine(std::int64_t fields) {
    pendingLines_ += 1;
    pendingFields_ += fields;
  }
  // Writes out everything gathered. Leaves the buffer empty either way.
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
  OutputFile& file_;
  std::size_t capacity_;
  std::string buffer_;
  std::uint64_t committedBytes_ = 0;
  std::int64_t committedLines_ = 0;
  std::int64_t committedFields_ = 0;
  std::int64_t pendingLines_ = 0;
  std::int64_t pendingFields_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace vorbel
