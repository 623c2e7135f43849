#include "Library/Source/Processing/MIPMaps.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Processing/StandardTexels.h"
#include "Library/Source/Texture/Pixel.h"
#include "Library/Source/Texture/Texture.h"

namespace qeltexture {

namespace {

/// @brief Bytes of one texel of a standard layout's channel type.
uint64_t texelBytesOf(EQELTVariableType channelType)
{
    return channelType == eQELTVarTypeUnsignedByteNorm ? 4 : channelType == eQELTVarTypeUnsignedShortNorm ? 8 : 16;
}

/// @brief Number of levels of the full chain from a top level of the given size down to 1 x 1 x 1.
uint32_t fullChainLength(uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t largest = width > height ? width : height;
    largest = largest > depth ? largest : depth;
    uint32_t levels = 1;
    while (largest > 1) {
        largest /= 2;
        ++levels;
    }
    return levels;
}

/// @brief Size of an axis one level below a level of the given size.
uint32_t halvedSize(uint32_t size)
{
    return size <= 3 ? 1 : size / 2;
}

/// @brief Grey of three integer channels: their exact sum in single precision divided by 3,
/// truncated, never above the channel's largest value.
template <typename T>
T greyOf(T red, T green, T blue)
{
    const uint64_t sum = static_cast<uint64_t>(red) + green + blue;
    const float grey = static_cast<float>(sum) / 3.0f;
    const float limit = static_cast<float>(static_cast<double>(static_cast<T>(~T(0))) + 1.0);
    if (grey >= limit)
        return static_cast<T>(~T(0));
    return static_cast<T>(grey);
}

/// @brief Grey of three float channels: their single-precision sum divided by 3.
template <>
float greyOf<float>(float red, float green, float blue)
{
    return (red + green + blue) / 3.0f;
}

/// @brief Rewrites count texels of level k with the grey in the level's kept colour channels.
template <typename T>
void tintLevel(Pixel<T>* texels, uint64_t count, uint32_t level)
{
    const bool secondHalf = level % 6 >= 3;
    const bool keepRed = (level % 3 == 0) != secondHalf;
    const bool keepGreen = (level % 3 == 1) != secondHalf;
    const bool keepBlue = (level % 3 == 2) != secondHalf;
    for (uint64_t i = 0; i < count; ++i) {
        Pixel<T>& texel = texels[i];
        const T grey = greyOf<T>(texel.red, texel.green, texel.blue);
        texel.red = keepRed ? grey : T(0);
        texel.green = keepGreen ? grey : T(0);
        texel.blue = keepBlue ? grey : T(0);
    }
}

} // namespace

bool GenerateMIPMaps(CQELTexture& texture, EResizeMode mode, unsigned levels)
{
    const EQELTVariableType channelType = texture.getChannelType();
    if (!isStandardPixelType(texture.getPixelType(), channelType) || levels == 0)
        return false;
    // An unknown filter would leave every level below the top unwritten.
    if (!isKnownResizeMode(mode))
        return false;
    const uint32_t topWidth = texture.getWidth(0);
    const uint32_t topHeight = texture.getHeight(0);
    const uint32_t topDepth = texture.getDepth(0);
    if (levels == 0xFFFFFFFFu)
        levels = fullChainLength(topWidth, topHeight, topDepth);

    CQELTextureHeader header(texture.getHeader());
    header.setNumMIPLevels(levels);
    // The whole chain must fit the 32-bit sizes a texture stores; a huge level count of 1 x 1 x 1
    // levels is refused here instead of wrapping.
    // A texture without array members or faces has no level to make, and takes the new level count.
    const uint64_t newSize = header.getDataSize64(-1, true, true);
    if ((newSize == 0 && !holdsNoImages(header)) || newSize > 0xFFFFFFFFull)
        return false;
    CQELTexture chain(header);
    if (chain.getTextureDataSize() != newSize)
        return false;

    const uint64_t texelBytes = texelBytesOf(channelType);
    const uint64_t surfaces = static_cast<uint64_t>(chain.getNumArrayMembers()) * chain.getNumFaces();
    uint8_t* const chainData = chain.getDataPtr(0, 0, 0);
    const uint64_t topBytes = texture.getDataSize64(0, false, false);

    for (uint32_t member = 0; member < chain.getNumArrayMembers(); ++member)
        for (uint32_t face = 0; face < chain.getNumFaces(); ++face) {
            const uint8_t* top = texture.getDataPtr(0, member, face);
            uint8_t* level = chain.getDataPtr(0, member, face);
            if (top == nullptr || level == nullptr)
                return false;
            std::memcpy(level, top, static_cast<size_t>(topBytes));

            // Levels lie level by level, each holding every member and face, so the offsets are
            // walked here rather than looked up once per level.
            const uint64_t surface = static_cast<uint64_t>(member) * chain.getNumFaces() + face;
            uint64_t levelStart = 0;
            uint64_t levelBytes = topBytes;
            uint32_t width = topWidth, height = topHeight, depth = topDepth;
            for (uint32_t k = 1; k < levels; ++k) {
                const uint32_t nextWidth = halvedSize(width);
                const uint32_t nextHeight = halvedSize(height);
                const uint32_t nextDepth = halvedSize(depth);
                levelStart += levelBytes * surfaces;
                levelBytes = static_cast<uint64_t>(nextWidth) * nextHeight * nextDepth * texelBytes;
                const uint64_t offset = levelStart + surface * levelBytes;
                if (offset > newSize || levelBytes > newSize - offset)
                    return false;
                uint8_t* next = chainData + offset;
                const bool stretched = withStandardTexels(channelType, nullptr, [&](auto* texelType) {
                    typedef typename std::remove_pointer<decltype(texelType)>::type Texel;
                    return StretchImage(reinterpret_cast<Texel*>(level), reinterpret_cast<Texel*>(next), width, height,
                                        depth, nextWidth, nextHeight, nextDepth, mode);
                });
                if (!stretched)
                    return false;
                level = next;
                width = nextWidth;
                height = nextHeight;
                depth = nextDepth;
            }
        }

    texture = std::move(chain);
    return true;
}

bool ColourMIPMaps(CQELTexture& texture)
{
    const EQELTVariableType channelType = texture.getChannelType();
    if (!isStandardPixelType(texture.getPixelType(), channelType))
        return false;
    // Without data every level pointer is missing and the result is false; no need to visit them.
    if (texture.getDataPtr(0, 0, 0) == nullptr)
        return false;
    bool result = false;
    for (uint32_t member = 0; member < texture.getNumArrayMembers(); ++member)
        for (uint32_t face = 0; face < texture.getNumFaces(); ++face)
            for (uint32_t level = 0; level < texture.getNumMIPLevels(); ++level) {
                uint8_t* data = texture.getDataPtr(level, member, face);
                if (data == nullptr) {
                    result = false;
                    continue;
                }
                result = true;
                if (level == 0)
                    continue;
                const uint64_t count = static_cast<uint64_t>(texture.getWidth(level)) * texture.getHeight(level) *
                                       texture.getDepth(level);
                withStandardTexels(channelType, nullptr, [&](auto* texelType) {
                    typedef typename std::remove_pointer<decltype(texelType)>::type Texel;
                    tintLevel(reinterpret_cast<Texel*>(data), count, level);
                    return true;
                });
            }
    return result;
}

} // namespace qeltexture
