// Block decoders of ETC2 RGB with punch-through (1-bit) alpha: the colour block in which the
// differential bit is an opaque flag. With the flag clear, pixel index 2 of the differential, T
// and H modes is transparent black; planar blocks are always opaque.
#include "Library/Source/Codecs/ETC/ETCInternal.h"

#include <cstddef>

namespace qeltexture {

namespace {

/// @brief Byte offset of block pixel (x, y) in an image with bpp bytes per pixel.
inline std::ptrdiff_t pixelOffset(int width, int startx, int starty, int x, int y, int bpp)
{
    return bpp * (static_cast<std::ptrdiff_t>(starty + y) * width + startx + x);
}

/// @brief Sets the alpha of all 16 block pixels to 255.
void setOpaque(uint8_t* alphaimg, int width, int startx, int starty)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) alphaimg[pixelOffset(width, startx, starty, x, y, 1)] = 255;
}

/// @brief After an opaque T or H decode, makes every pixel of index 2 transparent black and
/// every other pixel opaque.
void applyTransparentIndex2(unsigned int block_part2, uint8_t* img, uint8_t* alphaimg, int width,
                            int startx, int starty)
{
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            const unsigned int bit = static_cast<unsigned int>(4 * x + y);
            const bool transparent =
                ((block_part2 >> (16u + bit)) & 1u) == 1u && ((block_part2 >> bit) & 1u) == 0u;
            std::ptrdiff_t at = pixelOffset(width, startx, starty, x, y, 3);
            if (transparent) img[at] = img[at + 1] = img[at + 2] = 0;
            alphaimg[pixelOffset(width, startx, starty, x, y, 1)] = transparent ? 0 : 255;
        }
    }
}

} // namespace

void decompressBlockDifferentialWithAlpha(unsigned int block_part1, unsigned int block_part2,
                                          uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                          int starty)
{
    decodeDiffFlipBlock(block_part1, block_part2, img, alphaimg, width, startx, starty, true);
}

void decompressBlockTHUMB59TAlpha(unsigned int block_part1, unsigned int block_part2,
                                  uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                  int starty)
{
    decompressBlockTHUMB59T(block_part1, block_part2, img, width, startx, starty);
    applyTransparentIndex2(block_part2, img, alphaimg, width, startx, starty);
}

void decompressBlockTHUMB58HAlpha(unsigned int block_part1, unsigned int block_part2,
                                  uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                  int starty)
{
    decompressBlockTHUMB58H(block_part1, block_part2, img, width, startx, starty);
    applyTransparentIndex2(block_part2, img, alphaimg, width, startx, starty);
}

void decompressBlockETC21BitAlpha(unsigned int block_part1, unsigned int block_part2,
                                  uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                  int starty)
{
    using Unstuff = void (*)(unsigned int, unsigned int, unsigned int&, unsigned int&);
    using Opaque = void (*)(unsigned int, unsigned int, uint8_t*, int, int, int);
    using WithAlpha = void (*)(unsigned int, unsigned int, uint8_t*, uint8_t*, int, int, int);
    const bool opaque = ((block_part1 >> 1) & 1u) != 0;
    Unstuff unstuff = nullptr;
    Opaque opaqueDecoder = nullptr;
    WithAlpha alphaDecoder = nullptr;
    switch (etcModeOf(block_part1, true)) {
    case EEtcMode::T:
        unstuff = unstuff59bits;
        opaqueDecoder = decompressBlockTHUMB59T;
        alphaDecoder = decompressBlockTHUMB59TAlpha;
        break;
    case EEtcMode::H:
        unstuff = unstuff58bits;
        opaqueDecoder = decompressBlockTHUMB58H;
        alphaDecoder = decompressBlockTHUMB58HAlpha;
        break;
    case EEtcMode::Planar:
        // Planar blocks have no transparent pixels, whatever the opaque flag says.
        unstuff = unstuff57bits;
        opaqueDecoder = decompressBlockPlanar57;
        break;
    case EEtcMode::Individual: // not produced when the diff bit is ignored
    case EEtcMode::Differential:
        decompressBlockDifferentialWithAlpha(block_part1, block_part2, img, alphaimg, width,
                                             startx, starty);
        return;
    }
    unsigned int c1 = 0, c2 = 0;
    unstuff(block_part1, block_part2, c1, c2);
    if (opaque || !alphaDecoder) {
        opaqueDecoder(c1, c2, img, width, startx, starty);
        setOpaque(alphaimg, width, startx, starty);
    } else {
        alphaDecoder(c1, c2, img, alphaimg, width, startx, starty);
    }
}

} // namespace qeltexture
