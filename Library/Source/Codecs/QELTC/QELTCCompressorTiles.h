#pragma once
// Tile driver of the QELTC class compressors and their entry points for both versions: the block
// grid is cut into tiles and every refinement pass runs tile by tile on the calling thread.
#include "Library/Source/Codecs/QELTC/QELTCCompressor.h"

#include <cstdint>

namespace qeltexture {

/// Runs the refinement passes of one compressor tile by tile (one thread; tiles never change the
/// result, only the order in which the blocks are visited).
template <class Trait>
class QELTCMultiThreadedCompressorT {
public:
    /// One tile's block range: columns x0 <= x < x1, rows y0 <= y < y1.
    struct QELTCCompressorBlock {
        uint32_t x0, x1, y0, y1;
    };
    using QELTCIICompressorBlock = QELTCCompressorBlock;

    /// @brief Stores the compressor and the requested tile count (version 1 also limits the count).
    QELTCMultiThreadedCompressorT(QELTCCompressorT<Trait>* pCompressor, uint32_t uiRequestedCount);
    /// @brief Limits the tile count by the block count (version 1 also by the online processors).
    void calculateNumberOfThreads();
    /// @brief Runs the compressor's preprocess step.
    bool preprocess(bool bFlag) { return m_pCompressor->preprocess(bFlag); }
    /// @brief Runs the refinement passes over all tiles.
    bool compress();
    /// @brief The compressor's number of passes.
    uint32_t getNumberOfIterations() const { return m_pCompressor->m_uiIterations; }
    /// @brief The compressor's modulation recalculation interval.
    uint32_t getModulationRecalculationInterval() const { return m_pCompressor->m_uiModulationRecalculationInterval; }
    /// @brief Modulation step of one tile.
    void calculateModulations(const QELTCCompressorBlock& b) { m_pCompressor->calculateModulations(b.x0, b.x1, b.y0, b.y1); }
    /// @brief Colour refinement of one tile.
    void optimizeColours(const QELTCCompressorBlock& b) { m_pCompressor->optimizeColoursAB(b.x0, b.x1, b.y0, b.y1); }
    /// @brief Upscales the colour grids of the whole image.
    void interpolateColoursAB() { m_pCompressor->interpolateColoursAB(); }
    /// @brief The number of tiles.
    uint32_t getTileCount() const { return m_uiTileCount; }

private:
    QELTCCompressorT<Trait>* m_pCompressor;
    uint32_t m_uiTileCount;
};

using QELTCMultiThreadedCompressor = QELTCMultiThreadedCompressorT<QELTCVersion1Trait>;
using QELTCIIMultiThreadedCompressor = QELTCMultiThreadedCompressorT<QELTCVersion2Trait>;

extern template class QELTCMultiThreadedCompressorT<QELTCVersion1Trait>;
extern template class QELTCMultiThreadedCompressorT<QELTCVersion2Trait>;

/// @brief Version-1 class compression (twiddled blocks) at 2 or 4 bpp; returns the output bytes, 0
/// when the sizes are not whole blocks with power-of-two block counts or memory runs out.
uint32_t qeltcCompressMW(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool bAlpha,
                         bool bPreprocess, bool b2bpp, int iIterations);
/// @brief Version-1 class compression at 2 bpp; returns (width x height) >> 2, 0 when refused.
uint32_t qeltcCompress2bppMW(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool bAlpha,
                             bool bPreprocess, int iIterations);
/// @brief Version-1 class compression at 4 bpp; returns (width x height) >> 1, 0 when refused.
uint32_t qeltcCompress4bppMW(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool bAlpha,
                             bool bPreprocess, int iIterations);
/// @brief Version-2 class compression (row-ordered blocks) at 2 or 4 bpp; returns the output
/// bytes, 0 when the sizes are not whole blocks or memory runs out.
uint32_t qeltc2Compress(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool bAlpha,
                        bool bPreprocess, bool b2bpp, int iIterations);
/// @brief Version-2 class compression at 2 bpp; returns (width x height) >> 2, 0 when refused.
uint32_t qeltc2Compress2bpp(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool bAlpha,
                            bool bPreprocess, int iIterations);
/// @brief Version-2 class compression at 4 bpp; returns (width x height) >> 1, 0 when refused.
uint32_t qeltc2Compress4bpp(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool bAlpha,
                            bool bPreprocess, int iIterations);

/// @brief (count + offset) mod count in unsigned arithmetic.
uint32_t wrapBlockIndex(uint32_t uiCount, int32_t iOffset);
/// @brief The version-2 name of wrapBlockIndex.
uint32_t wrapBlock2Index(uint32_t uiCount, int32_t iOffset);
/// @brief Vertical and horizontal edge strength of an 8-wide block of at least 4 rows (sums of the
/// signed Sobel responses over the 12 inner centres, absolute per channel, summed over channels).
void analyzeEdgesInBlock(const Pixel<unsigned char>* pPixels, float* pVertical, float* pHorizontal);
/// @brief The version-2 name of analyzeEdgesInBlock.
void analyzeEdgesInBlock2(const Pixel<unsigned char>* pPixels, float* pVertical, float* pHorizontal);

} // namespace qeltexture
