#pragma once
// Building and reading standard-layout textures (RGBA with 8-, 16- or 32-bit integer or 32-bit float
// channels) in the tests of the whole-texture operations.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Library/Source/Processing/StandardTexels.h"
#include "Library/Source/Texture/Texture.h"

namespace qeltexture {
namespace standardtest {

/// @brief A zero-filled, linear texture in the standard layout of channel type T.
template <typename T>
inline CQELTexture makeStandardTexture(uint32_t width, uint32_t height, uint32_t depth = 1, uint32_t levels = 1,
                                       uint32_t members = 1, uint32_t faces = 1)
{
    return CQELTexture(CQELTextureHeader(ChannelScale<T>::pixelType().PixelTypeID, height, width, depth, levels,
                                         members, faces, eQELTCSpacelRGB, ChannelScale<T>::channelType));
}

/// @brief Number of Pixel<T> texels in the whole data of a texture (every level, member and face).
template <typename T>
inline uint64_t allTexelCount(const CQELTexture& texture)
{
    return texture.getTextureDataSize() / sizeof(Pixel<T>);
}

/// @brief The texels of one level, member and face (null when the texture holds no such image).
template <typename T>
inline Pixel<T>* texelsOf(const CQELTexture& texture, uint32_t level = 0, uint32_t member = 0, uint32_t face = 0)
{
    return reinterpret_cast<Pixel<T>*>(texture.getDataPtr(level, member, face));
}

/// @brief makeStandardTexture with every texel of every level, member and face set to fill.
template <typename T>
inline CQELTexture makeFilledTexture(uint32_t width, uint32_t height, uint32_t depth, Pixel<T> fill,
                                     uint32_t levels = 1, uint32_t members = 1, uint32_t faces = 1)
{
    CQELTexture texture = makeStandardTexture<T>(width, height, depth, levels, members, faces);
    Pixel<T>* texels = texelsOf<T>(texture);
    const uint64_t count = allTexelCount<T>(texture);
    for (uint64_t i = 0; i < count; ++i)
        texels[i] = fill;
    return texture;
}

/// @brief The whole data of a texture as bytes.
inline std::vector<uint8_t> bytesOf(const CQELTexture& texture)
{
    const uint8_t* data = texture.getDataPtr();
    return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + texture.getTextureDataSize());
}

/// @brief True when two textures have equal header records and equal data.
inline bool sameTexture(const CQELTexture& a, const CQELTexture& b)
{
    const QELTextureHeaderV3 ha = a.getFileHeader(), hb = b.getFileHeader();
    return std::memcmp(&ha, &hb, sizeof(QELTextureHeaderV3)) == 0 && bytesOf(a) == bytesOf(b);
}

} // namespace standardtest
} // namespace qeltexture
