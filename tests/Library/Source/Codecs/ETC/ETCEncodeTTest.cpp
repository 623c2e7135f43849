// Tests of the T mode encoders: paint colours, packing, the error searches with their tie rules,
// and round trips through the ETC2 decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

using namespace qeltexture;
using etcenctest::Block;

namespace {

/// @brief Sets pixel i (row order) of a block to a grey or coloured value.
void setPixel(Block& blk, int i, int r, int g, int b)
{
    blk.px[3 * i] = static_cast<uint8_t>(r);
    blk.px[3 * i + 1] = static_cast<uint8_t>(g);
    blk.px[3 * i + 2] = static_cast<uint8_t>(b);
}

/// @brief A block of colour A (4-bit components x 17) in pixel 0 and pixels of colour B, B + d
/// and B - d (d = 16, distance index 3) in turn elsewhere.
Block tBlock()
{
    Block blk{};
    for (int i = 0; i < 16; ++i) {
        const int k = i % 3;
        const int off = k == 0 ? 0 : (k == 1 ? 16 : -16);
        setPixel(blk, i, 136 + off, 68 + off, 204 + off);
    }
    for (int i : {0, 5, 10, 15}) setPixel(blk, i, 34, 221, 17);
    return blk;
}

/// @brief Decodes a compact T form through the block layout and the ETC2 decoder.
Block decodeT(unsigned int c1, unsigned int c2)
{
    unsigned int w1 = 0, w2 = 0;
    stuff59bits(c1, c2, w1, w2);
    Block out{};
    decompressBlockETC2(w1, w2, out.px, 4, 0, 0);
    return out;
}

} // namespace

TEST(ETCEncodeT, PaintColoursAndPacking)
{
    const uint8_t colours[2][3] = {{10, 20, 30}, {250, 5, 128}};
    uint8_t paint[4][3];
    calculatePaintColors59T(7, 1, colours, paint);
    const uint8_t expected[4][3] = {{10, 20, 30}, {255, 69, 192}, {250, 5, 128}, {186, 0, 64}};
    EXPECT_EQ(std::memcmp(paint, expected, sizeof(paint)), 0);

    const uint8_t pair[2][3] = {{1, 2, 3}, {4, 5, 6}};
    unsigned int c1 = 0, c2 = 0;
    packBlock59T(pair, 5, 0xC0000000u, c1, c2);
    EXPECT_EQ(c1, (1u << 23) + (2u << 19) + (3u << 15) + (4u << 11) + (5u << 7) + (6u << 3) + 5u);
    EXPECT_EQ(c2, 0x00010001u); // pixel (0, 0) = 3 in the ETC index layout

    uint8_t copy[2][3];
    copyColors(pair, copy);
    EXPECT_EQ(std::memcmp(copy, pair, sizeof(copy)), 0);
}

TEST(ETCEncodeT, SearchFindsAnExactPairWithItsDistance)
{
    const Block blk = tBlock();
    // Colour 0 = A, colour 1 = B: exact at distance index 3 only.
    const uint8_t pair[2][3] = {{2, 13, 1}, {8, 4, 12}};
    uint8_t d = 99;
    unsigned int idx = 0;
    EXPECT_EQ(calculateError59TnoSwap(blk.px, 4, 0, 0, pair, d, idx), 0.0);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(idx >> 30, 0u); // pixel (0, 0) is A: paint 0
    EXPECT_EQ((idx >> 28) & 3u, 1u); // pixel (1, 0) is B + d: paint 1
    EXPECT_EQ((idx >> 26) & 3u, 3u); // pixel (2, 0) is B - d: paint 3
    EXPECT_EQ((idx >> 24) & 3u, 2u); // pixel (3, 0) is B: paint 2
    EXPECT_EQ(calculateError59TnoSwapPerceptual1000(blk.px, 4, 0, 0, pair, d, idx), 0u);
    EXPECT_EQ(d, 3);

    // Given in the other order, only the exchanged order is exact: the pair is left exchanged.
    uint8_t given[2][3] = {{8, 4, 12}, {2, 13, 1}};
    EXPECT_GT(calculateError59TnoSwap(blk.px, 4, 0, 0, given, d, idx), 0.0);
    EXPECT_EQ(calculateError59T(blk.px, 4, 0, 0, given, d, idx), 0.0);
    EXPECT_EQ(std::memcmp(given, pair, sizeof(given)), 0);
    uint8_t givenP[2][3] = {{8, 4, 12}, {2, 13, 1}};
    EXPECT_EQ(calculateError59Tperceptual1000(blk.px, 4, 0, 0, givenP, d, idx), 0u);
    EXPECT_EQ(std::memcmp(givenP, pair, sizeof(givenP)), 0);

    unsigned int c1 = 0, c2 = 0;
    packBlock59T(pair, d, idx, c1, c2);
    EXPECT_EQ(etcenctest::blockError(blk.px, decodeT(c1, c2).px), 0u);
}

TEST(ETCEncodeT, TiesKeepTheGivenOrderTheLowerDistanceAndTheLowerPaint)
{
    // Two colours only (A and B exactly): both orders and every distance give 0.
    Block blk = etcenctest::flatBlock(136, 68, 204);
    setPixel(blk, 0, 34, 221, 17);
    uint8_t pair[2][3] = {{8, 4, 12}, {2, 13, 1}};
    const uint8_t before[2][3] = {{8, 4, 12}, {2, 13, 1}};
    uint8_t d = 99;
    unsigned int idx = 0;
    EXPECT_EQ(calculateError59T(blk.px, 4, 0, 0, pair, d, idx), 0.0);
    EXPECT_EQ(std::memcmp(pair, before, sizeof(pair)), 0);
    EXPECT_EQ(d, 0);
    // Pixel (0, 0) is A (paint 2), the others B (paint 0).
    EXPECT_EQ(idx, 0x80000000u);

    // Two equal colours: paint 0 and paint 2 coincide, the lower number is taken everywhere.
    Block flat = etcenctest::flatBlock(136, 68, 204);
    uint8_t same[2][3] = {{8, 4, 12}, {8, 4, 12}};
    EXPECT_EQ(calculateError59T(flat.px, 4, 0, 0, same, d, idx), 0.0);
    EXPECT_EQ(idx, 0u);
    EXPECT_EQ(d, 0);
}

TEST(ETCEncodeT, EncodersMatchTheirDecodedBlocks)
{
    struct Case {
        const char* name;
        Block blk;
        double floor;
    };
    const uint8_t a[3] = {230, 40, 40};
    const uint8_t b[3] = {30, 60, 220};
    const Case cases[] = {{"exact T", tBlock(), 1e8},
                          {"two colours", etcenctest::twoColourBlock(a, b), 30.0},
                          {"smooth", etcenctest::smoothBlock(), 25.0},
                          {"noisy", etcenctest::noisyBlock(9), 18.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int c1 = 0, c2 = 0;
        const double err = compressBlockTHUMB59TFastest(c.blk.px, 4, 0, 0, c1, c2);
        const unsigned int decoded = etcenctest::blockError(c.blk.px, decodeT(c1, c2).px);
        EXPECT_EQ(err, static_cast<double>(decoded));
        EXPECT_GT(etcenctest::psnr(decoded), c.floor);

        const double perr = compressBlockTHUMB59TFastestPerceptual1000(c.blk.px, 4, 0, 0, c1, c2);
        EXPECT_EQ(perr,
                  static_cast<double>(etcenctest::blockErrorPercep1000(c.blk.px, decodeT(c1, c2).px)));

        const double ferr = compressBlockTHUMB59TFast(c.blk.px, 4, 0, 0, c1, c2);
        const unsigned int fdecoded = etcenctest::blockError(c.blk.px, decodeT(c1, c2).px);
        EXPECT_EQ(ferr, static_cast<double>(fdecoded));
        EXPECT_LE(ferr, err); // one of its candidates is the fastest encoder's

        // Colour-only forms find the same pair and error.
        int colours[2] = {-1, -1};
        EXPECT_EQ(compressBlockTHUMB59TFastestOnlyColor(c.blk.px, 4, 0, 0, colours), err);
        compressBlockTHUMB59TFastest(c.blk.px, 4, 0, 0, c1, c2);
        EXPECT_EQ(static_cast<unsigned int>(colours[0]), (c1 >> 15) & 0xFFFu);
        EXPECT_EQ(static_cast<unsigned int>(colours[1]), (c1 >> 3) & 0xFFFu);
        EXPECT_EQ(compressBlockTHUMB59TFastestOnlyColorPerceptual1000(c.blk.px, 4, 0, 0, colours),
                  static_cast<unsigned int>(perr));

        // Deterministic.
        unsigned int d1 = 0, d2 = 0;
        compressBlockTHUMB59TFastest(c.blk.px, 4, 0, 0, d1, d2);
        EXPECT_EQ(d1, c1);
        EXPECT_EQ(d2, c2);
    }
}

namespace {

/// @brief Plain T search of a 4x4 block (row width 4) for a pair of 4-bit colours in the given
/// order: for each distance index the four paint colours, each pixel on the first least one,
/// the first distance of strictly least sum from the start value. perceptual weights 299, 587,
/// 114. Writes distance and index word (row order) only when a sum is below the start value.
double plainTSearch(const Block& blk, const uint8_t colors[2][3], bool perceptual, uint8_t& dist,
                    unsigned int& indices)
{
    const unsigned int w[3] = {perceptual ? 299u : 1u, perceptual ? 587u : 1u,
                               perceptual ? 114u : 1u};
    double best = 1040400000.0;
    for (int d = 0; d < 8; ++d) {
        uint8_t paint[4][3];
        for (int c = 0; c < 3; ++c) {
            const int c0 = colors[0][c] * 17;
            const int c1 = colors[1][c] * 17;
            paint[0][c] = static_cast<uint8_t>(c0);
            paint[1][c] = static_cast<uint8_t>(std::min(255, c1 + table58H[d]));
            paint[2][c] = static_cast<uint8_t>(c1);
            paint[3][c] = static_cast<uint8_t>(std::max(0, c1 - table58H[d]));
        }
        double sum = 0.0;
        unsigned int word = 0;
        for (int i = 0; i < 16; ++i) {
            unsigned int least = 0;
            unsigned int choice = 0;
            for (unsigned int k = 0; k < 4; ++k) {
                unsigned int e = 0;
                for (int c = 0; c < 3; ++c) {
                    const int diff = blk.px[3 * i + c] - paint[k][c];
                    e += w[c] * static_cast<unsigned int>(diff * diff);
                }
                if (k == 0 || e < least) {
                    least = e;
                    choice = k;
                }
            }
            sum += least;
            word = (word << 2) | choice;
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

TEST(ETCEncodeT, SearchesMatchThePlainSearchOnRandomBlocks)
{
    etctest::TestRng rng{0xC0FFEE1234ull};
    for (int n = 0; n < 400; ++n) {
        const Block blk = etcenctest::randomBlockOfKind(rng, n);
        uint8_t colors[2][3];
        for (int i = 0; i < 6; ++i)
            colors[i / 3][i % 3] =
                static_cast<uint8_t>(n % 7 == 0 ? (i % 3) * 5 : rng.next() % 16);
        for (int perceptual = 0; perceptual < 2; ++perceptual) {
            // The given order alone.
            uint8_t d = 99, ed = 99;
            unsigned int idx = 0xABCD, eidx = 0xABCD;
            const double expected = plainTSearch(blk, colors, perceptual != 0, ed, eidx);
            const double got =
                perceptual ? calculateError59TnoSwapPerceptual1000(blk.px, 4, 0, 0, colors, d, idx)
                           : calculateError59TnoSwap(blk.px, 4, 0, 0, colors, d, idx);
            ASSERT_EQ(got, expected) << "block " << n;
            ASSERT_EQ(d, ed) << "block " << n;
            ASSERT_EQ(idx, eidx) << "block " << n;
            // Both orders: the exchanged one only when strictly better, the pair left in the
            // order of the result.
            uint8_t swapped[2][3];
            for (int i = 0; i < 6; ++i) swapped[i / 3][i % 3] = colors[1 - i / 3][i % 3];
            uint8_t sd = 99;
            unsigned int sidx = 0;
            const double other = plainTSearch(blk, swapped, perceptual != 0, sd, sidx);
            uint8_t pair[2][3];
            std::memcpy(pair, colors, sizeof pair);
            const double both =
                perceptual ? calculateError59Tperceptual1000(blk.px, 4, 0, 0, pair, d, idx)
                           : calculateError59T(blk.px, 4, 0, 0, pair, d, idx);
            const bool exchanged = other < expected;
            ASSERT_EQ(both, exchanged ? other : expected) << "block " << n;
            ASSERT_EQ(d, exchanged ? sd : ed) << "block " << n;
            ASSERT_EQ(idx, exchanged ? sidx : eidx) << "block " << n;
            ASSERT_EQ(0, std::memcmp(pair, exchanged ? swapped : colors, sizeof pair))
                << "block " << n;
        }
    }
}
