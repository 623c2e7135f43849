#pragma once
// 2 bpp QELTC block compressor (8 x 4 blocks: direct modulation or one of three interpolated modes)
// for both versions: modulation choice against the upscaled colours, colour refinement and block
// writing.
#include "Library/Source/Codecs/QELTC/QELTCCompressor.h"

namespace qeltexture {

/// 2 bpp block compressor; Trait selects version 1 or version 2 blocks.
template <class Trait>
class QELTC2bppCompressorT : public QELTCCompressorT<Trait> {
public:
    using Base = QELTCCompressorT<Trait>;

    /// Modulation mode of a block: direct, or interpolated from four neighbours, from above and
    /// below, or from left and right.
    enum eQELTCMode : uint8_t { eDirect = 0, eInterpolated = 1, eVertical = 2, eHorizontal = 3 };
    using eQELTCIIMode = eQELTCMode;

    /// Per-block direct and interpolated values, the error weight of each mode and the chosen mode.
    struct BlockRecord {
        uint8_t directValues[32];
        uint8_t interpolatedValues[32];
        uint8_t u8Weights[4];
        uint8_t mode;
    };

    /// @brief A compressor over width x height source pixels with 8 x 4 blocks.
    QELTC2bppCompressorT(const Pixel<unsigned char>* pSource, uint32_t uiWidth, uint32_t uiHeight);
    /// @brief Frees the block records and the base buffers.
    ~QELTC2bppCompressorT() override;

    /// @brief Colours from each block's own pixels, upscaled colours, then the first modulation step.
    bool preprocess(bool bWideWindow) override;
    /// @brief Writes every block (twiddled order when asked).
    bool getCompressedData(unsigned char* pOutput, bool bTwiddle) override;
    /// @brief Values and mode of the blocks in the range.
    void calculateModulations(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) override;
    /// @brief Least-squares refinement of colours A and B of the blocks in the range.
    void optimizeColoursAB(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) override;
    /// @brief Upscales both colour grids with the 8 x 4 patch.
    void interpolateColoursAB() override;
    /// @brief Values and modes of the whole grid.
    void calculateModulations() { calculateModulations(0, this->m_uiBlocksAcross, 0, this->m_uiBlocksDown); }
    /// @brief Refines the colours of the whole grid.
    void optimizeColoursAB() { optimizeColoursAB(0, this->m_uiBlocksAcross, 0, this->m_uiBlocksDown); }
    /// @brief The 32 direct values (0 or 3) of block (x, y).
    void calculate1BPPModulation(uint32_t x, uint32_t y);
    /// @brief The 16 stored interpolated values of block (x, y).
    void calculate2BPPInterpolatedModulation(uint32_t x, uint32_t y);
    /// @brief The weight in eighths of every pixel of block (x, y) in a mode.
    void getModulationValues(uint32_t x, uint32_t y, eQELTCMode mode, uint8_t* pOut) const;
    /// @brief Block (x, y) as the decoding model shows it in the given mode.
    void decompressQELTCBlock(uint32_t x, uint32_t y, Pixel<unsigned char>* pOut, eQELTCMode mode) const;

    BlockRecord* m_pBlocks;

private:
    /// @brief The stored value of pixel p (index into the image) whose blend lies nearest to the
    /// source pixel, the lower value on ties; its error in uiError. bTransparency is the
    /// picture's m_bTransparency, fixed at compile time so that each measure has its own loop.
    template <bool bTransparency>
    uint8_t chooseStoredValue(uint64_t p, uint32_t& uiError) const;
    /// @brief calculateModulations with the measure of a picture with transparency or without;
    /// kept out of line, so that each measure's loop compiles as a loop of its own.
    template <bool bTransparency>
    [[gnu::noinline]] void calculateModulationsWith(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1);
};

using QELTC2bppCompressor = QELTC2bppCompressorT<QELTCVersion1Trait>;
using QELTCII2bppCompressor = QELTC2bppCompressorT<QELTCVersion2Trait>;

extern template class QELTC2bppCompressorT<QELTCVersion1Trait>;
extern template class QELTC2bppCompressorT<QELTCVersion2Trait>;

} // namespace qeltexture
