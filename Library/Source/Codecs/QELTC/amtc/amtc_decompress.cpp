#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"

#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"

#include <climits>
#include <cstring>

using qeltexture::QELTCColour;
using qeltexture::QELTCWord;

namespace {

/// Modulation values and modes of the four blocks around a pixel, [row][column].
struct ModulationWorkArea {
    int32_t values[8][16];
    int32_t modes[8][16];
};

/// Palette index of "no entry" (the forced-standard texel, never read).
constexpr int32_t kNone = INT32_MIN;

/// Palette entries: colours A and B of P, S, Q and R.
enum { Pa = 0, Pb = 1, Sa = 2, Sb = 3, Qa = 4, Qb = 5, Ra = 6, Rb = 7 };

/// Names of every local palette index, for diagnostics.
[[maybe_unused]] const char* const LocalPaletteIndexNames[] = {
    "Pa", "Pb", "Sa", "Sb", "Qa", "Qb", "Ra", "Rb", "T0", "T3", "T5", "T8",
    "T2", "T4", "T6", "X00", "X80", "XFF", "IM"};

/// Palette entry of a punch-through texel under a hard transition, by [row][column][value].
constexpr int32_t LocalPaletteMap[4][4][4] = {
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
constexpr ExtendedMap ExtendedLocalPaletteMap;

/// Weights of standard and 2 bpp values (last four: 3-bit values of families 1 and 2).
constexpr int32_t RepVals0[8] = {0, 3, 5, 8, 1, 2, 6, 7};
/// Weights of punch-through values.
constexpr int32_t RepVals1[8] = {0, 4, 4, 8, 2, 6, 6, 8};
/// Blend weights of palette indices 8 to 14.
constexpr int32_t Modulations[7] = {0, 3, 5, 8, 2, 4, 6};
/// Values of palette indices 15 to 17.
constexpr int32_t ForcedValues[3] = {0, 128, 255};
/// Red and green of a punch-through texel of families 1 and 2, by its code.
constexpr int32_t forcedOutputs[4] = {0, 0, 128, 255};
/// Cell values of the 2 bpp direct mode of families 1 and 2.
constexpr int32_t modValXY[2][8] = {{0, 0, 1, 1, 3, 2, 3, 2}, {3, 2, 3, 2, 0, 0, 1, 1}};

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

/// @brief Unpacks a family-4 block's modulation word at (colOffset, rowOffset) of the work area.
void UnpackModulations(const QELTCWord& word, int colOffset, int rowOffset, int bpp, ModulationWorkArea& area)
{
    uint32_t modulation = word.u32ModulationData;
    const int32_t modeBit = static_cast<int32_t>(word.u32ColourData & 1u);
    if (bpp == 2) {
        if (!modeBit) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x) {
                    area.modes[rowOffset + y][colOffset + x] = 0;
                    area.values[rowOffset + y][colOffset + x] = ((modulation >> (8 * y + x)) & 1u) ? 3 : 0;
                }
            return;
        }
        const int32_t mode = qeltexture::QELTCPrepareInterpolatedModulation(modulation);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                area.modes[rowOffset + y][colOffset + x] = mode;
                if (((x + y) & 1) == 0) {
                    area.values[rowOffset + y][colOffset + x] = static_cast<int32_t>(modulation & 3u);
                    modulation >>= 2;
                }
            }
        return;
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            area.modes[rowOffset + y][colOffset + x] = modeBit;
            area.values[rowOffset + y][colOffset + x] = static_cast<int32_t>((modulation >> (2 * (4 * y + x))) & 3u);
        }
}

/// @brief Unpacks the 3-bit modulations of a family 1 or 2 block at (colOffset, rowOffset).
void UnpackExtendedModulations(uint32_t modulation, uint32_t colour, int colOffset, int rowOffset, int bpp,
                               ModulationWorkArea& area)
{
    const uint32_t extra = ((colour >> 1) & 0x3FFFu) | (((colour >> 16) & 3u) << 14);
    const int32_t modeBit = static_cast<int32_t>(colour & 1u);
    if (bpp != 2) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int i = 4 * y + x;
                area.values[rowOffset + y][colOffset + x] =
                    static_cast<int32_t>(((modulation >> (2 * i)) & 3u) | (((extra >> i) & 1u) << 2));
                area.modes[rowOffset + y][colOffset + x] = modeBit;
            }
        return;
    }
    if (modeBit) {
        unsigned stored = 0;
        unsigned unstored = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                if (((x + y) & 1) == 0) {
                    area.values[rowOffset + y][colOffset + x] = static_cast<int32_t>((modulation >> (2 * stored++)) & 3u);
                    area.modes[rowOffset + y][colOffset + x] = 0;
                } else {
                    area.values[rowOffset + y][colOffset + x] = 0;
                    area.modes[rowOffset + y][colOffset + x] = 2 + static_cast<int32_t>((extra >> unstored++) & 1u);
                }
            }
        return;
    }
    const uint64_t bitsAll = uint64_t(modulation) | (uint64_t(extra) << 32);
    for (int cell = 0; cell < 8; ++cell) {
        const uint32_t g = static_cast<uint32_t>((bitsAll >> (6 * cell)) & 63u);
        const uint32_t i = (g >> 3) & 7u;
        const uint32_t m = g & 7u;
        int32_t v[4];
        if (m == 0) {
            v[0] = v[1] = v[2] = v[3] = static_cast<int32_t>(i);
        } else {
            v[0] = modValXY[0][i];
            v[1] = modValXY[m & 1u][i];
            v[2] = modValXY[(m >> 1) & 1u][i];
            v[3] = modValXY[(m >> 2) & 1u][i];
        }
        const int cx = colOffset + 2 * (cell % 4);
        const int cy = rowOffset + 2 * (cell / 4);
        area.values[cy][cx] = v[0];
        area.values[cy][cx + 1] = v[1];
        area.values[cy + 1][cx] = v[2];
        area.values[cy + 1][cx + 1] = v[3];
        area.modes[cy][cx] = area.modes[cy][cx + 1] = area.modes[cy + 1][cx] = area.modes[cy + 1][cx + 1] = 0;
    }
}

/// @brief Colours A and B of a family 1 or 2 block as 5-bit channels.
void extendedColours(uint32_t colour, int family, int32_t a[4], int32_t b[4])
{
    if (family == 2) {
        const int32_t ar = field(colour, 18, 3), ag = field(colour, 21, 3);
        const int32_t br = field(colour, 24, 4), bg = field(colour, 28, 4);
        a[0] = (ar << 2) | (ar >> 1);
        a[1] = (ag << 2) | (ag >> 1);
        b[0] = (br << 1) | (br >> 3);
        b[1] = (bg << 1) | (bg >> 3);
        a[2] = a[3] = b[2] = b[3] = 0;
        return;
    }
    a[0] = field(colour, 22, 5);
    b[0] = field(colour, 27, 5);
    a[1] = b[1] = field(colour, 18, 4) << 1;
    a[2] = b[2] = 0;
    a[3] = b[3] = 15;
}

/// @brief Builds the local palette (8-bit channels) from colours A and B of P, Q, R, S.
void FillLocalPalette(int /*unused*/, const int32_t colourA[4][4], const int32_t colourB[4][4], int32_t palette[8][4])
{
    // Work-area block order is P, Q, R, S; the palette order is Pa Pb Sa Sb Qa Qb Ra Rb.
    const int32_t* sources[8] = {colourA[0], colourB[0], colourA[3], colourB[3],
                                 colourA[1], colourB[1], colourA[2], colourB[2]};
    for (int e = 0; e < 8; ++e) {
        for (int c = 0; c < 3; ++c) palette[e][c] = qeltexture::QELTCWiden5To8(sources[e][c]);
        palette[e][3] = qeltexture::QELTCWiden4To8(sources[e][3]);
    }
}

/// @brief The palette colour of a punch-through texel under P's hard transition.
void resultFromLocalPalette(int x, int y, int family, const ModulationWorkArea& area, const int32_t palette[8][4],
                            int32_t out[4])
{
    const int r = (y + 2) % 4;
    const int c = (x + 2) % 4;
    const int32_t v = area.values[r + 2][c + 2];
    if (family == 4) {
        int32_t e = LocalPaletteMap[r][c][v & 3];
        if (e == kNone) e = Pa; // the forced-standard texel never comes here
        for (int ch = 0; ch < 4; ++ch) out[ch] = palette[e][ch];
        return;
    }
    const int32_t e = ExtendedLocalPaletteMap.map[r][c][v & 7];
    out[0] = out[1] = out[2] = out[3] = 0;
    const int channels = family == 2 ? 2 : 1;
    for (int ch = 0; ch < channels; ++ch) {
        if (e >= 15) out[ch] = ForcedValues[e - 15];
        else if (e >= 8) out[ch] = ((palette[Pb][ch] - palette[Pa][ch]) * Modulations[e - 8] + palette[Pa][ch] * 8) >> 3;
        else out[ch] = palette[e][ch];
    }
}

/// @brief Bilinearly upscaled 8-bit colour at (x, y) from one colour of P, Q, R, S.
void InterpolateColours(const int32_t P[4], const int32_t Q[4], const int32_t R[4], const int32_t S[4], int n,
                        int bpp, int x, int y, int32_t out[4])
{
    const int W = (bpp == 2 || bpp == 1) ? 8 : 4;
    const int s = (W == 8) ? 3 : 2;
    const int fx = (x + W / 2) % W;
    const int fy = (bpp == 1) ? (y + 4) % 8 : (y + 2) % 4;
    out[0] = out[1] = out[2] = 0;
    out[3] = 255;
    for (int c = 0; c < n && c < 4; ++c) {
        const int32_t top = (P[c] << s) + fx * (Q[c] - P[c]);
        const int32_t bottom = (R[c] << s) + fx * (S[c] - R[c]);
        const int32_t sum = top * 4 + (bottom - top) * fy;
        if (c < 3) {
            const int32_t v = sum >> (s - 1);
            out[c] = v + (v >> 5);
        } else {
            const int32_t h = sum >> (s - 2);
            out[c] = h + h / 16;
        }
    }
}

/// @brief Mode, weight and punch-through code of the texel at (x, y).
void GetModulationValue(int x, int y, int family, int bpp, int forceStandard, const ModulationWorkArea& area,
                        int32_t* mode, int32_t* weight, int32_t* code)
{
    const int row = ((y + 2) % 4) + 2;
    const int col = (bpp == 2) ? ((x + 4) % 8) + 4 : ((x + 2) % 4) + 2;
    const int32_t m = area.modes[row][col];
    const int32_t v = area.values[row][col] & 7;
    *mode = m;
    *code = 0;
    if (m == 0 || forceStandard) {
        *weight = RepVals0[v];
        return;
    }
    if (bpp != 2) {
        *weight = RepVals1[v];
        if (family == 4) {
            if (v == 2) *code = 1;
        } else if (v == 7) {
            *code = 3;
        } else if (v == 6) {
            *code = 2;
        } else if (v == 2) {
            *code = 1;
        }
        return;
    }
    if (((x + y) & 1) == 0) {
        *weight = RepVals0[v];
        return;
    }
    const int32_t up = RepVals0[area.values[row - 1][col] & 7];
    const int32_t down = RepVals0[area.values[row + 1][col] & 7];
    const int32_t left = RepVals0[area.values[row][col - 1] & 7];
    const int32_t right = RepVals0[area.values[row][col + 1] & 7];
    if (m == 1 && family == 4) *weight = (up + down + left + right + 2) / 4;
    else if (m == 2) *weight = (left + right + 1) / 2;
    else *weight = (up + down + 1) / 2;
}

/// @brief Blends two 8-bit colours by a weight in eighths.
inline void blend(const int32_t a[4], const int32_t b[4], int32_t w, int32_t out[4])
{
    for (int c = 0; c < 4; ++c) out[c] = (a[c] * 8 + (b[c] - a[c]) * w) >> 3;
}

/// @brief Sets a four-channel colour.
inline void setColour(int32_t out[4], int32_t r, int32_t g, int32_t b, int32_t a)
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

/// @brief The texel of a view: 0 (and unknown views) blends A and B by the weight; 1 shows A and 2
/// shows B; 3 blends black to white (red for a punch-through texel); 4 blends by mode: green or
/// blue on the interpolated path, red or yellow under a hard transition.
void shadePixel(int view, bool bHard, int32_t mode, int32_t weight, int32_t code, const int32_t a[4],
                const int32_t b[4], int32_t out[4])
{
    switch (view) {
    case 1: blend(a, b, 0, out); return;
    case 2: blend(a, b, 8, out); return;
    case 3: {
        if (code) {
            setColour(out, 255, 0, 0, 255);
            return;
        }
        const int32_t black[4] = {0, 0, 0, 255};
        const int32_t white[4] = {255, 255, 255, 255};
        blend(black, white, weight, out);
        return;
    }
    case 4: {
        int32_t lo[4], hi[4];
        if (!bHard && mode == 0) { setColour(lo, 0, 200, 0, 255); setColour(hi, 0, 255, 0, 255); }
        else if (!bHard) { setColour(lo, 0, 0, 200, 255); setColour(hi, 0, 0, 255, 255); }
        else if (mode == 0) { setColour(lo, 200, 0, 0, 255); setColour(hi, 255, 0, 0, 255); }
        else { setColour(lo, 200, 200, 0, 255); setColour(hi, 255, 255, 0, 255); }
        blend(lo, hi, weight, out);
        return;
    }
    default: blend(a, b, weight, out); return;
    }
}

/// @brief Along one axis, the blocks whose colour positions surround texel t: the decode position
/// t - footprint / 2 (wrapped into the image, or clamped) gives the first, the next one the second.
void surroundingBlocks(int t, int size, int footprint, uint32_t blocks, int wrap, uint32_t& b0, uint32_t& b1)
{
    int64_t pos = int64_t(t) - footprint / 2;
    if (wrap) pos = ((pos % size) + size) % size; // also for sides below the footprint
    else pos = pos < 0 ? 0 : (pos >= size ? size - 1 : pos);
    b0 = static_cast<uint32_t>(pos / footprint);
    b1 = b0 + 1;
    if (wrap) b1 %= blocks;
    else if (b1 >= blocks) b1 = blocks - 1;
}

} // namespace

uint32_t TwiddleUV(uint32_t rows, uint32_t columns, uint32_t y, uint32_t x, int rowOrder)
{
    if (rowOrder) return y * columns + x;
    return static_cast<uint32_t>(qeltexture::QELTCTwiddleIndex(columns, rows, x, y));
}

int ValIsPOW2(int a)
{
    const unsigned u = static_cast<unsigned>(a);
    return (u != 0 && (u | (u - 1)) == (u ^ (u - 1))) ? 1 : 0;
}

int Decompress(const void* data, int minTwoBlocks, int version, int family, int bpp, int width, int height,
               int wrap, int view, int rowOrder, bitmap_t* bitmap)
{
    int bitmapW = 0;
    int bitmapH = 0;
    if (!data || !bitmap || !bitmap_get_size(bitmap, &bitmapW, &bitmapH)) return 0;
    if (bitmapW != width || bitmapH != height || height < 1 || width < 1) return 0;
    // One bit per pixel has no modulation layout here; other families do not exist.
    if (bpp == 1 || (family != 4 && family != 2 && family != 1)) return 0;

    const int W = (bpp == 2) ? 8 : 4;
    const int H = 4;
    uint32_t blocksX = static_cast<uint32_t>((int64_t(width) + W - 1) / W);
    uint32_t blocksY = static_cast<uint32_t>((int64_t(height) + H - 1) / H);
    if (minTwoBlocks) {
        if (blocksX < 2) blocksX = 2;
        if (blocksY < 2) blocksY = 2;
    }
    // The twiddled order stays inside the data only on power-of-two grids.
    if (!rowOrder && (!ValIsPOW2(static_cast<int>(blocksX)) || !ValIsPOW2(static_cast<int>(blocksY)))) return 0;
    const uint64_t blockCount = uint64_t(blocksX) * blocksY;
    if (blockCount > 0xFFFFFFFFull) return 0;
    const uint8_t* pData = static_cast<const uint8_t*>(data);
    const bool bVersion2 = version != 0;

    ModulationWorkArea area;
    std::memset(&area, 0, sizeof(area));
    int32_t colourA[4][4] = {};
    int32_t colourB[4][4] = {};
    int hard[4] = {0, 0, 0, 0};
    int32_t palette[8][4] = {};
    uint32_t lastIndex[4] = {0, 0, 0, 0};
    bool bHaveBlocks = false;

    for (int y = 0; y < height; ++y) {
        uint32_t by0 = 0, by1 = 0;
        surroundingBlocks(y, height, H, blocksY, wrap, by0, by1);

        for (int x = 0; x < width; ++x) {
            uint32_t bx0 = 0, bx1 = 0;
            surroundingBlocks(x, width, W, blocksX, wrap, bx0, bx1);

            const uint32_t index[4] = {TwiddleUV(blocksY, blocksX, by0, bx0, rowOrder),
                                       TwiddleUV(blocksY, blocksX, by0, bx1, rowOrder),
                                       TwiddleUV(blocksY, blocksX, by1, bx0, rowOrder),
                                       TwiddleUV(blocksY, blocksX, by1, bx1, rowOrder)};
            if (!bHaveBlocks || std::memcmp(index, lastIndex, sizeof(index)) != 0) {
                static constexpr int colOffsets[4] = {0, 1, 0, 1};
                static constexpr int rowOffsets[4] = {0, 0, 1, 1};
                for (int k = 0; k < 4; ++k) {
                    const QELTCWord word = qeltexture::QELTCLoadBlock(pData, blockCount, index[k]);
                    const int colOffset = colOffsets[k] * W;
                    const int rowOffset = rowOffsets[k] * H;
                    if (family == 4) {
                        toChannels(qeltexture::QELTCGetColourA(word.u32ColourData, bVersion2), colourA[k]);
                        toChannels(qeltexture::QELTCGetColourB(word.u32ColourData, bVersion2), colourB[k]);
                        hard[k] = bVersion2 ? static_cast<int>((word.u32ColourData >> 15) & 1u) : 0;
                        UnpackModulations(word, colOffset, rowOffset, bpp, area);
                    } else {
                        extendedColours(word.u32ColourData, family, colourA[k], colourB[k]);
                        hard[k] = static_cast<int>((word.u32ColourData >> 15) & 1u);
                        UnpackExtendedModulations(word.u32ModulationData, word.u32ColourData, colOffset, rowOffset,
                                                  bpp, area);
                    }
                    lastIndex[k] = index[k];
                }
                bHaveBlocks = true;
                if (hard[0]) FillLocalPalette(0, colourA, colourB, palette);
            }

            int32_t result[4];
            int32_t mode = 0, weight = 0, code = 0;
            if (!hard[0]) {
                int32_t a[4], b[4];
                InterpolateColours(colourA[0], colourA[1], colourA[2], colourA[3], family, bpp, x, y, a);
                InterpolateColours(colourB[0], colourB[1], colourB[2], colourB[3], family, bpp, x, y, b);
                GetModulationValue(x, y, family, bpp, 0, area, &mode, &weight, &code);
                shadePixel(view, false, mode, weight, code, a, b, result);
                if (view == 0 && code) {
                    if (family == 4) {
                        result[3] = 0;
                        if (bVersion2) result[0] = result[1] = result[2] = 0;
                    } else {
                        result[0] = result[1] = forcedOutputs[code];
                        result[2] = 0;
                        result[3] = 255;
                    }
                }
            } else {
                const int xm = x % 4;
                const int ym = y % 4;
                const bool bOwnCentre = (xm == 2 && ym == 2);
                GetModulationValue(x, y, family, bpp, (bpp != 2 && bOwnCentre) ? 1 : 0, area, &mode, &weight,
                                   &code);
                if (bpp == 2 || bOwnCentre || mode == 0 || view != 0) {
                    // The colours of the block the texel lies in, without interpolation.
                    const bool bRight = (bpp == 2) ? (x % 8) < 4 : xm < 2;
                    const bool bBottom = ym < 2;
                    const int own = (bBottom ? 2 : 0) + (bRight ? 1 : 0);
                    int32_t a[4], b[4];
                    for (int c = 0; c < 3; ++c) {
                        a[c] = qeltexture::QELTCWiden5To8(colourA[own][c]);
                        b[c] = qeltexture::QELTCWiden5To8(colourB[own][c]);
                    }
                    a[3] = qeltexture::QELTCWiden4To8(colourA[own][3]);
                    b[3] = qeltexture::QELTCWiden4To8(colourB[own][3]);
                    shadePixel(view, true, mode, weight, 0, a, b, result);
                } else {
                    resultFromLocalPalette(x, y, family, area, palette, result);
                }
            }
            bitmap_set_pixel_rgba(bitmap, x, y, result[0], result[1], result[2], result[3]);
        }
    }
    return 1;
}

int qeltc_decompress(const void* data, unsigned char* output, uint32_t width, uint32_t height, int version,
                     int do2bpp)
{
    if (!data || !output || width == 0 || height == 0) return 0;
    const int bpp = (do2bpp == 1) ? 2 : 4;
    const uint64_t W = (bpp == 2) ? 8 : 4;
    const uint64_t paddedW = (uint64_t(width) + W - 1) / W * W;
    const uint64_t paddedH = (uint64_t(height) + 3) / 4 * 4;
    // The work bitmap and the output must have byte counts that fit 32 bits.
    if (paddedW > static_cast<uint64_t>(INT_MAX) || paddedH > static_cast<uint64_t>(INT_MAX) ||
        paddedW * paddedH * 4u > 0xFFFFFFFFull)
        return 0;

    bitmap_t* bitmap = new_bitmap(static_cast<int>(paddedW), static_cast<int>(paddedH), 1, nullptr);
    if (!bitmap) return 0;
    if (!Decompress(data, 0, version, 4, bpp, static_cast<int>(paddedW), static_cast<int>(paddedH), 1, 0, version,
                    bitmap)) {
        delete_bitmap(bitmap);
        return 0;
    }
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char* row = output + uint64_t(y) * width * 4u;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t word = bitmap_get_pixel_fast(bitmap, static_cast<int>(x), static_cast<int>(y), nullptr);
            row[x * 4 + 0] = static_cast<unsigned char>((word >> 16) & 0xFFu);
            row[x * 4 + 1] = static_cast<unsigned char>((word >> 8) & 0xFFu);
            row[x * 4 + 2] = static_cast<unsigned char>(word & 0xFFu);
            row[x * 4 + 3] = static_cast<unsigned char>(word >> 24);
        }
    }
    delete_bitmap(bitmap);
    return 1;
}
