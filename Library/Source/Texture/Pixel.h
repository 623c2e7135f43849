#pragma once
// One texel of the standard RGBA layouts: four channels of one type in the order red, green, blue,
// alpha with nothing between them, so the data of an RGBA8, RGBA16, RGBA32 or RGBA32F texture is a
// dense array of Pixel<T>.
#include <cstdint>

namespace qeltexture {

template <typename T>
struct Pixel {
    T red;
    T green;
    T blue;
    T alpha;

    /// @brief A texel of four zero channels.
    constexpr Pixel() : red(0), green(0), blue(0), alpha(0) {}
    /// @brief A texel of the four given channels.
    constexpr Pixel(T r, T g, T b, T a) : red(r), green(g), blue(b), alpha(a) {}

    /// @brief Channel i in memory order (0 red, 1 green, 2 blue, 3 alpha).
    T& operator[](unsigned int i) { return i == 0 ? red : i == 1 ? green : i == 2 ? blue : alpha; }
    /// @brief Channel i in memory order (0 red, 1 green, 2 blue, 3 alpha).
    const T& operator[](unsigned int i) const { return i == 0 ? red : i == 1 ? green : i == 2 ? blue : alpha; }

    /// @brief True when all four channels are equal.
    bool operator==(const Pixel& other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
    /// @brief True when any channel differs.
    bool operator!=(const Pixel& other) const { return !(*this == other); }
};

static_assert(sizeof(Pixel<uint8_t>) == 4, "Pixel<unsigned char> is four dense bytes");
static_assert(sizeof(Pixel<uint16_t>) == 8, "Pixel<unsigned short> is eight dense bytes");
static_assert(sizeof(Pixel<uint32_t>) == 16, "Pixel<unsigned int> is sixteen dense bytes");
static_assert(sizeof(Pixel<float>) == 16, "Pixel<float> is sixteen dense bytes");

} // namespace qeltexture
