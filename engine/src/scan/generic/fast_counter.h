// The fast line count: the main pass's transitions and windows without
// output. It shares with FastScanner the byte transition (Step), the spans
// that say how much of a plain or pair window is taken, and the walk of
// quoted text (QuoteStopOf). The walks that join a window's fields are not
// shared: without output a window's fields and lines are counted with
// their bits (Take), where the main pass visits every line end to write
// it. Window is TextWindow's walk with the output taken out, written
// apart: most of what TextWindow does at an event is output (quotes, the
// rest of the window stored again), and what is left is this much shorter
// loop.
//
// Generic code: included inside the namespace of an instruction set, behind
// its Kernel (see kernel_unit.h).
#pragma once

template <typename Kernel>
class FastCounter final : public BlockCounter {
 public:
  explicit FastCounter(const ScanSetup& setup)
      : setup_(setup),
        delimiter_(
            Kernel::Make(setup.needle, setup.lineNeedle, static_cast<unsigned char>(setup.comma))),
        plain_(Kernel::MakePlain(setup.plainCodes)) {}

  // One block with kReadSlack readable bytes behind it.
  void Feed(std::string_view bytes) override {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = at + bytes.size();
    const CountPath path = setup_.countPath;
    while (at < end) {
      if (mode_ == ScanMode::InQuotes && *at != 0) {
        const unsigned char* const before = at;
        if (QuotedRun(at, end)) return;
        if (at != before) continue;
      }
      // The rest of a quoted field goes byte by byte.
      if (mode_ != ScanMode::InText || quoteOpened_) {
        if (*at == 0) return;
        Step(*at++);
        continue;
      }
      switch (path) {
        case CountPath::TextOnly:
          return;  // nothing but text
        case CountPath::Plain:
          setup_.quoted ? Run<CountPath::Plain, true>(at, end)
                        : Run<CountPath::Plain, false>(at, end);
          break;
        case CountPath::Separated:
          setup_.quoted ? Run<CountPath::Separated, true>(at, end)
                        : Run<CountPath::Separated, false>(at, end);
          break;
        case CountPath::Pair:
          setup_.quoted ? Run<CountPath::Pair, true>(at, end)
                        : Run<CountPath::Pair, false>(at, end);
          break;
        case CountPath::Window:
          break;
      }
      if (at >= end) return;
      if (setup_.quoted) {
        // Window knows no quotes: a byte at a time to the next run.
        if (*at == 0) return;
        Step(*at++);
        continue;
      }
      if (Window(at, end)) return;
    }
  }

  std::int64_t Total() const override {
    if (setup_.separated) {
      const bool pending = fieldsInLine_ > 0 || hasText_ || mode_ != ScanMode::InText;
      return lineNumber_ + (pending ? 1 : 0);
    }
    return lineNumber_ + (fieldsInLine_ > 0 ? 1 : 0);
  }

  CountState state() const override {
    return {mode_, hasText_, quoteOpened_, fieldsInLine_, lineNumber_};
  }
  void Restore(const CountState& state) override {
    mode_ = state.mode;
    hasText_ = state.hasText;
    quoteOpened_ = state.quoteOpened;
    fieldsInLine_ = state.fieldsInLine;
    lineNumber_ = state.lineNumber;
  }

 private:
  // What the runs carry from window to window, in locals: the members would
  // be reloaded after every store for all the compiler knows.
  struct Tally {
    std::int64_t lines;
    std::int64_t inLine;
    bool text;
  };
  Tally Load() const { return {lineNumber_, fieldsInLine_, hasText_}; }
  void Store(const Tally& tally) {
    lineNumber_ = tally.lines;
    fieldsInLine_ = tally.inLine;
    hasText_ = tally.text;
  }

  // One window's first `taken` bytes: `fields` marks the first code of each
  // field delimiter (`width` codes long), `lineEnds` those of them that end
  // a line, whose delimiters take `delimited` bytes in all.
  void Take(Tally& tally, std::uint64_t fields, std::uint64_t lineEnds, unsigned taken,
            unsigned delimited, unsigned width) const {
    const bool fresh = lineEnds != 0;
    // Where the pending line starts in this window (`taken` at most).
    const unsigned lineStart =
        fresh ? 63 - static_cast<unsigned>(std::countl_zero(lineEnds)) + delimited : 0;
    const std::uint64_t rest = lineStart < kWindow ? fields & BitsFrom(lineStart) : 0;
    const int count = std::popcount(rest);
    tally.lines += std::popcount(lineEnds);
    tally.inLine = (fresh ? 0 : tally.inLine) + count;
    // The text of the field still open at `taken`.
    const unsigned open =
        count > 0 ? 63 + width - static_cast<unsigned>(std::countl_zero(rest)) : lineStart;
    tally.text = taken > open || (count == 0 && !fresh && tally.text);
  }

  // Whole windows, one after another, as long as every field end in them
  // can be told from the masks, as the main pass's PlainWindow,
  // SeparatedWindow and PairWindow: fields and lines are counted with their
  // bits. With a two-code field delimiter a field's text starts two bytes
  // behind the F1 that ends the field before it, and without a line
  // delimiter a line ends with every fieldsPerLine-th field.
  // Built apart with quoted fields and without, which need no quote mask.
  // Long on purpose, as TextWindow: split up, the loop loses its tally in
  // registers (a helper for the spans cost the count 1 % of its
  // instructions).
  // NOLINTBEGIN(readability-function-size)
  template <CountPath kPath, bool kQuoted>
  void Run(const unsigned char*& at, const unsigned char* end) {
    const bool twoCodeLine = setup_.l2 > 0;
    const unsigned lineCodes = setup_.l1 == 0 ? 0 : twoCodeLine ? 2 : 1;
    // How far past a field end's first code its delimiters may reach.
    const unsigned reach = kPath == CountPath::Plain       ? (twoCodeLine ? 2 : 1)
                           : kPath == CountPath::Separated ? (twoCodeLine ? 1 : 0)
                                                           : lineCodes + 1;
    const unsigned delimited = reach + 1;
    const std::int64_t perLine = setup_.fieldsPerLine < 1 ? 1 : setup_.fieldsPerLine;
    Tally tally = Load();
    for (;;) {
      const std::size_t avail = static_cast<std::size_t>(end - at);
      if (avail <= reach) break;
      PlainMasks masks;
      PlainSpan span;
      if constexpr (kPath == CountPath::Plain) {
        masks = Kernel::template CountWindow<kQuoted>(at, plain_);
        if constexpr (kQuoted) {
          // Quoted fields whole, with the main pass's parity of quotes; F1s
          // whose line delimiter may reach past the window wait.
          unsigned limit = avail < kWindow ? static_cast<unsigned>(avail) : kWindow;
          const std::uint64_t tail = masks.f1 & BitsBelow(limit) & BitsFrom(limit - reach);
          if (tail != 0) limit = LowestBit(tail);
          if (limit == 0) break;
          span = twoCodeLine ? QuotedCountSpanOf<Kernel, true, false>(masks, limit, !tally.text)
                             : QuotedCountSpanOf<Kernel, false, false>(masks, limit, !tally.text);
        }
        if constexpr (!kQuoted) {
          const bool ahead =
              avail >= kWindow + reach && at[kWindow] != 0 && (reach < 2 || at[kWindow + 1] != 0);
          span =
              ahead ? PlainSpanAhead(masks, twoCodeLine) : PlainSpanOf(masks, avail, twoCodeLine);
        }
      } else if constexpr (kPath == CountPath::Separated) {
        masks = Kernel::template SeparatedCount<kQuoted>(at, plain_);
        if constexpr (kQuoted) {
          // Quoted fields whole, with the main pass's parity of quotes; a
          // first L1 of two in the last byte waits.
          unsigned limit = avail < kWindow ? static_cast<unsigned>(avail) : kWindow;
          if (twoCodeLine && (masks.l1 >> (limit - 1) & 1) != 0) --limit;
          span = twoCodeLine ? QuotedCountSpanOf<Kernel, true>(masks, limit, !tally.text)
                             : QuotedCountSpanOf<Kernel, false>(masks, limit, !tally.text);
        } else {
          span = SeparatedSpanOf(masks, avail, twoCodeLine);
        }
      } else {
        masks = Kernel::template PairCount<kQuoted>(at, plain_);
        const std::size_t last = (avail < kWindow ? avail : kWindow) - 1;
        span = PairSpanOf(masks, avail, lineCodes, static_cast<int>(at[last]) == setup_.f1);
      }
      const unsigned taken =
          kPath != CountPath::Pair && kQuoted ? span.taken : Taken<kQuoted>(masks, span.taken);
      if (taken == 0) break;
      const std::uint64_t below = BitsBelow(taken);
      const std::uint64_t fields = span.fields & below;
      std::uint64_t ends = span.lineEnds & below;
      if (kPath == CountPath::Pair && lineCodes == 0) {
        std::int64_t toEnd = perLine - tally.inLine;  // fields up to the next line end
        for (std::uint64_t left = fields; left != 0 && toEnd <= std::popcount(left);) {
          for (; toEnd > 1; --toEnd) left &= left - 1;
          ends |= left & (~left + 1);
          left &= left - 1;
          toEnd = perLine;
        }
      }
      Take(tally, fields, ends, taken, delimited, kPath == CountPath::Pair ? 2 : 1);
      at += taken;
      if (kPath == CountPath::Plain && kQuoted && ((fields & ~ends) >> (taken - 1) & 1) != 0 &&
          at[0] == 0) {
        // Stopped at a byte 0 right behind a field end: the block ends in
        // AfterField, which its first byte is taken in.
        mode_ = ScanMode::AfterField;
        break;
      }
      if (kPath == CountPath::Plain && ends != 0) {
        // A line end's delimiter may reach past the window.
        const unsigned after = 63 - static_cast<unsigned>(std::countl_zero(ends)) + delimited;
        if (after > taken) at += after - taken;
      }
      if (taken < span.taken) break;
    }
    Store(tally);
  }
  // NOLINTEND(readability-function-size)

  // PlainSpanOf for a whole window with the block going on for a line
  // delimiter's length behind it, and no byte 0 there: the kernel's masks
  // saw the codes behind the window's last bytes, so no F1 there waits. A
  // line end in them takes its delimiter past the window (Run steps over
  // it), and after any other field end the next window starts in InText
  // where the reference is in AfterField (or holds a broken L1), which
  // takes the bytes behind alike: a whole line delimiter there would have
  // made that F1 a line end. A byte 0 there would end the block in that
  // state, so it leaves the window to PlainSpanOf.
  static PlainSpan PlainSpanAhead(const PlainMasks& masks, bool twoCodeLine) {
    return {masks.f1, masks.f1 & masks.l1 & (twoCodeLine ? masks.l2 : ~std::uint64_t{0}),
            static_cast<unsigned>(kWindow)};
  }

  // How much of a run's window is taken: all of it when nothing stops it;
  // with quoted fields the bytes before a first stop that is a quote, as
  // the main pass's TakenBeforeQuote; otherwise none.
  template <bool kQuoted>
  static unsigned Taken(const PlainMasks& masks, unsigned taken) {
    const std::uint64_t quotes = kQuoted ? masks.quotes : 0;
    const std::uint64_t stops = (masks.special | quotes) & BitsBelow(taken);
    if (stops == 0) return taken;
    const unsigned first = LowestBit(stops);
    return ((quotes >> first) & 1) != 0 ? first : 0;
  }

  // The main pass's QuotedWindow without output: the field's text so far
  // only makes it not empty. True at a byte 0.
  bool QuotedRun(const unsigned char*& at, const unsigned char* end) {
    for (;;) {
      const std::size_t avail = static_cast<std::size_t>(end - at);
      if (avail == 0) return false;
      const unsigned limit = avail < kWindow ? static_cast<unsigned>(avail) : kWindow;
      const QuoteStop stop = QuoteStopOf<Kernel>(Kernel::Quotes(at, plain_), limit);
      const std::uint64_t closing = stop.closing;
      const unsigned taken = stop.taken;
      if (taken > 0) hasText_ = true;
      at += taken;
      if (taken < limit && ((closing >> taken) & 1) != 0) {
        ++at;
        mode_ = ScanMode::InText;
        return false;
      }
      if (taken < limit) return *at == 0;
    }
  }

  // As the main pass's TextWindow, without output. True at a byte 0. Long
  // on purpose, as TextWindow.
  // NOLINTNEXTLINE(readability-function-size)
  bool Window(const unsigned char*& at, const unsigned char* end) {
    const unsigned char* const window = at;
    const std::size_t avail = static_cast<std::size_t>(end - at);
    std::uint64_t mask = Kernel::FindWindow(at, delimiter_) & BitsBelow(avail);
    const unsigned char* from = at;  // where the current field's unseen text starts
    for (;;) {
      if (mask == 0) {
        const std::size_t step = avail < kWindow ? avail : kWindow;
        if (window + step > from) hasText_ = true;
        at = window + step;
        return false;
      }
      const unsigned offset = LowestBit(mask);
      const unsigned char* const found = window + offset;
      const int byte = *found;
      if (byte == 0) {
        if (found > from) hasText_ = true;
        at = found;
        return true;
      }
      std::size_t after = offset + 1;
      const bool lineEnd = setup_.separated && byte == setup_.l1;
      if (!lineEnd && byte != setup_.f1) {
        // A needle that stands in for a delimiter code no byte matches.
        mask &= mask - 1;
        continue;
      }
      if (found > from) hasText_ = true;
      if (lineEnd) {
        if (setup_.l2 > 0) {
          if (after >= avail || static_cast<int>(found[1]) != setup_.l2) {
            mode_ = ScanMode::LineDelimiterPending;
            at = found + 1;
            return false;
          }
          ++after;
        }
        FieldDone();
        LineDone();
      } else {
        if (setup_.f2 > 0) {
          if (after >= avail || static_cast<int>(found[1]) != setup_.f2) {
            mode_ = ScanMode::FieldDelimiterPending;
            at = found + 1;
            return false;
          }
          ++after;
        }
        FieldDone();
      }
      if (mode_ == ScanMode::AfterField) {
        if (after >= avail) {
          at = window + after;
          return false;
        }
        const int following = window[after];
        if (following == 0) {
          at = window + after;
          return true;
        }
        if (following == setup_.l1) {
          if (setup_.l2 == 0) {
            ++after;
          } else if (after + 1 < avail && static_cast<int>(window[after + 1]) == setup_.l2) {
            after += 2;
          } else {
            at = window + after;
            return false;
          }
          mode_ = ScanMode::InText;
          LineDone();
        } else if (following == setup_.f1) {
          // An empty field: the mask holds this F1 too, next in turn.
          mode_ = ScanMode::InText;
        } else {
          mode_ = ScanMode::InText;
          hasText_ = true;
          ++after;
        }
      }
      from = window + after;
      if (after >= kWindow) {
        at = window + after;
        return false;
      }
      mask &= BitsFrom(after);
    }
  }

  // One byte in any state, as the reference takes it: text only marks the
  // field as not empty.
  void Step(int byte) {
    struct Actions {
      FastCounter& counter;
      void Text(int) { counter.hasText_ = true; }
      void Held(int) { counter.hasText_ = true; }
      ScanStatus Field() {
        counter.FieldDone();
        return ScanStatus::Continue;
      }
      ScanStatus Line() {
        counter.LineDone();
        return ScanStatus::Continue;
      }
      bool Fresh() const { return !counter.hasText_ && !counter.quoteOpened_; }
      void Open() { counter.quoteOpened_ = true; }
      void Close() {}
    };
    TakeByte(setup_, mode_, byte, Actions{*this});
  }

  // Which fields are kept plays no part: a line with any completed field
  // counts, as the main pass completes it.
  void FieldDone() {
    const std::int64_t number = ++fieldsInLine_;
    hasText_ = false;
    quoteOpened_ = false;
    if (setup_.l1 > 0) {
      if (!setup_.separated) mode_ = ScanMode::AfterField;
    } else if (number >= setup_.fieldsPerLine) {
      LineDone();
    }
  }

  void LineDone() {
    ++lineNumber_;
    fieldsInLine_ = 0;
  }

  const ScanSetup& setup_;
  typename Kernel::Set delimiter_;
  typename Kernel::PlainSet plain_;
  ScanMode mode_ = ScanMode::InText;
  bool hasText_ = false;
  bool quoteOpened_ = false;
  std::int64_t fieldsInLine_ = 0;
  std::int64_t lineNumber_ = 0;
};
