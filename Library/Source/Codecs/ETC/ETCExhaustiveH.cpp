// Exhaustive H-mode search: per-block tables of every pixel's least error against the two H paint
// colours of every candidate colour and distance (red, red-green and full stages), the bounded
// pair errors read from them, and the pair search pruned stage by stage.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace qeltexture {

namespace {

/// @brief Fills one H row: for each distance and pixel, the least weighted error against the
/// colour plus and minus the distance over the first Channels channels. Pixels come from a
/// getter so that the row-order image and the column-order records share the code.
template <int Channels, typename PixelAt>
void fillRowH(const uint8_t colour[3], const unsigned int weights[3], unsigned int* row,
              PixelAt pixelAt)
{
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = colour[k] * 17;
    for (int d = 0; d < 8; ++d) {
        const int dist = table58H[d];
        for (int p = 0; p < 16; ++p) {
            const uint8_t* px = pixelAt(p);
            unsigned int plus = 0, minus = 0;
            for (int k = 0; k < Channels; ++k) {
                const int dp = px[k] - clamp(c[k] + dist);
                const int dm = px[k] - clamp(c[k] - dist);
                plus += weights[k] * static_cast<unsigned int>(dp * dp);
                minus += weights[k] * static_cast<unsigned int>(dm * dm);
            }
            row[d * 16 + p] = plus < minus ? plus : minus;
        }
    }
}

const unsigned int kPlainW[3] = {1, 1, 1};
const unsigned int kPercepW[3] = {299, 587, 114};

/// @brief Fills an R or RG row from the source image (pixels in row order).
template <int Channels>
void fillImageRow(const uint8_t* srcimg, int width, int startx, int starty, const uint8_t colour[3],
                  const unsigned int weights[3], unsigned int* row)
{
    fillRowH<Channels>(colour, weights, row, [&](int p) {
        return srcimg + (static_cast<std::ptrdiff_t>(starty + p / 4) * width + startx + p % 4) * 3;
    });
}

/// @brief Fills an RGB row from the 16 column-order records.
void fillBlockRow(const uint8_t* block, const uint8_t colour[3], const unsigned int weights[3],
                  unsigned int* row)
{
    fillRowH<3>(colour, weights, row, [&](int p) { return block + 4 * p; });
}

/// @brief Least bounded sum over the distances of the pixels' smaller entries of two rows.
/// @param checkAll true to test the bound after every pixel, else after pixels 0, 1, 3, ..., 13.
unsigned int pairErrorH(const unsigned int* row0, const unsigned int* row1, unsigned int bound,
                        bool checkAll)
{
    unsigned int best = 1040400000u;
    for (int d = 0; d < 8; ++d) {
        unsigned int sum = 0;
        for (int p = 0; p < 16; ++p) {
            const unsigned int a = row0[d * 16 + p], b = row1[d * 16 + p];
            sum += a < b ? a : b;
            const bool check = checkAll || p == 0 || (p & 1) == 1;
            if (check && p < 15 && sum >= bound) break;
        }
        if (sum < best) best = sum;
    }
    return best;
}

/// @brief Shared body of both H searches.
template <bool Perceptual>
unsigned int searchH(const uint8_t* img, int width, int startx, int starty, unsigned int& w1,
                     unsigned int& w2, unsigned int callerBound)
{
    const unsigned int* weights = Perceptual ? kPercepW : kPlainW;
    unsigned int* rgb = static_cast<unsigned int*>(std::malloc(4096 * 128 * sizeof(unsigned int)));
    if (rgb == nullptr) std::fputs("Out of memory allocating \n", stderr);
    unsigned int* rg = static_cast<unsigned int*>(std::malloc(256 * 128 * sizeof(unsigned int)));
    if (rg == nullptr) std::fputs("Out of memory allocating \n", stderr);
    unsigned int* r = static_cast<unsigned int*>(std::malloc(16 * 128 * sizeof(unsigned int)));
    if (r == nullptr) std::fputs("Out of memory allocating \n", stderr);

    unsigned int s1 = 0, s2 = 0;
    unsigned int result;
    if (Perceptual)
        result = compressBlockTHUMB58HFastestPerceptual1000(img, width, startx, starty, s1, s2);
    else
        result = static_cast<unsigned int>(
            static_cast<int64_t>(compressBlockTHUMB58HFastest(img, width, startx, starty, s1, s2)));
    int best0 = static_cast<int>((s1 >> 14) & 0xFFFu);
    int best1 = static_cast<int>((s1 >> 2) & 0xFFFu);
    unsigned int v = result < callerBound ? result : callerBound;

    // Without every table the starting pair is finished with its own error.
    if (rgb != nullptr && rg != nullptr && r != nullptr) {
        uint8_t block[64];
        copyBlockRecords(img, width, startx, starty, block, true);
        for (int code = 0; code < 4096; ++code) {
            const uint8_t colour[3] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>((code >> 4) & 15),
                                       static_cast<uint8_t>(code & 15)};
            fillBlockRow(block, colour, weights, rgb + code * 128);
        }
        for (int code = 0; code < 4096; code += 16) {
            const uint8_t colour[3] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>((code >> 4) & 15), 0};
            fillImageRow<2>(img, width, startx, starty, colour, weights, rg + (code >> 4) * 128);
        }
        for (int code = 0; code < 4096; code += 256) {
            const uint8_t colour[3] = {static_cast<uint8_t>(code >> 8), 0, 0};
            fillImageRow<1>(img, width, startx, starty, colour, weights, r + (code >> 8) * 128);
        }

        for (int r0 = 0; r0 < 16; ++r0)
            for (int r1 = r0; r1 < 16; ++r1) {
                if (!(pairErrorH(r + r0 * 128, r + r1 * 128, v, true) < v)) continue;
                for (int g0 = 0; g0 < 16; ++g0)
                    for (int g1 = 0; g1 < 16; ++g1) {
                        const int rg0 = (r0 << 8) | (g0 << 4), rg1 = (r1 << 8) | (g1 << 4);
                        if (rg0 > rg1) continue;
                        if (!(pairErrorH(rg + (rg0 >> 4) * 128, rg + (rg1 >> 4) * 128, v, true) < v)) continue;
                        for (int b0 = 0; b0 < 16; ++b0)
                            for (int b1 = 0; b1 < 16; ++b1) {
                                const int c0 = rg0 | b0, c1 = rg1 | b1;
                                if (c0 >= c1) continue;
                                const unsigned int e = pairErrorH(rgb + c0 * 128, rgb + c1 * 128, v, false);
                                if (e < v) {
                                    v = e;
                                    result = e;
                                    best0 = c0;
                                    best1 = c1;
                                }
                            }
                    }
            }
    }
    std::free(rgb);
    std::free(rg);
    std::free(r);

    uint8_t colours[2][3] = {{static_cast<uint8_t>(best0 >> 8), static_cast<uint8_t>((best0 >> 4) & 15),
                              static_cast<uint8_t>(best0 & 15)},
                             {static_cast<uint8_t>(best1 >> 8), static_cast<uint8_t>((best1 >> 4) & 15),
                              static_cast<uint8_t>(best1 & 15)}};
    uint8_t distance = 0;
    unsigned int indices = 0;
    if (Perceptual)
        calculateErrorAndCompress58Hperceptual1000(img, width, startx, starty, colours, distance, indices);
    else
        calculateErrorAndCompress58H(img, width, startx, starty, colours, distance, indices);
    // The order of the two colours carries bit 0 of the distance index.
    const unsigned int s = best0 >= best1 ? 1u : 0u;
    if (s != (distance & 1u)) {
        const int t = best0;
        best0 = best1;
        best1 = t;
        indices ^= 0xAAAAAAAAu;
    }
    w1 = (static_cast<unsigned int>(best0) << 14) | (static_cast<unsigned int>(best1) << 2) |
         (static_cast<unsigned int>(distance) >> 1);
    w2 = indexConversion(indices);
    return result;
}

/// @brief Row of a code at a stage shift (8 red, 4 red-green, 0 full).
inline const unsigned int* rowOf(const unsigned int* table, int code, int shift)
{
    return table + (code >> shift) * 128;
}

} // namespace

void precalcErrorR_58H(const uint8_t* srcimg, int width, int startx, int starty,
                       const uint8_t colorsRGB444[3], int colorRGB444_packed, unsigned int* precalc_err_R)
{
    fillImageRow<1>(srcimg, width, startx, starty, colorsRGB444, kPlainW,
                    precalc_err_R + (colorRGB444_packed >> 8) * 128);
}

void precalcErrorR_58Hperceptual1000(const uint8_t* srcimg, int width, int startx, int starty,
                                     const uint8_t colorsRGB444[3], int colorRGB444_packed,
                                     unsigned int* precalc_err_R)
{
    fillImageRow<1>(srcimg, width, startx, starty, colorsRGB444, kPercepW,
                    precalc_err_R + (colorRGB444_packed >> 8) * 128);
}

void precalcErrorRG_58H(const uint8_t* srcimg, int width, int startx, int starty,
                        const uint8_t colorsRGB444[3], int colorRGB444_packed, unsigned int* precalc_err_RG)
{
    fillImageRow<2>(srcimg, width, startx, starty, colorsRGB444, kPlainW,
                    precalc_err_RG + (colorRGB444_packed >> 4) * 128);
}

void precalcErrorRG_58Hperceptual1000(const uint8_t* srcimg, int width, int startx, int starty,
                                      const uint8_t colorsRGB444[3], int colorRGB444_packed,
                                      unsigned int* precalc_err_RG)
{
    fillImageRow<2>(srcimg, width, startx, starty, colorsRGB444, kPercepW,
                    precalc_err_RG + (colorRGB444_packed >> 4) * 128);
}

void precalcError58H(const uint8_t* block, const uint8_t colorsRGB444[3], int colorRGB444_packed,
                     unsigned int* precalc_err)
{
    fillBlockRow(block, colorsRGB444, kPlainW, precalc_err + colorRGB444_packed * 128);
}

void precalcError58Hperceptual1000(const uint8_t* block, const uint8_t colorsRGB444[3],
                                   int colorRGB444_packed, unsigned int* precalc_err)
{
    fillBlockRow(block, colorsRGB444, kPercepW, precalc_err + colorRGB444_packed * 128);
}

unsigned int calculateErrorFromPrecalcR58H(const int* c, const unsigned int* t, unsigned int bound)
{
    return pairErrorH(rowOf(t, c[0], 8), rowOf(t, c[1], 8), bound, true);
}

unsigned int calculateErrorFromPrecalcR58Hperceptual1000(const int* c, const unsigned int* t,
                                                         unsigned int bound)
{
    return pairErrorH(rowOf(t, c[0], 8), rowOf(t, c[1], 8), bound, true);
}

unsigned int calculateErrorFromPrecalcRG58H(const int* c, const unsigned int* t, unsigned int bound)
{
    return pairErrorH(rowOf(t, c[0], 4), rowOf(t, c[1], 4), bound, true);
}

unsigned int calculateErrorFromPrecalcRG58Hperceptual1000(const int* c, const unsigned int* t,
                                                          unsigned int bound)
{
    return pairErrorH(rowOf(t, c[0], 4), rowOf(t, c[1], 4), bound, true);
}

unsigned int calculateErrorFromPrecalc58H(const int* c, const unsigned int* t, unsigned int bound)
{
    return pairErrorH(rowOf(t, c[0], 0), rowOf(t, c[1], 0), bound, false);
}

unsigned int calculateErrorFromPrecalc58Hperceptual1000(const int* c, const unsigned int* t,
                                                        unsigned int bound)
{
    return pairErrorH(rowOf(t, c[0], 0), rowOf(t, c[1], 0), bound, false);
}

unsigned int compressBlockTHUMB58HExhaustive(const uint8_t* img, int width, int startx, int starty,
                                             unsigned int& compressed1, unsigned int& compressed2,
                                             unsigned int best_error_so_far)
{
    return searchH<false>(img, width, startx, starty, compressed1, compressed2, best_error_so_far);
}

unsigned int compressBlockTHUMB58HExhaustivePerceptual(const uint8_t* img, int width, int startx,
                                                       int starty, unsigned int& compressed1,
                                                       unsigned int& compressed2,
                                                       unsigned int best_error_so_far)
{
    return searchH<true>(img, width, startx, starty, compressed1, compressed2, best_error_so_far);
}

} // namespace qeltexture
