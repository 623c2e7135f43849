// Kernel decoder, texel evaluation and the general driver: the bilinear colours A and B of the
// four blocks around a texel, its modulation weight and punch-through code, the local palette
// colour and the diagnostic views under every family, view and edge rule, and the walk over the
// texels of the decoded area that Decompress runs.
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress_internal.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

/// @brief The family-4 palette entry of a texel at palette row r and column c with stored value v.
inline int32_t LocalPaletteEntry(int r, int c, int32_t v)
{
    const int32_t e = LocalPaletteMap[r][c][v & 3];
    return e == kNone ? Pa : e; // the forced-standard texel never comes here
}

} // namespace

/// @brief The palette colour of a punch-through texel under P's hard transition.
void resultFromLocalPalette(int x, int y, int family, const ModulationWorkArea& area, const int32_t palette[8][4],
                            int32_t out[4])
{
    const int r = (y + 2) % 4;
    const int c = (x + 2) % 4;
    const int32_t v = area.values[r + 2][c + 2];
    if (family == 4) {
        const int32_t e = LocalPaletteEntry(r, c, v);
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

namespace {

/// One colour (A or B) of P, Q, R, S upscaled along one texel row of the four blocks: the
/// interpolation sum of channel c at texel column fx is base_c + fx x step_c. This is the bilinear
/// sum top x 4 + (bottom - top) x fy, with top = (P << s) + fx (Q - P) and bottom = (R << s) +
/// fx (S - R), regrouped by fx; the integers are the same, so is every byte.
///
/// The four channels are held as 16-bit lanes of one 64-bit word (channel c in bits 16c..16c+15)
/// and computed together. The word arithmetic is modulo 2^64 and every lane's final sum lies in
/// 0..992 (blended weights of channels of at most 5 bits, alpha counted twice), so the lanes of the result are exactly
/// the four sums even though a step may be negative.
struct InterpolationRow {
    uint64_t base;
    uint64_t step;
};

/// Lane masks of the packed channels.
constexpr uint64_t kLanes10 = 0x03FF03FF03FF03FFull;
constexpr uint64_t kLanes5 = 0x0000001F001F001Full;  ///< v >> 5 of red, green, blue
constexpr uint64_t kAlphaLane4 = 0x000F000000000000ull; ///< h >> 4 of alpha

/// The same terms for every texel row of the four blocks: base = base0 + fy x base1 and
/// step = step0 + fy x step1, with base0 = 4 (P << s), base1 = (R << s) - (P << s),
/// step0 = 4 (Q - P) and step1 = (S - R) - (Q - P), per packed lane.
struct InterpolationSpan {
    uint64_t base0;
    uint64_t base1;
    uint64_t step0;
    uint64_t step1;
};

/// @brief Packs a four-channel colour into 16-bit lanes.
inline uint64_t PackColour(const int32_t c[4])
{
    return static_cast<uint64_t>(c[0] & 0xFFFF) | (static_cast<uint64_t>(c[1] & 0xFFFF) << 16) |
           (static_cast<uint64_t>(c[2] & 0xFFFF) << 32) | (static_cast<uint64_t>(c[3] & 0xFFFF) << 48);
}

/// @brief The interpolation terms of one colour of P, Q, R, S for all texel rows.
template <int BPP>
inline void SetInterpolationSpan(const int32_t P[4], const int32_t Q[4], const int32_t R[4], const int32_t S[4],
                                 InterpolationSpan& span)
{
    constexpr int s = (BPP == 2 || BPP == 1) ? 3 : 2;
    // Channels of at most 5 bits: the shifted lanes stay inside their 16 bits. Alpha is taken
    // twice, so that the colour shift s - 1 gives it its own shift s - 2.
    const uint64_t alpha2 = uint64_t(1) << 48;
    const uint64_t p = PackColour(P) + (uint64_t(P[3] & 0xFFFF) * alpha2);
    const uint64_t q = PackColour(Q) + (uint64_t(Q[3] & 0xFFFF) * alpha2);
    const uint64_t r = PackColour(R) + (uint64_t(R[3] & 0xFFFF) * alpha2);
    const uint64_t t = PackColour(S) + (uint64_t(S[3] & 0xFFFF) * alpha2);
    span.base0 = (p << s) * 4;
    span.base1 = (r << s) - (p << s);
    span.step0 = (q - p) * 4;
    span.step1 = (t - r) - (q - p);
}

/// @brief The interpolation terms of texel row fy (0..3 from P's colour position) of one colour.
inline void SetInterpolationRow(const InterpolationSpan& span, int fy, InterpolationRow& row)
{
    row.base = span.base0 + static_cast<uint64_t>(fy) * span.base1;
    row.step = span.step0 + static_cast<uint64_t>(fy) * span.step1;
}

/// @brief The bilinearly upscaled 8-bit colour of texel column fx of an interpolation row, as
/// packed lanes: red, green, blue v + (v >> 5) with v = sum >> (s - 1), alpha h + h / 16 with
/// h = sum >> (s - 2) (the alpha lane holds twice its sum; sums are never negative, so h / 16 is
/// h >> 4).
template <int BPP>
inline uint64_t InterpolateColours(const InterpolationRow& row, int fx)
{
    constexpr int s = (BPP == 2 || BPP == 1) ? 3 : 2;
    const uint64_t sum = row.base + static_cast<uint64_t>(fx) * row.step;
    const uint64_t v = (sum >> (s - 1)) & kLanes10;
    return v + (((v >> 5) & kLanes5) | ((v >> 4) & kAlphaLane4));
}

/// @brief The interpolated colour as four channels; a family of n < 4 channels has 0 in channels
/// n to 2 and alpha 255.
inline void UnpackColour(uint64_t packed, int n, int32_t out[4])
{
    for (int c = 0; c < 4; ++c) out[c] = static_cast<int32_t>((packed >> (16 * c)) & 0xFFFFu);
    if (n < 4) {
        for (int c = n; c < 3; ++c) out[c] = 0;
        out[3] = 255;
    }
}

/// @brief Column and row of texel (x, y) from P's colour position, as the interpolation weights.
template <int BPP>
inline void InterpolationPosition(int x, int y, int& fx, int& fy)
{
    constexpr int W = (BPP == 2 || BPP == 1) ? 8 : 4;
    fx = (x + W / 2) % W;
    fy = (BPP == 1) ? (y + 4) % 8 : (y + 2) % 4;
}

/// @brief Mode, weight and punch-through code of the texel at (x, y) (bits per pixel BPP).
template <int BPP>
inline void GetModulationValue(int x, int y, int family, int forceStandard, const ModulationWorkArea& area,
                               int32_t* mode, int32_t* weight, int32_t* code)
{
    constexpr int bpp = BPP;
    // Texel positions are never negative.
    const int row = static_cast<int>(static_cast<unsigned>(y + 2) % 4u) + 2;
    const int col = (bpp == 2) ? static_cast<int>(static_cast<unsigned>(x + 4) % 8u) + 4
                               : static_cast<int>(static_cast<unsigned>(x + 2) % 4u) + 2;
    const int32_t m = area.modes[row][col];
    const int32_t v = area.values[row][col] & 7;
    *mode = m;
    *code = 0;
    const bool bStandard = m == 0 || forceStandard;
    if (bpp != 2 && family == 4) {
        // Written without branches: the mode of neighbouring texels changes at random.
        *weight = (bStandard ? RepVals0 : RepVals1)[v];
        *code = (!bStandard && v == 2) ? 1 : 0;
        return;
    }
    if (bStandard) {
        *weight = RepVals0[v];
        return;
    }
    if (bpp != 2) {
        *weight = RepVals1[v];
        if (v == 7) {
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
    out[0] = (a[0] * 8 + (b[0] - a[0]) * w) >> 3;
    out[1] = (a[1] * 8 + (b[1] - a[1]) * w) >> 3;
    out[2] = (a[2] * 8 + (b[2] - a[2]) * w) >> 3;
    out[3] = (a[3] * 8 + (b[3] - a[3]) * w) >> 3;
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

/// @brief The texels tx = x .. xEnd - 1 of row ty when P's hard-transition flag is clear: colours
/// A and B interpolated from the four blocks and blended by the weight (or shaded by the view).
template <int BPP, class Store>
void DecodeInterpolatedRow(const DecodeSetup& s, const QuadBlocks& q, const InterpolationSpan& spanA,
                           const InterpolationSpan& spanB, int x, int xEnd, int ty, Store& store)
{
    constexpr int W = (BPP == 2) ? 8 : 4;
    int fx = 0, fy = 0;
    InterpolationPosition<BPP>(x, ty, fx, fy);
    InterpolationRow rowA, rowB;
    SetInterpolationRow(spanA, fy, rowA);
    SetInterpolationRow(spanB, fy, rowB);
    if (s.family == 4 && s.view == 0) {
        // The main path, in packed channels from interpolation to store.
        const uint64_t punchMask = s.bVersion2 ? 0 : qeltexture::QELTC_COLOUR_LANES;
        for (int tx = x; tx < xEnd; ++tx) {
            fx = static_cast<int>(static_cast<unsigned>(tx + W / 2) % W); // spans may be longer than a block
            int32_t mode = 0, weight = 0, code = 0;
            GetModulationValue<BPP>(tx, ty, 4, 0, q.area, &mode, &weight, &code);
            uint64_t result = qeltexture::QELTCBlendPacked(InterpolateColours<BPP>(rowA, fx),
                                                           InterpolateColours<BPP>(rowB, fx), weight);
            // A punch-through texel loses its alpha, and in version 2 its colour.
            if (code) result &= punchMask;
            store(tx, ty, result);
        }
        return;
    }
    for (int tx = x; tx < xEnd; ++tx) {
        fx = static_cast<int>(static_cast<unsigned>(tx + W / 2) % W);
        int32_t a[4], b[4], result[4];
        int32_t mode = 0, weight = 0, code = 0;
        UnpackColour(InterpolateColours<BPP>(rowA, fx), s.family, a);
        UnpackColour(InterpolateColours<BPP>(rowB, fx), s.family, b);
        GetModulationValue<BPP>(tx, ty, s.family, 0, q.area, &mode, &weight, &code);
        shadePixel(s.view, false, mode, weight, code, a, b, result);
        if (s.view == 0 && code) {
            if (s.family == 4) {
                result[3] = 0;
                if (s.bVersion2) result[0] = result[1] = result[2] = 0;
            } else {
                result[0] = result[1] = forcedOutputs[code];
                result[2] = 0;
                result[3] = 255;
            }
        }
        store(tx, ty, PackTexel(result));
    }
}

/// @brief The texels tx = x .. xEnd - 1 of row ty when P's hard-transition flag is set: at 2 bpp,
/// at P's own colour position, for standard-mode texels and in the diagnostic views the colours of
/// the block the texel lies in, without interpolation (its palette entries, which hold them widened
/// to 8 bits); otherwise the palette colour of the texel's stored value.
template <int BPP, class Store>
void DecodeHardRow(const DecodeSetup& s, const QuadBlocks& q, int x, int xEnd, int ty, Store& store)
{
    const int ym = ty % 4;
    const bool bBottom = ym < 2;
    if (s.family == 4 && s.view == 0) {
        // The main view, with packed palette colours.
        for (int tx = x; tx < xEnd; ++tx) {
            int32_t mode = 0, weight = 0, code = 0;
            const int xm = tx % 4;
            const bool bOwnCentre = (xm == 2 && ym == 2);
            GetModulationValue<BPP>(tx, ty, 4, (BPP != 2 && bOwnCentre) ? 1 : 0, q.area, &mode, &weight, &code);
            uint64_t result;
            if (BPP == 2 || bOwnCentre || mode == 0) {
                const bool bRight = (BPP == 2) ? (tx % 8) < 4 : xm < 2;
                const int own = ownEntry[(bBottom ? 2 : 0) + (bRight ? 1 : 0)];
                result = qeltexture::QELTCBlendPacked(q.packedPalette[own], q.packedPalette[own + 1], weight);
            } else {
                const int r = (ty + 2) % 4;
                const int c = (tx + 2) % 4;
                result = q.packedPalette[LocalPaletteEntry(r, c, q.area.values[r + 2][c + 2])];
            }
            store(tx, ty, result);
        }
        return;
    }
    for (int tx = x; tx < xEnd; ++tx) {
        int32_t result[4];
        int32_t mode = 0, weight = 0, code = 0;
        const int xm = tx % 4;
        const bool bOwnCentre = (xm == 2 && ym == 2);
        GetModulationValue<BPP>(tx, ty, s.family, (BPP != 2 && bOwnCentre) ? 1 : 0, q.area, &mode, &weight, &code);
        if (BPP == 2 || bOwnCentre || mode == 0 || s.view != 0) {
            const bool bRight = (BPP == 2) ? (tx % 8) < 4 : xm < 2;
            const int own = ownEntry[(bBottom ? 2 : 0) + (bRight ? 1 : 0)];
            shadePixel(s.view, true, mode, weight, 0, q.palette[own], q.palette[own + 1], result);
        } else {
            resultFromLocalPalette(tx, ty, s.family, q.area, q.palette, result);
        }
        store(tx, ty, PackTexel(result));
    }
}

/// @brief Decodes the texels x < storeW, y < storeH of the decoded area and hands each to
/// store(x, y, texel), the texel packed by PackTexel. A texel depends only on its position and the
/// words of the four blocks around it, so the texels are visited by the blocks they share: rows
/// with the same two block rows form a band, columns with the same two block columns a span, and
/// the four blocks of each span of a band are made current once. Texels outside the stored corner
/// are never computed.
template <int BPP, class Store>
void DecodeTexels(const DecodeSetup& s, int storeW, int storeH, const uint32_t* blockX0, const uint32_t* blockX1,
                  Store store)
{
    constexpr int H = 4;
    QuadBlocks q;
    std::memset(&q, 0, sizeof(q));

    for (int y = 0; y < storeH;) {
        uint32_t by0 = 0, by1 = 0;
        surroundingBlocks(y, s.height, H, s.blocksY, s.wrap, by0, by1);
        int yEnd = y + 1;
        for (; yEnd < storeH; ++yEnd) {
            uint32_t ny0 = 0, ny1 = 0;
            surroundingBlocks(yEnd, s.height, H, s.blocksY, s.wrap, ny0, ny1);
            if (ny0 != by0 || ny1 != by1) break;
        }

        for (int x = 0; x < storeW;) {
            const uint32_t bx0 = blockX0[x];
            const uint32_t bx1 = blockX1[x];
            int xEnd = x + 1;
            while (xEnd < storeW && blockX0[xEnd] == bx0 && blockX1[xEnd] == bx1) ++xEnd;

            const uint32_t index[4] = {TwiddleUV(s.blocksY, s.blocksX, by0, bx0, s.rowOrder),
                                       TwiddleUV(s.blocksY, s.blocksX, by0, bx1, s.rowOrder),
                                       TwiddleUV(s.blocksY, s.blocksX, by1, bx0, s.rowOrder),
                                       TwiddleUV(s.blocksY, s.blocksX, by1, bx1, s.rowOrder)};
            LoadQuad(s, BPP, index, q);

            if (q.hard[0]) {
                for (int ty = y; ty < yEnd; ++ty) DecodeHardRow<BPP>(s, q, x, xEnd, ty, store);
            } else {
                InterpolationSpan spanA, spanB;
                SetInterpolationSpan<BPP>(q.colourA[0], q.colourA[1], q.colourA[2], q.colourA[3], spanA);
                SetInterpolationSpan<BPP>(q.colourB[0], q.colourB[1], q.colourB[2], q.colourB[3], spanB);
                for (int ty = y; ty < yEnd; ++ty) DecodeInterpolatedRow<BPP>(s, q, spanA, spanB, x, xEnd, ty, store);
            }
            x = xEnd;
        }
        y = yEnd;
    }
}

/// @brief Decodes the stored corner with the block columns of every texel column looked up once.
template <class Store>
bool DecodeCorner(const DecodeSetup& s, int bpp, int storeW, int storeH, Store store)
{
    const int W = (bpp == 2) ? 8 : 4;
    std::unique_ptr<uint32_t[]> columns(new (std::nothrow) uint32_t[2 * size_t(storeW)]);
    if (!columns) return false;
    uint32_t* blockX0 = columns.get();
    uint32_t* blockX1 = columns.get() + storeW;
    for (int x = 0; x < storeW; ++x) surroundingBlocks(x, s.width, W, s.blocksX, s.wrap, blockX0[x], blockX1[x]);
    if (bpp == 2) DecodeTexels<2>(s, storeW, storeH, blockX0, blockX1, store);
    else DecodeTexels<4>(s, storeW, storeH, blockX0, blockX1, store);
    return true;
}

} // namespace

bool DecodeIntoBitmap(const DecodeSetup& s, int bpp, bitmap_t* bitmap)
{
    return DecodeCorner(s, bpp, s.width, s.height, [bitmap](int x, int y, uint64_t texel) {
        bitmap_set_pixel_rgba(bitmap, x, y, static_cast<int>(texel & 0xFFu), static_cast<int>((texel >> 16) & 0xFFu),
                              static_cast<int>((texel >> 32) & 0xFFu), static_cast<int>(texel >> 48));
    });
}
