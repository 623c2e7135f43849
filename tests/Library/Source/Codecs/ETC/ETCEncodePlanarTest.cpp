// Tests of the planar least-squares encoder, the matrix helpers and the planar partial errors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

using namespace qeltexture;
using etcenctest::Block;

namespace {

/// Stored planar colours: [O, H, V][red, green, blue], red and blue 6 bits, green 7 bits.
struct Planar {
    // The entries are raw quantised fields, not 8-bit colours. Decoding widens a 6-bit value as (v
    // << 2) | (v >> 4) and a 7-bit value as (v << 1) | (v >> 6).
    int c[3][3];
};

/// @brief Unpacks the compact planar words.
Planar unpack(unsigned int w1, unsigned int w2)
{
    // The fields run without gaps from the top bit of w1 in the order O, H, V. O and the first two
    // H channels take 6+7+6+6+7 = 32 bits, so H blue already falls into w2. The other 25 bits end
    // at bit 7 of w2, which leaves its low seven bits unused.
    Planar p{};
    p.c[0][0] = static_cast<int>((w1 >> 26) & 63u);
    p.c[0][1] = static_cast<int>((w1 >> 19) & 127u);
    p.c[0][2] = static_cast<int>((w1 >> 13) & 63u);
    p.c[1][0] = static_cast<int>((w1 >> 7) & 63u);
    p.c[1][1] = static_cast<int>(w1 & 127u);
    p.c[1][2] = static_cast<int>((w2 >> 26) & 63u);
    p.c[2][0] = static_cast<int>((w2 >> 20) & 63u);
    p.c[2][1] = static_cast<int>((w2 >> 13) & 127u);
    p.c[2][2] = static_cast<int>((w2 >> 7) & 63u);
    return p;
}

/// @brief Packs stored planar colours into the compact words.
void pack(const Planar& p, unsigned int& w1, unsigned int& w2)
{
    // Nothing is masked, so each value must already fit its field: 0..63 for red and blue, 0..127
    // for green. A larger one would corrupt the field stored above it.
    w1 = (static_cast<unsigned int>(p.c[0][0]) << 26) | (static_cast<unsigned int>(p.c[0][1]) << 19) |
         (static_cast<unsigned int>(p.c[0][2]) << 13) | (static_cast<unsigned int>(p.c[1][0]) << 7) |
         static_cast<unsigned int>(p.c[1][1]);
    w2 = (static_cast<unsigned int>(p.c[1][2]) << 26) | (static_cast<unsigned int>(p.c[2][0]) << 20) |
         (static_cast<unsigned int>(p.c[2][1]) << 13) | (static_cast<unsigned int>(p.c[2][2]) << 7);
}

/// @brief Encodes a block and decodes the result.
Block roundTrip(const Block& src, unsigned int& w1, unsigned int& w2)
{
    // The image is a single block, hence row width 4 and start (0, 0). The compact words go back
    // to the caller, so a test can check the stored fields as well as the pixels.
    compressBlockPlanar57(src.px, 4, 0, 0, w1, w2);
    Block out{};
    decompressBlockPlanar57(w1, w2, out.px, 4, 0, 0);
    return out;
}

/// @brief The 64-byte block layout of the partial-error functions (pixel (x, y) at 16y + 4x).
void toBlock64(const Block& src, uint8_t* block64)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Three bytes a pixel become four. Pixel (1, 2), for example, moves from offset 3 * (4
            // * 2 + 1) = 27 to offset 16 * 2 + 4 * 1 = 36.
            for (int c = 0; c < 3; ++c) block64[16 * y + 4 * x + c] = src.px[3 * (4 * y + x) + c];
            block64[16 * y + 4 * x + 3] = 0;
        }
}

} // namespace

TEST(ETCEncodePlanar, UniformAndExtremeBlocks)
{
    unsigned int w1 = 0, w2 = 0;
    Block grey = etcenctest::flatBlock(128, 128, 128);
    Block out = roundTrip(grey, w1, w2);
    const Planar p = unpack(w1, w2);
    for (int k = 0; k < 3; ++k) {
        // A flat block has no slope, so O, H and V all get the same colour: 128 * 63 / 255 = 31.6
        // rounds to 32, and for green 128 * 127 / 255 = 63.7 rounds to 64.
        EXPECT_EQ(p.c[k][0], 32);
        EXPECT_EQ(p.c[k][1], 64);
        EXPECT_EQ(p.c[k][2], 32);
    }
    for (int i = 0; i < 16; ++i) {
        // Grey 128 is not representable: 32 widens to 128 | 2 = 130 and 64 widens to 128 | 1 =
        // 129.
        EXPECT_EQ(out.px[3 * i], 130);
        EXPECT_EQ(out.px[3 * i + 1], 129);
        EXPECT_EQ(out.px[3 * i + 2], 130);
    }
    Block white = etcenctest::flatBlock(255, 255, 255);
    out = roundTrip(white, w1, w2);
    EXPECT_EQ(w1, 0xFFFFFFFFu);
    // All 57 field bits are set, and the seven unused low bits stay zero.
    EXPECT_EQ(w2, 0xFFFFFF80u);
    EXPECT_EQ(etcenctest::blockError(white.px, out.px), 0u);
    Block black = etcenctest::flatBlock(0, 0, 0);
    roundTrip(black, w1, w2);
    EXPECT_EQ(w1, 0u);
    EXPECT_EQ(w2, 0u);
}

TEST(ETCEncodePlanar, FitBeyondTheRangeIsClampedBeforeQuantising)
{
    // Red 85x, green 85y, blue 0: H red and V green fit to 340 and are clamped to 255.
    Block blk{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            blk.at(x, y)[0] = static_cast<uint8_t>(85 * x);
            blk.at(x, y)[1] = static_cast<uint8_t>(85 * y);
            blk.at(x, y)[2] = 0;
        }
    unsigned int w1 = 0, w2 = 0;
    const Block out = roundTrip(blk, w1, w2);
    const Planar p = unpack(w1, w2);
    EXPECT_EQ(p.c[1][0], 63);
    EXPECT_EQ(p.c[2][1], 127);
    // With O = 0 and H = 255 after clamping, the decoder gives (x * 255 + 2) >> 2, which is 0, 64,
    // 128 and 191 for x = 0..3. The source ramp 0, 85, 170, 255 is therefore not reproduced.
    const int expected[4] = {0, 64, 128, 191};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out.at(i, 0)[0], expected[i]);
        EXPECT_EQ(out.at(0, i)[1], expected[i]);
    }
}

TEST(ETCEncodePlanar, ExactlyPlanarBlocksEncodeWithoutError)
{
    // Blocks decoded from planar colours are reproduced exactly by the least-squares fit.
    const Planar cases[] = {{{{10, 20, 30}, {40, 100, 50}, {20, 60, 10}}},
                            {{{63, 127, 63}, {60, 120, 58}, {55, 110, 62}}},
                            {{{32, 64, 32}, {33, 66, 31}, {31, 62, 33}}}};
    // The fit can only be exact if decoding did not clamp a pixel, as clamping bends the plane. In
    // the first case the corner (3, 3) has red 40 + 3/4 * 122 + 3/4 * 41 = 162, well inside the
    // range.
    for (const Planar& c : cases) {
        unsigned int w1 = 0, w2 = 0;
        pack(c, w1, w2);
        Block src{};
        decompressBlockPlanar57(w1, w2, src.px, 4, 0, 0);
        unsigned int e1 = 0, e2 = 0;
        const Block out = roundTrip(src, e1, e2);
        EXPECT_EQ(etcenctest::blockError(src.px, out.px), 0u);
        uint8_t scratch[48];
        // The errors start at 1 so that the zero has to come from the call. Each channel's error
        // is at most 16 * 255^2, so the sum cannot wrap round to zero.
        unsigned int er = 1, eg = 1, eb = 1;
        decompressBlockPlanar57errorPerComponent(e1, e2, scratch, 4, 0, 0, src.px, er, eg, eb);
        EXPECT_EQ(er + eg + eb, 0u);
    }
}

TEST(ETCEncodePlanar, RoundTripsMeetAQualityFloor)
{
    struct Case {
        const char* name;
        Block blk;
        double floor;
    };
    const uint8_t a[3] = {30, 60, 90};
    const uint8_t b[3] = {60, 80, 100};
    // The floors are PSNR values, where higher is better. They fall from smooth to noisy because
    // one plane per channel cannot follow detail inside the block.
    const Case cases[] = {{"smooth", etcenctest::smoothBlock(), 40.0},
                          {"two colours", etcenctest::twoColourBlock(a, b), 24.0},
                          {"noisy", etcenctest::noisyBlock(11), 18.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int w1 = 0, w2 = 0;
        const Block out = roundTrip(c.blk, w1, w2);
        EXPECT_GT(etcenctest::psnr(etcenctest::blockError(c.blk.px, out.px)), c.floor);
        EXPECT_EQ(w2 & 0x7Fu, 0u);
    }
}

TEST(ETCEncodePlanar, PartialErrorsAddUpToTheDecodedError)
{
    const Block src = etcenctest::noisyBlock(21);
    uint8_t block64[64];
    toBlock64(src, block64);
    // The second candidate uses extreme fields so that clamping takes part too: its blue at (3, 3)
    // is 255 - 191.25 - 130.5, below zero, and decodes as 0.
    const Planar cands[] = {{{{25, 50, 25}, {30, 60, 28}, {27, 55, 30}}},
                            {{{0, 127, 63}, {63, 0, 0}, {10, 100, 20}}}};
    for (const Planar& c : cands) {
        unsigned int w1 = 0, w2 = 0;
        pack(c, w1, w2);
        uint8_t scratch[48];
        unsigned int er = 0, eg = 0, eb = 0;
        // The full decode gives the reference error of each channel, which the partial sums below
        // must add up to.
        decompressBlockPlanar57errorPerComponent(w1, w2, scratch, 4, 0, 0, src.px, er, eg, eb);
        // No unsigned sum can exceed this bound, so every partial function runs to its end and the
        // totals are complete.
        const unsigned int big = 0xFFFFFFFFu;
        const int* O = c.c[0];
        const int* H = c.c[1];
        const int* V = c.c[2];
        // The sixteen pixels are split by the colours they depend on. The top row needs only O and
        // H, the rest of the left column only O and V, and on x + y = 4 the weight of O cancels,
        // leaving H and V. The last six pixels need all three, and this function adds them to the
        // sums passed in.
        EXPECT_EQ(calcErrorPlanarOnlyRed(block64, O[0], H[0], V[0],
                                         calcLowestPossibleRedOH(block64, O[0], H[0], big),
                                         calcBBBred(block64, O[0], V[0]),
                                         calcCCCred(block64, H[0], V[0]), big),
                  er);
        EXPECT_EQ(calcErrorPlanarOnlyGreen(block64, O[1], H[1], V[1],
                                           calcLowestPossibleGreenOH(block64, O[1], H[1], big),
                                           calcBBBgreen(block64, O[1], V[1]),
                                           calcCCCgreen(block64, H[1], V[1]), big),
                  eg);
        EXPECT_EQ(calcErrorPlanarOnlyBlue(block64, O[2], H[2], V[2],
                                          calcLowestPossibleBlueOH(block64, O[2], H[2], big),
                                          calcBBBblue(block64, O[2], V[2]),
                                          calcCCCblue(block64, H[2], V[2]), big),
                  eb);
        // A perceptual error is the plain one times the channel weight, so the red and green
        // partial sums are scaled here by hand. The largest, 587 * 16 * 255^2 = 610714800, still
        // fits 32 bits.
        EXPECT_EQ(calcErrorPlanarOnlyRedPerceptual(
                      block64, O[0], H[0], V[0],
                      calcLowestPossibleRedOHperceptual(block64, O[0], H[0], big),
                      299u * calcBBBred(block64, O[0], V[0]),
                      299u * calcCCCred(block64, H[0], V[0]), big),
                  299u * er);
        EXPECT_EQ(calcErrorPlanarOnlyGreenPerceptual(
                      block64, O[1], H[1], V[1],
                      calcLowestPossibleGreenOHperceptual(block64, O[1], H[1], big),
                      587u * calcBBBgreen(block64, O[1], V[1]),
                      587u * calcCCCgreen(block64, H[1], V[1]), big),
                  587u * eg);
        EXPECT_EQ(calcErrorPlanarOnlyBluePerceptual(
                      block64, O[2], H[2], V[2],
                      calcLowestPossibleBlueOHperceptual(block64, O[2], H[2], big),
                      calcBBBbluePerceptual(block64, O[2], V[2]),
                      calcCCCbluePerceptual(block64, H[2], V[2]), big),
                  114u * eb);
    }
}

TEST(ETCEncodePlanar, PartialErrorsReturnEarlyAboveTheBound)
{
    // All red 255, candidate red 0: every pixel costs 255^2.
    Block src = etcenctest::flatBlock(255, 0, 0);
    uint8_t block64[64];
    toBlock64(src, block64);
    const unsigned int px = 255u * 255u;
    // The bound is tested after two pixels and only a sum above it stops the work: 2 * px - 1 ends
    // at two pixels, while a bound of exactly 2 * px lets all four be added.
    EXPECT_EQ(calcLowestPossibleRedOH(block64, 0, 0, 2 * px - 1), 2 * px);
    EXPECT_EQ(calcLowestPossibleRedOH(block64, 0, 0, 2 * px), 4 * px);
    EXPECT_EQ(calcLowestPossibleRedOHperceptual(block64, 0, 0, 0), 2 * 299u * px);
    // The planar-only functions return the sum of the given errors when it exceeds the bound,
    // then stop after three more pixels, and otherwise add all six.
    EXPECT_EQ(calcErrorPlanarOnlyRed(block64, 0, 0, 0, 5, 6, 7, 17), 18u);
    EXPECT_EQ(calcErrorPlanarOnlyGreenPerceptual(block64, 0, 0, 0, 5, 6, 7, 17), 18u);
    // Zero given errors do not exceed a bound of 0, so three pixels are added before the next test
    // stops the sum.
    EXPECT_EQ(calcErrorPlanarOnlyRed(block64, 0, 0, 0, 0, 0, 0, 0), 3 * px);
    EXPECT_EQ(calcErrorPlanarOnlyRed(block64, 0, 0, 0, 0, 0, 0, 3 * px), 6 * px);
}

TEST(ETCEncodePlanar, MatrixHelpers)
{
    double a[6] = {1, 2, 3, 4, 5, 6}; // 2 x 3
    double b[3] = {1, 0, -1};         // 3 x 1
    // The initialiser order is width, height, data, with the data stored row by row, so the 2 x 3
    // matrix has width 3 and height 2.
    dMatrix A{3, 2, a};
    dMatrix B{1, 3, b};
    dMatrix* P = multiplyMatrices(&A, &B);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->width, 1);
    EXPECT_EQ(P->height, 2);
    // Row by column: 1 * 1 + 2 * 0 - 3 = -2 and 4 * 1 + 5 * 0 - 6 = -2.
    EXPECT_DOUBLE_EQ(P->data[0], -2.0);
    EXPECT_DOUBLE_EQ(P->data[1], -2.0);
    // The product belongs to the caller, who releases the data array before the struct that points
    // to it.
    std::free(P->data);
    std::free(P);
    // Mismatched dimensions give no product.
    EXPECT_EQ(multiplyMatrices(&A, &A), nullptr);

    double* data = static_cast<double*>(std::malloc(6 * sizeof(double)));
    for (int i = 0; i < 6; ++i) data[i] = a[i];
    dMatrix T{3, 2, data};
    transposeMatrix(&T);
    EXPECT_EQ(T.width, 2);
    EXPECT_EQ(T.height, 3);
    const double expected[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(T.data[i], expected[i]);
    // Freeing the original pointer relies on the transposition having kept its result in the same
    // buffer.
    std::free(data);
}
