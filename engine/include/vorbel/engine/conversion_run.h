// One conversion from two file names to a finished CSV file: every check,
// question, message and file operation of the Convert command.
#pragma once

#include <string_view>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/file_system.h"
#include "vorbel/engine/sinks.h"

namespace vorbel {

// A file destination is written as a new file beside it, which takes the
// destination's name only when the run has something to keep: a pass that
// reached the end of the source (an empty result too, but not one that
// found no field delimiter), or one that stopped after writing whole lines.
// Otherwise the new file goes and a file of that name stays as it was. A
// device or a pipe is written as it is.
enum class RunOutcome {
  Completed,  // the main pass reached the end of the source
  Stopped,    // the main pass stopped: a limit, a failed read or write, or a stop request;
              // or the new file could not be put in place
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
// Shown after the messages of a run that kept nothing, when a file of the
// destination's name was there before it.
inline constexpr std::string_view kDestinationUnchanged = "The destination was left unchanged.";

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
