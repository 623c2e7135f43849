#pragma once
// Helpers of the ETC encoder tests: 4x4 RGB8 source blocks of known character and error measures.
#include <cstdint>
#include <vector>

#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"
#include "tests/TestSupport.h"

namespace etcenctest {

/// A 4x4 RGB8 block, row width 4, pixel (x, y) at byte 3 (4y + x).
struct Block {
    uint8_t px[48];
    /// @brief Pointer to channel c of pixel (x, y).
    uint8_t* at(int x, int y) { return px + 3 * (4 * y + x); }
    /// @brief Read-only pointer to pixel (x, y).
    const uint8_t* at(int x, int y) const { return px + 3 * (4 * y + x); }
};

/// @brief A block of one colour.
inline Block flatBlock(uint8_t r, uint8_t g, uint8_t b)
{
    Block blk{};
    for (int i = 0; i < 16; ++i) {
        blk.px[3 * i] = r;
        blk.px[3 * i + 1] = g;
        blk.px[3 * i + 2] = b;
    }
    return blk;
}

/// @brief A smooth block: a gentle gradient in every channel.
inline Block smoothBlock()
{
    Block blk{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            blk.at(x, y)[0] = static_cast<uint8_t>(90 + 6 * x + 2 * y);
            blk.at(x, y)[1] = static_cast<uint8_t>(120 + 3 * x + 5 * y);
            blk.at(x, y)[2] = static_cast<uint8_t>(60 + 4 * y + x);
        }
    return blk;
}

/// @brief A block of two colours: the left two columns take a, the right two b.
inline Block twoColourBlock(const uint8_t a[3], const uint8_t b[3])
{
    Block blk{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) blk.at(x, y)[c] = x < 2 ? a[c] : b[c];
    return blk;
}

/// @brief A block of moderate noise around a mid grey colour.
inline Block noisyBlock(uint64_t seed)
{
    etctest::TestRng rng{seed};
    Block blk{};
    for (int i = 0; i < 48; ++i) blk.px[i] = static_cast<uint8_t>(100 + rng.next() % 56);
    return blk;
}

/// @brief A pseudo-random block of one of several kinds by kind % 6: noise, two colours with a
/// little noise, a smooth ramp, dark values near 0, bright values near 255, one colour.
inline Block randomBlockOfKind(etctest::TestRng& rng, int kind)
{
    Block blk{};
    uint8_t a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = static_cast<uint8_t>(rng.next() % 256);
        b[c] = static_cast<uint8_t>(rng.next() % 256);
    }
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            const int noise = static_cast<int>(rng.next() % 9) - 4;
            int v = 0;
            switch (kind % 6) {
            case 0: v = static_cast<int>(rng.next() % 256); break;
            case 1: v = ((rng.next() & 1) ? a[c] : b[c]) + noise; break;
            case 2: v = a[c] / 2 + 9 * (i % 4) + 7 * (i / 4) + noise; break;
            case 3: v = static_cast<int>(rng.next() % 24); break;
            case 4: v = 255 - static_cast<int>(rng.next() % 24); break;
            default: v = a[c]; break;
            }
            blk.px[3 * i + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    return blk;
}

/// @brief Plain squared RGB error between two 4x4 RGB8 blocks.
inline unsigned int blockError(const uint8_t* a, const uint8_t* b)
{
    unsigned int e = 0;
    for (int i = 0; i < 48; ++i) {
        const int d = a[i] - b[i];
        e += static_cast<unsigned int>(d * d);
    }
    return e;
}

/// @brief Perceptual integer error (299, 587, 114) between two 4x4 RGB8 blocks.
inline unsigned int blockErrorPercep1000(const uint8_t* a, const uint8_t* b)
{
    static const unsigned int w[3] = {299u, 587u, 114u};
    unsigned int e = 0;
    for (int i = 0; i < 48; ++i) {
        const int d = a[i] - b[i];
        e += w[i % 3] * static_cast<unsigned int>(d * d);
    }
    return e;
}

/// @brief PSNR in dB of a plain block error over 48 samples (infinite for 0).
inline double psnr(unsigned int err)
{
    return brindletest::psnrOfSquares(static_cast<double>(err), 48.0, 255.0, 1e9);
}

} // namespace etcenctest
