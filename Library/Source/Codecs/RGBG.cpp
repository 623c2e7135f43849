// RGBG8888 (id 20, bytes R0 G0 B0 G1) and GRGB8888 (id 21, bytes G0 R0 G1 B0): two adjacent pixels
// share red and blue of the first pixel and keep each its own green; alpha is not stored.
#include "Library/Source/Codecs/SmallCodecs.h"

#include "Library/Source/Codecs/SmallCodecsInternal.h"

namespace qeltexture {

// Packs two RGBA8 pixels (8 bytes) into one 4-byte word through encodePairs. Red and blue of the
// second pixel are dropped, not averaged into the first, so a colour edge inside a pair loses the
// second pixel's hue.
uint32_t RGBGCompress(const unsigned char* source, unsigned char* destination,
                      const uint32_t& width, const uint32_t& height, const EQELTPixelFormat& format)
{
    // Must come before the packing: the lambda below treats every format other than RGBG8888 as
    // GRGB8888.
    if (format != eQELTPF_RGBG8888 && format != eQELTPF_GRGB8888)
        return 0;
    // The product is formed in 64 bits, so 65536 x 65536 pixels do not wrap to a small number;
    // clampSize turns the excess into 0, which the next test rejects together with empty extents.
    const uint32_t size = smallcodecs::clampSize(static_cast<uint64_t>(width) * height * 2u);
    if (source == nullptr || destination == nullptr || size == 0)
        return 0;
    const bool rgbg = format == eQELTPF_RGBG8888;
    smallcodecs::encodePairs(source, destination, width, height,
                             [rgbg](const unsigned char* p0, const unsigned char* p1, unsigned char* word) {
                                 if (rgbg) {
                                     // Pixels (10, 20, 30) and (40, 50, 60) give the bytes 10 20
                                     // 30 50 here, and 20 10 50 30 in the other branch.
                                     word[0] = p0[0];
                                     word[1] = p0[1];
                                     word[2] = p0[2];
                                     word[3] = p1[1];
                                 } else {
                                     word[0] = p0[1];
                                     word[1] = p0[0];
                                     word[2] = p1[1];
                                     word[3] = p0[2];
                                 }
                             });
    return size;
}

// Expands each word to two pixels. The source must hold whole words per row, as decodePairs reads
// ceil(width / 2) of them: a width of 3 takes 8 bytes a row.
uint32_t RGBGDecompress(const unsigned char* source, unsigned char* destination,
                        const uint32_t& width, const uint32_t& height, const EQELTPixelFormat& format)
{
    if (format != eQELTPF_RGBG8888 && format != eQELTPF_GRGB8888)
        return 0;
    const uint32_t size = smallcodecs::clampSize(static_cast<uint64_t>(width) * height * 4u);
    if (source == nullptr || destination == nullptr || size == 0)
        return 0;
    const bool rgbg = format == eQELTPF_RGBG8888;
    smallcodecs::decodePairs(source, destination, width, height,
                             [rgbg](const unsigned char* word, unsigned char* p0, unsigned char* p1) {
                                 // Undoes the byte order chosen in RGBGCompress: 10 20 30 50 as
                                 // RGBG8888 becomes (10, 20, 30) and (10, 50, 30).
                                 const unsigned char r = rgbg ? word[0] : word[1];
                                 const unsigned char g0 = rgbg ? word[1] : word[0];
                                 const unsigned char b = rgbg ? word[2] : word[3];
                                 const unsigned char g1 = rgbg ? word[3] : word[2];
                                 p0[0] = r;
                                 p0[1] = g0;
                                 p0[2] = b;
                                 // decodePairs hands in uninitialised 4-byte buffers and copies
                                 // all four bytes out, so alpha has to be written here too.
                                 p0[3] = 255;
                                 p1[0] = r;
                                 p1[1] = g1;
                                 p1[2] = b;
                                 p1[3] = 255;
                             });
    return size;
}

} // namespace qeltexture
