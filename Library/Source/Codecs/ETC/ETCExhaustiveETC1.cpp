// Exhaustive ETC1 encoding: the staged per-table error evaluation of one candidate colour over
// the four possible halves of a block, the individual-mode and differential-mode searches built
// on it, and the exhaustive mode selections. The prune tests, the table skip rule of the final
// stage and the cadence of the bound updates decide which of equal-error blocks is written, so
// they stay exactly as they are.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchLanes.h"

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

// The searches run the three stages on private tables of the same terms, laid out so that the
// four pixels of a quad are four lanes: entry t * 64 + q * 16 + k * 4 + j of a stage table holds
// table t, quad q, modifier column k and pixel j of the quad. The terms of every level of a
// channel are computed once per block, so the red-green stage is one sum of two term tables. The
// red-green stage's quad sums (each pixel's least entry, summed) bound the final stage's quad sums
// from below, since the blue terms are never negative; the final stage skips a table, or one of
// its quads, when those bounds show that nothing it could give would change an output that
// matters (see finalStageBounded).

/// Entries of one private stage table or term table: 8 tables x 4 quads x 4 columns x 4 pixels.
constexpr int kStageEntries = 512;

/// Quad sums of the eight tables of a stage, quad-major: entry [q][t] for quad q and table t.
typedef uint32_t QuadSums[4][8];

/// @brief Fills the term table of one channel and one widened level: entry t * 64 + q * 16 +
/// k * 4 + j = weight x (clamp(widened + modifier k of table t) - channel value of pixel j of
/// quad q)^2.
void fillTerms(const uint8_t block[64], int channel, unsigned int weight, int widened, uint32_t* out)
{
    for (int t = 0; t < 8; ++t)
        for (int k = 0; k < 4; ++k) {
            const int cand = clamp(widened + compressParamsFast[t][k]);
            for (int q = 0; q < 4; ++q)
                for (int j = 0; j < 4; ++j) {
                    const int d = cand - block[(q * 4 + j) * 4 + channel];
                    out[t * 64 + q * 16 + k * 4 + j] = weight * static_cast<unsigned int>(d * d);
                }
        }
}

/// @brief Widens a level of 4 bits (levels 16: x 17) or 5 bits (levels 32).
inline int widenLevel(int level, int levels)
{
    return levels == 16 ? level * 17 : ((level << 3) | (level >> 2));
}

/// @brief Quad sum of a stage table: each pixel's least entry over the four columns, summed.
inline uint32_t quadLeast(const uint32_t* quad)
{
    return lanes::sumLanes(lanes::min(lanes::min(lanes::load(quad), lanes::load(quad + 4)),
                                      lanes::min(lanes::load(quad + 8), lanes::load(quad + 12))));
}

/// @brief Quad sum of a red-green stage table plus one blue term table.
inline uint32_t quadLeast(const uint32_t* rg, const uint32_t* blue)
{
    const lanes::V4 c0 = lanes::add(lanes::load(rg), lanes::load(blue));
    const lanes::V4 c1 = lanes::add(lanes::load(rg + 4), lanes::load(blue + 4));
    const lanes::V4 c2 = lanes::add(lanes::load(rg + 8), lanes::load(blue + 8));
    const lanes::V4 c3 = lanes::add(lanes::load(rg + 12), lanes::load(blue + 12));
    return lanes::sumLanes(lanes::min(lanes::min(c0, c1), lanes::min(c2, c3)));
}

/// @brief Fills the term tables of one channel for every level 0..levels-1, one after another,
/// and when quads is not null the quad sums of each level's table.
void fillAllTerms(const uint8_t block[64], int channel, unsigned int weight, int levels, uint32_t* out,
                  QuadSums* quads)
{
    for (int level = 0; level < levels; ++level) {
        uint32_t* terms = out + level * kStageEntries;
        fillTerms(block, channel, weight, widenLevel(level, levels), terms);
        if (quads != nullptr)
            for (int t = 0; t < 8; ++t)
                for (int q = 0; q < 4; ++q) quads[level][q][t] = quadLeast(terms + t * 64 + q * 16);
    }
}

/// @brief Bit t set when, for table t, some half sum of the quad sums q (top q0 + q1, bottom
/// q2 + q3, left q0 + q2, right q1 + q3) is below that half's limit; all sums below 2^31.
inline unsigned int halvesBelow(const lanes::V4 q[4][2], const unsigned int limit[4])
{
    unsigned int bits = 0;
    const int pairs[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
    for (int h = 0; h < 4; ++h) {
        const int a = pairs[h][0], b = pairs[h][1];
        bits |= lanes::belowBits(lanes::add(q[a][0], q[b][0]), lanes::add(q[a][1], q[b][1]),
                                 lanes::boundLanes(limit[h]));
    }
    return bits;
}

/// @brief Bit t set when quad 0's or quad 3's sum of table t is below the bound.
inline unsigned int skipRulePasses(const lanes::V4 q[4][2], unsigned int bound)
{
    const lanes::V4 limit = lanes::boundLanes(bound);
    return lanes::belowBits(q[0][0], q[0][1], limit) | lanes::belowBits(q[3][0], q[3][1], limit);
}

/// @brief Loads quad sums into lanes, tables 0-3 and 4-7.
inline void loadQuads(const QuadSums& sums, lanes::V4 q[4][2])
{
    for (int i = 0; i < 4; ++i) {
        q[i][0] = lanes::load(sums[i]);
        q[i][1] = lanes::load(sums[i] + 4);
    }
}

/// @brief The red or red-green stage test on a private stage table: writes its quad sums and
/// returns 1 when some half sum of some table is below the bound (unsigned), else 0.
inline unsigned int stageTest(const uint32_t* stage, QuadSums& sums, unsigned int bound)
{
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 4; ++i) sums[i][t] = quadLeast(stage + t * 64 + i * 16);
    lanes::V4 q[4][2];
    loadQuads(sums, q);
    const unsigned int limit[4] = {bound, bound, bound, bound};
    return halvesBelow(q, limit) != 0 ? 1u : 0u;
}

/// @brief Sums two stage tables entry by entry (red terms plus green terms).
inline void addStage(const uint32_t* a, const uint32_t* b, uint32_t* out)
{
    for (int i = 0; i < kStageEntries; i += 4)
        lanes::store(out + i, lanes::add(lanes::load(a + i), lanes::load(b + i)));
}

/// @brief The tables that the final stage may use for any blue value under one red-green stage
/// (bit t for table t): the skip rule needs quad 0 or quad 3 below the bound, and some half's
/// bound must be below that half's limit. Outputs start at the largest error, which is not below
/// any limit, so a table left out here is left out by finalStageBounded too.
inline unsigned int liveTables(const QuadSums& rgQuads, unsigned int bound, const unsigned int limit[4])
{
    lanes::V4 q[4][2];
    loadQuads(rgQuads, q);
    return skipRulePasses(q, bound) & halvesBelow(q, limit);
}

/// @brief The final stage on private tables, for one blue term table: the least top, bottom,
/// left and right errors over the tables, with the table skip rule of the final stage (a table
/// counts only when quad 0's or quad 3's sum is below the bound). Each output is exact when it
/// is below its limit (the value a caller compares it with); an output not below its limit is
/// some value not below it. The red-green quad sums bound the quad sums from below, so a table
/// whose bounds keep every half at or above the smaller of its output so far and its limit, or
/// keep quads 0 and 3 at or above the bound, is not evaluated, and neither is a quad whose bound
/// keeps both halves that hold it there.
template <typename W>
void finalStageBounded(const uint32_t* rg, const QuadSums& rgQuads, unsigned int live,
                       const uint32_t* blue, const QuadSums& blueQuads, unsigned int bound,
                       const unsigned int limit[4], unsigned int out[4])
{
    out[0] = out[1] = out[2] = out[3] = W::kStart;
    for (unsigned int tables = live; tables != 0; tables &= tables - 1) {
        const int t = __builtin_ctz(tables);
        // Each pixel's least sum is at least its least red-green entry plus its least blue term.
        const unsigned int lb[4] = {rgQuads[0][t] + blueQuads[0][t], rgQuads[1][t] + blueQuads[1][t],
                                    rgQuads[2][t] + blueQuads[2][t], rgQuads[3][t] + blueQuads[3][t]};
        if (!(lb[0] < bound || lb[3] < bound)) continue;
        const unsigned int top = out[0] < limit[0] ? out[0] : limit[0];
        const unsigned int bottom = out[1] < limit[1] ? out[1] : limit[1];
        const unsigned int left = out[2] < limit[2] ? out[2] : limit[2];
        const unsigned int right = out[3] < limit[3] ? out[3] : limit[3];
        if (!(lb[0] + lb[1] < top || lb[2] + lb[3] < bottom || lb[0] + lb[2] < left || lb[1] + lb[3] < right))
            continue;
        const uint32_t* r = rg + t * 64;
        const uint32_t* b = blue + t * 64;
        const unsigned int q0 = quadLeast(r, b);
        const unsigned int q3 = quadLeast(r + 48, b + 48);
        if (!(q0 < bound || q3 < bound)) continue;
        if (q0 + lb[1] < top || lb[1] + q3 < right) {
            const unsigned int q1 = quadLeast(r + 16, b + 16);
            if (q0 + q1 < out[0]) out[0] = q0 + q1;
            if (q1 + q3 < out[3]) out[3] = q1 + q3;
        }
        if (lb[2] + q3 < bottom || q0 + lb[2] < left) {
            const unsigned int q2 = quadLeast(r + 32, b + 32);
            if (q2 + q3 < out[1]) out[1] = q2 + q3;
            if (q0 + q2 < out[2]) out[2] = q0 + q2;
        }
    }
}

/// @brief Least of each run of eight entries: out[i] = least of in[i .. i + 7] for i below
/// count (a multiple of 4, at most 40); reads in[0 .. count + 8]. four[] is read up to entry
/// count + 3 and reads two[] up to count + 5, so two[] is filled up to count + 7: every
/// intermediate entry read is one written before.
inline void leastOfEight(const uint32_t* in, uint32_t* out, int count)
{
    uint32_t two[48], four[48];
    for (int i = 0; i < count + 8; i += 4)
        lanes::store(two + i, lanes::min(lanes::load(in + i), lanes::load(in + i + 1)));
    for (int i = 0; i < count + 4; i += 4)
        lanes::store(four + i, lanes::min(lanes::load(two + i), lanes::load(two + i + 2)));
    for (int i = 0; i < count; i += 4)
        lanes::store(out + i, lanes::min(lanes::load(four + i), lanes::load(four + i + 4)));
}

/// @brief Window least entries of a half-error array (index R * 1024 + G * 32 + B): least1[i]
/// is the least entry over the blue levels that pair with B in the differential mode (B - 4 to
/// B + 3, inside 0..31), same R and G; least2[i] the least over those blue levels and the green
/// levels G - 4 to G + 3 alike, same R.
void fillWindowLeast(const unsigned int* half, uint32_t* least1, uint32_t* least2)
{
    constexpr uint32_t kNone = 0x7FFFFFFFu; // above every entry, outside the range
    uint32_t padded[48];
    for (int i = 0; i < 48; ++i) padded[i] = kNone;
    for (int row = 0; row < 32768; row += 32) {
        for (int b = 0; b < 32; ++b) padded[4 + b] = half[row + b];
        leastOfEight(padded, least1 + row, 32);
    }
    // The same along green, four blue levels at a time: columns of 32 green levels, padded by
    // four on either side.
    lanes::V4 column[40], two[40], four[40];
    for (int i = 0; i < 4; ++i) column[i] = column[36 + i] = lanes::splat(kNone);
    for (int r = 0; r < 32; ++r)
        for (int b = 0; b < 32; b += 4) {
            for (int g = 0; g < 32; ++g) column[4 + g] = lanes::load(least1 + r * 1024 + g * 32 + b);
            for (int i = 0; i < 39; ++i) two[i] = lanes::min(column[i], column[i + 1]);
            for (int i = 0; i < 37; ++i) four[i] = lanes::min(two[i], two[i + 2]);
            for (int g = 0; g < 32; ++g)
                lanes::store(least2 + r * 1024 + g * 32 + b, lanes::min(four[g], four[g + 4]));
        }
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

    // Term tables of all sixteen levels of green and blue, filled when first needed.
    uint32_t red[kStageEntries], rg[kStageEntries];
    uint32_t green[16 * kStageEntries], blue[16 * kStageEntries];
    QuadSums blueQuads[16];
    bool greenFilled = false, blueFilled = false;
    QuadSums redQuads, rgQuads;
    for (int r = 0; r < 16; ++r) {
        fillTerms(block, 0, W::kR, r * 17, red);
        if (!stageTest(red, redQuads, bound)) continue;
        if (!greenFilled) {
            fillAllTerms(block, 1, W::kG, 16, green, nullptr);
            greenFilled = true;
        }
        for (int g = 0; g < 16; ++g) {
            addStage(red, green + g * kStageEntries, rg);
            if (!stageTest(rg, rgQuads, bound)) continue;
            if (!blueFilled) {
                fillAllTerms(block, 2, W::kB, 16, blue, blueQuads);
                blueFilled = true;
            }
            bool improved = false;
            const unsigned int live = liveTables(rgQuads, bound, best);
            for (int b = 0; b < 16 && live != 0; ++b) {
                unsigned int e[4];
                finalStageBounded<W>(rg, rgQuads, live, blue + b * kStageEntries, blueQuads[b], bound, best, e);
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
    // Term tables of all 32 levels of green and blue, and the window least entries of the bottom
    // and right arrays, each filled when first needed.
    uint32_t* terms =
        static_cast<uint32_t*>(std::malloc((2 * 32 * kStageEntries + 4 * 32768) * sizeof(uint32_t)));
    if (terms == nullptr) {
        std::fputs("Out of memory allocating \n", stderr);
        allocated = false;
    }
    // Without the work arrays the seed block is written with its error.
    if (allocated) {
        uint32_t* green = terms;
        uint32_t* blue = terms + 32 * kStageEntries;
        bool greenFilled = false, blueFilled = false;
        QuadSums blueQuads[32];
        uint32_t red[kStageEntries], rg[kStageEntries];
        QuadSums redQuads, rgQuads;
        // Entries at or above these limits are never taken in the pairing below: the plain search
        // accepts only totals below the seed error, the perceptual one only totals below E.
        const unsigned int limitValue = kPlain ? bestErr : bound;
        const unsigned int limit[4] = {limitValue, limitValue, limitValue, limitValue};
        for (int r = 0; r < 32; ++r) {
            fillTerms(block, 0, W::kR, widenLevel(r, 32), red);
            if (!stageTest(red, redQuads, bound)) {
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 1024; ++j) arrays[i][r * 1024 + j] = W::kStart;
                continue;
            }
            if (!greenFilled) {
                fillAllTerms(block, 1, W::kG, 32, green, nullptr);
                greenFilled = true;
            }
            for (int g = 0; g < 32; ++g) {
                const int base = r * 1024 + g * 32;
                addStage(red, green + g * kStageEntries, rg);
                if (!stageTest(rg, rgQuads, bound)) {
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 32; ++j) arrays[i][base + j] = W::kStart;
                    continue;
                }
                if (!blueFilled) {
                    fillAllTerms(block, 2, W::kB, 32, blue, blueQuads);
                    blueFilled = true;
                }
                const unsigned int live = liveTables(rgQuads, bound, limit);
                for (int b = 0; b < 32; ++b) {
                    unsigned int e[4] = {W::kStart, W::kStart, W::kStart, W::kStart};
                    if (live != 0)
                        finalStageBounded<W>(rg, rgQuads, live, blue + b * kStageEntries, blueQuads[b], bound,
                                             limit, e);
                    for (int i = 0; i < 4; ++i) arrays[i][base + b] = e[i];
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
        uint32_t* leastBottom = terms + 2 * 32 * kStageEntries;
        uint32_t* leastRight = leastBottom + 32768;
        uint32_t* leastBottom2 = leastRight + 32768;
        uint32_t* leastRight2 = leastBottom2 + 32768;
        bool windowsFilled = false;
        for (int r1 = 0; r1 < 32; ++r1)
            for (int g1 = 0; g1 < 32; ++g1)
                for (int b1 = 0; b1 < 32; ++b1) {
                    const int i1 = r1 * 1024 + g1 * 32 + b1;
                    if (!(top[i1] < prune || left[i1] < prune)) continue;
                    const int r2lo = r1 - 4 < 0 ? 0 : r1 - 4, r2hi = r1 + 3 > 31 ? 31 : r1 + 3;
                    const int g2lo = g1 - 4 < 0 ? 0 : g1 - 4, g2hi = g1 + 3 > 31 ? 31 : g1 + 3;
                    const int b2lo = b1 - 4 < 0 ? 0 : b1 - 4, b2hi = b1 + 3 > 31 ? 31 : b1 + 3;
                    if (!windowsFilled) {
                        fillWindowLeast(bottom, leastBottom, leastBottom2);
                        fillWindowLeast(right, leastRight, leastRight2);
                        windowsFilled = true;
                    }
                    for (int r2 = r2lo; r2 <= r2hi; ++r2) {
                        const unsigned int threshold = kPlain ? bestErr : prune;
                        const int plane = r2 * 1024 + g1 * 32 + b1;
                        if (!(top[i1] + leastBottom2[plane] < threshold || left[i1] + leastRight2[plane] < threshold))
                            continue;
                        for (int g2 = g2lo; g2 <= g2hi; ++g2) {
                            // Totals of this row of second colours can only be taken below the
                            // current threshold, which never rises: skip rows whose least
                            // entries cannot reach below it.
                            const unsigned int threshold = kPlain ? bestErr : prune;
                            const int row = r2 * 1024 + g2 * 32 + b1;
                            if (!(top[i1] + leastBottom[row] < threshold || left[i1] + leastRight[row] < threshold))
                                continue;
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
                        }
                    }
                    if (kPlain && bestErr < prune) prune = bestErr;
                }
    }
    for (int i = 0; i < 4; ++i) std::free(arrays[i]);
    std::free(terms);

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
