/*
 * Checks the size arithmetic for texture data: bits per pixel and smallest block of a format, then
 * the bytes taken by one level or all levels, with or without faces and array members. The format
 * tables come first because the sizes build on them: dimensions are rounded up to the block before
 * the bits are counted. The same header goes through a 64-bit function, which saturates at its
 * largest value, and a 32-bit one, which returns 0 when the size doesn't fit.
 */
#include <gtest/gtest.h>

#include "Library/Source/Texture/TextureHeader.h"
#include "Tools/QELTTextureUtils.h"

using namespace qeltexture;

namespace {

TEST(QELTTextureUtils, BitsPerPixelAndFootprintOfEveryCompressedId)
{
    struct Row {
        uint32_t bits, x, y, z;
    };
    // The row index is the format id. Zero bits with a block larger than 1 x 1 x 1 means the size
    // is counted per block, not per pixel; ids 14, 15 and 51 have neither, and their data size is
    // 0.
    const Row rows[52] = {
        {2, 16, 8, 1}, {2, 16, 8, 1}, {4, 8, 8, 1},  {4, 8, 8, 1},  {2, 8, 4, 1},  {4, 4, 4, 1},   {4, 4, 4, 1},
        {4, 4, 4, 1},  {8, 4, 4, 1},  {8, 4, 4, 1},  {8, 4, 4, 1},  {8, 4, 4, 1},  {4, 4, 4, 1},   {8, 4, 4, 1},
        {0, 1, 1, 1},  {0, 1, 1, 1},  {16, 2, 1, 1}, {16, 2, 1, 1}, {1, 8, 1, 1},  {32, 1, 1, 1},  {16, 2, 1, 1},
        {16, 2, 1, 1}, {4, 4, 4, 1},  {8, 4, 4, 1},  {4, 4, 4, 1},  {4, 4, 4, 1},  {8, 4, 4, 1},   {0, 4, 4, 1},
        {0, 5, 4, 1},  {0, 5, 5, 1},  {0, 6, 5, 1},  {0, 6, 6, 1},  {0, 8, 5, 1},  {0, 8, 6, 1},   {0, 8, 8, 1},
        {0, 10, 5, 1}, {0, 10, 6, 1}, {0, 10, 8, 1}, {0, 10, 10, 1}, {0, 12, 10, 1}, {0, 12, 12, 1}, {0, 3, 3, 3},
        {0, 4, 3, 3},  {0, 4, 4, 3},  {0, 4, 4, 4},  {0, 5, 4, 4},  {0, 5, 5, 4},  {0, 5, 5, 5},   {0, 6, 5, 5},
        {0, 6, 6, 5},  {0, 6, 6, 6},  {0, 1, 1, 1},
    };
    for (uint64_t id = 0; id < 52; ++id) {
        EXPECT_EQ(rows[id].bits, QELTGetBitsPerPixel(id)) << id;
        uint32_t x = 0, y = 0, z = 0;
        QELTGetFormatMinDims(id, x, y, z);
        EXPECT_EQ(rows[id].x, x) << id;
        EXPECT_EQ(rows[id].y, y) << id;
        EXPECT_EQ(rows[id].z, z) << id;
    }
    // Ids past the table have no bits per pixel. Uncompressed formats instead carry their channel
    // widths in the id, and these are added up: 5 + 6 + 5 = 16 below.
    EXPECT_EQ(0u, QELTGetBitsPerPixel(52));
    EXPECT_EQ(0u, QELTGetBitsPerPixel(0xFFFFFFFFu));
    EXPECT_EQ(32u, QELTGetBitsPerPixel(QELStandard8PixelType.PixelTypeID));
    EXPECT_EQ(16u, QELTGetBitsPerPixel(PixelType('r', 'g', 'b', 0, 5, 6, 5, 0).PixelTypeID));
    EXPECT_EQ(128u, QELTGetBitsPerPixel(QELStandard32PixelType.PixelTypeID));
    // Uncompressed formats and unknown ids alike get a block of one texel, so rounding up to it
    // changes nothing.
    uint32_t x = 0, y = 0, z = 0;
    QELTGetFormatMinDims(QELStandard8PixelType.PixelTypeID, x, y, z);
    EXPECT_EQ(1u, x * y * z);
    QELTGetFormatMinDims(1000, x, y, z);
    EXPECT_EQ(1u, x * y * z);
}

/// @brief A version-3 record of the given format and sizes.
QELTextureHeaderV3 record(uint64_t format, uint32_t width, uint32_t height, uint32_t depth = 1, uint32_t levels = 1,
                          uint32_t members = 1, uint32_t faces = 1)
{
    QELTextureHeaderV3 header;
    header.u64PixelFormat = format;
    header.u32Width = width;
    header.u32Height = height;
    header.u32Depth = depth;
    header.u32MIPMapCount = levels;
    header.u32NumSurfaces = members;
    header.u32NumFaces = faces;
    return header;
}

TEST(QELTTextureUtils, DataSizesFollowTheLevelAndBlockRules)
{
    const uint64_t rgba8 = QELStandard8PixelType.PixelTypeID;
    const uint64_t fourBit = PixelType('r', 'g', 'b', 'a', 1, 1, 1, 1).PixelTypeID;
    struct Case {
        const char* name;
        QELTextureHeaderV3 header;
        int32_t level;
        bool members, faces;
        uint32_t expected;
    };
    // Level -1 sums the chain: 64 + 16 + 4 = 84. Sizes round up to whole blocks: 13 x 7 in 6 x 6
    // blocks is 3 x 2 blocks of 16 bytes, 96. Bits are added over the levels before the division
    // by 8, which rounds down: one 4-bit texel gives 0 bytes, three such levels give 12 bits and
    // so 1 byte. A single level is computed even beyond the level count, and dimensions of 0 are
    // raised to 1.
    const Case cases[] = {
        {"rgba8 4x4", record(rgba8, 4, 4), 0, false, false, 64},
        {"rgba8 4x4 all levels", record(rgba8, 4, 4, 1, 3), -1, false, false, 84},
        {"rgba8 level 2", record(rgba8, 4, 4, 1, 3), 2, false, false, 4},
        {"rgba8 level beyond count", record(rgba8, 4, 4, 1, 1), 1, false, false, 16},
        {"QELTC 2bpp 1x1", record(0, 1, 1), 0, false, false, 32},
        {"QELTC 4bpp 1x1", record(2, 1, 1), 0, false, false, 32},
        {"ETC1 5x5", record(6, 5, 5), 0, false, false, 32},
        {"ASTC 6x6 13x7", record(31, 13, 7), 0, false, false, 96},
        {"ASTC 3x3x3 4x4x4", record(41, 4, 4, 4), 0, false, false, 128},
        {"one bit 3x1", record(18, 3, 1), 0, false, false, 1},
        {"id 14", record(14, 8, 8), 0, false, false, 0},
        {"id 15", record(15, 8, 8), 0, false, false, 0},
        {"no format", record(51, 8, 8), 0, false, false, 0},
        {"unknown id", record(77, 8, 8), 0, false, false, 0},
        {"4-bit level 0", record(fourBit, 1, 1, 1, 3), 0, false, false, 0},
        {"4-bit all levels", record(fourBit, 1, 1, 1, 3), -1, false, false, 1},
        {"faces and members", record(rgba8, 4, 4, 1, 1, 2, 6), 0, true, true, 64 * 12},
        {"faces only", record(rgba8, 4, 4, 1, 1, 2, 6), 0, false, true, 64 * 6},
        {"members only", record(rgba8, 4, 4, 1, 1, 2, 6), 0, true, false, 64 * 2},
        {"neither flag", record(rgba8, 4, 4, 1, 1, 2, 6), 0, false, false, 64},
        {"zero dimensions", record(rgba8, 0, 0, 0), 0, false, false, 4},
        {"no levels", record(rgba8, 4, 4, 1, 0), -1, false, false, 0},
        {"level 40 of a wide texture", record(rgba8, 0x80000000u, 1), 40, false, false, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, QELTGetTextureDataSize(c.header, c.level, c.members, c.faces)) << c.name;
}

TEST(QELTTextureUtils, SizesBeyondThirtyTwoBitsAreExactIn64AndRefusedIn32)
{
    const uint64_t rgba8 = QELStandard8PixelType.PixelTypeID;
    struct Case {
        const char* name;
        QELTextureHeaderV3 header;
        uint64_t exact;
    };
    // The first size is exactly 2^32, the smallest that 32 bits can't hold. The last has 2^62
    // texels of 16 bytes, 2^66 bytes, so the 64-bit result stops at its maximum, which therefore
    // means "too large" and not a real size.
    const Case cases[] = {
        {"32768 squared rgba8", record(rgba8, 32768, 32768), 4ull << 30},
        {"65536 squared rgba8", record(rgba8, 65536, 65536), 16ull << 30},
        {"x*y*z beyond 32 bits", record(rgba8, 0x10000, 0x10000, 0x10000), 1ull << 50},
        {"x*y*z beyond 64 bits", record(rgba8, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), ~0ull},
        {"faces times members", record(rgba8, 1024, 1024, 1, 1, 0x10000, 6), 4ull * 1024 * 1024 * 0x10000 * 6},
        {"rgba32 of 2^31 x 2^31", record(QELStandard32PixelType.PixelTypeID, 0x80000000u, 0x80000000u), ~0ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.exact, QELTGetTextureDataSize64(c.header, 0, true, true)) << c.name;
        // Zero is also what a format without data gives, so a caller of the 32-bit form can't tell
        // the two apart.
        EXPECT_EQ(0u, QELTGetTextureDataSize(c.header, 0, true, true)) << c.name;
    }
    // A huge level count is summed without walking every level: the tail levels are 1 x 1 each.
    const QELTextureHeaderV3 deep = record(rgba8, 1, 1, 1, 0xFFFFFFFFu);
    // Each level is one texel of 4 bytes, so the sum is 4 times the level count, which fits in 64
    // bits but not in 32.
    EXPECT_EQ(4ull * 0xFFFFFFFFull, QELTGetTextureDataSize64(deep, -1, false, false));
    EXPECT_EQ(0u, QELTGetTextureDataSize(deep, -1, false, false));
    const QELTextureHeaderV3 fits = record(rgba8, 2, 2, 1, 40);
    // Level 0 has 4 texels, 16 bytes; level 1 is already 1 x 1, and the 38 levels after it repeat
    // its 4 bytes, 172 in all.
    EXPECT_EQ(16u + 4u + 38u * 4u, QELTGetTextureDataSize(fits, -1, false, false));
}

} // namespace
