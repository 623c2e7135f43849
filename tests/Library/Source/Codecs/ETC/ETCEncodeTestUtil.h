#pragma once
// Helpers of the ETC encoder tests: 4x4 RGB8 source blocks of known character, error measures, the
// decoding of compact T and H forms, and the plain reference search of a T or H colour pair.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"

#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"
#include "tests/TestSupport.h"

namespace etcenctest {

/// A 4x4 RGB8 block, row width 4, pixel (x, y) at byte 3 (4y + x).
struct Block {
    uint8_t px[48];
    /// @brief Pointer to channel c of pixel (x, y).
    uint8_t* at(int x, int y) { return px + 3 * (4 * y + x); }
    /// @brief Read-only pointer to pixel (x, y).
    const uint8_t* at(int x, int y) const { return px + 3 * (4 * y + x); }
};

/// @brief A block of one colour.
inline Block flatBlock(uint8_t r, uint8_t g, uint8_t b)
{
    Block blk{};
    for (int i = 0; i < 16; ++i) {
        blk.px[3 * i] = r;
        blk.px[3 * i + 1] = g;
        blk.px[3 * i + 2] = b;
    }
    return blk;
}

/// @brief A smooth block: a gentle gradient in every channel.
inline Block smoothBlock()
{
    Block blk{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            blk.at(x, y)[0] = static_cast<uint8_t>(90 + 6 * x + 2 * y);
            blk.at(x, y)[1] = static_cast<uint8_t>(120 + 3 * x + 5 * y);
            blk.at(x, y)[2] = static_cast<uint8_t>(60 + 4 * y + x);
        }
    return blk;
}

/// @brief A block of two colours: the left two columns take a, the right two b.
inline Block twoColourBlock(const uint8_t a[3], const uint8_t b[3])
{
    Block blk{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) blk.at(x, y)[c] = x < 2 ? a[c] : b[c];
    return blk;
}

/// @brief A block of moderate noise around a mid grey colour.
inline Block noisyBlock(uint64_t seed)
{
    etctest::TestRng rng{seed};
    Block blk{};
    for (int i = 0; i < 48; ++i) blk.px[i] = static_cast<uint8_t>(100 + rng.next() % 56);
    return blk;
}

/// @brief A pseudo-random block of one of several kinds by kind % 6: noise, two colours with a
/// little noise, a smooth ramp, dark values near 0, bright values near 255, one colour.
inline Block randomBlockOfKind(etctest::TestRng& rng, int kind)
{
    Block blk{};
    uint8_t a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = static_cast<uint8_t>(rng.next() % 256);
        b[c] = static_cast<uint8_t>(rng.next() % 256);
    }
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            const int noise = static_cast<int>(rng.next() % 9) - 4;
            int v = 0;
            switch (kind % 6) {
            case 0: v = static_cast<int>(rng.next() % 256); break;
            case 1: v = ((rng.next() & 1) ? a[c] : b[c]) + noise; break;
            case 2: v = a[c] / 2 + 9 * (i % 4) + 7 * (i / 4) + noise; break;
            case 3: v = static_cast<int>(rng.next() % 24); break;
            case 4: v = 255 - static_cast<int>(rng.next() % 24); break;
            default: v = a[c]; break;
            }
            blk.px[3 * i + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    return blk;
}

/// @brief Plain squared RGB error between two 4x4 RGB8 blocks.
inline unsigned int blockError(const uint8_t* a, const uint8_t* b)
{
    unsigned int e = 0;
    for (int i = 0; i < 48; ++i) {
        const int d = a[i] - b[i];
        e += static_cast<unsigned int>(d * d);
    }
    return e;
}

/// @brief Perceptual integer error (299, 587, 114) between two 4x4 RGB8 blocks.
inline unsigned int blockErrorPercep1000(const uint8_t* a, const uint8_t* b)
{
    static const unsigned int w[3] = {299u, 587u, 114u};
    unsigned int e = 0;
    for (int i = 0; i < 48; ++i) {
        const int d = a[i] - b[i];
        e += w[i % 3] * static_cast<unsigned int>(d * d);
    }
    return e;
}

/// @brief PSNR in dB of a plain block error over 48 samples (infinite for 0).
inline double psnr(unsigned int err)
{
    return brindletest::psnrOfSquares(static_cast<double>(err), 48.0, 255.0, 1e9);
}

/// @brief Sets pixel i (row order) of a block to a grey or coloured value.
inline void setPixel(Block& blk, int i, int r, int g, int b)
{
    blk.px[3 * i] = static_cast<uint8_t>(r);
    blk.px[3 * i + 1] = static_cast<uint8_t>(g);
    blk.px[3 * i + 2] = static_cast<uint8_t>(b);
}

/// @brief A block exact in T mode: colour A (4-bit components x 17) in pixels 0, 5, 10 and 15,
/// and pixels of colour B, B + d and B - d (d = 16, distance index 3) in turn elsewhere.
inline Block tBlock()
{
    Block blk{};
    for (int i = 0; i < 16; ++i) {
        const int k = i % 3;
        const int off = k == 0 ? 0 : (k == 1 ? 16 : -16);
        setPixel(blk, i, 136 + off, 68 + off, 204 + off);
    }
    for (int i : {0, 5, 10, 15}) setPixel(blk, i, 34, 221, 17);
    return blk;
}

/// @brief Greys 51 +- 6 and 170 +- 6: exact in H with colours 3 and 10 at distance index 1.
inline Block oddDistanceBlock()
{
    Block blk{};
    const int values[4] = {57, 45, 176, 164};
    for (int i = 0; i < 16; ++i) {
        const int v = values[(i + i / 4) % 4];
        blk.px[3 * i] = blk.px[3 * i + 1] = blk.px[3 * i + 2] = static_cast<uint8_t>(v);
    }
    return blk;
}

/// @brief Decodes a compact T or H form, laid out in block words by stuff, through the ETC2 decoder.
inline Block decodeCompact(void (*stuff)(unsigned int, unsigned int, unsigned int&, unsigned int&), unsigned int c1,
                           unsigned int c2)
{
    unsigned int w1 = 0, w2 = 0;
    stuff(c1, c2, w1, w2);
    Block out{};
    qeltexture::decompressBlockETC2(w1, w2, out.px, 4, 0, 0);
    return out;
}

/// @brief Decodes a compact T form.
inline Block decodeT(unsigned int c1, unsigned int c2) { return decodeCompact(qeltexture::stuff59bits, c1, c2); }

/// @brief Decodes a compact H form.
inline Block decodeH(unsigned int c1, unsigned int c2) { return decodeCompact(qeltexture::stuff58bits, c1, c2); }

/// @brief A pair of 4-bit colours for the n-th random block: two equal colours (0, 5, 10) for every
/// seventh block, from the generator otherwise.
inline void randomColourPair(etctest::TestRng& rng, int n, uint8_t colors[2][3])
{
    for (int i = 0; i < 6; ++i)
        colors[i / 3][i % 3] = static_cast<uint8_t>(n % 7 == 0 ? (i % 3) * 5 : rng.next() % 16);
}

/// The four paint colours of a T or H colour pair at each of the eight distance indices, and the
/// paint number a transparent pixel takes at each (-1: no transparency).
struct PaintTable {
    uint8_t paint[8][4][3];
    int transparent[8];
};

/// @brief Plain search of a 4x4 block (row width 4) over the paint colours of a pair: for each
/// distance index every pixel on the first least paint colour, the first distance of strictly
/// least sum from the start value. Perceptual weights 299, 587, 114. With alpha, a pixel of alpha
/// 0 costs 0 on the transparent paint number and the start value on the others, any other pixel
/// the start value on the transparent one. Writes distance and index word (row order) only when
/// a sum is below the start value.
inline double plainPaintSearch(const Block& blk, const uint8_t* alpha, const PaintTable& table, bool perceptual,
                               uint8_t& dist, unsigned int& indices)
{
    const unsigned int w[3] = {perceptual ? 299u : 1u, perceptual ? 587u : 1u, perceptual ? 114u : 1u};
    const double kStart = 1040400000.0;
    double best = kStart;
    for (int d = 0; d < 8; ++d) {
        const int transparent = alpha != nullptr ? table.transparent[d] : -1;
        double sum = 0.0;
        unsigned int word = 0;
        for (int i = 0; i < 16; ++i) {
            double errs[4];
            for (int k = 0; k < 4; ++k) {
                unsigned int e = 0;
                for (int c = 0; c < 3; ++c) {
                    const int diff = blk.px[3 * i + c] - table.paint[d][k][c];
                    e += w[c] * static_cast<unsigned int>(diff * diff);
                }
                errs[k] = e;
                if (transparent >= 0 && alpha[i] == 0) errs[k] = k == transparent ? 0.0 : kStart;
                if (transparent >= 0 && alpha[i] != 0 && k == transparent) errs[k] = kStart;
            }
            int choice = 0;
            for (int k = 1; k < 4; ++k)
                if (errs[k] < errs[choice]) choice = k;
            sum += errs[choice];
            word = (word << 2) | static_cast<unsigned int>(choice);
        }
        if (sum < best) {
            best = sum;
            dist = static_cast<uint8_t>(d);
            indices = word;
        }
    }
    return best;
}

/// @brief The T paint colours of a pair of 4-bit colours: colour 0, colour 1 + d, colour 1,
/// colour 1 - d (clamped); no transparency.
inline PaintTable tPaints(const uint8_t colors[2][3])
{
    PaintTable t{};
    for (int d = 0; d < 8; ++d) {
        for (int c = 0; c < 3; ++c) {
            const int c0 = colors[0][c] * 17;
            const int c1 = colors[1][c] * 17;
            t.paint[d][0][c] = static_cast<uint8_t>(c0);
            t.paint[d][1][c] = static_cast<uint8_t>(std::min(255, c1 + qeltexture::table58H[d]));
            t.paint[d][2][c] = static_cast<uint8_t>(c1);
            t.paint[d][3][c] = static_cast<uint8_t>(std::max(0, c1 - qeltexture::table58H[d]));
        }
        t.transparent[d] = -1;
    }
    return t;
}

/// @brief The H paint colours of a pair of 4-bit colours: colour 0 + d, colour 0 - d, colour 1 + d,
/// colour 1 - d (clamped); the transparent paint number is 2 where the distance's low bit equals
/// the order bit (colour 0 not below colour 1 as 12-bit values), 0 elsewhere.
inline PaintTable hPaints(const uint8_t colors[2][3])
{
    PaintTable t{};
    const int v0 = (colors[0][0] << 8) | (colors[0][1] << 4) | colors[0][2];
    const int v1 = (colors[1][0] << 8) | (colors[1][1] << 4) | colors[1][2];
    const int order = v0 >= v1 ? 1 : 0;
    for (int d = 0; d < 8; ++d) {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 2; ++k) {
                const int base = colors[k][c] * 17;
                t.paint[d][2 * k][c] = static_cast<uint8_t>(std::min(255, base + qeltexture::table58H[d]));
                t.paint[d][2 * k + 1][c] = static_cast<uint8_t>(std::max(0, base - qeltexture::table58H[d]));
            }
        t.transparent[d] = (d & 1) == order ? 2 : 0;
    }
    return t;
}

} // namespace etcenctest
