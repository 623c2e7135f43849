// Error diffusion towards low channel depths. Each channel is walked down every column before the
// next column, so a texel has received all its shares (1/2 from the left, 1/4 from the upper left
// and 1/4 from above) before it is quantised; every addition is clamped, which makes that order
// part of the result. Errors never cross from one depth slice to the next.
#include "Library/Source/Processing/Dither.h"

namespace qeltexture {

namespace {

/// Channel depths of the compressed formats 0 to 26 (red, green, blue, alpha); later ids dither nothing.
const uint8_t kCompressedDepths[27][4] = {
    {5, 5, 5, 0},    {4, 4, 4, 3},    {5, 5, 5, 0},    {4, 4, 4, 3},    {4, 4, 4, 3},   {4, 4, 4, 3},
    {4, 4, 4, 4},    {5, 6, 5, 1},    {5, 6, 5, 8},    {5, 6, 5, 8},    {5, 6, 5, 8},   {5, 6, 5, 8},
    {8, 0, 0, 0},    {8, 8, 0, 0},    {16, 16, 16, 0}, {8, 8, 8, 0},    {8, 8, 8, 0},   {8, 8, 8, 0},
    {1, 1, 1, 0},    {14, 14, 14, 0}, {8, 8, 8, 0},    {8, 8, 8, 0},    {4, 4, 4, 0},   {4, 4, 4, 4},
    {5, 5, 5, 1},    {11, 0, 0, 0},   {11, 11, 0, 0}};

/// @brief Adds a share of the error to a channel value, clamped to 0..255.
void addShare(unsigned char& value, int share)
{
    const int sum = value + share;
    value = static_cast<unsigned char>(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
}

} // namespace

void getDitherDepths(PixelType targetFormat, uint8_t depths[4])
{
    depths[0] = depths[1] = depths[2] = depths[3] = 0;
    if (targetFormat.isCompressed()) {
        const uint64_t id = targetFormat.PixelTypeID;
        if (id < 27) {
            for (int c = 0; c < 4; ++c)
                depths[c] = kCompressedDepths[id][c];
        }
        return;
    }
    // A later letter overwrites what an earlier one assigned.
    for (unsigned int i = 0; i < 4; ++i) {
        const uint8_t bits = targetFormat.getChannelBits(i);
        switch (targetFormat.getChannelName(i)) {
        case 'r': depths[0] = bits; break;
        case 'g': depths[1] = bits; break;
        case 'b': depths[2] = bits; break;
        case 'a':
        case 'x': depths[3] = bits; break;
        case 'l':
        case 'i': depths[0] = depths[1] = depths[2] = bits; break;
        default: break;
        }
    }
}

void Dither(unsigned char* data, PixelType targetFormat, uint32_t width, uint32_t height, uint32_t depth)
{
    if (data == nullptr)
        return;
    uint8_t depths[4];
    getDitherDepths(targetFormat, depths);
    const uint64_t rowStride = static_cast<uint64_t>(width) * 4u;
    const uint64_t sliceStride = rowStride * height;
    for (int c = 0; c < 4; ++c) {
        const int b = depths[c];
        if (b < 1 || b > 7)
            continue;
        const int s = 8 - b;
        for (uint64_t x = 0; x < width; ++x) {
            for (uint64_t y = 0; y < height; ++y) {
                for (uint64_t z = 0; z < depth; ++z) {
                    unsigned char* texel = data + z * sliceStride + y * rowStride + x * 4u + c;
                    const int v = *texel;
                    int q = ((v >> s) << s) + (v >> b);
                    q = q < 0 ? 0 : (q > 255 ? 255 : q);
                    *texel = static_cast<unsigned char>(q);
                    const int e = v - q;
                    if (x + 1 < width)
                        addShare(texel[4], e / 2);
                    if (y + 1 < height) {
                        const int e4 = e / 4;
                        if (x + 1 < width)
                            addShare(texel[rowStride + 4], e4);
                        addShare(texel[rowStride], e4);
                    }
                }
            }
        }
    }
}

} // namespace qeltexture
