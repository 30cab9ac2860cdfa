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

// Counts the bytes the line count reads, so the reopened source can be held
// against them.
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

  if (options.fileTo.empty()) return abort(kNoDestinationFile);
  const FindResult found = fs_.FindFile(options.fileTo);
  if (found.state == FindState::Failed) return abort(found.error);
  if (found.state == FindState::Found) {
    // Deleting the destination would destroy the source still open for
    // reading: refuse before asking anything.
    if (fs_.SameFile(options.fileFrom, options.fileTo)) return abort(kSameFile);
    if (!messages.AskYesNo("Replace existing file " + PathText(options.fileTo) + "?")) {
      return abort({});
    }
    if (auto error = fs_.DeleteFile(options.fileTo)) return abort(*error);
  }
  {
    auto created = fs_.CreateWrite(options.fileTo);
    if (!created.file) return abort(created.error);
    destination = std::move(created.file);
  }

  ParseResult parsed = ParseRemovalTexts(options.colToRemove, options.lineToRemove);
  if (const auto* refusal = std::get_if<RemovalRefusal>(&parsed)) return abort(refusal->message);
  RemovalRules& rules = std::get<RemovalRules>(parsed);

  if (rules.hasNegativeLine) {
    CountedInput counting(*source);
    const CountResult counted = CountLines(counting, options, rules);
    if (!counted.ok()) return abort(counted.error);
    ResolveNegativeLines(rules, counted.lines);
    const bool sizeKnown = source->Size().has_value();
    const std::optional<FileIdentity> countedFile = source->Identity();
    source.reset();
    auto reopened = fs_.OpenRead(options.fileFrom);
    if (!reopened.file) return abort(reopened.error);
    source = std::move(reopened.file);
    // The count holds only for the file it read: a file replaced, grown or
    // cut in the meantime (or no longer a plain file at all) would have the
    // bottom lines named wrongly.
    if (sizeKnown && source->Size() != counting.bytes()) return abort(kSourceChanged);
    if (countedFile && source->Identity() != countedFile) return abort(kSourceChanged);
  }

  progress.ReportConvertedFields(0);
  progress.ReportConvertedLines(0);
  const PassResult pass = ConvertRecords(*source, *destination, options, rules, progress, messages);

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
  return pass.end == PassEnd::EndOfSource ? RunOutcome::Completed : RunOutcome::Stopped;
}

}  // namespace vorbel
