#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"

namespace qeltexture {

namespace {

/// @brief Reads a little-endian 32-bit word from four bytes.
uint32_t loadU32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

/// @brief Bits [shift, shift + count) of a word.
inline int32_t bits(uint32_t word, unsigned shift, unsigned count)
{
    return static_cast<int32_t>((word >> shift) & ((1u << count) - 1u));
}

/// @brief Widens a 4-bit channel to 5 bits.
inline int32_t widen4To5(int32_t c) { return (c << 1) | (c >> 3); }

/// @brief Widens a 3-bit channel to 5 bits.
inline int32_t widen3To5(int32_t c) { return (c << 2) | (c >> 1); }

} // namespace

QELTCWord QELTCLoadBlock(const uint8_t* pData, uint64_t blockCount, uint64_t index)
{
    QELTCWord word = {0, 0};
    if (!pData || index >= blockCount) return word;
    const uint8_t* p = pData + index * QELTC_BLOCK_BYTES;
    word.u32ModulationData = loadU32LE(p);
    word.u32ColourData = loadU32LE(p + 4);
    return word;
}

QELTCColour QELTCGetColourA(uint32_t colourData, bool bVersion2)
{
    // Version 1 has a flag per colour (bit 15 for A); version 2 one flag for both in bit 31.
    const bool bOpaque = bVersion2 ? (colourData & 0x80000000u) != 0 : (colourData & 0x8000u) != 0;
    QELTCColour c;
    if (bOpaque) {
        c.red = bits(colourData, 10, 5);
        c.green = bits(colourData, 5, 5);
        c.blue = widen4To5(bits(colourData, 1, 4));
        c.alpha = 15;
    } else {
        c.red = widen4To5(bits(colourData, 8, 4));
        c.green = widen4To5(bits(colourData, 4, 4));
        c.blue = widen3To5(bits(colourData, 1, 3));
        c.alpha = bits(colourData, 12, 3) * 2;
    }
    return c;
}

QELTCColour QELTCGetColourB(uint32_t colourData, bool bVersion2)
{
    const bool bOpaque = (colourData & 0x80000000u) != 0;
    QELTCColour c;
    if (bOpaque) {
        c.red = bits(colourData, 26, 5);
        c.green = bits(colourData, 21, 5);
        c.blue = bits(colourData, 16, 5);
        c.alpha = 15;
    } else {
        c.red = widen4To5(bits(colourData, 24, 4));
        c.green = widen4To5(bits(colourData, 20, 4));
        c.blue = widen4To5(bits(colourData, 16, 4));
        // Version 2 gives B's translucent alpha an extra low bit, so a stored 7 is fully opaque.
        c.alpha = bits(colourData, 28, 3) * 2 + (bVersion2 ? 1 : 0);
    }
    return c;
}

int32_t QELTCPrepareInterpolatedModulation(uint32_t& modulation)
{
    int32_t mode = 1;
    if (modulation & 1u) {
        mode = (modulation & (1u << 20)) ? 3 : 2;
        modulation = (modulation & ~(1u << 20)) | (((modulation >> 21) & 1u) << 20);
    }
    modulation = (modulation & ~1u) | ((modulation >> 1) & 1u);
    return mode;
}

uint64_t QELTCTwiddleIndex(uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y)
{
    const uint32_t smaller = blocksX < blocksY ? blocksX : blocksY;
    unsigned k = 0;
    while (k < 32 && (uint64_t(1) << k) < smaller) ++k;
    uint64_t index = 0;
    for (unsigned i = 0; i < k; ++i) {
        index |= uint64_t((y >> i) & 1u) << (2 * i);
        index |= uint64_t((x >> i) & 1u) << (2 * i + 1);
    }
    const uint64_t longer = blocksX > blocksY ? x : y;
    const uint64_t high = k < 32 ? (longer >> k) : 0;
    return index | (high << (2 * k));
}

} // namespace qeltexture
