// The region optimisation of one block: the skip test, the pixel window around the block, the
// candidate lists of every needed mode and blending variant, their refinement, and the choice of
// the mode with the least error.
#include "Library/Source/Codecs/QELTC/amtc/amtc_optimise.h"

#include <cstring>

namespace amtc_optimise
{

namespace
{

/// @brief The chosen pair of a block: the first candidate of the slot holding its chosen mode.
Pair ChosenPair(const BlockStats* b)
{
    for (int k = 0; k < AMTC_NUM_SLOTS; ++k)
        if (b->Slots[k].ModeId == b->ChosenMode && b->Slots[k].NumKept > 0)
            return {b->Slots[k].Cands[0].ColourA, b->Slots[k].Cands[0].ColourB};
    // Falls back to slot 0 when no slot of the chosen mode holds a candidate, and to a zero pair
    // when slot 0 is empty too, so a neighbour without candidates still yields defined colours.
    if (b->Slots[0].NumKept > 0)
        return {b->Slots[0].Cands[0].ColourA, b->Slots[0].Cands[0].ColourB};
    return {0u, 0u};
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
    // The window is centred on pixel (w/2, h/2) of the block and reaches one block size each way.
    // With w = 4 and c = 0, x0 is -2 and the 9 columns run from -2 to 6, so edge blocks need the
    // wrapping below.
    const int x0 = int(c) * w + w / 2 - w;
    const int y0 = int(r) * h + h / 2 - h;
    for (int j = 0; j < rows; ++j)
    {
        // The remainder of a negative number is negative in C++, so H is added and the remainder
        // taken again: with H = 16, row -2 becomes 14.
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

} // namespace

/// @brief The region optimisation of block (r, c).
void OptimiseBlock(const OptimiseContext* ctx, Workspace* ws, uint32_t r, uint32_t c)
{
    const EncoderSettings* s = ctx->Settings;
    const uint32_t NR = s->BlockRows;
    const uint32_t NC = s->BlockCols;
    BlockStats* block = &ctx->RegRow[r][c];
    // Within one pass, odd columns carry a stamp one higher than even columns. The skip test
    // therefore sees a change in an odd column as newer than an even block's own optimisation
    // under the same base.
    const uint32_t stamp = ctx->StampBase + (c % 2);

    const BlockStats* nb[9];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            // Adding NR first makes the unsigned sum for row -1 come out as NR - 1 rather than a
            // huge value. In an image one block wide or high, several entries of nb point to the
            // block itself.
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
        // Skipping needs every neighbour's change to be strictly older than this block's last
        // optimisation. An equal stamp runs the block again, since the order within one stamp is
        // not known here.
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
    // The bound lets RefineCandidate abandon a pair far worse than the current one: an error of
    // 250 gives 25000, and no candidate or an error below 100 gives 10000. The limit 21474835
    // keeps the product at 2147483500, within a signed 32-bit range; larger errors are used
    // unscaled.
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
    // Each thread has its own buffers, which keep old contents between calls. Only the first
    // numResults entries are valid, and that count restarts at zero for each slot.
    static thread_local CandidatePair results[kMaxResults];
    static thread_local CandidatePair scratch[kMaxResults];
    for (int k = 0; k < toTry; ++k)
    {
        CandidateSlot& slot = block->Slots[k];
        job.box = slot.Box;
        uint32_t numResults = 0;
        // Variants are tried only if some block of the neighbourhood is not of a single colour. A
        // step of 3 visits variants 0, 3 and 6; a step of 0 is raised to 1 because the loop would
        // never end.
        const uint32_t V = (s->BlendingVariants && !allSingle) ? 8u : 1u;
        const uint32_t vstep = s->BlendingVariantStep > 0 ? s->BlendingVariantStep : 1u;
        bool done = false;
        for (uint32_t v = 0; v < V && !done; v += vstep)
        {
            // RefineCandidate measures errors through these weights, so they must be rebuilt
            // before the variant's first candidate is refined.
            CreateBlendingAndUpdateWeights(list[k], nb, int(v), s, ws->infos);
            CandidatePair working[kMaxWorking];
            uint32_t numWorking = 0;
            for (uint32_t i = 0; i < slot.NumKept && i < AMTC_MAX_KEPT; ++i)
                working[numWorking++] = slot.Cands[i];
            if (block->SingleColour)
            {
                // The second call reads the alternative options for the blended weights, whose
                // colours may lie 3 units apart instead of 1. If a pure A or B option won, it
                // returns the same pair again and ContainsCand drops it.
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
            // The best pair of every other slot is also a starting point. Slots before k may
            // already hold pairs refined in this call.
            for (int o = 0; o < toTry; ++o)
            {
                const CandidateSlot& other = block->Slots[o];
                if (o == k || other.NumKept == 0)
                    continue;
                if (!ContainsCand(working, numWorking, other.Cands[0].ColourA, other.Cands[0].ColourB) && numWorking < kMaxWorking)
                    working[numWorking++] = other.Cands[0];
            }
            // The list is cleared per variant because the same pair has different errors under
            // different weights.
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
                    // The starting pair is recorded here because RefineCandidate records only the
                    // pairs it reaches from its second iteration on. A later candidate that an
                    // earlier refinement passed through is then skipped.
                    if (s->Iterations > 1 && job.numTried < kMaxTried)
                        job.tried[job.numTried++] = {a, b};
                    if (numResults < kMaxResults)
                    {
                        results[numResults] = RefineCandidate(job, a, b, v);
                        const int64_t total = results[numResults].TotalError;
                        ++numResults;
                        if (total == 0 || total < s->Threshold)
                        {
                            // Ends the candidates and the remaining variants of this slot only;
                            // the other slots are still refined.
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
        // Must be compared before Cands[0] is overwritten. The same pair found under a non-zero
        // variant also counts as a change.
        slotChanged[k] = !(slot.NumKept > 0 && results[0].ColourA == slot.Cands[0].ColourA &&
                           results[0].ColourB == slot.Cands[0].ColourB && results[0].Variant == 0);
        slot.Cands[0] = results[0];
        uint32_t kept = 1;
        for (uint32_t i = 1; i < numResults && kept < keep; ++i)
        {
            // Different starts or variants can end at the same pair; only the first in sorted
            // order is kept.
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
            // Neighbours read ChangedStamp in their skip test, so an unchanged pair leaves it
            // alone and lets them settle. With fewer than two iterations it is set regardless.
            if (slotChanged[winner] || s->Iterations < 2)
                block->ChangedStamp = stamp;
        }
        else
        {
            block->ChosenMode = block->Slots[winner].ModeId;
            block->ChangedStamp = stamp;
        }
    }
    // Reached only after a full run, so a forced block whose mode list was empty stays forced.
    block->Force = 0;
}

} // namespace amtc_optimise
