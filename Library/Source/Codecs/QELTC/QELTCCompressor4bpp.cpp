// 4 bpp QELTC block compressor: modulation values of both modes, mode choice, colour refinement and
// block writing.
#include "Library/Source/Codecs/QELTC/QELTCCompressor4bpp.h"

#include "Library/Source/Codecs/QELTC/QELTCCompressorTexelErrors.h"

#include <new>

namespace qeltexture {

namespace {

/// Weight of colour B in eighths for standard values 0..3.
constexpr uint32_t ModVals_Standard[4] = {0, 3, 5, 8};
/// Weight of colour B in eighths for punch-through values 0..3 (value 2 is also transparent).
constexpr uint32_t ModVals_Punchthrough[4] = {0, 4, 4, 8};
// The punch-through half blend comes from halfAndTransparent, which takes no weight, while
// decompressQELTCBlock reads this table. If entry 1 or 2 changed alone, decoded blocks would no
// longer match the errors their values were chosen by.
static_assert(ModVals_Punchthrough[1] == 4 && ModVals_Punchthrough[2] == 4, "the half blend of the candidates");
/// The standard weights as fractions, used by the refinement in both modes.
constexpr float pModValsStandard[4] = {0.0f, 0.375f, 0.625f, 1.0f};

} // namespace

template <class Trait>
QELTC4bppCompressorT<Trait>::QELTC4bppCompressorT(const Pixel<unsigned char>* pSource, uint32_t uiWidth,
                                                  uint32_t uiHeight)
    : Base(pSource, uiWidth, uiHeight, 4, 4), m_pBlocks(nullptr)
{
    // Returning here leaves m_pBlocks null. The other methods index the records without a check,
    // so they may run only while m_bValid is true.
    if (!this->m_bValid) return;
    const uint64_t blocks = uint64_t(this->m_uiBlocksAcross) * this->m_uiBlocksDown;
    // The nothrow form turns a failed allocation into a null pointer, which is reported through
    // m_bValid instead of an exception.
    m_pBlocks = new (std::nothrow) BlockRecord[size_t(blocks)];
    if (!m_pBlocks) {
        this->m_bValid = false;
        return;
    }
    // BlockRecord has no initialisers, so new leaves its fields indeterminate until this loop
    // fills them.
    for (uint64_t i = 0; i < blocks; ++i) {
        BlockRecord& r = m_pBlocks[i];
        for (int k = 0; k < 16; ++k) r.standardValues[k] = r.punchthroughValues[k] = 0;
        // Equal weights make the mode choice a plain comparison of the two error sums. Raising one
        // weight makes its mode harder to choose.
        r.u8StandardWeight = 1;
        r.u8PunchthroughWeight = 1;
        r.mode = eStandard;
    }
}

template <class Trait>
QELTC4bppCompressorT<Trait>::~QELTC4bppCompressorT()
{
    delete[] m_pBlocks;
}

template <class Trait>
bool QELTC4bppCompressorT<Trait>::preprocess(bool bWideWindow)
{
    // The order matters: the modulation step compares source texels with the upscaled colours, so
    // both grids must be upscaled from the new block colours first.
    this->calculateColoursAB(bWideWindow);
    interpolateColoursAB();
    calculateModulations();
    return true;
}

template <class Trait>
void QELTC4bppCompressorT<Trait>::interpolateColoursAB()
{
    this->interpolateBothColourGrids(Trait::bVersion2 ? interpolateColours24x4_uint8 : interpolateColours4x4_uint8);
}

// Rewrites only the standard values of the block; its mode and punch-through values stay as they
// were.
template <class Trait>
void QELTC4bppCompressorT<Trait>::calculateModulations_Standard(uint32_t x, uint32_t y)
{
    chooseValues(x, y, false, m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x].standardValues);
}

template <class Trait>
void QELTC4bppCompressorT<Trait>::calculateModulations_Punchthrough(uint32_t x, uint32_t y)
{
    chooseValues(x, y, true, m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x].punchthroughValues);
}

template <class Trait>
template <bool bTransparency>
void QELTC4bppCompressorT<Trait>::chooseTexelValues(uint64_t p, TexelChoice& choice) const
{
    // Blends at weights 0 and 8 are colours A and B themselves, so both modes share their errors;
    // the standard mode adds the blends at 3 and 5, the punch-through mode the half blend (weight
    // 4) and the transparent texel made from it.
    const QELTCTexelErrors<Trait, bTransparency> candidates(this->m_pSource[p], this->m_pInterpolatedA[p],
                                                            this->m_pInterpolatedB[p]);
    uint32_t standard[4], punchthrough[4];
    candidates.ends(standard[0], standard[3]);
    candidates.blends(ModVals_Standard[1], ModVals_Standard[2], standard[1], standard[2]);
    candidates.halfAndTransparent(punchthrough[1], punchthrough[2]);
    punchthrough[0] = standard[0];
    punchthrough[3] = standard[3];
    // Only a strictly smaller error replaces the best, so ties keep the lower value.
    uint32_t bestStandard = 0, bestPunchthrough = 0;
    for (uint32_t v = 1; v < 4; ++v) {
        if (standard[v] < standard[bestStandard]) bestStandard = v;
        if (punchthrough[v] < punchthrough[bestPunchthrough]) bestPunchthrough = v;
    }
    choice.u8StandardValue = static_cast<uint8_t>(bestStandard);
    choice.u8PunchthroughValue = static_cast<uint8_t>(bestPunchthrough);
    choice.uiStandardError = standard[bestStandard];
    choice.uiPunchthroughError = punchthrough[bestPunchthrough];
}

template <class Trait>
void QELTC4bppCompressorT<Trait>::chooseValues(uint32_t x, uint32_t y, bool bPunchthrough, uint8_t* pValues) const
{
    TexelChoice choice;
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i) {
            const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 4 + i;
            if (this->m_bTransparency) chooseTexelValues<true>(p, choice);
            else chooseTexelValues<false>(p, choice);
            pValues[4 * j + i] = bPunchthrough ? choice.u8PunchthroughValue : choice.u8StandardValue;
        }
}

// Works from the stored values and the upscaled colours, not from packed block words. The mode
// argument is independent of record.mode, so a block can be viewed in either mode once the values
// for it exist. pOut receives 16 pixels, row by row.
template <class Trait>
void QELTC4bppCompressorT<Trait>::decompressQELTCBlock(uint32_t x, uint32_t y, Pixel<unsigned char>* pOut,
                                                       eQELTCMode mode) const
{
    const BlockRecord& record = m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x];
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i) {
            const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 4 + i;
            const uint32_t k = 4 * j + i;
            if (mode == eStandard) {
                pOut[k] = blendEighths(this->m_pInterpolatedA[p], this->m_pInterpolatedB[p],
                                 ModVals_Standard[record.standardValues[k]]);
            } else if (mode == ePunchthrough) {
                const uint32_t v = record.punchthroughValues[k];
                pOut[k] = blendEighths(this->m_pInterpolatedA[p], this->m_pInterpolatedB[p], ModVals_Punchthrough[v]);
                // The transparent texel is derived from the half blend, so the blend has to be
                // written to pOut[k] first.
                if (v == 2) pOut[k] = Trait::punchThroughTransparent(pOut[k]);
            } else {
                // A mode outside the two known ones shows as opaque red.
                pOut[k] = Pixel<unsigned char>(255, 0, 0, 255);
            }
        }
}

template <class Trait>
void QELTC4bppCompressorT<Trait>::calculateModulations(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
    if (this->m_bTransparency) calculateModulationsWith<true>(x0, x1, y0, y1);
    else calculateModulationsWith<false>(x0, x1, y0, y1);
}

template <class Trait>
template <bool bTransparency>
void QELTC4bppCompressorT<Trait>::calculateModulationsWith(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
    TexelChoice choice;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            // Both value sets, and the errors of the block decoded in each mode: a texel decodes
            // as the candidate its value chose, so those errors are the sums of the chosen ones.
            BlockRecord& record = m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x];
            uint64_t e0 = 0, e1 = 0;
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 4; ++i) {
                    chooseTexelValues<bTransparency>((uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 4 + i,
                                                     choice);
                    record.standardValues[4 * j + i] = choice.u8StandardValue;
                    record.punchthroughValues[4 * j + i] = choice.u8PunchthroughValue;
                    e0 += choice.uiStandardError;
                    e1 += choice.uiPunchthroughError;
                }
            record.mode = uint64_t(record.u8PunchthroughWeight) * e1 < uint64_t(record.u8StandardWeight) * e0
                              ? ePunchthrough
                              : eStandard;
        }
}

// Fits against the values and mode left by the last calculateModulations, so that step must have
// covered the range beforehand.
template <class Trait>
void QELTC4bppCompressorT<Trait>::optimizeColoursAB(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint64_t b = uint64_t(y) * this->m_uiBlocksAcross + x;
            const BlockRecord& record = m_pBlocks[b];
            const uint8_t* values = record.mode == ePunchthrough ? record.punchthroughValues : record.standardValues;
            // Texels whose decoding does not show the colours (transparent punch-through texels
            // of version 2) tell the fit nothing and are left out.
            const bool bSkipTransparent = !Trait::bPunchThroughShowsColours && record.mode == ePunchthrough;
            typename Base::RefinementSums sums;
            uint32_t count = 0;
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 4; ++i) {
                    // The mode test is needed because value 2 in standard mode is the ordinary 5/8
                    // blend and does belong in the fit.
                    if (bSkipTransparent && values[4 * j + i] == 2) continue;
                    const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 4 + i;
                    this->addRefinementSample(p, pModValsStandard[values[4 * j + i]], sums);
                    ++count;
                }
            // The count is zero when all 16 texels were skipped as transparent. Nothing is left to
            // fit then, and the block keeps its colours.
            if (count != 0) this->refineBlockColours(b, float(count), 32.0f, sums);
        }
}

// Writes 8 bytes per block, so pOutput must hold 8 * m_uiBlocksAcross * m_uiBlocksDown bytes.
// Modes must be final for the whole grid before the call, since the hard-transition flag of a
// block also depends on its neighbours' modes.
template <class Trait>
bool QELTC4bppCompressorT<Trait>::getCompressedData(unsigned char* pOutput, bool bTwiddle)
{
    const uint32_t bx = this->m_uiBlocksAcross, by = this->m_uiBlocksDown;
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            const uint64_t b = uint64_t(y) * bx + x;
            // Version 2 blocks are stored row by row even when bTwiddle is set.
            const uint64_t index = (!Trait::bVersion2 && bTwiddle) ? Base::getTwiddleOffset(bx, by, x, y) : b;
            const BlockRecord& record = m_pBlocks[b];
            const uint8_t* values = record.mode == ePunchthrough ? record.punchthroughValues : record.standardValues;
            typename Trait::BlockData block;
            block.u32ModulationData = 0;
            // Value k occupies bits 2k and 2k + 1, the layout storeModulationValue4BPP uses: value
            // 3 at k = 5 sets bits 10 and 11, or 0xC00.
            for (uint32_t k = 0; k < 16; ++k) block.u32ModulationData |= uint32_t(values[k] & 3u) << (2 * k);
            // This assignment also initialises the whole colour word. It has to precede
            // setColours, because the block types' colour setters merge into the existing word and
            // keep bit 0, the mode bit.
            block.u32ColourData = record.mode & 1u;
            Trait::setColours(block, this->m_pColoursA[b], this->m_pColoursB[b]);
            // Bit 15 is the hard-transition flag only in version 2; in a version 1 word it is the
            // opacity flag of colour A, so the version test must guard this write.
            if (Trait::bVersion2 && this->m_pHardTransitionFlags[b] && !punchThroughInHardRegion(x, y))
                block.u32ColourData |= 0x8000u;
            QELTCStoreBlockData(pOutput + index * 8, block);
        }
    return true;
}

template <class Trait>
bool QELTC4bppCompressorT<Trait>::punchThroughInHardRegion(uint32_t x, uint32_t y) const
{
    return this->anyBlockInHardRegion(x, y, [this](uint64_t b) { return m_pBlocks[b].mode == ePunchthrough; });
}

template <class Trait>
void QELTC4bppCompressorT<Trait>::getInterpolatedColour(const Pixel<unsigned char>* pColours, uint32_t x, uint32_t y,
                                                        Pixel<unsigned char>* pOut) const
{
    const uint32_t bx = this->m_uiBlocksAcross, by = this->m_uiBlocksDown;
    // A block's colour sits at its pixel (2, 2), so adding 2 makes X / 4 change where the blend
    // passes from one pair of blocks to the next. For x = 5, X is 7: the pair is blocks 0 and 1
    // with fx = 3, so block 1 has three quarters of the weight.
    const uint32_t X = x + 2, Y = y + 2;
    // Near the edges the plain index leaves the grid: for x = 0, X / 4 - 1 is -1, and in the last
    // two columns X / 4 equals bx. wrapIndex brings both back to the opposite side.
    const uint32_t c0 = Base::wrapIndex(bx, int32_t(X / 4) - 1), c1 = Base::wrapIndex(bx, int32_t(X / 4) - int32_t(bx));
    const uint32_t r0 = Base::wrapIndex(by, int32_t(Y / 4) - 1), r1 = Base::wrapIndex(by, int32_t(Y / 4) - int32_t(by));
    const uint32_t fx = X % 4, fy = Y % 4;
    const Pixel<unsigned char>&tl = pColours[r0 * bx + c0], &tr = pColours[r0 * bx + c1];
    const Pixel<unsigned char>&bl = pColours[r1 * bx + c0], &br = pColours[r1 * bx + c1];
    // The horizontal and vertical weights each sum to 4, so the total is 16 and the shift by 4
    // divides it out, rounding down. With 100 on the left, 200 on the right and fx = 3, both rows
    // give 700, and 2800 >> 4 is 175.
    for (unsigned ch = 0; ch < 4; ++ch) {
        const uint32_t top = (4 - fx) * tl[ch] + fx * tr[ch];
        const uint32_t bottom = (4 - fx) * bl[ch] + fx * br[ch];
        (*pOut)[ch] = static_cast<unsigned char>(((4 - fy) * top + fy * bottom) >> 4);
    }
}

// The member definitions live in this source file and the header declares these instantiations
// extern, so a further trait needs its own line here to link.
template class QELTC4bppCompressorT<QELTCVersion1Trait>;
template class QELTC4bppCompressorT<QELTCVersion2Trait>;

} // namespace qeltexture
