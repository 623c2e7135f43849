// Tests of the ETC2 punch-through alpha block encoders and of the fast ETC2 selection's
// punch-through path.
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
using namespace qeltexture;

/// @brief A 4x4 RGB8 block with a smooth colour ramp plus a per-seed offset.
void rampBlock(uint8_t rgb[48], int seed)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = rgb + (y * 4 + x) * 3;
            p[0] = static_cast<uint8_t>(30 + 25 * x + 7 * seed);
            p[1] = static_cast<uint8_t>(90 + 18 * y + 3 * seed);
            p[2] = static_cast<uint8_t>(200 - 12 * x - 9 * y);
        }
}
} // namespace

TEST(ETCEncodePunchThrough, OpaqueDifferentialErrorMatchesItsDecoding)
{
    uint8_t rgb[48];
    uint8_t alpha[16];
    std::memset(alpha, 255, sizeof alpha);
    for (int seed = 0; seed < 4; ++seed) {
        rampBlock(rgb, seed);
        unsigned int w1 = 0, w2 = 0;
        const unsigned int err = compressBlockDifferentialWithAlpha(false, rgb, alpha, 4, 0, 0, w1, w2);
        EXPECT_EQ(w1 & 2u, 2u) << "opaque flag";
        uint8_t dec[48], decA[16];
        decompressBlockDifferentialWithAlpha(w1, w2, dec, decA, 4, 0, 0);
        EXPECT_EQ(static_cast<double>(err), calcBlockErrorRGBA(rgb, dec, alpha, 4, 0, 0));
        for (int i = 0; i < 16; ++i) EXPECT_EQ(decA[i], 255);
    }
}

TEST(ETCEncodePunchThrough, AllTransparentBlock)
{
    uint8_t rgb[48];
    rampBlock(rgb, 1);
    uint8_t alpha[16] = {0};
    unsigned int w1 = 0, w2 = 0;
    EXPECT_EQ(compressBlockDifferentialWithAlpha(true, rgb, alpha, 4, 0, 0, w1, w2), 0u);
    EXPECT_EQ(w2, 0xFFFF0000u) << "every pixel index 2";
    EXPECT_EQ(w1 & 0xFFu & ~0xE0u & ~0x1Cu, 0u) << "opaque flag and flip clear";
    EXPECT_EQ((w1 >> 2) & 0x3Fu, 0u) << "table 0 for both halves";

    uint8_t colours[2][3] = {{1, 2, 3}, {4, 5, 6}};
    uint8_t distance = 9;
    unsigned int indices = 0;
    EXPECT_EQ(calculateError59TAlpha(rgb, alpha, 4, 0, 0, colours, distance, indices), 0.0);
    EXPECT_EQ(distance, 0);
    EXPECT_EQ(colours[0][0], 1);
    EXPECT_EQ(colours[1][2], 6);
    EXPECT_EQ(indices, 0xAAAAAAAAu);
}

TEST(ETCEncodePunchThrough, ExactHalfColoursWithTransparentPixels)
{
    // Left half 5-bit (10, 20, 5), right half (12, 18, 7): widened exactly, within delta range.
    const int lv[3] = {10, 20, 5}, rv[3] = {12, 18, 7};
    uint8_t rgb[48];
    uint8_t alpha[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int* v = x < 2 ? lv : rv;
            for (int c = 0; c < 3; ++c) rgb[(y * 4 + x) * 3 + c] = static_cast<uint8_t>((v[c] << 3) | (v[c] >> 2));
            alpha[y * 4 + x] = ((x + y) % 3 == 0) ? 0 : 255;
        }
    unsigned int w1 = 0, w2 = 0;
    EXPECT_EQ(compressBlockDifferentialWithAlpha(true, rgb, alpha, 4, 0, 0, w1, w2), 0u);
    EXPECT_EQ(w1 & 2u, 0u);
    uint8_t dec[48], decA[16];
    decompressBlockDifferentialWithAlpha(w1, w2, dec, decA, 4, 0, 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(decA[i], alpha[i]) << i;
        if (alpha[i]) {
            EXPECT_EQ(0, std::memcmp(dec + 3 * i, rgb + 3 * i, 3)) << i;
        }
    }
}

TEST(ETCEncodePunchThrough, ErrorMeasureAndAlphaTest)
{
    uint8_t rgb[48];
    rampBlock(rgb, 0);
    uint8_t dec[48];
    std::memcpy(dec, rgb, sizeof dec);
    dec[0] = static_cast<uint8_t>(rgb[0] + 10); // pixel (0,0) red off by 10
    uint8_t alpha[16];
    std::memset(alpha, 255, sizeof alpha);
    EXPECT_EQ(calcBlockErrorRGBA(rgb, dec, alpha, 4, 0, 0), 100.0);
    alpha[0] = 128; // not above 128: ignored
    EXPECT_EQ(calcBlockErrorRGBA(rgb, dec, alpha, 4, 0, 0), 0.0);
    EXPECT_FALSE(hasAlpha(alpha, 0, 0, 4));
    alpha[7] = 127;
    EXPECT_TRUE(hasAlpha(alpha, 0, 0, 4));
}

TEST(ETCEncodePunchThrough, FastSelectionKeepsBinaryAlpha)
{
    struct Case {
        int seed;
        unsigned int transparentMask; // bit i: pixel i (row order) transparent
    };
    const Case cases[] = {{0, 0x0001u}, {1, 0x8421u}, {2, 0xFFFFu}, {3, 0x0000u}, {4, 0x00F0u}};
    for (const Case& c : cases) {
        uint8_t rgb[48];
        rampBlock(rgb, c.seed);
        uint8_t alpha[16];
        for (int i = 0; i < 16; ++i) alpha[i] = ((c.transparentMask >> i) & 1u) ? 0 : 255;
        uint8_t scratch[48];
        unsigned int w1 = 0, w2 = 0;
        compressBlockETC2Fast(rgb, alpha, scratch, 4, 4, 0, 0, w1, w2, eQELTPF_ETC2_RGB_A1);
        if (c.transparentMask != 0) {
            EXPECT_EQ(w1 & 2u, 0u) << "seed " << c.seed;
        }
        uint8_t dec[48], decA[16];
        decompressBlockETC21BitAlpha(w1, w2, dec, decA, 4, 0, 0);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(decA[i], alpha[i]) << "seed " << c.seed << " px " << i;
        if (c.transparentMask == 0) {
            double err = 0;
            for (int i = 0; i < 48; ++i) err += (dec[i] - rgb[i]) * (dec[i] - rgb[i]);
            EXPECT_LT(err, 16 * 3 * 64.0);
        }
    }
}

TEST(ETCEncodePunchThrough, FastSelectionNotWorseThanETC1)
{
    etctest::TestRng rng{12345};
    for (int n = 0; n < 6; ++n) {
        uint8_t rgb[48];
        for (int i = 0; i < 48; ++i) rgb[i] = static_cast<uint8_t>(rng.next() & (n < 3 ? 0x3F : 0xFF));
        uint8_t scratch[48];
        unsigned int e1 = 0, e2 = 0;
        const double etc1 = compressBlockDiffFlipFast(rgb, scratch, 4, 0, 0, e1, e2);
        unsigned int w1 = 0, w2 = 0;
        compressBlockETC2Fast(rgb, nullptr, scratch, 4, 4, 0, 0, w1, w2, eQELTPF_ETC2_RGB);
        decompressBlockETC2(w1, w2, scratch, 4, 0, 0);
        EXPECT_LE(calcBlockErrorRGB(rgb, scratch, 4, 0, 0), etc1) << n;
        // The perceptual selection writes a block that decodes through the mode test too.
        compressBlockETC2FastPerceptual(rgb, scratch, 4, 0, 0, w1, w2);
        decompressBlockETC2(w1, w2, scratch, 4, 0, 0);
        EXPECT_LT(calcBlockErrorRGB(rgb, scratch, 4, 0, 0), 16 * 3 * 255.0 * 255.0);
    }
}
