// The scan engine's implementations, one per instruction set, and the one
// this process runs. Tests and benchmarks walk the table and hand the
// implementation they try to the ...With entry points below; nothing else
// picks one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "block_scanner.h"
#include "scan_setup.h"
#include "text_kernels.h"
#include "vorbel/engine/csv_writer.h"
#include "vorbel/engine/line_count.h"
#include "vorbel/engine/record_scanner.h"

namespace vorbel::detail {

struct ScanImplementation {
  const char* name;     // what VORBEL_SCAN_KERNEL names it by
  bool (*supported)();  // by this build and this processor
  std::unique_ptr<BlockScanner> (*makeScanner)(const ScanSetup& setup, CsvWriter& writer);
  std::unique_ptr<BlockCounter> (*makeCounter)(const ScanSetup& setup);
  const TextKernels* text;  // the decoding of a source read as text
};

// Every implementation of this build, the narrowest first: "scalar", then
// on x86 "sse2" and "avx2".
std::span<const ScanImplementation> ScanImplementations();

// The one the process runs, chosen at the first pass from the environment
// variable VORBEL_SCAN_KERNEL.
const ScanImplementation& ChosenImplementation();
// The implementation named so (null: none named), when this processor runs
// it; else the widest it runs.
const ScanImplementation& ChooseImplementation(const char* named);

// ConvertRecords with a given implementation, read size (a multiple of
// 512) and output buffer size, so that tests can try each and cut the
// source and the flushes anywhere.
PassResult ConvertRecordsWith(const ScanImplementation& implementation, InputFile& source,
                              OutputFile& destination, const ConversionOptions& options,
                              const RemovalRules& rules, ProgressSink& progress,
                              MessageSink& messages, std::size_t readSize,
                              std::size_t writerCapacity = CsvWriter::kDefaultCapacity);

// CountLines with a given implementation.
CountResult CountLinesWith(const ScanImplementation& implementation, InputFile& source,
                           const ConversionOptions& options, const RemovalRules& rules,
                           const CountSpread& spread = {},
                           const std::function<bool()>& stopRequested = {});

// The entry points of the instruction sets' units (generic/scan.h).
namespace scalar {
std::unique_ptr<BlockScanner> MakeScanner(const ScanSetup& setup, CsvWriter& writer);
std::unique_ptr<BlockCounter> MakeCounter(const ScanSetup& setup);
}  // namespace scalar
namespace sse2 {
std::unique_ptr<BlockScanner> MakeScanner(const ScanSetup& setup, CsvWriter& writer);
std::unique_ptr<BlockCounter> MakeCounter(const ScanSetup& setup);
}  // namespace sse2
namespace avx2 {
std::unique_ptr<BlockScanner> MakeScanner(const ScanSetup& setup, CsvWriter& writer);
std::unique_ptr<BlockCounter> MakeCounter(const ScanSetup& setup);
}  // namespace avx2

}  // namespace vorbel::detail

namespace vorbel {

// ConvertRecords through the reference scanner, one byte at a time, with a
// chosen read size (a multiple of 512): what the implementations are
// compared with.
PassResult ConvertRecordsReference(InputFile& source, OutputFile& destination,
                                   const ConversionOptions& options, const RemovalRules& rules,
                                   ProgressSink& progress, MessageSink& messages,
                                   std::size_t readSize = kBlockSize);

}  // namespace vorbel
