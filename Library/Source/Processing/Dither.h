#pragma once
// Error-diffusion dithering of 8-bit RGBA data towards the channel depths of a target format.
#include <cstdint>

#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

/// @brief Reduces each channel of one level of RGBA8 data (width x height x depth texels) in place
/// to the depth it has in the target format, spreading each texel's error to its right, lower-right
/// and lower neighbours; channels of 0 or at least 8 target bits are left alone.
void Dither(unsigned char* data, PixelType targetFormat, uint32_t width, uint32_t height, uint32_t depth);

/// @brief The red, green, blue and alpha bit depths the target format gives an 8-bit channel
/// (0 where the format has no such channel).
void getDitherDepths(PixelType targetFormat, uint8_t depths[4]);

} // namespace qeltexture
