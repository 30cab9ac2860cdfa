// Every scanner kernel this machine runs, for tests that must try each.
#pragma once

#include <vector>

#include "vorbel/engine/scan_kernel.h"

namespace vorbel::testing {

inline std::vector<ScanKernel> Kernels() {
  std::vector<ScanKernel> kernels;
  for (const ScanKernel kernel : {ScanKernel::Scalar, ScanKernel::Sse2, ScanKernel::Avx2}) {
    if (ScanKernelAvailable(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

inline const char* KernelName(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::Scalar:
      return "scalar";
    case ScanKernel::Sse2:
      return "sse2";
    case ScanKernel::Avx2:
      return "avx2";
    case ScanKernel::Auto:
      break;
  }
  return "auto";
}

// Forces a kernel for the guard's lifetime.
class KernelGuard {
 public:
  explicit KernelGuard(ScanKernel kernel) { ForceScanKernel(kernel); }
  ~KernelGuard() { ForceScanKernel(ScanKernel::Auto); }
  KernelGuard(const KernelGuard&) = delete;
  KernelGuard& operator=(const KernelGuard&) = delete;
};

}  // namespace vorbel::testing
