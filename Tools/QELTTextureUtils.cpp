/*
 * Sizes texture data from a version-3 header and translates legacy pixel codes into the pixel
 * format values that the sizing understands. A size request goes through the 64-bit function,
 * which sums the bits of the wanted MIP levels, turns them into bytes and multiplies by faces and
 * members; the 32-bit function only narrows that result. A pixel format value takes two forms,
 * told apart by its upper 32 bits: zero means a compressed id that indexes the tables, anything
 * else a packed layout carrying its own bit counts. Sums and products saturate, so an oversized
 * header cannot wrap round to a small size. Only constant tables and the arguments are read, so
 * the functions may be called in any order.
 */
#include "Tools/QELTTextureUtils.h"

#include "Library/Source/Texture/TextureHeader.h"
#include "Tools/QELTByteReader.h"

using namespace qeltexture;

namespace {

/// Bits per pixel of the compressed ids 0 to 51 (ASTC is sized by blocks and answers 0).
const uint8_t kCompressedBitsPerPixel[52] = {
    2, 2, 4, 4, 2, 4, 4, 4, 8, 8, 8, 8, 4, 8, 0, 0, 16, 16, 1, 32, 16, 16, 4, 8, 4, 4, 8,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // ASTC 2D
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // ASTC 3D
    0                                         // no format
};

/// Block footprints of the compressed ids 0 to 50.
const uint8_t kFootprint[51][3] = {
    {16, 8, 1}, {16, 8, 1}, {8, 8, 1}, {8, 8, 1}, {8, 4, 1}, {4, 4, 1}, {4, 4, 1}, {4, 4, 1}, {4, 4, 1},
    {4, 4, 1}, {4, 4, 1}, {4, 4, 1}, {4, 4, 1}, {4, 4, 1}, {1, 1, 1}, {1, 1, 1}, {2, 1, 1}, {2, 1, 1},
    {8, 1, 1}, {1, 1, 1}, {2, 1, 1}, {2, 1, 1}, {4, 4, 1}, {4, 4, 1}, {4, 4, 1}, {4, 4, 1}, {4, 4, 1},
    // ASTC 2D
    {4, 4, 1}, {5, 4, 1}, {5, 5, 1}, {6, 5, 1}, {6, 6, 1}, {8, 5, 1}, {8, 6, 1}, {8, 8, 1}, {10, 5, 1},
    {10, 6, 1}, {10, 8, 1}, {10, 10, 1}, {12, 10, 1}, {12, 12, 1},
    // ASTC 3D
    {3, 3, 3}, {4, 3, 3}, {4, 4, 3}, {4, 4, 4}, {5, 4, 4}, {5, 5, 4}, {5, 5, 5}, {6, 5, 5}, {6, 6, 5},
    {6, 6, 6}};

// Must equal the all-ones value that QELTAddSaturated and QELTMulSaturated return on overflow,
// because the byte conversion recognises an overflowed bit count by comparing with it.
const uint64_t kSaturated = ~0ull;

/// @brief A dimension at a MIP level: shifted right by the level, at least 1 (levels of 32 and more give 1).
uint64_t levelDimension(uint32_t size, uint32_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, so those levels skip the shift.
    const uint32_t shifted = level >= 32 ? 0 : (size >> level);
    // A width of 5 at level 3 shifts to 0 and becomes 1. A size stored as 0 in the header also
    // counts as 1.
    return shifted ? shifted : 1;
}

/// @brief Bits of one MIP level of one member and face (saturating).
uint64_t levelBits(const QELTextureHeaderV3& header, uint32_t level)
{
    // Kept in 64 bits, since the upper half decides which kind of format this is.
    const uint64_t pixelFormat = header.u64PixelFormat;
    uint64_t w = levelDimension(header.u32Width, level);
    uint64_t h = levelDimension(header.u32Height, level);
    uint64_t d = levelDimension(header.u32Depth, level);
    // Only compressed ids are padded to whole blocks; a packed layout is sized by its exact pixel
    // count.
    if ((pixelFormat >> 32) == 0) {
        uint32_t x, y, z;
        QELTGetFormatMinDims(pixelFormat, x, y, z);
        // Rounds up to a multiple of the footprint: a width of 10 with blocks 4 wide gives 13 / 4
        // * 4 = 12. The 64-bit sum cannot wrap, as each dimension comes from 32 bits, and the
        // footprint is at least 1, so the division is defined.
        w = (w + x - 1) / x * x;
        h = (h + y - 1) / y * y;
        d = (d + z - 1) / z * z;
        // The bits-per-pixel table holds 0 for these ids, so the general product below would be 0.
        // Blocks are counted instead, at 128 bits each: 10 x 10 with a 5 x 4 footprint pads to 10
        // x 12, which is 2 x 3 = 6 blocks, 768 bits or 96 bytes.
        if (pixelFormat >= eQELTPF_ASTC_4x4 && pixelFormat <= eQELTPF_ASTC_6x6x6)
            return QELTMulSaturated(QELTMulSaturated(QELTMulSaturated(w / x, h / y), d / z), 128);
    }
    // Uses the padded dimensions, so small levels still cost a full block: a 1 x 1 level of id 0
    // becomes 16 x 8 at 2 bits, 256 bits or 32 bytes.
    return QELTMulSaturated(QELTMulSaturated(QELTMulSaturated(w, h), d), QELTGetBitsPerPixel(pixelFormat));
}

} // namespace

// An answer of 0 does not always mean an unknown format: the ASTC ids give it too, so callers that
// need their size must go through the block count.
uint32_t QELTGetBitsPerPixel(uint64_t pixelFormat)
{
    // The four bit counts occupy one byte each in bits 32 to 63. A 5, 6, 5 layout has a zero
    // fourth count and adds up to 16.
    if ((pixelFormat >> 32) != 0) {
        return static_cast<uint32_t>(((pixelFormat >> 32) & 0xFF) + ((pixelFormat >> 40) & 0xFF) +
                                     ((pixelFormat >> 48) & 0xFF) + ((pixelFormat >> 56) & 0xFF));
    }
    // The upper bound is inclusive because the table has a last entry, 0, for the "no format" id
    // itself. Larger ids are stopped here before they can index past the table.
    return pixelFormat <= eQELTPF_NumCompressedPFs ? kCompressedBitsPerPixel[pixelFormat] : 0;
}

// The results serve as divisors when levels are padded, so no path may leave one of them at 0.
void QELTGetFormatMinDims(uint64_t pixelFormat, uint32_t& minX, uint32_t& minY, uint32_t& minZ)
{
    // Set before the check, so layouts and ids without a table row still give a footprint of one
    // pixel.
    minX = minY = minZ = 1;
    // The bound is exclusive here, unlike the one for bits per pixel, because the footprint table
    // has no row for the "no format" id.
    if ((pixelFormat >> 32) == 0 && pixelFormat < eQELTPF_NumCompressedPFs) {
        minX = kFootprint[pixelFormat][0];
        minY = kFootprint[pixelFormat][1];
        minZ = kFootprint[pixelFormat][2];
    }
}

// The level is not compared with the header's MIP count: asking for a level past the last one
// gives the size it would have.
uint64_t QELTGetTextureDataSize64(const QELTextureHeaderV3& header, int32_t MIPLevel, bool allSurfaces, bool allFaces)
{
    uint64_t bits = 0;
    if (MIPLevel == -1) {
        // Every level from 32 on is 1 x 1 x 1 before rounding, so the tail is one level's bits
        // times the number of such levels.
        const uint32_t count = header.u32MIPMapCount;
        // Levels 0 to 32 are added one by one and the rest in a single product, so even a huge MIP
        // count costs at most 33 steps. With 40 levels, 33 are summed and level 33 is multiplied
        // by 7. A count of 0 leaves the total at 0.
        const uint32_t direct = count < 33 ? count : 33;
        for (uint32_t level = 0; level < direct; ++level)
            bits = QELTAddSaturated(bits, levelBits(header, level));
        if (count > direct)
            bits = QELTAddSaturated(bits, QELTMulSaturated(levelBits(header, 33), count - direct));
    } else {
        // Negative levels other than -1 turn into very large unsigned numbers here and are sized
        // as a 1 x 1 x 1 level.
        bits = levelBits(header, static_cast<uint32_t>(MIPLevel));
    }
    // The overflow mark is passed on undivided; dividing it by 8 would make it look like a real
    // size. Bits become bytes once, after all levels are summed, and a remainder below 8 bits is
    // dropped.
    uint64_t bytes = bits == kSaturated ? kSaturated : bits / 8;
    // A count of 0 faces or members makes the whole result 0 when its flag is set.
    if (allFaces)
        bytes = QELTMulSaturated(bytes, header.u32NumFaces);
    if (allSurfaces)
        bytes = QELTMulSaturated(bytes, header.u32NumSurfaces);
    return bytes;
}

uint32_t QELTGetTextureDataSize(QELTextureHeaderV3 header, int32_t MIPLevel, bool allSurfaces, bool allFaces)
{
    const uint64_t bytes = QELTGetTextureDataSize64(header, MIPLevel, allSurfaces, allFaces);
    // 32768 x 32768 pixels at 32 bits need exactly 4294967296 bytes, one more than fits, and give
    // 0. A saturated size ends up here as well.
    return bytes > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(bytes);
}

namespace {

/// @brief A packed layout from up to four channel letters and their bit counts.
constexpr uint64_t layout(const char* letters, uint8_t b1, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0)
{
    // Counts left out by the caller arrive as 0, so a three-letter layout adds nothing for the
    // fourth channel.
    return QELTLayoutFromLetters(letters, b1, b2, b3, b4);
}

/// One row of the legacy reading map.
struct LegacyCodeRow {
    // The search key; each code appears in one row only, and the numbering has gaps, so it cannot
    // serve as an array index.
    uint32_t code;
    // Either a packed layout or a compressed id, in the same two forms the size functions accept.
    uint64_t pixelFormat;
    uint32_t channelType;
    uint32_t colourSpace;
    // Sometimes the only difference between two rows, as with codes 145 and 146.
    bool preMultiplied;
};

// These two constants fill the colour space column of the table below.
const uint32_t L = eQELTCSpacelRGB;
const uint32_t S = eQELTCSpacesRGB;

/// The legacy codes with their pixel descriptions; every code not listed is unknown.
const LegacyCodeRow kLegacyCodes[] = {
    {0, layout("argb", 4, 4, 4, 4), 4, L, false},
    {1, layout("argb", 1, 5, 5, 5), 4, L, false},
    {2, layout("rgb", 5, 6, 5), 4, L, false},
    {3, layout("xrgb", 1, 5, 5, 5), 4, L, false},
    {4, layout("rgb", 8, 8, 8), 8, L, false},
    {5, layout("argb", 8, 8, 8, 8), 8, L, false},
    {6, layout("argb", 8, 3, 3, 2), 4, L, false},
    {7, layout("i", 8), 0, L, false},
    {8, layout("ai", 8, 8), 4, L, false},
    {9, eQELTPF_BW1bpp, 0, L, false},
    {10, eQELTPF_YUY2, 0, L, false},
    {11, eQELTPF_UYVY, 0, L, false},
    {12, eQELTPF_QELTCI_2bpp_RGBA, 0, L, false},
    {13, eQELTPF_QELTCI_4bpp_RGBA, 0, L, false},
    {16, layout("rgba", 4, 4, 4, 4), 4, L, false},
    {17, layout("rgba", 5, 5, 5, 1), 4, L, false},
    {18, layout("rgba", 8, 8, 8, 8), 0, L, false},
    {19, layout("rgb", 5, 6, 5), 4, L, false},
    {20, layout("rgbx", 5, 5, 5, 1), 4, L, false},
    {21, layout("rgb", 8, 8, 8), 0, L, false},
    {22, layout("l", 8), 0, L, false},
    {23, layout("la", 8, 8), 0, L, false},
    {24, eQELTPF_QELTCI_2bpp_RGBA, 0, L, false},
    {25, eQELTPF_QELTCI_4bpp_RGBA, 0, L, false},
    {26, layout("bgra", 8, 8, 8, 8), 0, L, false},
    {27, layout("a", 8), 0, L, false},
    {28, eQELTPF_QELTCII_4bpp, 0, L, false},
    {29, eQELTPF_QELTCII_2bpp, 0, L, false},
    {37, layout("rgb", 3, 3, 2), 8, L, false},
    {38, layout("al", 4, 4), 8, L, false},
    {39, layout("lgr", 6, 5, 5), 9, L, false},
    {40, layout("xlgr", 8, 8, 8, 8), 9, L, false},
    {41, layout("abgr", 8, 8, 8, 8), 9, L, false},
    {42, layout("abgr", 2, 10, 10, 10), 8, L, false},
    {43, layout("argb", 2, 10, 10, 10), 8, L, false},
    {44, layout("abgr", 2, 10, 10, 10), 9, L, false},
    {45, layout("gr", 16, 16), 8, L, false},
    {46, layout("gr", 16, 16), 9, L, false},
    {47, layout("abgr", 16, 16, 16, 16), 8, L, false},
    {48, layout("r", 16), 12, L, false},
    {49, layout("gr", 16, 16), 12, L, false},
    {50, layout("abgr", 16, 16, 16, 16), 12, L, false},
    {51, layout("r", 32), 12, L, false},
    {52, layout("gr", 32, 32), 12, L, false},
    {53, layout("abgr", 32, 32, 32, 32), 12, L, false},
    {54, eQELTPF_ETC1, 0, L, false},
    {64, layout("a", 8), 8, L, false},
    {65, layout("gr", 8, 8), 9, L, false},
    {66, layout("l", 16), 8, L, false},
    {67, layout("l", 8), 8, L, false},
    {68, layout("al", 8, 8), 8, L, false},
    {69, eQELTPF_UYVY, 0, L, false},
    {70, eQELTPF_YUY2, 0, L, false},
    {80, layout("rgba", 32, 32, 32, 32), 12, L, false},
    {81, layout("rgba", 32, 32, 32, 32), 10, L, false},
    {82, layout("rgba", 32, 32, 32, 32), 11, L, false},
    {83, layout("rgb", 32, 32, 32), 12, L, false},
    {84, layout("rgb", 32, 32, 32), 10, L, false},
    {85, layout("rgb", 32, 32, 32), 11, L, false},
    {86, layout("rgba", 16, 16, 16, 16), 12, L, false},
    {87, layout("rgba", 16, 16, 16, 16), 4, L, false},
    {88, layout("rgba", 16, 16, 16, 16), 6, L, false},
    {89, layout("rgba", 16, 16, 16, 16), 5, L, false},
    {90, layout("rgba", 16, 16, 16, 16), 7, L, false},
    {91, layout("rg", 32, 32), 12, L, false},
    {92, layout("rg", 32, 32), 10, L, false},
    {93, layout("rg", 32, 32), 11, L, false},
    {94, layout("rgba", 10, 10, 10, 2), 8, L, false},
    {95, layout("rgba", 10, 10, 10, 2), 10, L, false},
    {96, layout("rgb", 11, 11, 10), 12, L, false},
    {97, layout("rgba", 8, 8, 8, 8), 0, L, false},
    {98, layout("rgba", 8, 8, 8, 8), 0, S, false},
    {99, layout("rgba", 8, 8, 8, 8), 2, L, false},
    {100, layout("rgba", 8, 8, 8, 8), 1, L, false},
    {101, layout("rgba", 8, 8, 8, 8), 3, L, false},
    {102, layout("rg", 16, 16), 12, L, false},
    {103, layout("rg", 16, 16), 4, L, false},
    {104, layout("rg", 16, 16), 6, L, false},
    {105, layout("rg", 16, 16), 5, L, false},
    {106, layout("rg", 16, 16), 7, L, false},
    {107, layout("r", 32), 12, L, false},
    {108, layout("r", 32), 10, L, false},
    {109, layout("r", 32), 11, L, false},
    {110, layout("rg", 8, 8), 0, L, false},
    {111, layout("rg", 8, 8), 2, L, false},
    {112, layout("rg", 8, 8), 1, L, false},
    {113, layout("rg", 8, 8), 3, L, false},
    {114, layout("r", 16), 12, L, false},
    {115, layout("r", 16), 4, L, false},
    {116, layout("r", 16), 6, L, false},
    {117, layout("r", 16), 5, L, false},
    {118, layout("r", 16), 7, L, false},
    {119, layout("r", 8), 0, L, false},
    {120, layout("r", 8), 2, L, false},
    {121, layout("r", 8), 1, L, false},
    {122, layout("r", 8), 3, L, false},
    {123, layout("r", 8), 0, L, false},
    {124, eQELTPF_BW1bpp, 0, L, false},
    {125, eQELTPF_SharedExponentR9G9B9E5, 12, L, false},
    {126, eQELTPF_RGBG8888, 0, L, false},
    {127, eQELTPF_GRGB8888, 0, L, false},
    {144, layout("rgbx", 8, 8, 8, 8), 0, S, false},
    {145, layout("rgba", 8, 8, 8, 8), 0, S, false},
    {146, layout("rgba", 8, 8, 8, 8), 0, S, true},
    {147, layout("rgb", 5, 6, 5), 4, S, false},
    {148, layout("rgba", 5, 5, 5, 1), 4, S, false},
    {149, layout("rgba", 4, 4, 4, 4), 4, S, false},
    {150, layout("l", 8), 0, S, false},
    {151, layout("rgbx", 8, 8, 8, 8), 0, L, false},
    {152, layout("rgba", 8, 8, 8, 8), 0, L, false},
    {153, layout("rgba", 8, 8, 8, 8), 0, L, true},
    {154, layout("l", 8), 0, L, false},
    {155, layout("a", 8), 0, L, false},
    {156, eQELTPF_BW1bpp, 0, L, false},
    {157, layout("xrgb", 8, 8, 8, 8), 0, S, false},
    {158, layout("argb", 8, 8, 8, 8), 0, S, false},
    {159, layout("argb", 8, 8, 8, 8), 0, S, true},
    {160, layout("argb", 1, 5, 5, 5), 4, S, false},
    {161, layout("argb", 4, 4, 4, 4), 4, S, false},
    {162, layout("xrgb", 8, 8, 8, 8), 0, L, false},
    {163, layout("argb", 8, 8, 8, 8), 0, L, false},
    {164, layout("argb", 8, 8, 8, 8), 0, L, true},
    {165, layout("bgrx", 8, 8, 8, 8), 0, S, false},
    {166, layout("bgra", 8, 8, 8, 8), 0, S, false},
    {167, layout("bgra", 8, 8, 8, 8), 0, S, true},
    {168, layout("bgr", 5, 6, 5), 4, S, false},
    {169, layout("bgra", 5, 5, 5, 1), 4, S, false},
    {170, layout("bgrx", 4, 4, 4, 4), 4, S, false},
    {171, layout("bgrx", 8, 8, 8, 8), 0, L, false},
    {172, layout("bgra", 8, 8, 8, 8), 0, L, false},
    {173, layout("bgra", 8, 8, 8, 8), 0, L, true},
    {174, layout("xbgr", 8, 8, 8, 8), 0, S, false},
    {175, layout("abgr", 8, 8, 8, 8), 0, S, false},
    {176, layout("abgr", 8, 8, 8, 8), 0, S, true},
    {177, layout("abgr", 1, 5, 5, 5), 4, S, false},
    {178, layout("xbgr", 4, 4, 4, 4), 4, S, false},
    {179, layout("xbgr", 8, 8, 8, 8), 0, L, false},
    {180, layout("abgr", 8, 8, 8, 8), 0, L, false},
    {181, layout("abgr", 8, 8, 8, 8), 0, L, true},
};

} // namespace

// All four outputs are written on every path, so callers need not initialise them. The mapping
// cannot be reversed: codes 18, 97 and 152 give identical results.
void QELTMapLegacyTextureEnumToNewFormat(uint32_t legacyCode, uint64_t& pixelFormat, uint32_t& colourSpace,
                                         uint32_t& channelType, bool& isPreMultiplied)
{
    for (const LegacyCodeRow& row : kLegacyCodes) {
        if (row.code == legacyCode) {
            pixelFormat = row.pixelFormat;
            colourSpace = row.colourSpace;
            channelType = row.channelType;
            isPreMultiplied = row.preMultiplied;
            return;
        }
    }
    // Unlisted codes such as 14 or 128 end here. This format has 0 bits per pixel, so a header
    // filled from it has a data size of 0; callers can recognise an unknown code by the format
    // value.
    pixelFormat = eQELTPF_NumCompressedPFs;
    colourSpace = eQELTCSpacelRGB;
    channelType = eQELTVarTypeNumVarTypes;
    isPreMultiplied = false;
}
