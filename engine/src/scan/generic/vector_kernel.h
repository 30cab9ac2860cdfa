// The body shared by the vector kernels. V provides the vector type, Load,
// Store, and MaskText / MaskFind: one bit per byte of one vector as
// CopyWindow and FindWindow mark them; the masks are as bits.h and the
// scalar kernel (scalar.cpp) describe them.
//
// Generic code: included inside the namespace of an instruction set, behind
// its V (see kernel_unit.h).
#pragma once

// Turns one window of kWindow source bytes into masks in which bit i stands for byte i, taking one
// vector of V at a time and shifting its bits to their place. Some methods also store the window,
// as it is or with F1 replaced by the comma; the count methods only mark. No state is kept between
// calls, so a caller has to carry over whatever spans two windows. Masks that look ahead need the
// source readable beyond the window, by up to three bytes for the pairs.
template <typename V>
struct VectorKernel {
  using Set = typename V::Set;
  // V::kWidth has to divide kWindow, or the last bytes would be neither stored nor marked; the
  // window can't exceed 64 bytes, the bits of a mask.
  static constexpr std::size_t kVectors = kWindow / V::kWidth;
  static Set Make(unsigned char needle, unsigned char lineNeedle, unsigned char comma) {
    return V::Make(needle, lineNeedle, comma);
  }

  static std::uint64_t CopyWindow(const unsigned char* source, char* out, const Set& set) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const auto vector = V::Load(source + k * V::kWidth);
      V::Store(out + k * V::kWidth, vector);
      // Widened before the shift, since a 32-bit value can't be shifted by 32 or more. V has to
      // give its bits unsigned, or a negative int would fill the upper half with ones. With a
      // width of 16, byte 3 of vector 2 lands in bit 35.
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
  // Stores and marks at once. A source of a, F1, b is stored as a, comma, b with bit 1 set in f1;
  // the length stays the same, so bit i also names the output byte out + i.
  static PlainMasks PlainWindow(const unsigned char* source, char* out, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      const auto f1 = V::Eq(vector, set.f1);
      V::Store(out + at, V::Select(f1, set.comma, vector));
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(f1)) << at;
      // Taken from the loaded bytes, not the stored ones: a comma that the source holds is marked,
      // one just written for an F1 isn't.
      const auto special =
          V::Or(V::Or(V::Eq(vector, set.quote), V::Eq(vector, set.comma)), V::Eq(vector, set.zero));
      masks.special |= static_cast<std::uint64_t>(V::Bits(special)) << at;
      masks.breaks |=
          static_cast<std::uint64_t>(V::Bits(V::Or(V::Eq(vector, set.cr), V::Eq(vector, set.lf))))
          << at;
      // l1 and l2 look one and two bytes ahead, so that F1 at 5, L1 at 6 and L2 at 7 all set bit 5
      // and an AND finds the line end, even across the edge of a vector. With no L2 its code is 0
      // and l2 marks bytes 0, which says nothing about a line end.
      masks.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 1), set.l1)))
                  << at;
      masks.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 2), set.l2)))
                  << at;
    }
    return masks;
  }
  // Gives f1, l1 and l2 as PlainWindow does, but leaves breaks at 0 and puts the quotes in their
  // own mask. With kQuotes false that mask stays 0 whatever the source holds, which saves a
  // comparison per vector.
  template <bool kQuotes = true>
  static PlainMasks CountWindow(const unsigned char* source, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.f1))) << at;
      masks.special |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.zero))) << at;
      if constexpr (kQuotes) {
        masks.quotes |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.quote))) << at;
      }
      masks.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 1), set.l1)))
                  << at;
      masks.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 2), set.l2)))
                  << at;
    }
    return masks;
  }
  // A line delimiter needs no F1 before it here, so l1 marks L1 at its own byte and l2 looks one
  // ahead: L1 at 9 and L2 at 10 both set bit 9. This reads one byte beyond the window.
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
  // Keeps the bit positions of SeparatedWindow, so that a line end has the same bit in both;
  // breaks stays 0, and a comma isn't special.
  template <bool kQuotes = true>
  static PlainMasks SeparatedCount(const unsigned char* source, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.f1))) << at;
      masks.special |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.zero))) << at;
      if constexpr (kQuotes) {
        masks.quotes |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.quote))) << at;
      }
      masks.l1 |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.l1))) << at;
      masks.l2 |= static_cast<std::uint64_t>(V::Bits(V::Eq(V::Load(source + at + 1), set.l2)))
                  << at;
    }
    return masks;
  }
  // Quoted fields with separated fields: stored as SeparatedWindow stores,
  // with the quotes in their own mask, every byte that makes a CSV field
  // quoted (the comma, CR, LF) in breaks and only the bytes 0 in special;
  // l1 and l2 as there.
  static PlainMasks QuotedWindow(const unsigned char* source, char* out, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      const auto f1 = V::Eq(vector, set.f1);
      // Replaces every F1, also one between quotes, since nothing here knows which quotes are
      // open; f1 still tells where they stood.
      V::Store(out + at, V::Select(f1, set.comma, vector));
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(f1)) << at;
      masks.special |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.zero))) << at;
      masks.quotes |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.quote))) << at;
      const auto breaks =
          V::Or(V::Eq(vector, set.comma), V::Or(V::Eq(vector, set.cr), V::Eq(vector, set.lf)));
      masks.breaks |= static_cast<std::uint64_t>(V::Bits(breaks)) << at;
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
  // Stores the text unchanged: a pair is two bytes and the comma one, so replacing it would move
  // everything after it. Unlike in PlainWindow, CR and LF are special here, and breaks and l2 stay
  // 0.
  static PlainMasks PairWindow(const unsigned char* source, char* out, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      V::Store(out + at, vector);
      // A pair is marked at its F1, even if its F2 opens the next vector or window. F1 and F2 have
      // to differ: with both the same, three in a row would set two bits for pairs that overlap.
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
  template <bool kQuotes = true>
  static PlainMasks PairCount(const unsigned char* source, const PlainSet& set) {
    PlainMasks masks;
    for (std::size_t k = 0; k < kVectors; ++k) {
      const std::size_t at = k * V::kWidth;
      const auto vector = V::Load(source + at);
      const auto pair = V::And(V::Eq(vector, set.f1), V::Eq(V::Load(source + at + 1), set.f2));
      masks.f1 |= static_cast<std::uint64_t>(V::Bits(pair)) << at;
      masks.l1 |= static_cast<std::uint64_t>(V::Bits(LineBehind(pair, source + at, set))) << at;
      masks.special |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.zero))) << at;
      if constexpr (kQuotes) {
        masks.quotes |= static_cast<std::uint64_t>(V::Bits(V::Eq(vector, set.quote))) << at;
      }
    }
    return masks;
  }
  // The pairs with the line delimiter behind them; anyL2 stands in for an L2
  // the line delimiter does not have.
  template <typename Vector>
  static Vector LineBehind(Vector pair, const unsigned char* source, const PlainSet& set) {
    // With F1 at 10 and F2 at 11, L1 has to stand at 12 and L2 at 13 for bit 10 to be set. Where
    // there is no L2, anyL2 has to be all ones so that the last test holds. If the code of L1 is
    // 0, a pair before a byte 0 matches too.
    return V::And(pair, V::And(V::Eq(V::Load(source + 2), set.l1),
                               V::Or(V::Eq(V::Load(source + 3), set.l2), set.anyL2)));
  }
};
