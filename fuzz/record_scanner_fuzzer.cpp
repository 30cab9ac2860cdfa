// The main pass and the line count over arbitrary bytes and options.
//
// Input: 8 bytes of options (F1 F2 L1 L2 N flags separated+repeat
// kernel+quoted+failAt), the
// column text up to a byte 0xFF, the line text up to the next 0xFF, then the
// source bytes, repeated `repeat` + 1 times so short inputs reach the two
// limits.
//
// Checked for every input: the fast main pass and the reference (at a read
// size the input picks) give the same bytes, figures, messages and yields; the file only
// ever grows by whole lines ending with the terminator; outside quotes a CR
// or LF in the file is always a terminator, so the lines and fields can be
// counted back from the file and agree with the figures; a pass that stops
// shows its one message and no notice; the line count equals the main
// pass's last line number when the pass reaches the end; and a read that
// fails half way leaves the first lines of the full output and nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vorbel/engine/line_count.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/removal_parser.h"

// The engine's own: the table of implementations and the read size.
#include "block_reader.h"
#include "scan/implementations.h"

namespace {

using namespace vorbel;
using detail::ScanImplementation;

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

constexpr std::string_view kReadError = "Input/output error";

class Source final : public InputFile {
 public:
  Source(std::string_view bytes, std::uint64_t failAt) : bytes_(bytes), failAt_(failAt) {}
  IoResult Read(char* buffer, std::size_t size) override {
    if (at_ + size > failAt_) return {0, std::string(kReadError)};
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return {n, std::nullopt};
  }
  std::optional<std::uint64_t> Size() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  std::uint64_t failAt_;
};

class Destination final : public OutputFile {
 public:
  explicit Destination(std::string_view terminator) : terminator_(terminator) {}
  IoResult Write(const char* data, std::size_t size) override {
    Check(size > 0, "an empty write");
    Check(std::string_view(data, size).ends_with(terminator_), "a write ends inside a line");
    bytes.append(data, size);
    return {size, std::nullopt};
  }
  std::optional<std::string> Truncate(std::uint64_t size) override {
    bytes.resize(size);
    return std::nullopt;
  }
  std::optional<std::string> Close() override { return std::nullopt; }

  std::string bytes;

 private:
  std::string_view terminator_;
};

class Sinks final : public ProgressSink, public MessageSink {
 public:
  void ReportConvertedFields(std::int64_t count) override { fields = count; }
  void ReportConvertedLines(std::int64_t count) override { lines = count; }
  void YieldToWindow() override { atYield.emplace_back(lines, fields); }
  void Warn(const RunMessage& message) override { messages.push_back(message.text); }
  bool AskYesNo(std::string_view) override { return true; }

  std::int64_t fields = 0;
  std::int64_t lines = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> atYield;
  std::vector<std::string> messages;
};

struct Pass {
  PassResult result;
  std::string bytes;
  Sinks sinks;

  bool operator==(const Pass& other) const {
    return result.end == other.result.end && result.error == other.result.error &&
           result.convertedFields == other.result.convertedFields &&
           result.convertedLines == other.result.convertedLines &&
           result.lineNumber == other.result.lineNumber && bytes == other.bytes &&
           sinks.fields == other.sinks.fields && sinks.lines == other.sinks.lines &&
           sinks.atYield == other.sinks.atYield && sinks.messages == other.sinks.messages;
  }
};

// Printed before a failed comparison, so a finding can be read at once.
void Show(const char* name, const Pass& pass) {
  const PassResult& r = pass.result;
  std::fprintf(stderr,
               "%s: end %d error '%s' fields %lld lines %lld lineNumber %lld bytes %zu "
               "yields %zu messages %zu\n",
               name, static_cast<int>(r.end), r.error.c_str(),
               static_cast<long long>(r.convertedFields), static_cast<long long>(r.convertedLines),
               static_cast<long long>(r.lineNumber), pass.bytes.size(), pass.sinks.atYield.size(),
               pass.sinks.messages.size());
}

void CheckSame(const Pass& a, const Pass& b, const char* what) {
  if (a == b) return;
  Show("first", a);
  Show("second", b);
  std::size_t at = 0;
  while (at < a.bytes.size() && at < b.bytes.size() && a.bytes[at] == b.bytes[at]) ++at;
  std::fprintf(stderr, "bytes agree up to %zu\n", at);
  Check(false, what);
}

// The fast pass on `kernel` when readSize is 0, else the reference.
Pass RunPass(const ScanImplementation& kernel, std::string_view source,
             const ConversionOptions& options, const RemovalRules& rules, std::size_t readSize,
             std::uint64_t failAt = UINT64_MAX) {
  Source input(source, failAt);
  Destination output(options.outLineDelimiter);
  Pass pass;
  pass.result = readSize == 0
                    ? detail::ConvertRecordsWith(kernel, input, output, options, rules, pass.sinks,
                                                 pass.sinks, detail::kDefaultReadSize)
                    : ConvertRecordsReference(input, output, options, rules, pass.sinks, pass.sinks,
                                              readSize);
  pass.bytes = std::move(output.bytes);

  const PassResult& r = pass.result;
  Check(r.convertedLines == pass.sinks.lines, "lines shown differ from the result");
  Check(r.convertedFields == pass.sinks.fields, "fields shown differ from the result");
  Check(r.convertedLines <= r.lineNumber, "more lines written than completed");
  const std::vector<std::string>& messages = pass.sinks.messages;
  if (r.end == PassEnd::LimitHit) {
    // The limit's own sentence first; the line it names follows it.
    const auto saysLimit = [&](std::string_view first) {
      return messages[0].starts_with(first) && messages[0].size() > first.size() &&
             messages[0][first.size()] == ' ';
    };
    Check(messages.size() == 1 &&
              (saysLimit(kMissingFieldDelimiter) || saysLimit(kMissingLineDelimiter) ||
               (options.quoted && saysLimit(kQuotedFieldTooLong))),
          "a limit without its one message");
  } else if (r.end != PassEnd::EndOfSource) {
    Check(messages.empty(), "a message from a pass that failed");
  } else {
    // The notices, each at most once, in their order.
    std::size_t at = 0;
    if (at < messages.size() && messages[at].starts_with("Bytes after a byte 0 were skipped in ")) {
      ++at;
    }
    if (at < messages.size() &&
        (messages[at] == kFieldDelimiterNotFound || messages[at] == kTextAfterLastField)) {
      Check(!options.separated || options.inLineDelimiter.firstCode <= 0,
            "a notice that separated fields do not give");
      ++at;
    }
    if (options.quoted && at < messages.size() &&
        messages[at].ends_with(" text after their closing quote; it was kept.") !=
            messages[at].ends_with(" text after its closing quote; it was kept.")) {
      ++at;
    }
    if (options.quoted && at < messages.size() && messages[at] == kQuoteNotClosed) ++at;
    const auto countsDiffer = [&](const std::string& text) {
      const bool oneLine = text.ends_with(" the other lines have.");
      const bool lines = text.find(" most lines have; the first is line ") != std::string::npos;
      return oneLine != lines;
    };
    if (at < messages.size() && countsDiffer(messages[at])) {
      Check(options.separated && options.inLineDelimiter.firstCode > 0,
            "a field count notice without separated fields");
      ++at;
    }
    Check(at == messages.size(), "an unknown message at the end");
  }
  if (r.end == PassEnd::IoFailed) Check(r.error == kReadError, "a failure with another text");
  Check(r.end != PassEnd::UserStopped, "stopped without being asked");
  Check(pass.bytes.empty() || pass.bytes.ends_with(options.outLineDelimiter),
        "the file ends inside a line");
  return pass;
}

// Every CR or LF outside quotes is a terminator (fields holding them are
// quoted), so lines and fields can be counted back from the file.
void CheckFiguresAgainstFile(const Pass& pass, std::string_view terminator) {
  const std::string_view file = pass.bytes;
  std::int64_t lines = 0;
  std::int64_t fewest = 0;
  std::int64_t most = 0;
  for (std::size_t at = 0; at < file.size();) {
    bool quoted = false;
    std::size_t end = at;
    while (end < file.size() && (quoted || (file[end] != '\r' && file[end] != '\n'))) {
      if (file[end] == '"') quoted = !quoted;
      ++end;
    }
    Check(end < file.size(), "text behind the last terminator");
    Check(file.substr(end).starts_with(terminator), "a line break outside quotes");
    const std::string_view line = file.substr(at, end - at);
    Check(line.size() <= kMaxCsvLine, "a line beyond the limit was written");
    lines += 1;
    if (line.empty()) {
      most += 1;  // no retained field, or one empty bare field
    } else {
      std::int64_t fields = 1;
      for (const char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) fields += 1;
      }
      fewest += fields;
      most += fields;
    }
    at = end + terminator.size();
  }
  Check(lines == pass.result.convertedLines, "lines counted differ from the file");
  Check(fewest <= pass.result.convertedFields && pass.result.convertedFields <= most,
        "fields counted differ from the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(input[i]); };

  static constexpr std::string_view kTerminators[] = {"\r\n", "\n\r", "\r", "\n"};
  ConversionOptions options;
  // No front end lets a double quote be a delimiter code: a held-back code
  // is written undoubled, which only a control code survives.
  const auto code = [&](std::size_t i) -> std::int16_t { return byte(i) == '"' ? 0 : byte(i); };
  options.inFieldDelimiter = {code(0), code(1)};
  options.inLineDelimiter = {code(2), code(3)};
  options.fieldPerLine = static_cast<std::int8_t>(byte(4));
  const std::uint8_t flags = byte(5);
  options.outLineDelimiter = kTerminators[flags & 3];
  options.forceDQ = (flags & 4) != 0;
  const bool failReads = (flags & 8) != 0;
  const std::size_t readSize = kBlockSize * (1 + (flags >> 4));
  options.separated = (byte(6) & 0x80) != 0;
  const std::size_t repeat = 1 + (byte(6) & 0x7fu);
  // One of the table's implementations, or the chosen one: the last, or
  // one this processor does not run.
  const std::span<const ScanImplementation> table = detail::ScanImplementations();
  const std::size_t pick = byte(7) >> 6;
  const ScanImplementation& kernel =
      pick < table.size() && table[pick].supported() ? table[pick] : detail::ChosenImplementation();
  options.quoted = (byte(7) & 0x20) != 0;
  const std::uint64_t failAt = std::uint64_t{byte(7) & 0x1fu} * 389;
  input.remove_prefix(8);

  const auto cut = [&]() {
    const std::size_t end = input.find('\xff');
    const std::string_view text = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return text;
  };
  options.colToRemove = cut();
  options.lineToRemove = cut();
  std::string source;
  source.reserve(input.size() * repeat);
  for (std::size_t i = 0; i < repeat; ++i) source.append(input);

  ParseResult parsed = ParseRemovalTexts(options.colToRemove, options.lineToRemove);
  RemovalRules rules;
  if (auto* accepted = std::get_if<RemovalRules>(&parsed)) rules = std::move(*accepted);

  Source counted(source, UINT64_MAX);
  const CountResult count = detail::CountLinesWith(kernel, counted, options, rules);
  Check(count.ok(), "the count failed on a readable source");
  if (rules.hasNegativeLine) ResolveNegativeLines(rules, count.lines);

  // Every read size is held against ConvertRecords, and so against each
  // other, across the inputs; one per input keeps the runs fast.
  const Pass reference = RunPass(kernel, source, options, rules, readSize);
  if (reference.result.end == PassEnd::EndOfSource) {
    Check(count.lines == reference.result.lineNumber, "the count differs from the main pass");
  }
  CheckFiguresAgainstFile(reference, options.outLineDelimiter);
  CheckSame(RunPass(kernel, source, options, rules, 0), reference,
            "ConvertRecords differs from reference");

  if (failReads) {
    for (const std::size_t chunk : {readSize, std::size_t{0}}) {
      const Pass failed = RunPass(kernel, source, options, rules, chunk, failAt);
      Check(reference.bytes.starts_with(failed.bytes), "a failed read changed earlier lines");
      if (failed.result.end != PassEnd::IoFailed) {
        CheckSame(failed, reference, "a read that did not fail changed the result");
      }
    }
    // The count reads the whole source, so it cannot succeed past a failure.
    Source again(source, failAt);
    const CountResult recount = detail::CountLinesWith(kernel, again, options, rules);
    Check(recount.ok() || recount.error == kReadError, "a count failure with another text");
    if (failAt < source.size()) Check(!recount.ok(), "the count ignored a failed read");
  }
  return 0;
}
