// FastScanner: the plain windows, taken whole, and their walks.
//
// Generic code, as fast_scanner.h.
#pragma once

// A whole window from `at` in InText at once, when every F1 in it ends a
// field and nothing in it needs quoting: the kernel stores it with every
// F1 turned into the comma in front of the next field, which is what the
// CSV text holds there, and only line ends are patched (or, with forced
// quotes or removed columns, every field end). F1 right behind a field end
// is an empty field like any other, and no line delimiter code is F1, so
// every F1 ends a field. Windows with anything else before the point where
// they stop (a quote, a comma, a byte 0, a CR or LF that is text and not
// quoted) are left to TextWindow. The limits cannot be reached here: the
// caller keeps a few windows' length below both. False when it left the
// window alone. A window may run past the end of the block (avail).
template <typename Kernel>
bool FastScanner<Kernel>::PlainWindow(const unsigned char*& at, std::size_t avail, char*& out) {
  const bool twoCodeLine = setup_.l2 > 0;
  if (avail <= (twoCodeLine ? 2 : 1)) return false;
  const PlainMasks masks = Kernel::PlainWindow(at, out, plain_);
  const PlainSpan span = PlainSpanOf(masks, avail, twoCodeLine);
  if (span.taken == 0) return false;
  const std::uint64_t ends = span.lineEnds;
  const std::uint64_t delimiters = (ends << 1) | (twoCodeLine ? ends << 2 : 0);
  const std::uint64_t breaks = setup_.forceQuotes ? 0 : masks.breaks & ~span.fields & ~delimiters;
  const unsigned taken =
      TakenBeforeQuote(at, (masks.special | breaks) & BitsBelow(span.taken), span.taken);
  if (taken == 0) return false;
  const std::uint64_t below = BitsBelow(taken);
  const unsigned delimited = twoCodeLine ? 3 : 2;
  out = setup_.plainWalk
            ? JoinEveryFieldEnd(at, out, span.fields & below, ends & below, taken, delimited)
            : JoinLineEnds(at, out, span.fields & below, ends & below, taken, delimited);
  at += taken;
  return true;
}

// PlainWindow for separated fields, no forced quotes and no removed
// columns: every F1 ends a field, and every L1 (with L2 right behind it)
// ends a field and its line, wherever they stand; a broken L1 is text.
template <typename Kernel>
inline bool FastScanner<Kernel>::SeparatedWindow(const unsigned char*& at, std::size_t avail,
                                                 char*& out) {
  if (setup_.quoted) {
    return setup_.l2 > 0 ? QuotedSeparatedWindow<true>(at, avail, out)
                         : QuotedSeparatedWindow<false>(at, avail, out);
  }
  const bool twoCodeLine = setup_.l2 > 0;
  if (avail <= (twoCodeLine ? 1 : 0)) return false;
  const PlainMasks masks = Kernel::SeparatedWindow(at, out, plain_);
  const PlainSpan span = SeparatedSpanOf(masks, avail, twoCodeLine);
  if (span.taken == 0) return false;
  const std::uint64_t ends = span.lineEnds;
  const std::uint64_t delimiters = ends | (twoCodeLine ? ends << 1 : 0);
  const std::uint64_t breaks = masks.breaks & ~span.fields & ~delimiters;
  const unsigned taken =
      TakenBeforeQuote(at, (masks.special | breaks) & BitsBelow(span.taken), span.taken);
  if (taken == 0) return false;
  const std::uint64_t below = BitsBelow(taken);
  out = JoinLineEnds(at, out, span.fields & below, ends & below, taken, twoCodeLine ? 2 : 1);
  at += taken;
  return true;
}

// How much of a plain window is taken, given the bytes that stop it: all
// of it when none does; with quoted fields the bytes before a first stop
// that is a quote, which may open a field (no delimiter taken reaches it,
// no delimiter code being a quote, and a field end right before it leaves
// the reference in AfterField at a byte that starts no line delimiter,
// which comes to the same as InText); otherwise none.
template <typename Kernel>
inline unsigned FastScanner<Kernel>::TakenBeforeQuote(const unsigned char* at, std::uint64_t stops,
                                                      unsigned taken) const {
  if (stops == 0) return taken;
  if (!setup_.quoted) return 0;
  const unsigned first = LowestBit(stops);
  return at[first] == '"' ? first : 0;
}

// The walk of a stored plain window when only its line ends need work:
// the text between them is already CSV text, a comma for every F1, so the
// fields there cost a count of their bits. Each line end gets its
// terminator (or the line is dropped) and the rest of the window is stored
// again behind it. A line end stands at the first byte of what ends the
// line's last field and takes `delimited` bytes (F1 and the line delimiter;
// with separated fields, the line delimiter alone). Returns where offset
// `taken` of the window stands in the output.
template <typename Kernel>
inline char* FastScanner<Kernel>::JoinLineEnds(const unsigned char* window, char* out,
                                               std::uint64_t fields, std::uint64_t lineEnds,
                                               unsigned taken, unsigned delimited) {
  // The window from offset `segment` on stands at `segmentOut`.
  unsigned segment = 0;
  char* segmentOut = out;
  for (std::uint64_t left = lineEnds; left != 0; left &= left - 1) {
    const unsigned lineEnd = LowestBit(left);
    // The fields before the line end, and the last one, which it ends.
    fieldsJoined_ += std::popcount(fields & BitsBelow(lineEnd) & BitsFrom(segment)) + 1;
    char* write = segmentOut + (lineEnd - segment);
    const unsigned next = lineEnd + delimited;
    write = CloseLine(write, fieldsJoined_, setup_.hasLines);
    fieldBase_ = textStart_ = write;
    fieldsJoined_ = 0;
    fieldsInLine_ = 0;
    Kernel::StorePlain(window + next, write, plain_);
    segment = next;
    segmentOut = write;
  }
  const std::uint64_t rest = segment < kWindow ? fields & BitsFrom(segment) : 0;
  if (rest != 0) {
    const int count = std::popcount(rest);
    fieldsJoined_ += count;
    fieldsInLine_ += count;
    const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(rest));
    fieldBase_ = segmentOut + (last - segment);
    textStart_ = fieldBase_ + 1;
  }
  return segmentOut + (taken - segment);
}

// The walk of a stored plain window when every field end needs work of
// its own: with forced quotes each field is closed and the next opened,
// with removed columns a removed field is cut off again. Returns where
// offset `taken` of the window stands in the output.
template <typename Kernel>
inline char* FastScanner<Kernel>::JoinEveryFieldEnd(const unsigned char* window, char* out,
                                                    std::uint64_t fields, std::uint64_t lineEnds,
                                                    unsigned taken, unsigned delimited) {
  if (!setup_.forceQuotes) {
    if (CountKeptFields(fields, lineEnds, out)) return out + taken;
    return JoinRemovedColumns(window, out, fields, lineEnds, taken, delimited);
  }
  if (!setup_.hasColumns) return JoinForcedQuotes(window, out, fields, lineEnds, taken, delimited);
  // In locals: the stores through `write` may alias the setup for all the
  // compiler knows, and reloading these after each one costs.
  const bool hasColumns = setup_.hasColumns;
  std::int64_t joined = fieldsJoined_;
  std::int64_t inLine = fieldsInLine_;
  // Where the last field begun here has its comma and its text.
  char* base = nullptr;
  char* text = nullptr;
  // The window from offset `segment` on stands at `segmentOut`.
  unsigned segment = 0;
  char* segmentOut = out;
  for (std::uint64_t left = fields; left != 0; left &= left - 1) {
    const unsigned fieldEnd = LowestBit(left);
    const bool lineEnd = ((lineEnds >> fieldEnd) & 1) != 0;
    char* write = segmentOut + (fieldEnd - segment);
    if (!lineEnd && !hasColumns) {
      // Close the field, the comma, open the next one; the rest of the
      // window follows two bytes further on, F1 bytes and all, since
      // each of them is patched in its turn.
      write[0] = '"';
      write[1] = setup_.comma;
      write[2] = '"';
      ++joined;
      ++inLine;
      base = write + 1;
      text = write + 3;
      std::memcpy(write + 3, window + fieldEnd + 1, kWindow);
      segment = fieldEnd + 1;
      segmentOut = write + 3;
      continue;
    }
    const unsigned next = fieldEnd + (lineEnd ? delimited : 1);
    char* const stands = segmentOut + (next - segment);
    fieldsJoined_ = joined;
    if (base != nullptr) {
      fieldBase_ = base;
      textStart_ = text;
      base = nullptr;
    }
    const std::int64_t number = fieldsInLine_ = ++inLine;
    if (hasColumns &&
        (number < ScanSetup::kTabled ? setup_.columnRemoved[static_cast<std::size_t>(number)] != 0
                                     : ColumnIsRemoved(*setup_.rules, number))) {
      write = fieldBase_;
    } else {
      if (quoted_) *write++ = '"';
      ++fieldsJoined_;
    }
    if (lineEnd) {
      fieldBase_ = write;
      EndLine(write);
    } else {
      Begin(write);
    }
    joined = fieldsJoined_;
    inLine = fieldsInLine_;
    if (write != stands || lineEnd) {
      // From the source, not from the output just written: a load
      // across those fresh small stores would stall.
      Kernel::StorePlain(window + next, write, plain_);
    }
    segment = next;
    segmentOut = write;
  }
  fieldsJoined_ = joined;
  fieldsInLine_ = inLine;
  if (base != nullptr) {
    fieldBase_ = base;
    textStart_ = text;
  }
  return segmentOut + (taken - segment);
}

// Most windows with removed columns: no line end, and no removed column
// ends here, so the kernel's commas stand and the fields only count, as
// JoinRemovedColumns would count them. False when the window needs that
// walk.
template <typename Kernel>
inline bool FastScanner<Kernel>::CountKeptFields(std::uint64_t fields, std::uint64_t lineEnds,
                                                 char* out) {
  if (lineEnds != 0) return false;
  const int count = std::popcount(fields);
  if (RemovedColumnFrom(fieldsInLine_ + 1) <= fieldsInLine_ + count) return false;
  if (count > 0) {
    fieldsJoined_ += count;
    fieldsInLine_ += count;
    fieldBase_ = out + (63 - static_cast<unsigned>(std::countl_zero(fields)));
    textStart_ = fieldBase_ + 1;
  }
  return true;
}

// JoinEveryFieldEnd with forced quotes and no removed columns: each field
// end closes its field, puts the comma and opens the next one, and the rest
// of the window follows two bytes further on, F1 bytes and all, since each
// of them is patched in its turn. Only a line end touches the members; the
// fields in between are counted at the end, and the last one's base is
// where its comma went.
template <typename Kernel>
inline char* FastScanner<Kernel>::JoinForcedQuotes(const unsigned char* window, char* out,
                                                   std::uint64_t fields, std::uint64_t lineEnds,
                                                   unsigned taken, unsigned delimited) {
  // In a local: the stores through `write` may alias the setup for all the
  // compiler knows.
  const char comma = setup_.comma;
  // Field ends walked since the last line end (or the window's start).
  std::int64_t run = 0;
  // The window from offset `segment` on stands at `segmentOut`.
  unsigned segment = 0;
  char* segmentOut = out;
  for (std::uint64_t left = fields; left != 0; left &= left - 1) {
    const unsigned fieldEnd = LowestBit(left);
    char* write = segmentOut + (fieldEnd - segment);
    if (((lineEnds >> fieldEnd) & 1) == 0) {
      write[0] = '"';
      write[1] = comma;
      write[2] = '"';
      std::memcpy(write + 3, window + fieldEnd + 1, kWindow);
      segment = fieldEnd + 1;
      segmentOut = write + 3;
      ++run;
      continue;
    }
    fieldsJoined_ += run + 1;
    fieldsInLine_ += run + 1;
    *write++ = '"';
    fieldBase_ = write;
    EndLine(write);
    run = 0;
    const unsigned next = fieldEnd + delimited;
    Kernel::StorePlain(window + next, write, plain_);
    segment = next;
    segmentOut = write;
  }
  if (run > 0) {
    fieldsJoined_ += run;
    fieldsInLine_ += run;
    fieldBase_ = segmentOut - 2;
    textStart_ = segmentOut;
  }
  return segmentOut + (taken - segment);
}

// JoinEveryFieldEnd with removed columns and no forced quotes. A kept
// field has its comma where the kernel put it, so only the removed
// columns' field ends and the line ends are visited: the fields between
// them are counted with their bits, and the field a removed column ends
// is found as the n-th field end of its line in the window. Out of line:
// inlined, it takes registers from the other window loops of Feed (the
// bench's two-code windows lost 7 to 10 % with it).
template <typename Kernel>
char* FastScanner<Kernel>::JoinRemovedColumns(const unsigned char* window, char* out,
                                              std::uint64_t fields, std::uint64_t lineEnds,
                                              unsigned taken, unsigned delimited) {
  // In locals, as in JoinEveryFieldEnd: the stores may alias the members.
  std::int64_t joined = fieldsJoined_;
  std::int64_t inLine = fieldsInLine_;
  char* base = fieldBase_;
  char* text = textStart_;
  // The number of the next removed field at or after inLine + 1.
  std::int64_t removed = RemovedColumnFrom(inLine + 1);
  // The window from offset `segment` on stands at `segmentOut`.
  unsigned segment = 0;
  char* segmentOut = out;
  for (;;) {
    const std::uint64_t lineEndBit = lineEnds & (~lineEnds + 1);
    // The field ends not yet walked that leave the line open.
    std::uint64_t inner = lineEndBit != 0 ? fields & (lineEndBit - 1) : fields;
    while (removed <= inLine + std::popcount(inner)) {
      // Kept fields first, then the removed one, at the next bit.
      for (std::int64_t kept = removed - inLine - 1; kept > 0; --kept) {
        const unsigned keptEnd = LowestBit(inner);
        inner &= inner - 1;
        ++joined;
        base = segmentOut + (keptEnd - segment);
        text = base + 1;
      }
      const unsigned fieldEnd = LowestBit(inner);
      inner &= inner - 1;
      // Cut back to the removed field's base, where the next one begins.
      char* write = base;
      if (joined > 0) *write++ = setup_.comma;
      text = write;
      segment = fieldEnd + 1;
      segmentOut = write;
      Kernel::StorePlain(window + segment, write, plain_);
      inLine = removed;
      removed = RemovedColumnFrom(inLine + 1);
    }
    const int count = std::popcount(inner);
    joined += count;
    inLine += count;
    if (count > 0) {
      const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(inner));
      base = segmentOut + (last - segment);
      text = base + 1;
    }
    if (lineEndBit == 0) break;
    const unsigned lineEnd = LowestBit(lineEndBit);
    char* write = segmentOut + (lineEnd - segment);
    if (removed == inLine + 1) {
      write = base;
    } else {
      ++joined;
    }
    write = CloseLine(write, joined, setup_.hasLines);
    base = text = write;
    joined = 0;
    inLine = 0;
    removed = RemovedColumnFrom(1);
    segment = lineEnd + delimited;
    segmentOut = write;
    Kernel::StorePlain(window + segment, write, plain_);
    // The line end's F1 and every field end before it are walked.
    fields &= ~((lineEndBit << 1) - 1);
    lineEnds &= lineEnds - 1;
  }
  fieldsJoined_ = joined;
  fieldsInLine_ = inLine;
  fieldBase_ = base;
  textStart_ = text;
  return segmentOut + (taken - segment);
}

// The first removed column at or after `number`, from the table where it
// can.
template <typename Kernel>
inline std::int64_t FastScanner<Kernel>::RemovedColumnFrom(std::int64_t number) const {
  return number < ScanSetup::kTabled ? setup_.nextRemovedColumn[static_cast<std::size_t>(number)]
                                     : setup_.RemovedColumnFrom(number);
}
