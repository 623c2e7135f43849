#pragma once
// A plain texel-by-texel decoder of QELTC data (versions 1 and 2, 2 and 4 bits per pixel, the
// RGBA block family and the normal view), written straight from the block format: every texel is
// decoded on its own from the words of the four blocks around it, the twiddled order is computed
// bit by bit, and nothing is shared with the codec. The fast decoders are checked against it.
//
// The decoded area is a grid of blocksX x blocksY whole blocks that wraps around at its edges;
// a decoder's output is the top-left corner of that area.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qeltcref {

using RGBA = std::array<int, 4>;

/// @brief Bits [lo, lo + count) of a word.
inline int bits(uint32_t word, int lo, int count)
{
    return static_cast<int>((word >> lo) & ((1u << count) - 1u));
}

/// A colour at 5-bit red, green, blue and 4-bit alpha.
struct Colour {
    int c[4];
};

/// @brief Widens a 4-bit field to 5 bits.
inline int from4(int v)
{
    return (v << 1) | (v >> 3);
}

/// @brief Colour A (B when second) of a colour word in the layout of the given version.
inline Colour colour(uint32_t word, bool second, bool version2)
{
    const bool opaque = second || version2 ? (word >> 31) != 0 : ((word >> 15) & 1u) != 0;
    Colour out{};
    if (!second) {
        if (opaque) out = {{bits(word, 10, 5), bits(word, 5, 5), from4(bits(word, 1, 4)), 15}};
        else {
            const int blue = bits(word, 1, 3);
            out = {{from4(bits(word, 8, 4)), from4(bits(word, 4, 4)), (blue << 2) | (blue >> 1), 2 * bits(word, 12, 3)}};
        }
    } else {
        if (opaque) out = {{bits(word, 26, 5), bits(word, 21, 5), bits(word, 16, 5), 15}};
        else
            out = {{from4(bits(word, 24, 4)), from4(bits(word, 20, 4)), from4(bits(word, 16, 4)),
                    2 * bits(word, 28, 3) + (version2 ? 1 : 0)}};
    }
    return out;
}

/// The block data and the grid it covers.
struct Grid {
    const std::vector<uint8_t>* data;
    int blocksX, blocksY;
    bool twiddled; ///< block order: twiddled (version 1) or row order
    bool version2;
    int bpp; ///< 2 or 4
};

/// @brief Index of block (x, y): row order, or y's low bits in the even and x's in the odd
/// positions for as many bits as the shorter side needs, the longer side's coordinate above.
inline uint64_t blockIndex(const Grid& g, int x, int y)
{
    if (!g.twiddled) return uint64_t(y) * g.blocksX + x;
    const int shorter = g.blocksX < g.blocksY ? g.blocksX : g.blocksY;
    int k = 0;
    while ((1 << k) < shorter) ++k;
    uint64_t index = 0;
    for (int i = 0; i < k; ++i) index |= (uint64_t((y >> i) & 1) << (2 * i)) | (uint64_t((x >> i) & 1) << (2 * i + 1));
    const int longer = g.blocksX > g.blocksY ? x : y;
    return index | (uint64_t(longer >> k) << (2 * k));
}

/// @brief Word w (0 modulation, 1 colour) of block (x, y), the grid wrapping around.
inline uint32_t word(const Grid& g, int x, int y, int w)
{
    x = ((x % g.blocksX) + g.blocksX) % g.blocksX;
    y = ((y % g.blocksY) + g.blocksY) % g.blocksY;
    const std::size_t at = size_t(blockIndex(g, x, y)) * 8 + 4 * w;
    const std::vector<uint8_t>& d = *g.data;
    return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) | (uint32_t(d[at + 3]) << 24);
}

/// @brief Block width in texels.
inline int blockWidth(const Grid& g)
{
    return g.bpp == 2 ? 8 : 4;
}

/// @brief The stored modulation value of texel (x, y) of the image and the mode bit of its block:
/// 4 bpp the 2-bit value; 2 bpp direct 3 or 0 by its bit; 2 bpp interpolated the 2-bit value of a
/// stored texel (x + y even; pixel (0, 0) reads its low bit from bit 1, and pixel (4, 2) from
/// bit 21 when bit 0 is set), -1 for an unstored one.
inline int storedValue(const Grid& g, int x, int y, int* modeBit = nullptr)
{
    const int W = blockWidth(g);
    const int areaW = g.blocksX * W, areaH = g.blocksY * 4;
    x = ((x % areaW) + areaW) % areaW;
    y = ((y % areaH) + areaH) % areaH;
    const uint32_t modulation = word(g, x / W, y / 4, 0);
    const int mode = bits(word(g, x / W, y / 4, 1), 0, 1);
    if (modeBit) *modeBit = mode;
    const int bx = x % W, by = y % 4;
    if (g.bpp == 4) return bits(modulation, 2 * (4 * by + bx), 2);
    if (mode == 0) return bits(modulation, 8 * by + bx, 1) ? 3 : 0;
    if ((bx + by) % 2) return -1;
    const int k = 4 * by + bx / 2; // the k-th stored texel in row order
    int v = bits(modulation, 2 * k, 2);
    if (k == 0) v = (v & 2) | (v >> 1);
    if (k == 10 && (modulation & 1u)) v = (v & 2) | ((v >> 1) & 1);
    return v;
}

/// @brief The modulation weight (in eighths) of texel (x, y) and whether it is a punch-through
/// texel; forceStandard reads a 4 bpp punch-through block with the standard weights.
inline int weight(const Grid& g, int x, int y, bool forceStandard, bool* punch)
{
    static const int standard[4] = {0, 3, 5, 8};
    static const int punchThrough[4] = {0, 4, 4, 8};
    int mode = 0;
    const int v = storedValue(g, x, y, &mode);
    *punch = false;
    if (g.bpp == 4) {
        if (mode == 0 || forceStandard) return standard[v];
        *punch = v == 2;
        return punchThrough[v];
    }
    if (v >= 0) return standard[v];
    const int W = blockWidth(g);
    const int areaW = g.blocksX * W, areaH = g.blocksY * 4;
    const int wx = ((x % areaW) + areaW) % areaW, wy = ((y % areaH) + areaH) % areaH;
    const uint32_t modulation = word(g, wx / W, wy / 4, 0);
    const int left = standard[storedValue(g, x - 1, y)], right = standard[storedValue(g, x + 1, y)];
    const int up = standard[storedValue(g, x, y - 1)], down = standard[storedValue(g, x, y + 1)];
    if ((modulation & 1u) == 0) return (left + right + up + down + 2) / 4;
    if (((modulation >> 20) & 1u) == 0) return (left + right + 1) / 2;
    return (up + down + 1) / 2;
}

/// @brief Texel (x, y) of the decoded area as 8-bit R, G, B, A.
inline RGBA texel(const Grid& g, int x, int y)
{
    const int W = blockWidth(g);
    const int areaW = g.blocksX * W, areaH = g.blocksY * 4;
    // The four blocks whose colour positions (bx W + W/2, by 4 + 2) surround the texel.
    const int px = (((x - W / 2) % areaW) + areaW) % areaW / W;
    const int py = (((y - 2) % areaH) + areaH) % areaH / 4;
    const int fx = (x + W / 2) % W, fy = (y + 2) % 4;
    const int blockX[4] = {px, px + 1, px, px + 1}, blockY[4] = {py, py, py + 1, py + 1};
    Colour a[4], b[4];
    for (int k = 0; k < 4; ++k) {
        const uint32_t c = word(g, blockX[k], blockY[k], 1);
        a[k] = colour(c, false, g.version2);
        b[k] = colour(c, true, g.version2);
    }
    const bool hard = g.version2 && ((word(g, px, py, 1) >> 15) & 1u);
    // The texel's own block: the right column from the middle of the window, the bottom row too.
    const int own = (fx >= W / 2 ? 1 : 0) + (fy >= 2 ? 2 : 0);
    int ownMode = 0;
    const int value = storedValue(g, x, y, &ownMode);

    const auto to8 = [](int c) { return (c << 3) | (c >> 2); };
    RGBA out{};
    if (hard && (g.bpp == 2 || (fx == 0 && fy == 0) || ownMode == 0)) {
        bool punch = false;
        const int w = weight(g, x, y, g.bpp == 4 && fx == 0 && fy == 0, &punch);
        for (int ch = 0; ch < 4; ++ch) {
            const int ca = ch < 3 ? to8(a[own].c[ch]) : a[own].c[3] * 17;
            const int cb = ch < 3 ? to8(b[own].c[ch]) : b[own].c[3] * 17;
            out[ch] = (ca * 8 + (cb - ca) * w) >> 3;
        }
        return out;
    }
    if (hard) {
        // A punch-through texel under P's hard flag: one of the colours A and B of P, Q, R, S.
        static const char* const map[4][4] = {{"", "PaPbQaQb", "PaPbQaQb", "PaPbQaQb"},
                                               {"PaPbRaRb", "PaPbQaRb", "PaPbQaQb", "SaPbQaQb"},
                                               {"PaPbRaRb", "PaPbRaRb", "PaSbRaQb", "SaSbQaQb"},
                                               {"PaPbRaRb", "PaSbRaRb", "SaSbRaRb", "SaSbRaQb"}};
        const char* entry = map[fy][fx] + 2 * value;
        const int block = entry[0] == 'P' ? 0 : entry[0] == 'Q' ? 1 : entry[0] == 'R' ? 2 : 3;
        const Colour& c = entry[1] == 'a' ? a[block] : b[block];
        return {to8(c.c[0]), to8(c.c[1]), to8(c.c[2]), c.c[3] * 17};
    }
    // Bilinear colours A and B: Sum = (W - fx)(4 - fy) P + fx (4 - fy) Q + (W - fx) fy R + fx fy S.
    bool punch = false;
    const int w = weight(g, x, y, false, &punch);
    for (int ch = 0; ch < 4; ++ch) {
        int sum[2];
        for (int k = 0; k < 2; ++k) {
            const Colour* c = k ? b : a;
            sum[k] = (W - fx) * (4 - fy) * c[0].c[ch] + fx * (4 - fy) * c[1].c[ch] + (W - fx) * fy * c[2].c[ch] +
                     fx * fy * c[3].c[ch];
            if (W == 4) sum[k] = ch < 3 ? (sum[k] >> 6) + (sum[k] >> 1) : sum[k] + (sum[k] >> 4);
            else sum[k] = ch < 3 ? (sum[k] >> 7) + (sum[k] >> 2) : (sum[k] >> 5) + (sum[k] >> 1);
        }
        out[ch] = (sum[0] * (8 - w) + sum[1] * w) / 8;
    }
    if (punch) {
        out[3] = 0;
        if (g.version2) out[0] = out[1] = out[2] = 0;
    }
    return out;
}

} // namespace qeltcref
