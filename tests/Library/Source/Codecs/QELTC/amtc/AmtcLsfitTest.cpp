// Tests of the kernel's least-squares fitting of colour pairs.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

/// @brief Fills a 4 bpp central-fit record: own weight 64 and pixel weight 128 everywhere, the B
/// weight and residual of each pixel from the callbacks.
template <typename BFn, typename RFn>
void FillCentral(PackedFittingParams& rec, BFn bWeight, RFn residual)
{
    for (uint32_t p = 0; p < rec.NumPixels; ++p)
    {
        rec.OwnBlockWeights[p] = 64;
        rec.PixelWeights[p] = 128.0f;
        rec.BWeights[p] = bWeight(p);
        for (int c = 0; c < 4; ++c)
            rec.Residuals[p * 4 + c] = residual(p, c);
    }
}

} // namespace

TEST(AmtcLsfitTest, RecordKindsAndRelease)
{
    struct Case
    {
        int kind;
        bool giveBuffer;
        int expect;
        bool hasResiduals;
        bool hasPixels;
    };
    const Case cases[] = {
        {0, false, 1, true, false}, {1, false, 1, false, true}, {2, true, 1, true, false},
        {3, true, 1, false, true},  {2, false, 0, false, false}, {7, false, 0, false, false},
    };
    for (const Case& tc : cases)
    {
        std::vector<float> buffer(81 * 4, 3.5f);
        PackedFittingParams rec;
        const int ok = InitialisePackedFittingParams(81, 0, tc.kind, tc.giveBuffer ? buffer.data() : nullptr, &rec);
        EXPECT_EQ(ok, tc.expect) << "kind " << tc.kind;
        if (ok)
        {
            EXPECT_EQ(rec.NumPixels, 81u);
            EXPECT_EQ(rec.Residuals != nullptr, tc.hasResiduals);
            EXPECT_EQ(rec.Pixels != nullptr, tc.hasPixels);
            // The variable arrays are one zero-filled block, 84 floats apart (81 rounded up to 4).
            EXPECT_EQ(rec.VarWeights[17] - rec.VarWeights[0], 17 * 84);
            for (int i = 0; i < 18 * 84; ++i)
                ASSERT_EQ(rec.VarWeights[0][i], 0.0f);
        }
        else
        {
            EXPECT_EQ(rec.VarWeights[0], nullptr);
        }
        ReleasePackedFittingParams(&rec);
        ReleasePackedFittingParams(&rec); // releasing twice is harmless
        EXPECT_EQ(rec.Residuals, nullptr);
        for (float v : buffer)
            ASSERT_EQ(v, 3.5f); // a borrowed buffer is left alone
    }
}

TEST(AmtcLsfitTest, CentralFitCodes)
{
    struct Case
    {
        const char* name;
        uint32_t (*bWeight)(uint32_t);
        int expectCode;
        float expectA[4];
        float expectB[4];
    };
    // Residuals: 10, -4, 2, 0 on pixels that use A (B weight 0) and 5, 6, -7, 1 on pixels that use B.
    const Case cases[] = {
        {"no pixel uses B", [](uint32_t) -> uint32_t { return 0; }, 2, {10, -4, 2, 0}, {0, 0, 0, 0}},
        {"no pixel uses A", [](uint32_t) -> uint32_t { return 8; }, 1, {0, 0, 0, 0}, {5, 6, -7, 1}},
        {"separate pixels", [](uint32_t p) -> uint32_t { return (p % 2) ? 8u : 0u; }, 0, {10, -4, 2, 0}, {5, 6, -7, 1}},
    };
    for (const Case& tc : cases)
    {
        PackedFittingParams rec;
        ASSERT_EQ(InitialisePackedFittingParams(81, 0, 0, nullptr, &rec), 1);
        FillCentral(rec, tc.bWeight, [&](uint32_t p, int c) {
            const float useA[4] = {10, -4, 2, 0};
            const float useB[4] = {5, 6, -7, 1};
            return tc.bWeight(p) == 0 ? useA[c] : useB[c];
        });
        float out[8];
        EXPECT_EQ(FitOnlyCentralRepPairsToWeights(81, &rec, out), tc.expectCode) << tc.name;
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(out[c], tc.expectA[c], 1e-4f) << tc.name;
            EXPECT_NEAR(out[4 + c], tc.expectB[c], 1e-4f) << tc.name;
        }
        ReleasePackedFittingParams(&rec);
    }
}

TEST(AmtcLsfitTest, CollinearWeightsAreSingular)
{
    PackedFittingParams rec;
    ASSERT_EQ(InitialisePackedFittingParams(81, 0, 0, nullptr, &rec), 1);
    FillCentral(rec, [](uint32_t) -> uint32_t { return 4; }, [](uint32_t, int) { return 8.0f; });
    float out[8];
    EXPECT_EQ(FitOnlyCentralRepPairsToWeights(81, &rec, out), 3);
    ReleasePackedFittingParams(&rec);
}

TEST(AmtcLsfitTest, UpscaleWeightsAreBilinear)
{
    PackedFittingParams rec;
    ASSERT_EQ(InitialisePackedFittingParams(81, 1, 0, nullptr, &rec), 1);
    GenerateUpscaleWeightsFor3x3Reps(4, 4, &rec);
    const float* w = rec.UpscaleWeights;
    for (uint32_t p = 0; p < 81; ++p)
    {
        float sum = 0.0f;
        for (int k = 0; k < 9; ++k)
            sum += w[p * 9 + k];
        EXPECT_FLOAT_EQ(sum, 1.0f) << p;
    }
    EXPECT_EQ(w[0 * 9 + 0], 1.0f);             // window (0, 0): rep 0's centre
    EXPECT_EQ(w[(4 * 9 + 4) * 9 + 4], 1.0f);   // window (4, 4): the centre rep
    EXPECT_EQ(w[(8 * 9 + 8) * 9 + 8], 1.0f);   // last row and column: rep 8 only
    const float* mid = &w[(2 * 9 + 6) * 9];    // row 2, column 6: between reps 1, 2, 4 and 5
    EXPECT_FLOAT_EQ(mid[1], 0.25f);
    EXPECT_FLOAT_EQ(mid[2], 0.25f);
    EXPECT_FLOAT_EQ(mid[4], 0.25f);
    EXPECT_FLOAT_EQ(mid[5], 0.25f);
    ReleasePackedFittingParams(&rec);
}

TEST(AmtcLsfitTest, JointFitRecoversUniformShift)
{
    // Every pixel uses colour A of the blocks around it and misses by the same residual: each A moves
    // by that residual, and every B (no weight anywhere) stays put.
    PackedFittingParams rec;
    ASSERT_EQ(InitialisePackedFittingParams(81, 1, 0, nullptr, &rec), 1);
    GenerateUpscaleWeightsFor3x3Reps(4, 4, &rec);
    const float residual[4] = {6.0f, -3.0f, 1.5f, 0.0f};
    for (uint32_t p = 0; p < 81; ++p)
    {
        rec.BWeights[p] = 0;
        rec.PixelWeights[p] = 128.0f;
        std::memcpy(&rec.Residuals[p * 4], residual, sizeof(residual));
    }
    float out[18 * 4];
    EXPECT_EQ(Fit3x3RepPairsToWeights(81, &rec, out), 1);
    for (int k = 0; k < 9; ++k)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(out[(2 * k) * 4 + c], residual[c], 1e-2f) << "rep " << k;
            EXPECT_EQ(out[(2 * k + 1) * 4 + c], 0.0f) << "rep " << k;
        }
    ReleasePackedFittingParams(&rec);
}
