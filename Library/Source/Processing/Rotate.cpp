/*
 * Turns texture images by 90 degrees and pads them with mirrored borders, both out of place. Each
 * operation has a template that moves the texels of a single image between two plain arrays, and a
 * texture overload that checks the layout, derives a new header, builds a second texture from it
 * and runs the template per image. The caller's texture is replaced by a move only after every
 * early refusal has been passed, so those refusals leave it as it was. Both overloads use the same
 * data check on the source and on the new texture.
 */
#include "Library/Source/Processing/Rotate.h"

#include <cstdint>
#include <utility>

#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Processing/Channels.h"
#include "Library/Source/Processing/StandardTexels.h"
#include "Library/Source/Texture/Texture.h"

namespace qeltexture {

namespace {

/// @brief Position within an image of size texels that a position p relative to its first texel
/// mirrors onto: the edge texel repeats, and the image reflects again beyond its far edge.
uint64_t mirrorIndex(int64_t p, uint64_t size)
{
    // One period is the image followed by its mirror image. The size must not be 0, since the
    // remainder below would divide by zero; Border refuses an empty source before it gets here.
    const int64_t period = static_cast<int64_t>(size) * 2;
    int64_t m = p % period;
    // The remainder takes the sign of p in C++, so positions before the image need lifting into
    // 0..period-1. For size 4, p = -1 becomes 7 and then 8 - 1 - 7 = 0, the edge texel again; p =
    // 4 gives 3.
    if (m < 0)
        m += period;
    return m < static_cast<int64_t>(size) ? static_cast<uint64_t>(m) : static_cast<uint64_t>(period - 1 - m);
}

/// @brief True when the texture holds the data its header describes (and the size fits 32 bits).
bool hasData(const CQELTexture& texture)
{
    // A size of 0 counts as no data even when the texture's own size is 0 too, so callers that
    // accept a texture without images test for that separately.
    const uint64_t size = texture.getDataSize64(-1, true, true);
    return size != 0 && texture.getTextureDataSize() == size;
}

} // namespace

// Scatters each source texel to its turned position. The destination must be a separate array,
// because writing in place would overwrite texels not yet read. For the same axis, direction false
// undoes direction true.
template <typename T>
bool Rotate90(Pixel<T>* source, Pixel<T>* destination, const unsigned& width, const unsigned& height,
              const unsigned& depth, EQELTAxis axis, bool direction)
{
    if (source == nullptr || destination == nullptr || axis > eQELTAxisZ)
        return false;
    // Widened to 64 bits so that the index products below do not wrap at 32 bits.
    const uint64_t W = width, H = height, D = depth;
    // The result's own width and height lay out its texels.
    uint64_t newWidth = W, newHeight = H;
    if (axis == eQELTAxisX) {
        newHeight = D;
    } else if (axis == eQELTAxisY) {
        newWidth = D;
    } else {
        newWidth = H;
        newHeight = W;
    }
    // The loops run in storage order, so a running counter is enough to index the source.
    uint64_t index = 0;
    for (uint64_t z = 0; z < D; ++z)
        for (uint64_t y = 0; y < H; ++y)
            for (uint64_t x = 0; x < W; ++x, ++index) {
                uint64_t nx, ny, nz;
                switch (axis) {
                case eQELTAxisZ:
                    // For a 3 x 2 image and direction true, texel (0, 0) goes to (1, 0) and texel
                    // (2, 1) goes to (0, 2), which is index 2 * 2 + 0 = 4 in the 2 x 3 result.
                    nx = direction ? H - 1 - y : y;
                    ny = direction ? x : W - 1 - x;
                    nz = z;
                    break;
                case eQELTAxisX:
                    nx = x;
                    ny = direction ? z : D - 1 - z;
                    nz = direction ? H - 1 - y : y;
                    break;
                // Only the y axis arrives here, because larger values were refused at the top.
                default:
                    nx = direction ? D - 1 - z : z;
                    ny = y;
                    nz = direction ? x : W - 1 - x;
                    break;
                }
                destination[(nz * newHeight + ny) * newWidth + nx] = source[index];
            }
    return true;
}

// The template bodies live in this source file, so other files can link only against the texel
// types instantiated here; a new type needs its own line.
template bool Rotate90<unsigned char>(Pixel<unsigned char>*, Pixel<unsigned char>*, const unsigned&,
                                      const unsigned&, const unsigned&, EQELTAxis, bool);
template bool Rotate90<unsigned short>(Pixel<unsigned short>*, Pixel<unsigned short>*, const unsigned&,
                                       const unsigned&, const unsigned&, EQELTAxis, bool);
template bool Rotate90<unsigned int>(Pixel<unsigned int>*, Pixel<unsigned int>*, const unsigned&,
                                     const unsigned&, const unsigned&, EQELTAxis, bool);
template bool Rotate90<float>(Pixel<float>*, Pixel<float>*, const unsigned&, const unsigned&, const unsigned&,
                              EQELTAxis, bool);

bool Rotate90(CQELTexture& texture, EQELTAxis axis, bool direction)
{
    if (!isStandardPixelType(texture.getPixelType(), texture.getChannelType()) || axis > eQELTAxisZ)
        return false;
    // A texture without images has nothing to turn: its header is still turned and the result is
    // false, the last turn made being none.
    const bool noImages = holdsNoImages(texture);
    if (!noImages && !hasData(texture))
        return false;
    const uint32_t W = texture.getWidth(0), H = texture.getHeight(0), D = texture.getDepth(0);
    // Starting from a copy carries over whatever the turn does not change; only the two exchanged
    // dimensions are set.
    CQELTextureHeader header(texture.getHeader());
    if (axis == eQELTAxisX) {
        header.setHeight(D);
        header.setDepth(H);
    } else if (axis == eQELTAxisY) {
        header.setWidth(D);
        header.setDepth(W);
    } else {
        header.setWidth(H);
        header.setHeight(W);
    }
    CQELTexture result(header);
    if (!noImages && !hasData(result))
        return false;

    // The site supplies the dimensions of the level being turned, not those of the top level, and
    // the target is looked up by the same level, member and face.
    const bool last = forEachStandardImage(texture, [&](auto* image, const ImageSite& site) {
        auto* target = reinterpret_cast<decltype(image)>(result.getDataPtr(site.level, site.member, site.face));
        return Rotate90(image, target, site.width, site.height, site.depth, axis, direction);
    });
    texture = std::move(result);
    return last;
}

template <typename T>
bool Border(Pixel<T>* source, Pixel<T>* destination, unsigned sourceWidth, unsigned sourceHeight,
            unsigned sourceDepth, unsigned destinationWidth, unsigned destinationHeight,
            unsigned destinationDepth)
{
    if (source == nullptr || destination == nullptr)
        return false;
    // Also keeps the unsigned subtractions for the offsets below from wrapping.
    if (destinationWidth < sourceWidth || destinationHeight < sourceHeight || destinationDepth < sourceDepth)
        return false;
    const uint64_t sW = sourceWidth, sH = sourceHeight, sD = sourceDepth;
    const uint64_t dW = destinationWidth, dH = destinationHeight, dD = destinationDepth;
    if (dW * dH * dD == 0)
        return true;
    if (sW * sH * sD == 0)
        return false; // nothing to mirror the border from
    // An odd difference puts the extra texel on the far side: 4 to 7 gives an offset of 1, so one
    // texel before and two after.
    const int64_t ox = static_cast<int64_t>((dW - sW) / 2);
    const int64_t oy = static_cast<int64_t>((dH - sH) / 2);
    const int64_t oz = static_cast<int64_t>((dD - sD) / 2);
    // Every destination texel is the source texel its position mirrors onto along each axis: the
    // same texels that filling depth, then rows, then columns by reflection about the edges gives.
    Pixel<T>* out = destination;
    // A row a b c widened by 2 on both sides becomes b a a b c c b.
    for (uint64_t z = 0; z < dD; ++z) {
        const uint64_t sz = mirrorIndex(static_cast<int64_t>(z) - oz, sD);
        for (uint64_t y = 0; y < dH; ++y) {
            const uint64_t sy = mirrorIndex(static_cast<int64_t>(y) - oy, sH);
            const Pixel<T>* row = source + (sz * sH + sy) * sW;
            for (uint64_t x = 0; x < dW; ++x) {
                // Positions inside the source skip the remainder in mirrorIndex.
                const int64_t px = static_cast<int64_t>(x) - ox;
                *out++ = (px >= 0 && px < static_cast<int64_t>(sW)) ? row[px] : row[mirrorIndex(px, sW)];
            }
        }
    }
    return true;
}

template bool Border<unsigned char>(Pixel<unsigned char>*, Pixel<unsigned char>*, unsigned, unsigned, unsigned,
                                    unsigned, unsigned, unsigned);
template bool Border<unsigned short>(Pixel<unsigned short>*, Pixel<unsigned short>*, unsigned, unsigned, unsigned,
                                     unsigned, unsigned, unsigned);
template bool Border<unsigned int>(Pixel<unsigned int>*, Pixel<unsigned int>*, unsigned, unsigned, unsigned,
                                   unsigned, unsigned, unsigned);
template bool Border<float>(Pixel<float>*, Pixel<float>*, unsigned, unsigned, unsigned, unsigned, unsigned,
                            unsigned);

bool Border(CQELTexture& texture, unsigned borderX, unsigned borderY, unsigned borderZ)
{
    if (!isStandardPixelType(texture.getPixelType(), texture.getChannelType()))
        return false;
    // Returns before the header is reduced to one level, so existing MIP levels survive a border
    // of 0.
    if (borderX == 0 && borderY == 0 && borderZ == 0)
        return true;
    // Without array members or faces there is no image to border: the texture still takes the
    // bordered header and the border block, and the result is false.
    const bool noImages = texture.getNumArrayMembers() == 0 || texture.getNumFaces() == 0;
    if (!noImages && !hasData(texture))
        return false;
    const uint32_t W = texture.getWidth(0), H = texture.getHeight(0), D = texture.getDepth(0);
    // The 2ull forces 64-bit arithmetic; in 32 bits a border of 0x80000000 would double to 0 and
    // pass the range check.
    const uint64_t newWidth = W + 2ull * borderX;
    const uint64_t newHeight = H + 2ull * borderY;
    const uint64_t newDepth = D + 2ull * borderZ;
    if (newWidth > 0xFFFFFFFFull || newHeight > 0xFFFFFFFFull || newDepth > 0xFFFFFFFFull)
        return false;
    CQELTextureHeader header(texture.getHeader());
    header.setWidth(static_cast<uint32_t>(newWidth));
    header.setHeight(static_cast<uint32_t>(newHeight));
    header.setDepth(static_cast<uint32_t>(newDepth));
    // Only level 0 is filled below, so further levels in the header would stay unwritten.
    header.setNumMIPLevels(1);
    // The bordered size must fit the texture's 32-bit data size (checked in 64 bits).
    const uint64_t newSize = header.getDataSize64(-1, true, true);
    if ((newSize == 0 && !noImages) || newSize > 0xFFFFFFFFull)
        return false;
    CQELTexture result(header);
    if (!noImages && !hasData(result))
        return false;

    bool last = false;
    for (uint32_t member = 0; member < texture.getNumArrayMembers(); ++member)
        for (uint32_t face = 0; face < texture.getNumFaces(); ++face) {
            uint8_t* target = result.getDataPtr(0, member, face);
            last = withStandardTexels(texture.getChannelType(), texture.getDataPtr(0, member, face),
                                      [&](auto* image) {
                                          return Border(image, reinterpret_cast<decltype(image)>(target), W, H, D,
                                                        static_cast<unsigned>(newWidth),
                                                        static_cast<unsigned>(newHeight),
                                                        static_cast<unsigned>(newDepth));
                                      });
        }
    texture = std::move(result);
    // Has to follow the move, which replaces the whole texture and would discard a border recorded
    // on it earlier.
    texture.setBorder(borderX, borderY, borderZ);
    return last;
}

} // namespace qeltexture
