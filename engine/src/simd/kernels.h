// Byte-search kernels over windows of 64 bytes: one bit per byte that
// equals one of a few values or is 0, so that a scanner can walk the
// interesting bytes of a window with its lowest set bit, and the text
// kernel also copies the whole window to the output in one go. The text
// kernel marks every control code below 32 as well: that takes in 0, CR and
// LF (which make a field quoted) and the usual delimiter codes with one
// test, at the price of a look at a tab or the like in the text.
//
// Every kernel reads the full window (PlainWindow two bytes more), also past
// the end of the span the caller works on: the caller's buffer holds
// kReadSlack readable bytes behind it, and the caller ignores the bits
// beyond its end. CopyWindow and PlainWindow store all kWindow bytes at
// `out`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define VORBEL_X86 1
#include <emmintrin.h>
#endif

namespace vorbel::detail {

inline constexpr std::size_t kWindow = 64;
inline constexpr std::size_t kReadSlack = kWindow + 2;

inline unsigned LowestBit(std::uint64_t mask) {
  return static_cast<unsigned>(std::countr_zero(mask));
}

// Byte 0 of the source lowest, on machines of either byte order.
inline std::uint64_t LittleEndian(std::uint64_t x) {
  if constexpr (std::endian::native == std::endian::big) {
#ifdef __cpp_lib_byteswap
    x = std::byteswap(x);
#else
    x = ((x & 0x00FF00FF00FF00FFULL) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFULL);
    x = ((x & 0x0000FFFF0000FFFFULL) << 16) | ((x >> 16) & 0x0000FFFF0000FFFFULL);
    x = (x << 32) | (x >> 32);
#endif
  }
  return x;
}

// The bits of a window at offsets below n (n at least 1).
inline std::uint64_t BitsBelow(std::size_t n) {
  return n >= kWindow ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// The bits of a window at offsets n and above (n below kWindow).
inline std::uint64_t BitsFrom(std::size_t n) { return ~std::uint64_t{0} << n; }

// A plain window: one-code field delimiter, nothing to quote. The window
// is stored with every F1 turned into a comma; l1 and l2 have bit i set when
// the byte at i + 1 is L1 and the byte at i + 2 is L2; breaks marks CR and
// LF, which only a line delimiter or a forced quote lets through.
struct PlainCodes {
  unsigned char f1, l1, l2;
};
struct PlainMasks {
  std::uint64_t f1 = 0, special = 0, l1 = 0, l2 = 0, breaks = 0;
};

// Eight bytes at a time in a 64-bit word.
struct Swar {
  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  static std::uint64_t Load(const unsigned char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return LittleEndian(x);
  }
  // 0x80 in every byte of x that is 0, nothing elsewhere.
  static std::uint64_t Zero(std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); }
  // 0x80 in every byte of x below 32.
  static std::uint64_t Control(std::uint64_t x) { return Zero(x & (kOnes * 0xE0)); }
  static std::uint64_t Equal(std::uint64_t x, unsigned char c) { return Zero(x ^ (kOnes * c)); }
  // One bit per byte, byte 0 lowest.
  static unsigned Bits(std::uint64_t high) {
    return static_cast<unsigned>(((high >> 7) * 0x0102040810204080ULL) >> 56);
  }
};

// Make(a, b): CopyWindow marks a, b, the quote, the comma and every control
// code; FindWindow marks a, b and 0.
struct ScalarKernel {
  struct Set {
    unsigned char a, b;
  };
  static Set Make(unsigned char a, unsigned char b) { return {a, b}; }

  static std::uint64_t CopyWindow(const unsigned char* p, char* out, const Set& s) {
    std::memcpy(out, p, kWindow);
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t x = Swar::Load(p + i);
      const std::uint64_t hit = Swar::Equal(x, s.a) | Swar::Equal(x, s.b) | Swar::Equal(x, '"') |
                                Swar::Equal(x, ',') | Swar::Control(x);
      mask |= static_cast<std::uint64_t>(Swar::Bits(hit)) << i;
    }
    return mask;
  }
  static std::uint64_t FindWindow(const unsigned char* p, const Set& s) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t x = Swar::Load(p + i);
      const std::uint64_t hit = Swar::Equal(x, s.a) | Swar::Equal(x, s.b) | Swar::Zero(x);
      mask |= static_cast<std::uint64_t>(Swar::Bits(hit)) << i;
    }
    return mask;
  }

  using PlainSet = PlainCodes;
  static PlainSet MakePlain(const PlainCodes& codes) { return codes; }
  static PlainMasks PlainWindow(const unsigned char* p, char* out, const PlainSet& s) {
    const PlainMasks m = CountWindow(p, s);
    std::uint64_t special = 0;
    std::uint64_t breaks = 0;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t x = Swar::Load(p + i);
      special |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(x, '"') | Swar::Equal(x, ',')))
                 << i;
      breaks |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(x, '\r') | Swar::Equal(x, '\n')))
                << i;
    }
    StorePlain(p, out, s);
    return {m.f1, m.special | special, m.l1, m.l2, breaks};
  }
  // PlainWindow's masks for the line count: no output, and only the byte 0
  // is special.
  static PlainMasks CountWindow(const unsigned char* p, const PlainSet& s) {
    PlainMasks m;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t x = Swar::Load(p + i);
      m.f1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(x, s.f1))) << i;
      m.special |= static_cast<std::uint64_t>(Swar::Bits(Swar::Zero(x))) << i;
      m.l1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(Swar::Load(p + i + 1), s.l1))) << i;
      m.l2 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(Swar::Load(p + i + 2), s.l2))) << i;
    }
    return m;
  }
  // The same for separated fields, where a line delimiter stands for itself:
  // l1 marks L1 at i, l2 marks L2 at i + 1.
  static PlainMasks SeparatedWindow(const unsigned char* p, char* out, const PlainSet& s) {
    PlainMasks m = SeparatedCount(p, s);
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t x = Swar::Load(p + i);
      m.special |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(x, '"') | Swar::Equal(x, ',')))
                   << i;
      m.breaks |=
          static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(x, '\r') | Swar::Equal(x, '\n'))) << i;
    }
    StorePlain(p, out, s);
    return m;
  }
  static PlainMasks SeparatedCount(const unsigned char* p, const PlainSet& s) {
    PlainMasks m;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t x = Swar::Load(p + i);
      m.f1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(x, s.f1))) << i;
      m.special |= static_cast<std::uint64_t>(Swar::Bits(Swar::Zero(x))) << i;
      m.l1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(x, s.l1))) << i;
      m.l2 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(Swar::Load(p + i + 1), s.l2))) << i;
    }
    return m;
  }
  // Stores the window at p as PlainWindow does, without the masks.
  static void StorePlain(const unsigned char* p, char* out, const PlainSet& s) {
    for (std::size_t i = 0; i < kWindow; i += 8) {
      std::uint64_t x = Swar::Load(p + i);
      const std::uint64_t f1 = (Swar::Equal(x, s.f1) >> 7) * 0xFF;
      x ^= (x ^ (Swar::kOnes * ',')) & f1;
      x = LittleEndian(x);
      std::memcpy(out + i, &x, sizeof x);
    }
  }
};

// The body shared by the vector kernels. V provides the vector type, Load,
// Store, and MaskText / MaskFind: one bit per byte of one vector as
// CopyWindow and FindWindow mark them.
template <typename V>
struct VectorKernel {
  using Set = typename V::Set;
  static constexpr std::size_t kVectors = kWindow / V::kWidth;
  static Set Make(unsigned char a, unsigned char b) { return V::Make(a, b); }

  static std::uint64_t CopyWindow(const unsigned char* p, char* out, const Set& s) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const auto v = V::Load(p + k * V::kWidth);
      V::Store(out + k * V::kWidth, v);
      mask |= static_cast<std::uint64_t>(V::MaskText(v, s)) << (k * V::kWidth);
    }
    return mask;
  }

  static std::uint64_t FindWindow(const unsigned char* p, const Set& s) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kVectors; ++k) {
      mask |= static_cast<std::uint64_t>(V::MaskFind(V::Load(p + k * V::kWidth), s))
              << (k * V::kWidth);
    }
    return mask;
  }

  using PlainSet = typename V::PlainSet;
  static PlainSet MakePlain(const PlainCodes& codes) { return V::MakePlain(codes); }
  static PlainMasks PlainWindow(const unsigned char* p, char* out, const PlainSet& s) {
    PlainMasks m;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto v = V::Load(p + at);
      const auto f1 = V::Eq(v, s.f1);
      V::Store(out + at, V::Select(f1, s.comma, v));
      m.f1 |= static_cast<std::uint64_t>(V::Bits(f1)) << at;
      const auto special = V::Or(V::Or(V::Eq(v, s.quote), V::Eq(v, s.comma)), V::Eq(v, s.zero));
      m.special |= static_cast<std::uint64_t>(V::Bits(special)) << at;
      m.breaks |= static_cast<std::uint64_t>(V::Bits(V::Or(V::Eq(v, s.cr), V::Eq(v, s.lf)))) << at;
      m.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(p + at + 1), s.l1))) << at;
      m.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(p + at + 2), s.l2))) << at;
    }
    return m;
  }
  static PlainMasks CountWindow(const unsigned char* p, const PlainSet& s) {
    PlainMasks m;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto v = V::Load(p + at);
      m.f1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(v, s.f1))) << at;
      m.special |= static_cast<std::uint64_t>(V::Bits(V::Eq(v, s.zero))) << at;
      m.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(p + at + 1), s.l1))) << at;
      m.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(p + at + 2), s.l2))) << at;
    }
    return m;
  }
  static PlainMasks SeparatedWindow(const unsigned char* p, char* out, const PlainSet& s) {
    PlainMasks m;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto v = V::Load(p + at);
      const auto f1 = V::Eq(v, s.f1);
      V::Store(out + at, V::Select(f1, s.comma, v));
      m.f1 |= static_cast<std::uint64_t>(V::Bits(f1)) << at;
      const auto special = V::Or(V::Or(V::Eq(v, s.quote), V::Eq(v, s.comma)), V::Eq(v, s.zero));
      m.special |= static_cast<std::uint64_t>(V::Bits(special)) << at;
      m.breaks |= static_cast<std::uint64_t>(V::Bits(V::Or(V::Eq(v, s.cr), V::Eq(v, s.lf)))) << at;
      m.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(v, s.l1))) << at;
      m.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(p + at + 1), s.l2))) << at;
    }
    return m;
  }
  static PlainMasks SeparatedCount(const unsigned char* p, const PlainSet& s) {
    PlainMasks m;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto v = V::Load(p + at);
      m.f1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(v, s.f1))) << at;
      m.special |= static_cast<std::uint64_t>(V::Bits(V::Eq(v, s.zero))) << at;
      m.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(v, s.l1))) << at;
      m.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(p + at + 1), s.l2))) << at;
    }
    return m;
  }
  static void StorePlain(const unsigned char* p, char* out, const PlainSet& s) {
    for (std::size_t k = 0; k < kVectors; ++k) {
      const auto v = V::Load(p + k * V::kWidth);
      V::Store(out + k * V::kWidth, V::Select(V::Eq(v, s.f1), s.comma, v));
    }
  }
};

#ifdef VORBEL_X86
struct Sse2Vector {
  static constexpr std::size_t kWidth = 16;
  struct Set {
    __m128i a, b, quote, comma, high, zero;
  };
  static Set Make(unsigned char a, unsigned char b) {
    return {_mm_set1_epi8(static_cast<char>(a)),
            _mm_set1_epi8(static_cast<char>(b)),
            _mm_set1_epi8('"'),
            _mm_set1_epi8(','),
            _mm_set1_epi8(static_cast<char>(0xE0)),
            _mm_setzero_si128()};
  }
  static __m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void Store(char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static unsigned MaskText(__m128i v, const Set& s) {
    const __m128i control = _mm_cmpeq_epi8(_mm_and_si128(v, s.high), s.zero);
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, s.a), _mm_cmpeq_epi8(v, s.b)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s.quote), _mm_cmpeq_epi8(v, s.comma)),
                     control));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
  static unsigned MaskFind(__m128i v, const Set& s) {
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s.a), _mm_cmpeq_epi8(v, s.b)),
                                     _mm_cmpeq_epi8(v, s.zero));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }

  struct PlainSet {
    __m128i f1, l1, l2, quote, comma, zero, cr, lf;
  };
  static PlainSet MakePlain(const PlainCodes& c) {
    return {_mm_set1_epi8(static_cast<char>(c.f1)),
            _mm_set1_epi8(static_cast<char>(c.l1)),
            _mm_set1_epi8(static_cast<char>(c.l2)),
            _mm_set1_epi8('"'),
            _mm_set1_epi8(','),
            _mm_setzero_si128(),
            _mm_set1_epi8('\r'),
            _mm_set1_epi8('\n')};
  }
  static __m128i Eq(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
  static __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
  static __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  static unsigned Bits(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
};
using Sse2Kernel = VectorKernel<Sse2Vector>;
#endif

}  // namespace vorbel::detail
