// 2 bpp QELTC block compressor: direct and interpolated modulation values, the in-block model of
// the unstored pixels, mode choice, colour refinement and block writing.
#include "Library/Source/Codecs/QELTC/QELTCCompressor2bpp.h"

#include "Library/Source/Codecs/QELTC/QELTCCompressorTexelErrors.h"

#include <new>

namespace qeltexture {

namespace {

/// Weight of colour B in eighths for values 0..3.
constexpr uint32_t modVals[4] = {0, 3, 5, 8};
/// The same weights as bytes.
constexpr uint8_t ModVals[4] = {0, 3, 5, 8};
/// Weight w in eighths as the fraction w / 8.
constexpr float pModValsStandard[9] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};

/// The in-block neighbours of one unstored pixel (x + y odd) of an 8 x 4 block, as pixel indices
/// 8y + x: up to four around it (above, below, left, right, those inside the block), the pair
/// above and below and the pair left and right. At the block edge a pair holds the one inside
/// neighbour twice, since (w + w + 1) / 2 = w.
struct UnstoredNeighbours {
    uint8_t u8Pixel;
    uint8_t u8Count;
    uint8_t around[4];
    uint8_t vertical[2];
    uint8_t horizontal[2];
};

/// @brief The neighbours of the k-th unstored pixel in row order.
constexpr UnstoredNeighbours unstoredNeighbours(uint32_t k)
{
    const uint32_t y = k / 4, x = 2 * (k % 4) + ((y & 1u) ^ 1u);
    UnstoredNeighbours n{uint8_t(8 * y + x), 0, {0, 0, 0, 0}, {0, 0}, {0, 0}};
    if (y > 0) n.around[n.u8Count++] = uint8_t(8 * (y - 1) + x);
    if (y < 3) n.around[n.u8Count++] = uint8_t(8 * (y + 1) + x);
    if (x > 0) n.around[n.u8Count++] = uint8_t(8 * y + x - 1);
    if (x < 7) n.around[n.u8Count++] = uint8_t(8 * y + x + 1);
    n.vertical[0] = uint8_t(8 * (y == 0 ? 1 : y - 1) + x);
    n.vertical[1] = uint8_t(8 * (y == 3 ? 2 : y + 1) + x);
    n.horizontal[0] = uint8_t(8 * y + (x == 0 ? 1 : x - 1));
    n.horizontal[1] = uint8_t(8 * y + (x == 7 ? 6 : x + 1));
    return n;
}

/// The 16 unstored pixels of an 8 x 4 block with their neighbours.
struct UnstoredTable {
    UnstoredNeighbours entries[16];
    constexpr UnstoredTable() : entries()
    {
        for (uint32_t k = 0; k < 16; ++k) entries[k] = unstoredNeighbours(k);
    }
};
constexpr UnstoredTable kUnstored;

/// @brief The value 0..3 of the smallest of four candidate errors, the lower value on ties; its
/// error in uiError.
inline uint8_t lowestError(const uint32_t* pErrors, uint32_t& uiError)
{
    uint32_t best = 0;
    for (uint32_t v = 1; v < 4; ++v)
        if (pErrors[v] < pErrors[best]) best = v;
    uiError = pErrors[best];
    return static_cast<uint8_t>(best);
}

/// @brief The weights of an unstored pixel in the three interpolated modes (four neighbours,
/// above and below, left and right) from the weights of the stored pixels.
inline void unstoredWeights(const UnstoredNeighbours& n, const uint8_t* pWeights, uint32_t& w1, uint32_t& w2,
                            uint32_t& w3)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n.u8Count; ++i) sum += pWeights[n.around[i]];
    w1 = (sum + n.u8Count / 2) / n.u8Count;
    w2 = (pWeights[n.vertical[0]] + pWeights[n.vertical[1]] + 1u) / 2;
    w3 = (pWeights[n.horizontal[0]] + pWeights[n.horizontal[1]] + 1u) / 2;
}

} // namespace

template <class Trait>
QELTC2bppCompressorT<Trait>::QELTC2bppCompressorT(const Pixel<unsigned char>* pSource, uint32_t uiWidth,
                                                  uint32_t uiHeight)
    : Base(pSource, uiWidth, uiHeight, 8, 4), m_pBlocks(nullptr)
{
    if (!this->m_bValid) return;
    const uint64_t blocks = uint64_t(this->m_uiBlocksAcross) * this->m_uiBlocksDown;
    m_pBlocks = new (std::nothrow) BlockRecord[size_t(blocks)];
    if (!m_pBlocks) {
        this->m_bValid = false;
        return;
    }
    static const uint8_t weights[4] = {4, 1, 4, 4};
    for (uint64_t i = 0; i < blocks; ++i) {
        BlockRecord& r = m_pBlocks[i];
        for (int k = 0; k < 32; ++k) r.directValues[k] = r.interpolatedValues[k] = 0;
        for (int k = 0; k < 4; ++k) r.u8Weights[k] = weights[k];
        r.mode = eDirect;
    }
}

template <class Trait>
QELTC2bppCompressorT<Trait>::~QELTC2bppCompressorT()
{
    delete[] m_pBlocks;
}

template <class Trait>
bool QELTC2bppCompressorT<Trait>::preprocess(bool)
{
    this->calculateColoursAB(false);
    interpolateColoursAB();
    calculateModulations();
    return true;
}

template <class Trait>
void QELTC2bppCompressorT<Trait>::interpolateColoursAB()
{
    this->interpolateBothColourGrids(Trait::bVersion2 ? interpolateColours28x4_uint8 : interpolateColours8x4_uint8);
}

template <class Trait>
template <bool bTransparency>
uint8_t QELTC2bppCompressorT<Trait>::chooseStoredValue(uint64_t p, uint32_t& uiError) const
{
    const QELTCTexelErrors<Trait, bTransparency> candidates(this->m_pSource[p], this->m_pInterpolatedA[p],
                                                            this->m_pInterpolatedB[p]);
    uint32_t errors[4];
    candidates.ends(errors[0], errors[3]);
    candidates.blends(modVals[1], modVals[2], errors[1], errors[2]);
    return lowestError(errors, uiError);
}

template <class Trait>
void QELTC2bppCompressorT<Trait>::calculate1BPPModulation(uint32_t x, uint32_t y)
{
    BlockRecord& record = m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x];
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 8; ++i) {
            const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 8 + i;
            const uint32_t ea = this->texelError(this->m_pSource[p], this->m_pInterpolatedA[p]);
            const uint32_t eb = this->texelError(this->m_pSource[p], this->m_pInterpolatedB[p]);
            record.directValues[8 * j + i] = ea < eb ? 0 : 3;
        }
}

template <class Trait>
void QELTC2bppCompressorT<Trait>::calculate2BPPInterpolatedModulation(uint32_t x, uint32_t y)
{
    BlockRecord& record = m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x];
    uint32_t error;
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = j & 1u; i < 8; i += 2) {
            const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 8 + i;
            record.interpolatedValues[8 * j + i] =
                this->m_bTransparency ? chooseStoredValue<true>(p, error) : chooseStoredValue<false>(p, error);
        }
}

template <class Trait>
void QELTC2bppCompressorT<Trait>::getModulationValues(uint32_t x, uint32_t y, eQELTCMode mode, uint8_t* pOut) const
{
    const BlockRecord& record = m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x];
    if (mode == eDirect) {
        for (uint32_t k = 0; k < 32; ++k) pOut[k] = ModVals[record.directValues[k] & 3u];
        return;
    }
    // Stored pixels first, so that the unstored ones can read their neighbours' weights.
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = j & 1u; i < 8; i += 2) pOut[8 * j + i] = ModVals[record.interpolatedValues[8 * j + i] & 3u];
    for (const UnstoredNeighbours& n : kUnstored.entries) {
        uint32_t w1, w2, w3;
        unstoredWeights(n, pOut, w1, w2, w3);
        const uint32_t w = mode == eInterpolated ? w1 : mode == eVertical ? w2 : mode == eHorizontal ? w3 : 255;
        pOut[n.u8Pixel] = static_cast<uint8_t>(w);
    }
}

template <class Trait>
void QELTC2bppCompressorT<Trait>::decompressQELTCBlock(uint32_t x, uint32_t y, Pixel<unsigned char>* pOut,
                                                       eQELTCMode mode) const
{
    uint8_t weights[32];
    getModulationValues(x, y, mode, weights);
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 8; ++i) {
            const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 8 + i;
            // Weights outside 0..8 only come from an unknown mode; keep the arithmetic in range.
            const uint32_t w = weights[8 * j + i] > 8 ? 8 : weights[8 * j + i];
            pOut[8 * j + i] = blendEighths(this->m_pInterpolatedA[p], this->m_pInterpolatedB[p], w);
        }
}

template <class Trait>
void QELTC2bppCompressorT<Trait>::calculateModulations(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
    if (this->m_bTransparency) calculateModulationsWith<true>(x0, x1, y0, y1);
    else calculateModulationsWith<false>(x0, x1, y0, y1);
}

template <class Trait>
template <bool bTransparency>
void QELTC2bppCompressorT<Trait>::calculateModulationsWith(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
    uint8_t weights[32];
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            BlockRecord& record = m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x];
            // The direct values and the stored interpolated values, with the errors of the block
            // decoded in each mode: a pixel decodes as the blend at its weight, so the errors of
            // the direct and stored pixels are those of their chosen candidates, and only the
            // unstored pixels differ between the three interpolated modes.
            uint64_t direct = 0, stored = 0, unstored[3] = {0, 0, 0};
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 8; ++i) {
                    const uint32_t k = 8 * j + i;
                    const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 8 + i;
                    const QELTCTexelErrors<Trait, bTransparency> candidates(
                        this->m_pSource[p], this->m_pInterpolatedA[p], this->m_pInterpolatedB[p]);
                    uint32_t errors[4];
                    candidates.ends(errors[0], errors[3]);
                    // Ties take colour B.
                    record.directValues[k] = errors[0] < errors[3] ? 0 : 3;
                    direct += errors[0] < errors[3] ? errors[0] : errors[3];
                    if (((i + j) & 1u) == 0) {
                        candidates.blends(modVals[1], modVals[2], errors[1], errors[2]);
                        uint32_t error;
                        const uint8_t v = lowestError(errors, error);
                        record.interpolatedValues[k] = v;
                        weights[k] = ModVals[v];
                        stored += error;
                    }
                }
            for (const UnstoredNeighbours& n : kUnstored.entries) {
                const uint32_t k = n.u8Pixel;
                const uint64_t p = (uint64_t(y) * 4 + k / 8) * this->m_uiWidth + uint64_t(x) * 8 + k % 8;
                const QELTCTexelErrors<Trait, bTransparency> candidates(
                    this->m_pSource[p], this->m_pInterpolatedA[p], this->m_pInterpolatedB[p]);
                uint32_t w1, w2, w3, e1, e2, e3, unused;
                unstoredWeights(n, weights, w1, w2, w3);
                candidates.blends(w1, w2, e1, e2);
                candidates.blends(w3, w3, e3, unused);
                unstored[0] += e1;
                unstored[1] += e2;
                unstored[2] += e3;
            }
            // The smallest weighted error; ties keep the lower mode.
            uint32_t best = 0;
            uint64_t bestProduct = uint64_t(record.u8Weights[0]) * direct;
            for (uint32_t mode = 1; mode < 4; ++mode) {
                const uint64_t product = uint64_t(record.u8Weights[mode]) * (stored + unstored[mode - 1]);
                if (product < bestProduct) {
                    bestProduct = product;
                    best = mode;
                }
            }
            record.mode = static_cast<uint8_t>(best);
        }
}

template <class Trait>
void QELTC2bppCompressorT<Trait>::optimizeColoursAB(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
    const float N = 32.0f;
    uint8_t weights[32];
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint64_t b = uint64_t(y) * this->m_uiBlocksAcross + x;
            // In a picture with transparency a block of transparent texels alone keeps the
            // colours it took from its neighbours, and colour A of a block with a transparent
            // texel stays fully transparent: the refinement would move it towards the visible
            // texels blended with it and make the transparent ones visible.
            const unsigned char kinds = this->m_pBlockAlphas ? this->m_pBlockAlphas[b] : 0;
            if (this->m_pBlockAlphas && !(kinds & eQELTCVisibleTexel)) continue;
            getModulationValues(x, y, static_cast<eQELTCMode>(m_pBlocks[b].mode), weights);
            typename Base::RefinementSums sums;
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 8; ++i) {
                    const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 8 + i;
                    const uint32_t w = weights[8 * j + i] > 8 ? 8 : weights[8 * j + i];
                    this->addRefinementSample(p, pModValsStandard[w], sums);
                }
            this->refineBlockColours(b, N, 128.0f, sums);
            if (kinds & eQELTCTransparentTexel) this->m_pColoursA[b].alpha = 0;
        }
}

template <class Trait>
bool QELTC2bppCompressorT<Trait>::getCompressedData(unsigned char* pOutput, bool bTwiddle)
{
    const uint32_t bx = this->m_uiBlocksAcross, by = this->m_uiBlocksDown;
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            const uint64_t b = uint64_t(y) * bx + x;
            const uint64_t index = (!Trait::bVersion2 && bTwiddle) ? Base::getTwiddleOffset(bx, by, x, y) : b;
            const BlockRecord& record = m_pBlocks[b];
            typename Trait::BlockData block;
            block.u32ModulationData = 0;
            if (record.mode == eDirect) {
                for (uint32_t k = 0; k < 32; ++k)
                    if (record.directValues[k] == 3) block.u32ModulationData |= 1u << k;
                block.u32ColourData = 0;
            } else {
                uint32_t j = 0;
                for (uint32_t row = 0; row < 4; ++row)
                    for (uint32_t col = row & 1u; col < 8; col += 2, ++j)
                        block.u32ModulationData |= uint32_t(record.interpolatedValues[8 * row + col] & 3u) << (2 * j);
                // The mode flags replace the low bits of stored values 0 and 10.
                if (record.mode == eInterpolated) block.u32ModulationData &= ~1u;
                else if (record.mode == eVertical) block.u32ModulationData |= 1u | (1u << 20);
                else block.u32ModulationData = (block.u32ModulationData | 1u) & ~(1u << 20);
                block.u32ColourData = 1;
            }
            Trait::setColours(block, this->m_pColoursA[b], this->m_pColoursB[b]);
            // A hard-transition region across the edge of a cut-out would show its texels with
            // the colours of their own blocks, which the modulation did not expect there.
            if (Trait::bVersion2 && this->m_pHardTransitionFlags[b] && !this->binaryEdgeInHardRegion(x, y))
                block.u32ColourData |= 0x8000u;
            QELTCStoreBlockData(pOutput + index * 8, block);
        }
    return true;
}

template class QELTC2bppCompressorT<QELTCVersion1Trait>;
template class QELTC2bppCompressorT<QELTCVersion2Trait>;

} // namespace qeltexture
