#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using qeltexture::QELTCColour;

namespace {

/// @brief A colour as an array for comparisons.
std::array<int, 4> Channels(const QELTCColour& c) { return {c.red, c.green, c.blue, c.alpha}; }

} // namespace

TEST(QELTCBlockFormatTest, ColourWordsWidenToFiveBitColourAndFourBitAlpha)
{
    struct Case {
        const char* name;
        uint32_t colour;
        bool v2;
        std::array<int, 4> a, b;
    };
    const Case cases[] = {
        {"v1 opaque A and B", 0xFFFFFFFEu, false, {31, 31, 31, 15}, {31, 31, 31, 15}},
        // Translucent A: alpha 5 -> 10, red 10 -> 21, green 5 -> 10, 3-bit blue 5 -> 22.
        // Translucent B: alpha 5 -> 10 (v1), red 10 -> 21, green 5 -> 10, blue 10 -> 21.
        {"v1 translucent A and B", 0x5A5A5A5Au, false, {21, 10, 22, 10}, {21, 10, 21, 10}},
        {"v1 opaque A, translucent B", 0x5A5ADA5Au, false, {22, 18, 27, 15}, {21, 10, 21, 10}},
        // Version 2: bit 31 makes both opaque; bit 15 is the hard flag, not A's opacity.
        {"v2 opaque", 0xDA5A5A5Au, true, {22, 18, 27, 15}, {22, 18, 26, 15}},
        {"v2 translucent, B alpha 2a + 1", 0x5A5ADA5Au, true, {21, 10, 22, 10}, {21, 10, 21, 11}},
        {"v2 translucent B alpha 7 is opaque", 0x70000000u, true, {0, 0, 0, 0}, {0, 0, 0, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Channels(qeltexture::QELTCGetColourA(c.colour, c.v2)), c.a);
        EXPECT_EQ(Channels(qeltexture::QELTCGetColourB(c.colour, c.v2)), c.b);
    }
}

TEST(QELTCBlockFormatTest, InterpolatedModulationFilterIsChosenBeforeBitsAreRewritten)
{
    struct Case {
        uint32_t in;
        int32_t mode;
        uint32_t out;
    };
    const Case cases[] = {
        {0x00000000u, 1, 0x00000000u}, {0x00000002u, 1, 0x00000003u}, // texel 0 reads 0 or 3
        {0x00100000u, 1, 0x00100000u}, // bit 20 is a value bit when bit 0 is clear
        {0x00000001u, 2, 0x00000000u}, {0x00100001u, 3, 0x00000000u},
        {0x00300003u, 3, 0x00300003u}, {0x00200001u, 2, 0x00300000u},
    };
    for (const Case& c : cases) {
        uint32_t m = c.in;
        EXPECT_EQ(qeltexture::QELTCPrepareInterpolatedModulation(m), c.mode) << std::hex << c.in;
        EXPECT_EQ(m, c.out) << std::hex << c.in;
    }
}

TEST(QELTCBlockFormatTest, BlocksAreLittleEndianWordsAndNothingIsReadPastTheEnd)
{
    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const qeltexture::QELTCWord w = qeltexture::QELTCLoadBlock(data, 2, 1);
    EXPECT_EQ(w.u32ModulationData, 0x44332211u);
    EXPECT_EQ(w.u32ColourData, 0x88776655u);
    const qeltexture::QELTCWord past = qeltexture::QELTCLoadBlock(data, 2, 2);
    EXPECT_EQ(past.u32ModulationData, 0u);
    EXPECT_EQ(past.u32ColourData, 0u);
    EXPECT_EQ(qeltexture::QELTCTwiddleIndex(4, 2, 3, 1), 7u);
    EXPECT_EQ(qeltexture::QELTCTwiddleIndex(1, 1, 0, 0), 0u);
}

TEST(QELTCBlockFormatTest, TwiddledIndexInterleavesLowBitsAndAppendsTheLongerSide)
{
    struct Case {
        uint32_t blocksX, blocksY, x, y;
        uint64_t index;
    };
    const Case cases[] = {
        {4, 2, 3, 1, 7},     // y0 -> bit 0, x0 -> bit 1, x's remaining bit 1 -> bit 2
        {8, 8, 5, 3, 39},    // y 011 and x 101 interleaved: bits 0, 1, 2, 5
        {2, 8, 1, 6, 14},    // x0 -> bit 1, y's remaining bits 11 -> bits 2, 3
        {3, 5, 2, 4, 24},    // a shorter side of 3 takes 2 bits: x1 -> bit 3, y >> 2 -> bit 4
        {1, 1, 0, 0, 0},
        {1, 16, 0, 9, 9},    // one column: the row number itself
        {0x80000001u, 0x80000001u, 0xFFFFFFFFu, 0u, 0xAAAAAAAAAAAAAAAAull}, // 32 interleaved bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(qeltexture::QELTCTwiddleIndex(c.blocksX, c.blocksY, c.x, c.y), c.index)
            << c.blocksX << "x" << c.blocksY << " (" << c.x << ", " << c.y << ")";

    // On power-of-two grids every block gets its own index inside the grid.
    for (uint32_t w = 1; w <= 32; w *= 2)
        for (uint32_t h = 1; h <= 32; h *= 2) {
            std::vector<int> seen(size_t(w) * h, 0);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint64_t i = qeltexture::QELTCTwiddleIndex(w, h, x, y);
                    ASSERT_LT(i, uint64_t(w) * h) << w << "x" << h;
                    ++seen[i];
                }
            for (int n : seen) EXPECT_EQ(n, 1) << w << "x" << h;
        }
}
