// Every implementation of the scan engine this machine runs, for tests that
// must try each.
#pragma once

#include <vector>

#include "scan/implementations.h"

namespace vorbel::testing {

using detail::ScanImplementation;

inline std::vector<const ScanImplementation*> Kernels() {
  std::vector<const ScanImplementation*> kernels;
  for (const ScanImplementation& implementation : detail::ScanImplementations()) {
    if (implementation.supported()) kernels.push_back(&implementation);
  }
  return kernels;
}

}  // namespace vorbel::testing
