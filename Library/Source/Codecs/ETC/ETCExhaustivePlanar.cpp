// Exhaustive planar search: every level of O, H and V per channel, with the row-0 errors computed
// inline and the errors of the pixels that depend on O and V only, or on H and V only, taken from
// two tables built per channel. The channel bound stays fixed during a channel's search.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchLanes.h"

#include <cstddef>

namespace qeltexture {

namespace {

/// @brief Widens a 6-bit (bits = 6) or 7-bit level to 8 bits.
inline int widen(int v, int bits)
{
    return bits == 6 ? ((v << 2) | (v >> 4)) : ((v << 1) | (v >> 6));
}

/// @brief Planar prediction of one channel at (x, y) from widened O, H, V: the sum
/// x (H - O) + y (V - O) + 4 O + 2 divided by 4 rounding down, clamped to 0..255.
inline int predictPlanar(int o, int h, int v, int x, int y)
{
    const int s = x * (h - o) + y * (v - o) + 4 * o + 2;
    const int q = s >= 0 ? s / 4 : -((-s + 3) / 4);
    return q < 0 ? 0 : (q > 255 ? 255 : q);
}

/// @brief The channel error of one candidate as the planar-only error functions form it: the
/// row, column and anti-diagonal errors given, then pixels (1,1), (1,2), (2,1), then (2,3),
/// (3,2), (3,3), returning the partial sum as soon as it is above the bound. It also returns
/// early once the sum is not below best: such a result, like the full one, cannot replace it.
inline unsigned int candidateError(const unsigned int (*pixelError)[256], int o, int h, int v,
                                   unsigned int sum, unsigned int bound, unsigned int best)
{
    if (sum > bound) return sum;
    sum += pixelError[4 * 1 + 1][predictPlanar(o, h, v, 1, 1)] + pixelError[4 * 2 + 1][predictPlanar(o, h, v, 1, 2)] +
           pixelError[4 * 1 + 2][predictPlanar(o, h, v, 2, 1)];
    if (sum > bound || sum >= best) return sum;
    return sum + pixelError[4 * 3 + 2][predictPlanar(o, h, v, 2, 3)] +
           pixelError[4 * 2 + 3][predictPlanar(o, h, v, 3, 2)] + pixelError[4 * 3 + 3][predictPlanar(o, h, v, 3, 3)];
}

/// @brief Searches one channel; writes the recorded levels and returns the best error.
unsigned int searchChannel(const uint8_t* block, int channel, int bits, unsigned int weight,
                           unsigned int bound, unsigned int (*ov)[128], unsigned int (*hv)[128],
                           int levels[3])
{
    const int n = 1 << bits;
    // Weighted squared error of each pixel (x, y) against every value, and the widened levels.
    unsigned int pixelError[16][256];
    for (int i = 0; i < 16; ++i)
        for (int value = 0; value < 256; ++value) {
            const int d = block[4 * i + channel] - value;
            pixelError[i][value] = weight * static_cast<unsigned int>(d * d);
        }
    int wide[128];
    for (int i = 0; i < n; ++i) wide[i] = widen(i, bits);
    auto sq = [&](int x, int y, int value) { return pixelError[4 * y + x][value]; };

    for (int o = 0; o < n; ++o)
        for (int v = 0; v < n; ++v) {
            const int wo = wide[o], wv = wide[v];
            ov[o][v] = sq(0, 1, (wv + 3 * wo + 2) >> 2) + sq(0, 2, (2 * wv + 2 * wo + 2) >> 2) +
                       sq(0, 3, (3 * wv + wo + 2) >> 2);
        }
    for (int h = 0; h < n; ++h)
        for (int v = 0; v < n; ++v) {
            const int wh = wide[h], wv = wide[v];
            hv[h][v] = sq(3, 1, (3 * wh + wv + 2) >> 2) + sq(2, 2, (2 * wh + 2 * wv + 2) >> 2) +
                       sq(1, 3, (wh + 3 * wv + 2) >> 2);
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
        const int wo = wide[o];
        const unsigned int e = sq(0, 0, wo);
        for (int h = 0; h < n; ++h) {
            const int wh = wide[h];
            unsigned int r = e + sq(1, 0, (wh + 3 * wo + 2) >> 2);
            if (r > bound) continue;
            r += sq(2, 0, (2 * wh + 2 * wo + 2) >> 2) + sq(3, 0, (3 * wh + wo + 2) >> 2);
            if (r > bound) continue;
            if (r + leastOV[o] + leastHV[h] >= best) continue;
            // Eight V at a time: only those whose two table errors come below best - r.
            for (int v0 = 0; v0 < n; v0 += 8) {
                const lanes::V4 lo = lanes::add(lanes::load(ov[o] + v0), lanes::load(hv[h] + v0));
                const lanes::V4 hi = lanes::add(lanes::load(ov[o] + v0 + 4), lanes::load(hv[h] + v0 + 4));
                for (unsigned int bits = lanes::belowBits(lo, hi, lanes::boundLanes(best - r)); bits != 0;
                     bits &= bits - 1) {
                    const int v = v0 + __builtin_ctz(bits);
                    if (r + ov[o][v] + hv[h][v] >= best) continue;
                    const unsigned int err =
                        candidateError(pixelError, wo, wh, wide[v], r + ov[o][v] + hv[h][v], bound, best);
                    if (err < best) {
                        best = err;
                        levels[0] = o;
                        levels[1] = h;
                        levels[2] = v;
                    }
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
    unsigned int ov[128][128];
    unsigned int hv[128][128];
    int levels[3][3];
    unsigned int lower = 0;
    for (int c = 0; c < 3; ++c) {
        const unsigned int channelBound = channelBounds[c] < bound ? channelBounds[c] : bound;
        const unsigned int best =
            searchChannel(block, c, kBits[c], perceptual ? kWeights[c] : 1u, channelBound, ov, hv, levels[c]);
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
