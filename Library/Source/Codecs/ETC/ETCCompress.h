#pragma once
// Public encoding entry point of the ETC codecs: ETC1, ETC2 RGB, ETC2 RGBA, ETC2 RGB with
// punch-through alpha and EAC R11/RG11 (signed and unsigned).
#include <cstdint>

namespace qeltexture {

/// @brief Encodes a whole image of the format's intermediate layout (RGB8 for ids 6 and 22, RGBA8
/// for 23 and 24, 16-bit R or R,G samples for 25 and 26) into ETC1/ETC2/EAC blocks of format id
/// 6 or 22-26 at quality 0 (fast), 1 (fast perceptual), 2 (exhaustive), 3 (exhaustive
/// perceptual); 4 acts as 2 and 5 as 3. Returns the compressed byte count; a null source or
/// destination, or a zero dimension, only reports the size (0 for an unsupported id). Returns 0
/// for a quality outside 0..5, a signed flag with an id other than 25 and 26, an unsupported id,
/// or a compressed size beyond 32 bits.
uint32_t ETCCompress(const void* pSrcData, void* pDestData, const uint32_t& uiWidth,
                     const uint32_t& uiHeight, int32_t iQuality, uint32_t uiFormat,
                     bool bIsSigned);

} // namespace qeltexture
