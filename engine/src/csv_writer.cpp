#include "vorbel/csv_writer.h"

#include <algorithm>

namespace vorbel {
namespace {

// A complete line is at most a full CSV line and its terminator.
constexpr std::size_t kMaxLine = 64 * 1024;

}  // namespace

CsvWriter::CsvWriter(OutputFile& file, std::size_t capacity)
    : file_(file),
      capacity_(std::max<std::size_t>(capacity, 1)),
      data_(new char[capacity_ + std::max(kMaxLine, kMaxPartial + kMaxRoom)]) {}

bool CsvWriter::WriteOut() {
  if (failed_) return false;
  // Lines of an empty terminator and no field hold no bytes, yet count.
  const IoResult written = used_ == 0 ? IoResult{0, std::nullopt} : file_.Write(data_.get(), used_);
  if (!written.ok()) {
    failed_ = true;
    error_ = *written.error;
    // A torn write must not leave half a line behind; if even the cut
    // fails, the write error is still the one worth showing.
    (void)file_.Truncate(committedBytes_);
    used_ = 0;
    pendingLines_ = 0;
    pendingFields_ = 0;
    return false;
  }
  committedBytes_ += used_;
  committedLines_ += pendingLines_;
  committedFields_ += pendingFields_;
  pendingLines_ = 0;
  pendingFields_ = 0;
  used_ = 0;
  return true;
}

bool CsvWriter::Flush() { return WriteOut(); }

bool CsvWriter::Prepare(std::size_t partial, std::size_t room) {
  if (failed_) return false;
  if (used_ + partial + room <= capacity_ + kMaxPartial + kMaxRoom && used_ < capacity_) {
    return true;
  }
  const std::size_t from = used_;
  if (!WriteOut()) return false;
  std::memmove(data_.get(), data_.get() + from, partial);
  return true;
}

}  // namespace vorbel
