// The texture loader: containers and images in, orientation undone, undecodable formats reported,
// one surface written as an image by extension.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Compare/TextureLoader.h"
#include "Image/QELBitmap.h"
#include "tests/TestSupport.h"

using namespace qeltexture;

namespace {

// The tests drive CTextureLoader and CompareFileExtension with files in a scratch directory and
// with small textures built in memory. numbered() gives each texel its own red value, so the order
// that reds() returns shows which axes were flipped. Files go through path(), and SetUp() stops a
// test before its body when the directory is not there. Written images are judged by their leading
// bytes, read with head(), or by loading them back.
class TextureLoaderTest : public ::testing::Test {
protected:
    /// @brief Checks that the working directory exists.
    void SetUp() override { ASSERT_TRUE(m_Scratch.ok()); }
    /// @brief A path inside the working directory.
    std::string path(const std::string& name) const { return m_Scratch.file(name); }
    brindletest::TempDir m_Scratch{"brindle-loader-test"};
};

/// @brief The first bytes of a file ("" when it cannot be read).
std::string head(const std::string& file, size_t n)
{
    std::ifstream in(file, std::ios::binary);
    std::string out(n, '\0');
    // A short or failed read is not an error here: gcount() then reports fewer bytes, down to 0
    // for a file that did not open, and the resize below cuts the string to that length.
    in.read(&out[0], static_cast<std::streamsize>(n));
    out.resize(static_cast<size_t>(in.gcount()));
    return out;
}

/// @brief A 2 x 2 RGBA8 texture whose red bytes are 1, 2 / 3, 4.
CQELTexture numbered()
{
    CQELTexture texture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2));
    for (int i = 0; i < 4; ++i)
        texture.getDataPtr()[4 * i] = uint8_t(i + 1);
    return texture;
}

/// @brief The red bytes of level 0.
std::vector<int> reds(const CQELTexture& texture)
{
    std::vector<int> out;
    // Width times height covers one depth slice only, so a texture with depth has to be walked by
    // the caller, as the cube test does.
    for (uint32_t i = 0; i < texture.getWidth() * texture.getHeight(); ++i)
        out.push_back(texture.getDataPtr()[4 * i]);
    return out;
}

TEST_F(TextureLoaderTest, LoadsContainersAndImages)
{
    // Each load in this test has its own loader, so hasError() and isFromImage() can only reflect
    // that one load.
    CTextureLoader missing;
    EXPECT_EQ(0u, missing.loadFileToTexture(path("missing.png").c_str()).getDataSize());
    EXPECT_TRUE(missing.hasError());
    EXPECT_STREQ("Cannot open file, as it does not exist at specified location.\nHas it been renamed, moved or deleted?",
                 missing.getErrorMessage());

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(path("garbage.qel")) << "QEL";
    CTextureLoader garbage;
    EXPECT_EQ(0u, garbage.loadFileToTexture(path("garbage.qel").c_str()).getDataSize());
    EXPECT_TRUE(garbage.hasError());
    // Only the first 32 characters, the length of this literal, are compared; the rest of the
    // message may change freely.
    EXPECT_EQ(0, std::strncmp("Either file is not a valid image", garbage.getErrorMessage(), 32));

    unsigned char pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CQELBitmap bitmap(2, 1, pixels, false);
    // PNG data is stored under a .ktx name on purpose: the load must succeed from the content even
    // though the extension says otherwise.
    ASSERT_TRUE(bitmap.saveFile(path("picture.ktx").c_str(), CQELBitmap::ePNG));
    CTextureLoader image;
    const CQELTexture fromImage = image.loadFileToTexture(path("picture.ktx").c_str());
    EXPECT_TRUE(image.isFromImage());
    EXPECT_FALSE(image.hasError());
    EXPECT_EQ(QELStandard8PixelType, fromImage.getPixelType());
    EXPECT_EQ(2u, fromImage.getWidth());
    EXPECT_EQ(1u, fromImage.getHeight());
    EXPECT_EQ(0, std::memcmp(pixels, fromImage.getDataPtr(), 8));

    CQELTexture container = numbered();
    ASSERT_TRUE(container.saveFile(CQELTString(path("n.qel").c_str())));
    CTextureLoader loader;
    const CQELTexture loaded = loader.loadFileToTexture(path("n.qel").c_str());
    EXPECT_FALSE(loader.isFromImage());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), reds(loaded));
}

TEST_F(TextureLoaderTest, TidyTextureUndoesTheOrientation)
{
    struct Case {
        int orientation;
        std::vector<int> reds;
    };
    // From 1 2 / 3 4, left swaps the columns (2 1 / 4 3), up swaps the rows (3 4 / 1 2), and both
    // together reverse the order. Out has nothing to reverse at depth 1, yet its flag must still
    // be cleared.
    const Case cases[] = {{0, {1, 2, 3, 4}}, {eQELTOrientLeft, {2, 1, 4, 3}}, {eQELTOrientUp, {3, 4, 1, 2}},
                          {eQELTOrientLeft | eQELTOrientUp, {4, 3, 2, 1}}, {eQELTOrientOut, {1, 2, 3, 4}}};
    for (const Case& c : cases) {
        CQELTexture texture = numbered();
        texture.setOrientation(static_cast<EQELTOrientation>(c.orientation));
        CTextureLoader loader;
        EXPECT_TRUE(loader.TidyTexture(texture));
        EXPECT_EQ(c.reds, reds(texture)) << c.orientation;
        // The flags must be cleared along with the flip, or the texture would still describe its
        // data as reversed.
        for (EQELTAxis axis : {eQELTAxisX, eQELTAxisY, eQELTAxisZ})
            EXPECT_EQ(0, texture.getOrientation(axis));
    }
    // Three axes of a 2 x 2 x 2 texture (reds 1 2 / 3 4, then 5 6 / 7 8): x, then y, then z.
    CQELTexture cube(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2, 2));
    for (int i = 0; i < 8; ++i)
        cube.getDataPtr()[4 * i] = uint8_t(i + 1);
    cube.setOrientation(static_cast<EQELTOrientation>(eQELTOrientLeft | eQELTOrientUp | eQELTOrientOut));
    CTextureLoader cubeLoader;
    EXPECT_TRUE(cubeLoader.TidyTexture(cube));
    std::vector<int> cubeReds;
    for (int i = 0; i < 8; ++i)
        cubeReds.push_back(cube.getDataPtr()[4 * i]);
    // Flipping x gives 2 1 / 4 3, 6 5 / 8 7; then y gives 4 3 / 2 1, 8 7 / 6 5; then z swaps the
    // slices, leaving 8 down to 1.
    EXPECT_EQ((std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}), cubeReds);
    EXPECT_EQ(0, cube.getOrientation(eQELTAxisZ));

    // No orientation block: no flip, and the block is added.
    CQELTexture plain = numbered();
    // This guards the premise: if a new texture already had the block, the check after TidyTexture
    // would prove nothing.
    ASSERT_FALSE(plain.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataTextureOrientation));
    CTextureLoader loader;
    EXPECT_TRUE(loader.TidyTexture(plain));
    EXPECT_TRUE(plain.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataTextureOrientation));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), reds(plain));
}

TEST_F(TextureLoaderTest, TidyTextureConvertsOrReportsTheFormat)
{
    // BGRA8 becomes RGBA8.
    CQELTexture bgra(CQELTextureHeader(PixelType('b', 'g', 'r', 'a', 8, 8, 8, 8).PixelTypeID, 1, 1));
    // In BGRA order this is blue 10, green 20, red 30, alpha 40, so RGBA must read 30, 20, 10, 40;
    // a change of pixel type alone would not pass.
    const uint8_t texel[4] = {10, 20, 30, 40};
    std::memcpy(bgra.getDataPtr(), texel, 4);
    CTextureLoader loader;
    EXPECT_TRUE(loader.TidyTexture(bgra));
    EXPECT_EQ(QELStandard8PixelType, bgra.getPixelType());
    EXPECT_EQ((std::vector<int>{30, 20, 10, 40}), std::vector<int>(bgra.getDataPtr(), bgra.getDataPtr() + 4));

    // DXT1 has no decoder.
    CQELTexture dxt(CQELTextureHeader(eQELTPF_DXT1, 4, 4));
    // The size is exactly one 4 x 4 block, so the refusal comes from the format and not from a
    // partial block.
    EXPECT_FALSE(loader.TidyTexture(dxt));

    CQELTexture floats = numbered();
    EXPECT_TRUE(loader.TidyTextureToFloat(floats));
    EXPECT_EQ(QELStandard32PixelType, floats.getPixelType());
    EXPECT_EQ(eQELTVarTypeSignedFloat, floats.getChannelType());
}

TEST_F(TextureLoaderTest, SaveImageToFileByExtension)
{
    struct Case {
        const char* name;
        std::string prefix;
    };
    // Extensions match case-sensitively: "JPG" is not "jpg" and falls back to BMP, as do an
    // unknown extension and a name without one.
    const Case cases[] = {
        {"out.png", "\x89PNG"}, {"out.jpeg", "\xFF\xD8\xFF"}, {"out.jpg", "\xFF\xD8\xFF"},
        {"out.JPG", "BM"},     {"out.gif", "BM"},            {"out", "BM"},
    };
    const CQELTexture texture = numbered();
    for (const Case& c : cases) {
        CTextureLoader loader;
        EXPECT_TRUE(loader.saveImageToFile(texture, path(c.name).c_str(), 0, 0, 0)) << c.name;
        EXPECT_EQ(c.prefix, head(path(c.name), c.prefix.size())) << c.name;
    }
    CTextureLoader loader;
    // TGA has no signature at its start to compare, so this file is loaded back and all 16 bytes
    // of its four texels are checked.
    EXPECT_TRUE(loader.saveImageToFile(texture, path("out.tga").c_str(), 0, 0, 0));
    CQELBitmap tga(path("out.tga").c_str());
    ASSERT_NE(nullptr, tga.getDataPtr());
    EXPECT_EQ(0, std::memcmp(texture.getDataPtr(), tga.getDataPtr(), 16));

    // A layout of fewer than four bytes a texel, a missing surface and the empty texture are refused.
    const CQELTexture rgb(CQELTextureHeader(PixelType('r', 'g', 'b', 0, 8, 8, 8, 0).PixelTypeID, 2, 2));
    EXPECT_FALSE(loader.saveImageToFile(rgb, path("rgb.png").c_str(), 0, 0, 0));
    EXPECT_FALSE(loader.saveImageToFile(texture, path("level.png").c_str(), 1, 0, 0));
    EXPECT_FALSE(loader.saveImageToFile(CQELTexture(), path("empty.png").c_str(), 0, 0, 0));
    // The texture and surface are valid here, so the false result can only come from failing to
    // create the file.
    EXPECT_FALSE(loader.saveImageToFile(texture, path("no-such-dir/x.png").c_str(), 0, 0, 0));
}

TEST(CompareFileExtensionTest, TextAfterTheLastDot)
{
    struct Case {
        const char* path;
        const char* extension;
    };
    // Slashes do not end the search: in "dir.v2/out" the last dot belongs to the directory, giving
    // "v2/out". Without a dot the whole text is returned, and a trailing dot gives an empty
    // string.
    const Case cases[] = {{"a.png", "png"}, {"a.b.JPG", "JPG"}, {"noext", "noext"}, {"dir.v2/out", "v2/out"},
                          {"trailing.", ""}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.extension, CompareFileExtension(CQELTString(c.path)).c_str()) << c.path;
}

} // namespace
