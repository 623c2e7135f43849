// Tests of the two-colour clustering and the colour helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

using namespace qeltexture;
using etcenctest::Block;

namespace {

using Clustering = void (*)(const uint8_t*, int, int, int, uint8_t[2][3]);

// Ties a clustering function to a label, so one loop can run functions of the same signature and
// SCOPED_TRACE can name the one that failed.
struct Variant {
    const char* name;
    Clustering fn;
};

// The clustering tests below loop over this table, so a function added here goes through all of
// them.
const Variant kVariants[] = {{"HalfIntensityFast", &computeColorLBGHalfIntensityFast},
                             {"NotIntensityFast", &computeColorLBGNotIntensityFast},
                             {"NotIntensity", &computeColorLBGNotIntensity},
                             {"LBG", &computeColorLBG},
                             {"LBGfast", &computeColorLBGfast}};

/// @brief A block of two colours in a checker pattern of single pixels.
Block splitBlock(const uint8_t a[3], const uint8_t b[3])
{
    Block blk{};
    // An odd x + y takes a and an even one takes b: pixel (0, 0) is b, (1, 0) is a, and each
    // colour fills eight pixels.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) blk.at(x, y)[c] = ((x + y) & 1) ? a[c] : b[c];
    return blk;
}

/// @brief True when the result holds colours a and b in either order.
bool holdsPair(const uint8_t r[2][3], const uint8_t a[3], const uint8_t b[3])
{
    // Which cluster ends up first is left open, so both orders pass, but the colours must match
    // byte for byte.
    return (std::memcmp(r[0], a, 3) == 0 && std::memcmp(r[1], b, 3) == 0) ||
           (std::memcmp(r[0], b, 3) == 0 && std::memcmp(r[1], a, 3) == 0);
}

} // namespace

TEST(ETCClustering, OneColourBlockGivesThatColourTwice)
{
    const uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {17, 200, 99}, {128, 128, 128}};
    for (const Variant& v : kVariants)
        for (const auto& c : colours) {
            SCOPED_TRACE(v.name);
            Block blk = etcenctest::flatBlock(c[0], c[1], c[2]);
            uint8_t r[2][3];
            // The arguments after the pixels are the image width in pixels, then the block's left
            // column and top row.
            v.fn(blk.px, 4, 0, 0, r);
            EXPECT_EQ(std::memcmp(r[0], c, 3), 0);
            EXPECT_EQ(std::memcmp(r[1], c, 3), 0);
        }
}

TEST(ETCClustering, TwoColourBlocksAreSeparated)
{
    // Colours far apart in hue (the intensity-blind variants need a chroma difference).
    const uint8_t a[3] = {230, 40, 40};
    // Both colours have channels summing to 310, so their difference (200, -20, -180) sums to 0
    // and lies wholly in chroma.
    const uint8_t b[3] = {30, 60, 220};
    const Block blocks[] = {etcenctest::twoColourBlock(a, b), splitBlock(a, b)};
    for (const Variant& v : kVariants)
        for (const Block& blk : blocks) {
            SCOPED_TRACE(v.name);
            uint8_t r[2][3];
            v.fn(blk.px, 4, 0, 0, r);
            EXPECT_TRUE(holdsPair(r, a, b))
                << int(r[0][0]) << "," << int(r[0][1]) << "," << int(r[0][2]) << " / "
                << int(r[1][0]) << "," << int(r[1][1]) << "," << int(r[1][2]);
        }
}

TEST(ETCClustering, ResultDependsOnlyOnTheBlock)
{
    // The same block gives the same pair whatever ran before: other blocks, other variants, or
    // the process-wide generator.
    const Block blocks[] = {etcenctest::noisyBlock(1), etcenctest::noisyBlock(2),
                            etcenctest::smoothBlock()};
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        uint8_t first[3][2][3];
        // The first pass records a reference pair per block for the second pass to match.
        for (int i = 0; i < 3; ++i) v.fn(blocks[i].px, 4, 0, 0, first[i]);
        std::srand(12345);
        (void)std::rand();
        // The second pass visits the blocks in reverse, after the generator has been moved, so a
        // result carried over from an earlier call would show up as a mismatch.
        for (int i = 2; i >= 0; --i) {
            uint8_t again[2][3];
            uint8_t other[2][3];
            // Only the side effects matter here, and other is never read. The block always differs
            // from the one under test: i = 2 runs block 0 first.
            computeColorLBG(blocks[(i + 1) % 3].px, 4, 0, 0, other);
            v.fn(blocks[i].px, 4, 0, 0, again);
            EXPECT_EQ(std::memcmp(again, first[i], sizeof(again)), 0);
        }
    }
}

TEST(ETCClustering, ProcessGeneratorIsLeftAlone)
{
    const Block blk = etcenctest::noisyBlock(4);
    std::srand(777);
    const int expected = std::rand();
    // Seeding again rewinds the sequence, so the next draw equals expected unless a variant draws
    // or reseeds in between.
    std::srand(777);
    for (const Variant& v : kVariants) {
        uint8_t r[2][3];
        v.fn(blk.px, 4, 0, 0, r);
    }
    EXPECT_EQ(std::rand(), expected);
}

TEST(ETCClustering, BlockInsideALargerImage)
{
    // The image is 9 by 7, so a block at (5, 3) ends exactly at the last column and row, and its
    // last byte is index 188 of 189.
    const int width = 9;
    std::vector<uint8_t> img(3 * width * 7, 3);
    const Block src = etcenctest::noisyBlock(8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                img[3 * ((3 + y) * width + 5 + x) + c] = src.px[3 * (4 * y + x) + c];
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        uint8_t inImage[2][3];
        uint8_t alone[2][3];
        // The surrounding pixels all hold 3, so a wrong stride or offset would mix them in and
        // change the pair.
        v.fn(img.data(), width, 5, 3, inImage);
        v.fn(src.px, 4, 0, 0, alone);
        EXPECT_EQ(std::memcmp(inImage, alone, sizeof(alone)), 0);
    }
}

TEST(ETCClustering, QuantiseWidenAndSwap)
{
    struct Case {
        int bits;
        uint8_t in;
        uint8_t out;
    };
    // The 4-bit rows sit on either side of rounding to nearest: 8 * 15 / 255 is 0.47 and gives 0,
    // while 9 gives 0.53 and so 1.
    const Case quantise[] = {{4, 0, 0},   {4, 8, 0},    {4, 9, 1},   {4, 25, 1},
                             {4, 26, 2},  {4, 247, 15}, {4, 255, 15}, {5, 255, 31},
                             {5, 0, 0},   {6, 255, 63}, {7, 255, 127}};
    for (const Case& c : quantise) {
        const uint8_t in[2][3] = {{c.in, c.in, c.in}, {c.in, 0, 255}};
        uint8_t out[2][3];
        compressColor(c.bits, c.bits, c.bits, in, out);
        EXPECT_EQ(out[0][0], c.out) << c.bits << " bits, " << int(c.in);
        EXPECT_EQ(out[1][0], c.out);
    }
    // Widening repeats the top bits in the low ones: 4-bit 1 becomes 0x11 = 17, 5-bit 1 becomes 8
    // as its repeated bits are zero, and a full value reaches 255.
    const Case widen[] = {{4, 15, 255}, {4, 1, 17}, {5, 1, 8}, {5, 31, 255}, {6, 63, 255},
                          {6, 1, 4},    {7, 127, 255}, {7, 1, 2}};
    for (const Case& c : widen) {
        const uint8_t in[2][3] = {{c.in, c.in, c.in}, {c.in, c.in, c.in}};
        uint8_t out[2][3];
        decompressColor(c.bits, c.bits, c.bits, in, out);
        EXPECT_EQ(out[0][0], c.out) << c.bits << " bits, " << int(c.in);
        EXPECT_EQ(out[1][2], c.out);
    }
    uint8_t pair[2][3] = {{1, 2, 3}, {4, 5, 6}};
    swapColors(pair);
    EXPECT_EQ(pair[0][0], 4);
    EXPECT_EQ(pair[1][2], 3);
    // A second swap must restore the starting pair, which covers the channels not checked after
    // the first.
    swapColors(pair);
    const uint8_t original[2][3] = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(std::memcmp(pair, original, sizeof(pair)), 0);
}
