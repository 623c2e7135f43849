/*
 * Pins down the behaviour of CQELTextureHeader and MetaDataBlock: level and size arithmetic, flag
 * bits, metadata storage and the parsing of serialized blocks. The tests build headers from fields
 * or from a raw record, attach blocks through the typed setters or addMetaData, and read them back
 * through the getters. Blocks are found by FourCC and key together, and every add, replacement or
 * removal must leave getMetaDataSize equal to 12 bytes plus the data bytes for each stored block.
 * Much of the rest concerns limits: absent, short or empty blocks, levels out of range and sizes
 * beyond 32 bits must give defined results.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Library/Source/Texture/TextureHeader.h"

using namespace qeltexture;

namespace {

/// @brief A block of some FourCC and key holding size bytes of value fill.
MetaDataBlock blockOf(uint32_t fourCC, uint32_t key, uint32_t size, uint8_t fill = 0xAB)
{
    MetaDataBlock block;
    block.DevFOURCC = fourCC;
    block.u32Key = key;
    // With a size of 0 the block keeps its default Data and u32DataSize, which is how the tests
    // make a block that has a key but no bytes.
    if (size) {
        block.Data = new uint8_t[size];
        memset(block.Data, fill, size);
        block.u32DataSize = size;
    }
    return block;
}

TEST(TextureHeader, DefaultsAndFieldConstructor)
{
    const CQELTextureHeader header;
    EXPECT_EQ(1u, header.getWidth());
    EXPECT_EQ(1u, header.getHeight());
    EXPECT_EQ(1u, header.getDepth());
    EXPECT_EQ(51u, header.getPixelType().PixelTypeID);
    EXPECT_EQ(0u, header.getDataSize());
    EXPECT_EQ(0u, header.getMetaDataSize());
    EXPECT_EQ(0, header.getOrientation(eQELTAxisX) | header.getOrientation(eQELTAxisY) | header.getOrientation(eQELTAxisZ));
    // Starting from 9 shows that getBorder writes all three outputs even when the header holds no
    // border block; one left untouched would make the sum nonzero.
    uint32_t x = 9, y = 9, z = 9;
    header.getBorder(x, y, z);
    EXPECT_EQ(0u, x + y + z);
    EXPECT_EQ(QELTEX_CURR_IDENT, header.getFileHeader().u32Version);

    // Height comes before width in this constructor: 8 ends up in u32Height and 16 in u32Width.
    const CQELTextureHeader fields(QELStandard8PixelType.PixelTypeID, 8, 16, 2, 3, 4, 6, eQELTCSpacesRGB,
                                   eQELTVarTypeFloat, true);
    const QELTextureHeaderV3 record = fields.getFileHeader();
    EXPECT_EQ(8u, record.u32Height);
    EXPECT_EQ(16u, record.u32Width);
    EXPECT_EQ(2u, record.u32Depth);
    EXPECT_EQ(3u, record.u32MIPMapCount);
    EXPECT_EQ(4u, record.u32NumSurfaces);
    EXPECT_EQ(6u, record.u32NumFaces);
    EXPECT_EQ(uint32_t(eQELTCSpacesRGB), record.u32ColourSpace);
    EXPECT_EQ(uint32_t(eQELTVarTypeFloat), record.u32ChannelType);
    EXPECT_EQ(2u, record.u32Flags);
    EXPECT_TRUE(fields.isPreMultiplied());
    EXPECT_FALSE(fields.isFileCompressed());
    EXPECT_EQ(32u, fields.getBitsPerPixel());

    // Record layout: height at byte 24, width at byte 28.
    uint8_t bytes[52];
    // Comparing single bytes works because both values are below 256 and the low byte comes first
    // on a little-endian machine.
    memcpy(bytes, &record, 52);
    EXPECT_EQ(8, bytes[24]);
    EXPECT_EQ(16, bytes[28]);
}

TEST(TextureHeader, LevelDimensionsAndSizes)
{
    struct Case {
        uint32_t width, levels, level, expected;
    };
    // A level at or beyond the level count gives 0, as does a header with no levels. Otherwise the
    // size is halved per level and kept at 1 or more: 16 at level 3 is 16 >> 3 = 2, and a width of
    // 0 counts as 1. Level 35 must still give 1, although shifting a 32-bit value by 35 is
    // undefined in C++, so the level cannot simply be used as the shift count.
    const Case cases[] = {{16, 2, 3, 0}, {16, 4, 3, 2}, {16, 6, 4, 1}, {16, 40, 35, 1}, {16, 0, 0, 0}, {0, 1, 0, 1}};
    for (const Case& c : cases) {
        const CQELTextureHeader header(QELStandard8PixelType.PixelTypeID, c.width, c.width, c.width, c.levels);
        EXPECT_EQ(c.expected, header.getWidth(c.level)) << c.width << " " << c.levels << " " << c.level;
        EXPECT_EQ(c.expected, header.getHeight(c.level));
        EXPECT_EQ(c.expected, header.getDepth(c.level));
    }
    // Three levels hold 16 + 4 + 1 = 21 texels. At 4 bytes each that is 84 bytes for one face of
    // one surface, and times 2 surfaces and 6 faces it is 1008 bytes or 252 texels. A level of -1
    // means the whole chain.
    const CQELTextureHeader rgba(QELStandard8PixelType.PixelTypeID, 4, 4, 1, 3, 2, 6);
    EXPECT_EQ(1008u, rgba.getDataSize(-1, true, true));
    EXPECT_EQ(84u, rgba.getDataSize(-1, false, false));
    EXPECT_EQ(252u, rgba.getTextureSize(-1, true, true));
    EXPECT_EQ(16u, rgba.getTextureSize(0, false, false));
    // Formats of 0 bits per pixel have no texel count.
    const CQELTextureHeader astc(eQELTPF_ASTC_4x4, 8, 8);
    // 8 x 8 texels make 2 x 2 blocks of 16 bytes.
    EXPECT_EQ(64u, astc.getDataSize());
    EXPECT_EQ(0u, astc.getTextureSize());
    // A texture of more than 512 MiB still counts its texels (the multiplication by 8 is 64-bit).
    const CQELTextureHeader large(PixelType('r', 0, 0, 0, 8, 0, 0, 0).PixelTypeID, 32768, 32768);
    EXPECT_EQ(1u << 30, large.getDataSize());
    EXPECT_EQ(1u << 30, large.getTextureSize());
    // 65536 x 65536 x 4 bytes is 2^34, too large for the 32-bit getter, which gives 0; only
    // getDataSize64 reports the real size.
    const CQELTextureHeader tooLarge(QELStandard8PixelType.PixelTypeID, 65536, 65536);
    EXPECT_EQ(0u, tooLarge.getDataSize());
    EXPECT_EQ(16ull << 30, tooLarge.getDataSize64());
}

TEST(TextureHeader, FlagsKeepTheOtherBit)
{
    QELTextureHeaderV3 record;
    // Value 1 marks file compression and value 2 premultiplied alpha. Starting with both set shows
    // that clearing one leaves the other: 3 becomes 1, not 0.
    record.u32Flags = 3;
    CQELTextureHeader header(record);
    header.setIsPreMultiplied(false);
    EXPECT_EQ(1u, header.getFileHeader().u32Flags);
    header.setIsFileCompressed(false);
    header.setIsPreMultiplied(true);
    EXPECT_EQ(2u, header.getFileHeader().u32Flags);
    header.setIsFileCompressed(true);
    EXPECT_EQ(3u, header.getFileHeader().u32Flags);
}

TEST(TextureHeader, StandardMetaDataKeepsTheSizeCurrent)
{
    CQELTextureHeader header;
    header.setOrientation(eQELTOrientUp);
    // 12 bytes of FourCC, key and data size, plus one byte for each of the three axes.
    EXPECT_EQ(15u, header.getMetaDataSize());
    EXPECT_EQ(eQELTOrientUp, header.getOrientation(eQELTAxisY));
    header.setOrientation(static_cast<EQELTOrientation>(7));
    EXPECT_EQ(15u, header.getMetaDataSize());
    const MetaDataBlock orientation = header.getMetaData(QELTEX_CURR_IDENT, eQELTMetaDataTextureOrientation);
    ASSERT_EQ(3u, orientation.u32DataSize);
    // Each axis has its own byte holding just its bit of the combined value: 7 splits into 1, 2
    // and 4.
    EXPECT_EQ(1, orientation.Data[0]);
    EXPECT_EQ(2, orientation.Data[1]);
    EXPECT_EQ(4, orientation.Data[2]);

    CQELTextureHeader ordered;
    ordered.setBorder(1, 2, 3);
    ordered.setOrientation(eQELTOrientLeft);
    // The border takes 12 + 12 bytes and the orientation 12 + 3.
    EXPECT_EQ(39u, ordered.getMetaDataSize());
    const MetaDataMap* map = ordered.getMetaDataMap();
    ASSERT_EQ(1u, map->GetSize());
    EXPECT_EQ(QELTEX_CURR_IDENT, map->GetKey(0));
    ASSERT_EQ(2u, map->GetValue(0).GetSize());
    // Key 4 was added first and stays first, so the map keeps insertion order rather than sorting
    // its keys.
    EXPECT_EQ(4u, map->GetValue(0).GetKey(0));
    EXPECT_EQ(3u, map->GetValue(0).GetKey(1));
    uint32_t x, y, z;
    ordered.getBorder(x, y, z);
    EXPECT_EQ(1u, x);
    EXPECT_EQ(2u, y);
    EXPECT_EQ(3u, z);
    ordered.setBorder(4, 5, 6);
    EXPECT_EQ(39u, ordered.getMetaDataSize());

    CQELTextureHeader bump;
    // The order string is held in 4 characters, so "abcde" loses its last one. A shorter string
    // must not show remains of the previous one, and the block stays at 12 + 4 for the scale + 4
    // for the order = 20 bytes.
    bump.setBumpMap(2.5f, "abcde");
    EXPECT_TRUE(bump.isBumpMap());
    EXPECT_FLOAT_EQ(2.5f, bump.getBumpMapScale());
    EXPECT_STREQ("abcd", bump.getBumpMapOrder().c_str());
    bump.setBumpMap(1.0f, "xy");
    EXPECT_STREQ("xy", bump.getBumpMapOrder().c_str());
    EXPECT_EQ(20u, bump.getMetaDataSize());

    CQELTextureHeader cube(QELStandard8PixelType.PixelTypeID, 4, 4, 1, 1, 1, 6);
    // Six characters are kept at most, giving 12 + 6 = 18 bytes. Unlike the bump map order, a
    // shorter string makes the block smaller: "ZzY" gives 15.
    cube.setCubeMapOrder("XxYyZzWw!");
    EXPECT_STREQ("XxYyZz", cube.getCubeMapOrder().c_str());
    EXPECT_EQ(18u, cube.getMetaDataSize());
    cube.setCubeMapOrder("ZzY");
    EXPECT_STREQ("ZzY", cube.getCubeMapOrder().c_str());
    EXPECT_EQ(15u, cube.getMetaDataSize());
    // A texture with a single face reports an empty order even after one was set.
    CQELTextureHeader oneFace;
    oneFace.setCubeMapOrder("ZzY");
    EXPECT_STREQ("", oneFace.getCubeMapOrder().c_str());

    const float atlas[4] = {0.0f, 0.5f, 0.5f, 1.0f};
    CQELTextureHeader tiny;
    tiny.setTextureAtlas(atlas, 4);
    EXPECT_EQ(28u, tiny.getMetaDataSize());
    // The member count depends on the texture's size as well as on the block: a 1 x 1 texture
    // reports 0 although its four floats are still reachable, while two texels are enough to
    // report 4.
    EXPECT_EQ(0u, tiny.getNumTextureAtlasMembers());
    ASSERT_NE(nullptr, tiny.getTextureAtlasData());
    EXPECT_FLOAT_EQ(0.5f, tiny.getTextureAtlasData()[1]);
    CQELTextureHeader wide(QELStandard8PixelType.PixelTypeID, 1, 2);
    wide.setTextureAtlas(atlas, 4);
    EXPECT_EQ(4u, wide.getNumTextureAtlasMembers());
    EXPECT_EQ(nullptr, CQELTextureHeader().getTextureAtlasData());
}

TEST(TextureHeader, AddRemoveAndLookupOfBlocks)
{
    CQELTextureHeader header;
    const uint32_t fourCC = 0x12345678;
    header.addMetaData(blockOf(fourCC, 7, 10));
    EXPECT_EQ(22u, header.getMetaDataSize());
    // The same FourCC and key replace the earlier block, so the size falls from 12 + 10 to 12 + 4
    // instead of adding up.
    header.addMetaData(blockOf(fourCC, 7, 4, 0x11));
    EXPECT_EQ(16u, header.getMetaDataSize());
    EXPECT_EQ(0x11, header.getMetaData(fourCC, 7).Data[3]);
    EXPECT_TRUE(header.hasMetaData(fourCC, 7));
    EXPECT_FALSE(header.hasMetaData(QELTEX_CURR_IDENT, 7));
    EXPECT_FALSE(header.hasMetaData(fourCC, 8));
    // Lookups never insert.
    EXPECT_EQ(1u, header.getMetaDataMap()->GetSize());
    EXPECT_EQ(1u, header.getMetaDataMap()->GetValue(0).GetSize());
    const MetaDataBlock missing = header.getMetaData(fourCC, 99);
    EXPECT_EQ(0u, missing.DevFOURCC + missing.u32Key + missing.u32DataSize);
    EXPECT_EQ(nullptr, missing.Data);
    // The result is 0 when a block was removed and 1 when none matched, so it must not be read as
    // a success flag.
    EXPECT_EQ(0u, header.removeMetaData(fourCC, 7));
    EXPECT_EQ(0u, header.getMetaDataSize());
    EXPECT_EQ(1u, header.removeMetaData(fourCC, 7));
    EXPECT_EQ(0u, header.getMetaDataSize());
    EXPECT_EQ(1u, header.removeMetaData(0xDEAD, 7));

    // A block without data is kept without data and counts 12 bytes.
    header.addMetaData(blockOf(QELTEX_CURR_IDENT, eQELTMetaDataPadding, 0));
    EXPECT_EQ(12u, header.getMetaDataSize());
    EXPECT_TRUE(header.hasMetaData(QELTEX_CURR_IDENT, eQELTMetaDataPadding));
}

TEST(TextureHeader, CopiesAreDeep)
{
    CQELTextureHeader original(QELStandard8PixelType.PixelTypeID, 2, 2);
    original.addMetaData(blockOf(0x1234, 1, 4, 0x55));
    original.setOrientation(eQELTOrientUp);
    CQELTextureHeader copy(original);
    CQELTextureHeader assigned;
    assigned = original;
    // Self-assignment must keep the blocks; an operator that released its own data before copying
    // would lose them.
    CQELTextureHeader& itself = assigned;
    assigned = itself;
    // Same key and length but different bytes: a copy that shared its storage with the original
    // would now read 0x66.
    original.addMetaData(blockOf(0x1234, 1, 4, 0x66));
    original.setOrientation(eQELTOrientLeft);
    for (const CQELTextureHeader* h : {&copy, &assigned}) {
        EXPECT_EQ(0x55, h->getMetaData(0x1234, 1).Data[0]);
        EXPECT_EQ(eQELTOrientUp, h->getOrientation(eQELTAxisY));
        EXPECT_EQ(31u, h->getMetaDataSize());
        EXPECT_EQ(2u, h->getWidth());
    }
    MetaDataBlock block = blockOf(1, 2, 3, 7);
    MetaDataBlock other(block);
    block.Data[0] = 9;
    EXPECT_EQ(7, other.Data[0]);
    MetaDataBlock& sameBlock = other;
    other = sameBlock;
    EXPECT_EQ(7, other.Data[0]);
}

TEST(TextureHeader, ConstructorFromRecordRebuildsTheMetaDataSize)
{
    QELTextureHeaderV3 record;
    // The stored 500 must be ignored and the size counted from the blocks passed in: (12 + 4) +
    // (12 + 0) = 28.
    record.u32MetaDataSize = 500;
    MetaDataBlock blocks[2] = {blockOf(1, 1, 4), blockOf(1, 2, 0)};
    const CQELTextureHeader header(record, 2, blocks);
    EXPECT_EQ(28u, header.getMetaDataSize());
    EXPECT_TRUE(header.hasMetaData(1, 2));
    // A null block pointer overrides the count of 5, and the size becomes 0 rather than staying at
    // 500.
    const CQELTextureHeader none(record, 5, nullptr);
    EXPECT_EQ(0u, none.getMetaDataSize());
}

TEST(TextureHeader, ShortStandardBlocksCountAsAbsent)
{
    // Blocks from a file may be shorter than their key needs; they are never read beyond their size.
    struct Case {
        uint32_t key, size;
    };
    // Each key is tried empty and one byte below what it needs: 3 for orientation, 12 for the
    // border, 8 for bump data. The 0xFF fill would make a partial read show up as a nonzero value.
    const Case cases[] = {{eQELTMetaDataTextureOrientation, 0}, {eQELTMetaDataTextureOrientation, 2},
                          {eQELTMetaDataBorderData, 0},       {eQELTMetaDataBorderData, 11},
                          {eQELTMetaDataBumpData, 0},         {eQELTMetaDataBumpData, 7}};
    for (const Case& c : cases) {
        CQELTextureHeader header(QELStandard8PixelType.PixelTypeID, 4, 4, 1, 1, 1, 6);
        header.addMetaData(blockOf(QELTEX_CURR_IDENT, c.key, c.size, 0xFF));
        EXPECT_EQ(0, header.getOrientation(eQELTAxisX)) << c.key << " " << c.size;
        EXPECT_EQ(0, header.getOrientation(eQELTAxisZ));
        uint32_t x, y, z;
        header.getBorder(x, y, z);
        EXPECT_EQ(0u, x + y + z);
        EXPECT_EQ(0.0f, header.getBumpMapScale());
        EXPECT_STREQ("", header.getBumpMapOrder().c_str());
        EXPECT_FALSE(header.isBumpMap());
    }
    // An atlas block that declares a size without holding bytes has no members to read.
    CQELTextureHeader atlas(QELStandard8PixelType.PixelTypeID, 4, 4);
    MetaDataBlock sizeOnly;
    sizeOnly.DevFOURCC = QELTEX_CURR_IDENT;
    sizeOnly.u32Key = eQELTMetaDataTextureAtlasCoords;
    sizeOnly.u32DataSize = 16;
    atlas.addMetaData(sizeOnly);
    EXPECT_EQ(nullptr, atlas.getTextureAtlasData());
    EXPECT_EQ(0u, atlas.getNumTextureAtlasMembers());
    CQELTextureHeader cube(QELStandard8PixelType.PixelTypeID, 4, 4, 1, 1, 1, 6);
    // A short cube map order is still valid, unlike the blocks above. Its bytes carry no
    // terminator, so the string has to end at the block's size.
    cube.addMetaData(blockOf(QELTEX_CURR_IDENT, eQELTMetaDataCubeMapOrder, 2, 'X'));
    EXPECT_STREQ("XX", cube.getCubeMapOrder().c_str());
    cube.addMetaData(blockOf(QELTEX_CURR_IDENT, eQELTMetaDataCubeMapOrder, 0));
    EXPECT_STREQ("", cube.getCubeMapOrder().c_str());
}

TEST(TextureHeader, ReadFromPtrIsBounded)
{
    // Three little-endian values, FourCC 1, key 2 and size 3, then three data bytes. The final
    // 0xEE lies outside the block, so the cursor must stop at 12 + 3 = 15.
    const uint8_t bytes[] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0xEE};
    const unsigned char* cursor = bytes;
    MetaDataBlock block;
    EXPECT_TRUE(block.ReadFromPtr(&cursor, sizeof(bytes)));
    EXPECT_EQ(bytes + 15, cursor);
    EXPECT_EQ(1u, block.DevFOURCC);
    EXPECT_EQ(2u, block.u32Key);
    ASSERT_EQ(3u, block.u32DataSize);
    EXPECT_EQ('c', block.Data[2]);
    // These lengths cover no input, an incomplete 12-byte head, a head without data and data one
    // byte short. On failure the cursor stays where it was.
    for (uint64_t available : {0ull, 11ull, 12ull, 14ull}) {
        cursor = bytes;
        MetaDataBlock shortBlock;
        EXPECT_FALSE(shortBlock.ReadFromPtr(&cursor, available)) << available;
        EXPECT_EQ(bytes, cursor);
    }
    // A declared size of 4 GiB - 1 is refused before anything is allocated.
    const uint8_t huge[] = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    cursor = huge;
    EXPECT_FALSE(block.ReadFromPtr(&cursor, sizeof(huge)));
}

} // namespace
