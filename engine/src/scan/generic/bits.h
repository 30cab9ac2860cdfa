// Byte-search kernels over windows of 64 bytes: one bit per byte that
// equals one of a few values or is 0, so that a scanner can walk the
// interesting bytes of a window with its lowest set bit, and the text
// kernel also copies the whole window to the output in one go. The text
// kernel marks every control code below 32 as well: that takes in 0, CR and
// LF (which make a field quoted) and the usual delimiter codes with one
// test, at the price of a look at a tab or the like in the text.
//
// Every kernel reads the full window (PlainWindow two bytes more, PairWindow
// three), also past the end of the span the caller works on: the caller's
// buffer holds kReadSlack readable bytes behind it, and the caller ignores
// the bits beyond its end. CopyWindow and PlainWindow store all kWindow
// bytes at `out`.
//
// Generic code: included inside the namespace of an instruction set (see
// kernel_unit.h). This file holds the bits and masks every kernel and
// scanner shares.
#pragma once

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
