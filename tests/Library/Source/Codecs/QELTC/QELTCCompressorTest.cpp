#include "Library/Source/Codecs/QELTC/QELTCCompressor.h"

#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressor2bpp.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressor4bpp.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressorTiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace qeltexture;

namespace {

using Px = Pixel<unsigned char>;

/// @brief A deterministic noisy picture of w x h pixels.
std::vector<Px> Noise(uint32_t w, uint32_t h, uint32_t seed)
{
    std::vector<Px> img(size_t(w) * h);
    uint64_t state = seed;
    for (Px& p : img) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const uint32_t r = uint32_t(state >> 32);
        p = Px(uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), (r >> 31) ? 255 : uint8_t(r >> 24));
    }
    return img;
}

} // namespace

// Colour packing of both block layouts, by truncation, never touching the other fields.
TEST(QELTCCompressorBlockData, ColourPacking)
{
    QELTCBlockData block{0u, 0xFFFFFFFFu};
    block.setColourA(Px(255, 255, 255, 255));
    EXPECT_EQ(block.u32ColourData, 0xFFFFFFFFu);
    block.u32ColourData = 0x00010001u;
    block.setColourA(Px(255, 255, 255, 255));
    EXPECT_EQ(block.u32ColourData, 0x0001FFFFu);
    EXPECT_EQ(block.getColourA(), Px(31, 31, 31, 15)); // stored fields 31, 31, 15; blue widened
    block.setColourA(Px(255, 255, 255, 254)); // translucent form: alpha 7, 4-bit red and green, 3-bit blue
    EXPECT_EQ(block.u32ColourData & 0xFFFFu, 0x7FFFu);
    EXPECT_EQ(block.getColourA(), Px(31, 31, 31, 14));
    block.u32ColourData = 0x0000FFFFu;
    block.setColourB(Px(255, 255, 255, 255));
    EXPECT_EQ(block.u32ColourData, 0xFFFFFFFFu);
    block.setColourB(Px(0x80, 0x40, 0x20, 0x60)); // alpha 3, red 8, green 4, blue 2
    EXPECT_EQ(block.u32ColourData, 0x3842FFFFu);
    EXPECT_EQ(block.getColourB(), Px(17, 8, 4, 6));
    block.u32ModulationData = 0xFFFFFFFFu;
    block.storeModulationValue4BPP(3, 2, 1);
    EXPECT_EQ(block.u32ModulationData, 0xFFFFFFFFu & ~(2u << 22));

    // Version 2: one flag for both colours; bit 0 and bit 15 kept.
    QELTCIIBlockData v2;
    v2.u32ModulationData = 0;
    v2.u32ColourData = 0x00008001u;
    v2.setColours(Px(255, 0, 0, 255), Px(0, 0, 255, 254));
    EXPECT_EQ(v2.u32ColourData, 0x700F0000u | 0x7F00u | 0x8001u);
    EXPECT_EQ(v2.getColourA(), Px(31, 0, 0, 14));
    v2.u32ColourData = 0;
    v2.setColours(Px(255, 0, 255, 255), Px(0, 0, 255, 255));
    EXPECT_EQ(v2.u32ColourData, 0x80000000u | 0x001F0000u | 0x7C1Eu);
    EXPECT_EQ(v2.getColourA(), Px(31, 0, 31, 15));
}

// Twiddled block order, colour selection and index wrapping.
TEST(QELTCCompressorBase, TwiddleSelectionAndWrap)
{
    struct Twiddle {
        uint32_t bx, by, x, y, expect;
    };
    const Twiddle twiddles[] = {{4, 2, 3, 1, 7}, {4, 2, 2, 0, 4}, {2, 4, 1, 3, 7}, {4, 4, 3, 0, 10},
                                {4, 4, 0, 3, 5}, {1, 1, 0, 0, 0}, {8, 1, 5, 0, 5}, {1, 8, 0, 6, 6}};
    for (const Twiddle& t : twiddles)
        EXPECT_EQ(QELTCCompressor::getTwiddleOffset(t.bx, t.by, t.x, t.y), t.expect) << t.bx << "x" << t.by;
    // The order matches the decoder's over whole power-of-two grids.
    for (uint32_t bx : {1u, 2u, 8u})
        for (uint32_t by : {1u, 4u, 16u})
            for (uint32_t y = 0; y < by; ++y)
                for (uint32_t x = 0; x < bx; ++x)
                    ASSERT_EQ(QELTCCompressor::getTwiddleOffset(bx, by, x, y), QELTCTwiddleIndex(bx, by, x, y));

    EXPECT_EQ(QELTCCompressor::wrapIndex(5, -1), 4u);
    EXPECT_EQ(QELTCCompressor::wrapIndex(5, -5), 0u);
    EXPECT_EQ(QELTCCompressor::wrapIndex(5, 6), 1u);
    EXPECT_EQ(wrapBlockIndex(3, -2), 1u);
    EXPECT_EQ(wrapBlock2Index(3, 3), 0u);

    Px a, b;
    const Px one[3] = {Px(9, 9, 9, 9), Px(9, 9, 9, 9), Px(9, 9, 9, 9)};
    QELTCCompressor::selectColoursAB_MaxDistance(one, 3, a, b);
    EXPECT_EQ(a, one[0]);
    EXPECT_EQ(b, one[0]);
    // The furthest pair, darker first.
    const Px spread[4] = {Px(200, 200, 200, 255), Px(100, 100, 100, 255), Px(0, 0, 0, 255), Px(250, 250, 250, 255)};
    QELTCCompressor::selectColoursAB_MaxDistance(spread, 4, a, b);
    EXPECT_EQ(a, spread[2]);
    EXPECT_EQ(b, spread[3]);
    // Equal luminance: the smaller packed value (alpha most significant) becomes A.
    const Px tie[2] = {Px(0, 0, 0, 200), Px(0, 0, 0, 100)};
    QELTCCompressor::selectColoursAB_MaxDistance(tie, 2, a, b);
    EXPECT_EQ(a, tie[1]);
    EXPECT_EQ(b, tie[0]);
    EXPECT_EQ(QELTCCompressor::colourLuminance(Px(255, 255, 255, 0)), 255u);
    EXPECT_EQ(QELTCCompressor::weightedColourDistance(Px(1, 1, 1, 1), Px(0, 0, 0, 0)), 12u);
    QELTCCompressor::selectColoursAB_Statistical(spread, 4, a, b);
    EXPECT_EQ(a.alpha, 255);
    EXPECT_LT(a.red, 137);
    EXPECT_GT(b.red, 137);
}

// Upscaling of the colour grids: a 1 x 1 grid gives one colour everywhere, a 2 x 2 grid writes every
// pixel once from patches that wrap around both edges.
TEST(QELTCCompressorBase, InterpolationCoversEveryPixelOnce)
{
    const std::vector<Px> img(16 * 8, Px(1, 2, 3, 4));
    QELTC4bppCompressor c1(img.data(), 4, 4);
    ASSERT_TRUE(c1.isValid());
    c1.m_pColoursA[0] = Px(10, 20, 30, 40);
    c1.m_pColoursB[0] = Px(50, 60, 70, 80);
    c1.interpolateColoursAB();
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(c1.m_pInterpolatedA[k], Px(10, 20, 30, 40));
        EXPECT_EQ(c1.m_pInterpolatedB[k], Px(50, 60, 70, 80));
    }
    QELTC2bppCompressor c2(img.data(), 16, 8);
    ASSERT_TRUE(c2.isValid());
    for (int k = 0; k < 4; ++k) c2.m_pColoursA[k] = Px(uint8_t(64 * k), 0, 0, 255);
    for (int k = 0; k < 16 * 8; ++k) c2.m_pInterpolatedA[k] = Px(0, 0, 0, 7);
    c2.interpolateColoursAB();
    for (int k = 0; k < 16 * 8; ++k) EXPECT_EQ(c2.m_pInterpolatedA[k].alpha, 255) << k;
    // Block centres carry the block colour exactly; the corner pixel blends all four blocks.
    EXPECT_EQ(c2.m_pInterpolatedA[2 * 16 + 4].red, 0);
    EXPECT_EQ(c2.m_pInterpolatedA[6 * 16 + 12].red, 192);
    EXPECT_EQ(c2.m_pInterpolatedA[0].red, (0 + 64 + 128 + 192) / 4);
}

// The 2 bpp model of unstored pixels and the mode flags in the written block.
TEST(QELTC2bppCompressor, ModulationModelAndModeBits)
{
    const std::vector<Px> img(8 * 4, Px(0, 0, 0, 255));
    QELTC2bppCompressor c(img.data(), 8, 4);
    ASSERT_TRUE(c.isValid());
    c.preprocess(true);
    auto& record = c.m_pBlocks[0];
    for (int k = 0; k < 32; ++k) record.interpolatedValues[k] = uint8_t(((k % 8) + (k / 8)) % 2 == 0 ? k % 4 : 0);
    uint8_t w[32];
    c.getModulationValues(0, 0, QELTC2bppCompressor::eVertical, w);
    EXPECT_EQ(w[1], w[9]);   // row 0 takes the pixel below
    EXPECT_EQ(w[24], w[16]); // row 3 takes the pixel above
    EXPECT_EQ(w[8], (w[0] + w[16] + 1) / 2);
    c.getModulationValues(0, 0, QELTC2bppCompressor::eHorizontal, w);
    EXPECT_EQ(w[7], w[6]);   // column 7 takes its left neighbour
    EXPECT_EQ(w[8], w[9]);   // column 0 takes its right neighbour
    c.getModulationValues(0, 0, QELTC2bppCompressor::eInterpolated, w);
    EXPECT_EQ(w[1], (w[0] + w[2] + w[9] + 1) / 3);
    EXPECT_EQ(w[7], (w[6] + w[15] + 1) / 2); // corner: two in-block neighbours

    struct Case {
        QELTC2bppCompressor::eQELTCMode mode;
        uint32_t set, clear, colourBit0;
    };
    const Case cases[] = {{QELTC2bppCompressor::eInterpolated, 0, 1u, 1},
                          {QELTC2bppCompressor::eVertical, 1u | (1u << 20), 0, 1},
                          {QELTC2bppCompressor::eHorizontal, 1u, 1u << 20, 1},
                          {QELTC2bppCompressor::eDirect, 0, 0xFFFFFFFFu, 0}};
    for (int k = 0; k < 32; ++k) record.interpolatedValues[k] = 3;
    for (int k = 0; k < 32; ++k) record.directValues[k] = 0;
    for (const Case& t : cases) {
        record.mode = t.mode;
        uint8_t out[8];
        c.getCompressedData(out, true);
        const uint32_t mod = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
        EXPECT_EQ(mod & t.set, t.set) << int(t.mode);
        EXPECT_EQ(mod & t.clear, 0u) << int(t.mode);
        EXPECT_EQ(out[4] & 1u, t.colourBit0);
    }
}

// The 4 bpp modulation choice: ties keep the lower value and the standard mode; a transparent
// texel can make a block choose punch-through, and its model pixel is transparent.
TEST(QELTC4bppCompressor, ModulationChoice)
{
    std::vector<Px> img(4 * 4, Px(0, 0, 0, 255));
    QELTC4bppCompressor c(img.data(), 4, 4);
    ASSERT_TRUE(c.isValid());
    c.m_pColoursA[0] = Px(0, 0, 0, 255);
    c.m_pColoursB[0] = Px(255, 255, 255, 255);
    c.interpolateColoursAB();
    // Blends of values 1 and 2: 95 and 159; 127 is exactly between them.
    c.m_pSource[0] = Px(127, 127, 127, 255);
    c.m_pSource[1] = Px(255, 255, 255, 255);
    c.calculateModulations();
    EXPECT_EQ(c.m_pBlocks[0].standardValues[0], 1);
    EXPECT_EQ(c.m_pBlocks[0].standardValues[1], 3);
    // 127 is also exactly the punch-through half blend, so that mode decodes the block exactly.
    EXPECT_EQ(c.m_pBlocks[0].mode, uint32_t(QELTC4bppCompressor::ePunchthrough));
    // Equal errors keep the standard mode: every pixel equals its interpolated A or B.
    c.m_pSource[0] = Px(0, 0, 0, 255);
    c.calculateModulations();
    EXPECT_EQ(c.m_pBlocks[0].mode, uint32_t(QELTC4bppCompressor::eStandard));
    EXPECT_EQ(c.m_pBlocks[0].standardValues[0], 0);
    EXPECT_EQ(c.m_pBlocks[0].standardValues[1], 3);
    // A transparent texel among opaque ones: punch-through value 2 costs less than any blend.
    c.m_pSource[5] = Px(0, 0, 0, 0);
    c.calculateModulations();
    QELTC4bppCompressor& t = c;
    EXPECT_EQ(t.m_pBlocks[0].mode, uint32_t(QELTC4bppCompressor::ePunchthrough));
    EXPECT_EQ(t.m_pBlocks[0].punchthroughValues[5], 2);
    Px model[16];
    t.decompressQELTCBlock(0, 0, model, QELTC4bppCompressor::ePunchthrough);
    EXPECT_EQ(model[5].alpha, 0);
    EXPECT_EQ(model[4].alpha, 255);
}

// Version-2 hard-transition flags: set when a neighbour's colours lie far from the block's own.
TEST(QELTCIICompressor, HardTransitionThreshold)
{
    struct Case {
        uint8_t step; // the right neighbour's colours differ by this in red and green
        unsigned char expect;
    };
    // 2 x 1 grid: the right neighbour is the other block, the lower one the block itself.
    // A step of (s, s) gives a squared distance 2 s^2: 45 -> 4050 (below 4096), 46 -> 4232.
    const Case cases[] = {{45, 0}, {46, 1}, {0, 0}};
    for (const Case& c : cases) {
        const std::vector<Px> img(8 * 4, Px(0, 0, 0, 255));
        QELTCII4bppCompressor comp(img.data(), 8, 4);
        ASSERT_TRUE(comp.isValid());
        comp.calculateColoursAB(false);
        comp.m_pColoursA[0] = comp.m_pColoursB[0] = Px(100, 100, 100, 255);
        comp.m_pColoursA[1] = comp.m_pColoursB[1] = Px(uint8_t(100 + c.step), uint8_t(100 + c.step), 100, 255);
        comp.m_pColoursB[0].blue = comp.m_pColoursB[1].blue = 120; // own distance 400, below 16384
        // Recompute only the flags from these colours.
        struct Access : QELTCII4bppCompressor {
            using QELTCII4bppCompressor::calculateHardTransitionFlags;
        };
        (comp.*(&Access::calculateHardTransitionFlags))();
        EXPECT_EQ(comp.m_pHardTransitionFlags[0], c.expect) << int(c.step);
        EXPECT_EQ(comp.m_pHardTransitionFlags[1], c.expect) << int(c.step);
    }
}

// Tiles: the layout follows the tile count, and the tiling never changes the blocks.
TEST(QELTCMultiThreadedCompressor, TilingDoesNotChangeTheResult)
{
    const uint32_t w = 48, h = 40; // 12 x 10 blocks at 4 bpp, 6 x 10 at 2 bpp
    const std::vector<Px> img = Noise(w, h, 5);
    std::vector<uint8_t> reference;
    for (uint32_t count : {1u, 3u, 4u, 9u, 64u}) {
        QELTCII4bppCompressor comp(img.data(), w, h);
        comp.m_uiIterations = 3;
        QELTCIIMultiThreadedCompressor driver(&comp, count);
        EXPECT_EQ(driver.getTileCount(), count);
        driver.preprocess(true);
        driver.compress();
        std::vector<uint8_t> out(w * h / 2);
        comp.getCompressedData(out.data(), false);
        if (reference.empty()) reference = out;
        EXPECT_EQ(out, reference) << count;
    }
    QELTCII2bppCompressor small(img.data(), 8, 4);
    QELTCIIMultiThreadedCompressor limited(&small, 64);
    limited.calculateNumberOfThreads();
    EXPECT_EQ(limited.getTileCount(), 1u);
}

// Class entry points: sizes, refusals and exact results on flat images.
TEST(QELTCCompressorEntry, SizesAndRefusals)
{
    const std::vector<Px> img = Noise(256, 256, 9);
    std::vector<uint8_t> out(256 * 256 / 2);
    EXPECT_EQ(qeltcCompress4bppMW(img.data(), out.data(), 256, 256, false, true, 0), 32768u);
    EXPECT_EQ(qeltcCompress2bppMW(img.data(), out.data(), 256, 256, false, true, 0), 16384u);
    EXPECT_EQ(qeltc2Compress(img.data(), out.data(), 24, 12, false, true, false, 1), 144u);
    // No block, partial blocks, or (version 1) a grid without a twiddled order inside the data.
    EXPECT_EQ(qeltcCompressMW(img.data(), out.data(), 0, 8, false, true, false, 1), 0u);
    EXPECT_EQ(qeltc2Compress(img.data(), out.data(), 8, 0, false, true, true, 1), 0u);
    EXPECT_EQ(qeltc2Compress(img.data(), out.data(), 6, 4, false, true, false, 1), 0u);
    EXPECT_EQ(qeltcCompressMW(img.data(), out.data(), 24, 24, false, true, false, 1), 0u);
    EXPECT_EQ(qeltcCompressMW(img.data(), out.data(), 24, 8, false, true, true, 1), 0u);
    EXPECT_EQ(qeltcCompressMW(nullptr, out.data(), 8, 8, false, true, true, 1), 0u);

    // A direct-mode block of an image that equals A everywhere has an all-zero modulation word.
    const std::vector<Px> flat(8 * 4, Px(0, 0, 0, 255));
    QELTC2bppCompressor c(flat.data(), 8, 4);
    c.m_pColoursA[0] = Px(0, 0, 0, 255);
    c.m_pColoursB[0] = Px(255, 255, 255, 255);
    c.interpolateColoursAB();
    c.calculateModulations();
    EXPECT_EQ(c.m_pBlocks[0].mode, uint8_t(QELTC2bppCompressor::eDirect));
    uint8_t block[8];
    c.getCompressedData(block, true);
    EXPECT_EQ(block[0] | block[1] | block[2] | block[3], 0);
    EXPECT_EQ(block[4] & 1u, 0u);
}

// Edge strengths of an 8-wide block.
TEST(QELTCCompressorEntry, EdgeAnalysis)
{
    std::vector<Px> block(32, Px(7, 7, 7, 7));
    float v = -1.0f, h = -1.0f;
    analyzeEdgesInBlock(block.data(), &v, &h);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(h, 0.0f);
    for (int k = 0; k < 32; ++k) block[k] = (k % 8) >= 4 ? Px(255, 255, 255, 255) : Px(0, 0, 0, 255);
    analyzeEdgesInBlock2(block.data(), &v, &h);
    EXPECT_EQ(v, 0.0f);
    // Centres in columns 3 and 4 of rows 1 and 2 see the step: 4 x 4 x 255 per colour channel.
    EXPECT_EQ(h, float(3 * 4 * 4 * 255));
}

// The Gaussian filters smooth the inner pixels and copy the border only when asked.
TEST(QELTCCompressorBase, GaussianFilters)
{
    std::vector<Px> src(6 * 6, Px(16, 16, 16, 16));
    src[2 * 6 + 2] = Px(32, 32, 32, 32);
    std::vector<Px> dst(6 * 6, Px(1, 1, 1, 1));
    QELTCCompressor::gaussianFilterImage3x3(src.data(), dst.data(), 6, 6, false);
    EXPECT_EQ(dst[0], Px(1, 1, 1, 1));
    EXPECT_EQ(dst[2 * 6 + 2].red, (16 * 16 + 16 * 4) >> 4);
    QELTCCompressor::gaussianFilterImage5x5(src.data(), dst.data(), 6, 6, true);
    EXPECT_EQ(dst[0], src[0]);
    EXPECT_EQ(dst[2 * 6 + 2].red, (16 * 159 + 16 * 15) / 159);
    std::vector<Px> narrow(2 * 4, Px(5, 5, 5, 5)), out(2 * 4, Px(9, 9, 9, 9));
    QELTCCompressor::gaussianFilterImage3x3(narrow.data(), out.data(), 2, 4, true);
    EXPECT_EQ(out, narrow);
}

// The 4 bpp colour refinement: the degenerate update when every pixel has one weight, the threshold
// on the squared mean residual, and the cap of the least-squares steps.
TEST(QELTC4bppCompressor, ColourRefinement)
{
    struct Case {
        const char* name;
        Px colourA, colourB, source0, source3; // source0 at value-0 pixels, source3 at value-3 pixels
        bool bMixed;                           // half the pixels value 3, else all value 0
        Px expectA, expectB;
    };
    const Case cases[] = {
        // All value 0: A takes the whole mean residual, B moves halfway towards the new A.
        {"degenerate", Px(100, 100, 100, 255), Px(200, 200, 200, 255), Px(120, 120, 120, 255), Px(), false,
         Px(120, 120, 120, 255), Px(160, 160, 160, 255)},
        // Squared mean residual exactly 32 is refined.
        {"threshold 32", Px(100, 100, 100, 255), Px(200, 200, 200, 255), Px(104, 104, 100, 255), Px(), false,
         Px(104, 104, 100, 255), Px(152, 152, 150, 255)},
        // 16 + 9 + 1 + 1 = 27 is below the threshold: unchanged.
        {"below threshold", Px(100, 100, 100, 254), Px(200, 200, 200, 255), Px(104, 103, 101, 255), Px(), false,
         Px(100, 100, 100, 254), Px(200, 200, 200, 255)},
        // Least squares with weights 0 and 1: A moves towards 250 by at most 100 per channel, B
        // (already exact) and alpha stay.
        {"capped", Px(0, 0, 0, 255), Px(255, 255, 255, 255), Px(250, 250, 250, 255), Px(255, 255, 255, 255), true,
         Px(100, 100, 100, 255), Px(255, 255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Px> img(16);
        for (int k = 0; k < 16; ++k) img[k] = (c.bMixed && k % 2) ? c.source3 : c.source0;
        QELTC4bppCompressor comp(img.data(), 4, 4);
        ASSERT_TRUE(comp.isValid());
        comp.m_pColoursA[0] = c.colourA;
        comp.m_pColoursB[0] = c.colourB;
        comp.interpolateColoursAB();
        auto& record = comp.m_pBlocks[0];
        record.mode = QELTC4bppCompressor::eStandard;
        for (int k = 0; k < 16; ++k) record.standardValues[k] = (c.bMixed && k % 2) ? 3 : 0;
        comp.optimizeColoursAB();
        EXPECT_EQ(comp.m_pColoursA[0], c.expectA);
        EXPECT_EQ(comp.m_pColoursB[0], c.expectB);
    }
}

// Punch-through blocks are refined with the standard fractions: value 2 counts as 0.625 of colour B,
// alpha included. All 16 values 2 give the degenerate update with mean weight 0.625:
// residual m = P - 0.375 A - 0.625 B = (-130, -130, -130, -255); A1 = A + 0.375 m = (31.25, .., 159.375),
// B1 = B + 0.625 m = (78.75, .., 95.625); d = B1 - A1; A2 = A1 + 0.3125 d, B2 = B1 - 0.1875 d, truncated.
TEST(QELTC4bppCompressor, PunchThroughRefinementUsesStandardFractions)
{
    const std::vector<Px> img(16, Px(0, 0, 0, 0));
    QELTC4bppCompressor comp(img.data(), 4, 4);
    ASSERT_TRUE(comp.isValid());
    comp.m_pColoursA[0] = Px(80, 80, 80, 255);
    comp.m_pColoursB[0] = Px(160, 160, 160, 255);
    comp.interpolateColoursAB();
    auto& record = comp.m_pBlocks[0];
    record.mode = QELTC4bppCompressor::ePunchthrough;
    for (int k = 0; k < 16; ++k) record.punchthroughValues[k] = 2;
    comp.optimizeColoursAB();
    EXPECT_EQ(comp.m_pColoursA[0], Px(46, 46, 46, 139));
    EXPECT_EQ(comp.m_pColoursB[0], Px(69, 69, 69, 107));
}

// 2 bpp direct values: a pixel exactly as far from its interpolated A as from its B takes B (value 3);
// a strictly nearer A takes value 0.
TEST(QELTC2bppCompressor, DirectTiesTakeColourB)
{
    std::vector<Px> img(8 * 4, Px(127, 127, 127, 255)); // 127 away from 0 and from 254
    img[1] = Px(126, 127, 127, 255);
    QELTC2bppCompressor c(img.data(), 8, 4);
    ASSERT_TRUE(c.isValid());
    c.m_pColoursA[0] = Px(0, 0, 0, 255);
    c.m_pColoursB[0] = Px(254, 254, 254, 255);
    c.interpolateColoursAB();
    c.calculate1BPPModulation(0, 0);
    EXPECT_EQ(c.m_pBlocks[0].directValues[0], 3);
    EXPECT_EQ(c.m_pBlocks[0].directValues[1], 0);
}

// The version-2 model: a transparent punch-through texel decodes as (0, 0, 0, 0) whatever the
// colours, so it is modelled so and left out of the refinement; a block of only such texels keeps
// its colours. An alpha miss on a fully transparent or opaque source texel weighs 900 times its
// square, as in the optimising compressor, so a transparent texel takes the transparent colour A
// over a colour B of the right red, green and blue but alpha 17.
TEST(QELTCII4bppCompressor, ModelOfVersion2Words)
{
    const std::vector<Px> img(16, Px(0, 0, 0, 0));
    QELTCII4bppCompressor comp(img.data(), 4, 4);
    ASSERT_TRUE(comp.isValid());
    comp.m_pColoursA[0] = Px(80, 80, 80, 255);
    comp.m_pColoursB[0] = Px(160, 160, 160, 255);
    comp.interpolateColoursAB();
    auto& record = comp.m_pBlocks[0];
    record.mode = QELTCII4bppCompressor::ePunchthrough;
    for (int k = 0; k < 16; ++k) record.punchthroughValues[k] = 2;
    Px decoded[16];
    comp.decompressQELTCBlock(0, 0, decoded, QELTCII4bppCompressor::ePunchthrough);
    for (const Px& p : decoded) EXPECT_EQ(p, Px(0, 0, 0, 0));
    comp.optimizeColoursAB();
    EXPECT_EQ(comp.m_pColoursA[0], Px(80, 80, 80, 255));
    EXPECT_EQ(comp.m_pColoursB[0], Px(160, 160, 160, 255));

    const Px source(200, 200, 200, 0);
    EXPECT_EQ(QELTCVersion2Trait::texelError(source, Px(190, 200, 200, 0), false), 100u);
    EXPECT_EQ(QELTCVersion2Trait::texelError(source, Px(200, 200, 200, 17), false), 900u * 289u);
    EXPECT_EQ(QELTCVersion2Trait::texelError(Px(0, 0, 0, 100), Px(0, 0, 0, 117), false), 289u);
    EXPECT_EQ(QELTCVersion1Trait::texelError(source, Px(200, 200, 200, 17), false), 289u);
    EXPECT_EQ(QELTCVersion1Trait::texelError(source, Px(200, 200, 200, 17), true), 289u);
    // Both colours transparent: the model shows B with the alpha 17 its word decodes with.
    std::vector<Px> ground(32, Px(200, 200, 200, 0));
    QELTCII2bppCompressor two(ground.data(), 8, 4);
    ASSERT_TRUE(two.isValid());
    two.preprocess(false);
    EXPECT_EQ(two.m_pInterpolatedA[0].alpha, 0);
    EXPECT_EQ(two.m_pInterpolatedB[0].alpha, 17);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(two.m_pBlocks[0].directValues[k], 0) << k;
}

namespace {

/// @brief Runs a version-2 2 bpp compressor as the entry points do: preprocess with the wide
/// window flag, then the given number of passes through the tile driver.
void RunPasses(QELTCII2bppCompressor& comp, uint32_t passes)
{
    comp.m_uiIterations = passes;
    QELTCIIMultiThreadedCompressor driver(&comp, 64);
    driver.preprocess(true);
    driver.compress();
}

} // namespace

// Version 2 on a picture with transparency, at 2 bpp, where alpha 0 comes from colour A alone: a
// block of transparent and visible texels keeps A fully transparent in the colour under its
// transparent texels and takes B from its visible ones; a block of transparent texels alone keeps
// its own A and takes B from its visible neighbours (so that their texels blending into it stay
// opaque and of their colour), and the refinement keeps A transparent. Only version 2 marks a
// picture as one with transparency, and only when a texel is below alpha 255.
TEST(QELTCII2bppCompressor, ColoursAroundTransparency)
{
    const Px red(200, 0, 0, 255), green(0, 180, 40, 255), hidden(250, 250, 250, 0);
    std::vector<Px> edge(32, red);
    for (int k = 0; k < 32; ++k)
        if (k % 8 >= 4) edge[k] = Px(0, 0, 255, 0);
    QELTCII2bppCompressor one(edge.data(), 8, 4);
    ASSERT_TRUE(one.isValid());
    EXPECT_TRUE(one.m_bTransparency);
    one.preprocess(false);
    EXPECT_EQ(one.m_pColoursA[0], Px(0, 0, 255, 0));
    EXPECT_EQ(one.m_pColoursB[0], red);

    std::vector<Px> row(24 * 4, green);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 8; x < 16; ++x) row[y * 24 + x] = hidden;
    QELTCII2bppCompressor three(row.data(), 24, 4);
    ASSERT_TRUE(three.isValid());
    RunPasses(three, 8);
    EXPECT_EQ(three.m_pColoursA[1], hidden);
    EXPECT_EQ(three.m_pColoursB[1], green);
    // The neighbours' texels all decode opaque, the middle block's transparent (but for its edge
    // columns, where the decoder averages 2 bpp weights across the block edge).
    std::vector<uint8_t> words(3 * 8), decoded(24 * 4 * 4);
    three.getCompressedData(words.data(), false);
    ASSERT_EQ(QELTCDecompress(words.data(), decoded.data(), 24, 4, true, 1), decoded.size());
    for (uint32_t k = 0; k < 24 * 4; ++k) {
        const uint32_t x = k % 24;
        if (x < 8 || x >= 16) {
            EXPECT_EQ(decoded[4 * k + 3], 255) << k;
        } else if (x > 8 && x < 15) {
            EXPECT_EQ(decoded[4 * k + 3], 0) << k;
        }
    }

    // A random picture with transparent texels, refined: every block holding one keeps A at alpha 0.
    std::vector<Px> noise = Noise(64, 32, 21);
    for (size_t k = 0; k < noise.size(); k += 5) noise[k].alpha = 0;
    QELTCII2bppCompressor refined(noise.data(), 64, 32);
    ASSERT_TRUE(refined.isValid());
    RunPasses(refined, 8);
    for (uint32_t b = 0; b < refined.m_uiBlocksAcross * refined.m_uiBlocksDown; ++b)
        if (refined.m_pBlockAlphas[b] & eQELTCTransparentTexel) {
            EXPECT_EQ(refined.m_pColoursA[b].alpha, 0) << b;
        }

    const std::vector<Px> opaque(32, red);
    EXPECT_FALSE(QELTCII2bppCompressor(opaque.data(), 8, 4).m_bTransparency);
    EXPECT_FALSE(QELTC2bppCompressor(edge.data(), 8, 4).m_bTransparency); // version 1 measures alike
}

namespace {

/// @brief Upscales random colour grids of a w x h compressor both ways: its own upscaling and the
/// patch-by-patch interpolation with its patch function (over the colours its words decode with in
/// version 2); every pixel, those outside the whole blocks included, must agree.
template <class Compressor>
void expectUpscalingEqualsPatches(uint32_t w, uint32_t h, QELTCPatchFunction patch, bool bVersion2, uint32_t seed)
{
    const std::vector<Px> img = Noise(w, h, seed);
    Compressor c(img.data(), w, h);
    ASSERT_TRUE(c.isValid());
    const uint32_t blocks = c.m_uiBlocksAcross * c.m_uiBlocksDown;
    const std::vector<Px> colours = Noise(blocks, 2, seed + 1);
    std::vector<Px> gridA(colours.begin(), colours.begin() + blocks), gridB(colours.begin() + blocks, colours.end());
    for (uint32_t i = 0; i < blocks; ++i) {
        c.m_pColoursA[i] = gridA[i];
        c.m_pColoursB[i] = gridB[i];
        if (bVersion2) QELTCIIBlockData::decodedAlphas(gridA[i], gridB[i], gridA[i].alpha, gridB[i].alpha);
    }
    const Px sentinel(1, 2, 3, 4);
    std::fill(c.m_pInterpolatedA, c.m_pInterpolatedA + size_t(w) * h, sentinel);
    std::fill(c.m_pInterpolatedB, c.m_pInterpolatedB + size_t(w) * h, sentinel);
    c.interpolateColoursAB();
    std::vector<Px> expectA(size_t(w) * h, sentinel), expectB(size_t(w) * h, sentinel);
    const typename Compressor::Base& base = c;
    base.interpolateColoursAB(patch, gridA.data(), expectA.data());
    base.interpolateColoursAB(patch, gridB.data(), expectB.data());
    for (size_t k = 0; k < expectA.size(); ++k) {
        ASSERT_EQ(c.m_pInterpolatedA[k], expectA[k]) << w << "x" << h << " pixel " << k;
        ASSERT_EQ(c.m_pInterpolatedB[k], expectB[k]) << w << "x" << h << " pixel " << k;
    }
}

} // namespace

// The compressors' row-by-row upscaling gives the pixels of the patch interpolation on grids of
// one block, one row or column of blocks, odd counts and sizes with a partial block at the edge.
TEST(QELTCCompressorBase, UpscalingEqualsThePatchInterpolation)
{
    struct Size {
        uint32_t w, h;
    };
    const Size sizes4[] = {{4, 4}, {8, 4}, {4, 12}, {20, 12}, {10, 9}, {64, 36}, {7, 5}};
    const Size sizes2[] = {{8, 4}, {16, 4}, {8, 12}, {40, 12}, {19, 10}, {128, 36}, {15, 7}};
    uint32_t seed = 1;
    for (const Size& s : sizes4) {
        expectUpscalingEqualsPatches<QELTC4bppCompressor>(s.w, s.h, interpolateColours4x4_uint8, false, seed++);
        expectUpscalingEqualsPatches<QELTCII4bppCompressor>(s.w, s.h, interpolateColours24x4_uint8, true, seed++);
    }
    for (const Size& s : sizes2) {
        expectUpscalingEqualsPatches<QELTC2bppCompressor>(s.w, s.h, interpolateColours8x4_uint8, false, seed++);
        expectUpscalingEqualsPatches<QELTCII2bppCompressor>(s.w, s.h, interpolateColours28x4_uint8, true, seed++);
    }
}

namespace {

/// @brief Runs the 4 bpp modulation step of a compressor over random colours and checks every
/// block against the plain model: both value sets from the per-mode steps, the mode from the
/// errors of the block decoded in each mode, weighted by the block's (random) mode weights.
template <class Trait>
void expect4bppModulationEqualsThePlainModel(uint32_t w, uint32_t h, uint32_t seed)
{
    using Compressor = QELTC4bppCompressorT<Trait>;
    using Mode = typename Compressor::eQELTCMode;
    std::vector<Px> img = Noise(w, h, seed);
    for (size_t k = 0; k < img.size(); k += 3) img[k].alpha = k % 2 ? 0 : 255; // punch-through candidates
    Compressor c(img.data(), w, h);
    ASSERT_TRUE(c.isValid());
    const uint32_t blocks = c.m_uiBlocksAcross * c.m_uiBlocksDown;
    const std::vector<Px> colours = Noise(blocks, 2, seed + 7);
    for (uint32_t i = 0; i < blocks; ++i) {
        c.m_pColoursA[i] = colours[i];
        c.m_pColoursB[i] = colours[blocks + i];
        c.m_pBlocks[i].u8StandardWeight = uint8_t(1 + i % 3);
        c.m_pBlocks[i].u8PunchthroughWeight = uint8_t(1 + i % 2);
    }
    c.interpolateColoursAB();
    c.calculateModulations();
    std::vector<typename Compressor::BlockRecord> chosen(c.m_pBlocks, c.m_pBlocks + blocks);
    Px decoded[16];
    for (uint32_t y = 0; y < c.m_uiBlocksDown; ++y)
        for (uint32_t x = 0; x < c.m_uiBlocksAcross; ++x) {
            const uint32_t b = y * c.m_uiBlocksAcross + x;
            // Each texel's value per mode: the candidate of least error, the lower value on ties.
            for (uint32_t k = 0; k < 16; ++k) {
                const size_t p = (size_t(y) * 4 + k / 4) * w + x * 4 + k % 4;
                for (int mode = 0; mode < 2; ++mode) {
                    static const uint32_t weights[2][4] = {{0, 3, 5, 8}, {0, 4, 4, 8}};
                    uint32_t best = 0, bestError = 0;
                    for (uint32_t v = 0; v < 4; ++v) {
                        Px candidate = blendEighths(c.m_pInterpolatedA[p], c.m_pInterpolatedB[p], weights[mode][v]);
                        if (mode == 1 && v == 2) candidate = Trait::punchThroughTransparent(candidate);
                        const uint32_t e = c.texelError(c.m_pSource[p], candidate);
                        if (v == 0 || e < bestError) best = v, bestError = e;
                    }
                    (mode == 0 ? c.m_pBlocks[b].standardValues : c.m_pBlocks[b].punchthroughValues)[k] = uint8_t(best);
                }
            }
            const Px* pImage = c.m_pSource + size_t(y) * 4 * w + x * 4;
            c.decompressQELTCBlock(x, y, decoded, Mode(0));
            const uint64_t e0 = c.blockModelError(pImage, decoded) * c.m_pBlocks[b].u8StandardWeight;
            c.decompressQELTCBlock(x, y, decoded, Mode(1));
            const uint64_t e1 = c.blockModelError(pImage, decoded) * c.m_pBlocks[b].u8PunchthroughWeight;
            for (int k = 0; k < 16; ++k) {
                ASSERT_EQ(chosen[b].standardValues[k], c.m_pBlocks[b].standardValues[k]) << b << " " << k;
                ASSERT_EQ(chosen[b].punchthroughValues[k], c.m_pBlocks[b].punchthroughValues[k]) << b << " " << k;
            }
            ASSERT_EQ(chosen[b].mode, e1 < e0 ? 1u : 0u) << "block " << b;
        }
}

} // namespace

// The modulation step of both versions chooses the values and modes that the plain model does:
// values per mode, then the mode whose decoded block has the smaller weighted error.
TEST(QELTC4bppCompressor, ModulationEqualsThePlainModel)
{
    expect4bppModulationEqualsThePlainModel<QELTCVersion1Trait>(32, 24, 3);
    expect4bppModulationEqualsThePlainModel<QELTCVersion2Trait>(32, 24, 4);
    expect4bppModulationEqualsThePlainModel<QELTCVersion1Trait>(12, 4, 5);
    expect4bppModulationEqualsThePlainModel<QELTCVersion2Trait>(4, 12, 6);
}

namespace {

/// @brief The weight of pixel (i, j) of an 8 x 4 block in a 2 bpp mode, from the block's direct
/// or stored values, written out from the rules of the in-block model.
uint32_t model2bppWeight(const uint8_t* direct, const uint8_t* stored, uint32_t mode, uint32_t i, uint32_t j)
{
    static const uint32_t weights[4] = {0, 3, 5, 8};
    const auto at = [&](uint32_t x, uint32_t y) { return weights[stored[8 * y + x] & 3u]; };
    if (mode == 0) return weights[direct[8 * j + i] & 3u];
    if ((i + j) % 2 == 0) return at(i, j);
    if (mode == 1) {
        uint32_t sum = 0, n = 0;
        if (j > 0) sum += at(i, j - 1), ++n;
        if (j < 3) sum += at(i, j + 1), ++n;
        if (i > 0) sum += at(i - 1, j), ++n;
        if (i < 7) sum += at(i + 1, j), ++n;
        return (sum + n / 2) / n;
    }
    if (mode == 2) return j == 0 ? at(i, 1) : j == 3 ? at(i, 2) : (at(i, j - 1) + at(i, j + 1) + 1) / 2;
    return i == 0 ? at(1, j) : i == 7 ? at(6, j) : (at(i - 1, j) + at(i + 1, j) + 1) / 2;
}

/// @brief Runs the 2 bpp modulation step of a compressor over random colours and checks every
/// block against the plain model: direct values (ties to B), stored values (ties to the lower),
/// the weights of every mode, and the mode of least weighted error of the block decoded in it.
template <class Trait>
void expect2bppModulationEqualsThePlainModel(uint32_t w, uint32_t h, uint32_t seed)
{
    using Compressor = QELTC2bppCompressorT<Trait>;
    std::vector<Px> img = Noise(w, h, seed);
    Compressor c(img.data(), w, h);
    ASSERT_TRUE(c.isValid());
    const uint32_t blocks = c.m_uiBlocksAcross * c.m_uiBlocksDown;
    const std::vector<Px> colours = Noise(blocks, 2, seed + 7);
    for (uint32_t i = 0; i < blocks; ++i) {
        // Some blocks with A = B, where every mode decodes alike and ties decide.
        c.m_pColoursA[i] = colours[i];
        c.m_pColoursB[i] = i % 5 == 0 ? colours[i] : colours[blocks + i];
        for (int m = 0; m < 4; ++m) c.m_pBlocks[i].u8Weights[m] = uint8_t(1 + (i + m) % 4);
    }
    c.interpolateColoursAB();
    c.calculateModulations();
    for (uint32_t y = 0; y < c.m_uiBlocksDown; ++y)
        for (uint32_t x = 0; x < c.m_uiBlocksAcross; ++x) {
            const auto& record = c.m_pBlocks[y * c.m_uiBlocksAcross + x];
            uint8_t direct[32], stored[32] = {};
            for (uint32_t k = 0; k < 32; ++k) {
                const size_t p = (size_t(y) * 4 + k / 8) * w + x * 8 + k % 8;
                const Px &s = c.m_pSource[p], &a = c.m_pInterpolatedA[p], &b = c.m_pInterpolatedB[p];
                direct[k] = c.texelError(s, a) < c.texelError(s, b) ? 0 : 3;
                if ((k % 8 + k / 8) % 2) continue;
                static const uint32_t weights[4] = {0, 3, 5, 8};
                uint32_t best = 0, bestError = 0;
                for (uint32_t v = 0; v < 4; ++v) {
                    const uint32_t e = c.texelError(s, blendEighths(a, b, weights[v]));
                    if (v == 0 || e < bestError) best = v, bestError = e;
                }
                stored[k] = uint8_t(best);
            }
            uint32_t bestMode = 0;
            uint64_t bestProduct = 0;
            for (uint32_t mode = 0; mode < 4; ++mode) {
                uint8_t modelled[32];
                c.getModulationValues(x, y, typename Compressor::eQELTCMode(mode), modelled);
                uint64_t error = 0;
                for (uint32_t k = 0; k < 32; ++k) {
                    const uint32_t weight = model2bppWeight(direct, stored, mode, k % 8, k / 8);
                    ASSERT_EQ(modelled[k], weight) << "mode " << mode << " pixel " << k;
                    const size_t p = (size_t(y) * 4 + k / 8) * w + x * 8 + k % 8;
                    error += c.texelError(c.m_pSource[p],
                                          blendEighths(c.m_pInterpolatedA[p], c.m_pInterpolatedB[p], weight));
                }
                const uint64_t product = error * record.u8Weights[mode];
                if (mode == 0 || product < bestProduct) bestMode = mode, bestProduct = product;
            }
            for (uint32_t k = 0; k < 32; ++k) {
                ASSERT_EQ(record.directValues[k], direct[k]) << k;
                if ((k % 8 + k / 8) % 2 == 0) {
                    ASSERT_EQ(record.interpolatedValues[k], stored[k]) << k;
                }
            }
            ASSERT_EQ(record.mode, bestMode) << "block " << x << ", " << y;
        }
}

} // namespace

// The 2 bpp modulation step of both versions chooses the values, weights and modes of the plain
// model.
TEST(QELTC2bppCompressor, ModulationEqualsThePlainModel)
{
    expect2bppModulationEqualsThePlainModel<QELTCVersion1Trait>(64, 24, 8);
    expect2bppModulationEqualsThePlainModel<QELTCVersion2Trait>(64, 24, 9);
    expect2bppModulationEqualsThePlainModel<QELTCVersion1Trait>(8, 12, 10);
    expect2bppModulationEqualsThePlainModel<QELTCVersion2Trait>(24, 4, 11);
}
