// Tests of the ETC2 punch-through alpha block encoders and of the fast ETC2 selection's
// punch-through path.
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include "Library/Source/Codecs/ETC/ETCEncoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {
using namespace qeltexture;

/// @brief A 4x4 RGB8 block with a smooth colour ramp plus a per-seed offset.
void rampBlock(uint8_t rgb[48], int seed)
{
    // For the seeds used here (0 to 4) no channel wraps in the cast: red peaks at 30 + 75 + 28 =
    // 133, green at 156, and blue, which ignores the seed, stays within 137..200.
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
        // Bit 1 of the first word is the opaque flag in this format. It is set here because the
        // encoder was called with its transparent flag false.
        EXPECT_EQ(w1 & 2u, 2u) << "opaque flag";
        uint8_t dec[48], decA[16];
        decompressBlockDifferentialWithAlpha(w1, w2, dec, decA, 4, 0, 0);
        // Both sides are whole numbers far below 2^53, so comparing them as doubles is exact.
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
    // Transparent pixels cost nothing, so the error is zero whatever the colours are.
    EXPECT_EQ(compressBlockDifferentialWithAlpha(true, rgb, alpha, 4, 0, 0, w1, w2), 0u);
    // The upper 16 bits of w2 hold the high index bits and the lower 16 the low ones, so binary 10
    // for each pixel gives 0xFFFF0000.
    EXPECT_EQ(w2, 0xFFFF0000u) << "every pixel index 2";
    EXPECT_EQ(w1 & 0xFFu & ~0xE0u & ~0x1Cu, 0u) << "opaque flag and flip clear";
    // All tables tie at error 0, and a table replaces the best only when strictly better, so the
    // first one stays.
    EXPECT_EQ((w1 >> 2) & 0x3Fu, 0u) << "table 0 for both halves";

    uint8_t colours[2][3] = {{1, 2, 3}, {4, 5, 6}};
    // A start value outside the valid 0..7 shows that the search really writes the distance.
    uint8_t distance = 9;
    unsigned int indices = 0;
    EXPECT_EQ(calculateError59TAlpha(rgb, alpha, 4, 0, 0, colours, distance, indices), 0.0);
    EXPECT_EQ(distance, 0);
    EXPECT_EQ(colours[0][0], 1);
    EXPECT_EQ(colours[1][2], 6);
    // The T index word keeps the two bits of a pixel together, so index 2 sixteen times reads
    // 0xAAAAAAAA, unlike the split planes of the differential block.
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
            // Widening repeats the top bits: 10 becomes 80 | 2 = 82, 20 becomes 160 | 5 = 165. The
            // differences between the halves are +2, -2 and +2, all inside -4..3.
            for (int c = 0; c < 3; ++c) rgb[(y * 4 + x) * 3 + c] = static_cast<uint8_t>((v[c] << 3) | (v[c] >> 2));
            // Six pixels become transparent, three in each half, so both halves keep five opaque
            // pixels to match.
            alpha[y * 4 + x] = ((x + y) % 3 == 0) ? 0 : 255;
        }
    unsigned int w1 = 0, w2 = 0;
    // Zero error is reachable because, with the transparent flag, one index stands for the half's
    // colour with no modifier added.
    EXPECT_EQ(compressBlockDifferentialWithAlpha(true, rgb, alpha, 4, 0, 0, w1, w2), 0u);
    EXPECT_EQ(w1 & 2u, 0u);
    uint8_t dec[48], decA[16];
    decompressBlockDifferentialWithAlpha(w1, w2, dec, decA, 4, 0, 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(decA[i], alpha[i]) << i;
        // The colour of a transparent pixel carries no information, so only opaque pixels are
        // compared.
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
    // At exactly 128 the two helpers draw the line differently: the error measure ignores the
    // pixel, while hasAlpha does not yet count it as transparent. Only 127 and below makes
    // hasAlpha true.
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
    // The masks cover one pixel, the diagonal (bits 0, 5, 10 and 15), the whole block, none, and
    // the second row (bits 4 to 7).
    const Case cases[] = {{0, 0x0001u}, {1, 0x8421u}, {2, 0xFFFFu}, {3, 0x0000u}, {4, 0x00F0u}};
    for (const Case& c : cases) {
        uint8_t rgb[48];
        rampBlock(rgb, c.seed);
        uint8_t alpha[16];
        for (int i = 0; i < 16; ++i) alpha[i] = ((c.transparentMask >> i) & 1u) ? 0 : 255;
        uint8_t scratch[48];
        unsigned int w1 = 0, w2 = 0;
        compressBlockETC2Fast(rgb, alpha, scratch, 4, 4, 0, 0, w1, w2, eQELTPF_ETC2_RGB_A1);
        // An opaque block is left out of this check, since the selection may use either flag for
        // it.
        if (c.transparentMask != 0) {
            EXPECT_EQ(w1 & 2u, 0u) << "seed " << c.seed;
        }
        uint8_t dec[48], decA[16];
        decompressBlockETC21BitAlpha(w1, w2, dec, decA, 4, 0, 0);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(decA[i], alpha[i]) << "seed " << c.seed << " px " << i;
        if (c.transparentMask == 0) {
            double err = 0;
            for (int i = 0; i < 48; ++i) err += (dec[i] - rgb[i]) * (dec[i] - rgb[i]);
            // This allows a mean squared error of 64 for each channel value, or about 8 levels, on
            // a smooth ramp.
            EXPECT_LT(err, 16 * 3 * 64.0);
        }
    }
}

TEST(ETCEncodePunchThrough, FastSelectionNotWorseThanETC1)
{
    etctest::TestRng rng{12345};
    for (int n = 0; n < 6; ++n) {
        uint8_t rgb[48];
        // The first three blocks are dark noise within 0..63, the other three cover the full
        // range.
        for (int i = 0; i < 48; ++i) rgb[i] = static_cast<uint8_t>(rng.next() & (n < 3 ? 0x3F : 0xFF));
        uint8_t scratch[48];
        unsigned int e1 = 0, e2 = 0;
        const double etc1 = compressBlockDiffFlipFast(rgb, scratch, 4, 0, 0, e1, e2);
        unsigned int w1 = 0, w2 = 0;
        compressBlockETC2Fast(rgb, nullptr, scratch, 4, 4, 0, 0, w1, w2, eQELTPF_ETC2_RGB);
        decompressBlockETC2(w1, w2, scratch, 4, 0, 0);
        // The selection must match or beat the ETC1 error. The scratch buffer now holds the
        // decoded block, as the decoder has overwritten what the encoder left there.
        EXPECT_LE(calcBlockErrorRGB(rgb, scratch, 4, 0, 0), etc1) << n;
        // The perceptual selection writes a block that decodes through the mode test too.
        compressBlockETC2FastPerceptual(rgb, scratch, 4, 0, 0, w1, w2);
        decompressBlockETC2(w1, w2, scratch, 4, 0, 0);
        // The limit is the largest error a block can have, 3121200. A tighter comparison with the
        // ETC1 error would not hold in general, because this selection minimises a weighted error.
        EXPECT_LT(calcBlockErrorRGB(rgb, scratch, 4, 0, 0), 16 * 3 * 255.0 * 255.0);
    }
}

namespace {

/// @brief Plain differential punch-through encoding of one flip of a 4x4 block (row width 4):
/// weighted half means (transparent pixels weigh 0.0001), combined 5-bit quantisation with the
/// second colour's differences clamped to -4..3, then per half the first table of least error,
/// every opaque pixel on its first least column (with the transparent flag column 1 unused and
/// column 2 the half's colour), a transparent pixel on column 1 at no cost.
unsigned int plainDifferentialAlphaFlip(bool transparentFlag, const uint8_t rgb[48],
                                        const uint8_t alpha[16], int flip, unsigned int& w1,
                                        unsigned int& w2)
{
    const auto halfOf = [flip](int x, int y) { return flip ? (y >= 2) : (x >= 2); };
    float avg[2][3];
    for (int h = 0; h < 2; ++h) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        float weight = 0.0f;
        // The loop order matters: float sums depend on the order of addition, and the results are
        // later compared with the encoder's bit for bit.
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y) {
                if (halfOf(x, y) != h) continue;
                // The tiny weight keeps the divisor above zero when a half is fully transparent,
                // which then gets the ordinary mean of its pixels. Next to even one opaque pixel
                // it hardly counts.
                const float w = alpha[4 * y + x] >= 128 ? 1.0f : 0.0001f;
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * static_cast<float>(rgb[3 * (4 * y + x) + c]);
                weight += w;
            }
        for (int c = 0; c < 3; ++c) avg[h][c] = sum[c] / weight;
    }
    int c1[3], c2[3], delta[3], colour[2][3];
    uint8_t widened[3];
    quantize555ColorCombined(avg[0], c1, widened);
    quantize555ColorCombined(avg[1], c2, widened);
    for (int c = 0; c < 3; ++c) {
        // Clamping pulls the second colour towards the first, so it stays within 0..31 and the
        // block cannot overflow into another mode. With c1 = 10 and c2 = 20 the difference becomes
        // 3 and c2 becomes 13.
        delta[c] = std::min(3, std::max(-4, c2[c] - c1[c]));
        c2[c] = c1[c] + delta[c];
        colour[0][c] = (c1[c] << 3) | (c1[c] >> 2);
        colour[1][c] = (c2[c] << 3) | (c2[c] >> 2);
    }
    // The start value exceeds the worst error of a half, 8 * 3 * 255^2 = 1560600, so the first
    // table is always accepted.
    unsigned int bestErr[2] = {3121200u, 3121200u}, bestMsb[2] = {0, 0}, bestLsb[2] = {0, 0};
    unsigned int bestTable[2] = {0, 0};
    for (unsigned int t = 0; t < 8; ++t) {
        unsigned int err[2] = {0, 0}, msb[2] = {0, 0}, lsb[2] = {0, 0};
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y) {
                const int h = halfOf(x, y);
                // Column 1 scrambles to index 2, the transparent index.
                int bestCol = 1;
                unsigned int pixErr = 0;
                if (alpha[4 * y + x] >= 128) {
                    // This lies above the largest error of one pixel, 3 * 255^2 = 195075, so the
                    // first column tried always replaces it.
                    pixErr = 390150u;
                    bestCol = 0;
                    for (int col = 0; col < 4; ++col) {
                        if (transparentFlag && col == 1) continue;
                        const int m =
                            (transparentFlag && col == 2) ? 0 : compressParams[2 * t][col];
                        unsigned int e = 0;
                        for (int c = 0; c < 3; ++c) {
                            const int d = rgb[3 * (4 * y + x) + c] -
                                          std::min(255, std::max(0, colour[h][c] + m));
                            e += static_cast<unsigned int>(d * d);
                        }
                        // Strictly less keeps the earliest column on a tie. The chosen indices
                        // must equal the encoder's, so this tie rule is part of the expected
                        // result.
                        if (e < pixErr) {
                            pixErr = e;
                            bestCol = col;
                        }
                    }
                }
                const unsigned int index = static_cast<unsigned int>(scramble[bestCol]);
                // Index bits are placed column by column at 4x + y, although the pixels are read
                // row by row at 4y + x. Pixel (1, 2) thus uses bit 6 of each plane.
                msb[h] |= (index >> 1) << (4 * x + y);
                lsb[h] |= (index & 1u) << (4 * x + y);
                err[h] += pixErr;
            }
        for (int h = 0; h < 2; ++h)
            if (err[h] < bestErr[h]) {
                bestErr[h] = err[h];
                bestTable[h] = t;
                bestMsb[h] = msb[h];
                bestLsb[h] = lsb[h];
            }
    }
    // Each channel stores five bits of the first colour followed by a three-bit two's complement
    // difference, so -2 is written as 6. The tables follow at bits 5 and 2, the opaque flag at bit
    // 1 and the flip at bit 0.
    w1 = (unsigned(c1[0]) << 27) | ((unsigned(delta[0]) & 7u) << 24) | (unsigned(c1[1]) << 19) |
         ((unsigned(delta[1]) & 7u) << 16) | (unsigned(c1[2]) << 11) |
         ((unsigned(delta[2]) & 7u) << 8) | (bestTable[0] << 5) | (bestTable[1] << 2) |
         (transparentFlag ? 0u : 2u) | unsigned(flip);
    // The two halves own different pixels, so their bit masks never overlap and can be joined with
    // OR.
    w2 = ((bestMsb[0] | bestMsb[1]) << 16) | (bestLsb[0] | bestLsb[1]);
    return bestErr[0] + bestErr[1];
}

/// @brief Plain T search with 1-bit alpha: both orders, paint colours 0, 1 and 3 (2 is the
/// transparent index), the first strictly least sum from 1.0404e9; the pair is left exchanged
/// only when the exchanged order won.
double plainTAlphaSearch(const uint8_t rgb[48], const uint8_t alpha[16], uint8_t colors[2][3],
                         uint8_t& dist, unsigned int& indices)
{
    double best = 1.0404e9;
    int bestPass = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass works on the exchanged pair, so after the loop the colours are always in
        // exchanged order.
        if (pass == 1) swapColors(colors);
        for (int d = 0; d < 8; ++d) {
            int paint[4][3];
            for (int c = 0; c < 3; ++c) {
                // Multiplying by 17 widens four bits to eight: 15 becomes 255.
                paint[0][c] = colors[0][c] * 17;
                paint[1][c] = std::min(255, colors[1][c] * 17 + table58H[d]);
                paint[3][c] = std::max(0, colors[1][c] * 17 - table58H[d]);
                // Paint colour 2 is only a filler. Its error is computed below but never compared,
                // as that index means transparent.
                paint[2][c] = 0;
            }
            double sum = 0.0;
            unsigned int word = 0;
            for (int i = 0; i < 16; ++i) {
                unsigned int index = 2, err = 0;
                // This search tests for alpha 0 and not for 128 as above; the caller passes only 0
                // and 255, where both tests agree.
                if (alpha[i] != 0) {
                    unsigned int e[4];
                    for (int k = 0; k < 4; ++k) {
                        e[k] = 0;
                        for (int c = 0; c < 3; ++c) {
                            const int diff = rgb[3 * i + c] - paint[k][c];
                            e[k] += static_cast<unsigned int>(diff * diff);
                        }
                    }
                    index = 0;
                    err = e[0];
                    if (e[1] < err) {
                        index = 1;
                        err = e[1];
                    }
                    if (e[3] < err) {
                        index = 3;
                        err = e[3];
                    }
                }
                // Shifting left for each pixel puts the first pixel in the top two bits and the
                // sixteenth in the lowest two.
                word = (word << 2) | index;
                sum += err;
            }
            // On equal sums the smaller distance wins, and the original order wins over the
            // exchanged one.
            if (sum < best) {
                best = sum;
                bestPass = pass;
                dist = static_cast<uint8_t>(d);
                indices = word;
            }
        }
    }
    // The exchange made for the second pass is undone when the first pass gave the best result.
    if (bestPass == 0) swapColors(colors);
    return best;
}

} // namespace

TEST(ETCEncodePunchThrough, EncodersMatchThePlainEncodersOnRandomBlocks)
{
    etctest::TestRng rng{0xABCDEF0123ull};
    for (int n = 0; n < 300; ++n) {
        uint8_t rgb[48];
        uint8_t alpha[16];
        const int kind = n % 4;
        for (int i = 0; i < 48; ++i) {
            const int r = static_cast<int>(rng.next() % 256);
            // The four kinds are full range, dark (0..21), bright (234..255) and a middle band
            // (60..123). Dark and bright blocks drive the modifiers into the clamps at 0 and 255.
            const int values[4] = {r, r / 12, 255 - r / 12, 60 + r / 4};
            rgb[i] = static_cast<uint8_t>(values[kind]);
        }
        // Every fifth block is opaque, and the others have about a third of their pixels
        // transparent. As 5 and 4 share no factor, opaque blocks occur in all four colour kinds.
        for (auto& a : alpha) a = (n % 5 == 0) ? 255 : ((rng.next() % 3 == 0) ? 0 : 255);
        // Both flag values run on the same alpha, so the opaque form is also compared on blocks
        // that contain transparent pixels.
        for (int flag = 0; flag < 2; ++flag) {
            unsigned int e1[2], e2[2];
            const unsigned int err0 =
                plainDifferentialAlphaFlip(flag != 0, rgb, alpha, 0, e1[0], e2[0]);
            const unsigned int err1 =
                plainDifferentialAlphaFlip(flag != 0, rgb, alpha, 1, e1[1], e2[1]);
            // The unflipped block is kept on a tie, and the encoder has to make the same choice
            // for the words to match.
            const int chosen = err1 < err0 ? 1 : 0;
            unsigned int w1 = 0, w2 = 0;
            const unsigned int err =
                compressBlockDifferentialWithAlpha(flag != 0, rgb, alpha, 4, 0, 0, w1, w2);
            ASSERT_EQ(err, chosen ? err1 : err0) << "block " << n << " flag " << flag;
            ASSERT_EQ(w1, e1[chosen]) << "block " << n << " flag " << flag;
            ASSERT_EQ(w2, e2[chosen]) << "block " << n << " flag " << flag;
        }
        uint8_t colors[2][3], expectedColors[2][3];
        for (int i = 0; i < 6; ++i) colors[i / 3][i % 3] = static_cast<uint8_t>(rng.next() % 16);
        // The search may exchange the pair in place, so each side gets its own copy and the final
        // order is compared too.
        std::memcpy(expectedColors, colors, sizeof colors);
        uint8_t d = 99, ed = 99;
        unsigned int idx = 0, eidx = 0;
        const double expected = plainTAlphaSearch(rgb, alpha, expectedColors, ed, eidx);
        const double got = calculateError59TAlpha(rgb, alpha, 4, 0, 0, colors, d, idx);
        ASSERT_EQ(got, expected) << "block " << n;
        ASSERT_EQ(d, ed) << "block " << n;
        ASSERT_EQ(idx, eidx) << "block " << n;
        ASSERT_EQ(0, std::memcmp(colors, expectedColors, sizeof colors)) << "block " << n;
    }
}
