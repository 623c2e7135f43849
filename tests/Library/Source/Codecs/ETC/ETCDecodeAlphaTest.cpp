// ETC2 alpha and EAC 11-bit blocks: sample values, the signed and unsigned extension to 16 bits,
// the multiplier rules and the pixel order of the indices.
#include "Library/Source/Codecs/ETC/ETCInternal.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qeltexture;

namespace {

/// @brief An 8-byte alpha/EAC block with base byte, multiplier, table and 16 indices in pixel
/// order (index k for pixel (k / 4, k % 4)).
void makeBlock(uint8_t base, int mul, int table, const int indices[16], uint8_t out[8])
{
    out[0] = base;
    out[1] = static_cast<uint8_t>((mul << 4) | table);
    uint64_t field = 0;
    for (int k = 0; k < 16; ++k) field = (field << 3) | static_cast<uint64_t>(indices[k] & 7);
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(field >> (40 - 8 * i));
}

/// @brief A block whose 16 indices are all the same.
void makeUniformBlock(uint8_t base, int mul, int table, int index, uint8_t out[8])
{
    int indices[16];
    for (int& i : indices) i = index;
    makeBlock(base, mul, table, indices, out);
}

} // namespace

TEST(ETCDecodeAlpha, EACSampleValues)
{
    struct Case {
        const char* name;
        int base, table, mul, index;
        bool isSigned;
        int sample;
    };
    const Case cases[] = {
        {"unsigned 103 t13 i3 m2 (v 668)", 103, 13, 2, 3, false, 668 * 32 + (668 >> 6)},
        {"unsigned 103 t13 i3 m0 (v 818)", 103, 13, 0, 3, false, 818 * 32 + (818 >> 6)},
        {"unsigned 128 m0 t0 i4 (v 1030)", 128, 0, 0, 4, false, 32976},
        {"unsigned 255 m15 t0 i7 (v 2047)", 255, 0, 15, 7, false, 65535},
        {"unsigned 0 m1 t0 i3 (v 0)", 0, 0, 1, 3, false, 0},
        // Signed: the base index is the signed base byte + 128.
        {"signed 60 t13 i3 m2 (v 320)", 60 + 128, 13, 2, 3, true, 320 * 32 + (320 >> 5)},
        {"signed 60 t13 i3 m0 (v 470)", 60 + 128, 13, 0, 3, true, 15054},
        {"signed byte 0 m0 t0 i0 (v -3)", 128, 0, 0, 0, true, -96},
        {"signed v 1023", 127 + 128, 0, 15, 7, true, 32767},
        {"signed v -1023", 0, 0, 15, 3, true, -32767},
        {"signed byte -128 reads as -127", 0, 13, 0, 4, true, -(1016 * 32 + (1016 >> 5))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get16bits11bits(c.base, c.table, c.mul, c.index, c.isSigned), c.sample) << c.name;
        if (c.isSigned) {
            EXPECT_EQ(get16bits11signed(c.base, c.table, c.mul, c.index), c.sample) << c.name;
        }
    }
}

TEST(ETCDecodeAlpha, EACBlockSignedAndUnsigned)
{
    uint8_t block[8];
    uint16_t out[16];
    // Signed: base byte 0, table 0, multiplier 0, every index 0 -> -96 stored in two's complement.
    makeUniformBlock(0x00, 0, 0, 0, block);
    decompressBlockAlpha16bit(block, out, 4, 0, 0, true);
    for (uint16_t s : out) EXPECT_EQ(static_cast<int16_t>(s), -96);
    // Unsigned: the same byte is base 0: 8 x 0 + 4 - 3 = 1 -> 32.
    decompressBlockAlpha16bit(block, out, 4, 0, 0, false);
    for (uint16_t s : out) EXPECT_EQ(s, 32);
    // Signed base byte -128 decodes exactly as -127.
    uint16_t ref[16];
    for (int index = 0; index < 8; ++index) {
        makeUniformBlock(0x80, 3, 5, index, block);
        decompressBlockAlpha16bit(block, out, 4, 0, 0, true);
        makeUniformBlock(0x81, 3, 5, index, block);
        decompressBlockAlpha16bit(block, ref, 4, 0, 0, true);
        EXPECT_EQ(std::memcmp(out, ref, sizeof out), 0) << index;
    }
}

TEST(ETCDecodeAlpha, ETC2AlphaValues)
{
    struct Case {
        const char* name;
        uint8_t base;
        int mul, table, index;
        int alpha;
    };
    const Case cases[] = {
        {"103 t13 i3 m2", 103, 2, 13, 3, 83},
        {"250 row 0x1F i7 clamps", 250, 1, 15, 7, 255},
        {"multiplier 0 gives the base", 77, 0, 9, 0, 77},
        {"multiplier 0 gives the base, index 7", 77, 0, 9, 7, 77},
        {"5 t0 i3 m1 clamps at 0", 5, 1, 0, 3, 0},
        {"100 t0 i7 m10", 100, 10, 0, 7, 240},
    };
    for (const Case& c : cases) {
        uint8_t block[8], out[16];
        makeUniformBlock(c.base, c.mul, c.table, c.index, block);
        decompressBlockAlpha(block, out, 4, 0, 0, alphaTable);
        for (uint8_t a : out) EXPECT_EQ(a, c.alpha) << c.name;
    }
}

// The first index (top three bits of byte 2) belongs to pixel (0, 0), the second to (0, 1): the
// indices run down the columns.
TEST(ETCDecodeAlpha, IndexPixelOrder)
{
    int indices[16];
    for (int k = 0; k < 16; ++k) indices[k] = k & 7;
    uint8_t block[8];
    makeBlock(100, 1, 0, indices, block); // table 0: -3, -6, -9, -15, 2, 5, 8, 14
    EXPECT_EQ(block[2] >> 5, 0);
    const int modifiers[8] = {-3, -6, -9, -15, 2, 5, 8, 14};
    uint8_t out[8 * 8];
    std::memset(out, 0xCD, sizeof out);
    decompressBlockAlpha(block, out, 8, 4, 2, alphaTable); // placed at (4, 2) in an 8-wide image
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t v = out[8 * y + x];
            if (x >= 4 && y >= 2 && y < 6) {
                const int k = 4 * (x - 4) + (y - 2);
                EXPECT_EQ(v, 100 + modifiers[k & 7]) << x << "," << y;
            } else {
                EXPECT_EQ(v, 0xCD);
            }
        }
    }
    uint16_t samples[16];
    decompressBlockAlpha16bit(block, samples, 4, 0, 0, false);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int k = 4 * x + y;
            const int v = 8 * 100 + 4 + modifiers[k & 7] * 8;
            EXPECT_EQ(samples[4 * y + x], v * 32 + (v >> 6)) << x << "," << y;
        }
    }
}

namespace {

// The sixteen published alpha/EAC modifier tables, indices 0..7.
const int kPublishedTables[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

} // namespace

// Every multiplier, table and index: ETC2 alpha is base + multiplier x modifier (multiplier 0
// gives the base); EAC uses the modifier once for multiplier 0 and x 8 x multiplier otherwise.
TEST(ETCDecodeAlpha, EveryMultiplierTableAndIndex)
{
    const int bases[] = {0, 1, 77, 128, 200, 255};
    for (int mul = 0; mul < 16; ++mul) {
        for (int table = 0; table < 16; ++table) {
            for (int index = 0; index < 8; ++index) {
                const int m = kPublishedTables[table][index];
                for (int b : bases) {
                    uint8_t block[8], out[16];
                    makeUniformBlock(static_cast<uint8_t>(b), mul, table, index, block);
                    decompressBlockAlpha(block, out, 4, 0, 0, alphaTable);
                    int a = b + mul * m;
                    a = a < 0 ? 0 : (a > 255 ? 255 : a);
                    ASSERT_EQ(out[5], a) << mul << " " << table << " " << index << " " << b;

                    const int em = mul == 0 ? m : m * mul * 8;
                    int v = 8 * b + 4 + em;
                    v = v < 0 ? 0 : (v > 2047 ? 2047 : v);
                    ASSERT_EQ(get16bits11bits(b, table, mul, index, false), v * 32 + (v >> 6));

                    int sv = (b == 0 ? -1016 : 8 * b - 1024) + em;
                    sv = sv < -1023 ? -1023 : (sv > 1023 ? 1023 : sv);
                    const int sa = sv < 0 ? -sv : sv;
                    const int ss = sa * 32 + (sa >> 5);
                    ASSERT_EQ(get16bits11bits(b, table, mul, index, true), sv < 0 ? -ss : ss);
                }
            }
        }
    }
}
