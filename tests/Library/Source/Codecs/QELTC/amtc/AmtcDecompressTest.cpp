#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"
#include "tests/Library/Source/Codecs/QELTC/QELTCTestBlocks.h"
#include "tests/Library/Source/Codecs/QELTC/amtc/AmtcTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace qeltctest;
using amtctest::BitmapPtr;

namespace {

/// @brief The channels of a bitmap texel.
RGBA Texel(bitmap_t* b, int x, int y)
{
    RGBA c{-1, -1, -1, -1};
    bitmap_get_pixel_rgba(b, x, y, &c[0], &c[1], &c[2], &c[3]);
    return c;
}

/// @brief Decodes row-ordered version-2 style blocks with the given family and view into a bitmap.
BitmapPtr DecodeKernel(const std::vector<uint8_t>& data, int w, int h, int family, int bpp, int view, int version = 1)
{
    BitmapPtr b(new_bitmap(w, h, 1, nullptr));
    EXPECT_EQ(Decompress(data.data(), 0, version, family, bpp, w, h, 1, view, 1, b.get()), 1);
    return b;
}

} // namespace

TEST(AmtcDecompressTest, BlockAddressing)
{
    struct Case {
        uint32_t rows, columns, y, x;
        int rowOrder;
        uint32_t index;
    };
    const Case cases[] = {
        {2, 4, 1, 3, 0, 7}, // 4 x 2 grid: (y & 1) | (x & 1) << 1 | (x >> 1) << 2
        {4, 2, 2, 0, 0, 4}, {4, 2, 3, 1, 0, 7}, {2, 2, 1, 0, 0, 1}, {2, 2, 0, 1, 0, 2},
        {1, 8, 0, 5, 0, 5}, // a single row: the index is the column
        {4, 4, 3, 3, 0, 15}, {8, 8, 5, 6, 0, 57}, {3, 5, 2, 4, 1, 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwiddleUV(c.rows, c.columns, c.y, c.x, c.rowOrder), c.index)
            << c.rows << "x" << c.columns << " (" << c.x << "," << c.y << ")";

    EXPECT_EQ(ValIsPOW2(0), 0);
    EXPECT_EQ(ValIsPOW2(1), 1);
    EXPECT_EQ(ValIsPOW2(6), 0);
    EXPECT_EQ(ValIsPOW2(4096), 1);
    EXPECT_EQ(ValIsPOW2(-1), 0);
    EXPECT_EQ(ValIsPOW2(INT_MIN), 1); // 2^31 as unsigned
}

TEST(AmtcDecompressTest, HardPunchThroughTexelTakesItsLocalPaletteEntry)
{
    // 8 x 8, 2 x 2 blocks in row order: P hard red/black, Q blue, R black, S green (all punch-through).
    const std::vector<uint8_t> data =
        Blocks({{0, 0x8000FC01u}, {0, 0x8000001Fu}, {0, 0x80000001u}, {0, 0x800003E1u}});
    std::vector<uint8_t> out(8 * 8 * 4);
    ASSERT_EQ(qeltc_decompress(data.data(), out.data(), 8, 8, 1, 0), 1);
    // Texel (5, 3) lies in Q at row 1, column 3 of P's window with value 0: entry Sa.
    EXPECT_EQ(At(out, 8, 5, 3), kGreen);
    // P's own texel is decoded as standard: colour A at weight 0.
    EXPECT_EQ(At(out, 8, 2, 2), kRed);
}

TEST(AmtcDecompressTest, LocalPaletteCoversEveryTexelAndValueOfTheHardWindow)
{
    // Eight opaque colours, one per corner of the RGB cube, so every palette entry is told apart.
    enum Entry { Pa, Pb, Sa, Sb, Qa, Qb, Ra, Rb };
    const RGBA colours[8] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {255, 255, 255, 255}, {0, 0, 0, 255},
                             {0, 0, 255, 255},   {255, 255, 0, 255}, {255, 0, 255, 255},   {0, 255, 255, 255}};
    // Opaque version-2 colour word from the 0/1 channels of A and B (A's blue is 4 bits).
    const auto word = [&colours](Entry a, Entry b, bool hard, bool punch) {
        const auto bit = [&colours](Entry e, int c) { return colours[e][c] ? 1u : 0u; };
        return 0x80000000u | bit(b, 0) * 31u << 26 | bit(b, 1) * 31u << 21 | bit(b, 2) * 31u << 16 |
               (hard ? 0x8000u : 0u) | bit(a, 0) * 31u << 10 | bit(a, 1) * 31u << 5 | bit(a, 2) * 15u << 1 |
               (punch ? 1u : 0u);
    };
    // Entry by row r = (y + 2) mod 4, column c = (x + 2) mod 4 and stored value, r = c = 0 unused.
    const Entry map[4][4][4] = {
        {{Pa, Pa, Pa, Pa}, {Pa, Pb, Qa, Qb}, {Pa, Pb, Qa, Qb}, {Pa, Pb, Qa, Qb}},
        {{Pa, Pb, Ra, Rb}, {Pa, Pb, Qa, Rb}, {Pa, Pb, Qa, Qb}, {Sa, Pb, Qa, Qb}},
        {{Pa, Pb, Ra, Rb}, {Pa, Pb, Ra, Rb}, {Pa, Sb, Ra, Qb}, {Sa, Sb, Qa, Qb}},
        {{Pa, Pb, Ra, Rb}, {Pa, Sb, Ra, Rb}, {Sa, Sb, Ra, Rb}, {Sa, Sb, Ra, Qb}},
    };
    const int standardWeights[4] = {0, 3, 5, 8};
    for (bool qStandard : {false, true}) {
        for (uint32_t v = 0; v < 4; ++v) {
            SCOPED_TRACE(std::string(qStandard ? "Q standard" : "all punch-through") + ", value " +
                         std::to_string(v));
            const uint32_t modulation = v * 0x55555555u;
            const std::vector<uint8_t> data = Blocks({{modulation, word(Pa, Pb, true, true)},
                                                      {modulation, word(Qa, Qb, false, !qStandard)},
                                                      {modulation, word(Ra, Rb, false, true)},
                                                      {modulation, word(Sa, Sb, false, true)}});
            std::vector<uint8_t> out(8 * 8 * 4);
            ASSERT_EQ(qeltc_decompress(data.data(), out.data(), 8, 8, 1, 0), 1);
            const int w = standardWeights[v];
            for (int y = 2; y < 6; ++y) {
                for (int x = 2; x < 6; ++x) {
                    RGBA want;
                    if (x == 2 && y == 2) {
                        want = Blend(colours[Pa], colours[Pb], w); // P's own texel: standard weights
                    } else if (qStandard && x >= 4 && y < 4) {
                        want = Blend(colours[Qa], colours[Qb], w); // a standard block keeps its colours
                    } else {
                        want = colours[map[y - 2][x - 2][v]];
                    }
                    EXPECT_EQ(At(out, 8, uint32_t(x), uint32_t(y)), want) << x << "," << y;
                }
            }
            // Texel (0, 0) lies in the hard block, but its top-left block is S: no hard path there.
            if (v == 2) {
                EXPECT_EQ(At(out, 8, 0, 0), (RGBA{0, 0, 0, 0}));
            }
        }
    }
}

TEST(AmtcDecompressTest, TwoBitHardRegionUsesOwnColoursButAveragedWeights)
{
    // Block 0: interpolated left-right, hard, A red, B blue. Block 1: direct, all weight 8, B white.
    const std::vector<uint8_t> data = Blocks({{0x00000001u, 0x801FFC01u}, {0xFFFFFFFFu, 0xFFFF03E0u}});
    std::vector<uint8_t> out(16 * 4 * 4);
    ASSERT_EQ(qeltc_decompress(data.data(), out.data(), 16, 4, 1, 1), 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 12; ++x) {
            RGBA want;
            if (x >= 8) want = kWhite;
            else if (x == 7 && (y == 0 || y == 2)) want = Blend(kRed, kBlue, 4);
            else want = kRed;
            EXPECT_EQ(At(out, 16, x, y), want) << x << "," << y;
        }
    }
}

TEST(AmtcDecompressTest, OneAndTwoChannelFamilies)
{
    struct Case {
        const char* name;
        int family;
        uint32_t modulation, colour;
        RGBA want;
    };
    const Case cases[] = {
        {"family 1, weight 0 shows A's red", 1, 0, 0x07C00000u, {255, 0, 0, 255}},
        {"family 1, value 1 blends 3/8 of B", 1, 0x55555555u, 0xF8000000u, {95, 0, 0, 255}},
        {"family 1, weight 8 shows B's red", 1, 0xFFFFFFFFu, 0xF8000000u, {255, 0, 0, 255}},
        {"family 2, value 7 punch-through forces 255", 2, 0xFFFFFFFFu, 0x00037FFFu, {255, 255, 0, 255}},
        {"family 2, flat A", 2, 0, 0x00FC0000u, {255, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapPtr b = DecodeKernel(Blocks({{c.modulation, c.colour}}), 4, 4, c.family, 4, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) ASSERT_EQ(Texel(b.get(), x, y), c.want) << x << "," << y;
    }
}

TEST(AmtcDecompressTest, DiagnosticViews)
{
    const std::vector<uint8_t> ramp = Blocks({{0xE4E4E4E4u, 0x801F7C00u}});
    const BitmapPtr a = DecodeKernel(ramp, 4, 4, 4, 4, 1);
    const BitmapPtr b = DecodeKernel(ramp, 4, 4, 4, 4, 2);
    const BitmapPtr grey = DecodeKernel(ramp, 4, 4, 4, 4, 3);
    const BitmapPtr mode = DecodeKernel(ramp, 4, 4, 4, 4, 4);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Texel(a.get(), x, 1), kRed);
        EXPECT_EQ(Texel(b.get(), x, 1), kBlue);
    }
    EXPECT_EQ(Texel(grey.get(), 1, 0), (RGBA{95, 95, 95, 255}));
    EXPECT_EQ(Texel(mode.get(), 3, 0), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(Texel(mode.get(), 0, 0), (RGBA{0, 200, 0, 255}));
}

TEST(AmtcDecompressTest, RefusesWhatItCannotDecodeWithoutWriting)
{
    const std::vector<uint8_t> data = RandomBytes(6 * 2 * 8, 5);
    const uint32_t magenta = 0xFFFF00FFu;
    BitmapPtr b(new_bitmap(24, 8, 1, nullptr));
    // A twiddled 6 x 2 grid would address past the data; one bit per pixel has no layout.
    EXPECT_EQ(Decompress(data.data(), 0, 0, 4, 4, 24, 8, 1, 0, 0, b.get()), 0);
    EXPECT_EQ(Decompress(data.data(), 0, 1, 4, 1, 24, 8, 1, 0, 1, b.get()), 0);
    EXPECT_EQ(Decompress(data.data(), 0, 1, 3, 4, 24, 8, 1, 0, 1, b.get()), 0);
    // A bitmap of another size is left alone.
    EXPECT_EQ(Decompress(data.data(), 0, 1, 4, 4, 16, 8, 1, 0, 1, b.get()), 0);
    uint32_t word = 0;
    bitmap_get_pixel(b.get(), 23, 7, &word);
    EXPECT_EQ(word, magenta);
    // The same grid in row order decodes.
    EXPECT_EQ(Decompress(data.data(), 0, 1, 4, 4, 24, 8, 1, 0, 1, b.get()), 1);

    std::vector<uint8_t> out(24 * 8 * 4);
    EXPECT_EQ(qeltc_decompress(data.data(), out.data(), 24, 8, 0, 0), 0);
    EXPECT_EQ(qeltc_decompress(data.data(), out.data(), 0, 8, 1, 0), 0);
    EXPECT_EQ(qeltc_decompress(data.data(), out.data(), 24, 0, 1, 0), 0);
    EXPECT_EQ(qeltc_decompress(data.data(), out.data(), 0x40000000u, 0x40000000u, 1, 0), 0);
}

TEST(AmtcDecompressTest, EdgeHandlingWrapClampAndMinimumTwoBlocks)
{
    // Two blocks, red then black, one block row.
    const std::vector<uint8_t> pair = Blocks({{0, 0xFC007C00u}, {0, 0x80000000u}});
    struct Case {
        const char* name;
        int wrap;
        int reds[8];
    };
    const Case cases[] = {
        {"wrapping", 1, {127, 191, 255, 191, 127, 63, 0, 63}},
        // Clamped decode positions: the right edge repeats the last block, the left keeps Q.
        {"clamping", 0, {127, 63, 255, 191, 127, 63, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapPtr b(new_bitmap(8, 4, 1, nullptr));
        ASSERT_EQ(Decompress(pair.data(), 0, 1, 4, 4, 8, 4, c.wrap, 0, 1, b.get()), 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(Texel(b.get(), x, y)[0], c.reds[x]) << x << "," << y;
    }
    // A 4 x 4 image read as at least 2 x 2 blocks interpolates towards blocks 1 to 3.
    const std::vector<uint8_t> four =
        Blocks({{0, 0xFC007C00u}, {0, 0x80000000u}, {0, 0xFC007C00u}, {0, 0x80000000u}});
    BitmapPtr one(new_bitmap(4, 4, 1, nullptr));
    ASSERT_EQ(Decompress(four.data(), 0, 1, 4, 4, 4, 4, 1, 0, 1, one.get()), 1);
    BitmapPtr two(new_bitmap(4, 4, 1, nullptr));
    ASSERT_EQ(Decompress(four.data(), 1, 1, 4, 4, 4, 4, 1, 0, 1, two.get()), 1);
    EXPECT_EQ(Texel(one.get(), 0, 0), kRed);
    EXPECT_EQ(Texel(two.get(), 0, 0), (RGBA{127, 0, 0, 255}));
    EXPECT_EQ(Texel(two.get(), 2, 2), kRed);
}

TEST(AmtcDecompressTest, EveryModeDecodesSmallOddSizesWithinItsData)
{
    // Exactly sized block data, so that any read past it shows under the address sanitizer.
    for (int bpp : {2, 4}) {
        for (int w = 1; w <= 9; ++w) {
            for (int h = 1; h <= 9; ++h) {
                for (int minTwo : {0, 1}) {
                    const int W = bpp == 2 ? 8 : 4;
                    int bx = (w + W - 1) / W, by = (h + 3) / 4;
                    if (minTwo) {
                        bx = bx < 2 ? 2 : bx;
                        by = by < 2 ? 2 : by;
                    }
                    const std::vector<uint8_t> data = RandomBytes(size_t(bx) * by * 8, uint64_t(w * 100 + h * 10 + bpp));
                    for (int family : {4, 2, 1})
                        for (int view = 0; view <= 4; ++view)
                            for (int wrap : {0, 1}) {
                                BitmapPtr b(new_bitmap(w, h, 1, nullptr));
                                ASSERT_EQ(Decompress(data.data(), minTwo, 1, family, bpp, w, h, wrap, view, 1, b.get()), 1)
                                    << w << "x" << h << " family " << family << " view " << view;
                            }
                }
            }
        }
    }
}
