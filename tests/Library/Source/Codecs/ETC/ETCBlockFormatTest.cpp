// Compact T, H and planar forms: stuffing, unstuffing, the mode each stuffed block selects, and
// the pixel-index word conversion.
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace qeltexture;
using etctest::TestRng;

namespace {

/// @brief True when the channel's base plus delta of word 1 lies inside 0..31.
bool inRange(unsigned int w1, int channel)
{
    // With a 5-bit base and a signed 3-bit delta the sum runs from -4 to 34, so -4..-1 and 32..34
    // count as overflow, and that is what selects the T, H and planar modes.
    int s = differentialSum(w1, channel);
    return s >= 0 && s <= 31;
}

} // namespace

// Payloads of all zeros and all ones make the filler bits visible: a bit set for the zero payload
// or clear for the ones payload was put there by the stuffing. For T, bit 26 is the sign of the
// red delta: zeros give 0 - 4 = -4 and ones give 31 + 3 = 34, both outside 0..31. Bit 1 is the
// diff bit, which only the "diff false" variant leaves clear.
TEST(ETCBlockFormat, StuffingGivesTheDocumentedWords)
{
    struct Case {
        const char* name;
        void (*fn)(unsigned int, unsigned int, unsigned int&, unsigned int&);
        unsigned int c1, c2, w1, w2;
    };
    // T and H hand c2 through as word 2. Planar does not: its c2 carries only 25 payload bits, the
    // low seven being zero, so word 2 also takes bits from c1.
    const Case cases[] = {
        {"T zero", stuff59bits, 0, 0, 0x04000002u, 0},
        {"T ones", stuff59bits, 0x07FFFFFFu, 0x12345678u, 0xFBFFFFFFu, 0x12345678u},
        {"H zero", stuff58bits, 0, 0, 0x80040002u, 0},
        {"H ones", stuff58bits, 0x03FFFFFFu, 0x9ABCDEF0u, 0x7FFBFFFFu, 0x9ABCDEF0u},
        {"H ones diff false", stuff58bitsDiffFalse, 0x03FFFFFFu, 7u, 0x7FFBFFFDu, 7u},
        {"planar zero", stuff57bits, 0, 0, 0x80800402u, 0},
        {"planar ones", stuff57bits, 0xFFFFFFFFu, 0xFFFFFF80u, 0x7F7FFBFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        unsigned int w1 = 0, w2 = 0;
        c.fn(c.c1, c.c2, w1, w2);
        EXPECT_EQ(w1, c.w1) << c.name;
        EXPECT_EQ(w2, c.w2) << c.name;
    }
}

// All ones is not a word the stuffing produces, so this shows that unstuffing drops the filler
// without checking it. The masks left over give the payload sizes: 32 + 25 bits for planar, 26 +
// 32 for H and 27 + 32 for T.
TEST(ETCBlockFormat, UnstuffingAllOnes)
{
    unsigned int c1 = 0, c2 = 0;
    unstuff57bits(0xFFFFFFFFu, 0xFFFFFFFFu, c1, c2);
    EXPECT_EQ(c1, 0xFFFFFFFFu);
    EXPECT_EQ(c2, 0xFFFFFF80u);
    unstuff58bits(0xFFFFFFFFu, 0x55u, c1, c2);
    EXPECT_EQ(c1, 0x03FFFFFFu);
    EXPECT_EQ(c2, 0x55u);
    unstuff59bits(0xFFFFFFFFu, 0xAAu, c1, c2);
    EXPECT_EQ(c1, 0x07FFFFFFu);
    EXPECT_EQ(c2, 0xAAu);
}

// Every value of the fields that decide the filler bits, with the other fields random: the
// stuffed block selects its mode and unstuffs to the compact words it came from.
TEST(ETCBlockFormat, StuffUnstuffRoundTripAndModeSelection)
{
    TestRng rng{0x1234567u};
    // T: every red 0 (bits 26..23).
    for (unsigned int red0 = 0; red0 < 16; ++red0) {
        for (int trial = 0; trial < 64; ++trial) {
            // A T payload has 27 bits in c1, so bits 31..27 must be zero here or the comparison
            // with u1 would fail.
            unsigned int c1 = (rng.next() & 0x007FFFFFu) | (red0 << 23);
            unsigned int c2 = rng.next();
            unsigned int w1, w2, u1, u2;
            stuff59bits(c1, c2, w1, w2);
            unstuff59bits(w1, w2, u1, u2);
            ASSERT_EQ(u1, c1);
            ASSERT_EQ(u2, c2);
            ASSERT_EQ(etcModeOf(w1, false), EEtcMode::T) << std::hex << c1;
            ASSERT_FALSE(inRange(w1, 0));
        }
    }
    // H: every red 0 bit 3 and every (green 0 bit 0, blue 0 bits 3..1).
    for (unsigned int r3 = 0; r3 < 2; ++r3) {
        for (unsigned int gb = 0; gb < 32; ++gb) {
            for (int trial = 0; trial < 32; ++trial) {
                unsigned int c1 = rng.next() & 0x03FFFFFFu;
                c1 = (c1 & ~(1u << 25)) | (r3 << 25);
                // gb takes all 32 values and so fills bits 19..15 completely; the old bits are
                // cleared first so that the random value cannot leak in.
                c1 = (c1 & ~(0x1Fu << 15)) | (gb << 15); // green 0 bit 0 (18), blue 0 bits 3..1
                unsigned int c2 = rng.next();
                unsigned int w1, w2, u1, u2;
                stuff58bits(c1, c2, w1, w2);
                unstuff58bits(w1, w2, u1, u2);
                ASSERT_EQ(u1, c1);
                ASSERT_EQ(u2, c2);
                ASSERT_EQ(etcModeOf(w1, false), EEtcMode::H) << std::hex << c1;
                // Red is tested before green, so an H block needs a red sum in range as well as a
                // green sum out of range.
                ASSERT_TRUE(inRange(w1, 0));
                ASSERT_FALSE(inRange(w1, 1));
                stuff58bitsDiffFalse(c1, c2, w1, w2);
                ASSERT_EQ(w1 & 2u, 0u);
                // Passing true makes the mode ignore the diff bit; with false, the clear bit would
                // select individual mode.
                ASSERT_EQ(etcModeOf(w1, true), EEtcMode::H);
            }
        }
    }
    // Planar: every blue O bits 4..1, red O bit 5 and green O bit 5.
    for (unsigned int b = 0; b < 16; ++b) {
        for (unsigned int rg = 0; rg < 4; ++rg) {
            for (int trial = 0; trial < 32; ++trial) {
                unsigned int c1 = rng.next();
                c1 = (c1 & ~(0xFu << 14)) | (b << 14);
                // Bit 0 of rg goes to bit 31 and bit 1 to bit 24, so rg = 2 clears the first and
                // sets the second.
                c1 = (c1 & ~(1u << 31)) | ((rg & 1u) << 31);
                c1 = (c1 & ~(1u << 24)) | ((rg >> 1) << 24);
                // Unstuffing returns zeros in the low seven bits of c2, so they must be zero here
                // for u2 to match.
                unsigned int c2 = rng.next() & 0xFFFFFF80u;
                unsigned int w1, w2, u1, u2;
                stuff57bits(c1, c2, w1, w2);
                unstuff57bits(w1, w2, u1, u2);
                ASSERT_EQ(u1, c1);
                ASSERT_EQ(u2, c2);
                ASSERT_EQ(etcModeOf(w1, false), EEtcMode::Planar) << std::hex << c1;
                // Blue is tested last, so planar needs both red and green in range.
                ASSERT_TRUE(inRange(w1, 0));
                ASSERT_TRUE(inRange(w1, 1));
                ASSERT_FALSE(inRange(w1, 2));
            }
        }
    }
}

TEST(ETCBlockFormat, ModeBoundaries)
{
    // Word 1 in the differential layout: 5-bit bases and 3-bit deltas of red, green, blue.
    auto word = [](unsigned int r, unsigned int dr, unsigned int g, unsigned int dg, unsigned int b,
                   unsigned int db, unsigned int diff) {
        // Negative deltas arrive as large unsigned values, and the mask keeps their 3-bit two's
        // complement: -1 becomes 7. Red 0 - 1 with green and blue at 10 gives 0x07505002.
        return (r << 27) | ((dr & 7u) << 24) | (g << 19) | ((dg & 7u) << 16) | (b << 11) |
               ((db & 7u) << 8) | (diff << 1);
    };
    struct Case {
        const char* name;
        unsigned int w1;
        EEtcMode mode;
    };
    // The cases sit on both sides of each limit: 28 + 3 = 31 and 4 - 4 = 0 stay differential,
    // while 31 + 1 = 32 and 3 - 4 = -1 do not. Channels not under test use base 10 and delta 0,
    // which is in range.
    const Case cases[] = {
        {"red 0 - 1", word(0, -1, 10, 0, 10, 0, 1), EEtcMode::T},
        {"red 31 + 1", word(31, 1, 10, 0, 10, 0, 1), EEtcMode::T},
        {"red 28 + 3", word(28, 3, 10, 0, 10, 0, 1), EEtcMode::Differential},
        {"red 4 - 4", word(4, -4, 10, 0, 10, 0, 1), EEtcMode::Differential},
        {"red 3 - 4", word(3, -4, 10, 0, 10, 0, 1), EEtcMode::T},
        {"green 0 - 1", word(10, 0, 0, -1, 10, 0, 1), EEtcMode::H},
        {"green 31 + 1", word(10, 0, 31, 1, 10, 0, 1), EEtcMode::H},
        {"green 31 + 0", word(10, 0, 31, 0, 10, 0, 1), EEtcMode::Differential},
        {"blue 0 - 1", word(10, 0, 10, 0, 0, -1, 1), EEtcMode::Planar},
        {"blue 30 + 2", word(10, 0, 10, 0, 30, 2, 1), EEtcMode::Planar},
        {"blue 29 + 2", word(10, 0, 10, 0, 29, 2, 1), EEtcMode::Differential},
        {"red before green", word(0, -1, 0, -1, 0, -1, 1), EEtcMode::T},
        {"green before blue", word(5, 0, 0, -1, 0, -1, 1), EEtcMode::H},
        {"individual whatever the sums", word(0, -1, 0, -1, 0, -1, 0), EEtcMode::Individual},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(etcModeOf(c.w1, false), c.mode) << c.name;
        // Punch-through blocks ignore the diff bit: no individual mode.
        EEtcMode pt = c.mode == EEtcMode::Individual ? EEtcMode::T : c.mode;
        // The individual case has a red sum of -1, so it turns into T once the diff bit is
        // ignored.
        EXPECT_EQ(etcModeOf(c.w1, true), pt) << c.name;
    }
}

// The input holds one 2-bit index per pixel, first pixel in the top pair. The output splits them:
// high bits in the upper half, low bits in the lower half. The pixel order is transposed too: the
// second pair (0x10000000) lands on bit 4, not bit 1, while the last pair (0x00000001) lands on
// bit 15.
TEST(ETCBlockFormat, IndexConversion)
{
    struct Case {
        unsigned int in, out;
    };
    const Case cases[] = {{0u, 0u},
                          {0xFFFFFFFFu, 0xFFFFFFFFu},
                          {0xC0000000u, 0x00010001u},
                          {0x00000001u, 0x00008000u},
                          {0x10000000u, 0x00000010u},
                          {0xAAAAAAAAu, 0xFFFF0000u},
                          {0x55555555u, 0x0000FFFFu}};
    for (const Case& c : cases) EXPECT_EQ(indexConversion(c.in), c.out) << std::hex << c.in;
}
