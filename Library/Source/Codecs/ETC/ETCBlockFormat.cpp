// Bit layouts of the ETC2 T, H and planar modes: conversion between the compact forms in which
// these modes are built and decoded and the two block words, and the pixel-index word order.
//
// The block words carry each mode in the free bits of a differential block whose red (T), green
// (H) or blue (planar) base-plus-delta sum leaves 0..31. The stuffing functions choose the bits
// that the compact form does not hold (the filler bits) so that the decoder's red, then green,
// then blue test selects the mode that was written.
#include "Library/Source/Codecs/ETC/ETCInternal.h"

namespace qeltexture {

namespace {

/// @brief Filler choice of an overflowing channel: true when hi + lo >= 4 (overflow above 31),
/// false when the sum must instead fall below 0.
inline bool overflowsUpwards(unsigned int hi, unsigned int lo)
{
    return hi + lo >= 4;
}

/// @brief Places the H fields and filler bits of a compact H form in the first block word
/// (bit 1 left clear).
unsigned int stuffH(unsigned int c)
{
    unsigned int w = (((c >> 19) & 0x7Fu) << 24)   // red 0, green 0 bits 3..1
                     | (((c >> 17) & 0x3u) << 19)  // green 0 bit 0, blue 0 bit 3
                     | (((c >> 1) & 0xFFFFu) << 2) // blue 0 bits 2..0, colour 1, distance bit 2
                     | (c & 1u);                   // distance bit 1
    unsigned int hi = (w >> 19) & 3u;
    unsigned int lo = (w >> 16) & 3u;
    if (overflowsUpwards(hi, lo))
        w |= 0x7u << 21;
    else
        w |= 1u << 18;
    // Keep red inside 0..31: bit 31 is the inverse of bit 3 of red 0 (block bit 30).
    w |= (~(w >> 30) & 1u) << 31;
    return w;
}

} // namespace

void stuff59bits(unsigned int thumbT59W1, unsigned int thumbT59W2, unsigned int& thumbTW1,
                 unsigned int& thumbTW2)
{
    const unsigned int c = thumbT59W1;
    unsigned int red0 = (c >> 23) & 0xFu;
    unsigned int w = ((red0 >> 2) << 27)            // red 0 bits 3..2
                     | ((red0 & 3u) << 24)          // red 0 bits 1..0
                     | (((c >> 3) & 0xFFFFFu) << 4) // green 0 .. blue 1
                     | (((c >> 1) & 3u) << 2)       // distance bits 2..1
                     | (c & 1u);                    // distance bit 0
    if (overflowsUpwards(red0 >> 2, red0 & 3u))
        w |= 0x7u << 29;
    else
        w |= 1u << 26;
    w |= 2u;
    thumbTW1 = w;
    thumbTW2 = thumbT59W2;
}

void stuff58bits(unsigned int thumbH58W1, unsigned int thumbH58W2, unsigned int& thumbHW1,
                 unsigned int& thumbHW2)
{
    thumbHW1 = stuffH(thumbH58W1) | 2u;
    thumbHW2 = thumbH58W2;
}

void stuff58bitsDiffFalse(unsigned int thumbH58W1, unsigned int thumbH58W2,
                          unsigned int& thumbHW1, unsigned int& thumbHW2)
{
    thumbHW1 = stuffH(thumbH58W1);
    thumbHW2 = thumbH58W2;
}

void stuff57bits(unsigned int planarWord1, unsigned int planarWord2, unsigned int& planar57Word1,
                 unsigned int& planar57Word2)
{
    const unsigned int c = planarWord1;
    unsigned int w = (((c >> 26) & 0x3Fu) << 25)   // red O
                     | (((c >> 25) & 1u) << 24)    // green O bit 6
                     | (((c >> 19) & 0x3Fu) << 17) // green O bits 5..0
                     | (((c >> 18) & 1u) << 16)    // blue O bit 5
                     | (((c >> 16) & 3u) << 11)    // blue O bits 4..3
                     | (((c >> 13) & 7u) << 7)     // blue O bits 2..0
                     | (((c >> 8) & 0x1Fu) << 2)   // red H bits 5..1
                     | ((c >> 7) & 1u);            // red H bit 0
    unsigned int hi = (c >> 16) & 3u;
    unsigned int lo = (c >> 14) & 3u;
    if (overflowsUpwards(hi, lo))
        w |= 0x7u << 13;
    else
        w |= 1u << 10;
    w |= (~(c >> 31) & 1u) << 31; // keeps red inside 0..31
    w |= (~(c >> 24) & 1u) << 23; // keeps green inside 0..31
    w |= 2u;
    planar57Word1 = w;
    planar57Word2 = (c << 25) | (planarWord2 >> 7);
}

void unstuff59bits(unsigned int thumbTW1, unsigned int thumbTW2, unsigned int& thumbT59W1,
                   unsigned int& thumbT59W2)
{
    const unsigned int w = thumbTW1;
    thumbT59W1 = (w & 1u) | ((w >> 1) & 0x01FFFFFEu) | ((w >> 2) & 0x06000000u);
    thumbT59W2 = thumbTW2;
}

void unstuff58bits(unsigned int thumbHW1, unsigned int thumbHW2, unsigned int& thumbH58W1,
                   unsigned int& thumbH58W2)
{
    const unsigned int w = thumbHW1;
    thumbH58W1 = (w & 1u) | ((w >> 1) & 0x0001FFFEu) | ((w >> 2) & 0x00060000u) |
                 ((w >> 5) & 0x03F80000u);
    thumbH58W2 = thumbHW2;
}

void unstuff57bits(unsigned int planarWord1, unsigned int planarWord2,
                   unsigned int& planar57Word1, unsigned int& planar57Word2)
{
    const unsigned int w = planarWord1;
    planar57Word1 = (((w >> 25) & 0x3Fu) << 26)   // red O
                    | (((w >> 24) & 1u) << 25)    // green O bit 6
                    | (((w >> 17) & 0x3Fu) << 19) // green O bits 5..0
                    | (((w >> 16) & 1u) << 18)    // blue O bit 5
                    | (((w >> 11) & 3u) << 16)    // blue O bits 4..3
                    | (((w >> 7) & 7u) << 13)     // blue O bits 2..0
                    | (((w >> 2) & 0x1Fu) << 8)   // red H bits 5..1
                    | ((w & 1u) << 7)             // red H bit 0
                    | (planarWord2 >> 25);        // green H
    planar57Word2 = planarWord2 << 7;
}

unsigned int indexConversion(unsigned int pixelIndices)
{
    unsigned int result = 0;
    for (unsigned int y = 0; y < 4; ++y) {
        for (unsigned int x = 0; x < 4; ++x) {
            unsigned int s = 15u - (4u * y + x);
            unsigned int lo = (pixelIndices >> (2u * s)) & 1u;
            unsigned int hi = (pixelIndices >> (2u * s + 1u)) & 1u;
            result |= lo << (4u * x + y);
            result |= hi << (16u + 4u * x + y);
        }
    }
    return result;
}

} // namespace qeltexture
