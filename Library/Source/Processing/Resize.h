#pragma once
// Whole-texture resize: the top level of every array member and face of a standard-layout texture
// resampled to a new width, height and depth, never by more than a factor of two at once.
#include "Library/Source/Processing/Resample.h"
#include "Library/Source/Texture/Pixel.h"

namespace qeltexture {

class CQELTexture;

/// @brief Resamples MIP level 0 of every array member and face to the requested size with the
/// filter of mode, leaving one MIP level and a border scaled to the new size. True without change
/// when the size already matches; false, texture untouched, for a non-standard layout, a size of 0,
/// an unknown filter, a texture without data, a result that does not fit 32 bits or memory that
/// cannot be allocated.
bool Resize(CQELTexture& texture, const unsigned& width, const unsigned& height, const unsigned& depth,
            EResizeMode mode);

/// @brief Resamples source (source size) into destination (target size) in steps that at most halve
/// or double each axis, through two scratch images. False, nothing written, for a null pointer, a
/// size of 0, an unknown filter or scratch images that cannot be allocated.
template <typename T>
bool SteppedStretchImage(Pixel<T>* source, Pixel<T>* destination, unsigned sourceWidth, unsigned sourceHeight,
                         unsigned sourceDepth, unsigned targetWidth, unsigned targetHeight, unsigned targetDepth,
                         EResizeMode mode);

extern template bool SteppedStretchImage<unsigned char>(Pixel<unsigned char>*, Pixel<unsigned char>*, unsigned,
                                                        unsigned, unsigned, unsigned, unsigned, unsigned, EResizeMode);
extern template bool SteppedStretchImage<unsigned short>(Pixel<unsigned short>*, Pixel<unsigned short>*, unsigned,
                                                         unsigned, unsigned, unsigned, unsigned, unsigned,
                                                         EResizeMode);
extern template bool SteppedStretchImage<unsigned int>(Pixel<unsigned int>*, Pixel<unsigned int>*, unsigned,
                                                       unsigned, unsigned, unsigned, unsigned, unsigned, EResizeMode);
extern template bool SteppedStretchImage<float>(Pixel<float>*, Pixel<float>*, unsigned, unsigned, unsigned, unsigned,
                                                unsigned, unsigned, EResizeMode);

} // namespace qeltexture
