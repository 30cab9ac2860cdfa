// The scan engine over AVX2: 32 bytes a vector, and the carry-less
// multiplication for the prefix parity of quotes. Its functions run only
// after the processor was asked (implementations.cpp). The test
// avx2_unit_symbols checks that nothing but this unit's own namespace was
// built for AVX2.
#include <immintrin.h>

#include "kernel_unit.h"

// The outside headers are included before this point, so that their functions are not built for
// AVX2.
VORBEL_TARGET_BEGIN("avx2,bmi,pclmul")
namespace vorbel::detail::avx2 {
namespace {

#include "generic/bits.h"
#include "generic/vector_kernel.h"

// The vector operations that VectorKernel is built on, all static and without state. Masks have
// one bit for each byte, bit 0 for the first in memory.
struct Avx2Vector {
  // Two vectors make up one window of 64 bytes.
  static constexpr std::size_t kWidth = 32;
  struct Set {
    __m256i needle, lineNeedle, quote, comma, high, zero;
  };
  static Set Make(unsigned char needle, unsigned char lineNeedle, unsigned char comma) {
    return {_mm256_set1_epi8(static_cast<char>(needle)),
            _mm256_set1_epi8(static_cast<char>(lineNeedle)),
            _mm256_set1_epi8('"'),
            _mm256_set1_epi8(static_cast<char>(comma)),
            _mm256_set1_epi8(static_cast<char>(0xE0)),
            _mm256_setzero_si256()};
  }
  // Needs no alignment but reads all 32 bytes, so near the end of a block it relies on the
  // readable bytes behind it.
  static __m256i Load(const unsigned char* source) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
  }
  // Writes 32 bytes whatever part of them counts, so out needs room for a whole vector.
  static void Store(char* out, __m256i vector) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), vector);
  }
  static unsigned MaskText(__m256i vector, const Set& set) {
    // Clearing the low five bits leaves zero just for bytes 0 to 31: 0x0D gives 0, while 0x20
    // stays 0x20. That catches CR, LF and byte 0 with one comparison.
    const __m256i control = _mm256_cmpeq_epi8(_mm256_and_si256(vector, set.high), set.zero);
    const __m256i hit =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(vector, set.needle),
                                        _mm256_cmpeq_epi8(vector, set.lineNeedle)),
                        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(vector, set.quote),
                                                        _mm256_cmpeq_epi8(vector, set.comma)),
                                        control));
    return static_cast<unsigned>(_mm256_movemask_epi8(hit));
  }
  // Quotes, commas and other control bytes do not stop this search, but byte 0 does, since it ends
  // the block.
  static unsigned MaskFind(__m256i vector, const Set& set) {
    const __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(vector, set.needle),
                                                        _mm256_cmpeq_epi8(vector, set.lineNeedle)),
                                        _mm256_cmpeq_epi8(vector, set.zero));
    // Byte 31 lands in the sign bit of the int returned; without the cast, widening to 64 bits
    // would fill the upper half with ones.
    return static_cast<unsigned>(_mm256_movemask_epi8(hit));
  }

  struct PlainSet {
    __m256i f1, l1, l2, quote, comma, zero, cr, lf, f2, anyL2;
  };
  static PlainSet MakePlain(const PlainCodes& codes) {
    // The values go to the members by position and share one type, so a changed order would still
    // compile. The last one is all ones when there is no second line delimiter code, else all
    // zeros.
    return {_mm256_set1_epi8(static_cast<char>(codes.f1)),
            _mm256_set1_epi8(static_cast<char>(codes.l1)),
            _mm256_set1_epi8(static_cast<char>(codes.l2)),
            _mm256_set1_epi8('"'),
            _mm256_set1_epi8(static_cast<char>(codes.comma)),
            _mm256_setzero_si256(),
            _mm256_set1_epi8('\r'),
            _mm256_set1_epi8('\n'),
            _mm256_set1_epi8(static_cast<char>(codes.f2)),
            _mm256_set1_epi8(static_cast<char>(codes.l2 == 0 ? 0xFF : 0))};
  }
  static __m256i Eq(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
  static __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
  static __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
  static __m256i Select(__m256i mask, __m256i yes, __m256i no) {
    // The intrinsic takes the "no" side first and looks at the top bit of each mask byte, which
    // the comparisons set along with the other seven.
    return _mm256_blendv_epi8(no, yes, mask);
  }
  static unsigned Bits(__m256i vector) {
    return static_cast<unsigned>(_mm256_movemask_epi8(vector));
  }
  // The carry-less product with all ones: bit i is the parity of bits 0..i.
  static std::uint64_t PrefixXor(std::uint64_t bits) {
    // Quotes at bits 2 and 5 (0x24) give bits 2 to 4 (0x1C): the opening quote counts as inside,
    // the closing one as outside. The low 64 bits of the product are all that is needed.
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(bits)),
                                                 _mm_set1_epi8(static_cast<char>(0xFF)), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
};

using Kernel = VectorKernel<Avx2Vector>;

#include "generic/scan.h"

}  // namespace

#include "generic/entry_points.h"

}  // namespace vorbel::detail::avx2
VORBEL_TARGET_END
