/*
 * Checks reading and writing of ASTC files through CQELTexture, mostly by comparing exact bytes
 * and sizes. Most inputs are built in memory by astcFile, written to a scratch file and read back
 * by loadBytes, so a test controls each header field and the number of blocks. A refused load
 * shows up as a texture with no data, a refused save as a false return. The last test swaps the
 * synthetic input for a file made by the external encoder and is skipped when the tools are
 * absent.
 */
#include "Library/Source/Texture/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/Library/Source/Texture/ContainerTestFiles.h"

using namespace qeltexture;
using namespace containertest;

namespace {

/// @brief A path for a scratch file of this test.
std::string tempPath(const std::string& name) { return containertest::tempPath("cont-astc-tmp", name); }

/// @brief An ASTC file header followed by blocks bytes of data.
std::vector<uint8_t> astcFile(uint8_t x, uint8_t y, uint8_t z, uint32_t w, uint32_t h, uint32_t d, size_t blocks)
{
    // Four magic bytes, then the footprint; the three sizes that follow bring the header to 16
    // bytes. The block count is independent of the sizes, which lets callers build files whose
    // data does not match their header.
    std::vector<uint8_t> b = {0x13, 0xAB, 0xA1, 0x5C, x, y, z};
    // Each size is stored in three bytes, lowest first, so 70000 (0x11170) becomes 70 11 01. Bits
    // above the 24th are dropped.
    for (uint32_t v : {w, h, d})
        for (int i = 0; i < 3; ++i) b.push_back(uint8_t(v >> (8 * i)));
    // The pattern repeats only after 256 bytes, so data read from a wrong offset is likely to
    // differ.
    for (size_t i = 0; i < blocks * 16; ++i) b.push_back(uint8_t(i * 3 + 1));
    return b;
}

/// @brief Loads bytes as an .astc file.
CQELTexture loadBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    return containertest::loadBytes("cont-astc-tmp", name + ".astc", bytes);
}

TEST(TextureASTC, WritesHeaderAndTopLevelOnly)
{
    // 6x6 blocks over 13 x 7 texels: 3 x 2 blocks; the second MIP level is not written.
    CQELTexture t(CQELTextureHeader(eQELTPF_ASTC_6x6, 7, 13, 1, 2));
    // The header takes height before width, hence 7, 13. The loop fills both MIP levels, but the
    // saved file must hold only the first: 16 header bytes plus 6 blocks of 16, which is 112.
    uint8_t* p = t.getDataPtr(0, 0, 0);
    for (uint64_t i = 0; i < t.getTextureDataSize(); ++i) p[i] = uint8_t(i + 9);
    const std::string path = tempPath("out.astc");
    ASSERT_TRUE(t.saveASTCFile(path.c_str()));
    const std::vector<uint8_t> b = readFile(path);
    ASSERT_EQ(b.size(), 112u);
    const uint8_t header[16] = {0x13, 0xAB, 0xA1, 0x5C, 6, 6, 1, 13, 0, 0, 7, 0, 0, 1, 0, 0};
    EXPECT_EQ(memcmp(b.data(), header, 16), 0);
    EXPECT_EQ(memcmp(&b[16], p, 96), 0);

    CQELTexture back(path.c_str());
    remove(path.c_str());
    ASSERT_EQ(back.getTextureDataSize(), 96u);
    EXPECT_EQ(back.getPixelType().PixelTypeID, uint64_t(eQELTPF_ASTC_6x6));
    EXPECT_EQ(back.getWidth(0), 13u);
    EXPECT_EQ(back.getHeight(0), 7u);
    EXPECT_EQ(back.getDepth(0), 1u);
    EXPECT_EQ(back.getNumMIPLevels(), 1u);
    EXPECT_EQ(back.getColourSpace(), eQELTCSpacelRGB);
    EXPECT_EQ(memcmp(back.getDataPtr(0, 0, 0), p, 96), 0);
}

TEST(TextureASTC, MapsEveryFootprintBothWays)
{
    // The texture built for each entry is exactly one block in size, so a correct reader needs 16
    // bytes of data. A footprint mapped to the wrong id fails on load; one mapped wrongly on
    // saving fails on bytes 4 to 6.
    const struct { uint8_t x, y, z; uint32_t id; } footprints[] = {
        {4, 4, 1, 27},  {5, 4, 1, 28},  {5, 5, 1, 29},  {6, 5, 1, 30},  {6, 6, 1, 31},  {8, 5, 1, 32},
        {8, 6, 1, 33},  {8, 8, 1, 34},  {10, 5, 1, 35}, {10, 6, 1, 36}, {10, 8, 1, 37}, {10, 10, 1, 38},
        {12, 10, 1, 39}, {12, 12, 1, 40}, {3, 3, 3, 41}, {4, 3, 3, 42}, {4, 4, 3, 43}, {4, 4, 4, 44},
        {5, 4, 4, 45},  {5, 5, 4, 46},  {5, 5, 5, 47},  {6, 5, 5, 48},  {6, 6, 5, 49},  {6, 6, 6, 50},
    };
    for (const auto& f : footprints) {
        CQELTexture t = loadBytes("fp", astcFile(f.x, f.y, f.z, f.x, f.y, f.z, 1));
        ASSERT_EQ(t.getTextureDataSize(), 16u) << int(f.x) << "x" << int(f.y) << "x" << int(f.z);
        EXPECT_EQ(t.getPixelType().PixelTypeID, f.id);
        const std::string path = tempPath("fp_out.astc");
        ASSERT_TRUE(t.saveASTCFile(path.c_str()));
        const std::vector<uint8_t> b = readFile(path);
        remove(path.c_str());
        ASSERT_EQ(b.size(), 32u);
        EXPECT_EQ(b[4], f.x);
        EXPECT_EQ(b[5], f.y);
        EXPECT_EQ(b[6], f.z);
    }
}

TEST(TextureASTC, UsesAll24BitsOfTheSizes)
{
    // 70000 x 1 with 12x12 blocks: 5834 blocks; the width needs the third byte.
    const uint32_t w = 70000, blocks = (w + 11) / 12;
    CQELTexture t = loadBytes("wide", astcFile(12, 12, 1, w, 1, 1, blocks));
    ASSERT_EQ(t.getTextureDataSize(), blocks * 16u);
    EXPECT_EQ(t.getWidth(0), w);
    const std::string path = tempPath("wide_out.astc");
    ASSERT_TRUE(t.saveASTCFile(path.c_str()));
    const std::vector<uint8_t> b = readFile(path);
    remove(path.c_str());
    ASSERT_GE(b.size(), 16u);
    EXPECT_EQ(b[7], 0x70);
    EXPECT_EQ(b[8], 0x11);
    EXPECT_EQ(b[9], 0x01);
}

TEST(TextureASTC, RefusesBadAndHostileFiles)
{
    // Each case must load as an empty texture; the name labels the failure and also names the
    // scratch file.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"short_header", {}},
        {"block_3x3x1", astcFile(3, 3, 1, 3, 3, 1, 1)},
        {"block_2x2x1", astcFile(2, 2, 1, 2, 2, 1, 1)},
        {"block_4x4x2", astcFile(4, 4, 2, 4, 4, 2, 1)},
        {"block_7x7x7", astcFile(7, 7, 7, 7, 7, 7, 1)},
        {"block_13x4x1", astcFile(13, 4, 1, 13, 4, 1, 1)},
        {"block_4x4x13", astcFile(4, 4, 13, 4, 4, 13, 1)},
        {"short_data", [] {
             // 8 x 4 texels need two 4x4 blocks, 32 bytes; dropping one leaves 31.
             std::vector<uint8_t> b = astcFile(4, 4, 1, 8, 4, 1, 2);
             b.pop_back();
             return b;
         }()},
        // 2^24-1 cubed texels in 3x3x3 blocks: far more blocks than the file holds.
        {"huge", astcFile(3, 3, 3, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1)},
        {"wide", astcFile(4, 4, 1, 0xFFFFFF, 0xFFFFFF, 1, 1)},
    };
    {
        // Only the first magic byte is wrong; the rest would load as one 4x4 block.
        std::vector<uint8_t> b = astcFile(4, 4, 1, 4, 4, 1, 1);
        b[0] = 0x14;
        cases.push_back({"magic", b});
    }
    {
        // A file with zero blocks is a bare 16-byte header, cut here to 15. The index 1 refers to
        // "short_header", so that entry must keep its place in the list.
        const std::vector<uint8_t> full = astcFile(4, 4, 1, 4, 4, 1, 0);
        cases[1].bytes.assign(full.begin(), full.end() - 1);
    }
    for (const Case& c : cases) {
        CQELTexture t = loadBytes(c.name, c.bytes);
        EXPECT_EQ(t.getTextureDataSize(), 0u) << c.name;
        EXPECT_EQ(t.getDataPtr(0, 0, 0), nullptr) << c.name;
    }
}

TEST(TextureASTC, WriterRefusesWhatAnASTCFileCannotHold)
{
    const std::string path = tempPath("refused.astc");
    // Not ASTC data: no footprint to name; the file is removed.
    CQELTexture rgba(CQELTextureHeader(0x0808080861626772ull, 4, 4));
    // access tells a missing file from an empty one, which readFile alone would not show.
    EXPECT_FALSE(rgba.saveASTCFile(path.c_str()));
    EXPECT_TRUE(readFile(path).empty());
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // A width beyond 24 bits cannot be stored.
    CQELTextureHeader wide(eQELTPF_ASTC_12x12, 1, 0x1000000);
    CQELTexture big(wide);
    // The texture does hold data, so the refusal comes from the width, 0x1000000, one more than
    // three bytes can store.
    ASSERT_GT(big.getTextureDataSize(), 0u);
    EXPECT_FALSE(big.saveASTCFile(path.c_str()));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // No data.
    CQELTexture none;
    // With a valid ASTC format set, the missing data is the only reason left to refuse.
    none.setPixelFormat(PixelType(eQELTPF_ASTC_4x4));
    EXPECT_FALSE(none.saveASTCFile(path.c_str()));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // A directory that does not exist.
    CQELTexture ok(CQELTextureHeader(eQELTPF_ASTC_4x4, 4, 4));
    EXPECT_FALSE(ok.saveASTCFile((tempPath("missing") + "/dir/x.astc").c_str()));
}

// Every shorter prefix of a file is refused; every single-byte change of its header either loads
// whole or loads nothing.
TEST(TextureASTC, SurvivesTruncationAndEveryHeaderByteChanged)
{
    // 9 x 8 texels in 5x4 blocks make 2 x 2 blocks, 64 bytes after the header. The load below
    // proves this base is valid, so later refusals come from the change made to it.
    const std::vector<uint8_t> good = astcFile(5, 4, 1, 9, 8, 1, 4);
    ASSERT_EQ(loadBytes("mutate_good", good).getTextureDataSize(), 64u);
    for (size_t n = 0; n < good.size(); ++n) {
        CQELTexture cut = loadBytes("mutate_cut", std::vector<uint8_t>(good.begin(), good.begin() + n));
        EXPECT_EQ(cut.getTextureDataSize(), 0u) << n;
    }
    // Starts after the magic and covers footprint and sizes. Some changes still fit the data:
    // width 9 ^ 1 = 8 also needs two columns. Height 8 ^ 1 = 9 needs a third row, 6 blocks where
    // the file has 4.
    for (size_t at = 4; at < 16; ++at) {
        for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80), uint8_t(good[at] ^ 0x01)}) {
            std::vector<uint8_t> b = good;
            b[at] = v;
            EXPECT_TRUE(isEmptyOrWhole(loadBytes("mutate", b))) << at << " " << int(v);
        }
    }
}

TEST(TextureASTCInterop, LoadsWhatAstcencWrites)
{
    if (!haveTool(kConvert) || !haveTool(kAstcenc)) GTEST_SKIP() << "astcenc or ImageMagick missing";
    const std::string png = tempPath("in.png"), astc = tempPath("in.astc"), upper = tempPath("in.ASTC"), again = tempPath("again.astc"),
                      decoded = tempPath("again.png");
    ASSERT_TRUE(run(std::string(kConvert) + " -size 13x7 gradient:red-blue " + png));
    ASSERT_TRUE(run(std::string(kAstcenc) + " -cl " + png + " " + astc + " 6x6 -fast"));
    // Read before the rename, since the lower-case path is gone afterwards; that is also why the
    // clean-up list leaves it out.
    const std::vector<uint8_t> file = readFile(astc);
    ASSERT_EQ(rename(astc.c_str(), upper.c_str()), 0);
    CQELTexture t(upper.c_str()); // the extension in upper case selects the ASTC reader
    ASSERT_EQ(file.size(), 112u);
    ASSERT_EQ(t.getTextureDataSize(), 96u);
    EXPECT_EQ(t.getPixelType().PixelTypeID, uint64_t(eQELTPF_ASTC_6x6));
    EXPECT_EQ(t.getWidth(0), 13u);
    EXPECT_EQ(t.getHeight(0), 7u);
    EXPECT_EQ(t.getDepth(0), 1u);
    EXPECT_EQ(memcmp(t.getDataPtr(0, 0, 0), &file[16], 96), 0);
    // What we write back is the same file, and astcenc decodes it.
    ASSERT_TRUE(t.saveASTCFile(again.c_str()));
    // Equality of the whole file covers the header too, so the writer must match the encoder byte
    // for byte.
    EXPECT_EQ(readFile(again), file);
    EXPECT_TRUE(run(std::string(kAstcenc) + " -dl " + again + " " + decoded));
    EXPECT_FALSE(readFile(decoded).empty());
    for (const std::string& p : {png, upper, again, decoded}) remove(p.c_str());
}

} // namespace
