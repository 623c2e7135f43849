// Whole-texture resize through halving and doubling steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Library/Source/Processing/Resize.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/Library/Source/Processing/StandardTextureTestUtil.h"

using namespace qeltexture;
using namespace qeltexture::standardtest;

namespace {

/// @brief An RGBA8 texture whose texel i has red i, green 2i, blue 255 - i and alpha 100 (mod 256).
CQELTexture numbered(uint32_t width, uint32_t height, uint32_t depth = 1, uint32_t levels = 1)
{
    CQELTexture texture = makeStandardTexture<unsigned char>(width, height, depth, levels);
    const uint64_t count = texture.getDataSize64(-1, true, true) / 4;
    Pixel<unsigned char>* data = texelsOf<unsigned char>(texture);
    for (uint64_t i = 0; i < count; ++i)
        data[i] = Pixel<unsigned char>(static_cast<unsigned char>(i), static_cast<unsigned char>(2 * i),
                                       static_cast<unsigned char>(255 - i), 100);
    return texture;
}

template <typename T>
class ResizeTypedTest : public ::testing::Test {};
typedef ::testing::Types<unsigned char, unsigned short, unsigned int, float> ChannelTypes;
TYPED_TEST_SUITE(ResizeTypedTest, ChannelTypes);

// A row of 4 shrunk to 1 runs 4 to 2 (pair means) and then 2 to 1 (the first mean), not one
// direct step (which would give the first texel).
TYPED_TEST(ResizeTypedTest, LinearRowOfFourToOneTakesTwoSteps)
{
    typedef TypeParam T;
    const bool isFloat = std::is_same<T, float>::value;
    CQELTexture texture = makeStandardTexture<T>(4, 1);
    const T values[4] = {T(isFloat ? 0.125f : 10), T(isFloat ? 0.375f : 30), T(isFloat ? 0.5f : 50),
                         T(isFloat ? 0.75f : 70)};
    for (int i = 0; i < 4; ++i)
        texelsOf<T>(texture)[i] = Pixel<T>(values[i], values[i], values[i], values[i]);
    ASSERT_TRUE(Resize(texture, 1, 1, 1, eResizeLinear));
    ASSERT_EQ(1u, texture.getWidth());
    const T expected = T(isFloat ? 0.25f : 20);
    EXPECT_EQ(Pixel<T>(expected, expected, expected, expected), texelsOf<T>(texture)[0]);
}

// A 3-D texture halved on every axis with the linear filter: each texel is the mean of its
// 2 x 2 x 2 block. With value x + 4y + 16z the mean is 2i + 8j + 32k + 10.5.
TYPED_TEST(ResizeTypedTest, LinearHalvesAVolume)
{
    typedef TypeParam T;
    const bool isFloat = std::is_same<T, float>::value;
    CQELTexture texture = makeStandardTexture<T>(4, 4, 4);
    for (uint32_t z = 0; z < 4; ++z)
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const double v = x + 4.0 * y + 16.0 * z;
                const T t = isFloat ? T(v / 128.0) : T(v);
                texelsOf<T>(texture)[(z * 4 + y) * 4 + x] = Pixel<T>(t, t, t, t);
            }
    ASSERT_TRUE(Resize(texture, 2, 2, 2, eResizeLinear));
    ASSERT_EQ(2u, texture.getDepth());
    for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t j = 0; j < 2; ++j)
            for (uint32_t i = 0; i < 2; ++i) {
                const double mean = 2.0 * i + 8.0 * j + 32.0 * k + 10.5;
                const Pixel<T>& texel = texelsOf<T>(texture)[(k * 2 + j) * 2 + i];
                if (isFloat)
                    EXPECT_NEAR(mean / 128.0, texel.red, 1e-6) << i << j << k;
                else
                    EXPECT_EQ(T(mean), texel.red) << i << j << k;
            }
}

// The result of Resize matches the stated sequence of single StretchImage steps (a different
// sequence, or pre-blurring while an axis still grows, gives other values).
TEST(ResizeTest, StepSequences)
{
    struct Size {
        unsigned w, h, d;
    };
    struct Case {
        EResizeMode mode;
        std::vector<Size> sizes; // source, each step, target
    };
    const Case cases[] = {
        {eResizeCubic, {{256, 64, 1}, {128, 32, 1}, {64, 32, 1}, {32, 32, 1}}},
        {eResizeLinear, {{10, 1, 1}, {5, 1, 1}, {3, 1, 1}}},
        {eResizeCubic, {{3, 2, 1}, {6, 2, 1}, {10, 2, 1}}},
        {eResizeCubic, {{100, 10, 1}, {50, 20, 1}, {25, 40, 1}, {12, 80, 1}, {10, 100, 1}}},
        {eResizeLinear, {{3, 5, 6}, {6, 2, 3}, {7, 2, 2}}},
    };
    for (const Case& c : cases) {
        const Size& first = c.sizes.front();
        const Size& last = c.sizes.back();
        CQELTexture texture = numbered(first.w, first.h, first.d);

        // The expected result, one direct step at a time.
        std::vector<Pixel<unsigned char>> current(texelsOf<unsigned char>(texture),
                                                  texelsOf<unsigned char>(texture) + first.w * first.h * first.d);
        for (size_t s = 1; s < c.sizes.size(); ++s) {
            const Size& from = c.sizes[s - 1];
            const Size& to = c.sizes[s];
            std::vector<Pixel<unsigned char>> next(to.w * to.h * to.d);
            ASSERT_TRUE(StretchImage(current.data(), next.data(), from.w, from.h, from.d, to.w, to.h, to.d, c.mode));
            current.swap(next);
        }

        ASSERT_TRUE(Resize(texture, last.w, last.h, last.d, c.mode)) << first.w << "x" << first.h;
        ASSERT_EQ(last.w, texture.getWidth());
        ASSERT_EQ(last.h, texture.getHeight());
        ASSERT_EQ(last.d, texture.getDepth());
        const Pixel<unsigned char>* result = texelsOf<unsigned char>(texture);
        for (size_t i = 0; i < current.size(); ++i)
            ASSERT_EQ(current[i], result[i]) << first.w << "x" << first.h << " texel " << i;
    }
}

// The stepped stretch on its own: the same size is a copy; the two passes of 4 to 1 differ from
// one direct step.
TEST(ResizeTest, SteppedStretchImageDirectly)
{
    std::vector<Pixel<unsigned char>> source = {Pixel<unsigned char>(1, 1, 1, 1), Pixel<unsigned char>(5, 5, 5, 5),
                                                Pixel<unsigned char>(9, 9, 9, 9), Pixel<unsigned char>(13, 13, 13, 13)};
    std::vector<Pixel<unsigned char>> out(4);
    ASSERT_TRUE(SteppedStretchImage(source.data(), out.data(), 4, 1, 1, 4, 1, 1, eResizeCubic));
    EXPECT_EQ(source, out);
    Pixel<unsigned char> single;
    ASSERT_TRUE(SteppedStretchImage(source.data(), &single, 4, 1, 1, 1, 1, 1, eResizeLinear));
    EXPECT_EQ(Pixel<unsigned char>(3, 3, 3, 3), single);

    // Refused: null pointers, zero sizes (a zero source would never reach a larger target), an
    // unknown filter; nothing is written.
    const Pixel<unsigned char> marker(7, 7, 7, 7);
    std::vector<Pixel<unsigned char>> untouched(4, marker);
    EXPECT_FALSE(SteppedStretchImage<unsigned char>(nullptr, untouched.data(), 4, 1, 1, 2, 1, 1, eResizeLinear));
    EXPECT_FALSE(SteppedStretchImage<unsigned char>(source.data(), nullptr, 4, 1, 1, 2, 1, 1, eResizeLinear));
    EXPECT_FALSE(SteppedStretchImage(source.data(), untouched.data(), 0, 1, 1, 4, 1, 1, eResizeLinear));
    EXPECT_FALSE(SteppedStretchImage(source.data(), untouched.data(), 4, 1, 1, 2, 0, 1, eResizeLinear));
    EXPECT_FALSE(SteppedStretchImage(source.data(), untouched.data(), 4, 1, 1, 2, 1, 1, static_cast<EResizeMode>(3)));
    for (const Pixel<unsigned char>& texel : untouched)
        EXPECT_EQ(marker, texel);
}

// A row turned into a column: the larger extent on each axis would be 65536 x 65536 texels (2^32,
// which wraps in 32 bits), yet every step holds only 65536 texels.
TEST(ResizeTest, RowToColumnNeedsOnlyTheLargestStep)
{
    CQELTexture texture = makeStandardTexture<unsigned char>(65536, 1);
    Pixel<unsigned char>* data = texelsOf<unsigned char>(texture);
    for (uint32_t x = 0; x < 65536; ++x)
        data[x] = Pixel<unsigned char>(static_cast<unsigned char>(x), 1, 2, 3);
    ASSERT_TRUE(Resize(texture, 1, 65536, 1, eResizeNearest));
    ASSERT_EQ(1u, texture.getWidth());
    ASSERT_EQ(65536u, texture.getHeight());
    // Halving x with the nearest filter keeps column 0 at every step.
    data = texelsOf<unsigned char>(texture);
    for (uint32_t y = 0; y < 65536; ++y)
        ASSERT_EQ(Pixel<unsigned char>(0, 1, 2, 3), data[y]) << y;
}

TEST(ResizeTest, SizeMIPLevelsAndBorder)
{
    // The current size: true, untouched, every MIP level kept.
    CQELTexture texture = numbered(16, 8, 1, 5);
    const CQELTexture before(texture);
    EXPECT_TRUE(Resize(texture, 16, 8, 1, eResizeCubic));
    EXPECT_TRUE(sameTexture(before, texture));
    EXPECT_EQ(5u, texture.getNumMIPLevels());
    // Any other size leaves one level.
    EXPECT_TRUE(Resize(texture, 7, 8, 1, eResizeLinear));
    EXPECT_EQ(1u, texture.getNumMIPLevels());
    EXPECT_EQ(7u, texture.getWidth());

    struct Case {
        bool hasBorder;
        uint32_t bx, by, bz;
        uint32_t w, h;
        uint32_t ex, ey, ez;
    };
    const Case cases[] = {
        {true, 4, 4, 0, 32, 16, 2, 1, 0},
        {true, 3, 3, 0, 32, 32, 1, 1, 0},
        {false, 0, 0, 0, 20, 70, 0, 0, 0}, // gains a border block of zeros
    };
    for (const Case& c : cases) {
        CQELTexture bordered = numbered(64, 64);
        if (c.hasBorder)
            bordered.setBorder(c.bx, c.by, c.bz);
        bordered.setOrientation(static_cast<EQELTOrientation>(eQELTOrientUp));
        ASSERT_TRUE(Resize(bordered, c.w, c.h, 1, eResizeNearest));
        ASSERT_TRUE(bordered.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataBorderData));
        uint32_t x = 9, y = 9, z = 9;
        bordered.getBorder(x, y, z);
        EXPECT_EQ(c.ex, x);
        EXPECT_EQ(c.ey, y);
        EXPECT_EQ(c.ez, z);
        // Other metadata and the pixel description stay.
        EXPECT_EQ(eQELTOrientUp, bordered.getOrientation(eQELTAxisY));
        EXPECT_EQ(QELStandard8PixelType.PixelTypeID, bordered.getPixelType().PixelTypeID);
        EXPECT_EQ(eQELTVarTypeUnsignedByteNorm, bordered.getChannelType());
        EXPECT_EQ(static_cast<uint64_t>(c.w) * c.h * 4, bordered.getTextureDataSize());
    }
}

// Every array member and face is resampled into its own place.
TEST(ResizeTest, EveryMemberAndFace)
{
    CQELTexture texture = makeStandardTexture<unsigned short>(6, 6, 1, 1, 3, 6);
    for (uint32_t member = 0; member < 3; ++member)
        for (uint32_t face = 0; face < 6; ++face) {
            const unsigned short v = static_cast<unsigned short>(1000 * member + 100 * face + 7);
            for (uint32_t i = 0; i < 36; ++i)
                texelsOf<unsigned short>(texture, 0, member, face)[i] = Pixel<unsigned short>(v, v, v, v);
        }
    ASSERT_TRUE(Resize(texture, 3, 9, 1, eResizeCubic));
    for (uint32_t member = 0; member < 3; ++member)
        for (uint32_t face = 0; face < 6; ++face) {
            const unsigned short v = static_cast<unsigned short>(1000 * member + 100 * face + 7);
            for (uint32_t i = 0; i < 27; ++i)
                ASSERT_EQ(v, texelsOf<unsigned short>(texture, 0, member, face)[i].red) << member << " " << face;
        }
}

// Refused requests leave the texture exactly as it was.
TEST(ResizeTest, RefusedRequests)
{
    struct Case {
        const char* what;
        CQELTexture texture;
        unsigned w, h, d;
        EResizeMode mode;
    };
    Case cases[] = {
        {"width 0", numbered(4, 4), 0, 4, 1, eResizeLinear},
        {"depth 0", numbered(4, 4), 4, 4, 0, eResizeLinear},
        {"unknown filter", numbered(4, 4), 2, 2, 1, static_cast<EResizeMode>(3)},
        {"RGB8", CQELTexture(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 4, 4)), 2, 2, 1,
         eResizeLinear},
        {"ETC1", CQELTexture(CQELTextureHeader(eQELTPF_ETC1, 4, 4)), 2, 2, 1, eResizeLinear},
        {"signed 8-bit", CQELTexture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 4, 4, 1, 1, 1, 1,
                                                       eQELTCSpacelRGB, eQELTVarTypeSignedByteNorm)),
         2, 2, 1, eResizeLinear},
        // 2^32 x 2^32 texels wrap in 32 bits; refused before anything is allocated.
        {"overflowing size", numbered(4, 4), 0xFFFFFFFFu, 0xFFFFFFFFu, 1, eResizeNearest},
        {"size past 4 GiB", numbered(4, 4), 65536, 16385, 1, eResizeNearest},
    };
    for (Case& c : cases) {
        const CQELTexture before(c.texture);
        EXPECT_FALSE(Resize(c.texture, c.w, c.h, c.d, c.mode)) << c.what;
        const QELTextureHeaderV3 was = before.getFileHeader(), is = c.texture.getFileHeader();
        EXPECT_EQ(0, std::memcmp(&was, &is, sizeof(QELTextureHeaderV3))) << c.what;
        EXPECT_EQ(before.getTextureDataSize(), c.texture.getTextureDataSize()) << c.what;
        if (before.getTextureDataSize() != 0) {
            EXPECT_EQ(0, std::memcmp(before.getDataPtr(), c.texture.getDataPtr(),
                                     static_cast<size_t>(before.getTextureDataSize())))
                << c.what;
        }
        EXPECT_FALSE(c.texture.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataBorderData)) << c.what;
    }
}

} // namespace
