// Tile driver of the QELTC class compressors and the class-compressor entry points.
#include "Library/Source/Codecs/QELTC/QELTCCompressorTiles.h"

#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressor2bpp.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressor4bpp.h"

#include <cmath>
#include <memory>
#include <new>
#include <unistd.h>

namespace qeltexture {

// The count kept here is only an upper bound for compress(), which derives the real tile grid from
// it. The compressor is held by raw pointer and not deleted here, so it must outlive the driver.
template <class Trait>
QELTCMultiThreadedCompressorT<Trait>::QELTCMultiThreadedCompressorT(QELTCCompressorT<Trait>* pCompressor,
                                                                    uint32_t uiRequestedCount)
    : m_pCompressor(pCompressor), m_uiTileCount(uiRequestedCount)
{
    // Version 2 keeps the requested count, so its tiling does not depend on the machine.
    if (!Trait::bVersion2) calculateNumberOfThreads();
}

// Reads and overwrites the same member, so a repeated call can lower the count but not raise it
// again. A grid without blocks gives 0, which compress() treats as nothing to do.
template <class Trait>
void QELTCMultiThreadedCompressorT<Trait>::calculateNumberOfThreads()
{
    // Widening the first factor makes this a 64-bit product, so two large 32-bit block counts
    // cannot overflow before the comparison below.
    const uint64_t blocks = uint64_t(m_pCompressor->m_uiBlocksAcross) * m_pCompressor->m_uiBlocksDown;
    uint32_t count = m_uiTileCount;
    if (!Trait::bVersion2) {
        // A failing sysconf returns -1, which becomes the largest uint32_t here and therefore
        // leaves the requested count as it is.
        uint32_t processors = static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN));
        if (processors == 0) processors = 1;
        if (processors < count) count = processors;
    }
    // With 64 requested, 8 processors and 4 blocks, version 1 ends with 4 tiles.
    if (blocks < count) count = static_cast<uint32_t>(blocks);
    m_uiTileCount = count;
}

template <class Trait>
bool QELTCMultiThreadedCompressorT<Trait>::compress()
{
    const uint32_t bx = m_pCompressor->m_uiBlocksAcross, by = m_pCompressor->m_uiBlocksDown;
    const uint32_t n = m_uiTileCount;
    if (n == 0 || bx == 0 || by == 0) return true;
    // Splits n into a nearly square grid, rounding down: 64 gives 8 x 8, while 7 gives 2 x 3, so
    // one tile fewer than asked.
    uint32_t tx = static_cast<uint32_t>(std::sqrt(double(n)));
    if (tx == 0) tx = 1;
    uint32_t ty = n / tx;
    // An axis with fewer blocks than tiles falls back to a single tile, not to one tile per block.
    // Since ty was computed from the earlier tx, 64 tiles over 4 x 100 blocks become 1 x 8.
    if (tx > bx) tx = 1;
    if (ty > by) ty = 1;
    if (ty == 0) ty = 1;
    // Both quotients are at least 1 after the limits above. The last tile of each axis absorbs the
    // remainder: 10 columns in 4 tiles give widths 2, 2, 2 and 4.
    const uint32_t tw = bx / tx, th = by / ty;

    struct Tile {
        QELTCMultiThreadedCompressorT* pDriver;
        QELTCCompressorBlock block;
    };
    const uint64_t tileCount = uint64_t(tx) * ty;
    std::unique_ptr<Tile[]> tiles(new (std::nothrow) Tile[size_t(tileCount)]);
    QELTCCompressorBlock whole = {0, bx, 0, by};
    uint64_t used = 1;
    if (tiles) {
        used = tileCount;
        for (uint32_t j = 0; j < ty; ++j)
            for (uint32_t i = 0; i < tx; ++i) {
                Tile& t = tiles[uint64_t(j) * tx + i];
                t.pDriver = this;
                t.block.x0 = i * tw;
                t.block.x1 = i + 1 == tx ? bx : (i + 1) * tw;
                t.block.y0 = j * th;
                t.block.y1 = j + 1 == ty ? by : (j + 1) * th;
            }
    }
    // Without a tile list the whole grid is one tile; the result is the same.
    const auto blockOf = [&](uint64_t k) -> const QELTCCompressorBlock& { return tiles ? tiles[k].block : whole; };
    // The order within a pass matters: the modulation step finishes for every tile before the
    // single whole-image upscale, and colour refinement starts only after that. Merging the two
    // tile loops would refine colours before later tiles had their modulations. Zero iterations
    // skip the loop and still return true.
    for (uint32_t pass = 0; pass < m_pCompressor->m_uiIterations; ++pass) {
        for (uint64_t k = 0; k < used; ++k) calculateModulations(blockOf(k));
        interpolateColoursAB();
        for (uint64_t k = 0; k < used; ++k) optimizeColours(blockOf(k));
    }
    return true;
}

// The member definitions live in this source file and the header declares these instantiations
// extern, so a further trait needs its own line here to link.
template class QELTCMultiThreadedCompressorT<QELTCVersion1Trait>;
template class QELTCMultiThreadedCompressorT<QELTCVersion2Trait>;

namespace {

/// @brief Runs one class compressor over whole blocks and writes its blocks; the output size, or 0
/// when the sizes are refused or memory runs out.
template <class Trait, template <class> class Compressor>
uint32_t compressWithClass(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool bPreprocess,
                           int iIterations, uint32_t uiBlockWidth, uint32_t uiSizeShift)
{
    // Every refusal below returns before pOutput is used, and 0 cannot be mistaken for a valid
    // size because accepted images hold at least one block.
    if (!pInput || !pOutput || uiWidth == 0 || uiHeight == 0) return 0;
    if (uiWidth % uiBlockWidth != 0 || uiHeight % 4 != 0) return 0;
    // Version 1 blocks are twiddled, which stays inside the grid only for power-of-two block counts.
    if (!Trait::bVersion2 && (!QELTCIsPowerOfTwo(uiWidth / uiBlockWidth) || !QELTCIsPowerOfTwo(uiHeight / 4)))
        return 0;
    // The shift turns pixels into bytes at 8 bytes a block: 8 x 4 pixels >> 2 at 2 bpp, 4 x 4
    // pixels >> 1 at 4 bpp. The 64-bit product lets sizes beyond the 32-bit return value be
    // detected and refused.
    const uint64_t size = (uint64_t(uiWidth) * uiHeight) >> uiSizeShift;
    if (size > UINT32_MAX) return 0;
    std::unique_ptr<Compressor<Trait>> compressor(
        new (std::nothrow) Compressor<Trait>(static_cast<const Pixel<unsigned char>*>(pInput), uiWidth, uiHeight));
    if (!compressor || !compressor->isValid()) return 0;
    // Negative counts are clamped to 0, since a plain cast would turn -1 into about four billion
    // passes. This must be set before the driver runs, as compress() reads it.
    compressor->m_uiIterations = iIterations > 0 ? static_cast<uint32_t>(iIterations) : 0;
    {
        // 64 is the requested tile count, an 8 x 8 grid when neither limit applies. Preprocessing
        // comes before the refinement passes, and the blocks are written only after both.
        QELTCMultiThreadedCompressorT<Trait> driver(compressor.get(), 64);
        driver.preprocess(bPreprocess);
        driver.compress();
    }
    compressor->getCompressedData(static_cast<unsigned char*>(pOutput), !Trait::bVersion2);
    return static_cast<uint32_t>(size);
}

} // namespace

// The unnamed flag, bAlpha in the header, is ignored: either value gives the same output.
uint32_t qeltcCompressMW(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool,
                         bool bPreprocess, bool b2bpp, int iIterations)
{
    return b2bpp ? qeltcCompress2bppMW(pInput, pOutput, uiWidth, uiHeight, false, bPreprocess, iIterations)
                 : qeltcCompress4bppMW(pInput, pOutput, uiWidth, uiHeight, false, bPreprocess, iIterations);
}

uint32_t qeltcCompress2bppMW(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool,
                             bool bPreprocess, int iIterations)
{
    return compressWithClass<QELTCVersion1Trait, QELTC2bppCompressorT>(pInput, pOutput, uiWidth, uiHeight,
                                                                       bPreprocess, iIterations, 8, 2);
}

uint32_t qeltcCompress4bppMW(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool,
                             bool bPreprocess, int iIterations)
{
    return compressWithClass<QELTCVersion1Trait, QELTC4bppCompressorT>(pInput, pOutput, uiWidth, uiHeight,
                                                                       bPreprocess, iIterations, 4, 1);
}

// Without twiddling, block counts need not be powers of two: 12 x 12 pixels at 4 bpp (3 x 3
// blocks) pass here but are refused by version 1.
uint32_t qeltc2Compress(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool,
                        bool bPreprocess, bool b2bpp, int iIterations)
{
    return b2bpp ? qeltc2Compress2bpp(pInput, pOutput, uiWidth, uiHeight, false, bPreprocess, iIterations)
                 : qeltc2Compress4bpp(pInput, pOutput, uiWidth, uiHeight, false, bPreprocess, iIterations);
}

uint32_t qeltc2Compress2bpp(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool,
                            bool bPreprocess, int iIterations)
{
    return compressWithClass<QELTCVersion2Trait, QELTC2bppCompressorT>(pInput, pOutput, uiWidth, uiHeight,
                                                                       bPreprocess, iIterations, 8, 2);
}

uint32_t qeltc2Compress4bpp(const void* pInput, void* pOutput, uint32_t uiWidth, uint32_t uiHeight, bool,
                            bool bPreprocess, int iIterations)
{
    return compressWithClass<QELTCVersion2Trait, QELTC4bppCompressorT>(pInput, pOutput, uiWidth, uiHeight,
                                                                       bPreprocess, iIterations, 4, 1);
}

// Adding the count first lets a negative offset wrap: count 8 and offset -1 give 7, offset 8 gives
// 0. The count must not be zero, and offsets should not go below -count, where the unsigned sum
// itself wraps around.
uint32_t wrapBlockIndex(uint32_t uiCount, int32_t iOffset)
{
    return (uiCount + static_cast<uint32_t>(iOffset)) % uiCount;
}

uint32_t wrapBlock2Index(uint32_t uiCount, int32_t iOffset)
{
    return wrapBlockIndex(uiCount, iOffset);
}

// Reads the first 32 pixels as four rows of eight. Responses are summed with their sign over all
// centres before the absolute value is taken, so opposite edges cancel: a one-pixel bright column
// at x = 3 gives a horizontal strength of 0.
void analyzeEdgesInBlock(const Pixel<unsigned char>* pPixels, float* pVertical, float* pHorizontal)
{
    static const int32_t k[3] = {1, 2, 1};
    int32_t vertical[4] = {0, 0, 0, 0}, horizontal[4] = {0, 0, 0, 0};
    // These bounds keep the 3 x 3 neighbourhood inside the block. A step of 255 in one channel
    // between columns 3 and 4 is seen by centres x = 3 and 4 in both rows, giving 4 x 4 x 255 =
    // 4080 horizontally and 0 vertically.
    for (int32_t y = 1; y <= 2; ++y)
        for (int32_t x = 1; x <= 6; ++x)
            for (unsigned ch = 0; ch < 4; ++ch)
                for (int32_t d = -1; d <= 1; ++d) {
                    horizontal[ch] += k[d + 1] * (int32_t(pPixels[(y + d) * 8 + x + 1][ch]) -
                                                  int32_t(pPixels[(y + d) * 8 + x - 1][ch]));
                    vertical[ch] += k[d + 1] * (int32_t(pPixels[(y + 1) * 8 + x + d][ch]) -
                                                int32_t(pPixels[(y - 1) * 8 + x + d][ch]));
                }
    // The absolute value is taken per channel, so a rise in red does not cancel a fall in green.
    // Totals stay below 2^16 and convert to float exactly; either output pointer may be null.
    int32_t v = 0, h = 0;
    for (unsigned ch = 0; ch < 4; ++ch) {
        v += vertical[ch] < 0 ? -vertical[ch] : vertical[ch];
        h += horizontal[ch] < 0 ? -horizontal[ch] : horizontal[ch];
    }
    if (pVertical) *pVertical = float(v);
    if (pHorizontal) *pHorizontal = float(h);
}

void analyzeEdgesInBlock2(const Pixel<unsigned char>* pPixels, float* pVertical, float* pHorizontal)
{
    analyzeEdgesInBlock(pPixels, pVertical, pHorizontal);
}

} // namespace qeltexture
