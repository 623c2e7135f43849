#pragma once
// Format conversion of whole textures: the single entry point through which the library changes a
// texture's pixel format, channel type and colour space, compressed formats included.
#include <cstdint>

#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

class CQELTexture;
class CPixelEncoder;

/// Quality level handed unchanged to the encoder of a compressed target, 0 the fastest. Each
/// encoder reads it in its own way (ETC: 0 fast to 3 exhaustive perceptual; ASTC: 0 to 4 the
/// encoder presets; the small codecs ignore it).
enum ECompressorQuality : int32_t {
    eCompressorQualityFastest = 0,
    eCompressorQualityFast = 1,
    eCompressorQualityNormal = 2,
    eCompressorQualityHigh = 3,
    eCompressorQualityBest = 4
};

/// @brief Converts a texture in place to another pixel format, channel type and colour space,
/// decoding a compressed source and encoding a compressed target; false when the texture is
/// empty, the target is no format, a level could not be decoded, or the encoding failed (the
/// texture is then left as it was).
bool Transcode(CQELTexture& texture, PixelType targetFormat, EQELTVariableType channelType,
               EQELTColourSpace colourSpace, ECompressorQuality quality, bool doDither);

/// @brief Converts every texel of source into destination (same dimensions, destination already
/// allocated for its own layout) through the two pixel encoders; the bytes written.
uint32_t TranscodeTrivial(CQELTexture& source, CQELTexture& destination, CPixelEncoder& sourceEncoder,
                          CPixelEncoder& destinationEncoder, EQELTColourSpace targetColourSpace,
                          EQELTColourSpace sourceColourSpace);

/// @brief The uncompressed layout a compressed format decodes into and encodes from (RGB8 for
/// ETC1 and ETC2 RGB, RGB 32-bit float for RGB9E5, 16-bit R or RG for EAC, RGBA8 otherwise).
void IntermediateTranscodeFormat(const PixelType& format, const EQELTVariableType& channelType,
                                 PixelType& intermediateFormat, EQELTVariableType& intermediateChannelType);

} // namespace qeltexture
