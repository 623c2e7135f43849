#pragma once
// Per-channel operations on standard-layout textures: filling named channels with constants,
// copying named channels between textures of any of the four channel types (with luminance and
// intensity computed on the way), and the letter of a channel name.
#include <cstdint>

#include "Library/Source/Texture/Pixel.h"
#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

class CQELTexture;

/// @brief Sets listed channels of every texel of every level, member and face to raw values (low
/// bits kept for 8- and 16-bit channels, converted to float for float channels); names outside 1 to
/// 7 are skipped. False for a non-standard layout (nothing changes) or a texture without images.
bool SetChannels(CQELTexture& texture, unsigned count, EChannelName* channels, unsigned* values);

/// @brief As SetChannels with float values, stored truncated toward zero and saturated to the
/// channel's range in integer channels, unchanged in float channels.
bool SetChannelsFloat(CQELTexture& texture, unsigned count, EChannelName* channels, float* values);

/// @brief Copies listed source channels (converted to the destination's scale, exactly between
/// integer channels; luminance and intensity computed) into listed destination channels of a
/// texture of the same dimensions and counts; the two may be the same texture. False, nothing
/// written, for a non-standard layout or differing sizes or counts.
bool CopyChannels(CQELTexture& destination, const CQELTexture& source, unsigned count,
                  EChannelName* destinationChannels, EChannelName* sourceChannels);

/// @brief Copies listed channels of one image into another of the same dimensions (possibly the same
/// memory), converting from channel type S to D; false when either pointer is null.
template <typename S, typename D>
bool CopyChannels(Pixel<S>* source, Pixel<D>* destination, const unsigned& width, const unsigned& height,
                  const unsigned& depth, const unsigned& count, EChannelName* destinationChannels,
                  EChannelName* sourceChannels);

/// @brief The pixel-type letter of a channel name: 'r', 'g', 'b', 'a', 'l', 'i', 'x' for 1 to 7, else 0.
char MapEnumToChar(EChannelName channel);

} // namespace qeltexture
