#include "vorbel/engine/conversion_run.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "detection_sample.h"
#include "sample_notices.h"
#include "vorbel/engine/line_count.h"
#include "vorbel/engine/preview.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/removal_parser.h"
#include "vorbel/engine/source_text.h"

namespace vorbel {
namespace {

// Shows the progress through the source in the file's bytes, which for a
// UTF-16 source are not the text's the pass counts.
class FileProgress final : public ProgressSink {
 public:
  FileProgress(ProgressSink& progress, const SourceText& text) : progress_(progress), text_(text) {}
  void ReportConvertedFields(std::int64_t count) override {
    progress_.ReportConvertedFields(count);
  }
  void ReportConvertedLines(std::int64_t count) override { progress_.ReportConvertedLines(count); }
  void YieldToWindow() override { progress_.YieldToWindow(); }
  void ReportBytesRead(std::uint64_t bytes) override {
    progress_.ReportBytesRead(text_.FileBytesFor(bytes));
  }
  bool StopRequested() const override { return progress_.StopRequested(); }

 private:
  ProgressSink& progress_;
  const SourceText& text_;
};

// What the source was when first opened, and what the line count read of
// it: a run that finds it changed before its last byte was read says so
// instead of trusting what it read.
struct SourceAtStart {
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> time;
  std::optional<std::int64_t> changeTime;
  // What the line count read, when it ran (a plain pair: GCC takes an
  // optional here for one that may be used uninitialised).
  bool countRan = false;
  std::uint64_t counted = 0;

  explicit SourceAtStart(const InputFile& file)
      : size(file.Size()), time(file.ModifiedTime()), changeTime(file.ChangeTime()) {}
  // `bytesRead` are those of a read to the end of the file.
  bool ChangedSince(const InputFile& file, std::uint64_t bytesRead) const {
    // A file of size 0 may still hold bytes (the kernel's own files under
    // /proc do): the size only tells that a file grew when it was not 0.
    const bool cut = size && bytesRead < *size;
    const bool grown = size && *size > 0 && bytesRead > *size;
    return cut || grown || (countRan && bytesRead != counted) ||
           (time && file.ModifiedTime() != time) || (changeTime && file.ChangeTime() != changeTime);
  }
};

// The source as the main pass reads it, keeping a copy of the first bytes
// of its text for the notices at the end. Only plain reads: every read of
// the pass goes through Read.
class SampleKeeper final : public InputFile {
 public:
  explicit SampleKeeper(InputFile& text) : text_(text) {}
  IoResult Read(char* buffer, std::size_t size) override {
    IoResult got = text_.Read(buffer, size);
    if (got.ok() && got.bytes == 0) atEnd_ = true;
    if (sample_.size() < detail::kNoticeSampleBytes) {
      sample_.append(buffer, std::min(got.bytes, detail::kNoticeSampleBytes - sample_.size()));
    }
    if (got.ok() && got.bytes < size) atEnd_ = true;
    return got;
  }
  std::optional<std::uint64_t> Size() const override { return text_.Size(); }
  std::optional<std::int64_t> ModifiedTime() const override { return text_.ModifiedTime(); }
  std::optional<std::uint32_t> Permissions() const override { return text_.Permissions(); }
  std::optional<std::int64_t> ChangeTime() const override { return text_.ChangeTime(); }
  std::optional<FileIdentity> Identity() const override { return text_.Identity(); }

  std::string_view sample() const { return sample_; }
  // The sample is the whole text.
  bool whole() const { return atEnd_ && sample_.size() < detail::kNoticeSampleBytes; }

 private:
  InputFile& text_;
  std::string sample_;
  bool atEnd_ = false;
};

// Holds the main pass's messages until the run knows how it ends: the
// notices about the end of the source mean nothing when the run stops
// after all (a source that changed, a failed close), and a run that stops
// shows none of them.
class HeldMessages final : public MessageSink {
 public:
  explicit HeldMessages(MessageSink& messages) : messages_(messages) {}
  void Warn(const RunMessage& message) override { held_.push_back(message); }
  bool AskYesNo(std::string_view question) override { return messages_.AskYesNo(question); }
  void Release() {
    for (const RunMessage& message : held_) messages_.Warn(message);
    held_.clear();
  }
  void Drop() { held_.clear(); }
  // The last message held says what became of the destination too; false
  // when none is held.
  bool EndWith(const std::string& ending) {
    if (held_.empty()) return false;
    held_.back().ending = ending;
    return true;
  }
  bool Holds(std::string_view text) const {
    return std::any_of(held_.begin(), held_.end(),
                       [&](const RunMessage& message) { return message.text == text; });
  }

 private:
  MessageSink& messages_;
  std::vector<RunMessage> held_;
};

// A failure of the platform, with the file it concerns.
class Failures {
 public:
  explicit Failures(const ConversionOptions& options) : options_(options) {}
  RunMessage Source(std::string description, FileOperation operation) const {
    return RunMessage::PlatformFailure(std::move(description), MessageFile::Source,
                                       PathText(options_.fileFrom), operation);
  }
  RunMessage Destination(std::string description, FileOperation operation) const {
    return RunMessage::PlatformFailure(std::move(description), MessageFile::Destination,
                                       PathText(options_.fileTo), operation);
  }

 private:
  const ConversionOptions& options_;
};

// The checks up to the open source: the source, or the message to abort with.
std::variant<std::unique_ptr<InputFile>, RunMessage> CheckAndOpenSource(
    FileSystem& fs, const ConversionOptions& options) {
  if (DelimitersConflict(options.inFieldDelimiter, options.inLineDelimiter)) {
    return kDelimitersMustDiffer;
  }
  if (const char comma = options.outFieldDelimiter; comma != ',' && comma != ';' && comma != '\t') {
    return kBadCsvFieldDelimiter;
  }
  if (options.outLineDelimiter.find_first_of(std::string("\"") + options.outFieldDelimiter) !=
      std::string::npos) {
    return kCsvDelimitersClash;
  }
  if (IsDecoded(options.encoding) && HasHighDelimiterCode(options)) {
    return HighCodeMessage(options.encoding);
  }
  CheckedSource checked = OpenCheckedSource(fs, options.fileFrom);
  if (!checked.refusal.empty()) return RunMessage(std::move(checked.refusal));
  if (!checked.file) return Failures(options).Source(std::move(checked.error), FileOperation::Open);
  return std::move(checked.file);
}

struct CountEnd {
  std::optional<RunMessage> message;  // to abort with
  bool stopped = false;               // a stop request: abort quietly
};

// The line count and the rewind.
CountEnd CountFromTheBottom(FileSystem& fs, const ConversionOptions& options, RemovalRules& rules,
                            std::unique_ptr<SourceText>& source, SourceAtStart& start,
                            ProgressSink& progress) {
  const Failures failure(options);
  CountResult counted = CountLines(*source, options, rules, {}, [&] {
    progress.YieldDuringCount();
    return progress.StopRequested();
  });
  if (counted.stopped) return {std::nullopt, true};
  if (!counted.ok()) return {failure.Source(std::move(counted.error), FileOperation::Read)};
  const std::uint64_t countedBytes = source->FileBytesFor(counted.bytes);
  if (start.ChangedSince(source->file(), countedBytes)) return {RunMessage(kSourceChanged)};
  start.countRan = true;
  start.counted = countedBytes;
  ResolveNegativeLines(rules, counted.lines);
  const std::optional<FileIdentity> countedFile = source->Identity();
  const SourceFormat countedFormat = source->format();
  source.reset();
  auto reopened = fs.OpenRead(options.fileFrom);
  if (!reopened.file) return {failure.Source(std::move(reopened.error), FileOperation::Open)};
  // The count holds only for the file it read: a file replaced, grown or
  // cut in the meantime (or no longer a plain file at all) would have the
  // bottom lines named wrongly.
  if ((start.size && reopened.file->Size() != start.size) ||
      (countedFile && reopened.file->Identity() != countedFile) ||
      start.ChangedSince(*reopened.file, countedBytes)) {
    return {RunMessage(kSourceChanged)};
  }
  source = std::move(OpenSourceText(std::move(reopened.file), options.encoding).text);
  if (source->format() != countedFormat) return {RunMessage(kSourceChanged)};
  return {};
}

// Where the CSV goes: straight into a device or a pipe, or into a new file
// beside the destination that takes its name at the end.
struct Target {
  std::unique_ptr<OutputFile> file;
  std::filesystem::path made;     // the new file's name; empty when written straight
  std::filesystem::path placeAt;  // the name it takes when complete
  bool replacing = false;         // a file of the destination's name was there
};

// The new file beside the destination (exclusive: a file that another
// program created under the new name, or under the destination's since the
// search, is never written into), or the device or pipe itself; or the
// message to abort with.
std::variant<Target, RunMessage> MakeTarget(FileSystem& fs, const ConversionOptions& options,
                                            std::uint32_t permissions, FindState found) {
  const Failures failure(options);
  Target target;
  target.replacing = found == FindState::Found;
  if (found == FindState::NotAFile) {
    auto created = fs.CreateWrite(options.fileTo, permissions);
    if (!created.file) return failure.Destination(std::move(created.error), FileOperation::Create);
    target.file = std::move(created.file);
    return target;
  }
  NewFileResult created = fs.CreateBeside(options.fileTo, permissions, target.replacing);
  if (!created.file && created.folder) {
    return RunMessage::PlatformFailure(std::move(created.error), MessageFile::Destination,
                                       PathText(*created.folder), FileOperation::CreateInFolder);
  }
  if (!created.file) return failure.Destination(std::move(created.error), FileOperation::Create);
  target.file = std::move(created.file);
  target.made = std::move(created.name);
  target.placeAt = std::move(created.placeAt);
  if (target.placeAt.empty()) target.placeAt = options.fileTo;
  return target;
}

// The message that ends a run early, when the pass did not show it.
std::optional<RunMessage> EarlyEnd(PassResult& pass, bool readFailed,
                                   std::optional<std::string> closeError, bool changed,
                                   const Failures& failure) {
  if (pass.end == PassEnd::IoFailed) {
    return readFailed ? failure.Source(std::move(pass.error), FileOperation::Read)
                      : failure.Destination(std::move(pass.error), FileOperation::Write);
  }
  // Data the system held back may be lost: never call that a success.
  if (closeError) return failure.Destination(std::move(*closeError), FileOperation::Close);
  if (changed) return RunMessage(kSourceChanged);
  if (pass.end == PassEnd::UserStopped) return RunMessage(kStopped);
  return std::nullopt;
}

struct Closed {
  std::optional<std::string> error;  // of the flush or the close
  std::optional<std::uint64_t> diskFullAt;
};

// Only a file about to take the destination's name (`keep`) is worth the
// wait for its disk.
Closed CloseTarget(Target& target, bool keep) {
  Closed closed;
  if (keep) closed.error = target.file->Flush();
  closed.diskFullAt = target.file->DiskFullAt();
  if (auto error = target.file->Close(); !closed.error) closed.error = std::move(error);
  target.file.reset();
  return closed;
}

// What became of the destination, said with the message that ends the run;
// empty after a run that completed as asked.
std::string DestinationFate(const Target& target, const PassResult& pass, bool kept, bool completed,
                            bool replacedOrMade, std::optional<std::uint64_t> diskFullAt) {
  std::string ending;
  if (diskFullAt && !completed) ending = DiskFullText(*diskFullAt);
  const auto add = [&](std::string_view sentence) {
    if (!ending.empty()) ending += ' ';
    ending += sentence;
  };
  const std::int64_t limitLine = pass.end == PassEnd::LimitHit ? pass.lineNumber + 1 : 0;
  if (target.made.empty()) {
    if (pass.end == PassEnd::LimitHit || pass.end == PassEnd::UserStopped) {
      add(LinesKeptText(pass.convertedLines, limitLine));
    }
  } else if (kept) {
    if (!completed) add(LinesKeptText(pass.convertedLines, limitLine));
  } else if (target.replacing) {
    add(kDestinationUnchanged);
  } else if (!replacedOrMade) {
    // (A complete run that kept nothing has said that nothing was converted.)
    add(kDestinationNotCreated);
  }
  return ending;
}

// What a source read to its end says of itself and of its CSV: its
// decoding, the missing mark, and what its first part shows (quotes read as
// text, UTF-16 read as bytes).
void WarnEndNotices(MessageSink& messages, const SourceText& source, const SampleKeeper& kept,
                    const ConversionOptions& options, bool markWritten) {
  for (const std::string& notice : source.notices()) messages.Warn(notice);
  if (!markWritten && source.format().utf8Letters) {
    messages.Warn(Utf8WithoutMarkNotice());
  }
  for (const RunMessage& notice :
       detail::SampleNotices(kept.sample(), kept.whole(), options, source.format())) {
    messages.Warn(notice);
  }
}

// The main pass, the closing of both files, and the new file put in place
// or removed.
RunOutcome ConvertAndClose(FileSystem& fs, std::unique_ptr<SourceText> source, Target target,
                           const SourceAtStart& start, const ConversionOptions& options,
                           const RemovalRules& rules, ProgressSink& progress,
                           MessageSink& messages) {
  progress.ReportSourceFormat(source->format());
  progress.ReportConvertedFields(0);
  progress.ReportConvertedLines(0);
  // A declared text gives a CSV declared as UTF-8.
  ConversionOptions writing = options;
  writing.byteOrderMark = options.byteOrderMark || source->format().marksCsv();
  HeldMessages passMessages(messages);
  FileProgress fileProgress(progress, *source);
  SampleKeeper kept(*source);
  PassResult pass = ConvertRecords(kept, *target.file, writing, rules, fileProgress, passMessages);
  if (pass.end == PassEnd::EndOfSource) {
    WarnEndNotices(passMessages, *source, kept, options, writing.byteOrderMark);
  }
  const bool changed =
      pass.end == PassEnd::EndOfSource && start.ChangedSince(source->file(), source->fileBytes());
  const bool readFailed = source->readFailed();
  const bool toFile = !target.made.empty();
  const bool reachedEnd = pass.end == PassEnd::EndOfSource && !changed;
  // Whole lines before a limit are what a first run keeps (a user who
  // looks at them sees where the choices stopped fitting); an old file is
  // worth more than either.
  const bool limitKeeps =
      pass.end == PassEnd::LimitHit && !target.replacing && pass.convertedLines > 0;
  bool keep = toFile && ((reachedEnd && !pass.nothingConverted) || limitKeeps);

  source.reset();
  Closed closed = CloseTarget(target, keep);
  const bool closeFailed = closed.error.has_value();
  if (closeFailed) keep = false;

  const bool completed = reachedEnd && !closeFailed;
  // What a pass shows when the choices do not fit the source: text left
  // after the last field, no field at all, a field or line past its limit,
  // or one field in every line.
  const bool readLittle =
      (completed &&
       (passMessages.Holds(kTextAfterLastField) || passMessages.Holds(kFieldDelimiterNotFound) ||
        (pass.convertedLines >= 2 && pass.convertedFields == pass.convertedLines &&
         rules.columns.empty() && options.inLineDelimiter.firstCode > 0))) ||
      (pass.end == PassEnd::LimitHit && !closeFailed);
  if (pass.end == PassEnd::EndOfSource && !completed) passMessages.Drop();

  const Failures failure(options);
  RunOutcome outcome = completed ? RunOutcome::Completed : RunOutcome::Stopped;
  std::optional<RunMessage> last =
      EarlyEnd(pass, readFailed, std::move(closed.error), changed, failure);

  if (keep) {
    if (auto error = fs.PutInPlace(target.made, target.placeAt, target.replacing)) {
      last = failure.Destination(std::move(*error), FileOperation::Replace);
      outcome = RunOutcome::Stopped;
      keep = false;
    }
  }
  if (toFile && !keep) fs.DeleteFile(target.made);

  const std::string ending = DestinationFate(target, pass, keep, completed,
                                             outcome == RunOutcome::Completed, closed.diskFullAt);
  if (last) {
    last->ending = ending;
  } else if (!ending.empty() && !passMessages.EndWith(ending)) {
    last = RunMessage(ending);
  }
  passMessages.Release();
  // From the text the pass read: a source read once (standard input) has
  // its hint too.
  if (readLittle) {
    if (auto hint = detail::ChoiceHint(kept.sample(), kept.whole(), options)) {
      messages.Warn(*hint);
    }
  }
  if (last) messages.Warn(*last);
  return outcome;
}

}  // namespace

RunOutcome ConversionRun::Run(const ConversionOptions& options, ProgressSink& progress,
                              MessageSink& messages) {
  // Files close when these go out of scope, on every way out.
  std::unique_ptr<InputFile> file;
  std::unique_ptr<SourceText> source;
  const auto abort = [&](const RunMessage& message) {
    messages.Warn(message);
    return RunOutcome::Aborted;
  };
  const Failures failure(options);

  {
    auto opened = CheckAndOpenSource(fs_, options);
    if (auto* message = std::get_if<RunMessage>(&opened)) return abort(*message);
    file = std::move(std::get<std::unique_ptr<InputFile>>(opened));
  }
  // Before the look for the mark, which is the first read.
  SourceAtStart start(*file);
  source = std::move(OpenSourceText(std::move(file), options.encoding).text);
  if (source->format().decoded() && HasHighDelimiterCode(options)) {
    return abort(HighCodeMessage(source->format().encoding));
  }
  // The mark would declare bytes UTF-8 that are not.
  if (options.byteOrderMark && source->format().notUtf8) return abort(kNotUtf8ForMark);
  const std::uint32_t permissions = source->Permissions().value_or(0666) & 0666;

  if (options.fileTo.empty()) return abort(kNoDestinationFile);
  FindResult found = fs_.FindFile(options.fileTo);
  if (found.state == FindState::Failed) {
    return abort(failure.Destination(std::move(found.error), FileOperation::Search));
  }
  // Only a plain file is replaced; a device or a pipe is written to as it is.
  const bool replacing = found.state == FindState::Found;
  // Writing over the destination would destroy the source still open for
  // reading, and so would writing into it where it stands (/dev/stdout that
  // reaches the source): refuse before asking anything.
  if (found.state != FindState::NotFound && fs_.SameFile(options.fileFrom, options.fileTo)) {
    return abort(kSameFile);
  }

  // Everything that can still refuse comes before the destination is
  // touched, so a refusal never costs the user the old file.
  ParseResult parsed = ParseRemovalTexts(options.colToRemove, options.lineToRemove);
  if (const auto* refusal = std::get_if<RemovalRefusal>(&parsed)) return abort(refusal->message);
  RemovalRules& rules = std::get<RemovalRules>(parsed);
  if (replacing) {
    if (auto error = fs_.CheckWritable(options.fileTo)) {
      return abort(failure.Destination(std::move(*error), FileOperation::CheckWrite));
    }
    if (!messages.AskYesNo("Replace existing file " + PathText(options.fileTo) + "?")) {
      return RunOutcome::Aborted;
    }
  }
  if (rules.hasNegativeLine) {
    CountEnd counted = CountFromTheBottom(fs_, options, rules, source, start, progress);
    if (counted.stopped) {
      RunMessage stopped(kStopped);
      stopped.ending = replacing ? kDestinationUnchanged : kDestinationNotCreated;
      return abort(stopped);
    }
    if (counted.message) return abort(*counted.message);
  }

  auto made = MakeTarget(fs_, options, permissions, found.state);
  if (auto* message = std::get_if<RunMessage>(&made)) return abort(*message);
  Target target = std::move(std::get<Target>(made));
  return ConvertAndClose(fs_, std::move(source), std::move(target), start, options, rules, progress,
                         messages);
}

std::string GroupedNumber(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string LinesKeptText(std::int64_t lines, std::int64_t line) {
  const std::uint64_t count = lines > 0 ? static_cast<std::uint64_t>(lines) : 0;
  std::string text =
      "The CSV holds the " + GroupedNumber(count) + (count == 1 ? " line" : " lines");
  if (line > 0)
    return text + " before line " + GroupedNumber(static_cast<std::uint64_t>(line)) + ".";
  return text + " converted before the stop.";
}

std::string DiskFullText(std::uint64_t bytes) {
  return "The disk is full: the CSV needed " + GroupedNumber(bytes) + " bytes so far.";
}

}  // namespace vorbel
