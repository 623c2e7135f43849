/*
 * Runs the block statistics stage on small synthetic images and checks the block records it leaves
 * behind. StatsFixture builds the image, settings, window weights and mask, and its Run drives run
 * 0 over every band before run 1, because both runs work on the same BlockStats rows. The tests
 * then read those rows directly: colour sets, chosen mode, candidate slots and the transparency
 * flag. They cover flat, partly clear, fully clear, noisy and few-coloured images, the split into
 * bands, and settings that must be refused.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

/// A small level ready for the statistics runs: image, settings, windows, mask and block rows.
struct StatsFixture {
    // RGBA texels, four bytes each. The image's row pointers refer to this buffer, so it must not
    // be resized after construction.
    std::vector<uint8_t> pixels;
    std::unique_ptr<QELTCImage> image{new QELTCImage()};
    EncoderSettings settings{};
    // Window weights in row order, one per window texel, scaled so that they sum to 1.
    std::vector<float> weights;
    // One entry per window texel in the same order as weights: 1 for the block's own texels, 0 for
    // the surrounding ones.
    std::vector<uint8_t> mask;
    std::vector<std::vector<BlockStats>> rows;
    // Start of each vector in rows, the pointer table the kernel takes. It is valid only while
    // those vectors keep their storage.
    std::vector<BlockStats*> rowPtrs;

    /// @brief Sets up a width x height image from a pixel function.
    template <typename F>
    StatsFixture(uint32_t width, uint32_t height, int bpp, uint32_t version2, F pixel) {
        // The cast comes first so that the product is formed in size_t rather than in 32 bits.
        pixels.resize(size_t(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) StoreRGBA8(&pixels[4 * (size_t(y) * width + x)], pixel(x, y));
        image->AllocWidth = image->Width = width;
        image->AllocHeight = image->Height = height;
        for (uint32_t y = 0; y < height; ++y) image->Rows[y] = &pixels[4 * size_t(y) * width];
        const uint32_t w = AMTCBlockWidth(bpp), h = AMTCBlockHeight(bpp);
        settings.Family = 4;
        settings.Bpp = uint8_t(bpp);
        settings.BlockWidth = uint8_t(w);
        settings.BlockHeight = uint8_t(h);
        // A window is twice the block plus one. A width of 4 gives 9 and a width of 8 gives 17,
        // which are exactly the lengths of the two tap tables below.
        settings.WindowWidth = uint8_t(2 * w + 1);
        settings.WindowHeight = uint8_t(2 * h + 1);
        settings.Version2 = version2;
        // Only whole blocks are counted: a 32 x 20 image with 4 x 4 blocks has 5 rows of 8 blocks.
        settings.BlockRows = height / h;
        settings.BlockCols = width / w;
        settings.Iterations = 1;
        settings.Clamp = 1;
        settings.NumCandidates = 4;
        settings.NumVariants = 8;
        settings.ParamsChanged = 1;
        static const int taps4[9] = {0, 8, 26, 58, 127, 58, 26, 8, 0};
        static const int taps8[17] = {0, 3, 8, 15, 26, 39, 58, 85, 127, 85, 58, 39, 26, 15, 8, 3, 0};
        // Only the horizontal taps depend on the block width. The vertical ones always come from
        // the 9-entry table, so the block height has to be 4.
        const int* tH = w == 4 ? taps4 : taps8;
        const int ww = int(2 * w + 1), wh = int(2 * h + 1);
        // The weights are a product of two one-dimensional filters, so dividing by the product of
        // both sums normalises them. The 9 taps sum to 311, which makes the centre weight of a 4 x
        // 4 block 127 * 127 / (311 * 311), about 0.167.
        float sv = 0, sh = 0;
        for (int j = 0; j < wh; ++j) sv += float(taps4[j]);
        for (int i = 0; i < ww; ++i) sh += float(tH[i]);
        for (int j = 0; j < wh; ++j)
            for (int i = 0; i < ww; ++i) {
                weights.push_back(float(taps4[j]) * float(tH[i]) / (sv * sh));
                // The block starts half a block into its window. For a width of 4 the columns 2 to
                // 5 are set, leaving two columns before the block and three after it; a width of 8
                // sets columns 4 to 11.
                mask.push_back(i >= int(w / 2) && i < int(w + w / 2) && j >= int(h / 2) && j < int(h + h / 2));
            }
        rows.assign(settings.BlockRows, std::vector<BlockStats>(settings.BlockCols));
        // Taken only after rows has its final size, since a later reallocation would leave these
        // pointers dangling.
        for (auto& r : rows) rowPtrs.push_back(r.data());
    }

    /// @brief Runs statistics run 0 and then run 1 with K bands (in turn); false when a band failed.
    bool Run(uint32_t K) {
        // All bands of run 0 finish before the first band of run 1, so run 1 can rely on complete
        // results even in rows that belong to another band.
        for (uint32_t run = 0; run < 2; ++run) {
            StatsContext ctx{image.get(), &settings, run, mask.data(), weights.data(), weights.data(), rowPtrs.data(), K};
            for (uint32_t band = 0; band < K; ++band) {
                // The last member starts at 0 and is the failure flag read back after the call.
                AMTCThreadArg arg{&ctx, band, 0};
                RunAGenerateStatsSetThread(&arg);
                // Stops at the first failure, so the remaining bands and run 1 are not executed
                // and the rows are only partly filled.
                if (arg.Failed) return false;
            }
        }
        return true;
    }
};

/// @brief The chosen mode's slot holds at least one candidate.
bool ChosenSlotHasCandidate(const BlockStats& b) {
    // Slots are searched by mode id because a mode's number is not its slot index.
    for (const CandidateSlot& s : b.Slots)
        if (s.ModeId == b.ChosenMode && s.NumKept >= 1) return true;
    return false;
}

} // namespace

TEST(AmtcStatsTest, FlatImagesStartFromTheirColour)
{
    struct Case {
        int bpp;
        uint32_t version2;
        uint32_t colour;
    };
    const Case cases[] = {
        {4, 1, PackRGBA(128, 64, 32, 255)}, {4, 0, PackRGBA(200, 200, 200, 255)},
        {2, 1, PackRGBA(100, 150, 200, 100)}, {2, 0, PackRGBA(128, 64, 32, 255)},
    };
    for (const Case& c : cases) {
        // At 4 bpp the 16 x 16 image gives 4 x 4 blocks of the same colour; the windows wrap round
        // the edges, so no foreign colour can enter.
        StatsFixture f(16, 16, c.bpp, c.version2, [&](uint32_t, uint32_t) { return c.colour; });
        ASSERT_TRUE(f.Run(1));
        for (auto& row : f.rows)
            for (const BlockStats& b : row) {
                EXPECT_EQ(b.Sets[0].SingleColour, 1u);
                EXPECT_EQ(b.SingleColour, 1u);
                EXPECT_EQ(b.Sets[0].Colour, c.colour);
                EXPECT_EQ(b.Sets[2].Colour, c.colour);
                EXPECT_EQ(b.Sets[3].Colour, c.colour) << "no residual against a flat field";
                EXPECT_EQ(b.Slots[0].Cands[0].ColourA, c.colour);
                EXPECT_EQ(b.Slots[0].Cands[0].ColourB, c.colour);
                // The statistics stage only proposes candidates. Their error still holds the large
                // start value, so any measured error will beat it.
                EXPECT_EQ(b.Slots[0].Cands[0].TotalError, AMTC_LARGE_ERROR);
                // An alpha of 100, as in the third case, is translucent but does not count as
                // transparent; that flag is for clear pixels.
                EXPECT_EQ(b.HasTransparent, 0u);
                if (c.bpp == 2) {
                    EXPECT_EQ(b.ChosenMode, 9u);
                }
                EXPECT_TRUE(ChosenSlotHasCandidate(b));
            }
    }
}

TEST(AmtcStatsTest, ClearPixelsInVersion1TakeTheMeanAlpha)
{
    const uint32_t colour = PackRGBA(50, 60, 70, 200);
    // The odd pixel differs in alpha alone, so any spread found in a set comes from that one zero.
    StatsFixture f(16, 16, 4, 0, [&](uint32_t x, uint32_t y) { return (x == 0 && y == 0) ? PackRGBA(50, 60, 70, 0) : colour; });
    ASSERT_TRUE(f.Run(1));
    // Block (0,0) holds the clear pixel; block (3,3) only sees it in its window (wrapping).
    const BlockStats& own = f.rows[0][0];
    // The block covers pixels 12 to 15 and its window 10 to 18 on both axes. Positions 16 to 18
    // wrap to 0 to 2, which brings pixel (0,0) into view.
    const BlockStats& seen = f.rows[3][3];
    EXPECT_EQ(own.HasTransparent, 1u);
    EXPECT_EQ(seen.HasTransparent, 0u);
    // The clear pixel must not pull the mean down: a plain average over 81 texels with one zero
    // would give an alpha near 197 instead of 200.
    EXPECT_EQ(seen.Sets[1].Colour, colour);
    EXPECT_EQ(seen.Sets[1].SingleColour, 1u);
    EXPECT_EQ(seen.Sets[0].SingleColour, 1u) << "set 0 takes set 1's range when the block itself is opaque";
    // Set 0 describes the block's own texels as they are, so alpha 0 beside alpha 200 is a real
    // range here.
    EXPECT_EQ(own.Sets[0].SingleColour, 0u);
    EXPECT_EQ(own.Sets[1].Colour, colour);
    // Version 1 without the pre-filter: no punch-through, so the first mode of the list is chosen.
    int list[16];
    const int k = ConstructListOfNeededModes(&f.settings, &own, 1, list);
    // Fatal on purpose: with an empty list, list[0] below would be uninitialised.
    ASSERT_GT(k, 0);
    EXPECT_EQ(own.ChosenMode, uint32_t(list[0]));
    EXPECT_TRUE(ChosenSlotHasCandidate(own));
}

TEST(AmtcStatsTest, FullyClearVersion2WindowCopiesSetZero)
{
    // The image is smaller than the 9 x 9 window, so every window wraps and sees nothing but clear
    // pixels.
    StatsFixture f(8, 8, 4, 1, [](uint32_t, uint32_t) { return 0u; });
    ASSERT_TRUE(f.Run(1));
    const BlockStats& b = f.rows[1][1];
    // With no visible pixel in the window there is nothing to average, so the whole of set 1 is
    // expected to equal set 0 byte for byte.
    EXPECT_EQ(std::memcmp(&b.Sets[1], &b.Sets[0], sizeof(ColourStatsSet)), 0);
    EXPECT_EQ(b.Sets[3].Colour, 0u);
    EXPECT_EQ(b.Sets[3].SingleColour, 1u);
    EXPECT_EQ(b.HasTransparent, 1u);
}

TEST(AmtcStatsTest, BandsDoNotChangeTheResult)
{
    // Depends only on the coordinates, so both fixtures get identical images. About half the
    // pixels are opaque, the others take a varying alpha, and every seventh diagonal is fully
    // clear, which exercises the transparent paths too.
    auto noise = [](uint32_t x, uint32_t y) {
        uint32_t s = x * 73856093u ^ y * 19349663u;
        s = s * 1664525u + 1013904223u;
        const uint32_t a = ((s >> 28) & 1u) ? 255u : (s >> 8) & 0xFFu;
        return PackRGBA(s >> 24, (s >> 16) & 0xFF, x * 8, (x + y) % 7 == 0 ? 0 : a);
    };
    for (int bpp : {2, 4}) {
        for (uint32_t version2 = 0; version2 < 2; ++version2) {
            StatsFixture one(32, 20, bpp, version2, noise);
            StatsFixture three(32, 20, bpp, version2, noise);
            ASSERT_TRUE(one.Run(1));
            // Twenty pixel rows make 5 block rows, which three bands cannot share evenly, so
            // unequal bands are covered as well.
            ASSERT_TRUE(three.Run(3));
            for (size_t r = 0; r < one.rows.size(); ++r)
                for (size_t c = 0; c < one.rows[r].size(); ++c) {
                    const BlockStats& a = one.rows[r][c];
                    const BlockStats& b = three.rows[r][c];
                    // Compared bitwise rather than within a tolerance: the split into bands must
                    // not change even the rounding of a sum.
                    ASSERT_EQ(std::memcmp(a.Sets, b.Sets, sizeof a.Sets), 0) << r << "," << c;
                    ASSERT_EQ(a.ChosenMode, b.ChosenMode);
                    ASSERT_EQ(a.Analysis, b.Analysis);
                    // Slots are compared field by field because each holds a Box pointer into its
                    // own block, which differs between the two fixtures even when the results
                    // agree.
                    for (int s = 0; s < AMTC_NUM_SLOTS; ++s) {
                        ASSERT_EQ(a.Slots[s].ModeId, b.Slots[s].ModeId);
                        ASSERT_EQ(a.Slots[s].NumKept, b.Slots[s].NumKept);
                        // Entries past NumKept are not part of the result and are left out.
                        for (int k = 0; k < a.Slots[s].NumKept; ++k) {
                            ASSERT_EQ(a.Slots[s].Cands[k].ColourA, b.Slots[s].Cands[k].ColourA);
                            ASSERT_EQ(a.Slots[s].Cands[k].ColourB, b.Slots[s].Cands[k].ColourB);
                        }
                        // Slot boxes point into their own block.
                        if (a.Slots[s].NumKept) {
                            ASSERT_GE(reinterpret_cast<const char*>(b.Slots[s].Box), reinterpret_cast<const char*>(&b));
                            ASSERT_LT(reinterpret_cast<const char*>(b.Slots[s].Box), reinterpret_cast<const char*>(&b + 1));
                        }
                    }
                    ASSERT_TRUE(ChosenSlotHasCandidate(a));
                }
        }
    }
}

TEST(AmtcStatsTest, UnusableSettingsFailTheBand)
{
    StatsFixture f(16, 16, 4, 1, [](uint32_t x, uint32_t) { return PackRGBA(x * 16, 0, 0, 255); });
    // Run hands the kernel a pointer to settings, so a change made after construction takes
    // effect. A block width of 4 calls for a window width of 9.
    f.settings.WindowWidth = 3;  // inconsistent with the block width
    EXPECT_FALSE(f.Run(1));
    StatsFixture g(16, 16, 4, 1, [](uint32_t x, uint32_t) { return PackRGBA(x * 16, 0, 0, 255); });
    g.settings.Bpp = 3;  // no mode list for this bit count
    EXPECT_FALSE(g.Run(1));
}

TEST(AmtcStatsTest, PaletteSlotsTakePairsAndExchangedCopies)
{
    struct Case {
        uint32_t colours;
        uint32_t kept;
    };
    // A palette of 2 colours gives one pair and its exchanged copy; of 3 colours three pairs and one copy.
    const Case cases[] = {{2, 2}, {3, 4}};
    const uint32_t palette[3] = {PackRGBA(255, 0, 0, 255), PackRGBA(0, 0, 255, 255), PackRGBA(0, 255, 0, 255)};
    for (const Case& c : cases) {
        // Stripes two pixels wide: a block four pixels wide sees two colours, while its nine-wide
        // window spans all three when the palette has three.
        StatsFixture f(16, 16, 4, 1, [&](uint32_t x, uint32_t) { return palette[(x / 2) % c.colours]; });
        ASSERT_TRUE(f.Run(1));
        int checked = 0;
        for (auto& row : f.rows)
            for (const BlockStats& b : row)
                for (const CandidateSlot& s : b.Slots) {
                    // Only these two modes are checked for the pair layout.
                    if (s.ModeId != 3 && s.ModeId != 7) continue;
                    // Blocks whose palette came out at another size would have a different number
                    // of pairs, so they are skipped.
                    if (b.NumPaletteColours != c.colours) continue;
                    ++checked;
                    ASSERT_EQ(s.NumKept, c.kept);
                    // The last candidate is the first one exchanged (re-quantised).
                    uint32_t xa = 0, xb = 0;
                    // B goes in first and A second. The swapped pair passes through the mapping
                    // again, so the expected copy need not be a plain exchange of the two stored
                    // values.
                    MapToRepresentableColoursInt(1, s.Cands[0].ColourB, s.Cands[0].ColourA, &xa, &xb);
                    EXPECT_EQ(s.Cands[c.kept - 1].ColourA, xa);
                    EXPECT_EQ(s.Cands[c.kept - 1].ColourB, xb);
                    for (uint32_t k = 0; k < s.NumKept; ++k) EXPECT_EQ(s.Cands[k].TotalError, AMTC_LARGE_ERROR);
                }
        // Both filters above could skip everything; this keeps the test from passing without
        // having checked a slot.
        EXPECT_GT(checked, 0) << c.colours << " colours";
    }
}
