#pragma once
// Difference images: new RGBA8 textures that show how two comparable textures differ — the
// absolute colour difference scaled by a brightness multiplier, a tolerance map (black, blue or
// red per texel) and a weighted blend of the two.
#include "Library/Source/Texture/Texture.h"

namespace qeltexture {

/// @brief The absolute difference of the colours times the multiplier (saturating), alpha 255
/// where the alphas are equal; the empty texture when the inputs cannot be compared.
CQELTexture ColourDiff(const CQELTexture& first, const CQELTexture& second, float multiplier);

/// @brief Black where no channel differs by a whole 8-bit step, blue where every channel's
/// difference is below the tolerance, red elsewhere; the empty texture when not comparable.
CQELTexture ToleranceDiff(const CQELTexture& first, const CQELTexture& second, float tolerance);

/// @brief first x f + second x (1 - f) with f clamped to [0, 1], truncated to bytes; the empty
/// texture when the inputs cannot be compared.
CQELTexture BlendDiff(const CQELTexture& first, const CQELTexture& second, float blendFactor);

} // namespace qeltexture
