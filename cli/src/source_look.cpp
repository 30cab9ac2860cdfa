#include "vorbel/cli/source_look.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "option_table.h"
#include "vorbel/cli/run_cli.h"
#include "vorbel/cli/terminal_sinks.h"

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
  std::string shown = EscapeControls(field);
  if (Width(shown) <= kMaxCellWidth) return shown;
  std::size_t kept = 0;
  std::size_t at = 0;
  while (at < shown.size() && kept < kMaxCellWidth - 3) {
    at += 1;
    while (at < shown.size() && (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80) at += 1;
    kept += 1;
  }
  return shown.substr(0, at) + "...";
}

std::string Padded(const std::string& text, std::size_t width, bool right) {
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
  // Columns: the line number, a mark, then the kept fields.
  const std::int64_t firstCount = preview.lines.empty() ? 0 : preview.lines.front().fieldCount;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> widths;
  bool removed = false;
  bool otherCount = false;
  for (const PreviewLine& line : preview.lines) {
    std::string mark;
    if (line.removed) mark += 'x';
    if (line.fieldCount != firstCount) mark += '*';
    removed = removed || line.removed;
    otherCount = otherCount || line.fieldCount != firstCount;
    std::vector<std::string> row{std::to_string(line.lineNumber), mark};
    for (const std::string& field : line.fields) row.push_back(Cell(field));
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
    rows.push_back(std::move(row));
  }
  for (const std::vector<std::string>& row : rows) {
    std::string text;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i == 1 && !removed && !otherCount) continue;  // no marks, no mark column
      const bool last = i + 1 == row.size();
      text += last && i > 1 ? row[i] : Padded(row[i], widths[i], i == 0);
      if (!last) text += "  ";
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << '\n';
  }
  if (removed) out << "x: left out by the removal texts\n";
  if (otherCount) {
    out << "*: not " << firstCount << (firstCount == 1 ? " field" : " fields")
        << ", as the first line has\n";
  }
  out << std::flush;
  for (const RunMessage& notice : preview.notices) {
    err << "vorbel-cli: " << EscapeControls(ShownMessage(notice)) << '\n';
  }
  err << std::flush;
  return out ? kExitCompleted : kExitStopped;
}

int PrintDetection(const CliRequest& request, std::ostream& out, std::ostream& err,
                   FileSystem& files) {
  const Detection detection = DetectChoices(request.options.fileFrom, files);
  if (!detection.found) {
    err << "vorbel-cli: " << EscapeControls(detection.summary) << '\n' << std::flush;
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
  return out ? kExitCompleted : kExitStopped;
}

std::optional<int> ApplyDetection(CliRequest& request, std::ostream& err, FileSystem& files) {
  const Detection detection = DetectChoices(request.options.fileFrom, files);
  if (!detection.found) {
    err << "vorbel-cli: auto delimiters: " << EscapeControls(detection.summary) << '\n'
        << std::flush;
    return kExitAborted;
  }
  ConversionOptions& options = request.options;
  const ConversionOptions& found = detection.choices;
  if (request.autoField) options.inFieldDelimiter = found.inFieldDelimiter;
  // The line delimiter's default is no choice of the user's: with -f auto
  // alone, the field delimiter found is only right with the lines found.
  if (request.autoLine || (request.autoField && !request.linesChosen)) {
    options.inLineDelimiter = found.inLineDelimiter;
    options.fieldPerLine = found.fieldPerLine;
    options.separated = options.separated || found.separated;
  }
  options.quoted = options.quoted || found.quoted;
  // UTF-16 found by its pattern cannot be read as bytes; a code page or
  // UTF-8 guessed from the letters is only proposed (--detect): auto keeps a
  // source without a mark byte for byte.
  if (options.encoding == SourceEncoding::Auto &&
      (found.encoding == SourceEncoding::Utf16Le || found.encoding == SourceEncoding::Utf16Be)) {
    options.encoding = found.encoding;
  }
  options.separated = options.separated && options.inLineDelimiter.firstCode != 0;
  err << "vorbel-cli: using " << ProposalOptions(options) << " (detected, confidence "
      << Confidence(detection.confidence) << ")\n"
      << std::flush;
  return std::nullopt;
}

}  // namespace vorbel::cli
