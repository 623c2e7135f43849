#pragma once
// QELTC encoding entry point: the one function through which the rest of the library encodes RGBA8
// images to QELTC version 1 and version 2 data at 2 or 4 bits per pixel.
#include <cstdint>

namespace qeltexture {

/// @brief Encodes one RGBA8 image (rows packed) of width x height pixels to QELTC blocks and returns
/// the bytes written (padded width x padded height x bpp / 8), the size alone when a pointer is null,
/// 0 on failure.
///
/// version 0 is QELTC version 1 (twiddled blocks; the sides must be whole blocks with power-of-two
/// block counts), 1 is QELTC version 2 (row-ordered blocks; other sizes are padded to whole blocks).
/// The alpha flag changes nothing. Quality 0 and 1 use the block compressors; quality 2 and above
/// the optimising compressor at level quality - 2 (at most 6).
uint32_t QELTCCompress(const void* pSource, void* pDestination, const uint32_t& uiWidth,
                       const uint32_t& uiHeight, bool bAlpha, bool b2bpp, uint32_t uiVersion,
                       uint32_t uiQuality);

} // namespace qeltexture
