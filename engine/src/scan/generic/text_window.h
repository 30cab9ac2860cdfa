// FastScanner: any window of text in InText, event by event.
//
// Generic code, as fast_scanner.h.
#pragma once

// One window of text from `at` in InText: the window goes to the output as
// it stands, then its interesting bytes are taken lowest first. Where an
// event moves the bytes behind it (a two-code delimiter, a quote, a line
// end), the rest of the window is copied again from the source to its new
// place and the walk goes on with the same bits. Only what needs bytes
// past the window or the block (and a delimiter that turns out broken) is
// left to Step. True when the block has ended (a byte 0) or the pass stops
// (status).
// Long on purpose: split up, the walk loses its state in registers,
// which the bench shows.
// NOLINTBEGIN(readability-function-size)
template <typename Kernel>
inline bool FastScanner<Kernel>::TextWindow(const unsigned char*& at, const unsigned char* end,
                                            char*& out, ScanStatus& status) {
  const unsigned char* const window = at;
  char* const windowOut = out;
  const std::size_t avail = static_cast<std::size_t>(end - at);
  std::uint64_t mask = Kernel::CopyWindow(at, out, text_) & BitsBelow(avail);
  const int f1 = setup_.f1;
  // Input offset t stands at windowOut + t + shift.
  std::ptrdiff_t shift = 0;
  for (;;) {
    if (mask == 0) {
      const std::size_t step = avail < kWindow ? avail : kWindow;
      at = window + step;
      out = windowOut + static_cast<std::ptrdiff_t>(step) + shift;
      return false;
    }
    const unsigned offset = LowestBit(mask);
    const unsigned char* const found = window + offset;
    char* write = windowOut + static_cast<std::ptrdiff_t>(offset) + shift;
    const unsigned byte = *found;
    std::size_t after = offset + 1;
    if (setup_.separated && static_cast<int>(byte) == setup_.l1) {
      if (setup_.l2 > 0) {
        if (after >= avail || static_cast<int>(found[1]) != setup_.l2) {
          at = found + 1;
          out = write;
          mode_ = ScanMode::LineDelimiterPending;
          return false;
        }
        ++after;
      }
      if ((status = CompleteField(write)) != ScanStatus::Continue) {
        out = write;
        return true;
      }
      EndLine(write);
    } else if (static_cast<int>(byte) == f1) {
      if (setup_.f2 > 0) {
        if (after >= avail || static_cast<int>(found[1]) != setup_.f2) {
          at = found + 1;
          out = write;
          mode_ = ScanMode::FieldDelimiterPending;
          return false;
        }
        ++after;
      }
      if ((status = CompleteField(write)) != ScanStatus::Continue) {
        out = write;
        return true;
      }
      if (mode_ == ScanMode::AfterField) {
        const unsigned following = after < avail ? window[after] : 0;
        if (after < avail && !afterField_.special[following]) {
          // Text, even when it is F1.
          mode_ = ScanMode::InText;
          *write++ = static_cast<char>(following);
          ++after;
        } else if (after < avail && static_cast<int>(following) == setup_.l1 &&
                   (setup_.l2 == 0 ||
                    (after + 1 < avail && static_cast<int>(window[after + 1]) == setup_.l2))) {
          mode_ = ScanMode::InText;
          after += setup_.l2 == 0 ? 1 : 2;
          EndLine(write);
        } else if (after < avail && static_cast<int>(following) == f1 && f1 != setup_.l1) {
          // An empty field: the mask holds this F1 too, next in turn.
          mode_ = ScanMode::InText;
        } else {
          at = window + after;
          out = write;
          return false;
        }
      }
    } else if (byte == 0) {
      at = found;
      out = write;
      return true;
    } else if (byte == '"' && setup_.quoted && write == textStart_ && !quoteOpened_) {
      // A quoted field: its quotes are left to Step.
      quoteOpened_ = true;
      mode_ = ScanMode::InQuotes;
      at = found + 1;
      out = write;
      return false;
    } else {
      Append(write, byte);
    }
    if (after >= kWindow) {
      at = window + after;
      out = write;
      return false;
    }
    char* const stands = windowOut + static_cast<std::ptrdiff_t>(after) + shift;
    if (write != stands || fieldsInLine_ == 0) {
      // A line end also stores a whole terminator word over what follows.
      std::memcpy(write, window + after, kWindow);
      shift = write - (windowOut + static_cast<std::ptrdiff_t>(after));
    }
    mask &= BitsFrom(after);
  }
}
// NOLINTEND(readability-function-size)
