#include "vorbel/engine/csv_writer.h"

#include <algorithm>
#include <system_error>

namespace vorbel {
namespace detail {

// The CSV text quotes every field that holds a quote, the field delimiter,
// or a byte of the terminator, so outside quotes every occurrence of the
// terminator ends a line and every field delimiter parts two fields. Only a
// line without a byte of its own is unclear: no retained field, or a single
// empty one. The buffer's totals settle that where they can; where they
// cannot, the cut goes back to a point where they do.
WholeLines FindWholeLines(std::string_view buffer, std::size_t written, std::string_view terminator,
                          std::int64_t lines, std::int64_t fields, char fieldDelimiter) {
  const WholeLines none;
  if (terminator.empty() || terminator.find('"') != std::string_view::npos ||
      terminator.find(fieldDelimiter) != std::string_view::npos) {
    return none;
  }
  struct Tally {
    std::int64_t lines = 0, plainFields = 0, emptyLines = 0;
  };
  // Calls atEnd(bytes, tally) after each line that ends within `size`.
  const auto walk = [&](std::size_t size, auto atEnd) {
    Tally tally;
    bool quoted = false;
    std::int64_t commas = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const char c = buffer[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (quoted) {
        continue;
      } else if (c == fieldDelimiter) {
        ++commas;
      } else if (c == terminator[0] && buffer.substr(i, terminator.size()) == terminator) {
        if (i + terminator.size() > size) break;
        ++tally.lines;
        if (i == lineStart) {
          ++tally.emptyLines;
        } else {
          tally.plainFields += commas + 1;
        }
        commas = 0;
        i += terminator.size() - 1;
        lineStart = i + 1;
        atEnd(lineStart, tally);
      }
    }
    return std::pair(tally, quoted);
  };
  const auto [whole, open] = walk(buffer.size(), [](std::size_t, const Tally&) {});
  // A bare line break inside a field would read as one more line.
  if (open || whole.lines != lines) return none;
  const std::int64_t emptyWithField = fields - whole.plainFields;
  if (emptyWithField < 0 || emptyWithField > whole.emptyLines) return none;
  WholeLines cut;
  const Tally all = whole;
  walk(std::min(written, buffer.size()), [&](std::size_t end, const Tally& tally) {
    std::int64_t emptyFields;
    if (emptyWithField == 0 || tally.emptyLines == 0) {
      emptyFields = 0;
    } else if (emptyWithField == all.emptyLines) {
      emptyFields = tally.emptyLines;
    } else if (tally.emptyLines == all.emptyLines) {
      emptyFields = emptyWithField;
    } else {
      return;  // which of the empty lines so far hold a field is unknown
    }
    cut = {end, tally.lines, tally.plainFields + emptyFields};
  });
  return cut;
}

}  // namespace detail

namespace {

// Behind the complete lines of a buffer's capacity: a partial line and the
// room a block asks for, which also takes any complete CSV line (at most
// kMaxCsvLine) with a terminator of up to 40 KiB.
std::size_t BufferSize(std::size_t capacity) {
  return capacity + CsvWriter::kMaxPartial + CsvWriter::kMaxRoom;
}

}  // namespace

CsvWriter::CsvWriter(OutputFile& file, std::string_view terminator, std::size_t capacity,
                     char fieldDelimiter)
    : file_(file),
      terminator_(terminator),
      capacity_(std::max<std::size_t>(capacity, 1)),
      fieldDelimiter_(fieldDelimiter),
      threadless_(capacity_ < kMinThreadedCapacity) {
  buffers_.emplace_back(new char[BufferSize(capacity_)]);
}

CsvWriter::~CsvWriter() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void CsvWriter::Write(const Job& job) {
  if (failed()) return;
  // Lines of an empty terminator and no field hold no bytes, yet count.
  const char* const data = buffers_[job.buffer].get();
  const IoResult written =
      job.bytes == 0 ? IoResult{0, std::nullopt} : file_.Write(data, job.bytes);
  const std::lock_guard lock(mutex_);
  if (!written.ok()) {
    // Whatever the file system took of this buffer is kept up to its last
    // whole line; the torn rest must go. If even the cut fails, the write
    // error is still the one worth showing.
    // The lead stays when the file took all of it.
    const std::size_t lead = std::min(job.lead, job.bytes);
    detail::WholeLines kept;
    if (written.bytes >= lead) {
      kept = detail::FindWholeLines(std::string_view(data + lead, job.bytes - lead),
                                    written.bytes - lead, terminator_, job.lines, job.fields,
                                    fieldDelimiter_);
      kept.bytes += lead;
    }
    (void)file_.Truncate(committedBytes_ + kept.bytes);
    committedBytes_ += kept.bytes;
    committedLines_ += kept.lines;
    committedFields_ += kept.fields;
    error_ = *written.error;
    failed_.store(true, std::memory_order_release);
    return;
  }
  committedBytes_ += job.bytes;
  committedLines_ += job.lines;
  committedFields_ += job.fields;
}

void CsvWriter::WriteLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return quit_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const Job job = queue_.front();
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    Write(job);
    lock.lock();
    writing_ = false;
    free_.push_back(job.buffer);
    done_.notify_all();
  }
}

CsvWriter::Job CsvWriter::TakeJob() {
  const Job job{current_, used_, pendingLines_, pendingFields_, lead_};
  handedLines_ += pendingLines_;
  handedFields_ += pendingFields_;
  used_ = 0;
  lead_ = 0;
  pendingLines_ = 0;
  pendingFields_ = 0;
  return job;
}

bool CsvWriter::HandOn() {
  if (failed()) return false;
  const Job job = TakeJob();
  if (!thread_.joinable() && !threadless_) {
    try {
      for (std::size_t i = buffers_.size(); i < kBuffers; ++i) {
        buffers_.emplace_back(new char[BufferSize(capacity_)]);
        free_.push_back(i);
      }
      thread_ = std::thread(&CsvWriter::WriteLoop, this);
    } catch (const std::system_error&) {
      // No thread to be had: the same writes, only not overlapped.
      threadless_ = true;
    }
  }
  if (threadless_) {
    Write(job);
    return !failed();
  }
  std::unique_lock lock(mutex_);
  queue_.push_back(job);
  work_.notify_one();
  done_.wait(lock, [&] { return !free_.empty(); });
  current_ = free_.back();
  free_.pop_back();
  return !failed();
}

bool CsvWriter::Flush() {
  if (!thread_.joinable()) {
    Write(TakeJob());
    return !failed();
  }
  if (used_ > 0 || pendingLines_ > 0) HandOn();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return queue_.empty() && !writing_; });
  return !failed();
}

bool CsvWriter::Prepare(std::size_t partial, std::size_t room) {
  if (failed()) return false;
  if (used_ + partial + room <= capacity_ + kMaxPartial + kMaxRoom && used_ < capacity_) {
    return true;
  }
  const char* const line = lineStart();
  if (!HandOn()) return false;
  std::memmove(lineStart(), line, partial);
  return true;
}

std::int64_t CsvWriter::committedLines() const {
  const std::lock_guard lock(mutex_);
  return committedLines_;
}

std::int64_t CsvWriter::committedFields() const {
  const std::lock_guard lock(mutex_);
  return committedFields_;
}

}  // namespace vorbel
