// The block loop shared by every scanner: reads, yields, reports, stops.
#pragma once

#include "block_reader.h"
#include "vorbel/engine/csv_writer.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/sinks.h"

namespace vorbel::detail {

template <typename Scanner>
PassResult RunPass(Scanner& scanner, CsvWriter& writer, InputFile& source, std::size_t readSize,
                   ProgressSink& progress, MessageSink& messages) {
  std::int64_t shownLines = 0;
  std::int64_t shownFields = 0;
  const auto report = [&](std::int64_t lines, std::int64_t fields) {
    if (lines != shownLines) progress.ReportConvertedLines(shownLines = lines);
    if (fields != shownFields) progress.ReportConvertedFields(shownFields = fields);
  };
  ScanStatus status = ScanStatus::Continue;
  bool userStopped = false;
  // The fast scanners find the byte 0 in the same sweep as the delimiters.
  constexpr bool kWholeBlocks = requires { Scanner::kTakesWholeBlocks; };
  const WalkResult walk = WalkBlocks<kWholeBlocks>(
      source, readSize, [&](std::uint64_t bytes) { progress.ReportBytesRead(bytes); },
      [&](std::string_view block) {
        status = scanner.Feed(block);
        // A write that failed on the writer's thread ends the pass here at
        // the latest, also in a block that completed no line.
        if (status == ScanStatus::Continue && writer.failed()) status = ScanStatus::WriteFailed;
        if (status != ScanStatus::Continue) return false;
        report(writer.acceptedLines(), writer.acceptedFields());
        progress.YieldToWindow();
        if (progress.StopRequested()) {
          userStopped = true;
          return false;
        }
        return true;
      });
  if (walk.end == WalkEnd::EndOfSource) status = scanner.Finish();

  PassResult result;
  if constexpr (requires { scanner.lineNumber(); }) {
    result.lineNumber = scanner.lineNumber();
  } else {
    result.lineNumber = scanner.state().lineNumber;
  }
  const bool flushed = writer.Flush();
  result.convertedLines = writer.committedLines();
  result.convertedFields = writer.committedFields();
  report(result.convertedLines, result.convertedFields);

  if (walk.end == WalkEnd::ReadFailed) {
    result.end = PassEnd::IoFailed;
    result.error = walk.error;
  } else if (!flushed || status == ScanStatus::WriteFailed) {
    result.end = PassEnd::IoFailed;
    result.error = writer.error();
  } else if (status == ScanStatus::FieldTooLong || status == ScanStatus::QuotedFieldTooLong ||
             status == ScanStatus::LineTooLong) {
    result.end = PassEnd::LimitHit;
    // The line that passed the limit is the one after the last completed.
    messages.Warn(LimitMessage(status, result.lineNumber + 1));
  } else if (userStopped) {
    result.end = PassEnd::UserStopped;
  } else {
    const SourceEnd end = scanner.sourceEnd();
    result.nothingConverted = !end.separated && end.bytesTaken && !end.fieldCompleted;
    for (const RunMessage& notice : EndOfSourceNotices(end)) messages.Warn(notice);
  }
  return result;
}

}  // namespace vorbel::detail
