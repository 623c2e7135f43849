// The kernel front: the working image, the per-level checks, the pre-filter and the debug fit of
// modulation weights.
#include "Library/Source/Codecs/QELTC/amtc/amtc_front.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

/// @brief Fills a working image with one RGBA colour.
void Fill(QELTCImage* image, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // The loops follow Width and Height, not the allocated size, so a test that shrinks the image
    // fills just the visible part, and a zero side fills nothing.
    for (uint32_t y = 0; y < image->Height; ++y) {
        for (uint32_t x = 0; x < image->Width; ++x) {
            uint8_t* p = image->Rows[y] + x * 4;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    }
}

TEST(AmtcFrontTest, NewImageLaysOutRowsAndRefusesOversizedSides)
{
    QELTCImage* image = NewImage(16, 8);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->AllocWidth, 16u);
    EXPECT_EQ(image->AllocHeight, 8u);
    EXPECT_EQ(image->Width, 16u);
    EXPECT_EQ(image->Height, 8u);
    // Rows are contiguous: 16 pixels of 4 bytes put each row 64 bytes after the one before.
    for (uint32_t y = 1; y < 8; ++y) EXPECT_EQ(image->Rows[y] - image->Rows[y - 1], 64);
    // Row pointers beyond the height are null, up to the last slot of the table.
    EXPECT_EQ(image->Rows[8], nullptr);
    EXPECT_EQ(image->Rows[QELTC_MAX_IMAGE_DIM - 1], nullptr);
    // The storage holds every pixel (the sanitizer build checks the last byte).
    image->Rows[7][16 * 4 - 1] = 1;
    // The caller owns the image and releases it with a single std::free.
    std::free(image);

    EXPECT_EQ(NewImage(4097, 4), nullptr);
    EXPECT_EQ(NewImage(4, 4097), nullptr);
}

TEST(AmtcFrontTest, LevelsThatCannotBeEncodedAreRefusedWithoutWriting)
{
    struct Case {
        const char* name;
        uint32_t width, height;
        int bpp, version, rowOrder;
        bool nullOutput;
    };
    // Block sizes decide several cases: 12 pixels make three blocks of 4 at 4 bpp but one and a
    // half blocks of 8 at 2 bpp. In the last case 24 x 8 gives a 6 x 2 block grid, and 6 is not a
    // power of two.
    const Case cases[] = {
        {"no output", 8, 8, 4, 1, 1, true},
        {"width not whole 4 bpp blocks", 6, 8, 4, 1, 1, false},
        {"width not whole 2 bpp blocks", 12, 8, 2, 1, 1, false},
        {"height not whole blocks", 8, 6, 4, 1, 1, false},
        {"zero width", 0, 8, 4, 1, 1, false},
        {"zero height", 8, 0, 4, 1, 1, false},
        {"1 bpp cannot be packed", 16, 16, 1, 1, 1, false},
        {"3 bpp is no format", 16, 16, 3, 1, 1, false},
        {"version 1 on a grid that cannot be twiddled", 24, 8, 4, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The allocation is larger than every size in the table, so overriding Width and Height
        // below stays within the storage and can also set a zero side.
        QELTCImage* image = NewImage(32, 32);
        ASSERT_NE(image, nullptr);
        image->Width = c.width;
        image->Height = c.height;
        Fill(image, 10, 20, 30, 255);
        // The fill pattern makes a stray write visible, since a refused level must leave the
        // output as it was.
        std::vector<uint32_t> output(256, 0xA5A5A5A5u);
        // A return value of 1 means refusal, as it does for qeltc_compress below.
        EXPECT_EQ(AMTCNewMethod(image, 4, c.bpp, c.version, c.rowOrder, 0, 0, c.nullOutput ? nullptr : output.data(),
                                nullptr),
                  1)
            << c.name;
        for (uint32_t v : output) ASSERT_EQ(v, 0xA5A5A5A5u) << c.name;
        std::free(image);
    }
}

TEST(AmtcFrontTest, EntryPointRefusesBadArguments)
{
    std::vector<unsigned char> pixels(16 * 16 * 4, 128);
    std::vector<uint32_t> output(64, 0);
    EXPECT_EQ(qeltc_compress(nullptr, output.data(), 16, 16, 1, 0, 0, true, 0), 1);
    EXPECT_EQ(qeltc_compress(pixels.data(), nullptr, 16, 16, 1, 0, 0, true, 0), 1);
    EXPECT_EQ(qeltc_compress(pixels.data(), output.data(), 0, 16, 1, 0, 0, true, 0), 1);
    EXPECT_EQ(qeltc_compress(pixels.data(), output.data(), 16, -4, 1, 0, 0, true, 0), 1);
    // The buffer holds only 16 x 16 pixels, so an oversized side has to be refused before pixels
    // are read.
    EXPECT_EQ(qeltc_compress(pixels.data(), output.data(), 4097, 4, 1, 0, 0, true, 0), 1);
    // 14 is not a whole number of blocks.
    EXPECT_EQ(qeltc_compress(pixels.data(), output.data(), 14, 16, 1, 0, 0, true, 0), 1);
}

TEST(AmtcFrontTest, PunchThroughPreFilter)
{
    // Version 2: every pixel with alpha 4 or less becomes (0, 0, 0, 0), others are kept.
    QELTCImage* image = NewImage(8, 8);
    ASSERT_NE(image, nullptr);
    Fill(image, 200, 100, 50, 255);
    uint8_t* p = image->Rows[3] + 5 * 4;
    p[0] = 9;
    p[1] = 8;
    p[2] = 7;
    p[3] = 3;
    image->Rows[0][3] = 5;  // alpha 5 stays
    // The second argument selects the rule: 1 for version 2, 0 for version 1.
    PTPreprocess(image, 1);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(image->Rows[0][0], 200);
    EXPECT_EQ(image->Rows[0][3], 5);

    // Version 1: a transparent pixel among opaque red becomes red with alpha 0, also at the image
    // corner (the neighbourhood wraps); a pixel in a transparent area becomes black.
    Fill(image, 255, 0, 0, 255);
    image->Rows[0][3] = 0;
    // A red value of 17 differs from the surrounding 255, so the check below proves that the
    // colour was really replaced.
    image->Rows[0][0] = 17;
    PTPreprocess(image, 0);
    EXPECT_EQ(image->Rows[0][0], 255);
    EXPECT_EQ(image->Rows[0][1], 0);
    EXPECT_EQ(image->Rows[0][2], 0);
    EXPECT_EQ(image->Rows[0][3], 0);
    EXPECT_EQ(image->Rows[1][0], 255);  // opaque pixels keep their value

    // With the whole image transparent there is no opaque neighbour to take a colour from, so the
    // grey 90 must turn to 0.
    Fill(image, 90, 90, 90, 0);
    PTPreprocess(image, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(image->Rows[4][4 * 4 + k], 0);
    std::free(image);
}

TEST(AmtcFrontTest, PartitionModValsFitsASquareOfWeights)
{
    // Indices 0, 3, 3, 0 are the weights 0, 8, 8, 0.
    int grid[8 * 2] = {};
    // The grid has a row stride of 8, so entries 0, 1, 8 and 9 form the 2 x 2 square at the
    // origin.
    grid[0] = 0;
    grid[1] = 3;
    grid[8] = 3;
    grid[9] = 0;
    struct Case {
        int p, q, error;
        int out[4];
    };
    // Each weight takes the nearer of p and q, and the squared distances are summed, then doubled
    // if p and q differ. For 3 and 3 that is 9 + 25 + 25 + 9 = 68; for 0 and 5 it is (0 + 9 + 9 +
    // 0) * 2 = 36.
    const Case cases[] = {
        {0, 8, 0, {0, 8, 8, 0}},
        {3, 3, 68, {3, 3, 3, 3}},  // equal weights are not doubled
        {0, 5, 36, {0, 5, 5, 0}},
    };
    for (const Case& c : cases) {
        int out[4] = {-1, -1, -1, -1};
        EXPECT_EQ(partitionModVals(grid, 0, 0, c.p, c.q, out), c.error) << c.p << "," << c.q;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]);
    }
    int out[4], first = -1, second = -1;
    // The pair 0 and 8 reproduces the square with error 0, so it must be the one returned.
    computeModVals(grid, 0, 0, out, &first, &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 8);
    EXPECT_EQ(out[1], 8);
}

} // namespace
