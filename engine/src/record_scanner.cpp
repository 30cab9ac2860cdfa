#include "vorbel/record_scanner.h"

#include "run_pass.h"

namespace vorbel {

RecordScanner::RecordScanner(const ConversionOptions& options, const RemovalRules& rules,
                             CsvWriter& writer)
    : f1_(options.inFieldDelimiter.firstCode),
      f2_(options.inFieldDelimiter.secondCode),
      l1_(options.inLineDelimiter.firstCode),
      l2_(options.inLineDelimiter.secondCode),
      fieldsPerLine_(options.fieldPerLine),
      terminator_(options.outLineDelimiter),
      forceQuotes_(options.forceDQ),
      rules_(rules),
      writer_(writer) {
  // A code is present only when positive; a second code without a first is
  // no delimiter.
  if (f1_ <= 0) f1_ = f2_ = -1;
  if (f2_ <= 0) f2_ = 0;
  if (l1_ <= 0) l1_ = l2_ = 0;
  if (l2_ <= 0) l2_ = 0;
  separated_ = options.separated && l1_ > 0;
}

void RecordScanner::Append(unsigned char b) {
  state_.fieldText.push_back(static_cast<char>(b));
  if (b == '"') state_.fieldText.push_back('"');
}

// A held-back code that turned out to be text goes in undoubled.
void RecordScanner::AppendHeld(int code) { state_.fieldText.push_back(static_cast<char>(code)); }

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
    if (state_.fieldText.size() > kMaxFieldText) return ScanStatus::FieldTooLong;
  }
  return ScanStatus::Continue;
}

// One byte. A byte that breaks a held-back code goes round again in the
// state that follows, so it is never simply taken as text.
ScanStatus RecordScanner::Take(unsigned char b) {
  for (;;) {
    switch (state_.mode) {
      case ScanMode::InText:
        if (separated_ && b == l1_) {
          if (l2_ > 0) {
            state_.mode = ScanMode::LineDelimiterPending;
            return ScanStatus::Continue;
          }
          if (const ScanStatus status = FieldDone(); status != ScanStatus::Continue) return status;
          return CompleteLine();
        }
        if (b == f1_) {
          if (f2_ > 0) {
            state_.mode = ScanMode::FieldDelimiterPending;
            return ScanStatus::Continue;
          }
          return FieldDone();
        }
        Append(b);
        return ScanStatus::Continue;
      case ScanMode::FieldDelimiterPending:
        state_.mode = ScanMode::InText;
        if (b == f2_) return FieldDone();
        AppendHeld(f1_);
        continue;
      case ScanMode::AfterField:
        if (b == l1_) {
          if (l2_ > 0) {
            state_.mode = ScanMode::LineDelimiterPending;
            return ScanStatus::Continue;
          }
          state_.mode = ScanMode::InText;
          return CompleteLine();
        }
        // Anything else starts the next field, F1 an empty one.
        state_.mode = ScanMode::InText;
        continue;
      case ScanMode::LineDelimiterPending:
        if (b == l2_) {
          state_.mode = ScanMode::InText;
          if (separated_) {
            if (const ScanStatus status = FieldDone(); status != ScanStatus::Continue) {
              return status;
            }
          }
          return CompleteLine();
        }
        if (l1_ == f1_) {
          // The held code was the field delimiter after all.
          if (f2_ > 0) {
            state_.mode = ScanMode::FieldDelimiterPending;
            continue;
          }
          state_.mode = ScanMode::InText;
          if (const ScanStatus status = FieldDone(); status != ScanStatus::Continue) return status;
          continue;
        }
        AppendHeld(l1_);
        state_.mode = ScanMode::InText;
        continue;
    }
  }
}

// Field completion: numbering, filters, columns, joining, and the line end
// that the fields-per-line count makes.
ScanStatus RecordScanner::FieldDone() {
  // A held-back code taken as text can push the text over the limit in the
  // same byte that then completes the field; such a field is never made.
  if (state_.fieldText.size() > kMaxFieldText) return ScanStatus::FieldTooLong;
  state_.fieldsInLine += 1;
  if (!rules_.filters.empty() && FilterMarksLine(rules_, state_.fieldsInLine, state_.fieldText)) {
    state_.removalMark = true;
  }
  if (rules_.columns.empty() || !ColumnIsRemoved(rules_, state_.fieldsInLine)) {
    if (const ScanStatus status = CompleteField(); status != ScanStatus::Continue) return status;
  }
  state_.fieldText.clear();
  if (l1_ > 0) {
    // With separated fields, a line delimiter may stand anywhere in the next
    // field, so InText tests for it already.
    state_.mode = separated_ ? ScanMode::InText : ScanMode::AfterField;
    return ScanStatus::Continue;
  }
  if (state_.fieldsInLine >= fieldsPerLine_) return CompleteLine();
  return ScanStatus::Continue;
}

// Quotes and joins the field just completed, then checks the line's length.
ScanStatus RecordScanner::CompleteField() {
  std::string& line = state_.csvLine;
  if (state_.fieldsJoined > 0) line.push_back(',');
  const std::string& text = state_.fieldText;
  const bool quote = forceQuotes_ || text.find_first_of("\",\r\n") != std::string::npos;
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
  bool written = true;
  if (!removed) written = writer_.WriteLine(state_.csvLine, terminator_, state_.fieldsJoined);
  state_.csvLine.clear();
  state_.fieldsJoined = 0;
  state_.fieldsInLine = 0;
  state_.removalMark = false;
  return written ? ScanStatus::Continue : ScanStatus::WriteFailed;
}

ScanStatus RecordScanner::Finish() {
  const bool held = state_.mode == ScanMode::FieldDelimiterPending ||
                    state_.mode == ScanMode::LineDelimiterPending;
  if (separated_) {
    // The last line ends here as a line delimiter would end it; a held
    // code is its text.
    if (state_.mode == ScanMode::FieldDelimiterPending) AppendHeld(f1_);
    if (state_.mode == ScanMode::LineDelimiterPending) AppendHeld(l1_);
    state_.mode = ScanMode::InText;
    if (state_.fieldsInLine == 0 && state_.fieldText.empty()) return ScanStatus::Continue;
    if (const ScanStatus status = FieldDone(); status != ScanStatus::Continue) return status;
    return CompleteLine();
  }
  // A held-back delimiter code and an unfinished field are dropped, and
  // the notices say so.
  textLeft_ = held || !state_.fieldText.empty();
  if (state_.csvLine.empty()) return ScanStatus::Continue;
  return CompleteLine();
}

SourceEnd RecordScanner::sourceEnd() const {
  return {skippedBlocks_, bytesTaken_, state_.lineNumber > 0 || state_.fieldsInLine > 0, textLeft_,
          separated_};
}

std::vector<std::string> EndOfSourceNotices(const SourceEnd& end) {
  std::vector<std::string> notices;
  if (end.skippedBlocks > 0) {
    notices.push_back("Bytes after a byte 0 were skipped in " + std::to_string(end.skippedBlocks) +
                      (end.skippedBlocks == 1 ? " block" : " blocks") + " of the source.");
  }
  if (end.separated) return notices;
  if (end.bytesTaken && !end.fieldCompleted) {
    notices.emplace_back(kFieldDelimiterNotFound);
  } else if (end.textLeft) {
    notices.emplace_back(kTextAfterLastField);
  }
  return notices;
}

PassResult ConvertRecordsReference(InputFile& source, OutputFile& destination,
                                   const ConversionOptions& options, const RemovalRules& rules,
                                   ProgressSink& progress, MessageSink& messages,
                                   std::size_t readSize) {
  CsvWriter writer(destination, options.outLineDelimiter);
  RecordScanner scanner(options, rules, writer);
  return detail::RunPass(scanner, writer, source, readSize, progress, messages);
}

}  // namespace vorbel
