/*
 * Converts between (u, v) pairs and interleaved indices, fills a destination by repeating a
 * source, and allocates a header with its texel room in one block. The tiling loop chains the two
 * conversions: it splits the destination index into coordinates, wraps them into the source and
 * interleaves them again. Sizes are formed in 64 bits, so 32-bit dimensions are widened before
 * they are multiplied.
 */
#include "Tools/QELTLegacyUtils.h"

#include <cstdlib>
#include <cstring>

#include "Library/Source/Texture/TextureHeader.h"
#include "Tools/QELTByteReader.h"

void QELTTextureTwiddle(uint32_t& index, uint32_t u, uint32_t v)
{
    index = 0;
    // Sixteen bits from each coordinate fill the 32-bit index exactly; u = 3 and v = 1 give 8 + 2
    // + 1 = 11.
    for (uint32_t i = 0; i < 16; ++i) {
        index |= ((u >> i) & 1u) << (2 * i + 1);
        index |= ((v >> i) & 1u) << (2 * i);
    }
}

void QELTTextureDeTwiddle(uint32_t& u, uint32_t& v, uint32_t index)
{
    u = 0;
    v = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        u |= ((index >> (2 * i + 1)) & 1u) << i;
        v |= ((index >> (2 * i)) & 1u) << i;
    }
}

void QELTTextureLoadTiled(uint8_t* destination, uint32_t destinationWidth, uint32_t destinationHeight,
                          const uint8_t* source, uint32_t sourceWidth, uint32_t sourceHeight,
                          uint32_t elementSize, bool twiddled)
{
    const uint64_t count = static_cast<uint64_t>(destinationWidth) * destinationHeight;
    if (count == 0 || !destination || !source || sourceWidth == 0 || sourceHeight == 0) return;
    // The twiddled index grows with each coordinate (only their low 16 bits count), so the
    // largest one is that of the last column and row; a source it would overrun is refused.
    if (twiddled) {
        uint32_t largest = 0;
        QELTTextureTwiddle(largest, sourceWidth - 1 < 0xFFFFu ? sourceWidth - 1 : 0xFFFFu,
                           sourceHeight - 1 < 0xFFFFu ? sourceHeight - 1 : 0xFFFFu);
        // A 2 wide by 4 high source peaks at index 7 of 8 and passes; 4 wide by 2 high peaks at 11
        // and is refused.
        if (largest >= static_cast<uint64_t>(sourceWidth) * sourceHeight) return;
    }

    for (uint64_t i = 0; i < count; ++i) {
        uint64_t from = 0;
        if (twiddled) {
            uint32_t x = 0, y = 0, index = 0;
            QELTTextureDeTwiddle(x, y, static_cast<uint32_t>(i));
            // The destination is written in twiddled order too. With a 2 x 2 source, i = 4 splits
            // into x = 0, y = 2, which wraps to y = 0 and reads element 0.
            QELTTextureTwiddle(index, x % sourceWidth, y % sourceHeight);
            from = index;
        } else {
            const uint64_t x = i % destinationWidth, y = i / destinationWidth;
            from = (x % sourceWidth) + static_cast<uint64_t>(sourceWidth) * (y % sourceHeight);
        }
        std::memcpy(destination + i * elementSize, source + from * elementSize, elementSize);
    }
}

QELTextureHeaderV3* QELTTextureCreate(uint32_t width, uint32_t height, uint32_t minimumWidth,
                                      uint32_t minimumHeight, uint32_t bitsPerPixel, bool isMIPMapped)
{
    uint64_t texels = 0;
    uint32_t w = width, h = height;
    for (;;) {
        // Each level counts at least the minimum size: 8 x 8 with a 4 x 4 minimum and all levels
        // takes 64 + 16 + 16 + 16 = 112 texels.
        const uint64_t levelTexels =
            static_cast<uint64_t>(w > minimumWidth ? w : minimumWidth) * (h > minimumHeight ? h : minimumHeight);
        if (qeltexture::QELTAddOverflows(texels, levelTexels, texels)) return nullptr;
        if (!isMIPMapped || (w <= 1 && h <= 1)) break;
        w >>= 1;
        h >>= 1;
    }

    uint64_t bits = 0, size = 0;
    if (qeltexture::QELTMulOverflows(texels, bitsPerPixel, bits) ||
        qeltexture::QELTAddOverflows(bits / 8, sizeof(QELTextureHeaderV3), size) ||
        size > static_cast<uint64_t>(SIZE_MAX))
        return nullptr;

    // Header and texels share this block, so one free releases both; the texel bytes stay
    // uninitialised.
    QELTextureHeaderV3* header = static_cast<QELTextureHeaderV3*>(std::malloc(static_cast<size_t>(size)));
    if (!header) return nullptr;
    *header = QELTextureHeaderV3();
    header->u32Version = 0x034C4551;
    header->u32Flags = 0;
    header->u64PixelFormat = 51;
    header->u32ColourSpace = 0;
    header->u32ChannelType = 0;
    header->u32Height = height;
    header->u32Width = width;
    header->u32Depth = 1;
    header->u32NumSurfaces = 1;
    header->u32NumFaces = 1;
    header->u32MIPMapCount = 1;
    header->u32MetaDataSize = 0;
    return header;
}
