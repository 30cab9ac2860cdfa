#include "vorbel/engine/record_scanner.h"

#include "run_pass.h"
#include "scan/implementations.h"
#include "vorbel/engine/source_text.h"

namespace vorbel {

namespace detail {
// The one transition, which the fast scanners build for their instruction
// sets as well.
#include "scan/byte_transition.h"
}  // namespace detail

DelimiterCodes::DelimiterCodes(const ConversionOptions& options)
    : f1(options.inFieldDelimiter.firstCode),
      f2(options.inFieldDelimiter.secondCode),
      l1(options.inLineDelimiter.firstCode),
      l2(options.inLineDelimiter.secondCode) {
  if (f1 <= 0) f1 = f2 = -1;
  if (f2 <= 0) f2 = 0;
  if (l1 <= 0) l1 = l2 = 0;
  if (l2 <= 0) l2 = 0;
  separated = options.separated && l1 > 0;
  quoted = options.quoted && f1 != '"' && f2 != '"' && l1 != '"' && l2 != '"';
}

RecordScanner::RecordScanner(const ConversionOptions& options, const RemovalRules& rules,
                             CsvWriter& writer)
    : codes_(options),
      fieldsPerLine_(options.fieldPerLine),
      terminator_(options.outLineDelimiter),
      outDelimiter_(options.outFieldDelimiter),
      quoteBytes_(std::string("\"\r\n") + options.outFieldDelimiter + options.outLineDelimiter),
      forceQuotes_(options.forceDQ),
      rules_(rules),
      writer_(writer) {}

void RecordScanner::Append(unsigned char b) {
  NoteTextAfterQuote();
  state_.fieldText.push_back(static_cast<char>(b));
  if (b == '"') state_.fieldText.push_back('"');
}

// A held-back code that turned out to be text goes in undoubled.
void RecordScanner::AppendHeld(int code) {
  NoteTextAfterQuote();
  state_.fieldText.push_back(static_cast<char>(code));
}

// Text behind a closing quote is kept; each such field counts once.
void RecordScanner::NoteTextAfterQuote() {
  if (state_.quoteClosed && !state_.textAfterQuote) {
    state_.textAfterQuote = true;
    ++textAfterQuotes_;
  }
}

ScanStatus RecordScanner::Feed(std::string_view block) {
  const std::size_t zero = block.find('\0');
  if (zero != std::string_view::npos) {
    if (block.find_first_not_of('\0', zero) != std::string_view::npos) ++skippedBlocks_;
    block = block.substr(0, zero);
  }
  if (!block.empty()) bytesTaken_ = true;
  for (const char c : block) {
    if (const ScanStatus status = Take(static_cast<unsigned char>(c));
        status != ScanStatus::Continue) {
      return status;
    }
    // The text only grows between completions, and a completion empties it.
    if (state_.fieldText.size() > kMaxFieldText) return TooLong();
  }
  return ScanStatus::Continue;
}

// One byte, with the field text and the CSV line as strings.
ScanStatus RecordScanner::Take(unsigned char b) {
  struct Actions {
    RecordScanner& scanner;
    void Text(int byte) { scanner.Append(static_cast<unsigned char>(byte)); }
    void Held(int code) { scanner.AppendHeld(code); }
    ScanStatus Field() { return scanner.FieldDone(); }
    ScanStatus Line() { return scanner.CompleteLine(); }
    bool Fresh() const { return scanner.state_.fieldText.empty() && !scanner.state_.quoteOpened; }
    void Open() { scanner.state_.quoteOpened = true; }
    void Close() { scanner.state_.quoteClosed = true; }
  };
  return detail::TakeByte(codes_, state_.mode, b, Actions{*this});
}

// Field completion: numbering, filters, columns, joining, and the line end
// that the fields-per-line count makes.
ScanStatus RecordScanner::FieldDone() {
  // A held-back code taken as text can push the text over the limit in the
  // same byte that then completes the field; such a field is never made.
  if (state_.fieldText.size() > kMaxFieldText) return TooLong();
  state_.fieldsInLine += 1;
  if (!rules_.filters.empty() && FilterMarksLine(rules_, state_.fieldsInLine, state_.fieldText)) {
    state_.removalMark = true;
  }
  if (rules_.columns.empty() || !ColumnIsRemoved(rules_, state_.fieldsInLine)) {
    if (const ScanStatus status = CompleteField(); status != ScanStatus::Continue) return status;
  }
  state_.fieldText.clear();
  state_.quoteOpened = state_.quoteClosed = state_.textAfterQuote = false;
  if (codes_.l1 > 0) {
    // With separated fields, a line delimiter may stand anywhere in the next
    // field, so InText tests for it already.
    state_.mode = codes_.separated ? ScanMode::InText : ScanMode::AfterField;
    return ScanStatus::Continue;
  }
  if (state_.fieldsInLine >= fieldsPerLine_) return CompleteLine();
  return ScanStatus::Continue;
}

// Quotes and joins the field just completed, then checks the line's length.
ScanStatus RecordScanner::CompleteField() {
  std::string& line = state_.csvLine;
  if (state_.fieldsJoined > 0) line.push_back(outDelimiter_);
  const std::string& text = state_.fieldText;
  const bool quote = forceQuotes_ || text.find_first_of(quoteBytes_) != std::string::npos;
  if (quote) line.push_back('"');
  line.append(text);
  if (quote) line.push_back('"');
  state_.fieldsJoined += 1;
  if (line.size() > kMaxCsvLine) {
    line.clear();
    return ScanStatus::LineTooLong;
  }
  return ScanStatus::Continue;
}

ScanStatus RecordScanner::CompleteLine() {
  state_.lineNumber += 1;
  const bool removed =
      state_.removalMark || (!rules_.lines.empty() && LineIsRemoved(rules_, state_.lineNumber));
  if (observer_) {
    observer_(
        {state_.lineNumber, state_.fieldsInLine, state_.fieldsJoined, state_.csvLine, removed});
  }
  bool written = true;
  // A blank line would be no record to a CSV reader.
  if (state_.fieldsJoined == 1 && state_.csvLine.empty()) state_.csvLine = "\"\"";
  if (!removed) {
    tally_.Line(state_.fieldsJoined, state_.lineNumber);
    written = writer_.WriteLine(state_.csvLine, terminator_, state_.fieldsJoined);
  }
  state_.csvLine.clear();
  state_.fieldsJoined = 0;
  state_.fieldsInLine = 0;
  state_.removalMark = false;
  return written ? ScanStatus::Continue : ScanStatus::WriteFailed;
}

// Text that follows a closing quote is no quoted text: a missing closing
// quote cannot be what made it long.
ScanStatus RecordScanner::TooLong() const {
  return state_.quoteOpened && !state_.quoteClosed ? ScanStatus::QuotedFieldTooLong
                                                   : ScanStatus::FieldTooLong;
}

ScanStatus RecordScanner::Finish() {
  const bool held = state_.mode == ScanMode::FieldDelimiterPending ||
                    state_.mode == ScanMode::LineDelimiterPending;
  // A field still in its quotes takes the rest of the source.
  quoteNotClosed_ = state_.mode == ScanMode::InQuotes;
  if (codes_.separated) {
    // The last line ends here as a line delimiter would end it; a held
    // code is its text.
    if (state_.mode == ScanMode::FieldDelimiterPending) AppendHeld(codes_.f1);
    if (state_.mode == ScanMode::LineDelimiterPending) AppendHeld(codes_.l1);
    state_.mode = ScanMode::InText;
    if (state_.fieldsInLine == 0 && state_.fieldText.empty() && !state_.quoteOpened) {
      return ScanStatus::Continue;
    }
    if (const ScanStatus status = FieldDone(); status != ScanStatus::Continue) return status;
    return CompleteLine();
  }
  // A held-back delimiter code and an unfinished field are dropped, and
  // the notices say so; a line with completed fields is a line without its
  // delimiter.
  textLeft_ = held || !state_.fieldText.empty() || state_.quoteOpened;
  if (state_.fieldsInLine == 0) return ScanStatus::Continue;
  return CompleteLine();
}

SourceEnd RecordScanner::sourceEnd() const {
  return {skippedBlocks_,
          bytesTaken_,
          state_.lineNumber > 0 || state_.fieldsInLine > 0,
          textLeft_,
          codes_.separated,
          textAfterQuotes_,
          quoteNotClosed_,
          tally_.Counts(writer_.acceptedLines())};
}

void FieldCountTally::Other(std::int64_t fields, std::int64_t lineNumber) {
  if (first_ < 0) {
    first_ = fields;
    firstLine_ = lineNumber;
    return;
  }
  otherLines_ += 1;
  for (Bucket& bucket : others_) {
    if (bucket.fields == fields) {
      bucket.lines += 1;
      return;
    }
  }
  if (others_.size() < kBuckets) {
    others_.push_back({fields, 1, lineNumber});
    return;
  }
  if (spilledLines_++ == 0) spilledFirst_ = lineNumber;
}

FieldCounts FieldCountTally::Counts(std::int64_t lines) const {
  FieldCounts counts;
  if (first_ < 0) return counts;
  // The first line's count, unless another has more lines.
  std::int64_t usualLines = lines - otherLines_;
  counts.usual = first_;
  for (const Bucket& bucket : others_) {
    if (bucket.lines > usualLines) {
      usualLines = bucket.lines;
      counts.usual = bucket.fields;
    }
  }
  counts.differing = lines - usualLines;
  if (counts.differing == 0) return counts;
  const auto earliest = [&](std::int64_t line) {
    if (line > 0 && (counts.firstDiffering == 0 || line < counts.firstDiffering)) {
      counts.firstDiffering = line;
    }
  };
  if (counts.usual != first_) earliest(firstLine_);
  for (const Bucket& bucket : others_) {
    if (bucket.fields != counts.usual) earliest(bucket.firstLine);
  }
  if (spilledLines_ > 0) earliest(spilledFirst_);
  return counts;
}

std::string FieldCountsText(const FieldCounts& counts) {
  const std::string usual =
      std::to_string(counts.usual) + (counts.usual == 1 ? " field" : " fields");
  if (counts.differing == 1) {
    return "Line " + std::to_string(counts.firstDiffering) + " does not have the " + usual +
           " the other lines have.";
  }
  return std::to_string(counts.differing) + " lines do not have the " + usual +
         " most lines have; the first is line " + std::to_string(counts.firstDiffering) + ".";
}

std::string FieldLimitText(std::int64_t line) {
  return "Line " + std::to_string(line) + " has a field longer than " +
         std::to_string(kMaxFieldText) + " characters.";
}

std::string LineLimitText(std::int64_t line) {
  return "Line " + std::to_string(line) + " is longer than " + std::to_string(kMaxCsvLine) +
         " characters as a CSV line.";
}

std::string QuotedFieldLimitText(std::int64_t line) {
  return "It begins on line " + std::to_string(line) + ".";
}

std::string LimitMessage(ScanStatus status, std::int64_t line) {
  switch (status) {
    case ScanStatus::FieldTooLong:
      return std::string(kMissingFieldDelimiter) + " " + FieldLimitText(line);
    case ScanStatus::QuotedFieldTooLong:
      return std::string(kQuotedFieldTooLong) + " " + QuotedFieldLimitText(line);
    default:
      return std::string(kMissingLineDelimiter) + " " + LineLimitText(line);
  }
}

std::vector<RunMessage> EndOfSourceNotices(const SourceEnd& end) {
  std::vector<RunMessage> notices;
  if (end.skippedBlocks > 0) {
    notices.push_back("Bytes after a byte 0 were skipped in " + std::to_string(end.skippedBlocks) +
                      (end.skippedBlocks == 1 ? " block" : " blocks") + " of the source.");
  }
  if (!end.separated) {
    if (end.bytesTaken && !end.fieldCompleted) {
      notices.push_back(RunMessage::Noticed(std::string(kFieldDelimiterNotFound),
                                            NoticeOf(NoticeKind::NothingConverted)));
    } else if (end.textLeft) {
      notices.emplace_back(kTextAfterLastField);
    }
  }
  if (end.textAfterQuotes > 0) {
    notices.push_back(std::to_string(end.textAfterQuotes) +
                      (end.textAfterQuotes == 1 ? " quoted field had" : " quoted fields had") +
                      " text after " + (end.textAfterQuotes == 1 ? "its" : "their") +
                      " closing quote; it was kept.");
  }
  if (end.quoteNotClosed) notices.emplace_back(kQuoteNotClosed);
  // Separated lines of one table have one count: another count is a field
  // that holds the delimiter, a line cut in two, or another table.
  if (end.separated && end.fieldCounts.differing > 0) {
    Notice notice = NoticeOf(NoticeKind::FieldCountsDiffer);
    notice.lines = end.fieldCounts.differing;
    notice.firstLine = end.fieldCounts.firstDiffering;
    notice.usualFields = end.fieldCounts.usual;
    notices.push_back(RunMessage::Noticed(FieldCountsText(end.fieldCounts), std::move(notice)));
  }
  return notices;
}

PassResult ConvertRecordsReference(InputFile& source, OutputFile& destination,
                                   const ConversionOptions& options, const RemovalRules& rules,
                                   ProgressSink& progress, MessageSink& messages,
                                   std::size_t readSize) {
  CsvWriter writer(destination, options.outLineDelimiter, CsvWriter::kDefaultCapacity,
                   options.outFieldDelimiter);
  if (options.byteOrderMark) writer.StartWith(kUtf8Mark);
  RecordScanner scanner(options, rules, writer);
  return detail::RunPass(scanner, writer, source, readSize, progress, messages);
}

}  // namespace vorbel
