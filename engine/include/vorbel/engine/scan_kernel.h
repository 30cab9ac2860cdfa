// Which byte-search kernel the main pass and the line count use. Auto picks
// the widest one the processor runs; the others exist for tests and
// benchmarks, which must be able to exercise every kernel on one machine.
#pragma once

#include <cstddef>

#include "vorbel/engine/csv_writer.h"
#include "vorbel/engine/record_scanner.h"

namespace vorbel {

enum class ScanKernel { Auto, Scalar, Sse2, Avx2 };

// Whether this build and this processor can run the kernel.
bool ScanKernelAvailable(ScanKernel kernel);
// Forces a kernel for every later pass in the process (Auto undoes it). An
// unavailable kernel falls back to the widest available one.
void ForceScanKernel(ScanKernel kernel);
// The kernel the next pass will use, never Auto.
ScanKernel ActiveScanKernel();

// ConvertRecords with a chosen read size (a multiple of 512) and output
// buffer size, so tests can cut the source and the flushes anywhere.
PassResult ConvertRecordsWith(InputFile& source, OutputFile& destination,
                              const ConversionOptions& options, const RemovalRules& rules,
                              ProgressSink& progress, MessageSink& messages, std::size_t readSize,
                              std::size_t writerCapacity = CsvWriter::kDefaultCapacity);

}  // namespace vorbel
