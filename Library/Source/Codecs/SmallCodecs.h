#pragma once
// The small codecs: 1 bit per pixel, the shared-exponent RGB9E5 format, the pair formats
// RGBG8888/GRGB8888 and packed YUV 4:2:2 (UYVY, YUY2). Each pair of functions converts one level
// of one array member and face between the compressed data and its intermediate layout, rows
// packed at the real width. Every entry point returns the number of bytes it produced, 0 on failure.
#include <cstdint>

#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

/// @brief Encodes RGBA8 pixels to 1 bit per pixel (set when R + G + B >= 384), rows on byte boundaries.
uint32_t OneBPPCompress(const unsigned char* source, unsigned char* destination,
                        const uint32_t& width, const uint32_t& height);
/// @brief Decodes 1 bit per pixel data (rows on byte boundaries) to opaque black or white RGBA8.
uint32_t OneBPPDecompress(const unsigned char* source, unsigned char* destination,
                          const uint32_t& width, const uint32_t& height);

/// @brief Encodes RGB 32-bit float pixels to one RGB9E5 word each.
uint32_t RGB9E5Compress(const unsigned char* source, unsigned char* destination,
                        const uint32_t& width, const uint32_t& height);
/// @brief Decodes RGB9E5 words to RGB 32-bit float pixels.
uint32_t RGB9E5Decompress(const unsigned char* source, unsigned char* destination,
                          const uint32_t& width, const uint32_t& height);
/// @brief Packs three floats into one shared-exponent word.
uint32_t float3_to_rgb9e5(const float* rgb);
/// @brief Unpacks one shared-exponent word into three floats.
void rgb9e5_to_float3(uint32_t rgb9e5, float* retval);

/// @brief Encodes RGBA8 pixel pairs to RGBG8888 (id 20) or GRGB8888 (id 21) words.
uint32_t RGBGCompress(const unsigned char* source, unsigned char* destination,
                      const uint32_t& width, const uint32_t& height, const EQELTPixelFormat& format);
/// @brief Decodes RGBG8888 (id 20) or GRGB8888 (id 21) words to opaque RGBA8 pixel pairs.
uint32_t RGBGDecompress(const unsigned char* source, unsigned char* destination,
                        const uint32_t& width, const uint32_t& height, const EQELTPixelFormat& format);

/// @brief Encodes RGBA8 pixel pairs to UYVY (id 16) or YUY2 (id 17) words.
uint32_t YUVCompress(const unsigned char* source, unsigned char* destination,
                     const uint32_t& width, const uint32_t& height, const EQELTPixelFormat& format);
/// @brief Decodes UYVY (id 16) or YUY2 (id 17) words to opaque RGBA8 pixel pairs.
uint32_t YUVDecompress(const unsigned char* source, unsigned char* destination,
                       const uint32_t& width, const uint32_t& height, const EQELTPixelFormat& format);
/// @brief Converts two RGBA8 pixels to their luma values and the pair's chroma (U from the first
/// pixel, V from the second).
void ConvertRGBToYUV(const unsigned char* pixel0, const unsigned char* pixel1, uint8_t& y0, uint8_t& y1,
                     uint8_t& u, uint8_t& v);
/// @brief Converts one luma value and the pair's chroma to red, green and blue.
void ConvertYUVToRGB(int y, int u, int v, uint8_t& red, uint8_t& green, uint8_t& blue);

} // namespace qeltexture
