// The kernel's progress record: creation, the done fraction, reset and release.
#include "Library/Source/Codecs/QELTC/amtc/amtc_progress.h"

#include <gtest/gtest.h>

TEST(AmtcProgressTest, RecordLifecycleAndFraction)
{
    // The pointer starts non-null and invalid, so creation must overwrite it without reading or
    // releasing what it holds.
    QELTCProgressStruct* record = reinterpret_cast<QELTCProgressStruct*>(1);
    ASSERT_EQ(QELTCInitProgressStruct(&record), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(QELTCGetProgress(record), 0.0f);

    record->TotalUnits = 4;
    record->UnitsDone = 1;
    record->ExtraUnitsDone = 1;
    EXPECT_FLOAT_EQ(QELTCGetProgress(record), 0.5f);
    // Done and extra units are added before the division: (9 + 1) / 4 = 2.5, which is cut to 1.
    record->UnitsDone = 9;
    EXPECT_EQ(QELTCGetProgress(record), 1.0f);  // clamped
    // With a total of zero there is nothing to divide by, so the result is 1 or 0 depending on
    // UnitsDone. The extra unit set above does not count here.
    record->TotalUnits = 0;
    record->State = 1;
    EXPECT_EQ(QELTCGetProgress(record), 1.0f);
    record->UnitsDone = 0;
    EXPECT_EQ(QELTCGetProgress(record), 0.0f);

    ASSERT_EQ(QELTCResetProgressStruct(record, 4.0f / 3.0f), 1);
    EXPECT_EQ(record->State, 0u);
    EXPECT_EQ(record->UnitsDone, 0u);
    EXPECT_FLOAT_EQ(record->WorkScale, 4.0f / 3.0f);

    QELTCFinaliseProgressStruct(&record);
    EXPECT_EQ(record, nullptr);
    QELTCFinaliseProgressStruct(&record);  // a second release is harmless
    EXPECT_EQ(QELTCGetProgress(nullptr), 0.0f);
}
