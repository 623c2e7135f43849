#include "Library/Source/Processing/NormalMap.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Processing/Channels.h"
#include "Library/Source/Processing/StandardTexels.h"
#include "Library/Source/Texture/Texture.h"

namespace qeltexture {

namespace {

/// Channel (0 to 3) of each normal-map component, or none.
struct ComponentChannels {
    static constexpr int none = -1;
    int x = none;
    int y = none;
    int z = none;
    int h = none;
};

/// @brief Reads the channel of each component from the first four characters of the order (a null
/// order: x, y, z in red, green, blue and no height); a later letter moves its component.
ComponentChannels parseOrder(const char* order)
{
    ComponentChannels channels;
    if (order == nullptr) {
        channels.x = 0;
        channels.y = 1;
        channels.z = 2;
        return channels;
    }
    for (int i = 0; i < 4 && order[i] != '\0'; ++i) {
        switch (order[i]) {
        case 'x':
            channels.x = i;
            break;
        case 'y':
            channels.y = i;
            break;
        case 'z':
            channels.z = i;
            break;
        case 'h':
            channels.h = i;
            break;
        default:
            break;
        }
    }
    return channels;
}

/// @brief The red channel as a height 0 to 1 (integer channels by full scale, 32-bit ones times
/// 2^-32), float channels unchanged.
template <typename T>
float heightOf(const Pixel<T>& texel)
{
    if constexpr (std::is_same<T, unsigned int>::value)
        return static_cast<float>(texel.red) * 2.3283064365386963e-10f;
    else if constexpr (ChannelScale<T>::isInteger)
        return static_cast<float>(texel.red) / ChannelScale<T>::scale;
    else
        return texel.red;
}

/// @brief Lower-cases ASCII letters A to Z; every other byte stays.
CQELTString lowerCased(const CQELTString& text)
{
    CQELTString lowered(text);
    for (size_t i = 0; i < lowered.length(); ++i)
        if (lowered[i] >= 'A' && lowered[i] <= 'Z')
            lowered[i] = static_cast<char>(lowered[i] - 'A' + 'a');
    return lowered;
}

} // namespace

template <typename T>
bool CreateNormalMap(Pixel<T>* source, Pixel<float>* destination, unsigned width, unsigned height, unsigned depth,
                     float scale, const char* order)
{
    if (scale == 0.0f || source == nullptr || destination == nullptr)
        return false;
    static const Pixel<float> spfWhite(1.0f, 1.0f, 1.0f, 1.0f);
    const ComponentChannels channels = parseOrder(order);
    const uint64_t W = width, H = height, D = depth;
    for (uint64_t z = 0; z < D; ++z) {
        const uint64_t slice = z * H * W;
        for (uint64_t y = 0; y < H; ++y) {
            const uint64_t up = y == 0 ? H - 1 : y - 1;
            const uint64_t down = y == H - 1 ? 0 : y + 1;
            for (uint64_t x = 0; x < W; ++x) {
                const uint64_t left = x == 0 ? W - 1 : x - 1;
                const uint64_t right = x == W - 1 ? 0 : x + 1;
                const float dx = (heightOf(source[slice + y * W + left]) - heightOf(source[slice + y * W + right])) *
                                 scale;
                const float dy = (heightOf(source[slice + up * W + x]) - heightOf(source[slice + down * W + x])) *
                                 scale;
                const double wideX = dx, wideY = dy;
                const float length = static_cast<float>(std::sqrt(wideY * wideY + wideX * wideX + 1.0));
                Pixel<float> texel = spfWhite;
                if (channels.x != ComponentChannels::none)
                    texel[channels.x] = dx / length * 0.5f + 0.5f;
                if (channels.y != ComponentChannels::none)
                    texel[channels.y] = dy / length * 0.5f + 0.5f;
                if (channels.z != ComponentChannels::none)
                    texel[channels.z] = 1.0f / length * 0.5f + 0.5f;
                if (channels.h != ComponentChannels::none)
                    texel[channels.h] = heightOf(source[slice + y * W + x]);
                destination[slice + y * W + x] = texel;
            }
        }
    }
    return true;
}

template bool CreateNormalMap<unsigned char>(Pixel<unsigned char>*, Pixel<float>*, unsigned, unsigned, unsigned,
                                             float, const char*);
template bool CreateNormalMap<unsigned short>(Pixel<unsigned short>*, Pixel<float>*, unsigned, unsigned, unsigned,
                                              float, const char*);
template bool CreateNormalMap<unsigned int>(Pixel<unsigned int>*, Pixel<float>*, unsigned, unsigned, unsigned,
                                            float, const char*);
template bool CreateNormalMap<float>(Pixel<float>*, Pixel<float>*, unsigned, unsigned, unsigned, float,
                                     const char*);

bool GenerateNormalMap(CQELTexture& texture, float scale, CQELTString order)
{
    if (!isStandardPixelType(texture.getPixelType(), texture.getChannelType()) || scale == 0.0f)
        return false;
    // A texture without images has no height to read: it still becomes a float texture with the
    // bump-map block, and the result is false.
    const bool noImages = holdsNoImages(texture);
    const uint64_t sourceSize = texture.getDataSize64(-1, true, true);
    if (!noImages && (sourceSize == 0 || texture.getTextureDataSize() != sourceSize))
        return false;
    const CQELTString lowered = lowerCased(order);
    const char* loweredText = lowered.c_str() != nullptr ? lowered.c_str() : "";

    CQELTextureHeader header(texture.getHeader());
    header.setPixelFormat(QELStandard32PixelType);
    header.setChannelType(eQELTVarTypeSignedFloat);
    // The float result is up to four times the source; its size must fit the 32-bit data size.
    const uint64_t resultSize = header.getDataSize64(-1, true, true);
    if ((resultSize == 0 && !noImages) || resultSize > 0xFFFFFFFFull)
        return false;
    CQELTexture result(header);
    if (result.getTextureDataSize() != resultSize)
        return false;

    const bool last = forEachStandardImage(texture, [&](auto* image, const ImageSite& site) {
        auto* target = reinterpret_cast<Pixel<float>*>(result.getDataPtr(site.level, site.member, site.face));
        return CreateNormalMap(image, target, site.width, site.height, site.depth, scale, loweredText);
    });
    texture = std::move(result);
    texture.setBumpMap(scale, lowered);
    return last;
}

} // namespace qeltexture
