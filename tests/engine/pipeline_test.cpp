// The main pass reads ahead and writes behind on threads of its own. Whatever
// way it ends, those threads have ended when it returns, they never call a
// sink, and the file and the figures are what a single thread would leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "scan/implementations.h"
#include "test_support.h"
#include "vorbel/engine/record_scanner.h"

namespace vorbel {
namespace {

using testing::FillingOutput;
using testing::MemoryInput;
using testing::MemoryOutput;

// Threads of this process, where the system shows them.
int ThreadCount() {
#ifdef __linux__
  std::error_code ignored;
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task", ignored);
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
#else
  return 0;
#endif
}

// A joined thread may still be listed for a moment while the system
// finishes its exit, after it has run its last instruction of ours.
void ExpectThreadsBackTo(int count) {
  for (int i = 0; i < 200 && ThreadCount() > count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_LE(ThreadCount(), count) << "a thread of the pass is still running";
}

// Fails every read once `good` bytes were delivered.
class FailingInput final : public InputFile {
 public:
  FailingInput(std::string bytes, std::size_t good) : bytes_(std::move(bytes)), good_(good) {}
  IoResult Read(char* buffer, std::size_t size) override {
    if (at_ + size > good_) return {0, "Input/output error"};
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return {n, std::nullopt};
  }
  std::optional<std::uint64_t> Size() const override { return bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t good_;
  std::size_t at_ = 0;
};

// Every call must come from the thread that runs the pass.
class CallerThreadSinks final : public ProgressSink, public MessageSink {
 public:
  void ReportConvertedFields(std::int64_t count) override {
    Check();
    fields = count;
  }
  void ReportConvertedLines(std::int64_t count) override {
    Check();
    lines = count;
  }
  void YieldToWindow() override {
    Check();
    yields += 1;
    if (onYield) onYield();
  }
  bool StopRequested() const override { return stopAfter > 0 && yields >= stopAfter; }
  void Warn(const RunMessage& message) override {
    Check();
    messages.push_back(message.text);
  }
  bool AskYesNo(std::string_view) override { return true; }

  void Check() {
    if (std::this_thread::get_id() != owner) wrongThread = true;
  }

  std::thread::id owner = std::this_thread::get_id();
  bool wrongThread = false;
  std::int64_t fields = 0;
  std::int64_t lines = 0;
  int yields = 0;
  int stopAfter = 0;
  std::function<void()> onYield;
  std::vector<std::string> messages;
};

struct Source {
  std::string bytes;
  std::string csv;                    // all of it converted
  std::vector<std::size_t> lineEnds;  // in csv, with 0 in front
};

// ESC after every field, CR LF after a line's last ESC: 19 bytes of source and 18 of CSV a
// line, so lines end at every offset of the buffers and chunks.
Source Lines(int count) {
  Source source;
  source.lineEnds.push_back(0);
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(100000 + i);
    source.bytes += n + "\x1b" + n + "xyz\x1b\r\n";
    source.csv += n + "," + n + "xyz\r\n";
    source.lineEnds.push_back(source.csv.size());
  }
  return source;
}

ConversionOptions EscCrLf() {
  ConversionOptions options;
  options.inFieldDelimiter = {27, 0};
  options.inLineDelimiter = {13, 10};
  options.outLineDelimiter = "\r\n";
  return options;
}

struct Cut {
  std::size_t readSize, capacity;
};
constexpr Cut kCuts[] = {{512, 1},
                         {512, 700},
                         {4096, 4096},
                         {64 * 1024, 64 * 1024},
                         {64 * 1024, CsvWriter::kDefaultCapacity}};

std::string Where(const Cut& cut) {
  return "read " + std::to_string(cut.readSize) + " buffer " + std::to_string(cut.capacity);
}

// The file is whole lines from the start of the full output, and the
// figures count exactly those.
void ExpectWholeLines(const std::string& written, const Source& source, const PassResult& result,
                      const CallerThreadSinks& sinks) {
  ASSERT_LE(written.size(), source.csv.size());
  EXPECT_EQ(source.csv.compare(0, written.size(), written), 0) << "not the start of the output";
  const auto end = std::find(source.lineEnds.begin(), source.lineEnds.end(), written.size());
  ASSERT_NE(end, source.lineEnds.end()) << "a torn line";
  const auto lines = end - source.lineEnds.begin();
  EXPECT_EQ(result.convertedLines, lines);
  EXPECT_EQ(result.convertedFields, 2 * lines);
  EXPECT_EQ(sinks.lines, lines);
  EXPECT_EQ(sinks.fields, 2 * lines);
  EXPECT_FALSE(sinks.wrongThread) << "a sink was called from another thread";
}

TEST(Pipeline, EveryWayOutLeavesWholeLinesAndNoThread) {
  const Source source = Lines(12000);  // over 200 KB of CSV
  std::string tooLong = source.bytes.substr(0, source.bytes.size() / 2);
  tooLong += std::string(40000, 'x');
  {
    // A sanitizer's runtime starts a thread of its own with the first one.
    MemoryInput input(source.bytes);
    MemoryOutput output;
    CallerThreadSinks sinks;
    detail::ConvertRecordsWith(detail::ChosenImplementation(), input, output, EscCrLf(), {}, sinks,
                               sinks, 512, 700);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int before = ThreadCount();
  for (const Cut& cut : kCuts) {
    SCOPED_TRACE(Where(cut));
    {
      SCOPED_TRACE("to the end");
      MemoryInput input(source.bytes);
      MemoryOutput output;
      CallerThreadSinks sinks;
      const PassResult result =
          detail::ConvertRecordsWith(detail::ChosenImplementation(), input, output, EscCrLf(), {},
                                     sinks, sinks, cut.readSize, cut.capacity);
      EXPECT_EQ(result.end, PassEnd::EndOfSource);
      EXPECT_EQ(output.bytes, source.csv);
      ExpectWholeLines(output.bytes, source, result, sinks);
      EXPECT_EQ(sinks.yields, static_cast<int>((source.bytes.size() + 511) / 512));
      ExpectThreadsBackTo(before);
    }
    {
      SCOPED_TRACE("stopped by the user");
      MemoryInput input(source.bytes);
      MemoryOutput output;
      CallerThreadSinks sinks;
      sinks.stopAfter = 100;
      const PassResult result =
          detail::ConvertRecordsWith(detail::ChosenImplementation(), input, output, EscCrLf(), {},
                                     sinks, sinks, cut.readSize, cut.capacity);
      EXPECT_EQ(result.end, PassEnd::UserStopped);
      EXPECT_EQ(sinks.yields, 100);
      // Everything of the first 100 blocks that makes whole lines.
      EXPECT_EQ(output.bytes.size(), 100 * 512 / 19 * 18);
      ExpectWholeLines(output.bytes, source, result, sinks);
      ExpectThreadsBackTo(before);
    }
    {
      SCOPED_TRACE("a field too long");
      MemoryInput input(tooLong);
      MemoryOutput output;
      CallerThreadSinks sinks;
      const PassResult result =
          detail::ConvertRecordsWith(detail::ChosenImplementation(), input, output, EscCrLf(), {},
                                     sinks, sinks, cut.readSize, cut.capacity);
      EXPECT_EQ(result.end, PassEnd::LimitHit);
      EXPECT_EQ(sinks.messages, std::vector<std::string>{
                                    LimitMessage(ScanStatus::FieldTooLong, result.lineNumber + 1)});
      EXPECT_EQ(result.lineNumber, std::int64_t{6000});
      EXPECT_EQ(output.bytes.size(), source.bytes.size() / 2 / 19 * 18);
      ExpectWholeLines(output.bytes, source, result, sinks);
      ExpectThreadsBackTo(before);
    }
    for (const std::size_t good : {std::size_t{0}, std::size_t{100000}}) {
      SCOPED_TRACE("a read that fails after " + std::to_string(good));
      FailingInput input(source.bytes, good);
      MemoryOutput output;
      CallerThreadSinks sinks;
      const PassResult result =
          detail::ConvertRecordsWith(detail::ChosenImplementation(), input, output, EscCrLf(), {},
                                     sinks, sinks, cut.readSize, cut.capacity);
      EXPECT_EQ(result.end, PassEnd::IoFailed);
      EXPECT_EQ(result.error, "Input/output error");
      EXPECT_EQ(sinks.yields, static_cast<int>(good / cut.readSize * cut.readSize / 512));
      ExpectWholeLines(output.bytes, source, result, sinks);
      ExpectThreadsBackTo(before);
    }
    for (const std::size_t room : {std::size_t{0}, std::size_t{1000}, std::size_t{150001}}) {
      SCOPED_TRACE("a disk full after " + std::to_string(room));
      MemoryInput input(source.bytes);
      FillingOutput output(room);
      CallerThreadSinks sinks;
      const PassResult result =
          detail::ConvertRecordsWith(detail::ChosenImplementation(), input, output, EscCrLf(), {},
                                     sinks, sinks, cut.readSize, cut.capacity);
      EXPECT_EQ(result.end, PassEnd::IoFailed);
      EXPECT_EQ(result.error, "No space left on device");
      EXPECT_EQ(output.bytes.size(), room / 18 * 18) << "lines that fitted are gone";
      ExpectWholeLines(output.bytes, source, result, sinks);
      ExpectThreadsBackTo(before);
    }
  }
}

// The write fails on the writer's thread while the scanner goes on: the
// pass must end at the next block, not run on to the end of the source.
TEST(Pipeline, WriteThatFailsBehindTheScannerEndsThePassAtTheNextBlock) {
  const Source source = Lines(12000);
  for (const Cut& cut : kCuts) {
    SCOPED_TRACE(Where(cut));
    MemoryInput input(source.bytes);
    FillingOutput output(0);
    CallerThreadSinks sinks;
    int yieldsSeeingTheFailure = 0;
    sinks.onYield = [&] {
      if (!output.cut) return;
      // The failure is recorded right after the cut; give it the time.
      if (yieldsSeeingTheFailure++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    const PassResult result =
        detail::ConvertRecordsWith(detail::ChosenImplementation(), input, output, EscCrLf(), {},
                                   sinks, sinks, cut.readSize, cut.capacity);
    EXPECT_EQ(result.end, PassEnd::IoFailed);
    EXPECT_LE(yieldsSeeingTheFailure, 1);
    EXPECT_EQ(output.bytes, "");
    ExpectWholeLines(output.bytes, source, result, sinks);
  }
}

}  // namespace
}  // namespace vorbel
