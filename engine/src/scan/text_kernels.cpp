/*
 * Turns source text into UTF-8 with three kernels per instruction set: ASCII runs out of UTF-16
 * units, ASCII runs out of bytes, and whole code-page texts. The wider versions work on full
 * vectors and pass what is left to the next narrower one, from AVX2 to SSE2 to scalar, so the
 * scalar loops settle the last few characters. The ASCII kernels stop at the first character
 * beyond ASCII and return the length of the run, while the code-page kernels go on to the end of
 * the input and return the bytes written. No state is kept between calls; only the caller's
 * `replaced` counter is added to.
 */
#include "text_kernels.h"

#include <bit>
#include <cstring>

#include "../code_pages.h"

#ifdef VORBEL_HAVE_SSE2
#include <emmintrin.h>
#endif
#ifdef VORBEL_HAVE_AVX2
#include <immintrin.h>
#endif

namespace vorbel::detail {
namespace {

std::size_t AsciiUnitsScalar(const unsigned char* in, std::size_t units, char* out,
                             bool bigEndian) {
  std::size_t k = 0;
  // Offset of the high byte within a unit: 'A' is 00 41 in big-endian order and 41 00 in
  // little-endian, so the low byte sits at 1 - high.
  const unsigned high = bigEndian ? 0 : 1;
  for (; k < units; ++k) {
    const unsigned char low = in[2 * k + (1 - high)];
    if (in[2 * k + high] != 0 || low >= 0x80) break;
    out[k] = static_cast<char>(low);
  }
  return k;
}

// The vector loops store a whole vector before they look at it, so `out`
// must have room for the rest of the input there (it has: a decoder's
// output is never shorter than its input).
std::size_t AsciiBytesScalar(const unsigned char* in, std::size_t size, char* out) {
  std::size_t k = 0;
  // Counting trailing zeros finds the first byte in memory only where byte 0 is the lowest of the
  // word; other machines take the byte loop for everything.
  if constexpr (std::endian::native == std::endian::little) {
    for (; k + 8 <= size; k += 8) {
      std::uint64_t word;
      std::memcpy(&word, in + k, 8);
      std::memcpy(out + k, &word, 8);
      const std::uint64_t high = word & 0x8080808080808080u;
      // The top bit of byte j is bit 8j + 7: if byte 3 is the first beyond ASCII, the count is 31
      // and 31 / 8 gives 3.
      if (high != 0) return k + static_cast<std::size_t>(std::countr_zero(high) / 8);
    }
  }
  for (; k < size && in[k] < 0x80; ++k) out[k] = static_cast<char>(in[k]);
  return k;
}

// The upper-half bytes from `at` on, up to the next ASCII one, by the table.
inline void UpperRun(const std::uint32_t* upper, const unsigned char* in, std::size_t size,
                     std::size_t& at, char*& write, std::uint64_t& replaced) {
  // The body runs before any test, so the caller must make sure that `at` is below size and in[at]
  // is at least 0x80; a smaller byte would index before the table.
  do {
    const std::uint32_t entry = upper[in[at] - 0x80];
    // Three bytes are stored whatever the length, and the write then moves by the length alone. An
    // entry 0x0200A9C3 stores C3 A9 00 and advances by two, so the next character overwrites the
    // 00. There must be room for three bytes even at the last character.
    write[0] = static_cast<char>(entry);
    write[1] = static_cast<char>(entry >> 8);
    write[2] = static_cast<char>(entry >> 16);
    std::uint32_t length = entry >> 24;
    // The flag shares the top byte with the length and has to be cleared before the write moves.
    // The entry's bytes are still written for an undefined code.
    if ((length & kUndefinedInPage) != 0) {
      ++replaced;
      length &= ~kUndefinedInPage;
    }
    write += length;
    ++at;
  } while (at < size && in[at] >= 0x80);
}

// The whole conversion in one loop per instruction set, so that a short
// run of ASCII between two letters costs no call: a vector is stored as it
// stands and the write moves on to its first byte beyond ASCII.
std::size_t CodePageScalar(const std::uint32_t* upper, const unsigned char* in, std::size_t size,
                           char* out, std::uint64_t& replaced) {
  char* write = out;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t ascii = AsciiBytesScalar(in + at, size - at, write);
    at += ascii;
    write += ascii;
    if (at < size) UpperRun(upper, in, size, at, write, replaced);
  }
  return static_cast<std::size_t>(write - out);
}

#ifdef VORBEL_HAVE_SSE2
inline __m128i SwapBytes(__m128i v) {
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Sixteen units at a time while all of them are ASCII.
std::size_t AsciiUnitsSse2Only(const unsigned char* in, std::size_t units, char* out,
                               bool bigEndian) {
  // A unit is ASCII when none of its bits 7 to 15 is set: 0x0041 leaves 0, 0x00E9 leaves 0x0080.
  // ORing both vectors first tests sixteen units at once.
  const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  std::size_t k = 0;
  for (; k + 16 <= units; k += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k + 16));
    if (bigEndian) {
      a = SwapBytes(a);
      b = SwapBytes(b);
    }
    const __m128i high = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
    // Nothing of a mixed group is stored or counted; the scalar kernel goes through it again to
    // find the exact end.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, zero)) != 0xFFFF) break;
    // The pack saturates to 0..255, which changes nothing here since every unit is below 0x80.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, b));
  }
  return k;
}

std::size_t AsciiUnitsSse2(const unsigned char* in, std::size_t units, char* out, bool bigEndian) {
  const std::size_t k = AsciiUnitsSse2Only(in, units, out, bigEndian);
  return k + AsciiUnitsScalar(in + 2 * k, units - k, out + k, bigEndian);
}

std::size_t AsciiBytesSse2Only(const unsigned char* in, std::size_t size, char* out) {
  std::size_t k = 0;
  for (; k + 16 <= size; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high != 0) return k + static_cast<std::size_t>(std::countr_zero(high));
  }
  return k;
}

std::size_t AsciiBytesSse2(const unsigned char* in, std::size_t size, char* out) {
  const std::size_t k = AsciiBytesSse2Only(in, size, out);
  // With 16 or more bytes left, the loop can only have stopped at a byte beyond ASCII, so k is
  // final. With fewer, the run may go on, and the scalar kernel decides.
  if (k + 16 <= size) return k;
  return k + AsciiBytesScalar(in + k, size - k, out + k);
}

std::size_t CodePageSse2(const std::uint32_t* upper, const unsigned char* in, std::size_t size,
                         char* out, std::uint64_t& replaced) {
  char* write = out;
  std::size_t at = 0;
  while (at + 16 <= size) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(write), v);
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high == 0) {
      at += 16;
      write += 16;
      continue;
    }
    // For high = 0x0020, five bytes count as written and the other eleven stored are overwritten
    // later. in[at] is then beyond ASCII, as UpperRun requires.
    const auto ascii = static_cast<std::size_t>(std::countr_zero(high));
    at += ascii;
    write += ascii;
    UpperRun(upper, in, size, at, write, replaced);
  }
  // Fewer than 16 bytes remain here; the scalar kernel adds to the same counter.
  const std::size_t rest = CodePageScalar(upper, in + at, size - at, write, replaced);
  return static_cast<std::size_t>(write - out) + rest;
}
#endif

#ifdef VORBEL_HAVE_AVX2
// Thirty-two units at a time; the attribute keeps the instructions inside
// these functions, which only the AVX2 implementation's set reaches.
[[gnu::target("avx2")]] std::size_t AsciiUnitsAvx2(const unsigned char* in, std::size_t units,
                                                   char* out, bool bigEndian) {
  const __m256i nonAscii = _mm256_set1_epi16(static_cast<short>(0xFF80));
  std::size_t k = 0;
  for (; k + 32 <= units; k += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * k));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * k + 32));
    if (bigEndian) {
      a = _mm256_or_si256(_mm256_slli_epi16(a, 8), _mm256_srli_epi16(a, 8));
      b = _mm256_or_si256(_mm256_slli_epi16(b, 8), _mm256_srli_epi16(b, 8));
    }
    // testz gives 1 when no tested bit is set, so 0 means some unit is beyond ASCII.
    if (_mm256_testz_si256(_mm256_or_si256(a, b), nonAscii) == 0) break;
    // The pack works within each 128-bit lane; the permute puts the lanes
    // back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), packed);
  }
  // Takes either a tail of up to 31 units or everything from the mixed group on.
  return k + AsciiUnitsSse2(in + 2 * k, units - k, out + k, bigEndian);
}

[[gnu::target("avx2")]] std::size_t AsciiBytesAvx2(const unsigned char* in, std::size_t size,
                                                   char* out) {
  std::size_t k = 0;
  for (; k + 32 <= size; k += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), v);
    const auto high = static_cast<unsigned>(_mm256_movemask_epi8(v));
    if (high != 0) return k + static_cast<std::size_t>(std::countr_zero(high));
  }
  return k + AsciiBytesSse2(in + k, size - k, out + k);
}

[[gnu::target("avx2")]] std::size_t CodePageAvx2(const std::uint32_t* upper,
                                                 const unsigned char* in, std::size_t size,
                                                 char* out, std::uint64_t& replaced) {
  char* write = out;
  std::size_t at = 0;
  while (at + 32 <= size) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(write), v);
    // The cast matters: byte 31 sets the sign bit of the int, and countr_zero accepts unsigned
    // types only.
    const auto high = static_cast<unsigned>(_mm256_movemask_epi8(v));
    if (high == 0) {
      at += 32;
      write += 32;
      continue;
    }
    const auto ascii = static_cast<std::size_t>(std::countr_zero(high));
    at += ascii;
    write += ascii;
    UpperRun(upper, in, size, at, write, replaced);
  }
  const std::size_t rest = CodePageSse2(upper, in + at, size - at, write, replaced);
  return static_cast<std::size_t>(write - out) + rest;
}
#endif

}  // namespace

// The extern declaration in the header gives these constants external linkage, which a
// namespace-scope const lacks by default. The kernels themselves are local to this file and are
// reached from outside through these pointers.
const TextKernels scalar::kTextKernels = {AsciiUnitsScalar, AsciiBytesScalar, CodePageScalar};
#ifdef VORBEL_HAVE_SSE2
const TextKernels sse2::kTextKernels = {AsciiUnitsSse2, AsciiBytesSse2, CodePageSse2};
#endif
#ifdef VORBEL_HAVE_AVX2
// Filling this table only takes addresses; AVX2 instructions run once a kernel is called through
// it, so the processor has to be checked before this set is chosen.
const TextKernels avx2::kTextKernels = {AsciiUnitsAvx2, AsciiBytesAvx2, CodePageAvx2};
#endif

}  // namespace vorbel::detail
