// The kernel's thread support: starting and joining POSIX threads, counting processors and the
// fan-out of one run over its bands.
#include "Library/Source/Codecs/QELTC/amtc/amtc_threads.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace {

/// Cap on the threads of one run; 0 means no cap.
std::atomic<uint32_t> g_threadLimit{0};

/// Source path named in the join failure message.
const char* const kThreadSource = "Library/Source/Codecs/QELTC/amtc/threadsupport";

} // namespace

int LaunchThread(AMTCWorkerFunc worker, void* argument, pthread_t* handle)
{
    if (!worker || !handle) return 0;
    pthread_t made;
    if (pthread_create(&made, nullptr, worker, argument) != 0) return 0;
    *handle = made;
    return 1;
}

int WaitForThreads(pthread_t* handles, int n)
{
    int ok = 1;
    for (int i = 0; i < n; ++i) {
        const int error = pthread_join(handles[i], nullptr);
        if (error != 0) {
            // A join that fails means a broken handle; the run is reported as failed instead of
            // ending the process, and the remaining threads are still joined.
            fprintf_flush(stderr, "%s at \"%s\":%d: %s\n", "Join thread", kThreadSource, 224, std::strerror(error));
            ok = 0;
        }
    }
    return ok;
}

uint32_t DetermineNumberOfCores()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online >= 1) return online > 0x7FFFFFFFL ? 0x7FFFFFFFu : static_cast<uint32_t>(online);
    return 1;
}

uint32_t AMTCThreadCount(uint32_t blockRows)
{
    if (blockRows == 0) return 0;
    uint32_t k = uint64_t(blockRows) + 1 > 255 ? AMTC_MAX_THREADS : (blockRows + 1) / 2;
    const uint32_t cores = DetermineNumberOfCores();
    if (cores < k) k = cores;
    const uint32_t limit = g_threadLimit.load();
    if (limit != 0 && limit < k) k = limit;
    return k < 1 ? 1 : k;
}

void AMTCSetThreadLimit(uint32_t limit)
{
    g_threadLimit.store(limit);
}

int AMTCRunFanOut(AMTCWorkerFunc worker, void* context, uint32_t numThreads)
{
    if (!worker || numThreads == 0 || numThreads > AMTC_MAX_THREADS) return 0;
    AMTCThreadArg args[AMTC_MAX_THREADS];
    pthread_t handles[AMTC_MAX_THREADS];
    for (uint32_t i = 0; i < numThreads; ++i) {
        args[i].Context = context;
        args[i].Band = i;
        args[i].Failed = 0;
    }
    int ok = 1;
    // j is the first argument whose thread may still be running.
    uint32_t j = 0;
    for (uint32_t i = 0; i + 1 < numThreads;) {
        if (LaunchThread(worker, &args[i], &handles[i])) {
            ++i;
            continue;
        }
        if (i == j) {
            // No thread of this run is running: do the band here.
            worker(&args[i]);
            j = i + 1;
            ++i;
        } else {
            // Let the running threads end, then try this band again.
            if (!WaitForThreads(&handles[j], int(i - j))) ok = 0;
            j = i;
        }
    }
    worker(&args[numThreads - 1]);
    if (!WaitForThreads(&handles[j], int(numThreads - 1 - j))) ok = 0;
    for (uint32_t i = 0; i < numThreads; ++i) {
        if (args[i].Failed) ok = 0;
    }
    return ok;
}
