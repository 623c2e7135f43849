#pragma once
// Helpers shared by the kernel's tests: an owning pointer to a kernel bitmap, numbered bitmaps and
// their pixel words, the settings of a 4 bpp block with its 9 x 9 window, and colour codes widened
// to 8 bits as the decoder widens them.
#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace amtctest {

struct BitmapDeleter {
    /// @brief Frees a test bitmap.
    void operator()(bitmap_t* b) const { delete_bitmap(b); }
};
/// A kernel bitmap freed at the end of its scope.
using BitmapPtr = std::unique_ptr<bitmap_t, BitmapDeleter>;

/// @brief The pixel word at (x, y).
inline uint32_t Word(bitmap_t* b, int x, int y)
{
    uint32_t w = 0;
    EXPECT_EQ(bitmap_get_pixel(b, x, y, &w), 1) << x << "," << y;
    return w;
}

/// @brief A bitmap whose pixel (x, y) holds the word x | y << 8 | 0xAB << 24.
inline BitmapPtr Numbered(int w, int h, int alpha = 1)
{
    BitmapPtr b(new_bitmap(w, h, alpha, nullptr));
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) bitmap_set_pixel(b.get(), x, y, uint32_t(x) | uint32_t(y) << 8 | 0xAB000000u);
    return b;
}

/// @brief Settings of a 4 bpp block (4 x 4 texels, 9 x 9 window) of a format version and
/// punch-through permission, every other field zero.
inline EncoderSettings Settings4bpp(uint32_t version2, uint32_t punchThrough = 0)
{
    EncoderSettings s{};
    s.Bpp = 4;
    s.BlockWidth = 4;
    s.BlockHeight = 4;
    s.WindowWidth = 9;
    s.WindowHeight = 9;
    s.Version2 = version2;
    s.PunchThroughAllowed = punchThrough;
    return s;
}

/// @brief A 5-, 4- or 3-bit colour code widened to 8 bits as the decoder does: to 5 bits by
/// repeating its top bits, then to 8.
inline uint32_t WidenCode(uint32_t code, int bits)
{
    uint32_t c5 = code;
    if (bits == 4) c5 = (code << 1) | (code >> 3);
    if (bits == 3) c5 = (code << 2) | (code >> 1);
    return (c5 << 3) | (c5 >> 2);
}

/// @brief The 8-bit values of every code of the given bits, in code order.
inline std::vector<int> Widened(int bits)
{
    std::vector<int> out;
    for (int c = 0; c < (1 << bits); ++c) out.push_back(int(WidenCode(uint32_t(c), bits)));
    return out;
}

} // namespace amtctest
