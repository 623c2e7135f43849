// Standard layouts, canvas resizing and flipping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Texture/Texture.h"

using namespace qeltexture;

namespace {

/// @brief An RGBA8 texture whose texel i holds the bytes (i+1, 0, 0, 100+i).
CQELTexture numberedTexture(uint32_t width, uint32_t height, uint32_t depth = 1, uint32_t levels = 1)
{
    // The header takes height before width, the reverse of this helper's own parameters.
    CQELTexture texture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, height, width, depth, levels));
    uint8_t* data = texture.getDataPtr();
    // The size spans the MIP chain, so numbering runs on from level 0 into level 1: a 2 x 2
    // texture with two levels has reds 1 to 4, then 5.
    const uint32_t total = texture.getDataSize() / 4;
    for (uint32_t i = 0; i < total; ++i) {
        // Starting at 1 keeps red 0 free to mean a cleared texel; this holds for up to 255 texels,
        // after which the byte wraps.
        data[4 * i] = static_cast<uint8_t>(i + 1);
        data[4 * i + 1] = 0;
        data[4 * i + 2] = 0;
        data[4 * i + 3] = static_cast<uint8_t>(100 + i);
    }
    return texture;
}

/// @brief The red bytes of level 0 (0 for a texel of zeros, which must then have alpha 0 too).
std::vector<int> reds(const CQELTexture& texture)
{
    std::vector<int> out;
    const uint8_t* data = texture.getDataPtr();
    // Depth slices are included, one after another, so a volume comes back as a single flat list.
    const uint32_t count = texture.getWidth() * texture.getHeight() * texture.getDepth();
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(data[4 * i]);
        if (data[4 * i] == 0) {
            EXPECT_EQ(0, data[4 * i + 3]) << "texel " << i;
        }
    }
    return out;
}

TEST(CanvasTest, StandardLayouts)
{
    struct Case {
        PixelType type;
        EQELTVariableType channelType;
        bool standard;
    };
    // The 32-bit layout is standard with two channel types, unsigned normalised and float. The
    // 8-bit and 16-bit layouts need the unsigned type of their own width, and a changed channel
    // order or a missing alpha also disqualifies a type.
    const Case cases[] = {
        {QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm, true},
        {QELStandard16PixelType, eQELTVarTypeUnsignedShortNorm, true},
        {QELStandard32PixelType, eQELTVarTypeUnsignedIntegerNorm, true},
        {QELStandard32PixelType, eQELTVarTypeSignedFloat, true},
        {QELStandard32PixelType, eQELTVarTypeSignedIntegerNorm, false},
        {QELStandard8PixelType, eQELTVarTypeSignedByteNorm, false},
        {QELStandard16PixelType, eQELTVarTypeUnsignedByteNorm, false},
        {PixelType('r', 'g', 'b', 0, 8, 8, 8, 0), eQELTVarTypeUnsignedByteNorm, false},
        {PixelType('b', 'g', 'r', 'a', 8, 8, 8, 8), eQELTVarTypeUnsignedByteNorm, false},
        {PixelType(eQELTPF_ETC1), eQELTVarTypeUnsignedByteNorm, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.standard, isStandardPixelType(c.type, c.channelType)) << std::hex << c.type.PixelTypeID;
    // The identifier packs the channel letters into the low four bytes, first channel lowest (0x72
    // is 'r'), and the bit widths into the high four.
    EXPECT_EQ(0x0808080861626772ull, QELStandard8PixelType.PixelTypeID);
}

TEST(CanvasTest, ResizeCanvasPlacesTheImageAtTheOffset)
{
    struct Case {
        uint32_t width, height;
        int32_t x, y;
        std::vector<int> reds;
    };
    // Source 2 x 2: reds 1 2 / 3 4.
    const Case cases[] = {
        {4, 4, 0, 0, {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, 2, 1, 0, {0, 1, 0, 3}},
        {2, 2, -1, 0, {2, 0, 4, 0}},
        {2, 2, 0, 1, {0, 0, 1, 2}},
        {3, 1, 1, -1, {0, 3, 4}},
        {2, 2, 2, 0, {0, 0, 0, 0}},
        {2, 2, -2, 0, {0, 0, 0, 0}},
        {2, 2, 0, -5, {0, 0, 0, 0}},
        {1, 1, 0, 0, {1}},
    };
    // Offsets move the source within the new canvas, and whatever falls outside is cut. For the 3
    // x 1 canvas at (1, -1), source row 1 lands on row 0 and its reds 3 4 on columns 1 and 2,
    // giving 0 3 4.
    for (const Case& c : cases) {
        CQELTexture texture = numberedTexture(2, 2);
        ASSERT_TRUE(ResizeCanvas(texture, c.width, c.height, 1, c.x, c.y, 0));
        EXPECT_EQ(c.width, texture.getWidth());
        EXPECT_EQ(c.height, texture.getHeight());
        EXPECT_EQ(c.reds, reds(texture)) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

TEST(CanvasTest, ResizeCanvasDepthAndMembersAndMipLevels)
{
    // Level 0 holds reds 1 2 in slice 0 and 3 4 in slice 1.
    CQELTexture texture = numberedTexture(2, 1, 2, 2);  // 2 slices, 2 levels
    // A depth offset of 1 in a canvas of 3 slices leaves slice 0 empty and puts the source in
    // slices 1 and 2. A real resize keeps just the top level.
    ASSERT_TRUE(ResizeCanvas(texture, 2, 1, 3, 0, 0, 1));
    EXPECT_EQ(1u, texture.getNumMIPLevels());
    EXPECT_EQ((std::vector<int>{0, 0, 1, 2, 3, 4}), reds(texture));

    // Same size, no offset: untouched, all levels kept.
    CQELTexture same = numberedTexture(4, 4, 1, 3);
    const std::vector<int> before = reds(same);
    ASSERT_TRUE(ResizeCanvas(same, 4, 4, 1, 0, 0, 0));
    EXPECT_EQ(3u, same.getNumMIPLevels());
    EXPECT_EQ(before, reds(same));
}

TEST(CanvasTest, ResizeCanvasScalesTheBorder)
{
    // The border grows with the canvas: 2 texels of 4 become 4 of 8 in x and y.
    CQELTexture texture = numberedTexture(4, 4);
    texture.setBorder(2, 2, 0);
    ASSERT_TRUE(ResizeCanvas(texture, 8, 8, 1, 0, 0, 0));
    // Nonzero start values prove that getBorder writes all three results.
    uint32_t x = 9, y = 9, z = 9;
    texture.getBorder(x, y, z);
    EXPECT_EQ(4u, x);
    EXPECT_EQ(4u, y);
    EXPECT_EQ(0u, z);

    CQELTexture plain = numberedTexture(2, 2);
    ASSERT_TRUE(ResizeCanvas(plain, 3, 3, 1, 0, 0, 0));
    // Resizing adds a border entry even to a texture that had none set, and its sizes are zero.
    EXPECT_TRUE(plain.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataBorderData));
    plain.getBorder(x, y, z);
    EXPECT_EQ(0u, x + y + z);
}

TEST(CanvasTest, ResizeCanvasRefusals)
{
    struct Case {
        uint32_t width, height, depth;
    };
    // Zero sizes, and canvases whose data size does not fit 32 bits (65536 x 65536 x 4 bytes).
    const Case cases[] = {{0, 2, 1}, {2, 0, 1}, {2, 2, 0}, {65536, 65536, 1}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                          {65536, 1, 65536}};
    // A product taken in 32 bits would wrap to 0 for 65536 x 65536, and the largest case overflows
    // even 64 bits, so the size check has to survive both. A refusal must leave size and texels as
    // they were.
    for (const Case& c : cases) {
        CQELTexture texture = numberedTexture(2, 2);
        EXPECT_FALSE(ResizeCanvas(texture, c.width, c.height, c.depth, 0, 0, 0));
        EXPECT_EQ(2u, texture.getWidth());
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), reds(texture));
    }
    // Both operations work on standard layouts and refuse three-channel RGB8.
    CQELTexture rgb(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 2, 2));
    EXPECT_FALSE(ResizeCanvas(rgb, 4, 4, 1, 0, 0, 0));
    EXPECT_FALSE(Flip(rgb, eQELTAxisX));
}

TEST(CanvasTest, FlipAlongEachAxis)
{
    struct Case {
        uint32_t width, height, depth;
        EQELTAxis axis;
        std::vector<int> reds;
    };
    // A flip mirrors whole rows, columns or slices: 1 2 / 3 4 / 5 6 along Y gives 5 6 / 3 4 / 1 2,
    // the middle row staying put. An axis of extent 1 changes nothing, and the out-of-range axis
    // value 3 is accepted as a no-op.
    const Case cases[] = {
        {3, 2, 1, eQELTAxisX, {3, 2, 1, 6, 5, 4}},
        {2, 3, 1, eQELTAxisY, {5, 6, 3, 4, 1, 2}},
        {1, 1, 3, eQELTAxisZ, {3, 2, 1}},
        {1, 3, 1, eQELTAxisX, {1, 2, 3}},
        {2, 1, 1, eQELTAxisZ, {1, 2}},
        {2, 2, 1, static_cast<EQELTAxis>(3), {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        CQELTexture texture = numberedTexture(c.width, c.height, c.depth);
        EXPECT_TRUE(Flip(texture, c.axis));
        EXPECT_EQ(c.reds, reds(texture)) << c.width << "x" << c.height << "x" << c.depth << " axis " << c.axis;
    }
}

TEST(CanvasTest, FlipVisitsEveryLevelAndEveryChannelType)
{
    // Level 1 holds the single texel numbered 5, which must still be there after the flip.
    CQELTexture texture = numberedTexture(2, 2, 1, 2);  // level 1 is 1 x 1
    ASSERT_TRUE(Flip(texture, eQELTAxisY));
    EXPECT_EQ((std::vector<int>{3, 4, 1, 2}), reds(texture));
    EXPECT_EQ(5, texture.getDataPtr(1)[0]);

    // This overload works on a bare pixel array with explicit width, height and depth.
    Pixel<float> texels[2] = {{1.f, 2.f, 3.f, 4.f}, {5.f, 6.f, 7.f, 8.f}};
    EXPECT_TRUE(Flip(texels, 2, 1, 1, eQELTAxisX));
    EXPECT_EQ(5.f, texels[0].red);
    // Alpha 4 arriving in texel 1 shows that whole pixels are exchanged, not just their red.
    EXPECT_EQ(4.f, texels[1].alpha);
    Pixel<unsigned short> shorts[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    EXPECT_TRUE(Flip(shorts, 1, 2, 1, eQELTAxisY));
    EXPECT_EQ(5, shorts[0].red);
    // The cast gives the null pointer a pixel type, so the template argument can be deduced.
    EXPECT_FALSE(Flip(static_cast<Pixel<unsigned int>*>(nullptr), 1, 1, 1, eQELTAxisX));

    CQELTexture wide(CQELTextureHeader(QELStandard16PixelType.PixelTypeID, 1, 2, 1, 1, 1, 1, eQELTCSpacelRGB,
                                       eQELTVarTypeUnsignedShortNorm));
    uint16_t* data = reinterpret_cast<uint16_t*>(wide.getDataPtr());
    data[0] = 7;
    // Four shorts make a texel, so index 4 is the red of the second one.
    data[4] = 9;
    ASSERT_TRUE(Flip(wide, eQELTAxisX));
    EXPECT_EQ(9, data[0]);
    EXPECT_EQ(7, data[4]);
}

} // namespace
