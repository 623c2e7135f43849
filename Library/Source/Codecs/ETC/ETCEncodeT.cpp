// T mode encoders: the T paint colours, error searches over the eight distances (with and
// without trying the exchanged colour order, plain and weighted), packing and the fastest and
// fast encoders.
#include "Library/Source/Codecs/ETC/ETCEncodeTHCommon.h"

#include <cstdio>

namespace qeltexture {

using namespace thenc;

namespace {

/// @brief The T searches of one colour pair, in the given order (pass 0) and, when both is set,
/// the exchanged order (pass 1): for each pass and distance index the sum of the pixels' least
/// errors. In pass 0 the paint colours are colour 0, colour 1 + d, colour 1 and colour 1 - d;
/// pass 1 exchanges the colours. The errors against the two colours themselves do not depend on
/// the distance and serve both passes. Sums are exact unsigned integers.
template <class M>
void tSums(const uint8_t pixels[16][3], const uint8_t colors[2][3], bool both,
           unsigned int sums[2][8])
{
    unsigned int toFirst[16];
    unsigned int toSecond[16];
    for (int p = 0; p < 16; ++p) {
        toFirst[p] = M::error(pixels[p], colors[0]);
        toSecond[p] = M::error(pixels[p], colors[1]);
    }
    for (int d = 0; d < 8; ++d) {
        const int dist = table58H[d];
        uint8_t secondUp[3], secondDown[3], firstUp[3], firstDown[3];
        moveColour(colors[1], dist, secondUp);
        moveColour(colors[1], -dist, secondDown);
        moveColour(colors[0], dist, firstUp);
        moveColour(colors[0], -dist, firstDown);
        unsigned int sum0 = 0;
        unsigned int sum1 = 0;
        for (int p = 0; p < 16; ++p) {
            unsigned int least = 0;
            firstLeast(toFirst[p], M::error(pixels[p], secondUp), toSecond[p],
                       M::error(pixels[p], secondDown), least);
            sum0 += least;
            if (both) {
                firstLeast(toSecond[p], M::error(pixels[p], firstUp), toFirst[p],
                           M::error(pixels[p], firstDown), least);
                sum1 += least;
            }
        }
        sums[0][d] = sum0;
        sums[1][d] = sum1;
    }
}

/// @brief Index word (row order, two bits per pixel) of a T pair in its given order at one
/// distance index: each pixel on the first of its least paint colours.
template <class M>
unsigned int tIndices(const uint8_t pixels[16][3], const uint8_t colors[2][3], int d)
{
    const int dist = table58H[d];
    uint8_t up[3], down[3];
    moveColour(colors[1], dist, up);
    moveColour(colors[1], -dist, down);
    unsigned int indices = 0;
    for (int p = 0; p < 16; ++p) {
        unsigned int least = 0;
        const unsigned int choice =
            firstLeast(M::error(pixels[p], colors[0]), M::error(pixels[p], up),
                       M::error(pixels[p], colors[1]), M::error(pixels[p], down), least);
        indices = (indices << 2) | choice;
    }
    return indices;
}

/// @brief The first distance index whose sum is strictly below the running best (which starts
/// at the measure's start value), or -1 when none is.
template <class M>
int firstBelow(const unsigned int sums[8], typename M::Sum& best)
{
    int chosen = -1;
    for (int d = 0; d < 8; ++d) {
        const typename M::Sum sum = static_cast<typename M::Sum>(sums[d]);
        if (sum < best) {
            best = sum;
            chosen = d;
        }
    }
    return chosen;
}

/// @brief T search for the given colour order: each pixel on its nearest paint colour (lower
/// number on a tie); keeps the first distance of least sum.
template <class M>
typename M::Sum searchTNoSwap(const uint8_t* srcimg, int width, int startx, int starty,
                              const uint8_t colorsRGB444[2][3], uint8_t& distance,
                              unsigned int& pixel_indices)
{
    uint8_t pixels[16][3];
    readBlockRows(srcimg, width, startx, starty, pixels);
    uint8_t colors[2][3];
    widenPair(colorsRGB444, colors);
    unsigned int sums[2][8];
    tSums<M>(pixels, colors, false, sums);
    typename M::Sum best = M::kStart;
    const int d = firstBelow<M>(sums[0], best);
    if (d >= 0) {
        distance = static_cast<uint8_t>(d);
        pixel_indices = tIndices<M>(pixels, colors, d);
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
    uint8_t pixels[16][3];
    readBlockRows(srcimg, width, startx, starty, pixels);
    uint8_t colors[2][3];
    widenPair(colorsRGB444, colors);
    unsigned int sums[2][8];
    tSums<M>(pixels, colors, true, sums);
    // The given order's best (first strict minimum from the start value), then the exchanged
    // order's, which replaces it only when strictly lower.
    typename M::Sum given = M::kStart;
    const int dGiven = firstBelow<M>(sums[0], given);
    typename M::Sum best = M::kStart;
    int chosenPass = -1;
    int chosenD = -1;
    if (given < best) {
        best = given;
        chosenPass = 0;
        chosenD = dGiven;
    }
    typename M::Sum exchanged = M::kStart;
    const int dExchanged = firstBelow<M>(sums[1], exchanged);
    if (exchanged < best) {
        best = exchanged;
        chosenPass = 1;
        chosenD = dExchanged;
    }
    if (chosenPass == 1) swapColors(colorsRGB444);
    if (chosenPass >= 0) {
        uint8_t ordered[2][3];
        widenPair(colorsRGB444, ordered);
        distance = static_cast<uint8_t>(chosenD);
        pixel_indices = tIndices<M>(pixels, ordered, chosenD);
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
