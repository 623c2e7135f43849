// The refinement step of the optimise worker for a colour its block does not use.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <gtest/gtest.h>

TEST(AmtcRefineTest, IdleColourStep)
{
    // Y lies ahead of the step: pulled three quarters of the way to the new X.
    const float step[4] = {4.0f, 0.0f, 0.0f, 0.0f};
    float x[4];
    float y[4];
    AdjustUnderusedCandidates(PackRGBA(100, 10, 20, 255), PackRGBA(200, 30, 20, 255), step, x, y);
    const float expectX[4] = {104, 10, 20, 255};
    const float expectY[4] = {0.75f * 104 + 0.25f * 200, 0.75f * 10 + 0.25f * 30, 20, 255};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(x[k], expectX[k]);
        EXPECT_FLOAT_EQ(y[k], expectY[k]);
    }
    // Y behind the step: it takes the old X.
    AdjustUnderusedCandidates(PackRGBA(100, 10, 20, 255), PackRGBA(50, 30, 20, 255), step, x, y);
    const float oldX[4] = {100, 10, 20, 255};
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(y[k], oldX[k]);
}
