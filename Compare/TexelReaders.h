#pragma once
// Readers of the four standard RGBA layouts, shared by the comparison metrics and the difference
// images: one texel of four channels read into single precision, either as the stored values or
// normalised to full scale 1. The layout is chosen once per surface, outside the texel loops.
#include <cstdint>
#include <cstring>

#include "Library/Source/Texture/PixelType.h"

namespace qelcompare {

/// Reads four unsigned 8-bit channels.
struct Channels8 {
    typedef uint8_t Channel;
};
/// Reads four unsigned 16-bit channels.
struct Channels16 {
    typedef uint16_t Channel;
};
/// Reads four unsigned 32-bit channels.
struct Channels32 {
    typedef uint32_t Channel;
};
/// Reads four single-precision float channels.
struct ChannelsFloat {
    typedef float Channel;
};

/// @brief One texel's four stored values in single precision (32-bit integers rounded to nearest).
template <typename Layout>
inline void readRawTexel(const uint8_t* texel, float out[4])
{
    typename Layout::Channel channels[4];
    std::memcpy(channels, texel, sizeof(channels));
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<float>(channels[c]);
}

/// @brief Full-scale divisor of a normalised layout (floats are read as stored).
template <typename Layout>
struct NormalisedScale;
template <>
struct NormalisedScale<Channels8> {
    /// @brief value / 255 in single precision.
    static float apply(float v) { return v / 255.0f; }
};
template <>
struct NormalisedScale<Channels16> {
    /// @brief value / 65535 in single precision.
    static float apply(float v) { return v / 65535.0f; }
};
template <>
struct NormalisedScale<Channels32> {
    /// @brief value times 2^-32 in single precision.
    static float apply(float v) { return v * (1.0f / 4294967296.0f); }
};
template <>
struct NormalisedScale<ChannelsFloat> {
    /// @brief The stored value.
    static float apply(float v) { return v; }
};

/// @brief One texel's four channels normalised to full scale 1.
template <typename Layout>
inline void readNormalisedTexel(const uint8_t* texel, float out[4])
{
    readRawTexel<Layout>(texel, out);
    for (int c = 0; c < 4; ++c)
        out[c] = NormalisedScale<Layout>::apply(out[c]);
}

/// @brief Calls f with the layout object of a standard channel type; false for any other type.
template <typename F>
inline bool withLayout(qeltexture::EQELTVariableType channelType, F&& f)
{
    switch (channelType) {
    case qeltexture::eQELTVarTypeUnsignedByteNorm:
        f(Channels8());
        return true;
    case qeltexture::eQELTVarTypeUnsignedShortNorm:
        f(Channels16());
        return true;
    case qeltexture::eQELTVarTypeUnsignedIntegerNorm:
        f(Channels32());
        return true;
    case qeltexture::eQELTVarTypeSignedFloat:
        f(ChannelsFloat());
        return true;
    default:
        return false;
    }
}

/// @brief Bytes of one texel of a layout.
template <typename Layout>
constexpr uint64_t texelBytes()
{
    return 4 * sizeof(typename Layout::Channel);
}

} // namespace qelcompare
