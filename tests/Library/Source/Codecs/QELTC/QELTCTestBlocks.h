#pragma once
// Helpers shared by the QELTC decoder tests: block arrays built from words, a private generator
// and the expected blend of two 8-bit colours.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qeltctest {

using RGBA = std::array<int, 4>;
using std::size_t;

/// @brief The bytes of blocks given as (modulation word, colour word) pairs, little-endian.
inline std::vector<uint8_t> Blocks(const std::vector<std::pair<uint32_t, uint32_t>>& words)
{
    std::vector<uint8_t> bytes;
    for (const auto& w : words) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w.first >> (8 * i)));
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w.second >> (8 * i)));
    }
    return bytes;
}

/// @brief Deterministic 32-bit generator for random block data.
struct Lcg {
    uint64_t state;
    /// @brief The next 32-bit value.
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 32);
    }
};

/// @brief Random block bytes.
inline std::vector<uint8_t> RandomBytes(size_t n, uint64_t seed)
{
    Lcg lcg{seed};
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(lcg.next() >> 24);
    return bytes;
}

/// @brief (a x (8 - w) + b x w) / 8 per channel.
inline RGBA Blend(const RGBA& a, const RGBA& b, int w)
{
    RGBA r;
    for (int c = 0; c < 4; ++c) r[c] = (a[c] * (8 - w) + b[c] * w) / 8;
    return r;
}

/// @brief The texel at (x, y) of an RGBA8 image of the given width.
inline RGBA At(const std::vector<uint8_t>& image, uint32_t width, uint32_t x, uint32_t y)
{
    const size_t o = (size_t(y) * width + x) * 4;
    return {image[o], image[o + 1], image[o + 2], image[o + 3]};
}

constexpr RGBA kRed = {255, 0, 0, 255};
constexpr RGBA kBlue = {0, 0, 255, 255};
constexpr RGBA kGreen = {0, 255, 0, 255};
constexpr RGBA kWhite = {255, 255, 255, 255};
constexpr RGBA kBlack = {0, 0, 0, 255};

} // namespace qeltctest
