#pragma once
// 4 bpp QELTC block compressor (4 x 4 blocks, standard or punch-through modulation) for both
// versions: modulation choice against the upscaled colours, least-squares colour refinement and
// block writing.
#include "Library/Source/Codecs/QELTC/QELTCCompressor.h"

namespace qeltexture {

/// 4 bpp block compressor; Trait selects version 1 or version 2 blocks.
template <class Trait>
class QELTC4bppCompressorT : public QELTCCompressorT<Trait> {
public:
    using Base = QELTCCompressorT<Trait>;

    /// Modulation mode of a block.
    enum eQELTCMode : uint32_t { eStandard = 0, ePunchthrough = 1 };
    using eQELTCIIMode = eQELTCMode;

    /// Per-block values of both modes, their error weights and the chosen mode.
    struct BlockRecord {
        uint8_t standardValues[16];
        uint8_t punchthroughValues[16];
        uint8_t u8StandardWeight;
        uint8_t u8PunchthroughWeight;
        uint32_t mode;
    };

    /// @brief A compressor over width x height source pixels with 4 x 4 blocks.
    QELTC4bppCompressorT(const Pixel<unsigned char>* pSource, uint32_t uiWidth, uint32_t uiHeight);
    /// @brief Frees the block records and the base buffers.
    ~QELTC4bppCompressorT() override;

    /// @brief Colours (wide window when asked), upscaled colours, then the first modulation step.
    bool preprocess(bool bWideWindow) override;
    /// @brief Writes every block (twiddled order when asked).
    bool getCompressedData(unsigned char* pOutput, bool bTwiddle) override;
    /// @brief Values and mode of the blocks in the range.
    void calculateModulations(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) override;
    /// @brief Least-squares refinement of colours A and B of the blocks in the range.
    void optimizeColoursAB(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) override;
    /// @brief Upscales both colour grids with the 4 x 4 patch.
    void interpolateColoursAB() override;
    /// @brief Values and modes of the whole grid.
    void calculateModulations() { calculateModulations(0, this->m_uiBlocksAcross, 0, this->m_uiBlocksDown); }
    /// @brief Refines the colours of the whole grid.
    void optimizeColoursAB() { optimizeColoursAB(0, this->m_uiBlocksAcross, 0, this->m_uiBlocksDown); }
    /// @brief The 16 standard-mode values of block (x, y).
    void calculateModulations_Standard(uint32_t x, uint32_t y);
    /// @brief The 16 punch-through values of block (x, y).
    void calculateModulations_Punchthrough(uint32_t x, uint32_t y);
    /// @brief Block (x, y) as the decoding model shows it in the given mode.
    void decompressQELTCBlock(uint32_t x, uint32_t y, Pixel<unsigned char>* pOut, eQELTCMode mode) const;
    /// @brief Bilinear colour of pixel (x, y) from a colour grid.
    void getInterpolatedColour(const Pixel<unsigned char>* pColours, uint32_t x, uint32_t y,
                               Pixel<unsigned char>* pOut) const;

    BlockRecord* m_pBlocks;

private:
    /// @brief True when block (x, y) or its right, lower or lower-right neighbour (wrapping) is in
    /// punch-through mode. The decoder reads the punch-through pixels of a hard-transition region
    /// through its local palette, which has no transparent entry and which the compressor does not
    /// model, so such a block is written without the hard-transition flag.
    bool punchThroughInHardRegion(uint32_t x, uint32_t y) const;
    /// The values of one texel in both modes and the errors of the candidates they choose.
    struct TexelChoice {
        uint8_t u8StandardValue;
        uint8_t u8PunchthroughValue;
        uint32_t uiStandardError;
        uint32_t uiPunchthroughError;
    };
    /// @brief For texel p (index into the image) the value 0..3 of each mode whose candidate (the
    /// blend at its weight in eighths; punch-through value 2 transparent) lies nearest to the
    /// source texel, the lower value on ties, with that candidate's error. bTransparency is the
    /// picture's m_bTransparency, fixed at compile time so that each measure has its own loop.
    template <bool bTransparency>
    void chooseTexelValues(uint64_t p, TexelChoice& choice) const;
    /// @brief calculateModulations with the measure of a picture with transparency or without;
    /// kept out of line, so that each measure's loop compiles as a loop of its own.
    template <bool bTransparency>
    [[gnu::noinline]] void calculateModulationsWith(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1);
    /// @brief The values of one mode for the pixels of block (x, y).
    void chooseValues(uint32_t x, uint32_t y, bool bPunchthrough, uint8_t* pValues) const;
};

using QELTC4bppCompressor = QELTC4bppCompressorT<QELTCVersion1Trait>;
using QELTCII4bppCompressor = QELTC4bppCompressorT<QELTCVersion2Trait>;

extern template class QELTC4bppCompressorT<QELTCVersion1Trait>;
extern template class QELTC4bppCompressorT<QELTCVersion2Trait>;

} // namespace qeltexture
