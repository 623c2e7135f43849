// Variant candidates of the optimise worker: new pairs made from the best refined pair, by mixing
// its two colours with a fixed weight set, or from the block's palette in the palette modes.
#include "Library/Source/Codecs/QELTC/amtc/amtc_optimise.h"

namespace amtc_optimise
{

namespace
{

/// Mixing weights of the variant candidates made from the best pair.
const float AlternativeWeightSet[13][2] = {
    {0.25f, 0.75f}, {0.25f, 1.0f},   {0.0f, 0.75f},  {-0.25f, 1.25f}, {-0.5f, 1.0f},  {0.0f, 1.5f},   {0.0f, 0.125f},
    {0.875f, 1.0f}, {1.0f, 0.0f},    {0.0f, 0.625f}, {0.375f, 1.0f},  {0.375f, 0.625f}, {0.75f, 0.25f}};

} // namespace

/// @brief Appends up to the settings' number of variant candidates made from the best pair.
void MakeVariantCandidates(BlockJob& job, const CandidateSlot& slot, const CandidatePair& bestRes,
                           const CandidatePair* results, uint32_t numCompared, CandidatePair* working,
                           uint32_t& numWorking, uint32_t stamp, uint32_t r, uint32_t c)
{
    const EncoderSettings* s = job.settings;
    // The cap matches the rows of AlternativeWeightSet and the size of made. Each pass adds at
    // most one pair, so neither can be overrun.
    const uint32_t variants = s->NumVariants < 13 ? s->NumVariants : 13;
    Pair made[13];
    uint32_t numMade = 0;
    const uint32_t mode = slot.ModeId;
    // True for modes whose two low bits are set and whose bit 3 is clear: 3 and 7 qualify, 11 does
    // not.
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
                // With a single palette colour both ends take that colour, and at most two passes
                // are made.
                if (j > 1)
                    break;
                pa = pb = job.block->Palette[0];
            }
            else
            {
                // P is the number of unordered pairs of palette colours, and each can be tried in
                // both orders, hence the limit of 2 * P. Three colours give P = 3 and at most six
                // passes.
                const uint32_t P = np * (np - 1) / 2;
                if (j >= 2 * P)
                    break;
                uint32_t idx = j % P;
                uint32_t p = 0;
                uint32_t q = 1;
                // Turns idx into the pair p < q by walking rows of np - 1 - p pairs. With np = 4
                // and idx = 4, row 0 takes off 3, leaving 1, which falls in row 1 and gives p = 1,
                // q = 3.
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
                // The parity picks which order of a pair comes first; passes from P onwards use
                // the opposite order. It changes with r, with c and with every fourth stamp, so
                // neighbouring blocks start with different orders.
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
            // The weight set reaches outside 0 to 1, for instance -0.5 and 1.5. The clamp
            // therefore has to come before the colours are mapped to representable ones.
            if (s->Clamp && job.box != nullptr)
            {
                ClampToOrientedBBox(job.box, fA);
                ClampToOrientedBBox(job.box, fB);
            }
            MapToRepresentableColours(int(s->Version2), fA, fB, &nA, &nB);
            // Mapping can bring a mix back to the best pair itself, which would add nothing new.
            if (nA == bestRes.ColourA && nB == bestRes.ColourB)
                continue;
        }
        // A skipped pair still uses up its pass, so fewer candidates than variants may be added.
        if (Contains(made, numMade, nA, nB) || ContainsCand(results, numCompared, nA, nB))
            continue;
        made[numMade++] = {nA, nB};
        CandidatePair& w = working[numWorking++];
        w.ColourA = nA;
        w.ColourB = nB;
        // No error has been measured for the new pair here, so it starts from the large
        // placeholder.
        w.TotalError = AMTC_LARGE_ERROR;
        w.InBlockError = 0;
        w.Variant = 0;
    }
}

} // namespace amtc_optimise
