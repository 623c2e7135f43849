// 1 bit per pixel: every row starts on a byte boundary (stride ceil(width / 8) bytes), pixel x of
// a row is bit x mod 8 (least significant first) of byte x / 8 of that row. This is the layout the
// level-size rule describes (width rounded up to 8), so encoder, decoder and padding agree.
#include "Library/Source/Codecs/SmallCodecs.h"

#include "Library/Source/Codecs/SmallCodecsInternal.h"

namespace qeltexture {

namespace {

/// @brief Bytes of one row of 1 bit per pixel data.
uint64_t oneBPPStride(uint32_t width)
{
    return (static_cast<uint64_t>(width) + 7u) / 8u;
}

} // namespace

uint32_t OneBPPCompress(const unsigned char* source, unsigned char* destination,
                        const uint32_t& width, const uint32_t& height)
{
    const uint64_t stride = oneBPPStride(width);
    const uint32_t size = smallcodecs::clampSize(stride * height);
    if (source == nullptr || destination == nullptr || size == 0)
        return size;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = source + static_cast<uint64_t>(y) * width * 4u;
        unsigned char* out = destination + static_cast<uint64_t>(y) * stride;
        for (uint64_t k = 0; k < stride; ++k) {
            unsigned char byte = 0;
            for (uint32_t bit = 0; bit < 8; ++bit) {
                const uint64_t x = k * 8u + bit;
                if (x >= width)
                    break;
                const unsigned char* p = row + x * 4u;
                // White when the integer mean of red, green and blue is at least 128.
                if (static_cast<unsigned>(p[0]) + p[1] + p[2] >= 384u)
                    byte = static_cast<unsigned char>(byte | (1u << bit));
            }
            out[k] = byte;
        }
    }
    return size;
}

uint32_t OneBPPDecompress(const unsigned char* source, unsigned char* destination,
                          const uint32_t& width, const uint32_t& height)
{
    const uint64_t stride = oneBPPStride(width);
    const uint32_t size = smallcodecs::clampSize(static_cast<uint64_t>(width) * height * 4u);
    if (source == nullptr || destination == nullptr || size == 0)
        return size;
    unsigned char* out = destination;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = source + static_cast<uint64_t>(y) * stride;
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char value = ((row[x / 8u] >> (x % 8u)) & 1u) ? 255 : 0;
            out[0] = value;
            out[1] = value;
            out[2] = value;
            out[3] = 255;
            out += 4;
        }
    }
    return size;
}

} // namespace qeltexture
