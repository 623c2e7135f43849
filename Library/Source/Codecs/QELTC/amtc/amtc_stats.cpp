// Statistics worker of the compressor kernel: run 0 measures every block's pixel window (colour
// sets 0 to 2), run 1 measures the window against the colour field interpolated between block
// centres (sets 3 and 4), finds its islands and sets up the starting candidates and chosen mode.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

/// Largest window the worker handles (17 x 17, the window of an 8 x 8 block).
constexpr int kMaxWindow = 17 * 17;

/// Running statistics of one colour set.
struct SetAccumulator {
    // Minimum and maximum ignore the weight, so even a colour with weight 0 widens them.
    float mn[4];
    float mx[4];
    // Serves directly as the mean when the weights add up to 1; otherwise the caller divides it by
    // total or by a pixel count first.
    float sum[4];
    // Ten values hold the upper triangle of a symmetric 4 x 4 matrix. The sums are gathered before
    // the mean is known, so the mean is handed over only when the eigenvectors are taken.
    double covar[10];
    // TakeRange does not touch this. Callers add to it themselves, and only for the sets that can
    // leave pixels out and need normalising afterwards.
    double total;

    /// @brief Empty statistics.
    void Clear() {
        for (int ch = 0; ch < 4; ++ch) {
            // Starting with minimum above maximum lets the first colour set both, and it makes
            // Single() false for a set that took no colour.
            mn[ch] = FLT_MAX;
            mx[ch] = -FLT_MAX;
            sum[ch] = 0.0f;
        }
        for (double& c : covar) c = 0.0;
        total = 0.0;
    }
    /// @brief Takes a float colour with a weight into minimum, maximum and the weighted sum.
    void TakeRange(const float* v, float w) {
        for (int ch = 0; ch < 4; ++ch) {
            if (v[ch] < mn[ch]) mn[ch] = v[ch];
            if (v[ch] > mx[ch]) mx[ch] = v[ch];
            sum[ch] += w * v[ch];
        }
    }
    /// @brief True when minimum and maximum agree in all four channels.
    bool Single() const {
        for (int ch = 0; ch < 4; ++ch)
            if (mn[ch] != mx[ch]) return false;
        return true;
    }
};

/// @brief Byte of a float channel: floor(v + 0.5) in 0..255, 255 above, 0 below.
uint32_t ChannelByte(float v) {
    // The range tests come before the conversion because casting an out-of-range float to an
    // integer is undefined. The negated test below also sends NaN to 0. Example: 254.5 gives
    // floor(255.0) = 255, while 254.4 gives 254.
    if (v > 255.0f) return 255;
    if (!(v >= 0.0f)) return 0;
    const float r = std::floor(v + 0.5f);
    return r >= 255.0f ? 255u : uint32_t(r);
}

/// @brief Packs a float colour as rounded, clamped bytes.
uint32_t PackFloatColour(const float* v) {
    return PackRGBA(ChannelByte(v[0]), ChannelByte(v[1]), ChannelByte(v[2]), ChannelByte(v[3]));
}

/// @brief Builds a set's box from its statistics and the mean the covariance is taken about.
void BoxFromStats(ColourStatsSet& set, const SetAccumulator& acc, const float* mean) {
    // With one colour there is no spread to derive axes from, so the box is set up on that colour
    // directly. Otherwise only the axes are passed on here, and the caller must then add the
    // pixels to give the box its extent.
    if (acc.Single()) {
        set.SingleColour = 1;
        InitOrientedBBoxToSingleColour(&set.Box, acc.mn);
    } else {
        set.SingleColour = 0;
        float values[4];
        float vectors[16];
        CovarSumToSortedEigenVecs(acc.covar, mean, values, vectors);
        InitOrientedBBox(&set.Box, vectors);
    }
}

/// @brief Non-negative remainder of a modulo m.
int64_t Wrap(int64_t a, int64_t m) { return ((a % m) + m) % m; }

/// @brief Copies the block's window (wrapping around the image) into buf.
void CopyWindow(const QELTCImage* img, const EncoderSettings* s, uint32_t r, uint32_t c, uint8_t* buf) {
    const int w = s->BlockWidth;
    const int h = s->BlockHeight;
    const int ww = 2 * w + 1;
    const int wh = 2 * h + 1;
    const int64_t W = img->Width;
    const int64_t H = img->Height;
    for (int j = 0; j < wh; ++j) {
        // The window is centred on pixel h / 2 of the block, so j = h lands there. Example: h = 4
        // and r = 0 give y = -2 + j, that is image rows -2 to 6, where -2 wraps to H - 2. The sum
        // is 64-bit and signed, so it may go below zero before wrapping.
        const int64_t y = Wrap(int64_t(r) * h + h / 2 - h + j, H);
        const uint8_t* row = img->Rows[y];
        const int64_t x0 = int64_t(c) * w + w / 2 - w;
        uint8_t* out = buf + 4 * size_t(j) * size_t(ww);
        // A window whose columns all lie inside the image is copied a row at a time; only blocks
        // at the left or right edge pay for wrapping each pixel.
        if (x0 >= 0 && x0 + ww <= W) {
            std::memcpy(out, row + 4 * size_t(x0), 4 * size_t(ww));
        } else {
            for (int x = 0; x < ww; ++x) std::memcpy(out + 4 * x, row + 4 * size_t(Wrap(x0 + x, W)), 4);
        }
    }
}

/// @brief Pixel counts as transparent: 4 bpp only; alpha 0 in version 1, all bytes 0 in version 2.
bool IsTransparent(const EncoderSettings* s, const uint8_t* p) {
    // At other bit rates nothing counts as transparent, so set 1 ends up as a copy of set 0 and
    // set 4 as a copy of set 3.
    if (s->Bpp != 4) return false;
    if (s->Version2) return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
    return p[3] == 0;
}

/// @brief Run 0 for one block: colour-statistics sets 0 to 2.
void StatsRun0(const StatsContext* ctx, BlockStats& b, const uint8_t* win) {
    const EncoderSettings* s = ctx->Settings;
    const int n = int(s->WindowWidth) * int(s->WindowHeight);
    const float* weights = ctx->Pos2PosWeights;
    const uint8_t* mask = ctx->InBlockMask;
    float meanAlpha = 0.0f;
    // Version 1 keeps the colour of alpha-0 pixels in set 1 but replaces their alpha with this
    // weighted mean of the non-zero alphas, so that the zeros do not stretch the set along alpha.
    // It needs a pass of its own because the main loop uses the finished value.
    if (!s->Version2 && s->Bpp == 4) {
        float sw = 0.0f;
        float swa = 0.0f;
        for (int i = 0; i < n; ++i) {
            if (win[4 * i + 3] == 0) continue;
            sw += weights[i];
            swa += weights[i] * float(win[4 * i + 3]);
        }
        // Rounding to a whole number makes the byte given to the covariance equal to the float
        // given to the sums below. Without it the two would describe slightly different colours.
        meanAlpha = sw > 0.0f ? std::round(swa / sw) : 0.0f;
    }
    SetAccumulator acc[3];
    for (SetAccumulator& a : acc) a.Clear();
    uint32_t t = 0;
    uint32_t t2 = 0;
    uint32_t count2 = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = win + 4 * i;
        const float w = weights[i];
        float v[4] = {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
        const bool transparent = IsTransparent(s, p);
        acc[0].TakeRange(v, w);
        UpdateCovarSumI(acc[0].covar, 0, p, w);
        // Set 1 describes the visible pixels. Version 2 leaves transparent ones out entirely, so
        // its total can fall short of the full window weight; version 1 takes them with the
        // substituted alpha.
        if (!transparent) {
            acc[1].TakeRange(v, w);
            UpdateCovarSumI(acc[1].covar, 0, p, w);
            acc[1].total += w;
        } else {
            ++t;
            if (!s->Version2) {
                uint8_t q[4] = {p[0], p[1], p[2], uint8_t(meanAlpha)};
                float vq[4] = {v[0], v[1], v[2], meanAlpha};
                acc[1].TakeRange(vq, w);
                UpdateCovarSumI(acc[1].covar, 0, q, w);
                acc[1].total += w;
            }
        }
        // Set 2 covers only the block's own pixels, each with weight 1, which is why it is divided
        // by count2 afterwards. t2 counts the transparent pixels inside the block, whereas t
        // counts them over the whole window.
        if (mask[i]) {
            acc[2].TakeRange(v, 1.0f);
            UpdateCovarSumI(acc[2].covar, 0, p, 1.0f);
            ++count2;
            if (transparent) ++t2;
        }
    }
    float mean2[4] = {0, 0, 0, 0};
    if (count2 > 0) {
        for (int ch = 0; ch < 4; ++ch) mean2[ch] = acc[2].sum[ch] / float(count2);
        for (double& c : acc[2].covar) c /= double(count2);
    }
    float mean1[4] = {acc[1].sum[0], acc[1].sum[1], acc[1].sum[2], acc[1].sum[3]};
    // Sum and covariance must be divided by the same total, or the mean would no longer match the
    // moments it is subtracted from.
    if (t != 0 && acc[1].total > 0.0) {
        for (int ch = 0; ch < 4; ++ch) mean1[ch] = float(double(acc[1].sum[ch]) / acc[1].total);
        for (double& c : acc[1].covar) c /= acc[1].total;
    }
    const bool allTransparent = t == uint32_t(n);
    // Set 1 has nothing of its own to say when no pixel is transparent, when all are, or when the
    // differing pixels it took carry no weight. The last test also keeps an unnormalised mean from
    // being used.
    const bool set1TakesSet0 = t == 0 || allTransparent || (!acc[1].Single() && acc[1].total <= 0.0);
    // Transparent pixels that lie only outside the block should not stop it from counting as
    // single-coloured. Giving set 0 the range of set 1 makes BoxFromStats flag set 0 as single
    // too.
    if (!set1TakesSet0 && acc[1].Single() && t2 == 0) {
        for (int ch = 0; ch < 4; ++ch) {
            acc[0].mn[ch] = acc[1].mn[ch];
            acc[0].mx[ch] = acc[1].mx[ch];
        }
    }
    // The weighted sum is used as the mean without a division, so the window weights must add up
    // to 1.
    const float* mean0 = acc[0].sum;
    BoxFromStats(b.Sets[0], acc[0], mean0);
    b.Sets[0].Colour = PackFloatColour(mean0);
    if (set1TakesSet0) {
        // The copy is taken before any pixel is added to the boxes; the loop below then extends
        // each box separately.
        b.Sets[1] = b.Sets[0];
    } else {
        BoxFromStats(b.Sets[1], acc[1], mean1);
        b.Sets[1].Colour = PackFloatColour(mean1);
    }
    BoxFromStats(b.Sets[2], acc[2], mean2);
    b.Sets[2].Colour = PackFloatColour(mean2);
    // A second pass over the window is needed because the box axes are known only after all
    // statistics are in. Set 1 skips transparent pixels unless the whole window is transparent, in
    // which case it takes them all.
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = win + 4 * i;
        AddIColourToOrientedBBox(&b.Sets[0].Box, p);
        if (allTransparent || !IsTransparent(s, p)) AddIColourToOrientedBBox(&b.Sets[1].Box, p);
        if (mask[i]) AddIColourToOrientedBBox(&b.Sets[2].Box, p);
    }
    if (OrientedBBoxIsEmpty(&b.Sets[1].Box)) {
        const uint8_t zero[4] = {0, 0, 0, 0};
        AddIColourToOrientedBBox(&b.Sets[1].Box, zero);
    }
    // Only transparency inside the block counts here. A transparent neighbour in the window does
    // not set the flag, which later decides between the first two listed modes in run 1.
    b.HasTransparent = t2 != 0 ? 1u : 0u;
    b.DirectionHint = 0;
    b.ChangedStamp = 0;
    b.OptimisedStamp = 0;
    b.Force = 0;
    for (CandidateSlot& slot : b.Slots) {
        slot.ModeId = 0;
        slot.NumKept = 0;
        // The pointer refers to a box inside this same record, so a BlockStats copied elsewhere
        // would still point at the boxes of the original.
        slot.Box = &b.Sets[0].Box;
    }
}

/// @brief Fills a slot's first candidate with a pair of unmeasured errors.
void SetSingleCandidate(CandidateSlot& slot, uint32_t a, uint32_t b) {
    slot.NumKept = 1;
    slot.Cands[0].ColourA = a;
    slot.Cands[0].ColourB = b;
    slot.Cands[0].TotalError = AMTC_LARGE_ERROR;
    slot.Cands[0].InBlockError = AMTC_LARGE_ERROR;
    slot.Cands[0].Variant = 0;
}

/// @brief Starting candidates of a palette-mode slot from the block's palette.
void PaletteStarts(BlockStats& b, CandidateSlot& slot, uint32_t r, uint32_t c) {
    // Collects up to four candidates, first from distinct palette pairs and then from their
    // swapped versions. The caller sets the slot's box and mode.
    const uint32_t n = b.NumPaletteColours;
    slot.NumKept = 0;
    if (n == 0) return;
    if (n == 1) {
        float p[4];
        ConvertIntPixelToFloat(b.Palette[0], p);
        uint32_t qa = 0;
        uint32_t qb = 0;
        MapToRepresentableColours(1, p, p, &qa, &qb);
        SetSingleCandidate(slot, qa, qb);
        return;
    }
    uint32_t j = 0;
    // Pairs (a, bi) with a < bi are visited by rising index sum t, so early palette entries come
    // first. The largest sum is (n - 2) + (n - 1) = 2n - 3, hence the limit. Example: n = 3 gives
    // (0,1), (0,2), (1,2).
    for (uint32_t t = 1; t + 3 <= 2 * n && j < 4; ++t) {
        const uint32_t aEnd = (t < n - 1 ? t : n - 1);
        for (uint32_t a = 0; a < aEnd && j < 4; ++a) {
            const uint32_t bi = t - a;
            if (!(a < bi && bi < n)) continue;
            const uint32_t pa = b.Palette[a];
            const uint32_t pb = b.Palette[bi];
            uint32_t xa, xb, ya, yb;
            // Which end a colour is assigned to can change how it is rounded, so both assignments
            // are tried. In Y the ends are swapped, so pa is compared with yb and pb with ya.
            MapToRepresentableColoursInt(1, pa, pb, &xa, &xb);
            MapToRepresentableColoursInt(1, pb, pa, &ya, &yb);
            uint8_t bpa[4], bpb[4], bxa[4], bxb[4], bya[4], byb[4];
            StoreRGBA8(bpa, pa);
            StoreRGBA8(bpb, pb);
            StoreRGBA8(bxa, xa);
            StoreRGBA8(bxb, xb);
            StoreRGBA8(bya, ya);
            StoreRGBA8(byb, yb);
            const uint32_t eX = SQColDist(bpa, bxa) + SQColDist(bpb, bxb);
            const uint32_t eY = SQColDist(bpa, byb) + SQColDist(bpb, bya);
            bool takeY;
            // On equal error the choice alternates like a chessboard: block (2,2) has c ^ r = 0
            // and takes Y, block (2,3) has 1 and takes X.
            if (eY < eX) takeY = true;
            else if (eY > eX) takeY = false;
            else takeY = ((c ^ r) & 1u) == 0;
            CandidatePair& cand = slot.Cands[j++];
            cand.ColourA = takeY ? ya : xa;
            cand.ColourB = takeY ? yb : xb;
            cand.TotalError = AMTC_LARGE_ERROR;
            cand.InBlockError = AMTC_LARGE_ERROR;
            cand.Variant = 0;
        }
    }
    // Remaining places are filled with the pairs found so far, ends swapped and mapped again for
    // their new positions. The count is frozen first so that the loop does not swap its own
    // output. Example: two palette colours give one pair and one swapped pair, so NumKept becomes
    // 2.
    const uint32_t found = j;
    for (uint32_t q = 0; q < found && j < 4; ++q) {
        CandidatePair& cand = slot.Cands[j++];
        uint32_t na, nb;
        MapToRepresentableColoursInt(1, slot.Cands[q].ColourB, slot.Cands[q].ColourA, &na, &nb);
        cand.ColourA = na;
        cand.ColourB = nb;
        cand.TotalError = AMTC_LARGE_ERROR;
        cand.InBlockError = AMTC_LARGE_ERROR;
        cand.Variant = 0;
    }
    slot.NumKept = uint8_t(j);
}

/// @brief Run 1 for one block: sets 3 and 4, islands, starting candidates and chosen mode;
/// false when the block cannot be set up (unsupported bits per pixel or window size).
bool StatsRun1(const StatsContext* ctx, uint32_t r, uint32_t c, BlockStats& b, const uint8_t* win) {
    const EncoderSettings* s = ctx->Settings;
    const int w = s->BlockWidth;
    const int h = s->BlockHeight;
    const int ww = 2 * w + 1;
    const int wh = 2 * h + 1;
    const int n = ww * wh;
    const uint32_t NR = s->BlockRows;
    const uint32_t NC = s->BlockCols;
    const float* weights = ctx->Pos2PosWeights;
    // Reads the set 0 colours of the eight neighbours, which may belong to another thread's band.
    // Run 0 must therefore be complete for every band before run 1 starts on any.
    uint32_t nb[3][3];
    for (int dy = 0; dy < 3; ++dy) {
        // NR is added before the remainder so that row 0 reaches back to NR - 1 instead of going
        // negative; columns work the same way.
        const uint32_t rr = uint32_t((int64_t(r) + dy - 1 + NR) % NR);
        for (int dx = 0; dx < 3; ++dx) {
            const uint32_t cc = uint32_t((int64_t(c) + dx - 1 + NC) % NC);
            nb[dy][dx] = ctx->RegRow[rr][cc].Sets[0].Colour;
        }
    }
    const uint32_t blockColour = b.Sets[0].Colour;
    float residual[kMaxWindow][4];
    uint8_t residualTransparent[kMaxWindow];
    int stored = 0;
    int t3 = 0;
    SetAccumulator acc3;
    SetAccumulator acc4;
    acc3.Clear();
    acc4.Clear();
    for (int y = 0; y < wh; ++y) {
        float col[3][4];
        for (int dx = 0; dx < 3; ++dx) {
            uint32_t a, bb;
            float f;
            if (y <= h) {
                a = nb[0][dx];
                bb = nb[1][dx];
                f = float(y) / 4.0f;
            } else {
                a = nb[1][dx];
                bb = nb[2][dx];
                f = float(y - h) / 4.0f;
            }
            for (int ch = 0; ch < 4; ++ch) {
                const int ai = int(PackedChannel(a, ch));
                // Signed integers let the step between the two colours be negative: from 200 to
                // 100 at f = 0.5 the result is 200 - 50 = 150.
                const int bi = int(PackedChannel(bb, ch));
                col[dx][ch] = float(ai) + float(bi - ai) * f;
            }
        }
        for (int x = 0; x < ww; ++x) {
            const float* left;
            const float* right;
            float fx;
            // The window reaches from the left neighbour's centre (x = 0) through this block's
            // centre (x = w) to the right neighbour's (x = 2w). Example: w = 4 and x = 6 give fx =
            // 0.5, halfway between the own and the right column.
            if (x <= w) {
                left = col[0];
                right = col[1];
                fx = float(x) / float(w);
            } else {
                left = col[1];
                right = col[2];
                fx = float(x - w) / float(w);
            }
            const int idx = y * ww + x;
            const uint8_t* p = win + 4 * idx;
            float d[4];
            // The residual is signed, so the box of set 3 is built around zero and moved to the
            // block colour only at the end.
            for (int ch = 0; ch < 4; ++ch) d[ch] = float(p[ch]) - ((1.0f - fx) * left[ch] + fx * right[ch]);
            const float wt = weights[idx];
            const bool transparent = IsTransparent(s, p);
            acc3.TakeRange(d, wt);
            UpdateCovarSumF(acc3.covar, d, wt);
            if (!transparent) {
                acc4.TakeRange(d, wt);
                UpdateCovarSumF(acc4.covar, d, wt);
                acc4.total += wt;
            }
            // The outermost ring counts in the weighted statistics but not in the box extents or
            // in t3. For a 4 x 4 block this keeps 7 x 7 = 49 of the 81 residuals.
            if (x >= 1 && x <= 2 * w - 1 && y >= 1 && y <= 2 * h - 1) {
                for (int ch = 0; ch < 4; ++ch) residual[stored][ch] = d[ch];
                residualTransparent[stored] = transparent ? 1 : 0;
                if (transparent) ++t3;
                ++stored;
            }
        }
    }
    bool set4Own = false;
    // If every inner pixel is transparent the residuals mean nothing. Zeroed statistics make set 3
    // a single colour at offset 0, so its colour ends up as the block's own, and set 4 copies it.
    if (t3 == stored) {
        for (int ch = 0; ch < 4; ++ch) {
            acc3.sum[ch] = 0.0f;
            acc3.mn[ch] = 0.0f;
            acc3.mx[ch] = 0.0f;
        }
        for (double& cv : acc3.covar) cv = 0.0;
    } else if (t3 != 0 && acc4.total > 0.0) {
        // Set 4 gets its own statistics only when some, but not all, inner pixels are transparent
        // and the others carry weight. It is then normalised, because the skipped pixels took
        // their weight with them.
        set4Own = true;
        for (int ch = 0; ch < 4; ++ch) acc4.sum[ch] = float(double(acc4.sum[ch]) / acc4.total);
        for (double& cv : acc4.covar) cv /= acc4.total;
    }
    BoxFromStats(b.Sets[3], acc3, acc3.sum);
    if (set4Own) BoxFromStats(b.Sets[4], acc4, acc4.sum);
    else b.Sets[4] = b.Sets[3];
    // The residuals must be added before OffsetOrientedBBox below, since they are still relative
    // to the interpolated field.
    for (int i = 0; i < stored; ++i) {
        AddFColourToOrientedBBox(&b.Sets[3].Box, residual[i]);
        if (!residualTransparent[i]) AddFColourToOrientedBBox(&b.Sets[4].Box, residual[i]);
    }
    const float* sum4 = set4Own ? acc4.sum : acc3.sum;
    float c3[4];
    float c4[4];
    for (int ch = 0; ch < 4; ++ch) {
        c3[ch] = float(PackedChannel(blockColour, ch)) + acc3.sum[ch];
        c4[ch] = float(PackedChannel(blockColour, ch)) + sum4[ch];
    }
    b.Sets[3].Colour = PackFloatColour(c3);
    b.Sets[4].Colour = PackFloatColour(c4);
    OffsetOrientedBBox(&b.Sets[3].Box, blockColour);
    OffsetOrientedBBox(&b.Sets[4].Box, blockColour);

    uint8_t islandIds[kMaxWindow];
    uint8_t islandOrder[kMaxWindow];
    const int islands = AnalyseGraphicsProperties(win, s, islandIds, islandOrder);
    if (islands < 0) return false;
    // A window with few separate islands gets 1. Example: a 9 x 9 window has the limit 81 / 4 =
    // 20, so 19 islands give 1 and 20 give 0.
    b.Analysis = islands < (wh * ww) / 4 ? 1u : 0u;

    int list[AMTC_NUM_SLOTS + 8];
    const int k = ConstructListOfNeededModes(s, &b, 1, list);
    if (k <= 0) return false;
    b.SingleColour = b.Sets[0].SingleColour;
    // The list may hold more modes than the block has slots; the surplus is dropped, and the
    // earliest entries win.
    const int slots = k < AMTC_NUM_SLOTS ? k : AMTC_NUM_SLOTS;
    const float* lin = ctx->Lin2LinWeights;
    const int ptFilter = (s->Version2 || s->PunchThroughAllowed) ? 1 : 0;
    for (int si = 0; si < slots; ++si) {
        const int m = list[si];
        CandidateSlot& slot = b.Slots[si];
        uint32_t ca = 0;
        uint32_t cb = 0;
        switch (m) {
        case 0:
        case 4:
        case 8: {
            // Takes whichever box is smaller, the one around the raw window or the one around the
            // residuals; its main axis then steers the choice of the two colours.
            const bool use3 = SizeOfOrientedBBox(&b.Sets[3].Box) < SizeOfOrientedBBox(&b.Sets[0].Box);
            slot.Box = use3 ? &b.Sets[3].Box : &b.Sets[0].Box;
            if (b.Sets[0].SingleColour) {
                ca = cb = b.Sets[0].Colour;
            } else {
                PickRepsByProjectingPixelsOntoAxis(s, 0, 1, 0, win, lin, uint32_t(n), slot.Box->Axes[0], -1,
                                                   nullptr, &ca, &cb);
            }
            SetSingleCandidate(slot, ca, cb);
            break;
        }
        case 9:
        case 10:
        case 11:
            // Copies candidates and box pointer from slot 0, so the list must put the mode to be
            // copied first. ModeId is corrected after the switch.
            slot = b.Slots[0];
            break;
        case 1:
        case 5:
            slot.Box = &b.Sets[1].Box;
            if (b.Sets[1].SingleColour) {
                ca = cb = b.Sets[1].Colour;
            } else {
                // The slot's box comes from set 1, but the projection axis comes from set 4, the
                // residuals of the non-transparent pixels.
                PickRepsByProjectingPixelsOntoAxis(s, ptFilter, 1, 0, win, lin, uint32_t(n), b.Sets[4].Box.Axes[0],
                                                   -1, nullptr, &ca, &cb);
            }
            SetSingleCandidate(slot, ca, cb);
            break;
        case 2:
        case 6:
        case 12:
            slot.Box = &b.Sets[2].Box;
            if (b.Sets[2].SingleColour) {
                ca = cb = b.Sets[2].Colour;
            } else {
                PickRepsByProjectingPixelsOntoAxis(s, 0, 1, 0, win, lin, uint32_t(n), b.Sets[2].Box.Axes[0], -1,
                                                   nullptr, &ca, &cb);
            }
            SetSingleCandidate(slot, ca, cb);
            break;
        case 13:
        case 14:
        case 15:
            // Repeats the slot just filled, so its place in the list matters. As the first entry
            // it has nothing to copy and keeps whatever the slot already held.
            if (si > 0) slot = b.Slots[si - 1];
            break;
        case 3:
        case 7:
            b.NumPaletteColours = 0;
            GeneratePaletteEntries(b.Sets[0].Box.Axes[0], win, PalettePixels4bpp, n, 5, 36, &b.NumPaletteColours,
                                   b.Palette);
            slot.Box = &b.Sets[0].Box;
            PaletteStarts(b, slot, r, c);
            break;
        default:
            // An unknown mode is only reported: the slot keeps its earlier contents, still
            // receives the mode number, and the block does not fail.
            fprintf_flush(stderr, "Error: Unexpected mode in SetUpStandardRepStarts()!\n");
            break;
        }
        slot.ModeId = uint8_t(m);
    }
    if (s->Bpp == 2) {
        // The hint is reset to 0 by run 0, so mode 9 is chosen unless it has been changed since. A
        // hint above 3 leaves ChosenMode as it was.
        switch (b.DirectionHint) {
        case 0:
        case 1:
            b.ChosenMode = 9;
            break;
        case 2:
            b.ChosenMode = 10;
            break;
        case 3:
            b.ChosenMode = 11;
            break;
        default:
            break;
        }
    } else if (s->Bpp == 4) {
        b.ChosenMode = uint32_t(list[0]);
        // A block with transparent pixels of its own starts from the second listed mode, provided
        // transparency may be encoded and a second slot was filled.
        if (b.HasTransparent && (s->Version2 || s->PunchThroughAllowed) && slots > 1) b.ChosenMode = uint32_t(list[1]);
    } else {
        return false;
    }
    return true;
}

} // namespace

/// @brief Statistics run 0 or 1 over the band of block rows of one thread argument; marks the
/// argument failed when a block cannot be set up. Returns null.
void* RunAGenerateStatsSetThread(void* argument) {
    AMTCThreadArg* arg = static_cast<AMTCThreadArg*>(argument);
    const StatsContext* ctx = static_cast<const StatsContext*>(arg->Context);
    const EncoderSettings* s = ctx->Settings;
    const uint32_t NR = s->BlockRows;
    const uint32_t NC = s->BlockCols;
    const uint32_t K = ctx->NumThreads;
    // Checked before any work because K is a divisor below and the window buffers have a fixed
    // size. The window must measure exactly 2 * block + 1 each way, since CopyWindow and StatsRun1
    // derive their strides from the block size.
    if (K == 0 || NR == 0 || NC == 0 || s->BlockWidth == 0 || s->BlockHeight == 0 ||
        int(s->WindowWidth) * int(s->WindowHeight) > kMaxWindow ||
        s->WindowWidth != 2 * s->BlockWidth + 1 || s->WindowHeight != 2 * s->BlockHeight + 1) {
        arg->Failed = 1;
        return nullptr;
    }
    // A band ends exactly where the next one begins, so no row is skipped or done twice. Example:
    // 10 rows over 4 threads start at 0, 2, 5 and 7. The 64-bit product avoids overflow.
    const uint32_t rowStart = uint32_t(uint64_t(NR) * arg->Band / K);
    const uint32_t rowEnd = uint32_t(uint64_t(NR) * (arg->Band + 1) / K);
    uint8_t window[4 * kMaxWindow];
    for (uint32_t r = rowStart; r < rowEnd && r < NR; ++r) {
        BlockStats* row = ctx->RegRow[r];
        for (uint32_t c = 0; c < NC; ++c) {
            CopyWindow(ctx->Image, s, r, c, window);
            if (ctx->Run == 0) {
                StatsRun0(ctx, row[c], window);
            } else if (!StatsRun1(ctx, r, c, row[c], window)) {
                // The first block that fails ends the band, and its remaining blocks stay without
                // run 1 results, so the caller has to look at Failed.
                arg->Failed = 1;
                return nullptr;
            }
        }
    }
    return nullptr;
}
