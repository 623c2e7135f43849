// Exhaustive planar search: every level of O, H and V per channel, with the row-0 errors computed
// inline and the errors of the pixels that depend on O and V only, or on H and V only, taken from
// two tables built per channel. The channel bound stays fixed during a channel's search.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <cstddef>

namespace qeltexture {

namespace {

/// @brief Widens a 6-bit (bits = 6) or 7-bit level to 8 bits.
inline int widen(int v, int bits)
{
    return bits == 6 ? ((v << 2) | (v >> 4)) : ((v << 1) | (v >> 6));
}

/// @brief Full error of one channel's candidate through the partial-error function.
typedef unsigned int (*PlanarChannelError)(const uint8_t*, int, int, int, unsigned int,
                                           unsigned int, unsigned int, unsigned int);

/// @brief Searches one channel; writes the recorded levels and returns the best error.
unsigned int searchChannel(const uint8_t* block, int channel, int bits, unsigned int weight,
                           unsigned int bound, PlanarChannelError errorOf,
                           unsigned int (*ov)[128], unsigned int (*hv)[128], int levels[3])
{
    const int n = 1 << bits;
    auto sq = [&](int pix, int value) {
        const int d = pix - value;
        return weight * static_cast<unsigned int>(d * d);
    };
    auto px = [&](int x, int y) { return static_cast<int>(block[16 * y + 4 * x + channel]); };

    for (int o = 0; o < n; ++o)
        for (int v = 0; v < n; ++v) {
            const int wo = widen(o, bits), wv = widen(v, bits);
            unsigned int e = 0;
            for (int y = 1; y < 4; ++y) e += sq(px(0, y), (y * (wv - wo) + 4 * wo + 2) >> 2);
            ov[o][v] = e;
        }
    for (int h = 0; h < n; ++h)
        for (int v = 0; v < n; ++v) {
            const int wh = widen(h, bits), wv = widen(v, bits);
            hv[h][v] = sq(px(3, 1), (3 * wh + wv + 2) >> 2) + sq(px(2, 2), (2 * wh + 2 * wv + 2) >> 2) +
                       sq(px(1, 3), (wh + 3 * wv + 2) >> 2);
        }

    // The error function's result is never below the sum of its three given errors, so a
    // candidate whose sum is not below the best cannot replace it, and neither can any V of an
    // (O, H) pair whose least sum is not below it.
    unsigned int leastOV[128], leastHV[128];
    for (int i = 0; i < n; ++i) {
        unsigned int a = ov[i][0], b = hv[i][0];
        for (int v = 1; v < n; ++v) {
            a = ov[i][v] < a ? ov[i][v] : a;
            b = hv[i][v] < b ? hv[i][v] : b;
        }
        leastOV[i] = a;
        leastHV[i] = b;
    }

    unsigned int best = 1040400000u;
    levels[0] = levels[1] = levels[2] = 0;
    for (int o = 0; o < n; ++o) {
        const int wo = widen(o, bits);
        const unsigned int e = sq(px(0, 0), wo);
        for (int h = 0; h < n; ++h) {
            const int wh = widen(h, bits);
            unsigned int r = e + sq(px(1, 0), (wh + 3 * wo + 2) >> 2);
            if (r > bound) continue;
            r += sq(px(2, 0), (2 * wh + 2 * wo + 2) >> 2) + sq(px(3, 0), (3 * wh + wo + 2) >> 2);
            if (r > bound) continue;
            if (r + leastOV[o] + leastHV[h] >= best) continue;
            for (int v = 0; v < n; ++v) {
                if (r + ov[o][v] + hv[h][v] >= best) continue;
                const unsigned int err = errorOf(block, o, h, v, r, ov[o][v], hv[h][v], bound);
                if (err < best) {
                    best = err;
                    levels[0] = o;
                    levels[1] = h;
                    levels[2] = v;
                }
            }
        }
    }
    return best;
}

/// @brief Shared body of both planar searches.
void planarExhaustive(const uint8_t* img, int width, int startx, int starty, unsigned int& w1,
                      unsigned int& w2, unsigned int bound, const unsigned int channelBounds[3],
                      bool perceptual)
{
    uint8_t block[64];
    copyBlockRecords(img, width, startx, starty, block, false);
    static const int kBits[3] = {6, 7, 6};
    static const unsigned int kWeights[3] = {299, 587, 114};
    const PlanarChannelError plain[3] = {calcErrorPlanarOnlyRed, calcErrorPlanarOnlyGreen,
                                         calcErrorPlanarOnlyBlue};
    const PlanarChannelError weighted[3] = {calcErrorPlanarOnlyRedPerceptual,
                                            calcErrorPlanarOnlyGreenPerceptual,
                                            calcErrorPlanarOnlyBluePerceptual};
    unsigned int ov[128][128];
    unsigned int hv[128][128];
    int levels[3][3];
    unsigned int lower = 0;
    for (int c = 0; c < 3; ++c) {
        const unsigned int channelBound = channelBounds[c] < bound ? channelBounds[c] : bound;
        const unsigned int best = searchChannel(block, c, kBits[c], perceptual ? kWeights[c] : 1u, channelBound,
                                                perceptual ? weighted[c] : plain[c], ov, hv, levels[c]);
        if (perceptual && c < 2) {
            // No planar block can beat the bound once the channels so far exceed it.
            lower += best < channelBounds[c] ? best : channelBounds[c];
            if (lower > bound) {
                w1 = 0;
                w2 = 0;
                return;
            }
        }
    }
    w1 = (static_cast<unsigned int>(levels[0][0]) << 26) | (static_cast<unsigned int>(levels[1][0]) << 19) |
         (static_cast<unsigned int>(levels[2][0]) << 13) | (static_cast<unsigned int>(levels[0][1]) << 7) |
         static_cast<unsigned int>(levels[1][1]);
    w2 = (static_cast<unsigned int>(levels[2][1]) << 26) | (static_cast<unsigned int>(levels[0][2]) << 20) |
         (static_cast<unsigned int>(levels[1][2]) << 13) | (static_cast<unsigned int>(levels[2][2]) << 7);
}

} // namespace

void compressBlockPlanar57Exhaustive(const uint8_t* img, int width, int startx, int starty,
                                     unsigned int& compressed57_1, unsigned int& compressed57_2,
                                     unsigned int best_error_so_far, unsigned int best_error_planar_red,
                                     unsigned int best_error_planar_green,
                                     unsigned int best_error_planar_blue)
{
    const unsigned int bounds[3] = {best_error_planar_red, best_error_planar_green, best_error_planar_blue};
    planarExhaustive(img, width, startx, starty, compressed57_1, compressed57_2, best_error_so_far,
                     bounds, false);
}

void compressBlockPlanar57ExhaustivePerceptual(const uint8_t* img, int width, int startx,
                                               int starty, unsigned int& compressed57_1,
                                               unsigned int& compressed57_2,
                                               unsigned int best_error_so_far,
                                               unsigned int best_error_planar_red,
                                               unsigned int best_error_planar_green,
                                               unsigned int best_error_planar_blue)
{
    const unsigned int bounds[3] = {best_error_planar_red, best_error_planar_green, best_error_planar_blue};
    planarExhaustive(img, width, startx, starty, compressed57_1, compressed57_2, best_error_so_far,
                     bounds, true);
}

} // namespace qeltexture
