#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"

namespace qeltexture {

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

namespace {

/// @brief Spreads the bits of v to the even bit positions of the result (bit i to bit 2i).
inline uint64_t spreadBits(uint32_t v)
{
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x << 2)) & 0x3333333333333333ull;
    x = (x | (x << 1)) & 0x5555555555555555ull;
    return x;
}

} // namespace

uint64_t QELTCTwiddleIndex(uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y)
{
    // k: the smallest count of bits with 2^k >= the shorter side (0 for sides 0 and 1, at most 32).
    const uint32_t smaller = blocksX < blocksY ? blocksX : blocksY;
    const unsigned k = smaller <= 1 ? 0u : 32u - static_cast<unsigned>(__builtin_clz(smaller - 1u));
    const uint32_t lowMask = k < 32 ? (1u << k) - 1u : 0xFFFFFFFFu;
    const uint64_t index = spreadBits(y & lowMask) | (spreadBits(x & lowMask) << 1);
    const uint64_t longer = blocksX > blocksY ? x : y;
    if (k >= 32) return index; // both sides above 2^31: no bits are left over
    return index | ((longer >> k) << (2 * k));
}

} // namespace qeltexture
