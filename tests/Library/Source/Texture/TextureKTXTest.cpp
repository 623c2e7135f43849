#include "Library/Source/Texture/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Source/Processing/Transcode.h"
#include "tests/Library/Source/Texture/ContainerTestFiles.h"

using namespace qeltexture;
using namespace containertest;

namespace {

const uint64_t kRGBA8 = 0x0808080861626772ull;
const uint64_t kRGB8 = 0x0008080800626772ull;
const uint64_t kRGBA16 = 0x1010101061626772ull;

/// @brief A path for a scratch file of this test.
std::string tempPath(const std::string& name) { return containertest::tempPath("cont-ktx-tmp", name); }

/// @brief A KTX header (64 bytes) with the given fields.
std::vector<uint8_t> ktxHeader(uint32_t glType, uint32_t glFormat, uint32_t glInternalFormat, uint32_t w, uint32_t h,
                               uint32_t d, uint32_t arrays, uint32_t faces, uint32_t mips, uint32_t kvBytes)
{
    std::vector<uint8_t> b = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    for (uint32_t v : {0x04030201u, glType, 1u, glFormat, glInternalFormat, glFormat, w, h, d, arrays, faces, mips,
                       kvBytes})
        put32(b, v);
    return b;
}

/// @brief One key/value pair with its size and padding.
std::vector<uint8_t> kvPair(const std::string& key, const std::string& value)
{
    std::vector<uint8_t> b;
    const uint32_t size = uint32_t(key.size() + 1 + value.size() + 1);
    put32(b, size);
    b.insert(b.end(), key.begin(), key.end());
    b.push_back(0);
    b.insert(b.end(), value.begin(), value.end());
    b.push_back(0);
    while (b.size() % 4) b.push_back(0);
    return b;
}

/// @brief Loads bytes as a .ktx file.
CQELTexture loadBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    return containertest::loadBytes("cont-ktx-tmp", name + ".ktx", bytes);
}

TEST(TextureKTX, WritesHeaderOrientationPairAndData)
{
    CQELTexture t = patterned(CQELTextureHeader(kRGBA8, 3, 3));
    t.setOrientation(static_cast<EQELTOrientation>(eQELTOrientLeft | eQELTOrientOut));
    const std::string path = tempPath("rgba3x3.ktx");
    ASSERT_TRUE(t.saveFile(path.c_str()));
    const std::vector<uint8_t> b = readFile(path);
    remove(path.c_str());
    ASSERT_EQ(b.size(), 136u);
    const uint32_t expected[] = {0x04030201, 0x1401, 1, 0x1908, 0x8058, 0x1908, 3, 3, 0, 0, 1, 1, 32};
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(get32(b, 12 + 4 * i), expected[i]) << "field " << i;
    EXPECT_EQ(get32(b, 64), 27u);
    const char pair[] = "KTXOrientation\0S=l,T=d,R=o";
    EXPECT_EQ(memcmp(&b[68], pair, sizeof pair), 0);
    EXPECT_EQ(b[95], 0); // padding
    EXPECT_EQ(get32(b, 96), 36u);
    EXPECT_EQ(memcmp(&b[100], t.getDataPtr(0, 0, 0), 36), 0);
}

TEST(TextureKTX, PadsRowsAndCountsThemInImageSize)
{
    // 3 x 2 RGB8: rows of 9 bytes, each followed by 3 zero bytes; imageSize counts the 24 stored bytes.
    CQELTexture t = patterned(CQELTextureHeader(kRGB8, 2, 3));
    const std::string path = tempPath("rgb3x2.ktx");
    ASSERT_TRUE(t.saveFile(path.c_str()));
    const std::vector<uint8_t> b = readFile(path);
    remove(path.c_str());
    ASSERT_EQ(b.size(), 96u + 4 + 24);
    EXPECT_EQ(get32(b, 96), 24u);
    const uint8_t* data = t.getDataPtr(0, 0, 0);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(memcmp(&b[100 + 12 * row], data + 9 * row, 9), 0) << row;
        for (int p = 9; p < 12; ++p) EXPECT_EQ(b[100 + 12 * row + p], 0) << row;
    }
}

/// @brief An RGB8 KTX file of w x h with a MIP chain: rows stored padded to 4 bytes or not, and
/// imageSize counting the stored rows or the rows as they lie in memory. Appends the texture's
/// data, level after level, to expected.
std::vector<uint8_t> rgb8File(uint32_t w, uint32_t h, uint32_t levels, bool padRows, bool sizeCountsPadding,
                              std::vector<uint8_t>& expected)
{
    std::vector<uint8_t> b = ktxHeader(0x1401, 0x1907, 0x8051, w, h, 0, 0, 1, levels, 0);
    uint8_t next = 1;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t lw = std::max(w >> level, 1u), lh = std::max(h >> level, 1u);
        const uint32_t rowBytes = 3 * lw, rowPadding = (4 - rowBytes % 4) % 4;
        const uint32_t imageSize = (sizeCountsPadding ? rowBytes + rowPadding : rowBytes) * lh;
        put32(b, imageSize);
        for (uint32_t row = 0; row < lh; ++row) {
            for (uint32_t i = 0; i < rowBytes; ++i, ++next) {
                b.push_back(next);
                expected.push_back(next);
            }
            for (uint32_t i = 0; padRows && i < rowPadding; ++i) b.push_back(0);
        }
        for (uint32_t i = 0; i < (4 - imageSize % 4) % 4; ++i) b.push_back(0);
    }
    return b;
}

// Rows are stored padded to 4 bytes, whatever imageSize says: files whose imageSize leaves the row
// padding out (this library's earlier files) read like standard ones. A file too short for padded
// rows holds them unpadded (as some writers store them) and is read that way.
TEST(TextureKTX, ReadsRowsPaddedOrNotAsTheFileHoldsThem)
{
    const struct { const char* name; uint32_t w, h, levels; bool padRows, sizeCountsPadding; } cases[] = {
        {"padded_standard", 3, 2, 2, true, true},
        {"padded_size_unpadded", 3, 2, 1, true, false}, // 3 x 2: imageSize 18, 2 bytes of mip padding
        {"padded_size_unpadded_levels", 3, 2, 2, true, false},
        {"padded_size_unpadded_no_mip_padding", 3, 4, 1, true, false},
        {"padded_wide", 5, 3, 3, true, false},
        {"unpadded", 3, 2, 1, false, false},
        {"unpadded_levels", 7, 5, 3, false, false},
        {"unpadded_one_row", 3, 1, 1, false, false},
        {"unpadded_two_short_rows", 1, 2, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> expected;
        const std::vector<uint8_t> b = rgb8File(c.w, c.h, c.levels, c.padRows, c.sizeCountsPadding, expected);
        CQELTexture t = loadBytes(c.name, b);
        ASSERT_EQ(t.getTextureDataSize(), expected.size());
        EXPECT_EQ(t.getNumMIPLevels(), c.levels);
        EXPECT_EQ(memcmp(t.getDataPtr(0, 0, 0), expected.data(), expected.size()), 0);
    }
}

TEST(TextureKTX, PlainCubeMapStoresOneFaceSizePerLevel)
{
    // ETC1 cube map 4 x 4 with two levels: imageSize is one face (8 bytes), six faces follow.
    CQELTexture t = patterned(CQELTextureHeader(eQELTPF_ETC1, 4, 4, 1, 2, 1, 6));
    const std::string path = tempPath("cube.ktx");
    ASSERT_TRUE(t.saveFile(path.c_str()));
    const std::vector<uint8_t> b = readFile(path);
    remove(path.c_str());
    ASSERT_EQ(b.size(), 96u + 2 * (4 + 48));
    EXPECT_EQ(get32(b, 12 + 4 * 4), 0x8D64u); // ETC1_RGB8_OES
    EXPECT_EQ(get32(b, 12 + 4 * 10), 6u);
    EXPECT_EQ(get32(b, 96), 8u);
    EXPECT_EQ(get32(b, 96 + 52), 8u);
    EXPECT_EQ(memcmp(&b[100], t.getDataPtr(0, 0, 0), 48), 0);
    EXPECT_EQ(memcmp(&b[152], t.getDataPtr(1, 0, 0), 48), 0);
}

struct RoundTripCase {
    const char* name;
    uint64_t format;
    uint32_t w, h, d, mips, members, faces;
    int colourSpace, channelType;
    uint32_t orientation;
};

TEST(TextureKTX, EverythingWrittenLoadsBackIdentical)
{
    const RoundTripCase cases[] = {
        {"rgba8_levels", kRGBA8, 5, 3, 1, 3, 1, 1, 0, 0, 0},
        {"rgba8_srgb_flipped", kRGBA8, 4, 4, 1, 1, 1, 1, 1, 0, 2},
        {"rgb8_array", kRGB8, 3, 2, 1, 2, 3, 1, 0, 0, 7},
        {"rgb8_cube", kRGB8, 3, 3, 1, 2, 1, 6, 0, 0, 1},
        {"rgba16_volume", kRGBA16, 3, 2, 4, 2, 1, 1, 0, 4, 4},
        {"etc2_array_faces", eQELTPF_ETC2_RGBA, 8, 8, 1, 2, 2, 6, 1, 0, 0},
        {"astc_6x6", eQELTPF_ASTC_6x6, 13, 7, 1, 1, 1, 1, 0, 0, 0},
        {"rgb9e5", eQELTPF_SharedExponentR9G9B9E5, 3, 1, 1, 1, 1, 1, 0, 13, 0},
        {"eac_rg11_signed", eQELTPF_EAC_RG11, 4, 4, 1, 1, 1, 1, 0, 1, 0},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        CQELTexture t = patterned(CQELTextureHeader(c.format, c.h, c.w, c.d, c.mips, c.members, c.faces,
                                                    EQELTColourSpace(c.colourSpace), EQELTVariableType(c.channelType)));
        t.setOrientation(EQELTOrientation(c.orientation));
        const std::string path = tempPath(std::string(c.name) + ".ktx");
        ASSERT_TRUE(t.saveFile(path.c_str()));
        CQELTexture back(path.c_str());
        remove(path.c_str());
        expectSameTexture(back, t);
        for (EQELTAxis axis : {eQELTAxisX, eQELTAxisY, eQELTAxisZ})
            EXPECT_EQ(back.getOrientation(axis), t.getOrientation(axis)) << axis;
    }
}

TEST(TextureKTX, ReadsTheOrientationValueAndKeyInAnyCase)
{
    const struct { const char* key; const char* value; uint32_t expected; } cases[] = {
        {"KTXOrientation", "S=l,T=u,R=o", 7},
        {"KTXOrientation", "S=r,T=d,R=i", 0},
        {"KTXorientation", "S=r,T=u", 2}, // the published spelling
        {"KTXORIENTATION", "S=l,T=d", 1},
        {"KTXOrientation", "S=r", 2},     // no T part: y up
        {"KTXOrientation", "S=r,T=dd,R=o", 6},
        {"KTXOther", "S=l,T=u,R=o", 0},   // other keys leave an orientation of 0
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> pair = kvPair(c.key, c.value);
        std::vector<uint8_t> b = ktxHeader(0x1401, 0x1908, 0x8058, 1, 1, 0, 0, 1, 1, uint32_t(pair.size()));
        b.insert(b.end(), pair.begin(), pair.end());
        put32(b, 4);
        put32(b, 0xAABBCCDD);
        CQELTexture t = loadBytes("orient", b);
        ASSERT_EQ(t.getTextureDataSize(), 4u) << c.key << " " << c.value;
        EXPECT_TRUE(t.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataTextureOrientation));
        const uint32_t o = t.getOrientation(eQELTAxisX) | t.getOrientation(eQELTAxisY) | t.getOrientation(eQELTAxisZ);
        EXPECT_EQ(o, c.expected) << c.key << " " << c.value;
        EXPECT_EQ(t.getDataPtr(0, 0, 0)[0], 0xDD);
    }
}

TEST(TextureKTX, CompressedInternalFormatsLoadAsTheirPixelFormat)
{
    const struct { uint32_t internal; uint64_t format; int colourSpace; uint32_t blockBytes; } cases[] = {
        {0x8D64, eQELTPF_ETC1, 0, 8},          {0x9274, eQELTPF_ETC2_RGB, 0, 8},
        {0x9279, eQELTPF_ETC2_RGBA, 1, 16},    {0x9270, eQELTPF_EAC_R11, 0, 8},
        {0x9272, eQELTPF_EAC_RG11, 0, 16},     {0x93B0, eQELTPF_ASTC_4x4, 0, 16},
        {0x93D4, eQELTPF_ASTC_6x6, 1, 16},     {0x83F0, eQELTPF_DXT1, 0, 8},
        {0x83F3, eQELTPF_DXT5, 0, 16},         {0x9138, eQELTPF_QELTCII_4bpp, 0, 8},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = ktxHeader(0, 0, c.internal, 4, 4, 0, 0, 1, 1, 0);
        put32(b, c.blockBytes);
        for (uint32_t i = 0; i < c.blockBytes; ++i) b.push_back(uint8_t(i));
        CQELTexture t = loadBytes("compressed", b);
        ASSERT_EQ(t.getTextureDataSize(), c.blockBytes) << std::hex << c.internal;
        EXPECT_EQ(t.getPixelType().PixelTypeID, c.format) << std::hex << c.internal;
        EXPECT_EQ(t.getColourSpace(), c.colourSpace) << std::hex << c.internal;
        EXPECT_EQ(t.getDataPtr(0, 0, 0)[c.blockBytes - 1], c.blockBytes - 1);
    }
}

// One texel of a packed format, as other tools write it, converts to the colour its published
// OpenGL definition gives: the _REV packings hold red in their low bits, the others in the high.
TEST(TextureKTX, ForeignTexelsConvertToTheirPublishedColours)
{
    const struct { const char* name; uint32_t internal, format, type; std::vector<uint8_t> texel; uint8_t rgba[4]; } cases[] = {
        {"rgb10_a2_red", 0x8059, 0x1908, 0x8368, {0xFF, 0x03, 0x00, 0xC0}, {255, 0, 0, 255}},
        {"rgb10_a2_blue", 0x8059, 0x1908, 0x8368, {0x00, 0x00, 0xF0, 0x3F}, {0, 0, 255, 0}},
        {"r11f_g11f_b10f_red", 0x8C3A, 0x1907, 0x8C3B, {0xC0, 0x03, 0x00, 0x00}, {255, 0, 0, 255}},
        {"r11f_g11f_b10f_blue", 0x8C3A, 0x1907, 0x8C3B, {0x00, 0x00, 0x00, 0x78}, {0, 0, 255, 255}},
        {"rgb565_red", 0x8D62, 0x1907, 0x8363, {0x00, 0xF8, 0x00, 0x00}, {255, 0, 0, 255}},
        {"rgba4_red", 0x8056, 0x1908, 0x8033, {0x08, 0xF0, 0x00, 0x00}, {255, 0, 0, 136}},
        {"bgra", 0x80E1, 0x80E1, 0x1401, {0x00, 0x00, 0xFF, 0x80}, {255, 0, 0, 128}},
        {"rgba16f", 0x881A, 0x1908, 0x140B, {0x00, 0x3C, 0, 0, 0, 0, 0x00, 0x3C}, {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = ktxHeader(c.type, c.format, c.internal, 1, 1, 0, 0, 1, 1, 0);
        // One row of one texel, padded to 4 bytes.
        put32(b, uint32_t((c.texel.size() + 3) / 4 * 4));
        b.insert(b.end(), c.texel.begin(), c.texel.end());
        while (b.size() % 4) b.push_back(0);
        CQELTexture t = loadBytes(c.name, b);
        ASSERT_GE(t.getTextureDataSize(), 2u);
        ASSERT_TRUE(Transcode(t, PixelType(kRGBA8), eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                              eCompressorQualityFastest, false));
        const uint8_t* p = t.getDataPtr(0, 0, 0);
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.rgba[i]) << "channel " << i;
    }
}

TEST(TextureKTX, RefusesBadAndHostileFiles)
{
    const std::vector<uint8_t> good = [] {
        std::vector<uint8_t> b = ktxHeader(0x1401, 0x1908, 0x8058, 2, 1, 0, 0, 1, 1, 0);
        put32(b, 8);
        for (int i = 0; i < 8; ++i) b.push_back(uint8_t(i));
        return b;
    }();
    ASSERT_EQ(loadBytes("good", good).getTextureDataSize(), 8u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"short_63", std::vector<uint8_t>(good.begin(), good.begin() + 63)});
    cases.push_back({"empty", {}});
    {
        std::vector<uint8_t> b = good;
        b[12] = 0x04, b[13] = 0x03, b[14] = 0x02, b[15] = 0x01; // big-endian file
        cases.push_back({"big_endian", b});
    }
    {
        std::vector<uint8_t> b = good;
        b[0] = 0xAC;
        cases.push_back({"identifier", b});
    }
    cases.push_back({"unknown_format", ktxHeader(0x1406, 0x1908, 0x1908, 2, 1, 0, 0, 1, 1, 0)});
    cases.push_back({"truncated_data", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"no_image_size", std::vector<uint8_t>(good.begin(), good.begin() + 64)});
    {
        // Key/value data that runs past the end of the file.
        std::vector<uint8_t> b = ktxHeader(0x1401, 0x1908, 0x8058, 1, 1, 0, 0, 1, 1, 1000);
        put32(b, 4);
        cases.push_back({"kv_past_file", b});
    }
    {
        // A pair whose size runs past the key/value data (but not past the file).
        std::vector<uint8_t> b = ktxHeader(0x1401, 0x1908, 0x8058, 1, 1, 0, 0, 1, 1, 8);
        put32(b, 0x7FFFFFF0);
        for (int i = 0; i < 64; ++i) b.push_back('A');
        cases.push_back({"pair_past_kv", b});
    }
    {
        // Key/value data too short for a pair's size.
        std::vector<uint8_t> b = ktxHeader(0x1401, 0x1908, 0x8058, 1, 1, 0, 0, 1, 1, 2);
        for (int i = 0; i < 12; ++i) b.push_back(0);
        cases.push_back({"kv_two_bytes", b});
    }
    {
        // 1 x 1 RGBA8 with 2^30 faces: 2^32 bytes, which would wrap a 32-bit size to 0.
        std::vector<uint8_t> b = ktxHeader(0x1401, 0x1908, 0x8058, 1, 1, 0, 0, 0x40000000, 1, 0);
        put32(b, 4);
        put32(b, 0);
        cases.push_back({"faces_wrap", b});
    }
    {
        std::vector<uint8_t> b = ktxHeader(0x1401, 0x1908, 0x8058, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                           0xFFFFFFFF, 0xFFFFFFFF, 0);
        put32(b, 4);
        put32(b, 0);
        cases.push_back({"all_sizes_max", b});
    }
    {
        std::vector<uint8_t> b = ktxHeader(0x1401, 0x1908, 0x8058, 65536, 65536, 0, 0, 1, 1, 0);
        put32(b, 0);
        cases.push_back({"image_larger_than_file", b});
    }
    {
        std::vector<uint8_t> b = ktxHeader(0x1401, 0x1908, 0x8058, 1, 1, 0, 0, 1, 0xFFFFFFFF, 0);
        put32(b, 4);
        put32(b, 0);
        cases.push_back({"many_levels", b});
    }
    cases.push_back({"no_levels", ktxHeader(0x1401, 0x1908, 0x8058, 2, 1, 0, 0, 1, 0, 0)});
    {
        // An imageSize larger than the rest of the file, although the file holds both levels.
        std::vector<uint8_t> b = ktxHeader(0x1401, 0x1908, 0x8058, 2, 2, 0, 0, 1, 2, 0);
        put32(b, 0xFFFFFFFD);
        for (int i = 0; i < 40; ++i) b.push_back(uint8_t(i));
        cases.push_back({"image_size_past_file", b});
    }
    for (const Case& c : cases) {
        CQELTexture t = loadBytes(c.name, c.bytes);
        EXPECT_EQ(t.getTextureDataSize(), 0u) << c.name;
        EXPECT_EQ(t.getDataPtr(0, 0, 0), nullptr) << c.name;
    }
}

TEST(TextureKTX, WriterRefusesATextureWithoutDataAndRemovesNothingElse)
{
    CQELTexture empty;
    const std::string path = tempPath("empty.ktx");
    EXPECT_FALSE(empty.saveFile(path.c_str()));
    EXPECT_TRUE(readFile(path).empty());
    // A layout of 4 bits a texel has no whole-byte rows to store: refused, and no file is left.
    CQELTexture nibbles = patterned(CQELTextureHeader(L("la", 2, 2), 2, 2));
    ASSERT_EQ(nibbles.getTextureDataSize(), 2u);
    EXPECT_FALSE(nibbles.saveFile(path.c_str()));
    EXPECT_TRUE(readFile(path).empty());
    // An extension in upper case still selects KTX.
    CQELTexture t = patterned(CQELTextureHeader(kRGBA8, 1, 2));
    const std::string upper = tempPath("upper.KTX");
    ASSERT_TRUE(t.saveFile(upper.c_str()));
    const std::vector<uint8_t> b = readFile(upper);
    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(b[1], 'K');
    CQELTexture back(upper.c_str());
    remove(upper.c_str());
    EXPECT_EQ(back.getTextureDataSize(), 8u);
}

// Every shorter prefix of a written file is refused; every single-byte change of its header and
// key/value data either loads whole or loads nothing (and never reads or writes out of bounds).
TEST(TextureKTX, SurvivesTruncationAndEveryHeaderByteChanged)
{
    CQELTexture t = patterned(CQELTextureHeader(kRGB8, 3, 5, 1, 2, 2, 1));
    t.setOrientation(eQELTOrientUp);
    const std::string path = tempPath("mutate_src.ktx");
    ASSERT_TRUE(t.saveFile(path.c_str()));
    const std::vector<uint8_t> good = readFile(path);
    remove(path.c_str());
    ASSERT_TRUE(isEmptyOrWhole(loadBytes("mutate_good", good)));
    for (size_t n = 0; n < good.size(); ++n) {
        CQELTexture cut = loadBytes("mutate_cut", std::vector<uint8_t>(good.begin(), good.begin() + n));
        EXPECT_EQ(cut.getTextureDataSize(), 0u) << n;
    }
    for (size_t at = 12; at < 96; ++at) {
        for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80), uint8_t(good[at] ^ 0x01)}) {
            std::vector<uint8_t> b = good;
            b[at] = v;
            EXPECT_TRUE(isEmptyOrWhole(loadBytes("mutate", b))) << at << " " << int(v);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Files of an independent tool: astcenc decompresses to an uncompressed KTX and reads ours.

TEST(TextureKTXInterop, LoadsTheUncompressedKTXThatAstcencWrites)
{
    if (!haveTool(kConvert) || !haveTool(kAstcenc)) GTEST_SKIP() << "astcenc or ImageMagick missing";
    // Red at the top, blue at the bottom: the first stored row must be red. A translucent image
    // comes back as RGBA8, an opaque one as RGB8 (whose rows astcenc stores without padding).
    const struct { const char* name; const char* alpha; uint64_t format; const char* rawType; uint32_t bpp; } cases[] = {
        {"translucent", " -alpha set -channel A -evaluate set 50% +channel", kRGBA8, "rgba", 4},
        {"opaque", "", kRGB8, "rgb", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = tempPath(c.name);
        const std::string png = base + ".png", astc = base + ".astc", ktx = base + ".ktx", outPng = base + "_out.png",
                          raw = base + ".raw";
        ASSERT_TRUE(run(std::string(kConvert) + " -size 7x5 gradient:red-blue" + c.alpha + " " + png));
        ASSERT_TRUE(run(std::string(kAstcenc) + " -cl " + png + " " + astc + " 4x4 -fast"));
        ASSERT_TRUE(run(std::string(kAstcenc) + " -dl " + astc + " " + ktx));
        ASSERT_TRUE(run(std::string(kAstcenc) + " -dl " + astc + " " + outPng));
        ASSERT_TRUE(run(std::string(kConvert) + " " + outPng + " -depth 8 " + c.rawType + ":" + raw));
        CQELTexture t(ktx.c_str());
        const std::vector<uint8_t> expected = readFile(raw);
        for (const std::string& p : {png, astc, ktx, outPng, raw}) remove(p.c_str());

        ASSERT_EQ(t.getTextureDataSize(), 7u * 5 * c.bpp);
        EXPECT_EQ(t.getPixelType().PixelTypeID, c.format);
        EXPECT_EQ(t.getWidth(0), 7u);
        EXPECT_EQ(t.getHeight(0), 5u);
        EXPECT_EQ(t.getOrientation(eQELTAxisY), 0);
        ASSERT_EQ(expected.size(), 7u * 5 * c.bpp);
        EXPECT_EQ(memcmp(t.getDataPtr(0, 0, 0), expected.data(), expected.size()), 0);
        const uint8_t* p = t.getDataPtr(0, 0, 0);
        EXPECT_GT(p[0], 200);                    // top-left red
        EXPECT_GT(p[4 * 7 * c.bpp + 2], 200);    // bottom-left blue
    }
}

TEST(TextureKTXInterop, LoadsTheHalfFloatKTXThatAstcencWrites)
{
    if (!haveTool(kConvert) || !haveTool(kAstcenc)) GTEST_SKIP() << "astcenc or ImageMagick missing";
    // An opaque image decoded as HDR: RGB16F rows of 42 bytes, which astcenc stores unpadded.
    const std::string png = tempPath("hdr.png"), astc = tempPath("hdr.astc"), ktx = tempPath("hdr.ktx");
    ASSERT_TRUE(run(std::string(kConvert) + " -size 7x5 gradient:red-blue " + png));
    ASSERT_TRUE(run(std::string(kAstcenc) + " -cl " + png + " " + astc + " 4x4 -fast"));
    ASSERT_TRUE(run(std::string(kAstcenc) + " -dh " + astc + " " + ktx));
    const std::vector<uint8_t> file = readFile(ktx);
    CQELTexture t(ktx.c_str());
    for (const std::string& p : {png, astc, ktx}) remove(p.c_str());

    ASSERT_GE(file.size(), 68u + 210);
    ASSERT_EQ(get32(file, 64), 210u); // imageSize of the unpadded rows
    ASSERT_EQ(t.getTextureDataSize(), 210u);
    EXPECT_EQ(t.getPixelType().PixelTypeID, L("rgb", 16, 16, 16));
    EXPECT_EQ(t.getChannelType(), eQELTVarTypeSignedFloat);
    EXPECT_EQ(memcmp(t.getDataPtr(0, 0, 0), &file[68], 210), 0);
}

TEST(TextureKTXInterop, AstcencReadsTheKTXWeWrite)
{
    if (!haveTool(kConvert) || !haveTool(kAstcenc)) GTEST_SKIP() << "astcenc or ImageMagick missing";
    // 6 x 3 RGBA8 with distinct pixels; astcenc compresses it at the highest quality and its
    // decoding stays close to what we wrote.
    CQELTexture t(CQELTextureHeader(kRGBA8, 3, 6));
    uint8_t* p = t.getDataPtr(0, 0, 0);
    for (int i = 0; i < 6 * 3; ++i) {
        p[4 * i] = uint8_t(i * 14), p[4 * i + 1] = uint8_t(255 - i * 14), p[4 * i + 2] = uint8_t(i < 9 ? 0 : 255);
        p[4 * i + 3] = 255;
    }
    const std::string ktx = tempPath("ours.ktx"), astc = tempPath("ours.astc"), png = tempPath("ours.png"),
                      raw = tempPath("ours.rgba");
    ASSERT_TRUE(t.saveFile(ktx.c_str()));
    ASSERT_TRUE(run(std::string(kAstcenc) + " -cl " + ktx + " " + astc + " 4x4 -exhaustive"));
    ASSERT_TRUE(run(std::string(kAstcenc) + " -dl " + astc + " " + png));
    ASSERT_TRUE(run(std::string(kConvert) + " " + png + " -depth 8 rgba:" + raw));
    const std::vector<uint8_t> decoded = readFile(raw);
    for (const std::string& f : {ktx, astc, png, raw}) remove(f.c_str());
    ASSERT_EQ(decoded.size(), 6u * 3 * 4);
    for (size_t i = 0; i < decoded.size(); ++i) EXPECT_NEAR(decoded[i], p[i], 24) << i;
}

} // namespace
