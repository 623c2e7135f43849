#pragma once
// QELTC decoding entry point: the one function through which the rest of the library decodes
// QELTC version 1 and version 2 data (2 or 4 bits per pixel) to RGBA8.
#include <cstdint>

namespace qeltexture {

/// @brief Decodes one QELTC surface of width x height texels to RGBA8 (rows packed); returns
/// width x height x 4, 0 when the surface cannot be decoded, the size alone when a pointer is null.
///
/// version 0 is QELTC version 1 (twiddled blocks; the input holds the blocks of the area rounded up
/// to 16 x 8 texels at 2 bpp or 8 x 8 at 4 bpp, whose block counts must be powers of two); any other
/// version is QELTC version 2 (row-ordered blocks of the area rounded up to whole blocks).
uint32_t QELTCDecompress(const void* pSource, void* pDestination, const uint32_t& uiWidth,
                         const uint32_t& uiHeight, bool b2bpp, const uint32_t& uiVersion);

} // namespace qeltexture
