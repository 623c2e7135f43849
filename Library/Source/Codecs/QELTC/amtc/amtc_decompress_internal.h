#pragma once
// Internal interface of the kernel decoder's stages: the work area and palette tables shared by
// the block unpacking (amtc_decompress_blocks.cpp), the texel evaluation and general driver
// (amtc_decompress_texels.cpp) and the entry points (amtc_decompress.cpp). The entry point
// qeltc_decompress decodes through the shared row decoder of QELTCDecodeImage.cpp instead; the
// general driver serves Decompress with its every family, view and edge rule.
#include <climits>
#include <cstdint>

#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"

struct bitmap_t;

using qeltexture::QELTCColour;
using qeltexture::QELTCWord;

/// Modulation values and modes of the four blocks around a pixel, [row][column].
struct ModulationWorkArea {
    int32_t values[8][16];
    int32_t modes[8][16];
};

/// Palette index of "no entry" (the forced-standard texel, never read).
inline constexpr int32_t kNone = INT32_MIN;

/// Palette entries: colours A and B of P, S, Q and R.
enum AmtcPaletteEntry { Pa = 0, Pb = 1, Sa = 2, Sb = 3, Qa = 4, Qb = 5, Ra = 6, Rb = 7 };

/// Names of every local palette index, for diagnostics.
inline constexpr const char* LocalPaletteIndexNames[] = {
    "Pa", "Pb", "Sa", "Sb", "Qa", "Qb", "Ra", "Rb", "T0", "T3", "T5", "T8",
    "T2", "T4", "T6", "X00", "X80", "XFF", "IM"};

/// Palette entry of a punch-through texel under a hard transition, by [row][column][value].
inline constexpr int32_t LocalPaletteMap[4][4][4] = {
    {{kNone, kNone, kNone, kNone}, {Pa, Pb, Qa, Qb}, {Pa, Pb, Qa, Qb}, {Pa, Pb, Qa, Qb}},
    {{Pa, Pb, Ra, Rb}, {Pa, Pb, Qa, Rb}, {Pa, Pb, Qa, Qb}, {Sa, Pb, Qa, Qb}},
    {{Pa, Pb, Ra, Rb}, {Pa, Pb, Ra, Rb}, {Pa, Sb, Ra, Qb}, {Sa, Sb, Qa, Qb}},
    {{Pa, Pb, Ra, Rb}, {Pa, Sb, Ra, Rb}, {Sa, Sb, Ra, Rb}, {Sa, Sb, Ra, Qb}},
};

/// @brief The 3-bit palette map of the one- and two-channel families, built from its four cell kinds.
struct ExtendedMap {
    int32_t map[4][4][8];
    /// @brief Fills every cell from the rule of its row and column.
    constexpr ExtendedMap() : map()
    {
        constexpr int32_t corner[8] = {8, 13, 15, 11, 12, 14, 16, 17};
        constexpr int32_t topRow[8] = {8, 9, 10, 11, 0, 1, 4, 5};
        constexpr int32_t leftColumn[8] = {8, 9, 10, 11, 0, 1, 6, 7};
        constexpr int32_t inner[8] = {0, 1, 4, 5, 6, 7, 2, 3};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int v = 0; v < 8; ++v)
                    map[r][c][v] = (r == 0 && c == 0) ? corner[v]
                                   : (r == 0)         ? topRow[v]
                                   : (c == 0)         ? leftColumn[v]
                                                      : inner[v];
    }
};
inline constexpr ExtendedMap ExtendedLocalPaletteMap;

/// Weights of standard and 2 bpp values (last four: 3-bit values of families 1 and 2).
inline constexpr int32_t RepVals0[8] = {0, 3, 5, 8, 1, 2, 6, 7};
/// Weights of punch-through values.
inline constexpr int32_t RepVals1[8] = {0, 4, 4, 8, 2, 6, 6, 8};
/// Blend weights of palette indices 8 to 14.
inline constexpr int32_t Modulations[7] = {0, 3, 5, 8, 2, 4, 6};
/// Values of palette indices 15 to 17.
inline constexpr int32_t ForcedValues[3] = {0, 128, 255};
/// Red and green of a punch-through texel of families 1 and 2, by its code.
inline constexpr int32_t forcedOutputs[4] = {0, 0, 128, 255};
/// Cell values of the 2 bpp direct mode of families 1 and 2.
inline constexpr int32_t modValXY[2][8] = {{0, 0, 1, 1, 3, 2, 3, 2}, {3, 2, 3, 2, 0, 0, 1, 1}};

/// @brief Bits [shift, shift + count) of a word.
inline int32_t field(uint32_t word, unsigned shift, unsigned count)
{
    return static_cast<int32_t>((word >> shift) & ((1u << count) - 1u));
}

/// @brief Copies a 5/5/5/4 colour into a four-channel array.
inline void toChannels(const QELTCColour& c, int32_t out[4])
{
    out[0] = c.red;
    out[1] = c.green;
    out[2] = c.blue;
    out[3] = c.alpha;
}

/// @brief The low 8 bits of each channel of a texel, packed into 16-bit lanes.
inline uint64_t PackTexel(const int32_t c[4])
{
    return static_cast<uint64_t>(c[0] & 0xFF) | (static_cast<uint64_t>(c[1] & 0xFF) << 16) |
           (static_cast<uint64_t>(c[2] & 0xFF) << 32) | (static_cast<uint64_t>(c[3] & 0xFF) << 48);
}

/// What stays the same over one decode: the block grid, its addressing and the decode options.
struct DecodeSetup {
    const uint8_t* pData;
    uint64_t blockCount;
    uint32_t blocksX;
    uint32_t blocksY;
    int width;  ///< decoded area across (the wrap and clamp rules work on it)
    int height; ///< decoded area down
    int family;
    int wrap;
    int view;
    int rowOrder;
    bool bVersion2;
};

/// The four blocks around the texels being decoded (P, Q, R, S), unpacked: the work area, their
/// colours A and B, their hard-transition flags, P's local palette (plain and as packed texels)
/// and the addresses last unpacked.
struct QuadBlocks {
    ModulationWorkArea area;
    int32_t colourA[4][4];
    int32_t colourB[4][4];
    int hard[4];
    int32_t palette[8][4];
    uint64_t packedPalette[8];
    uint32_t lastIndex[4];
    bool bHaveBlocks;
};

/// Palette entries of colour A of the block a texel lies in, by P 0, Q 1, R 2, S 3 (B is next).
constexpr int ownEntry[4] = {Pa, Qa, Ra, Sa};

// ---- Block unpacking (amtc_decompress_blocks.cpp) --------------------------------------------

/// @brief Unpacks a family-4 block's modulation word at (colOffset, rowOffset) of the work area.
void UnpackModulations(const QELTCWord& word, int colOffset, int rowOffset, int bpp, ModulationWorkArea& area);
/// @brief Unpacks the 3-bit modulations of a family 1 or 2 block at (colOffset, rowOffset).
void UnpackExtendedModulations(uint32_t modulation, uint32_t colour, int colOffset, int rowOffset, int bpp,
                               ModulationWorkArea& area);
/// @brief Colours A and B of a family 1 or 2 block as 5-bit channels.
void extendedColours(uint32_t colour, int family, int32_t a[4], int32_t b[4]);
/// @brief Builds the local palette (8-bit channels) from colours A and B of P, Q, R, S.
void FillLocalPalette(int unused, const int32_t colourA[4][4], const int32_t colourB[4][4], int32_t palette[8][4]);
/// @brief Makes the blocks at the given addresses the current four, unpacking only what changed.
void LoadQuad(const DecodeSetup& s, int bpp, const uint32_t index[4], QuadBlocks& q);

// ---- Texel evaluation and the general driver (amtc_decompress_texels.cpp) ----------------------

/// @brief The palette colour of a punch-through texel under P's hard transition.
void resultFromLocalPalette(int x, int y, int family, const ModulationWorkArea& area, const int32_t palette[8][4],
                            int32_t out[4]);
/// @brief Decodes every texel of the bitmap (the decoded area of the setup) with the setup's
/// family, view and edge rule; false when the table of texel columns cannot be allocated.
bool DecodeIntoBitmap(const DecodeSetup& s, int bpp, bitmap_t* bitmap);
