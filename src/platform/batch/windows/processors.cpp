/*
 * Counts the active processors across all processor groups, and never returns 0.
 */
#include "platform/batch/processors.h"

#include <windows.h>

#include <thread>

namespace durvek::host {

unsigned ProcessorCount() {
  DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (n > 0) return n;
  unsigned t = std::thread::hardware_concurrency();
  // The standard lets hardware_concurrency return 0 for unknown.
  return t > 0 ? t : 1;
}

}  // namespace durvek::host
