#pragma once
// The row decoder shared by the version-1 decoder and the kernel decoder: it decodes the top-left
// corner of an area of whole QELTC blocks whose grid wraps around at its edges (the RGBA block
// family, normal view), row by row into RGBA8.
#include <cstddef>
#include <cstdint>

namespace qeltexture {

/// The blocks of one decode and how they are laid out.
struct QELTCBlockGrid {
    const uint8_t* data;  ///< the blocks
    uint64_t blockCount;  ///< blocks the data holds (an index past them reads a zero block)
    uint32_t blocksX;     ///< blocks across (at least 1)
    uint32_t blocksY;     ///< blocks down (at least 1)
    bool twiddled;        ///< twiddled block order (else row order)
    bool version2;        ///< version-2 colour words and hard transitions
    bool b2bpp;           ///< 2 bits per pixel (8 x 4 blocks), else 4 (4 x 4 blocks)
};

/// @brief Decodes the texels x < width, y < height of the area of grid.blocksX x grid.blocksY
/// blocks into rows of RGBA8 rowBytes apart. The corner may not be larger than the area. Returns
/// false, writing nothing, when its work rows cannot be allocated.
///
/// Where the processor has SSE2 the texels between colour positions are decoded with it, unless
/// allowVector is false; the plain path decodes every texel alike (the tests run both).
bool QELTCDecodeCorner(const QELTCBlockGrid& grid, uint32_t width, uint32_t height, unsigned char* output,
                       size_t rowBytes, bool allowVector = true);

} // namespace qeltexture
