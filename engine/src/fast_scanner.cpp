/*
 * Prepares and starts the fast main pass and the line count. ScanSetup boils the options and
 * removal rules down to flags and lookup tables, which decide which window loops of FastScanner
 * and FastCounter may run. NewScanner and NewCounter then build one of those for the kernel that
 * ActiveScanKernel picks, from the forced choice and the CPU. ConvertRecordsWith ties it together:
 * setup first, then the writer, then a scanner holding references to both, which RunPass drives
 * over the source.
 */
#include "fast_scanner.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "block_reader.h"
#include "run_pass.h"
#include "simd/kernels.h"
#include "vorbel/engine/scan_kernel.h"
#include "vorbel/engine/source_text.h"

// The kernels load whole windows, so a load near a block's end reads past it; the block reader
// must leave at least that many readable bytes.
static_assert(vorbel::detail::kBlockReadSlack >= vorbel::detail::kReadSlack);

namespace vorbel {
namespace detail {

BlockScanner::~BlockScanner() = default;
BlockCounter::~BlockCounter() = default;

// The flags build on each other, so their order matters: hasFilters comes from the initialiser
// list, and plainWalk must be set before separatedPlain and pairPlain read it.
ScanSetup::ScanSetup(const ConversionOptions& options, const RemovalRules& removal)
    : DelimiterCodes(options),
      fieldsPerLine(options.fieldPerLine),
      forceQuotes(options.forceDQ),
      comma(options.outFieldDelimiter),
      usable(options.outLineDelimiter.size() <= sizeof(terminator) &&
             options.outLineDelimiter.find_first_not_of("\r\n") == std::string::npos),
      rules(&removal),
      hasFilters(!removal.filters.empty()),
      hasColumns(!removal.columns.empty()),
      hasLines(!removal.lines.empty()) {
  // A code outside 1 to 255 matches no byte. The needle then falls back to the double quote, so
  // the kernel's extra comparison adds no stops of its own.
  f1IsByte = f1 > 0 && f1 <= 255;
  needle = static_cast<unsigned char>(f1IsByte ? f1 : '"');
  lineNeedle = separated && l1 <= 255 ? static_cast<unsigned char>(l1) : needle;
  const auto quotable = [&](int code) {
    return code == '"' || code == static_cast<unsigned char>(comma);
  };
  // A line delimiter code that is also F1 makes the field ends depend on
  // each other byte by byte; those are left to the walk.
  const bool apart = f1 != l1 && f1 != l2;
  // With F1 ';', L1 13, L2 10, a ',' as the CSV's delimiter and no filters, this holds. With F1
  // ',' instead it fails, because quotable(f1) is true, while countPlain below still holds, since
  // a count writes nothing that could need quotes.
  plain = f1IsByte && f2 == 0 && !quotable(f1) && l1 > 0 && l1 <= 255 && !quotable(l1) &&
          l2 <= 255 && !quotable(l2) && !hasFilters && apart && !separated;
  plainWalk = forceQuotes || hasColumns;
  // With separated fields a line delimiter ends a field wherever it stands;
  // two equal line delimiter codes would make its ends overlap.
  const bool separatedApart =
      separated && f1IsByte && f2 == 0 && l1 <= 255 && l2 <= 255 && apart && l1 != l2;
  separatedPlain = separatedApart && !quotable(f1) && !quotable(l1) && !quotable(l2) &&
                   !hasFilters && !plainWalk;
  countSeparated = separatedApart;
  // The count needs the delimiters only: which columns are kept makes no
  // line more or less.
  countPlain = f1IsByte && f2 == 0 && l1 > 0 && l1 <= 255 && l2 <= 255 && apart && !separated;
  // A two-code field delimiter: every F1 F2 ends a field as long as F1 can
  // be no other delimiter's code, F2 included, so that no pair overlaps
  // another or a line delimiter. Without a line delimiter the lines are
  // counted out by fields.
  const bool pairsApart = f1IsByte && f2 > 0 && f2 <= 255 && f1 != f2 && l1 <= 255 && l2 <= 255 &&
                          apart && (l1 == 0 || (f2 != l1 && f2 != l2)) && !separated;
  pairPlain = pairsApart && !quotable(f1) && !quotable(f2) && !quotable(l1) && !quotable(l2) &&
              !hasFilters && !plainWalk;
  countPairs = pairsApart;
  plainCodes = {static_cast<unsigned char>(f1), static_cast<unsigned char>(l1),
                static_cast<unsigned char>(l2), static_cast<unsigned char>(f2 > 0 ? f2 : 0),
                static_cast<unsigned char>(comma)};
  if (usable) {
    // usable has bounded the size by the array's, so the copy fits. The bytes behind it stay zero;
    // line ends copy the whole array but advance by terminatorSize only.
    terminatorSize = options.outLineDelimiter.size();
    std::memcpy(terminator, options.outLineDelimiter.data(), terminatorSize);
  }
  if (hasColumns) {
    columnRemoved.assign(kTabled, 0);
    for (std::int64_t n = 1; n < kTabled; ++n) {
      columnRemoved[static_cast<std::size_t>(n)] = ColumnIsRemoved(removal, n) ? 1 : 0;
    }
    // Filled from the back, so each entry can take its successor's answer; the extra last slot
    // carries the answer for columns past the table. With columns 3 and 7 removed, entries 1 to 3
    // hold 3, entries 4 to 7 hold 7 and later ones INT64_MAX.
    nextRemovedColumn.assign(kTabled + 1, RemovedColumnFrom(kTabled));
    for (std::int64_t n = kTabled - 1; n >= 1; --n) {
      const auto at = static_cast<std::size_t>(n);
      nextRemovedColumn[at] = columnRemoved[at] != 0 ? n : nextRemovedColumn[at + 1];
    }
  }
  if (hasFilters) {
    filtered.assign(kTabled, 0);
    for (const FieldFilter& filter : removal.filters) {
      // Marks only that the field has some filter; CompleteField looks here first and calls
      // FilterMarksLine with the text for marked fields alone.
      if (filter.fieldNumber > 0) filtered[static_cast<std::size_t>(filter.fieldNumber)] = 1;
    }
  }
}

// Looks at each range, so they may come in any order or overlap. With ranges 5-9 and 20-30, number
// 7 gives 7 (inside the first), 10 gives 20, and 31 gives INT64_MAX.
std::int64_t ScanSetup::RemovedColumnFrom(std::int64_t number) const {
  std::int64_t first = std::numeric_limits<std::int64_t>::max();
  for (const ColumnRange& range : rules->columns) {
    if (range.last >= number) first = std::min(first, std::max(range.first, number));
  }
  return first;
}

namespace {

std::atomic<ScanKernel> forced{ScanKernel::Auto};

// Asks for BMI and PCLMUL besides AVX2, and for a build that has the AVX2 kernels. The static
// keeps the answer, so the CPU is queried once.
bool CpuHasAvx2() {
#if defined(VORBEL_X86) && defined(VORBEL_HAVE_AVX2) && (defined(__GNUC__) || defined(__clang__))
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("pclmul");
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace

// The scanner keeps references to setup and writer, so both must outlive it.
std::unique_ptr<BlockScanner> NewScanner(const ScanSetup& setup, CsvWriter& writer) {
  switch (ActiveScanKernel()) {
    case ScanKernel::Avx2:
      // Null means the build has no AVX2 kernels; the case then falls through to SSE2, or to the
      // scalar kernel off x86.
      if (BlockScanner* scanner = NewAvx2Scanner(setup, writer)) {
        return std::unique_ptr<BlockScanner>(scanner);
      }
      [[fallthrough]];
#ifdef VORBEL_X86
    case ScanKernel::Sse2:
      return std::make_unique<FastScanner<Sse2Kernel>>(setup, writer);
#endif
    default:
      return std::make_unique<FastScanner<ScalarKernel>>(setup, writer);
  }
}

// Chooses as NewScanner does, but needs no writer and no usable terminator, as a count produces no
// output. The setup must outlive the counter.
std::unique_ptr<BlockCounter> NewCounter(const ScanSetup& setup) {
  switch (ActiveScanKernel()) {
    case ScanKernel::Avx2:
      if (BlockCounter* counter = NewAvx2Counter(setup)) {
        return std::unique_ptr<BlockCounter>(counter);
      }
      [[fallthrough]];
#ifdef VORBEL_X86
    case ScanKernel::Sse2:
      return std::make_unique<FastCounter<Sse2Kernel>>(setup);
#endif
    default:
      return std::make_unique<FastCounter<ScalarKernel>>(setup);
  }
}

}  // namespace detail

bool ScanKernelAvailable(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::Auto:
    case ScanKernel::Scalar:
      return true;
    case ScanKernel::Sse2:
#ifdef VORBEL_X86
      return true;
#else
      return false;
#endif
    case ScanKernel::Avx2:
      return detail::CpuHasAvx2();
  }
  return false;
}

// Takes effect for scanners and counters created afterwards; an existing one keeps the kernel it
// was built with. Auto lifts the force.
void ForceScanKernel(ScanKernel kernel) { detail::forced.store(kernel); }

ScanKernel ActiveScanKernel() {
  const ScanKernel kernel = detail::forced.load();
  // A forced kernel that cannot run here is passed over silently, and the choice falls to the best
  // available one.
  if (kernel != ScanKernel::Auto && ScanKernelAvailable(kernel)) return kernel;
  if (detail::CpuHasAvx2()) return ScanKernel::Avx2;
  return ScanKernelAvailable(ScanKernel::Sse2) ? ScanKernel::Sse2 : ScanKernel::Scalar;
}

PassResult ConvertRecordsWith(InputFile& source, OutputFile& destination,
                              const ConversionOptions& options, const RemovalRules& rules,
                              ProgressSink& progress, MessageSink& messages, std::size_t readSize,
                              std::size_t writerCapacity) {
  const detail::ScanSetup setup(options, rules);
  CsvWriter writer(destination, options.outLineDelimiter, writerCapacity,
                   options.outFieldDelimiter);
  // Must come before the scanner is built: FastScanner's constructor takes the writer's line start
  // and, with forced quotes, already writes an opening quote there.
  if (options.byteOrderMark) writer.StartWith(kUtf8Mark);
  // A terminator such as "|\n" has a byte other than CR and LF, so the reference scanner takes the
  // whole pass; "\r\n" goes on to the kernels.
  if (!setup.usable) {
    RecordScanner scanner(options, rules, writer);
    return detail::RunPass(scanner, writer, source, readSize, progress, messages);
  }
  const std::unique_ptr<detail::BlockScanner> scanner = detail::NewScanner(setup, writer);
  return detail::RunPass(*scanner, writer, source, readSize, progress, messages);
}

PassResult ConvertRecords(InputFile& source, OutputFile& destination,
                          const ConversionOptions& options, const RemovalRules& rules,
                          ProgressSink& progress, MessageSink& messages) {
  return ConvertRecordsWith(source, destination, options, rules, progress, messages,
                            detail::kDefaultReadSize);
}

}  // namespace vorbel
