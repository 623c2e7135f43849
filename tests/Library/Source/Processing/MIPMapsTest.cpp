// MIP chain generation and level colouring.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Library/Source/Processing/MIPMaps.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/Library/Source/Processing/StandardTextureTestUtil.h"

using namespace qeltexture;
using namespace qeltexture::standardtest;

namespace {

TEST(MIPMapsTest, FullChainLengthsAndSizes)
{
    struct Level {
        uint32_t w, h, d;
    };
    struct Case {
        uint32_t w, h, d;
        unsigned levels;
        std::vector<Level> sizes; // every level when listed, else only the count is checked
        uint32_t count;
    };
    const Case cases[] = {
        {256, 256, 1, 0xFFFFFFFFu, {}, 9},
        {5, 3, 1, 0xFFFFFFFFu, {{5, 3, 1}, {2, 1, 1}, {1, 1, 1}}, 3},
        {64, 64, 16, 0xFFFFFFFFu,
         {{64, 64, 16}, {32, 32, 8}, {16, 16, 4}, {8, 8, 2}, {4, 4, 1}, {2, 2, 1}, {1, 1, 1}}, 7},
        {1, 1, 1, 0xFFFFFFFFu, {{1, 1, 1}}, 1},
        {1, 7, 1, 0xFFFFFFFFu, {{1, 7, 1}, {1, 3, 1}, {1, 1, 1}}, 3},
        // Past the full chain the extra levels are 1 x 1 x 1.
        {256, 256, 1, 12, {}, 12},
        {6, 2, 1, 2, {{6, 2, 1}, {3, 1, 1}}, 2},
    };
    for (const Case& c : cases) {
        CQELTexture texture = makeStandardTexture<unsigned char>(c.w, c.h, c.d);
        ASSERT_TRUE(GenerateMIPMaps(texture, eResizeNearest, c.levels)) << c.w << "x" << c.h << "x" << c.d;
        EXPECT_EQ(c.count, texture.getNumMIPLevels()) << c.w << "x" << c.h << "x" << c.d;
        for (uint32_t k = 0; k < c.sizes.size(); ++k) {
            EXPECT_EQ(c.sizes[k].w, texture.getWidth(k)) << k;
            EXPECT_EQ(c.sizes[k].h, texture.getHeight(k)) << k;
            EXPECT_EQ(c.sizes[k].d, texture.getDepth(k)) << k;
        }
        EXPECT_EQ(texture.getDataSize64(-1, true, true), texture.getTextureDataSize());
    }
}

template <typename T>
class MIPMapsTypedTest : public ::testing::Test {};
typedef ::testing::Types<unsigned char, unsigned short, unsigned int, float> ChannelTypes;
TYPED_TEST_SUITE(MIPMapsTypedTest, ChannelTypes);

// 4 x 4 with the linear filter: level 1 holds the (truncated) means of the 2 x 2 blocks; level 2
// samples position 0 of level 1, so it is level 1's first texel, not its mean; level 3 (past the
// full chain) is resampled from level 2.
TYPED_TEST(MIPMapsTypedTest, LinearChainOfFourByFour)
{
    typedef TypeParam T;
    const bool isFloat = std::is_same<T, float>::value;
    const double scale = isFloat ? 1.0 / 256.0 : 1.0;
    CQELTexture texture = makeStandardTexture<T>(4, 4);
    const double values[16] = {10, 21, 30, 40, 50, 60, 70, 80, 91, 100, 110, 120, 130, 140, 150, 160};
    for (int i = 0; i < 16; ++i) {
        const T v = T(values[i] * scale);
        texelsOf<T>(texture)[i] = Pixel<T>(v, T(0), v, T(values[15 - i] * scale));
    }
    ASSERT_TRUE(GenerateMIPMaps(texture, eResizeLinear, 4));
    ASSERT_EQ(4u, texture.getNumMIPLevels());
    // The top level is copied unchanged.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(T(values[i] * scale), texelsOf<T>(texture, 0)[i].red);
    // Means: (10+21+50+60)/4 = 35.25, (30+40+70+80)/4 = 55, (91+100+130+140)/4 = 115.25, 135.
    const double means[4] = {35.25, 55, 115.25, 135};
    const double alphaMeans[4] = {135, 115.25, 55, 35.25};
    for (int i = 0; i < 4; ++i) {
        const Pixel<T>& texel = texelsOf<T>(texture, 1)[i];
        if (isFloat) {
            EXPECT_NEAR(means[i] * scale, texel.red, 1e-6) << i;
            EXPECT_NEAR(alphaMeans[i] * scale, texel.alpha, 1e-6) << i;
        } else {
            EXPECT_EQ(T(means[i]), texel.red) << i;
            EXPECT_EQ(T(alphaMeans[i]), texel.alpha) << i;
        }
        EXPECT_EQ(T(0), texel.green);
    }
    EXPECT_EQ(texelsOf<T>(texture, 1)[0], texelsOf<T>(texture, 2)[0]);
    EXPECT_EQ(texelsOf<T>(texture, 2)[0], texelsOf<T>(texture, 3)[0]);
}

// The nearest filter takes texel (2x, 2y) of the level above.
TEST(MIPMapsTest, NearestTakesEvenTexels)
{
    CQELTexture texture = makeStandardTexture<unsigned char>(8, 8);
    for (int i = 0; i < 64; ++i)
        texelsOf<unsigned char>(texture)[i] = Pixel<unsigned char>(static_cast<unsigned char>(i), 1, 2, 3);
    ASSERT_TRUE(GenerateMIPMaps(texture, eResizeNearest, 0xFFFFFFFFu));
    ASSERT_EQ(4u, texture.getNumMIPLevels());
    for (uint32_t k = 1; k < 4; ++k) {
        const uint32_t w = texture.getWidth(k), above = texture.getWidth(k - 1);
        for (uint32_t y = 0; y < w; ++y)
            for (uint32_t x = 0; x < w; ++x)
                EXPECT_EQ(texelsOf<unsigned char>(texture, k - 1)[2 * y * above + 2 * x],
                          texelsOf<unsigned char>(texture, k)[y * w + x])
                    << k << " " << x << "," << y;
    }
}

// An odd level: 5 to 2 samples 0.6 and 3.4; a height of 1 samples position 0.
TEST(MIPMapsTest, OddSizesUseTheDownscaleMapping)
{
    CQELTexture texture = makeStandardTexture<float>(5, 3);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) {
            const float v = (10.0f * x + 100.0f * y) / 256.0f;
            texelsOf<float>(texture)[y * 5 + x] = Pixel<float>(v, v, v, 1.0f);
        }
    ASSERT_TRUE(GenerateMIPMaps(texture, eResizeLinear, 0xFFFFFFFFu));
    ASSERT_EQ(3u, texture.getNumMIPLevels());
    EXPECT_NEAR(6.0 / 256.0, texelsOf<float>(texture, 1)[0].red, 1e-6);
    EXPECT_NEAR(34.0 / 256.0, texelsOf<float>(texture, 1)[1].red, 1e-6);
    EXPECT_NEAR(6.0 / 256.0, texelsOf<float>(texture, 2)[0].red, 1e-6);
    EXPECT_EQ(1.0f, texelsOf<float>(texture, 2)[0].alpha);
}

// The cubic filter pre-blurs every level; a constant texture stays constant down the chain, in
// two and three dimensions.
TEST(MIPMapsTest, CubicKeepsAConstant)
{
    for (uint32_t depth : {1u, 4u}) {
        CQELTexture texture = makeStandardTexture<unsigned int>(6, 4, depth);
        const uint32_t count = 6 * 4 * depth;
        for (uint32_t i = 0; i < count; ++i)
            texelsOf<unsigned int>(texture)[i] = Pixel<unsigned int>(77, 1234567, 0, 4294967295u);
        ASSERT_TRUE(GenerateMIPMaps(texture, eResizeCubic, 0xFFFFFFFFu));
        for (uint32_t k = 1; k < texture.getNumMIPLevels(); ++k) {
            const uint64_t n = static_cast<uint64_t>(texture.getWidth(k)) * texture.getHeight(k) * texture.getDepth(k);
            for (uint64_t i = 0; i < n; ++i) {
                const Pixel<unsigned int>& t = texelsOf<unsigned int>(texture, k)[i];
                EXPECT_EQ(77u, t.red) << depth << " " << k;
                EXPECT_EQ(0u, t.blue);
                EXPECT_EQ(4294967295u, t.alpha);
            }
        }
    }
}

// Every member and face gets its own chain; the texture's old lower levels are replaced; the
// border and other metadata stay.
TEST(MIPMapsTest, MembersFacesAndMetadata)
{
    CQELTexture texture = makeStandardTexture<unsigned short>(4, 2, 1, 2, 2, 3);
    texture.setBorder(1, 2, 0);
    for (uint32_t m = 0; m < 2; ++m)
        for (uint32_t f = 0; f < 3; ++f) {
            const unsigned short v = static_cast<unsigned short>(1000 * m + 10 * f + 1);
            for (int i = 0; i < 8; ++i)
                texelsOf<unsigned short>(texture, 0, m, f)[i] = Pixel<unsigned short>(v, v, v, v);
            texelsOf<unsigned short>(texture, 1, m, f)[0] = Pixel<unsigned short>(9, 9, 9, 9);
        }
    ASSERT_TRUE(GenerateMIPMaps(texture, eResizeLinear, 0xFFFFFFFFu));
    ASSERT_EQ(3u, texture.getNumMIPLevels());
    for (uint32_t m = 0; m < 2; ++m)
        for (uint32_t f = 0; f < 3; ++f)
            for (uint32_t k = 0; k < 3; ++k) {
                const unsigned short v = static_cast<unsigned short>(1000 * m + 10 * f + 1);
                const uint32_t n = texture.getWidth(k) * texture.getHeight(k);
                for (uint32_t i = 0; i < n; ++i)
                    EXPECT_EQ(v, texelsOf<unsigned short>(texture, k, m, f)[i].red) << m << f << k << i;
            }
    uint32_t bx = 0, by = 0, bz = 9;
    texture.getBorder(bx, by, bz);
    EXPECT_EQ(1u, bx);
    EXPECT_EQ(2u, by);
    EXPECT_EQ(0u, bz);

    // One level keeps only the top.
    ASSERT_TRUE(GenerateMIPMaps(texture, eResizeCubic, 1));
    EXPECT_EQ(1u, texture.getNumMIPLevels());
    EXPECT_EQ(uint64_t(4 * 2 * 8 * 6), texture.getTextureDataSize());
    EXPECT_EQ(1011, texelsOf<unsigned short>(texture, 0, 1, 1)[7].green);
}

// Refused calls leave the texture as it was.
TEST(MIPMapsTest, RefusedCalls)
{
    struct Case {
        const char* what;
        CQELTexture texture;
        EResizeMode mode;
        unsigned levels;
    };
    Case cases[] = {
        {"levels 0", makeStandardTexture<unsigned char>(4, 4, 1, 3), eResizeLinear, 0},
        {"unknown filter", makeStandardTexture<unsigned char>(4, 4, 1, 3), static_cast<EResizeMode>(7), 0xFFFFFFFFu},
        {"RGB8", CQELTexture(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 4, 4)),
         eResizeLinear, 0xFFFFFFFFu},
        {"QELTC", CQELTexture(CQELTextureHeader(eQELTPF_QELTCI_4bpp_RGBA, 8, 8)), eResizeLinear, 0xFFFFFFFFu},
        // Billions of 1 x 1 levels do not fit 32 bits of data: refused, not wrapped.
        {"huge level count", makeStandardTexture<unsigned char>(2, 2), eResizeNearest, 0xFFFFFFFEu},
        {"level count past 4 GiB", makeStandardTexture<float>(1, 1), eResizeNearest, 0x10000001u},
    };
    for (Case& c : cases) {
        const CQELTexture before(c.texture);
        EXPECT_FALSE(GenerateMIPMaps(c.texture, c.mode, c.levels)) << c.what;
        EXPECT_TRUE(sameTexture(before, c.texture)) << c.what;
    }
}

// The worked example: (30, 60, 90, 200) has grey 60; levels cycle green, blue, cyan, magenta,
// yellow, red, then green again; the top level is left alone.
TEST(MIPMapsTest, ColourCycle)
{
    CQELTexture texture = makeStandardTexture<unsigned char>(128, 1, 1, 8);
    for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t i = 0; i < texture.getWidth(k); ++i)
            texelsOf<unsigned char>(texture, k)[i] = Pixel<unsigned char>(30, 60, 90, 200);
    ASSERT_TRUE(ColourMIPMaps(texture));
    const Pixel<unsigned char> expected[8] = {{30, 60, 90, 200}, {0, 60, 0, 200},  {0, 0, 60, 200},
                                              {0, 60, 60, 200},  {60, 0, 60, 200}, {60, 60, 0, 200},
                                              {60, 0, 0, 200},   {0, 60, 0, 200}};
    for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t i = 0; i < texture.getWidth(k); ++i)
            ASSERT_EQ(expected[k], texelsOf<unsigned char>(texture, k)[i]) << "level " << k << " texel " << i;
}

// The grey per channel type: truncated for integers, exact sum for 32 bits, plain for floats.
TEST(MIPMapsTest, GreyPerChannelType)
{
    // Level 3 keeps green and blue.
    CQELTexture t8 = makeStandardTexture<unsigned char>(8, 1, 1, 4);
    texelsOf<unsigned char>(t8, 3)[0] = Pixel<unsigned char>(1, 1, 2, 9);
    CQELTexture t16 = makeStandardTexture<unsigned short>(8, 1, 1, 4);
    texelsOf<unsigned short>(t16, 3)[0] = Pixel<unsigned short>(65535, 65535, 65534, 9);
    CQELTexture t32 = makeStandardTexture<unsigned int>(8, 1, 1, 4);
    texelsOf<unsigned int>(t32, 3)[0] = Pixel<unsigned int>(4294967295u, 4294967295u, 4294967295u, 9);
    CQELTexture tf = makeStandardTexture<float>(8, 1, 1, 4);
    texelsOf<float>(tf, 3)[0] = Pixel<float>(0.25f, 0.5f, 0.75f, 9.0f);
    ASSERT_TRUE(ColourMIPMaps(t8));
    ASSERT_TRUE(ColourMIPMaps(t16));
    ASSERT_TRUE(ColourMIPMaps(t32));
    ASSERT_TRUE(ColourMIPMaps(tf));
    EXPECT_EQ(Pixel<unsigned char>(0, 1, 1, 9), texelsOf<unsigned char>(t8, 3)[0]);
    EXPECT_EQ(Pixel<unsigned short>(0, 65534, 65534, 9), texelsOf<unsigned short>(t16, 3)[0]);
    EXPECT_EQ(Pixel<unsigned int>(0, 4294967295u, 4294967295u, 9), texelsOf<unsigned int>(t32, 3)[0]);
    EXPECT_EQ(Pixel<float>(0.0f, 0.5f, 0.5f, 9.0f), texelsOf<float>(tf, 3)[0]);
}

TEST(MIPMapsTest, ColourEdgeCases)
{
    // One level: nothing changes, true.
    CQELTexture single = makeStandardTexture<unsigned char>(2, 2);
    texelsOf<unsigned char>(single)[3] = Pixel<unsigned char>(5, 6, 7, 8);
    const CQELTexture before(single);
    EXPECT_TRUE(ColourMIPMaps(single));
    EXPECT_TRUE(sameTexture(before, single));

    // Non-standard layouts are refused untouched; a texture without data reports false.
    CQELTexture rgb(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 4, 4, 1, 3));
    const CQELTexture rgbBefore(rgb);
    EXPECT_FALSE(ColourMIPMaps(rgb));
    EXPECT_TRUE(sameTexture(rgbBefore, rgb));
    CQELTexture empty = makeStandardTexture<unsigned char>(4, 4, 1, 3, 0);
    EXPECT_FALSE(ColourMIPMaps(empty));
    // A level count far beyond the data is not walked level by level.
    CQELTexture hostile = makeStandardTexture<unsigned char>(1, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(0u, hostile.getTextureDataSize());
    EXPECT_FALSE(ColourMIPMaps(hostile));
}

} // namespace
