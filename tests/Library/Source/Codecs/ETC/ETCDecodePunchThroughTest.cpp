// ETC2 RGB with punch-through alpha: the opaque flag, the transparent index and the modes.
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qeltexture;
using namespace etctest;

// With the opaque flag set the block decodes as ETC2 RGB with bit 1 set, alpha 255 everywhere.
TEST(ETCDecodePunchThrough, OpaqueFlagMatchesETC2)
{
    TestRng rng{0xBEEFu};
    for (int i = 0; i < 4000; ++i) {
        const uint32_t w1 = rng.next() | 2u, w2 = rng.next();
        uint8_t rgb[48], ref[48], alpha[16];
        std::memset(alpha, 7, sizeof alpha);
        decompressBlockETC21BitAlpha(w1, w2, rgb, alpha, 4, 0, 0);
        decompressBlockETC2(w1, w2, ref, 4, 0, 0);
        ASSERT_EQ(std::memcmp(rgb, ref, sizeof rgb), 0) << std::hex << w1 << " " << w2;
        for (int k = 0; k < 16; ++k) ASSERT_EQ(alpha[k], 255);
    }
}

// The differential block with the flag clear: index 0 shows the half's base colour, index 2 is
// transparent black, indices 1 and 3 keep +b and -b.
TEST(ETCDecodePunchThrough, DifferentialWithFlagClear)
{
    const unsigned int base[3] = {28, 4, 3}; // (231, 33, 24) and, with the deltas, (198, 49, 24)
    const int delta[3] = {-4, 2, 0};
    const uint32_t w1 = differentialWord(base, delta, 2, 5, 0) & ~2u;
    uint32_t w2 = 0;
    w2 = withIndex(w2, 0, 0, 0);
    w2 = withIndex(w2, 0, 1, 1); // +29
    w2 = withIndex(w2, 0, 2, 2);
    w2 = withIndex(w2, 0, 3, 3); // -29
    w2 = withIndex(w2, 2, 0, 0);
    w2 = withIndex(w2, 2, 1, 1); // +80
    w2 = withIndex(w2, 2, 2, 2);
    w2 = withIndex(w2, 2, 3, 3); // -80
    struct Case {
        int x, y, r, g, b, a;
    };
    const Case cases[] = {{0, 0, 231, 33, 24, 255}, {0, 1, 255, 62, 53, 255}, {0, 2, 0, 0, 0, 0},
                          {0, 3, 202, 4, 0, 255},   {2, 0, 198, 49, 24, 255}, {2, 1, 255, 129, 104, 255},
                          {2, 2, 0, 0, 0, 0},       {2, 3, 118, 0, 0, 255}};
    uint8_t rgb[48], alpha[16];
    decompressBlockETC21BitAlpha(w1, w2, rgb, alpha, 4, 0, 0);
    for (const Case& c : cases) {
        const int k = 4 * c.y + c.x;
        EXPECT_EQ(rgb[3 * k], c.r) << c.x << "," << c.y;
        EXPECT_EQ(rgb[3 * k + 1], c.g) << c.x << "," << c.y;
        EXPECT_EQ(rgb[3 * k + 2], c.b) << c.x << "," << c.y;
        EXPECT_EQ(alpha[k], c.a) << c.x << "," << c.y;
    }
}

// Bit 1 clear never means individual mode: a block without overflow is differential.
TEST(ETCDecodePunchThrough, NoIndividualMode)
{
    const unsigned int base[3] = {10, 10, 10};
    const int delta[3] = {1, 1, 1};
    const uint32_t w1 = differentialWord(base, delta, 0, 0, 0) & ~2u;
    uint8_t rgb[48], alpha[16];
    decompressBlockETC21BitAlpha(w1, allIndices(1), rgb, alpha, 4, 0, 0);
    EXPECT_EQ(rgb[0], 82 + 8);        // base 10 -> 82, +b of table 0
    EXPECT_EQ(rgb[3 * 3], 90 + 8);    // colour 2 = 11 -> 90, pixel (3, 0)
    EXPECT_EQ(alpha[0], 255);
}

// T and H blocks with the flag clear and every index 2 are wholly transparent black; a planar
// block with the flag clear has no transparent pixel.
TEST(ETCDecodePunchThrough, ModesWithFlagClear)
{
    struct Case {
        const char* name;
        void (*stuff)(unsigned int, unsigned int, unsigned int&, unsigned int&);
        uint32_t compact1, compact2;
        bool transparent;
    };
    const Case cases[] = {
        {"T", stuff59bits, (0xABCu << 15) | (0x123u << 3) | 4u, allIndices(2), true},
        {"H", stuff58bitsDiffFalse, (0x456u << 14) | (0x9ABu << 2) | 1u, allIndices(2), true},
        {"planar", stuff57bits, 0x89ABCDEFu, 0x12345680u, false},
    };
    for (const Case& c : cases) {
        uint32_t w1 = 0, w2 = 0;
        c.stuff(c.compact1, c.compact2, w1, w2);
        w1 &= ~2u;
        uint8_t rgb[48], alpha[16], ref[48];
        decompressBlockETC21BitAlpha(w1, w2, rgb, alpha, 4, 0, 0);
        if (c.transparent) {
            for (int k = 0; k < 16; ++k) {
                EXPECT_EQ(alpha[k], 0) << c.name;
                EXPECT_EQ(rgb[3 * k] | rgb[3 * k + 1] | rgb[3 * k + 2], 0) << c.name;
            }
        } else {
            decompressBlockETC2(w1 | 2u, w2, ref, 4, 0, 0);
            EXPECT_EQ(std::memcmp(rgb, ref, sizeof rgb), 0) << c.name;
            for (int k = 0; k < 16; ++k) EXPECT_EQ(alpha[k], 255) << c.name;
        }
    }
}

// With the flag clear, T and H pixels of indices 0, 1 and 3 keep the opaque paint colours.
TEST(ETCDecodePunchThrough, TAndHKeepOtherPaintColours)
{
    uint32_t w2 = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) w2 = withIndex(w2, x, y, static_cast<unsigned int>((x + y) & 3));
    const uint32_t tCompact = (0x3C9u << 15) | (0x5A1u << 3) | 6u;
    const uint32_t hCompact = (0x1E2u << 14) | (0xC3Du << 2) | 3u;
    uint8_t rgb[48], alpha[16], ref[48];
    decompressBlockTHUMB59TAlpha(tCompact, w2, rgb, alpha, 4, 0, 0);
    decompressBlockTHUMB59T(tCompact, w2, ref, 4, 0, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int k = 4 * y + x;
            const bool transparent = ((x + y) & 3) == 2;
            EXPECT_EQ(alpha[k], transparent ? 0 : 255);
            if (!transparent) {
                EXPECT_EQ(std::memcmp(rgb + 3 * k, ref + 3 * k, 3), 0);
            }
        }
    }
    decompressBlockTHUMB58HAlpha(hCompact, w2, rgb, alpha, 4, 0, 0);
    decompressBlockTHUMB58H(hCompact, w2, ref, 4, 0, 0);
    for (int k = 0; k < 16; ++k) {
        const bool transparent = ((k % 4 + k / 4) & 3) == 2;
        EXPECT_EQ(alpha[k], transparent ? 0 : 255);
        if (!transparent) {
            EXPECT_EQ(std::memcmp(rgb + 3 * k, ref + 3 * k, 3), 0);
        }
    }
}
