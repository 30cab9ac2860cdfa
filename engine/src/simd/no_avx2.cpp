// Stands in for the AVX2 kernels where the build has none.
#include "../fast_scanner.h"

namespace vorbel::detail {

BlockScanner* NewAvx2Scanner(const ScanSetup&, CsvWriter&) { return nullptr; }
BlockCounter* NewAvx2Counter(const ScanSetup&) { return nullptr; }

}  // namespace vorbel::detail
