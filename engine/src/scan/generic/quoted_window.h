// FastScanner: the text inside a field's quotes, a window at a time.
//
// Generic code, as fast_scanner.h.
#pragma once

// Inside a field's quotes, a window at a time: the kernel finds the
// window's quotes, and with their prefix parity the one that closes the
// field, the first with an odd count up to it and no quote behind it
// (a doubled quote before it is text, and stays doubled in the CSV). The
// text up to there goes to the output as it stands, after the field's
// opening quote in the CSV when the text needs one. A quote whose follower
// lies past the window or the block (a byte 0 ends it) is left to Step. A closing quote
// with a one-code field delimiter (or with separated fields the line
// delimiter) right behind it completes the field here. True at a byte 0
// or when the pass stops (status).
template <typename Kernel>
inline bool FastScanner<Kernel>::QuotedWindow(const unsigned char*& at, const unsigned char* end,
                                              char*& out, ScanStatus& status) {
  const std::size_t avail = static_cast<std::size_t>(end - at);
  const unsigned limit = avail < kWindow ? static_cast<unsigned>(avail) : kWindow;
  const QuoteMasks masks = Kernel::Quotes(at, plain_);
  const auto [quotes, closing, taken] = QuoteStopOf<Kernel>(masks, limit);
  if (taken > 0) {
    if (((quotes | masks.breaks) & BitsBelow(taken)) != 0) Quote(out);
    Kernel::StoreText(at, out);
    out += taken;
  }
  at += taken;
  if (taken < limit && ((closing >> taken) & 1) != 0) {
    ++at;
    mode_ = ScanMode::InText;
    CloseQuote(out);
    return at < end && CloseQuotedField(at, end, out, status);
  }
  return taken < limit && *at == 0;
}

// The delimiter right behind a closing quote, where the reference takes
// it as in InText: a one-code field delimiter (no line delimiter code
// with separated fields) completes the field, and with separated fields a
// whole line delimiter in the block its line. Anything else is left to
// Step. True when the pass stops (status).
template <typename Kernel>
inline bool FastScanner<Kernel>::CloseQuotedField(const unsigned char*& at,
                                                  const unsigned char* end, char*& out,
                                                  ScanStatus& status) {
  const int byte = *at;
  if (setup_.separated && byte == setup_.l1) {
    const bool whole = setup_.l2 == 0 || (at + 1 < end && static_cast<int>(at[1]) == setup_.l2);
    if (!whole) return false;
    if ((status = CompleteField(out)) != ScanStatus::Continue) return true;
    EndLine(out);
    at += setup_.l2 == 0 ? 1 : 2;
    return false;
  }
  if (byte != setup_.f1 || setup_.f2 != 0) return false;
  if ((status = CompleteField(out)) != ScanStatus::Continue) return true;
  ++at;
  return false;
}

// SeparatedWindow with quoted fields: a whole window, its quoted fields
// included, where QuotedSpanOf finds every field end. A quoted field whose
// text the CSV quotes too is stored as it stands, its doubled quotes being
// their CSV form; the others lose their two quotes. False when it left the
// window alone.
template <typename Kernel>
template <bool twoCodeLine>
bool FastScanner<Kernel>::QuotedSeparatedWindow(const unsigned char*& at, std::size_t avail,
                                                char*& out) {
  const PlainMasks masks = Kernel::QuotedWindow(at, out, plain_);
  unsigned limit = avail < kWindow ? static_cast<unsigned>(avail) : kWindow;
  if constexpr (twoCodeLine) {
    // A first L1 in the last byte waits for the next window.
    if (limit <= 1) return false;
    if ((masks.l1 >> (limit - 1) & 1) != 0) --limit;
  }
  const QuotedSpan span = QuotedSpanOf<Kernel, twoCodeLine>(masks, limit, out == textStart_);
  if (span.taken == 0) return false;
  out = JoinQuotedWindow(at, out, span, twoCodeLine ? 2 : 1);
  at += span.taken;
  return true;
}

// The walk of a stored quoted window: lines end as in JoinLineEnds, the
// dropped quotes move the rest of the window back a byte each, and the
// F1s inside quotes get their own byte back. Returns where offset
// `span.taken` of the window stands in the output.
template <typename Kernel>
inline char* FastScanner<Kernel>::JoinQuotedWindow(const unsigned char* window, char* out,
                                                   const QuotedSpan& span, unsigned delimited) {
  // The window from offset `segment` on stands at `segmentOut`; the fields
  // from `lineFrom` on are not counted yet.
  unsigned segment = 0;
  unsigned lineFrom = 0;
  char* segmentOut = out;
  for (std::uint64_t events = span.lineEnds | span.drops | span.inner; events != 0;
       events &= events - 1) {
    const unsigned offset = LowestBit(events);
    const std::uint64_t bit = std::uint64_t{1} << offset;
    char* write = segmentOut + (offset - segment);
    if ((span.inner & bit) != 0) {
      *write = static_cast<char>(setup_.f1);
      continue;
    }
    unsigned next = offset + 1;
    if ((span.lineEnds & bit) != 0) {
      fieldsJoined_ += std::popcount(span.fields & BitsBelow(offset) & BitsFrom(lineFrom)) + 1;
      write = CloseLine(write, fieldsJoined_, setup_.hasLines);
      fieldBase_ = textStart_ = write;
      fieldsJoined_ = 0;
      fieldsInLine_ = 0;
      next = offset + delimited;
      lineFrom = next;
    }
    Kernel::StorePlain(window + next, write, plain_);
    segment = next;
    segmentOut = write;
  }
  const std::uint64_t rest = lineFrom < kWindow ? span.fields & BitsFrom(lineFrom) : 0;
  if (rest != 0) {
    const int count = std::popcount(rest);
    fieldsJoined_ += count;
    fieldsInLine_ += count;
    const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(rest));
    fieldBase_ = segmentOut + (last - segment);
    textStart_ = fieldBase_ + 1;
  }
  return segmentOut + (span.taken - segment);
}
