#pragma once
// Helpers shared by the small codecs' sources: size checks and the walk over the pair layout of
// RGBG8888/GRGB8888 and YUV 4:2:2, in which two horizontally adjacent pixels share one 32-bit word.
#include <cstdint>

namespace qeltexture {
namespace smallcodecs {

/// @brief A 64-bit byte count as the codecs' 32-bit result; 0 (failure) when it does not fit.
inline uint32_t clampSize(uint64_t size)
{
    return size > 0xFFFFFFFFull ? 0u : static_cast<uint32_t>(size);
}

/// @brief Encodes RGBA8 pixel pairs row by row: floor(width / 2) words a row, an odd last column
/// left out; encodeWord(first pixel, second pixel, 4-byte word) packs one pair.
template <typename EncodeWord>
void encodePairs(const unsigned char* source, unsigned char* destination, uint32_t width,
                 uint32_t height, EncodeWord encodeWord)
{
    const uint64_t words = width / 2u;
    for (uint64_t i = 0; i < height; ++i) {
        const unsigned char* row = source + i * width * 4u;
        unsigned char* out = destination + i * words * 4u;
        for (uint64_t j = 0; j < words; ++j)
            encodeWord(row + j * 8u, row + j * 8u + 4u, out + j * 4u);
    }
}

/// @brief Decodes pixel pairs row by row from ceil(width / 2) words a row (the layout of a level
/// whose width counts whole pairs); decodeWord(word, first pixel, second pixel) unpacks one word.
/// An odd last column takes its word's first pixel, and nothing is written past the row.
template <typename DecodeWord>
void decodePairs(const unsigned char* source, unsigned char* destination, uint32_t width,
                 uint32_t height, DecodeWord decodeWord)
{
    const uint64_t words = (static_cast<uint64_t>(width) + 1u) / 2u;
    for (uint64_t i = 0; i < height; ++i) {
        const unsigned char* in = source + i * words * 4u;
        unsigned char* row = destination + i * width * 4u;
        for (uint64_t j = 0; j < width; j += 2) {
            unsigned char first[4];
            unsigned char second[4];
            decodeWord(in + (j / 2u) * 4u, first, second);
            for (int c = 0; c < 4; ++c)
                row[j * 4u + c] = first[c];
            if (j + 1 < width) {
                for (int c = 0; c < 4; ++c)
                    row[(j + 1) * 4u + c] = second[c];
            }
        }
    }
}

} // namespace smallcodecs
} // namespace qeltexture
