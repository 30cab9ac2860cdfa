// Walks a source in 512-byte blocks while reading it in large chunks.
//
// Every observable effect of the blocks stays exact: a byte 0 ends its own
// block (blocks aligned at offsets 0, 512, 1024, ... of the file), and the
// callback runs once per block, also for the short last one.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>

#include "vorbel/file_system.h"
#include "vorbel/record_scanner.h"

namespace vorbel::detail {

inline constexpr std::size_t kDefaultReadSize = 128 * kBlockSize;  // 64 KiB
// Readable bytes behind every block handed to onBlock.
inline constexpr std::size_t kBlockReadSlack = 128;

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
  // Slack behind the last block, so that kernels may read whole vectors.
  const auto buffer = std::make_unique<char[]>(readSize + kBlockReadSlack);
  std::uint64_t total = 0;
  for (;;) {
    const IoResult got = source.Read(buffer.get(), readSize);
    if (!got.ok()) return {WalkEnd::ReadFailed, *got.error};
    if (got.bytes == 0) return {};
    total += got.bytes;
    onChunk(total);
    for (std::size_t at = 0; at < got.bytes; at += kBlockSize) {
      const std::size_t size = std::min(kBlockSize, got.bytes - at);
      const char* block = buffer.get() + at;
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
