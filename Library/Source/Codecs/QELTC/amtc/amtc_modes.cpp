// The optimise worker's mode lists and result order: the mode ids tried for a block and the sort
// order of refined candidate pairs.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <cstdio>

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
