// Tests of the 1 bit per pixel codec: the set-bit threshold, the row layout (every row starts on
// a byte boundary), the size queries and a round trip.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Library/Source/Codecs/SmallCodecs.h"

using namespace qeltexture;

namespace {

/// @brief An RGBA8 image of the given size filled with one colour.
std::vector<unsigned char> solid(uint32_t w, uint32_t h, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    std::vector<unsigned char> image(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < image.size(); i += 4) {
        image[i] = r;
        image[i + 1] = g;
        image[i + 2] = b;
        image[i + 3] = a;
    }
    return image;
}

} // namespace

TEST(OneBPP, ThresholdIsTheIntegerMeanOfTheColourChannels)
{
    struct Case {
        unsigned char r, g, b, a;
        bool white;
    };
    const Case cases[] = {
        {128, 128, 128, 0, true},    // sum 384: set, alpha ignored
        {128, 128, 127, 255, false}, // sum 383: clear
        {255, 129, 0, 255, true},    // 384 from uneven channels
        {0, 0, 0, 255, false},
        {255, 255, 255, 0, true},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> image = solid(8, 1, c.r, c.g, c.b, c.a);
        unsigned char byte = 0x5A;
        EXPECT_EQ(OneBPPCompress(image.data(), &byte, 8, 1), 1u);
        EXPECT_EQ(byte, c.white ? 0xFF : 0x00) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(OneBPP, BitsRunLeastSignificantFirstAndRowsStartOnByteBoundaries)
{
    // 10 x 2: each row takes two bytes; white at x = 0, 3 and 9 of row 0 and x = 8 of row 1.
    std::vector<unsigned char> image = solid(10, 2, 0, 0, 0, 255);
    for (int index : {0, 3, 9, 10 + 8})
        for (int c = 0; c < 3; ++c)
            image[index * 4 + c] = 255;
    unsigned char packed[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(OneBPPCompress(image.data(), packed, 10, 2), 4u);
    EXPECT_EQ(packed[0], 0x09);
    EXPECT_EQ(packed[1], 0x02);
    EXPECT_EQ(packed[2], 0x00);
    EXPECT_EQ(packed[3], 0x01);

    std::vector<unsigned char> decoded(10 * 2 * 4, 0x77);
    ASSERT_EQ(OneBPPDecompress(packed, decoded.data(), 10, 2), 80u);
    for (size_t i = 0; i < decoded.size(); i += 4) {
        const unsigned char expected = image[i];
        EXPECT_EQ(decoded[i], expected) << "pixel " << i / 4;
        EXPECT_EQ(decoded[i + 1], expected);
        EXPECT_EQ(decoded[i + 2], expected);
        EXPECT_EQ(decoded[i + 3], 255);
    }
}

TEST(OneBPP, ThreeByThreeUsesOneByteARow)
{
    // Row y has white at x = y only (a diagonal); each row is its own byte.
    std::vector<unsigned char> image = solid(3, 3, 0, 0, 0, 255);
    for (int y = 0; y < 3; ++y)
        for (int c = 0; c < 3; ++c)
            image[(y * 3 + y) * 4 + c] = 200;
    unsigned char packed[3] = {};
    ASSERT_EQ(OneBPPCompress(image.data(), packed, 3, 3), 3u);
    EXPECT_EQ(packed[0], 0x01);
    EXPECT_EQ(packed[1], 0x02);
    EXPECT_EQ(packed[2], 0x04);

    // Decoding reads only the low three bits of each row byte.
    const unsigned char stored[3] = {0xF9, 0x0A, 0x04};
    unsigned char decoded[3 * 3 * 4 + 4];
    decoded[36] = decoded[37] = decoded[38] = decoded[39] = 0xCD;
    ASSERT_EQ(OneBPPDecompress(stored, decoded, 3, 3), 36u);
    const bool white[9] = {true, false, false, false, true, false, false, false, true};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(decoded[i * 4], white[i] ? 255 : 0) << "pixel " << i;
    EXPECT_EQ(decoded[36], 0xCD) << "wrote past the level";
}

TEST(OneBPP, NullPointersAndEmptySizesOnlyReportTheSize)
{
    unsigned char buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(OneBPPCompress(nullptr, buffer, 9, 3), 6u);
    EXPECT_EQ(OneBPPCompress(buffer, nullptr, 16, 1), 2u);
    EXPECT_EQ(OneBPPDecompress(nullptr, buffer, 9, 3), 108u);
    EXPECT_EQ(OneBPPDecompress(buffer, nullptr, 1, 1), 4u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(OneBPPCompress(buffer, buffer, 0, 5), 0u);
    EXPECT_EQ(OneBPPDecompress(buffer, buffer, 5, 0), 0u);
    // A level whose RGBA8 size passes 32 bits is refused, not wrapped.
    EXPECT_EQ(OneBPPDecompress(nullptr, buffer, 65536, 65536), 0u);
}

TEST(OneBPP, RoundTripKeepsBlackAndWhite)
{
    const uint32_t w = 13, h = 5;
    std::vector<unsigned char> image = solid(w, h, 0, 0, 0, 255);
    uint32_t state = 12345;
    for (size_t i = 0; i < image.size(); i += 4) {
        state = state * 1103515245u + 12345u;
        const unsigned char v = (state >> 16) & 1 ? 255 : 0;
        image[i] = image[i + 1] = image[i + 2] = v;
    }
    std::vector<unsigned char> packed(2 * h);
    ASSERT_EQ(OneBPPCompress(image.data(), packed.data(), w, h), 2 * h);
    std::vector<unsigned char> decoded(image.size());
    ASSERT_EQ(OneBPPDecompress(packed.data(), decoded.data(), w, h), w * h * 4);
    EXPECT_EQ(decoded, image);
}
