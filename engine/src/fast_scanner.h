// The fast main pass and line count: the reference scanner's transitions,
// taken a span at a time.
//
// In InText only a few byte values matter: F1, the double quote, the comma,
// CR and LF (and L1 with separated fields). "The comma" is the CSV's field
// delimiter throughout, whichever the options chose. A kernel copies the text up to
// the next of them straight into the writer's buffer, where the CSV line is built in place: each
// field starts with its comma (and its opening quote when quoting is forced); the opening quote of
// a field that turns out to need one is inserted when its first quote, comma, CR or LF arrives. The
// other three states see one byte each and run byte by byte, exactly as the reference does.
//
// Where every field end in a window can be told from the kernel's masks
// alone and nothing in it needs quoting, the window is taken whole: with a
// one-code field delimiter every F1 ends a field, with a two-code one every
// F1 with F2 right behind it (any other F1 is text), and only the field or
// line ends are patched. Everything else goes through TextWindow, event by
// event.
//
// What keeps this identical to the reference:
// - the field text is the bytes from textStart_ to the write position, quotes
//   doubled, so its length and the filters see what the reference's
//   fieldText holds; the CSV line is the bytes from lineStart_ to the field's
//   base;
// - the field length only grows between completions, so checking it before
//   each completion and at the end of each block stops at the same line as
//   a check after every byte;
// - a removed column or line is built like any other and then cut off.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "byte_transition.h"
#include "simd/kernels.h"
#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/csv_writer.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/removal_rules.h"

// Keeps a function out of line, where inlining it costs its caller more.
#if defined(_MSC_VER) && !defined(__clang__)
#define VORBEL_NOINLINE __declspec(noinline)
#else
#define VORBEL_NOINLINE [[gnu::noinline]]
#endif
#if defined(_MSC_VER) && !defined(__clang__)
#define VORBEL_ALWAYS_INLINE __forceinline
#else
#define VORBEL_ALWAYS_INLINE [[gnu::always_inline]] inline
#endif

namespace vorbel::detail {

// The window loops are long on purpose: split up, they lose their state in
// registers, which the bench shows.
// NOLINTBEGIN(readability-function-size)

// The options and rules in the form the kernels' code reads, built outside
// the kernels' translation units.
struct ScanSetup : DelimiterCodes {
  ScanSetup(const ConversionOptions& options, const RemovalRules& rules);

  std::int64_t fieldsPerLine;
  char terminator[8] = {};
  std::size_t terminatorSize = 0;
  bool forceQuotes;
  // The CSV's field delimiter; "the comma" below stands for it.
  char comma;
  // false: a terminator too long for the fixed room per byte, or one with a
  // byte other than CR and LF, which the kernels do not look for in the text
  bool usable;
  const RemovalRules* rules;
  bool hasFilters, hasColumns, hasLines;
  // Indexed by field number below kTabled.
  static constexpr std::int64_t kTabled = 32768;
  std::vector<unsigned char> columnRemoved;
  // The first removed column at or after n, for n below kTabled, so that a
  // walk can pass over the kept fields before it; INT64_MAX when none is.
  std::vector<std::int64_t> nextRemovedColumn;
  // The same for any `number`, from the rules.
  std::int64_t RemovedColumnFrom(std::int64_t number) const;
  std::vector<unsigned char> filtered;
  bool f1IsByte;             // F1 can match a byte at all
  unsigned char needle;      // F1 when it can, else a byte the text test looks for anyway
  unsigned char lineNeedle;  // L1 where InText looks for it, else needle
  // Whole windows can be converted at once: a field delimiter of one code
  // (plain) or of two different codes (pairPlain, below), a line delimiter
  // sharing no code with it, no field filter, and no delimiter code that a
  // CSV field would have to quote. With forced quotes every field end is
  // handled on its own, with removed columns the ends of removed fields
  // (plainWalk); else only the line ends.
  bool plain = false;
  bool plainWalk = false;
  // The same for the line count, which only needs the delimiters.
  bool countPlain = false;
  // Separated fields: the same, without forced quotes or removed columns.
  bool separatedPlain = false;
  bool countSeparated = false;
  // A two-code field delimiter: as plain without forced quotes or removed
  // columns (those stay on TextWindow), and as countPlain; no line
  // delimiter is needed, the lines may be counted out by fields.
  bool pairPlain = false;
  bool countPairs = false;
  PlainCodes plainCodes = {};
};

class BlockScanner {
 public:
  // Feed gets whole blocks and ends each at its first byte 0 itself.
  static constexpr bool kTakesWholeBlocks = true;
  // Defined in fast_scanner.cpp, which so holds the class's vtable: the
  // AVX2 unit must not hold a copy of it.
  virtual ~BlockScanner();
  virtual ScanStatus Feed(std::string_view bytes) = 0;
  virtual ScanStatus Finish() = 0;
  virtual std::int64_t lineNumber() const = 0;
  virtual SourceEnd sourceEnd() const = 0;
};

// Everything a count carries from one block to the next. Each completed
// line leaves all of it but lineNumber as at the start of the source, which
// is what lets a count of one part of the source start without the part
// before it.
struct CountState {
  ScanMode mode = ScanMode::InText;
  bool hasText = false;
  bool quoteOpened = false;
  std::int64_t fieldsInLine = 0;
  std::int64_t lineNumber = 0;
  friend bool operator==(const CountState&, const CountState&) = default;
};

class BlockCounter {
 public:
  virtual ~BlockCounter();  // as BlockScanner's
  // One whole block; its first byte 0 ends it.
  virtual void Feed(std::string_view bytes) = 0;
  virtual std::int64_t Total() const = 0;
  virtual CountState state() const = 0;
  virtual void Restore(const CountState& state) = 0;
};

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

// How much of a plain window a scanner takes at once, from the kernel's
// masks, for the main pass and the line count alike.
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

template <typename Kernel>
class FastScanner final : public BlockScanner {
 public:
  FastScanner(const ScanSetup& setup, CsvWriter& writer)
      : setup_(setup),
        writer_(writer),
        text_(
            Kernel::Make(setup.needle, setup.lineNeedle, static_cast<unsigned char>(setup.comma))),
        plain_(Kernel::MakePlain(setup.plainCodes)),
        afterField_(setup.f1, setup.l1, setup.comma),
        lineStart_(writer.lineStart()) {
    char* out = lineStart_;
    Begin(out);
    out_ = out;
  }

  // The most a block asks the writer for behind its partial line: each byte
  // may grow by a doubled quote and the comma and quotes of a field, each
  // may end a line, and the kernels store whole windows past the end.
  static constexpr std::size_t kBlockRoom =
      kBlockSize * (4 + sizeof ScanSetup::terminator) + 4 * kWindow;
  static_assert(kBlockRoom <= CsvWriter::kMaxRoom, "a block must fit the writer's room");
  // A partial line at a block's start: a CSV line within its limit, then the
  // current field's comma, quotes and text within its limit.
  static_assert(kMaxCsvLine + 3 + kMaxFieldText <= CsvWriter::kMaxPartial,
                "a partial line must fit the writer's buffer");

  // One block of at most kBlockSize bytes, with kReadSlack readable bytes
  // behind it.
  ScanStatus Feed(std::string_view bytes) override {
    const std::size_t size = bytes.size();
    if (!Rebase(size * (4 + setup_.terminatorSize) + 4 * kWindow)) return ScanStatus::WriteFailed;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = at + size;
    char* out = out_;
    ScanStatus status = ScanStatus::Continue;
    while (at < end) {
      // Quotes and the text behind a closing quote go byte by byte.
      if (mode_ != ScanMode::InText || quoteClosed_) {
        if (*at == 0) break;
        if (mode_ == ScanMode::InQuotes) {
          const unsigned char* const before = at;
          if (QuotedWindow(at, end, out, status)) break;
          if (at != before) continue;
        }
        if (mode_ == ScanMode::AfterField && !afterField_.special[*at]) {
          // The next field's first byte, which InText takes as text.
          mode_ = ScanMode::InText;
          continue;
        }
        status = Step(at, out);
        if (status != ScanStatus::Continue) break;
        continue;
      }
      if (*at == '"' && setup_.quoted && out == textStart_ && !quoteOpened_) {
        // A quoted field.
        quoteOpened_ = true;
        mode_ = ScanMode::InQuotes;
        ++at;
        continue;
      }
      const bool roomy =
          out - lineStart_ <= static_cast<std::ptrdiff_t>(kMaxCsvLine - 4 * kWindow) &&
          out - textStart_ <= static_cast<std::ptrdiff_t>(kMaxFieldText - kWindow);
      if (setup_.plain && quoted_ == setup_.forceQuotes && roomy &&
          PlainWindow(at, static_cast<std::size_t>(end - at), out)) {
        continue;
      }
      if (setup_.separatedPlain && !quoted_ && roomy &&
          SeparatedWindow(at, static_cast<std::size_t>(end - at), out)) {
        continue;
      }
      if (setup_.pairPlain && !quoted_ && roomy &&
          PairWindow(at, static_cast<std::size_t>(end - at), out)) {
        continue;
      }
      if (TextWindow(at, end, out, status)) break;
    }
    out_ = out;
    if (status != ScanStatus::Continue) return status;
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    if (at != begin) bytesTaken_ = true;
    if (at < end &&
        std::string_view(reinterpret_cast<const char*>(at), static_cast<std::size_t>(end - at))
                .find_first_not_of('\0') != std::string_view::npos) {
      ++skippedBlocks_;
    }
    if (out - textStart_ > static_cast<std::ptrdiff_t>(kMaxFieldText)) return TooLong();
    return ScanStatus::Continue;
  }

  ScanStatus Finish() override {
    const bool held =
        mode_ == ScanMode::FieldDelimiterPending || mode_ == ScanMode::LineDelimiterPending;
    quoteNotClosed_ = mode_ == ScanMode::InQuotes;
    if (setup_.separated) {
      if (!Rebase(4 * kWindow)) return ScanStatus::WriteFailed;
      char* out = out_;
      if (held) {
        NoteTextAfterQuote();
        AppendHeld(out, mode_ == ScanMode::FieldDelimiterPending ? setup_.f1 : setup_.l1);
      }
      mode_ = ScanMode::InText;
      ScanStatus status = ScanStatus::Continue;
      if (fieldsInLine_ > 0 || out != textStart_ || quoteOpened_) {
        status = CompleteField(out);
        if (status == ScanStatus::Continue) EndLine(out);
      }
      out_ = out;
      return status;
    }
    textLeft_ = held || out_ != textStart_ || quoteOpened_;
    if (fieldsInLine_ == 0) return ScanStatus::Continue;
    if (!Rebase(16)) return ScanStatus::WriteFailed;
    char* out = fieldBase_;
    EndLine(out);
    out_ = out;
    return ScanStatus::Continue;
  }

  std::int64_t lineNumber() const override { return lineNumber_; }
  SourceEnd sourceEnd() const override {
    return {skippedBlocks_, bytesTaken_,      lineNumber_ > 0 || fieldsInLine_ > 0,
            textLeft_,      setup_.separated, textAfterQuotes_,
            quoteNotClosed_};
  }

 private:
  ScanStatus TooLong() const {
    return quoteOpened_ ? ScanStatus::QuotedFieldTooLong : ScanStatus::FieldTooLong;
  }

  // Text behind a closing quote is kept; each such field counts once.
  void NoteTextAfterQuote() {
    if (quoteClosed_ && !textAfterQuote_) {
      textAfterQuote_ = true;
      ++textAfterQuotes_;
    }
  }

  // Makes room for one block and follows the partial line if the writer
  // moved it.
  bool Rebase(std::size_t room) {
    const std::size_t partial = static_cast<std::size_t>(out_ - lineStart_);
    const std::ptrdiff_t base = fieldBase_ - lineStart_;
    const std::ptrdiff_t text = textStart_ - lineStart_;
    if (!writer_.Prepare(partial, room)) return false;
    lineStart_ = writer_.lineStart();
    out_ = lineStart_ + partial;
    fieldBase_ = lineStart_ + base;
    textStart_ = lineStart_ + text;
    return true;
  }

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
  VORBEL_ALWAYS_INLINE bool PlainWindow(const unsigned char*& at, std::size_t avail, char*& out) {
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
  bool SeparatedWindow(const unsigned char*& at, std::size_t avail, char*& out) {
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
  unsigned TakenBeforeQuote(const unsigned char* at, std::uint64_t stops, unsigned taken) const {
    if (stops == 0) return taken;
    if (!setup_.quoted) return 0;
    const unsigned first = LowestBit(stops);
    return at[first] == '"' ? first : 0;
  }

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
  bool QuotedWindow(const unsigned char*& at, const unsigned char* end, char*& out,
                    ScanStatus& status) {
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
  bool CloseQuotedField(const unsigned char*& at, const unsigned char* end, char*& out,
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

  // PlainWindow for a two-code field delimiter, no forced quotes and no
  // removed columns. The kernel stores the window as it stands, since an F1
  // without its F2 is text; the walk turns each field end into a comma.
  bool PairWindow(const unsigned char*& at, std::size_t avail, char*& out) {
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
  char* JoinPairEnds(const unsigned char* window, char* out, std::uint64_t fields,
                     std::uint64_t lineEnds, unsigned taken, unsigned delimited) {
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

  // Numbers the line that ends at `write`, with `fields` CSV fields, and
  // either drops it (a removed line) or gives it its terminator and commits
  // it. Returns where the next line starts. `hasLines` comes from the
  // caller, which may hold it in a local.
  char* CloseLine(char* write, std::int64_t fields, bool hasLines) {
    ++lineNumber_;
    if (hasLines && LineIsRemoved(*setup_.rules, lineNumber_)) return lineStart_;
    write = QuoteLoneEmptyField(write, fields);
    std::memcpy(write, setup_.terminator, sizeof setup_.terminator);
    write += setup_.terminatorSize;
    writer_.CommitLine(write, fields);
    lineStart_ = write;
    return write;
  }

  // The walk of a stored plain window when only its line ends need work:
  // the text between them is already CSV text, a comma for every F1, so the
  // fields there cost a count of their bits. Each line end gets its
  // terminator (or the line is dropped) and the rest of the window is stored
  // again behind it. A line end stands at the first byte of what ends the
  // line's last field and takes `delimited` bytes (F1 and the line delimiter;
  // with separated fields, the line delimiter alone). Returns where offset
  // `taken` of the window stands in the output.
  char* JoinLineEnds(const unsigned char* window, char* out, std::uint64_t fields,
                     std::uint64_t lineEnds, unsigned taken, unsigned delimited) {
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

  // JoinEveryFieldEnd with removed columns and no forced quotes. A kept
  // field has its comma where the kernel put it, so only the removed
  // columns' field ends and the line ends are visited: the fields between
  // them are counted with their bits, and the field a removed column ends
  // is found as the n-th field end of its line in the window. Out of line:
  // inlined, it takes registers from the other window loops of Feed (the
  // bench's two-code windows lost 7 to 10 % with it).
  VORBEL_NOINLINE char* JoinRemovedColumns(const unsigned char* window, char* out,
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
  std::int64_t RemovedColumnFrom(std::int64_t number) const {
    return number < ScanSetup::kTabled ? setup_.nextRemovedColumn[static_cast<std::size_t>(number)]
                                       : setup_.RemovedColumnFrom(number);
  }

  // The walk of a stored plain window when every field end needs work of
  // its own: with forced quotes each field is closed and the next opened,
  // with removed columns a removed field is cut off again. Returns where
  // offset `taken` of the window stands in the output.
  char* JoinEveryFieldEnd(const unsigned char* window, char* out, std::uint64_t fields,
                          std::uint64_t lineEnds, unsigned taken, unsigned delimited) {
    if (!setup_.forceQuotes) {
      return JoinRemovedColumns(window, out, fields, lineEnds, taken, delimited);
    }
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

  // One window of text from `at` in InText: the window goes to the output as
  // it stands, then its interesting bytes are taken lowest first. Where an
  // event moves the bytes behind it (a two-code delimiter, a quote, a line
  // end), the rest of the window is copied again from the source to its new
  // place and the walk goes on with the same bits. Only what needs bytes
  // past the window or the block (and a delimiter that turns out broken) is
  // left to Step. True when the block has ended (a byte 0) or the pass stops
  // (status).
  bool TextWindow(const unsigned char*& at, const unsigned char* end, char*& out,
                  ScanStatus& status) {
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

  // One byte in any state, exactly as the reference takes it.
  ScanStatus Step(const unsigned char*& at, char*& out) {
    struct Actions {
      FastScanner& scanner;
      char*& out;
      void Text(int byte) {
        scanner.NoteTextAfterQuote();
        scanner.Append(out, static_cast<unsigned>(byte));
      }
      void Held(int code) {
        scanner.NoteTextAfterQuote();
        scanner.AppendHeld(out, code);
      }
      ScanStatus Field() { return scanner.CompleteField(out); }
      ScanStatus Line() {
        scanner.EndLine(out);
        return ScanStatus::Continue;
      }
      bool Fresh() const { return out == scanner.textStart_ && !scanner.quoteOpened_; }
      void Open() { scanner.quoteOpened_ = true; }
      void Close() { scanner.quoteClosed_ = true; }
    };
    return TakeByte(setup_, mode_, *at++, Actions{*this, out});
  }

  // Puts the opening quote in front of the field's text so far.
  void Quote(char*& out) {
    if (quoted_) return;
    if (out != textStart_) {
      std::memmove(textStart_ + 1, textStart_, static_cast<std::size_t>(out - textStart_));
    }
    *textStart_++ = '"';
    ++out;
    quoted_ = true;
  }

  void Append(char*& out, unsigned byte) {
    if (byte == '"') {
      Quote(out);
      out[0] = '"';
      out[1] = '"';
      out += 2;
    } else {
      if (static_cast<int>(byte) == static_cast<unsigned char>(setup_.comma) || byte == '\r' ||
          byte == '\n') {
        Quote(out);
      }
      *out++ = static_cast<char>(byte);
    }
  }

  // A held-back delimiter code goes in undoubled, as the reference has it.
  void AppendHeld(char*& out, int code) {
    if (code == '"' || code == static_cast<unsigned char>(setup_.comma) || code == '\r' ||
        code == '\n') {
      Quote(out);
    }
    *out++ = static_cast<char>(code);
  }

  // A line whose only field is empty is written as "", which a CSV reader
  // does not skip as a blank line. `write` is the line's end.
  char* QuoteLoneEmptyField(char* write, std::int64_t fields) const {
    if (fields != 1 || write != lineStart_) return write;
    write[0] = '"';
    write[1] = '"';
    return write + 2;
  }

  void Begin(char*& out) {
    fieldBase_ = out;
    if (fieldsJoined_ > 0) *out++ = setup_.comma;
    quoted_ = setup_.forceQuotes;
    if (quoted_) *out++ = '"';
    textStart_ = out;
  }

  ScanStatus CompleteField(char*& out) {
    if (out - textStart_ > static_cast<std::ptrdiff_t>(kMaxFieldText)) return TooLong();
    quoteOpened_ = quoteClosed_ = textAfterQuote_ = false;
    const std::int64_t number = ++fieldsInLine_;
    const bool tabled = number < ScanSetup::kTabled;
    if (setup_.hasFilters && tabled && setup_.filtered[static_cast<std::size_t>(number)] &&
        FilterMarksLine(*setup_.rules, number,
                        std::string_view(textStart_, static_cast<std::size_t>(out - textStart_)))) {
      removalMark_ = true;
    }
    if (setup_.hasColumns && (tabled ? setup_.columnRemoved[static_cast<std::size_t>(number)] != 0
                                     : ColumnIsRemoved(*setup_.rules, number))) {
      out = fieldBase_;
    } else {
      if (quoted_) *out++ = '"';
      ++fieldsJoined_;
      if (out - lineStart_ > static_cast<std::ptrdiff_t>(kMaxCsvLine)) {
        out = lineStart_;
        fieldBase_ = textStart_ = lineStart_;
        return ScanStatus::LineTooLong;
      }
    }
    if (setup_.l1 > 0) {
      // With separated fields InText looks for the line delimiter itself.
      if (!setup_.separated) mode_ = ScanMode::AfterField;
      Begin(out);
    } else if (number >= setup_.fieldsPerLine) {
      fieldBase_ = out;
      EndLine(out);
    } else {
      Begin(out);
    }
    return ScanStatus::Continue;
  }

  // Ends the line at the current field's base, dropping the field's prefix.
  void EndLine(char*& out) {
    out = fieldBase_;
    ++lineNumber_;
    const bool removed =
        removalMark_ || (setup_.hasLines && LineIsRemoved(*setup_.rules, lineNumber_));
    if (removed) {
      out = lineStart_;
    } else {
      out = QuoteLoneEmptyField(out, fieldsJoined_);
      std::memcpy(out, setup_.terminator, sizeof setup_.terminator);
      out += setup_.terminatorSize;
      writer_.CommitLine(out, fieldsJoined_);
      lineStart_ = out;
    }
    fieldsJoined_ = 0;
    fieldsInLine_ = 0;
    removalMark_ = false;
    Begin(out);
  }

  const ScanSetup& setup_;
  CsvWriter& writer_;
  typename Kernel::Set text_;
  typename Kernel::PlainSet plain_;
  AfterFieldTable afterField_;
  ScanMode mode_ = ScanMode::InText;
  char* lineStart_;
  char* fieldBase_ = nullptr;  // where the current field's comma goes
  char* textStart_ = nullptr;  // where its text starts, behind any opening quote
  char* out_ = nullptr;
  bool quoted_ = false;
  bool removalMark_ = false;
  bool bytesTaken_ = false;
  bool textLeft_ = false;
  // Quoted fields: as the reference's ScanState and SourceEnd hold them.
  bool quoteOpened_ = false;
  bool quoteClosed_ = false;
  bool textAfterQuote_ = false;
  bool quoteNotClosed_ = false;
  std::int64_t textAfterQuotes_ = 0;
  std::int64_t skippedBlocks_ = 0;
  std::int64_t fieldsInLine_ = 0;
  std::int64_t fieldsJoined_ = 0;
  std::int64_t lineNumber_ = 0;
};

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
      if (!setup_.f1IsByte && !setup_.separated) return;  // nothing but text
      if (setup_.countPlain) {
        PlainRun(at, end);
        if (at >= end) return;
      }
      if (setup_.countSeparated) {
        SeparatedRun(at, end);
        if (at >= end) return;
      }
      if (setup_.countPairs) {
        PairRun(at, end);
        if (at >= end) return;
      }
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
  // What PlainRun and PairRun carry from window to window, in locals: the
  // members would be reloaded after every store for all the compiler knows.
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

  // Whole windows, one after another, as long as every F1 in them ends a
  // field, as the main pass's PlainWindow: fields and lines are counted with
  // their bits.
  void PlainRun(const unsigned char*& at, const unsigned char* end) {
    const bool twoCodeLine = setup_.l2 > 0;
    const unsigned reach = twoCodeLine ? 2 : 1;
    const unsigned delimited = reach + 1;
    Tally tally = Load();
    for (;;) {
      const std::size_t avail = static_cast<std::size_t>(end - at);
      if (avail <= reach) break;
      const PlainMasks masks = Kernel::CountWindow(at, plain_);
      const PlainSpan span = PlainSpanOf(masks, avail, twoCodeLine);
      const unsigned taken = Taken(masks, span.taken);
      if (taken == 0) break;
      const std::uint64_t below = BitsBelow(taken);
      Take(tally, span.fields & below, span.lineEnds & below, taken, delimited, 1);
      at += taken;
      if (taken < span.taken) break;
    }
    Store(tally);
  }

  // How much of a run's window is taken: all of it when nothing stops it;
  // with quoted fields the bytes before a first stop that is a quote, as
  // the main pass's TakenBeforeQuote; otherwise none.
  unsigned Taken(const PlainMasks& masks, unsigned taken) const {
    const std::uint64_t quotes = setup_.quoted ? masks.quotes : 0;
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

  // PlainRun for separated fields, as the main pass's SeparatedWindow.
  void SeparatedRun(const unsigned char*& at, const unsigned char* end) {
    const bool twoCodeLine = setup_.l2 > 0;
    const unsigned reach = twoCodeLine ? 1 : 0;
    const unsigned delimited = reach + 1;
    std::int64_t lines = lineNumber_;
    std::int64_t inLine = fieldsInLine_;
    bool text = hasText_;
    for (;;) {
      const std::size_t avail = static_cast<std::size_t>(end - at);
      if (avail <= reach) break;
      const PlainMasks masks = Kernel::SeparatedCount(at, plain_);
      const PlainSpan span = SeparatedSpanOf(masks, avail, twoCodeLine);
      const unsigned taken = Taken(masks, span.taken);
      if (taken == 0) break;
      const std::uint64_t below = BitsBelow(taken);
      const std::uint64_t fields = span.fields & below;
      const std::uint64_t ends = span.lineEnds & below;
      const bool fresh = ends != 0;
      const unsigned lineStart =
          fresh ? 63 - static_cast<unsigned>(std::countl_zero(ends)) + delimited : 0;
      const std::uint64_t rest = lineStart < kWindow ? fields & BitsFrom(lineStart) : 0;
      const int count = std::popcount(rest);
      lines += std::popcount(ends);
      inLine = (fresh ? 0 : inLine) + count;
      const unsigned open =
          count > 0 ? 64 - static_cast<unsigned>(std::countl_zero(rest)) : lineStart;
      text = taken > open || (count == 0 && !fresh && text);
      at += taken;
      if (taken < span.taken) break;
    }
    lineNumber_ = lines;
    fieldsInLine_ = inLine;
    hasText_ = text;
  }

  // PlainRun for a two-code field delimiter, as the main pass's PairWindow:
  // a field's text starts two bytes behind the F1 that ends the field
  // before it.
  void PairRun(const unsigned char*& at, const unsigned char* end) {
    const unsigned lineCodes = setup_.l1 == 0 ? 0 : setup_.l2 == 0 ? 1 : 2;
    const unsigned reach = lineCodes + 1;
    const unsigned delimited = reach + 1;
    // Without a line delimiter, a line ends with every perLine-th field.
    const std::int64_t perLine = setup_.fieldsPerLine < 1 ? 1 : setup_.fieldsPerLine;
    Tally tally = Load();
    for (;;) {
      const std::size_t avail = static_cast<std::size_t>(end - at);
      if (avail <= reach) break;
      const PlainMasks masks = Kernel::PairCount(at, plain_);
      const std::size_t last = (avail < kWindow ? avail : kWindow) - 1;
      const PlainSpan span =
          PairSpanOf(masks, avail, lineCodes, static_cast<int>(at[last]) == setup_.f1);
      const unsigned taken = Taken(masks, span.taken);
      if (taken == 0) break;
      const std::uint64_t below = BitsBelow(taken);
      const std::uint64_t fields = span.fields & below;
      std::uint64_t ends = span.lineEnds & below;
      if (lineCodes == 0) {
        std::int64_t toEnd = perLine - tally.inLine;  // fields up to the next line end
        for (std::uint64_t left = fields; left != 0 && toEnd <= std::popcount(left);) {
          for (; toEnd > 1; --toEnd) left &= left - 1;
          ends |= left & (~left + 1);
          left &= left - 1;
          toEnd = perLine;
        }
      }
      Take(tally, fields, ends, taken, delimited, 2);
      at += taken;
      if (taken < span.taken) break;
    }
    Store(tally);
  }

  // As the main pass's window, without output. True at a byte 0.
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

// The AVX2 kernels live in a translation unit of their own, built for that
// instruction set; null when the build has none.
BlockScanner* NewAvx2Scanner(const ScanSetup& setup, CsvWriter& writer);
BlockCounter* NewAvx2Counter(const ScanSetup& setup);

// NOLINTEND(readability-function-size)

}  // namespace vorbel::detail
