// The scan engine for any processor: the kernels take eight bytes at a
// time in a 64-bit word.
#include "kernel_unit.h"

namespace vorbel::detail::scalar {
namespace {

#include "generic/bits.h"

// Eight bytes at a time in a 64-bit word.
struct Swar {
  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  // Adding this to a byte's low seven bits gives at most 0xFE, so no sum carries into the next
  // byte.
  static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  static std::uint64_t Load(const unsigned char* source) {
    std::uint64_t word;
    std::memcpy(&word, source, sizeof word);
    // Byte 0 must be the lowest of the word, since Bits and the shifts by i turn byte positions
    // into bit positions. Going through memcpy allows any alignment of the source.
    return LittleEndian(word);
  }
  // 0x80 in every byte of x that is 0, nothing elsewhere.
  static std::uint64_t Zero(std::uint64_t word) {
    // The sum sets a byte's top bit unless its low seven bits are all 0, and the word itself adds
    // a top bit that was there before. So 0x00 gives 0x7F, inverted to 0x80, while 0x80 gives
    // 0xFF, inverted to 0. The result is exact for each byte, with no false hits beside a real
    // one.
    return ~(((word & kLow7) + kLow7) | word | kLow7);
  }
  // 0x80 in every byte of x below 32.
  static std::uint64_t Control(std::uint64_t word) { return Zero(word & (kOnes * 0xE0)); }
  // XOR with eight copies of the code leaves 0 just where a byte equals it, which turns the
  // comparison into the test for zero.
  static std::uint64_t Equal(std::uint64_t word, unsigned char byte) {
    return Zero(word ^ (kOnes * byte));
  }
  // One bit per byte, byte 0 lowest.
  static unsigned Bits(std::uint64_t high) {
    // Needs a word with no bits but the top ones of its bytes. The multiplication moves the flag
    // of byte k from bit 8k to bit 56 + k: for byte 3, bit 24 times 2^35 lands on bit 59, and the
    // final shift leaves it at bit 3. No two partial products share a bit, so no carry disturbs
    // the result.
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
  // The codes are kept as single bytes, as Equal spreads them over a word itself. Both needles may
  // be the same code; the second test then adds no hits.
  static Set Make(unsigned char needle, unsigned char lineNeedle, unsigned char comma) {
    return {needle, lineNeedle, comma};
  }

  static std::uint64_t CopyWindow(const unsigned char* source, char* out, const Set& set) {
    // The whole window is stored before any byte is judged, so `out` needs room for kWindow bytes
    // even when the first byte is a hit.
    std::memcpy(out, source, kWindow);
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      const std::uint64_t hit = Swar::Equal(word, set.needle) | Swar::Equal(word, set.lineNeedle) |
                                Swar::Equal(word, '"') | Swar::Equal(word, set.comma) |
                                Swar::Control(word);
      // The offset i is also the shift, so bit n of the mask stands for source[n]: a hit in byte 2
      // of the word at offset 16 sets bit 18.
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
  template <bool kQuotes = true>
  static PlainMasks CountWindow(const unsigned char* source, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      masks.f1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, set.f1))) << i;
      masks.special |= static_cast<std::uint64_t>(Swar::Bits(Swar::Zero(word))) << i;
      if constexpr (kQuotes) {
        masks.quotes |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, '"'))) << i;
      }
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
  template <bool kQuotes = true>
  static PlainMasks SeparatedCount(const unsigned char* source, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      masks.f1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, set.f1))) << i;
      masks.special |= static_cast<std::uint64_t>(Swar::Bits(Swar::Zero(word))) << i;
      if constexpr (kQuotes) {
        masks.quotes |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, '"'))) << i;
      }
      masks.l1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, set.l1))) << i;
      masks.l2 |=
          static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(Swar::Load(source + i + 1), set.l2)))
          << i;
    }
    return masks;
  }
  // Quoted fields with separated fields: stored as SeparatedWindow stores,
  // with the quotes in their own mask, every byte that makes a CSV field
  // quoted (the comma, CR, LF) in breaks and only the bytes 0 in special;
  // l1 and l2 as there.
  static PlainMasks QuotedWindow(const unsigned char* source, char* out, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t i = 0; i < kWindow; i += 8) {
      const std::uint64_t word = Swar::Load(source + i);
      masks.f1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, set.f1))) << i;
      masks.special |= static_cast<std::uint64_t>(Swar::Bits(Swar::Zero(word))) << i;
      masks.quotes |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, '"'))) << i;
      masks.breaks |=
          static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, set.comma) |
                                                Swar::Equal(word, '\r') | Swar::Equal(word, '\n')))
          << i;
      masks.l1 |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, set.l1))) << i;
      masks.l2 |=
          static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(Swar::Load(source + i + 1), set.l2)))
          << i;
    }
    StorePlain(source, out, set);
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
  template <bool kQuotes = true>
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
      if constexpr (kQuotes) {
        masks.quotes |= static_cast<std::uint64_t>(Swar::Bits(Swar::Equal(word, '"'))) << i;
      }
    }
    return masks;
  }
};

using Kernel = ScalarKernel;

#include "generic/scan.h"

}  // namespace

#include "generic/entry_points.h"

}  // namespace vorbel::detail::scalar
