// 2 bpp QELTC block compressor: direct and interpolated modulation values, the in-block model of
// the unstored pixels, mode choice, colour refinement and block writing.
#include "Library/Source/Codecs/QELTC/QELTCCompressor2bpp.h"

#include <new>

namespace qeltexture {

namespace {

/// Weight of colour B in eighths for values 0..3.
constexpr uint32_t modVals[4] = {0, 3, 5, 8};
/// The same weights as bytes.
constexpr uint8_t ModVals[4] = {0, 3, 5, 8};
/// Weight w in eighths as the fraction w / 8.
constexpr float pModValsStandard[9] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};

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
void QELTC2bppCompressorT<Trait>::calculate1BPPModulation(uint32_t x, uint32_t y)
{
    BlockRecord& record = m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x];
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 8; ++i) {
            const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 8 + i;
            const uint32_t ea = Trait::texelError(this->m_pSource[p], this->m_pInterpolatedA[p]);
            const uint32_t eb = Trait::texelError(this->m_pSource[p], this->m_pInterpolatedB[p]);
            record.directValues[8 * j + i] = ea < eb ? 0 : 3;
        }
}

template <class Trait>
void QELTC2bppCompressorT<Trait>::calculate2BPPInterpolatedModulation(uint32_t x, uint32_t y)
{
    BlockRecord& record = m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x];
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = j & 1u; i < 8; i += 2) {
            const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 8 + i;
            uint32_t bestError = 0, best = 0;
            for (uint32_t v = 0; v < 4; ++v) {
                const uint32_t e = Trait::texelError(
                    this->m_pSource[p], blendEighths(this->m_pInterpolatedA[p], this->m_pInterpolatedB[p], modVals[v]));
                if (v == 0 || e < bestError) {
                    bestError = e;
                    best = v;
                }
            }
            record.interpolatedValues[8 * j + i] = static_cast<uint8_t>(best);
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
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = (j & 1u) ^ 1u; i < 8; i += 2) {
            uint32_t w = 255;
            if (mode == eInterpolated) {
                uint32_t sum = 0, n = 0;
                if (j > 0) sum += pOut[8 * (j - 1) + i], ++n;
                if (j < 3) sum += pOut[8 * (j + 1) + i], ++n;
                if (i > 0) sum += pOut[8 * j + i - 1], ++n;
                if (i < 7) sum += pOut[8 * j + i + 1], ++n;
                w = (sum + n / 2) / n;
            } else if (mode == eVertical) {
                if (j == 0) w = pOut[8 + i];
                else if (j == 3) w = pOut[16 + i];
                else w = (pOut[8 * (j - 1) + i] + pOut[8 * (j + 1) + i] + 1u) / 2;
            } else if (mode == eHorizontal) {
                if (i == 0) w = pOut[8 * j + 1];
                else if (i == 7) w = pOut[8 * j + 6];
                else w = (pOut[8 * j + i - 1] + pOut[8 * j + i + 1] + 1u) / 2;
            }
            pOut[8 * j + i] = static_cast<uint8_t>(w);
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
    Pixel<unsigned char> decoded[32];
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            calculate1BPPModulation(x, y);
            calculate2BPPInterpolatedModulation(x, y);
            const Pixel<unsigned char>* pImage = this->m_pSource + (uint64_t(y) * 4) * this->m_uiWidth + uint64_t(x) * 8;
            BlockRecord& record = m_pBlocks[uint64_t(y) * this->m_uiBlocksAcross + x];
            uint32_t best = 0;
            uint64_t bestProduct = 0;
            for (uint32_t mode = 0; mode < 4; ++mode) {
                decompressQELTCBlock(x, y, decoded, static_cast<eQELTCMode>(mode));
                const uint64_t product = uint64_t(record.u8Weights[mode]) * this->blockModelError(pImage, decoded);
                if (mode == 0 || product < bestProduct) {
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
            getModulationValues(x, y, static_cast<eQELTCMode>(m_pBlocks[b].mode), weights);
            float sumA = 0.0f, sumA2 = 0.0f;
            Pixel<float> sumR, sumAR;
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 8; ++i) {
                    const uint64_t p = (uint64_t(y) * 4 + j) * this->m_uiWidth + uint64_t(x) * 8 + i;
                    const uint32_t w = weights[8 * j + i] > 8 ? 8 : weights[8 * j + i];
                    this->addRefinementSample(p, pModValsStandard[w], sumA, sumA2, sumR, sumAR);
                }
            this->refineBlockColours(b, N, 128.0f, sumA, sumA2, sumR, sumAR);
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
            if (Trait::bVersion2 && this->m_pHardTransitionFlags[b]) block.u32ColourData |= 0x8000u;
            QELTCStoreBlockData(pOutput + index * 8, block);
        }
    return true;
}

template class QELTC2bppCompressorT<QELTCVersion1Trait>;
template class QELTC2bppCompressorT<QELTCVersion2Trait>;

} // namespace qeltexture
