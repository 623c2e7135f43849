// Initial representatives: the starting colour pairs of a block's candidate slots, from the
// window pixels projected onto a colour axis, from a small palette of the window, or from the
// local pairs of every pixel's neighbourhood.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

/// Window pixels a 4 bpp palette is built from: rows 1 and 7 columns 3-5, rows 2 and 6 columns
/// 2-6, rows 3 to 5 columns 1-7.
const uint8_t PalettePixels4bpp[81] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 1, 1, 1, 0, 0, 0,  //
    0, 0, 1, 1, 1, 1, 1, 0, 0,  //
    0, 1, 1, 1, 1, 1, 1, 1, 0,  //
    0, 1, 1, 1, 1, 1, 1, 1, 0,  //
    0, 1, 1, 1, 1, 1, 1, 1, 0,  //
    0, 0, 1, 1, 1, 1, 1, 0, 0,  //
    0, 0, 0, 1, 1, 1, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0,  //
};

namespace {

/// Largest number of pixels a projection handles (the 17 x 17 window of an 8 x 8 block).
constexpr uint32_t kMaxProjected = 17 * 17;

/// One projected pixel with the prefix sums of the entries before it.
struct ProjectedEntry {
    float projection;
    float weight;
    uint32_t index;
    // Prefix sums leave out the entry itself, so the sums of a run are the difference of two
    // entries. This needs one extra entry after the last pixel to hold the totals.
    double sumW;
    double sumWP;
    double sumWP2;
};

/// @brief Orders projected entries by projection: -1, 0 or 1.
int OrderPixelInfo(const ProjectedEntry& a, const ProjectedEntry& b) {
    if (a.projection < b.projection) return -1;
    if (a.projection > b.projection) return 1;
    return 0;
}

/// A palette accumulator: total weight and channel sums.
struct PaletteAccumulator {
    uint32_t weight;
    float sum[4];
    uint32_t colour;
};

/// @brief Orders palette accumulators by total weight (the difference of the totals).
int OrderPaletteEntries(const PaletteAccumulator& a, const PaletteAccumulator& b) {
    // The totals are unsigned, so a plain 32-bit difference such as 3 - 5 would wrap to a huge
    // value. Widening to 64 bits first keeps the sign.
    return int(int64_t(a.weight) - int64_t(b.weight) > 0) - int(int64_t(a.weight) - int64_t(b.weight) < 0);
}

/// @brief Pixel is left out by the transparent filter (4 bpp only).
bool IsFilteredTransparent(const EncoderSettings* s, const uint8_t* p) {
    if (s->Bpp != 4) return false;
    // With Version2 a pixel must be zero in all four channels to be left out. Without it alpha 0
    // is enough, so (255, 0, 0, 0) is dropped in one mode and kept in the other.
    if (s->Version2) return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
    return p[3] == 0;
}

/// @brief Projection of an RGBA8 pixel on an axis, summed R, G, B, A from 0.
float Project(const float* axis, const uint8_t* p) {
    float s = 0.0f;
    for (int ch = 0; ch < 4; ++ch) s += axis[ch] * float(p[ch]);
    return s;
}

/// Sums of one run of sorted entries.
struct RunSums {
    double w;
    double wp;
    double wp2;
};

/// @brief Sums over the entries [s, e) from the prefix sums.
RunSums SumsOf(const ProjectedEntry* e, uint32_t s, uint32_t end) {
    // Both indices must have their prefix sums filled in; end may equal the entry count, which
    // reads the totals slot. An empty run gives three zeros.
    return {e[end].sumW - e[s].sumW, e[end].sumWP - e[s].sumWP, e[end].sumWP2 - e[s].sumWP2};
}

/// @brief Rounds a channel to the nearest integer in 0..255.
uint32_t RoundChannel(float v) {
    const float r = std::floor(v + 0.5f);
    // Written as a negated comparison so that NaN also returns 0 here and does not reach the
    // integer cast.
    if (!(r > 0.0f)) return 0;
    if (r >= 255.0f) return 255;
    return uint32_t(r);
}

/// @brief Widens a code of n bits (5, 4 or 3) to 8 bits as the decoder does.
int WidenCode(int code, int bits) {
    int c5 = code;
    // The top bits are repeated in the freed low bits, first up to 5 bits and then to 8. The 4-bit
    // code 9 becomes 19 and then 156; the 3-bit code 5 becomes 22 and then 181.
    if (bits == 4) c5 = (code << 1) | (code >> 3);
    else if (bits == 3) c5 = (code << 2) | (code >> 1);
    return (c5 << 3) | (c5 >> 2);
}

/// @brief Palette channel quantiser: the nearer widened code, the upper one on ties.
int QuantisePaletteChannel(int v, int bits) {
    const int top = (1 << bits) - 1;
    int e = int(float(top * v) * (1.0f / 255.0f));
    // Keeps e + 1 a valid code. For v = 255 with 5 bits, e is held at 30, the candidates are 247
    // and 255, and the upper one wins.
    if (e >= top) e = top - 1;
    const int lo = WidenCode(e, bits);
    const int hi = WidenCode(e + 1, bits);
    return (std::abs(v - lo) < std::abs(hi - v)) ? lo : hi;
}

/// @brief Quantises a palette colour to what a block can store.
uint32_t QuantisePaletteColour(uint32_t c) {
    int alpha = int(PackedA(c));
    int bits = 4;
    if (alpha >= 250) {
        bits = 5;
    } else if (alpha != 0) {
        const int m = int(std::floor(15.0f * (float(alpha) * (1.0f / 255.0f))));
        // Storable alphas here are multiples of 34, or 255. Alpha 100 gives m = 5 and l = 68, so
        // 68, 102 and 255 compete and 102 wins. When l is 238 the middle candidate is 272, which
        // cannot win because 255 is nearer to every alpha that reaches this branch.
        const int l = (m & ~1) * 17;
        const int cands[3] = {l, l + 34, 255};
        int best = cands[0];
        int bestD = std::abs(alpha - cands[0]);
        for (int i = 1; i < 3; ++i) {
            const int d = std::abs(alpha - cands[i]);
            // The comparison accepts equality, so a tie goes to the later, larger candidate: alpha
            // 17 lies midway between 0 and 34 and becomes 34.
            if (d <= bestD) {
                bestD = d;
                best = cands[i];
            }
        }
        alpha = best;
        // Alpha that rounds up to 255 makes the colour opaque, so its channels get the 5-bit codes
        // instead of the 4-bit ones.
        if (alpha == 255) bits = 5;
    }
    return PackRGBA(uint32_t(QuantisePaletteChannel(int(PackedR(c)), bits)),
                    uint32_t(QuantisePaletteChannel(int(PackedG(c)), bits)),
                    uint32_t(QuantisePaletteChannel(int(PackedB(c)), bits)), uint32_t(alpha));
}

/// @brief Kernel colour error of a pixel against a colour (alpha weighted 30 at 0 and 255).
uint32_t PaletteError(const uint8_t* p, uint32_t c) {
    // The pixel's alpha picks the factor, not the palette colour's. It is applied before squaring,
    // so an opaque pixel against alpha 254 already costs 900. The largest possible sum is below 59
    // million and fits an int.
    const int a = (p[3] == 0 || p[3] == 255) ? 30 : 1;
    const int dr = int(p[0]) - int(PackedR(c));
    const int dg = int(p[1]) - int(PackedG(c));
    const int db = int(p[2]) - int(PackedB(c));
    const int da = a * (int(p[3]) - int(PackedA(c)));
    return uint32_t(dr * dr + dg * dg + db * db + da * da);
}

/// @brief One-dimensional optimiser of a (low, high) pair over sorted projections under the
/// levels 0, 3/8, 5/8 and 1; the weighted squared error of the best pair.
float ImprovePartition(const ProjectedEntry* e, uint32_t count, float* low, float* high, float recipTotal, float c,
                       float d, float range) {
    // c and d must be the lowest and highest projection, range their difference and recipTotal one
    // over the total weight. With a single entry or no spread there is nothing to fit, and low and
    // high stay as passed.
    if (count < 2 || c == d) return 0.0f;
    float w = *low;
    float v = *high;
    float bestLow = w;
    float bestHigh = v;
    float bestErr = FLT_MAX;
    int misses = 0;
    static const double kFractions[4] = {0.0, 0.375, 0.625, 1.0};
    // Each round assigns the entries to the nearest of the four levels, measures the error of the
    // current pair, then refits the pair to that assignment by weighted least squares.
    for (int it = 0; it < 20; ++it) {
        float levels[4] = {w, 0.625f * w + 0.375f * v, 0.375f * w + 0.625f * v, v};
        if (!(levels[2] < v)) levels[2] = w;
        float t2 = 0.5f * (levels[2] + levels[3]);
        float t1 = 0.5f * (levels[1] + levels[2]);
        float t0 = 0.5f * (levels[0] + levels[1]);
        // Clamps the thresholds into c..d and keeps t0 <= t1 <= t2. The sweep below only moves
        // forward, so thresholds out of order would give wrong runs.
        if (t2 > d) t2 = d;
        if (t1 > t2) t1 = t2;
        if (t0 > t1) t0 = t1;
        if (t0 < c) t0 = c;
        if (t1 < c) t1 = c;
        if (t2 < c) t2 = c;
        uint32_t bounds[5];
        bounds[0] = 0;
        uint32_t k = 0;
        const float thresholds[3] = {t0, t1, t2};
        // One sweep over the sorted entries finds all run borders, since k carries over between
        // thresholds. An entry exactly on a threshold falls into the upper run.
        for (int r = 0; r < 3; ++r) {
            while (k < count && e[k].projection < thresholds[r]) ++k;
            bounds[r + 1] = k;
        }
        bounds[4] = count;
        double err = 0.0;
        double swf = 0.0, swf2 = 0.0, swp = 0.0, swfp = 0.0;
        for (int r = 0; r < 4; ++r) {
            const RunSums s = SumsOf(e, bounds[r], bounds[r + 1]);
            const double lv = levels[r];
            // Expands the sum of w * (p - lv)^2 into prefix sums, so a run costs the same whatever
            // its length. Rounding can push the result slightly below zero, hence the clamp.
            double part = s.wp2 - 2.0 * lv * s.wp + lv * lv * s.w;
            if (part < 0.0) part = 0.0;
            err += part;
            swf += s.w * kFractions[r];
            swf2 += s.w * kFractions[r] * kFractions[r];
            swp += s.wp;
            swfp += kFractions[r] * s.wp;
        }
        const float errF = float(err);
        const double rt = recipTotal;
        // Regression of projection on level fraction: m and pbar are weighted means, and
        // covariance over variance is the distance from the low to the high end.
        const double m = swf * rt;
        const double pbar = swp * rt;
        const double cov = swfp * rt - m * pbar;
        const double var = swf2 * rt - m * m;
        double slope;
        // Caps the slope at the full spread of the data. It also catches zero variance, when all
        // weight sits on one level, and so avoids dividing by zero.
        if (std::fabs(cov) >= std::fabs(var * double(range))) slope = range;
        else slope = cov / var;
        // The fitted line at fraction 0 and at fraction 1. A negative slope would reverse the
        // ends, so they are put back in order before clamping to c..d.
        const double nl = pbar - m * slope;
        const double nh = nl + slope;
        float wn = float(std::min(nl, nh));
        float vn = float(std::max(nl, nh));
        wn = std::min(std::max(wn, c), d);
        vn = std::min(std::max(vn, c), d);
        if (wn == w && vn == v) break;
        // The error was measured with w and v, not with the refitted wn and vn, so w and v are
        // what is saved with it.
        if (errF < bestErr) {
            bestErr = errF;
            bestLow = w;
            bestHigh = v;
            misses = 0;
        } else {
            // A worse round does not stop the search at once; it goes on from the new pair. The
            // fifth round in a row without improvement ends it.
            if (misses > 3) break;
            ++misses;
        }
        w = wn;
        v = vn;
    }
    *low = bestLow;
    *high = bestHigh;
    return bestErr;
}

} // namespace

/// @brief Chooses the two colours that best explain the weighted pixels projected onto the axis;
/// 1, or 0 (both colours 0) when there are more pixels than a window holds.
int PickRepsByProjectingPixelsOntoAxis(const EncoderSettings* settings, int transparentFilter, int tryLevels,
                                       int quantise, const uint8_t* pixels, const float* weights, uint32_t count,
                                       const float* axis, int specialIndex, int* modulationOut, uint32_t* colourA,
                                       uint32_t* colourB) {
    // The count is checked before anything is written because the entry array has a fixed size,
    // with one slot more than the largest window for the totals.
    if (count > kMaxProjected) {
        *colourA = 0;
        *colourB = 0;
        if (modulationOut) *modulationOut = 0;
        return 0;
    }
    ProjectedEntry entries[kMaxProjected + 1];
    uint32_t n = 0;
    float total = 0.0f;
    float specialProjection = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        // Zero-weight pixels take no part, and negative weights count by magnitude. The index is
        // stored because sorting and skipping break the link between entry and pixel position.
        if (weights[i] == 0.0f) continue;
        const uint8_t* p = pixels + 4 * size_t(i);
        if (transparentFilter && IsFilteredTransparent(settings, p)) continue;
        ProjectedEntry& en = entries[n++];
        en.projection = Project(axis, p);
        en.weight = std::fabs(weights[i]);
        en.index = i;
        total += en.weight;
        if (int(i) == specialIndex) specialProjection = en.projection;
    }
    // Having no usable pixel is a valid result and returns 1, unlike an oversized count, which
    // returns 0.
    if (n == 0) {
        *colourA = 0;
        *colourB = 0;
        if (modulationOut) *modulationOut = 0;
        return 1;
    }
    if (n == 1) {
        *colourA = LoadRGBA8(pixels + 4 * size_t(entries[0].index));
        *colourB = *colourA;
        if (modulationOut) *modulationOut = 0;
        return 1;
    }
    // Stable, so equal projections keep the window order on every platform.
    std::stable_sort(entries, entries + n,
                     [](const ProjectedEntry& a, const ProjectedEntry& b) { return OrderPixelInfo(a, b) < 0; });
    double sw = 0.0, swp = 0.0, swp2 = 0.0;
    // Runs to n inclusive so that entries[n] receives the totals. It must follow the sort, because
    // the sums depend on the order of the entries.
    for (uint32_t k = 0; k <= n; ++k) {
        entries[k].sumW = sw;
        entries[k].sumWP = swp;
        entries[k].sumWP2 = swp2;
        if (k < n) {
            const double w = entries[k].weight;
            const double p = entries[k].projection;
            sw += w;
            swp += w * p;
            swp2 += w * p * p;
        }
    }
    const float recip = total > 0.0f ? 1.0f / total : 1.0f;
    const float c = entries[0].projection;
    const float d = entries[n - 1].projection;
    // Equal projections do not mean equal colours, as pixels may differ at right angles to the
    // axis. The first and last in window order are taken, and the modulation is the middle, 4 of
    // 8.
    if (c == d) {
        *colourA = LoadRGBA8(pixels + 4 * size_t(entries[0].index));
        *colourB = LoadRGBA8(pixels + 4 * size_t(entries[n - 1].index));
        if (modulationOut) *modulationOut = 4;
        return 1;
    }
    // Starts from the weighted means of the lowest and highest eighth of the weight. For 16 pixels
    // of weight 1 an eighth is 2, so low is the mean of entries 0 and 1 and high that of entries
    // 14 and 15. Starting kLow at 1 keeps its divisor above zero.
    const double eighth = double(total) / 8.0;
    uint32_t kLow = 1;
    const uint32_t kMax = std::max<uint32_t>(1, n - 2);
    while (kLow < kMax && entries[kLow].sumW < eighth) ++kLow;
    float low = float(entries[kLow].sumWP / entries[kLow].sumW);
    uint32_t kHigh = n - 1;
    while (kHigh > 0 && entries[n].sumW - entries[kHigh].sumW < eighth) --kHigh;
    float high;
    {
        const RunSums s = SumsOf(entries, kHigh, n);
        high = float(s.wp / s.w);
    }
    if (low >= high) std::swap(low, high);
    if (low < c) low = c;
    if (high > d) high = d;
    const float range = d - c;
    float bestErr = ImprovePartition(entries, n, &low, &high, recip, c, d, range);
    // The optimiser finds a local best that depends on its start. This tries the 28 ordered pairs
    // of 8 evenly spaced levels as further starts and keeps a result only when its error is
    // strictly lower.
    if (tryLevels) {
        float levels[8];
        for (int k = 0; k < 8; ++k) {
            float l = (float(7 - k) * c + float(k) * d) / 7.0f;
            levels[k] = std::min(std::max(l, c), d);
        }
        for (int i = 0; i < 8; ++i) {
            for (int j = i + 1; j < 8; ++j) {
                float lo = levels[i];
                float hi = levels[j];
                const float err = ImprovePartition(entries, n, &lo, &hi, recip, c, d, range);
                if (err < bestErr) {
                    bestErr = err;
                    low = lo;
                    high = hi;
                }
            }
        }
    }
    // Position of the special pixel between low and high in eighths, rounded down: low 20, high
    // 100 and projection 50 give 3. The first two branches also rule out a zero divisor.
    if (modulationOut) {
        const float t = specialProjection;
        if (low >= t) *modulationOut = 0;
        else if (high <= t) *modulationOut = 8;
        else *modulationOut = int(std::floor(8.0f * (t - low) / (high - low)));
    }
    // The cuts lie 3/16 in from each end, halfway between an end level and its neighbour. For low
    // 0 and high 80 they are 15 and 65, so pixels below 15 form A and those above 65 form B.
    float t1 = 0.8125f * low + 0.1875f * high;
    float t2 = 0.1875f * low + 0.8125f * high;
    t1 = std::min(std::max(t1, low), high);
    t2 = std::min(std::max(t2, t1), high);
    // The first entry belongs to group A and the last to group B whatever the cuts are, so neither
    // mean is taken over an empty group.
    uint32_t endA = 0;
    while (endA + 1 < n && entries[endA + 1].projection < t1) ++endA;
    uint32_t startB = n - 1;
    while (startB > 0 && entries[startB - 1].projection > t2) --startB;
    float colA[4];
    float colB[4];
    // Averages the original pixels of a group instead of converting a point on the axis back to a
    // colour, which keeps what the projection lost.
    auto meanColour = [&](uint32_t s, uint32_t e, float* out) {
        double acc[4] = {0, 0, 0, 0};
        double wsum = 0.0;
        for (uint32_t k = s; k < e; ++k) {
            const uint8_t* p = pixels + 4 * size_t(entries[k].index);
            for (int ch = 0; ch < 4; ++ch) acc[ch] += double(entries[k].weight) * double(p[ch]);
            wsum += entries[k].weight;
        }
        for (int ch = 0; ch < 4; ++ch) out[ch] = float(wsum > 0.0 ? acc[ch] / wsum : 0.0);
    };
    meanColour(0, endA + 1, colA);
    meanColour(startB, n, colB);
    // Squared length of B minus that of A, with alpha counted four times. Swapping on a negative
    // value gives B the greater length, so the order does not depend on the direction of the axis.
    const float norm = 4.0f * (colB[3] * colB[3] - colA[3] * colA[3]) + (colB[0] * colB[0] - colA[0] * colA[0]) +
                       (colB[1] * colB[1] - colA[1] * colA[1]) + (colB[2] * colB[2] - colA[2] * colA[2]);
    if (norm < 0.0f) {
        for (int ch = 0; ch < 4; ++ch) std::swap(colA[ch], colB[ch]);
    }
    if (quantise) {
        MapToRepresentableColours(int(settings->Version2), colA, colB, colourA, colourB);
    } else {
        *colourA = PackRGBA(RoundChannel(colA[0]), RoundChannel(colA[1]), RoundChannel(colA[2]), RoundChannel(colA[3]));
        *colourB = PackRGBA(RoundChannel(colB[0]), RoundChannel(colB[1]), RoundChannel(colB[2]), RoundChannel(colB[3]));
    }
    return 1;
}

/// @brief Builds a palette of up to 5 colours of the masked window pixels; 1, or 0 with an empty
/// palette when the pixel count is not that of a 9 x 9 window.
int GeneratePaletteEntries(const float* axis, const uint8_t* window, const uint8_t* mask, int pixelCount,
                           uint32_t maxEntries, int errorThreshold, uint32_t* countOut, uint32_t* coloursOut) {
    if (pixelCount != 81) {
        *countOut = 0;
        return 0;
    }
    const uint32_t cap = std::min<uint32_t>(maxEntries, 5);
    PaletteAccumulator entries[6];
    uint32_t n = 0;
    int minIdx = -1;
    int maxIdx = -1;
    float minP = 0.0f;
    float maxP = 0.0f;
    for (int i = 0; i < 81; ++i) {
        if (!mask[i]) continue;
        const float p = Project(axis, window + 4 * i);
        if (minIdx < 0 || p < minP) {
            minP = p;
            minIdx = i;
        }
        if (maxIdx < 0 || p > maxP) {
            maxP = p;
            maxIdx = i;
        }
    }
    // An empty mask is not an error: the palette is empty and the result is still 1.
    if (minIdx < 0) {
        *countOut = 0;
        return 1;
    }
    // The palette starts from the two masked pixels at the extremes of the axis; the strict
    // comparisons above keep the first one on ties.
    entries[n++].colour = LoadRGBA8(window + 4 * minIdx);
    entries[n++].colour = LoadRGBA8(window + 4 * maxIdx);
    // Bounds the passes: with a cap of 5 there are at most 11. The parity of the counter also
    // decides when the palette may grow.
    int counter = int(2 * cap + 1);
    for (;;) {
        // Only the accumulators restart with each pass; the colours carry over, as the pixels are
        // assigned to them next.
        for (uint32_t e = 0; e < n; ++e) {
            entries[e].weight = 0;
            for (int ch = 0; ch < 4; ++ch) entries[e].sum[ch] = 0.0f;
        }
        uint32_t passErr = 0;
        int worst = -1;
        for (int i = 0; i < 81; ++i) {
            if (!mask[i]) continue;
            const uint8_t* p = window + 4 * i;
            uint32_t best = 0;
            uint32_t bestErr = PaletteError(p, entries[0].colour);
            for (uint32_t e = 1; e < n; ++e) {
                const uint32_t err = PaletteError(p, entries[e].colour);
                if (err < bestErr) {
                    bestErr = err;
                    best = e;
                }
            }
            // A pixel this far from every entry goes to entry 0. Only pixels with alpha 0 or 255
            // can get here, since without the factor of 30 the error stays at or below 260100. It
            // still counts as a candidate for the worst pixel.
            if (bestErr >= 262144u) best = 0;
            // Index 20 is row 2, column 2 of the 9-wide window. It counts eight times in both the
            // mean and the weight of its entry.
            const uint32_t w = (i == 20) ? 8u : 1u;
            entries[best].weight += w;
            for (int ch = 0; ch < 4; ++ch) entries[best].sum[ch] += float(w) * float(p[ch]);
            if (worst < 0 || bestErr >= passErr) {
                passErr = bestErr;
                worst = i;
            }
        }
        // Decided from the errors against the colours this pass began with. The final pass still
        // refits, quantises and merges before leaving the loop.
        const bool last = int64_t(errorThreshold) >= int64_t(passErr) || counter <= 1;
        if (last) {
            std::stable_sort(entries, entries + n, [](const PaletteAccumulator& a, const PaletteAccumulator& b) {
                return OrderPaletteEntries(a, b) < 0;
            });
        }
        --counter;
        for (uint32_t e = 0; e < n; ++e) {
            // An entry that attracted no pixel keeps its colour, which also avoids a division by
            // zero.
            if (entries[e].weight > 0) {
                uint32_t ch4[4];
                for (int ch = 0; ch < 4; ++ch)
                    ch4[ch] = RoundChannel(entries[e].sum[ch] / float(entries[e].weight));
                entries[e].colour = PackRGBA(ch4[0], ch4[1], ch4[2], ch4[3]);
            }
            // Quantising in every pass makes the next pass measure its errors against storable
            // colours, and lets near-equal entries become equal and merge below.
            entries[e].colour = QuantisePaletteColour(entries[e].colour);
        }
        if (n > 1) {
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t j = i + 1;
                while (j < n) {
                    if (entries[j].colour == entries[i].colour) {
                        // The last entry fills the gap, so j stays where it is: the entry moved in
                        // has not been compared yet.
                        entries[j] = entries[n - 1];
                        --n;
                    } else {
                        ++j;
                    }
                }
            }
        }
        if (last) break;
        // Grows on every other pass, so the entries are refitted once between additions. With a
        // cap of 5 the counter reads 10 after the first pass, which adds nothing, and 9 after the
        // second, which may add the worst-matched pixel.
        if ((counter & 1) && n < cap && worst >= 0) entries[n++].colour = LoadRGBA8(window + 4 * worst);
    }
    *countOut = n;
    for (uint32_t e = 0; e < n; ++e) coloursOut[e] = entries[e].colour;
    return 1;
}

/// @brief Starting pair from the local pairs of every window pixel's 7 x 7 neighbourhood,
/// weighted by the caller's per-pixel weights; both 0 when the window is too large.
void PickRepsByFilteringMultipleWindows(const EncoderSettings* settings, int transparentFilter, const uint8_t* window,
                                        const float* weights, uint32_t* colourA, uint32_t* colourB) {
    const int ww = 2 * int(settings->BlockWidth) + 1;
    const int wh = 2 * int(settings->BlockHeight) + 1;
    const int n = ww * wh;
    *colourA = 0;
    *colourB = 0;
    // The outputs are already zero, so this exit leaves both colours at 0. The upper limit
    // protects the fixed pairs array.
    if (n > int(kMaxProjected) || n < 2) return;
    uint32_t pairs[2 * kMaxProjected];
    uint8_t hood[49 * 4];
    float hoodW[49];
    for (int y = 0; y < wh; ++y) {
        for (int x = 0; x < ww; ++x) {
            int m = 0;
            int centre = -1;
            double covar[10] = {0};
            double sumW = 0.0;
            double mean[4] = {0, 0, 0, 0};
            for (int j = -3; j <= 3; ++j) {
                for (int i = -3; i <= 3; ++i) {
                    const int yy = y + j;
                    const int xx = x + i;
                    // The neighbourhood is cut off at the window border: a corner pixel of a 9 x 9
                    // window keeps 16 of the 49 positions. The pixel itself is inside, so m is at
                    // least 1.
                    if (yy < 0 || yy >= wh || xx < 0 || xx >= ww) continue;
                    const uint8_t* p = window + 4 * size_t(yy * ww + xx);
                    // Weight falls with squared distance: 1 at the centre, 1/2 beside it and 1/19
                    // at the corners.
                    float w = 1.0f / float(i * i + j * j + 1);
                    // Filtered pixels are weakened instead of dropped here, so sumW stays above
                    // zero even when the whole neighbourhood is transparent. The projection step
                    // below then skips them completely.
                    if (transparentFilter && IsFilteredTransparent(settings, p)) w *= 1.0f / 64.0f;
                    for (int ch = 0; ch < 4; ++ch) hood[4 * m + ch] = p[ch];
                    hoodW[m] = w;
                    if (i == 0 && j == 0) centre = m;
                    UpdateCovarSumI(covar, 0, p, w);
                    for (int ch = 0; ch < 4; ++ch) mean[ch] += double(w) * p[ch];
                    sumW += w;
                    ++m;
                }
            }
            float meanF[4];
            for (int ch = 0; ch < 4; ++ch) meanF[ch] = float(mean[ch] / sumW);
            for (double& c : covar) c /= sumW;
            float axis[4];
            CovarSumToPrincipalVector(covar, meanF, axis);
            const size_t at = size_t(y * ww + x);
            // The local pairs stay unquantised and get no extra level search; rounding to
            // representable colours happens once, on the averaged pair at the end.
            PickRepsByProjectingPixelsOntoAxis(settings, transparentFilter, 0, 0, hood, hoodW, uint32_t(m), axis,
                                               centre, nullptr, &pairs[2 * at], &pairs[2 * at + 1]);
        }
    }
    // Treats every window pixel as a block of its own, without wrapping or reference pairs.
    // Without this step one pixel's A could be averaged with the matching B of its neighbour,
    // pulling both results towards the middle.
    uint8_t* swaps = CreateColourSwappingRecommendations(ww, wh, 0, pairs, nullptr);
    if (!swaps) return;
    double accA[4] = {0, 0, 0, 0};
    double accB[4] = {0, 0, 0, 0};
    double wsum = 0.0;
    for (int k = 0; k < n; ++k) {
        uint32_t a = pairs[2 * k];
        uint32_t b = pairs[2 * k + 1];
        // Each pixel has two bytes and the exchange flag is the first, hence the stride of 2.
        if (swaps[2 * k]) std::swap(a, b);
        const double w = weights[k];
        for (int ch = 0; ch < 4; ++ch) {
            accA[ch] += w * PackedChannel(a, ch);
            accB[ch] += w * PackedChannel(b, ch);
        }
        wsum += w;
    }
    std::free(swaps);
    float fa[4];
    float fb[4];
    for (int ch = 0; ch < 4; ++ch) {
        // Weights that sum to zero give a zero colour instead of a division by zero.
        fa[ch] = float(wsum != 0.0 ? accA[ch] / wsum : 0.0);
        fb[ch] = float(wsum != 0.0 ? accB[ch] / wsum : 0.0);
    }
    MapToRepresentableColours(int(settings->Version2), fa, fb, colourA, colourB);
}
