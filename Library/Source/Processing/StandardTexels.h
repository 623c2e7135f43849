#pragma once
// What every whole-texture operation on the standard RGBA layouts shares: the channel scales and
// saturating stores of the four texel types, the dispatch from a channel type to the Pixel<T>
// instance that handles it, and the walk over every image of a texture.
#include <cstdint>

#include "Library/Source/Texture/Pixel.h"
#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

/// @brief Full scale, integer store rule and layout (pixel type and channel type) of the standard
/// layout processed as Pixel<T>.
template <typename T>
struct ChannelScale;

template <>
struct ChannelScale<unsigned char> {
    static constexpr float scale = 255.0f;      ///< full scale as a conversion factor
    static constexpr float limit = 256.0f;      ///< first value that no longer truncates into range
    static constexpr unsigned char maximum = 255;
    static constexpr bool isInteger = true;
    static constexpr EQELTVariableType channelType = eQELTVarTypeUnsignedByteNorm;
    /// @brief The pixel type of the layout: r, g, b, a at 8 bits.
    static PixelType pixelType() { return QELStandard8PixelType; }
};

template <>
struct ChannelScale<unsigned short> {
    static constexpr float scale = 65535.0f;
    static constexpr float limit = 65536.0f;
    static constexpr unsigned short maximum = 65535;
    static constexpr bool isInteger = true;
    static constexpr EQELTVariableType channelType = eQELTVarTypeUnsignedShortNorm;
    /// @brief The pixel type of the layout: r, g, b, a at 16 bits.
    static PixelType pixelType() { return QELStandard16PixelType; }
};

template <>
struct ChannelScale<unsigned int> {
    // The float nearest to the 32-bit maximum; dividing by it is a multiplication by 2^-32.
    static constexpr float scale = 4294967296.0f;
    static constexpr float limit = 4294967296.0f;
    static constexpr unsigned int maximum = 4294967295u;
    static constexpr bool isInteger = true;
    static constexpr EQELTVariableType channelType = eQELTVarTypeUnsignedIntegerNorm;
    /// @brief The pixel type of the layout: r, g, b, a at 32 bits.
    static PixelType pixelType() { return QELStandard32PixelType; }
};

template <>
struct ChannelScale<float> {
    static constexpr float scale = 1.0f;
    static constexpr float limit = 0.0f; // unused: float channels store values unchanged
    static constexpr float maximum = 1.0f;
    static constexpr bool isInteger = false;
    static constexpr EQELTVariableType channelType = eQELTVarTypeSignedFloat;
    /// @brief The pixel type of the layout: r, g, b, a at 32 bits.
    static PixelType pixelType() { return QELStandard32PixelType; }
};

/// @brief Stores a single-precision value into a channel of type T: integer channels take the value
/// truncated toward zero and saturated to 0 .. maximum (NaN gives 0), float channels the value itself.
template <typename T>
inline T storeChannel(float value)
{
    if constexpr (!ChannelScale<T>::isInteger) {
        return value;
    } else {
        if (!(value > 0.0f))
            return 0;
        if (value >= ChannelScale<T>::limit)
            return ChannelScale<T>::maximum;
        return static_cast<T>(value);
    }
}

/// @brief Calls action with the image data as Pixel<T> of the standard channel type (0 unsigned
/// char, 4 unsigned short, 8 unsigned int, 12 float) and returns its result; false for other types.
template <typename Action>
inline bool withStandardTexels(EQELTVariableType channelType, uint8_t* data, Action&& action)
{
    switch (channelType) {
    case eQELTVarTypeUnsignedByteNorm:
        return action(reinterpret_cast<Pixel<unsigned char>*>(data));
    case eQELTVarTypeUnsignedShortNorm:
        return action(reinterpret_cast<Pixel<unsigned short>*>(data));
    case eQELTVarTypeUnsignedIntegerNorm:
        return action(reinterpret_cast<Pixel<unsigned int>*>(data));
    case eQELTVarTypeSignedFloat:
        return action(reinterpret_cast<Pixel<float>*>(data));
    default:
        return false;
    }
}

/// @brief True when a texture or header describes no image at all (no array member, face or MIP
/// level): whole-texture operations then have no texel to visit, and still change the header as
/// they would for a texture with images.
template <typename Header>
inline bool holdsNoImages(const Header& header)
{
    return header.getNumArrayMembers() == 0 || header.getNumFaces() == 0 || header.getNumMIPLevels() == 0;
}

/// Where one image of a texture lies: its MIP level, array member and face, and its dimensions.
struct ImageSite {
    uint32_t level;
    uint32_t member;
    uint32_t face;
    unsigned width;
    unsigned height;
    unsigned depth;
};

/// @brief Calls visit(image, site) for every image of a standard-layout texture, its data as
/// Pixel<T> of the texture's channel type (null when it has none), array member in the outer loop,
/// then face, then MIP level; returns the result of the last call (false without images).
template <typename Texture, typename Visit>
inline bool forEachStandardImage(Texture& texture, Visit&& visit)
{
    bool last = false;
    for (uint32_t member = 0; member < texture.getNumArrayMembers(); ++member)
        for (uint32_t face = 0; face < texture.getNumFaces(); ++face)
            for (uint32_t level = 0; level < texture.getNumMIPLevels(); ++level) {
                const ImageSite site{level, member, face, texture.getWidth(level), texture.getHeight(level),
                                     texture.getDepth(level)};
                last = withStandardTexels(texture.getChannelType(), texture.getDataPtr(level, member, face),
                                          [&](auto* image) { return visit(image, site); });
            }
    return last;
}

} // namespace qeltexture
