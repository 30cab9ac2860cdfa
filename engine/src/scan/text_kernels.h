// The decoding kernels of a source read as text, one set per instruction
// set. Each scan implementation carries its set, so that the kernel the
// process runs (VORBEL_SCAN_KERNEL, the processor) is one choice for the
// scan and the decoding alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorbel::detail {

struct TextKernels {
  // The run of ASCII characters in the UTF-16 units at `in` (at most
  // `units` of them) as bytes at `out`; returns how many there were.
  std::size_t (*asciiUnits)(const unsigned char* in, std::size_t units, char* out, bool bigEndian);
  // The run of ASCII bytes at `in`, at most `size`, copied to `out`;
  // returns its length. It may store past the run, up to `size` bytes.
  std::size_t (*asciiBytes)(const unsigned char* in, std::size_t size, char* out);
  // The bytes of a code page to UTF-8 by the table of its upper half
  // (code_pages.h); counts the undefined ones in `replaced`.
  std::size_t (*codePage)(const std::uint32_t* upper, const unsigned char* in, std::size_t size,
                          char* out, std::uint64_t& replaced);
};

namespace scalar {
extern const TextKernels kTextKernels;
}  // namespace scalar
namespace sse2 {
extern const TextKernels kTextKernels;
}  // namespace sse2
namespace avx2 {
extern const TextKernels kTextKernels;
}  // namespace avx2

// The set of the implementation the process runs.
const TextKernels& ChosenTextKernels();

}  // namespace vorbel::detail
