// Block decoders of ETC1 and ETC2 RGB: individual, differential, T, H and planar modes with the
// ETC2 mode test on the differential colour sums. The decoding itself lives in the inline
// templates of ETCDecodeTexels.h, which the image driver shares; these are the block functions
// that write one block into an RGB8 image.
#include "Library/Source/Codecs/ETC/ETCDecodeTexels.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"

namespace qeltexture {

namespace {

/// @brief The RGB8 emitter of the block at (startx, starty) of an image width texels wide.
inline etcdecode::EmitRGB8 blockEmitter(uint8_t* img, int width, int startx, int starty)
{
    const std::ptrdiff_t rowBytes = 3 * static_cast<std::ptrdiff_t>(width);
    return etcdecode::EmitRGB8{img + starty * rowBytes + 3 * static_cast<std::ptrdiff_t>(startx), rowBytes};
}

} // namespace

uint8_t getbit(uint8_t input, int frompos, int topos)
{
    return static_cast<uint8_t>(((input >> frompos) & 1) << topos);
}

int clamp(int val)
{
    return val < 0 ? 0 : (val > 255 ? 255 : val);
}

int differentialSum(unsigned int block_part1, int channel)
{
    return etcdecode::differentialSumAt(block_part1, 27u - 8u * static_cast<unsigned int>(channel));
}

EEtcMode etcModeOf(unsigned int block_part1, bool alwaysDifferential)
{
    return etcdecode::colourMode(block_part1, alwaysDifferential);
}

void decompressBlockDiffFlip(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                             int width, int startx, int starty)
{
    etcdecode::EmitRGB8 emit = blockEmitter(img, width, startx, starty);
    etcdecode::diffFlipBlock<false>(block_part1, block_part2, emit);
}

void decompressBlockTHUMB59T(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                             int width, int startx, int starty)
{
    etcdecode::EmitRGB8 emit = blockEmitter(img, width, startx, starty);
    etcdecode::thumbTBlock(block_part1, block_part2, false, emit);
}

void decompressBlockTHUMB58H(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                             int width, int startx, int starty)
{
    etcdecode::EmitRGB8 emit = blockEmitter(img, width, startx, starty);
    etcdecode::thumbHBlock(block_part1, block_part2, false, emit);
}

void decompressBlockETC2(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                         int width, int startx, int starty)
{
    etcdecode::EmitRGB8 emit = blockEmitter(img, width, startx, starty);
    etcdecode::colourBlock(block_part1, block_part2, emit);
}

} // namespace qeltexture
