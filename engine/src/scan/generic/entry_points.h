// The entry points of one instruction set's unit, which the table of
// implementations holds (implementations.h).
//
// Generic code: included inside the namespace of an instruction set,
// behind the anonymous namespace that holds its scanner (see
// kernel_unit.h).
#pragma once

std::unique_ptr<BlockScanner> MakeScanner(const ScanSetup& setup, CsvWriter& writer) {
  return std::make_unique<FastScanner<Kernel>>(setup, writer);
}

std::unique_ptr<BlockCounter> MakeCounter(const ScanSetup& setup) {
  return std::make_unique<FastCounter<Kernel>>(setup);
}
