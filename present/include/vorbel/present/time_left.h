// When a front end shows the time a run has left, and how long that is.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vorbel::present {

// The time left is shown once the main pass has run this long: earlier
// figures swing too much to be worth reading.
inline constexpr std::chrono::seconds kTimeLeftAfter{3};

// The time left at the pace so far, `elapsed` having taken `done` of `total`
// bytes; none before kTimeLeftAfter, before anything is done, or when
// nothing is left to tell.
std::optional<std::chrono::milliseconds> TimeLeft(std::chrono::milliseconds elapsed,
                                                  std::uint64_t done, std::uint64_t total);

}  // namespace vorbel::present
