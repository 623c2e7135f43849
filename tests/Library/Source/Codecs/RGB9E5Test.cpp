// Tests of the shared-exponent RGB9E5 codec: worked encodings and decodings, the clamping and
// rounding rules, the word's byte order in a level and the size queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Library/Source/Codecs/SmallCodecs.h"

using namespace qeltexture;

namespace {

/// @brief Packs mantissas and exponent into a word by the format's bit layout.
uint32_t word(uint32_t r, uint32_t g, uint32_t b, uint32_t e)
{
    return r | (g << 9) | (b << 18) | (e << 27);
}

} // namespace

TEST(RGB9E5, WorkedConversions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in[3];
        uint32_t expected;
        float decoded[3];
    };
    const Case cases[] = {
        {{1.0f, 0.5f, 0.0f}, word(256, 128, 0, 16), {1.0f, 0.5f, 0.0f}},
        {{100000.0f, -1.0f, nan}, word(511, 0, 0, 31), {65408.0f, 0.0f, 0.0f}},
        {{0.999f, 0.0f, 0.0f}, word(511, 0, 0, 15), {0.998046875f, 0.0f, 0.0f}},
        // Rounding carries into a tenth bit: the next exponent is used.
        {{0.0f, 0.9995f, 0.0f}, word(0, 256, 0, 16), {0.0f, 1.0f, 0.0f}},
        // All zero: the smallest exponent.
        {{0.0f, 0.0f, 0.0f}, word(0, 0, 0, 0), {0.0f, 0.0f, 0.0f}},
        // Components far below the largest lose their low bits.
        {{3.0f, 0.01f, 1.5f}, word(384, 1, 192, 17), {3.0f, 0.0078125f, 1.5f}},
        {{65408.0f, 65408.0f, 65408.0f}, word(511, 511, 511, 31), {65408.0f, 65408.0f, 65408.0f}},
    };
    for (const Case& c : cases) {
        const uint32_t packed = float3_to_rgb9e5(c.in);
        EXPECT_EQ(packed, c.expected) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        float out[3] = {-7.0f, -7.0f, -7.0f};
        rgb9e5_to_float3(packed, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], c.decoded[i]) << "component " << i;
    }
}

TEST(RGB9E5, LevelsAreLittleEndianWordsOverPackedFloats)
{
    const float pixels[6] = {1.0f, 0.5f, 0.0f, 0.999f, 0.0f, 0.0f};
    unsigned char source[sizeof(pixels)];
    std::memcpy(source, pixels, sizeof(pixels));
    unsigned char packed[8] = {};
    ASSERT_EQ(RGB9E5Compress(source, packed, 2, 1), 8u);
    const uint32_t w0 = word(256, 128, 0, 16);
    const unsigned char expected0[4] = {uint8_t(w0), uint8_t(w0 >> 8), uint8_t(w0 >> 16), uint8_t(w0 >> 24)};
    EXPECT_EQ(0, std::memcmp(packed, expected0, 4));

    unsigned char decoded[24];
    ASSERT_EQ(RGB9E5Decompress(packed, decoded, 2, 1), 24u);
    float out[6];
    std::memcpy(out, decoded, sizeof(out));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_EQ(out[3], 0.998046875f);
}

TEST(RGB9E5, NullPointersAndEmptySizesOnlyReportTheSize)
{
    unsigned char buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(RGB9E5Compress(nullptr, buffer, 3, 2), 24u);
    EXPECT_EQ(RGB9E5Decompress(buffer, nullptr, 3, 2), 72u);
    EXPECT_EQ(RGB9E5Compress(buffer, buffer, 0, 2), 0u);
    EXPECT_EQ(RGB9E5Decompress(buffer, buffer, 2, 0), 0u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(RGB9E5Decompress(nullptr, buffer, 65536, 65536), 0u) << "size past 32 bits must not wrap";
}
