// The comparison metrics: the worked example, incomparable pairs, channel types, peaks and the
// accuracy of the sums on large surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Compare/CompareMetrics.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/TestSupport.h"

using namespace qeltexture;

namespace {

/// @brief A texture of a standard layout with the given texel channels (count = 4 x texels).
template <typename T>
CQELTexture makeTexture(uint32_t width, uint32_t height, const std::vector<T>& channels, PixelType type,
                        EQELTVariableType channelType, uint32_t levels = 1, uint32_t members = 1, uint32_t faces = 1)
{
    // The header takes height before width, the reverse of this helper's own parameters. A mix-up
    // would go unseen with square textures and show only with shapes such as 2 x 1.
    return brindletest::makeTexture(
        CQELTextureHeader(type.PixelTypeID, height, width, 1, levels, members, faces, eQELTCSpacelRGB, channelType),
        channels);
}

/// @brief An RGBA8 texture of the given bytes.
CQELTexture rgba8(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes, uint32_t levels = 1)
{
    return makeTexture(width, height, bytes, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm, levels);
}

/// @brief The five values printed as the tool prints them, three decimals.
std::string show(const MetricValues& v)
{
    // Rounding to three decimals lets the tests compare a whole result as text without a
    // tolerance, so smaller errors go unseen.
    char text[200];
    std::snprintf(text, sizeof(text), "%.3f %.3f %.3f %.3f %.3f", v.red, v.green, v.blue, v.alpha, v.all);
    return text;
}

// PSNR also gives this for identical textures, so for that metric it does not prove that the pair
// was refused.
const std::string kNotComparable = "-1.000 -1.000 -1.000 -1.000 -1.000";

TEST(CompareMetricsTest, WorkedExample)
{
    // The signed differences, first minus second, are 255 and 0 in red, 10 and -20 in green, and 0
    // in blue and alpha. The expected values below follow from these.
    const CQELTexture first = rgba8(2, 1, {255, 10, 0, 255, 0, 0, 0, 255});
    const CQELTexture second = rgba8(2, 1, {0, 0, 0, 255, 0, 20, 0, 255});
    // The sign is dropped, so green gives 20 from -20. The last value is the largest of the four
    // channels.
    EXPECT_EQ("255.000 20.000 0.000 0.000 255.000", show(GetMaxDifference(first, second, 0, 0, 0)));
    // Green is (10 + 20) / 2 = 15. The last value is the channel average, (127.5 + 15 + 0 + 0) / 4
    // = 35.625.
    EXPECT_EQ("127.500 15.000 0.000 0.000 35.625", show(GetMeanErrorValue(first, second, 0, 0, 0)));
    // Green is sqrt((100 + 400) / 2) = 15.811. The last value is no average here but the root of
    // the channels' sum, sqrt(180.312 + 15.811) = 14.004.
    EXPECT_EQ("180.312 15.811 0.000 0.000 14.004", show(GetRMSErrorValue(first, second, 0, 0, 0)));
    // Signed differences are centred on the mean absolute one. Green has 10 - 15 = -5 and -20 - 15
    // = -35, so sqrt((25 + 1225) / 2) = 25. The last value is the channel average again.
    EXPECT_EQ("127.500 25.000 0.000 0.000 38.125", show(GetStandardDeviation(first, second, 0, 0, 0)));
    // The values are 20 log10(peak / sqrt(RMS)), using the RMS results above; red is 20 log10(255
    // / sqrt(180.312)) = 25.571. A channel without differences gives -1, as the ratio would be
    // infinite.
    EXPECT_EQ("25.571 36.141 -1.000 -1.000 36.668", show(GetPSNRValue(first, second, 0, 0, 0)));
    // Swapped, the deviation changes: it is centred on the mean of the absolute differences.
    EXPECT_EQ("285.099 18.028 0.000 0.000 75.782", show(GetStandardDeviation(second, first, 0, 0, 0)));
}

TEST(CompareMetricsTest, DeviationOfConstantDifferences)
{
    const CQELTexture five = rgba8(2, 1, {5, 0, 0, 0, 5, 0, 0, 0});
    const CQELTexture zero = rgba8(2, 1, {0, 0, 0, 0, 0, 0, 0, 0});
    // Both red differences are 5 and so is their mean absolute value, which leaves nothing after
    // centring.
    EXPECT_EQ("0.000 0.000 0.000 0.000 0.000", show(GetStandardDeviation(five, zero, 0, 0, 0)));
    // Now both differences are -5 while the centre stays at +5, so each is off by 10; the last
    // value is 10 / 4.
    EXPECT_EQ("10.000 0.000 0.000 0.000 2.500", show(GetStandardDeviation(zero, five, 0, 0, 0)));
}

TEST(CompareMetricsTest, IdenticalTexturesHaveNoPSNR)
{
    const CQELTexture a = rgba8(3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // PSNR stays out of this list because equal textures give it -1, not 0.
    for (auto metric : {GetMaxDifference, GetMeanErrorValue, GetRMSErrorValue, GetStandardDeviation})
        EXPECT_EQ("0.000 0.000 0.000 0.000 0.000", show(metric(a, a, 0, 0, 0)));
    EXPECT_EQ(kNotComparable, show(GetPSNRValue(a, a, 0, 0, 0)));
}

TEST(CompareMetricsTest, IncomparablePairsGiveMinusOne)
{
    // The texture has two levels, one member and one face. The 16 bytes cover just the four texels
    // of level 0.
    const CQELTexture base = rgba8(2, 2, std::vector<uint8_t>(16, 1), 2);
    struct Case {
        const char* what;
        CQELTexture other;
        uint32_t level, member, face;
    };
    // An entry either cannot be matched with the base or asks for a surface that is not there.
    // Member 1 and face 1 are out of range in both textures, while level 1 exists in the base
    // alone.
    const Case cases[] = {
        {"width", rgba8(1, 2, std::vector<uint8_t>(8, 1)), 0, 0, 0},
        {"height", rgba8(2, 1, std::vector<uint8_t>(8, 1)), 0, 0, 0},
        {"layout", makeTexture<uint8_t>(2, 2, {}, PixelType('r', 'g', 'b', 0, 8, 8, 8, 0), eQELTVarTypeUnsignedByteNorm),
         0, 0, 0},
        {"channel type", makeTexture<uint8_t>(2, 2, {}, QELStandard8PixelType, eQELTVarTypeSignedByteNorm), 0, 0, 0},
        {"compressed", makeTexture<uint8_t>(2, 2, {}, PixelType(eQELTPF_DXT1), eQELTVarTypeUnsignedByteNorm), 0, 0, 0},
        {"level only one has", rgba8(2, 2, std::vector<uint8_t>(16, 1), 1), 1, 0, 0},
        {"member", rgba8(2, 2, std::vector<uint8_t>(16, 1), 2), 0, 1, 0},
        {"face", rgba8(2, 2, std::vector<uint8_t>(16, 1), 2), 0, 0, 1},
        {"no data", CQELTexture(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kNotComparable, show(GetMaxDifference(base, c.other, c.level, c.member, c.face))) << c.what;
        // The base goes second here, so refusal is checked with the odd texture on either side.
        EXPECT_EQ(kNotComparable, show(GetMeanErrorValue(c.other, base, c.level, c.member, c.face))) << c.what;
        EXPECT_EQ(kNotComparable, show(GetRMSErrorValue(base, c.other, c.level, c.member, c.face))) << c.what;
        EXPECT_EQ(kNotComparable, show(GetStandardDeviation(base, c.other, c.level, c.member, c.face))) << c.what;
        EXPECT_EQ(kNotComparable, show(GetPSNRValue(base, c.other, c.level, c.member, c.face))) << c.what;
    }
    // The level both have compares (level 1 is 1 x 1).
    EXPECT_EQ("0.000 0.000 0.000 0.000 0.000", show(GetMaxDifference(base, base, 1, 0, 0)));
}

TEST(CompareMetricsTest, ChannelTypesAreComparedUnscaledWithTheirOwnPeak)
{
    const CQELTexture bytes = rgba8(1, 1, {200, 0, 0, 0});
    const CQELTexture shorts = makeTexture<uint16_t>(1, 1, {1000, 0, 0, 0}, QELStandard16PixelType,
                                                     eQELTVarTypeUnsignedShortNorm);
    // |200 - 1000| = 800 shows that raw channel values are compared. Scaled to their own ranges,
    // the byte would be the larger one.
    EXPECT_EQ("800.000 0.000 0.000 0.000 800.000", show(GetMaxDifference(bytes, shorts, 0, 0, 0)));
    // Peak 255 from the first texture: 20 log10(255 / sqrt(800)).
    EXPECT_NEAR(20.0 * std::log10(255.0 / std::sqrt(800.0)), GetPSNRValue(bytes, shorts, 0, 0, 0).red, 1e-4);
    // With the order swapped the RMS is still 800, but the peak now comes from the 16-bit texture.
    EXPECT_NEAR(20.0 * std::log10(65535.0 / std::sqrt(800.0)), GetPSNRValue(shorts, bytes, 0, 0, 0).red, 1e-3);

    // 4000000000 is above the largest signed 32-bit value, so reading the channel as signed would
    // change the result.
    const CQELTexture ints = makeTexture<uint32_t>(1, 1, {4000000000u, 0, 0, 0}, QELStandard32PixelType,
                                                   eQELTVarTypeUnsignedIntegerNorm);
    const CQELTexture intsZero = makeTexture<uint32_t>(1, 1, {0, 0, 0, 0}, QELStandard32PixelType,
                                                       eQELTVarTypeUnsignedIntegerNorm);
    const float rms = GetRMSErrorValue(ints, intsZero, 0, 0, 0).red;
    EXPECT_FLOAT_EQ(4.0e9f, rms);
    // 4294967295 has no exact float and rounds to 4294967296, the peak used here. The two are too
    // close for the tolerance to tell apart.
    EXPECT_NEAR(20.0 * std::log10(4294967296.0 / std::sqrt(static_cast<double>(rms))),
                GetPSNRValue(ints, intsZero, 0, 0, 0).red, 1e-3);

    // 3.0 lies above the float peak of 1.0 and has to come through unclamped.
    const CQELTexture floats = makeTexture<float>(1, 1, {3.0f, 0.5f, 0, 0}, QELStandard32PixelType, eQELTVarTypeSignedFloat);
    const CQELTexture floatsZero = makeTexture<float>(1, 1, {0, 0, 0, 0}, QELStandard32PixelType, eQELTVarTypeSignedFloat);
    EXPECT_EQ("3.000 0.500 0.000 0.000 3.000", show(GetMaxDifference(floats, floatsZero, 0, 0, 0)));
    // Peak 1.0 for float channels.
    EXPECT_NEAR(20.0 * std::log10(1.0 / std::sqrt(0.5)), GetPSNRValue(floats, floatsZero, 0, 0, 0).green, 1e-5);
}

TEST(CompareMetricsTest, EightBitAndGenericSumsAgree)
{
    // The same values as RGBA8 and as unnormalised floats give the same metrics (but the peak).
    uint32_t state = 12345;
    std::vector<uint8_t> a(4 * 37), b(4 * 37);
    for (size_t i = 0; i < a.size(); ++i) {
        // The fixed seed makes the data the same on each run, and the unsigned arithmetic wraps by
        // definition. The top byte is taken because the low bits of such a generator repeat after
        // short periods.
        state = state * 1664525u + 1013904223u;
        a[i] = static_cast<uint8_t>(state >> 24);
        state = state * 1664525u + 1013904223u;
        b[i] = static_cast<uint8_t>(state >> 24);
    }
    // A float holds each byte value exactly, so the conversion itself adds no error.
    const std::vector<float> fa(a.begin(), a.end()), fb(b.begin(), b.end());
    const CQELTexture a8 = rgba8(37, 1, a), b8 = rgba8(37, 1, b);
    const CQELTexture af = makeTexture(37, 1, fa, QELStandard32PixelType, eQELTVarTypeSignedFloat);
    const CQELTexture bf = makeTexture(37, 1, fb, QELStandard32PixelType, eQELTVarTypeSignedFloat);
    // PSNR is left out since its peak is 255 for the bytes but 1.0 for the floats.
    for (auto metric : {GetMaxDifference, GetMeanErrorValue, GetRMSErrorValue, GetStandardDeviation}) {
        const MetricValues x = metric(a8, b8, 0, 0, 0), y = metric(af, bf, 0, 0, 0);
        EXPECT_FLOAT_EQ(x.red, y.red);
        EXPECT_FLOAT_EQ(x.green, y.green);
        EXPECT_FLOAT_EQ(x.blue, y.blue);
        EXPECT_FLOAT_EQ(x.alpha, y.alpha);
        EXPECT_FLOAT_EQ(x.all, y.all);
    }
}

TEST(CompareMetricsTest, DifferenceCountsMatchATexelByTexelCount)
{
    // The counting skips over runs of equal texel groups and over texels opaque in both surfaces:
    // surfaces of random texels, of runs (flat areas, a run at the very end), of opaque and
    // translucent texels mixed, and of lengths that leave a partial group.
    struct Case {
        const char* name;
        uint32_t texels;
        // It is also the divisor in t % runLength, so it must not be 0.
        int runLength; ///< texels per run of equal texels (1: none)
        bool opaque;   ///< every alpha 255 in both surfaces
    };
    // 998 = 41 x 24 + 14 ends in a shortened run, 4000 ends exactly on a run, and 517 is one run
    // over the whole surface.
    const Case cases[] = {{"random", 1001, 1, false}, {"random opaque", 1003, 1, true}, {"runs", 998, 24, false},
                          {"runs opaque", 4000, 40, true}, {"one long run", 517, 517, true}, {"tiny", 3, 1, false}};
    uint32_t state = 777;
    // The state is captured by reference, so each case carries on the sequence and its data
    // depends on the cases before it.
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> a(4 * size_t(c.texels)), b(a.size());
        for (uint32_t t = 0; t < c.texels; ++t) {
            for (int ch = 0; ch < 4; ++ch) {
                // Texel 0 starts a run for any length, so t - 1 is never taken at t = 0, where it
                // would wrap.
                a[4 * t + ch] = (t % c.runLength == 0) ? next() : a[4 * (t - 1) + ch];
                b[4 * t + ch] = (t % c.runLength == 0) ? next() : b[4 * (t - 1) + ch];
            }
            // A forced alpha is copied on by the rest of its run. With runs of 24, texels 24 to 27
            // keep their random alpha, 28 is forced (28 % 7 = 0), and 29 to 47 inherit 255.
            if (c.opaque || (t % 7 < 3)) a[4 * t + 3] = b[4 * t + 3] = 255; // mixed: some texels opaque
        }
        // Being static, the array still holds the previous case's counts at the call, so the check
        // passes only if CountDifferences8 replaces them instead of adding to them.
        static uint64_t counts[4][kDifferenceBins];
        CountDifferences8(a.data(), b.data(), c.texels, counts);
        // The bin is a - b + 255, computed as int: -255 goes to bin 0, no difference to bin 255
        // and +255 to bin 510.
        uint64_t expected[4][kDifferenceBins] = {};
        for (uint32_t t = 0; t < c.texels; ++t)
            for (int ch = 0; ch < 4; ++ch) ++expected[ch][a[4 * t + ch] - b[4 * t + ch] + 255];
        for (int ch = 0; ch < 4; ++ch)
            for (int d = 0; d < kDifferenceBins; ++d)
                ASSERT_EQ(counts[ch][d], expected[ch][d]) << c.name << " channel " << ch << " difference " << d - 255;
    }
}

TEST(CompareMetricsTest, LargeSurfacesKeepTheirAccuracy)
{
    // Single-precision running sums would print a mean of 255.996 here.
    const uint32_t side = 4096;
    // No channel values are given; the expected results need the unwritten channels to read as
    // zero.
    CQELTexture red = rgba8(side, side, {});
    CQELTexture black = rgba8(side, side, {});
    uint8_t* data = red.getDataPtr();
    // The red sum reaches 255 x 2^24. From 2^31 on, floats lie 256 apart, so a float sum would
    // grow by 256 for each 255 added.
    for (uint64_t i = 0; i < uint64_t(side) * side; ++i)
        data[4 * i] = 255;
    EXPECT_EQ("255.000 0.000 0.000 0.000 63.750", show(GetMeanErrorValue(red, black, 0, 0, 0)));
    // Seven characters cover the red value alone.
    EXPECT_EQ("255.000", show(GetRMSErrorValue(red, black, 0, 0, 0)).substr(0, 7));

    // The generic path (16-bit) too.
    const uint32_t side16 = 2048;
    CQELTexture high = makeTexture<uint16_t>(side16, side16, {}, QELStandard16PixelType, eQELTVarTypeUnsignedShortNorm);
    CQELTexture low = makeTexture<uint16_t>(side16, side16, {}, QELStandard16PixelType, eQELTVarTypeUnsignedShortNorm);
    uint16_t* h = reinterpret_cast<uint16_t*>(high.getDataPtr());
    for (uint64_t i = 0; i < uint64_t(side16) * side16; ++i)
        h[4 * i + 1] = 65535;
    EXPECT_EQ("0.000 65535.000 0.000 0.000 16383.750", show(GetMeanErrorValue(high, low, 0, 0, 0)));
    // Each green difference equals the mean of 65535, so the deviation is 0. Swapped, each is
    // -65535 - 65535 = -131070.
    EXPECT_EQ("0.000 0.000 0.000 0.000 0.000", show(GetStandardDeviation(high, low, 0, 0, 0)));
    EXPECT_EQ("0.000 131070.000 0.000 0.000 32767.500", show(GetStandardDeviation(low, high, 0, 0, 0)));
}

TEST(CompareMetricsTest, StatisticsServeEveryMetric)
{
    const CQELTexture first = rgba8(2, 1, {255, 10, 0, 255, 0, 0, 0, 255});
    const CQELTexture second = rgba8(2, 1, {0, 0, 0, 255, 0, 20, 0, 255});
    // The last argument asks for the deviation pass, which the deviation check below relies on.
    const SurfaceDifferenceStatistics s = ComputeDifferenceStatistics(first, second, 0, 0, 0, true);
    ASSERT_TRUE(s.comparable);
    EXPECT_EQ(2u, s.texelCount);
    EXPECT_EQ(255.0f, s.peak);
    EXPECT_EQ(show(GetPSNRValue(first, second, 0, 0, 0)), show(PSNRFromStatistics(s)));
    EXPECT_EQ(show(GetStandardDeviation(first, second, 0, 0, 0)), show(StandardDeviationFromStatistics(s)));
    // Without the deviation pass the deviation is not available.
    const SurfaceDifferenceStatistics noDeviation =
        ComputeDifferenceStatistics(makeTexture<float>(1, 1, {1, 0, 0, 0}, QELStandard32PixelType, eQELTVarTypeSignedFloat),
                                    makeTexture<float>(1, 1, {0, 0, 0, 0}, QELStandard32PixelType, eQELTVarTypeSignedFloat),
                                    0, 0, 0, false);
    // The two textures were temporaries and are gone by now, so the statistics have to stand on
    // their own.
    EXPECT_EQ(kNotComparable, show(StandardDeviationFromStatistics(noDeviation)));
    EXPECT_EQ("1.000 0.000 0.000 0.000 1.000", show(MaxDifferenceFromStatistics(noDeviation)));
}

} // namespace
