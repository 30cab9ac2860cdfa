// A look at the source before anything is written: its first lines as a run
// would convert them, and the choices that read it best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorbel/engine/conversion_options.h"
#include "vorbel/engine/file_system.h"
#include "vorbel/engine/sinks.h"
#include "vorbel/engine/source_text.h"

namespace vorbel {

inline constexpr std::size_t kPreviewMaxLines = 100;
inline constexpr std::size_t kPreviewMaxBytes = std::size_t{1} << 20;
inline constexpr std::size_t kDetectionSampleBytes = kSampleBytes;

// The notices that point at a choice which reads the source, shown after
// what a run or the preview found wrong.
inline constexpr std::string_view kSeparatedHint =
    "Is the source separated? Tick 'Fields separated'.";
inline constexpr std::string_view kOneFieldHint = "Every line holds one field.";

struct PreviewLine {
  std::int64_t lineNumber = 0;      // the input line number, as removal counts it
  std::int64_t fieldCount = 0;      // fields the scanner completed in this line
  std::vector<std::string> fields;  // the kept fields' text, unquoted, in the CSV's encoding
  bool removed = false;             // the line removal texts drop this line
};

struct Preview {
  std::vector<PreviewLine> lines;
  // What a run would show about this part of the source, in a run's order.
  std::vector<RunMessage> notices;
  // Set when the source cannot be read (or the removal texts are refused):
  // the message a run would show; `lines` is then empty.
  std::optional<RunMessage> failure;
  bool reachedEnd = false;                              // the whole source fit in the preview
  SourceEncoding encodingRead = SourceEncoding::Bytes;  // what Auto found
  // Read by Auto as bytes that are not UTF-8: a window shows them in the
  // system's code page (SystemCodePage).
  bool notUtf8 = false;
};

// The first `maxLines` lines (at most kPreviewMaxBytes of the source) of
// options.fileFrom under `options`; fileTo is not looked at. Reads only that
// part of the source and writes nothing.
Preview PreviewSource(const ConversionOptions& options, FileSystem& fileSystem = RealFileSystem(),
                      std::size_t maxLines = kPreviewMaxLines);

// A proposal at or above this confidence is taken without asking. On the
// detection bench's real files every proposal from here up was right, and
// on its generated files 98.7 %; below it, the two-line files and the
// half-read ones. Front ends ask (or refuse) below it.
inline constexpr double kSureConfidence = 0.6;
// How many readings a detection lists, best first.
inline constexpr std::size_t kDetectionCandidates = 4;

// One reading of the source: only the reading choices are set (encoding,
// inFieldDelimiter, inLineDelimiter, fieldPerLine, separated, quoted).
struct DetectionCandidate {
  ConversionOptions choices;
  double confidence = 0;  // 0..1
  std::string summary;    // the reading in one sentence
};

struct Detection {
  // Only the reading choices are set: encoding, inFieldDelimiter,
  // inLineDelimiter, fieldPerLine, separated, quoted.
  ConversionOptions choices;
  double confidence = 0;  // 0..1
  bool found = false;     // false: one column, or no clear winner
  bool sure = false;      // found, and confidence at least kSureConfidence
  // How sure choices.encoding is (0..1): a mark or ASCII is certain, a
  // pattern of UTF-16 or a code page fitted to the letters less so.
  double encodingConfidence = 1;
  std::string summary;  // one sentence for the user, such as why nothing was found
  // The readings weighed, best first (the proposal first when found), each
  // reading the sample differently; at most kDetectionCandidates.
  std::vector<DetectionCandidate> candidates;
};

// A choice the user made that detection keeps, finding the others under it.
struct DetectionGiven {
  std::optional<DelimiterPair> field;
  std::optional<DelimiterPair> line;  // (0, 0): no line delimiter, fields counted
};

// The choices that read `sample` (the first bytes of a source, such as
// standard input; `wholeSource` when they are all of it) best.
Detection DetectChoicesInSample(std::string_view sample, bool wholeSource,
                                const DetectionGiven& given = {});

// The choices that read the first kDetectionSampleBytes of `source` best.
Detection DetectChoices(const std::filesystem::path& source,
                        FileSystem& fileSystem = RealFileSystem(),
                        const DetectionGiven& given = {});

}  // namespace vorbel
