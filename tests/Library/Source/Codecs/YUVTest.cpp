// Tests of the packed YUV 4:2:2 codec (UYVY and YUY2): the worked conversions, the byte orders,
// the saturation of both conversions and unknown format ids.
#include <gtest/gtest.h>

#include <cstdint>

#include "Library/Source/Codecs/SmallCodecs.h"

using namespace qeltexture;

TEST(YUV, RGBToYUVWorkedValues)
{
    struct Case {
        unsigned char first[3], second[3];
        uint8_t y0, y1, u, v;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 16, 16, 128, 128},
        {{255, 255, 255}, {255, 255, 255}, 235, 235, 128, 128},
        // U from the first pixel only, V from the second only.
        {{255, 0, 0}, {255, 0, 0}, 82, 82, 90, 240},
        {{0, 0, 255}, {0, 0, 0}, 41, 16, 240, 128},
    };
    for (const Case& c : cases) {
        uint8_t y0 = 1, y1 = 1, u = 1, v = 1;
        const unsigned char first[4] = {c.first[0], c.first[1], c.first[2], 0};
        const unsigned char second[4] = {c.second[0], c.second[1], c.second[2], 0};
        ConvertRGBToYUV(first, second, y0, y1, u, v);
        EXPECT_EQ(y0, c.y0);
        EXPECT_EQ(y1, c.y1);
        EXPECT_EQ(u, c.u);
        EXPECT_EQ(v, c.v);
    }
}

TEST(YUV, YUVToRGBWorkedValuesAndSaturation)
{
    struct Case {
        int y, u, v;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},
        {235, 128, 128, 255, 255, 255},
        {82, 90, 240, 255, 1, 0},
        {0, 0, 0, 0, 135, 0},     // negative sums give 0
        {255, 255, 255, 255, 125, 255}, // results above 255 give 255
    };
    for (const Case& c : cases) {
        uint8_t r = 7, g = 7, b = 7;
        ConvertYUVToRGB(c.y, c.u, c.v, r, g, b);
        EXPECT_EQ(r, c.r) << c.y << " " << c.u << " " << c.v;
        EXPECT_EQ(g, c.g) << c.y << " " << c.u << " " << c.v;
        EXPECT_EQ(b, c.b) << c.y << " " << c.u << " " << c.v;
    }
}

TEST(YUV, ByteOrdersOfBothFormats)
{
    // Black then white: Y0 16, Y1 235, U and V 128.
    const unsigned char pixels[8] = {0, 0, 0, 9, 255, 255, 255, 9};
    struct Case {
        EQELTPixelFormat format;
        unsigned char bytes[4];
    };
    const Case cases[] = {{eQELTPF_UYVY, {128, 16, 128, 235}}, {eQELTPF_YUY2, {16, 128, 235, 128}}};
    for (const Case& c : cases) {
        unsigned char packed[4] = {};
        ASSERT_EQ(YUVCompress(pixels, packed, 2, 1, c.format), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(packed[i], c.bytes[i]) << "format " << c.format << " byte " << i;
        unsigned char decoded[8] = {};
        ASSERT_EQ(YUVDecompress(packed, decoded, 2, 1, c.format), 8u);
        const unsigned char expected[8] = {0, 0, 0, 255, 255, 255, 255, 255};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(decoded[i], expected[i]) << "format " << c.format << " byte " << i;
    }
}

TEST(YUV, OddWidthDecodeStaysInsideTheLevel)
{
    // Width 3, one row: two words; the third pixel uses the second word's first luma.
    const unsigned char words[8] = {128, 16, 128, 235, 128, 235, 128, 16};
    unsigned char decoded[16];
    decoded[12] = decoded[13] = decoded[14] = decoded[15] = 0xCD;
    ASSERT_EQ(YUVDecompress(words, decoded, 3, 1, eQELTPF_UYVY), 12u);
    EXPECT_EQ(decoded[0], 0);
    EXPECT_EQ(decoded[4], 255);
    EXPECT_EQ(decoded[8], 255);
    EXPECT_EQ(decoded[12], 0xCD) << "wrote past the level";
}

TEST(YUV, OtherFormatIdsAreRefused)
{
    const unsigned char pixels[8] = {0, 0, 0, 9, 255, 255, 255, 9};
    unsigned char out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    for (EQELTPixelFormat format : {eQELTPF_RGBG8888, eQELTPF_GRGB8888, eQELTPF_BW1bpp}) {
        EXPECT_EQ(YUVCompress(pixels, out, 2, 1, format), 0u);
        EXPECT_EQ(YUVDecompress(pixels, out, 2, 1, format), 0u);
    }
    // Sizes whose byte counts do not fit 32 bits, and empty sizes, are refused without writing.
    for (uint32_t size : {65536u, 0u}) {
        EXPECT_EQ(YUVCompress(pixels, out, size, size, eQELTPF_UYVY), 0u) << size;
        EXPECT_EQ(YUVDecompress(pixels, out, size, size, eQELTPF_YUY2), 0u) << size;
    }
    for (unsigned char b : out)
        EXPECT_EQ(b, 7);
}
