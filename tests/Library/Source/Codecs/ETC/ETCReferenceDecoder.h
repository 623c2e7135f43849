#pragma once
// A plain texel-by-texel decoder of the ETC1, ETC2 (RGB, RGBA, RGB with punch-through alpha) and
// EAC blocks, written straight from the published block layouts: every texel is decoded on its
// own from the block words, with no per-block tables and none of the codec's helpers. The fast
// decoders of the codec are checked against it.
#include <cstdint>

namespace etcref {

/// One decoded texel, 8-bit R, G, B, A.
struct Texel {
    int r, g, b, a;
};

/// @brief Clamps a value to 0..255.
inline int clamp8(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

/// @brief Bits [lo, lo + count) of a word.
inline int bits(uint32_t word, int lo, int count)
{
    return static_cast<int>((word >> lo) & ((1u << count) - 1u));
}

/// @brief Replicates the top bits of an n-bit level into 8 bits.
inline int widen(int v, int n)
{
    return (v << (8 - n)) | (v >> (2 * n - 8));
}

/// @brief A 3-bit two's-complement value.
inline int signed3(int v)
{
    return v >= 4 ? v - 8 : v;
}

/// @brief The 2-bit pixel index of texel (x, y): high bit at 16 + 4x + y, low bit at 4x + y.
inline int pixelIndex(uint32_t w2, int x, int y)
{
    const int k = 4 * x + y;
    return (bits(w2, 16 + k, 1) << 1) | bits(w2, k, 1);
}

/// @brief The (a, b) modifier pair of an ETC1 intensity table.
inline void etc1Table(int t, int& a, int& b)
{
    static const int pairs[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    a = pairs[t][0];
    b = pairs[t][1];
}

/// @brief The T and H distances.
inline int distance(int index)
{
    static const int d[8] = {3, 6, 11, 16, 23, 32, 41, 64};
    return d[index];
}

/// @brief Texel (x, y) of a colour block given as word 1 (bits 63..32) and word 2 (bits 31..0).
/// With punchThrough the block is ETC2 RGB A1: bit 1 is the opaque flag, there is no individual
/// mode, and with the flag clear index 2 is transparent black and differential index 0 and 2 take
/// the base colour.
inline Texel colourTexel(uint32_t w1, uint32_t w2, int x, int y, bool punchThrough)
{
    const int index = pixelIndex(w2, x, y);
    const bool bit1 = bits(w1, 1, 1) != 0;
    const bool transparentMode = punchThrough && !bit1;
    const bool flip = bits(w1, 0, 1) != 0;
    const int half = flip ? (y >= 2) : (x >= 2);

    if (!punchThrough && !bit1) {
        // Individual: two RGB444 colours.
        const int shift = half ? 24 : 28;
        const int c[3] = {bits(w1, shift, 4) * 17, bits(w1, shift - 8, 4) * 17, bits(w1, shift - 16, 4) * 17};
        int a = 0, b = 0;
        etc1Table(bits(w1, half ? 2 : 5, 3), a, b);
        const int modifier[4] = {a, b, -a, -b};
        return {clamp8(c[0] + modifier[index]), clamp8(c[1] + modifier[index]), clamp8(c[2] + modifier[index]), 255};
    }

    const int base[3] = {bits(w1, 27, 5), bits(w1, 19, 5), bits(w1, 11, 5)};
    const int delta[3] = {signed3(bits(w1, 24, 3)), signed3(bits(w1, 16, 3)), signed3(bits(w1, 8, 3))};
    const int sum[3] = {base[0] + delta[0], base[1] + delta[1], base[2] + delta[2]};

    if (sum[0] < 0 || sum[0] > 31) {
        // T mode.
        const int r0 = (bits(w1, 27, 2) << 2) | bits(w1, 24, 2);
        const int c0[3] = {r0 * 17, bits(w1, 20, 4) * 17, bits(w1, 16, 4) * 17};
        const int c1[3] = {bits(w1, 12, 4) * 17, bits(w1, 8, 4) * 17, bits(w1, 4, 4) * 17};
        const int d = distance((bits(w1, 2, 2) << 1) | bits(w1, 0, 1));
        if (transparentMode && index == 2) return {0, 0, 0, 0};
        Texel t{0, 0, 0, 255};
        int* out[3] = {&t.r, &t.g, &t.b};
        for (int c = 0; c < 3; ++c) {
            const int paint[4] = {c0[c], clamp8(c1[c] + d), c1[c], clamp8(c1[c] - d)};
            *out[c] = paint[index];
        }
        return t;
    }
    if (sum[1] < 0 || sum[1] > 31) {
        // H mode.
        const int r0 = bits(w1, 27, 4);
        const int g0 = (bits(w1, 24, 3) << 1) | bits(w1, 20, 1);
        const int b0 = (bits(w1, 19, 1) << 3) | bits(w1, 15, 3);
        const int r1 = bits(w1, 11, 4), g1 = bits(w1, 7, 4), b1 = bits(w1, 3, 4);
        const int value0 = (r0 << 8) | (g0 << 4) | b0;
        const int value1 = (r1 << 8) | (g1 << 4) | b1;
        const int d = distance((bits(w1, 2, 1) << 2) | (bits(w1, 0, 1) << 1) | (value0 >= value1 ? 1 : 0));
        const int c0[3] = {r0 * 17, g0 * 17, b0 * 17};
        const int c1[3] = {r1 * 17, g1 * 17, b1 * 17};
        if (transparentMode && index == 2) return {0, 0, 0, 0};
        Texel t{0, 0, 0, 255};
        int* out[3] = {&t.r, &t.g, &t.b};
        for (int c = 0; c < 3; ++c) {
            const int paint[4] = {clamp8(c0[c] + d), clamp8(c0[c] - d), clamp8(c1[c] + d), clamp8(c1[c] - d)};
            *out[c] = paint[index];
        }
        return t;
    }
    if (sum[2] < 0 || sum[2] > 31) {
        // Planar: every texel opaque.
        const int o[3] = {widen(bits(w1, 25, 6), 6), widen((bits(w1, 24, 1) << 6) | bits(w1, 17, 6), 7),
                          widen((bits(w1, 16, 1) << 5) | (bits(w1, 11, 2) << 3) | bits(w1, 7, 3), 6)};
        const int h[3] = {widen((bits(w1, 2, 5) << 1) | bits(w1, 0, 1), 6), widen(bits(w2, 25, 7), 7),
                          widen(bits(w2, 19, 6), 6)};
        const int v[3] = {widen(bits(w2, 13, 6), 6), widen(bits(w2, 6, 7), 7), widen(bits(w2, 0, 6), 6)};
        int out[3];
        for (int c = 0; c < 3; ++c) out[c] = clamp8((x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2);
        return {out[0], out[1], out[2], 255};
    }
    // Differential.
    const int c[3] = {widen(half ? sum[0] : base[0], 5), widen(half ? sum[1] : base[1], 5),
                      widen(half ? sum[2] : base[2], 5)};
    int a = 0, b = 0;
    etc1Table(bits(w1, half ? 2 : 5, 3), a, b);
    int modifier[4] = {a, b, -a, -b};
    if (transparentMode) {
        if (index == 2) return {0, 0, 0, 0};
        modifier[0] = 0;
    }
    return {clamp8(c[0] + modifier[index]), clamp8(c[1] + modifier[index]), clamp8(c[2] + modifier[index]), 255};
}

/// @brief The eight modifiers of each of the sixteen ETC2 alpha and EAC tables, by pixel index.
inline int alphaModifier(int table, int index)
{
    static const int tables[16][8] = {
        {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
        {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
        {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
        {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
        {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
        {-3, -5, -7, -9, 2, 4, 6, 8}};
    return tables[table][index];
}

/// @brief The 3-bit index of texel (x, y) of an 8-byte alpha or EAC block (column by column,
/// first index in the top bits of byte 2).
inline int alphaIndex(const uint8_t* block, int x, int y)
{
    const int k = 4 * x + y;
    const int bit = 3 * k; // counted from the top bit of byte 2
    int v = 0;
    for (int i = 0; i < 3; ++i) {
        const int b = bit + i;
        v = (v << 1) | ((block[2 + b / 8] >> (7 - b % 8)) & 1);
    }
    return v;
}

/// @brief Alpha of texel (x, y) of an ETC2 RGBA alpha block.
inline int alphaTexel(const uint8_t* block, int x, int y)
{
    const int multiplier = block[1] >> 4;
    return clamp8(block[0] + multiplier * alphaModifier(block[1] & 15, alphaIndex(block, x, y)));
}

/// @brief The 16-bit sample of texel (x, y) of an EAC block (signed samples in two's complement).
inline uint16_t eacTexel(const uint8_t* block, int x, int y, bool isSigned)
{
    const int multiplier = block[1] >> 4;
    int m = alphaModifier(block[1] & 15, alphaIndex(block, x, y));
    if (multiplier != 0) m *= multiplier * 8;
    if (!isSigned) {
        int v = 8 * block[0] + 4 + m;
        v = v < 0 ? 0 : (v > 2047 ? 2047 : v);
        return static_cast<uint16_t>(32 * v + (v >> 6));
    }
    int base = static_cast<int8_t>(block[0]);
    if (base == -128) base = -127;
    int v = 8 * base + m;
    v = v < -1023 ? -1023 : (v > 1023 ? 1023 : v);
    const int a = v < 0 ? -v : v;
    const int sample = 32 * a + (a >> 5);
    return static_cast<uint16_t>(v < 0 ? -sample : sample);
}

} // namespace etcref
