// Packed YUV 4:2:2 with studio-range BT.601 coefficients: UYVY (id 16, bytes U Y0 V Y1) and
// YUY2 (id 17, bytes Y0 U Y1 V). U comes from the first pixel of a pair, V from the second.
#include "Library/Source/Codecs/SmallCodecs.h"

#include "Library/Source/Codecs/SmallCodecsInternal.h"

namespace qeltexture {

namespace {

/// @brief Saturates a float result to 0..255 and truncates it.
uint8_t toByte(float value)
{
    // Both limits are tested before the cast because converting a float outside the byte range to
    // uint8_t is undefined. Truncation acts as rounding here, since the callers' constants already
    // include 0.5.
    if (value < 0.0f)
        return 0;
    if (value > 255.0f)
        return 255;
    return static_cast<uint8_t>(value);
}

/// @brief Turns a fixed-point sum (8 fraction bits) into a byte: not above 0 gives 0, above 255 gives 255.
uint8_t fixedToByte(int sum)
{
    // Leaving early for negative sums also keeps the right shift on positive values only.
    if (sum <= 0)
        return 0;
    // Drops the 8 fraction bits; luma above the studio range can still exceed a byte, for example
    // y = 255 with neutral chroma gives 278 and is saturated below.
    const int value = sum >> 8;
    return value > 255 ? 255 : static_cast<uint8_t>(value);
}

/// @brief Whether the id is one of the two YUV byte orders.
bool isYUVFormat(const EQELTPixelFormat& format)
{
    return format == eQELTPF_UYVY || format == eQELTPF_YUY2;
}

} // namespace

// Luma is computed per pixel, but each chroma value depends on one pixel only: changing pixel1
// never alters u, and changing pixel0 never alters v.
void ConvertRGBToYUV(const unsigned char* pixel0, const unsigned char* pixel1, uint8_t& y0, uint8_t& y1,
                     uint8_t& u, uint8_t& v)
{
    const float r0 = pixel0[0], g0 = pixel0[1], b0 = pixel0[2];
    const float r1 = pixel1[0], g1 = pixel1[1], b1 = pixel1[2];
    // 16.5 is the luma offset 16 plus 0.5 for rounding. Black gives 16; white gives 0.859 * 255 +
    // 16.5 = 235.5, stored as 235.
    y0 = toByte((0.257f * r0 + 0.504f * g0) + 0.098f * b0 + 16.5f);
    y1 = toByte((0.257f * r1 + 0.504f * g1) + 0.098f * b1 + 16.5f);
    // The chroma coefficients of each line sum to zero, so any grey pixel lands on the neutral
    // value 128. Pure blue gives 0.439 * 255 + 128.5 = 240.4, stored as 240.
    u = toByte((-0.148f * r0 - 0.291f * g0) + 0.439f * b0 + 128.5f);
    v = toByte((0.439f * r1 - 0.368f * g1) - 0.071f * b1 + 128.5f);
}

void ConvertYUVToRGB(int y, int u, int v, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    // Removes the offsets added when encoding. All three differences may be negative, which is why
    // the arithmetic is done in int.
    const int c = y - 16;
    const int d = u - 128;
    const int e = v - 128;
    // Coefficients are scaled by 256, and the added 128 is half a unit for rounding. For y = 235
    // and neutral chroma: 298 * 219 + 128 = 65390, shifted to 255, so white survives the round
    // trip.
    red = fixedToByte(298 * c + 409 * e + 128);
    green = fixedToByte(298 * c - 100 * d - 208 * e + 128);
    blue = fixedToByte(298 * c + 517 * d + 128);
}

uint32_t YUVCompress(const unsigned char* source, unsigned char* destination,
                     const uint32_t& width, const uint32_t& height, const EQELTPixelFormat& format)
{
    // Rejects other ids first, because the packing below takes anything that is not UYVY for YUY2.
    if (!isYUVFormat(format))
        return 0;
    const uint32_t size = smallcodecs::clampSize(static_cast<uint64_t>(width) * height * 2u);
    if (source == nullptr || destination == nullptr || size == 0)
        return 0;
    const bool uyvy = format == eQELTPF_UYVY;
    smallcodecs::encodePairs(source, destination, width, height,
                             [uyvy](const unsigned char* p0, const unsigned char* p1, unsigned char* word) {
                                 uint8_t y0, y1, u, v;
                                 ConvertRGBToYUV(p0, p1, y0, y1, u, v);
                                 // A white pixel followed by a black one has y0 = 235, y1 = 16, u
                                 // = v = 128: UYVY stores 128 235 128 16, YUY2 stores 235 128 16
                                 // 128.
                                 if (uyvy) {
                                     word[0] = u;
                                     word[1] = y0;
                                     word[2] = v;
                                     word[3] = y1;
                                 } else {
                                     word[0] = y0;
                                     word[1] = u;
                                     word[2] = y1;
                                     word[3] = v;
                                 }
                             });
    return size;
}

// Inverse of YUVCompress with the same format gate and size check, but 4 output bytes per pixel. A
// row of odd width is read as if it had one more column, whose pixel decodePairs discards.
uint32_t YUVDecompress(const unsigned char* source, unsigned char* destination,
                       const uint32_t& width, const uint32_t& height, const EQELTPixelFormat& format)
{
    if (!isYUVFormat(format))
        return 0;
    const uint32_t size = smallcodecs::clampSize(static_cast<uint64_t>(width) * height * 4u);
    if (source == nullptr || destination == nullptr || size == 0)
        return 0;
    const bool uyvy = format == eQELTPF_UYVY;
    smallcodecs::decodePairs(source, destination, width, height,
                             [uyvy](const unsigned char* word, unsigned char* p0, unsigned char* p1) {
                                 const int u = uyvy ? word[0] : word[1];
                                 const int y0 = uyvy ? word[1] : word[0];
                                 const int v = uyvy ? word[2] : word[3];
                                 const int y1 = uyvy ? word[3] : word[2];
                                 // Both pixels use the same chroma and differ only in luma, so
                                 // colour detail within a pair does not come back.
                                 ConvertYUVToRGB(y0, u, v, p0[0], p0[1], p0[2]);
                                 ConvertYUVToRGB(y1, u, v, p1[0], p1[1], p1[2]);
                                 p0[3] = 255;
                                 p1[3] = 255;
                             });
    return size;
}

} // namespace qeltexture
