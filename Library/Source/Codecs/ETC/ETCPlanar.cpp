// Planar mode of ETC2 RGB: three colours O, H and V (red and blue 6 bits, green 7 bits) from which
// every pixel of the block is extrapolated bilinearly. Decoders of the compact 57-bit form.
#include "Library/Source/Codecs/ETC/ETCInternal.h"

#include <cstddef>

namespace qeltexture {

namespace {

/// @brief Widens a 6-bit level to 8 bits by bit replication.
inline int widen6(unsigned int v)
{
    return static_cast<int>((v << 2) | (v >> 4));
}

/// @brief Widens a 7-bit level to 8 bits by bit replication.
inline int widen7(unsigned int v)
{
    return static_cast<int>((v << 1) | (v >> 6));
}

/// @brief One channel of pixel (x, y) from widened O, H and V: (x(H-O) + y(V-O) + 4O + 2) >> 2,
/// 0 for a negative sum and 255 above 1023.
inline uint8_t planarChannel(int o, int h, int v, int x, int y)
{
    int s = x * (h - o) + y * (v - o) + 4 * o + 2;
    if (s < 0) return 0;
    if (s > 1023) return 255;
    return static_cast<uint8_t>(s >> 2);
}

/// @brief The nine widened planar colour components of a compact planar pair, O, H, V each R,G,B.
void planarColours(unsigned int c1, unsigned int c2, int o[3], int h[3], int v[3])
{
    o[0] = widen6((c1 >> 26) & 0x3Fu);
    o[1] = widen7((c1 >> 19) & 0x7Fu);
    o[2] = widen6((c1 >> 13) & 0x3Fu);
    h[0] = widen6((c1 >> 7) & 0x3Fu);
    h[1] = widen7(c1 & 0x7Fu);
    h[2] = widen6((c2 >> 26) & 0x3Fu);
    v[0] = widen6((c2 >> 20) & 0x3Fu);
    v[1] = widen7((c2 >> 13) & 0x7Fu);
    v[2] = widen6((c2 >> 7) & 0x3Fu);
}

} // namespace

void decompressBlockPlanar57(unsigned int compressed57_1, unsigned int compressed57_2,
                             uint8_t* img, int width, int startx, int starty)
{
    int o[3], h[3], v[3];
    planarColours(compressed57_1, compressed57_2, o, h, v);
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            std::ptrdiff_t at = 3 * (static_cast<std::ptrdiff_t>(starty + y) * width + startx + x);
            for (int c = 0; c < 3; ++c) img[at + c] = planarChannel(o[c], h[c], v[c], x, y);
        }
    }
}

void decompressBlockPlanar57errorPerComponent(unsigned int compressed57_1,
                                              unsigned int compressed57_2, uint8_t* imgdec,
                                              int width, int startx, int starty,
                                              const uint8_t* srcimg, unsigned int& error_red,
                                              unsigned int& error_green,
                                              unsigned int& error_blue)
{
    // The integer pixel rule equals rounding O + x(H-O)/4 + y(V-O)/4 half away from zero and
    // clamping, so the decoded scratch matches decompressBlockPlanar57 exactly.
    decompressBlockPlanar57(compressed57_1, compressed57_2, imgdec, 4, 0, 0);
    unsigned int err[3] = {0, 0, 0};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::ptrdiff_t src = 3 * (static_cast<std::ptrdiff_t>(starty + y) * width + startx + x);
            std::ptrdiff_t dec = 3 * (4 * y + x);
            for (int c = 0; c < 3; ++c) {
                int d = static_cast<int>(srcimg[src + c]) - static_cast<int>(imgdec[dec + c]);
                err[c] += static_cast<unsigned int>(d * d);
            }
        }
    }
    error_red = err[0];
    error_green = err[1];
    error_blue = err[2];
}

} // namespace qeltexture
