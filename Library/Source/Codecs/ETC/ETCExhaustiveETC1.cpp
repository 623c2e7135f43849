// Exhaustive ETC1 encoding: the staged per-table error evaluation of one candidate colour over
// the four possible halves of a block, the individual-mode and differential-mode searches built
// on it, and the exhaustive mode selections. The prune tests, the table skip rule of the final
// stage and the cadence of the bound updates decide which of equal-error blocks is written, so
// they stay exactly as they are.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace qeltexture {

namespace {

/// @brief Channel weights and largest block error of one error measure.
struct PlainWeights {
    static constexpr unsigned int kR = 1, kG = 1, kB = 1;
    static constexpr unsigned int kStart = 3121200u;
};
/// @brief Channel weights 299, 587, 114 and their largest block error.
struct PerceptualWeights {
    static constexpr unsigned int kR = 299, kG = 587, kB = 114;
    static constexpr unsigned int kStart = 1040400000u;
};

/// @brief Copies a block into the quad-ordered 64-byte form.
void copyBlockQuads(const uint8_t* img, int width, int startx, int starty, uint8_t block[64])
{
    static const int kQuadPixels[16][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1},
                                           {3, 0}, {3, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3},
                                           {2, 2}, {2, 3}, {3, 2}, {3, 3}};
    for (int i = 0; i < 16; ++i) {
        const int x = startx + kQuadPixels[i][0];
        const int y = starty + kQuadPixels[i][1];
        const uint8_t* p = img + (static_cast<std::ptrdiff_t>(y) * width + x) * 3;
        block[4 * i] = p[0];
        block[4 * i + 1] = p[1];
        block[4 * i + 2] = p[2];
        block[4 * i + 3] = 0;
    }
}

/// @brief Red (Channel 0, no input tables) or red-green (Channel 1) stage over all tables.
template <typename W, int Channel>
unsigned int precomputeStage(const uint8_t* block, const uint8_t* colour,
                             const unsigned int* const in[4], unsigned int* const out[4],
                             unsigned int bound)
{
    const unsigned int weight = Channel == 0 ? W::kR : W::kG;
    unsigned int result = 0;
    for (int t = 0; t < 8; ++t) {
        int cand[4];
        for (int k = 0; k < 4; ++k) cand[k] = clamp(colour[Channel] + compressParamsFast[t][k]);
        unsigned int quad[4];
        for (int q = 0; q < 4; ++q) {
            unsigned int sum = 0;
            for (int j = 0; j < 4; ++j) {
                const int pix = block[(q * 4 + j) * 4 + Channel];
                unsigned int least = 0;
                for (int k = 0; k < 4; ++k) {
                    const int d = cand[k] - pix;
                    const int at = t * 16 + j * 4 + k;
                    unsigned int e = weight * static_cast<unsigned int>(d * d);
                    if (Channel == 1) e += in[q][at];
                    out[q][at] = e;
                    if (k == 0 || e < least) least = e;
                }
                sum += least;
            }
            quad[q] = sum;
        }
        if (quad[0] + quad[1] < bound || quad[2] + quad[3] < bound || quad[0] + quad[2] < bound ||
            quad[1] + quad[3] < bound)
            result = 1;
    }
    return result;
}

/// @brief Sum over one quad of each pixel's least (red-green entry + blue term) for table t.
template <typename W>
inline unsigned int finalQuad(const uint8_t* block, int q, const unsigned int* rg, int t,
                              const int candPlus255[4])
{
    unsigned int sum = 0;
    for (int j = 0; j < 4; ++j) {
        const int pix = block[(q * 4 + j) * 4 + 2];
        unsigned int least = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned int e =
                rg[t * 16 + j * 4 + k] + W::kB * static_cast<unsigned int>(square_table[candPlus255[k] - pix]);
            if (k == 0 || e < least) least = e;
        }
        sum += least;
    }
    return sum;
}

/// @brief Final stage: least half errors of one full colour over the eight tables.
template <typename W>
void finalStage(const uint8_t* block, const uint8_t* colour, const unsigned int* const rg[4],
                unsigned int& top, unsigned int& bottom, unsigned int& left, unsigned int& right,
                unsigned int bound)
{
    top = bottom = left = right = W::kStart;
    for (int t = 0; t < 8; ++t) {
        int candPlus255[4];
        for (int k = 0; k < 4; ++k)
            candPlus255[k] = clamp_table_plus_255[colour[2] + compressParamsFast[t][k] + 255];
        const unsigned int q0 = finalQuad<W>(block, 0, rg[0], t, candPlus255);
        const unsigned int q3 = finalQuad<W>(block, 3, rg[3], t, candPlus255);
        // Every half holds quad 0 or quad 3: when neither is below the bound, skip the table.
        if (!(q0 < bound || q3 < bound)) continue;
        const unsigned int q1 = finalQuad<W>(block, 1, rg[1], t, candPlus255);
        const unsigned int q2 = finalQuad<W>(block, 2, rg[2], t, candPlus255);
        if (q0 + q1 < top) top = q0 + q1;
        if (q2 + q3 < bottom) bottom = q2 + q3;
        if (q0 + q2 < left) left = q0 + q2;
        if (q1 + q3 < right) right = q1 + q3;
    }
}

/// @brief Table functions of one error measure, for writing the final block.
template <typename W>
unsigned int tableError(bool flipped, const uint8_t* img, int width, int x, int y,
                        const uint8_t* colour, int row, unsigned int* msb, unsigned int* lsb)
{
    if (W::kR == 1)
        return flipped ? compressBlockWithTable4x2(img, width, x, y, colour, row, msb, lsb)
                       : compressBlockWithTable2x4(img, width, x, y, colour, row, msb, lsb);
    return flipped ? compressBlockWithTable4x2percep1000(img, width, x, y, colour, row, msb, lsb)
                   : compressBlockWithTable2x4percep1000(img, width, x, y, colour, row, msb, lsb);
}

/// @brief Finds each half's lowest-error table for two widened colours and returns the block's
/// codewords and second word (index bits combined by orientation).
template <typename W>
void writeHalves(const uint8_t* img, int width, int startx, int starty, int flip,
                 const uint8_t colours[2][3], unsigned int& tables, unsigned int& word2)
{
    unsigned int bestTable[2] = {0, 0};
    unsigned int bestMsb[2] = {0, 0};
    unsigned int bestLsb[2] = {0, 0};
    for (int h = 0; h < 2; ++h) {
        const int hx = (h == 1 && !flip) ? startx + 2 : startx;
        const int hy = (h == 1 && flip) ? starty + 2 : starty;
        unsigned int best = W::kStart;
        for (int t = 0; t < 8; ++t) {
            unsigned int msb = 0;
            unsigned int lsb = 0;
            const unsigned int e = tableError<W>(flip != 0, img, width, hx, hy, colours[h], 2 * t, &msb, &lsb);
            if (e < best) {
                best = e;
                bestTable[h] = static_cast<unsigned int>(t);
                bestMsb[h] = msb;
                bestLsb[h] = lsb;
            }
        }
    }
    tables = (bestTable[0] << 5) | (bestTable[1] << 2);
    if (flip)
        word2 = ((bestMsb[0] | (bestMsb[1] << 2)) << 16) | (bestLsb[0] | (bestLsb[1] << 2));
    else
        word2 = bestLsb[0] | (bestLsb[1] << 8) | (bestMsb[0] << 16) | (bestMsb[1] << 24);
}

/// @brief Individual-mode exhaustive search (plain or perceptual by W).
template <typename W>
unsigned int individualExhaustive(const uint8_t* img, int width, int startx, int starty,
                                  unsigned int& compressed1, unsigned int& compressed2,
                                  unsigned int bound)
{
    uint8_t block[64];
    copyBlockQuads(img, width, startx, starty, block);

    unsigned int seed1 = 0, seed2 = 0;
    int enc1[3], enc2[3], seedFlip = 0;
    unsigned int best[4] = {W::kStart, W::kStart, W::kStart, W::kStart}; // top, bottom, left, right
    int colour[4][3];
    unsigned int seedErr;
    if (W::kR == 1)
        seedErr = compressBlockOnlyIndividualAverage(img, width, startx, starty, seed1, seed2, enc1,
                                                     enc2, seedFlip, best[0], best[1], best[2],
                                                     best[3], colour[0], colour[1], colour[2],
                                                     colour[3]);
    else
        seedErr = compressBlockOnlyIndividualAveragePerceptual1000(
            img, width, startx, starty, seed1, seed2, enc1, enc2, seedFlip, best[0], best[1],
            best[2], best[3], colour[0], colour[1], colour[2], colour[3]);
    if (seedErr < bound) bound = seedErr;

    unsigned int red[4][128];
    unsigned int rg[4][128];
    unsigned int* const redOut[4] = {red[0], red[1], red[2], red[3]};
    const unsigned int* const redIn[4] = {red[0], red[1], red[2], red[3]};
    unsigned int* const rgOut[4] = {rg[0], rg[1], rg[2], rg[3]};
    const unsigned int* const rgIn[4] = {rg[0], rg[1], rg[2], rg[3]};
    uint8_t cand[3];
    for (int r = 0; r < 16; ++r) {
        cand[0] = static_cast<uint8_t>(r * 17);
        if (!precomputeStage<W, 0>(block, cand, redIn, redOut, bound)) continue;
        for (int g = 0; g < 16; ++g) {
            cand[1] = static_cast<uint8_t>(g * 17);
            if (!precomputeStage<W, 1>(block, cand, redIn, rgOut, bound)) continue;
            bool improved = false;
            for (int b = 0; b < 16; ++b) {
                cand[2] = static_cast<uint8_t>(b * 17);
                unsigned int e[4];
                finalStage<W>(block, cand, rgIn, e[0], e[1], e[2], e[3], bound);
                for (int h = 0; h < 4; ++h)
                    if (e[h] < best[h]) {
                        best[h] = e[h];
                        colour[h][0] = r;
                        colour[h][1] = g;
                        colour[h][2] = b;
                        improved = true;
                    }
            }
            if (improved) {
                const unsigned int tb = best[0] + best[1];
                const unsigned int lr = best[2] + best[3];
                const unsigned int v = tb < lr ? tb : lr;
                if (v < bound) bound = v;
            }
        }
    }

    const int flip = (best[0] + best[1] < best[2] + best[3]) ? 1 : 0;
    const int h1 = flip ? 0 : 2;
    const int h2 = flip ? 1 : 3;
    uint8_t widened[2][3];
    for (int c = 0; c < 3; ++c) {
        widened[0][c] = static_cast<uint8_t>(colour[h1][c] * 17);
        widened[1][c] = static_cast<uint8_t>(colour[h2][c] * 17);
    }
    unsigned int tables = 0;
    writeHalves<W>(img, width, startx, starty, flip, widened, tables, compressed2);
    unsigned int w1 = tables | static_cast<unsigned int>(flip);
    for (int c = 0; c < 3; ++c)
        w1 |= (static_cast<unsigned int>(colour[h1][c]) << (28 - 8 * c)) |
              (static_cast<unsigned int>(colour[h2][c]) << (24 - 8 * c));
    compressed1 = w1;
    return best[h1] + best[h2];
}

/// @brief Sign-extends a 3-bit two's-complement delta.
inline int signExtend3(unsigned int v)
{
    return (v & 4u) ? static_cast<int>(v) - 8 : static_cast<int>(v);
}

/// @brief Differential-mode exhaustive search (plain or perceptual by W).
template <typename W>
unsigned int differentialExhaustive(const uint8_t* img, int width, int startx, int starty,
                                    unsigned int& compressed1, unsigned int& compressed2,
                                    unsigned int callerBound)
{
    constexpr bool kPlain = W::kR == 1;
    uint8_t block[64];
    copyBlockQuads(img, width, startx, starty, block);

    unsigned int seed1 = 0, seed2 = 0;
    int c1[3], c2[3], flip = 0;
    unsigned int bestErr;
    if (kPlain) {
        bestErr = compressBlockOnlyDiffFlipAverage(img, width, startx, starty, seed1, seed2, c1, c2, flip);
    } else {
        bestErr = compressBlockOnlyDiffFlipAveragePerceptual1000(img, width, startx, starty, seed1, seed2);
        c1[0] = static_cast<int>((seed1 >> 27) & 31u);
        c1[1] = static_cast<int>((seed1 >> 19) & 31u);
        c1[2] = static_cast<int>((seed1 >> 11) & 31u);
        c2[0] = c1[0] + signExtend3((seed1 >> 24) & 7u);
        c2[1] = c1[1] + signExtend3((seed1 >> 16) & 7u);
        c2[2] = c1[2] + signExtend3((seed1 >> 8) & 7u);
        flip = static_cast<int>(seed1 & 1u);
    }
    unsigned int bound = callerBound < bestErr ? callerBound : bestErr;

    unsigned int* arrays[4] = {nullptr, nullptr, nullptr, nullptr}; // top, bottom, left, right
    bool allocated = true;
    for (int i = 0; i < 4; ++i) {
        arrays[i] = static_cast<unsigned int*>(std::malloc(32768 * sizeof(unsigned int)));
        if (arrays[i] == nullptr) {
            std::fputs("Out of memory allocating \n", stderr);
            allocated = false;
        }
    }
    // Without the work arrays the seed block is written with its error.
    if (allocated) {
        unsigned int red[4][128];
        unsigned int rg[4][128];
        unsigned int* const redOut[4] = {red[0], red[1], red[2], red[3]};
        const unsigned int* const redIn[4] = {red[0], red[1], red[2], red[3]};
        unsigned int* const rgOut[4] = {rg[0], rg[1], rg[2], rg[3]};
        const unsigned int* const rgIn[4] = {rg[0], rg[1], rg[2], rg[3]};
        uint8_t cand[3];
        for (int r = 0; r < 32; ++r) {
            cand[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
            if (!precomputeStage<W, 0>(block, cand, redIn, redOut, bound)) {
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 1024; ++j) arrays[i][r * 1024 + j] = W::kStart;
                continue;
            }
            for (int g = 0; g < 32; ++g) {
                cand[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
                const int base = r * 1024 + g * 32;
                if (!precomputeStage<W, 1>(block, cand, redIn, rgOut, bound)) {
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 32; ++j) arrays[i][base + j] = W::kStart;
                    continue;
                }
                for (int b = 0; b < 32; ++b) {
                    cand[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
                    finalStage<W>(block, cand, rgIn, arrays[0][base + b], arrays[1][base + b],
                                  arrays[2][base + b], arrays[3][base + b], bound);
                }
            }
        }

        const unsigned int* top = arrays[0];
        const unsigned int* bottom = arrays[1];
        const unsigned int* left = arrays[2];
        const unsigned int* right = arrays[3];
        // The plain search accepts against the best error and prunes against the bound; the
        // perceptual one uses the bound for both.
        unsigned int prune = bound;
        for (int r1 = 0; r1 < 32; ++r1)
            for (int g1 = 0; g1 < 32; ++g1)
                for (int b1 = 0; b1 < 32; ++b1) {
                    const int i1 = r1 * 1024 + g1 * 32 + b1;
                    if (!(top[i1] < prune || left[i1] < prune)) continue;
                    const int r2lo = r1 - 4 < 0 ? 0 : r1 - 4, r2hi = r1 + 3 > 31 ? 31 : r1 + 3;
                    const int g2lo = g1 - 4 < 0 ? 0 : g1 - 4, g2hi = g1 + 3 > 31 ? 31 : g1 + 3;
                    const int b2lo = b1 - 4 < 0 ? 0 : b1 - 4, b2hi = b1 + 3 > 31 ? 31 : b1 + 3;
                    for (int r2 = r2lo; r2 <= r2hi; ++r2)
                        for (int g2 = g2lo; g2 <= g2hi; ++g2)
                            for (int b2 = b2lo; b2 <= b2hi; ++b2) {
                                const int i2 = r2 * 1024 + g2 * 32 + b2;
                                const unsigned int accept = kPlain ? bestErr : prune;
                                const unsigned int fl = top[i1] + bottom[i2];
                                bool took = false;
                                if (fl < accept) {
                                    bestErr = fl;
                                    flip = 1;
                                    took = true;
                                }
                                const unsigned int accept2 = kPlain ? bestErr : (took ? fl : prune);
                                const unsigned int un = left[i1] + right[i2];
                                if (un < accept2) {
                                    bestErr = un;
                                    flip = 0;
                                    took = true;
                                }
                                if (took) {
                                    c1[0] = r1; c1[1] = g1; c1[2] = b1;
                                    c2[0] = r2; c2[1] = g2; c2[2] = b2;
                                    if (!kPlain) prune = bestErr;
                                }
                            }
                    if (kPlain && bestErr < prune) prune = bestErr;
                }
    }
    for (int i = 0; i < 4; ++i) std::free(arrays[i]);

    uint8_t widened[2][3];
    for (int c = 0; c < 3; ++c) {
        widened[0][c] = static_cast<uint8_t>((c1[c] << 3) | (c1[c] >> 2));
        widened[1][c] = static_cast<uint8_t>((c2[c] << 3) | (c2[c] >> 2));
    }
    unsigned int tables = 0;
    writeHalves<W>(img, width, startx, starty, flip, widened, tables, compressed2);
    unsigned int w1 = tables | 2u | static_cast<unsigned int>(flip);
    for (int c = 0; c < 3; ++c)
        w1 |= (static_cast<unsigned int>(c1[c]) << (27 - 8 * c)) |
              ((static_cast<unsigned int>(c2[c] - c1[c]) & 7u) << (24 - 8 * c));
    compressed1 = w1;
    return bestErr;
}

} // namespace

unsigned int precompute_3bittable_all_subblocksR_with_test(
    const uint8_t* block, const uint8_t* avg_color, unsigned int* precalc_err_UL_R,
    unsigned int* precalc_err_UR_R, unsigned int* precalc_err_LL_R, unsigned int* precalc_err_LR_R,
    unsigned int best_err)
{
    unsigned int* const out[4] = {precalc_err_UL_R, precalc_err_UR_R, precalc_err_LL_R, precalc_err_LR_R};
    const unsigned int* const none[4] = {nullptr, nullptr, nullptr, nullptr};
    return precomputeStage<PlainWeights, 0>(block, avg_color, none, out, best_err);
}

unsigned int precompute_3bittable_all_subblocksR_with_test_perceptual1000(
    const uint8_t* block, const uint8_t* avg_color, unsigned int* precalc_err_UL_R,
    unsigned int* precalc_err_UR_R, unsigned int* precalc_err_LL_R, unsigned int* precalc_err_LR_R,
    unsigned int best_err)
{
    unsigned int* const out[4] = {precalc_err_UL_R, precalc_err_UR_R, precalc_err_LL_R, precalc_err_LR_R};
    const unsigned int* const none[4] = {nullptr, nullptr, nullptr, nullptr};
    return precomputeStage<PerceptualWeights, 0>(block, avg_color, none, out, best_err);
}

unsigned int precompute_3bittable_all_subblocksRG_withtest(
    const uint8_t* block, const uint8_t* avg_color, const unsigned int* precalc_err_UL_R,
    const unsigned int* precalc_err_UR_R, const unsigned int* precalc_err_LL_R,
    const unsigned int* precalc_err_LR_R, unsigned int* precalc_err_UL_RG,
    unsigned int* precalc_err_UR_RG, unsigned int* precalc_err_LL_RG,
    unsigned int* precalc_err_LR_RG, unsigned int best_err)
{
    const unsigned int* const in[4] = {precalc_err_UL_R, precalc_err_UR_R, precalc_err_LL_R, precalc_err_LR_R};
    unsigned int* const out[4] = {precalc_err_UL_RG, precalc_err_UR_RG, precalc_err_LL_RG, precalc_err_LR_RG};
    return precomputeStage<PlainWeights, 1>(block, avg_color, in, out, best_err);
}

unsigned int precompute_3bittable_all_subblocksRG_withtest_perceptual1000(
    const uint8_t* block, const uint8_t* avg_color, const unsigned int* precalc_err_UL_R,
    const unsigned int* precalc_err_UR_R, const unsigned int* precalc_err_LL_R,
    const unsigned int* precalc_err_LR_R, unsigned int* precalc_err_UL_RG,
    unsigned int* precalc_err_UR_RG, unsigned int* precalc_err_LL_RG,
    unsigned int* precalc_err_LR_RG, unsigned int best_err)
{
    const unsigned int* const in[4] = {precalc_err_UL_R, precalc_err_UR_R, precalc_err_LL_R, precalc_err_LR_R};
    unsigned int* const out[4] = {precalc_err_UL_RG, precalc_err_UR_RG, precalc_err_LL_RG, precalc_err_LR_RG};
    return precomputeStage<PerceptualWeights, 1>(block, avg_color, in, out, best_err);
}

void tryalltables_3bittable_all_subblocks_using_precalc(
    const uint8_t* block, const uint8_t* avg_color, const unsigned int* precalc_err_UL_RG,
    const unsigned int* precalc_err_UR_RG, const unsigned int* precalc_err_LL_RG,
    const unsigned int* precalc_err_LR_RG, unsigned int& err_upper, unsigned int& err_lower,
    unsigned int& err_left, unsigned int& err_right, unsigned int best_err)
{
    const unsigned int* const rg[4] = {precalc_err_UL_RG, precalc_err_UR_RG, precalc_err_LL_RG, precalc_err_LR_RG};
    finalStage<PlainWeights>(block, avg_color, rg, err_upper, err_lower, err_left, err_right, best_err);
}

void tryalltables_3bittable_all_subblocks_using_precalc_perceptual1000(
    const uint8_t* block, const uint8_t* avg_color, const unsigned int* precalc_err_UL_RG,
    const unsigned int* precalc_err_UR_RG, const unsigned int* precalc_err_LL_RG,
    const unsigned int* precalc_err_LR_RG, unsigned int& err_upper, unsigned int& err_lower,
    unsigned int& err_left, unsigned int& err_right, unsigned int best_err)
{
    const unsigned int* const rg[4] = {precalc_err_UL_RG, precalc_err_UR_RG, precalc_err_LL_RG, precalc_err_LR_RG};
    finalStage<PerceptualWeights>(block, avg_color, rg, err_upper, err_lower, err_left, err_right, best_err);
}

unsigned int compressBlockIndividualExhaustive(const uint8_t* img, int width, int startx,
                                               int starty, unsigned int& compressed1,
                                               unsigned int& compressed2, unsigned int best_error_so_far)
{
    return individualExhaustive<PlainWeights>(img, width, startx, starty, compressed1, compressed2,
                                              best_error_so_far);
}

unsigned int compressBlockIndividualExhaustivePerceptual(const uint8_t* img, int width,
                                                         int startx, int starty,
                                                         unsigned int& compressed1,
                                                         unsigned int& compressed2,
                                                         unsigned int best_error_so_far)
{
    return individualExhaustive<PerceptualWeights>(img, width, startx, starty, compressed1,
                                                   compressed2, best_error_so_far);
}

unsigned int compressBlockDifferentialExhaustive(const uint8_t* img, int width, int startx,
                                                 int starty, unsigned int& compressed1,
                                                 unsigned int& compressed2,
                                                 unsigned int best_error_so_far)
{
    return differentialExhaustive<PlainWeights>(img, width, startx, starty, compressed1,
                                                compressed2, best_error_so_far);
}

unsigned int compressBlockDifferentialExhaustivePerceptual(const uint8_t* img, int width,
                                                           int startx, int starty,
                                                           unsigned int& compressed1,
                                                           unsigned int& compressed2,
                                                           unsigned int best_error_so_far)
{
    return differentialExhaustive<PerceptualWeights>(img, width, startx, starty, compressed1,
                                                     compressed2, best_error_so_far);
}

void compressBlockETC1Exhaustive(const uint8_t* img, uint8_t* imgdec, int width, int startx,
                                 int starty, unsigned int& compressed1, unsigned int& compressed2)
{
    unsigned int f1 = 0, f2 = 0;
    const double fastErr = compressBlockDiffFlipFast(img, imgdec, width, startx, starty, f1, f2);
    const unsigned int F = static_cast<unsigned int>(static_cast<int64_t>(fastErr));
    unsigned int bound = F < 3121200u ? F : 3121200u;
    unsigned int i1 = 0, i2 = 0;
    const unsigned int I = compressBlockIndividualExhaustive(img, width, startx, starty, i1, i2, bound);
    if (I < bound) bound = I;
    unsigned int d1 = 0, d2 = 0;
    const unsigned int D = compressBlockDifferentialExhaustive(img, width, startx, starty, d1, d2, bound);
    unsigned int best = D;
    compressed1 = d1;
    compressed2 = d2;
    if (I < D) {
        best = I;
        compressed1 = i1;
        compressed2 = i2;
    }
    if (F < best) {
        compressed1 = f1;
        compressed2 = f2;
    }
}

void compressBlockETC1ExhaustivePerceptual(const uint8_t* img, uint8_t* imgdec, int width,
                                           int startx, int starty, unsigned int& compressed1,
                                           unsigned int& compressed2)
{
    unsigned int f1 = 0, f2 = 0;
    compressBlockDiffFlipFastPerceptual(img, imgdec, width, startx, starty, f1, f2);
    decompressBlockDiffFlip(f1, f2, imgdec, 4, 0, 0);
    const double fastErr = 1000.0 * calcBlockPerceptualErrorRGB(img, imgdec, width, startx, starty);
    const unsigned int F = static_cast<unsigned int>(static_cast<int64_t>(fastErr));
    unsigned int bound = F < 1040400000u ? F : 1040400000u;
    unsigned int d1 = 0, d2 = 0;
    const unsigned int D =
        compressBlockDifferentialExhaustivePerceptual(img, width, startx, starty, d1, d2, bound);
    if (D < bound) bound = D;
    unsigned int i1 = 0, i2 = 0;
    const unsigned int I =
        compressBlockIndividualExhaustivePerceptual(img, width, startx, starty, i1, i2, bound);
    unsigned int best = F;
    compressed1 = f1;
    compressed2 = f2;
    if (D < F) {
        best = D;
        compressed1 = d1;
        compressed2 = d2;
    }
    if (I < best) {
        compressed1 = i1;
        compressed2 = i2;
    }
}

} // namespace qeltexture
