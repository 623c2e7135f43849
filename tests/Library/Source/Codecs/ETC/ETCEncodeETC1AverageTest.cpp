// Tests of the ETC1 average-colour encoders: mode and flip choice, quantisation rules, reported
// colours and errors, and round trips through the ETC1 decoder.
#include <gtest/gtest.h>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

using namespace qeltexture;
using etcenctest::Block;

namespace {

/// @brief Decodes an ETC1 block into a 4x4 buffer.
Block decode(unsigned int w1, unsigned int w2)
{
    Block out{};
    decompressBlockDiffFlip(w1, w2, out.px, 4, 0, 0);
    return out;
}

/// @brief 5-bit base of channel c (0 red) of a differential word 1.
int base5(unsigned int w1, int c)
{
    return static_cast<int>((w1 >> (27 - 8 * c)) & 31u);
}

/// @brief Signed 3-bit delta of channel c of a differential word 1.
int delta3(unsigned int w1, int c)
{
    const int d = static_cast<int>((w1 >> (24 - 8 * c)) & 7u);
    return d >= 4 ? d - 8 : d;
}

/// @brief A block whose left half is colour a and right half colour b (per channel value).
Block halves(const uint8_t a[3], const uint8_t b[3])
{
    return etcenctest::twoColourBlock(a, b);
}

/// @brief The same block transposed (top half a, bottom half b).
Block halvesAbove(const uint8_t a[3], const uint8_t b[3])
{
    Block blk{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) blk.at(x, y)[c] = y < 2 ? a[c] : b[c];
    return blk;
}

} // namespace

TEST(ETCEncodeETC1Average, FlatBlockIsDifferentialAndNotFlipped)
{
    const uint8_t colours[][3] = {{128, 64, 32}, {0, 0, 0}, {255, 255, 255}, {8, 8, 8}};
    for (const auto& c : colours) {
        Block blk = etcenctest::flatBlock(c[0], c[1], c[2]);
        unsigned int w1 = 0, w2 = 0;
        compressBlockDiffFlipAverage(blk.px, 4, 0, 0, w1, w2);
        EXPECT_EQ(w1 & 3u, 2u); // differential, not flipped
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(delta3(w1, ch), 0);
        unsigned int p1 = 0, p2 = 0;
        compressBlockDiffFlipAveragePerceptual(blk.px, 4, 0, 0, p1, p2);
        EXPECT_EQ(p1 & 3u, 2u);
        unsigned int c1 = 0, c2 = 0;
        compressBlockDiffFlipCombined(blk.px, 4, 0, 0, c1, c2);
        EXPECT_EQ(c1 & 3u, 2u);
    }
    // 8 is the 5-bit level 1 widened; the smallest modifiers are -2 and +2, so every channel
    // of every pixel is off by 2.
    Block blk = etcenctest::flatBlock(8, 8, 8);
    unsigned int w1 = 0, w2 = 0;
    compressBlockDiffFlipAverage(blk.px, 4, 0, 0, w1, w2);
    EXPECT_EQ(base5(w1, 0), 1);
    const Block out = decode(w1, w2);
    EXPECT_EQ(etcenctest::blockError(blk.px, out.px), 16u * 3u * 4u);
}

TEST(ETCEncodeETC1Average, DeltaRangeDecidesTheMode)
{
    // Red means 40 and 8 give 5-bit levels 5 and 1: difference -4 passes (pattern 100); the
    // other way round +4 fails and the block is coded individually. The flipped halves mix
    // both reds and lose, since a modifier moves green and blue too.
    const uint8_t a[3] = {40, 100, 100};
    const uint8_t b[3] = {8, 100, 100};
    struct Case {
        const uint8_t* left;
        const uint8_t* right;
        bool differential;
    };
    const Case cases[] = {{a, b, true}, {b, a, false}};
    for (const Case& c : cases) {
        Block blk = halves(c.left, c.right);
        unsigned int w1 = 0, w2 = 0;
        compressBlockDiffFlipAverage(blk.px, 4, 0, 0, w1, w2);
        EXPECT_EQ((w1 >> 1) & 1u, c.differential ? 1u : 0u);
        EXPECT_EQ(w1 & 1u, 0u); // side by side halves stay unflipped
        if (c.differential) {
            EXPECT_EQ((w1 >> 24) & 7u, 4u);
            EXPECT_EQ(delta3(w1, 0), -4);
        } else {
            // m / 17 rule: 8 -> 0, 40 -> 2 in the high (half 1) and low (half 2) nibbles.
            EXPECT_EQ(w1 >> 28, 0u);
            EXPECT_EQ((w1 >> 24) & 15u, 2u);
        }
        // Decoding the written words gives back the sum of the halves' best errors (flat halves).
        const Block out = decode(w1, w2);
        EXPECT_LT(etcenctest::blockError(blk.px, out.px), 16u * 3u * 64u);
    }
}

TEST(ETCEncodeETC1Average, FlipWinsOnlyWhenStrictlyBetter)
{
    // Top and bottom halves of different colours: the flipped configuration is exact up to the
    // smallest modifier while the side by side halves mix both colours.
    const uint8_t a[3] = {200, 40, 40};
    const uint8_t b[3] = {40, 200, 40};
    Block blk = halvesAbove(a, b);
    unsigned int w1 = 0, w2 = 0;
    compressBlockDiffFlipAverage(blk.px, 4, 0, 0, w1, w2);
    EXPECT_EQ(w1 & 1u, 1u);
    EXPECT_EQ((w1 >> 1) & 1u, 0u); // far apart: individual
    const Block out = decode(w1, w2);
    EXPECT_GT(etcenctest::psnr(etcenctest::blockError(blk.px, out.px)), 33.0);
}

TEST(ETCEncodeETC1Average, DifferentialOnlyFallsBackToOneCommonColour)
{
    // Halves of means 4 and 45 in red (5-bit 0 and 5, difference 5), green and blue equal.
    const uint8_t a[3] = {4, 100, 100};
    const uint8_t b[3] = {45, 100, 100};
    Block blk = halves(a, b);
    unsigned int w1 = 0, w2 = 0;
    int c1[3], c2[3], flip = -1;
    const unsigned int err =
        compressBlockOnlyDiffFlipAverage(blk.px, 4, 0, 0, w1, w2, c1, c2, flip);
    // Unflipped: one common colour, red level 3 from the mean 24.5, green and blue 12. The
    // flipped halves reach the same colour but must share one codeword between both reds, so
    // they are not strictly better.
    EXPECT_EQ((w1 >> 1) & 1u, 1u);
    EXPECT_EQ(flip, 0);
    EXPECT_EQ(c1[1], 12);
    EXPECT_EQ(flip, static_cast<int>(w1 & 1u));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(delta3(w1, c), c2[c] - c1[c]);
        EXPECT_EQ(base5(w1, c), c1[c]);
    }
    EXPECT_EQ(c1[0], 3);
    EXPECT_EQ(c2[0], 3);
    const Block out = decode(w1, w2);
    EXPECT_EQ(etcenctest::blockError(blk.px, out.px), err);

    unsigned int p1 = 0, p2 = 0;
    const unsigned int perr =
        compressBlockOnlyDiffFlipAveragePerceptual1000(blk.px, 4, 0, 0, p1, p2);
    EXPECT_EQ((p1 >> 1) & 1u, 1u);
    // The unflipped fallback is (0 + 5) >> 1 = 2; the flipped halves have level 3 and fit.
    EXPECT_EQ(base5(p1, 0), (p1 & 1u) ? 3 : 2);
    EXPECT_EQ(delta3(p1, 0), 0);
    const Block pout = decode(p1, p2);
    EXPECT_EQ(etcenctest::blockErrorPercep1000(blk.px, pout.px), perr);
}

TEST(ETCEncodeETC1Average, IndividualOnlyReportsAllFourHalves)
{
    const uint8_t a[3] = {200, 40, 40};
    const uint8_t b[3] = {40, 200, 40};
    struct Case {
        Block blk;
        int flip;
    };
    const Case cases[] = {{halves(a, b), 0}, {halvesAbove(a, b), 1}};
    for (const Case& c : cases) {
        unsigned int w1 = 0, w2 = 0;
        int c1[3], c2[3], flip = -1;
        unsigned int eu = 0, el = 0, ele = 0, eri = 0;
        int cu[3], cl[3], cle[3], cri[3];
        const unsigned int err = compressBlockOnlyIndividualAverage(
            c.blk.px, 4, 0, 0, w1, w2, c1, c2, flip, eu, el, ele, eri, cu, cl, cle, cri);
        EXPECT_EQ(flip, c.flip);
        EXPECT_EQ(w1 & 3u, static_cast<unsigned int>(c.flip)); // individual bit clear
        EXPECT_EQ(err, c.flip ? eu + el : ele + eri);
        const int* h1 = c.flip ? cu : cle;
        const int* h2 = c.flip ? cl : cri;
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(c1[ch], h1[ch]);
            EXPECT_EQ(c2[ch], h2[ch]);
            EXPECT_EQ(static_cast<int>((w1 >> (28 - 8 * ch)) & 15u), c1[ch]);
            EXPECT_EQ(static_cast<int>((w1 >> (24 - 8 * ch)) & 15u), c2[ch]);
        }
        // 15 m / 255 rule: 200 -> 12, 40 -> 2.
        EXPECT_EQ(h1[0], 12);
        EXPECT_EQ(h2[1], 12);
        EXPECT_EQ(h1[1], 2);
        const Block out = decode(w1, w2);
        EXPECT_EQ(etcenctest::blockError(c.blk.px, out.px), err);

        unsigned int q1 = 0, q2 = 0;
        const unsigned int perr = compressBlockOnlyIndividualAveragePerceptual1000(
            c.blk.px, 4, 0, 0, q1, q2, c1, c2, flip, eu, el, ele, eri, cu, cl, cle, cri);
        EXPECT_EQ(flip, c.flip);
        const Block pout = decode(q1, q2);
        EXPECT_EQ(etcenctest::blockErrorPercep1000(c.blk.px, pout.px), perr);
    }
}

TEST(ETCEncodeETC1Average, HalfwayMeanRoundsUpUnderBothFourBitRules)
{
    // Every half mixes 8 and 9 equally: mean 8.5, 4-bit level 1 by 15 m / 255 and by m / 17.
    Block blk{};
    for (int i = 0; i < 16; ++i)
        blk.px[3 * i] = blk.px[3 * i + 1] = blk.px[3 * i + 2] = (i + i / 4) % 2 ? 9 : 8;
    unsigned int w1 = 0, w2 = 0;
    int c1[3], c2[3], flip = -1;
    unsigned int eu = 0, el = 0, ele = 0, eri = 0;
    int cu[3], cl[3], cle[3], cri[3];
    compressBlockOnlyIndividualAverage(blk.px, 4, 0, 0, w1, w2, c1, c2, flip, eu, el, ele, eri,
                                       cu, cl, cle, cri);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(cu[ch], 1);
        EXPECT_EQ(cl[ch], 1);
        EXPECT_EQ(cle[ch], 1);
        EXPECT_EQ(cri[ch], 1);
    }
    EXPECT_EQ(flip, 0); // equal errors: not flipped
    // The m / 17 rule is used by the mode-choosing encoder only when the 5-bit test fails; a
    // left half at 8.5 and a right half at 200 force it.
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x) blk.at(x, y)[0] = blk.at(x, y)[1] = blk.at(x, y)[2] = 200;
    compressBlockDiffFlipAverage(blk.px, 4, 0, 0, w1, w2);
    EXPECT_EQ(w1 & 3u, 0u); // individual, not flipped
    EXPECT_EQ(w1 >> 28, 1u);
    EXPECT_EQ((w1 >> 24) & 15u, 12u); // 200 / 17 + 0.5 -> 12
}

TEST(ETCEncodeETC1Average, RoundTripsMeetAQualityFloor)
{
    struct Case {
        const char* name;
        Block blk;
        double floor;
    };
    const uint8_t a[3] = {30, 60, 90};
    const uint8_t b[3] = {50, 70, 80};
    const Case cases[] = {{"smooth", etcenctest::smoothBlock(), 33.0},
                          {"two colours", etcenctest::twoColourBlock(a, b), 35.0},
                          {"noisy", etcenctest::noisyBlock(3), 22.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int w1 = 0, w2 = 0;
        compressBlockDiffFlipAverage(c.blk.px, 4, 0, 0, w1, w2);
        EXPECT_GT(etcenctest::psnr(etcenctest::blockError(c.blk.px, decode(w1, w2).px)), c.floor);
        const double perr = compressBlockDiffFlipAveragePerceptual(c.blk.px, 4, 0, 0, w1, w2);
        const Block pout = decode(w1, w2);
        EXPECT_GT(etcenctest::psnr(etcenctest::blockError(c.blk.px, pout.px)), c.floor);
        // The returned error is the sum of truncated float half errors: within 2 of the exact
        // weighted error of the decoded block.
        EXPECT_NEAR(perr, etcenctest::blockErrorPercep1000(c.blk.px, pout.px) / 1000.0, 2.5);
    }
}

TEST(ETCEncodeETC1Average, BlockInsideALargerImage)
{
    // The encoder reads only the block at its position in an image of the given row width.
    const int width = 12;
    std::vector<uint8_t> img(3 * width * 8, 250);
    const Block src = etcenctest::smoothBlock();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                img[3 * ((4 + y) * width + 8 + x) + c] = src.px[3 * (4 * y + x) + c];
    unsigned int w1 = 0, w2 = 0, v1 = 0, v2 = 0;
    compressBlockDiffFlipAverage(img.data(), width, 8, 4, w1, w2);
    compressBlockDiffFlipAverage(src.px, 4, 0, 0, v1, v2);
    EXPECT_EQ(w1, v1);
    EXPECT_EQ(w2, v2);
}
