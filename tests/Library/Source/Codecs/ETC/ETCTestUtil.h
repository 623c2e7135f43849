#pragma once
// Helpers shared by the ETC codec tests: building block words and index words by hand.
#include <cstdint>

namespace etctest {

/// @brief Private xorshift generator so that random cases are the same on every run.
struct TestRng {
    uint64_t s;
    /// @brief Next 32 random bits.
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 16);
    }
};

/// @brief Sets the 2-bit index of block pixel (x, y) in an ETC pixel-index word.
inline uint32_t withIndex(uint32_t word2, int x, int y, unsigned int index)
{
    const int bit = 4 * x + y;
    word2 &= ~((1u << (16 + bit)) | (1u << bit));
    return word2 | (((index >> 1) & 1u) << (16 + bit)) | ((index & 1u) << bit);
}

/// @brief A pixel-index word giving every pixel the same index.
inline uint32_t allIndices(unsigned int index)
{
    return ((index >> 1) & 1u ? 0xFFFF0000u : 0u) | ((index & 1u) ? 0x0000FFFFu : 0u);
}

/// @brief Word 1 in the individual layout: two RGB444 colours, codewords and flip (diff 0).
inline uint32_t individualWord(const unsigned int c1[3], const unsigned int c2[3], unsigned int cw1,
                               unsigned int cw2, unsigned int flip)
{
    return (c1[0] << 28) | (c2[0] << 24) | (c1[1] << 20) | (c2[1] << 16) | (c1[2] << 12) |
           (c2[2] << 8) | (cw1 << 5) | (cw2 << 2) | flip;
}

/// @brief Word 1 in the differential layout: 5-bit base colour, signed deltas, codewords, flip.
inline uint32_t differentialWord(const unsigned int base[3], const int delta[3], unsigned int cw1,
                                 unsigned int cw2, unsigned int flip)
{
    return (base[0] << 27) | ((static_cast<unsigned int>(delta[0]) & 7u) << 24) | (base[1] << 19) |
           ((static_cast<unsigned int>(delta[1]) & 7u) << 16) | (base[2] << 11) |
           ((static_cast<unsigned int>(delta[2]) & 7u) << 8) | (cw1 << 5) | (cw2 << 2) | 2u | flip;
}

/// @brief Stores two block words big-endian at dst (8 bytes).
inline void storeBlock(uint32_t w1, uint32_t w2, uint8_t* dst)
{
    for (int i = 0; i < 4; ++i) {
        dst[i] = static_cast<uint8_t>(w1 >> (24 - 8 * i));
        dst[4 + i] = static_cast<uint8_t>(w2 >> (24 - 8 * i));
    }
}

/// @brief A random ETC1 block that is valid (differential sums inside 0..31).
inline void randomETC1Block(TestRng& rng, uint32_t& w1, uint32_t& w2)
{
    w1 = rng.next();
    w2 = rng.next();
    if (w1 & 2u) {
        for (int c = 0; c < 3; ++c) {
            const unsigned int shift = 27u - 8u * static_cast<unsigned int>(c);
            const int base = static_cast<int>((w1 >> shift) & 31u);
            int delta = static_cast<int>(((w1 >> (shift - 3u)) & 7u) ^ 4u) - 4;
            if (base + delta < 0 || base + delta > 31) delta = -delta / 2; // bring it in range
            if (base + delta < 0 || base + delta > 31) delta = 0;
            w1 = (w1 & ~(7u << (shift - 3u))) | ((static_cast<unsigned int>(delta) & 7u) << (shift - 3u));
        }
    }
}

} // namespace etctest
