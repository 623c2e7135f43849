// ETC1 half-block table search: the mean colour of a half and the choice of pixel indices for a
// base colour and one or all eight modifier rows, under the plain, perceptual integer and
// perceptual float error measures.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"

namespace qeltexture {

namespace {

/// Plain squared RGB error in unsigned 32-bit integers.
struct PlainMeasure {
    using Err = unsigned int;
    static constexpr Err kStart = 3121200u;
    /// @brief Error of one pixel from its channel differences.
    static Err pixel(int dr, int dg, int db)
    {
        return static_cast<Err>(dr * dr + dg * dg + db * db);
    }
};

/// Squared RGB error weighted 299, 587, 114, in unsigned 32-bit integers.
struct Percep1000Measure {
    using Err = unsigned int;
    static constexpr Err kStart = 1040400000u;
    /// @brief Error of one pixel from its channel differences.
    static Err pixel(int dr, int dg, int db)
    {
        return 299u * static_cast<Err>(dr * dr) + 587u * static_cast<Err>(dg * dg) +
               114u * static_cast<Err>(db * db);
    }
};

/// Perceptual float error of the 2x4 halves: the red term in double, green and blue as float
/// products widened to double, summed in double as blue + (green + red).
struct PercepFloatMixedMeasure {
    using Err = float;
    static constexpr Err kStart = 3121200.0f;
    /// @brief Error of one pixel from its channel differences.
    static Err pixel(int dr, int dg, int db)
    {
        const double red = static_cast<double>(dr * dr) * 0.299;
        const double green = static_cast<double>(static_cast<float>(dg * dg) * 0.587f);
        const double blue = static_cast<double>(static_cast<float>(db * db) * 0.114f);
        return static_cast<float>(blue + (green + red));
    }
};

/// Perceptual float error of the 4x2 halves, all in single precision as (red + green) + blue.
struct PercepFloatMeasure {
    using Err = float;
    static constexpr Err kStart = 3121200.0f;
    /// @brief Error of one pixel from its channel differences.
    static Err pixel(int dr, int dg, int db)
    {
        const float red = static_cast<float>(dr * dr) * 0.299f;
        const float green = static_cast<float>(dg * dg) * 0.587f;
        const float blue = static_cast<float>(db * db) * 0.114f;
        return (red + green) + blue;
    }
};

/// @brief Clamps a channel value to 0..255.
inline int clamp255(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

/// @brief Index search of one half of W x H pixels (x outer, y inner) for one base colour and
/// modifier row; the first modifier of least error wins each pixel.
template <int W, int H, class M>
typename M::Err searchHalf(const uint8_t* img, int width, int startx, int starty,
                           const uint8_t* base, int table, unsigned int* msb, unsigned int* lsb)
{
    const int* row = compressParams[table & 15];
    int cand[4][3];
    for (int q = 0; q < 4; ++q)
        for (int c = 0; c < 3; ++c) cand[q][c] = clamp255(base[c] + row[q]);

    typename M::Err sum = 0;
    unsigned int msbWord = 0;
    unsigned int lsbWord = 0;
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y) {
            const uint8_t* p =
                img + 3 * (static_cast<int64_t>(starty + y) * width + (startx + x));
            typename M::Err best = M::kStart;
            int bestq = 0;
            for (int q = 0; q < 4; ++q) {
                const typename M::Err e =
                    M::pixel(p[0] - cand[q][0], p[1] - cand[q][1], p[2] - cand[q][2]);
                if (e < best) {
                    best = e;
                    bestq = q;
                }
            }
            const unsigned int index = static_cast<unsigned int>(scramble[bestq]);
            const int bit = 4 * x + y;
            msbWord |= ((index >> 1) & 1u) << bit;
            lsbWord |= (index & 1u) << bit;
            sum += best;
        }
    }
    *msb = msbWord;
    *lsb = lsbWord;
    return sum;
}

/// @brief Tries rows 0, 2, ..., 14 on one half and keeps the first of least error.
template <int W, int H, class M>
typename M::Err searchAllTables(const uint8_t* img, int width, int startx, int starty,
                                const uint8_t* base, unsigned int& best_table,
                                unsigned int& best_msb, unsigned int& best_lsb)
{
    typename M::Err best = M::kStart;
    for (int row = 0; row < 16; row += 2) {
        unsigned int msb = 0;
        unsigned int lsb = 0;
        const typename M::Err e =
            searchHalf<W, H, M>(img, width, startx, starty, base, row, &msb, &lsb);
        if (e < best) {
            best = e;
            best_table = static_cast<unsigned int>(row >> 1);
            best_msb = msb;
            best_lsb = lsb;
        }
    }
    return best;
}

/// @brief Mean colour of a W x H half: integer channel sums times 0.125, held as floats.
template <int W, int H>
void averageHalf(const uint8_t* img, int width, int startx, int starty, float* avg_color)
{
    int sum[3] = {0, 0, 0};
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            const uint8_t* p =
                img + 3 * (static_cast<int64_t>(starty + y) * width + (startx + x));
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
    for (int c = 0; c < 3; ++c) avg_color[c] = static_cast<float>(sum[c] * 0.125);
}

} // namespace

void computeAverageColor2x4noQuantFloat(const uint8_t* img, int width, int startx, int starty,
                                        float* avg_color)
{
    averageHalf<2, 4>(img, width, startx, starty, avg_color);
}

void computeAverageColor4x2noQuantFloat(const uint8_t* img, int width, int startx, int starty,
                                        float* avg_color)
{
    averageHalf<4, 2>(img, width, startx, starty, avg_color);
}

unsigned int compressBlockWithTable2x4(const uint8_t* img, int width, int startx, int starty,
                                       const uint8_t* avg_color, int table,
                                       unsigned int* pixel_indices_MSBp,
                                       unsigned int* pixel_indices_LSBp)
{
    return searchHalf<2, 4, PlainMeasure>(img, width, startx, starty, avg_color, table,
                                          pixel_indices_MSBp, pixel_indices_LSBp);
}

unsigned int compressBlockWithTable4x2(const uint8_t* img, int width, int startx, int starty,
                                       const uint8_t* avg_color, int table,
                                       unsigned int* pixel_indices_MSBp,
                                       unsigned int* pixel_indices_LSBp)
{
    return searchHalf<4, 2, PlainMeasure>(img, width, startx, starty, avg_color, table,
                                          pixel_indices_MSBp, pixel_indices_LSBp);
}

unsigned int compressBlockWithTable2x4percep1000(const uint8_t* img, int width, int startx,
                                                 int starty, const uint8_t* avg_color, int table,
                                                 unsigned int* pixel_indices_MSBp,
                                                 unsigned int* pixel_indices_LSBp)
{
    return searchHalf<2, 4, Percep1000Measure>(img, width, startx, starty, avg_color, table,
                                               pixel_indices_MSBp, pixel_indices_LSBp);
}

unsigned int compressBlockWithTable4x2percep1000(const uint8_t* img, int width, int startx,
                                                 int starty, const uint8_t* avg_color, int table,
                                                 unsigned int* pixel_indices_MSBp,
                                                 unsigned int* pixel_indices_LSBp)
{
    return searchHalf<4, 2, Percep1000Measure>(img, width, startx, starty, avg_color, table,
                                               pixel_indices_MSBp, pixel_indices_LSBp);
}

float compressBlockWithTable2x4percep(const uint8_t* img, int width, int startx, int starty,
                                      const uint8_t* avg_color, int table,
                                      unsigned int* pixel_indices_MSBp,
                                      unsigned int* pixel_indices_LSBp)
{
    return searchHalf<2, 4, PercepFloatMixedMeasure>(img, width, startx, starty, avg_color,
                                                     table, pixel_indices_MSBp,
                                                     pixel_indices_LSBp);
}

float compressBlockWithTable4x2percep(const uint8_t* img, int width, int startx, int starty,
                                      const uint8_t* avg_color, int table,
                                      unsigned int* pixel_indices_MSBp,
                                      unsigned int* pixel_indices_LSBp)
{
    return searchHalf<4, 2, PercepFloatMeasure>(img, width, startx, starty, avg_color, table,
                                                pixel_indices_MSBp, pixel_indices_LSBp);
}

unsigned int tryalltables_3bittable2x4(const uint8_t* img, int width, int startx, int starty,
                                       const uint8_t* avg_color, unsigned int& best_table,
                                       unsigned int& best_pixel_indices_MSB,
                                       unsigned int& best_pixel_indices_LSB)
{
    return searchAllTables<2, 4, PlainMeasure>(img, width, startx, starty, avg_color, best_table,
                                               best_pixel_indices_MSB, best_pixel_indices_LSB);
}

unsigned int tryalltables_3bittable4x2(const uint8_t* img, int width, int startx, int starty,
                                       const uint8_t* avg_color, unsigned int& best_table,
                                       unsigned int& best_pixel_indices_MSB,
                                       unsigned int& best_pixel_indices_LSB)
{
    return searchAllTables<4, 2, PlainMeasure>(img, width, startx, starty, avg_color, best_table,
                                               best_pixel_indices_MSB, best_pixel_indices_LSB);
}

unsigned int tryalltables_3bittable2x4percep1000(const uint8_t* img, int width, int startx,
                                                 int starty, const uint8_t* avg_color,
                                                 unsigned int& best_table,
                                                 unsigned int& best_pixel_indices_MSB,
                                                 unsigned int& best_pixel_indices_LSB)
{
    return searchAllTables<2, 4, Percep1000Measure>(img, width, startx, starty, avg_color,
                                                    best_table, best_pixel_indices_MSB,
                                                    best_pixel_indices_LSB);
}

unsigned int tryalltables_3bittable4x2percep1000(const uint8_t* img, int width, int startx,
                                                 int starty, const uint8_t* avg_color,
                                                 unsigned int& best_table,
                                                 unsigned int& best_pixel_indices_MSB,
                                                 unsigned int& best_pixel_indices_LSB)
{
    return searchAllTables<4, 2, Percep1000Measure>(img, width, startx, starty, avg_color,
                                                    best_table, best_pixel_indices_MSB,
                                                    best_pixel_indices_LSB);
}

int tryalltables_3bittable2x4percep(const uint8_t* img, int width, int startx, int starty,
                                    const uint8_t* avg_color, unsigned int& best_table,
                                    unsigned int& best_pixel_indices_MSB,
                                    unsigned int& best_pixel_indices_LSB)
{
    return static_cast<int>(searchAllTables<2, 4, PercepFloatMixedMeasure>(
        img, width, startx, starty, avg_color, best_table, best_pixel_indices_MSB,
        best_pixel_indices_LSB));
}

int tryalltables_3bittable4x2percep(const uint8_t* img, int width, int startx, int starty,
                                    const uint8_t* avg_color, unsigned int& best_table,
                                    unsigned int& best_pixel_indices_MSB,
                                    unsigned int& best_pixel_indices_LSB)
{
    return static_cast<int>(searchAllTables<4, 2, PercepFloatMeasure>(
        img, width, startx, starty, avg_color, best_table, best_pixel_indices_MSB,
        best_pixel_indices_LSB));
}

} // namespace qeltexture
