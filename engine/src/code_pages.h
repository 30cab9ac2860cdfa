// The code pages a source may be read in: the upper half of each, byte by
// byte as UTF-8, generated from the system's iconv (scripts/gen-code-pages
// writes code_page_tables.cpp). The lower half of every one of them is
// ASCII, which the decoder copies as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorbel/engine/conversion_options.h"

namespace vorbel::detail {

inline constexpr std::size_t kCodePageCount = 7;
inline constexpr std::uint32_t kUndefinedInPage = 0x80;

// Entry of byte 0x80 + k: the UTF-8 bytes from the lowest, the length in the
// top byte (with kUndefinedInPage where the page has no character: U+FFFD).
struct CodePageTable {
  std::uint32_t upper[128];
};

// In the order of SourceEncoding from Windows1252 on.
extern const CodePageTable kCodePageTables[kCodePageCount];

inline const CodePageTable* CodePageTableFor(SourceEncoding encoding) {
  const auto index =
      static_cast<std::size_t>(encoding) - static_cast<std::size_t>(SourceEncoding::Windows1252);
  return index < kCodePageCount ? &kCodePageTables[index] : nullptr;
}

}  // namespace vorbel::detail
