#include "Library/Source/Processing/Channels.h"

#include <cstddef>
#include <vector>

#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Processing/StandardTexels.h"
#include "Library/Source/Texture/Texture.h"

namespace qeltexture {

namespace {

/// @brief True for the names 1 to 7 that read or write a channel.
bool isChannelName(EChannelName channel)
{
    return channel >= eRed && channel <= eUnspecified;
}

/// @brief Writes value into the channel or channels a name stands for (luminance and intensity:
/// red, green and blue; unspecified: alpha); other names write nothing.
template <typename T>
void writeChannel(Pixel<T>& texel, EChannelName channel, T value)
{
    switch (channel) {
    case eRed:
        texel.red = value;
        break;
    case eGreen:
        texel.green = value;
        break;
    case eBlue:
        texel.blue = value;
        break;
    case eAlpha:
    case eUnspecified:
        texel.alpha = value;
        break;
    case eLuminance:
    case eIntensity:
        texel.red = texel.green = texel.blue = value;
        break;
    default:
        break;
    }
}

/// @brief A raw unsigned value as stored by a channel of type T: its low bits for 8- and 16-bit
/// channels, unchanged for 32-bit ones, converted for float ones.
template <typename T>
T rawChannelValue(unsigned value)
{
    return static_cast<T>(value);
}

/// @brief One channel X of type S in the scale of type D, in single precision: X times D's scale
/// divided by S's scale, in that order, leaving out the steps of scale 1.
template <typename S, typename D>
float convertChannel(S channel)
{
    float value = static_cast<float>(channel);
    if constexpr (ChannelScale<D>::isInteger)
        value = value * ChannelScale<D>::scale;
    if constexpr (ChannelScale<S>::scale == 4294967296.0f)
        value = value * 2.3283064365386963e-10f; // 2^-32, the exact reciprocal of the 32-bit scale
    else if constexpr (ChannelScale<S>::isInteger)
        value = value / ChannelScale<S>::scale;
    return value;
}

/// @brief One channel X of type S stored into type D. Between integer types the conversion is
/// exact: the largest integer not above X x D's maximum / S's maximum (255, 65535, 4294967295),
/// so a channel copied to its own width keeps its value, full scale stays full scale, and no code
/// is pushed across a truncation boundary by single-precision rounding. (The 32-bit scale
/// 4294967296 is the float nearest to 4294967295: from 8- and 16-bit channels both give the same
/// values, 2^32 saturating to the maximum; from a 32-bit channel 4294967296 would map full scale
/// to 254 and 65534.) With a float side it is the single-precision conversion, stored by the
/// channel rule.
template <typename S, typename D>
D copiedChannel(S channel)
{
    if constexpr (ChannelScale<S>::isInteger && ChannelScale<D>::isInteger) {
        if constexpr (sizeof(S) == sizeof(D)) {
            return channel;
        } else {
            // Both maxima are below 2^32: the product fits 64 bits.
            return static_cast<D>(uint64_t(channel) * ChannelScale<D>::maximum / ChannelScale<S>::maximum);
        }
    } else {
        return storeChannel<D>(convertChannel<S, D>(channel));
    }
}

/// @brief Fills listed channels of every texel of one image with values already in its channel type.
template <typename T>
bool setImageChannels(Pixel<T>* image, uint64_t texels, unsigned count, const EChannelName* channels,
                      const T* values)
{
    if (image == nullptr)
        return false;
    for (uint64_t t = 0; t < texels; ++t)
        for (unsigned j = 0; j < count; ++j)
            writeChannel(image[t], channels[j], values[j]);
    return true;
}

/// @brief Shared walk of SetChannels and SetChannelsFloat: converts the value list once to the
/// texture's channel type with store, then fills every level, member and face.
template <typename Value, typename Store>
bool setChannelsWith(CQELTexture& texture, unsigned count, EChannelName* channels, const Value* values, Store store)
{
    if (!isStandardPixelType(texture.getPixelType(), texture.getChannelType()))
        return false;
    if (count > 0 && (channels == nullptr || values == nullptr))
        return false;
    return forEachStandardImage(texture, [&](auto* image, const ImageSite& site) {
        using C = decltype(image->red);
        std::vector<C> converted(count);
        for (unsigned j = 0; j < count; ++j)
            converted[j] = store(C(), values[j]);
        const uint64_t texels = static_cast<uint64_t>(site.width) * site.height * site.depth;
        return setImageChannels(image, texels, count, channels, converted.data());
    });
}

} // namespace

template <typename S, typename D>
bool CopyChannels(Pixel<S>* source, Pixel<D>* destination, const unsigned& width, const unsigned& height,
                  const unsigned& depth, const unsigned& count, EChannelName* destinationChannels,
                  EChannelName* sourceChannels)
{
    if (source == nullptr || destination == nullptr)
        return false;
    if (count > 0 && (destinationChannels == nullptr || sourceChannels == nullptr))
        return false;
    bool luminance = false, intensity = false;
    for (unsigned j = 0; j < count; ++j) {
        luminance = luminance || sourceChannels[j] == eLuminance;
        intensity = intensity || sourceChannels[j] == eIntensity;
    }
    const uint64_t texels = static_cast<uint64_t>(width) * height * depth;
    for (uint64_t t = 0; t < texels; ++t) {
        // Every value of the texel is read before any channel is written, so an in-place copy
        // (luminance into red, green and blue) sees the texel as it was.
        const Pixel<S> texel = source[t];
        const D alpha = copiedChannel<S, D>(texel.alpha);
        D slots[8] = {D(), copiedChannel<S, D>(texel.red), copiedChannel<S, D>(texel.green),
                      copiedChannel<S, D>(texel.blue), alpha, D(), D(), alpha};
        if (luminance || intensity) {
            // Luminance and intensity come from the converted channels before truncation.
            const float red = convertChannel<S, D>(texel.red);
            const float green = convertChannel<S, D>(texel.green);
            const float blue = convertChannel<S, D>(texel.blue);
            if (luminance)
                slots[eLuminance] = storeChannel<D>((red * 0.2126f + green * 0.7152f) + blue * 0.0722f);
            if (intensity)
                slots[eIntensity] = storeChannel<D>((red + green + blue) / 3.0f);
        }
        Pixel<D>& out = destination[t];
        for (unsigned j = 0; j < count; ++j) {
            // An entry whose source names no channel has no value and is skipped.
            if (!isChannelName(destinationChannels[j]) || !isChannelName(sourceChannels[j]))
                continue;
            writeChannel(out, destinationChannels[j], slots[sourceChannels[j]]);
        }
    }
    return true;
}

#define QELT_COPY_CHANNELS_INSTANCE(S, D)                                                                          \
    template bool CopyChannels<S, D>(Pixel<S>*, Pixel<D>*, const unsigned&, const unsigned&, const unsigned&,      \
                                     const unsigned&, EChannelName*, EChannelName*);
#define QELT_COPY_CHANNELS_FROM(S)                                                                                 \
    QELT_COPY_CHANNELS_INSTANCE(S, unsigned char)                                                                  \
    QELT_COPY_CHANNELS_INSTANCE(S, unsigned short)                                                                 \
    QELT_COPY_CHANNELS_INSTANCE(S, unsigned int)                                                                   \
    QELT_COPY_CHANNELS_INSTANCE(S, float)
QELT_COPY_CHANNELS_FROM(unsigned char)
QELT_COPY_CHANNELS_FROM(unsigned short)
QELT_COPY_CHANNELS_FROM(unsigned int)
QELT_COPY_CHANNELS_FROM(float)
#undef QELT_COPY_CHANNELS_FROM
#undef QELT_COPY_CHANNELS_INSTANCE

bool SetChannels(CQELTexture& texture, unsigned count, EChannelName* channels, unsigned* values)
{
    return setChannelsWith(texture, count, channels, values,
                           [](auto channel, unsigned value) { return rawChannelValue<decltype(channel)>(value); });
}

bool SetChannelsFloat(CQELTexture& texture, unsigned count, EChannelName* channels, float* values)
{
    return setChannelsWith(texture, count, channels, values,
                           [](auto channel, float value) { return storeChannel<decltype(channel)>(value); });
}

bool CopyChannels(CQELTexture& destination, const CQELTexture& source, unsigned count,
                  EChannelName* destinationChannels, EChannelName* sourceChannels)
{
    if (!isStandardPixelType(destination.getPixelType(), destination.getChannelType()) ||
        !isStandardPixelType(source.getPixelType(), source.getChannelType()))
        return false;
    if (destination.getWidth(0) != source.getWidth(0) || destination.getHeight(0) != source.getHeight(0) ||
        destination.getDepth(0) != source.getDepth(0) ||
        destination.getNumArrayMembers() != source.getNumArrayMembers() ||
        destination.getNumMIPLevels() != source.getNumMIPLevels() ||
        destination.getNumFaces() != source.getNumFaces())
        return false;
    if (count > 0 && (destinationChannels == nullptr || sourceChannels == nullptr))
        return false;
    return forEachStandardImage(source, [&](auto* sourceImage, const ImageSite& site) {
        return withStandardTexels(destination.getChannelType(),
                                  destination.getDataPtr(site.level, site.member, site.face),
                                  [&](auto* destinationImage) {
                                      return CopyChannels(sourceImage, destinationImage, site.width, site.height,
                                                          site.depth, count, destinationChannels, sourceChannels);
                                  });
    });
}

char MapEnumToChar(EChannelName channel)
{
    static const char letters[8] = {0, 'r', 'g', 'b', 'a', 'l', 'i', 'x'};
    return channel <= eUnspecified ? letters[channel] : 0;
}

} // namespace qeltexture
