// Exhaustive T-mode search: per-block tables of every pixel's error against every candidate of
// the distance colour (least over its three paint colours, per distance) and of the single
// colour, at red, red-green and full stages; the bounded pair errors read from them; and the
// pair search over all ordered colour pairs pruned stage by stage.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchLanes.h"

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

// The search itself works on private tables of the same entries. Distance-colour rows are
// pixel-major: entry p * 8 + d holds pixel p (in the order of outliersFirst) at distance index d,
// so that the eight distances of one pixel are two lanes of four and the running sums of all
// distances grow pixel by pixel; single-colour rows hold one entry per pixel. The RGB rows are
// built from per-block channel-error tables, sixteen colours of one red-green prefix at a time,
// when a red-green pair first needs them.

/// Work space of one T search.
struct TSearchWork {
    ChannelErrorTables channel;
    uint32_t dR[16 * kRowEntries];
    uint32_t dRG[256 * kRowEntries];
    uint32_t dRGB[4096 * kRowEntries];
    uint32_t sR[16 * 16];
    uint32_t sRG[256 * 16];
    uint32_t sRGB[4096 * 16];
    bool dBuilt[256];
    bool sBuilt[256];
};

/// @brief Sum over the first Channels channels of the channel-error rows of values v[k], for
/// pixel group g.
template <int Channels>
inline lanes::V4 colourError(const ChannelErrorTables& t, const int v[3], int g)
{
    lanes::V4 e = lanes::load(t.e[0][v[0]] + 4 * g);
    for (int k = 1; k < Channels; ++k) e = lanes::add(e, lanes::load(t.e[k][v[k]] + 4 * g));
    return e;
}

/// @brief Builds the pixel-major distance-colour row of widened components c over the first
/// Channels channels, and the single-colour row of the same components when single is not null.
template <int Channels>
void buildRowsT(const ChannelErrorTables& t, const int c[3], uint32_t* row, uint32_t* single)
{
    lanes::V4 mid[4];
    for (int g = 0; g < 4; ++g) mid[g] = colourError<Channels>(t, c, g);
    if (single != nullptr)
        for (int g = 0; g < 4; ++g) lanes::store(single + 4 * g, mid[g]);
    for (int half = 0; half < 2; ++half) {
        lanes::V4 m[4][4];
        for (int dd = 0; dd < 4; ++dd) {
            const int dist = table58H[half * 4 + dd];
            int low[3], high[3];
            for (int k = 0; k < 3; ++k) {
                low[k] = c[k] - dist < 0 ? 0 : c[k] - dist;
                high[k] = c[k] + dist > 255 ? 255 : c[k] + dist;
            }
            for (int g = 0; g < 4; ++g)
                m[dd][g] = lanes::min(lanes::min(colourError<Channels>(t, low, g), mid[g]),
                                      colourError<Channels>(t, high, g));
        }
        storePixelMajor(m, row, half * 4);
    }
}

/// @brief Builds the RGB distance-colour rows of the sixteen codes with red-green prefix
/// rgIndex (code >> 4).
void buildDistanceGroupT(TSearchWork& w, int rgIndex)
{
    for (int b = 0; b < 16; ++b) {
        const int code = (rgIndex << 4) | b;
        const int c[3] = {17 * (rgIndex >> 4), 17 * (rgIndex & 15), 17 * b};
        buildRowsT<3>(w.channel, c, w.dRGB + code * kRowEntries, nullptr);
    }
    w.dBuilt[rgIndex] = true;
}

/// @brief Builds the RGB single-colour rows of the sixteen codes with red-green prefix rgIndex.
void buildSingleGroupT(TSearchWork& w, int rgIndex)
{
    for (int b = 0; b < 16; ++b) {
        const int c[3] = {17 * (rgIndex >> 4), 17 * (rgIndex & 15), 17 * b};
        for (int g = 0; g < 4; ++g)
            lanes::store(w.sRGB + ((rgIndex << 4) | b) * 16 + 4 * g, colourError<3>(w.channel, c, g));
    }
    w.sBuilt[rgIndex] = true;
}

/// @brief Bounded T pair error of a pixel-major distance-colour row and a single-colour row (see
/// pairLeast).
inline uint32_t pairLeastT(const uint32_t* dist, const uint32_t* single, uint32_t bound)
{
    return pairLeast<true>(dist, single, bound);
}

/// @brief Walks the pairs in the order A red, B red, A green, B green, A blue, B blue (each
/// ascending) and keeps the first pair whose error is below the running bound v. Beside the R
/// and RG tests of each pair it skips, exactly, what cannot come below v: the R rows of a red
/// bound the RG rows of that red, and the RG rows the RGB rows of that prefix, so a pair of one
/// finer and one coarser row bounds every pair that refines the coarser one.
void searchPairsT(TSearchWork& w, unsigned int& v, unsigned int& result, int& A, int& B)
{
    for (int ar = 0; ar < 16; ++ar)
        for (int br = 0; br < 16; ++br) {
            const uint32_t* DR = w.dR + ar * kRowEntries;
            const uint32_t* SR = w.sR + br * 16;
            if (!(pairLeastT(DR, SR, v) < v)) continue;
            // Filled when first needed: whether each B green may still pair below v.
            bool greenB[16];
            bool greenFilled = false;
            for (int ag = 0; ag < 16; ++ag) {
                const int argIndex = (ar << 4) | ag;
                const uint32_t* DRG = w.dRG + argIndex * kRowEntries;
                if (!(pairLeastT(DRG, SR, v) < v)) continue;
                if (!greenFilled) {
                    for (int bg = 0; bg < 16; ++bg) greenB[bg] = pairLeastT(DR, w.sRG + ((br << 4) | bg) * 16, v) < v;
                    greenFilled = true;
                }
                for (int bg = 0; bg < 16; ++bg) {
                    if (!greenB[bg]) continue;
                    const int brgIndex = (br << 4) | bg;
                    const uint32_t* SRG = w.sRG + brgIndex * 16;
                    if (!(pairLeastT(DRG, SRG, v) < v)) continue;
                    if (!w.dBuilt[argIndex]) buildDistanceGroupT(w, argIndex);
                    if (!w.sBuilt[brgIndex]) buildSingleGroupT(w, brgIndex);
                    bool blueB[16];
                    bool blueFilled = false;
                    for (int ab = 0; ab < 16; ++ab) {
                        const int a = (argIndex << 4) | ab;
                        const uint32_t* DA = w.dRGB + a * kRowEntries;
                        if (!(pairLeastT(DA, SRG, v) < v)) continue;
                        if (!blueFilled) {
                            for (int bb = 0; bb < 16; ++bb)
                                blueB[bb] = pairLeastT(DRG, w.sRGB + ((brgIndex << 4) | bb) * 16, v) < v;
                            blueFilled = true;
                        }
                        for (int bb = 0; bb < 16; ++bb) {
                            if (!blueB[bb]) continue;
                            const int b = (brgIndex << 4) | bb;
                            const unsigned int e = pairLeastT(DA, w.sRGB + b * 16, v);
                            if (e < v) {
                                v = e;
                                result = e;
                                A = a;
                                B = b;
                            }
                        }
                    }
                }
            }
        }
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

    // Nothing is below a bound of 0; without the work space the starting pair is finished with
    // its own error.
    if (bound > 0) {
        TSearchWork* work = static_cast<TSearchWork*>(std::malloc(sizeof(TSearchWork)));
        if (work == nullptr) {
            std::fputs("Out of memory allocating \n", stderr);
        } else {
            uint8_t block[64];
            copyBlockRecords(img, width, startx, starty, block, true);
            outliersFirst(block);
            work->channel.fill(block, w);
            for (int r = 0; r < 16; ++r) {
                const int c[3] = {17 * r, 0, 0};
                buildRowsT<1>(work->channel, c, work->dR + r * kRowEntries, work->sR + r * 16);
                for (int g = 0; g < 16; ++g) {
                    const int cg[3] = {17 * r, 17 * g, 0};
                    const int index = (r << 4) | g;
                    buildRowsT<2>(work->channel, cg, work->dRG + index * kRowEntries, work->sRG + index * 16);
                }
            }
            for (int i = 0; i < 256; ++i) work->dBuilt[i] = work->sBuilt[i] = false;
            searchPairsT(*work, bound, result, A, B);
            std::free(work);
        }
    }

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
