// Island grouping of the optimise worker (4 bpp): the pixels of one island of the graphics
// analysis share one modulation choice, picked from the island's summed errors per choice.
#include "Library/Source/Codecs/QELTC/amtc/amtc_optimise.h"

#include <cstring>

namespace amtc_optimise
{

namespace
{

/// Pairs of choices (punch-through class 0, class 1) an island with both classes may use.
const int Compatible43Pairings[6][2] = {{0, 0}, {3, 3}, {0, 2}, {3, 2}, {1, 1}, {2, 1}};

} // namespace

/// @brief Island-grouped errors of a 4 bpp window: pixels of one island share one choice.
void EvalGroupsAndGetErrors4BPP(Workspace* ws, const QuadColourSet* quads, bool withRing, int64_t* sums)
{
    const uint32_t n = ws->numPixels;
    uint32_t i = 0;
    // Each pass handles one run of equal ids, so islandOrder must list an island's pixels next to
    // each other; a split island would be given a separate choice for each run.
    while (i < n)
    {
        const uint8_t id = ws->islandIds[ws->islandOrder[i]];
        uint32_t end = i;
        while (end < n && ws->islandIds[ws->islandOrder[end]] == id)
            ++end;
        // Indexed by punch-through class, choice and influence class. The last index lets the
        // errors of the winning choice go to the right entry of sums.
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
            // These pixels pick their own best choice and have no say in the island's. As
            // influence class 0 always lands here, the [0] entries of E stay zero.
            const bool alone = info.PaletteFlag || info.PaletteKind == 2 || info.PaletteKind == 1 || info.InfluenceClass == 0;
            if (alone)
            {
                // Without the ring such a pixel adds no error, and its fitting entry keeps its
                // earlier contents.
                if (info.InfluenceClass == 0 && !withRing)
                    continue;
                uint32_t ch = 0;
                sums[info.InfluenceClass] += SynthCandsAndBestFitPixel(px, &info, quads, p, 0, &ws->fit, &ch, 0, nullptr, nullptr);
                continue;
            }
            // Room for eight because the synthesis can return 8 choices; only the first four are
            // used here.
            uint32_t colours[8];
            uint8_t weights[3][8];
            SynthesisePixelColourChoices(&info, quads, colours, weights);
            const int pc = info.PunchThroughClass ? 1 : 0;
            for (int k = 0; k < 4; ++k)
            {
                E[pc][k][info.InfluenceClass] += ColourError(px, colours[k]);
                // Kept so that the final loop can write the fitting entries without a second
                // synthesis.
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
                // On ties 3 beats 0 and 1, and 0 beats 1, while 2 must be strictly smaller. T =
                // {10, 10, 9, 12} first gives 0, then 2.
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
                    // The first pairing seeds best, and a later one must be strictly smaller. With
                    // class 0 errors {10, 40, 5, 20} and class 1 errors {30, 8, 12, 9} the sums
                    // are 40, 29, 22, 32, 48, 13, so {2, 1} wins.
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
                // These entries feed the least-squares fit, so they must match the island's
                // choice, even where another choice suits this pixel better.
                f.OwnBlockWeights[p] = memberWeights[m][0][k];
                f.BWeights[p] = memberWeights[m][1][k];
                f.PixelWeights[p] = float(memberWeights[m][2][k]);
                // Signed pixel minus colour, so the fit yields steps to add to the pair: 100
                // against 108 stores -8.
                for (int c = 0; c < 4; ++c)
                    f.Residuals[p * 4 + c] = float(int(px[c]) - int(PackedChannel(colour, c)));
                f.Choices[p] = uint8_t(k);
            }
        }
        i = end;
    }
}

} // namespace amtc_optimise
