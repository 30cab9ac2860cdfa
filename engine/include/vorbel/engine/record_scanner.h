// The main pass: source bytes in, CSV lines out.
//
// The source format
// -----------------
// Every field ends with the field delimiter F (one or two codes F1 F2), the
// last field of a line and of the file too. A line ends where the line
// delimiter L (codes L1 L2) comes directly after the delimiter that ended a
// field; anywhere else L's codes are field text. With no line delimiter, a
// line ends once it has N fields. A byte 0 is not data: it ends the
// 512-byte block (aligned at offsets 0, 512, 1024, ...) that holds it.
//
// With separated fields (and a line delimiter), L also ends the last field
// of its line: L is looked for wherever field text is read, before F, and
// the end of the source ends a pending line as L would.
//
// With quoted fields, a field whose first byte is a double quote runs to
// the next quote that is not doubled: inside, every byte is text (the
// delimiters' codes, CR and LF too) and "" is one quote. The field then
// ends at its delimiter as any other; text between the closing quote and
// that delimiter is kept. The quotes are not part of the field's text.
//
// The scanner, one transition per byte b
// --------------------------------------
//
// engine/src/scan/byte_transition.h draws its modes and their moves (FDP
// = FieldDelimiterPending, LDP = LineDelimiterPending). A completed field
// moves to AfterField only when a line delimiter is in use, so right
// behind a field F1 makes an empty field. A held-back code that turns out
// not to start its delimiter is text, and the byte that broke it is taken
// afresh in the state the scanner is then in. A held L1 that is also F1
// stands for the field delimiter: with a one-code F it ends a field and the
// breaking byte is taken in AfterField, with a two-code F the scanner goes
// on in FDP with that byte. A double quote (34) entering the text is doubled
// at once; a field holding a quote, the output field delimiter, CR, LF or a
// byte of the output terminator is quoted, so every line end in the CSV file
// outside quotes ends a record. A line whose only field is empty is written
// as "", which a CSV reader does not skip as a blank line. At the end of the
// source a line with completed fields is completed like any other.
//
// Invariants worth keeping when changing this code:
// - the output does not depend on how the source is cut into chunks: all
//   state carries across Feed calls, a delimiter split across two chunks
//   included;
// - fieldText never exceeds 32000 characters for longer than one byte, and
//   csvLine never exceeds 64000 for longer than one field: each overrun ends
//   the pass with its message, so memory is bounded whatever the file;
// - field and line numbers count every completed field and line, also those
//   then left out, so removal rules always speak of input positions;
// - a line is written whole or not at all;
// - nothing is dropped without a word: the notices at the end of the source
//   name skipped bytes behind a byte 0 and text left unconverted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/csv_writer.h"
#include "vorbel/engine/file_system.h"
#include "vorbel/engine/removal_rules.h"
#include "vorbel/engine/sinks.h"

namespace vorbel {

inline constexpr std::size_t kBlockSize = 512;

inline constexpr std::string_view kMissingFieldDelimiter = "Missing field delimiter.";
inline constexpr std::string_view kMissingLineDelimiter = "Missing line delimiter.";
inline constexpr std::string_view kFieldDelimiterNotFound =
    "The field delimiter was not found in the source. Nothing was converted.";
inline constexpr std::string_view kTextAfterLastField =
    "The text after the last field delimiter of the source was not converted.";
inline constexpr std::string_view kQuotedFieldTooLong =
    "A quoted field is longer than 32000 characters; is its closing quote missing?";
inline constexpr std::string_view kQuoteNotClosed =
    "A quoted field was not closed; it runs to the end of the source.";

enum class ScanMode : std::uint8_t {
  InText = 0,
  FieldDelimiterPending = 1,
  AfterField = 2,
  LineDelimiterPending = 3,
  // Quoted fields only: inside a field's quotes, and right behind a quote
  // there that may close the field or be the first of a doubled one.
  InQuotes = 4,
  QuotePending = 5,
};

// The delimiter codes as every scanner reads them. A code is present only
// when positive, and a second code without a first is no delimiter: F1 is
// then -1, which no byte matches, and F2, L1 and L2 are 0.
struct DelimiterCodes {
  explicit DelimiterCodes(const ConversionOptions& options);
  int f1, f2, l1, l2;
  bool separated;  // separated fields in effect (a line delimiter is in use)
  // Quoted fields in effect: asked for, and no delimiter code is the quote.
  bool quoted;
};

struct ScanState {
  ScanMode mode = ScanMode::InText;
  std::string fieldText;  // quotes already doubled
  std::string csvLine;    // retained fields, quoted and joined, no terminator
  std::int64_t fieldsInLine = 0;
  std::int64_t fieldsJoined = 0;
  std::int64_t lineNumber = 0;
  bool removalMark = false;
  // Quoted fields: the current field began with a quote, its closing quote
  // is behind, and text followed that quote.
  bool quoteOpened = false;
  bool quoteClosed = false;
  bool textAfterQuote = false;
};

// Why a scan stopped.
enum class ScanStatus {
  Continue,
  FieldTooLong,        // "Missing field delimiter."
  QuotedFieldTooLong,  // the same for a field that began with a quote
  LineTooLong,         // "Missing line delimiter."
  WriteFailed,         // the writer holds the description
};

// How the field counts of the lines written agree: the count most lines
// have, how many lines have another, and the first of those.
struct FieldCounts {
  std::int64_t usual = 0;
  std::int64_t differing = 0;
  std::int64_t firstDiffering = 0;  // its line number; 0 when none differs
};

// The field counts of the lines a pass writes, kept at a cost the pass does
// not notice: a line with the first line's count costs one comparison, and
// only the others are tallied, out of line.
class FieldCountTally {
 public:
  void Line(std::int64_t fields, std::int64_t lineNumber) {
    if (fields != first_) [[unlikely]] {
      Other(fields, lineNumber);
    }
  }
  // `lines`: every line passed to Line.
  FieldCounts Counts(std::int64_t lines) const;

 private:
  void Other(std::int64_t fields, std::int64_t lineNumber);

  struct Bucket {
    std::int64_t fields, lines, firstLine;
  };
  // A ragged file is told by its usual count and its first odd line; past
  // this many counts the rest are only counted.
  static constexpr std::size_t kBuckets = 64;
  std::int64_t first_ = -1;
  std::int64_t firstLine_ = 0;
  std::vector<Bucket> others_;
  std::int64_t otherLines_ = 0;
  std::int64_t spilledLines_ = 0;
  std::int64_t spilledFirst_ = 0;
};

// What the notices at the end of the source are made from, gathered by the
// scanner during the pass.
struct SourceEnd {
  std::int64_t skippedBlocks = 0;    // blocks with a byte other than 0 behind their first 0
  bool bytesTaken = false;           // any byte before a block's first 0
  bool fieldCompleted = false;       // any field, ever
  bool textLeft = false;             // field text or a held-back code pending at the end
  bool separated = false;            // separated fields in effect: the end completes the line
  std::int64_t textAfterQuotes = 0;  // quoted fields with text behind their closing quote
  bool quoteNotClosed = false;       // the source ended inside a field's quotes
  FieldCounts fieldCounts;           // of the lines written
};

// What a limit message adds after its first sentence: which limit was
// passed, on which source line (counted from 1). Other limits word their
// own sentence the same way, so the messages read alike.
std::string FieldLimitText(
    std::int64_t line);  // "Line 12 has a field longer than 32000 characters."
std::string LineLimitText(std::int64_t line);
std::string QuotedFieldLimitText(std::int64_t line);  // "It begins on line 12."
// The limit's first sentence ("Missing field delimiter.", the quoted
// field's, "Missing line delimiter."), then the above.
std::string LimitMessage(ScanStatus status, std::int64_t line);

// The warnings for a pass that reached the end of the source, in the order
// they are shown.
std::vector<RunMessage> EndOfSourceNotices(const SourceEnd& end);

// "3 lines do not have the 4 fields most lines have; the first is line 7."
std::string FieldCountsText(const FieldCounts& counts);

// A line as the scanner completes it, kept or left out: what a preview shows.
struct CompletedLine {
  std::int64_t lineNumber = 0;
  std::int64_t fieldCount = 0;  // every field completed, removed columns too
  std::int64_t keptFields = 0;  // the fields csvLine holds
  std::string_view csvLine;     // the kept fields, quoted and joined, no terminator
  bool removed = false;         // the line removal texts drop it
};

// The plain byte-at-a-time scanner, written to follow the format above step
// by step. It is the reference every faster scanner is compared with.
class RecordScanner {
 public:
  // Feed gets whole blocks and ends each at its first byte 0 itself.
  static constexpr bool kTakesWholeBlocks = true;

  RecordScanner(const ConversionOptions& options, const RemovalRules& rules, CsvWriter& writer);

  // One block of the source, at most 512 bytes.
  ScanStatus Feed(std::string_view block);
  // The end of the source: completes a pending line that has completed
  // fields and drops a pending field; with separated fields, completes the
  // pending field and line instead.
  ScanStatus Finish();

  const ScanState& state() const { return state_; }
  SourceEnd sourceEnd() const;

  // Called at every line completed, before the writer gets it.
  void ObserveLines(std::function<void(const CompletedLine&)> observer) {
    observer_ = std::move(observer);
  }

 private:
  ScanStatus Take(unsigned char b);
  void Append(unsigned char b);
  void NoteTextAfterQuote();
  void AppendHeld(int code);
  ScanStatus FieldDone();
  ScanStatus CompleteField();
  ScanStatus CompleteLine();
  ScanStatus TooLong() const;

  DelimiterCodes codes_;
  std::int64_t fieldsPerLine_;
  std::string terminator_;
  char outDelimiter_;
  std::string quoteBytes_;  // what makes a field quoted
  bool forceQuotes_;
  std::int64_t skippedBlocks_ = 0;
  bool bytesTaken_ = false;
  bool textLeft_ = false;
  std::int64_t textAfterQuotes_ = 0;
  bool quoteNotClosed_ = false;
  const RemovalRules& rules_;
  CsvWriter& writer_;
  ScanState state_;
  std::function<void(const CompletedLine&)> observer_;
  FieldCountTally tally_;
};

// How a pass ended.
enum class PassEnd {
  EndOfSource,  // Completed
  LimitHit,     // a limit message was shown; Stopped
  IoFailed,     // error holds the operating system's description; Stopped
  UserStopped,  // the sink asked to stop; Stopped
};

struct PassResult {
  PassEnd end = PassEnd::EndOfSource;
  std::string error;
  std::int64_t convertedFields = 0;  // in lines that reached the file
  std::int64_t convertedLines = 0;
  std::int64_t lineNumber = 0;  // last input line completed
  // The end of the source was reached with bytes read but no field found:
  // "The field delimiter was not found in the source. Nothing was converted."
  bool nothingConverted = false;
};

// Reads `source` to its end, writes the CSV lines to `destination`, shows
// the two limit messages through `messages` itself. Opens and closes
// nothing. The figures in the result always match the file's content.
PassResult ConvertRecords(InputFile& source, OutputFile& destination,
                          const ConversionOptions& options, const RemovalRules& rules,
                          ProgressSink& progress, MessageSink& messages);

}  // namespace vorbel
