#pragma once
// The compressor kernel's optional progress record: a few counters guarded by a mutex.
#include <cstdint>
#include <pthread.h>

/// Progress of one compression; every field but the mutex is read and written under the mutex.
struct QELTCProgressStruct {
    uint32_t State;
    uint32_t UnitsDone;
    uint32_t ExtraUnitsDone;
    uint32_t TotalUnits;
    float WorkScale;  ///< 1.0, or 4/3 when a MIP chain is compressed
    pthread_mutex_t Mutex;
};

/// @brief Allocates a zeroed record with its mutex into *record; 0, with *record null when memory
/// ran out. 1 when there is nowhere to store the record or its mutex could not be made (*record
/// then null too).
int QELTCInitProgressStruct(QELTCProgressStruct** record);
/// @brief Fraction of the work done, 0 to 1 (0 for a null record or a failed lock).
float QELTCGetProgress(QELTCProgressStruct* record);
/// @brief Destroys the record's mutex, frees it and nulls the pointer.
void QELTCFinaliseProgressStruct(QELTCProgressStruct** record);
/// @brief Resets a record for a new compression (counters 0, work scale as given); 1, or 0 when
/// its mutex could not be taken.
int QELTCResetProgressStruct(QELTCProgressStruct* record, float workScale);
