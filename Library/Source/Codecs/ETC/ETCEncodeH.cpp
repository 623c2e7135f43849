// H mode encoders: error searches over the eight distances for a colour pair (plain, weighted
// and with 1-bit alpha), the ordering of the pair, and the fastest, alpha and fast encoders.
#include "Library/Source/Codecs/ETC/ETCEncodeTHCommon.h"

#include <cstdio>

namespace qeltexture {

using namespace thenc;

namespace {

/// @brief H search: for each distance the four paint colours (colour 0 + d, colour 0 - d,
/// colour 1 + d, colour 1 - d), every pixel on its nearest paint colour (lower number on a tie);
/// keeps the first distance of least sum. With an alpha image, pixels of alpha 0 take the
/// transparent paint number at no cost and other pixels never do. Pixel errors are summed as
/// exact unsigned integers.
template <class M>
typename M::Sum searchH(const uint8_t* srcimg, const uint8_t* alphaimg, int width, int startx,
                        int starty, const uint8_t colorsRGB444[2][3], uint8_t& distance,
                        unsigned int& pixel_indices)
{
    uint8_t colors[2][3];
    widenPair(colorsRGB444, colors);
    const unsigned int order =
        value12(colorsRGB444[0]) >= value12(colorsRGB444[1]) ? 1u : 0u;
    uint8_t pixels[16][3];
    readBlockRows(srcimg, width, startx, starty, pixels);
    uint8_t alpha[16];
    if (alphaimg != nullptr)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                alpha[4 * y + x] =
                    alphaimg[static_cast<int64_t>(starty + y) * width + (startx + x)];

    typename M::Sum best = M::kStart;
    for (uint8_t d = 0; d < 8; ++d) {
        const int dist = table58H[d];
        uint8_t paint[4][3];
        moveColour(colors[0], dist, paint[0]);
        moveColour(colors[0], -dist, paint[1]);
        moveColour(colors[1], dist, paint[2]);
        moveColour(colors[1], -dist, paint[3]);
        const unsigned int transparent = (d & 1u) == order ? 2u : 0u;
        unsigned int sum = 0;
        unsigned int indices = 0;
        for (int p = 0; p < 16; ++p) {
            unsigned int choice = 0;
            unsigned int least = 0;
            if (alphaimg == nullptr) {
                choice = firstLeast(M::error(pixels[p], paint[0]), M::error(pixels[p], paint[1]),
                                    M::error(pixels[p], paint[2]), M::error(pixels[p], paint[3]),
                                    least);
            } else {
                const uint8_t a = alpha[p];
                if (a != 0 && a != 255) std::fputs("INVALID ALPHA DATA!!\n", stderr);
                if (a == 0) {
                    // Every other paint number costs the start value: the transparent one wins.
                    choice = transparent;
                } else {
                    // The transparent number costs the start value, above any real error.
                    bool first = true;
                    for (unsigned int i = 0; i < 4; ++i) {
                        if (i == transparent) continue;
                        const unsigned int e = M::error(pixels[p], paint[i]);
                        if (first || e < least) {
                            least = e;
                            choice = i;
                            first = false;
                        }
                    }
                }
            }
            sum += least;
            indices = (indices << 2) | choice;
        }
        if (static_cast<typename M::Sum>(sum) < best) {
            best = static_cast<typename M::Sum>(sum);
            distance = d;
            pixel_indices = indices;
        }
    }
    return best;
}

/// @brief Packs an ordered pair (colour 0 below colour 1) with its distance and index word into
/// the compact H form; an odd distance stores the colours exchanged with inverted high index bits.
void packBlock58H(const uint8_t colors[2][3], uint8_t distance, unsigned int pixel_indices,
                  unsigned int& compressed1, unsigned int& compressed2)
{
    const int first = (distance & 1u) ? 1 : 0;
    const unsigned int c0 = static_cast<unsigned int>(value12(colors[first])) & 0xFFFu;
    const unsigned int c1 = static_cast<unsigned int>(value12(colors[1 - first])) & 0xFFFu;
    if (distance & 1u) pixel_indices ^= 0xAAAAAAAAu;
    compressed1 = (c0 << 14) | (c1 << 2) | ((distance >> 1) & 3u);
    compressed2 = indexConversion(pixel_indices);
}

/// @brief Encodes a block in the compact H form from the given clusterings and error search.
template <class Err, class Search>
Err encodeH(const Clustering* clusterings, int count, const uint8_t* img, int width, int startx,
            int starty, Search search, unsigned int& compressed1, unsigned int& compressed2)
{
    PairFit best;
    const Err err = bestClusterFit<Err>(
        clusterings, count, img, width, startx, starty,
        [](uint8_t colors[2][3]) { sortColorsRGB444(colors); }, search, best);
    packBlock58H(best.colors, best.distance, best.indices, compressed1, compressed2);
    return err;
}

const Clustering kFastestClustering[1] = {&computeColorLBGHalfIntensityFast};

} // namespace

double calculateErrorAndCompress58H(const uint8_t* srcimg, int width, int startx, int starty,
                                    const uint8_t colorsRGB444[2][3], uint8_t& distance,
                                    unsigned int& pixel_indices)
{
    return searchH<PlainMeasure>(srcimg, nullptr, width, startx, starty, colorsRGB444, distance,
                                 pixel_indices);
}

unsigned int calculateErrorAndCompress58Hperceptual1000(const uint8_t* srcimg, int width,
                                                        int startx, int starty,
                                                        const uint8_t colorsRGB444[2][3],
                                                        uint8_t& distance,
                                                        unsigned int& pixel_indices)
{
    return searchH<Percep1000Measure>(srcimg, nullptr, width, startx, starty, colorsRGB444,
                                      distance, pixel_indices);
}

double calculateErrorAndCompress58HAlpha(const uint8_t* srcimg, const uint8_t* alphaimg,
                                         int width, int startx, int starty,
                                         const uint8_t colorsRGB444[2][3], uint8_t& distance,
                                         unsigned int& pixel_indices)
{
    return searchH<PlainMeasure>(srcimg, alphaimg, width, startx, starty, colorsRGB444, distance,
                                 pixel_indices);
}

void sortColorsRGB444(uint8_t colorsRGB444[2][3])
{
    const int a = value12(colorsRGB444[0]);
    const int b = value12(colorsRGB444[1]);
    if (a < b) return;
    if (a > b) {
        swapColors(colorsRGB444);
        return;
    }
    if (a == 0) {
        // Two black colours: colour 1 becomes the smallest non-black value.
        colorsRGB444[1][2] = 1;
        return;
    }
    const int lower = a - 1; // borrows across the 4-bit fields
    colorsRGB444[0][0] = static_cast<uint8_t>((lower >> 8) & 15);
    colorsRGB444[0][1] = static_cast<uint8_t>((lower >> 4) & 15);
    colorsRGB444[0][2] = static_cast<uint8_t>(lower & 15);
}

double compressBlockTHUMB58HFastest(const uint8_t* img, int width, int startx, int starty,
                                    unsigned int& compressed1, unsigned int& compressed2)
{
    return encodeH<double>(
        kFastestClustering, 1, img, width, startx, starty,
        [&](const uint8_t colors[2][3], uint8_t& d, unsigned int& idx) {
            return calculateErrorAndCompress58H(img, width, startx, starty, colors, d, idx);
        },
        compressed1, compressed2);
}

unsigned int compressBlockTHUMB58HFastestPerceptual1000(const uint8_t* img, int width,
                                                        int startx, int starty,
                                                        unsigned int& compressed1,
                                                        unsigned int& compressed2)
{
    return encodeH<unsigned int>(
        kFastestClustering, 1, img, width, startx, starty,
        [&](const uint8_t colors[2][3], uint8_t& d, unsigned int& idx) {
            return calculateErrorAndCompress58Hperceptual1000(img, width, startx, starty, colors,
                                                              d, idx);
        },
        compressed1, compressed2);
}

double compressBlockTHUMB58HAlpha(const uint8_t* img, const uint8_t* alphaimg, int width,
                                  int startx, int starty, unsigned int& compressed1,
                                  unsigned int& compressed2)
{
    return encodeH<double>(
        kFastestClustering, 1, img, width, startx, starty,
        [&](const uint8_t colors[2][3], uint8_t& d, unsigned int& idx) {
            return calculateErrorAndCompress58HAlpha(img, alphaimg, width, startx, starty, colors,
                                                     d, idx);
        },
        compressed1, compressed2);
}

double compressBlockTHUMB58HFast(const uint8_t* img, int width, int startx, int starty,
                                 unsigned int& compressed1, unsigned int& compressed2)
{
    const Clustering clusterings[2] = {&computeColorLBGNotIntensity, &computeColorLBG};
    return encodeH<double>(
        clusterings, 2, img, width, startx, starty,
        [&](const uint8_t colors[2][3], uint8_t& d, unsigned int& idx) {
            return calculateErrorAndCompress58H(img, width, startx, starty, colors, d, idx);
        },
        compressed1, compressed2);
}

} // namespace qeltexture
