// Exhaustive T-mode search: per-block tables of every pixel's error against every candidate of
// the distance colour (least over its three paint colours, per distance) and of the single
// colour, at red, red-green and full stages; the bounded pair errors read from them; and the
// pair search over all ordered colour pairs pruned stage by stage.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace qeltexture {

namespace {

const unsigned int kPlainW[3] = {1, 1, 1};
const unsigned int kPercepW[3] = {299, 587, 114};

/// @brief Weighted error of a record against a colour over the first Channels channels.
template <int Channels>
inline unsigned int recordError(const uint8_t* rec, const int colour[3], const unsigned int w[3])
{
    unsigned int e = 0;
    for (int k = 0; k < Channels; ++k) {
        const int d = rec[k] - colour[k];
        e += w[k] * static_cast<unsigned int>(d * d);
    }
    return e;
}

/// @brief Widened components of a code (red 17 x (code >> 8 & 15), ...).
inline void widenCode(int code, int c[3])
{
    c[0] = 17 * ((code >> 8) & 15);
    c[1] = 17 * ((code >> 4) & 15);
    c[2] = 17 * (code & 15);
}

/// @brief Fills the distance-colour row of a code: least error over low, middle and high paint.
template <int Channels>
void fillDistanceRow(const uint8_t* block, int code, const unsigned int w[3], unsigned int* row)
{
    int c[3];
    widenCode(code, c);
    for (int d = 0; d < 8; ++d) {
        const int t = table58H[d];
        int low[3], high[3];
        for (int k = 0; k < 3; ++k) {
            low[k] = c[k] - t < 0 ? 0 : c[k] - t;
            high[k] = c[k] + t > 255 ? 255 : c[k] + t;
        }
        for (int j = 0; j < 16; ++j) {
            const uint8_t* rec = block + 4 * j;
            unsigned int e = recordError<Channels>(rec, low, w);
            const unsigned int m = recordError<Channels>(rec, c, w);
            const unsigned int h = recordError<Channels>(rec, high, w);
            if (m < e) e = m;
            if (h < e) e = h;
            row[d * 16 + j] = e;
        }
    }
}

/// @brief Fills the single-colour row of a code.
template <int Channels>
void fillSingleRow(const uint8_t* block, int code, const unsigned int w[3], unsigned int* row)
{
    int c[3];
    widenCode(code, c);
    for (int j = 0; j < 16; ++j) row[j] = recordError<Channels>(block + 4 * j, c, w);
}

/// @brief Least bounded T sum over the distances; tests after records 0, 1, 3, ..., 13.
unsigned int pairErrorT(const unsigned int* d0, const unsigned int* s1, unsigned int bound)
{
    unsigned int best = 1040400000u;
    for (int d = 0; d < 8; ++d) {
        unsigned int sum = 0;
        for (int j = 0; j < 16; ++j) {
            const unsigned int a = d0[d * 16 + j], b = s1[j];
            sum += a < b ? a : b;
            if ((j == 0 || (j & 1) == 1) && j < 15 && sum >= bound) break;
        }
        if (sum < best) best = sum;
    }
    return best;
}

/// @brief T pair error at a stage shift k (8, 4 or 0).
inline unsigned int stageError(const int* pair, const unsigned int* dist, const unsigned int* single,
                               unsigned int bound, int k)
{
    return pairErrorT(dist + (pair[0] >> k) * 128, single + (pair[1] >> k) * 16, bound);
}

/// @brief Shared body of both T searches.
template <bool Perceptual>
unsigned int searchT(const uint8_t* img, int width, int startx, int starty, unsigned int& w1,
                     unsigned int& w2, unsigned int callerBound)
{
    const unsigned int* w = Perceptual ? kPercepW : kPlainW;
    uint8_t lbg[2][3];
    computeColorLBGHalfIntensityFast(img, width, startx, starty, lbg);
    uint8_t colours[2][3];
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) colours[i][k] = static_cast<uint8_t>((15 * lbg[i][k] + 120) / 255);
    uint8_t distance = 0;
    unsigned int indices = 0;
    unsigned int result;
    if (Perceptual)
        result = calculateError59Tperceptual1000(img, width, startx, starty, colours, distance, indices);
    else
        result = static_cast<unsigned int>(
            static_cast<int64_t>(calculateError59T(img, width, startx, starty, colours, distance, indices)));
    int B = (colours[0][0] << 8) | (colours[0][1] << 4) | colours[0][2];
    int A = (colours[1][0] << 8) | (colours[1][1] << 4) | colours[1][2];
    unsigned int bound = result < callerBound ? result : callerBound;

    uint8_t block[64];
    copyBlockRecords(img, width, startx, starty, block, true);

    static const size_t kSizes[6] = {524288, 65536, 32768, 4096, 2048, 256};
    unsigned int* tables[6];
    bool allocated = true;
    for (int i = 0; i < 6; ++i) {
        tables[i] = static_cast<unsigned int*>(std::malloc(kSizes[i] * sizeof(unsigned int)));
        if (tables[i] == nullptr) {
            std::fputs("Out of memory allocating \n", stderr);
            allocated = false;
        }
    }
    // Without every table the starting pair is finished with its own error.
    if (allocated) {
        unsigned int* dRGB = tables[0];
        unsigned int* sRGB = tables[1];
        unsigned int* dRG = tables[2];
        unsigned int* sRG = tables[3];
        unsigned int* dR = tables[4];
        unsigned int* sR = tables[5];
        for (int code = 0; code < 4096; ++code) fillDistanceRow<3>(block, code, w, dRGB + code * 128);
        for (int code = 0; code < 4096; ++code) fillSingleRow<3>(block, code, w, sRGB + code * 16);
        for (int code = 0; code < 4096; code += 16) fillDistanceRow<2>(block, code, w, dRG + (code >> 4) * 128);
        for (int code = 0; code < 4096; code += 16) fillSingleRow<2>(block, code, w, sRG + (code >> 4) * 16);
        for (int code = 0; code < 4096; code += 256) fillDistanceRow<1>(block, code, w, dR + (code >> 8) * 128);
        for (int code = 0; code < 4096; code += 256) fillSingleRow<1>(block, code, w, sR + (code >> 8) * 16);

        for (int ar = 0; ar < 16; ++ar)
            for (int br = 0; br < 16; ++br) {
                const int pr[2] = {ar << 8, br << 8};
                if (!(stageError(pr, dR, sR, bound, 8) < bound)) continue;
                for (int ag = 0; ag < 16; ++ag)
                    for (int bg = 0; bg < 16; ++bg) {
                        const int prg[2] = {pr[0] | (ag << 4), pr[1] | (bg << 4)};
                        if (!(stageError(prg, dRG, sRG, bound, 4) < bound)) continue;
                        for (int ab = 0; ab < 16; ++ab)
                            for (int bb = 0; bb < 16; ++bb) {
                                const int p[2] = {prg[0] | ab, prg[1] | bb};
                                const unsigned int e = stageError(p, dRGB, sRGB, bound, 0);
                                if (e < bound) {
                                    bound = e;
                                    result = e;
                                    A = p[0];
                                    B = p[1];
                                }
                            }
                    }
            }
    }
    for (int i = 0; i < 6; ++i) std::free(tables[i]);

    const uint8_t finalColours[2][3] = {
        {static_cast<uint8_t>(B >> 8), static_cast<uint8_t>((B >> 4) & 15), static_cast<uint8_t>(B & 15)},
        {static_cast<uint8_t>(A >> 8), static_cast<uint8_t>((A >> 4) & 15), static_cast<uint8_t>(A & 15)}};
    if (Perceptual)
        calculateError59TnoSwapPerceptual1000(img, width, startx, starty, finalColours, distance, indices);
    else
        calculateError59TnoSwap(img, width, startx, starty, finalColours, distance, indices);
    w1 = (static_cast<unsigned int>(B) << 15) | (static_cast<unsigned int>(A) << 3) | (distance & 7u);
    w2 = indexConversion(indices);
    return result;
}

} // namespace

void precalcError59T_col0_R(const uint8_t* block, int code, unsigned int* t)
{
    fillDistanceRow<1>(block, code, kPlainW, t + (code >> 8) * 128);
}
void precalcError59T_col0_RG(const uint8_t* block, int code, unsigned int* t)
{
    fillDistanceRow<2>(block, code, kPlainW, t + (code >> 4) * 128);
}
void precalcError59T_col0_RGB(const uint8_t* block, int code, unsigned int* t)
{
    fillDistanceRow<3>(block, code, kPlainW, t + code * 128);
}
void precalcError59T_col1_R(const uint8_t* block, int code, unsigned int* t)
{
    fillSingleRow<1>(block, code, kPlainW, t + (code >> 8) * 16);
}
void precalcError59T_col1_RG(const uint8_t* block, int code, unsigned int* t)
{
    fillSingleRow<2>(block, code, kPlainW, t + (code & ~0xF));
}
void precalcError59T_col1_RGB(const uint8_t* block, int code, unsigned int* t)
{
    fillSingleRow<3>(block, code, kPlainW, t + code * 16);
}
void precalcError59T_col0_Rpercep1000(const uint8_t* block, int code, unsigned int* t)
{
    fillDistanceRow<1>(block, code, kPercepW, t + (code >> 8) * 128);
}
void precalcError59T_col0_RGpercep1000(const uint8_t* block, int code, unsigned int* t)
{
    fillDistanceRow<2>(block, code, kPercepW, t + (code >> 4) * 128);
}
void precalcError59T_col0_RGBpercep1000(const uint8_t* block, int code, unsigned int* t)
{
    fillDistanceRow<3>(block, code, kPercepW, t + code * 128);
}
void precalcError59T_col1_Rpercep1000(const uint8_t* block, int code, unsigned int* t)
{
    fillSingleRow<1>(block, code, kPercepW, t + (code >> 8) * 16);
}
void precalcError59T_col1_RGpercep1000(const uint8_t* block, int code, unsigned int* t)
{
    fillSingleRow<2>(block, code, kPercepW, t + (code & ~0xF));
}
void precalcError59T_col1_RGBpercep1000(const uint8_t* block, int code, unsigned int* t)
{
    fillSingleRow<3>(block, code, kPercepW, t + code * 16);
}

unsigned int calculateError59TusingPrecalcR(const int* c, const unsigned int* d, const unsigned int* s,
                                            unsigned int bound)
{
    return stageError(c, d, s, bound, 8);
}
unsigned int calculateError59TusingPrecalcRG(const int* c, const unsigned int* d, const unsigned int* s,
                                             unsigned int bound)
{
    return stageError(c, d, s, bound, 4);
}
unsigned int calculateError59TusingPrecalcRGB(const int* c, const unsigned int* d, const unsigned int* s,
                                              unsigned int bound)
{
    return stageError(c, d, s, bound, 0);
}
unsigned int calculateError59TusingPrecalcRperceptual1000(const int* c, const unsigned int* d,
                                                          const unsigned int* s, unsigned int bound)
{
    return stageError(c, d, s, bound, 8);
}
unsigned int calculateError59TusingPrecalcRGperceptual1000(const int* c, const unsigned int* d,
                                                           const unsigned int* s, unsigned int bound)
{
    return stageError(c, d, s, bound, 4);
}
unsigned int calculateError59TusingPrecalcRGBperceptual1000(const int* c, const unsigned int* d,
                                                            const unsigned int* s, unsigned int bound)
{
    return stageError(c, d, s, bound, 0);
}

unsigned int compressBlockTHUMB59TExhaustive(const uint8_t* img, int width, int startx, int starty,
                                             unsigned int& compressed1, unsigned int& compressed2,
                                             unsigned int best_error_so_far)
{
    return searchT<false>(img, width, startx, starty, compressed1, compressed2, best_error_so_far);
}

unsigned int compressBlockTHUMB59TExhaustivePerceptual(const uint8_t* img, int width, int startx,
                                                       int starty, unsigned int& compressed1,
                                                       unsigned int& compressed2,
                                                       unsigned int best_error_so_far)
{
    return searchT<true>(img, width, startx, starty, compressed1, compressed2, best_error_so_far);
}

} // namespace qeltexture
