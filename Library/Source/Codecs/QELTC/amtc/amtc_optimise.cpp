// The optimisation worker: one thread's share of an optimisation phase, a band of block rows of
// one parity, visited row by row in a fixed column order, each block through the region
// optimisation (amtc_region.cpp). For every block the candidate pairs of each needed mode are
// refined by least squares against the neighbours' fixed colours, the best few kept per mode and
// the mode with the least error chosen.
#include "Library/Source/Codecs/QELTC/amtc/amtc_optimise.h"

#include <cstdio>

using amtc_optimise::Workspace;
using amtc_optimise::kMaxWindow;
using amtc_optimise::OptimiseBlock;

namespace
{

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
