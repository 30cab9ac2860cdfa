#include "vorbel/engine/preview.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "detection_sample.h"
#include "preview_scan.h"
#include "sample_notices.h"
#include "vorbel/engine/conversion_run.h"
#include "vorbel/engine/removal_parser.h"
#include "vorbel/engine/source_text.h"

namespace vorbel {
namespace detail {
namespace {

// The scanner's lines go nowhere: the observer has them.
class DiscardedOutput final : public OutputFile {
 public:
  IoResult Write(const char* /*data*/, std::size_t size) override { return {size, std::nullopt}; }
  std::optional<std::string> Truncate(std::uint64_t /*size*/) override { return std::nullopt; }
  std::optional<std::string> Close() override { return std::nullopt; }
};

}  // namespace

std::vector<std::string> SplitCsvLine(std::string_view csvLine, std::int64_t fields) {
  std::vector<std::string> out;
  if (fields <= 0) return out;
  out.reserve(static_cast<std::size_t>(fields));
  std::string field;
  bool quoted = false;
  for (std::size_t at = 0; at < csvLine.size(); ++at) {
    const char c = csvLine[at];
    if (quoted) {
      if (c != '"') {
        field.push_back(c);
      } else if (at + 1 < csvLine.size() && csvLine[at + 1] == '"') {
        field.push_back('"');
        ++at;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.push_back(std::move(field));
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  out.push_back(std::move(field));
  return out;
}

// The scanner keeps references to its rules and its writer: they live here
// beside it, so a caller may pass rules that go before the scanner does.
struct SampleScanner::Parts {
  DiscardedOutput output;
  RemovalRules rules;
  CsvWriter writer;
  RecordScanner scanner;
  Parts(const ConversionOptions& options, const RemovalRules& given)
      : rules(given), writer(output, options.outLineDelimiter), scanner(options, rules, writer) {}
};

namespace {

// Fields are read back from the CSV line, so its joining must be the one
// SplitCsvLine undoes, whatever the run writes between fields.
ConversionOptions ForReadingBack(ConversionOptions options) {
  options.outFieldDelimiter = ',';
  options.forceDQ = false;
  // Assigned as a string: assigned from "\n", the MinGW build's GCC 12
  // warns of an overlapping copy that cannot happen.
  options.outLineDelimiter = std::string(1, '\n');
  return options;
}

}  // namespace

SampleScanner::SampleScanner(const ConversionOptions& options, const RemovalRules& rules,
                             std::size_t maxLines, bool keepFields)
    : options_(ForReadingBack(options)), maxLines_(maxLines) {
  parts_ = std::make_unique<Parts>(options_, rules);
  parts_->scanner.ObserveLines([this, keepFields](const CompletedLine& line) {
    linesSeen_ += 1;
    if (lines_.size() >= maxLines_) return;
    PreviewLine shown;
    shown.lineNumber = line.lineNumber;
    shown.fieldCount = line.fieldCount;
    shown.removed = line.removed;
    if (keepFields) shown.fields = SplitCsvLine(line.csvLine, line.keptFields);
    lines_.push_back(std::move(shown));
  });
}

SampleScanner::~SampleScanner() = default;

bool SampleScanner::Feed(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size() && !Full(); at += kBlockSize) {
    status_ = parts_->scanner.Feed(bytes.substr(at, kBlockSize));
    if (status_ != ScanStatus::Continue) return false;
  }
  return !Full();
}

void SampleScanner::Finish() {
  if (status_ != ScanStatus::Continue) return;
  status_ = parts_->scanner.Finish();
  finished_ = true;
}

SourceEnd SampleScanner::sourceEnd() const { return parts_->scanner.sourceEnd(); }

std::vector<RunMessage> SampleScanner::Notices() const {
  switch (status_) {
    case ScanStatus::FieldTooLong:
      return {std::string(kMissingFieldDelimiter)};
    case ScanStatus::QuotedFieldTooLong:
      return {std::string(kQuotedFieldTooLong)};
    case ScanStatus::LineTooLong:
      return {std::string(kMissingLineDelimiter)};
    case ScanStatus::Continue:
    case ScanStatus::WriteFailed:
      break;
  }
  SourceEnd end = sourceEnd();
  // A preview shows the field count of every line itself.
  end.fieldCounts = {};
  if (finished_) return EndOfSourceNotices(end);
  // Before the end of the source, only the skipped blocks are known.
  end.bytesTaken = false;
  end.textLeft = false;
  end.textAfterQuotes = 0;
  return EndOfSourceNotices(end);
}

}  // namespace detail

namespace {

constexpr std::size_t kFirstRead = 16 << 10;

// The source as a run opens it and reads it (a mark found, UTF-16 turned
// into UTF-8), or the message a run would abort with.
std::variant<std::unique_ptr<SourceText>, RunMessage> OpenSource(const ConversionOptions& options,
                                                                 FileSystem& fileSystem) {
  if (DelimitersConflict(options.inFieldDelimiter, options.inLineDelimiter)) {
    return RunMessage(kDelimitersMustDiffer);
  }
  if (IsDecoded(options.encoding) && HasHighDelimiterCode(options)) {
    return RunMessage(HighCodeMessage(options.encoding));
  }
  CheckedSource checked = OpenCheckedSource(fileSystem, options.fileFrom);
  if (!checked.refusal.empty()) return RunMessage(std::move(checked.refusal));
  if (!checked.file) {
    return RunMessage::PlatformFailure(std::move(checked.error), MessageFile::Source,
                                       PathText(options.fileFrom), FileOperation::Open);
  }
  OpenedSource opened = OpenSourceText(std::move(checked.file), options.encoding);
  if (opened.text->format().decoded() && HasHighDelimiterCode(options)) {
    return RunMessage(HighCodeMessage(opened.text->format().encoding));
  }
  return std::move(opened.text);
}

// Reads the source's first bytes on demand, never past kPreviewMaxBytes.
class PrefixReader {
 public:
  explicit PrefixReader(InputFile& file) : file_(file) {}

  // Appends the next read to data(); false at the end, at the cap or on a
  // failure.
  bool More() {
    if (atEnd_ || failed() || data_.size() >= kPreviewMaxBytes) return false;
    const std::size_t want =
        std::min(kPreviewMaxBytes - data_.size(), std::max(kFirstRead, data_.size()));
    const std::size_t before = data_.size();
    data_.resize(before + want);
    const IoResult got = file_.Read(data_.data() + before, want);
    data_.resize(before + got.bytes);
    if (!got.ok()) {
      error_ = *got.error;
      return false;
    }
    // Fewer bytes than asked for only at the end; the text of a UTF-16
    // source has no size to compare with.
    if (got.bytes < want) atEnd_ = true;
    return got.bytes > 0;
  }
  // Everything up to the cap, for a pass that must know the line total.
  void All() {
    while (More()) {
    }
  }

  const std::string& data() const { return data_; }
  bool atEnd() const { return atEnd_; }
  bool failed() const { return error_.has_value(); }
  const std::string& error() const { return *error_; }

 private:
  InputFile& file_;
  std::string data_;
  bool atEnd_ = false;
  std::optional<std::string> error_;
};

// What a run would say of the source's encoding, and of its CSV from the
// same first part (quotes read as text, UTF-16 read as bytes).
void AddEncodingAndSampleNotices(Preview& preview, const PrefixReader& reader,
                                 const ConversionOptions& options, const SourceFormat& format) {
  if (options.byteOrderMark && format.notUtf8) {
    preview.notices.emplace_back(kNotUtf8ForMark);
  } else if (!options.byteOrderMark && format.utf8Letters) {
    preview.notices.push_back(Utf8WithoutMarkNotice());
  }
  const std::string_view sample =
      std::string_view(reader.data()).substr(0, detail::kNoticeSampleBytes);
  const bool whole = reader.atEnd() && sample.size() == reader.data().size();
  for (RunMessage& notice : detail::SampleNotices(sample, whole, options, format)) {
    preview.notices.push_back(std::move(notice));
  }
}

// A hint at the choice that reads the source, where this one reads little.
void AddChoiceHint(Preview& preview, const PrefixReader& reader, const ConversionOptions& options) {
  const bool oneField = preview.lines.size() >= 2 &&
                        std::all_of(preview.lines.begin(), preview.lines.end(),
                                    [](const PreviewLine& line) { return line.fieldCount == 1; });
  if (reader.data().empty() || (preview.notices.empty() && !oneField && preview.lines.size() > 1)) {
    return;
  }
  const std::string_view sample = std::string_view(reader.data()).substr(0, kDetectionSampleBytes);
  const bool whole = reader.atEnd() && sample.size() == reader.data().size();
  if (auto hint = detail::ChoiceHint(sample, whole, options)) {
    preview.notices.push_back(std::move(*hint));
  }
}

}  // namespace

Preview PreviewSource(const ConversionOptions& options, FileSystem& fileSystem,
                      std::size_t maxLines) {
  Preview preview;
  auto opened = OpenSource(options, fileSystem);
  if (auto* message = std::get_if<RunMessage>(&opened)) {
    preview.failure = std::move(*message);
    return preview;
  }
  const std::unique_ptr<SourceText> source =
      std::move(std::get<std::unique_ptr<SourceText>>(opened));
  preview.encodingRead = source->format().encoding;
  preview.notUtf8 = source->format().notUtf8;

  ParseResult parsed = ParseRemovalTexts(options.colToRemove, options.lineToRemove);
  if (auto* refusal = std::get_if<RemovalRefusal>(&parsed)) {
    preview.failure = RunMessage(std::move(refusal->message));
    return preview;
  }
  RemovalRules& rules = std::get<RemovalRules>(parsed);

  PrefixReader reader(*source);
  const auto readFailure = [&] {
    preview.failure = RunMessage::PlatformFailure(reader.error(), MessageFile::Source,
                                                  PathText(options.fileFrom), FileOperation::Read);
    return preview;
  };
  std::string bottomNotice;
  if (rules.hasNegativeLine) {
    // Lines counted from the bottom are known only when the bottom is read.
    reader.All();
    if (reader.failed()) return readFailure();
    std::int64_t total = std::numeric_limits<std::int64_t>::max() / 4;
    if (reader.atEnd()) {
      // The scanner keeps a reference to its rules: they must outlive it.
      const RemovalRules noRules;
      detail::SampleScanner counter(options, noRules, 0, false);
      counter.Feed(reader.data());
      counter.Finish();
      total = counter.linesSeen();
    } else {
      bottomNotice =
          "The lines counted from the bottom are not marked: the source is longer "
          "than the preview.";
    }
    ResolveNegativeLines(rules, total);
  }

  detail::SampleScanner scanner(options, rules, maxLines, true);
  std::size_t fed = 0;
  for (;;) {
    if (fed == reader.data().size() && !reader.More()) break;
    const std::string_view fresh = std::string_view(reader.data()).substr(fed);
    // Whole blocks only, so that a byte 0 ends the block a run would end,
    // until the last bytes of the part read.
    std::size_t take = fresh.size() - fresh.size() % kBlockSize;
    if (take == 0) {
      if (reader.More()) continue;
      take = fresh.size();
    }
    const bool goOn = scanner.Feed(fresh.substr(0, take));
    fed += take;
    if (!goOn) break;
  }
  if (reader.failed()) return readFailure();
  if (scanner.status() == ScanStatus::Continue && reader.atEnd() && fed == reader.data().size()) {
    scanner.Finish();
  }
  preview.lines = scanner.TakeLines();
  preview.reachedEnd =
      scanner.finished() && static_cast<std::uint64_t>(scanner.linesSeen()) <= maxLines;
  preview.notices = scanner.Notices();
  if (scanner.finished()) {
    for (const std::string& notice : source->notices()) preview.notices.push_back(notice);
  }
  if (!bottomNotice.empty()) preview.notices.push_back(std::move(bottomNotice));
  AddEncodingAndSampleNotices(preview, reader, options, source->format());
  AddChoiceHint(preview, reader, options);
  return preview;
}

}  // namespace vorbel
