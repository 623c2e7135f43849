/*
 * Exercises the old texture files in three layers: the table between legacy pixel codes and
 * current formats, the header conversions, and whole files read from memory or written to disk.
 * Input files are put together with legacyHeader() and passed to load(), so the expected sizes
 * follow from the header fields. Write tests save to a path from scratchPath(), read the bytes
 * back and delete the file. Writing takes an API family, because one format can have different
 * codes in different families and none in others. The closing test feeds cut, oversized and
 * bit-flipped files, which must give an empty texture or one that agrees with its header.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Library/Source/Texture/LegacyQEL.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/Library/Source/Texture/QELFileBytes.h"

using namespace qeltexture;

namespace {

using qeltexture_test::Bytes;
using qeltexture_test::put32;

/// @brief A legacy header as file bytes (version 2 with its magic and surfaces, else version 1).
Bytes legacyHeader(bool version2, uint32_t width, uint32_t height, uint32_t storedMips, uint32_t word,
                   uint32_t surfaces = 1)
{
    Bytes b;
    // Eleven 32-bit words make 44 bytes, and the two extra words of version 2 make 52, so this
    // value has to match the number of words written below.
    put32(b, version2 ? 52 : 44);
    // Height comes before width in the file, the reverse of the parameter order.
    put32(b, height);
    put32(b, width);
    // The stored count leaves out the top level: 0 stands for one level and 1 for two.
    put32(b, storedMips);
    put32(b, word);
    // The data size stays 0 and the files built here still load, so the reader must get the size
    // from dimensions, levels and surfaces. A test that compares a written header has to patch
    // this word.
    put32(b, 0);
    put32(b, 32);
    for (int i = 0; i < 4; ++i)
        put32(b, 0);
    if (version2) {
        put32(b, 0x214C4551);
        put32(b, surfaces);
    }
    return b;
}

/// @brief The pixel format of a layout given as letters and bit counts.
uint64_t layout(const char* letters, uint8_t b1, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0)
{
    return QELTLayoutFromLetters(letters, b1, b2, b3, b4);
}

/// @brief The texture read from a file image in memory.
CQELTexture load(const Bytes& bytes)
{
    return CQELTexture(bytes.data(), bytes.size());
}

/// @brief A scratch file path, removed by the caller.
std::string scratchPath()
{
    // mkstemp() replaces the X characters in place, so the name must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/brindle_legacy_XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    // The file goes away again and just its unique name is kept. The tests of refused writes
    // depend on this: a file found at the path later can only come from the save under test.
    unlink(name);
    return name;
}

/// @brief The bytes of a file, empty when it is missing.
Bytes readAll(const std::string& path)
{
    return qeltexture_test::readFileBytes(path);
}

TEST(LegacyQEL, ReadingMap)
{
    struct Case {
        uint32_t code;
        uint64_t format;
        uint32_t type;
        uint32_t space;
        bool pm;
    };
    // Code 18 reads as plain rgba 8,8,8,8; code 98 gives the same layout with colour space 1, and
    // 146 adds pre-multiplied alpha to that.
    const Case cases[] = {
        {0, layout("argb", 4, 4, 4, 4), 4, 0, false},   {5, layout("argb", 8, 8, 8, 8), 8, 0, false},
        {7, layout("i", 8), 0, 0, false},               {9, 18, 0, 0, false},
        {13, 3, 0, 0, false},                           {18, layout("rgba", 8, 8, 8, 8), 0, 0, false},
        {22, layout("l", 8), 0, 0, false},              {29, 4, 0, 0, false},
        {39, layout("lgr", 6, 5, 5), 9, 0, false},      {52, layout("gr", 32, 32), 12, 0, false},
        {54, 6, 0, 0, false},                           {68, layout("al", 8, 8), 8, 0, false},
        {82, layout("rgba", 32, 32, 32, 32), 11, 0, false}, {90, layout("rgba", 16, 16, 16, 16), 7, 0, false},
        {96, layout("rgb", 11, 11, 10), 12, 0, false},  {98, layout("rgba", 8, 8, 8, 8), 0, 1, false},
        {113, layout("rg", 8, 8), 3, 0, false},         {125, 19, 12, 0, false},
        {127, 21, 0, 0, false},                         {146, layout("rgba", 8, 8, 8, 8), 0, 1, true},
        {149, layout("rgba", 4, 4, 4, 4), 4, 1, false}, {155, layout("a", 8), 0, 0, false},
        {170, layout("bgrx", 4, 4, 4, 4), 4, 1, false}, {181, layout("abgr", 8, 8, 8, 8), 0, 0, true},
    };
    for (const Case& c : cases) {
        PixelType format;
        EQELTColourSpace space;
        EQELTVariableType type;
        // pm starts at the opposite of the expected flag, so the map has to write it for every
        // code, including those where it is false.
        bool pm = !c.pm;
        MapLegacyEnumToNewFormat(c.code, format, space, type, pm);
        EXPECT_EQ(c.format, format.PixelTypeID) << c.code;
        EXPECT_EQ(c.type, uint32_t(type)) << c.code;
        EXPECT_EQ(c.space, uint32_t(space)) << c.code;
        EXPECT_EQ(c.pm, pm) << c.code;
    }
    // Codes without a format do not fail; they give format 51, colour space 0, type 14 and no
    // pre-multiplied alpha. The presets (0, 9, 0 and true) differ from all of these, so each
    // output has to be written.
    for (uint32_t unknown : {14u, 15u, 30u, 36u, 55u, 63u, 71u, 79u, 128u, 137u, 143u, 182u, 255u}) {
        uint64_t format = 0;
        uint32_t space = 9, type = 0;
        bool pm = true;
        QELTMapLegacyTextureEnumToNewFormat(unknown, format, space, type, pm);
        EXPECT_EQ(51u, format) << unknown;
        EXPECT_EQ(0u, space);
        EXPECT_EQ(14u, type);
        EXPECT_FALSE(pm);
    }
}

// The code depends on the family: rgba 8,8,8,8 with t0 is 18 for OpenGL, 97 for eDX10 and 145 for
// eOVG in sRGB, and it has no code for eD3DM.
TEST(LegacyQEL, WritingMapByFamily)
{
    const uint64_t rgba8 = layout("rgba", 8, 8, 8, 8);
    struct Case {
        uint64_t format;
        EQELTVariableType type;
        EQELTColourSpace space;
        bool pm;
        ELegacyApi api;
        uint32_t code;
    };
    const EQELTVariableType t0 = eQELTVarTypeUnsignedByteNorm, t4 = eQELTVarTypeUnsignedShortNorm,
                            t8 = eQELTVarTypeUnsignedIntegerNorm, t9 = eQELTVarTypeSignedIntegerNorm,
                            t12 = eQELTVarTypeSignedFloat;
    const EQELTColourSpace lin = eQELTCSpacelRGB, srgb = eQELTCSpacesRGB;
    // The no-code value has all bits set because 0 is a real code: argb 4,4,4,4 with t8 is written
    // as 0 for eDX9.
    const uint32_t none = 0xFFFFFFFFu;
    // Families differ in which inputs they heed. eOGL gives 18 for rgba 8,8,8,8 whatever the
    // colour space and flag, eDX10 tells 128 from 129 by colour space for id 7, and eOVG uses
    // both, giving 145, 146 and 153. A family value of 0 and eMGL have no codes for this format.
    const Case cases[] = {
        {rgba8, t0, lin, false, eOGLES, 18},
        {rgba8, t0, srgb, true, eOGL, 18},
        {rgba8, t4, lin, false, eOGLES2, none},
        {layout("i", 8), t0, lin, false, eOGL, 22},
        {layout("l", 8), t0, lin, false, eOGL, none},
        {0, t0, lin, false, eOGL, 24},
        {3, t12, lin, false, eOGL, 25},
        {6, t8, lin, false, eOGL, 54},
        {rgba8, t0, lin, false, eD3DM, none},
        {layout("argb", 4, 4, 4, 4), t8, lin, false, eDX9, 0},
        {layout("argb", 4, 4, 4, 4), t4, lin, false, eDX9, none},
        {layout("argb", 8, 3, 3, 2), t8, lin, false, eD3DM, 6},
        {9, t0, lin, false, eD3DM, 34},
        {layout("lgr", 6, 5, 5), t9, lin, false, eDX9, 39},
        {layout("rg", 32, 32), t12, lin, false, eDX9, 52},
        {layout("gr", 32, 32), t12, lin, false, eDX9, none},
        {layout("abgr", 32, 32, 32, 32), t12, lin, false, eDX9, 53},
        {layout("l", 8), t8, lin, false, eDX9, 67},
        {17, t0, lin, false, eDX9, 70},
        {rgba8, t0, lin, false, eDX10, 97},
        {rgba8, t0, srgb, false, eDX10, 97},
        {layout("r", 8), t0, lin, false, eDX10, 119},
        {layout("rgb", 11, 11, 10), t12, lin, false, eDX10, 96},
        {7, t8, lin, false, eDX10, 128},
        {7, t8, srgb, false, eDX10, 129},
        {11, t8, srgb, false, eDX10, 133},
        {7, t0, lin, false, eDX10, none},
        {12, t9, lin, false, eDX10, 135},
        {13, t8, lin, false, eDX10, 136},
        {20, t0, lin, false, eDX10, 126},
        {18, t0, lin, false, eDX10, none},
        {rgba8, t0, srgb, false, eOVG, 145},
        {rgba8, t0, srgb, true, eOVG, 146},
        {rgba8, t0, lin, true, eOVG, 153},
        {rgba8, t4, lin, false, eOVG, none},
        {layout("rgb", 5, 6, 5), t4, srgb, true, eOVG, 147},
        {layout("rgb", 5, 6, 5), t4, lin, false, eOVG, none},
        {layout("bgra", 4, 4, 4, 4), t4, srgb, false, eOVG, 170},
        {layout("bgrx", 4, 4, 4, 4), t4, srgb, false, eOVG, none},
        {layout("abgr", 4, 4, 4, 4), t4, srgb, false, eOVG, 178},
        {18, t12, srgb, true, eOVG, 156},
        {rgba8, t0, lin, false, static_cast<ELegacyApi>(0), none},
        {rgba8, t0, lin, false, eMGL, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, MapNewFormatToLegacyEnum(PixelType(c.format), c.space, c.type, c.pm, c.api))
            << std::hex << c.format << std::dec << " api " << c.api;
}

TEST(LegacyQEL, EveryReadableCodeWritesBackInItsFamily)
{
    // Each family writes its own codes back from what they read, except the pairs that are not
    // inverse: codes read with another channel type or channel than they are written from, and the
    // codes never produced.
    const uint32_t none = 0xFFFFFFFFu;
    // The codes a family owns are given as up to three inclusive ranges. An unused range is
    // written as 1 to 0, which no code can satisfy.
    struct Family {
        ELegacyApi api;
        uint32_t first1, last1, first2, last2, first3, last3;
        // Pairs of a code and the different result expected when what it reads as is written
        // again.
        std::vector<std::pair<uint32_t, uint32_t> > exceptions;
    };
    // Code 98 reads as rgba 8,8,8,8 in sRGB, which eDX10 writes as 97. Code 22 reads as l 8 but is
    // written from i 8, code 0 reads with t 4 but is written from t 8, and 170 reads as bgrx but
    // is written from bgra, so these three find no code on the way back.
    const Family families[] = {
        {eOGLES, 16, 29, 54, 54, 1, 0, {{22, none}, {23, none}}},
        {eOGLES2, 16, 29, 54, 54, 1, 0, {{22, none}, {23, none}}},
        {eOGL, 16, 29, 54, 54, 1, 0, {{22, none}, {23, none}}},
        {eD3DM, 0, 13, 32, 53, 64, 70,
         {{0, none}, {1, none}, {2, none}, {3, none}, {6, none}, {7, none}, {8, none}, {9, none}, {10, 70}, {11, 69},
          {52, none}}},
        {eDX9, 0, 13, 32, 53, 64, 70,
         {{0, none}, {1, none}, {2, none}, {3, none}, {6, none}, {7, none}, {8, none}, {9, none}, {10, 70}, {11, 69},
          {52, none}}},
        {eDX10, 80, 137, 1, 0, 1, 0, {{98, 97}, {123, 119}, {124, none}, {125, none}}},
        {eOVG, 144, 181, 1, 0, 1, 0, {{170, none}, {178, none}}},
    };
    for (const Family& family : families) {
        for (uint32_t code = 0; code < 256; ++code) {
            const bool own = (code >= family.first1 && code <= family.last1) ||
                             (code >= family.first2 && code <= family.last2) ||
                             (code >= family.first3 && code <= family.last3);
            PixelType format;
            EQELTColourSpace space;
            EQELTVariableType type;
            bool pm;
            MapLegacyEnumToNewFormat(code, format, space, type, pm);
            // Format 51 marks a number inside the family's ranges that has no format, so there is
            // nothing to write back.
            if (!own || format.PixelTypeID == 51)
                continue;
            // The code itself is expected unless the family's list names another result for it.
            uint32_t expected = code;
            for (const auto& e : family.exceptions)
                if (e.first == code)
                    expected = e.second;
            // The flag and colour space go back in exactly as they were read, since eOVG needs
            // them to tell its codes apart.
            EXPECT_EQ(expected, MapNewFormatToLegacyEnum(format, space, type, pm, family.api))
                << "code " << code << " family " << family.api;
        }
    }
}

TEST(LegacyQEL, ReadsVersionTwoAndOne)
{
    // 4 x 2 pixels of 4 bytes with a stored MIP count of 0 make one level of 32 bytes.
    Bytes v2 = legacyHeader(true, 4, 2, 0, 18);
    for (int i = 0; i < 32; ++i)
        v2.push_back(static_cast<uint8_t>(i));
    const CQELTexture texture = load(v2);
    ASSERT_EQ(32u, texture.getTextureDataSize());
    EXPECT_EQ(QELStandard8PixelType, texture.getPixelType());
    EXPECT_EQ(4u, texture.getWidth());
    EXPECT_EQ(2u, texture.getHeight());
    EXPECT_EQ(1u, texture.getNumMIPLevels());
    EXPECT_EQ(1u, texture.getNumArrayMembers());
    EXPECT_EQ(1u, texture.getNumFaces());
    // The pixel data starts right behind the 52 header bytes and is taken over unchanged.
    EXPECT_EQ(0, memcmp(v2.data() + 52, texture.getDataPtr(), 32));

    // A stored count of 1 with the MIP flag 0x100 gives two levels: 2 x 2 x 4 = 16 bytes and 1 x 1
    // x 4 = 4 bytes, 20 in all. Version 1 has no surface count.
    Bytes v1 = legacyHeader(false, 2, 2, 1, 18 | 0x100);
    for (int i = 0; i < 20; ++i)
        v1.push_back(static_cast<uint8_t>(100 + i));
    const CQELTexture old = load(v1);
    ASSERT_EQ(20u, old.getTextureDataSize());
    EXPECT_EQ(2u, old.getNumMIPLevels());
    EXPECT_EQ(100, old.getDataPtr(0)[0]);
    // Level 1 begins after the 16 bytes of level 0, so its first byte is 100 + 16 = 116.
    EXPECT_EQ(116, old.getDataPtr(1)[0]);
}

TEST(LegacyQEL, CubeMapsArrayMembersAndLegacyDataOrder)
{
    // 2 x 2 RGBA8, two levels (16 + 4 bytes), cube map with 12 surfaces: 6 faces, 2 members. The file
    // holds member 0 faces 0 to 5 (each with both levels), then member 1.
    Bytes file = legacyHeader(true, 2, 2, 1, 18 | 0x100 | 0x1000, 12);
    // The highest value is 11 * 20 + 19 = 239, so no byte wraps and each of the 240 bytes is
    // unique. A surface or level put in the wrong place therefore shows up.
    for (uint32_t surface = 0; surface < 12; ++surface)
        for (uint32_t i = 0; i < 20; ++i)
            file.push_back(static_cast<uint8_t>(surface * 20 + i));
    const CQELTexture texture = load(file);
    ASSERT_EQ(240u, texture.getTextureDataSize());
    EXPECT_EQ(6u, texture.getNumFaces());
    EXPECT_EQ(2u, texture.getNumArrayMembers());
    for (uint32_t member = 0; member < 2; ++member)
        for (uint32_t face = 0; face < 6; ++face) {
            // Faces run fastest in the file. Member 1, face 2 is surface 8, so its level 0 starts
            // with 160 and its level 1 with 176.
            const uint32_t surface = member * 6 + face;
            EXPECT_EQ(uint8_t(surface * 20), texture.getDataPtr(0, member, face)[0]);
            EXPECT_EQ(uint8_t(surface * 20 + 16), texture.getDataPtr(1, member, face)[0]);
        }
}

TEST(LegacyQEL, FlagsBecomeMetaData)
{
    // 0x10000 is the vertical flip flag and 0x400 the bump map flag. Both are single bits without
    // further detail, so the reader has to fill in a scale of 1 and the order xyz.
    Bytes file = legacyHeader(true, 1, 1, 0, 18 | 0x10000 | 0x400);
    put32(file, 0x11223344);
    const CQELTexture texture = load(file);
    ASSERT_EQ(4u, texture.getTextureDataSize());
    EXPECT_EQ(eQELTOrientUp, texture.getOrientation(eQELTAxisY));
    EXPECT_EQ(0, texture.getOrientation(eQELTAxisX));
    EXPECT_TRUE(texture.isBumpMap());
    EXPECT_FLOAT_EQ(1.0f, texture.getBumpMapScale());
    EXPECT_STREQ("xyz", texture.getBumpMapOrder().c_str());
    // The orientation entry takes 15 bytes, as the conversion below shows on its own, which leaves
    // 20 for the bump map entry.
    EXPECT_EQ(35u, texture.getMetaDataSize());

    // The older conversion counts MIP levels only with the MIP-mapped flag and keeps 0 members.
    QELTextureHeaderV2 old;
    old.u32Height = 4;
    old.u32Width = 8;
    old.u32MIPMapCount = 3;
    // 0x1000 marks a cube map, but the MIP flag 0x100 is absent, so the stored count of 3 is
    // ignored and one level results.
    old.u32PixelTypeWord = 18 | 0x1000;
    old.u32NumSurfaces = 0;
    QELTextureHeaderV3 record;
    // The map is optional in this conversion; without one, and with no orientation or bump flag
    // set, the metadata size is 0.
    QELTConvertOldTextureHeaderToV3(&old, record, nullptr);
    EXPECT_EQ(1u, record.u32MIPMapCount);
    EXPECT_EQ(0u, record.u32NumSurfaces);
    EXPECT_EQ(6u, record.u32NumFaces);
    EXPECT_EQ(0u, record.u32MetaDataSize);
    // With the MIP flag the count becomes 3 + 1 = 4, and the 12 surfaces of the cube map divide
    // into 2 members of 6 faces.
    old.u32PixelTypeWord |= 0x100 | 0x10000;
    old.u32NumSurfaces = 12;
    MetaDataMap map;
    QELTConvertOldTextureHeaderToV3(&old, record, &map);
    EXPECT_EQ(4u, record.u32MIPMapCount);
    EXPECT_EQ(2u, record.u32NumSurfaces);
    EXPECT_EQ(15u, record.u32MetaDataSize);
    EXPECT_EQ(1u, map.GetSize());
    // Version 2 conversion: the stored count plus one, whatever the flag; 0 members become 1.
    QELTextureHeaderV2 v2 = old;
    v2.u32PixelTypeWord = 18;
    v2.u32NumSurfaces = 0;
    ConvertTextureHeader2To3(v2, record, map);
    EXPECT_EQ(4u, record.u32MIPMapCount);
    EXPECT_EQ(1u, record.u32NumSurfaces);
    // The map still held the orientation entry from the call before, so an empty map here shows
    // that the conversion removes old entries.
    EXPECT_EQ(0u, map.GetSize());
}

TEST(LegacyQEL, WritesVersionTwoAndReadsItBack)
{
    const std::string path = scratchPath();
    // Two levels of 16 and 4 bytes over six faces make 120 bytes.
    CQELTexture texture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2, 1, 2, 1, 6));
    // Multiplying by 3 wraps past 255, yet no value repeats within 120 bytes, so faces or levels
    // that swap places cannot compare equal.
    for (uint64_t i = 0; i < texture.getTextureDataSize(); ++i)
        texture.getDataPtr()[i] = static_cast<uint8_t>(i * 3);
    texture.setOrientation(eQELTOrientUp);
    // The legacy header has one flag for a bump map and no room for the scale or the channel
    // order, so 2.0 and rgb are not written.
    texture.setBumpMap(2.0f, "rgb");
    ASSERT_TRUE(texture.saveFileLegacyQEL(path.c_str(), eOGL));
    const Bytes file = readAll(path);
    unlink(path.c_str());
    ASSERT_EQ(52u + 120u, file.size());
    // The stored count is 1 for two levels, and the surface count is 6 for one member of six
    // faces.
    Bytes expectedHeader = legacyHeader(true, 2, 2, 1, 18 | 0x100 | 0x1000 | 0x400 | 0x10000, 6);
    // Byte 20 is the low byte of the sixth word, which legacyHeader() leaves at 0. As 120 fits in
    // one byte, the other three stay as they are.
    expectedHeader[20] = 120; // data size
    EXPECT_EQ(expectedHeader, Bytes(file.begin(), file.begin() + 52));
    // Legacy order: face 0 level 0, face 0 level 1, face 1 level 0, ...
    EXPECT_EQ(0, memcmp(file.data() + 52, texture.getDataPtr(0, 0, 0), 16));
    // Level 0 of face 0 fills bytes 52 to 67, so its level 1 starts at 68, and after those 4 bytes
    // face 1 starts at 72.
    EXPECT_EQ(0, memcmp(file.data() + 68, texture.getDataPtr(1, 0, 0), 4));
    EXPECT_EQ(0, memcmp(file.data() + 72, texture.getDataPtr(0, 0, 1), 16));

    const CQELTexture loaded = load(file);
    ASSERT_EQ(texture.getTextureDataSize(), loaded.getTextureDataSize());
    // Comparing the whole block shows that the reader undoes exactly the reordering that the
    // writer did.
    EXPECT_EQ(0, memcmp(texture.getDataPtr(), loaded.getDataPtr(), texture.getTextureDataSize()));
    EXPECT_EQ(6u, loaded.getNumFaces());
    EXPECT_EQ(2u, loaded.getNumMIPLevels());
    EXPECT_EQ(eQELTOrientUp, loaded.getOrientation(eQELTAxisY));

    // ETC1 with family 4 is code 54, which reads back as ETC1.
    CQELTexture etc(CQELTextureHeader(eQELTPF_ETC1, 4, 4));
    ASSERT_TRUE(etc.saveFileLegacyQEL(path.c_str(), eOGL));
    const Bytes etcFile = readAll(path);
    unlink(path.c_str());
    // A 4 x 4 ETC1 texture is a single block of 8 bytes, and 52 + 8 = 60.
    ASSERT_EQ(60u, etcFile.size());
    // Byte 16 is the low byte of the pixel word, which holds the format code; the flags lie above
    // it.
    EXPECT_EQ(54u, etcFile[16]);
    EXPECT_EQ(uint64_t(eQELTPF_ETC1), load(etcFile).getPixelType().PixelTypeID);

    // QELTC version 1 with alpha sets the alpha flag and mask.
    const QELTextureHeaderV2 alpha = ConvertTextureHeader3To2(CQELTextureHeader(eQELTPF_QELTCI_4bpp_RGBA, 8, 8), eOGL);
    EXPECT_EQ(25u | 0x8000u, alpha.u32PixelTypeWord);
    EXPECT_EQ(1u, alpha.u32AlphaBitMask);
    // rgba 8,8,8,8 has no code for eD3DM, so the whole pixel word becomes the no-code value, even
    // though the header has three levels and would otherwise need the MIP flag.
    EXPECT_EQ(0xFFFFFFFFu, ConvertTextureHeader3To2(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2, 1, 3), eD3DM).u32PixelTypeWord);
}

TEST(LegacyQEL, RefusedWritesLeaveNoFile)
{
    const std::string path = scratchPath();
    // The legacy header has no depth field, so a texture with depth 2 cannot be described and must
    // be refused.
    const CQELTexture volume(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 4, 4, 2));
    EXPECT_FALSE(volume.saveFileLegacyQEL(path.c_str(), eOGL));
    EXPECT_NE(0, access(path.c_str(), F_OK));
    const CQELTexture rgba(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 4, 4));
    // A format without a code in the requested family must be refused before a file is made at the
    // path.
    EXPECT_FALSE(rgba.saveFileLegacyQEL(path.c_str(), eD3DM));
    EXPECT_NE(0, access(path.c_str(), F_OK));
    const CQELTexture empty;
    EXPECT_FALSE(empty.saveFileLegacyQEL(path.c_str(), eOGL));
    EXPECT_NE(0, access(path.c_str(), F_OK));
    EXPECT_FALSE(rgba.saveFileLegacyQEL("/nonexistent-dir/x.qel", eOGL));
    // The header holds one face or a six-face cube map: 2 faces and 4 members (8 surfaces) would
    // read back as one six-face member; such counts are refused. 1 and 6 faces write.
    for (uint32_t faces : {2u, 3u, 5u, 7u, 12u}) {
        SCOPED_TRACE(faces);
        const CQELTexture odd(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2, 1, 1, 4, faces));
        // The texture itself has to be sound, so that the refusal can be put down to the face
        // count and not to missing data.
        ASSERT_NE(0u, odd.getTextureDataSize());
        EXPECT_FALSE(odd.saveFileLegacyQEL(path.c_str(), eOGL));
        EXPECT_NE(0, access(path.c_str(), F_OK));
    }
    for (uint32_t faces : {1u, 6u}) {
        SCOPED_TRACE(faces);
        const CQELTexture held(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 2, 2, 1, 1, 4, faces));
        // Four members are stored as 4 surfaces for one face and 24 for six. The cube flag tells
        // the reader to divide by 6, so both come back as four members.
        ASSERT_TRUE(held.saveFileLegacyQEL(path.c_str(), eOGL));
        const CQELTexture loaded = load(readAll(path));
        unlink(path.c_str());
        EXPECT_EQ(faces, loaded.getNumFaces());
        EXPECT_EQ(4u, loaded.getNumArrayMembers());
        EXPECT_EQ(held.getTextureDataSize(), loaded.getTextureDataSize());
    }
}

TEST(LegacyQEL, DamagedLegacyFilesFailCleanly)
{
    Bytes valid = legacyHeader(true, 2, 2, 1, 18 | 0x100 | 0x1000, 12);
    for (int i = 0; i < 240; ++i)
        valid.push_back(static_cast<uint8_t>(i));
    // The uncut file has to load first; otherwise the cuts below would prove nothing.
    ASSERT_EQ(240u, load(valid).getTextureDataSize());
    // The file is 292 bytes long, so steps of 3 end at 291, one byte short of the whole. The cuts
    // fall inside the header as well as the data, and none may give a partial texture.
    for (size_t length = 0; length < valid.size(); length += 3) {
        const Bytes cut(valid.begin(), valid.begin() + length);
        EXPECT_EQ(0u, CQELTexture(cut.data(), cut.size()).getTextureDataSize()) << length;
    }
    // Nearly 2^32 surfaces of 4 bytes need almost 16 GiB, while the file holds 4 bytes of data. A
    // size worked out in 32 bits would wrap.
    Bytes hugeSurfaces = legacyHeader(true, 1, 1, 0, 18, 0xFFFFFFFFu);
    put32(hugeSurfaces, 0);
    // Level 0 alone needs about 2^66 bytes here, so the size overflows 64 bits too, and the stored
    // level count is one short of the 32-bit limit.
    Bytes hugeSize = legacyHeader(true, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFEu, 18 | 0x1000, 6);
    put32(hugeSize, 0);
    // Code 200 lies beyond 181, the highest code that the reading test expects a format for.
    Bytes unknownCode = legacyHeader(false, 1, 1, 0, 200);
    put32(unknownCode, 0);
    for (const Bytes* file : {&hugeSurfaces, &hugeSize, &unknownCode})
        EXPECT_EQ(0u, load(*file).getTextureDataSize());
    // 65536 levels of 1 x 1: every level is addressed without summing all the levels before it.
    Bytes longChain = legacyHeader(true, 1, 1, 0xFFFF, 18 | 0x100, 1);
    longChain.resize(52 + 4 * 65536, 0x5A);
    const CQELTexture chain = load(longChain);
    ASSERT_EQ(4u * 65536, chain.getTextureDataSize());
    EXPECT_EQ(chain.getDataPtr() + 4 * 65535, chain.getDataPtr(65535, 0, 0));
    // Every bit of the 52 header bytes is flipped on its own in a file that is otherwise valid,
    // which gives 416 slightly wrong headers.
    for (size_t byte = 0; byte < 52; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            Bytes flipped = valid;
            flipped[byte] ^= static_cast<uint8_t>(1u << bit);
            const CQELTexture loaded = load(flipped);
            // Some flips still leave a readable file, so success is allowed, but the texture must
            // not hold more data than the file had bytes.
            EXPECT_LE(loaded.getTextureDataSize(), flipped.size());
            if (loaded.getTextureDataSize()) {
                // Whatever does load must have just the size that its own header works out to over
                // all levels, members and faces.
                EXPECT_EQ(loaded.getTextureDataSize(), loaded.getHeader().getDataSize64(-1, true, true));
            }
        }
}

} // namespace
