// How many processors the pass may spread its threads over: the affinity the
// process was started with (taskset, a container's share, start /affinity),
// not the number the machine has.
#include <thread>

#include "block_reader.h"

#ifdef _WIN32
#include <bit>

#include "vorbel/os/windows_api.h"
#elif defined(__linux__)
#include <sched.h>
#endif

namespace vorbel::detail {

unsigned UsableCores() {
#ifdef _WIN32
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
#elif defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace vorbel::detail
