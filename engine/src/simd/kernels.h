// Byte-search kernels over windows of 64 bytes: one bit per byte that
// equals one of a few values or is 0, so that a scanner can walk the
// interesting bytes of a window with its lowest set bit, and the text
// kernel also copies the whole window to the output in one go.
//
// Every kernel reads the full window (PlainWindow two bytes more), also past
// the end of the span the caller works on: the caller's buffer holds
// kReadSlack readable bytes behind it, and the caller ignores the bits
// beyond its end. CopyWindow and PlainWindow store all kWindow bytes at
// `out`.
#pragma once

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
  return static_cast<unsigned>(__builtin_ctzll(mask));
}

// The bits of a window at offsets below n (n at least 1).
inline std::uint64_t BitsBelow(std::size_t n) {
  return n >= kWindow ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// The bits of a window at offsets n and above (n below kWindow).
inline std::uint64_t BitsFrom(std::size_t n) { return ~std::uint64_t{0} << n; }

// A plain window: one-code field delimiter, nothing to quote. The window
// is stored with every F1 turned into a comma; l1 and l2 have bit i set when
// the byte at i + 1 is L1 and the byte at i + 2 is L2.
struct PlainCodes {
  unsigned char f1, l1, l2;
};
struct PlainMasks {
  std::uint64_t f1 = 0, special = 0, l1 = 0, l2 = 0;
};

struct ScalarKernel {
  struct Set {
    unsigned char a, b, c;
  };
  static Set Make(unsigned char a, unsigned char b, unsigned char c) { return {a, b, c}; }

  static std::uint64_t CopyWindow(const unsigned char* p, char* out, const Set& s) {
    std::memcpy(out, p, kWindow);
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kWindow; ++i) {
      const unsigned char b = p[i];
      const bool hit = b == s.a || b == s.b || b == s.c || b == 0;
      mask |= static_cast<std::uint64_t>(hit) << i;
    }
    return mask;
  }
  static std::uint64_t FindWindow(const unsigned char* p, const Set& s) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kWindow; ++i) {
      const unsigned char b = p[i];
      mask |= static_cast<std::uint64_t>(b == s.a || b == 0) << i;
    }
    return mask;
  }

  using PlainSet = PlainCodes;
  static PlainSet MakePlain(const PlainCodes& codes) { return codes; }
  static PlainMasks PlainWindow(const unsigned char* p, char* out, const PlainSet& s) {
    PlainMasks m;
    for (std::size_t i = 0; i < kWindow; ++i) {
      const unsigned char b = p[i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (b == s.f1) m.f1 |= bit;
      if (b == '"' || b == ',' || b == 0) m.special |= bit;
      if (p[i + 1] == s.l1) m.l1 |= bit;
      if (p[i + 2] == s.l2) m.l2 |= bit;
      out[i] = b == s.f1 ? ',' : static_cast<char>(b);
    }
    return m;
  }
  // PlainWindow's masks for the line count: no output, and only the byte 0
  // is special.
  static PlainMasks CountWindow(const unsigned char* p, const PlainSet& s) {
    PlainMasks m;
    for (std::size_t i = 0; i < kWindow; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (p[i] == s.f1) m.f1 |= bit;
      if (p[i] == 0) m.special |= bit;
      if (p[i + 1] == s.l1) m.l1 |= bit;
      if (p[i + 2] == s.l2) m.l2 |= bit;
    }
    return m;
  }
  // Stores the window at p as PlainWindow does, without the masks.
  static void StorePlain(const unsigned char* p, char* out, const PlainSet& s) {
    for (std::size_t i = 0; i < kWindow; ++i) out[i] = p[i] == s.f1 ? ',' : static_cast<char>(p[i]);
  }
};

// The body shared by the vector kernels. V provides the vector type, Load,
// Store, and Mask3 / Mask1: one bit per byte of one vector that equals a
// needle (all three, or the first) or 0.
template <typename V>
struct VectorKernel {
  using Set = typename V::Set;
  static constexpr std::size_t kVectors = kWindow / V::kWidth;
  static Set Make(unsigned char a, unsigned char b, unsigned char c) { return V::Make(a, b, c); }

  static std::uint64_t CopyWindow(const unsigned char* p, char* out, const Set& s) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const auto v = V::Load(p + k * V::kWidth);
      V::Store(out + k * V::kWidth, v);
      mask |= static_cast<std::uint64_t>(V::Mask3(v, s)) << (k * V::kWidth);
    }
    return mask;
  }

  static std::uint64_t FindWindow(const unsigned char* p, const Set& s) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kVectors; ++k) {
      mask |= static_cast<std::uint64_t>(V::Mask1(V::Load(p + k * V::kWidth), s))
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
    __m128i a, b, c, zero;
  };
  static Set Make(unsigned char a, unsigned char b, unsigned char c) {
    return {_mm_set1_epi8(static_cast<char>(a)), _mm_set1_epi8(static_cast<char>(b)),
            _mm_set1_epi8(static_cast<char>(c)), _mm_setzero_si128()};
  }
  static __m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void Store(char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static unsigned Mask3(__m128i v, const Set& s) {
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s.a), _mm_cmpeq_epi8(v, s.b)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, s.c), _mm_cmpeq_epi8(v, s.zero)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
  static unsigned Mask1(__m128i v, const Set& s) {
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, s.a), _mm_cmpeq_epi8(v, s.zero));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }

  struct PlainSet {
    __m128i f1, l1, l2, quote, comma, zero;
  };
  static PlainSet MakePlain(const PlainCodes& c) {
    return {_mm_set1_epi8(static_cast<char>(c.f1)),
            _mm_set1_epi8(static_cast<char>(c.l1)),
            _mm_set1_epi8(static_cast<char>(c.l2)),
            _mm_set1_epi8('"'),
            _mm_set1_epi8(','),
            _mm_setzero_si128()};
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
