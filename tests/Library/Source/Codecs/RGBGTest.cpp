// Tests of the RGBG8888 and GRGB8888 pair codecs: byte orders, the decoded pairs, odd widths and
// unknown format ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Library/Source/Codecs/SmallCodecs.h"

using namespace qeltexture;

TEST(RGBG, WorkedPairInBothByteOrders)
{
    const unsigned char pixels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    struct Case {
        EQELTPixelFormat format;
        unsigned char bytes[4];
    };
    const Case cases[] = {{eQELTPF_RGBG8888, {10, 20, 30, 60}}, {eQELTPF_GRGB8888, {20, 10, 60, 30}}};
    for (const Case& c : cases) {
        unsigned char packed[4] = {};
        ASSERT_EQ(RGBGCompress(pixels, packed, 2, 1, c.format), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(packed[i], c.bytes[i]) << "format " << c.format << " byte " << i;
        unsigned char decoded[8] = {};
        ASSERT_EQ(RGBGDecompress(packed, decoded, 2, 1, c.format), 8u);
        const unsigned char expected[8] = {10, 20, 30, 255, 10, 60, 30, 255};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(decoded[i], expected[i]) << "format " << c.format << " byte " << i;
    }
}

TEST(RGBG, OddWidthsDecodeWholeWordsPerRowAndStayInsideTheLevel)
{
    // Width 3: rows of two words; the last column takes its word's first pixel.
    const unsigned char words[16] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
    std::vector<unsigned char> decoded(3 * 2 * 4 + 4, 0xCD);
    ASSERT_EQ(RGBGDecompress(words, decoded.data(), 3, 2, eQELTPF_RGBG8888), 24u);
    const unsigned char expected[24] = {1, 2, 3, 255, 1, 4, 3, 255, 5, 6, 7, 255,
                                        11, 12, 13, 255, 11, 14, 13, 255, 15, 16, 17, 255};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(decoded[i], expected[i]) << "byte " << i;
    EXPECT_EQ(decoded[24], 0xCD) << "wrote past the level";

    // Width 1: one word a row.
    unsigned char single[8] = {};
    ASSERT_EQ(RGBGDecompress(words, single, 1, 2, eQELTPF_GRGB8888), 8u);
    EXPECT_EQ(single[0], 2);
    EXPECT_EQ(single[1], 1);
    EXPECT_EQ(single[4], 6);
    EXPECT_EQ(single[5], 5);

    // The encoder leaves an odd last column out and still answers width x height x 2.
    const unsigned char row[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    unsigned char packed[8] = {0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(RGBGCompress(row, packed, 3, 1, eQELTPF_RGBG8888), 6u);
    EXPECT_EQ(packed[3], 6);
    EXPECT_EQ(packed[4], 0xEE);
}

TEST(RGBG, OtherFormatIdsAreRefusedWithoutWriting)
{
    const unsigned char pixels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    unsigned char out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    for (EQELTPixelFormat format : {eQELTPF_UYVY, eQELTPF_YUY2, eQELTPF_ETC1, eQELTPF_NumCompressedPFs}) {
        EXPECT_EQ(RGBGCompress(pixels, out, 2, 1, format), 0u);
        EXPECT_EQ(RGBGDecompress(pixels, out, 2, 1, format), 0u);
    }
    // Sizes whose byte counts do not fit 32 bits, and empty sizes, are refused without writing.
    for (uint32_t size : {65536u, 0u}) {
        EXPECT_EQ(RGBGCompress(pixels, out, size, size, eQELTPF_RGBG8888), 0u) << size;
        EXPECT_EQ(RGBGDecompress(pixels, out, size, size, eQELTPF_GRGB8888), 0u) << size;
    }
    for (unsigned char b : out)
        EXPECT_EQ(b, 7);
}
