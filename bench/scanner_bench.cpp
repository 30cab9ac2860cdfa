// The main pass and the line count in memory, per layout and kernel, in
// bytes of source per second. No file system takes part.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>

#include "source_generator.h"
#include "vorbel/engine/line_count.h"
#include "vorbel/engine/record_scanner.h"

// The engine's own: the table of scan implementations and the read size.
#include "block_reader.h"
#include "scan/implementations.h"

namespace vorbel::bench {
namespace {

constexpr std::size_t kSourceSize = 32 << 20;

// Serves the bytes from memory and returns 0 bytes at the end. It keeps a reference, so the string
// must outlive it, and it cannot rewind: every pass needs a new one.
class MemorySource final : public InputFile {
 public:
  explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
  IoResult Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return {n, std::nullopt};
  }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

// Accepts every write in full without keeping the bytes, so the cost of storing output stays out
// of the figures.
class Discard final : public OutputFile {
 public:
  IoResult Write(const char*, std::size_t size) override {
    written += size;
    return {size, std::nullopt};
  }
  std::optional<std::string> Truncate(std::uint64_t) override { return std::nullopt; }
  std::optional<std::string> Close() override { return std::nullopt; }
  std::uint64_t written = 0;
};

class Quiet final : public ProgressSink, public MessageSink {
 public:
  void ReportConvertedFields(std::int64_t) override {}
  void ReportConvertedLines(std::int64_t) override {}
  void YieldToWindow() override {}
  void Warn(const RunMessage&) override {}
  bool AskYesNo(std::string_view) override { return true; }
};

// Builds each layout's source on first use and keeps it for the whole program, so all kernels read
// the same bytes and the returned reference stays valid. The enum value is the index, which
// requires kLayouts to have an entry for every layout.
const std::string& Source(Layout layout) {
  static std::string sources[std::size(kLayouts)];
  std::string& source = sources[static_cast<int>(layout)];
  if (source.empty()) SourceGenerator(layout).Fill(source, kSourceSize);
  return source;
}

enum class Pass { Reference, Fast, Count };

using detail::ScanImplementation;

void Run(benchmark::State& state, Layout layout, Pass pass, const ScanImplementation* kernel,
         bool force, bool removal) {
  // Skips the benchmark instead of running instructions the processor lacks.
  if (!kernel->supported()) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  const std::string& source = Source(layout);
  ConversionOptions options = LayoutOptions(layout);
  options.forceDQ = force;
  RemovalRules rules;
  if (removal) {
    // bench/run's column and line removal: -c 3 -r 5..9
    rules.columns.push_back({3, 3});
    rules.lines.push_back({5, 9});
  }
  Quiet quiet;
  for (auto _ : state) {
    // Built inside the loop because a source that has been read to its end would give the next
    // iteration nothing.
    MemorySource input(source);
    Discard output;
    if (pass == Pass::Count) {
      // DoNotOptimize makes the result count as used, so the compiler cannot drop the work being
      // measured.
      benchmark::DoNotOptimize(detail::CountLinesWith(*kernel, input, options, rules).lines);
    } else if (pass == Pass::Fast) {
      benchmark::DoNotOptimize(detail::ConvertRecordsWith(*kernel, input, output, options, rules,
                                                          quiet, quiet, detail::kDefaultReadSize)
                                   .convertedLines);
    } else {
      // The reference pass takes no kernel; the one it was registered with serves only the check
      // at the top.
      benchmark::DoNotOptimize(
          ConvertRecordsReference(input, output, options, rules, quiet, quiet, 256 * kBlockSize)
              .convertedLines);
    }
  }
  // Uses the real size, since the generator finishes its last line and may go past kSourceSize.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// Registers one reference pass per layout and four passes per kernel. The names are built as
// pass/layout/kernel, which lets the library's filter option select any of them.
void Register() {
  for (const Layout layout : kLayouts) {
    const std::string name(LayoutName(layout));
    benchmark::RegisterBenchmark(("reference/" + name).c_str(), Run, layout, Pass::Reference,
                                 &detail::ChosenImplementation(), false, false)
        ->Unit(benchmark::kMillisecond);
    for (const ScanImplementation& implementation : detail::ScanImplementations()) {
      // The pointer is used only when the benchmarks run, after this function has returned, so the
      // table of implementations has to live that long.
      const ScanImplementation* k = &implementation;
      benchmark::RegisterBenchmark(("convert/" + name + "/" + k->name).c_str(), Run, layout,
                                   Pass::Fast, k, false, false)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("convert-quoted/" + name + "/" + k->name).c_str(), Run, layout,
                                   Pass::Fast, k, true, false)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("convert-removal/" + name + "/" + k->name).c_str(), Run, layout,
                                   Pass::Fast, k, false, true)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("count/" + name + "/" + k->name).c_str(), Run, layout,
                                   Pass::Count, k, false, false)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace
}  // namespace vorbel::bench

int main(int argc, char** argv) {
  vorbel::bench::Register();
  // Initialize removes the library's own options from argv, so whatever is left for the next check
  // is unknown.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
