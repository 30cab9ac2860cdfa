// Byte-search kernels: each finds the first of a few byte values in a span,
// the text kernel also copying the bytes it passes over.
//
// CopyText may store up to kWidth bytes beyond the bytes it reports as
// copied (the caller keeps that much slack behind `out`). The vector kernels
// read up to kReadSlack bytes beyond the span they are given.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define VORBEL_X86 1
#include <emmintrin.h>
#endif

namespace vorbel::detail {

inline constexpr std::size_t kReadSlack = 64;

inline unsigned LowestBit(unsigned mask) { return static_cast<unsigned>(__builtin_ctz(mask)); }

struct ScalarKernel {
  static constexpr std::size_t kWidth = 0;
  struct Set {
    unsigned char a, b, c;
  };
  static Set Make(unsigned char a, unsigned char b, unsigned char c) { return {a, b, c}; }

  static std::size_t CopyText(const unsigned char* p, std::size_t n, char* out, const Set& s) {
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char b = p[i];
      if (b == s.a || b == s.b || b == s.c) return i;
      out[i] = static_cast<char>(b);
    }
    return n;
  }
  static std::size_t Find(const unsigned char* p, std::size_t n, const Set& s) {
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] == s.a) return i;
    }
    return n;
  }
};

// The body shared by the vector kernels. V provides the vector type, Load,
// Store and Mask (one bit per byte that equals a needle).
template <typename V>
struct VectorKernel {
  using Set = typename V::Set;
  static constexpr std::size_t kWidth = V::kWidth;
  static Set Make(unsigned char a, unsigned char b, unsigned char c) { return V::Make(a, b, c); }

  // Reads whole vectors, also past the end of the span: the caller's
  // buffer holds kReadSlack readable bytes behind it. Bytes past the end
  // never count.
  static std::size_t CopyText(const unsigned char* p, std::size_t n, char* out, const Set& s) {
    for (std::size_t i = 0;; i += kWidth) {
      const auto v = V::Load(p + i);
      V::Store(out + i, v);
      if (const unsigned mask = V::Mask3(v, s)) {
        const std::size_t at = i + LowestBit(mask);
        return at < n ? at : n;
      }
      if (i + kWidth >= n) return n;
    }
  }

  static std::size_t Find(const unsigned char* p, std::size_t n, const Set& s) {
    for (std::size_t i = 0;; i += kWidth) {
      if (const unsigned mask = V::Mask1(V::Load(p + i), s)) {
        const std::size_t at = i + LowestBit(mask);
        return at < n ? at : n;
      }
      if (i + kWidth >= n) return n;
    }
  }
};

#ifdef VORBEL_X86
struct Sse2Vector {
  static constexpr std::size_t kWidth = 16;
  struct Set {
    __m128i a, b, c;
  };
  static Set Make(unsigned char a, unsigned char b, unsigned char c) {
    return {_mm_set1_epi8(static_cast<char>(a)), _mm_set1_epi8(static_cast<char>(b)),
            _mm_set1_epi8(static_cast<char>(c))};
  }
  static __m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void Store(char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static unsigned Mask3(__m128i v, const Set& s) {
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s.a), _mm_cmpeq_epi8(v, s.b)),
                                     _mm_cmpeq_epi8(v, s.c));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
  static unsigned Mask1(__m128i v, const Set& s) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, s.a)));
  }
};
using Sse2Kernel = VectorKernel<Sse2Vector>;
#endif

}  // namespace vorbel::detail
