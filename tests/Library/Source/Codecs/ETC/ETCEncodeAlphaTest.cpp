// Tests of the ETC2 alpha and EAC block encoders.
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
using namespace qeltexture;
}

TEST(ETCEncodeAlpha, FlatBlockAvoidsMultiplierZero)
{
    // Multiplier 0 (rows 0..15) is not allowed in a conforming block, so a flat 200 block is
    // found in row 16 (modifiers -3 -6 -9 -15 2 5 8 14). Fast: window rows 16..45, step 16 keeps
    // base 216 (201 for index 3), step 1 reaches 215 - 15 = 200 exactly. Slow: step 32 keeps 200,
    // step 4 reaches 192 + 8 = 200 (index 6).
    struct Case {
        bool slow;
        uint8_t expected[8];
    };
    const Case cases[] = {
        {false, {215, 0x10, 0x6D, 0xB6, 0xDB, 0x6D, 0xB6, 0xDB}},
        {true, {192, 0x10, 0xDB, 0x6D, 0xB6, 0xDB, 0x6D, 0xB6}},
    };
    uint8_t alpha[16];
    std::memset(alpha, 200, sizeof alpha);
    for (const Case& c : cases) {
        uint8_t out[8];
        std::memset(out, 0xAB, sizeof out);
        if (c.slow)
            compressBlockAlphaSlow(alpha, 0, 0, 4, out, alphaTable);
        else
            compressBlockAlphaFast(alpha, 0, 0, 4, out, alphaTable);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], c.expected[i]) << "slow " << c.slow << " byte " << i;
    }
}

TEST(ETCEncodeAlpha, RepresentableBlocksDecodeExactly)
{
    // Blocks built from one base and one row: every pixel is a value the block can hold.
    struct Case {
        int base;
        int row;
    };
    const Case cases[] = {{128, 0x1F}, {60, 0x3A}, {200, 0x22}, {100, 0x10}};
    for (const Case& c : cases) {
        uint8_t alpha[16];
        for (int i = 0; i < 16; ++i) {
            int v = c.base + alphaTable[c.row][(i * 5) % 8];
            alpha[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        for (int slow = 0; slow < 2; ++slow) {
            uint8_t out[8];
            if (slow)
                compressBlockAlphaSlow(alpha, 0, 0, 4, out, alphaTable);
            else
                compressBlockAlphaFast(alpha, 0, 0, 4, out, alphaTable);
            uint8_t dec[16];
            decompressBlockAlpha(out, dec, 4, 0, 0, alphaTable);
            if (slow) {
                // The slow encoder tries every row, so an exact fit is always found.
                EXPECT_EQ(0, std::memcmp(dec, alpha, 16)) << "base " << c.base;
            } else {
                int err = 0;
                for (int i = 0; i < 16; ++i) err += (dec[i] - alpha[i]) * (dec[i] - alpha[i]);
                EXPECT_LT(err, 16 * 64) << "base " << c.base;
            }
        }
    }
}

TEST(ETCEncodeAlpha, HalfTransparentBlockStaysClose)
{
    uint8_t alpha[16];
    for (int i = 0; i < 16; ++i) alpha[i] = (i % 4) < 2 ? 0 : 255;
    uint8_t out[8];
    compressBlockAlphaFast(alpha, 0, 0, 4, out, alphaTable);
    // The fast encoder searches rows 185..214 for this block.
    EXPECT_GE(out[1], 185);
    EXPECT_LE(out[1], 214);
    uint8_t dec[16];
    decompressBlockAlpha(out, dec, 4, 0, 0, alphaTable);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(dec[i], alpha[i], 12) << i;
}

TEST(ETCEncodeAlpha, EACRepresentableBlocksDecodeExactly)
{
    struct Case {
        bool isSigned;
        int base; // base index
        int table;
        int mul;
    };
    const Case cases[] = {{false, 128, 3, 2}, {false, 10, 0, 15}, {true, 128, 5, 1},
                          {true, 40, 13, 7}};
    for (const Case& c : cases) {
        uint16_t samples[16];
        for (int i = 0; i < 16; ++i)
            samples[i] = static_cast<uint16_t>(get16bits11bits(c.base, c.table, c.mul, (i * 3) % 8, c.isSigned));
        uint8_t out[8];
        compressBlockAlpha16(samples, 1, 0, 0, 4, out, c.isSigned,
                             c.isSigned ? valueTableSigned : valueTableUnsigned);
        uint16_t dec[16];
        decompressBlockAlpha16bit(out, dec, 4, 0, 0, c.isSigned);
        EXPECT_EQ(0, std::memcmp(dec, samples, sizeof dec)) << "base " << c.base;
    }
}

TEST(ETCEncodeAlpha, EACExtremesAndSignedBase)
{
    uint16_t samples[16];
    for (int i = 0; i < 16; ++i) samples[i] = (i & 1) ? 65535 : 0;
    uint8_t out[8];
    compressBlockAlpha16(samples, 1, 0, 0, 4, out, false, valueTableUnsigned);
    uint16_t dec[16];
    decompressBlockAlpha16bit(out, dec, 4, 0, 0, false);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(dec[i], samples[i], 4000) << i;

    uint16_t zeros[16] = {0};
    compressBlockAlpha16(zeros, 1, 0, 0, 4, out, true, valueTableSigned);
    // Many triples fit zero exactly; the first in base order wins: base index 2 (byte -126)
    // with modifier 14 x multiplier 9 x 8 = 1008 cancelling the base value -1008.
    EXPECT_EQ(static_cast<int8_t>(out[0]), -126);
    EXPECT_EQ(out[1], (9 << 4) | 0);
    decompressBlockAlpha16bit(out, dec, 4, 0, 0, true);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dec[i], 0) << i;

    // The most negative block: base byte -128 is reserved, so -127 (index 1) with table 0,
    // multiplier 0 and index 2 (-1016 - 9 clamped to -1023) writes it exactly.
    uint16_t lowest[16];
    for (auto& s : lowest) s = static_cast<uint16_t>(-32767);
    compressBlockAlpha16(lowest, 1, 0, 0, 4, out, true, valueTableSigned);
    EXPECT_EQ(static_cast<int8_t>(out[0]), -127);
    EXPECT_EQ(out[1], 0);
    const uint8_t indices2[6] = {0x49, 0x24, 0x92, 0x49, 0x24, 0x92};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[2 + i], indices2[i]) << i;
}

TEST(ETCEncodeAlpha, EACStrideTwoReadsOneChannel)
{
    // Interleaved red/green samples; the green call starts one sample later.
    uint16_t rg[32];
    for (int i = 0; i < 16; ++i) {
        rg[2 * i] = static_cast<uint16_t>(get16bits11bits(50, 2, 3, i % 8, false));
        rg[2 * i + 1] = static_cast<uint16_t>(get16bits11bits(200, 7, 9, (i + 3) % 8, false));
    }
    uint8_t red[8], green[8];
    compressBlockAlpha16(rg, 2, 0, 0, 4, red, false, valueTableUnsigned);
    compressBlockAlpha16(rg + 1, 2, 0, 0, 4, green, false, valueTableUnsigned);
    uint16_t dr[16], dg[16];
    decompressBlockAlpha16bit(red, dr, 4, 0, 0, false);
    decompressBlockAlpha16bit(green, dg, 4, 0, 0, false);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(dr[i], rg[2 * i]);
        EXPECT_EQ(dg[i], rg[2 * i + 1]);
    }
}

TEST(ETCEncodeAlpha, CalcErrorBoundAndTables)
{
    EXPECT_EQ(getPremulIndex(1, 2, 3, 4), 2048 + 256 + 24 + 4);
    EXPECT_EQ(valueTableUnsigned[getPremulIndex(128, 0, 0, 4)], 32976);
    EXPECT_EQ(static_cast<int16_t>(valueTableSigned[getPremulIndex(128, 0, 0, 0)]), -96);
    uint16_t samples[16];
    for (int i = 0; i < 16; ++i) samples[i] = 1000;
    // Far candidate: the sum reaches the bound and bound + 2^30 comes back.
    EXPECT_EQ(calcError(samples, 1, 0, 0, 4, 255, 0, 0, 10.0, valueTableUnsigned, false),
              10.0 + 1073741824.0);
}
