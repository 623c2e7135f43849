// Kernel decoder, block unpacking: the modulation words of every block family and rate into the
// work area of the four blocks around the texels being decoded, their colours A and B, and the
// local palette of a hard transition.
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress_internal.h"

#include <cstring>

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
    for (int y = 0; y < 4; ++y) {
        const uint32_t rowBits = modulation >> (8 * y);
        int32_t* values = &area.values[rowOffset + y][colOffset];
        int32_t* modes = &area.modes[rowOffset + y][colOffset];
        values[0] = static_cast<int32_t>(rowBits & 3u);
        values[1] = static_cast<int32_t>((rowBits >> 2) & 3u);
        values[2] = static_cast<int32_t>((rowBits >> 4) & 3u);
        values[3] = static_cast<int32_t>((rowBits >> 6) & 3u);
        modes[0] = modes[1] = modes[2] = modes[3] = modeBit;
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

namespace {

/// @brief Unpacks block k (0 P, 1 Q, 2 R, 3 S) of the four around a texel into the work area.
void unpackBlock(const DecodeSetup& s, int bpp, uint32_t index, int k, ModulationWorkArea& area, int32_t colourA[4][4],
                        int32_t colourB[4][4], int hard[4])
{
    const int W = (bpp == 2) ? 8 : 4;
    const int H = 4;
    const QELTCWord word = qeltexture::QELTCLoadBlock(s.pData, s.blockCount, index);
    const int colOffset = (k & 1) * W;
    const int rowOffset = (k >> 1) * H;
    if (s.family == 4) {
        toChannels(qeltexture::QELTCGetColourA(word.u32ColourData, s.bVersion2), colourA[k]);
        toChannels(qeltexture::QELTCGetColourB(word.u32ColourData, s.bVersion2), colourB[k]);
        hard[k] = s.bVersion2 ? static_cast<int>((word.u32ColourData >> 15) & 1u) : 0;
        UnpackModulations(word, colOffset, rowOffset, bpp, area);
    } else {
        extendedColours(word.u32ColourData, s.family, colourA[k], colourB[k]);
        hard[k] = static_cast<int>((word.u32ColourData >> 15) & 1u);
        UnpackExtendedModulations(word.u32ModulationData, word.u32ColourData, colOffset, rowOffset, bpp, area);
    }
}

} // namespace

/// @brief Makes the blocks at the given addresses the current four, unpacking only what changed.
/// When the step is one block to the right (P and R take the places of Q and S), the work area,
/// colours and flags of Q and S are moved over instead of unpacking P and R again, which gives the
/// same result since a block's unpacked values depend on nothing but its words.
void LoadQuad(const DecodeSetup& s, int bpp, const uint32_t index[4], QuadBlocks& q)
{
    const int W = (bpp == 2) ? 8 : 4;
    const int H = 4;
    if (q.bHaveBlocks && std::memcmp(index, q.lastIndex, sizeof(q.lastIndex)) == 0) return;
    if (q.bHaveBlocks && index[0] == q.lastIndex[1] && index[2] == q.lastIndex[3]) {
        for (int r = 0; r < 2 * H; ++r) {
            std::memcpy(&q.area.values[r][0], &q.area.values[r][W], W * sizeof(int32_t));
            std::memcpy(&q.area.modes[r][0], &q.area.modes[r][W], W * sizeof(int32_t));
        }
        for (int c = 0; c < 4; ++c) {
            q.colourA[0][c] = q.colourA[1][c];
            q.colourB[0][c] = q.colourB[1][c];
            q.colourA[2][c] = q.colourA[3][c];
            q.colourB[2][c] = q.colourB[3][c];
        }
        q.hard[0] = q.hard[1];
        q.hard[2] = q.hard[3];
        unpackBlock(s, bpp, index[1], 1, q.area, q.colourA, q.colourB, q.hard);
        unpackBlock(s, bpp, index[3], 3, q.area, q.colourA, q.colourB, q.hard);
    } else {
        for (int k = 0; k < 4; ++k) unpackBlock(s, bpp, index[k], k, q.area, q.colourA, q.colourB, q.hard);
    }
    for (int k = 0; k < 4; ++k) q.lastIndex[k] = index[k];
    q.bHaveBlocks = true;
    if (q.hard[0]) {
        FillLocalPalette(0, q.colourA, q.colourB, q.palette);
        for (int e = 0; e < 8; ++e) q.packedPalette[e] = PackTexel(q.palette[e]);
    }
}
