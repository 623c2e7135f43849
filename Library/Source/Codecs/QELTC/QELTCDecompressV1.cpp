#include "Library/Source/Codecs/QELTC/QELTCDecompressV1.h"

#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"
#include "Library/Source/Codecs/QELTC/QELTCDecodeImage.h"

#include <climits>

namespace qeltexture {

namespace {

/// @brief Rounds v up to a multiple of m (m > 0).
inline uint64_t roundUp(uint64_t v, uint64_t m) { return (v + m - 1) / m * m; }

} // namespace

int QELTDecompressQELTC(const void* pCompressedData, int iDo2bitMode, int iWidth, int iHeight,
                        unsigned char* pResultImage)
{
    if (!pCompressedData || !pResultImage || iWidth <= 0 || iHeight <= 0) return 0;
    const int bpp = (iDo2bitMode == 1) ? 2 : 4;
    const int W = (bpp == 2) ? 8 : 4;

    // The decoded area: every side rounded up to the two-by-two block footprint, as stored.
    const uint64_t paddedW = roundUp(static_cast<uint64_t>(iWidth), 2u * W);
    const uint64_t paddedH = roundUp(static_cast<uint64_t>(iHeight), 8u);
    const uint64_t blocksX = paddedW / W;
    const uint64_t blocksY = paddedH / 4;
    if (!QELTCIsPowerOfTwo(blocksX) || !QELTCIsPowerOfTwo(blocksY)) return 0;
    if (blocksX > 0xFFFFFFFFu || blocksY > 0xFFFFFFFFu) return 0;
    const uint64_t blockCount = blocksX * blocksY; // both below 2^32 and powers of two
    const uint64_t bytesRead = blockCount * QELTC_BLOCK_BYTES;
    if (bytesRead > static_cast<uint64_t>(INT_MAX)) return 0;

    // The padded area is the one decoded (its size sets the wrap of the edge texels), but only its
    // top-left width x height texels are computed, straight into the output: no padded copy (up
    // to 16 times the output for thin levels) is ever allocated.
    const QELTCBlockGrid grid{static_cast<const uint8_t*>(pCompressedData), blockCount,
                              static_cast<uint32_t>(blocksX), static_cast<uint32_t>(blocksY), true, false, bpp == 2};
    if (!QELTCDecodeCorner(grid, static_cast<uint32_t>(iWidth), static_cast<uint32_t>(iHeight), pResultImage,
                           static_cast<size_t>(iWidth) * 4u))
        return 0;
    return static_cast<int>(bytesRead);
}

} // namespace qeltexture
