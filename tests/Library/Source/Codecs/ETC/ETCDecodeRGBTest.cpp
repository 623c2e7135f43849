// ETC1 and ETC2 RGB block decoding from hand-built blocks whose pixels follow from the format.
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qeltexture;
using namespace etctest;

namespace {

/// @brief Expected colour of one pixel of a decoded 4x4 block.
struct PixelCase {
    int x, y;
    int r, g, b;
};

/// @brief Decodes a block with decompressBlockETC2 and checks the listed pixels.
void expectPixels(uint32_t w1, uint32_t w2, const PixelCase* cases, size_t n, const char* name)
{
    uint8_t img[48];
    std::memset(img, 0xCD, sizeof img);
    decompressBlockETC2(w1, w2, img, 4, 0, 0);
    for (size_t i = 0; i < n; ++i) {
        const PixelCase& c = cases[i];
        const uint8_t* p = img + 3 * (4 * c.y + c.x);
        EXPECT_EQ(p[0], c.r) << name << " pixel " << c.x << "," << c.y;
        EXPECT_EQ(p[1], c.g) << name << " pixel " << c.x << "," << c.y;
        EXPECT_EQ(p[2], c.b) << name << " pixel " << c.x << "," << c.y;
    }
}

} // namespace

// Differential base red 28 (231) with delta -4 (24 -> 198), green 4 (33) with delta 2 (6 -> 49),
// blue 3 (24) with delta 0; half 1 (columns 0-1) table 2 (9, 29), half 2 table 5 (24, 80).
TEST(ETCDecodeRGB, DifferentialBlock)
{
    const unsigned int base[3] = {28, 4, 3};
    const int delta[3] = {-4, 2, 0};
    const uint32_t w1 = differentialWord(base, delta, 2, 5, 0);
    uint32_t w2 = 0;
    w2 = withIndex(w2, 0, 0, 1); // +29
    w2 = withIndex(w2, 1, 3, 2); // -9
    w2 = withIndex(w2, 2, 0, 3); // -80
    w2 = withIndex(w2, 3, 3, 0); // +24
    const PixelCase cases[] = {
        {0, 0, 255, 62, 53}, {1, 3, 222, 24, 15}, {0, 1, 240, 42, 33},
        {2, 0, 118, 0, 0},   {3, 3, 222, 73, 48}, {2, 2, 222, 73, 48},
    };
    expectPixels(w1, w2, cases, sizeof cases / sizeof cases[0], "differential");

    // Base (231, 8, 16) with +29 gives (255, 37, 45).
    const unsigned int base2[3] = {28, 1, 2};
    const int zero[3] = {0, 0, 0};
    const PixelCase plus29[] = {{0, 0, 255, 37, 45}, {3, 3, 255, 37, 45}};
    expectPixels(differentialWord(base2, zero, 2, 2, 1), allIndices(1), plus29, 2, "plus 29");
}

// Individual colours (14, 3, 8) -> (238, 51, 136) and (0, 15, 7) -> (0, 255, 119), flipped: half 1
// is rows 0-1 with table 7 (47, 183), half 2 rows 2-3 with table 0 (2, 8).
TEST(ETCDecodeRGB, IndividualFlippedBlock)
{
    const unsigned int c1[3] = {14, 3, 8};
    const unsigned int c2[3] = {0, 15, 7};
    const uint32_t w1 = individualWord(c1, c2, 7, 0, 1);
    uint32_t w2 = 0;
    w2 = withIndex(w2, 3, 1, 3); // -183
    w2 = withIndex(w2, 0, 0, 1); // +183
    w2 = withIndex(w2, 2, 2, 2); // -2
    w2 = withIndex(w2, 1, 3, 1); // +8
    const PixelCase cases[] = {
        {3, 1, 55, 0, 0},    {0, 0, 255, 234, 255}, {2, 2, 0, 253, 117},
        {1, 3, 8, 255, 127}, {1, 0, 255, 98, 183},  {3, 2, 2, 255, 121},
    };
    expectPixels(w1, w2, cases, sizeof cases / sizeof cases[0], "individual");

    // Colour 0 with table 7 and index 3 clamps to 0; colour 15 with index 1 clamps to 255.
    const unsigned int black[3] = {0, 0, 0};
    const unsigned int white[3] = {15, 15, 15};
    const PixelCase clamped[] = {{0, 0, 0, 0, 0}, {3, 0, 255, 255, 255}};
    uint32_t w2c = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) w2c = withIndex(w2c, x, y, x < 2 ? 3u : 1u);
    expectPixels(individualWord(black, white, 7, 7, 0), w2c, clamped, 2, "clamps");
}

// T block: colour 0 (15, 0, 8), colour 1 (4, 8, 12), distance index 5 (bits 2..1 = 10 at block
// bits 3..2, bit 0 = 1 at block bit 0): distance 32.
TEST(ETCDecodeRGB, TBlock)
{
    const uint32_t w1 = (7u << 29) | (3u << 27) | (3u << 24) | (0u << 20) | (8u << 16) |
                        (4u << 12) | (8u << 8) | (12u << 4) | (2u << 2) | 2u | 1u;
    uint32_t w2 = 0;
    w2 = withIndex(w2, 1, 0, 1);
    w2 = withIndex(w2, 2, 0, 2);
    w2 = withIndex(w2, 3, 0, 3);
    const PixelCase cases[] = {
        {0, 0, 255, 0, 136}, {1, 0, 100, 168, 236}, {2, 0, 68, 136, 204}, {3, 0, 36, 104, 172}};
    expectPixels(w1, w2, cases, 4, "T");
    ASSERT_EQ(etcModeOf(w1, false), EEtcMode::T);

    // The same block through the compact form and stuffing.
    const uint32_t compact = (0xF08u << 15) | (0x48Cu << 3) | 5u;
    uint32_t s1 = 0, s2 = 0;
    stuff59bits(compact, w2, s1, s2);
    EXPECT_EQ(s1, w1);

    // Paint colour 1 of colour 1 = 15 is 255 in every channel; distance index 7 is 64.
    const uint32_t compactWhite = (0x000u << 15) | (0xFFFu << 3) | 7u;
    stuff59bits(compactWhite, allIndices(1), s1, s2);
    const PixelCase white[] = {{2, 2, 255, 255, 255}};
    expectPixels(s1, s2, white, 1, "T white");
    const uint32_t compactGrey = (0x000u << 15) | (0x888u << 3) | 7u; // 136 +- 64
    stuff59bits(compactGrey, allIndices(3), s1, s2);
    const PixelCase grey[] = {{1, 1, 72, 72, 72}};
    expectPixels(s1, s2, grey, 1, "T distance 64");
}

// H block: colour 0 (8, 4, 2) -> (136, 68, 34), colour 1 (2, 9, 15) -> (34, 153, 255); colour 0 is
// the larger 12-bit value, so distance bit 0 is 1; stored bits 2, 1 = 1, 0: index 5, distance 32.
TEST(ETCDecodeRGB, HBlock)
{
    const uint32_t w1 = (8u << 27) | (2u << 24) | (0u << 20) | (0u << 19) | (1u << 18) |
                        (2u << 15) | (2u << 11) | (9u << 7) | (15u << 3) | (1u << 2) | 2u | 0u;
    uint32_t w2 = 0;
    w2 = withIndex(w2, 0, 1, 0);
    w2 = withIndex(w2, 1, 1, 1);
    w2 = withIndex(w2, 2, 1, 2);
    w2 = withIndex(w2, 3, 1, 3);
    const PixelCase cases[] = {
        {0, 1, 168, 100, 66}, {1, 1, 104, 36, 2}, {2, 1, 66, 185, 255}, {3, 1, 2, 121, 223}};
    expectPixels(w1, w2, cases, 4, "H");
    ASSERT_EQ(etcModeOf(w1, false), EEtcMode::H);

    const uint32_t compact = (0x842u << 14) | (0x29Fu << 2) | 2u;
    uint32_t s1 = 0, s2 = 0;
    stuff58bits(compact, w2, s1, s2);
    EXPECT_EQ(s1, w1);

    // Colour 0 (1, 2, 3) below colour 1 (4, 5, 6): distance bit 0 is 0, so stored bits 1, 1 give
    // index 6 (distance 41), not 7: paints (58, 75, 92), (0, 0, 10), (109, 126, 143), (27, 44, 61).
    const uint32_t smallerFirst = (0x123u << 14) | (0x456u << 2) | 3u;
    uint32_t w2s = 0;
    for (int x = 0; x < 4; ++x) w2s = withIndex(w2s, x, 2, static_cast<unsigned int>(x));
    stuff58bits(smallerFirst, w2s, s1, s2);
    ASSERT_EQ(etcModeOf(s1, false), EEtcMode::H);
    const PixelCase distance41[] = {
        {0, 2, 58, 75, 92}, {1, 2, 0, 0, 10}, {2, 2, 109, 126, 143}, {3, 2, 27, 44, 61}};
    expectPixels(s1, s2, distance41, 4, "H colour 0 smaller");

    // Equal colours: distance bit 0 is 1, so stored bits 0, 0 give index 1 (distance 6).
    const uint32_t equal = (0x555u << 14) | (0x555u << 2) | 0u;
    stuff58bits(equal, allIndices(0), s1, s2);
    const PixelCase plus6[] = {{0, 0, 91, 91, 91}};
    expectPixels(s1, s2, plus6, 1, "H equal colours");
}

// Planar block: O red 63, H green 127, V blue 63, all else 0.
TEST(ETCDecodeRGB, PlanarBlock)
{
    const uint32_t compact1 = (63u << 26) | 127u; // red of O; green of H in bits 6..0
    const uint32_t c2 = 63u << 7;                   // blue of V
    uint32_t w1 = 0, w2 = 0;
    stuff57bits(compact1, c2, w1, w2);
    ASSERT_EQ(etcModeOf(w1, false), EEtcMode::Planar);
    const PixelCase cases[] = {{0, 0, 255, 0, 0},    {1, 0, 191, 64, 0},  {1, 1, 128, 64, 64},
                               {2, 1, 64, 128, 64},  {3, 3, 0, 191, 191}, {0, 3, 64, 0, 191}};
    expectPixels(w1, w2, cases, sizeof cases / sizeof cases[0], "planar");

    // Pixel (0, 0) is exactly O: levels (40, 100, 20) widen to (162, 201, 81).
    const uint32_t o = (40u << 26) | (100u << 19) | (20u << 13) | (5u << 7) | 77u;
    stuff57bits(o, 0x12345680u, w1, w2);
    const PixelCase origin[] = {{0, 0, 162, 201, 81}};
    expectPixels(w1, w2, origin, 1, "planar origin");
}

// The ETC2 decoder gives the individual/differential decoder's pixels whenever the block is not a
// T, H or planar block, and the per-mode decoder's pixels on the unstuffed words otherwise.
TEST(ETCDecodeRGB, ModeDispatchMatchesPerModeDecoders)
{
    TestRng rng{0xC0FFEEu};
    for (int i = 0; i < 4000; ++i) {
        const uint32_t w1 = rng.next(), w2 = rng.next();
        uint8_t a[48], b[48];
        decompressBlockETC2(w1, w2, a, 4, 0, 0);
        uint32_t c1 = 0, c2 = 0;
        switch (etcModeOf(w1, false)) {
        case EEtcMode::T:
            unstuff59bits(w1, w2, c1, c2);
            decompressBlockTHUMB59T(c1, c2, b, 4, 0, 0);
            break;
        case EEtcMode::H:
            unstuff58bits(w1, w2, c1, c2);
            decompressBlockTHUMB58H(c1, c2, b, 4, 0, 0);
            break;
        case EEtcMode::Planar:
            unstuff57bits(w1, w2, c1, c2);
            decompressBlockPlanar57(c1, c2, b, 4, 0, 0);
            break;
        default: decompressBlockDiffFlip(w1, w2, b, 4, 0, 0); break;
        }
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << std::hex << w1 << " " << w2;
    }
}

// A block decoded into a larger image lands at its position and leaves the rest untouched.
TEST(ETCDecodeRGB, WritesAtBlockPositionInImage)
{
    uint8_t img[8 * 8 * 3];
    std::memset(img, 0xCD, sizeof img);
    const unsigned int c[3] = {1, 2, 3};
    decompressBlockETC2(individualWord(c, c, 0, 0, 0), 0, img, 8, 4, 4);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = img + 3 * (8 * y + x);
            if (x >= 4 && y >= 4) {
                EXPECT_EQ(p[0], 19);
                EXPECT_EQ(p[1], 36);
                EXPECT_EQ(p[2], 53);
            } else {
                EXPECT_EQ(p[0], 0xCD);
            }
        }
    }
}

TEST(ETCDecodeRGB, SmallHelpers)
{
    EXPECT_EQ(getbit(0x80, 7, 0), 1);
    EXPECT_EQ(getbit(0x80, 6, 0), 0);
    EXPECT_EQ(getbit(0x01, 0, 5), 0x20);
    EXPECT_EQ(clamp(-5), 0);
    EXPECT_EQ(clamp(300), 255);
    EXPECT_EQ(clamp(77), 77);
}

// A differential sum outside 0..31 never reaches the differential decoder through the mode test;
// called directly, the sum wraps to 5 bits (base 0 with delta -1 gives level 31).
TEST(ETCDecodeRGB, DiffFlipWrapsOutOfRangeSums)
{
    const unsigned int base[3] = {0, 0, 0};
    const int delta[3] = {-1, -1, -1};
    uint8_t img[48];
    decompressBlockDiffFlip(differentialWord(base, delta, 0, 0, 0), 0, img, 4, 0, 0);
    EXPECT_EQ(img[0], 2);             // colour 1 = 0, +2
    EXPECT_EQ(img[3 * 3], 255);       // pixel (3, 0): colour 2 = level 31 (255), +2 clamps
}
