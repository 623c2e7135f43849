// Exhaustive H-mode search: per-block tables of every pixel's least error against the two H paint
// colours of every candidate colour and distance (red, red-green and full stages), the bounded
// pair errors read from them, and the pair search pruned stage by stage.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchLanes.h"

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

// The search itself works on private tables of the same entries in a pixel-major layout: entry
// p * 8 + d of a row holds pixel p (in the order of outliersFirst) at distance index d, so that
// the eight distances of one pixel are two lanes of four and the running sums of all distances
// grow pixel by pixel. The RGB rows are built from per-block channel-error tables, sixteen colours of one
// red-green prefix at a time, when a red-green pair first needs them.

/// Work space of one H search.
struct HSearchWork {
    ChannelErrorTables channel;
    uint32_t r[16 * kRowEntries];
    uint32_t rg[256 * kRowEntries];
    uint32_t rgb[4096 * kRowEntries];
    bool built[256];
};

/// @brief Builds the pixel-major R (Channels 1) or RG (Channels 2) row of widened components c.
template <int Channels>
void buildPrefixRowH(const ChannelErrorTables& t, const int c[2], uint32_t* row)
{
    for (int half = 0; half < 2; ++half) {
        lanes::V4 m[4][4];
        for (int dd = 0; dd < 4; ++dd) {
            const int dist = table58H[half * 4 + dd];
            const uint32_t* plus[2];
            const uint32_t* minus[2];
            for (int k = 0; k < Channels; ++k) {
                plus[k] = t.e[k][clamp(c[k] + dist)];
                minus[k] = t.e[k][clamp(c[k] - dist)];
            }
            for (int g = 0; g < 4; ++g) {
                lanes::V4 p = lanes::load(plus[0] + 4 * g);
                lanes::V4 q = lanes::load(minus[0] + 4 * g);
                if (Channels == 2) {
                    p = lanes::add(p, lanes::load(plus[1] + 4 * g));
                    q = lanes::add(q, lanes::load(minus[1] + 4 * g));
                }
                m[dd][g] = lanes::min(p, q);
            }
        }
        storePixelMajor(m, row, half * 4);
    }
}

/// @brief Builds the pixel-major RGB rows of the sixteen codes with red-green prefix rgIndex
/// (code >> 4).
void buildGroupH(HSearchWork& w, int rgIndex)
{
    const ChannelErrorTables& t = w.channel;
    const int cr = 17 * (rgIndex >> 4), cg = 17 * (rgIndex & 15);
    lanes::V4 plusRG[8][4], minusRG[8][4];
    for (int d = 0; d < 8; ++d) {
        const int dist = table58H[d];
        const uint32_t* pr = t.e[0][clamp(cr + dist)];
        const uint32_t* pg = t.e[1][clamp(cg + dist)];
        const uint32_t* mr = t.e[0][clamp(cr - dist)];
        const uint32_t* mg = t.e[1][clamp(cg - dist)];
        for (int g = 0; g < 4; ++g) {
            plusRG[d][g] = lanes::add(lanes::load(pr + 4 * g), lanes::load(pg + 4 * g));
            minusRG[d][g] = lanes::add(lanes::load(mr + 4 * g), lanes::load(mg + 4 * g));
        }
    }
    for (int b = 0; b < 16; ++b) {
        const int cb = 17 * b;
        uint32_t* row = w.rgb + ((rgIndex << 4) | b) * kRowEntries;
        for (int half = 0; half < 2; ++half) {
            lanes::V4 m[4][4];
            for (int dd = 0; dd < 4; ++dd) {
                const int d = half * 4 + dd;
                const uint32_t* pb = t.e[2][clamp(cb + table58H[d])];
                const uint32_t* mb = t.e[2][clamp(cb - table58H[d])];
                for (int g = 0; g < 4; ++g)
                    m[dd][g] = lanes::min(lanes::add(plusRG[d][g], lanes::load(pb + 4 * g)),
                                          lanes::add(minusRG[d][g], lanes::load(mb + 4 * g)));
            }
            storePixelMajor(m, row, half * 4);
        }
    }
    w.built[rgIndex] = true;
}

/// @brief Bounded H pair error of two pixel-major rows (see pairLeast).
inline uint32_t pairLeastH(const uint32_t* a, const uint32_t* b, uint32_t bound)
{
    return pairLeast<false>(a, b, bound);
}

/// @brief Walks the colour pairs in the order r0, r1, g0, g1, b0, b1 (each ascending, colour 0
/// below colour 1) and keeps the first pair whose error is below the running bound v. Beside the
/// R and RG tests of each pair it skips, exactly, what cannot come below v: the R row of a red
/// bounds the RG rows of that red, and an RG row the RGB rows of that prefix, so a pair of one
/// finer and one coarser row bounds every pair that refines the coarser one.
void searchPairsH(HSearchWork& w, unsigned int& v, unsigned int& result, int& best0, int& best1)
{
    for (int r0 = 0; r0 < 16; ++r0)
        for (int r1 = r0; r1 < 16; ++r1) {
            const uint32_t* R0 = w.r + r0 * kRowEntries;
            const uint32_t* R1 = w.r + r1 * kRowEntries;
            if (!(pairLeastH(R0, R1, v) < v)) continue;
            // Filled when first needed: whether each green of colour 1 may still pair below v.
            bool green1[16];
            bool greenFilled = false;
            for (int g0 = 0; g0 < 16; ++g0) {
                const int rg0 = (r0 << 4) | g0;
                const uint32_t* RG0 = w.rg + rg0 * kRowEntries;
                if (!(pairLeastH(RG0, R1, v) < v)) continue;
                if (!greenFilled) {
                    for (int g1 = 0; g1 < 16; ++g1)
                        green1[g1] = pairLeastH(R0, w.rg + ((r1 << 4) | g1) * kRowEntries, v) < v;
                    greenFilled = true;
                }
                for (int g1 = r0 == r1 ? g0 : 0; g1 < 16; ++g1) {
                    if (!green1[g1]) continue;
                    const int rg1 = (r1 << 4) | g1;
                    const uint32_t* RG1 = w.rg + rg1 * kRowEntries;
                    if (!(pairLeastH(RG0, RG1, v) < v)) continue;
                    if (!w.built[rg0]) buildGroupH(w, rg0);
                    if (!w.built[rg1]) buildGroupH(w, rg1);
                    bool blue1[16];
                    bool blueFilled = false;
                    for (int b0 = 0; b0 < 16; ++b0) {
                        const int c0 = (rg0 << 4) | b0;
                        const uint32_t* C0 = w.rgb + c0 * kRowEntries;
                        if (!(pairLeastH(C0, RG1, v) < v)) continue;
                        if (!blueFilled) {
                            for (int b1 = 0; b1 < 16; ++b1)
                                blue1[b1] = pairLeastH(RG0, w.rgb + ((rg1 << 4) | b1) * kRowEntries, v) < v;
                            blueFilled = true;
                        }
                        for (int b1 = rg0 == rg1 ? b0 + 1 : 0; b1 < 16; ++b1) {
                            if (!blue1[b1]) continue;
                            const int c1 = (rg1 << 4) | b1;
                            const unsigned int e = pairLeastH(C0, w.rgb + c1 * kRowEntries, v);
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
        }
}

/// @brief Shared body of both H searches.
template <bool Perceptual>
unsigned int searchH(const uint8_t* img, int width, int startx, int starty, unsigned int& w1,
                     unsigned int& w2, unsigned int callerBound)
{
    const unsigned int* weights = Perceptual ? kPercepW : kPlainW;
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

    // Nothing is below a bound of 0; without the work space the starting pair is finished with
    // its own error.
    if (v > 0) {
        HSearchWork* w = static_cast<HSearchWork*>(std::malloc(sizeof(HSearchWork)));
        if (w == nullptr) {
            std::fputs("Out of memory allocating \n", stderr);
        } else {
            uint8_t block[64];
            copyBlockRecords(img, width, startx, starty, block, true);
            outliersFirst(block);
            w->channel.fill(block, weights);
            for (int r = 0; r < 16; ++r) {
                const int c[2] = {17 * r, 0};
                buildPrefixRowH<1>(w->channel, c, w->r + r * kRowEntries);
                for (int g = 0; g < 16; ++g) {
                    const int cg[2] = {17 * r, 17 * g};
                    buildPrefixRowH<2>(w->channel, cg, w->rg + ((r << 4) | g) * kRowEntries);
                }
            }
            for (bool& b : w->built) b = false;
            searchPairsH(*w, v, result, best0, best1);
            std::free(w);
        }
    }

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
