// How much of a window a scanner or a counter takes at once, from the
// kernel's masks, for the main pass and the line count alike.
//
// Generic code: included inside the namespace of an instruction set (see
// kernel_unit.h).
#pragma once

// Bytes that a scanner cannot pass over as plain text right behind a
// field: the delimiters' first codes, the bytes that quote and 0.
struct AfterFieldTable {
  AfterFieldTable(int f1, int l1, char comma) {
    for (const char c : {'"', comma, '\r', '\n', '\0'}) special[static_cast<unsigned char>(c)] = 1;
    if (f1 > 0 && f1 <= 255) special[f1] = 1;
    if (l1 > 0 && l1 <= 255) special[l1] = 1;
  }
  unsigned char special[256] = {};
};

// How much of a plain window is taken at once.
struct PlainSpan {
  std::uint64_t fields;    // the F1s taken: each ends a field
  std::uint64_t lineEnds;  // where a line delimiter ends a line
  unsigned taken;          // bytes from the window's start; 0 leaves it to the walk
};

// One-code field delimiter, no separated fields: a line end is an F1 with
// the line delimiter right behind it, so an F1 whose line delimiter could
// reach past the window or the block (avail) waits for the next window.
inline PlainSpan PlainSpanOf(const PlainMasks& masks, std::size_t avail, bool twoCodeLine) {
  const unsigned limit = avail < kWindow ? static_cast<unsigned>(avail) : kWindow;
  const std::uint64_t f1 = masks.f1 & BitsBelow(limit);
  const std::uint64_t tail = f1 & BitsFrom(limit - (twoCodeLine ? 2 : 1));
  const std::uint64_t fields = f1 ^ tail;
  return {fields, fields & masks.l1 & (twoCodeLine ? masks.l2 : ~std::uint64_t{0}),
          tail ? LowestBit(tail) : limit};
}

// Inside quotes, where a window's text stops: at its closing quote (one
// with an odd count of quotes up to it and no quote right behind it), at a
// quote whose partner may be the next byte read (the window's last byte, or
// right before a byte 0 that ends the block), or at a byte 0.
struct QuoteStop {
  std::uint64_t quotes;   // the window's quotes, below its limit
  std::uint64_t closing;  // the closing quotes among them
  unsigned taken;         // text bytes before the stop; the limit when none
};

template <typename Kernel>
QuoteStop QuoteStopOf(const QuoteMasks& masks, unsigned limit) {
  const std::uint64_t quotes = masks.quotes & BitsBelow(limit);
  const std::uint64_t zero = masks.zero & BitsBelow(limit);
  const std::uint64_t odd = quotes & Kernel::PrefixXor(quotes);
  const std::uint64_t closing = odd & ~(quotes >> 1) & ~(zero >> 1) & BitsBelow(limit - 1);
  const std::uint64_t open = (odd & (zero >> 1)) | (odd & (std::uint64_t{1} << (limit - 1)));
  const std::uint64_t stops = closing | open | zero;
  return {quotes, closing, stops != 0 ? LowestBit(stops) : limit};
}

// Separated fields: a line end is an L1 (with L2 behind it) wherever it
// stands and is no F1; an L1 whose L2 could lie past the window or the
// block waits.
inline PlainSpan SeparatedSpanOf(const PlainMasks& masks, std::size_t avail, bool twoCodeLine) {
  const unsigned limit = avail < kWindow ? static_cast<unsigned>(avail) : kWindow;
  const std::uint64_t starts = masks.l1 & BitsBelow(limit);
  const std::uint64_t tail = twoCodeLine ? starts & BitsFrom(limit - 1) : 0;
  const unsigned taken = tail ? LowestBit(tail) : limit;
  const std::uint64_t below = BitsBelow(taken);
  return {masks.f1 & below, starts & below & (twoCodeLine ? masks.l2 : ~std::uint64_t{0}), taken};
}

// Two-code field delimiter: a field end is an F1 with F2 right behind it,
// and a line end one with the line delimiter (of `lineCodes` codes, none
// when the lines are counted out by fields) behind its F2. A pair whose
// line delimiter could reach past the window or the block waits for the
// next window, and so does an F1 in the last byte, whose F2 is still to
// come. Any other F1 is text. The caller leaves windows of no more than
// lineCodes + 1 bytes alone.
inline PlainSpan PairSpanOf(const PlainMasks& masks, std::size_t avail, unsigned lineCodes,
                            bool lastIsF1) {
  const unsigned limit = avail < kWindow ? static_cast<unsigned>(avail) : kWindow;
  const std::uint64_t pairs = masks.f1 & BitsBelow(limit - 1);
  const std::uint64_t tail =
      (pairs & BitsFrom(limit - 1 - lineCodes)) | (lastIsF1 ? std::uint64_t{1} << (limit - 1) : 0);
  const std::uint64_t fields = pairs & ~tail;
  return {fields, lineCodes == 0 ? 0 : fields & masks.l1, tail ? LowestBit(tail) : limit};
}

// Quoted fields with separated fields: how much of a window is taken
// whole, quotes and all. The prefix parity of the window's quotes (the
// window starts outside them) tells the bytes inside quotes, where every
// delimiter code is text. A quote with an odd count up to it opens a field
// unless a closing quote stands right before it (the two are then one
// doubled quote of text); it must stand at a field's start. A quote with an
// even count closes one unless a quote follows; a field's end (F1 or the
// line delimiter) must follow it. The window is taken up to the start of
// the field of the first thing that does not fit: a quote anywhere else,
// text behind a closing quote, a field still in quotes at the limit, a byte
// 0, or a byte outside quotes that makes a CSV field quoted. The limit
// leaves out a first L1 of two in the last byte; `fresh` says a field
// starts at the window's first byte.
struct QuotedSpan {
  std::uint64_t fields;    // F1s outside quotes: each ends a field
  std::uint64_t lineEnds;  // L1s outside quotes, with L2 behind: each ends a line
  std::uint64_t drops;     // the quotes of fields that the CSV writes bare
  std::uint64_t inner;     // F1s inside quotes, which the kernel stored as commas
  unsigned taken;          // bytes from the window's start, at a field's start
};

// The parity's reading of a window, shared by the main pass and the count:
// the field and line ends outside quotes, where fields start, the opening
// and closing quotes, and the first things that do not fit (all but the
// bytes that make a CSV field quoted, which only the main pass minds).
struct QuoteParity {
  std::uint64_t inside, fields, lineEnds, delimiters, starts, first, last, bad;
};

// With separated fields a line end stands at its L1 and ends a field too;
// on the plain path (`separated` false, the count only) it stands at the F1
// that the line delimiter follows, and `lineCodes` marks those F1s.
template <typename Kernel, bool twoCodeLine, bool separated = true>
VORBEL_ALWAYS_INLINE QuoteParity QuoteParityOf(const PlainMasks& masks, std::uint64_t lineCodes,
                                               unsigned limit, bool fresh) {
  const std::uint64_t below = BitsBelow(limit);
  const std::uint64_t quotes = masks.quotes & below;
  const std::uint64_t inside = Kernel::PrefixXor(quotes);
  const std::uint64_t fields = masks.f1 & ~inside & below;
  const std::uint64_t lineEnds = separated ? lineCodes & ~inside : fields & lineCodes;
  const std::uint64_t starts =
      (separated ? (fields << 1) | (lineEnds << (twoCodeLine ? 2 : 1))
                 : ((fields & ~lineEnds) << 1) | (lineEnds << (twoCodeLine ? 3 : 2))) |
      (fresh ? 1 : 0);
  const std::uint64_t opens = quotes & inside;
  const std::uint64_t closes = quotes & ~inside;
  const std::uint64_t doubled = opens & (closes << 1);
  const std::uint64_t first = opens & ~doubled;
  const std::uint64_t last = closes & ~(doubled >> 1);
  std::uint64_t bad = (first & ~starts) | (last & ~((fields | (separated ? lineEnds : 0)) >> 1)) |
                      (masks.special & below);
  if (((inside >> (limit - 1)) & 1) != 0 && first != 0) {
    bad |= std::uint64_t{1} << (63 - static_cast<unsigned>(std::countl_zero(first)));
  }
  const std::uint64_t delimiters = separated ? lineEnds | (twoCodeLine ? lineEnds << 1 : 0)
                                             : (lineEnds << 1) | (twoCodeLine ? lineEnds << 2 : 0);
  return {inside, fields, lineEnds, delimiters, starts, first, last, bad};
}

// Where a window with quotes is taken to: the start of the field of its
// first bad byte (0 when that field began before the window), else all.
inline unsigned QuotedTaken(std::uint64_t bad, std::uint64_t starts, unsigned limit) {
  if (bad == 0) return limit;
  const std::uint64_t before = starts & BitsBelow(LowestBit(bad) + 1);
  return before == 0 ? 0 : 63 - static_cast<unsigned>(std::countl_zero(before));
}

template <typename Kernel, bool twoCodeLine>
QuotedSpan QuotedSpanOf(const PlainMasks& masks, unsigned limit, bool fresh) {
  const std::uint64_t below = BitsBelow(limit);
  const std::uint64_t quotes = masks.quotes & below;
  const std::uint64_t lineCodes = (twoCodeLine ? masks.l1 & masks.l2 : masks.l1) & below;
  if (quotes == 0) {
    // Most windows: as SeparatedWindow takes them.
    const std::uint64_t fields = masks.f1 & below;
    const std::uint64_t delimiters = lineCodes | (twoCodeLine ? lineCodes << 1 : 0);
    const std::uint64_t bad = (masks.special | (masks.breaks & ~fields & ~delimiters)) & below;
    if (bad == 0) return {fields, lineCodes, 0, 0, limit};
  }
  const QuoteParity parity = QuoteParityOf<Kernel, twoCodeLine>(masks, lineCodes, limit, fresh);
  const std::uint64_t bad =
      parity.bad | (masks.breaks & ~parity.inside & ~parity.fields & ~parity.delimiters & below);
  const unsigned taken = QuotedTaken(bad, parity.starts, limit);
  if (taken == 0) return {0, 0, 0, 0, 0};
  const std::uint64_t keep = BitsBelow(taken);
  std::uint64_t drops = 0;
  for (std::uint64_t left = parity.first & keep; left != 0; left &= left - 1) {
    // Every field opened before `taken` is closed before it.
    const unsigned open = LowestBit(left);
    const unsigned close = LowestBit(parity.last & BitsFrom(open + 1));
    const std::uint64_t text = BitsBelow(close) & BitsFrom(open + 1);
    if (((masks.breaks | quotes) & text) == 0) {
      drops |= (std::uint64_t{1} << open) | (std::uint64_t{1} << close);
    }
  }
  return {parity.fields & keep, parity.lineEnds & keep, drops, masks.f1 & parity.inside & keep,
          taken};
}

// The count's QuotedSpanOf: field and line ends only, with separated
// fields or on the plain path, whose limit leaves out the F1s whose line
// delimiter may reach past it.
template <typename Kernel, bool twoCodeLine, bool separated = true>
VORBEL_ALWAYS_INLINE PlainSpan QuotedCountSpanOf(const PlainMasks& masks, unsigned limit,
                                                 bool fresh) {
  const std::uint64_t below = BitsBelow(limit);
  const std::uint64_t lineCodes = (twoCodeLine ? masks.l1 & masks.l2 : masks.l1) & below;
  if ((masks.quotes & below) == 0) {
    const std::uint64_t fields = masks.f1 & below;
    if ((masks.special & below) == 0) {
      return {fields, separated ? lineCodes : fields & lineCodes, limit};
    }
  }
  const QuoteParity parity =
      QuoteParityOf<Kernel, twoCodeLine, separated>(masks, lineCodes, limit, fresh);
  const unsigned taken = QuotedTaken(parity.bad, parity.starts, limit);
  const std::uint64_t keep = BitsBelow(taken);
  return {parity.fields & keep, parity.lineEnds & keep, taken};
}
