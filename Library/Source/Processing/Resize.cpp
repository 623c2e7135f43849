#include "Library/Source/Processing/Resize.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Processing/StandardTexels.h"
#include "Library/Source/Texture/Texture.h"

namespace qeltexture {

namespace {

/// @brief The next size of one axis on its way to the target: at most double or half the current.
uint32_t nextStepSize(uint32_t current, uint32_t target)
{
    if (target > current) {
        const uint64_t doubled = static_cast<uint64_t>(current) * 2;
        return doubled < target ? static_cast<uint32_t>(doubled) : target;
    }
    const uint32_t halved = current / 2;
    return halved > target ? halved : target;
}

} // namespace

template <typename T>
bool SteppedStretchImage(Pixel<T>* source, Pixel<T>* destination, unsigned sourceWidth, unsigned sourceHeight,
                         unsigned sourceDepth, unsigned targetWidth, unsigned targetHeight, unsigned targetDepth,
                         EResizeMode mode)
{
    if (source == nullptr || destination == nullptr)
        return false;
    // A zero size would never be reached by halving and doubling (or has nothing to sample), and
    // an unknown filter would leave the destination unwritten.
    if (sourceWidth == 0 || sourceHeight == 0 || sourceDepth == 0 || targetWidth == 0 || targetHeight == 0 ||
        targetDepth == 0 || !isKnownResizeMode(mode))
        return false;

    const uint64_t sourceTexels = static_cast<uint64_t>(sourceWidth) * sourceHeight * sourceDepth;
    const uint64_t targetTexels = static_cast<uint64_t>(targetWidth) * targetHeight * targetDepth;
    if (sourceWidth == targetWidth && sourceHeight == targetHeight && sourceDepth == targetDepth) {
        std::memcpy(destination, source, static_cast<size_t>(sourceTexels * sizeof(Pixel<T>)));
        return true;
    }

    // Each step's image is held in one of two scratch images, so they are sized for the largest
    // step, found by walking the steps first. That is never more than the larger extent on every
    // axis, and often far less (a row turned into a column). One image holds fewer than 2^32 texels.
    uint64_t scratchTexels = sourceTexels;
    {
        uint32_t width = sourceWidth, height = sourceHeight, depth = sourceDepth;
        while (width != targetWidth || height != targetHeight || depth != targetDepth) {
            width = nextStepSize(width, targetWidth);
            height = nextStepSize(height, targetHeight);
            depth = nextStepSize(depth, targetDepth);
            const uint64_t texels = static_cast<uint64_t>(width) * height * depth;
            scratchTexels = texels > scratchTexels ? texels : scratchTexels;
        }
    }
    if (scratchTexels > 0xFFFFFFFFull || scratchTexels > SIZE_MAX / sizeof(Pixel<T>))
        return false;
    const size_t scratchBytes = static_cast<size_t>(scratchTexels * sizeof(Pixel<T>));
    Pixel<T>* stepSource = static_cast<Pixel<T>*>(std::malloc(scratchBytes));
    Pixel<T>* stepDestination = static_cast<Pixel<T>*>(std::malloc(scratchBytes));
    if (stepSource == nullptr || stepDestination == nullptr) {
        std::free(stepSource);
        std::free(stepDestination);
        return false;
    }
    std::memcpy(stepSource, source, static_cast<size_t>(sourceTexels * sizeof(Pixel<T>)));

    uint32_t width = sourceWidth, height = sourceHeight, depth = sourceDepth;
    bool result = true;
    for (;;) {
        const uint32_t nextWidth = nextStepSize(width, targetWidth);
        const uint32_t nextHeight = nextStepSize(height, targetHeight);
        const uint32_t nextDepth = nextStepSize(depth, targetDepth);
        if (!StretchImage(stepSource, stepDestination, width, height, depth, nextWidth, nextHeight, nextDepth,
                          mode)) {
            result = false;
            break;
        }
        width = nextWidth;
        height = nextHeight;
        depth = nextDepth;
        if (width == targetWidth && height == targetHeight && depth == targetDepth)
            break;
        std::swap(stepSource, stepDestination);
    }
    if (result)
        std::memcpy(destination, stepDestination, static_cast<size_t>(targetTexels * sizeof(Pixel<T>)));
    std::free(stepSource);
    std::free(stepDestination);
    return result;
}

template bool SteppedStretchImage<unsigned char>(Pixel<unsigned char>*, Pixel<unsigned char>*, unsigned, unsigned,
                                                 unsigned, unsigned, unsigned, unsigned, EResizeMode);
template bool SteppedStretchImage<unsigned short>(Pixel<unsigned short>*, Pixel<unsigned short>*, unsigned,
                                                  unsigned, unsigned, unsigned, unsigned, unsigned, EResizeMode);
template bool SteppedStretchImage<unsigned int>(Pixel<unsigned int>*, Pixel<unsigned int>*, unsigned, unsigned,
                                                unsigned, unsigned, unsigned, unsigned, EResizeMode);
template bool SteppedStretchImage<float>(Pixel<float>*, Pixel<float>*, unsigned, unsigned, unsigned, unsigned,
                                         unsigned, unsigned, EResizeMode);

bool Resize(CQELTexture& texture, const unsigned& width, const unsigned& height, const unsigned& depth,
            EResizeMode mode)
{
    const EQELTVariableType channelType = texture.getChannelType();
    if (!isStandardPixelType(texture.getPixelType(), channelType))
        return false;
    if (width == 0 || height == 0 || depth == 0 || !isKnownResizeMode(mode))
        return false;
    const uint32_t oldWidth = texture.getWidth(0);
    const uint32_t oldHeight = texture.getHeight(0);
    const uint32_t oldDepth = texture.getDepth(0);
    if (width == oldWidth && height == oldHeight && depth == oldDepth)
        return true;

    CQELTexture resized;
    if (!CreateResizedTopLevel(texture, width, height, depth, resized))
        return false;

    // Any member or face that cannot be resampled makes the whole resize fail, so the caller never
    // receives a texture with levels left unwritten. A texture without array members or faces is
    // still replaced by its resized header, and the result is false: no image was resampled.
    const bool resampled = !holdsNoImages(resized);
    for (uint32_t member = 0; member < resized.getNumArrayMembers(); ++member)
        for (uint32_t face = 0; face < resized.getNumFaces(); ++face) {
            uint8_t* source = texture.getDataPtr(0, member, face);
            uint8_t* destination = resized.getDataPtr(0, member, face);
            const bool stretched = withStandardTexels(channelType, nullptr, [&](auto* texelType) {
                typedef typename std::remove_pointer<decltype(texelType)>::type Texel;
                return SteppedStretchImage(reinterpret_cast<Texel*>(source), reinterpret_cast<Texel*>(destination),
                                           oldWidth, oldHeight, oldDepth, width, height, depth, mode);
            });
            if (!stretched)
                return false;
        }

    texture = std::move(resized);
    return resampled;
}

} // namespace qeltexture
