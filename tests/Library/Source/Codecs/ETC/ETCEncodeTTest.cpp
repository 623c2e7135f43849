// Tests of the T mode encoders: paint colours, packing, and the error searches with their tie
// rules (the encoders' round trips are in ETCEncodeTHCommonTest.cpp with the H mode's).
#include <gtest/gtest.h>

#include <cstring>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

using namespace qeltexture;
using etcenctest::Block;
using etcenctest::decodeT;
using etcenctest::setPixel;
using etcenctest::tBlock;

TEST(ETCEncodeT, PaintColoursAndPacking)
{
    const uint8_t colours[2][3] = {{10, 20, 30}, {250, 5, 128}};
    uint8_t paint[4][3];
    calculatePaintColors59T(7, 1, colours, paint);
    const uint8_t expected[4][3] = {{10, 20, 30}, {255, 69, 192}, {250, 5, 128}, {186, 0, 64}};
    EXPECT_EQ(std::memcmp(paint, expected, sizeof(paint)), 0);

    const uint8_t pair[2][3] = {{1, 2, 3}, {4, 5, 6}};
    unsigned int c1 = 0, c2 = 0;
    packBlock59T(pair, 5, 0xC0000000u, c1, c2);
    EXPECT_EQ(c1, (1u << 23) + (2u << 19) + (3u << 15) + (4u << 11) + (5u << 7) + (6u << 3) + 5u);
    EXPECT_EQ(c2, 0x00010001u); // pixel (0, 0) = 3 in the ETC index layout

    uint8_t copy[2][3];
    copyColors(pair, copy);
    EXPECT_EQ(std::memcmp(copy, pair, sizeof(copy)), 0);
}

TEST(ETCEncodeT, SearchFindsAnExactPairWithItsDistance)
{
    const Block blk = tBlock();
    // Colour 0 = A, colour 1 = B: exact at distance index 3 only.
    const uint8_t pair[2][3] = {{2, 13, 1}, {8, 4, 12}};
    uint8_t d = 99;
    unsigned int idx = 0;
    EXPECT_EQ(calculateError59TnoSwap(blk.px, 4, 0, 0, pair, d, idx), 0.0);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(idx >> 30, 0u); // pixel (0, 0) is A: paint 0
    EXPECT_EQ((idx >> 28) & 3u, 1u); // pixel (1, 0) is B + d: paint 1
    EXPECT_EQ((idx >> 26) & 3u, 3u); // pixel (2, 0) is B - d: paint 3
    EXPECT_EQ((idx >> 24) & 3u, 2u); // pixel (3, 0) is B: paint 2
    EXPECT_EQ(calculateError59TnoSwapPerceptual1000(blk.px, 4, 0, 0, pair, d, idx), 0u);
    EXPECT_EQ(d, 3);

    // Given in the other order, only the exchanged order is exact: the pair is left exchanged.
    uint8_t given[2][3] = {{8, 4, 12}, {2, 13, 1}};
    EXPECT_GT(calculateError59TnoSwap(blk.px, 4, 0, 0, given, d, idx), 0.0);
    EXPECT_EQ(calculateError59T(blk.px, 4, 0, 0, given, d, idx), 0.0);
    EXPECT_EQ(std::memcmp(given, pair, sizeof(given)), 0);
    uint8_t givenP[2][3] = {{8, 4, 12}, {2, 13, 1}};
    EXPECT_EQ(calculateError59Tperceptual1000(blk.px, 4, 0, 0, givenP, d, idx), 0u);
    EXPECT_EQ(std::memcmp(givenP, pair, sizeof(givenP)), 0);

    unsigned int c1 = 0, c2 = 0;
    packBlock59T(pair, d, idx, c1, c2);
    EXPECT_EQ(etcenctest::blockError(blk.px, decodeT(c1, c2).px), 0u);
}

TEST(ETCEncodeT, TiesKeepTheGivenOrderTheLowerDistanceAndTheLowerPaint)
{
    // Two colours only (A and B exactly): both orders and every distance give 0.
    Block blk = etcenctest::flatBlock(136, 68, 204);
    setPixel(blk, 0, 34, 221, 17);
    uint8_t pair[2][3] = {{8, 4, 12}, {2, 13, 1}};
    const uint8_t before[2][3] = {{8, 4, 12}, {2, 13, 1}};
    uint8_t d = 99;
    unsigned int idx = 0;
    EXPECT_EQ(calculateError59T(blk.px, 4, 0, 0, pair, d, idx), 0.0);
    EXPECT_EQ(std::memcmp(pair, before, sizeof(pair)), 0);
    EXPECT_EQ(d, 0);
    // Pixel (0, 0) is A (paint 2), the others B (paint 0).
    EXPECT_EQ(idx, 0x80000000u);

    // Two equal colours: paint 0 and paint 2 coincide, the lower number is taken everywhere.
    Block flat = etcenctest::flatBlock(136, 68, 204);
    uint8_t same[2][3] = {{8, 4, 12}, {8, 4, 12}};
    EXPECT_EQ(calculateError59T(flat.px, 4, 0, 0, same, d, idx), 0.0);
    EXPECT_EQ(idx, 0u);
    EXPECT_EQ(d, 0);
}

TEST(ETCEncodeT, SearchesMatchThePlainSearchOnRandomBlocks)
{
    etctest::TestRng rng{0xC0FFEE1234ull};
    for (int n = 0; n < 400; ++n) {
        const Block blk = etcenctest::randomBlockOfKind(rng, n);
        uint8_t colors[2][3];
        etcenctest::randomColourPair(rng, n, colors);
        for (int perceptual = 0; perceptual < 2; ++perceptual) {
            // The given order alone.
            uint8_t d = 99, ed = 99;
            unsigned int idx = 0xABCD, eidx = 0xABCD;
            const double expected =
                etcenctest::plainPaintSearch(blk, nullptr, etcenctest::tPaints(colors), perceptual != 0, ed, eidx);
            const double got =
                perceptual ? calculateError59TnoSwapPerceptual1000(blk.px, 4, 0, 0, colors, d, idx)
                           : calculateError59TnoSwap(blk.px, 4, 0, 0, colors, d, idx);
            ASSERT_EQ(got, expected) << "block " << n;
            ASSERT_EQ(d, ed) << "block " << n;
            ASSERT_EQ(idx, eidx) << "block " << n;
            // Both orders: the exchanged one only when strictly better, the pair left in the
            // order of the result.
            uint8_t swapped[2][3];
            for (int i = 0; i < 6; ++i) swapped[i / 3][i % 3] = colors[1 - i / 3][i % 3];
            uint8_t sd = 99;
            unsigned int sidx = 0;
            const double other =
                etcenctest::plainPaintSearch(blk, nullptr, etcenctest::tPaints(swapped), perceptual != 0, sd, sidx);
            uint8_t pair[2][3];
            std::memcpy(pair, colors, sizeof pair);
            const double both =
                perceptual ? calculateError59Tperceptual1000(blk.px, 4, 0, 0, pair, d, idx)
                           : calculateError59T(blk.px, 4, 0, 0, pair, d, idx);
            const bool exchanged = other < expected;
            ASSERT_EQ(both, exchanged ? other : expected) << "block " << n;
            ASSERT_EQ(d, exchanged ? sd : ed) << "block " << n;
            ASSERT_EQ(idx, exchanged ? sidx : eidx) << "block " << n;
            ASSERT_EQ(0, std::memcmp(pair, exchanged ? swapped : colors, sizeof pair))
                << "block " << n;
        }
    }
}
