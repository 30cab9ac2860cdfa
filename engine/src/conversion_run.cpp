#include "vorbel/conversion_run.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "vorbel/line_count.h"
#include "vorbel/record_scanner.h"
#include "vorbel/removal_parser.h"

namespace vorbel {
namespace {

// Counts the bytes a pass reads, so the source can be held against the size
// it had when it was opened.
class CountedInput final : public InputFile {
 public:
  explicit CountedInput(InputFile& file) : file_(file) {}
  IoResult Read(char* buffer, std::size_t size) override {
    IoResult got = file_.Read(buffer, size);
    bytes_ += got.bytes;
    return got;
  }
  std::optional<std::uint64_t> Size() const override { return file_.Size(); }
  std::uint64_t bytes() const { return bytes_; }

 private:
  InputFile& file_;
  std::uint64_t bytes_ = 0;
};

// What the source was when first opened: a run that finds it changed before
// its last byte was read says so instead of trusting what it read.
struct SourceAtStart {
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> time;

  explicit SourceAtStart(const InputFile& file) : size(file.Size()), time(file.ModifiedTime()) {}
  bool ChangedSince(const InputFile& file, std::uint64_t bytesRead) const {
    return (size && bytesRead != *size) || (time && file.ModifiedTime() != time);
  }
};

// The line count and the rewind: the message to abort with, if any.
std::optional<std::string> CountFromTheBottom(FileSystem& fs, const ConversionOptions& options,
                                              RemovalRules& rules,
                                              std::unique_ptr<InputFile>& source,
                                              const SourceAtStart& start) {
  CountedInput counting(*source);
  const CountResult counted = CountLines(counting, options, rules);
  if (!counted.ok()) return counted.error;
  if (start.ChangedSince(*source, counting.bytes())) return std::string(kSourceChanged);
  ResolveNegativeLines(rules, counted.lines);
  const std::optional<FileIdentity> countedFile = source->Identity();
  source.reset();
  auto reopened = fs.OpenRead(options.fileFrom);
  if (!reopened.file) return reopened.error;
  source = std::move(reopened.file);
  // The count holds only for the file it read: a file replaced, grown or
  // cut in the meantime (or no longer a plain file at all) would have the
  // bottom lines named wrongly.
  if ((start.size && source->Size() != start.size) ||
      (countedFile && source->Identity() != countedFile) ||
      start.ChangedSince(*source, counting.bytes())) {
    return std::string(kSourceChanged);
  }
  return std::nullopt;
}

// The main pass and the closing of both files.
RunOutcome ConvertAndClose(std::unique_ptr<InputFile> source,
                           std::unique_ptr<OutputFile> destination, const SourceAtStart& start,
                           const ConversionOptions& options, const RemovalRules& rules,
                           ProgressSink& progress, MessageSink& messages) {
  progress.ReportConvertedFields(0);
  progress.ReportConvertedLines(0);
  CountedInput reading(*source);
  const PassResult pass = ConvertRecords(reading, *destination, options, rules, progress, messages);
  const bool changed =
      pass.end == PassEnd::EndOfSource && start.ChangedSince(*source, reading.bytes());

  source.reset();
  const auto closeError = destination->Close();
  destination.reset();

  if (pass.end == PassEnd::IoFailed) {
    messages.Warn(pass.error);
    return RunOutcome::Stopped;
  }
  if (closeError) {
    // Data the system held back may be lost: never call that a success.
    messages.Warn(*closeError);
    return RunOutcome::Stopped;
  }
  if (changed) {
    messages.Warn(kSourceChanged);
    return RunOutcome::Stopped;
  }
  return pass.end == PassEnd::EndOfSource ? RunOutcome::Completed : RunOutcome::Stopped;
}

}  // namespace

RunOutcome ConversionRun::Run(const ConversionOptions& options, ProgressSink& progress,
                              MessageSink& messages) {
  // Files close when these go out of scope, on every way out.
  std::unique_ptr<InputFile> source;
  std::unique_ptr<OutputFile> destination;
  const auto abort = [&](std::string_view message) {
    if (!message.empty()) messages.Warn(message);
    return RunOutcome::Aborted;
  };

  if (DelimitersConflict(options.inFieldDelimiter, options.inLineDelimiter)) {
    return abort(kDelimitersMustDiffer);
  }
  if (options.fileFrom.empty()) return abort(kNoSourceFile);
  if (fs_.FindFile(options.fileFrom).state != FindState::Found) {
    return abort("The file " + PathText(options.fileFrom) + " does not exist.");
  }
  {
    auto opened = fs_.OpenRead(options.fileFrom);
    if (!opened.file) return abort(opened.error);
    source = std::move(opened.file);
  }
  const SourceAtStart start(*source);
  const std::uint32_t permissions = source->Permissions().value_or(0666) & 0666;

  if (options.fileTo.empty()) return abort(kNoDestinationFile);
  const FindResult found = fs_.FindFile(options.fileTo);
  if (found.state == FindState::Failed) return abort(found.error);
  const bool replacing = found.state == FindState::Found;
  // Deleting the destination would destroy the source still open for
  // reading: refuse before asking anything.
  if (replacing && fs_.SameFile(options.fileFrom, options.fileTo)) return abort(kSameFile);

  // Everything that can still refuse comes before the destination is
  // touched, so a refusal never costs the user the old file.
  ParseResult parsed = ParseRemovalTexts(options.colToRemove, options.lineToRemove);
  if (const auto* refusal = std::get_if<RemovalRefusal>(&parsed)) return abort(refusal->message);
  RemovalRules& rules = std::get<RemovalRules>(parsed);
  if (replacing) {
    if (auto error = fs_.CheckWritable(options.fileTo)) return abort(*error);
    if (!messages.AskYesNo("Replace existing file " + PathText(options.fileTo) + "?")) {
      return abort({});
    }
  }
  if (rules.hasNegativeLine) {
    if (auto error = CountFromTheBottom(fs_, options, rules, source, start)) return abort(*error);
  }

  if (replacing) {
    if (auto error = fs_.DeleteFile(options.fileTo)) return abort(*error);
  }
  {
    // Exclusive: a file that another program created under this name since
    // the search is never written into.
    auto created = fs_.CreateWrite(options.fileTo, permissions);
    if (!created.file) return abort(created.error);
    destination = std::move(created.file);
  }
  return ConvertAndClose(std::move(source), std::move(destination), start, options, rules, progress,
                         messages);
}

}  // namespace vorbel
