// Walks a source in 512-byte blocks while reading it in large chunks.
//
// Every observable effect of the blocks stays exact: a byte 0 ends its own
// block (blocks aligned at offsets 0, 512, 1024, ... of the file), and the
// callback runs once per block, also for the short last one.
#pragma once

#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "vorbel/engine/file_system.h"
#include "vorbel/engine/record_scanner.h"

namespace vorbel::detail {

// Processors this process may run on (its affinity), at least 1.
unsigned UsableCores();

// Small enough that a chunk is still in the caches when the scanner reaches
// it; larger reads measured slower, not faster.
inline constexpr std::size_t kDefaultReadSize = 128 * kBlockSize;  // 64 KiB
// Readable bytes behind every block handed to onBlock.
inline constexpr std::size_t kBlockReadSlack = 128;

// Reads a source in chunks of readSize bytes. A file of known size (a plain
// file) is read ahead on a thread of the reader's own into a small ring of
// chunks while the caller works on the one it holds. Anything else (a pipe,
// a terminal) is read on the caller's thread only when asked, since a read
// there may wait for ever and the thread could not be ended. The thread
// only ever reads: it calls nothing else, and it has ended when the reader
// is destroyed.
class ChunkReader {
 public:
  static constexpr std::size_t kChunks = 8;
  // A full ring wakes the reader only once this many chunks are free again:
  // waking a thread costs more than a read, the most on a virtual machine,
  // and woken for every chunk it spent a sixth of the scanner's time there.
  static constexpr std::size_t kRefill = kChunks / 2;

  struct Chunk {
    const char* data = nullptr;
    std::size_t bytes = 0;               // fewer than readSize only at the end
    const std::string* error = nullptr;  // the description of a failed read
  };

  ChunkReader(InputFile& source, std::size_t readSize) : source_(source), readSize_(readSize) {
    // A file that one read takes whole has nothing to overlap. On two
    // cores a third thread only takes turns with the scanner and the writer,
    // and the chunks lose their caches moving between them.
    const std::optional<std::uint64_t> size = source.Size();
    const bool ahead = size.has_value() && *size >= readSize && UsableCores() >= 3;
    for (std::size_t i = 0; i < (ahead ? kChunks : 1); ++i) {
      buffers_[i].reset(new char[readSize + kBlockReadSlack]);
    }
    if (!ahead) return;
    try {
      thread_ = std::thread(&ChunkReader::ReadLoop, this);
    } catch (const std::system_error&) {
      // No thread to be had: the same reads, only not overlapped.
    }
  }

  ~ChunkReader() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
    }
    freed_.notify_one();
    thread_.join();
  }
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  std::size_t readSize() const { return readSize_; }

  // The next chunk, with kBlockReadSlack readable bytes behind it. The
  // chunk returned before is given back. Not called again after a short
  // chunk or a failure.
  Chunk Next() {
    if (!thread_.joinable()) {
      Fill(0);
      return Take(0);
    }
    std::unique_lock lock(mutex_);
    if (holding_) {
      holding_ = false;
      head_ = (head_ + 1) % kChunks;
      if (--filled_ == kChunks - kRefill) freed_.notify_one();
    }
    ready_.wait(lock, [&] { return filled_ > 0; });
    holding_ = true;
    return Take(head_);
  }

 private:
  // The slack behind the bytes read is zeroed, so that what a kernel reads
  // past the end is defined (it ignores it all the same).
  IoResult Read(std::size_t slot) {
    char* const buffer = buffers_[slot].get();
    IoResult got = source_.Read(buffer, readSize_);
    std::memset(buffer + std::min(got.bytes, readSize_), 0, kBlockReadSlack);
    return got;
  }
  void Fill(std::size_t slot) { results_[slot] = Read(slot); }

  Chunk Take(std::size_t slot) const {
    const IoResult& got = results_[slot];
    return {buffers_[slot].get(), got.bytes, got.ok() ? nullptr : &*got.error};
  }

  void ReadLoop() {
    for (std::size_t slot = 0;; slot = (slot + 1) % kChunks) {
      {
        std::unique_lock lock(mutex_);
        if (filled_ == kChunks) {
          freed_.wait(lock, [&] { return quit_ || filled_ <= kChunks - kRefill; });
        }
        if (quit_) return;
      }
      IoResult got = Read(slot);
      const bool last = !got.ok() || got.bytes < readSize_;
      {
        const std::lock_guard lock(mutex_);
        results_[slot] = std::move(got);
        ++filled_;
      }
      ready_.notify_one();
      if (last) return;
    }
  }

  InputFile& source_;
  const std::size_t readSize_;
  std::array<std::unique_ptr<char[]>, kChunks> buffers_;
  std::array<IoResult, kChunks> results_;

  std::mutex mutex_;
  std::condition_variable ready_;  // a chunk was filled
  std::condition_variable freed_;  // a chunk was given back, or quit_
  std::size_t head_ = 0;           // the oldest filled chunk
  std::size_t filled_ = 0;         // filled chunks, the one held included
  bool holding_ = false;
  bool quit_ = false;
  std::thread thread_;
};

enum class WalkEnd { EndOfSource, Interrupted, ReadFailed };

struct WalkResult {
  WalkEnd end = WalkEnd::EndOfSource;
  std::string error;
};

// onChunk(bytesReadSoFar) runs after each read; onBlock(bytes) gets the
// bytes of one block before its first 0 (with kBlockReadSlack readable bytes
// behind them) and returns false to interrupt. With kWholeBlocks, onBlock
// gets the whole block and applies the rule of the byte 0 itself.
template <bool kWholeBlocks = false, typename OnChunk, typename OnBlock>
WalkResult WalkBlocks(InputFile& source, std::size_t readSize, OnChunk onChunk, OnBlock onBlock) {
  if (readSize < kBlockSize) readSize = kBlockSize;
  readSize -= readSize % kBlockSize;
  ChunkReader reader(source, readSize);
  std::uint64_t total = 0;
  for (;;) {
    const ChunkReader::Chunk got = reader.Next();
    if (got.error) return {WalkEnd::ReadFailed, *got.error};
    if (got.bytes == 0) return {};
    total += got.bytes;
    onChunk(total);
    for (std::size_t at = 0; at < got.bytes; at += kBlockSize) {
      const std::size_t size = std::min(kBlockSize, got.bytes - at);
      const char* block = got.data + at;
      std::size_t used = size;
      if constexpr (!kWholeBlocks) {
        const void* zero = std::memchr(block, 0, size);
        if (zero) used = static_cast<std::size_t>(static_cast<const char*>(zero) - block);
      }
      if (!onBlock(std::string_view(block, used))) return {WalkEnd::Interrupted, {}};
    }
    if (got.bytes < readSize) return {};
  }
}

}  // namespace vorbel::detail
