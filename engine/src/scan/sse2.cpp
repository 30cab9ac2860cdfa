// The scan engine over SSE2: 16 bytes a vector. The base of every x86-64
// processor; the region names it for 32-bit builds, where it is not.
#include <emmintrin.h>

#include "kernel_unit.h"

// The generic headers are included further down, inside this region and the unit's own namespace,
// so their templates are built for SSE2 as copies that belong to this unit alone.
VORBEL_TARGET_BEGIN("sse2")
namespace vorbel::detail::sse2 {
namespace {

#include "generic/bits.h"
#include "generic/vector_kernel.h"

// The 16-byte primitives that VectorKernel is built on. Each mask has bit i for byte i of the
// vector and nothing above bit 15, so masks of neighbouring vectors can be shifted by their offset
// and joined.
struct Sse2Vector {
  static constexpr std::size_t kWidth = 16;
  struct Set {
    __m128i needle, lineNeedle, quote, comma, high, zero;
  };
  static Set Make(unsigned char needle, unsigned char lineNeedle, unsigned char comma) {
    // The values follow the member order of Set. 0xE0 covers the three top bits, which are all
    // clear only in bytes below 32.
    return {_mm_set1_epi8(static_cast<char>(needle)),
            _mm_set1_epi8(static_cast<char>(lineNeedle)),
            _mm_set1_epi8('"'),
            _mm_set1_epi8(static_cast<char>(comma)),
            _mm_set1_epi8(static_cast<char>(0xE0)),
            _mm_setzero_si128()};
  }
  static __m128i Load(const unsigned char* source) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  }
  static void Store(char* out, __m128i vector) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), vector);
  }
  static unsigned MaskText(__m128i vector, const Set& set) {
    // A tab gives 0x09 & 0xE0 = 0 and is marked; a space gives 0x20 and is not.
    const __m128i control = _mm_cmpeq_epi8(_mm_and_si128(vector, set.high), set.zero);
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(vector, set.needle), _mm_cmpeq_epi8(vector, set.lineNeedle)),
        _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(vector, set.quote), _mm_cmpeq_epi8(vector, set.comma)),
            control));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
  // Of the control codes only 0 is marked here, unless a needle is one itself.
  static unsigned MaskFind(__m128i vector, const Set& set) {
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(vector, set.needle), _mm_cmpeq_epi8(vector, set.lineNeedle)),
        _mm_cmpeq_epi8(vector, set.zero));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }

  struct PlainSet {
    __m128i f1, l1, l2, quote, comma, zero, cr, lf, f2, anyL2;
  };
  static PlainSet MakePlain(const PlainCodes& codes) {
    // The last member, anyL2, is all ones when L2 is 0: ORed with the comparison against L2, it
    // lets every byte pass.
    return {_mm_set1_epi8(static_cast<char>(codes.f1)),
            _mm_set1_epi8(static_cast<char>(codes.l1)),
            _mm_set1_epi8(static_cast<char>(codes.l2)),
            _mm_set1_epi8('"'),
            _mm_set1_epi8(static_cast<char>(codes.comma)),
            _mm_setzero_si128(),
            _mm_set1_epi8('\r'),
            _mm_set1_epi8('\n'),
            _mm_set1_epi8(static_cast<char>(codes.f2)),
            _mm_set1_epi8(static_cast<char>(codes.l2 == 0 ? 0xFF : 0))};
  }
  static __m128i Eq(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
  static __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
  static __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
  // A bitwise blend, so each mask byte must be 0x00 or 0xFF, as Eq yields; anything else would mix
  // bits of both inputs.
  static __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  static unsigned Bits(__m128i vector) { return static_cast<unsigned>(_mm_movemask_epi8(vector)); }
  // SSE2 alone has no carry-less multiplication.
  static std::uint64_t PrefixXor(std::uint64_t bits) { return PrefixXorByShifts(bits); }
};

using Kernel = VectorKernel<Sse2Vector>;

#include "generic/scan.h"

}  // namespace

#include "generic/entry_points.h"

}  // namespace vorbel::detail::sse2
VORBEL_TARGET_END
