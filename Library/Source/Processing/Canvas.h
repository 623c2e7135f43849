#pragma once
// The standard RGBA layouts that the whole-texture operations accept, and the two operations on
// the comparison road: growing or cropping the canvas without scaling, and mirroring along an axis.
#include <cstdint>

#include "Library/Source/Texture/Pixel.h"
#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

class CQELTexture;

/// @brief True exactly for r, g, b, a at 8 bits with channel type 0, at 16 bits with type 4, and at
/// 32 bits with type 8 or 12.
bool isStandardPixelType(const PixelType& pixelType, const EQELTVariableType& channelType);

/// @brief Makes the texture that replaces texture's top level at a new size: its header with the
/// new width, height and depth, one MIP level and the border scaled to the new extents
/// (multiplication first, truncating), and zero-filled data. False when the new data size is 0,
/// does not fit 32 bits or cannot be allocated.
bool CreateResizedTopLevel(const CQELTexture& texture, uint32_t width, uint32_t height, uint32_t depth,
                           CQELTexture& resized);

/// @brief Places the texture's top level on a canvas of the new size with its origin at the offset;
/// texels outside the old image are zero in all four channels. Keeps only the top MIP level when
/// the canvas changes. False for a non-standard layout, a size of 0, or a canvas whose data size
/// does not fit 32 bits or cannot be allocated (the texture is then untouched).
bool ResizeCanvas(CQELTexture& texture, const uint32_t& width, const uint32_t& height, const uint32_t& depth,
                  const int32_t& xOffset, const int32_t& yOffset, const int32_t& zOffset);

/// @brief Mirrors every level of every array member and face along the axis; false for a
/// non-standard layout.
bool Flip(CQELTexture& texture, EQELTAxis axis);

/// @brief Mirrors one level of texels along the axis; false for a null pointer, any other axis
/// value changes nothing.
template <typename T>
bool Flip(Pixel<T>* texels, const uint32_t& width, const uint32_t& height, const uint32_t& depth, EQELTAxis axis);

extern template bool Flip<unsigned char>(Pixel<unsigned char>*, const uint32_t&, const uint32_t&, const uint32_t&, EQELTAxis);
extern template bool Flip<unsigned short>(Pixel<unsigned short>*, const uint32_t&, const uint32_t&, const uint32_t&, EQELTAxis);
extern template bool Flip<unsigned int>(Pixel<unsigned int>*, const uint32_t&, const uint32_t&, const uint32_t&, EQELTAxis);
extern template bool Flip<float>(Pixel<float>*, const uint32_t&, const uint32_t&, const uint32_t&, EQELTAxis);

} // namespace qeltexture
