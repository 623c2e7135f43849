#include "Library/Source/Processing/Alpha.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Processing/Channels.h"
#include "Library/Source/Processing/StandardTexels.h"
#include "Library/Source/Texture/Texture.h"
#include "Tools/QELTByteReader.h"

namespace qeltexture {

namespace {

/// @brief Alpha as a factor 0 to 1 for the colour channels: A / full scale in single precision
/// (A times 2^-32 for 32-bit channels), float alpha as it is.
template <typename T>
float alphaFactor(T alpha)
{
    if constexpr (std::is_same<T, unsigned int>::value)
        return static_cast<float>(alpha) * 2.3283064e-10f;
    else if constexpr (ChannelScale<T>::isInteger)
        return static_cast<float>(alpha) / ChannelScale<T>::scale;
    else
        return alpha;
}

/// @brief Multiplies the colour of count texels by their alpha factor.
template <typename T>
void preMultiplyImage(Pixel<T>* image, uint64_t count)
{
    for (uint64_t t = 0; t < count; ++t) {
        Pixel<T>& texel = image[t];
        const float factor = alphaFactor(texel.alpha);
        texel.red = storeChannel<T>(static_cast<float>(texel.red) * factor);
        texel.green = storeChannel<T>(static_cast<float>(texel.green) * factor);
        texel.blue = storeChannel<T>(static_cast<float>(texel.blue) * factor);
    }
}

/// @brief True when a texel with this alpha feeds the bleeding means: a raw 8 or more for integer
/// channels, 8/255 or more for float channels (the float of an 8-bit alpha of 8).
template <typename T>
bool isColourSource(T alpha)
{
    if constexpr (ChannelScale<T>::isInteger)
        return alpha >= 8;
    else
        return alpha >= 8.0f / 255.0f;
}

} // namespace

bool PreMultiplyAlpha(CQELTexture& texture)
{
    if (!isStandardPixelType(texture.getPixelType(), texture.getChannelType()) || texture.isPreMultiplied())
        return false;
    const bool last = forEachStandardImage(texture, [&](auto* image, const ImageSite& site) {
        if (image == nullptr)
            return false;
        preMultiplyImage(image, static_cast<uint64_t>(site.width) * site.height * site.depth);
        return true;
    });
    texture.setIsPreMultiplied(true);
    return last;
}

template <typename T>
bool Bleed(Pixel<T>* image, const unsigned& width, const unsigned& height, const unsigned& depth)
{
    if (image == nullptr)
        return false;
    const uint64_t W = width, H = height, D = depth;
    uint64_t plane = 0, count = 0, bytes = 0;
    if (QELTMulOverflows(W, H, plane) || QELTMulOverflows(plane, D, count) ||
        QELTMulOverflows(count, sizeof(Pixel<T>), bytes))
        return false;
    if (count == 0)
        return true;
    // No texture holds an image of more than 32 bits of data; a larger one is a bad size.
    if (bytes > 0xFFFFFFFFull || bytes > std::numeric_limits<size_t>::max())
        return false;
    // Sources are read from a copy, so colours already bled never feed later texels.
    std::unique_ptr<Pixel<T>[]> copy(new (std::nothrow) Pixel<T>[static_cast<size_t>(count)]);
    if (!copy)
        return false;
    std::copy(image, image + count, copy.get());

    for (uint64_t y = 0; y < H; ++y)
        for (uint64_t x = 0; x < W; ++x)
            for (uint64_t z = 0; z < D; ++z) {
                Pixel<T>& texel = image[(z * H + y) * W + x];
                if (isColourSource(texel.alpha))
                    continue;
                const uint64_t x0 = x >= 8 ? x - 8 : 0, x1 = std::min(W - 1, x + 8);
                const uint64_t y0 = y >= 8 ? y - 8 : 0, y1 = std::min(H - 1, y + 8);
                const uint64_t z0 = z >= 8 ? z - 8 : 0, z1 = std::min(D - 1, z + 8);
                float sources = 0.0f, red = 0.0f, green = 0.0f, blue = 0.0f;
                for (uint64_t wz = z0; wz <= z1; ++wz)
                    for (uint64_t wy = y0; wy <= y1; ++wy) {
                        const Pixel<T>* row = copy.get() + (wz * H + wy) * W;
                        for (uint64_t wx = x0; wx <= x1; ++wx) {
                            const Pixel<T>& neighbour = row[wx];
                            if (!isColourSource(neighbour.alpha))
                                continue;
                            sources += 1.0f;
                            red += static_cast<float>(neighbour.red);
                            green += static_cast<float>(neighbour.green);
                            blue += static_cast<float>(neighbour.blue);
                        }
                    }
                if (sources != 0.0f) {
                    texel.red = storeChannel<T>(red / sources);
                    texel.green = storeChannel<T>(green / sources);
                    texel.blue = storeChannel<T>(blue / sources);
                } else {
                    texel.red = texel.green = texel.blue = 0;
                }
            }
    return true;
}

template bool Bleed<unsigned char>(Pixel<unsigned char>*, const unsigned&, const unsigned&, const unsigned&);
template bool Bleed<unsigned short>(Pixel<unsigned short>*, const unsigned&, const unsigned&, const unsigned&);
template bool Bleed<unsigned int>(Pixel<unsigned int>*, const unsigned&, const unsigned&, const unsigned&);
template bool Bleed<float>(Pixel<float>*, const unsigned&, const unsigned&, const unsigned&);

bool Bleed(CQELTexture& texture)
{
    if (!isStandardPixelType(texture.getPixelType(), texture.getChannelType()))
        return false;
    return forEachStandardImage(
        texture, [](auto* image, const ImageSite& site) { return Bleed(image, site.width, site.height, site.depth); });
}

} // namespace qeltexture
