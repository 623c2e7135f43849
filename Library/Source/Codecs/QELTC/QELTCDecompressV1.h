#pragma once
// QELTC version 1 decoder (twiddled blocks, 2 or 4 bits per pixel) to RGBA8.
#include <cstdint>

namespace qeltexture {

/// @brief Decodes version-1 data of width x height texels into pOutput (RGBA8, rows packed) and
/// returns the bytes of block data it read, or 0 when the level cannot be decoded.
///
/// The decoded area is the image rounded up to 16 x 8 texels (2 bpp) or 8 x 8 (4 bpp), the size
/// every stored level has; its block counts must be powers of two for the twiddled order to stay
/// inside the data. Levels that are refused, or whose sizes do not fit, return 0 and read nothing.
int QELTDecompressQELTC(const void* pCompressedData, int iDo2bitMode, int iWidth, int iHeight,
                        unsigned char* pResultImage);

} // namespace qeltexture
