#pragma once
// Shared steps of the ETC1 block encoders that choose one colour per half: packing of the two
// block words and the encoding of one flip configuration (both halves with their best codeword).
#include <cstdint>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"

namespace qeltexture {
namespace etc1enc {

/// @brief The codeword search of tryalltables_3bittable2x4percep (rows 0, 2, ..., 14, the first
/// of least perceptual float error) with that error returned as a float, not truncated.
float searchAllTablesPercep2x4(const uint8_t* img, int width, int startx, int starty,
                               const uint8_t* base, unsigned int& best_table,
                               unsigned int& best_msb, unsigned int& best_lsb);
/// @brief As searchAllTablesPercep2x4 for a 4x2 half (tryalltables_3bittable4x2percep).
float searchAllTablesPercep4x2(const uint8_t* img, int width, int startx, int starty,
                               const uint8_t* base, unsigned int& best_table,
                               unsigned int& best_msb, unsigned int& best_lsb);

/// @brief 8-bit value of a 5-bit level by bit replication.
inline uint8_t expand5(int q)
{
    return static_cast<uint8_t>((q << 3) | (q >> 2));
}

/// @brief 8-bit value of a 4-bit level by bit replication.
inline uint8_t expand4(int q)
{
    return static_cast<uint8_t>((q << 4) | q);
}

/// @brief Word 1 of a differential block: half 1's 5-bit colour, 3-bit differences half 2 -
/// half 1, both codewords, differential bit and flip bit.
inline unsigned int packDifferentialWord(const int* c1, const int* c2, unsigned int table1,
                                         unsigned int table2, int flip)
{
    unsigned int w = 0;
    for (int c = 0; c < 3; ++c) {
        const unsigned int shift = 27u - 8u * static_cast<unsigned int>(c);
        const unsigned int delta = static_cast<unsigned int>(c2[c] - c1[c]) & 7u;
        w |= (static_cast<unsigned int>(c1[c]) & 31u) << shift;
        w |= delta << (shift - 3u);
    }
    return w | ((table1 & 7u) << 5) | ((table2 & 7u) << 2) | 2u |
           (static_cast<unsigned int>(flip) & 1u);
}

/// @brief Word 1 of an individual block: half 1's 4-bit colour in the high and half 2's in the
/// low nibble of each colour byte, both codewords and flip bit (differential bit 0).
inline unsigned int packIndividualWord(const int* c1, const int* c2, unsigned int table1,
                                       unsigned int table2, int flip)
{
    unsigned int w = 0;
    for (int c = 0; c < 3; ++c) {
        const unsigned int shift = 28u - 8u * static_cast<unsigned int>(c);
        w |= (static_cast<unsigned int>(c1[c]) & 15u) << shift;
        w |= (static_cast<unsigned int>(c2[c]) & 15u) << (shift - 4u);
    }
    return w | ((table1 & 7u) << 5) | ((table2 & 7u) << 2) | (static_cast<unsigned int>(flip) & 1u);
}

/// @brief Word 2 of a block from both halves' index words; half 2 moves up by 8 bits (side by
/// side halves) or 2 bits (halves one above the other).
inline unsigned int packIndexWord(unsigned int msb1, unsigned int lsb1, unsigned int msb2,
                                  unsigned int lsb2, int flip)
{
    const unsigned int shift = flip ? 2u : 8u;
    const unsigned int msb = msb1 | (msb2 << shift);
    const unsigned int lsb = lsb1 | (lsb2 << shift);
    return ((msb & 0xFFFFu) << 16) | (lsb & 0xFFFFu);
}

/// The best codeword, index words and error of one half.
template <class Err>
struct HalfFit {
    unsigned int table = 0;
    unsigned int msb = 0;
    unsigned int lsb = 0;
    Err err = 0;
};

/// Table searches of one error measure for both half shapes.
template <class Err>
struct TableSearch {
    using Fn = Err (*)(const uint8_t*, int, int, int, const uint8_t*, unsigned int&,
                       unsigned int&, unsigned int&);
    Fn side;  ///< search of a 2x4 half
    Fn above; ///< search of a 4x2 half
};

/// @brief Searches one half with a base colour.
template <class Err>
HalfFit<Err> fitHalf(const TableSearch<Err>& search, bool flip, const uint8_t* img, int width,
                     int startx, int starty, const uint8_t* base)
{
    HalfFit<Err> h;
    h.err = (flip ? search.above : search.side)(img, width, startx, starty, base, h.table,
                                                 h.msb, h.lsb);
    return h;
}

/// One encoded flip configuration.
template <class Err>
struct ConfigResult {
    unsigned int word1 = 0;
    unsigned int word2 = 0;
    Err err = 0;
};

/// @brief Encodes one configuration from the two halves' levels (5-bit when differential, else
/// 4-bit); the error is the sum of both halves' best errors.
template <class Err>
ConfigResult<Err> encodeConfig(const TableSearch<Err>& search, const uint8_t* img, int width,
                               int startx, int starty, int flip, bool differential,
                               const int* level1, const int* level2)
{
    uint8_t base1[3];
    uint8_t base2[3];
    for (int c = 0; c < 3; ++c) {
        base1[c] = differential ? expand5(level1[c]) : expand4(level1[c]);
        base2[c] = differential ? expand5(level2[c]) : expand4(level2[c]);
    }
    const int x2 = flip ? startx : startx + 2;
    const int y2 = flip ? starty + 2 : starty;
    const HalfFit<Err> h1 = fitHalf(search, flip != 0, img, width, startx, starty, base1);
    const HalfFit<Err> h2 = fitHalf(search, flip != 0, img, width, x2, y2, base2);
    ConfigResult<Err> r;
    r.word1 = differential ? packDifferentialWord(level1, level2, h1.table, h2.table, flip)
                           : packIndividualWord(level1, level2, h1.table, h2.table, flip);
    r.word2 = packIndexWord(h1.msb, h1.lsb, h2.msb, h2.lsb, flip);
    r.err = h1.err + h2.err;
    return r;
}

/// @brief True when half 2's 5-bit levels minus half 1's lie in -4..3 in every channel.
inline bool fitsDelta(const int* level1, const int* level2)
{
    for (int c = 0; c < 3; ++c) {
        const int d = level2[c] - level1[c];
        if (d < -4 || d > 3) return false;
    }
    return true;
}

/// @brief Means of half 1 and half 2 of a configuration (left/right, or top/bottom when flipped).
inline void configMeans(const uint8_t* img, int width, int startx, int starty, int flip,
                        float* mean1, float* mean2)
{
    if (flip) {
        computeAverageColor4x2noQuantFloat(img, width, startx, starty, mean1);
        computeAverageColor4x2noQuantFloat(img, width, startx, starty + 2, mean2);
    } else {
        computeAverageColor2x4noQuantFloat(img, width, startx, starty, mean1);
        computeAverageColor2x4noQuantFloat(img, width, startx + 2, starty, mean2);
    }
}

/// @brief Encodes both configurations, each differential when its 5-bit levels fit the delta
/// range and individual otherwise, with the given quantisers, and writes the better one (the
/// flipped one only when strictly better); returns its error.
template <class Err, class Quant5, class Quant4>
Err encodeDiffFlip(const TableSearch<Err>& search, Quant5 quant5, Quant4 quant4,
                   const uint8_t* img, int width, int startx, int starty,
                   unsigned int& compressed1, unsigned int& compressed2)
{
    ConfigResult<Err> best;
    for (int flip = 0; flip < 2; ++flip) {
        float mean1[3];
        float mean2[3];
        configMeans(img, width, startx, starty, flip, mean1, mean2);
        int level1[3];
        int level2[3];
        quant5(mean1, level1);
        quant5(mean2, level2);
        bool differential = true;
        if (!fitsDelta(level1, level2)) {
            differential = false;
            quant4(mean1, level1);
            quant4(mean2, level2);
        }
        const ConfigResult<Err> r = encodeConfig(search, img, width, startx, starty, flip,
                                                 differential, level1, level2);
        if (flip == 0 || r.err < best.err) best = r;
    }
    compressed1 = best.word1;
    compressed2 = best.word2;
    return best.err;
}

} // namespace etc1enc
} // namespace qeltexture
