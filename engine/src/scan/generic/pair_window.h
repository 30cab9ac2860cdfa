// FastScanner: the plain window of a two-code field delimiter.
//
// Generic code, as fast_scanner.h.
#pragma once

// PlainWindow for a two-code field delimiter, no forced quotes and no
// removed columns. The kernel stores the window as it stands, since an F1
// without its F2 is text; the walk turns each field end into a comma.
template <typename Kernel>
inline bool FastScanner<Kernel>::PairWindow(const unsigned char*& at, std::size_t avail,
                                            char*& out) {
  const unsigned lineCodes = setup_.l1 == 0 ? 0 : setup_.l2 == 0 ? 1 : 2;
  if (avail <= lineCodes + 1) return false;
  const PlainMasks masks = Kernel::PairWindow(at, out, plain_);
  const std::size_t last = (avail < kWindow ? avail : kWindow) - 1;
  const PlainSpan span =
      PairSpanOf(masks, avail, lineCodes, static_cast<int>(at[last]) == setup_.f1);
  if (span.taken == 0) return false;
  const std::uint64_t ends = span.lineEnds;
  const std::uint64_t delimiters =
      span.fields | (span.fields << 1) | (ends << 2) | (lineCodes == 2 ? ends << 3 : 0);
  // What needs quoting (or a byte 0; special less the CR and LF that are
  // delimiter codes) is left to TextWindow, but the window up to it is
  // taken: no delimiter taken reaches there, and a field end right before
  // it leaves the reference in AfterField at a byte that starts no whole
  // line delimiter, which comes to the same as InText.
  const std::uint64_t stops = masks.special & ~delimiters & BitsBelow(span.taken);
  unsigned taken = stops != 0 ? LowestBit(stops) : span.taken;
  // A byte 0 ends the block, and the reference holds a code across the
  // bytes it skips: an F1 right before it may have its F2 in the next
  // block; a field end right before it leaves AfterField for the next
  // block's first byte, which may start a line delimiter; and a field end
  // with the first of two line delimiter codes behind it waits for the
  // second. All three are left to TextWindow.
  if (stops != 0 && taken > 0 && at[taken] == 0) {
    if (static_cast<int>(at[taken - 1]) == setup_.f1) {
      --taken;
    } else if (taken >= 2 && ((span.fields >> (taken - 2)) & 1) != 0) {
      taken -= 2;
    } else if (lineCodes == 2 && taken >= 3 && static_cast<int>(at[taken - 1]) == setup_.l1 &&
               ((span.fields >> (taken - 3)) & 1) != 0) {
      taken -= 3;
    }
  }
  if (taken == 0) return false;
  const std::uint64_t below = BitsBelow(taken);
  out = JoinPairEnds(at, out, span.fields & below, ends & below, taken, lineCodes + 2);
  at += taken;
  return true;
}

// The walk of a stored pair window: every field end takes one byte less
// in the CSV text than in the source (a comma for F1 F2), so the rest of
// the window is stored again one byte further back behind each; a line
// end takes `delimited` bytes (F1 F2 and the line delimiter) and gets its
// terminator, or the line is dropped. Without a line delimiter the line
// ends are the fields that fill a line, not lineEnds. Returns where
// offset `taken` of the window stands in the output.
template <typename Kernel>
inline char* FastScanner<Kernel>::JoinPairEnds(const unsigned char* window, char* out,
                                               std::uint64_t fields, std::uint64_t lineEnds,
                                               unsigned taken, unsigned delimited) {
  // In locals, as JoinEveryFieldEnd keeps them.
  const bool hasLines = setup_.hasLines;
  const bool counted = setup_.l1 == 0;
  const std::int64_t perLine = setup_.fieldsPerLine;
  std::int64_t joined = fieldsJoined_;
  std::int64_t inLine = fieldsInLine_;
  char* base = nullptr;  // the comma of the last field begun here
  // The window from offset `segment` on stands at `segmentOut`.
  unsigned segment = 0;
  char* segmentOut = out;
  for (std::uint64_t left = fields; left != 0; left &= left - 1) {
    const unsigned fieldEnd = LowestBit(left);
    char* write = segmentOut + (fieldEnd - segment);
    ++joined;
    ++inLine;
    if (counted ? inLine < perLine : ((lineEnds >> fieldEnd) & 1) == 0) {
      *write = setup_.comma;
      base = write;
      // From the source, as JoinEveryFieldEnd does.
      Kernel::StoreText(window + fieldEnd + 2, write + 1);
      segment = fieldEnd + 2;
      segmentOut = write + 1;
      continue;
    }
    write = CloseLine(write, joined, hasLines);
    fieldBase_ = textStart_ = write;
    joined = 0;
    inLine = 0;
    base = nullptr;
    segment = fieldEnd + delimited;
    Kernel::StoreText(window + segment, write);
    segmentOut = write;
  }
  fieldsJoined_ = joined;
  fieldsInLine_ = inLine;
  if (base != nullptr) {
    fieldBase_ = base;
    textStart_ = base + 1;
  }
  return segmentOut + (taken - segment);
}
