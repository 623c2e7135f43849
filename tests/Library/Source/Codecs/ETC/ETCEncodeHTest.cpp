// Tests of the H mode encoders: colour ordering, the error searches with their tie rules, the
// odd-distance packing and the alpha encoder (the other encoders' round trips are in
// ETCEncodeTHCommonTest.cpp with the T mode's).
#include <gtest/gtest.h>

#include <cstring>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

using namespace qeltexture;
using etcenctest::Block;
using etcenctest::decodeH;
using etcenctest::oddDistanceBlock;

TEST(ETCEncodeH, SortColorsOrdersAndSeparatesThePair)
{
    struct Case {
        uint8_t in[2][3];
        uint8_t out[2][3];
    };
    // Each colour reads as a 12-bit number with red highest, so 0x200 and 0x1FF change places
    // although the second has larger green and blue. An equal pair is split by lowering the first
    // by one with a borrow, 0x120 to 0x11F; at 0x000 nothing is lower, so the second goes up
    // instead.
    const Case cases[] = {
        {{{2, 0, 0}, {1, 15, 15}}, {{1, 15, 15}, {2, 0, 0}}},
        {{{1, 2, 3}, {4, 5, 6}}, {{1, 2, 3}, {4, 5, 6}}},
        {{{1, 2, 3}, {1, 2, 3}}, {{1, 2, 2}, {1, 2, 3}}},
        {{{1, 2, 0}, {1, 2, 0}}, {{1, 1, 15}, {1, 2, 0}}},
        {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        uint8_t pair[2][3];
        // The sort works in place, so it gets a copy and the case stays constant.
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
    // Bits 25 to 14 hold colour 0x000 and bits 13 to 2 hold 0x001, which gives 1 << 2 = 4. The
    // smaller colour stands first, and that order is what tells the decoder that the lowest bit of
    // the distance index is 0.
    EXPECT_EQ(c1, 0x00000004u);
    // Paint 1 at every pixel sets the whole low index plane (bits 15 to 0) and leaves the high
    // plane (bits 31 to 16) clear.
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
    // Only two bits of the three-bit distance index are stored; the order of the colours carries
    // the lowest one. Index 1 is odd, so 0xAAA has to precede 0x333. The exchange also renumbers
    // the paints, 0 and 1 with 2 and 3, so the pixel indices must change with it.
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
    // The start values differ from the expected results, so an output left unwritten fails the
    // test.
    uint8_t d = 99;
    unsigned int idx = 1;
    EXPECT_EQ(calculateErrorAndCompress58H(blk.px, 4, 0, 0, pair, d, idx), 0.0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(idx, 0u);
    Block white = etcenctest::flatBlock(255, 255, 255);
    const uint8_t top[2][3] = {{14, 14, 14}, {15, 15, 15}};
    EXPECT_EQ(calculateErrorAndCompress58H(white.px, 4, 0, 0, top, d, idx), 0.0);
    EXPECT_EQ(d, 0);          // every distance is exact through the clamp; the first stays
    // The index also depends on the distance kept: at a distance of 23, paint 0 would clamp to
    // white too (238 + 23 = 261) and win the tie as the lower paint.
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
        // Pixels 0, 3, 6, 9, 12 and 15 become transparent, so every row and column mixes both
        // kinds.
        for (int i = 0; i < 16; ++i) alpha[i] = (i * 7) % 3 == 0 ? 0 : 255;
        unsigned int c1 = 0, c2 = 0;
        const double err = compressBlockTHUMB58HAlpha(c.blk.px, alpha, 4, 0, 0, c1, c2);
        unsigned int w1 = 0, w2 = 0;
        stuff58bitsDiffFalse(c1, c2, w1, w2);
        // With 1-bit alpha this bit marks a block as fully opaque; it must be 0 for the decoder to
        // read paint index 2 as transparent.
        EXPECT_EQ(w1 & 2u, 0u);
        Block out{};
        uint8_t outAlpha[16];
        decompressBlockETC21BitAlpha(w1, w2, out.px, outAlpha, 4, 0, 0);
        unsigned int opaqueError = 0;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(outAlpha[i], alpha[i]) << "pixel " << i;
            // The colour under a transparent pixel is lost, so the encoder's error must count the
            // opaque pixels alone.
            if (alpha[i] == 255)
                for (int ch = 0; ch < 3; ++ch) {
                    const int diff = c.blk.px[3 * i + ch] - out.px[3 * i + ch];
                    opaqueError += static_cast<unsigned int>(diff * diff);
                }
        }
        EXPECT_EQ(err, static_cast<double>(opaqueError));
    }
}

TEST(ETCEncodeH, SearchesMatchThePlainSearchOnRandomBlocks)
{
    // The fixed seed makes a block number in a failure message reproducible, as long as the order
    // of the draws below stays the same.
    etctest::TestRng rng{0xFEEDBEEF77ull};
    for (int n = 0; n < 400; ++n) {
        const Block blk = etcenctest::randomBlockOfKind(rng, n);
        uint8_t colors[2][3];
        etcenctest::randomColourPair(rng, n, colors);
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
            // The reference search takes a null alpha for the two opaque variants, and the flag
            // before the outputs selects the perceptual weights.
            const double expected = etcenctest::plainPaintSearch(blk, variant == 2 ? alpha : nullptr,
                                                                 etcenctest::hPaints(colors), variant == 1, ed, eidx);
            // Exact comparison is sound because the errors are whole numbers: even the largest
            // perceptual sum, 16 x 65025 x 1000 = 1040400000, fits a double exactly. Comparing the
            // distance and the indices as well catches a search that finds the least error but
            // breaks a tie differently.
            ASSERT_EQ(got, expected) << "block " << n << " variant " << variant;
            ASSERT_EQ(d, ed) << "block " << n << " variant " << variant;
            ASSERT_EQ(idx, eidx) << "block " << n << " variant " << variant;
        }
    }
}
