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
}

void RecordScanner::Append(unsigned char b) {
  state_.fieldText.push_back(static_cast<char>(b));
  if (b == '"') state_.fieldText.push_back('"');
}

ScanStatus RecordScanner::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    bool fieldComplete = false;
    bool lineComplete = false;
    switch (state_.mode) {
      case ScanMode::InText:
        if (b == f1_) {
          if (f2_ > 0) {
            state_.mode = ScanMode::FieldDelimiterPending;
          } else {
            fieldComplete = true;
          }
        } else {
          Append(b);
        }
        break;
      case ScanMode::FieldDelimiterPending:
        if (b == f2_) {
          fieldComplete = true;
        } else {
          state_.fieldText.push_back(static_cast<char>(f1_));
          Append(b);
        }
        state_.mode = ScanMode::InText;
        break;
      case ScanMode::AfterField:
        if (b == l1_) {
          if (l2_ > 0) {
            state_.mode = ScanMode::LineDelimiterPending;
          } else {
            lineComplete = true;
            state_.mode = ScanMode::InText;
          }
        } else {
          Append(b);
          state_.mode = ScanMode::InText;
        }
        break;
      case ScanMode::LineDelimiterPending:
        if (b == l2_) {
          lineComplete = true;
        } else {
          state_.fieldText.push_back(static_cast<char>(l1_));
          Append(b);
        }
        state_.mode = ScanMode::InText;
        break;
    }

    if (fieldComplete) {
      state_.fieldsInLine += 1;
      if (!rules_.filters.empty() &&
          FilterMarksLine(rules_, state_.fieldsInLine, state_.fieldText)) {
        state_.removalMark = true;
      }
      if (rules_.columns.empty() || !ColumnIsRemoved(rules_, state_.fieldsInLine)) {
        if (const ScanStatus status = CompleteField(); status != ScanStatus::Continue) {
          return status;
        }
      }
      if (l1_ > 0) {
        state_.mode = ScanMode::AfterField;
      } else if (state_.fieldsInLine >= fieldsPerLine_) {
        lineComplete = true;
      }
      state_.fieldText.clear();
    } else if (state_.fieldText.size() > kMaxFieldText) {
      return ScanStatus::FieldTooLong;
    }

    if (lineComplete) {
      if (const ScanStatus status = CompleteLine(); status != ScanStatus::Continue) return status;
    }
  }
  return ScanStatus::Continue;
}

// Quotes and joins the field just completed, then checks the line's length.
ScanStatus RecordScanner::CompleteField() {
  std::string& line = state_.csvLine;
  if (state_.fieldsJoined > 0) line.push_back(',');
  const std::string& text = state_.fieldText;
  const bool quote = forceQuotes_ || text.find_first_of("\",") != std::string::npos;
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
  // A held-back delimiter code and an unfinished field are dropped.
  if (state_.csvLine.empty()) return ScanStatus::Continue;
  return CompleteLine();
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
