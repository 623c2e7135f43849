/*
 * Checks the DDS reader and writer of CQELTexture by building file images byte by byte, saving and
 * loading them through scratch files, and comparing header fields and pixel data. A file takes one
 * of two shapes: 128 header bytes described by channel masks or a FourCC, or 148 bytes when a DX10
 * extension follows. The builders maskFile and dx10File feed the reader tests, saveBytes feeds the
 * writer tests, and loadBytes turns bytes back into a texture. Loading reports no error of its own
 * here: a refused file shows as a texture of data size 0 with a null data pointer. The last tests
 * exchange files with ImageMagick and are skipped when that tool is absent.
 */
#include "Library/Source/Texture/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Library/Source/Processing/Transcode.h"
#include "Library/Source/Texture/FormatMaps.h"
#include "tests/Library/Source/Texture/ContainerTestFiles.h"

using namespace qeltexture;
using namespace containertest;

namespace {

// The low four bytes are the letters r, g, b, a in memory order (0x72, 0x67, 0x62, 0x61), and the
// high four bytes give 8 bits for each of them.
const uint64_t kRGBA8 = 0x0808080861626772ull;

/// @brief A path for a scratch file of this test.
std::string tempPath(const std::string& name) { return containertest::tempPath("cont-dds-tmp", name); }

/// @brief Saves a texture as DDS and returns the file's bytes.
std::vector<uint8_t> saveBytes(const CQELTexture& t, const std::string& name)
{
    // EXPECT is used because a gtest ASSERT returns void and does not compile in a function that
    // returns a value. A failed save is therefore recorded, and the test goes on with whatever
    // could be read.
    const std::string path = tempPath(name + ".dds");
    EXPECT_TRUE(t.saveFile(path.c_str()));
    std::vector<uint8_t> b = readFile(path);
    remove(path.c_str());
    return b;
}

/// @brief Loads bytes as a .dds file.
CQELTexture loadBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The namespace must be written out: this two-argument function hides the three-argument
    // helper of the same name from unqualified lookup.
    return containertest::loadBytes("cont-dds-tmp", name + ".dds", bytes);
}

// Offsets of the header fields, counted from the start of the file ("DDS " included).
enum : size_t {
    // The magic takes 4 bytes and the header 124, so the extension fields start at 128. The
    // extension is 20 bytes long, which puts the pixel data at 148 when it is present and at 128
    // when it is not.
    kFlags = 8, kHeight = 12, kWidth = 16, kPitch = 20, kDepth = 24, kMips = 28, kPfSize = 76, kPfFlags = 80,
    kFourCC = 84, kBits = 88, kRMask = 92, kGMask = 96, kBMask = 100, kAMask = 104, kCaps = 108, kCaps2 = 112,
    kDxgi = 128, kDimension = 132, kMisc = 136, kArraySize = 140, kMisc2 = 144
};

/// @brief A mask-form DDS file of a w x h image with the given pixel format fields and data bytes.
std::vector<uint8_t> maskFile(uint32_t w, uint32_t h, uint32_t pfFlags, uint32_t bits, uint32_t r, uint32_t g,
                              uint32_t b, uint32_t a, size_t dataBytes)
{
    // Zero filling leaves pitch, depth, level count and the second caps word at 0, so a test sets
    // just the ones it is about.
    std::vector<uint8_t> f(128 + dataBytes, 0);
    memcpy(f.data(), "DDS ", 4);
    set32(f, 4, 124);
    // 0x100F marks caps, height, width, pitch and pixel format as present.
    set32(f, kFlags, 0x100F);
    set32(f, kHeight, h);
    set32(f, kWidth, w);
    set32(f, kPfSize, 32);
    set32(f, kPfFlags, pfFlags);
    set32(f, kBits, bits);
    set32(f, kRMask, r);
    set32(f, kGMask, g);
    set32(f, kBMask, b);
    set32(f, kAMask, a);
    set32(f, kCaps, 0x1000);
    // Data bytes count up from 1, so the value of a loaded byte tells its file offset: value 25
    // was at data offset 24.
    for (size_t i = 0; i < dataBytes; ++i) f[128 + i] = uint8_t(i + 1);
    return f;
}

/// @brief A DX10 DDS file with the given extension fields and data bytes.
std::vector<uint8_t> dx10File(uint32_t w, uint32_t h, uint32_t dxgi, uint32_t dimension, uint32_t misc,
                              uint32_t arraySize, size_t dataBytes)
{
    // The extension is reserved as 20 extra data bytes, and pixel format flag 0x4 says that the
    // FourCC field is the one to read.
    std::vector<uint8_t> f = maskFile(w, h, 0x4, 0, 0, 0, 0, 0, 20 + dataBytes);
    set32(f, kFourCC, fourCC("DX10"));
    set32(f, kDxgi, dxgi);
    set32(f, kDimension, dimension);
    set32(f, kMisc, misc);
    set32(f, kArraySize, arraySize);
    // This zero is needed: maskFile has already filled the extension with its counting bytes, so
    // this field would otherwise hold 17, 18, 19, 20.
    set32(f, kMisc2, 0);
    // The count restarts at offset 148, so the first pixel byte is 1 in this form as well.
    for (size_t i = 0; i < dataBytes; ++i) f[148 + i] = uint8_t(i + 1);
    return f;
}

TEST(TextureDDS, WritesRGBA8InTheDX10Form)
{
    CQELTexture t = patterned(CQELTextureHeader(kRGBA8, 4, 4));
    std::vector<uint8_t> b = saveBytes(t, "rgba8");
    // The extension form puts 148 bytes before the data, and 4 x 4 texels of 4 bytes give the 64.
    ASSERT_EQ(b.size(), 148u + 64);
    EXPECT_EQ(memcmp(b.data(), "DDS ", 4), 0);
    EXPECT_EQ(get32(b, 4), 124u);
    EXPECT_EQ(get32(b, kFlags), 0x100Fu);
    EXPECT_EQ(get32(b, kHeight), 4u);
    EXPECT_EQ(get32(b, kWidth), 4u);
    // The pitch is one row: 4 texels of 4 bytes.
    EXPECT_EQ(get32(b, kPitch), 16u);
    EXPECT_EQ(get32(b, kDepth), 1u);
    EXPECT_EQ(get32(b, kMips), 1u);
    EXPECT_EQ(get32(b, kPfSize), 32u);
    EXPECT_EQ(get32(b, kPfFlags), 0x4u);
    EXPECT_EQ(get32(b, kFourCC), fourCC("DX10"));
    EXPECT_EQ(get32(b, kCaps), 0x1000u);
    EXPECT_EQ(get32(b, kCaps2), 0u);
    // DXGI code 28 is the linear 8-bit RGBA format, and 29, checked below, is its sRGB twin. The
    // colour space is thus carried by the code alone.
    EXPECT_EQ(get32(b, kDxgi), 28u);
    EXPECT_EQ(get32(b, kDimension), 3u);
    EXPECT_EQ(get32(b, kMisc), 0u);
    EXPECT_EQ(get32(b, kArraySize), 1u);
    EXPECT_EQ(memcmp(&b[148], t.getDataPtr(0, 0, 0), 64), 0);

    t.setColourSpace(eQELTCSpacesRGB);
    EXPECT_EQ(get32(saveBytes(t, "srgb"), kDxgi), 29u);
}

TEST(TextureDDS, WritesDimensionsCapsAndFlags)
{
    // CQELTextureHeader takes the height before the width, so this is 8 wide and 1 high. Height 1
    // makes it a 1D resource, dimension 2, where 3 stands for 2D and 4 for 3D.
    std::vector<uint8_t> line = saveBytes(patterned(CQELTextureHeader(kRGBA8, 1, 8)), "line");
    EXPECT_EQ(get32(line, kDimension), 2u);

    std::vector<uint8_t> volume = saveBytes(patterned(CQELTextureHeader(kRGBA8, 4, 4, 4, 3)), "volume");
    // On top of the basic fields come pitch (0x8), level count (0x20000) and depth (0x800000).
    EXPECT_EQ(get32(volume, kFlags), 0x1007u | 0x8 | 0x20000 | 0x800000);
    EXPECT_EQ(get32(volume, kDepth), 4u);
    EXPECT_EQ(get32(volume, kMips), 3u);
    // 0x401008 joins texture (0x1000), complex (0x8) and MIP map (0x400000). A single-level image
    // gets 0x1000 alone, as the RGBA8 test shows.
    EXPECT_EQ(get32(volume, kCaps), 0x401008u);
    EXPECT_EQ(get32(volume, kCaps2), 0x200000u);
    EXPECT_EQ(get32(volume, kDimension), 4u);
    // Depth halves along with width and height: 256 bytes for 4 x 4 x 4, 32 for 2 x 2 x 2 and 4
    // for the last texel.
    EXPECT_EQ(volume.size(), 148u + 4 * 4 * 4 * 4 + 2 * 2 * 2 * 4 + 4);

    // DXT1 cube map with three levels: the FourCC form without extension header.
    CQELTexture dxt = patterned(CQELTextureHeader(eQELTPF_DXT1, 4, 4, 1, 3, 1, 6));
    std::vector<uint8_t> cube = saveBytes(dxt, "dxt1");
    // The levels 4 x 4, 2 x 2 and 1 x 1 each take one whole 8-byte block, so a face has 24 bytes
    // and six faces have 144.
    ASSERT_EQ(cube.size(), 128u + 144);
    // Compressed data has no row pitch: flag 0x80000, linear size, replaces 0x8, and the same
    // header field then holds a byte count.
    EXPECT_EQ(get32(cube, kFlags), 0x1007u | 0x80000 | 0x20000);
    EXPECT_EQ(get32(cube, kPitch), 8u); // the top level of one face, not the whole texture
    EXPECT_EQ(get32(cube, kPfFlags), 0x4u);
    EXPECT_EQ(get32(cube, kFourCC), fourCC("DXT1"));
    EXPECT_EQ(get32(cube, kBits), 0u);
    EXPECT_EQ(get32(cube, kCaps), 0x401008u);
    // The cube bit 0x200 plus all six face bits, 0xFC00.
    EXPECT_EQ(get32(cube, kCaps2), 0xFE00u);
    // The linear size of a compressed texture counts its top level only.
    const struct { uint64_t format; uint32_t w, h, levels, members; uint32_t linearSize; } sizes[] = {
        {eQELTPF_DXT5, 8, 8, 2, 1, 64},
        {eQELTPF_DXT1, 5, 3, 1, 1, 16},
        {eQELTPF_BC1, 8, 4, 3, 3, 16},
    };
    // Sizes are counted in 4 x 4 blocks, rounded up. DXT1 at 5 x 3 needs 2 x 1 blocks of 8 bytes,
    // which is 16, and DXT5 at 8 x 8 needs 2 x 2 blocks of 16 bytes, which is 64. Further levels
    // and array members must not add to it.
    for (const auto& c : sizes) {
        CQELTexture s = patterned(CQELTextureHeader(c.format, c.h, c.w, 1, c.levels, c.members, 1, eQELTCSpacelRGB,
                                                    eQELTVarTypeUnsignedIntegerNorm));
        const std::vector<uint8_t> b = saveBytes(s, "linear");
        ASSERT_GE(b.size(), 128u);
        // The mask keeps both size flags, so this fails if the pitch flag is set beside the linear
        // size flag.
        EXPECT_EQ(get32(b, kFlags) & 0x80008u, 0x80000u) << c.w << "x" << c.h;
        EXPECT_EQ(get32(b, kPitch), c.linearSize) << c.w << "x" << c.h;
    }
    // Member, then face, then level: face 0's three levels come first.
    EXPECT_EQ(memcmp(&cube[128], dxt.getDataPtr(0, 0, 0), 8), 0);
    // getDataPtr takes level, member, face. With 8 bytes a level, face 0 fills offsets 128 to 151
    // and face 1 starts at 152.
    EXPECT_EQ(memcmp(&cube[136], dxt.getDataPtr(1, 0, 0), 8), 0);
    EXPECT_EQ(memcmp(&cube[144], dxt.getDataPtr(2, 0, 0), 8), 0);
    EXPECT_EQ(memcmp(&cube[152], dxt.getDataPtr(0, 0, 1), 8), 0);
}

TEST(TextureDDS, WritesPackedLayoutsInTheMaskForm)
{
    // In these packed layouts the first letter sits in the highest bits: rgb 5, 6, 5 puts red at
    // 0xF800 and blue at 0x1F. Luminance has no mask of its own and uses the red one, so al 8, 8
    // gives 0xFF in the red column and 0xFF00 for alpha.
    const struct { uint64_t format; int type; uint32_t flags, bits, r, g, b, a; } cases[] = {
        {L("argb", 8, 8, 8, 8), 8, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {L("rgb", 8, 8, 8), 8, 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {L("rgb", 5, 6, 5), 8, 0x40, 16, 0xF800, 0x7E0, 0x1F, 0},
        {L("argb", 4, 4, 4, 4), 8, 0x41, 16, 0xF00, 0xF0, 0xF, 0xF000},
        {L("al", 8, 8), 8, 0x20001, 16, 0xFF, 0, 0, 0xFF00},
        {L("a", 8), 8, 0x2, 8, 0, 0, 0, 0xFF},
        {L("gr", 16, 16), 9, 0x80000, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    };
    for (const auto& c : cases) {
        CQELTexture t = patterned(CQELTextureHeader(c.format, 2, 2, 1, 1, 1, 1, eQELTCSpacelRGB, EQELTVariableType(c.type)));
        std::vector<uint8_t> b = saveBytes(t, "mask");
        // Four texels follow the 128 bytes directly, so 24 bits give 140 bytes in all. An
        // extension would make the file 20 bytes longer.
        ASSERT_EQ(b.size(), 128u + 4 * c.bits / 8) << std::hex << c.format;
        EXPECT_EQ(get32(b, kFlags), 0x100Fu);
        // One row of two texels: 8 bytes at 32 bits, 6 at 24 bits, with no padding to a multiple
        // of 4.
        EXPECT_EQ(get32(b, kPitch), 2 * c.bits / 8);
        EXPECT_EQ(get32(b, kPfFlags), c.flags) << std::hex << c.format;
        // The FourCC field says DX10 even though no extension follows. The flags of these rows
        // lack 0x4, so a reader has to look at the flags before the FourCC, or it would take
        // pixels for extension fields.
        EXPECT_EQ(get32(b, kFourCC), fourCC("DX10"));
        EXPECT_EQ(get32(b, kBits), c.bits);
        EXPECT_EQ(get32(b, kRMask), c.r);
        EXPECT_EQ(get32(b, kGMask), c.g);
        EXPECT_EQ(get32(b, kBMask), c.b);
        EXPECT_EQ(get32(b, kAMask), c.a);
        CQELTexture back = loadBytes("mask_back", b);
        ASSERT_EQ(back.getTextureDataSize(), t.getTextureDataSize());
        // Format and channel type are compared as well as bytes, because the mask form is only
        // right for a layout when both come back unchanged.
        EXPECT_EQ(back.getPixelType().PixelTypeID, c.format);
        EXPECT_EQ(back.getChannelType(), c.type);
        EXPECT_EQ(memcmp(back.getDataPtr(0, 0, 0), t.getDataPtr(0, 0, 0), size_t(t.getTextureDataSize())), 0);
    }
}

// A layout whose Direct3D code reads back with another channel type or colour space is written
// with the DXGI code that names it exactly.
TEST(TextureDDS, PrefersTheDXGIFormWhenTheDirect3DCodeWouldNotReadBackExactly)
{
    // The channel type alone can decide the form: rgb 5, 6, 5 with type 8 goes out with masks in
    // the test above, while type 4 gives DXGI code 85 here. DXT1 needs code 72 because its FourCC
    // cannot express sRGB.
    const struct { uint64_t format; int type, space; uint32_t dxgi; } cases[] = {
        {L("rgb", 5, 6, 5), 4, 0, 85},
        {L("a", 8), 0, 0, 65},
        {eQELTPF_DXT1, 8, 1, 72},
        {eQELTPF_DXT5, 8, 0, 77},
    };
    for (const auto& c : cases) {
        CQELTexture t = patterned(CQELTextureHeader(c.format, 4, 4, 1, 1, 1, 1, EQELTColourSpace(c.space),
                                                    EQELTVariableType(c.type)));
        std::vector<uint8_t> b = saveBytes(t, "dxgi");
        ASSERT_GE(b.size(), 148u);
        EXPECT_EQ(get32(b, kFourCC), fourCC("DX10"));
        EXPECT_EQ(get32(b, kPfFlags), 0x4u);
        EXPECT_EQ(get32(b, kDxgi), c.dxgi);
    }
    // Without a DXGI code the Direct3D code still serves: l 8 reads back in its packed form.
    CQELTexture l8 = patterned(CQELTextureHeader(L("l", 8), 2, 2));
    std::vector<uint8_t> b = saveBytes(l8, "l8");
    // 0x20000 is the luminance flag without alpha, and the size of 128 + 4 confirms that no
    // extension was written.
    EXPECT_EQ(get32(b, kPfFlags), 0x20000u);
    EXPECT_EQ(b.size(), 128u + 4);
}

// Every row of the mask table reads as the pixel format of its Direct3D code.
TEST(TextureDDS, ReadsEveryMaskRow)
{
    // The last column is the Direct3D format number. Flags, bit count and masks must all take part
    // in the match: 31 and 35 differ only by having the red and blue masks exchanged, and the
    // 32-bit rows for 21 and 63 differ in flags as well as mask order.
    const struct { uint32_t flags, bits, r, g, b, a, code; } rows[] = {
        {0x40, 8, 0xE0, 0x1C, 0x3, 0, 27},
        {0x40, 16, 0xF800, 0x7E0, 0x1F, 0, 23},
        {0x40, 16, 0x7C00, 0x3E0, 0x1F, 0, 24},
        {0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 25},
        {0x41, 16, 0xF00, 0xF0, 0xF, 0xF000, 26},
        {0x41, 16, 0xE0, 0x1C, 0x3, 0xFF00, 29},
        {0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0, 20},
        {0x40, 32, 0xFFFF, 0xFFFF0000, 0, 0, 34},
        {0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 21},
        {0x41, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 31},
        {0x41, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 35},
        {0x40000, 16, 0x1F, 0x3E0, 0xFC00, 0, 61},
        {0x40000, 32, 0xFF, 0xFF00, 0xFF0000, 0, 62},
        {0x80000, 16, 0xFF, 0xFF00, 0, 0, 60},
        {0x80000, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 63},
        {0x80001, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 67},
        {0x80000, 32, 0xFFFF, 0xFFFF0000, 0, 0, 64},
        {0x20000, 8, 0xFF, 0, 0, 0, 50},
        {0x20001, 16, 0xFF, 0, 0, 0xFF00, 51},
        {0x20001, 8, 0xF, 0, 0, 0xF0, 52},
        {0x20000, 16, 0xFFFF, 0, 0, 0, 81},
        {0x2, 8, 0, 0, 0, 0xFF, 28},
        // Masks that a row does not look at may hold anything.
        {0x20000, 8, 0xFF, 0x12, 0x34, 0x56, 50},
    };
    for (const auto& r : rows) {
        // The file holds exactly 2 x 2 texels of the row's bit count, so a row matched to a format
        // of another size would not give the expected data size.
        CQELTexture t = loadBytes("row", maskFile(2, 2, r.flags, r.bits, r.r, r.g, r.b, r.a, 4 * r.bits / 8));
        uint64_t format = 0;
        EQELTVariableType type;
        EQELTColourSpace space;
        bool pm = false;
        // The expected format comes from the library's own Direct3D code table, so this test ties
        // the mask table to that one. It must be an ASSERT, since type and space have no initial
        // value to fall back on.
        ASSERT_TRUE(getQuellarFormatD3D(format, type, space, pm, r.code));
        ASSERT_EQ(t.getTextureDataSize(), 4u * r.bits / 8) << r.code;
        EXPECT_EQ(t.getPixelType().PixelTypeID, format) << r.code;
        EXPECT_EQ(t.getChannelType(), type) << r.code;
        // Value 1 is the byte at file offset 128, so the loader did not skip or include any header
        // bytes.
        EXPECT_EQ(t.getDataPtr(0, 0, 0)[0], 1);
    }
}

TEST(TextureDDS, ReadsFacesArraysDimensionsAndFourCCs)
{
    // dwCaps2 with one cube face bit only still gives six faces.
    std::vector<uint8_t> cube = maskFile(1, 1, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 24);
    // 0x8000 is a face bit without the general cube bit 0x200. The 24 data bytes are six faces of
    // one 4-byte texel, enough for the full cube that the loader assumes.
    set32(cube, kCaps2, 0x8000);
    CQELTexture c = loadBytes("cube", cube);
    EXPECT_EQ(c.getNumFaces(), 6u);
    EXPECT_EQ(c.getTextureDataSize(), 24u);

    // DX10: a cube flag and arraySize 2, RGBA8 sRGB; member 1 face 0 follows member 0's six faces.
    CQELTexture a = loadBytes("array", dx10File(1, 1, 29, 3, 4, 2, 48));
    // The size is asserted first because the pointer to member 1 is dereferenced below.
    ASSERT_EQ(a.getTextureDataSize(), 48u);
    EXPECT_EQ(a.getNumFaces(), 6u);
    EXPECT_EQ(a.getNumArrayMembers(), 2u);
    EXPECT_EQ(a.getColourSpace(), eQELTCSpacesRGB);
    EXPECT_EQ(a.getDataPtr(0, 1, 0)[0], 25);

    // 1D keeps height 1 whatever dwHeight says; 2D drops the depth.
    std::vector<uint8_t> line = dx10File(4, 9, 28, 2, 0, 0, 16);
    // Array size 0 counts as one member. The 16 bytes are one row of 4 texels; had height 9 been
    // honoured, 144 bytes would be needed and the file would be refused.
    CQELTexture l = loadBytes("line", line);
    EXPECT_EQ(l.getHeight(0), 1u);
    EXPECT_EQ(l.getNumArrayMembers(), 1u);
    EXPECT_EQ(l.getTextureDataSize(), 16u);
    std::vector<uint8_t> flat = dx10File(2, 2, 28, 3, 0, 1, 16);
    // Both the depth flag and a depth of 5 are set, so the extension's dimension 3 must overrule
    // the older header fields. The 16 data bytes cover one 2 x 2 slice.
    set32(flat, kFlags, 0x100F | 0x800000);
    set32(flat, kDepth, 5);
    EXPECT_EQ(loadBytes("flat", flat).getDepth(0), 1u);

    // A DXT2 FourCC file: pre-multiplied.
    std::vector<uint8_t> dxt = maskFile(4, 4, 0x4, 0, 0, 0, 0, 0, 16);
    set32(dxt, kFourCC, fourCC("DXT2"));
    CQELTexture d = loadBytes("dxt2", dxt);
    EXPECT_EQ(d.getPixelType().PixelTypeID, uint64_t(eQELTPF_DXT2));
    // Pre-multiplication has no flag in this header: the FourCC carries it, as DXT2 is the
    // pre-multiplied counterpart of DXT3.
    EXPECT_TRUE(d.isPreMultiplied());
    EXPECT_EQ(d.getTextureDataSize(), 16u);
}

// One texture shape for the save and load test. Channel type and colour space are plain ints, cast
// to their enums where the header is built.
struct RoundTrip {
    const char* name;
    uint64_t format;
    uint32_t w, h, d, mips, members, faces;
    int type, space;
};

TEST(TextureDDS, EverythingWrittenLoadsBackIdentical)
{
    // The rows mix plain, array, cube, volume and compressed textures with several channel types,
    // so that both header shapes and the level, face and member order are exercised.
    const RoundTrip cases[] = {
        {"rgba8_mips", kRGBA8, 5, 3, 1, 3, 1, 1, 0, 0},
        {"rgba8_array_cube", kRGBA8, 2, 2, 1, 2, 3, 6, 0, 1},
        {"bgra8", L("bgra", 8, 8, 8, 8), 3, 3, 1, 1, 1, 1, 0, 1},
        {"rgba16f_volume", L("rgba", 16, 16, 16, 16), 2, 2, 3, 2, 1, 1, 12, 0},
        {"rgba32f", L("rgba", 32, 32, 32, 32), 2, 1, 1, 1, 1, 1, 12, 0},
        {"rg16f_d3d", L("rg", 16, 16), 2, 2, 1, 1, 1, 1, 12, 0},
        {"r10g10b10a2", L("abgr", 2, 10, 10, 10), 2, 2, 1, 1, 1, 1, 8, 0},
        {"rgb565", L("rgb", 5, 6, 5), 3, 1, 1, 1, 1, 1, 4, 0},
        {"dxt5_cube", eQELTPF_DXT5, 8, 8, 1, 2, 1, 6, 0, 0},
        {"bc1_array", eQELTPF_BC1, 4, 4, 1, 1, 2, 1, 8, 1},
        {"bc7", eQELTPF_BC7, 4, 4, 1, 1, 1, 1, 8, 0},
        {"yuy2", eQELTPF_YUY2, 4, 2, 1, 1, 1, 1, 0, 0},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        CQELTexture t = patterned(CQELTextureHeader(c.format, c.h, c.w, c.d, c.mips, c.members, c.faces,
                                                    EQELTColourSpace(c.space), EQELTVariableType(c.type)));
        const std::string path = tempPath(std::string(c.name) + ".dds");
        if (t.getTextureDataSize() == 0) {
            // Formats without a size rule hold no data and are not written.
            EXPECT_FALSE(t.saveFile(path.c_str()));
            // A refused save must not leave header bytes behind that a later load could find.
            EXPECT_TRUE(readFile(path).empty());
            continue;
        }
        ASSERT_TRUE(t.saveFile(path.c_str()));
        // This constructor loads the file, so removal has to wait until it has returned.
        CQELTexture back(path.c_str());
        remove(path.c_str());
        expectSameTexture(back, t);
    }
}

TEST(TextureDDS, RefusesBadAndHostileFiles)
{
    // The base for most of the altered files below. It is loaded first to prove that a refusal
    // comes from the change made and not from the base itself.
    const std::vector<uint8_t> good = maskFile(2, 2, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 16);
    ASSERT_EQ(loadBytes("good", good).getTextureDataSize(), 16u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // One byte less than magic and header together.
    cases.push_back({"short_127", std::vector<uint8_t>(good.begin(), good.begin() + 127)});
    cases.push_back({"truncated_data", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    {
        std::vector<uint8_t> b = good;
        b[3] = 'X';
        cases.push_back({"magic", b});
    }
    {
        std::vector<uint8_t> b = good;
        // The header size field must hold 124, even when the rest of the file is in order.
        set32(b, 4, 128);
        cases.push_back({"header_size", b});
    }
    // X8R8G8B8 (no alpha flag, 32 bits, RGB masks) has no row.
    cases.push_back({"x8r8g8b8", maskFile(2, 2, 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0, 16)});
    cases.push_back({"unknown_fourcc", [] {
                         std::vector<uint8_t> b = maskFile(4, 4, 0x4, 0, 0, 0, 0, 0, 16);
                         set32(b, kFourCC, fourCC("ATI2"));
                         return b;
                     }()});
    // Flag 0x1 only says that alpha is present. Without an RGB, luminance, alpha-only, bump or
    // FourCC flag beside it, the masks have no meaning and no row applies.
    cases.push_back({"no_family", maskFile(2, 2, 0x1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 16)});
    cases.push_back({"dx10_dimension_5", dx10File(2, 2, 28, 5, 0, 1, 16)});
    {
        const std::vector<uint8_t> b = dx10File(2, 2, 28, 3, 0, 1, 0);
        // The cut at 140 falls inside the extension, right before the array size, so the loader
        // must check for all 148 bytes before it reads those fields.
        cases.push_back({"dx10_short", std::vector<uint8_t>(b.begin(), b.begin() + 140)});
    }
    cases.push_back({"dx10_unknown_dxgi", dx10File(2, 2, 95, 3, 0, 1, 16)});
    cases.push_back({"dx10_truncated", dx10File(2, 2, 28, 3, 0, 1, 15)});
    // 2^30 array members of one texel: 2^32 bytes, which a 32-bit size would wrap to 0.
    cases.push_back({"array_wrap", dx10File(1, 1, 28, 3, 0, 0x40000000, 16)});
    // With every extent and the array size at their maximum, the byte count exceeds even 64 bits,
    // so a wider integer alone is not enough to catch it.
    cases.push_back({"array_max", dx10File(0xFFFFFFFF, 0xFFFFFFFF, 28, 4, 4, 0xFFFFFFFF, 16)});
    {
        std::vector<uint8_t> b = good;
        // 65536 x 65536 is 2^32 texels, which wraps to 0 in 32 bits. The true need of 2^34 bytes
        // has to be compared with the 16 present.
        set32(b, kWidth, 0x10000);
        set32(b, kHeight, 0x10000);
        cases.push_back({"image_larger_than_file", b});
    }
    {
        std::vector<uint8_t> b = good;
        // The added flags declare the level count and the depth as present, so that the huge
        // values below are meant to count.
        set32(b, kFlags, 0x100F | 0x20000 | 0x800000);
        set32(b, kMips, 0xFFFFFFFF);
        set32(b, kDepth, 0xFFFFFFFF);
        cases.push_back({"levels_and_depth_max", b});
    }
    for (const Case& c : cases) {
        CQELTexture t = loadBytes(c.name, c.bytes);
        // Refusal has two visible signs, and both are required: no data size, and no pointer that
        // a caller could follow.
        EXPECT_EQ(t.getTextureDataSize(), 0u) << c.name;
        EXPECT_EQ(t.getDataPtr(0, 0, 0), nullptr) << c.name;
    }
}

// Every shorter prefix of a written file is refused; every single-byte change of its headers
// either loads whole or loads nothing (and never reads or writes out of bounds).
TEST(TextureDDS, SurvivesTruncationAndEveryHeaderByteChanged)
{
    // The first header is written with the extension, the second in the mask form, so both parsers
    // go through the loops below.
    for (const CQELTextureHeader& header :
         {CQELTextureHeader(kRGBA8, 3, 5, 1, 2, 2, 1), CQELTextureHeader(L("rgb", 5, 6, 5), 2, 3, 1, 2, 1, 1, eQELTCSpacelRGB,
                                                                         eQELTVarTypeUnsignedIntegerNorm)}) {
        const std::vector<uint8_t> good = saveBytes(patterned(header), "mutate_src");
        ASSERT_TRUE(isEmptyOrWhole(loadBytes("mutate_good", good)));
        // An empty texture also passes isEmptyOrWhole, so this line makes sure the unchanged file
        // really loads.
        ASSERT_GT(loadBytes("mutate_good", good).getTextureDataSize(), 0u);
        for (size_t n = 0; n < good.size(); ++n) {
            CQELTexture cut = loadBytes("mutate_cut", std::vector<uint8_t>(good.begin(), good.begin() + n));
            EXPECT_EQ(cut.getTextureDataSize(), 0u) << n;
        }
        // The FourCC alone cannot tell the forms apart, since mask files carry DX10 too; the size
        // decides. The rgb 5, 6, 5 file has 14 data bytes and ends at 142, below 148. Enlarging
        // that texture past 20 data bytes would pick 148 and let the loop run into its pixels.
        const size_t headerEnd = good.size() > 148 && get32(good, kFourCC) == fourCC("DX10") ? 148 : 128;
        // The magic in bytes 0 to 3 is left alone here; a changed magic has its own case in the
        // refusal test.
        for (size_t at = 4; at < headerEnd; ++at) {
            // The first three values may equal the byte already there. Flipping the lowest bit
            // always gives a real change, and a small one: a width of 5 becomes 4.
            for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80), uint8_t(good[at] ^ 0x01)}) {
                std::vector<uint8_t> b = good;
                b[at] = v;
                // Emptiness is not demanded, because some changed headers are still valid
                // descriptions of data that fits the file.
                EXPECT_TRUE(isEmptyOrWhole(loadBytes("mutate", b))) << at << " " << int(v);
            }
        }
    }
}

// One texel of a packed or float format, as other tools write it, converts to the colour its
// published format definition gives: the words of 10:10:10:2 and 11:11:10 formats hold red in
// their low bits, the Direct3D float formats hold red first in memory.
TEST(TextureDDS, ForeignTexelsConvertToTheirPublishedColours)
{
    // The form selects the builder and the meaning of code: the mask form ignores it, the FourCC
    // form stores it as a plain Direct3D number such as 112, and the DX10 form stores it as the
    // DXGI code.
    enum Form { eMask, eFourCC, eDX10 };
    struct Case {
        const char* name;
        Form form;
        uint32_t code, flags, bits, r, g, b, a; // code: FourCC or DXGI; the rest: mask form
        std::vector<uint8_t> texel;
        uint8_t rgba[4];
    };
    // Texel bytes are little-endian words. FF 03 00 C0 is 0xC00003FF: the low 10 bits are full red
    // and the top 2 bits full alpha. For code 26, C0 03 is 15 << 6, an 11-bit float with exponent
    // 15 and no mantissa, so red is 1.0. For code 115, 00 8F is 0x8F00: red 15 becomes 255 and
    // alpha 8 becomes 8 x 17 = 136. Formats without alpha must convert to 255.
    const Case cases[] = {
        {"dxgi24_red", eDX10, 24, 0, 0, 0, 0, 0, 0, {0xFF, 0x03, 0x00, 0xC0}, {255, 0, 0, 255}},
        {"dxgi24_blue", eDX10, 24, 0, 0, 0, 0, 0, 0, {0x00, 0x00, 0xF0, 0x3F}, {0, 0, 255, 0}},
        {"dxgi26_red", eDX10, 26, 0, 0, 0, 0, 0, 0, {0xC0, 0x03, 0x00, 0x00}, {255, 0, 0, 255}},
        {"dxgi26_blue", eDX10, 26, 0, 0, 0, 0, 0, 0, {0x00, 0x00, 0x00, 0x78}, {0, 0, 255, 255}},
        {"dxgi87_bgra", eDX10, 87, 0, 0, 0, 0, 0, 0, {0x00, 0x00, 0xFF, 0x80}, {255, 0, 0, 128}},
        {"dxgi85_b5g6r5", eDX10, 85, 0, 0, 0, 0, 0, 0, {0x00, 0xF8}, {255, 0, 0, 255}},
        {"dxgi86_b5g5r5a1", eDX10, 86, 0, 0, 0, 0, 0, 0, {0x1F, 0x80}, {0, 0, 255, 255}},
        {"dxgi115_b4g4r4a4", eDX10, 115, 0, 0, 0, 0, 0, 0, {0x00, 0x8F}, {255, 0, 0, 136}},
        {"d3d112_g16r16f", eFourCC, 112, 0, 0, 0, 0, 0, 0, {0x00, 0x3C, 0x00, 0x00}, {255, 0, 0, 255}},
        {"d3d115_g32r32f", eFourCC, 115, 0, 0, 0, 0, 0, 0, {0, 0, 0x80, 0x3F, 0, 0, 0, 0}, {255, 0, 0, 255}},
        {"d3d116_a32b32g32r32f", eFourCC, 116, 0, 0, 0, 0, 0, 0,
         {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}, {255, 0, 0, 255}},
        {"a8r8g8b8", eMask, 0, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {0x00, 0x00, 0xFF, 0x80}, {255, 0, 0, 128}},
        {"r8g8b8", eMask, 0, 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0, {0x00, 0x00, 0xFF}, {255, 0, 0, 255}},
        {"a8l8", eMask, 0, 0x20001, 16, 0xFF, 0, 0, 0xFF00, {0x40, 0x80}, {64, 64, 64, 128}},
        // The red mask 0x3FF00000 is the swapped form common writers give red-in-the-low-bits words.
        {"a2b10g10r10_swapped_masks", eMask, 0, 0x41, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000,
         {0xFF, 0x03, 0x00, 0xC0}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f;
        if (c.form == eDX10) {
            // The builders are asked for no data bytes, so the texel appended below lands directly
            // after the header, at 148 here and at 128 in the other branch.
            f = dx10File(1, 1, c.code, 3, 0, 1, 0);
        } else {
            f = maskFile(1, 1, c.form == eFourCC ? 0x4 : c.flags, c.bits, c.r, c.g, c.b, c.a, 0);
            if (c.form == eFourCC) set32(f, kFourCC, c.code);
        }
        f.insert(f.end(), c.texel.begin(), c.texel.end());
        CQELTexture t = loadBytes(c.name, f);
        // This has to come before the conversion, which replaces the texture's contents with
        // RGBA8.
        ASSERT_EQ(t.getTextureDataSize(), c.texel.size());
        ASSERT_TRUE(Transcode(t, PixelType(kRGBA8), eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                              eCompressorQualityFastest, false));
        const uint8_t* p = t.getDataPtr(0, 0, 0);
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.rgba[i]) << "channel " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Files of an independent tool: ImageMagick writes uncompressed DDS files.

TEST(TextureDDSInterop, LoadsTheUncompressedDDSThatImageMagickWrites)
{
    // GTEST_SKIP leaves the test at once, so nothing below runs without the tool.
    if (!haveTool(kConvert)) GTEST_SKIP() << "ImageMagick missing";
    // ImageMagick writes A8R8G8B8 for images with alpha, R8G8B8 without, and a MIP chain for
    // power-of-two sizes.
    const struct { const char* name; const char* alpha; uint32_t w, h; uint64_t format; uint32_t bpp, levels; } cases[] = {
        {"translucent", " -alpha set -channel A -evaluate set 50% +channel", 5, 3, L("argb", 8, 8, 8, 8), 4, 1},
        {"opaque", "", 5, 3, L("rgb", 8, 8, 8), 3, 1},
        {"mipmapped", " -alpha set -channel A -evaluate set 50% +channel", 8, 4, L("argb", 8, 8, 8, 8), 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = tempPath(c.name);
        const std::string png = base + ".png", dds = base + ".dds", raw = base + ".rgba";
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        ASSERT_TRUE(run(std::string(kConvert) + " -size " + size + " gradient:red-blue" + c.alpha + " " + png));
        ASSERT_TRUE(run(std::string(kConvert) + " " + png + " -define dds:compression=none " + dds));
        // The reference pixels come from ImageMagick's own reading of the DDS, not from the PNG,
        // so both decoders are given the same file.
        ASSERT_TRUE(run(std::string(kConvert) + " " + dds + " -depth 8 rgba:" + raw));
        CQELTexture t(dds.c_str());
        const std::vector<uint8_t> rgba = readFile(raw);
        // Files are removed before the first check on the texture, so that a failing ASSERT does
        // not leave them behind.
        for (const std::string& p : {png, dds, raw}) remove(p.c_str());

        const uint32_t texels = c.w * c.h;
        // At least, not exactly: the 8 x 4 case also holds its smaller levels. Its four levels are
        // 8 x 4, 4 x 2, 2 x 1 and 1 x 1, and only the first is compared.
        ASSERT_GE(t.getTextureDataSize(), uint64_t(texels) * c.bpp);
        EXPECT_EQ(t.getPixelType().PixelTypeID, c.format);
        EXPECT_EQ(t.getChannelType(), eQELTVarTypeUnsignedIntegerNorm);
        EXPECT_EQ(t.getWidth(0), c.w);
        EXPECT_EQ(t.getHeight(0), c.h);
        EXPECT_EQ(t.getNumMIPLevels(), c.levels);
        ASSERT_EQ(rgba.size(), texels * 4u);
        // The packed words hold blue in their low byte: memory order b, g, r (, a).
        const uint8_t* p = t.getDataPtr(0, 0, 0);
        for (size_t i = 0; i < texels; ++i) {
            EXPECT_EQ(p[c.bpp * i + 0], rgba[4 * i + 2]) << i;
            EXPECT_EQ(p[c.bpp * i + 1], rgba[4 * i + 1]) << i;
            EXPECT_EQ(p[c.bpp * i + 2], rgba[4 * i + 0]) << i;
            // Without this test the 3-byte format would be read with a 4-byte stride and run past
            // its data.
            if (c.bpp == 4) {
                EXPECT_EQ(p[4 * i + 3], rgba[4 * i + 3]) << i;
            }
        }
        // A fixed expectation beside the comparison: the gradient starts red in the top row, and
        // byte 2 of a texel is red.
        EXPECT_GT(p[2], 200); // top-left red
    }
}

TEST(TextureDDSInterop, ExchangesDXT1FilesWithImageMagick)
{
    if (!haveTool(kConvert)) GTEST_SKIP() << "ImageMagick missing";
    // ImageMagick's DXT1 file of an 8 x 4 image with its MIP chain loads as DXT1 blocks; written
    // back by us, ImageMagick decodes it to the same pixels, and both give the linear size as the
    // bytes of the top level.
    const std::string png = tempPath("dxt_in.png"), theirs = tempPath("dxt_theirs.dds"), ours = tempPath("dxt_ours.dds"),
                      rawTheirs = tempPath("dxt_theirs.rgba"), rawOurs = tempPath("dxt_ours.rgba");
    ASSERT_TRUE(run(std::string(kConvert) + " -size 8x4 gradient:red-blue " + png));
    ASSERT_TRUE(run(std::string(kConvert) + " " + png + " -define dds:compression=dxt1 " + theirs));
    const std::vector<uint8_t> file = readFile(theirs);
    CQELTexture t(theirs.c_str());
    ASSERT_GE(file.size(), 128u);
    // Everything after byte 128 is pixel data, so the file has no extension. The four levels take
    // 2, 1, 1 and 1 blocks of 8 bytes, 40 in all.
    ASSERT_EQ(t.getTextureDataSize(), file.size() - 128);
    EXPECT_EQ(t.getPixelType().PixelTypeID, uint64_t(eQELTPF_DXT1));
    EXPECT_EQ(t.getNumMIPLevels(), 4u);
    // The blocks must be kept as they are, without decoding. One comparison covers all levels
    // because there is a single face and member.
    EXPECT_EQ(memcmp(t.getDataPtr(0, 0, 0), &file[128], file.size() - 128), 0);
    ASSERT_TRUE(t.saveFile(ours.c_str()));
    const std::vector<uint8_t> written = readFile(ours);
    ASSERT_EQ(written.size(), file.size());
    // Two blocks of 8 bytes in the top level, although the whole chain has 40 bytes.
    EXPECT_EQ(get32(written, kPitch), 16u);
    EXPECT_EQ(get32(file, kPitch), 16u);
    ASSERT_TRUE(run(std::string(kConvert) + " " + theirs + " -depth 8 rgba:" + rawTheirs));
    ASSERT_TRUE(run(std::string(kConvert) + " " + ours + " -depth 8 rgba:" + rawOurs));
    const std::vector<uint8_t> a = readFile(rawTheirs), b = readFile(rawOurs);
    for (const std::string& p : {png, theirs, ours, rawTheirs, rawOurs}) remove(p.c_str());
    // The size check keeps two empty outputs from passing as equal.
    ASSERT_EQ(a.size(), 8u * 4 * 4);
    EXPECT_EQ(a, b);
}

TEST(TextureDDSInterop, ImageMagickReadsTheDDSWeWrite)
{
    if (!haveTool(kConvert)) GTEST_SKIP() << "ImageMagick missing";
    // a, r, g, b packed in a 32-bit word: the A8R8G8B8 mask form that every DDS reader knows.
    CQELTexture t(CQELTextureHeader(L("argb", 8, 8, 8, 8), 2, 3, 1, 1, 1, 1, eQELTCSpacelRGB,
                                    eQELTVarTypeUnsignedIntegerNorm));
    uint8_t* p = t.getDataPtr(0, 0, 0);
    // Within a texel the four channels always differ, so an exchanged pair cannot go unnoticed:
    // for i = 5 they are blue 50, green 150, red 200 and alpha 205.
    for (int i = 0; i < 6; ++i) {
        p[4 * i + 0] = uint8_t(10 * i);       // blue
        p[4 * i + 1] = uint8_t(100 + 10 * i); // green
        p[4 * i + 2] = uint8_t(250 - 10 * i); // red
        p[4 * i + 3] = uint8_t(200 + i);      // alpha
    }
    const std::string dds = tempPath("ours.dds"), raw = tempPath("ours.rgba");
    ASSERT_TRUE(t.saveFile(dds.c_str()));
    ASSERT_TRUE(run(std::string(kConvert) + " " + dds + " -depth 8 rgba:" + raw));
    const std::vector<uint8_t> rgba = readFile(raw);
    remove(dds.c_str());
    remove(raw.c_str());
    // 3 x 2 texels of 4 bytes; this also guards the indexing below.
    ASSERT_EQ(rgba.size(), 24u);
    for (int i = 0; i < 6; ++i) {
        // p still points into the texture that was saved, in b, g, r, a order, while ImageMagick's
        // raw output is r, g, b, a. Hence offsets 0 and 2 trade places.
        EXPECT_EQ(rgba[4 * i + 0], p[4 * i + 2]) << i;
        EXPECT_EQ(rgba[4 * i + 1], p[4 * i + 1]) << i;
        EXPECT_EQ(rgba[4 * i + 2], p[4 * i + 0]) << i;
        EXPECT_EQ(rgba[4 * i + 3], p[4 * i + 3]) << i;
    }
}

} // namespace
