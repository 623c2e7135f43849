#pragma once
// Transparency operations on standard-layout textures: multiplying colour by alpha once, and
// bleeding the colour of visible texels into the transparent texels around them.
#include "Library/Source/Texture/Pixel.h"

namespace qeltexture {

class CQELTexture;

/// @brief Multiplies red, green and blue of every texel of every level, member and face by its
/// alpha (as a factor 0 to 1) and sets the pre-multiplied flag. False, nothing changed, for a
/// non-standard layout or a texture already flagged; otherwise whether the last level had data.
bool PreMultiplyAlpha(CQELTexture& texture);

/// @brief Gives every transparent texel of every level, member and face the mean colour of the
/// colour sources within 8 texels along each axis (0 without any); alpha is kept. False for a
/// non-standard layout (untouched); otherwise the result of the last image.
bool Bleed(CQELTexture& texture);

/// @brief Bleeds one image in place. Integer channels: alpha below a raw 8 is transparent, 8 or
/// more a colour source; float channels: below 8/255. False, image unchanged, for a null pointer or
/// a working copy that cannot be allocated.
template <typename T>
bool Bleed(Pixel<T>* image, const unsigned& width, const unsigned& height, const unsigned& depth);

} // namespace qeltexture
