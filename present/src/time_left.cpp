/*
 * Estimates the rest of a run from its average pace so far.
 */
#include "vorbel/present/time_left.h"

#include <cmath>

namespace vorbel::present {

std::optional<std::chrono::milliseconds> TimeLeft(std::chrono::milliseconds elapsed,
                                                  std::uint64_t done, std::uint64_t total) {
  if (elapsed < kTimeLeftAfter || done == 0 || done >= total) return std::nullopt;
  // 6000 ms for 200 of 500 bytes gives 6000 * 300 / 200 = 9000 ms.
  const double left = static_cast<double>(elapsed.count()) * static_cast<double>(total - done) /
                      static_cast<double>(done);
  return std::chrono::milliseconds(std::llround(left));
}

}  // namespace vorbel::present
