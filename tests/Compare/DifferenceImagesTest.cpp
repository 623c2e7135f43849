// The difference images: colour difference, tolerance map and blend, their output header and the
// single-precision truncations they keep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Compare/DifferenceImages.h"

using namespace qeltexture;

namespace {

/// @brief An RGBA8 texture of the given bytes (levels, members and faces beyond the first zeroed).
CQELTexture rgba8(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes, uint32_t levels = 1,
                  uint32_t members = 1, uint32_t faces = 1)
{
    CQELTexture texture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, height, width, 1, levels, members, faces));
    std::memcpy(texture.getDataPtr(), bytes.data(), bytes.size());
    return texture;
}

/// @brief The bytes of one surface of an RGBA8 texture.
std::vector<int> surface(const CQELTexture& texture, uint32_t level = 0, uint32_t member = 0, uint32_t face = 0)
{
    const uint8_t* data = texture.getDataPtr(level, member, face);
    const uint32_t count = texture.getWidth(level) * texture.getHeight(level) * texture.getDepth(level) * 4;
    return std::vector<int>(data, data + count);
}

/// @brief One-texel inputs whose red channels are a and b, other channels equal.
std::vector<int> colourOf(int a, int b, float multiplier)
{
    return surface(ColourDiff(rgba8(1, 1, {uint8_t(a), 7, 7, 200}), rgba8(1, 1, {uint8_t(b), 7, 7, 200}), multiplier));
}

TEST(DifferenceImagesTest, ColourDiff)
{
    const CQELTexture a = rgba8(2, 1, {255, 10, 0, 255, 0, 0, 0, 255});
    const CQELTexture b = rgba8(2, 1, {0, 0, 0, 255, 0, 20, 0, 255});
    EXPECT_EQ((std::vector<int>{255, 10, 0, 255, 0, 20, 0, 255}), surface(ColourDiff(a, b, 1.0f)));
    EXPECT_EQ((std::vector<int>{255, 100, 0, 255, 0, 200, 0, 255}), surface(ColourDiff(a, b, 10.0f)));
    EXPECT_EQ((std::vector<int>{255, 10, 0, 255, 0, 20, 0, 255}), surface(ColourDiff(a, b, -1.0f)));
    // Multiplier 10: 25 gives 250, 26 saturates.
    EXPECT_EQ(250, colourOf(100, 125, 10.0f)[0]);
    EXPECT_EQ(255, colourOf(100, 126, 10.0f)[0]);
    // Alpha: equal gives 255, opposite 0, half way 128 (rounded).
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), surface(ColourDiff(rgba8(1, 1, {0, 0, 0, 255}), rgba8(1, 1, {0, 0, 0, 0}), 1)));
    EXPECT_EQ(128, surface(ColourDiff(rgba8(1, 1, {0, 0, 0, 255}), rgba8(1, 1, {0, 0, 0, 128}), 1))[3]);
    // A multiplier that is not a number paints nothing.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 255, 0, 0, 0, 255}),
              surface(ColourDiff(a, b, std::numeric_limits<float>::quiet_NaN())));
}

TEST(DifferenceImagesTest, ToleranceDiff)
{
    const std::vector<int> black = {0, 0, 0, 255}, blue = {0, 0, 255, 255}, red = {255, 0, 0, 255};
    struct Case {
        int a, b;
        float tolerance;
        std::vector<int> colour;
    };
    const Case cases[] = {
        {10, 10, 0.2f, black},  {100, 150, 0.2f, blue}, {100, 152, 0.2f, red}, {0, 2, 0.2f, blue},
        {0, 255, 2.0f, blue},   {0, 2, 0.0f, red},      {0, 2, -1.0f, red},    {9, 9, -1.0f, black},
        {0, 2, std::numeric_limits<float>::quiet_NaN(), red},
        // One 8-bit step: the single-precision product falls just below 1, so the texel is black.
        {100, 101, 0.0f, black},
    };
    for (const Case& c : cases) {
        const CQELTexture out =
            ToleranceDiff(rgba8(1, 1, {uint8_t(c.a), 3, 3, 3}), rgba8(1, 1, {uint8_t(c.b), 3, 3, 3}), c.tolerance);
        EXPECT_EQ(c.colour, surface(out)) << c.a << " " << c.b << " " << c.tolerance;
    }
    // Neighbouring values: black for almost every pair, never for two steps.
    int blackPairs = 0;
    for (int v = 0; v < 255; ++v) {
        if (surface(ToleranceDiff(rgba8(1, 1, {uint8_t(v), 0, 0, 0}), rgba8(1, 1, {uint8_t(v + 1), 0, 0, 0}), 0.0f))[0] == 0)
            ++blackPairs;
        if (v < 254) {
            EXPECT_EQ(255, surface(ToleranceDiff(rgba8(1, 1, {uint8_t(v), 0, 0, 0}),
                                                 rgba8(1, 1, {uint8_t(v + 2), 0, 0, 0}), 0.0f))[0]);
        }
    }
    EXPECT_EQ(247, blackPairs);
}

TEST(DifferenceImagesTest, BlendDiff)
{
    const CQELTexture a = rgba8(2, 1, {255, 10, 0, 255, 0, 0, 0, 255});
    const CQELTexture b = rgba8(2, 1, {0, 0, 0, 255, 0, 20, 0, 255});
    struct Case {
        float factor;
        std::vector<int> bytes;
    };
    const Case cases[] = {
        {0.5f, {127, 5, 0, 255, 0, 10, 0, 255}},
        {1.0f, {255, 10, 0, 255, 0, 0, 0, 255}},
        {2.0f, {255, 10, 0, 255, 0, 0, 0, 255}},
        {0.0f, {0, 0, 0, 255, 0, 20, 0, 255}},
        {-1.0f, {0, 0, 0, 255, 0, 20, 0, 255}},
        {std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 255, 0, 20, 0, 255}},
        {0.25f, {63, 2, 0, 255, 0, 15, 0, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, surface(BlendDiff(a, b, c.factor))) << c.factor;

    // Blending a texture with itself: unchanged for 0, 0.25, 0.5 and 1; truncation lowers some
    // bytes by one for 0.1 and 0.3.
    std::vector<uint8_t> ramp(256 * 4);
    for (int v = 0; v < 256; ++v)
        ramp[4 * v] = ramp[4 * v + 1] = ramp[4 * v + 2] = ramp[4 * v + 3] = uint8_t(v);
    const CQELTexture self = rgba8(256, 1, ramp);
    struct Changed {
        float factor;
        int count;
    };
    for (const Changed& c : {Changed{0.0f, 0}, Changed{0.25f, 0}, Changed{0.5f, 0}, Changed{1.0f, 0},
                             Changed{0.1f, 85}, Changed{0.3f, 11}}) {
        const std::vector<int> out = surface(BlendDiff(self, self, c.factor));
        int changed = 0;
        for (int v = 0; v < 256; ++v) {
            EXPECT_LE(v - out[4 * v], 1);
            changed += out[4 * v] != v;
        }
        EXPECT_EQ(c.count, changed) << c.factor;
    }

    // Float inputs outside [0, 1] wrap to their low 8 bits.
    CQELTexture f(CQELTextureHeader(QELStandard32PixelType.PixelTypeID, 1, 1, 1, 1, 1, 1, eQELTCSpacelRGB,
                                    eQELTVarTypeSignedFloat));
    const float values[4] = {2.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 1e30f};
    std::memcpy(f.getDataPtr(), values, sizeof(values));
    EXPECT_EQ((std::vector<int>{254, 129, 0, 0}), surface(BlendDiff(f, f, 0.5f)));
}

TEST(DifferenceImagesTest, OutputHeaderAndRefusals)
{
    // The output takes the second texture's header and metadata, the smaller counts and RGBA8.
    CQELTexture first = rgba8(2, 2, std::vector<uint8_t>((16 + 4) * 2, 9), 2, 1, 2);
    CQELTexture second(CQELTextureHeader(QELStandard16PixelType.PixelTypeID, 2, 2, 1, 1, 3, 1, eQELTCSpacesRGB,
                                         eQELTVarTypeUnsignedShortNorm));
    second.setOrientation(eQELTOrientUp);
    for (auto make : {ColourDiff, ToleranceDiff, BlendDiff}) {
        const CQELTexture out = make(first, second, 0.5f);
        ASSERT_NE(nullptr, out.getDataPtr());
        EXPECT_EQ(QELStandard8PixelType, out.getPixelType());
        EXPECT_EQ(eQELTVarTypeUnsignedByteNorm, out.getChannelType());
        EXPECT_EQ(eQELTCSpacesRGB, out.getColourSpace());
        EXPECT_EQ(1u, out.getNumMIPLevels());
        EXPECT_EQ(1u, out.getNumArrayMembers());
        EXPECT_EQ(1u, out.getNumFaces());
        EXPECT_EQ(eQELTOrientUp, out.getOrientation(eQELTAxisY));
    }

    const CQELTexture small = rgba8(1, 1, {1, 2, 3, 4});
    const CQELTexture rgb(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 1, 1));
    for (auto make : {ColourDiff, ToleranceDiff, BlendDiff}) {
        EXPECT_EQ(0u, make(first, small, 1.0f).getDataSize());
        EXPECT_EQ(0u, make(small, rgb, 1.0f).getDataSize());
        EXPECT_EQ(0u, make(CQELTexture(), CQELTexture(), 1.0f).getDataSize());
    }
}

TEST(DifferenceImagesTest, SurfacesPairByLevelMemberAndFace)
{
    // First: 2 members x 2 levels; second: 1 member x 2 levels. Level 1 of the output pairs the two
    // level-1 surfaces of member 0, not whatever follows level 0 in the first's data.
    CQELTexture first(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2, 1, 2, 2, 1));
    CQELTexture second(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2, 1, 2, 1, 1));
    std::memset(first.getDataPtr(0, 0, 0), 10, 16);
    std::memset(first.getDataPtr(0, 1, 0), 99, 16);
    std::memset(first.getDataPtr(1, 0, 0), 30, 4);
    std::memset(second.getDataPtr(0, 0, 0), 10, 16);
    std::memset(second.getDataPtr(1, 0, 0), 30, 4);
    for (auto make : {ColourDiff, ToleranceDiff}) {
        const CQELTexture out = make(first, second, 1.0f);
        ASSERT_EQ(2u, out.getNumMIPLevels());
        EXPECT_EQ((std::vector<int>{0, 0, 0, 255}), surface(out, 1));
    }
    EXPECT_EQ((std::vector<int>{30, 30, 30, 30}), surface(BlendDiff(first, second, 0.5f), 1));
}

} // namespace
