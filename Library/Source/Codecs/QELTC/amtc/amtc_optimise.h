#pragma once
// What the stages of the optimise worker share: the capacities of its lists, the per-thread work
// space, the record of the block being refined, and the stage functions one file calls in another.
// Everything here is internal to the worker's files (namespace amtc_optimise).
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <cstdint>

namespace amtc_optimise
{

/// Largest window: 17 x 9 pixels (2 bpp).
constexpr uint32_t kMaxWindow = 153;
/// Capacity of the tried-pair list.
constexpr uint32_t kMaxTried = 100;
/// Capacity of a working candidate list (kept, single-colour, other slots, variants).
constexpr uint32_t kMaxWorking = 32;
/// Capacity of the result list of one mode (every candidate of every blending variant).
constexpr uint32_t kMaxResults = 8 * kMaxWorking;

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

/// @brief Whether the pair is in the list.
inline bool Contains(const Pair* list, uint32_t n, uint32_t a, uint32_t b)
{
    for (uint32_t i = 0; i < n; ++i)
        if (list[i].a == a && list[i].b == b)
            return true;
    return false;
}

/// @brief Whether the pair is among the first n candidates.
inline bool ContainsCand(const CandidatePair* list, uint32_t n, uint32_t a, uint32_t b)
{
    for (uint32_t i = 0; i < n; ++i)
        if (list[i].ColourA == a && list[i].ColourB == b)
            return true;
    return false;
}

/// @brief The region optimisation of block (r, c) (amtc_region.cpp).
void OptimiseBlock(const OptimiseContext* ctx, Workspace* ws, uint32_t r, uint32_t c);
/// @brief Refines one candidate pair by least-squares steps; the best pair seen with its errors
/// (amtc_refine.cpp).
CandidatePair RefineCandidate(BlockJob& job, uint32_t startA, uint32_t startB, uint32_t variant);
/// @brief Island-grouped errors of a 4 bpp window: pixels of one island share one choice
/// (amtc_islands.cpp).
void EvalGroupsAndGetErrors4BPP(Workspace* ws, const QuadColourSet* quads, bool withRing, int64_t* sums);
/// @brief Appends up to the settings' number of variant candidates made from the best pair
/// (amtc_variants.cpp).
void MakeVariantCandidates(BlockJob& job, const CandidateSlot& slot, const CandidatePair& bestRes,
                           const CandidatePair* results, uint32_t numCompared, CandidatePair* working,
                           uint32_t& numWorking, uint32_t stamp, uint32_t r, uint32_t c);

} // namespace amtc_optimise
