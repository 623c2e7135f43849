#pragma once
// The codec dispatch: walks every MIP level of every array member and face of a texture and calls
// the decoder or encoder of its compressed format once per level.
#include <cstdint>

#include "Library/Source/Processing/Transcode.h"
#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

/// @brief True for the channel types whose values carry a sign (the signed byte, short and
/// integer types, normalised or not, and the signed float).
inline bool isSignedChannelType(EQELTVariableType type)
{
    switch (type) {
    case eQELTVarTypeSignedByteNorm:
    case eQELTVarTypeSignedByte:
    case eQELTVarTypeSignedShortNorm:
    case eQELTVarTypeSignedShort:
    case eQELTVarTypeSignedIntegerNorm:
    case eQELTVarTypeSignedInteger:
    case eQELTVarTypeSignedFloat:
        return true;
    default:
        return false;
    }
}

/// @brief Replaces a compressed texture by its decoding in the format's intermediate layout and
/// returns the sum of the decoders' byte counts (wrapping). Levels that could not be decoded (no
/// decoder, a failed decoder, depth slices a 2D codec does not cover) are zero; allDecoded, when
/// given, tells whether every level was decoded whole. Signed EAC samples are stored as the
/// sign-and-magnitude codes of the signed short channel type. A texture that is not compressed, or
/// whose decoding cannot be allocated, is left unchanged (0, not all decoded). With rgbaForRGB,
/// ETC1 and ETC2 RGB are decoded into RGBA8 with alpha 255 instead of their RGB8 layout, and the
/// texels not decoded are opaque black, as their RGB8 zeros would convert.
uint32_t DecompressNonTrivial(CQELTexture& texture, bool* allDecoded = nullptr, bool rgbaForRGB = false);

/// @brief Replaces a texture held in the intermediate layout of a compressed target by its
/// encoding in that target and returns the sum of the encoders' byte counts (wrapping); a target
/// without an encoder adds 0. A target that is not compressed leaves the texture unchanged (0).
uint32_t CompressNonTrivial(CQELTexture& texture, PixelType targetFormat, ECompressorQuality quality);

} // namespace qeltexture
