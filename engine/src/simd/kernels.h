// Byte-search kernels over windows of 64 bytes: one bit per byte that
// equals one of a few values or is 0, so that a scanner can walk the
// interesting bytes of a window with its lowest set bit, and the text
// kernel also copies the whole window to the output in one go. The text
// kernel marks every control code below 32 as well: that takes in 0, CR and
// LF (which make a field quoted) and the usual delimiter codes with one
// test, at the price of a look at a tab or the like in the text.
//
// Every kernel reads the full window (PlainWindow two bytes more, PairWindow
// three), also past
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
inline constexpr std::size_t kReadSlack = kWindow + 3;

inline unsigned LowestBit(std::uint64_t mask) {
  return static_cast<unsigned>(std::countr_zero(mask));
}

// Byte 0 of the source lowest, on machines of either byte order.
inline std::uint64_t LittleEndian(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
#ifdef __cpp_lib_byteswap
    word = std::byteswap(word);
#else
    word = ((word & 0x00FF00FF00FF00FFULL) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFULL);
    word = ((word & 0x0000FFFF0000FFFFULL) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFULL);
    word = (word << 32) | (word >> 32);
#endif
  }
  return word;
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
//
// A pair window, for a two-code field delimiter, is stored as it stands;
// its f1 marks F1 with F2 right behind it, l1 those of them with the line
// delimiter right behind F2 (L1 at i + 2, and L2 at i + 3 when it has one),
// and special every quote, comma, 0, CR and LF: no delimiter code is one of
// the first three, so the caller tells CR and LF as delimiter codes from
// the masks. l2 and breaks stay empty.
struct PlainCodes {
  unsigned char f1, l1, l2, f2;
  unsigned char comma;  // the CSV's field delimiter: "the comma" in these kernels
};
//
// The count kernels (CountWindow, SeparatedCount, PairCount) mark the quotes
// in `quotes`, for quoted fields.
struct PlainMasks {
  std::uint64_t f1 = 0, special = 0, l1 = 0, l2 = 0, breaks = 0, quotes = 0;
};

// Quoted fields: a window's quotes, the bytes that make a field quoted in
// the CSV (its field delimiter, CR, LF), and its bytes 0.
struct QuoteMasks {
  std::uint64_t quotes = 0, breaks = 0, zero = 0;
};

// Bit i of the result is the parity of the set bits 0..i of `bits`: inside
// quotes at a window's start, a quote with an odd count up to it may close
// the field. The carry-less multiplication by all ones gives the same where
// the processor has it.
inline std::uint64_t PrefixXorByShifts(std::uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

// Eight bytes at a time in a 64-bit word.
struct Swar {
  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  static std::uint64_t Load(const unsigned char* source) {
    std::uint64_t word;
    std::memcpy(&word, source, sizeof word);
    return LittleEndian(word);
  }
  // 0x80 in every byte of x that is 0, nothing elsewhere.
  static std::uint64_t Zero(std::uint64_t word) {
    return ~(((word & kLow7) + kLow7) | word | kLow7);
  }
  // 0x80 in every byte of x below 32.
  static std::uint64_t Control(std::uint64_t word) { return Zero(word & (kOnes * 0xE0)); }
  static std::uint64_t Equal(std::uint64_t word, unsigned char byte) {
    return Zero(word ^ (kOnes * byte));
  }
  // One bit per byte, byte 0 lowest.
  static unsigned Bits(std::uint64_t high) {
    return static_cast<unsigned>(((high >> 7) * 0x0102040810204080ULL) >> 56);
  }
};

// Make(needle, lineNeedle, comma): CopyWindow marks both, the quote, the
// comma (the CSV's field delimiter) and every control code; FindWindow
// marks both and 0.
struct ScalarKernel {
  struct Set {
    unsigned char needle, lineNeedle, comma;
  };
  static Set Make(unsigned char needle, unsigned char lineNeedle, unsigned char comma) {
    return {needle, lineNeedle, comma};
  }

  static std::uint64_t CopyWindow(const unsigned char* source, char* out, const Set& set) {
    std::memcpy(out, source, kWindow);
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      const std::uint64_t hit = Swar::Equal(word, set.needle) | Swar::Equal(word, set.lineNeedle) |
                                Swar::Equal(word, '"') | Swar::Equal(word, set.comma) |
                                Swar::Control(word);
      mask |= static_cast<std::uint64_t>(Swar::Bits(hit)) << i;
    }
    return mask;
  }
  static std::uint64_t FindWindow(const unsigned char* source, const Set& set) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      const std::uint64_t hit =
          Swar::Equal(word, set.needle) | Swar::Equal(word, set.lineNeedle) | Swar::Zero(word);
      mask |= static_cast<std::uint64_t>(Swar::Bits(hit)) << i;
    }
    return mask;
  }

  using PlainSet = PlainCodes;
  static PlainSet MakePlain(const PlainCodes& codes) { return codes; }
  static std::uint64_t PrefixXor(std::uint64_t bits) { return PrefixXorByShifts(bits); }
  static QuoteMasks Quotes(const unsigned char* source, const PlainSet& set) {
    QuoteMasks masks;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      masks.quotes |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, '"'))) << i;
      masks.breaks |=
          static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, set.comma) |
                                                Swar::Equal(word, '\r') | Swar::Equal(word, '\n')))
          << i;
      masks.zero |= static_cast<std::uint64_t>(Swar::Bits(Swar::Zero(word))) << i;
    }
    return masks;
  }
  static PlainMasks PlainWindow(const unsigned char* source, char* out, const PlainSet& set) {
    const PlainMasks masks = CountWindow(source, set);
    std::uint64_t special = 0;
    std::uint64_t breaks = 0;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      special |= static_cast<std::uint64_t>(
                     Swar::Bits(Swar::Equal(word, '"') | Swar::Equal(word, set.comma)))
                 << i;
      breaks |=
          static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, '\r') | Swar::Equal(word, '\n')))
          << i;
    }
    StorePlain(source, out, set);
    return {masks.f1, masks.special | special, masks.l1, masks.l2, breaks};
  }
  // PlainWindow's masks for the line count: no output, and only the byte 0
  // is special.
  static PlainMasks CountWindow(const unsigned char* source, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      masks.f1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, set.f1))) << i;
      masks.special |= static_cast<std::uint64_t>(Swar::Bits(Swar::Zero(word))) << i;
      masks.quotes |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, '"'))) << i;
      masks.l1 |=
          static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(Swar::Load(source + i + 1), set.l1)))
          << i;
      masks.l2 |=
          static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(Swar::Load(source + i + 2), set.l2)))
          << i;
    }
    return masks;
  }
  // The same for separated fields, where a line delimiter stands for itself:
  // l1 marks L1 at i, l2 marks L2 at i + 1.
  static PlainMasks SeparatedWindow(const unsigned char* source, char* out, const PlainSet& set) {
    PlainMasks masks = SeparatedCount(source, set);
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      masks.special |= static_cast<std::uint64_t>(
                           Swar::Bits(Swar::Equal(word, '"') | Swar::Equal(word, set.comma)))
                       << i;
      masks.breaks |=
          static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, '\r') | Swar::Equal(word, '\n')))
          << i;
    }
    StorePlain(source, out, set);
    return masks;
  }
  static PlainMasks SeparatedCount(const unsigned char* source, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      masks.f1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, set.f1))) << i;
      masks.special |= static_cast<std::uint64_t>(Swar::Bits(Swar::Zero(word))) << i;
      masks.quotes |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, '"'))) << i;
      masks.l1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, set.l1))) << i;
      masks.l2 |=
          static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(Swar::Load(source + i + 1), set.l2)))
          << i;
    }
    return masks;
  }
  // Stores the window at `source` as PlainWindow does, without the masks.
  static void StorePlain(const unsigned char* source, char* out, const PlainSet& set) {
    for (std::size_t i = 0; i < kWindow; i += 8) {
      std::uint64_t word = Swar::Load(source + i);
      const std::uint64_t f1 = (Swar::Equal(word, set.f1) >> 7) * 0xFF;
      word ^= (word ^ (Swar::kOnes * set.comma)) & f1;
      word = LittleEndian(word);
      std::memcpy(out + i, &word, sizeof word);
    }
  }
  static void StoreText(const unsigned char* source, char* out) {
    std::memcpy(out, source, kWindow);
  }
  static PlainMasks PairWindow(const unsigned char* source, char* out, const PlainSet& set) {
    StoreText(source, out);
    PlainMasks masks = PairCount(source, set);
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      masks.special |= static_cast<std::uint64_t>(
                           Swar::Bits(Swar::Equal(word, '"') | Swar::Equal(word, set.comma) |
                                      Swar::Equal(word, '\r') | Swar::Equal(word, '\n')))
                       << i;
    }
    return masks;
  }
  static PlainMasks PairCount(const unsigned char* source, const PlainSet& set) {
    // A byte is 0 in each difference where its code matches, so one test
    // of their union takes in all codes at once; without L2 its difference
    // is left out.
    const std::uint64_t withL2 = set.l2 == 0 ? 0 : ~std::uint64_t{0};
    PlainMasks masks;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      const std::uint64_t codes =
          (word ^ (Swar::kOnes * set.f1)) | (Swar::Load(source + i + 1) ^ (Swar::kOnes * set.f2));
      const std::uint64_t pair = Swar::Zero(codes);
      const std::uint64_t line =
          Swar::Zero(codes | (Swar::Load(source + i + 2) ^ (Swar::kOnes * set.l1)) |
                     ((Swar::Load(source + i + 3) ^ (Swar::kOnes * set.l2)) & withL2));
      masks.f1 |= static_cast<std::uint64_t>(Swar::Bits(pair)) << i;
      masks.l1 |= static_cast<std::uint64_t>(Swar::Bits(line)) << i;
      masks.special |= static_cast<std::uint64_t>(Swar::Bits(Swar::Zero(word))) << i;
      masks.quotes |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, '"'))) << i;
    }
    return masks;
  }
};

// The body shared by the vector kernels. V provides the vector type, Load,
// Store, and MaskText / MaskFind: one bit per byte of one vector as
// CopyWindow and FindWindow mark them.
template <typename V>
struct VectorKernel {
  using Set = typename V::Set;
  static constexpr std::size_t kVectors = kWindow / V::kWidth;
  static Set Make(unsigned char needle, unsigned char lineNeedle, unsigned char comma) {
    return V::Make(needle, lineNeedle, comma);
  }

  static std::uint64_t CopyWindow(const unsigned char* source, char* out, const Set& set) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const auto vector = V::Load(source + k * V::kWidth);
      V::Store(out + k * V::kWidth, vector);
      mask |= static_cast<std::uint64_t>(V::MaskText(vector, set)) << (k * V::kWidth);
    }
    return mask;
  }

  static std::uint64_t FindWindow(const unsigned char* source, const Set& set) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kVectors; ++k) {
      mask |= static_cast<std::uint64_t>(V::MaskFind(V::Load(source + k * V::kWidth), set))
              << (k * V::kWidth);
    }
    return mask;
  }

  using PlainSet = typename V::PlainSet;
  static PlainSet MakePlain(const PlainCodes& codes) { return V::MakePlain(codes); }
  static std::uint64_t PrefixXor(std::uint64_t bits) { return V::PrefixXor(bits); }
  static QuoteMasks Quotes(const unsigned char* source, const PlainSet& set) {
    QuoteMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      masks.quotes |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.quote))) << at;
      const auto breaks =
          V::Or(V::Eq(vector, set.comma), V::Or(V::Eq(vector, set.cr), V::Eq(vector, set.lf)));
      masks.breaks |= static_cast<std::uint64_t>(V::Bits(breaks)) << at;
      masks.zero |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.zero))) << at;
    }
    return masks;
  }
  static PlainMasks PlainWindow(const unsigned char* source, char* out, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      const auto f1 = V::Eq(vector, set.f1);
      V::Store(out + at, V::Select(f1, set.comma, vector));
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(f1)) << at;
      const auto special =
          V::Or(V::Or(V::Eq(vector, set.quote), V::Eq(vector, set.comma)), V::Eq(vector, set.zero));
      masks.special |= static_cast<std::uint64_t>(V::Bits(special)) << at;
      masks.breaks |=
          static_cast<std::uint64_t>(V::Bits(V::Or(V::Eq(vector, set.cr), V::Eq(vector, set.lf))))
          << at;
      masks.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 1), set.l1)))
                  << at;
      masks.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 2), set.l2)))
                  << at;
    }
    return masks;
  }
  static PlainMasks CountWindow(const unsigned char* source, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.f1))) << at;
      masks.special |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.zero))) << at;
      masks.quotes |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.quote))) << at;
      masks.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 1), set.l1)))
                  << at;
      masks.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 2), set.l2)))
                  << at;
    }
    return masks;
  }
  static PlainMasks SeparatedWindow(const unsigned char* source, char* out, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      const auto f1 = V::Eq(vector, set.f1);
      V::Store(out + at, V::Select(f1, set.comma, vector));
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(f1)) << at;
      const auto special =
          V::Or(V::Or(V::Eq(vector, set.quote), V::Eq(vector, set.comma)), V::Eq(vector, set.zero));
      masks.special |= static_cast<std::uint64_t>(V::Bits(special)) << at;
      masks.breaks |=
          static_cast<std::uint64_t>(V::Bits(V::Or(V::Eq(vector, set.cr), V::Eq(vector, set.lf))))
          << at;
      masks.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.l1))) << at;
      masks.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 1), set.l2)))
                  << at;
    }
    return masks;
  }
  static PlainMasks SeparatedCount(const unsigned char* source, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.f1))) << at;
      masks.special |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.zero))) << at;
      masks.quotes |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.quote))) << at;
      masks.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.l1))) << at;
      masks.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 1), set.l2)))
                  << at;
    }
    return masks;
  }
  static void StorePlain(const unsigned char* source, char* out, const PlainSet& set) {
    for (std::size_t k = 0; k < kVectors; ++k) {
      const auto vector = V::Load(source + k * V::kWidth);
      V::Store(out + k * V::kWidth, V::Select(V::Eq(vector, set.f1), set.comma, vector));
    }
  }
  // The window as it stands, in whole vectors.
  static void StoreText(const unsigned char* source, char* out) {
    for (std::size_t k = 0; k < kVectors; ++k) {
      V::Store(out + k * V::kWidth, V::Load(source + k * V::kWidth));
    }
  }
  static PlainMasks PairWindow(const unsigned char* source, char* out, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      V::Store(out + at, vector);
      const auto pair = V::And(V::Eq(vector, set.f1), V::Eq(V::Load(source + at + 1), set.f2));
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(pair)) << at;
      masks.l1 |= static_cast<std::uint64_t>(V::Bits(LineBehind(pair, source + at, set))) << at;
      const auto special = V::Or(
          V::Or(V::Or(V::Eq(vector, set.quote), V::Eq(vector, set.comma)), V::Eq(vector, set.zero)),
          V::Or(V::Eq(vector, set.cr), V::Eq(vector, set.lf)));
      masks.special |= static_cast<std::uint64_t>(V::Bits(special)) << at;
    }
    return masks;
  }
  static PlainMasks PairCount(const unsigned char* source, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      const auto pair = V::And(V::Eq(vector, set.f1), V::Eq(V::Load(source + at + 1), set.f2));
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(pair)) << at;
      masks.l1 |= static_cast<std::uint64_t>(V::Bits(LineBehind(pair, source + at, set))) << at;
      masks.special |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.zero))) << at;
      masks.quotes |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.quote))) << at;
    }
    return masks;
  }
  // The pairs with the line delimiter behind them; anyL2 stands in for an L2
  // the line delimiter does not have.
  template <typename Vector>
  static Vector LineBehind(Vector pair, const unsigned char* source, const PlainSet& set) {
    return V::And(pair, V::And(V::Eq(V::Load(source + 2), set.l1),
                               V::Or(V::Eq(V::Load(source + 3), set.l2), set.anyL2)));
  }
};

#ifdef VORBEL_X86
struct Sse2Vector {
  static constexpr std::size_t kWidth = 16;
  struct Set {
    __m128i needle, lineNeedle, quote, comma, high, zero;
  };
  static Set Make(unsigned char needle, unsigned char lineNeedle, unsigned char comma) {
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
    const __m128i control = _mm_cmpeq_epi8(_mm_and_si128(vector, set.high), set.zero);
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(vector, set.needle), _mm_cmpeq_epi8(vector, set.lineNeedle)),
        _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(vector, set.quote), _mm_cmpeq_epi8(vector, set.comma)),
            control));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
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
  static __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  static unsigned Bits(__m128i vector) { return static_cast<unsigned>(_mm_movemask_epi8(vector)); }
  // SSE2 alone has no carry-less multiplication.
  static std::uint64_t PrefixXor(std::uint64_t bits) { return PrefixXorByShifts(bits); }
};
using Sse2Kernel = VectorKernel<Sse2Vector>;
#endif

}  // namespace vorbel::detail
