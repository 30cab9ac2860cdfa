// The fast main pass: the reference scanner's transitions, taken a span
// at a time.
//
// In InText only a few byte values matter: F1, the double quote, the comma,
// CR and LF (and L1 with separated fields). "The comma" is the CSV's field
// delimiter throughout, whichever the options chose. A kernel copies the
// text up to the next of them straight into the writer's buffer, where the
// CSV line is built in place: each field starts with its comma (and its
// opening quote when quoting is forced); the opening quote of a field that
// turns out to need one is inserted when its first quote, comma, CR or LF
// arrives. The other states see one byte each and run byte by byte,
// exactly as the reference does.
//
// Where every field end in a window can be told from the kernel's masks
// alone and nothing in it needs quoting, the window is taken whole (the
// run's WindowPath says which kind): with a one-code field delimiter every
// F1 ends a field, with a two-code one every F1 with F2 right behind it
// (any other F1 is text), and only the field or line ends are patched.
// Everything else goes through TextWindow, event by event.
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
//
// Generic code: included inside the namespace of an instruction set, behind
// its Kernel (see kernel_unit.h).

#pragma once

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

  ScanStatus Feed(std::string_view bytes) override {
    const std::size_t size = bytes.size();
    if (!Rebase(size * (4 + setup_.terminatorSize) + 4 * kWindow)) return ScanStatus::WriteFailed;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = at + size;
    char* out = out_;
    const WindowPath path = setup_.path;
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
      const std::size_t avail = static_cast<std::size_t>(end - at);
      if (path == WindowPath::Plain && quoted_ == setup_.forceQuotes && roomy &&
          PlainWindow(at, avail, out)) {
        continue;
      }
      if (path == WindowPath::Separated && !quoted_ && roomy && SeparatedWindow(at, avail, out)) {
        continue;
      }
      if (path == WindowPath::Pair && !quoted_ && roomy && PairWindow(at, avail, out)) continue;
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
    return {skippedBlocks_,
            bytesTaken_,
            lineNumber_ > 0 || fieldsInLine_ > 0,
            textLeft_,
            setup_.separated,
            textAfterQuotes_,
            quoteNotClosed_,
            tally_.Counts(writer_.acceptedLines())};
  }

 private:
  // Text after the closing quote: the quote is not what is missing. The
  // length is looked at once per feed, so a quoted text that grew too long
  // may be closed by then.
  ScanStatus TooLong() const {
    return (quoteOpened_ && !quoteClosed_) || longInQuotes_ ? ScanStatus::QuotedFieldTooLong
                                                            : ScanStatus::FieldTooLong;
  }
  void CloseQuote(const char* out) {
    quoteClosed_ = true;
    if (out - textStart_ > static_cast<std::ptrdiff_t>(kMaxFieldText)) longInQuotes_ = true;
  }

  // Text behind a closing quote is kept; each such field counts once.
  void NoteTextAfterQuote() {
    if (quoteClosed_ && !textAfterQuote_) {
      textAfterQuote_ = true;
      ++textAfterQuotes_;
    }
  }

  // scanner_fields.h: fields, lines and single bytes
  bool Rebase(std::size_t room);
  char* CloseLine(char* write, std::int64_t fields, bool hasLines);
  ScanStatus Step(const unsigned char*& at, char*& out);
  void Quote(char*& out);
  void Append(char*& out, unsigned byte);
  void AppendHeld(char*& out, int code);
  char* QuoteLoneEmptyField(char* write, std::int64_t fields) const;
  void Begin(char*& out);
  ScanStatus CompleteField(char*& out);
  void EndLine(char*& out);

  // quoted_window.h: the text inside quotes
  bool QuotedWindow(const unsigned char*& at, const unsigned char* end, char*& out,
                    ScanStatus& status);
  bool CloseQuotedField(const unsigned char*& at, const unsigned char* end, char*& out,
                        ScanStatus& status);
  template <bool twoCodeLine>
  bool QuotedSeparatedWindow(const unsigned char*& at, std::size_t avail, char*& out);
  char* JoinQuotedWindow(const unsigned char* window, char* out, const QuotedSpan& span,
                         unsigned delimited);

  // plain_window.h: the plain and separated windows and their walks
  VORBEL_ALWAYS_INLINE bool PlainWindow(const unsigned char*& at, std::size_t avail, char*& out);
  VORBEL_ALWAYS_INLINE bool SeparatedWindow(const unsigned char*& at, std::size_t avail,
                                            char*& out);
  unsigned TakenBeforeQuote(const unsigned char* at, std::uint64_t stops, unsigned taken) const;
  char* JoinLineEnds(const unsigned char* window, char* out, std::uint64_t fields,
                     std::uint64_t lineEnds, unsigned taken, unsigned delimited);
  char* JoinEveryFieldEnd(const unsigned char* window, char* out, std::uint64_t fields,
                          std::uint64_t lineEnds, unsigned taken, unsigned delimited);
  bool CountKeptFields(std::uint64_t fields, std::uint64_t lineEnds, char* out);
  char* JoinForcedQuotes(const unsigned char* window, char* out, std::uint64_t fields,
                         std::uint64_t lineEnds, unsigned taken, unsigned delimited);
  VORBEL_NOINLINE char* JoinRemovedColumns(const unsigned char* window, char* out,
                                           std::uint64_t fields, std::uint64_t lineEnds,
                                           unsigned taken, unsigned delimited);
  std::int64_t RemovedColumnFrom(std::int64_t number) const;

  // pair_window.h: the two-code field delimiter
  bool PairWindow(const unsigned char*& at, std::size_t avail, char*& out);
  char* JoinPairEnds(const unsigned char* window, char* out, std::uint64_t fields,
                     std::uint64_t lineEnds, unsigned taken, unsigned delimited);

  // text_window.h: any window, event by event
  bool TextWindow(const unsigned char*& at, const unsigned char* end, char*& out,
                  ScanStatus& status);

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
  bool longInQuotes_ = false;  // past the limit before its closing quote
  bool textAfterQuote_ = false;
  bool quoteNotClosed_ = false;
  std::int64_t textAfterQuotes_ = 0;
  std::int64_t skippedBlocks_ = 0;
  std::int64_t fieldsInLine_ = 0;
  std::int64_t fieldsJoined_ = 0;
  std::int64_t lineNumber_ = 0;
  FieldCountTally tally_;  // of the lines written, for the notice at the end
};
