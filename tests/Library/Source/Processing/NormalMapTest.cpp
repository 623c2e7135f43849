// Normal maps from the red channel of height maps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Source/Processing/NormalMap.h"
#include "Library/Source/Processing/Channels.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/Library/Source/Processing/StandardTextureTestUtil.h"

using namespace qeltexture;
using namespace qeltexture::standardtest;

namespace {

/// @brief A height map of channel type T with the given reds (row by row, slice by slice); the other
/// channels hold values the normal map must ignore.
template <typename T>
CQELTexture heightMap(uint32_t width, uint32_t height, uint32_t depth, const std::vector<T>& reds,
                      uint32_t levels = 1)
{
    CQELTexture texture = makeStandardTexture<T>(width, height, depth, levels);
    Pixel<T>* texels = texelsOf<T>(texture);
    const uint64_t count = allTexelCount<T>(texture);
    for (uint64_t i = 0; i < count; ++i)
        texels[i] = Pixel<T>(i < reds.size() ? reds[i] : T(0), 3, 4, 5);
    return texture;
}

/// @brief Texel i of level 0 of a float texture.
Pixel<float> texelAt(const CQELTexture& texture, uint64_t i, uint32_t level = 0)
{
    return reinterpret_cast<const Pixel<float>*>(texture.getDataPtr(level))[i];
}

/// @brief Expects a float texel within 1e-4 of the expected channels.
void expectNear(const Pixel<float>& expected, const Pixel<float>& actual, const char* what)
{
    for (unsigned c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[c], actual[c], 1e-4f) << what << " channel " << c;
}

/// @brief The worked row 0, full, 0 with scale 1 and order xyz, for one channel type.
template <typename T>
void checkWorkedRow(T full)
{
    CQELTexture texture = heightMap<T>(3, 1, 1, {T(0), full, T(0)});
    ASSERT_TRUE(GenerateNormalMap(texture, 1.0f, "xyz"));
    EXPECT_TRUE(texture.getPixelType() == QELStandard32PixelType);
    EXPECT_EQ(eQELTVarTypeSignedFloat, texture.getChannelType());
    expectNear(Pixel<float>(0.1464f, 0.5f, 0.8536f, 1.0f), texelAt(texture, 0), "texel 0");
    EXPECT_EQ(Pixel<float>(0.5f, 0.5f, 1.0f, 1.0f), texelAt(texture, 1));
    expectNear(Pixel<float>(0.8536f, 0.5f, 0.8536f, 1.0f), texelAt(texture, 2), "texel 2");
}

TEST(NormalMapTest, WorkedRowForEveryChannelType)
{
    checkWorkedRow<unsigned char>(255);
    checkWorkedRow<unsigned short>(65535);
    checkWorkedRow<unsigned int>(4294967295u);
    checkWorkedRow<float>(1.0f);
}

TEST(NormalMapTest, ConstantHeightIsFlat)
{
    CQELTexture texture = heightMap<unsigned char>(4, 3, 1, std::vector<unsigned char>(12, 51), 2);
    ASSERT_TRUE(GenerateNormalMap(texture, 5.0f, "xyzh"));
    EXPECT_EQ(2u, texture.getNumMIPLevels());
    EXPECT_EQ(4u, texture.getWidth());
    EXPECT_EQ(3u, texture.getHeight());
    EXPECT_EQ(Pixel<float>(0.5f, 0.5f, 1.0f, 51.0f / 255.0f), texelAt(texture, 11));
    // Level 1 was made from level 1's own zero heights.
    EXPECT_EQ(Pixel<float>(0.5f, 0.5f, 1.0f, 0.0f), texelAt(texture, 1, 1));
    EXPECT_EQ(5.0f, texture.getBumpMapScale());
    EXPECT_TRUE(texture.getBumpMapOrder() == "xyzh");
}

TEST(NormalMapTest, OrderPlacesComponents)
{
    // A column 0, full, 0 gives dy = -1 at texel 0: y = 0.1464, x = 0.5, z = 0.8536, h = 0.
    const float y = 0.1464f, z = 0.8536f;
    struct Case {
        const char* order;
        Pixel<float> expected;
        const char* stored;
    };
    const Case cases[] = {
        {"xyz", {0.5f, y, z, 1.0f}, "xyz"},
        {"XYZ", {0.5f, y, z, 1.0f}, "xyz"},
        {"zyx", {z, y, 0.5f, 1.0f}, "zyx"},
        {"xy", {0.5f, y, 1.0f, 1.0f}, "xy"},
        {"xyx", {1.0f, y, 0.5f, 1.0f}, "xyx"},
        {"hZq", {0.0f, z, 1.0f, 1.0f}, "hzq"},
        {"xyzhz", {0.5f, y, z, 0.0f}, "xyzh"},
        {"", {1.0f, 1.0f, 1.0f, 1.0f}, ""},
    };
    for (const Case& c : cases) {
        CQELTexture texture = heightMap<unsigned char>(1, 3, 1, {0, 255, 0});
        ASSERT_TRUE(GenerateNormalMap(texture, 1.0f, c.order)) << c.order;
        expectNear(c.expected, texelAt(texture, 0), c.order);
        EXPECT_TRUE(texture.getBumpMapOrder() == c.stored)
            << c.order << " stored " << texture.getBumpMapOrder().c_str();
    }

    // A null order is x, y, z without height.
    const Pixel<unsigned char> source[3] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}};
    Pixel<float> result[3];
    ASSERT_TRUE(CreateNormalMap(const_cast<Pixel<unsigned char>*>(source), result, 1, 3, 1, 1.0f, nullptr));
    expectNear(Pixel<float>(0.5f, y, z, 1.0f), result[0], "null order");
}

TEST(NormalMapTest, SlicesWrapOnTheirOwnAndScaleTurnsNormals)
{
    // Two 1 x 3 slices: heights (0, 1, 0) and (1, 1, 1). Row 0 of each slice wraps to row 2 of the
    // same slice, never to the slice before it.
    CQELTexture texture = heightMap<float>(1, 3, 2, {0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f});
    ASSERT_TRUE(GenerateNormalMap(texture, 1.0f, "xyz"));
    expectNear(Pixel<float>(0.5f, 0.1464f, 0.8536f, 1.0f), texelAt(texture, 0), "slice 0 row 0");
    for (uint64_t i = 3; i < 6; ++i)
        EXPECT_EQ(Pixel<float>(0.5f, 0.5f, 1.0f, 1.0f), texelAt(texture, i)) << "slice 1 texel " << i;

    // A 1 x 3 column (0, 1, 0) with scale -1 mirrors the y component of scale 1.
    CQELTexture column = heightMap<unsigned short>(1, 3, 1, {0, 65535, 0});
    ASSERT_TRUE(GenerateNormalMap(column, -1.0f, "xyz"));
    expectNear(Pixel<float>(0.5f, 0.8536f, 0.8536f, 1.0f), texelAt(column, 0), "negative scale");
}

TEST(NormalMapTest, RefusalsLeaveTheTextureUntouched)
{
    const float zeros[] = {0.0f, -0.0f};
    for (float scale : zeros) {
        CQELTexture texture = heightMap<unsigned char>(2, 2, 1, {1, 2, 3, 4});
        EXPECT_FALSE(GenerateNormalMap(texture, scale, "xyz"));
        EXPECT_EQ(eQELTVarTypeUnsignedByteNorm, texture.getChannelType());
        EXPECT_EQ(2, texture.getDataPtr()[4]);
        EXPECT_FALSE(texture.isBumpMap());
    }
    CQELTexture rgb(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 2, 2));
    EXPECT_FALSE(GenerateNormalMap(rgb, 1.0f, "xyz"));
    EXPECT_FALSE(rgb.isBumpMap());

    // A texture whose header names data that it does not hold is refused.
    CQELTexture huge(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 16384, 16384, 2), nullptr, 0);
    EXPECT_FALSE(GenerateNormalMap(huge, 1.0f, "xyz"));
    EXPECT_EQ(eQELTVarTypeUnsignedByteNorm, huge.getChannelType());

    Pixel<float> image[1];
    EXPECT_FALSE(CreateNormalMap<float>(nullptr, image, 1, 1, 1, 1.0f, "xyz"));
    EXPECT_FALSE(CreateNormalMap<float>(image, nullptr, 1, 1, 1, 1.0f, "xyz"));
    EXPECT_FALSE(CreateNormalMap<float>(image, image, 1, 1, 1, 0.0f, "xyz"));
}

} // namespace
