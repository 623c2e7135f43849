// Tests of the intensity-aware quantisers and the combined ETC1 encoder.
#include <gtest/gtest.h>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

using namespace qeltexture;
using etcenctest::Block;

namespace {

using Quantiser = void (*)(const float*, int*, uint8_t*);

} // namespace

TEST(ETCEncodeETC1Combined, QuantiserLevelsForKnownMeans)
{
    struct Case {
        const char* name;
        Quantiser quantise;
        float mean[3];
        int levels[3];
        uint8_t colour[3];
    };
    const Case cases[] = {
        // Grey 8.0: candidates 0 and 7 both cost 0; 3 x 64 = 192 is not above 192: all low.
        {"444 grey 8", &quantize444ColorCombined, {8, 8, 8}, {0, 0, 0}, {0, 0, 0}},
        // Grey 9.0: 3 x 81 = 243 > 192: all high.
        {"444 grey 9", &quantize444ColorCombined, {9, 9, 9}, {1, 1, 1}, {17, 17, 17}},
        {"444p grey 8", &quantize444ColorCombinedPerceptual, {8, 8, 8}, {0, 0, 0}, {0, 0, 0}},
        {"444p grey 9", &quantize444ColorCombinedPerceptual, {9, 9, 9}, {0, 0, 0}, {0, 0, 0}},
        // 5-bit grey 8.0: candidates 0 and 7 tie, all low although 8 is representable.
        {"555 grey 8", &quantize555ColorCombined, {8, 8, 8}, {0, 0, 0}, {0, 0, 0}},
        // (20, 0, 0): candidates 0 and 7 cost 18, the others more; small error, all low.
        {"444 red 20", &quantize444ColorCombined, {20, 0, 0}, {1, 0, 0}, {17, 0, 0}},
        {"555 red 20", &quantize555ColorCombined, {20, 0, 0}, {2, 0, 0}, {16, 0, 0}},
        // A channel at 255 has a zero step: the top level in every candidate.
        {"444 top", &quantize444ColorCombined, {255, 255, 255}, {15, 15, 15}, {255, 255, 255}},
        {"555 top", &quantize555ColorCombined, {255, 0, 0}, {31, 0, 0}, {255, 0, 0}},
        {"555p top", &quantize555ColorCombinedPerceptual, {255, 255, 255}, {31, 31, 31},
         {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int levels[3] = {-1, -1, -1};
        uint8_t colour[3] = {1, 1, 1};
        c.quantise(c.mean, levels, colour);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(levels[ch], c.levels[ch]);
            EXPECT_EQ(colour[ch], c.colour[ch]);
        }
    }
}

TEST(ETCEncodeETC1Combined, QuantisersEqualiseChannelErrors)
{
    // Mean (25, 30, 35) in 4 bits: lows 1, 1, 2 (17, 17, 34), errors -8, -13, -1. Raising red
    // and green (candidate 4) gives +9, +4, -1: the most equal errors of the eight.
    const float mean[3] = {25, 30, 35};
    int levels[3];
    uint8_t colour[3];
    quantize444ColorCombined(mean, levels, colour);
    EXPECT_EQ(levels[0], 2);
    EXPECT_EQ(levels[1], 2);
    EXPECT_EQ(levels[2], 2);
    // Each level is the low or the high neighbour of its mean, for all four members.
    const Quantiser all[] = {&quantize444ColorCombined, &quantize555ColorCombined,
                             &quantize444ColorCombinedPerceptual,
                             &quantize555ColorCombinedPerceptual};
    etctest::TestRng rng{99};
    for (int i = 0; i < 200; ++i) {
        const float m[3] = {static_cast<float>(rng.next() % 2041) * 0.125f,
                            static_cast<float>(rng.next() % 2041) * 0.125f,
                            static_cast<float>(rng.next() % 2041) * 0.125f};
        for (int q = 0; q < 4; ++q) {
            all[q](m, levels, colour);
            const bool five = q == 1 || q == 3;
            for (int ch = 0; ch < 3; ++ch) {
                const int low = five ? (31 * static_cast<int>(m[ch] * 8) / 2040)
                                     : static_cast<int>(m[ch] / 17.0f);
                EXPECT_GE(levels[ch], low);
                EXPECT_LE(levels[ch], std::min(low + 1, five ? 31 : 15));
                const int wide = five ? ((levels[ch] << 3) | (levels[ch] >> 2))
                                      : ((levels[ch] << 4) | levels[ch]);
                EXPECT_EQ(colour[ch], wide);
            }
        }
    }
}

TEST(ETCEncodeETC1Combined, CombinedEncoderRoundTrips)
{
    struct Case {
        const char* name;
        Block blk;
        double floor;
    };
    const uint8_t a[3] = {30, 60, 90};
    const uint8_t b[3] = {200, 70, 80};
    const Case cases[] = {{"smooth", etcenctest::smoothBlock(), 33.0},
                          {"two colours", etcenctest::twoColourBlock(a, b), 30.0},
                          {"noisy", etcenctest::noisyBlock(5), 22.0},
                          {"flat", etcenctest::flatBlock(77, 99, 140), 38.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int w1 = 0, w2 = 0;
        compressBlockDiffFlipCombined(c.blk.px, 4, 0, 0, w1, w2);
        Block out{};
        decompressBlockDiffFlip(w1, w2, out.px, 4, 0, 0);
        EXPECT_GT(etcenctest::psnr(etcenctest::blockError(c.blk.px, out.px)), c.floor);
        // Deterministic: the same block gives the same words.
        unsigned int v1 = 0, v2 = 0;
        compressBlockDiffFlipCombined(c.blk.px, 4, 0, 0, v1, v2);
        EXPECT_EQ(v1, w1);
        EXPECT_EQ(v2, w2);
    }
}

TEST(ETCEncodeETC1Combined, GreyBlockOffALevelIsExactWithIntensityModifiers)
{
    // A grey 21 block: 5-bit lows 2 (16), highs 3 (24), all low; 16 + 5 (codeword 1) is exact.
    // Rounding to the nearest level instead gives 24, from which no modifier reaches 21.
    Block blk = etcenctest::flatBlock(21, 21, 21);
    unsigned int w1 = 0, w2 = 0;
    compressBlockDiffFlipCombined(blk.px, 4, 0, 0, w1, w2);
    Block out{};
    decompressBlockDiffFlip(w1, w2, out.px, 4, 0, 0);
    EXPECT_EQ(etcenctest::blockError(blk.px, out.px), 0u);
    EXPECT_EQ(w1 & 3u, 2u);
    compressBlockDiffFlipAverage(blk.px, 4, 0, 0, w1, w2);
    decompressBlockDiffFlip(w1, w2, out.px, 4, 0, 0);
    EXPECT_GT(etcenctest::blockError(blk.px, out.px), 0u);
}
