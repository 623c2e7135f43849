#pragma once
// QELTC block format shared by both decoders: the 8-byte block, the colour words of versions 1
// and 2 with their widening to 5-bit colour and 4-bit alpha, and the twiddled block order.
#include <cstdint>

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

/// @brief Reads block 'index' of a block array holding 'blockCount' blocks; a zero block past the end.
QELTCWord QELTCLoadBlock(const uint8_t* pData, uint64_t blockCount, uint64_t index);

/// @brief Colour A of a colour word in 5/5/5/4 form; bVersion2 selects the version-2 layout rules.
QELTCColour QELTCGetColourA(uint32_t colourData, bool bVersion2);
/// @brief Colour B of a colour word in 5/5/5/4 form; bVersion2 selects the version-2 layout rules.
QELTCColour QELTCGetColourB(uint32_t colourData, bool bVersion2);

/// @brief Widens a 5-bit colour channel to 8 bits.
inline int32_t QELTCWiden5To8(int32_t c) { return (c << 3) | (c >> 2); }
/// @brief Widens a 4-bit alpha to 8 bits.
inline int32_t QELTCWiden4To8(int32_t a) { return a | (a << 4); }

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
