#include "vorbel/csv_writer.h"

namespace vorbel {

CsvWriter::CsvWriter(OutputFile& file, std::size_t capacity) : file_(file), capacity_(capacity) {
  // One line beyond the capacity must still fit without a second allocation.
  buffer_.reserve(capacity_ + 64 * 1024 + 16);
}

bool CsvWriter::Flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  const IoResult written = file_.Write(buffer_.data(), buffer_.size());
  if (!written.ok()) {
    failed_ = true;
    error_ = *written.error;
    // A torn write must not leave half a line behind; if even the cut
    // fails, the write error is still the one worth showing.
    (void)file_.Truncate(committedBytes_);
    buffer_.clear();
    pendingLines_ = 0;
    pendingFields_ = 0;
    return false;
  }
  committedBytes_ += buffer_.size();
  committedLines_ += pendingLines_;
  committedFields_ += pendingFields_;
  pendingLines_ = 0;
  pendingFields_ = 0;
  buffer_.clear();
  return true;
}

}  // namespace vorbel
