// Block decoders of ETC1 and ETC2 RGB: individual, differential, T, H and planar modes with the
// ETC2 mode test on the differential colour sums.
#include "Library/Source/Codecs/ETC/ETCInternal.h"

#include <cstddef>

namespace qeltexture {

namespace {

/// @brief Widens a 4-bit level to 8 bits (v x 17).
inline int widen4(unsigned int v)
{
    return static_cast<int>((v << 4) | v);
}

/// @brief Widens a 5-bit level to 8 bits by bit replication.
inline int widen5(unsigned int v)
{
    return static_cast<int>((v << 3) | (v >> 2));
}

/// @brief The signed value (-4..3) of a 3-bit two's-complement delta.
inline int signed3(unsigned int v)
{
    return static_cast<int>((v & 7u) ^ 4u) - 4;
}

/// @brief Byte offset of block pixel (x, y) in an RGB8 or alpha image (bytes per pixel bpp).
inline std::ptrdiff_t pixelOffset(int width, int startx, int starty, int x, int y, int bpp)
{
    return bpp * (static_cast<std::ptrdiff_t>(starty + y) * width + startx + x);
}

/// @brief The 2-bit index of block pixel (x, y) in an ETC pixel-index word.
inline unsigned int pixelIndex(unsigned int word2, int x, int y)
{
    unsigned int bit = static_cast<unsigned int>(4 * x + y);
    return (((word2 >> (16u + bit)) & 1u) << 1) | ((word2 >> bit) & 1u);
}

/// @brief Writes each pixel of a block as the paint colour its index selects.
void writePaintColours(const uint8_t paint[4][3], unsigned int word2, uint8_t* img, int width,
                       int startx, int starty)
{
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            const uint8_t* p = paint[pixelIndex(word2, x, y)];
            std::ptrdiff_t at = pixelOffset(width, startx, starty, x, y, 3);
            img[at] = p[0];
            img[at + 1] = p[1];
            img[at + 2] = p[2];
        }
    }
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
    const unsigned int shift = 27u - 8u * static_cast<unsigned int>(channel);
    return static_cast<int>((block_part1 >> shift) & 31u) + signed3(block_part1 >> (shift - 3u));
}

void decodeDiffFlipBlock(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                         uint8_t* alphaimg, int width, int startx, int starty, bool punchThrough)
{
    const bool diff = punchThrough || ((block_part1 >> 1) & 1u) != 0;
    const bool transparentIndex2 = punchThrough && ((block_part1 >> 1) & 1u) == 0;
    const bool flip = (block_part1 & 1u) != 0;
    int colour[2][3];
    for (int c = 0; c < 3; ++c) {
        const unsigned int shift = 28u - 8u * static_cast<unsigned int>(c);
        if (!diff) {
            colour[0][c] = widen4((block_part1 >> shift) & 15u);
            colour[1][c] = widen4((block_part1 >> (shift - 4u)) & 15u);
        } else {
            unsigned int base = (block_part1 >> (shift - 1u)) & 31u;
            // A sum outside 0..31 only reaches here on data the mode test did not route; it is
            // wrapped to 5 bits so that no negative value is ever shifted.
            unsigned int sum =
                static_cast<unsigned int>(static_cast<int>(base) + signed3(block_part1 >> (shift - 4u))) & 31u;
            colour[0][c] = widen5(base);
            colour[1][c] = widen5(sum);
        }
    }
    const unsigned int codeword[2] = {(block_part1 >> 5) & 7u, (block_part1 >> 2) & 7u};
    // The four colours each half can show, one per pixel index, computed once per block.
    uint8_t paint[2][4][3];
    for (int half = 0; half < 2; ++half) {
        for (unsigned int index = 0; index < 4; ++index) {
            int modifier = compressParams[2 * codeword[half]][unscramble[index]];
            if (transparentIndex2 && (index & 1u) == 0) modifier = 0;
            for (int c = 0; c < 3; ++c) paint[half][index][c] = static_cast<uint8_t>(clamp(colour[half][c] + modifier));
        }
        if (transparentIndex2) paint[half][2][0] = paint[half][2][1] = paint[half][2][2] = 0;
    }
    // Pixel (x, y) has index bits 4x + y of word 2's two halves: walked in that order.
    unsigned int low = block_part2 & 0xFFFFu;
    unsigned int high = block_part2 >> 16;
    for (int x = 0; x < 4; ++x) {
        uint8_t* column = img + pixelOffset(width, startx, starty, x, 0, 3);
        const std::ptrdiff_t rowStep = 3 * static_cast<std::ptrdiff_t>(width);
        for (int y = 0; y < 4; ++y) {
            const int half = flip ? (y >= 2) : (x >= 2);
            const unsigned int index = ((high & 1u) << 1) | (low & 1u);
            low >>= 1;
            high >>= 1;
            const uint8_t* p = paint[half][index];
            uint8_t* at = column + y * rowStep;
            at[0] = p[0];
            at[1] = p[1];
            at[2] = p[2];
            if (alphaimg)
                alphaimg[pixelOffset(width, startx, starty, x, y, 1)] =
                    (transparentIndex2 && index == 2) ? 0 : 255;
        }
    }
}

void decompressBlockDiffFlip(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                             int width, int startx, int starty)
{
    decodeDiffFlipBlock(block_part1, block_part2, img, nullptr, width, startx, starty, false);
}

void decompressBlockTHUMB59T(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                             int width, int startx, int starty)
{
    const unsigned int c = block_part1;
    const int dist = table58H[c & 7u];
    uint8_t paint[4][3];
    for (int ch = 0; ch < 3; ++ch) {
        const unsigned int shift = 23u - 4u * static_cast<unsigned int>(ch);
        const int c0 = widen4((c >> shift) & 15u);
        const int c1 = widen4((c >> (shift - 12u)) & 15u);
        paint[0][ch] = static_cast<uint8_t>(c0);
        paint[1][ch] = static_cast<uint8_t>(clamp(c1 + dist));
        paint[2][ch] = static_cast<uint8_t>(c1);
        paint[3][ch] = static_cast<uint8_t>(clamp(c1 - dist));
    }
    writePaintColours(paint, block_part2, img, width, startx, starty);
}

void decompressBlockTHUMB58H(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                             int width, int startx, int starty)
{
    const unsigned int c = block_part1;
    const unsigned int col0 = (c >> 14) & 0xFFFu;
    const unsigned int col1 = (c >> 2) & 0xFFFu;
    uint8_t colours[2][3];
    for (int ch = 0; ch < 3; ++ch) {
        const unsigned int shift = 8u - 4u * static_cast<unsigned int>(ch);
        colours[0][ch] = static_cast<uint8_t>(widen4((col0 >> shift) & 15u));
        colours[1][ch] = static_cast<uint8_t>(widen4((col1 >> shift) & 15u));
    }
    const unsigned int distance =
        (((c >> 1) & 1u) << 2) | ((c & 1u) << 1) | (col0 >= col1 ? 1u : 0u);
    uint8_t paint[4][3];
    calculatePaintColors58H(static_cast<uint8_t>(distance), 0, colours, paint);
    writePaintColours(paint, block_part2, img, width, startx, starty);
}

EEtcMode etcModeOf(unsigned int block_part1, bool alwaysDifferential)
{
    if (!alwaysDifferential && ((block_part1 >> 1) & 1u) == 0) return EEtcMode::Individual;
    const int r = differentialSum(block_part1, 0);
    if (r < 0 || r > 31) return EEtcMode::T;
    const int g = differentialSum(block_part1, 1);
    if (g < 0 || g > 31) return EEtcMode::H;
    const int b = differentialSum(block_part1, 2);
    if (b < 0 || b > 31) return EEtcMode::Planar;
    return EEtcMode::Differential;
}

void decompressBlockETC2(unsigned int block_part1, unsigned int block_part2, uint8_t* img,
                         int width, int startx, int starty)
{
    unsigned int c1 = 0, c2 = 0;
    switch (etcModeOf(block_part1, false)) {
    case EEtcMode::T:
        unstuff59bits(block_part1, block_part2, c1, c2);
        decompressBlockTHUMB59T(c1, c2, img, width, startx, starty);
        break;
    case EEtcMode::H:
        unstuff58bits(block_part1, block_part2, c1, c2);
        decompressBlockTHUMB58H(c1, c2, img, width, startx, starty);
        break;
    case EEtcMode::Planar:
        unstuff57bits(block_part1, block_part2, c1, c2);
        decompressBlockPlanar57(c1, c2, img, width, startx, starty);
        break;
    case EEtcMode::Individual:
    case EEtcMode::Differential:
        decompressBlockDiffFlip(block_part1, block_part2, img, width, startx, starty);
        break;
    }
}

} // namespace qeltexture
