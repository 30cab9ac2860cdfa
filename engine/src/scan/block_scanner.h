// What the main pass and the line count drive, whichever instruction set
// built the scanner or counter behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vorbel/engine/record_scanner.h"

namespace vorbel::detail {

// The kernels take a block 64 bytes at a time and read whole windows, also
// past the end of the span they work on: a few bytes more than a window.
inline constexpr std::size_t kWindow = 64;
inline constexpr std::size_t kReadSlack = kWindow + 3;

class BlockScanner {
 public:
  // Feed gets whole blocks and ends each at its first byte 0 itself.
  static constexpr bool kTakesWholeBlocks = true;
  virtual ~BlockScanner() = default;
  // One block of at most kBlockSize bytes, with kReadSlack readable bytes
  // behind it.
  virtual ScanStatus Feed(std::string_view bytes) = 0;
  virtual ScanStatus Finish() = 0;
  virtual std::int64_t lineNumber() const = 0;
  virtual SourceEnd sourceEnd() const = 0;
};

// Everything a count carries from one block to the next. Each completed
// line leaves all of it but lineNumber as at the start of the source, which
// is what lets a count of one part of the source start without the part
// before it.
struct CountState {
  ScanMode mode = ScanMode::InText;
  bool hasText = false;
  bool quoteOpened = false;
  std::int64_t fieldsInLine = 0;
  std::int64_t lineNumber = 0;
  friend bool operator==(const CountState&, const CountState&) = default;
};

class BlockCounter {
 public:
  virtual ~BlockCounter() = default;
  // One whole block with kReadSlack readable bytes behind it; its first
  // byte 0 ends it.
  virtual void Feed(std::string_view bytes) = 0;
  virtual std::int64_t Total() const = 0;
  virtual CountState state() const = 0;
  virtual void Restore(const CountState& state) = 0;
};

}  // namespace vorbel::detail
