#include "vorbel/cli/source_look.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "option_table.h"
#include "vorbel/cli/run_cli.h"
#include "vorbel/cli/terminal_sinks.h"
#include "vorbel/present/preview_table.h"

namespace vorbel::cli {
namespace {

// A cell wider than this is cut, so one long text cannot push the other
// columns off the screen.
constexpr std::size_t kMaxCellWidth = 40;

// Characters, not bytes: a UTF-8 continuation byte takes no column.
std::size_t Width(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Cell(const std::string& field) {
  // Escaped before it is measured, so the width is that of the text shown.
  std::string shown = EscapeControls(field);
  if (Width(shown) <= kMaxCellWidth) return shown;
  std::size_t kept = 0;
  std::size_t at = 0;
  // Keeps 37 characters, which with the three dots make 40. A cell of 41 is cut to that, while one
  // of exactly 40 was returned whole above.
  while (at < shown.size() && kept < kMaxCellWidth - 3) {
    // Steps over one lead byte, then over its continuation bytes, so the cut falls between
    // characters and not inside one.
    at += 1;
    while (at < shown.size() && (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80) at += 1;
    kept += 1;
  }
  return shown.substr(0, at) + "...";
}

std::string Padded(const std::string& text, std::size_t width, bool right) {
  // Compared before subtracting, because an unsigned difference below zero would wrap to a huge
  // count. Width 5 and text "ab" give three spaces.
  const std::string pad(width > Width(text) ? width - Width(text) : 0, ' ');
  return right ? pad + text : text + pad;
}

std::string Confidence(double confidence) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", confidence);
  return text;
}

}  // namespace

std::string ProposalOptions(const ConversionOptions& choices) {
  std::string text = "-f " + detail::DelimiterSpelling(choices.inFieldDelimiter) + " -l " +
                     detail::DelimiterSpelling(choices.inLineDelimiter);
  // A first code of 0 means no line delimiter: the number of fields then ends a line, so -n is
  // printed and -s, which needs a delimiter, is not.
  if (choices.inLineDelimiter.firstCode == 0) {
    text += " -n " + std::to_string(choices.fieldPerLine);
  } else if (choices.separated) {
    text += " -s";
  }
  if (choices.quoted) text += " --quoted";
  if (choices.encoding != SourceEncoding::Auto)
    text += " --encoding " + detail::EncodingSpelling(choices.encoding);
  return text;
}

int PrintPreview(const CliRequest& request, std::ostream& out, std::ostream& err,
                 FileSystem& files) {
  const Preview preview =
      PreviewSource(request.options, files, static_cast<std::size_t>(request.previewLines));
  if (preview.failure) {
    err << "vorbel-cli: " << EscapeControls(ShownMessage(*preview.failure)) << '\n' << std::flush;
    return kExitAborted;
  }
  const present::PreviewTable table =
      present::TableFromPreview(preview, request.options.colToRemove);
  // Columns: the line number, a mark, then the kept fields.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> widths;
  for (const present::TableRow& line : table.rows) {
    std::string mark;
    if (line.removed) mark += 'x';
    if (line.countDiffers) mark += '*';
    std::vector<std::string> row{std::to_string(line.lineNumber), mark};
    for (const std::string& field : line.fields) row.push_back(Cell(field));
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
    rows.push_back(std::move(row));
  }
  const bool marks = table.removedLines > 0 || table.differingLines > 0;
  for (const std::vector<std::string>& row : rows) {
    std::string text;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i == 1 && !marks) continue;  // no marks, no mark column
      const bool last = i + 1 == row.size();
      text += last && i > 1 ? row[i] : Padded(row[i], widths[i], i == 0);
      if (!last) text += "  ";
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << '\n';
  }
  if (table.removedLines > 0) out << "x: left out by the removal texts\n";
  if (table.differingLines > 0) {
    out << "*: not the " << table.usualCount << (table.usualCount == 1 ? " field" : " fields")
        << " most lines have\n";
  }
  out << std::flush;
  for (const RunMessage& notice : preview.notices) {
    err << "vorbel-cli: " << EscapeControls(ShownMessage(notice)) << '\n';
  }
  err << std::flush;
  return out ? kExitCompleted : kExitStopped;
}

DetectionGiven GivenChoices(const CliRequest& request) {
  DetectionGiven given;
  if (request.fieldChosen && !request.autoField) given.field = request.options.inFieldDelimiter;
  if (request.linesChosen && !request.autoLine) given.line = request.options.inLineDelimiter;
  return given;
}

Detection DetectSource(const CliRequest& request, StreamsFileSystem& files, bool* emptyStream) {
  const std::filesystem::path& source = request.options.fileFrom;
  const DetectionGiven given = GivenChoices(request);
  if (!files.ReadsStream(source)) return DetectChoices(source, files, given);
  // Read once: the sample is kept for the run, which goes on behind it.
  StreamsFileSystem::Sample sample = files.TakeSample(source, kDetectionSampleBytes);
  if (sample.error) {
    Detection failed;
    failed.summary = (IsStandardStream(source) ? std::string("standard input") : PathText(source)) +
                     ": " + *sample.error;
    return failed;
  }
  if (emptyStream != nullptr) *emptyStream = sample.bytes.empty();
  return DetectChoicesInSample(sample.bytes, sample.whole, given);
}

namespace {

// The readings detection weighed, one a line, ready to paste.
void PrintCandidates(const Detection& detection, std::ostream& err) {
  for (const DetectionCandidate& candidate : detection.candidates) {
    err << "  " << ProposalOptions(candidate.choices) << "  (confidence "
        << Confidence(candidate.confidence) << ": " << EscapeControls(candidate.summary) << ")\n";
  }
}

constexpr std::string_view kUnsure = "unsure";

}  // namespace

int PrintDetection(const CliRequest& request, std::ostream& out, std::ostream& err,
                   StreamsFileSystem& files) {
  const Detection detection = DetectSource(request, files);
  if (!detection.found) {
    err << "vorbel-cli: " << EscapeControls(detection.summary) << '\n';
    PrintCandidates(detection, err);
    err << std::flush;
    return kExitAborted;
  }
  out << ProposalOptions(detection.choices) << '\n'
      << "confidence " << Confidence(detection.confidence) << ": " << detection.summary << '\n';
  // The encoding is weighed apart from the delimiters, with its own figure.
  if (detection.choices.encoding != SourceEncoding::Auto) {
    out << "encoding confidence " << Confidence(detection.encodingConfidence) << ": "
        << EncodingTitle(detection.choices.encoding) << '\n';
  }
  out << std::flush;
  if (!detection.sure) {
    err << "vorbel-cli: " << kUnsure << ": confidence " << Confidence(detection.confidence)
        << " is below " << Confidence(kSureConfidence)
        << "; check the proposal with --preview before converting with it\n"
        << std::flush;
  }
  return out ? kExitCompleted : kExitStopped;
}

namespace {

// Whether there is something to detect: a source that cannot be read is
// left to the run, which says why in its own words and order, and an empty
// one converts to nothing whatever the choices.
bool HasTextToDetect(const CliRequest& request, StreamsFileSystem& files) {
  const std::filesystem::path& source = request.options.fileFrom;
  if (files.ReadsStream(source)) return true;
  if (source.empty() || files.FindFile(source).state != FindState::Found) return false;
  OpenResult<InputFile> opened = files.OpenRead(source);
  if (!opened.file) return false;
  char first = 0;
  const IoResult got = opened.file->Read(&first, 1);
  return got.ok() && got.bytes == 1;
}

}  // namespace

std::optional<int> ApplyDetection(CliRequest& request, std::ostream& err,
                                  StreamsFileSystem& files) {
  const DetectionGiven given = GivenChoices(request);
  ConversionOptions& options = request.options;
  bool emptyStream = false;
  const bool leftToRun = !HasTextToDetect(request, files);
  const Detection detection = leftToRun ? Detection{} : DetectSource(request, files, &emptyStream);
  if (leftToRun || emptyStream) {
    // No text decides the delimiters: the run's checks of the source speak,
    // not a clash of a given line delimiter with the field's default.
    if (!given.field && DelimitersConflict(options.inFieldDelimiter, options.inLineDelimiter)) {
      options.inFieldDelimiter = {9, 0};
    }
    return std::nullopt;
  }
  // A conversion takes no guess; a preview shows it, to be looked at.
  const bool converts = request.mode == CliMode::Convert;
  if (!detection.found || (converts && !detection.sure)) {
    if (detection.found) {
      err << "vorbel-cli: " << kUnsure << " how to read the source (confidence "
          << Confidence(detection.confidence) << ", below " << Confidence(kSureConfidence)
          << "); give the delimiters, such as:\n";
    } else {
      err << "vorbel-cli: no delimiters detected: " << EscapeControls(detection.summary) << '\n';
      if (!detection.candidates.empty()) err << "Give the delimiters, such as:\n";
    }
    PrintCandidates(detection, err);
    err << std::flush;
    return kExitAborted;
  }
  const ConversionOptions& found = detection.choices;
  if (!given.field) options.inFieldDelimiter = found.inFieldDelimiter;
  if (!given.line) options.inLineDelimiter = found.inLineDelimiter;
  if (!request.fieldsPerLineChosen) options.fieldPerLine = found.fieldPerLine;
  // Found under the given choices: the reading of the fields goes with them.
  options.separated = options.separated || found.separated;
  options.quoted = options.quoted || found.quoted;
  // UTF-16 found by its pattern cannot be read as bytes; a code page or
  // UTF-8 guessed from the letters is only proposed (--detect): auto keeps a
  // source without a mark byte for byte.
  if (options.encoding == SourceEncoding::Auto && IsUtf16(found.encoding)) {
    options.encoding = found.encoding;
  }
  options.separated = options.separated && options.inLineDelimiter.firstCode != 0;
  err << "vorbel-cli: using " << ProposalOptions(options) << " (detected, confidence "
      << Confidence(detection.confidence) << ")\n";
  if (!detection.sure) {
    err << "vorbel-cli: " << kUnsure << ": confidence " << Confidence(detection.confidence)
        << " is below " << Confidence(kSureConfidence) << '\n';
  }
  err << std::flush;
  return std::nullopt;
}

}  // namespace vorbel::cli
