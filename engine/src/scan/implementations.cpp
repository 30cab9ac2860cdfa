/*
 * Holds the table of scan kernels in this build, picks the one to run and converts with it.
 * ConvertRecords takes the process's choice to ConvertRecordsWith, which builds the setup, the
 * writer and a scanner on top of them, and leaves the pass over the source to RunPass.
 */
#include "implementations.h"

#include <cstdlib>
#include <string_view>

#include "../block_reader.h"
#include "../run_pass.h"
#include "vorbel/engine/source_text.h"

// Kernels load past the end of a window, so a block has to leave at least that much readable space
// after its data.
static_assert(vorbel::detail::kBlockReadSlack >= vorbel::detail::kReadSlack);

namespace vorbel {
namespace detail {

namespace {

bool Always() { return true; }

#ifdef VORBEL_HAVE_AVX2
bool CpuHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("pclmul");
  }();
  return has;
}
#endif

// The order is a rule: ChooseImplementation takes the last supported entry as the widest and
// starts from the first as its fallback, so the first has to run everywhere.
constexpr ScanImplementation kImplementations[] = {
    {"scalar", Always, scalar::MakeScanner, scalar::MakeCounter, &scalar::kTextKernels},
#ifdef VORBEL_HAVE_SSE2
    {"sse2", Always, sse2::MakeScanner, sse2::MakeCounter, &sse2::kTextKernels},
#endif
#ifdef VORBEL_HAVE_AVX2
    {"avx2", CpuHasAvx2, avx2::MakeScanner, avx2::MakeCounter, &avx2::kTextKernels},
#endif
};

}  // namespace

std::span<const ScanImplementation> ScanImplementations() { return kImplementations; }

const ScanImplementation& ChooseImplementation(const char* named) {
  const ScanImplementation* widest = &kImplementations[0];
  for (const ScanImplementation& implementation : kImplementations) {
    // Tested before the name, so that a name can't force a kernel the processor lacks: "avx2"
    // asked for without AVX2 ends at the widest supported entry, as does an unknown name.
    if (!implementation.supported()) continue;
    if (named != nullptr && std::string_view(named) == implementation.name) return implementation;
    widest = &implementation;
  }
  return *widest;
}

const ScanImplementation& ChosenImplementation() {
  static const ScanImplementation& chosen = ChooseImplementation(std::getenv("VORBEL_SCAN_KERNEL"));
  return chosen;
}

const TextKernels& ChosenTextKernels() { return *ChosenImplementation().text; }

PassResult ConvertRecordsWith(const ScanImplementation& implementation, InputFile& source,
                              OutputFile& destination, const ConversionOptions& options,
                              const RemovalRules& rules, ProgressSink& progress,
                              MessageSink& messages, std::size_t readSize,
                              std::size_t writerCapacity) {
  const ScanSetup setup(options, rules);
  CsvWriter writer(destination, options.outLineDelimiter, writerCapacity,
                   options.outFieldDelimiter);
  if (options.byteOrderMark) writer.StartWith(kUtf8Mark);
  // A line delimiter that is too long for the setup or holds more than CR and LF makes it
  // unusable; RecordScanner then does the pass and the given implementation goes unused.
  if (!setup.usable) {
    RecordScanner scanner(options, rules, writer);
    return RunPass(scanner, writer, source, readSize, progress, messages);
  }
  const std::unique_ptr<BlockScanner> scanner = implementation.makeScanner(setup, writer);
  return RunPass(*scanner, writer, source, readSize, progress, messages);
}

}  // namespace detail

PassResult ConvertRecords(InputFile& source, OutputFile& destination,
                          const ConversionOptions& options, const RemovalRules& rules,
                          ProgressSink& progress, MessageSink& messages) {
  return detail::ConvertRecordsWith(detail::ChosenImplementation(), source, destination, options,
                                    rules, progress, messages, detail::kDefaultReadSize);
}

}  // namespace vorbel
