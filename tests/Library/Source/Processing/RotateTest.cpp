// Quarter turns and mirrored borders of standard-layout textures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Library/Source/Processing/Rotate.h"
#include "Library/Source/Processing/Channels.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/Library/Source/Processing/StandardTextureTestUtil.h"

using namespace qeltexture;
using namespace qeltexture::standardtest;

namespace {

/// @brief A texture of channel type T whose texel i (over all levels, members and faces) has red
/// i + 1, green 2i, blue 7 and alpha 100.
template <typename T>
CQELTexture numberedTexture(uint32_t width, uint32_t height, uint32_t depth = 1, uint32_t levels = 1,
                            uint32_t members = 1, uint32_t faces = 1)
{
    CQELTexture texture = makeStandardTexture<T>(width, height, depth, levels, members, faces);
    Pixel<T>* texels = texelsOf<T>(texture);
    const uint64_t count = allTexelCount<T>(texture);
    for (uint64_t i = 0; i < count; ++i)
        texels[i] = Pixel<T>(static_cast<T>(i + 1), static_cast<T>(2 * i), 7, 100);
    return texture;
}

/// @brief The red channels of level 0 of member 0, face 0, as integers.
template <typename T>
std::vector<int> reds(const CQELTexture& texture, uint32_t level = 0)
{
    std::vector<int> out;
    const Pixel<T>* texels = reinterpret_cast<const Pixel<T>*>(texture.getDataPtr(level));
    const uint64_t count =
        static_cast<uint64_t>(texture.getWidth(level)) * texture.getHeight(level) * texture.getDepth(level);
    for (uint64_t i = 0; i < count; ++i)
        out.push_back(static_cast<int>(texels[i].red));
    return out;
}

/// @brief The worked quarter turns about z of a 4 x 2 image, for one channel type.
template <typename T>
void checkRotateAboutZ()
{
    // Rows (a b c d) and (e f g h) as reds 1 to 8.
    CQELTexture clockwise = numberedTexture<T>(4, 2);
    CQELTexture counter = clockwise;
    ASSERT_TRUE(Rotate90(clockwise, eQELTAxisZ, true));
    ASSERT_TRUE(Rotate90(counter, eQELTAxisZ, false));
    EXPECT_EQ(2u, clockwise.getWidth());
    EXPECT_EQ(4u, clockwise.getHeight());
    EXPECT_EQ((std::vector<int>{5, 1, 6, 2, 7, 3, 8, 4}), reds<T>(clockwise));
    EXPECT_EQ((std::vector<int>{4, 8, 3, 7, 2, 6, 1, 5}), reds<T>(counter));
    // Texels move whole.
    const Pixel<T>* texel = reinterpret_cast<const Pixel<T>*>(clockwise.getDataPtr());
    EXPECT_EQ(Pixel<T>(5, 8, 7, 100), texel[0]);
}

TEST(RotateTest, QuarterTurnAboutZForEveryChannelType)
{
    checkRotateAboutZ<unsigned char>();
    checkRotateAboutZ<unsigned short>();
    checkRotateAboutZ<unsigned int>();
    checkRotateAboutZ<float>();
}

TEST(RotateTest, QuarterTurnsAboutXAndY)
{
    struct Case {
        EQELTAxis axis;
        bool direction;
        uint32_t width, height, depth;
        uint32_t newWidth, newHeight, newDepth;
        std::vector<int> reds;
    };
    const Case cases[] = {
        // 2 x 1 x 3 about y: (x, y, z) goes to (2 - z, y, x) or (z, y, 1 - x) in a 3 x 1 x 2 image.
        {eQELTAxisY, true, 2, 1, 3, 3, 1, 2, {5, 3, 1, 6, 4, 2}},
        {eQELTAxisY, false, 2, 1, 3, 3, 1, 2, {2, 4, 6, 1, 3, 5}},
        // 1 x 2 x 3 about x: (x, y, z) goes to (x, z, 1 - y) or (x, 2 - z, y) in a 1 x 3 x 2 image.
        {eQELTAxisX, true, 1, 2, 3, 1, 3, 2, {2, 4, 6, 1, 3, 5}},
        {eQELTAxisX, false, 1, 2, 3, 1, 3, 2, {5, 3, 1, 6, 4, 2}},
    };
    for (const Case& c : cases) {
        CQELTexture texture = numberedTexture<unsigned short>(c.width, c.height, c.depth);
        ASSERT_TRUE(Rotate90(texture, c.axis, c.direction));
        EXPECT_EQ(c.newWidth, texture.getWidth());
        EXPECT_EQ(c.newHeight, texture.getHeight());
        EXPECT_EQ(c.newDepth, texture.getDepth());
        EXPECT_EQ(c.reds, reds<unsigned short>(texture)) << "axis " << c.axis << " direction " << c.direction;
    }
}

TEST(RotateTest, TurnsUndoAndRotateEveryLevel)
{
    const EQELTAxis axes[] = {eQELTAxisX, eQELTAxisY, eQELTAxisZ};
    for (EQELTAxis axis : axes) {
        // 5 x 3 x 2 with three MIP levels, two members and two faces.
        const CQELTexture original = numberedTexture<float>(5, 3, 2, 3, 2, 2);
        CQELTexture texture = original;
        ASSERT_TRUE(Rotate90(texture, axis, true));
        EXPECT_EQ(3u, texture.getNumMIPLevels());
        for (uint32_t level = 0; level < 3; ++level) {
            const uint32_t w = original.getWidth(level), h = original.getHeight(level), d = original.getDepth(level);
            const uint32_t expected[3][3] = {{w, d, h}, {d, h, w}, {h, w, d}};
            EXPECT_EQ(expected[axis][0], texture.getWidth(level)) << axis << " level " << level;
            EXPECT_EQ(expected[axis][1], texture.getHeight(level)) << axis << " level " << level;
            EXPECT_EQ(expected[axis][2], texture.getDepth(level)) << axis << " level " << level;
        }
        EXPECT_NE(bytesOf(original), bytesOf(texture));
        ASSERT_TRUE(Rotate90(texture, axis, false));
        EXPECT_EQ(bytesOf(original), bytesOf(texture)) << "true then false, axis " << axis;

        for (int turn = 0; turn < 4; ++turn)
            ASSERT_TRUE(Rotate90(texture, axis, false));
        EXPECT_EQ(bytesOf(original), bytesOf(texture)) << "four turns, axis " << axis;
        EXPECT_EQ(5u, texture.getWidth());
        EXPECT_EQ(3u, texture.getHeight());
        EXPECT_EQ(2u, texture.getDepth());
    }

    // The smallest level of a rotated chain is rotated too: 4 x 2 level 1 is 2 x 1 (reds 9, 10).
    CQELTexture chain = numberedTexture<unsigned char>(4, 2, 1, 2);
    ASSERT_TRUE(Rotate90(chain, eQELTAxisZ, true));
    EXPECT_EQ((std::vector<int>{9, 10}), reds<unsigned char>(chain, 1));
    EXPECT_EQ(1u, chain.getWidth(1));
    EXPECT_EQ(2u, chain.getHeight(1));
}

TEST(RotateTest, KeepsMetadataAndRefusesWhatItCannotTurn)
{
    CQELTexture texture = numberedTexture<unsigned char>(4, 2);
    texture.setBorder(1, 2, 3);
    texture.setOrientation(static_cast<EQELTOrientation>(1));
    texture.setIsPreMultiplied(true);
    ASSERT_TRUE(Rotate90(texture, eQELTAxisZ, true));
    uint32_t bx = 0, by = 0, bz = 0;
    texture.getBorder(bx, by, bz);
    EXPECT_EQ(1u, bx);
    EXPECT_EQ(2u, by);
    EXPECT_EQ(3u, bz);
    EXPECT_EQ(static_cast<EQELTOrientation>(1), texture.getOrientation(eQELTAxisX));
    EXPECT_TRUE(texture.isPreMultiplied());

    // An axis of 3 and a non-standard layout leave the texture as it was.
    const std::vector<uint8_t> before = bytesOf(texture);
    EXPECT_FALSE(Rotate90(texture, static_cast<EQELTAxis>(3), true));
    EXPECT_EQ(before, bytesOf(texture));
    EXPECT_EQ(2u, texture.getWidth());
    CQELTexture rgb(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 2, 4));
    EXPECT_FALSE(Rotate90(rgb, eQELTAxisZ, true));
    EXPECT_EQ(4u, rgb.getWidth());
    CQELTexture noMembers = numberedTexture<unsigned char>(4, 2, 1, 1, 0);
    EXPECT_FALSE(Rotate90(noMembers, eQELTAxisZ, true));

    Pixel<unsigned char> image[2];
    EXPECT_FALSE(Rotate90<unsigned char>(nullptr, image, 1, 1, 1, eQELTAxisZ, true));
    EXPECT_FALSE(Rotate90<unsigned char>(image, nullptr, 1, 1, 1, eQELTAxisZ, true));
    EXPECT_FALSE(Rotate90<unsigned char>(image, image + 1, 1, 1, 1, static_cast<EQELTAxis>(7), true));
    EXPECT_TRUE(Rotate90<unsigned char>(image, image + 1, 0, 5, 5, eQELTAxisZ, true));
}

/// @brief Reds of a one-row texture after Border, for one channel type.
template <typename T>
std::vector<int> borderedRow(uint32_t width, unsigned borderX)
{
    CQELTexture texture = numberedTexture<T>(width, 1);
    EXPECT_TRUE(Border(texture, borderX, 0, 0));
    return reds<T>(texture);
}

TEST(RotateTest, BorderMirrorsAboutTheEdges)
{
    // (p, q) with 1 gives (p, p, q, q); (p, q, r) with 2 gives (q, p, p, q, r, r, q).
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2}), borderedRow<unsigned char>(2, 1));
    EXPECT_EQ((std::vector<int>{2, 1, 1, 2, 3, 3, 2}), borderedRow<unsigned char>(3, 2));
    EXPECT_EQ((std::vector<int>{2, 1, 1, 2, 3, 3, 2}), borderedRow<unsigned short>(3, 2));
    EXPECT_EQ((std::vector<int>{2, 1, 1, 2, 3, 3, 2}), borderedRow<unsigned int>(3, 2));
    EXPECT_EQ((std::vector<int>{2, 1, 1, 2, 3, 3, 2}), borderedRow<float>(3, 2));
    // Wider than the image: the reflection repeats (p, q, q, p, p, q, q, p).
    EXPECT_EQ((std::vector<int>{2, 2, 1, 1, 2, 2, 1, 1}), borderedRow<unsigned char>(2, 3));
    EXPECT_EQ((std::vector<int>{1, 1, 1}), borderedRow<unsigned char>(1, 1));

    // A 2 x 2 image with (1, 1, 0): rows and columns mirrored, corners mirrors of mirrors.
    CQELTexture square = numberedTexture<unsigned char>(2, 2);
    ASSERT_TRUE(Border(square, 1, 1, 0));
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}), reds<unsigned char>(square));

    // Depth 1 on a single slice: three slices equal to the image.
    CQELTexture slab = numberedTexture<unsigned int>(2, 2);
    ASSERT_TRUE(Border(slab, 0, 0, 1));
    EXPECT_EQ(3u, slab.getDepth());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}), reds<unsigned int>(slab));

    // Two slices with (1, 0, 1): slices mirrored in depth, then columns in every slice.
    CQELTexture cube = numberedTexture<float>(1, 1, 2);
    ASSERT_TRUE(Border(cube, 1, 0, 1));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}), reds<float>(cube));
}

TEST(RotateTest, BorderKeepsOneLevelAndRecordsTheWidths)
{
    CQELTexture chain = numberedTexture<unsigned short>(4, 4, 1, 3, 2, 1);
    chain.setBorder(9, 9, 9);
    const std::vector<uint8_t> level0Member1(chain.getDataPtr(0, 1), chain.getDataPtr(0, 1) + 4 * 4 * 8);
    ASSERT_TRUE(Border(chain, 1, 2, 0));
    EXPECT_EQ(1u, chain.getNumMIPLevels());
    EXPECT_EQ(6u, chain.getWidth());
    EXPECT_EQ(8u, chain.getHeight());
    EXPECT_EQ(1u, chain.getDepth());
    EXPECT_EQ(2u, chain.getNumArrayMembers());
    uint32_t bx = 0, by = 0, bz = 0;
    chain.getBorder(bx, by, bz);
    EXPECT_EQ(1u, bx);
    EXPECT_EQ(2u, by);
    EXPECT_EQ(0u, bz);
    // Member 1's centre is its own top level (row 2, columns 1 to 4 hold its first row).
    const Pixel<unsigned short>* member1 = reinterpret_cast<const Pixel<unsigned short>*>(chain.getDataPtr(0, 1));
    const Pixel<unsigned short>* original = reinterpret_cast<const Pixel<unsigned short>*>(level0Member1.data());
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(original[x], member1[2 * 6 + 1 + x]);

    // Widths 0, 0, 0 change nothing and add no border block.
    CQELTexture untouched = numberedTexture<unsigned char>(4, 4, 1, 3);
    const std::vector<uint8_t> before = bytesOf(untouched);
    EXPECT_TRUE(Border(untouched, 0, 0, 0));
    EXPECT_EQ(3u, untouched.getNumMIPLevels());
    EXPECT_EQ(before, bytesOf(untouched));
    EXPECT_FALSE(untouched.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataBorderData));
}

TEST(RotateTest, BorderRefusesHostileSizes)
{
    struct Case {
        uint32_t width, height;
        unsigned bx, by, bz;
    };
    const Case cases[] = {
        {2, 2, 0x7FFFFFFFu, 0, 0},   // 2 + 2 x (2^31 - 1) does not fit 32 bits
        {2, 2, 0, 0xFFFFFFFFu, 0},   // nor does 2 + 2 x (2^32 - 1)
        {1, 1, 0, 0, 0x80000000u},   // 1 + 2^32 wraps to 1
        {1, 1, 20000, 20000, 0},     // 40001^2 RGBA8 texels exceed the 32-bit data size
        {1, 1, 0x10000, 0x10000, 0}, // each side fits, the product wraps
    };
    for (const Case& c : cases) {
        CQELTexture texture = numberedTexture<unsigned char>(c.width, c.height, 1, 1);
        const std::vector<uint8_t> before = bytesOf(texture);
        EXPECT_FALSE(Border(texture, c.bx, c.by, c.bz)) << c.bx << " " << c.by << " " << c.bz;
        EXPECT_EQ(c.width, texture.getWidth());
        EXPECT_EQ(before, bytesOf(texture));
        EXPECT_FALSE(texture.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataBorderData));
    }
    CQELTexture rgb(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 2, 2));
    EXPECT_FALSE(Border(rgb, 1, 1, 1));
    EXPECT_EQ(2u, rgb.getWidth());

    Pixel<float> image[4];
    EXPECT_FALSE(Border<float>(nullptr, image, 1, 1, 1, 3, 1, 1));
    EXPECT_FALSE(Border<float>(image, nullptr, 1, 1, 1, 3, 1, 1));
    EXPECT_FALSE(Border<float>(image, image + 1, 2, 1, 1, 1, 1, 1)); // destination smaller than source
    EXPECT_FALSE(Border<float>(image, image + 1, 0, 1, 1, 3, 1, 1)); // nothing to mirror from
}

} // namespace
