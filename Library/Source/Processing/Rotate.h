#pragma once
// Quarter turns of standard-layout textures about one axis, and borders that grow a texture by
// mirroring its image about its edges.
#include "Library/Source/Texture/Pixel.h"
#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

class CQELTexture;

/// @brief Turns every MIP level of every array member and face by a quarter turn about the axis
/// (direction true: clockwise about z for rows running downwards), exchanging the dimensions; the
/// metadata stays as it was. False, texture untouched, for a non-standard layout, an axis other
/// than 0, 1 or 2, or a texture without data.
bool Rotate90(CQELTexture& texture, EQELTAxis axis, bool direction);

/// @brief Writes the quarter turn of one width x height x depth image into a separate destination
/// laid out with the turned dimensions; false, nothing written, for a null pointer or a bad axis.
template <typename T>
bool Rotate90(Pixel<T>* source, Pixel<T>* destination, const unsigned& width, const unsigned& height,
              const unsigned& depth, EQELTAxis axis, bool direction);

/// @brief Grows the top MIP level by the border widths on both sides of each axis, filled by
/// mirroring the image about its edges (repeatedly for borders wider than the image), keeps one MIP
/// level and records the widths as the texture's border. Widths 0, 0, 0 change nothing. False,
/// texture untouched, for a non-standard layout, a texture without data or a bordered size that
/// does not fit 32 bits.
bool Border(CQELTexture& texture, unsigned borderX, unsigned borderY, unsigned borderZ);

/// @brief Writes the bordered image into a separate destination; the border widths are
/// (destination size - source size) / 2 per axis. False, nothing written, for a null pointer, a
/// destination smaller than the source or an empty source with a non-empty destination.
template <typename T>
bool Border(Pixel<T>* source, Pixel<T>* destination, unsigned sourceWidth, unsigned sourceHeight,
            unsigned sourceDepth, unsigned destinationWidth, unsigned destinationHeight,
            unsigned destinationDepth);

} // namespace qeltexture
