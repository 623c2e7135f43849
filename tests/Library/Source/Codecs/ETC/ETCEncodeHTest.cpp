// Tests of the H mode encoders: colour ordering, the error searches with their tie rules, the
// odd-distance packing, the alpha encoder and round trips through the ETC2 decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

using namespace qeltexture;
using etcenctest::Block;

namespace {

/// @brief Decodes a compact H form through the block layout and the ETC2 decoder.
Block decodeH(unsigned int c1, unsigned int c2)
{
    unsigned int w1 = 0, w2 = 0;
    stuff58bits(c1, c2, w1, w2);
    Block out{};
    decompressBlockETC2(w1, w2, out.px, 4, 0, 0);
    return out;
}

/// @brief Greys 51 +- 6 and 170 +- 6: exact in H with colours 3 and 10 at distance index 1.
Block oddDistanceBlock()
{
    Block blk{};
    const int values[4] = {57, 45, 176, 164};
    for (int i = 0; i < 16; ++i) {
        const int v = values[(i + i / 4) % 4];
        blk.px[3 * i] = blk.px[3 * i + 1] = blk.px[3 * i + 2] = static_cast<uint8_t>(v);
    }
    return blk;
}

} // namespace

TEST(ETCEncodeH, SortColorsOrdersAndSeparatesThePair)
{
    struct Case {
        uint8_t in[2][3];
        uint8_t out[2][3];
    };
    const Case cases[] = {
        {{{2, 0, 0}, {1, 15, 15}}, {{1, 15, 15}, {2, 0, 0}}},
        {{{1, 2, 3}, {4, 5, 6}}, {{1, 2, 3}, {4, 5, 6}}},
        {{{1, 2, 3}, {1, 2, 3}}, {{1, 2, 2}, {1, 2, 3}}},
        {{{1, 2, 0}, {1, 2, 0}}, {{1, 1, 15}, {1, 2, 0}}},
        {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        uint8_t pair[2][3];
        std::memcpy(pair, c.in, sizeof(pair));
        sortColorsRGB444(pair);
        EXPECT_EQ(std::memcmp(pair, c.out, sizeof(pair)), 0)
            << int(pair[0][0]) << int(pair[0][1]) << int(pair[0][2]);
    }
}

TEST(ETCEncodeH, BlackBlockEncodesToTheSmallestPair)
{
    Block black = etcenctest::flatBlock(0, 0, 0);
    const uint8_t pair[2][3] = {{0, 0, 0}, {0, 0, 1}};
    uint8_t d = 99;
    unsigned int idx = 0;
    EXPECT_EQ(calculateErrorAndCompress58H(black.px, 4, 0, 0, pair, d, idx), 0.0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(idx, 0x55555555u); // every pixel on paint 1 (colour 0 - d, clamped to black)
    EXPECT_EQ(calculateErrorAndCompress58Hperceptual1000(black.px, 4, 0, 0, pair, d, idx), 0u);

    unsigned int c1 = 0, c2 = 0;
    EXPECT_EQ(compressBlockTHUMB58HFastest(black.px, 4, 0, 0, c1, c2), 0.0);
    EXPECT_EQ(c1, 0x00000004u);
    EXPECT_EQ(c2, 0x0000FFFFu);
    EXPECT_EQ(etcenctest::blockError(black.px, decodeH(c1, c2).px), 0u);
}

TEST(ETCEncodeH, OddDistanceStoresTheColoursExchanged)
{
    const Block blk = oddDistanceBlock();
    const uint8_t pair[2][3] = {{3, 3, 3}, {10, 10, 10}};
    uint8_t d = 99;
    unsigned int idx = 0;
    EXPECT_EQ(calculateErrorAndCompress58H(blk.px, 4, 0, 0, pair, d, idx), 0.0);
    EXPECT_EQ(d, 1);
    unsigned int c1 = 0, c2 = 0;
    EXPECT_EQ(compressBlockTHUMB58HFastest(blk.px, 4, 0, 0, c1, c2), 0.0);
    EXPECT_EQ((c1 >> 14) & 0xFFFu, 0xAAAu); // the larger colour first
    EXPECT_EQ((c1 >> 2) & 0xFFFu, 0x333u);
    EXPECT_EQ(c1 & 3u, 0u); // stored distance bits 2..1 of index 1
    EXPECT_EQ(etcenctest::blockError(blk.px, decodeH(c1, c2).px), 0u);
    // Pixel (0, 0) is 57 = colour 3 + d: paint 0 in the search, stored as index 2.
    EXPECT_EQ(c2 & 0x00010001u, 0x00010000u);
}

TEST(ETCEncodeH, TiesKeepTheLowerDistanceAndTheLowerPaint)
{
    // A flat block of colour 0 + 3 (paint 0 at distance 0 only) and a flat block far from both
    // colours where many distances tie at the clamps.
    Block blk = etcenctest::flatBlock(54, 54, 54);
    const uint8_t pair[2][3] = {{3, 3, 3}, {12, 12, 12}};
    uint8_t d = 99;
    unsigned int idx = 1;
    EXPECT_EQ(calculateErrorAndCompress58H(blk.px, 4, 0, 0, pair, d, idx), 0.0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(idx, 0u);
    Block white = etcenctest::flatBlock(255, 255, 255);
    const uint8_t top[2][3] = {{14, 14, 14}, {15, 15, 15}};
    EXPECT_EQ(calculateErrorAndCompress58H(white.px, 4, 0, 0, top, d, idx), 0.0);
    EXPECT_EQ(d, 0);          // every distance is exact through the clamp; the first stays
    EXPECT_EQ(idx, 0xAAAAAAAAu); // paint 2 (colour 1 + d, clamped) beats paint 0 (238 + 3)
}

TEST(ETCEncodeH, AlphaEncoderGivesTransparencyExactlyToAlphaZero)
{
    struct Case {
        const char* name;
        Block blk;
    };
    const Case cases[] = {{"odd distance", oddDistanceBlock()},
                          {"noisy", etcenctest::noisyBlock(12)},
                          {"smooth", etcenctest::smoothBlock()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t alpha[16];
        for (int i = 0; i < 16; ++i) alpha[i] = (i * 7) % 3 == 0 ? 0 : 255;
        unsigned int c1 = 0, c2 = 0;
        const double err = compressBlockTHUMB58HAlpha(c.blk.px, alpha, 4, 0, 0, c1, c2);
        unsigned int w1 = 0, w2 = 0;
        stuff58bitsDiffFalse(c1, c2, w1, w2);
        EXPECT_EQ(w1 & 2u, 0u);
        Block out{};
        uint8_t outAlpha[16];
        decompressBlockETC21BitAlpha(w1, w2, out.px, outAlpha, 4, 0, 0);
        unsigned int opaqueError = 0;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(outAlpha[i], alpha[i]) << "pixel " << i;
            if (alpha[i] == 255)
                for (int ch = 0; ch < 3; ++ch) {
                    const int diff = c.blk.px[3 * i + ch] - out.px[3 * i + ch];
                    opaqueError += static_cast<unsigned int>(diff * diff);
                }
        }
        EXPECT_EQ(err, static_cast<double>(opaqueError));
    }
}

TEST(ETCEncodeH, EncodersMatchTheirDecodedBlocks)
{
    struct Case {
        const char* name;
        Block blk;
        double floor;
    };
    const uint8_t a[3] = {230, 40, 40};
    const uint8_t b[3] = {30, 60, 220};
    const Case cases[] = {{"exact H", oddDistanceBlock(), 1e8},
                          {"two colours", etcenctest::twoColourBlock(a, b), 30.0},
                          {"smooth", etcenctest::smoothBlock(), 25.0},
                          {"noisy", etcenctest::noisyBlock(13), 18.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int c1 = 0, c2 = 0;
        const double err = compressBlockTHUMB58HFastest(c.blk.px, 4, 0, 0, c1, c2);
        const unsigned int decoded = etcenctest::blockError(c.blk.px, decodeH(c1, c2).px);
        EXPECT_EQ(err, static_cast<double>(decoded));
        EXPECT_GT(etcenctest::psnr(decoded), c.floor);

        const unsigned int perr =
            compressBlockTHUMB58HFastestPerceptual1000(c.blk.px, 4, 0, 0, c1, c2);
        EXPECT_EQ(perr, etcenctest::blockErrorPercep1000(c.blk.px, decodeH(c1, c2).px));

        const double ferr = compressBlockTHUMB58HFast(c.blk.px, 4, 0, 0, c1, c2);
        EXPECT_EQ(ferr, static_cast<double>(etcenctest::blockError(c.blk.px, decodeH(c1, c2).px)));
        EXPECT_GT(etcenctest::psnr(static_cast<unsigned int>(ferr)), c.floor);

        // Deterministic, also after other blocks were encoded.
        unsigned int d1 = 0, d2 = 0, e1 = 0, e2 = 0;
        compressBlockTHUMB58HFast(c.blk.px, 4, 0, 0, e1, e2);
        compressBlockTHUMB58HFast(etcenctest::noisyBlock(1).px, 4, 0, 0, d1, d2);
        compressBlockTHUMB58HFast(c.blk.px, 4, 0, 0, d1, d2);
        EXPECT_EQ(d1, e1);
        EXPECT_EQ(d2, e2);
    }
}

namespace {

/// @brief Plain H search of a 4x4 block (row width 4) for a pair of 4-bit colours: for each
/// distance index the four paint colours (colour 0 + d, colour 0 - d, colour 1 + d, colour 1 - d),
/// each pixel on the first least one, the first distance of strictly least sum from the start
/// value; with alpha, a pixel of alpha 0 costs 0 on the transparent paint number and the start
/// value on the others, any other pixel the start value on the transparent one.
double plainHSearch(const Block& blk, const uint8_t* alpha, const uint8_t colors[2][3],
                    bool perceptual, uint8_t& dist, unsigned int& indices)
{
    const unsigned int w[3] = {perceptual ? 299u : 1u, perceptual ? 587u : 1u,
                               perceptual ? 114u : 1u};
    const double kStart = 1040400000.0;
    const int v0 = (colors[0][0] << 8) | (colors[0][1] << 4) | colors[0][2];
    const int v1 = (colors[1][0] << 8) | (colors[1][1] << 4) | colors[1][2];
    const int order = v0 >= v1 ? 1 : 0;
    double best = kStart;
    for (int d = 0; d < 8; ++d) {
        uint8_t paint[4][3];
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 2; ++k) {
                const int base = colors[k][c] * 17;
                paint[2 * k][c] = static_cast<uint8_t>(std::min(255, base + table58H[d]));
                paint[2 * k + 1][c] = static_cast<uint8_t>(std::max(0, base - table58H[d]));
            }
        }
        const int transparent = (d & 1) == order ? 2 : 0;
        double sum = 0.0;
        unsigned int word = 0;
        for (int i = 0; i < 16; ++i) {
            double errs[4];
            for (int k = 0; k < 4; ++k) {
                unsigned int e = 0;
                for (int c = 0; c < 3; ++c) {
                    const int diff = blk.px[3 * i + c] - paint[k][c];
                    e += w[c] * static_cast<unsigned int>(diff * diff);
                }
                errs[k] = e;
                if (alpha != nullptr && alpha[i] == 0) errs[k] = k == transparent ? 0.0 : kStart;
                if (alpha != nullptr && alpha[i] != 0 && k == transparent) errs[k] = kStart;
            }
            int choice = 0;
            for (int k = 1; k < 4; ++k)
                if (errs[k] < errs[choice]) choice = k;
            sum += errs[choice];
            word = (word << 2) | static_cast<unsigned int>(choice);
        }
        if (sum < best) {
            best = sum;
            dist = static_cast<uint8_t>(d);
            indices = word;
        }
    }
    return best;
}

} // namespace

TEST(ETCEncodeH, SearchesMatchThePlainSearchOnRandomBlocks)
{
    etctest::TestRng rng{0xFEEDBEEF77ull};
    for (int n = 0; n < 400; ++n) {
        const Block blk = etcenctest::randomBlockOfKind(rng, n);
        uint8_t colors[2][3];
        for (int i = 0; i < 6; ++i)
            colors[i / 3][i % 3] =
                static_cast<uint8_t>(n % 7 == 0 ? (i % 3) * 5 : rng.next() % 16);
        uint8_t alpha[16];
        for (auto& a : alpha) a = (rng.next() % 3 == 0) ? 0 : 255;
        for (int variant = 0; variant < 3; ++variant) {
            uint8_t d = 99, ed = 99;
            unsigned int idx = 0xABCD, eidx = 0xABCD;
            double got = 0.0;
            if (variant == 0) got = calculateErrorAndCompress58H(blk.px, 4, 0, 0, colors, d, idx);
            if (variant == 1)
                got = calculateErrorAndCompress58Hperceptual1000(blk.px, 4, 0, 0, colors, d, idx);
            if (variant == 2)
                got = calculateErrorAndCompress58HAlpha(blk.px, alpha, 4, 0, 0, colors, d, idx);
            const double expected =
                plainHSearch(blk, variant == 2 ? alpha : nullptr, colors, variant == 1, ed, eidx);
            ASSERT_EQ(got, expected) << "block " << n << " variant " << variant;
            ASSERT_EQ(d, ed) << "block " << n << " variant " << variant;
            ASSERT_EQ(idx, eidx) << "block " << n << " variant " << variant;
        }
    }
}
