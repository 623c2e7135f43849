// H mode of ETC2 RGB: the T/H distance table and the four H paint colours of a colour pair.
#include "Library/Source/Codecs/ETC/ETCInternal.h"

#include <cstdio>

namespace qeltexture {

const uint8_t table58H[8] = {3, 6, 11, 16, 23, 32, 41, 64};

namespace {

/// @brief Colour channel plus a signed distance, clamped to 0..255.
inline uint8_t addClamped(int c, int d)
{
    int v = c + d;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

void calculatePaintColors58H(uint8_t d, uint8_t p, const uint8_t colors[2][3],
                             uint8_t possible_colors[4][3])
{
    const int dist = table58H[d & 7u];
    for (int c = 0; c < 3; ++c) possible_colors[3][c] = addClamped(colors[1][c], -dist);
    if (p != 0) {
        // Only the H pattern (0) exists; every caller passes it.
        std::fputs("Invalid pattern. Terminating", stderr);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        possible_colors[0][c] = addClamped(colors[0][c], dist);
        possible_colors[1][c] = addClamped(colors[0][c], -dist);
        possible_colors[2][c] = addClamped(colors[1][c], dist);
    }
}

} // namespace qeltexture
