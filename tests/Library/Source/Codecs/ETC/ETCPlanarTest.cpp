// Planar mode decoding and the decoder with per-channel error, and the H paint colours.
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace qeltexture;

namespace {

/// @brief Packs planar levels O, H, V (R, G, B each; 6, 7, 6 bits) into the compact form.
void packPlanar(const unsigned int o[3], const unsigned int h[3], const unsigned int v[3],
                uint32_t& c1, uint32_t& c2)
{
    // The five fields fill all 32 bits: O red in 31..26, O green in 25..19, O blue in 18..13, H
    // red in 12..7 and H green in 6..0. Nothing is masked, so a level wider than its field would
    // spill into its neighbour.
    c1 = (o[0] << 26) | (o[1] << 19) | (o[2] << 13) | (h[0] << 7) | h[1];
    // H blue and the three V levels end at bit 7, which leaves the low seven bits of the second
    // word zero.
    c2 = (h[2] << 26) | (v[0] << 20) | (v[1] << 13) | (v[2] << 7);
}

} // namespace

// Each case packs nine levels, decodes the whole block and checks the three channels of one pixel,
// so the expected values can be worked out by hand.
TEST(ETCPlanar, DecodesByThePixelRule)
{
    struct Case {
        const char* name;
        unsigned int o[3], h[3], v[3];
        int x, y;
        int rgb[3];
    };
    // A 6-bit level widens as (v << 2) | (v >> 4) and a 7-bit one as (v << 1) | (v >> 6), so 32
    // gives 130 and 64 gives 129. In the last case red is 255 * 1 / 4 = 63.75, which rounds to 64,
    // and blue is 255 * 2 / 4 = 127.5, which rounds to 128.
    const Case cases[] = {
        // Red O 63 with H and V red 0: 255 at (0, 0), 191 at (1, 0), 0 at (3, 3) (negative sum).
        {"red fall (0,0)", {63, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0, {255, 0, 0}},
        {"red fall (1,0)", {63, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 0, {191, 0, 0}},
        {"red fall (3,3)", {63, 0, 0}, {0, 0, 0}, {0, 0, 0}, 3, 3, {0, 0, 0}},
        // Uniform levels (32, 64, 32) decode to (130, 129, 130) everywhere.
        {"uniform", {32, 64, 32}, {32, 64, 32}, {32, 64, 32}, 2, 3, {130, 129, 130}},
        // White levels decode to white; sums above 1023 clamp to 255.
        {"white", {63, 127, 63}, {63, 127, 63}, {63, 127, 63}, 3, 3, {255, 255, 255}},
        {"overflow", {63, 127, 63}, {63, 127, 63}, {63, 127, 63}, 0, 0, {255, 255, 255}},
        {"rising", {0, 0, 0}, {63, 127, 63}, {63, 127, 63}, 3, 3, {255, 255, 255}},
        {"rising (1,2)", {0, 0, 0}, {63, 0, 0}, {0, 0, 63}, 1, 2, {64, 0, 128}},
    };
    for (const Case& c : cases) {
        uint32_t c1, c2;
        packPlanar(c.o, c.h, c.v, c1, c2);
        uint8_t img[48];
        decompressBlockPlanar57(c1, c2, img, 4, 0, 0);
        const uint8_t* p = img + 3 * (4 * c.y + c.x);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(p[ch], c.rgb[ch]) << c.name << " channel " << ch;
    }
}

// The decoded values equal O + x(H - O)/4 + y(V - O)/4 rounded half away from zero and clamped.
TEST(ETCPlanar, IntegerRuleEqualsRoundedExtrapolation)
{
    etctest::TestRng rng{42};
    for (int i = 0; i < 2000; ++i) {
        // Any 32 bits form a valid first word. The low seven bits of the second word carry no
        // level, so they are cleared to match what packPlanar writes.
        const uint32_t c1 = rng.next(), c2 = rng.next() & 0xFFFFFF80u;
        uint8_t img[48];
        decompressBlockPlanar57(c1, c2, img, 4, 0, 0);
        // The order is O, H, V with red, green, blue inside each, so k % 3 == 1 picks the 7-bit
        // green levels below and w[3 + ch] is the H value of a channel.
        const unsigned int levels[9] = {(c1 >> 26) & 63, (c1 >> 19) & 127, (c1 >> 13) & 63,
                                        (c1 >> 7) & 63,  c1 & 127,        (c2 >> 26) & 63,
                                        (c2 >> 20) & 63, (c2 >> 13) & 127, (c2 >> 7) & 63};
        double w[9];
        for (int k = 0; k < 9; ++k) {
            const bool green = (k % 3) == 1;
            w[k] = green ? ((levels[k] << 1) | (levels[k] >> 6)) : ((levels[k] << 2) | (levels[k] >> 4));
        }
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    const double o = w[ch], h = w[3 + ch], v = w[6 + ch];
                    // Quarters of small integers are exact in a double, so a tie such as 127.5 is
                    // a real tie and not a rounding artefact.
                    double value = o + x * (h - o) / 4.0 + y * (v - o) / 4.0;
                    double r = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
                    r = r < 0 ? 0 : (r > 255 ? 255 : r);
                    ASSERT_EQ(img[3 * (4 * y + x) + ch], static_cast<int>(r));
                }
            }
        }
    }
}

TEST(ETCPlanar, ErrorPerComponent)
{
    const unsigned int o[3] = {10, 90, 50}, h[3] = {40, 20, 5}, v[3] = {60, 127, 33};
    uint32_t c1, c2;
    packPlanar(o, h, v, c1, c2);
    // The source: the block's own decoding at (4, 0) of an 8-wide image, then a few changes.
    uint8_t src[8 * 4 * 3];
    // Only the right half of the 8-wide image is decoded into; clearing gives the left half known
    // values too.
    std::memset(src, 0, sizeof src);
    decompressBlockPlanar57(c1, c2, src, 8, 4, 0);
    uint8_t decoded[48];
    // The non-zero start values show that the decoder sets the errors itself, even when the result
    // is zero.
    unsigned int er = 99, eg = 99, eb = 99;
    decompressBlockPlanar57errorPerComponent(c1, c2, decoded, 8, 4, 0, src, er, eg, eb);
    EXPECT_EQ(er, 0u);
    EXPECT_EQ(eg, 0u);
    EXPECT_EQ(eb, 0u);
    uint8_t ref[48];
    decompressBlockPlanar57(c1, c2, ref, 4, 0, 0);
    // The decoded block is compared as 48 packed bytes, four pixels to a row, although the source
    // image is eight pixels wide.
    EXPECT_EQ(std::memcmp(decoded, ref, sizeof ref), 0);

    uint8_t* p = src + 3 * (8 * 1 + 5); // block pixel (1, 1)
    // Each change moves towards the middle of the range, so the byte can't wrap and the difference
    // is exactly 3 here, then 2 and 5 below.
    p[0] = static_cast<uint8_t>(p[0] < 128 ? p[0] + 3 : p[0] - 3);
    uint8_t* q = src + 3 * (8 * 3 + 7); // block pixel (3, 3)
    q[1] = static_cast<uint8_t>(q[1] < 128 ? q[1] + 2 : q[1] - 2);
    q[2] = static_cast<uint8_t>(q[2] < 128 ? q[2] + 5 : q[2] - 5);
    decompressBlockPlanar57errorPerComponent(c1, c2, decoded, 8, 4, 0, src, er, eg, eb);
    // One changed pixel per channel gives plain squared differences: 3 * 3 = 9, 2 * 2 = 4 and 5 *
    // 5 = 25, with no channel weights.
    EXPECT_EQ(er, 9u);
    EXPECT_EQ(eg, 4u);
    EXPECT_EQ(eb, 25u);
}

TEST(ETCHMode, PaintColours)
{
    const uint8_t colours[2][3] = {{250, 10, 128}, {0, 255, 64}};
    uint8_t paint[4][3];
    // Distance index 7 is 64. The first colour gives 250 + 64, clamped to 255, and 250 - 64 = 186
    // in red; the second gives 0 + 64 = 64 and 0 - 64, clamped to 0. Paints 0 and 1 come from the
    // first colour, 2 and 3 from the second.
    calculatePaintColors58H(7, 0, colours, paint);
    const uint8_t expected[4][3] = {{255, 74, 192}, {186, 0, 64}, {64, 255, 128}, {0, 191, 0}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(paint[i][c], expected[i][c]) << i << "," << c;

    // Distance index 0 is 3.
    const uint8_t grey[2][3] = {{100, 100, 100}, {200, 200, 200}};
    calculatePaintColors58H(0, 0, grey, paint);
    EXPECT_EQ(paint[0][0], 103);
    EXPECT_EQ(paint[1][1], 97);
    EXPECT_EQ(paint[2][2], 203);
    EXPECT_EQ(paint[3][0], 197);
}
