// The optimisation worker: for every block of its band, the candidate pairs of each needed mode
// are refined by least squares against the neighbours' fixed colours, the best few kept per mode
// and the mode with the least error chosen.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

/// Largest window: 17 x 9 pixels (2 bpp).
constexpr uint32_t kMaxWindow = 153;
/// Capacity of the tried-pair list.
constexpr uint32_t kMaxTried = 100;
/// Capacity of a working candidate list (kept, single-colour, other slots, variants).
constexpr uint32_t kMaxWorking = 32;
/// Capacity of the result list of one mode (every candidate of every blending variant).
constexpr uint32_t kMaxResults = 8 * kMaxWorking;

/// Mixing weights of the variant candidates made from the best pair.
const float AlternativeWeightSet[13][2] = {
    {0.25f, 0.75f}, {0.25f, 1.0f},   {0.0f, 0.75f},  {-0.25f, 1.25f}, {-0.5f, 1.0f},  {0.0f, 1.5f},   {0.0f, 0.125f},
    {0.875f, 1.0f}, {1.0f, 0.0f},    {0.0f, 0.625f}, {0.375f, 1.0f},  {0.375f, 0.625f}, {0.75f, 0.25f}};

/// The four blocks (row-major in the 3 x 3 neighbourhood) around each quadrant of the window.
const int QuadBlocks[4][4] = {{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}};

/// Pairs of choices (punch-through class 0, class 1) an island with both classes may use.
const int Compatible43Pairings[6][2] = {{0, 0}, {3, 3}, {0, 2}, {3, 2}, {1, 1}, {2, 1}};

/// A colour pair without errors.
struct Pair
{
    uint32_t a;
    uint32_t b;
};

/// Per-thread work space of the region optimisation.
struct Workspace
{
    uint8_t window[kMaxWindow * 4];
    PixelBlendInfo infos[kMaxWindow];
    uint8_t islandIds[kMaxWindow];
    uint8_t islandOrder[kMaxWindow];
    PackedFittingParams fit;
    uint32_t numPixels;
    bool islands;
};

/// Everything the refinement of one block needs.
struct BlockJob
{
    const EncoderSettings* settings;
    Workspace* ws;
    BlockStats* block;
    const OrientedBBox* box;
    uint32_t nbA[9];
    uint32_t nbB[9];
    int64_t bound;
    Pair tried[kMaxTried];
    uint32_t numTried;
};

/// @brief Error of a choice colour against a pixel (alpha weighed 30 times for alpha 0 or 255).
uint32_t PixelError(const uint8_t* pixel, uint32_t colour)
{
    uint32_t sum = 0;
    for (int c = 0; c < 3; ++c)
    {
        const int d = int(pixel[c]) - int(PackedChannel(colour, c));
        sum += uint32_t(d * d);
    }
    const int f = (pixel[3] == 0 || pixel[3] == 255) ? 30 : 1;
    const int d = (int(pixel[3]) - int(PackedA(colour))) * f;
    return sum + uint32_t(d * d);
}

/// @brief The chosen pair of a block: the first candidate of the slot holding its chosen mode.
Pair ChosenPair(const BlockStats* b)
{
    for (int k = 0; k < AMTC_NUM_SLOTS; ++k)
        if (b->Slots[k].ModeId == b->ChosenMode && b->Slots[k].NumKept > 0)
            return {b->Slots[k].Cands[0].ColourA, b->Slots[k].Cands[0].ColourB};
    if (b->Slots[0].NumKept > 0)
        return {b->Slots[0].Cands[0].ColourA, b->Slots[0].Cands[0].ColourB};
    return {0u, 0u};
}

/// @brief Whether the pair is in the list.
bool Contains(const Pair* list, uint32_t n, uint32_t a, uint32_t b)
{
    for (uint32_t i = 0; i < n; ++i)
        if (list[i].a == a && list[i].b == b)
            return true;
    return false;
}

/// @brief Whether the pair is among the first n candidates.
bool ContainsCand(const CandidatePair* list, uint32_t n, uint32_t a, uint32_t b)
{
    for (uint32_t i = 0; i < n; ++i)
        if (list[i].ColourA == a && list[i].ColourB == b)
            return true;
    return false;
}

/// @brief Largest absolute component of a 4-float step.
float MaxAbs(const float* v)
{
    float m = 0.0f;
    for (int c = 0; c < 4; ++c)
        m = std::fabs(v[c]) > m ? std::fabs(v[c]) : m;
    return m;
}

/// @brief Scales a step down so that its largest component is at most 50.
void LimitStep(float* v)
{
    const float m = MaxAbs(v);
    if (m > 50.0f)
        for (int c = 0; c < 4; ++c)
            v[c] *= 50.0f / m;
}

/// @brief Lengthens a step whose largest component lies between 2 and 4.1 to 4.1, so that small
/// steps still reach the next representable value.
void BoostStep(float* v)
{
    const float m = MaxAbs(v);
    if (m > 2.0f && m < 4.1f)
        for (int c = 0; c < 4; ++c)
            v[c] *= 4.1f / m;
}

/// @brief Island-grouped errors of a 4 bpp window: pixels of one island share one choice.
void EvalGroupsAndGetErrors4BPP(Workspace* ws, const QuadColourSet* quads, bool withRing, int64_t* sums)
{
    const uint32_t n = ws->numPixels;
    uint32_t i = 0;
    while (i < n)
    {
        const uint8_t id = ws->islandIds[ws->islandOrder[i]];
        uint32_t end = i;
        while (end < n && ws->islandIds[ws->islandOrder[end]] == id)
            ++end;
        uint64_t E[2][4][3];
        std::memset(E, 0, sizeof(E));
        uint32_t classCount[2] = {0, 0};
        uint32_t members[kMaxWindow];
        uint32_t memberColours[kMaxWindow][4];
        uint8_t memberWeights[kMaxWindow][3][4];
        uint32_t numMembers = 0;
        for (uint32_t j = i; j < end; ++j)
        {
            const uint32_t p = ws->islandOrder[j];
            const PixelBlendInfo& info = ws->infos[p];
            const uint8_t* px = ws->window + 4 * p;
            const bool alone = info.PaletteFlag || info.PaletteKind == 2 || info.PaletteKind == 1 || info.InfluenceClass == 0;
            if (alone)
            {
                if (info.InfluenceClass == 0 && !withRing)
                    continue;
                uint32_t ch = 0;
                sums[info.InfluenceClass] += SynthCandsAndBestFitPixel(px, &info, quads, p, 0, &ws->fit, &ch, 0, nullptr, nullptr);
                continue;
            }
            uint32_t colours[8];
            uint8_t weights[3][8];
            SynthesisePixelColourChoices(&info, quads, colours, weights);
            const int pc = info.PunchThroughClass ? 1 : 0;
            for (int k = 0; k < 4; ++k)
            {
                E[pc][k][info.InfluenceClass] += PixelError(px, colours[k]);
                memberColours[numMembers][k] = colours[k];
                for (int w = 0; w < 3; ++w)
                    memberWeights[numMembers][w][k] = weights[w][k];
            }
            ++classCount[pc];
            members[numMembers++] = p;
        }
        if (numMembers > 0)
        {
            int choice[2] = {0, 0};
            if (classCount[0] == 0 || classCount[1] == 0)
            {
                const int pc = classCount[1] ? 1 : 0;
                uint64_t T[4];
                for (int k = 0; k < 4; ++k)
                    T[k] = E[pc][k][0] + E[pc][k][1] + E[pc][k][2];
                int c = (T[3] <= T[0] && T[3] <= T[1]) ? 3 : (T[0] <= T[1] ? 0 : 1);
                if (T[2] < T[c])
                    c = 2;
                choice[0] = choice[1] = c;
            }
            else
            {
                uint64_t best = 0;
                for (int q = 0; q < 6; ++q)
                {
                    const int k0 = Compatible43Pairings[q][0];
                    const int k1 = Compatible43Pairings[q][1];
                    const uint64_t s = E[0][k0][0] + E[0][k0][1] + E[0][k0][2] + E[1][k1][0] + E[1][k1][1] + E[1][k1][2];
                    if (q == 0 || s < best)
                    {
                        best = s;
                        choice[0] = k0;
                        choice[1] = k1;
                    }
                }
            }
            for (int pc = 0; pc < 2; ++pc)
                if (classCount[pc])
                    for (int cls = 0; cls < 3; ++cls)
                        sums[cls] += int64_t(E[pc][choice[pc]][cls]);
            for (uint32_t m = 0; m < numMembers; ++m)
            {
                const uint32_t p = members[m];
                const PixelBlendInfo& info = ws->infos[p];
                const int k = choice[info.PunchThroughClass ? 1 : 0];
                const uint32_t colour = memberColours[m][k];
                const uint8_t* px = ws->window + 4 * p;
                PackedFittingParams& f = ws->fit;
                f.OwnBlockWeights[p] = memberWeights[m][0][k];
                f.BWeights[p] = memberWeights[m][1][k];
                f.PixelWeights[p] = float(memberWeights[m][2][k]);
                for (int c = 0; c < 4; ++c)
                    f.Residuals[p * 4 + c] = float(int(px[c]) - int(PackedChannel(colour, c)));
                f.Choices[p] = uint8_t(k);
            }
        }
        i = end;
    }
}

/// @brief Refines one candidate pair by least-squares steps; the best pair seen with its errors.
CandidatePair RefineCandidate(BlockJob& job, uint32_t startA, uint32_t startB, uint32_t variant)
{
    const EncoderSettings* s = job.settings;
    Workspace* ws = job.ws;
    const bool is4 = s->Bpp == 4;
    uint32_t A = startA;
    uint32_t B = startB;
    CandidatePair best;
    best.ColourA = A;
    best.ColourB = B;
    best.TotalError = AMTC_LARGE_ERROR;
    best.InBlockError = 0;
    best.Variant = variant;
    int64_t ringSum = 0;
    const uint32_t iterations = s->Iterations > 0 ? s->Iterations : 1;
    for (uint32_t n = 0; n < iterations; ++n)
    {
        uint32_t nbA[9];
        uint32_t nbB[9];
        std::memcpy(nbA, job.nbA, sizeof(nbA));
        std::memcpy(nbB, job.nbB, sizeof(nbB));
        nbA[4] = A;
        nbB[4] = B;
        const bool oneWide = s->BlockCols == 1;
        const bool oneHigh = s->BlockRows == 1;
        if (oneWide && oneHigh)
            for (int k = 0; k < 9; ++k)
            {
                nbA[k] = A;
                nbB[k] = B;
            }
        else if (oneWide)
        {
            nbA[3] = nbA[5] = A;
            nbB[3] = nbB[5] = B;
        }
        else if (oneHigh)
        {
            nbA[1] = nbA[7] = A;
            nbB[1] = nbB[7] = B;
        }
        if (n >= 1 && job.numTried < kMaxTried && !Contains(job.tried, job.numTried, A, B))
            job.tried[job.numTried++] = {A, B};

        int64_t sums[3] = {0, 0, 0};
        if (is4)
        {
            QuadColourSet quads[4];
            for (int q = 0; q < 4; ++q)
                for (int i = 0; i < 4; ++i)
                {
                    quads[q][i] = nbA[QuadBlocks[q][i]];
                    quads[q][4 + i] = nbB[QuadBlocks[q][i]];
                }
            if (ws->islands)
                EvalGroupsAndGetErrors4BPP(ws, quads, n == 0, sums);
            else
                for (uint32_t p = 0; p < ws->numPixels; ++p)
                {
                    const PixelBlendInfo& info = ws->infos[p];
                    if (info.InfluenceClass == 0 && n > 0)
                        continue;
                    uint32_t ch = 0;
                    sums[info.InfluenceClass] +=
                        SynthCandsAndBestFitPixel(ws->window + 4 * p, &info, quads, p, 0, &ws->fit, &ch, 0, nullptr, nullptr);
                }
            if (n == 0)
                ringSum = sums[0];
            sums[0] = ringSum;
        }
        else
        {
            uint32_t pairs[18];
            for (int k = 0; k < 9; ++k)
            {
                pairs[2 * k] = nbA[k];
                pairs[2 * k + 1] = nbB[k];
            }
            EvalErrors2BPP res;
            if (!EvalAllCandsAndGetErrors2BPP(ws->infos, ws->window, pairs, &ws->fit, &res))
                break;
            sums[1] = res.InBlockError;
            sums[2] = res.Error - res.InBlockError;
        }
        const int64_t total = sums[0] + sums[1] + sums[2];
        if (total < best.TotalError || (total == best.TotalError && sums[1] > best.InBlockError))
        {
            best.ColourA = A;
            best.ColourB = B;
            best.TotalError = total;
            best.InBlockError = sums[1];
        }
        if (total >= job.bound || total == 0 || n + 1 == iterations)
            break;

        float step[8];
        const int code = FitOnlyCentralRepPairsToWeights(int(ws->numPixels), &ws->fit, step);
        float* dA = step;
        float* dB = step + 4;
        LimitStep(dA);
        LimitStep(dB);
        float fA[4];
        float fB[4];
        ConvertIntPixelToFloat(A, fA);
        ConvertIntPixelToFloat(B, fB);
        if (code == 0)
        {
            if (MaxAbs(dA) < 1.0f && MaxAbs(dB) < 1.0f)
                break;
            BoostStep(dA);
            BoostStep(dB);
            for (int c = 0; c < 4; ++c)
            {
                fA[c] += dA[c];
                fB[c] += dB[c];
            }
        }
        else if (code == 1)
        {
            BoostStep(dB);
            AdjustUnderusedCandidates(B, A, dB, fB, fA);
        }
        else if (code == 2)
        {
            BoostStep(dA);
            AdjustUnderusedCandidates(A, B, dA, fA, fB);
        }
        else
        {
            BoostStep(dA);
            BoostStep(dB);
            float diff = 0.0f;
            for (int c = 0; c < 4; ++c)
            {
                fA[c] += dA[c];
                fB[c] += dB[c];
                diff = std::fabs(fA[c] - fB[c]) > diff ? std::fabs(fA[c] - fB[c]) : diff;
            }
            if (diff > 16.0f)
                for (int c = 0; c < 4; ++c)
                {
                    const float a = fA[c];
                    const float b = fB[c];
                    fA[c] = 0.625f * a + 0.375f * b;
                    fB[c] = 0.625f * b + 0.375f * a;
                }
        }
        if (s->Clamp && job.box != nullptr)
        {
            ClampToOrientedBBox(job.box, fA);
            ClampToOrientedBBox(job.box, fB);
        }
        uint32_t nA = 0;
        uint32_t nB = 0;
        MapToRepresentableColours(int(s->Version2), fA, fB, &nA, &nB);
        if (nA == A && nB == B)
            break;
        A = nA;
        B = nB;
    }
    return best;
}

/// @brief Appends up to the settings' number of variant candidates made from the best pair.
void MakeVariantCandidates(BlockJob& job, const CandidateSlot& slot, const CandidatePair& bestRes,
                           const CandidatePair* results, uint32_t numCompared, CandidatePair* working,
                           uint32_t& numWorking, uint32_t stamp, uint32_t r, uint32_t c)
{
    const EncoderSettings* s = job.settings;
    const uint32_t variants = s->NumVariants < 13 ? s->NumVariants : 13;
    Pair made[13];
    uint32_t numMade = 0;
    const uint32_t mode = slot.ModeId;
    const bool palette = (mode & 3u) == 3u && (mode & 8u) == 0;
    const uint32_t np = job.block->NumPaletteColours < 5 ? job.block->NumPaletteColours : 5;
    for (uint32_t j = 0; j < variants && numWorking < kMaxWorking; ++j)
    {
        uint32_t nA = 0;
        uint32_t nB = 0;
        if (palette)
        {
            if (np == 0)
                break;
            uint32_t pa = 0;
            uint32_t pb = 0;
            if (np == 1)
            {
                if (j > 1)
                    break;
                pa = pb = job.block->Palette[0];
            }
            else
            {
                const uint32_t P = np * (np - 1) / 2;
                if (j >= 2 * P)
                    break;
                uint32_t idx = j % P;
                uint32_t p = 0;
                uint32_t q = 1;
                for (p = 0; p < np; ++p)
                {
                    const uint32_t row = np - 1 - p;
                    if (idx < row)
                    {
                        q = p + 1 + idx;
                        break;
                    }
                    idx -= row;
                }
                const uint32_t parity = ((stamp / 4) ^ c ^ r) % 2;
                if (parity == (j >= P ? 1u : 0u))
                {
                    pa = job.block->Palette[p];
                    pb = job.block->Palette[q];
                }
                else
                {
                    pa = job.block->Palette[q];
                    pb = job.block->Palette[p];
                }
            }
            MapToRepresentableColoursInt(1, pa, pb, &nA, &nB);
        }
        else
        {
            float fA[4];
            float fB[4];
            MixPixelF(fA, bestRes.ColourA, bestRes.ColourB, AlternativeWeightSet[j][0]);
            MixPixelF(fB, bestRes.ColourA, bestRes.ColourB, AlternativeWeightSet[j][1]);
            if (s->Clamp && job.box != nullptr)
            {
                ClampToOrientedBBox(job.box, fA);
                ClampToOrientedBBox(job.box, fB);
            }
            MapToRepresentableColours(int(s->Version2), fA, fB, &nA, &nB);
            if (nA == bestRes.ColourA && nB == bestRes.ColourB)
                continue;
        }
        if (Contains(made, numMade, nA, nB) || ContainsCand(results, numCompared, nA, nB))
            continue;
        made[numMade++] = {nA, nB};
        CandidatePair& w = working[numWorking++];
        w.ColourA = nA;
        w.ColourB = nB;
        w.TotalError = AMTC_LARGE_ERROR;
        w.InBlockError = 0;
        w.Variant = 0;
    }
}

/// @brief Copies the window around block (r, c) with wrapping at all image edges.
void CopyWindow(const QELTCImage* image, const EncoderSettings* s, uint32_t r, uint32_t c, uint8_t* window)
{
    const int w = s->BlockWidth;
    const int h = s->BlockHeight;
    const int cols = 2 * w + 1;
    const int rows = 2 * h + 1;
    const int W = int(image->Width);
    const int H = int(image->Height);
    const int x0 = int(c) * w + w / 2 - w;
    const int y0 = int(r) * h + h / 2 - h;
    for (int j = 0; j < rows; ++j)
    {
        const int y = ((y0 + j) % H + H) % H;
        const uint8_t* src = image->Rows[y];
        uint8_t* dst = window + size_t(j) * cols * 4;
        if (x0 >= 0 && x0 + cols - 1 < W)
            std::memcpy(dst, src + size_t(x0) * 4, size_t(cols) * 4);
        else
            for (int i = 0; i < cols; ++i)
            {
                const int x = ((x0 + i) % W + W) % W;
                std::memcpy(dst + i * 4, src + size_t(x) * 4, 4);
            }
    }
}

/// @brief The region optimisation of block (r, c).
void OptimiseBlock(const OptimiseContext* ctx, Workspace* ws, uint32_t r, uint32_t c)
{
    const EncoderSettings* s = ctx->Settings;
    const uint32_t NR = s->BlockRows;
    const uint32_t NC = s->BlockCols;
    BlockStats* block = &ctx->RegRow[r][c];
    const uint32_t stamp = ctx->StampBase + (c % 2);

    const BlockStats* nb[9];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const uint32_t rr = (r + NR + uint32_t(dy + 0)) % NR;
            const uint32_t cc = (c + NC + uint32_t(dx + 0)) % NC;
            nb[(dy + 1) * 3 + (dx + 1)] = &ctx->RegRow[rr][cc];
        }

    if (!s->ParamsChanged)
    {
        uint32_t M = 0;
        for (int k = 0; k < 9; ++k)
            if (k != 4 && nb[k]->ChangedStamp > M)
                M = nb[k]->ChangedStamp;
        if (M < block->OptimisedStamp && !block->Force)
            return;
    }
    CopyWindow(ctx->Image, s, r, c, ws->window);
    block->OptimisedStamp = stamp;
    ws->islands = false;
    if (block->Analysis && s->GraphicsAnalysis && s->Bpp == 4)
        ws->islands = AnalyseGraphicsProperties(ws->window, s, ws->islandIds, ws->islandOrder) >= 0;

    int list[AMTC_NUM_SLOTS];
    const int count = ConstructListOfNeededModes(s, block, int(s->HardEdge), list);
    if (count <= 0)
        return;

    BlockJob job;
    job.settings = s;
    job.ws = ws;
    job.block = block;
    int64_t bound = 100;
    for (int k = 0; k < AMTC_NUM_SLOTS; ++k)
        if (block->Slots[k].ModeId == block->ChosenMode && block->Slots[k].NumKept > 0)
        {
            bound = block->Slots[k].Cands[0].TotalError;
            break;
        }
    if (bound < 100)
        bound = 100;
    if (bound <= 21474835)
        bound *= 100;
    job.bound = bound;
    for (int k = 0; k < 9; ++k)
    {
        const Pair p = ChosenPair(nb[k]);
        job.nbA[k] = p.a;
        job.nbB[k] = p.b;
    }
    bool allSingle = true;
    for (int k = 0; k < 9; ++k)
        allSingle = allSingle && nb[k]->SingleColour;

    const int toTry = (block->SingleColour && count >= 2) ? 2 : count;
    bool slotChanged[AMTC_NUM_SLOTS] = {};
    const uint32_t keep = s->NumCandidates < 1 ? 1u : (s->NumCandidates > AMTC_MAX_KEPT ? AMTC_MAX_KEPT : s->NumCandidates);
    static thread_local CandidatePair results[kMaxResults];
    static thread_local CandidatePair scratch[kMaxResults];
    for (int k = 0; k < toTry; ++k)
    {
        CandidateSlot& slot = block->Slots[k];
        job.box = slot.Box;
        uint32_t numResults = 0;
        const uint32_t V = (s->BlendingVariants && !allSingle) ? 8u : 1u;
        const uint32_t vstep = s->BlendingVariantStep > 0 ? s->BlendingVariantStep : 1u;
        bool done = false;
        for (uint32_t v = 0; v < V && !done; v += vstep)
        {
            CreateBlendingAndUpdateWeights(list[k], nb, int(v), s, ws->infos);
            CandidatePair working[kMaxWorking];
            uint32_t numWorking = 0;
            for (uint32_t i = 0; i < slot.NumKept && i < AMTC_MAX_KEPT; ++i)
                working[numWorking++] = slot.Cands[i];
            if (block->SingleColour)
            {
                for (int call = 0; call < (allSingle ? 2 : 1); ++call)
                {
                    uint32_t a = 0;
                    uint32_t b = 0;
                    GetSingleColourBestMatchReps(block->Sets[0].Colour, slot.ModeId == 1, int(s->Version2), call == 0, &a, &b);
                    if (!ContainsCand(working, numWorking, a, b) && numWorking < kMaxWorking)
                    {
                        working[numWorking] = CandidatePair{a, b, AMTC_LARGE_ERROR, 0, 0};
                        ++numWorking;
                    }
                }
            }
            for (int o = 0; o < toTry; ++o)
            {
                const CandidateSlot& other = block->Slots[o];
                if (o == k || other.NumKept == 0)
                    continue;
                if (!ContainsCand(working, numWorking, other.Cands[0].ColourA, other.Cands[0].ColourB) && numWorking < kMaxWorking)
                    working[numWorking++] = other.Cands[0];
            }
            job.numTried = 0;
            bool variantsMade = false;
            const uint32_t baseCount = numWorking;
            const uint32_t firstResult = numResults;
            for (uint32_t i = 0; i < numWorking && !done; ++i)
            {
                const uint32_t a = working[i].ColourA;
                const uint32_t b = working[i].ColourB;
                if (!Contains(job.tried, job.numTried, a, b))
                {
                    if (s->Iterations > 1 && job.numTried < kMaxTried)
                        job.tried[job.numTried++] = {a, b};
                    if (numResults < kMaxResults)
                    {
                        results[numResults] = RefineCandidate(job, a, b, v);
                        const int64_t total = results[numResults].TotalError;
                        ++numResults;
                        if (total == 0 || total < s->Threshold)
                        {
                            done = true;
                            break;
                        }
                    }
                }
                // Once the working list's own candidates are done, variants of the best are added.
                if (i + 1 == baseCount && !variantsMade && numResults > firstResult)
                {
                    variantsMade = true;
                    uint32_t bi = firstResult;
                    for (uint32_t q = firstResult + 1; q < numResults; ++q)
                        if (results[q].TotalError < results[bi].TotalError)
                            bi = q;
                    const CandidatePair bestRes = results[bi];
                    MakeVariantCandidates(job, slot, bestRes, results + firstResult, numResults - firstResult, working,
                                          numWorking, stamp, r, c);
                }
            }
        }
        if (numResults == 0)
            continue;
        qelmergesort(results, scratch, numResults, sizeof(CandidatePair), CompareCandidates);
        slotChanged[k] = !(slot.NumKept > 0 && results[0].ColourA == slot.Cands[0].ColourA &&
                           results[0].ColourB == slot.Cands[0].ColourB && results[0].Variant == 0);
        slot.Cands[0] = results[0];
        uint32_t kept = 1;
        for (uint32_t i = 1; i < numResults && kept < keep; ++i)
        {
            if (ContainsCand(slot.Cands, kept, results[i].ColourA, results[i].ColourB))
                continue;
            slot.Cands[kept++] = results[i];
        }
        slot.NumKept = uint8_t(kept);
    }

    // Mode choice: least error wins; on a tie the current mode keeps its place.
    int winner = -1;
    for (int k = 0; k < toTry; ++k)
    {
        const CandidateSlot& slot = block->Slots[k];
        if (slot.NumKept == 0)
            continue;
        if (winner < 0 || slot.Cands[0].TotalError < block->Slots[winner].Cands[0].TotalError ||
            (slot.Cands[0].TotalError == block->Slots[winner].Cands[0].TotalError && slot.ModeId == block->ChosenMode))
            winner = k;
    }
    if (winner >= 0)
    {
        if (block->Slots[winner].ModeId == block->ChosenMode)
        {
            if (slotChanged[winner] || s->Iterations < 2)
                block->ChangedStamp = stamp;
        }
        else
        {
            block->ChosenMode = block->Slots[winner].ModeId;
            block->ChangedStamp = stamp;
        }
    }
    block->Force = 0;
}

/// @brief Column visited at visit number n of a row of NC blocks: 0, 2, 1, 4, 3, 6, 5, ... with the
/// last column last when NC is even.
uint32_t VisitColumn(uint32_t n, uint32_t NC)
{
    if (n == 0)
        return 0;
    if ((NC % 2) == 0 && n == NC - 1)
        return NC - 1;
    return n - 1 + 2 * (n % 2);
}

} // namespace

/// @brief Mode ids to try for a block; their count, 0 for an unsupported bits-per-pixel value.
int ConstructListOfNeededModes(const EncoderSettings* settings, const BlockStats* block, int hardEdge, int* list)
{
    const bool v2 = settings->Version2 != 0;
    if (settings->Bpp == 2)
    {
        const uint32_t hint = block != nullptr ? block->DirectionHint : 0;
        if (hint == 0)
        {
            for (int i = 0; i < 4; ++i)
                list[i] = 8 + i;
            if (v2 && hardEdge)
            {
                for (int i = 0; i < 4; ++i)
                    list[4 + i] = 12 + i;
                return 8;
            }
            return 4;
        }
        const int x = hint == 2 ? 10 : (hint == 1 ? 9 : 11);
        list[0] = 8;
        list[1] = x;
        list[2] = 12;
        list[3] = x + 4;
        return (v2 && hardEdge) ? 4 : 2;
    }
    if (settings->Bpp == 4)
    {
        static const int start[6] = {0, 0, 4, 4, 0, 0};
        static const int cnt[6] = {2, 4, 2, 4, 2, 4};
        static const int start2[6] = {0, 0, 0, 0, 4, 4};
        static const int cnt2[6] = {0, 0, 0, 0, 2, 4};
        const int family = settings->Family;
        int choice = 0;
        if (v2)
        {
            if (hardEdge)
                choice = family == 4 ? 1 : (family < 3 ? 3 : 5);
            else
                choice = family == 4 ? 0 : (family < 3 ? 2 : 4);
        }
        int n = 0;
        for (int i = 0; i < cnt[choice]; ++i)
            list[n++] = start[choice] + i;
        for (int i = 0; i < cnt2[choice]; ++i)
            list[n++] = start2[choice] + i;
        return n;
    }
    std::fprintf(stderr, "Exiting! 1bpp not yet implemented (OptimiseRegion)\n");
    list[0] = 0;
    return 0;
}

/// @brief Sort order of candidate pairs: total error, then in-block error, ascending.
int CompareCandidates(const void* a, const void* b)
{
    const CandidatePair* x = static_cast<const CandidatePair*>(a);
    const CandidatePair* y = static_cast<const CandidatePair*>(b);
    if (x->TotalError != y->TotalError)
        return x->TotalError < y->TotalError ? -1 : 1;
    if (x->InBlockError != y->InBlockError)
        return x->InBlockError < y->InBlockError ? -1 : 1;
    return 0;
}

/// @brief Moves the used colour X by its step and pulls the idle colour Y towards it, or onto the
/// old X when Y lies behind the step.
void AdjustUnderusedCandidates(uint32_t usedX, uint32_t idleY, const float* stepX, float* outX, float* outY)
{
    float x[4];
    float y[4];
    ConvertIntPixelToFloat(usedX, x);
    ConvertIntPixelToFloat(idleY, y);
    float d = 0.0f;
    for (int c = 0; c < 4; ++c)
        d += (y[c] - x[c]) * stepX[c];
    for (int c = 0; c < 4; ++c)
    {
        const float nx = x[c] + stepX[c];
        outY[c] = d >= 0.0f ? 0.75f * nx + 0.25f * y[c] : x[c];
        outX[c] = nx;
    }
}

/// @brief Optimises every block of one band of block rows of one parity; null.
void* RunAnOptimisePhaseThread(void* argument)
{
    AMTCThreadArg* arg = static_cast<AMTCThreadArg*>(argument);
    const OptimiseContext* ctx = static_cast<const OptimiseContext*>(arg->Context);
    const EncoderSettings* s = ctx->Settings;
    if (s->Bpp != 2 && s->Bpp != 4)
    {
        int list[AMTC_NUM_SLOTS];
        ConstructListOfNeededModes(s, nullptr, 0, list);
        arg->Failed = 1;
        return nullptr;
    }
    const uint32_t NR = s->BlockRows;
    const uint32_t NC = s->BlockCols;
    const uint32_t K = ctx->NumThreads;
    const uint32_t i = arg->Band;
    if (NR == 0 || NC == 0 || K == 0 || i >= K)
        return nullptr;
    static thread_local Workspace ws;
    ws.numPixels = uint32_t(2 * s->BlockWidth + 1) * uint32_t(2 * s->BlockHeight + 1);
    if (ws.numPixels > kMaxWindow || !InitialisePackedFittingParams(ws.numPixels, 0, 0, nullptr, &ws.fit))
    {
        std::fprintf(stderr, "Err: Failed to allocate OptimiseRegion working space!!\n");
        arg->Failed = 1;
        return nullptr;
    }
    const uint32_t half = NR / 2;
    auto bandEnd = [&](uint32_t band) { return (band + 1 == K) ? NR : 2 * ((half * (band + 1)) / K); };
    const uint32_t start = ctx->Phase + 2 * ((half * i) / K);
    uint32_t end = bandEnd(i);
    // With an odd number of rows the last row and row 0 are both even and neighbours through the
    // wrap. The band that holds row 0 does the last row too, after its own rows, so that the result
    // does not depend on the number of threads.
    bool lastRowHere = false;
    if (ctx->Phase == 0 && (NR % 2) == 1 && NR > 1)
    {
        uint32_t owner = 0;
        while (owner + 1 < K && bandEnd(owner) == 0)
            ++owner;
        if (owner != K - 1)
        {
            if (i == K - 1)
                end = NR - 1;
            lastRowHere = (i == owner);
        }
    }
    auto doRow = [&](uint32_t r) {
        for (uint32_t n = 0; n < NC; ++n)
            OptimiseBlock(ctx, &ws, r, VisitColumn(n, NC));
    };
    for (uint32_t r = start; r < end; r += 2)
        doRow(r);
    if (lastRowHere)
        doRow(NR - 1);
    ReleasePackedFittingParams(&ws.fit);
    return nullptr;
}
