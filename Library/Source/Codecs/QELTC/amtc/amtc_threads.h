#pragma once
// The kernel's worker-thread fan-out: how many threads a statistics run or optimisation phase gets
// and how its bands are spread over them. Every band is done and every started thread joined
// before a fan-out returns, so the result never depends on the number of threads.
#include <cstdint>

#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

/// @brief Threads for a run over blockRows block rows: one per two rows, at most 128, at most the
/// processors available and at most the limit set by AMTCSetThreadLimit; 0 for no block row.
uint32_t AMTCThreadCount(uint32_t blockRows);

/// @brief Caps the threads of every later run (0 removes the cap); for tests and callers that
/// share the machine.
void AMTCSetThreadLimit(uint32_t limit);

/// @brief Runs the worker on bands 0 to K - 1 of the context, band K - 1 on the calling thread and
/// the others on worker threads where they can be started (in line otherwise). Returns 1 when every
/// band ran and reported no failure and every thread was joined, else 0. K must be 1 to 128.
int AMTCRunFanOut(AMTCWorkerFunc worker, void* context, uint32_t numThreads);
