// Block decoders of ETC2 RGB with punch-through (1-bit) alpha: the colour block in which the
// differential bit is an opaque flag. With the flag clear, pixel index 2 of the differential, T
// and H modes is transparent black; planar blocks are always opaque. The decoding itself lives in
// the inline templates of ETCDecodeTexels.h; these functions write one block into an RGB8 image
// and an alpha image of the same row width.
#include "Library/Source/Codecs/ETC/ETCDecodeTexels.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"

namespace qeltexture {

namespace {

/// @brief The RGB8-and-alpha emitter of the block at (startx, starty) of images width texels wide.
inline etcdecode::EmitRGB8Alpha blockEmitter(uint8_t* img, uint8_t* alphaimg, int width, int startx, int starty)
{
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(starty) * width + startx;
    return etcdecode::EmitRGB8Alpha{img + 3 * at, alphaimg + at, width};
}

} // namespace

void decompressBlockDifferentialWithAlpha(unsigned int block_part1, unsigned int block_part2,
                                          uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                          int starty)
{
    etcdecode::EmitRGB8Alpha emit = blockEmitter(img, alphaimg, width, startx, starty);
    etcdecode::diffFlipBlock<true>(block_part1, block_part2, emit);
}

void decompressBlockTHUMB59TAlpha(unsigned int block_part1, unsigned int block_part2,
                                  uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                  int starty)
{
    etcdecode::EmitRGB8Alpha emit = blockEmitter(img, alphaimg, width, startx, starty);
    etcdecode::thumbTBlock(block_part1, block_part2, true, emit);
}

void decompressBlockTHUMB58HAlpha(unsigned int block_part1, unsigned int block_part2,
                                  uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                  int starty)
{
    etcdecode::EmitRGB8Alpha emit = blockEmitter(img, alphaimg, width, startx, starty);
    etcdecode::thumbHBlock(block_part1, block_part2, true, emit);
}

void decompressBlockETC21BitAlpha(unsigned int block_part1, unsigned int block_part2,
                                  uint8_t* img, uint8_t* alphaimg, int width, int startx,
                                  int starty)
{
    etcdecode::EmitRGB8Alpha emit = blockEmitter(img, alphaimg, width, startx, starty);
    etcdecode::punchThroughBlock(block_part1, block_part2, emit);
}

} // namespace qeltexture
