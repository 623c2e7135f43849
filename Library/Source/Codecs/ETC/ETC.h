#pragma once
// Public entry points of the ETC codecs: ETC1, ETC2 RGB, ETC2 RGBA, ETC2 RGB with punch-through
// alpha and EAC R11/RG11 (signed and unsigned).
#include <cstdint>

namespace qeltexture {

/// @brief Decodes a whole ETC1/ETC2/EAC image of the given pixel format id (6, 22-26) into its
/// intermediate layout (RGB8 for 6 and 22, RGBA8 for 23 and 24, 16-bit R or R,G for 25 and 26);
/// returns width x height x bytes per pixel, 0 for an unsupported id or a size beyond 32 bits.
/// A null source or destination only reports the size. The source must hold every block of the
/// image (the data size of a level of that width and height).
uint32_t ETCDecompress(const void* pSrcData, void* pDestData, const uint32_t& uiWidth,
                       const uint32_t& uiHeight, uint32_t uiFormat, bool bIsSigned);

/// @brief As above, with the number of source bytes available; returns 0 and writes nothing when
/// the source holds fewer bytes than the image's blocks need.
uint32_t ETCDecompress(const void* pSrcData, uint64_t uiSrcSize, void* pDestData,
                       const uint32_t& uiWidth, const uint32_t& uiHeight, uint32_t uiFormat,
                       bool bIsSigned);

/// @brief Decodes a whole ETC1 or ETC2 RGB image (format id 6 or 22) into RGBA8 with alpha 255,
/// the texels ETCDecompress gives with an opaque alpha added; returns width x height x 4, 0 for
/// another id, a size beyond 32 bits or a source of fewer bytes than the image's blocks need. A
/// null source or destination only reports the size.
uint32_t ETCDecompressRGBA8(const void* pSrcData, uint64_t uiSrcSize, void* pDestData, const uint32_t& uiWidth,
                            const uint32_t& uiHeight, uint32_t uiFormat);

} // namespace qeltexture
