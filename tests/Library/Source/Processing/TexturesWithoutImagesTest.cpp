// The whole-texture operations on a standard-layout texture that holds no image (no array member
// or no face): there is no texel to visit, and each operation still changes the header as it does
// for a texture with images. Canvas resize and MIP-map generation succeed; resize, rotation,
// border and normal-map generation report false, as no image was processed, but replace the
// texture all the same.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Processing/MIPMaps.h"
#include "Library/Source/Processing/NormalMap.h"
#include "Library/Source/Processing/Resize.h"
#include "Library/Source/Processing/Rotate.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/Library/Source/Processing/StandardTextureTestUtil.h"

using namespace qeltexture;
using namespace qeltexture::standardtest;

namespace {

/// The header a texture is expected to have after an operation.
struct Expected {
    bool result;
    uint32_t width, height, depth, levels;
    bool bBorder;
    uint32_t borderX, borderY, borderZ;
    bool bFloat;
};

struct Case {
    const char* what;
    std::function<bool(CQELTexture&)> operation;
    Expected expected;
};

} // namespace

TEST(TexturesWithoutImages, OperationsChangeTheHeaderAsTheyWouldWithImages)
{
    const Case cases[] = {
        {"ResizeCanvas", [](CQELTexture& t) { return ResizeCanvas(t, 8, 6, 2, 1, 0, 0); },
         {true, 8, 6, 2, 1, true, 0, 0, 0, false}},
        {"GenerateMIPMaps full chain", [](CQELTexture& t) { return GenerateMIPMaps(t, eResizeLinear, 0xFFFFFFFFu); },
         {true, 4, 2, 1, 3, false, 0, 0, 0, false}},
        {"GenerateMIPMaps 5 levels", [](CQELTexture& t) { return GenerateMIPMaps(t, eResizeNearest, 5); },
         {true, 4, 2, 1, 5, false, 0, 0, 0, false}},
        {"Resize", [](CQELTexture& t) { return Resize(t, 2, 8, 1, eResizeCubic); },
         {false, 2, 8, 1, 1, true, 0, 0, 0, false}},
        {"Rotate90", [](CQELTexture& t) { return Rotate90(t, eQELTAxisZ, true); },
         {false, 2, 4, 1, 2, false, 0, 0, 0, false}},
        {"Border", [](CQELTexture& t) { return Border(t, 1, 2, 0); }, {false, 6, 6, 1, 1, true, 1, 2, 0, false}},
        {"GenerateNormalMap", [](CQELTexture& t) { return GenerateNormalMap(t, 2.0f, CQELTString("XYZH")); },
         {false, 4, 2, 1, 2, false, 0, 0, 0, true}},
    };
    for (int emptyAxis = 0; emptyAxis < 2; ++emptyAxis)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (emptyAxis == 0 ? ", no array member" : ", no face"));
            CQELTexture texture =
                makeStandardTexture<unsigned char>(4, 2, 1, 2, emptyAxis == 0 ? 0 : 3, emptyAxis == 0 ? 6 : 0);
            texture.setOrientation(eQELTOrientUp);
            ASSERT_EQ(0u, texture.getTextureDataSize());
            const Expected& e = c.expected;
            EXPECT_EQ(e.result, c.operation(texture));
            EXPECT_EQ(e.width, texture.getWidth(0));
            EXPECT_EQ(e.height, texture.getHeight(0));
            EXPECT_EQ(e.depth, texture.getDepth(0));
            EXPECT_EQ(e.levels, texture.getNumMIPLevels());
            EXPECT_EQ(emptyAxis == 0 ? 0u : 3u, texture.getNumArrayMembers());
            EXPECT_EQ(emptyAxis == 0 ? 6u : 0u, texture.getNumFaces());
            EXPECT_EQ(0u, texture.getTextureDataSize());
            EXPECT_EQ(eQELTOrientUp, texture.getOrientation(eQELTAxisY));
            EXPECT_EQ(e.bBorder, texture.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataBorderData));
            uint32_t bx = 9, by = 9, bz = 9;
            texture.getBorder(bx, by, bz);
            if (e.bBorder) {
                EXPECT_EQ(e.borderX, bx);
                EXPECT_EQ(e.borderY, by);
                EXPECT_EQ(e.borderZ, bz);
            }
            if (e.bFloat) {
                EXPECT_EQ(QELStandard32PixelType.PixelTypeID, texture.getPixelType().PixelTypeID);
                EXPECT_EQ(eQELTVarTypeSignedFloat, texture.getChannelType());
                EXPECT_EQ(2.0f, texture.getBumpMapScale());
                EXPECT_STREQ("xyzh", texture.getBumpMapOrder().c_str());
            } else {
                EXPECT_EQ(QELStandard8PixelType.PixelTypeID, texture.getPixelType().PixelTypeID);
            }
        }
}
