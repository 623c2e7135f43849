// Candidate evaluation: how each pixel of a block's window is formed from the blocks around it,
// the colours a pixel can take, the choice the block packing would store, and the evaluation of
// a whole 2 bpp window whose stored and interpolated values depend on each other.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <cstdio>
#include <cstring>

namespace
{

/// Horizontal linear weights in eighths, 9 x 9 window (4 bpp); also the vertical weights.
const uint8_t LinWeights4xU8[9] = {0, 2, 4, 6, 0, 2, 4, 6, 8};
/// Horizontal linear weights in eighths, 17 x 9 window (2 bpp).
const uint8_t LinWeights8xU8[17] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 8};
/// Hard-transition weights, 9 x 9 window; also the vertical hard weights.
const uint8_t HemWeights4xU8[9] = {0, 0, 8, 8, 0, 0, 8, 8, 8};
/// Hard-transition weights, 17 x 9 window.
const uint8_t HemWeights8xU8[17] = {0, 0, 0, 0, 8, 8, 8, 8, 0, 0, 0, 0, 8, 8, 8, 8, 8};

/// Position in a quad colour set of palette entry e (A of block e/2 for even e, else its B).
const uint8_t ReReorder[8] = {0, 4, 1, 5, 2, 6, 3, 7};
/// Palette-kind-2 weight position of an extended palette entry.
const uint8_t WeightReorder[8] = {0, 0, 1, 1, 3, 3, 4, 4};
/// Offset of the quadrant's top-left block in the 3 x 3 neighbourhood, per quadrant.
const uint8_t WindowWeightOffset[4] = {0, 1, 3, 4};

constexpr uint8_t X = 255;

/// Palette entries for choices 0 to 3 of the local-palette pixels of the 9 x 9 window.
const uint8_t PaletteModeSelection[9][9][4] = {
    {{X, X, X, X}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {X, X, X, X}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {X, X, X, X}},
    {{0, 1, 4, 5}, {0, 1, 2, 5}, {0, 1, 2, 3}, {2, 3, 6, 1}, {0, 1, 4, 5}, {0, 1, 2, 5}, {0, 1, 2, 3}, {2, 3, 6, 1}, {2, 3, 6, 7}},
    {{0, 1, 4, 5}, {0, 1, 4, 5}, {0, 3, 4, 7}, {2, 3, 6, 7}, {0, 1, 4, 5}, {0, 1, 4, 5}, {0, 3, 4, 7}, {2, 3, 6, 7}, {2, 3, 6, 7}},
    {{0, 1, 4, 5}, {4, 5, 0, 7}, {4, 5, 6, 7}, {6, 7, 4, 3}, {0, 1, 4, 5}, {4, 5, 0, 7}, {4, 5, 6, 7}, {6, 7, 4, 3}, {2, 3, 6, 7}},
    {{X, X, X, X}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {X, X, X, X}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {X, X, X, X}},
    {{0, 1, 4, 5}, {0, 1, 2, 5}, {0, 1, 2, 3}, {2, 3, 6, 1}, {0, 1, 4, 5}, {0, 1, 2, 5}, {0, 1, 2, 3}, {2, 3, 6, 1}, {2, 3, 6, 7}},
    {{0, 1, 4, 5}, {0, 1, 4, 5}, {0, 3, 4, 7}, {2, 3, 6, 7}, {0, 1, 4, 5}, {0, 1, 4, 5}, {0, 3, 4, 7}, {2, 3, 6, 7}, {2, 3, 6, 7}},
    {{0, 1, 4, 5}, {4, 5, 0, 7}, {4, 5, 6, 7}, {6, 7, 4, 3}, {0, 1, 4, 5}, {4, 5, 0, 7}, {4, 5, 6, 7}, {6, 7, 4, 3}, {2, 3, 6, 7}},
    {{X, X, X, X}, {4, 5, 6, 7}, {4, 5, 6, 7}, {4, 5, 6, 7}, {X, X, X, X}, {4, 5, 6, 7}, {4, 5, 6, 7}, {4, 5, 6, 7}, {X, X, X, X}},
};

/// The choices of a local-palette pixel that give the own block's A, then its B (255: none).
const uint8_t PaletteModeCentralOptions[9][9][2] = {
    {{X, X}, {X, X}, {X, X}, {X, X}, {X, X}, {X, X}, {X, X}, {X, X}, {X, X}},
    {{X, X}, {X, X}, {X, X}, {2, X}, {2, 3}, {X, 3}, {X, X}, {X, X}, {X, X}},
    {{X, X}, {X, X}, {X, 3}, {2, 3}, {2, 3}, {2, 3}, {2, X}, {X, X}, {X, X}},
    {{X, X}, {X, 3}, {2, 3}, {0, 1}, {2, 3}, {0, 1}, {0, 1}, {2, X}, {X, X}},
    {{X, X}, {2, 3}, {2, 3}, {2, 3}, {X, X}, {0, 1}, {0, 1}, {0, 1}, {X, X}},
    {{X, X}, {2, X}, {2, 3}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {X, 3}, {X, X}},
    {{X, X}, {X, X}, {X, 1}, {0, 1}, {0, 1}, {0, 1}, {0, X}, {X, X}, {X, X}},
    {{X, X}, {X, X}, {X, X}, {X, 3}, {0, 1}, {2, X}, {X, X}, {X, X}, {X, X}},
    {{X, X}, {X, X}, {X, X}, {X, X}, {X, X}, {X, X}, {X, X}, {X, X}, {X, X}},
};

/// @brief Extended palette entries (choices 4 to 7) of palette-kind-2 pixels; our own choice for
/// block families 1 to 3: the entries of the two blocks of the pixel's column pair that the
/// four base choices do not already hold first, then the remaining ones.
void PaletteModeSelectionSet2(uint32_t row, uint32_t col, uint8_t out[4])
{
    const uint8_t* base = PaletteModeSelection[row][col];
    int n = 0;
    for (uint8_t e = 0; e < 8 && n < 4; ++e)
    {
        bool used = false;
        for (int k = 0; k < 4; ++k)
            used = used || base[k] == e;
        if (!used)
            out[n++] = e;
    }
    while (n < 4)
        out[n++] = 0;
}

/// @brief floor((wa * A + wb * B) / 8) per channel of two packed colours.
uint32_t Blend8(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= ((wa * PackedChannel(a, c) + wb * PackedChannel(b, c)) / 8u) << (8 * c);
    return out;
}

/// @brief A colour blended from four block colours by weights in 64ths, each channel first
/// truncated to its stored precision (R, G, B 5 bits, A 4 bits) and widened again afterwards.
uint32_t BlendQuad(const uint32_t* colours, const uint8_t* weights)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        const uint32_t mask = c == 3 ? 0xF0u : 0xF8u;
        uint32_t sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += uint32_t(weights[i]) * (PackedChannel(colours[i], c) & mask);
        uint32_t v = sum / 64u;
        v = c == 3 ? v + (v >> 4) : v + (v >> 5);
        out |= (v & 0xFFu) << (8 * c);
    }
    return out;
}

/// @brief Writes a pixel's fitting entry for choice k.
void WriteFitEntry(PackedFittingParams* fit, uint32_t index, const uint8_t* pixel, uint32_t colour,
                   uint32_t ownWeight, uint32_t bWeight, float alphaTreatment, uint8_t choice)
{
    if (fit == nullptr || index >= fit->NumPixels)
        return;
    if (fit->OwnBlockWeights != nullptr)
        fit->OwnBlockWeights[index] = ownWeight;
    fit->BWeights[index] = bWeight;
    fit->PixelWeights[index] = alphaTreatment;
    if (fit->Residuals != nullptr)
        for (int c = 0; c < 4; ++c)
            fit->Residuals[index * 4 + c] = float(int(pixel[c]) - int(PackedChannel(colour, c)));
    fit->Choices[index] = choice;
}

} // namespace

/// @brief Fills the window's PixelBlendInfo records for a candidate mode and blending variant;
/// 1, or 0 for an unsupported bits-per-pixel value.
int CreateBlendingAndUpdateWeights(int modeId, const BlockStats* const* neighbourhood, int variant,
                                   const EncoderSettings* settings, PixelBlendInfo* infos)
{
    const int bpp = settings->Bpp;
    if (bpp != 2 && bpp != 4)
    {
        std::fprintf(stderr, "Exiting! 1bpp not yet implemented (CreateBlendingAndUpdateWeights)\n");
        return 0;
    }
    const bool is4 = bpp == 4;
    const uint32_t w = settings->BlockWidth;
    const uint32_t h = settings->BlockHeight;
    const uint32_t cols = 2 * w + 1;
    const uint32_t rows = 2 * h + 1;
    const uint32_t hardBit = is4 ? 2u : 4u;
    const uint32_t otherMask = is4 ? 5u : 3u;
    const uint32_t family = settings->Family;
    uint32_t familyOffset = 0;
    if (is4)
        familyOffset = family < 3 ? 4u : 0u;
    else
        familyOffset = (family == 4 || family < 3) ? 8u : 0u;

    // Mode ids of the neighbourhood, the centre being the candidate's; the variant flips the hard
    // bit of the top-left, top and left neighbours.
    uint32_t modes[9];
    for (int k = 0; k < 9; ++k)
        modes[k] = (k == 4 || neighbourhood[k] == nullptr) ? uint32_t(modeId) : neighbourhood[k]->ChosenMode;
    modes[4] = uint32_t(modeId);
    if (variant & 1)
        modes[0] ^= hardBit;
    if (variant & 2)
        modes[1] ^= hardBit;
    if (variant & 4)
        modes[3] ^= hardBit;

    const uint8_t* linH = is4 ? LinWeights4xU8 : LinWeights8xU8;
    const uint8_t* hemH = is4 ? HemWeights4xU8 : HemWeights8xU8;
    const uint32_t halfW = w / 2;
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t col = 0; col < cols; ++col)
        {
            PixelBlendInfo& info = infos[row * cols + col];
            std::memset(&info, 0, sizeof(info));
            if (row == 0 || col == 0 || row == rows - 1 || col == cols - 1)
                info.InfluenceClass = 0;
            else if (col >= halfW && col < 3 * w / 2 && row >= h / 2 && row < 3 * h / 2)
                info.InfluenceClass = 1;
            else
                info.InfluenceClass = 2;
            info.Quadrant = uint8_t((col >= w ? 1 : 0) | (row >= h ? 2 : 0));

            const uint32_t ci = row / 2;
            const uint32_t cj = col / halfW;
            const uint32_t hardFrom = modes[(ci / 2) * 3 + (cj / 2)];
            const uint32_t otherFrom = modes[((ci + 1) / 2) * 3 + ((cj + 1) / 2)];
            const uint32_t eff = familyOffset + ((hardFrom & hardBit) | (otherFrom & otherMask));

            const bool rowM4 = (row % 4) == 0;
            const bool colM4 = (col % 4) == 0;
            if (is4)
            {
                info.PaletteFlag = uint8_t(((eff == 3) && (!rowM4 || !colM4)) || ((eff == 7) && !rowM4 && !colM4));
                info.PunchThroughClass = uint8_t((eff & 1u) && !(eff & 2u));
                info.TransparentAllowed = uint8_t(info.PunchThroughClass ? (settings->PunchThroughAllowed ? 1 : 0) : 0);
            }
            else
            {
                const uint32_t m = eff;
                const bool even = ((row + col) % 2) == 0;
                if (m == 8 || m == 12)
                    info.Kind2bpp = 1;
                else if (even)
                {
                    const bool flagA = (row == 2 || row == 6) && (col == 4 || col == 12);
                    const bool flagB = (row == 0 || row == 4 || row == 8) && (col == 0 || col == 8 || col == 16);
                    const bool lrOrUd = !(m == 9 || m == 13);
                    info.Kind2bpp = uint8_t((flagA || (flagB && lrOrUd)) ? 1 : 0);
                }
                else if (m == 9 || m == 13)
                    info.Kind2bpp = 2;
                else if (m == 10 || m == 14)
                    info.Kind2bpp = 3;
                else
                    info.Kind2bpp = 4;
            }

            for (int k = 0; k < 4; ++k)
                info.Choice2Mask[k] = 0xFF;
            for (int k = 0; k < 8; ++k)
                info.AlphaTreatment[k] = 128;

            if (info.PaletteFlag)
            {
                const uint8_t* sel = PaletteModeSelection[row][col];
                const uint8_t* central = PaletteModeCentralOptions[row][col];
                for (int k = 0; k < 4; ++k)
                {
                    info.BlendWeights[k] = sel[k];
                    info.OwnBlockWeight[k] = uint8_t((k == central[0] || k == central[1]) ? 64 : 0);
                    info.BWeight[k] = uint8_t((k == central[1] && k != central[0]) ? 8 : 0);
                }
            }
            else
            {
                const bool hard = is4 ? (eff % 4 == 2) : ((eff & 4u) != 0);
                const uint32_t wx = hard ? hemH[col] : linH[col];
                const uint32_t wy = hard ? HemWeights4xU8[row] : LinWeights4xU8[row];
                info.BlendWeights[0] = uint8_t((8 - wy) * (8 - wx));
                info.BlendWeights[1] = uint8_t(wx * (8 - wy));
                info.BlendWeights[2] = uint8_t((8 - wx) * wy);
                info.BlendWeights[3] = uint8_t(wx * wy);
                const uint32_t own = (col >= w ? 8 - wx : wx) * (row >= h ? 8 - wy : wy);
                for (int k = 0; k < 8; ++k)
                    info.OwnBlockWeight[k] = uint8_t(own);
                const uint8_t bw[4] = {0, 3, 5, 8};
                for (int k = 0; k < 4; ++k)
                    info.BWeight[k] = bw[k];
                info.ChoiceWeights[0] = 5;
                info.ChoiceWeights[1] = 3;
                info.ChoiceWeights[2] = 3;
                info.ChoiceWeights[3] = 5;
                if (is4 && eff % 4 == 1)
                {
                    // Punch-through: a half-way blend and a transparent choice.
                    if (settings->Version2)
                    {
                        info.ChoiceWeights[0] = 4;
                        info.ChoiceWeights[1] = 4;
                        info.ChoiceWeights[2] = 0;
                        info.ChoiceWeights[3] = 0;
                        for (int k = 0; k < 4; ++k)
                            info.Choice2Mask[k] = 0;
                        info.BWeight[1] = 4;
                        info.BWeight[2] = 0;
                    }
                    else
                    {
                        for (int k = 0; k < 4; ++k)
                            info.ChoiceWeights[k] = 4;
                        info.Choice2Mask[3] = 0;
                        info.BWeight[1] = 4;
                        info.BWeight[2] = 4;
                    }
                    info.AlphaTreatment[2] = 1;
                }
            }

            if (is4 && eff > 3)
            {
                const uint32_t b = (eff == 7 && rowM4 && colM4) ? 4u : eff;
                if (b == 4 || b == 6 || (eff == 7 && rowM4 && colM4))
                {
                    info.PaletteKind = 1;
                    const uint8_t pairs[8] = {7, 1, 6, 2, 2, 6, 1, 7};
                    std::memcpy(info.ExtendedPairs, pairs, 8);
                }
                else if (b == 5)
                {
                    info.PaletteKind = 1;
                    const uint8_t pairs[8] = {6, 2, 2, 6, 0, 0, 0, 0};
                    std::memcpy(info.ExtendedPairs, pairs, 8);
                    info.ExtendedOffsets[0] = 128;
                    info.ExtendedOffsets[1] = 255;
                }
                else
                {
                    info.PaletteKind = 2;
                    PaletteModeSelectionSet2(row, col, info.ExtendedPairs);
                }
            }
        }
    return 1;
}

/// @brief A pixel's choice colours (4, or 8 for the extended palettes) and per-choice weights
/// (own-block weight, B weight, alpha treatment); 0 for 4 choices, 1 for 8.
int SynthesisePixelColourChoices(const PixelBlendInfo* info, const QuadColourSet* quads, uint32_t* choices,
                                 uint8_t (*weights)[8])
{
    const uint32_t* q = quads[info->Quadrant & 3];
    if (info->PaletteFlag)
    {
        for (int k = 0; k < 4; ++k)
        {
            const uint8_t e = info->BlendWeights[k];
            choices[k] = e < 8 ? q[ReReorder[e]] : 0u;
        }
    }
    else
    {
        const uint32_t a = BlendQuad(q, info->BlendWeights);
        const uint32_t b = BlendQuad(q + 4, info->BlendWeights);
        choices[0] = a;
        choices[3] = b;
        choices[1] = Blend8(a, b, info->ChoiceWeights[0], info->ChoiceWeights[1]);
        const uint32_t c2 = Blend8(a, b, info->ChoiceWeights[2], info->ChoiceWeights[3]);
        const uint32_t mask = PackRGBA(info->Choice2Mask[0], info->Choice2Mask[1], info->Choice2Mask[2],
                                       info->Choice2Mask[3]);
        choices[2] = c2 & mask;
    }
    std::memcpy(weights[0], info->OwnBlockWeight, 8);
    std::memcpy(weights[1], info->BWeight, 8);
    std::memcpy(weights[2], info->AlphaTreatment, 8);
    if (info->PaletteKind == 0)
        return 0;
    if (info->PaletteKind == 1)
    {
        const uint32_t a = choices[0];
        const uint32_t b = choices[3];
        for (int i = 0; i < 4; ++i)
        {
            uint32_t c = Blend8(a, b, info->ExtendedPairs[2 * i], info->ExtendedPairs[2 * i + 1]);
            if (i >= 2)
            {
                const uint32_t off = info->ExtendedOffsets[i - 2];
                uint32_t out = 0;
                for (int ch = 0; ch < 4; ++ch)
                {
                    uint32_t v = PackedChannel(c, ch) + off;
                    out |= (v > 255 ? 255u : v) << (8 * ch);
                }
                c = out;
            }
            choices[4 + i] = c;
            weights[0][4 + i] = info->OwnBlockWeight[i];
            weights[1][4 + i] = info->ExtendedPairs[2 * i + 1];
            weights[2][4 + i] = 128;
        }
        if (info->ExtendedOffsets[0] != 0)
        {
            weights[2][6] = 1;
            weights[2][7] = 1;
        }
        return 1;
    }
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t e = info->ExtendedPairs[i] & 7u;
        choices[4 + i] = q[ReReorder[e]];
        const uint32_t s = uint32_t(WeightReorder[e]) + WindowWeightOffset[info->Quadrant & 3];
        weights[0][4 + i] = uint8_t((s == 4 || s == 5) ? 64 : 0);
        weights[1][4 + i] = uint8_t(s == 5 ? 8 : 0);
        weights[2][4 + i] = 128;
    }
    return 1;
}

/// @brief Picks the choice the packing would store for a pixel, writes its fitting entry and
/// returns its error.
uint32_t SynthCandsAndBestFitPixel(const uint8_t* pixel, const PixelBlendInfo* info, const QuadColourSet* quads,
                                   uint32_t pixelIndex, int restrictFlag, PackedFittingParams* fit, uint32_t* choice,
                                   int useCache, uint32_t* colourCache, uint8_t (*weightCache)[8])
{
    uint32_t colours[8];
    uint8_t weights[3][8];
    int eight = 0;
    if (useCache && colourCache != nullptr && weightCache != nullptr)
    {
        std::memcpy(colours, colourCache, 4 * sizeof(uint32_t));
        for (int i = 0; i < 3; ++i)
            std::memcpy(weights[i], weightCache[i], 8);
    }
    else
    {
        eight = SynthesisePixelColourChoices(info, quads, colours, weights);
        if (colourCache != nullptr && weightCache != nullptr)
        {
            std::memcpy(colourCache, colours, 8 * sizeof(uint32_t));
            for (int i = 0; i < 3; ++i)
                std::memcpy(weightCache[i], weights[i], 8);
        }
    }
    uint32_t e[8];
    const int n = eight ? 8 : 4;
    for (int k = 0; k < n; ++k)
        e[k] = ColourError(pixel, colours[k]);

    uint32_t best = 0;
    uint32_t err = 0;
    if (restrictFlag && info->Kind2bpp == 1)
    {
        best = e[3] <= e[0] ? 3u : 0u;
        err = e[best];
    }
    else if (info->TransparentAllowed && PackedA(colours[2]) == 0 && pixel[3] == 0)
    {
        best = 2;
        err = 0;
    }
    else
    {
        const uint32_t m = e[2] <= e[1] ? 2u : 1u;
        const uint32_t t = e[3] < e[0] ? 3u : 0u;
        best = e[t] < e[m] ? t : m;
        err = e[best];
        if (eight)
        {
            const uint32_t order[4] = {6, 5, 4, 7};
            for (uint32_t k : order)
                if (e[k] < err)
                {
                    best = k;
                    err = e[k];
                }
        }
    }
    if (choice != nullptr)
        *choice = best;
    WriteFitEntry(fit, pixelIndex, pixel, colours[best], weights[0][best], weights[1][best], float(weights[2][best]),
                  uint8_t(best));
    return err;
}

/// @brief Weight in eighths of an interpolated 2 bpp pixel from its stored neighbours on the
/// 17 x 9 grid (edges use the opposite neighbour twice); -1 when a grid value is not a weight.
int ComputeInterpolatedModVal(int kind, uint32_t row, uint32_t column, const uint32_t* grid)
{
    const uint32_t cols = 17;
    const uint32_t rows = 9;
    if (row >= rows || column >= cols)
        return -1;
    auto at = [&](uint32_t r, uint32_t c) { return grid[r * cols + c]; };
    uint32_t hsum = 0;
    uint32_t vsum = 0;
    uint32_t hA = 0, hB = 0, vA = 0, vB = 0;
    if (kind == 2 || kind == 3)
    {
        hA = column == 0 ? at(row, 1) : at(row, column - 1);
        hB = column == cols - 1 ? at(row, cols - 2) : at(row, column + 1);
        if (hA > 8 || hB > 8)
            return -1;
        hsum = hA + hB;
    }
    if (kind == 2 || kind == 4)
    {
        vA = row == 0 ? at(1, column) : at(row - 1, column);
        vB = row == rows - 1 ? at(rows - 2, column) : at(row + 1, column);
        if (vA > 8 || vB > 8)
            return -1;
        vsum = vA + vB;
    }
    if (kind == 3)
        return int((hsum + 1) >> 1);
    if (kind == 4)
        return int((vsum + 1) >> 1);
    if (kind == 2)
        return int((hsum + vsum + 2) >> 2);
    return -1;
}

/// @brief Evaluates a whole 17 x 9 window of 2 bpp pixels against the nine pairs (A, B per block,
/// row-major): errors of classes 1 and 2, of class 1, and the block's stored 2-bit values.
/// 1, or 0 when the weight grid goes wrong.
int EvalAllCandsAndGetErrors2BPP(const PixelBlendInfo* infos, const uint8_t* window, const uint32_t* pairs,
                                 PackedFittingParams* fit, EvalErrors2BPP* result)
{
    const uint32_t cols = 17;
    const uint32_t rows = 9;
    const uint32_t count = cols * rows;
    static const int quadBlocks[4][4] = {{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}};
    QuadColourSet quads[4];
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 4; ++i)
        {
            quads[q][i] = pairs[2 * quadBlocks[q][i]];
            quads[q][4 + i] = pairs[2 * quadBlocks[q][i] + 1];
        }
    uint32_t colourCache[153][8];
    uint8_t weightCache[153][3][8];
    uint32_t grid[153];
    int residualSum[153][4];
    uint32_t contributions[153];
    std::memset(residualSum, 0, sizeof(residualSum));
    std::memset(contributions, 0, sizeof(contributions));
    int64_t classSum[3] = {0, 0, 0};

    // Stored values first, each for its own pixel.
    for (uint32_t p = 0; p < count; ++p)
    {
        const PixelBlendInfo& info = infos[p];
        if (info.Kind2bpp <= 1)
        {
            uint32_t ch = 0;
            SynthCandsAndBestFitPixel(window + 4 * p, &info, quads, p, 1, fit, &ch, 0, colourCache[p],
                                      weightCache[p]);
            grid[p] = StdWeightMapU8[ch & 7];
        }
        else
        {
            SynthesisePixelColourChoices(&info, quads, colourCache[p], weightCache[p]);
            grid[p] = 0;
        }
    }

    // Interpolated values from the stored ones, each pushing its residual onto its neighbours.
    auto interpolate = [&](uint32_t p, bool spread, bool accumulate) -> bool {
        const PixelBlendInfo& info = infos[p];
        const uint32_t row = p / cols;
        const uint32_t col = p % cols;
        const int wv = ComputeInterpolatedModVal(info.Kind2bpp, row, col, grid);
        if (wv < 0 || wv > 8)
            return false;
        const uint32_t w8 = uint32_t(wv);
        const uint32_t colour = Blend8(colourCache[p][0], colourCache[p][3], 8 - w8, w8);
        const uint8_t* px = window + 4 * p;
        WriteFitEntry(fit, p, px, colour, weightCache[p][0][0], w8, 128.0f, 0);
        if (accumulate)
            classSum[info.InfluenceClass] += ColourError(px, colour);
        if (spread)
        {
            int res[4];
            for (int c = 0; c < 4; ++c)
                res[c] = int(px[c]) - int(PackedChannel(colour, c));
            auto push = [&](uint32_t r, uint32_t c) {
                const uint32_t q = r * cols + c;
                for (int k = 0; k < 4; ++k)
                    residualSum[q][k] += res[k];
                ++contributions[q];
            };
            if (info.Kind2bpp == 2 || info.Kind2bpp == 3)
            {
                if (col > 0)
                    push(row, col - 1);
                if (col + 1 < cols)
                    push(row, col + 1);
            }
            if (info.Kind2bpp == 2 || info.Kind2bpp == 4)
            {
                if (row > 0)
                    push(row - 1, col);
                if (row + 1 < rows)
                    push(row + 1, col);
            }
        }
        return true;
    };
    for (uint32_t p = 0; p < count; ++p)
        if (infos[p].Kind2bpp >= 2 && !interpolate(p, true, false))
            return 0;

    // Stored values again, aimed at the pixel plus the mean residual of the pixels that depend on it.
    static const float factors[5] = {0.0f, 0.5f, 0.25f, 1.0f / 6.0f, 0.125f};
    uint32_t word = 0;
    for (uint32_t p = 0; p < count; ++p)
    {
        const PixelBlendInfo& info = infos[p];
        if (info.Kind2bpp > 1)
            continue;
        const uint8_t* px = window + 4 * p;
        uint8_t target[4];
        const uint32_t n = contributions[p] > 4 ? 4 : contributions[p];
        for (int c = 0; c < 4; ++c)
        {
            if (n == 0)
            {
                target[c] = px[c];
                continue;
            }
            float v = float(px[c]) + float(residualSum[p][c]) * factors[n];
            v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
            target[c] = uint8_t(v);
        }
        uint32_t ch = 0;
        SynthCandsAndBestFitPixel(target, &info, quads, p, 1, fit, &ch, 1, colourCache[p], weightCache[p]);
        classSum[info.InfluenceClass] += ColourError(px, colourCache[p][ch & 3]);
        grid[p] = StdWeightMapU8[ch & 7];
        const uint32_t row = p / cols;
        const uint32_t col = p % cols;
        if (info.InfluenceClass == 1 && ((row + col) % 2) == 0)
            word = (word >> 2) | ((ch & 3u) << 30);
    }

    // Interpolated values again from the final stored values.
    for (uint32_t p = 0; p < count; ++p)
        if (infos[p].Kind2bpp >= 2 && !interpolate(p, false, true))
            return 0;

    result->Error = classSum[1] + classSum[2];
    result->InBlockError = classSum[1];
    result->ModWord = word;
    return 1;
}
