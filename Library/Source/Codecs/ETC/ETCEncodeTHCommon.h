#pragma once
// Shared helpers of the T and H encoders: error measures of one pixel against a paint colour, the
// clamped paint colours, the first-least choice among four paint colours, and the quantisation
// and widening of colour pairs.
#include <cstdint>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"

namespace qeltexture {
namespace thenc {

/// Plain squared RGB error, summed in double. A block's sum is a whole number below 2^32, so
/// summing the integer errors in unsigned 32-bit and converting once gives the same double.
struct PlainMeasure {
    using Sum = double;
    static constexpr double kStart = 1040400000.0;
    /// @brief Error of a source pixel against a paint colour, as an integer.
    static unsigned int error(const uint8_t* p, const uint8_t* c)
    {
        const int dr = p[0] - c[0];
        const int dg = p[1] - c[1];
        const int db = p[2] - c[2];
        return static_cast<unsigned int>(dr * dr + dg * dg + db * db);
    }
    /// @brief Error of a source pixel against a paint colour.
    static double pixel(const uint8_t* p, const uint8_t* c)
    {
        return static_cast<double>(error(p, c));
    }
};

/// Squared RGB error weighted 299, 587, 114, summed in unsigned 32-bit integers.
struct Percep1000Measure {
    using Sum = unsigned int;
    static constexpr unsigned int kStart = 1040400000u;
    /// @brief Error of a source pixel against a paint colour.
    static unsigned int error(const uint8_t* p, const uint8_t* c)
    {
        const int dr = p[0] - c[0];
        const int dg = p[1] - c[1];
        const int db = p[2] - c[2];
        return 299u * static_cast<unsigned int>(dr * dr) +
               587u * static_cast<unsigned int>(dg * dg) +
               114u * static_cast<unsigned int>(db * db);
    }
    /// @brief Error of a source pixel against a paint colour.
    static unsigned int pixel(const uint8_t* p, const uint8_t* c) { return error(p, c); }
};

/// @brief Channel plus a signed distance, clamped to 0..255.
inline uint8_t addClamped(int c, int d)
{
    const int v = c + d;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

/// @brief A colour moved by a signed distance on every channel, clamped.
inline void moveColour(const uint8_t c[3], int d, uint8_t out[3])
{
    for (int k = 0; k < 3; ++k) out[k] = addClamped(c[k], d);
}

/// @brief Index of the first of four errors that is least (a later one only when strictly
/// smaller).
inline unsigned int firstLeast(unsigned int e0, unsigned int e1, unsigned int e2, unsigned int e3,
                               unsigned int& least)
{
    unsigned int choice = 0;
    least = e0;
    if (e1 < least) {
        least = e1;
        choice = 1;
    }
    if (e2 < least) {
        least = e2;
        choice = 2;
    }
    if (e3 < least) {
        least = e3;
        choice = 3;
    }
    return choice;
}

/// @brief The 16 pixels of a block in row order (y outer, x inner), the order of the index words.
inline void readBlockRows(const uint8_t* img, int width, int startx, int starty,
                          uint8_t pixels[16][3])
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = img + 3 * (static_cast<int64_t>(starty + y) * width + (startx + x));
            for (int k = 0; k < 3; ++k) pixels[4 * y + x][k] = p[k];
        }
}

/// @brief Widens a pair of 4-bit colours by 17.
inline void widenPair(const uint8_t in[2][3], uint8_t out[2][3])
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k) out[c][k] = static_cast<uint8_t>(in[c][k] * 17);
}

/// @brief Quantises a pair of 8-bit colours to the nearest 4-bit values, (15c + 120) / 255.
inline void quantizePair4(const uint8_t in[2][3], uint8_t out[2][3])
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k) out[c][k] = static_cast<uint8_t>((15 * in[c][k] + 120) / 255);
}

/// @brief 12-bit value R * 256 + G * 16 + B of a 4-bit colour.
inline int value12(const uint8_t c[3])
{
    return (c[0] << 8) | (c[1] << 4) | c[2];
}

/// A clustering of a block into two 8-bit colours.
using Clustering = void (*)(const uint8_t*, int, int, int, uint8_t[2][3]);

/// The colour pair, distance index and index word (accumulation order) of one candidate.
struct PairFit {
    uint8_t colors[2][3] = {{0, 0, 0}, {0, 0, 0}};
    uint8_t distance = 0;
    unsigned int indices = 0;
};

/// @brief Clusters the block with each variant in turn, quantises the pair to 4 bits, lets
/// prepare order it and search measure it, and keeps the first candidate of least error.
template <class Err, class Prepare, class Search>
Err bestClusterFit(const Clustering* clusterings, int count, const uint8_t* img, int width,
                   int startx, int starty, Prepare prepare, Search search, PairFit& best)
{
    Err bestErr = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t clustered[2][3];
        PairFit fit;
        clusterings[i](img, width, startx, starty, clustered);
        quantizePair4(clustered, fit.colors);
        prepare(fit.colors);
        const Err err = search(fit.colors, fit.distance, fit.indices);
        if (i == 0 || err < bestErr) {
            bestErr = err;
            best = fit;
        }
    }
    return bestErr;
}

} // namespace thenc
} // namespace qeltexture
