// T mode encoders: the T paint colours, error searches over the eight distances (with and
// without trying the exchanged colour order, plain and weighted), packing and the fastest and
// fast encoders.
#include "Library/Source/Codecs/ETC/ETCEncodeTHCommon.h"

#include <cstdio>

namespace qeltexture {

using namespace thenc;

namespace {

/// @brief Channel plus a signed distance, clamped to 0..255.
inline uint8_t addClamped(int c, int d)
{
    const int v = c + d;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

/// @brief T search for the given colour order: each pixel on its nearest paint colour (lower
/// number on a tie); keeps the first distance of least sum.
template <class M>
typename M::Sum searchTNoSwap(const uint8_t* srcimg, int width, int startx, int starty,
                              const uint8_t colorsRGB444[2][3], uint8_t& distance,
                              unsigned int& pixel_indices)
{
    uint8_t colors[2][3];
    widenPair(colorsRGB444, colors);
    typename M::Sum best = M::kStart;
    for (uint8_t d = 0; d < 8; ++d) {
        uint8_t paint[4][3];
        calculatePaintColors59T(d, 1, colors, paint);
        typename M::Sum sum = 0;
        unsigned int indices = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint8_t* p =
                    srcimg + 3 * (static_cast<int64_t>(starty + y) * width + (startx + x));
                typename M::Sum bestPixel = M::pixel(p, paint[0]);
                unsigned int choice = 0;
                for (unsigned int i = 1; i < 4; ++i) {
                    const typename M::Sum e = M::pixel(p, paint[i]);
                    if (e < bestPixel) {
                        bestPixel = e;
                        choice = i;
                    }
                }
                sum += bestPixel;
                indices = (indices << 2) | choice;
            }
        if (sum < best) {
            best = sum;
            distance = d;
            pixel_indices = indices;
        }
    }
    return best;
}

/// @brief T search over the given and the exchanged order; leaves the pair in the order of the
/// least error (the given order on a tie).
template <class M>
typename M::Sum searchT(const uint8_t* srcimg, int width, int startx, int starty,
                        uint8_t colorsRGB444[2][3], uint8_t& distance,
                        unsigned int& pixel_indices)
{
    uint8_t d1 = 0;
    unsigned int idx1 = 0;
    const typename M::Sum err1 =
        searchTNoSwap<M>(srcimg, width, startx, starty, colorsRGB444, d1, idx1);
    typename M::Sum best = M::kStart;
    if (err1 < best) {
        best = err1;
        distance = d1;
        pixel_indices = idx1;
    }
    swapColors(colorsRGB444);
    uint8_t d2 = 0;
    unsigned int idx2 = 0;
    const typename M::Sum err2 =
        searchTNoSwap<M>(srcimg, width, startx, starty, colorsRGB444, d2, idx2);
    if (err2 < best) {
        best = err2;
        distance = d2;
        pixel_indices = idx2;
    } else {
        swapColors(colorsRGB444);
    }
    return best;
}

/// @brief Finds the T pair of a block from the given clusterings and error search (which may
/// exchange the pair).
template <class Err, class Search>
Err fitT(const Clustering* clusterings, int count, const uint8_t* img, int width, int startx,
         int starty, Search search, PairFit& best)
{
    return bestClusterFit<Err>(
        clusterings, count, img, width, startx, starty, [](uint8_t[2][3]) {}, search, best);
}

/// @brief The plain T search of a block as a candidate search.
auto plainSearch(const uint8_t* img, int width, int startx, int starty)
{
    return [=](uint8_t colors[2][3], uint8_t& d, unsigned int& idx) {
        return calculateError59T(img, width, startx, starty, colors, d, idx);
    };
}

/// @brief The weighted T search of a block as a candidate search.
auto percepSearch(const uint8_t* img, int width, int startx, int starty)
{
    return [=](uint8_t colors[2][3], uint8_t& d, unsigned int& idx) {
        return calculateError59Tperceptual1000(img, width, startx, starty, colors, d, idx);
    };
}

const Clustering kFastestClustering[1] = {&computeColorLBGHalfIntensityFast};

} // namespace

void calculatePaintColors59T(uint8_t d, uint8_t p, const uint8_t colors[2][3],
                             uint8_t possible_colors[4][3])
{
    const int dist = table58H[d & 7u];
    for (int c = 0; c < 3; ++c) possible_colors[3][c] = addClamped(colors[1][c], -dist);
    if (p != 1) {
        // Only the T pattern (1) exists; every caller passes it.
        std::fputs("Invalid pattern. Terminating", stderr);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        possible_colors[0][c] = colors[0][c];
        possible_colors[1][c] = addClamped(colors[1][c], dist);
        possible_colors[2][c] = colors[1][c];
    }
}

double calculateError59T(const uint8_t* srcimg, int width, int startx, int starty,
                         uint8_t colorsRGB444[2][3], uint8_t& distance,
                         unsigned int& pixel_indices)
{
    return searchT<PlainMeasure>(srcimg, width, startx, starty, colorsRGB444, distance,
                                 pixel_indices);
}

unsigned int calculateError59Tperceptual1000(const uint8_t* srcimg, int width, int startx,
                                             int starty, uint8_t colorsRGB444[2][3],
                                             uint8_t& distance, unsigned int& pixel_indices)
{
    return searchT<Percep1000Measure>(srcimg, width, startx, starty, colorsRGB444, distance,
                                      pixel_indices);
}

double calculateError59TnoSwap(const uint8_t* srcimg, int width, int startx, int starty,
                               const uint8_t colorsRGB444[2][3], uint8_t& distance,
                               unsigned int& pixel_indices)
{
    return searchTNoSwap<PlainMeasure>(srcimg, width, startx, starty, colorsRGB444, distance,
                                       pixel_indices);
}

unsigned int calculateError59TnoSwapPerceptual1000(const uint8_t* srcimg, int width, int startx,
                                                   int starty, const uint8_t colorsRGB444[2][3],
                                                   uint8_t& distance,
                                                   unsigned int& pixel_indices)
{
    return searchTNoSwap<Percep1000Measure>(srcimg, width, startx, starty, colorsRGB444,
                                            distance, pixel_indices);
}

void packBlock59T(const uint8_t colors[2][3], uint8_t d, unsigned int pixel_indices,
                  unsigned int& compressed1, unsigned int& compressed2)
{
    unsigned int w = 0;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k) w = (w << 4) | (colors[c][k] & 15u);
    compressed1 = (w << 3) | (d & 7u);
    compressed2 = indexConversion(pixel_indices);
}

void copyColors(const uint8_t colorsSource[2][3], uint8_t colorsDest[2][3])
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k) colorsDest[c][k] = colorsSource[c][k];
}

double compressBlockTHUMB59TFastest(const uint8_t* img, int width, int startx, int starty,
                                    unsigned int& compressed1, unsigned int& compressed2)
{
    PairFit fit;
    const double err = fitT<double>(kFastestClustering, 1, img, width, startx, starty,
                                    plainSearch(img, width, startx, starty), fit);
    packBlock59T(fit.colors, fit.distance, fit.indices, compressed1, compressed2);
    return err;
}

double compressBlockTHUMB59TFastestPerceptual1000(const uint8_t* img, int width, int startx,
                                                  int starty, unsigned int& compressed1,
                                                  unsigned int& compressed2)
{
    PairFit fit;
    const unsigned int err = fitT<unsigned int>(kFastestClustering, 1, img, width, startx,
                                                starty, percepSearch(img, width, startx, starty),
                                                fit);
    packBlock59T(fit.colors, fit.distance, fit.indices, compressed1, compressed2);
    return static_cast<double>(err);
}

double compressBlockTHUMB59TFastestOnlyColor(const uint8_t* img, int width, int startx,
                                             int starty, int* colors)
{
    PairFit fit;
    const double err = fitT<double>(kFastestClustering, 1, img, width, startx, starty,
                                    plainSearch(img, width, startx, starty), fit);
    colors[0] = value12(fit.colors[0]);
    colors[1] = value12(fit.colors[1]);
    return err;
}

unsigned int compressBlockTHUMB59TFastestOnlyColorPerceptual1000(const uint8_t* img, int width,
                                                                 int startx, int starty,
                                                                 int* colors)
{
    PairFit fit;
    const unsigned int err = fitT<unsigned int>(kFastestClustering, 1, img, width, startx,
                                                starty, percepSearch(img, width, startx, starty),
                                                fit);
    colors[0] = value12(fit.colors[0]);
    colors[1] = value12(fit.colors[1]);
    return err;
}

double compressBlockTHUMB59TFast(const uint8_t* img, int width, int startx, int starty,
                                 unsigned int& compressed1, unsigned int& compressed2)
{
    const Clustering clusterings[3] = {&computeColorLBGNotIntensityFast,
                                       &computeColorLBGHalfIntensityFast, &computeColorLBGfast};
    PairFit fit;
    const double err = fitT<double>(clusterings, 3, img, width, startx, starty,
                                    plainSearch(img, width, startx, starty), fit);
    packBlock59T(fit.colors, fit.distance, fit.indices, compressed1, compressed2);
    return err;
}

} // namespace qeltexture
