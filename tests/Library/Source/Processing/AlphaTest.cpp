// Pre-multiplying colour by alpha and bleeding colour into transparent texels.
#include <gtest/gtest.h>

#include <vector>

#include "Library/Source/Processing/Alpha.h"
#include "Library/Source/Processing/Channels.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/Library/Source/Processing/StandardTextureTestUtil.h"

using namespace qeltexture;
using namespace qeltexture::standardtest;

namespace {

/// @brief Texel i of level 0 of member 0, face 0.
template <typename T>
Pixel<T>& texelAt(CQELTexture& texture, uint64_t i, uint32_t level = 0)
{
    // The pointer addresses raw bytes, so T must match the texture's channel type. The index
    // counts texels, x first, then y, then z, and is not range-checked.
    return reinterpret_cast<Pixel<T>*>(texture.getDataPtr(level))[i];
}

TEST(AlphaTest, PreMultiplyScalesColourByAlpha)
{
    // The last argument gives two levels, so the loop over levels is covered too. With alpha 128
    // the red result is 200 x 128 / 255 = 100.39, truncated to 100; alpha itself stays as it was.
    CQELTexture t8 = makeFilledTexture<unsigned char>(2, 1, 1, Pixel<unsigned char>(200, 100, 50, 128), 2);
    ASSERT_TRUE(PreMultiplyAlpha(t8));
    EXPECT_EQ(Pixel<unsigned char>(100, 50, 25, 128), texelAt<unsigned char>(t8, 0));
    EXPECT_EQ(Pixel<unsigned char>(100, 50, 25, 128), texelAt<unsigned char>(t8, 0, 1)); // every level
    EXPECT_TRUE(t8.isPreMultiplied());

    // Every 8-bit colour and alpha pair gives floor(c x a / 255).
    CQELTexture all = makeFilledTexture<unsigned char>(256, 256, 1, Pixel<unsigned char>());
    // Alpha selects the row and colour the column, which puts all 65536 pairs into one texture and
    // needs a single call.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            texelAt<unsigned char>(all, a * 256 + c) = Pixel<unsigned char>(c, c, 255, a);
    ASSERT_TRUE(PreMultiplyAlpha(all));
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const Pixel<unsigned char>& texel = texelAt<unsigned char>(all, a * 256 + c);
            ASSERT_EQ(c * a / 255, texel.red) << c << " " << a;
            // Blue starts at 255, so the product must be exactly alpha. A factor that came out
            // slightly low before truncation would show here as alpha - 1.
            ASSERT_EQ(a, texel.blue) << a;
            ASSERT_EQ(a, texel.alpha);
        }

    CQELTexture t16 = makeFilledTexture<unsigned short>(1, 1, 1, Pixel<unsigned short>(60000, 1000, 3, 65535));
    ASSERT_TRUE(PreMultiplyAlpha(t16));
    EXPECT_EQ(Pixel<unsigned short>(60000, 1000, 3, 65535), texelAt<unsigned short>(t16, 0));
    CQELTexture half16 = makeFilledTexture<unsigned short>(1, 1, 1, Pixel<unsigned short>(60000, 1000, 65535, 32768));
    ASSERT_TRUE(PreMultiplyAlpha(half16));
    // 60000 x 32768 / 65535 is about 30000.46 and truncates to 30000, while full-scale blue gives
    // exactly the alpha value.
    EXPECT_EQ(Pixel<unsigned short>(30000, 500, 32768, 32768), texelAt<unsigned short>(half16, 0));

    // 32-bit: full alpha gives a factor of 1 within float precision and a product that saturates.
    CQELTexture t32 =
        makeFilledTexture<unsigned int>(1, 1, 1, Pixel<unsigned int>(4294967295u, 1u << 20, 0, 4294967295u));
    ASSERT_TRUE(PreMultiplyAlpha(t32));
    EXPECT_EQ(Pixel<unsigned int>(4294967295u, 1u << 20, 0, 4294967295u), texelAt<unsigned int>(t32, 0));
    CQELTexture half32 = makeFilledTexture<unsigned int>(1, 1, 1, Pixel<unsigned int>(1u << 30, 6, 0, 1u << 31));
    ASSERT_TRUE(PreMultiplyAlpha(half32));
    // 2^31 / (2^32 - 1) is just above one half, so truncation still gives exactly half of each
    // colour: 2^29 and 3.
    EXPECT_EQ(Pixel<unsigned int>(1u << 29, 3, 0, 1u << 31), texelAt<unsigned int>(half32, 0));

    CQELTexture tf = makeFilledTexture<float>(1, 1, 1, Pixel<float>(0.5f, 1.0f, 2.0f, 0.25f));
    ASSERT_TRUE(PreMultiplyAlpha(tf));
    // Float alpha is the factor itself, with no division by a maximum, and blue 2.0 is not clamped
    // to 1 first: 2.0 x 0.25 = 0.5. All values are exact in binary, so plain equality works.
    EXPECT_EQ(Pixel<float>(0.125f, 0.25f, 0.5f, 0.25f), texelAt<float>(tf, 0));
}

TEST(AlphaTest, PreMultiplyRefusals)
{
    CQELTexture texture = makeFilledTexture<unsigned char>(2, 2, 1, Pixel<unsigned char>(200, 100, 50, 128));
    ASSERT_TRUE(PreMultiplyAlpha(texture));
    EXPECT_FALSE(PreMultiplyAlpha(texture));
    // The refused second call must leave the once-scaled colour alone; scaling again would take
    // red from 100 down to 50.
    EXPECT_EQ(Pixel<unsigned char>(100, 50, 25, 128), texelAt<unsigned char>(texture, 3));

    // This format has no alpha channel, so the call must fail and leave both the data and the flag
    // unchanged.
    CQELTexture rgb(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 1, 1));
    rgb.getDataPtr()[0] = 200;
    EXPECT_FALSE(PreMultiplyAlpha(rgb));
    EXPECT_EQ(200, rgb.getDataPtr()[0]);
    EXPECT_FALSE(rgb.isPreMultiplied());

    // Without array members nothing is processed, yet the flag is set.
    CQELTexture empty = makeFilledTexture<unsigned char>(2, 2, 1, Pixel<unsigned char>(), 1, 0);
    EXPECT_FALSE(PreMultiplyAlpha(empty));
    EXPECT_TRUE(empty.isPreMultiplied());
}

/// @brief A lone opaque red texel in a transparent image bleeds red within 8 texels, black beyond.
template <typename T>
void checkBleedFromOneTexel(T full, T transparentAlpha)
{
    // The source sits at x 10 and z 9, so a reach of 8 covers x 2 to 18 and z 1 to 17. That leaves
    // untouched margins on both sides of each axis; the height of 3 lies wholly within reach.
    const uint32_t W = 21, H = 3, D = 19;
    CQELTexture texture = makeFilledTexture<T>(W, H, D, Pixel<T>(5, 6, 7, transparentAlpha));
    const uint32_t sx = 10, sy = 1, sz = 9;
    const uint64_t source = (sz * H + sy) * W + sx;
    texelAt<T>(texture, source) = Pixel<T>(full, 0, 0, full);
    ASSERT_TRUE(Bleed(texture));
    for (uint32_t z = 0; z < D; ++z)
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const uint64_t i = (z * H + y) * W + x;
                // The reach is a box, not a sphere, so its corners count as near. Adding 8 to the
                // smaller side avoids subtracting unsigned values, which would wrap below zero. No
                // y test is needed, since no row is more than one away.
                const bool near = x + 8 >= sx && x <= sx + 8 && z + 8 >= sz && z <= sz + 8;
                const Pixel<T> expected = i == source ? Pixel<T>(full, 0, 0, full)
                                          : near      ? Pixel<T>(full, 0, 0, transparentAlpha)
                                                      : Pixel<T>(0, 0, 0, transparentAlpha);
                ASSERT_EQ(expected, texelAt<T>(texture, i)) << x << " " << y << " " << z;
            }
}

TEST(AlphaTest, BleedSpreadsColourWithinEightTexels)
{
    // Alpha 7 is the highest integer value that still counts as transparent; for floats, 0.03 lies
    // just below 8/255, about 0.0314.
    checkBleedFromOneTexel<unsigned char>(255, 7);
    checkBleedFromOneTexel<unsigned short>(65535, 7);
    checkBleedFromOneTexel<unsigned int>(4294967295u, 0);
    checkBleedFromOneTexel<float>(1.0f, 0.03f);
}

TEST(AlphaTest, BleedThresholdsAndMeans)
{
    struct Case {
        const char* what;
        Pixel<unsigned char> a, b, c;
        Pixel<unsigned char> expectedC;
    };
    // Three texels in a row; the last is transparent (alpha 0) and takes the mean of the sources.
    const Case cases[] = {
        {"mean truncated", {10, 20, 30, 255}, {11, 21, 31, 8}, {99, 99, 99, 0}, {10, 20, 30, 0}},
        {"alpha 7 is no source", {10, 20, 30, 255}, {200, 200, 200, 7}, {99, 99, 99, 0}, {10, 20, 30, 0}},
        {"no source at all", {10, 20, 30, 7}, {200, 200, 200, 0}, {99, 99, 99, 0}, {0, 0, 0, 0}},
    };
    // In the first case alpha 8 just qualifies as a source, and the red mean (10 + 11) / 2 = 10.5
    // truncates to 10. Finding no source is still a success: the texel turns black and keeps its
    // alpha.
    for (const Case& c : cases) {
        CQELTexture texture = makeFilledTexture<unsigned char>(3, 1, 1, Pixel<unsigned char>());
        texelAt<unsigned char>(texture, 0) = c.a;
        texelAt<unsigned char>(texture, 1) = c.b;
        texelAt<unsigned char>(texture, 2) = c.c;
        ASSERT_TRUE(Bleed(texture));
        EXPECT_EQ(c.expectedC, texelAt<unsigned char>(texture, 2)) << c.what;
    }

    // A texel already bled never feeds a later one: both transparent texels see only the source.
    CQELTexture chain = makeFilledTexture<unsigned char>(3, 1, 1, Pixel<unsigned char>(0, 0, 0, 0));
    texelAt<unsigned char>(chain, 1) = Pixel<unsigned char>(90, 60, 30, 8);
    ASSERT_TRUE(Bleed(chain));
    EXPECT_EQ(Pixel<unsigned char>(90, 60, 30, 0), texelAt<unsigned char>(chain, 0));
    EXPECT_EQ(Pixel<unsigned char>(90, 60, 30, 0), texelAt<unsigned char>(chain, 2));

    // The raw threshold holds for 16-bit channels: alpha 100 is a source, 7 is bled.
    CQELTexture t16 = makeFilledTexture<unsigned short>(2, 1, 1, Pixel<unsigned short>(1000, 2000, 3000, 100));
    texelAt<unsigned short>(t16, 1) = Pixel<unsigned short>(1, 1, 1, 7);
    // A threshold scaled to 16 bits would be 65535 x 8 / 255 = 2056 and would make alpha 100
    // transparent, so this pair tells the two rules apart.
    ASSERT_TRUE(Bleed(t16));
    EXPECT_EQ(Pixel<unsigned short>(1000, 2000, 3000, 100), texelAt<unsigned short>(t16, 0));
    EXPECT_EQ(Pixel<unsigned short>(1000, 2000, 3000, 7), texelAt<unsigned short>(t16, 1));

    // Float channels: 8/255 is the threshold, and means are not truncated.
    CQELTexture tf = makeFilledTexture<float>(3, 1, 1, Pixel<float>(0.25f, 0.5f, 1.0f, 8.0f / 255.0f));
    texelAt<float>(tf, 1) = Pixel<float>(0.5f, 0.0f, 0.0f, 1.0f);
    texelAt<float>(tf, 2) = Pixel<float>(0.9f, 0.9f, 0.9f, 0.03f);
    ASSERT_TRUE(Bleed(tf));
    // Sources count equally whatever their alpha: (0.25 + 0.5) / 2 = 0.375, although one has alpha
    // 8/255 and the other 1.
    EXPECT_EQ(Pixel<float>(0.375f, 0.25f, 0.5f, 0.03f), texelAt<float>(tf, 2));

    // 32-bit means of full-scale sources saturate at the maximum.
    CQELTexture t32 = makeFilledTexture<unsigned int>(2, 1, 1, Pixel<unsigned int>(4294967295u, 4294967295u, 0, 255));
    texelAt<unsigned int>(t32, 1).alpha = 0;
    ASSERT_TRUE(Bleed(t32));
    // 4294967295 rounds up to 2^32 in single precision, which no longer fits the channel, so a
    // mean computed that way has to be clamped before conversion.
    EXPECT_EQ(Pixel<unsigned int>(4294967295u, 4294967295u, 0, 0), texelAt<unsigned int>(t32, 1));
}

TEST(AlphaTest, BleedRefusals)
{
    CQELTexture rgb(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 1, 1));
    rgb.getDataPtr()[0] = 200;
    EXPECT_FALSE(Bleed(rgb));
    EXPECT_EQ(200, rgb.getDataPtr()[0]);
    CQELTexture empty = makeFilledTexture<unsigned char>(2, 2, 1, Pixel<unsigned char>(), 1, 1, 0);
    EXPECT_FALSE(Bleed(empty));
    EXPECT_FALSE(Bleed<float>(nullptr, 1, 1, 1));
    Pixel<float> texel;
    // A zero dimension with a valid pointer is a success with nothing to do, whereas a null
    // pointer fails even for a one-texel size.
    EXPECT_TRUE(Bleed<float>(&texel, 0, 1, 1));
    // Sizes whose texel count overflows 64 bits, or whose data exceeds 32 bits, are refused before
    // anything is read or allocated.
    struct Case {
        unsigned width, height, depth;
    };
    // The first size overflows the 64-bit texel count. The second has 2^48 texels, though its
    // width x height alone would already wrap to 0 in 32 bits. The third has 2^28 texels of 16
    // bytes, exactly 2^32 bytes and so one past the 32-bit limit.
    const Case hostile[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0x10000u, 0x10000u, 0x10000u}, {0x10000u, 0x1000u, 1}};
    // The pointer refers to a single small texel, so the size check has to come before any access
    // through it.
    for (const Case& c : hostile)
        EXPECT_FALSE(Bleed<unsigned int>(reinterpret_cast<Pixel<unsigned int>*>(&texel), c.width, c.height, c.depth))
            << c.width << " " << c.height << " " << c.depth;
}

} // namespace
