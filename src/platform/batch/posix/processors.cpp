/*
 * Counts the CPUs in the calling thread's affinity mask, falling back to the hardware count, then
 * to 1.
 */
#include "platform/batch/processors.h"

#include <sched.h>

#include <thread>

namespace durvek::host {

unsigned ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace durvek::host
