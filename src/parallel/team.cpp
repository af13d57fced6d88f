/*
 * Settles how many threads a request of 0 means: on Linux the cores in the process's affinity
 * mask, otherwise the hardware count, and 1 if that is unknown.
 */
#include "parallel/team.h"

#if defined(__linux__)
#  include <sched.h>
#endif

#include "orvandel_parallel.h"

namespace orvandel {

int available_cores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}

}  // namespace orvandel

// A negative request gives 0.
extern "C" int orvandel_team_size(int threads) {
  return threads < 0 ? 0 : orvandel::team_size(threads);
}
