#pragma once
// QELTC block format shared by both decoders: the 8-byte block, the colour words of versions 1
// and 2 with their widening to 5-bit colour and 4-bit alpha, and the twiddled block order.
#include <cstdint>
#include <cstring>

namespace qeltexture {

/// One 8-byte block: the modulation word, then the colour word (each little-endian on disk).
struct QELTCWord {
    uint32_t u32ModulationData;
    uint32_t u32ColourData;
};

/// A block colour widened to 5-bit red, green, blue and 4-bit alpha.
struct QELTCColour {
    int32_t red;
    int32_t green;
    int32_t blue;
    int32_t alpha;
};

/// Bytes in one block.
constexpr uint32_t QELTC_BLOCK_BYTES = 8;

// Block reading and colour widening are inline: both decoders run them for every block.

/// @brief Reads a little-endian 32-bit word from four bytes.
inline uint32_t QELTCLoadU32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

/// @brief Bits [shift, shift + count) of a word.
inline int32_t QELTCBits(uint32_t word, unsigned shift, unsigned count)
{
    return static_cast<int32_t>((word >> shift) & ((1u << count) - 1u));
}

/// @brief Widens a 4-bit channel to 5 bits.
inline int32_t QELTCWiden4To5(int32_t c) { return (c << 1) | (c >> 3); }

/// @brief Widens a 3-bit channel to 5 bits.
inline int32_t QELTCWiden3To5(int32_t c) { return (c << 2) | (c >> 1); }

/// @brief Reads block 'index' of a block array holding 'blockCount' blocks; a zero block past the end.
inline QELTCWord QELTCLoadBlock(const uint8_t* pData, uint64_t blockCount, uint64_t index)
{
    QELTCWord word = {0, 0};
    if (!pData || index >= blockCount) return word;
    const uint8_t* p = pData + index * QELTC_BLOCK_BYTES;
    word.u32ModulationData = QELTCLoadU32LE(p);
    word.u32ColourData = QELTCLoadU32LE(p + 4);
    return word;
}

/// @brief Colour A of a colour word in 5/5/5/4 form; bVersion2 selects the version-2 layout rules.
inline QELTCColour QELTCGetColourA(uint32_t colourData, bool bVersion2)
{
    // Version 1 has a flag per colour (bit 15 for A); version 2 one flag for both in bit 31.
    const bool bOpaque = bVersion2 ? (colourData & 0x80000000u) != 0 : (colourData & 0x8000u) != 0;
    QELTCColour c;
    if (bOpaque) {
        c.red = QELTCBits(colourData, 10, 5);
        c.green = QELTCBits(colourData, 5, 5);
        c.blue = QELTCWiden4To5(QELTCBits(colourData, 1, 4));
        c.alpha = 15;
    } else {
        c.red = QELTCWiden4To5(QELTCBits(colourData, 8, 4));
        c.green = QELTCWiden4To5(QELTCBits(colourData, 4, 4));
        c.blue = QELTCWiden3To5(QELTCBits(colourData, 1, 3));
        c.alpha = QELTCBits(colourData, 12, 3) * 2;
    }
    return c;
}

/// @brief Colour B of a colour word in 5/5/5/4 form; bVersion2 selects the version-2 layout rules.
inline QELTCColour QELTCGetColourB(uint32_t colourData, bool bVersion2)
{
    const bool bOpaque = (colourData & 0x80000000u) != 0;
    QELTCColour c;
    if (bOpaque) {
        c.red = QELTCBits(colourData, 26, 5);
        c.green = QELTCBits(colourData, 21, 5);
        c.blue = QELTCBits(colourData, 16, 5);
        c.alpha = 15;
    } else {
        c.red = QELTCWiden4To5(QELTCBits(colourData, 24, 4));
        c.green = QELTCWiden4To5(QELTCBits(colourData, 20, 4));
        c.blue = QELTCWiden4To5(QELTCBits(colourData, 16, 4));
        // Version 2 gives B's translucent alpha an extra low bit, so a stored 7 is fully opaque.
        c.alpha = QELTCBits(colourData, 28, 3) * 2 + (bVersion2 ? 1 : 0);
    }
    return c;
}

/// @brief Widens a 5-bit colour channel to 8 bits.
inline int32_t QELTCWiden5To8(int32_t c) { return (c << 3) | (c >> 2); }
/// @brief Widens a 4-bit alpha to 8 bits.
inline int32_t QELTCWiden4To8(int32_t a) { return a | (a << 4); }

/// Packed texels: the four channels red, green, blue, alpha in the 16-bit lanes 0..3 of one
/// 64-bit word (channel c in bits 16c..16c+15), so that the decoders blend all four at once.
/// Lane masks of packed channels:
constexpr uint64_t QELTC_LANES_8 = 0x00FF00FF00FF00FFull;
constexpr uint64_t QELTC_COLOUR_LANES = 0x0000FFFFFFFFFFFFull; ///< red, green, blue

/// @brief Packed blend of two packed 8-bit colours by a weight w in eighths (0..8):
/// (A x 8 + (B - A) x w) >> 3 = (A (8 - w) + B w) >> 3 per lane, which is never negative and
/// stays below 2^11, so no lane spills into the next.
inline uint64_t QELTCBlendPacked(uint64_t a, uint64_t b, int32_t w)
{
    return ((a * static_cast<uint64_t>(8 - w) + b * static_cast<uint64_t>(w)) >> 3) & QELTC_LANES_8;
}

/// @brief Writes a packed texel whose lanes hold at most 8 bits as the four bytes R, G, B, A.
inline void QELTCStorePacked(unsigned char* p, uint64_t texel)
{
    // Lanes of at most 8 bits: pairs of lanes into 16 bits, then the two pairs into 32.
    uint64_t bytes = texel | (texel >> 8);
    bytes &= 0x0000FFFF0000FFFFull;
    bytes |= bytes >> 16;
    const uint32_t rgba = static_cast<uint32_t>(bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &rgba, 4);
#else
    p[0] = static_cast<unsigned char>(rgba);
    p[1] = static_cast<unsigned char>(rgba >> 8);
    p[2] = static_cast<unsigned char>(rgba >> 16);
    p[3] = static_cast<unsigned char>(rgba >> 24);
#endif
}

/// @brief Filter mode of a 2 bpp interpolated block (1 four neighbours, 2 left-right, 3 up-down),
/// chosen from bits 0 and 20 before they are rewritten: bit 0 takes bit 1, and when bit 0 was set
/// bit 20 takes bit 21, so that the words then hold 16 plain 2-bit values.
int32_t QELTCPrepareInterpolatedModulation(uint32_t& modulation);

/// @brief True when v is a power of two (0 is not).
inline bool QELTCIsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

/// @brief Twiddled index of block (x, y) in a grid of blocksX x blocksY blocks: the low bits of y
/// in the even and of x in the odd bit positions, the longer side's remaining bits above them.
uint64_t QELTCTwiddleIndex(uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y);

} // namespace qeltexture
