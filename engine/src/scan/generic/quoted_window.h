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
    quoteClosed_ = true;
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
