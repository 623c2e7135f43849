#pragma once
// Normal maps from height maps: the red channel of a standard-layout texture read as height, turned
// into the surface normal (and, on request, the height) in 32-bit float RGBA channels.
#include "Library/Source/Texture/Pixel.h"
#include "Tools/QELTString.h"

namespace qeltexture {

class CQELTexture;

/// @brief Replaces the texture by the float RGBA normal map of its red channel, channels placed by
/// the letters x, y, z and h of order (lower-cased first), and records scale and order as its bump
/// map. False, texture and metadata untouched, for a non-standard layout, a scale of 0, a texture
/// without data or a float result whose size does not fit 32 bits.
bool GenerateNormalMap(CQELTexture& texture, float scale, CQELTString order);

/// @brief Writes the normal map of one image's red channel into a float image of the same
/// dimensions (neighbours wrap around within each slice); a null order means x, y, z without
/// height. False, nothing written, for a scale of 0 or a null image pointer.
template <typename T>
bool CreateNormalMap(Pixel<T>* source, Pixel<float>* destination, unsigned width, unsigned height, unsigned depth,
                     float scale, const char* order);

} // namespace qeltexture
