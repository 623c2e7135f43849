/*
 * Mirrors standard-layout textures along an axis and changes the extents of their top level by
 * cropping or padding with zeros. The texture-level calls first check that pixel type and channel
 * type form a standard layout, since the code after that treats the data as four-channel texels of
 * known size. Flipping works in place on each image it is handed. Resizing builds a separate
 * one-level canvas through CreateResizedTopLevel, fills it row by row, and replaces the caller's
 * texture only once every member and face has been copied, so a failure leaves that texture as it
 * was.
 */
#include "Library/Source/Processing/Canvas.h"

#include "Library/Source/Processing/StandardTexels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Library/Source/Texture/Texture.h"

namespace qeltexture {

namespace {

/// @brief Bytes of one texel of a standard layout's channel type (0 when it is not one).
uint32_t standardTexelBytes(EQELTVariableType channelType)
{
    // Four channels of 1, 2 or 4 bytes. Integer and float 32-bit channels share a size, so
    // resizing can move raw bytes without knowing the channel type.
    switch (channelType) {
    case eQELTVarTypeUnsignedByteNorm:
        return 4;
    case eQELTVarTypeUnsignedShortNorm:
        return 8;
    case eQELTVarTypeUnsignedIntegerNorm:
    case eQELTVarTypeSignedFloat:
        return 16;
    default:
        return 0;
    }
}

/// @brief Border size scaled from the old extent to the new one (multiplication first, truncating).
uint32_t scaleBorder(uint32_t border, uint32_t newSize, uint32_t oldSize)
{
    // Guards the division below. As an example, a border of 3 on an extent of 100 resized to 150
    // becomes 3 * 150 / 100 = 4, truncated from 4.5.
    if (oldSize == 0)
        return 0;
    // 64-bit product: a border times a large extent overflows 32 bits.
    return static_cast<uint32_t>(static_cast<uint64_t>(border) * newSize / oldSize);
}

/// @brief Swaps two equal-length runs of texels.
template <typename T>
void swapTexels(Pixel<T>* a, Pixel<T>* b, uint64_t count)
{
    // The two runs must not overlap; Flip only passes distinct rows or slices.
    for (uint64_t i = 0; i < count; ++i)
        std::swap(a[i], b[i]);
}

} // namespace

// Both arguments must agree: a standard pixel type paired with another channel type is refused.
// Only the 32-bit layout accepts two channel types, normalised integer and float.
bool isStandardPixelType(const PixelType& pixelType, const EQELTVariableType& channelType)
{
    if (pixelType == QELStandard8PixelType)
        return channelType == eQELTVarTypeUnsignedByteNorm;
    if (pixelType == QELStandard16PixelType)
        return channelType == eQELTVarTypeUnsignedShortNorm;
    if (pixelType == QELStandard32PixelType)
        return channelType == eQELTVarTypeUnsignedIntegerNorm || channelType == eQELTVarTypeSignedFloat;
    return false;
}

template <typename T>
bool Flip(Pixel<T>* texels, const uint32_t& width, const uint32_t& height, const uint32_t& depth, EQELTAxis axis)
{
    if (texels == nullptr)
        return false;
    // Widened to 64 bits so that the row and slice offsets below are not computed in 32-bit
    // arithmetic.
    const uint64_t rowTexels = width;
    const uint64_t sliceTexels = rowTexels * height;
    switch (axis) {
    case eQELTAxisX:
        if (width > 1) {
            for (uint64_t z = 0; z < depth; ++z)
                for (uint64_t y = 0; y < height; ++y) {
                    Pixel<T>* row = texels + z * sliceTexels + y * rowTexels;
                    // Stops at half the width, as going further would swap the pairs back. With
                    // width 5, columns 0 and 4 then 1 and 3 trade places, and column 2 stays.
                    for (uint64_t k = 0; k < width / 2; ++k)
                        std::swap(row[k], row[width - 1 - k]);
                }
        }
        break;
    case eQELTAxisY:
        for (uint64_t z = 0; z < depth; ++z) {
            Pixel<T>* slice = texels + z * sliceTexels;
            // Whole rows are exchanged from the outside in. A height of 0 or 1 gives no
            // iterations, so height - 1 - j never wraps.
            for (uint64_t j = 0; j < height / 2; ++j)
                swapTexels(slice + j * rowTexels, slice + (height - 1 - j) * rowTexels, rowTexels);
        }
        break;
    case eQELTAxisZ:
        if (depth > 1) {
            // Exchanges whole slices, keeping the rows inside each one in order; an odd middle
            // slice stays where it is.
            for (uint64_t i = 0; i < depth / 2; ++i)
                swapTexels(texels + i * sliceTexels, texels + (depth - 1 - i) * sliceTexels, sliceTexels);
        }
        break;
    // An axis value outside the three cases changes nothing, and the call still returns true.
    default:
        break;
    }
    return true;
}

// The template body lives in this source file, so these instantiations provide the versions that
// other sources can link to.
template bool Flip<unsigned char>(Pixel<unsigned char>*, const uint32_t&, const uint32_t&, const uint32_t&, EQELTAxis);
template bool Flip<unsigned short>(Pixel<unsigned short>*, const uint32_t&, const uint32_t&, const uint32_t&, EQELTAxis);
template bool Flip<unsigned int>(Pixel<unsigned int>*, const uint32_t&, const uint32_t&, const uint32_t&, EQELTAxis);
template bool Flip<float>(Pixel<float>*, const uint32_t&, const uint32_t&, const uint32_t&, EQELTAxis);

bool Flip(CQELTexture& texture, EQELTAxis axis)
{
    const EQELTVariableType channelType = texture.getChannelType();
    if (!isStandardPixelType(texture.getPixelType(), channelType))
        return false;
    // The generic lambda lets the image's pointer type select the matching Flip instantiation, and
    // each image is mirrored within the extents of its own site.
    return forEachStandardImage(texture, [&](auto* image, const ImageSite& site) {
        return Flip(image, site.width, site.height, site.depth, axis);
    });
}

// Copies the header so that everything except extents, level count and border carries over, then
// constructs a texture from it. No texel is copied; filling the data is up to the caller.
bool CreateResizedTopLevel(const CQELTexture& texture, uint32_t width, uint32_t height, uint32_t depth,
                           CQELTexture& resized)
{
    CQELTextureHeader header(texture.getHeader());
    header.setWidth(width);
    header.setHeight(height);
    header.setDepth(depth);
    header.setNumMIPLevels(1);
    // The whole new level must fit the 32-bit data size the texture stores; only a texture without
    // array members or faces has none.
    const uint64_t newSize = header.getDataSize64(-1, true, true);
    // Checked before construction, so an impossible size leaves resized untouched.
    if ((newSize == 0 && !holdsNoImages(header)) || newSize > 0xFFFFFFFFull)
        return false;

    uint32_t borderX = 0, borderY = 0, borderZ = 0;
    // Borders scale with the level 0 extents, each axis by its own ratio.
    texture.getBorder(borderX, borderY, borderZ);
    header.setBorder(scaleBorder(borderX, width, texture.getWidth(0)),
                     scaleBorder(borderY, height, texture.getHeight(0)),
                     scaleBorder(borderZ, depth, texture.getDepth(0)));

    resized = CQELTexture(header);
    // A data size that differs from the computed one means the texture did not get its full
    // buffer. At this point resized has already been overwritten, so the caller must discard it on
    // false.
    return resized.getTextureDataSize() == newSize;
}

// An offset is the position of the old image's origin in the new canvas: positive values shift it
// and leave zeros before it, negative ones crop its start. The result has a single MIP level.
bool ResizeCanvas(CQELTexture& texture, const uint32_t& width, const uint32_t& height, const uint32_t& depth,
                  const int32_t& xOffset, const int32_t& yOffset, const int32_t& zOffset)
{
    if (!isStandardPixelType(texture.getPixelType(), texture.getChannelType()))
        return false;
    if (width == 0 || height == 0 || depth == 0)
        return false;
    const uint32_t oldWidth = texture.getWidth(0);
    const uint32_t oldHeight = texture.getHeight(0);
    const uint32_t oldDepth = texture.getDepth(0);
    // Nothing to move, so the texture keeps all of its levels, unlike a real resize.
    if (width == oldWidth && height == oldHeight && depth == oldDepth && xOffset == 0 && yOffset == 0 &&
        zOffset == 0)
        return true;

    const uint64_t texelBytes = standardTexelBytes(texture.getChannelType());
    CQELTexture canvas;
    if (!CreateResizedTopLevel(texture, width, height, depth, canvas))
        return false;

    // The run of new columns that the old image covers: x - xOffset in [0, oldWidth).
    const int64_t firstX = std::max<int64_t>(0, xOffset);
    // Computed in 64 bits so offset plus width cannot overflow. Old width 4, new width 6 and
    // offset 1 give columns 1 to 4, with 0 and 5 left for zeros. Offset -2 gives columns 0 and 1,
    // read from old columns 2 and 3.
    const int64_t endX = std::min<int64_t>(width, static_cast<int64_t>(xOffset) + oldWidth);
    const uint64_t newRowBytes = texelBytes * width;
    const uint64_t oldRowBytes = texelBytes * oldWidth;

    for (uint32_t member = 0; member < canvas.getNumArrayMembers(); ++member)
        for (uint32_t face = 0; face < canvas.getNumFaces(); ++face) {
            const uint8_t* source = texture.getDataPtr(0, member, face);
            uint8_t* target = canvas.getDataPtr(0, member, face);
            // Returning here drops only the half-filled canvas; the caller's texture has not been
            // modified.
            if (source == nullptr || target == nullptr)
                return false;
            for (uint64_t z = 0; z < depth; ++z)
                for (uint64_t y = 0; y < height; ++y) {
                    uint8_t* row = target + (z * height + y) * newRowBytes;
                    // Signed, because a row or slice before the old image's origin yields a
                    // negative source coordinate.
                    const int64_t sourceZ = static_cast<int64_t>(z) - zOffset;
                    const int64_t sourceY = static_cast<int64_t>(y) - yOffset;
                    // The firstX < endX test covers an image shifted completely out sideways.
                    // Without it, offset 10 on a width of 6 would make the first memset below run
                    // past the row.
                    const bool rowInside = sourceZ >= 0 && sourceZ < oldDepth && sourceY >= 0 &&
                                           sourceY < oldHeight && firstX < endX;
                    if (!rowInside) {
                        std::memset(row, 0, newRowBytes);
                        continue;
                    }
                    const uint8_t* sourceRow =
                        source + (static_cast<uint64_t>(sourceZ) * oldHeight + static_cast<uint64_t>(sourceY)) *
                                     oldRowBytes;
                    // The next three calls cover the row exactly once: zeros before firstX, old
                    // texels up to endX, zeros to the end. Any part may be empty except the middle
                    // one.
                    std::memset(row, 0, static_cast<size_t>(firstX * texelBytes));
                    // firstX is never below xOffset, so the source column is not negative; it is
                    // above 0 only when a negative offset crops the left side.
                    std::memcpy(row + firstX * texelBytes, sourceRow + (firstX - xOffset) * texelBytes,
                                static_cast<size_t>((endX - firstX) * texelBytes));
                    std::memset(row + endX * texelBytes, 0, static_cast<size_t>((width - endX) * texelBytes));
                }
        }

    // The canvas's buffer is handed over, not copied.
    texture = std::move(canvas);
    return true;
}

} // namespace qeltexture
