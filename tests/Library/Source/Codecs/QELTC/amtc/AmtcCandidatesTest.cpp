// Tests of the kernel's candidate evaluation: the synthesised pixel colours must be those the
// decoder produces, and the choice rules must follow their tie order.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "tests/Library/Source/Codecs/QELTC/amtc/AmtcTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

/// @brief 5-bit code widened to 8 bits as the decoder does.
uint32_t Widen5(uint32_t c) { return amtctest::WidenCode(c, 5); }

/// @brief An opaque version-2 block colour pair from 5-bit codes (A's blue is 4 bits).
struct Codes
{
    uint32_t ar, ag, ab4, br, bg, bb;
};

/// @brief Packed RGBA8 colours A and B of the codes.
void CodesToColours(const Codes& k, uint32_t& a, uint32_t& b)
{
    const uint32_t ab5 = (k.ab4 << 1) | (k.ab4 >> 3);
    a = PackRGBA(Widen5(k.ar), Widen5(k.ag), Widen5(ab5), 255);
    b = PackRGBA(Widen5(k.br), Widen5(k.bg), Widen5(k.bb), 255);
}

/// @brief The opaque version-2 colour word of the codes with a mode id's bits (bit 0 punch-through,
/// bit 1 hard transition).
uint32_t ColourWord(const Codes& k, uint32_t mode)
{
    uint32_t x = (1u << 31) | (k.br << 26) | (k.bg << 21) | (k.bb << 16) | (k.ar << 10) | (k.ag << 5) | (k.ab4 << 1);
    if (mode & 1u)
        x |= 1u;
    if (mode & 2u)
        x |= 1u << 15;
    return x;
}

/// @brief Small deterministic generator for the fixtures.
struct Lcg
{
    uint32_t s;
    /// @brief Next value below n.
    uint32_t Next(uint32_t n)
    {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    }
};

/// @brief Settings of a 3 x 3 neighbourhood of version-2 family-4 blocks of 2 bpp (8 x 4 texels).
EncoderSettings Settings2bppGrid()
{
    EncoderSettings s;
    std::memset(&s, 0, sizeof(s));
    s.Family = 4;
    s.Bpp = 2;
    s.BlockWidth = 8;
    s.BlockHeight = 4;
    s.Version2 = 1;
    s.BlockRows = 3;
    s.BlockCols = 3;
    return s;
}

/// The statistics of a 3 x 3 neighbourhood whose blocks chose the given modes, and the pointers to
/// them that the blending takes.
struct Neighbourhood
{
    std::vector<BlockStats> stats = std::vector<BlockStats>(9);
    const BlockStats* nb[9];
    /// @brief Every block with mode modes[k], row-major.
    explicit Neighbourhood(const uint32_t modes[9])
    {
        for (int k = 0; k < 9; ++k)
        {
            std::memset(&stats[size_t(k)], 0, sizeof(BlockStats));
            stats[size_t(k)].ChosenMode = modes[k];
            nb[k] = &stats[size_t(k)];
        }
    }
    /// @brief Every block with the same mode.
    explicit Neighbourhood(uint32_t mode) : Neighbourhood(std::vector<uint32_t>(9, mode).data()) {}
};

/// @brief The colour sets of the four window quadrants from the nine blocks' pairs (A then B of
/// the quadrant's four blocks).
void QuadsOfPairs(const uint32_t pairs[9][2], QuadColourSet quads[4])
{
    static const int quadBlocks[4][4] = {{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}};
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 4; ++i)
        {
            quads[q][i] = pairs[quadBlocks[q][i]][0];
            quads[q][4 + i] = pairs[quadBlocks[q][i]][1];
        }
}

} // namespace

TEST(AmtcCandidatesTest, SynthesisedChoicesMatchTheDecoder4bpp)
{
    // A 3 x 3 grid of version-2 blocks (12 x 12 pixels). Every pixel of the centre block's window is
    // synthesised from the nine pairs and compared with the decoded image at the stored value.
    struct Case
    {
        const char* name;
        uint32_t modes[9];
    };
    const Case cases[] = {
        {"standard", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"punch-through", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"hard", {2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"hard centre", {0, 0, 0, 0, 2, 0, 0, 0, 0}},
        {"mixed", {0, 2, 1, 2, 0, 1, 1, 0, 2}},
    };
    for (const Case& tc : cases)
    {
        Lcg rng{uint32_t(tc.modes[4] * 7 + tc.modes[1] + 3)};
        uint32_t pairs[9][2];
        std::vector<uint32_t> blocks(18);
        for (int k = 0; k < 9; ++k)
        {
            const Codes codes{rng.Next(32), rng.Next(32), rng.Next(16), rng.Next(32), rng.Next(32), rng.Next(32)};
            CodesToColours(codes, pairs[k][0], pairs[k][1]);
            uint32_t mod = 0;
            for (int i = 0; i < 16; ++i)
                mod |= rng.Next(4) << (2 * i);
            blocks[2 * k] = mod;
            blocks[2 * k + 1] = ColourWord(codes, tc.modes[k]);
        }
        std::vector<uint8_t> decoded(12 * 12 * 4);
        const uint32_t side = 12;
        ASSERT_EQ(qeltexture::QELTCDecompress(blocks.data(), decoded.data(), side, side, false, 1u), 12u * 12u * 4u);

        EncoderSettings s = amtctest::Settings4bpp(1, 1);
        s.Family = 4;
        s.BlockRows = 3;
        s.BlockCols = 3;
        const Neighbourhood n(tc.modes);
        PixelBlendInfo infos[81];
        ASSERT_EQ(CreateBlendingAndUpdateWeights(int(tc.modes[4]), n.nb, 0, &s, infos), 1);
        QuadColourSet quads[4];
        QuadsOfPairs(pairs, quads);
        int mismatches = 0;
        for (int row = 0; row < 9; ++row)
            for (int col = 0; col < 9; ++col)
            {
                const int x = 2 + col;
                const int y = 2 + row;
                const int blk = (y / 4) * 3 + (x / 4);
                const uint32_t v = (blocks[2 * size_t(blk)] >> (2 * ((y % 4) * 4 + (x % 4)))) & 3u;
                const PixelBlendInfo& info = infos[row * 9 + col];
                uint32_t choices[8];
                uint8_t weights[3][8];
                SynthesisePixelColourChoices(&info, quads, choices, weights);
                const uint32_t want = LoadRGBA8(&decoded[(size_t(y) * 12 + x) * 4]);
                if (info.PaletteFlag)
                {
                    // Local-palette pixels store a remapped value (the packing's concern): the decoded
                    // colour must be one of the four palette choices.
                    bool found = false;
                    for (int k = 0; k < 4; ++k)
                        found = found || choices[k] == want;
                    if (!found && mismatches++ < 5)
                        ADD_FAILURE() << tc.name << ": palette pixel (" << row << ", " << col << ") decoded " << std::hex
                                      << want << " is no choice";
                    continue;
                }
                const uint32_t got = choices[v];
                if (got != want && mismatches++ < 5)
                    ADD_FAILURE() << tc.name << ": window (" << row << ", " << col << ") value " << v << " synthesised "
                                  << std::hex << got << " decoded " << want;
            }
        EXPECT_EQ(mismatches, 0) << tc.name;
    }
}

TEST(AmtcCandidatesTest, ChoiceRulesAndErrors)
{
    PixelBlendInfo info;
    std::memset(&info, 0, sizeof(info));
    // A pixel in the middle of its quadrant's top-left block: every choice blends only that block.
    info.BlendWeights[0] = 64;
    info.ChoiceWeights[0] = 5;
    info.ChoiceWeights[1] = 3;
    info.ChoiceWeights[2] = 3;
    info.ChoiceWeights[3] = 5;
    for (int k = 0; k < 4; ++k)
        info.Choice2Mask[k] = 0xFF;
    for (int k = 0; k < 8; ++k)
    {
        info.AlphaTreatment[k] = 128;
        info.OwnBlockWeight[k] = 64;
    }
    const uint8_t bw[4] = {0, 3, 5, 8};
    std::memcpy(info.BWeight, bw, 4);
    QuadColourSet quads[4] = {};
    quads[0][0] = PackRGBA(0, 0, 0, 255);     // A: black
    quads[0][4] = PackRGBA(248, 248, 248, 255); // B: stored 31 -> 255 after widening
    uint32_t choices[8];
    uint8_t weights[3][8];
    EXPECT_EQ(SynthesisePixelColourChoices(&info, quads, choices, weights), 0);
    EXPECT_EQ(choices[0], PackRGBA(0, 0, 0, 255));
    EXPECT_EQ(choices[3], PackRGBA(255, 255, 255, 255));
    EXPECT_EQ(choices[1], PackRGBA(95, 95, 95, 255));  // (3 x 255) / 8
    EXPECT_EQ(choices[2], PackRGBA(159, 159, 159, 255)); // (5 x 255) / 8

    PackedFittingParams fit;
    ASSERT_EQ(InitialisePackedFittingParams(81, 0, 0, nullptr, &fit), 1);
    struct Case
    {
        uint8_t pixel[4];
        uint32_t expectChoice;
        uint32_t expectError;
    };
    const Case cases[] = {
        {{95, 95, 95, 255}, 1, 0},
        {{127, 127, 127, 255}, 2, 3 * 32 * 32},  // 32 from 95 and 32 from 159: choice 2 wins the tie
        {{48, 48, 48, 255}, 1, 3 * 47 * 47},     // 47 from 95, 48 from 0
        {{0, 0, 0, 254}, 0, 1},                  // translucent alpha: weight 1
        {{0, 0, 0, 0}, 0, 900 * 255 * 255},      // alpha 0: weight 900, no transparent choice here
    };
    for (const Case& tc : cases)
    {
        uint32_t choice = 99;
        const uint32_t err = SynthCandsAndBestFitPixel(tc.pixel, &info, quads, 40, 0, &fit, &choice, 0, nullptr, nullptr);
        EXPECT_EQ(choice, tc.expectChoice) << int(tc.pixel[0]);
        EXPECT_EQ(err, tc.expectError) << int(tc.pixel[0]);
        EXPECT_EQ(fit.Choices[40], tc.expectChoice);
        EXPECT_EQ(fit.BWeights[40], bw[tc.expectChoice]);
        EXPECT_EQ(fit.Residuals[40 * 4], float(int(tc.pixel[0]) - int(PackedR(choices[tc.expectChoice]))));
    }
    // A transparent pixel with the transparent choice allowed costs nothing.
    info.TransparentAllowed = 1;
    info.Choice2Mask[3] = 0;
    const uint8_t clear[4] = {10, 20, 30, 0};
    uint32_t choice = 99;
    EXPECT_EQ(SynthCandsAndBestFitPixel(clear, &info, quads, 3, 0, &fit, &choice, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(choice, 2u);
    // The two-choice pixel of a restricted evaluation takes 3 on a tie.
    info.TransparentAllowed = 0;
    info.Kind2bpp = 1;
    const uint8_t grey[4] = {127, 128, 127, 255};
    const uint8_t mid[4] = {128, 127, 128, 255};
    SynthCandsAndBestFitPixel(grey, &info, quads, 3, 1, &fit, &choice, 0, nullptr, nullptr);
    EXPECT_EQ(choice, 0u);
    SynthCandsAndBestFitPixel(mid, &info, quads, 3, 1, &fit, &choice, 0, nullptr, nullptr);
    EXPECT_EQ(choice, 3u);
    ReleasePackedFittingParams(&fit);
}

TEST(AmtcCandidatesTest, InterpolatedWeightsUseOppositeNeighbourAtEdges)
{
    uint32_t grid[17 * 9] = {};
    grid[0 * 17 + 1] = 8; // right neighbour of (0, 0)
    grid[1 * 17 + 0] = 5; // lower neighbour of (0, 0)
    grid[4 * 17 + 15] = 3;
    grid[4 * 17 + 13] = 8;
    grid[3 * 17 + 14] = 0;
    grid[5 * 17 + 14] = 5;
    struct Case
    {
        int kind;
        uint32_t row, col;
        int expect;
    };
    const Case cases[] = {
        {3, 0, 0, 8},             // (8 + 8 + 1) >> 1
        {4, 0, 0, 5},             // (5 + 5 + 1) >> 1
        {2, 0, 0, 7},             // (16 + 10 + 2) >> 2
        {3, 4, 14, 6},            // (8 + 3 + 1) >> 1
        {4, 4, 14, 3},            // (0 + 5 + 1) >> 1
        {2, 4, 14, 4},            // (11 + 5 + 2) >> 2
    };
    for (const Case& tc : cases)
        EXPECT_EQ(ComputeInterpolatedModVal(tc.kind, tc.row, tc.col, grid), tc.expect) << tc.kind << " " << tc.col;
    grid[0 * 17 + 1] = 9; // not a weight
    EXPECT_EQ(ComputeInterpolatedModVal(3, 0, 0, grid), -1);
}

TEST(AmtcCandidatesTest, FlatWindowEvaluates2bppWithoutError)
{
    const EncoderSettings s = Settings2bppGrid();
    for (uint32_t mode : {8u, 9u, 10u, 11u})
    {
        const Neighbourhood n(mode);
        PixelBlendInfo infos[153];
        ASSERT_EQ(CreateBlendingAndUpdateWeights(int(mode), n.nb, 0, &s, infos), 1);
        const uint32_t colour = PackRGBA(Widen5(12), Widen5(20), Widen5(7), 255);
        uint8_t window[153 * 4];
        for (int p = 0; p < 153; ++p)
            StoreRGBA8(&window[p * 4], colour);
        uint32_t pairs[18];
        for (int k = 0; k < 9; ++k)
        {
            pairs[2 * k] = colour;
            pairs[2 * k + 1] = colour;
        }
        PackedFittingParams fit;
        ASSERT_EQ(InitialisePackedFittingParams(153, 0, 0, nullptr, &fit), 1);
        EvalErrors2BPP result{-1, -1, 0};
        ASSERT_EQ(EvalAllCandsAndGetErrors2BPP(infos, window, pairs, &fit, &result), 1);
        EXPECT_EQ(result.Error, 0) << mode;
        EXPECT_EQ(result.InBlockError, 0) << mode;
        ReleasePackedFittingParams(&fit);
    }
}

TEST(AmtcCandidatesTest, SynthesisedChoicesMatchTheDecoder2bppDirect)
{
    // A 3 x 3 grid of direct-mode 2 bpp blocks (24 x 12 pixels), plain and with the hard flag.
    for (uint32_t mode : {8u, 12u})
    {
        Lcg rng{mode};
        uint32_t pairs[9][2];
        std::vector<uint32_t> blocks(18);
        for (int k = 0; k < 9; ++k)
        {
            const Codes codes{rng.Next(32), rng.Next(32), rng.Next(16), rng.Next(32), rng.Next(32), rng.Next(32)};
            CodesToColours(codes, pairs[k][0], pairs[k][1]);
            blocks[2 * k] = rng.Next(0x10000) | (rng.Next(0x10000) << 16);
            blocks[2 * k + 1] = ColourWord(codes, mode == 12 ? 2u : 0u);
        }
        std::vector<uint8_t> decoded(24 * 12 * 4);
        const uint32_t w = 24;
        const uint32_t h = 12;
        ASSERT_EQ(qeltexture::QELTCDecompress(blocks.data(), decoded.data(), w, h, true, 1u), 24u * 12u * 4u);
        const EncoderSettings s = Settings2bppGrid();
        const Neighbourhood n(mode);
        PixelBlendInfo infos[153];
        ASSERT_EQ(CreateBlendingAndUpdateWeights(int(mode), n.nb, 0, &s, infos), 1);
        QuadColourSet quads[4];
        QuadsOfPairs(pairs, quads);
        int mismatches = 0;
        for (int row = 0; row < 9; ++row)
            for (int col = 0; col < 17; ++col)
            {
                const int x = 4 + col;
                const int y = 2 + row;
                const int blk = (y / 4) * 3 + (x / 8);
                const uint32_t bit = (blocks[2 * size_t(blk)] >> ((y % 4) * 8 + (x % 8))) & 1u;
                const PixelBlendInfo& info = infos[row * 17 + col];
                EXPECT_EQ(info.Kind2bpp, 1);
                uint32_t choices[8];
                uint8_t weights[3][8];
                SynthesisePixelColourChoices(&info, quads, choices, weights);
                const uint32_t got = choices[bit ? 3 : 0];
                const uint32_t want = LoadRGBA8(&decoded[(size_t(y) * 24 + x) * 4]);
                if (got != want && mismatches++ < 5)
                    ADD_FAILURE() << "mode " << mode << ": window (" << row << ", " << col << ") synthesised " << std::hex
                                  << got << " decoded " << want;
            }
        EXPECT_EQ(mismatches, 0) << mode;
    }
}

TEST(AmtcCandidatesTest, InterpolatedWindowOfADecodedImageCostsNothing)
{
    // A 3 x 3 grid of 2 bpp blocks in four-neighbour interpolated mode, decoded; evaluating the centre
    // block's window of that image with the same pairs finds every pixel again, and the stored values
    // it reports are the centre block's own.
    Lcg rng{42u};
    uint32_t pairs[18];
    std::vector<uint32_t> blocks(18);
    for (int k = 0; k < 9; ++k)
    {
        const Codes codes{rng.Next(32), rng.Next(32), rng.Next(16), rng.Next(32), rng.Next(32), rng.Next(32)};
        CodesToColours(codes, pairs[2 * k], pairs[2 * k + 1]);
        uint32_t mod = rng.Next(0x10000) | (rng.Next(0x10000) << 16);
        mod &= ~1u; // bit 0 clear: four-neighbour averaging
        blocks[2 * k] = mod;
        blocks[2 * k + 1] = ColourWord(codes, 1u); // colour-word bit 0: interpolated
    }
    std::vector<uint8_t> decoded(24 * 12 * 4);
    const uint32_t w = 24;
    const uint32_t h = 12;
    ASSERT_EQ(qeltexture::QELTCDecompress(blocks.data(), decoded.data(), w, h, true, 1u), 24u * 12u * 4u);
    const EncoderSettings s = Settings2bppGrid();
    const Neighbourhood n(9u);
    PixelBlendInfo infos[153];
    ASSERT_EQ(CreateBlendingAndUpdateWeights(9, n.nb, 0, &s, infos), 1);
    uint8_t window[153 * 4];
    for (int row = 0; row < 9; ++row)
        for (int col = 0; col < 17; ++col)
            std::memcpy(&window[(row * 17 + col) * 4], &decoded[(size_t(2 + row) * 24 + 4 + col) * 4], 4);
    PackedFittingParams fit;
    ASSERT_EQ(InitialisePackedFittingParams(153, 0, 0, nullptr, &fit), 1);
    EvalErrors2BPP result{-1, -1, 0};
    ASSERT_EQ(EvalAllCandsAndGetErrors2BPP(infos, window, pairs, &fit, &result), 1);
    EXPECT_EQ(result.Error, 0);
    EXPECT_EQ(result.InBlockError, 0);
    uint32_t expect = blocks[8];
    expect = (expect & ~3u) | (((expect >> 1) & 1u) ? 3u : 0u); // pixel (0, 0) reads as 0 or 3
    EXPECT_EQ(result.ModWord, expect) << std::hex << result.ModWord << " vs " << expect;
    ReleasePackedFittingParams(&fit);
}
