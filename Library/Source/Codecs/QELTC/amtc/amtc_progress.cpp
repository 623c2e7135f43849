// The kernel's optional progress record. A failed mutex operation is reported on standard error
// and the call fails; nothing here ends the process.
#include "Library/Source/Codecs/QELTC/amtc/amtc_progress.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"

#include <cstdlib>
#include <cstring>
#include <sched.h>

namespace {

/// Source path named in the mutex failure messages.
const char* const kProgressSource = "Library/Source/Codecs/QELTC/amtc/wrapper";

/// @brief Reports a failed mutex operation; returns 0 so that callers can pass it on.
int reportMutexFailure(const char* operation, int line, int error)
{
    fprintf_flush(stderr, "%s at \"%s\":%d: %s\n", operation, kProgressSource, line, std::strerror(error));
    return 0;
}

} // namespace

int QELTCInitProgressStruct(QELTCProgressStruct** record)
{
    if (!record) return 1;
    *record = nullptr;
    // Without memory there is no record: the pointer stays null, which is what callers test (the
    // progress record is optional, so this is not a failure of the call).
    QELTCProgressStruct* made = static_cast<QELTCProgressStruct*>(std::calloc(1, sizeof(QELTCProgressStruct)));
    if (!made) return 0;
    const int error = pthread_mutex_init(&made->Mutex, nullptr);
    if (error != 0) {
        reportMutexFailure("init mutex", 1944, error);
        std::free(made);
        return 1;
    }
    *record = made;
    return 0;
}

float QELTCGetProgress(QELTCProgressStruct* record)
{
    if (!record) return 0.0f;
    int error = pthread_mutex_lock(&record->Mutex);
    if (error != 0) {
        reportMutexFailure("lock mutex", 1992, error);
        return 0.0f;
    }
    float value = 0.0f;
    if (record->TotalUnits != 0) {
        value = static_cast<float>(uint64_t(record->UnitsDone) + record->ExtraUnitsDone) /
                static_cast<float>(record->TotalUnits);
    } else if (record->State != 0) {
        value = record->UnitsDone > 0 ? 1.0f : 0.0f;
    }
    error = pthread_mutex_unlock(&record->Mutex);
    if (error != 0) reportMutexFailure("unlock mutex", 2033, error);
    sched_yield();
    if (!(value > 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

void QELTCFinaliseProgressStruct(QELTCProgressStruct** record)
{
    if (!record || !*record) return;
    const int error = pthread_mutex_destroy(&(*record)->Mutex);
    if (error != 0) reportMutexFailure("destroy mutex", 2084, error);
    std::free(*record);
    *record = nullptr;
}

int QELTCResetProgressStruct(QELTCProgressStruct* record, float workScale)
{
    if (!record) return 1;
    int error = pthread_mutex_lock(&record->Mutex);
    if (error != 0) return reportMutexFailure("lock mutex", 2182, error);
    record->State = 0;
    record->UnitsDone = 0;
    record->ExtraUnitsDone = 0;
    record->TotalUnits = 0;
    record->WorkScale = workScale;
    error = pthread_mutex_unlock(&record->Mutex);
    if (error != 0) return reportMutexFailure("unlock mutex", 2198, error);
    return 1;
}
