#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "tests/Library/Source/Codecs/QELTC/amtc/AmtcTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

using amtctest::Settings4bpp;

namespace {

/// @brief Islands of a 9 x 9 window built by a pixel function.
template <typename F>
int Islands(F pixel, uint32_t punchThrough, std::vector<uint8_t>* ids = nullptr) {
    std::vector<uint8_t> win(81 * 4);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) StoreRGBA8(&win[4 * (y * 9 + x)], pixel(x, y));
    const EncoderSettings s = Settings4bpp(0, punchThrough);
    std::vector<uint8_t> id(81), order(81);
    const int n = AnalyseGraphicsProperties(win.data(), &s, id.data(), order.data());
    // The order buffer lists every pixel once, island by island.
    std::vector<int> seen(81, 0);
    for (int i = 0; i < 81; ++i) seen[order[size_t(i)]]++;
    for (int i = 0; i < 81; ++i) EXPECT_EQ(seen[size_t(i)], 1);
    for (int i = 1; i < 81; ++i) EXPECT_LE(id[order[size_t(i - 1)]], id[order[size_t(i)]]);
    if (ids) *ids = id;
    return n;
}

} // namespace

TEST(AmtcGraphicsTest, IslandsFollowColourAndGradients)
{
    EXPECT_EQ(Islands([](int, int) { return PackRGBA(40, 80, 120, 255); }, 0), 1);
    // A ramp along the rows drifts far beyond the distance limit but stays one island.
    EXPECT_EQ(Islands([](int x, int) { return PackRGBA(uint32_t(20 * x), 0, 0, 255); }, 0), 1);
    // Left half black, right half white: two islands, split at column 4.
    std::vector<uint8_t> ids;
    EXPECT_EQ(Islands([](int x, int) { return x < 4 ? PackRGBA(0, 0, 0, 255) : PackRGBA(255, 255, 255, 255); }, 0, &ids),
              2);
    EXPECT_EQ(ids[3], 0);
    EXPECT_EQ(ids[4], 1);
    // Fully transparent pixels of unrelated colours join one island only with punch-through.
    auto noisyClear = [](int x, int y) { return PackRGBA(uint32_t((x * 97 + y * 31) % 256), uint32_t((x * y * 53) % 256), 0, 0); };
    EXPECT_EQ(Islands(noisyClear, 1), 1);
    EXPECT_GT(Islands(noisyClear, 0), 1);
    // A window larger than the largest block's is refused.
    EncoderSettings big = Settings4bpp(0, 0);
    big.BlockWidth = 16;
    std::vector<uint8_t> win(33 * 9 * 4), id(33 * 9), order(33 * 9);
    EXPECT_EQ(AnalyseGraphicsProperties(win.data(), &big, id.data(), order.data()), -1);
}

TEST(AmtcGraphicsTest, SwapRecommendationsAlignNeighbours)
{
    const uint32_t red = PackRGBA(255, 0, 0, 255);
    const uint32_t blue = PackRGBA(0, 0, 255, 255);
    // Too few blocks.
    const uint32_t one[2] = {red, blue};
    EXPECT_EQ(CreateColourSwappingRecommendations(1, 1, 1, one, nullptr), nullptr);
    EXPECT_EQ(CreateColourSwappingRecommendations(0, 5, 0, one, nullptr), nullptr);
    // Two mutually exchanged blocks: exactly one is told to swap.
    const uint32_t two[4] = {red, blue, blue, red};
    uint8_t* r = CreateColourSwappingRecommendations(2, 1, 0, two, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0] + r[2], 1);
    std::free(r);
    // A 5 x 3 grid of randomly oriented pairs (with wrap): after the recommended swaps every
    // block holds the same orientation.
    for (int wrap = 0; wrap < 2; ++wrap) {
        std::vector<uint32_t> pairs;
        uint32_t state = 7u;
        for (int b = 0; b < 15; ++b) {
            state = state * 1664525u + 1013904223u;
            const bool flip = (state >> 20) & 1u;
            pairs.push_back(flip ? blue : red);
            pairs.push_back(flip ? red : blue);
        }
        r = CreateColourSwappingRecommendations(5, 3, wrap, pairs.data(), pairs.data());
        ASSERT_NE(r, nullptr);
        int orientedRed = 0;
        for (int b = 0; b < 15; ++b) {
            const uint32_t a = r[2 * b] ? pairs[size_t(2 * b + 1)] : pairs[size_t(2 * b)];
            orientedRed += a == red;
            EXPECT_EQ(r[2 * b + 1], 0) << "a pair is never crossed with itself";
        }
        EXPECT_TRUE(orientedRed == 0 || orientedRed == 15) << orientedRed;
        std::free(r);
    }
    // Byte 1: crossed with the reference pair.
    const uint32_t ref[4] = {blue, red, blue, red};
    r = CreateColourSwappingRecommendations(2, 1, 0, two, ref);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[3], 0);
    std::free(r);
}
