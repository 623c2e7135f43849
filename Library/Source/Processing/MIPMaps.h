#pragma once
// MIP chains of standard-layout textures: rebuilding the chain from the top level, and tinting each
// level below the top with a colour chosen by its level number.
#include "Library/Source/Processing/Resample.h"

namespace qeltexture {

class CQELTexture;

/// @brief Rebuilds the MIP chain of every array member and face from its top level: `levels`
/// levels, the top included (0xFFFFFFFF: the full chain down to 1 x 1 x 1), each resampled from the
/// level just above with the filter of mode. False, texture untouched, for a non-standard layout,
/// `levels` 0, an unknown filter, a texture without data, a chain that does not fit 32 bits or
/// memory that cannot be allocated.
bool GenerateMIPMaps(CQELTexture& texture, EResizeMode mode, unsigned levels);

/// @brief Tints every MIP level below the top in place: grey in the level's colour channels of a
/// cycle of six (green, blue, cyan, magenta, yellow, red), the other colour channels 0, alpha kept.
/// False for a non-standard layout (untouched) or when the last level visited has no data.
bool ColourMIPMaps(CQELTexture& texture);

} // namespace qeltexture
