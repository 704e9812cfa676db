// How many sources the batch converts at once by default.
#ifndef DURVEK_PLATFORM_BATCH_PROCESSORS_H
#define DURVEK_PLATFORM_BATCH_PROCESSORS_H

namespace durvek::host {

// The number of processors this process may run on, at least 1.
unsigned ProcessorCount();

}  // namespace durvek::host

#endif
