// One conversion from two file names to a finished CSV file: every check,
// question, message and file operation of the Convert command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/file_system.h"
#include "vorbel/engine/sinks.h"

namespace vorbel {

// A file destination is written as a new file beside it, which takes the
// destination's name only when the run is complete: a pass that reached the
// end of the source (an empty result too, but not one that found no field
// delimiter), with the file flushed to its disk. A run that ends early never
// replaces a file that was there; where there was none, a limit keeps the
// whole lines before it, and every other early end keeps nothing. A device,
// a pipe or a descriptor (/dev/stdout) is written as it is.
enum class RunOutcome {
  Completed,  // the main pass reached the end of the source
  Stopped,    // the main pass stopped: a limit, a failed read or write, a full disk, or a
              // stop request; or the new file could not be flushed or put in place
  Aborted,    // a check, file operation or removal text failed before the main pass, or a
              // stop came before it
};

inline constexpr std::string_view kDelimitersMustDiffer =
    "Input field and line delimiter must be different. ";
inline constexpr std::string_view kNoSourceFile = "No source file selected.";
inline constexpr std::string_view kNoDestinationFile = "No destination file selected.";
inline constexpr std::string_view kSameFile = "Source and destination must be different files.";
inline constexpr std::string_view kSourceChanged =
    "The source file changed while it was being read.";
inline constexpr std::string_view kBadCsvFieldDelimiter =
    "The field delimiter of the CSV file must be a comma, a semicolon or a tab.";
inline constexpr std::string_view kCsvDelimitersClash =
    "The line end of the CSV file must not hold its field delimiter or a double quote.";
// A run that the user stopped (Stop, closing the window, a signal).
inline constexpr std::string_view kStopped = "Stopped.";
// What became of the destination, the `ending` of a run's last message.
inline constexpr std::string_view kDestinationUnchanged = "The destination was left unchanged.";
inline constexpr std::string_view kDestinationNotCreated = "The destination was not created.";

// "The CSV holds the 50,001 lines before line 50,002."; `line` 0: "before
// the stop".
std::string LinesKeptText(std::int64_t lines, std::int64_t line);
// "The disk is full: the CSV needed 1,048,576 bytes so far."
std::string DiskFullText(std::uint64_t bytes);
// 50001 as "50,001".
std::string GroupedNumber(std::uint64_t value);

class ConversionRun {
 public:
  explicit ConversionRun(FileSystem& fileSystem = RealFileSystem()) : fs_(fileSystem) {}

  // Returns only after every file it opened is closed and every message has
  // been answered.
  RunOutcome Run(const ConversionOptions& options, ProgressSink& progress, MessageSink& messages);

 private:
  FileSystem& fs_;
};

}  // namespace vorbel
