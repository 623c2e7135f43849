// ETC1 half-block table search: the mean colour of a half and the choice of pixel indices for a
// base colour and one or all eight modifier rows, under the plain, perceptual integer and
// perceptual float error measures.
#include "Library/Source/Codecs/ETC/ETCEncodeETC1Common.h"
#include "Library/Source/Codecs/ETC/ETCEncoders.h"

#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qeltexture {

namespace {

/// Plain squared RGB error in unsigned 32-bit integers.
struct PlainMeasure {
    using Err = unsigned int;
    static constexpr Err kStart = 3121200u;
    static constexpr bool kInteger = true;
    static constexpr int kWeight[3] = {1, 1, 1};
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
    static constexpr bool kInteger = true;
    static constexpr int kWeight[3] = {299, 587, 114};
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
    static constexpr bool kInteger = false;
    /// @brief Error of one pixel from its channel differences.
    static Err pixel(int dr, int dg, int db)
    {
        const double red = static_cast<double>(dr * dr) * 0.299;
        const double green = static_cast<double>(static_cast<float>(dg * dg) * 0.587f);
        const double blue = static_cast<double>(static_cast<float>(db * db) * 0.114f);
        return static_cast<float>(blue + (green + red));
    }
#if defined(__SSE2__)
    /// @brief The errors of four candidates at once from their channel differences, each lane
    /// by the same operations as pixel (squares of integers below 2^24 are exact in float).
    static __m128 pixels4(__m128i dr, __m128i dg, __m128i db)
    {
        const __m128 fr = _mm_cvtepi32_ps(dr);
        const __m128 fg = _mm_cvtepi32_ps(dg);
        const __m128 fb = _mm_cvtepi32_ps(db);
        const __m128 sr = _mm_mul_ps(fr, fr);
        const __m128 green = _mm_mul_ps(_mm_mul_ps(fg, fg), _mm_set1_ps(0.587f));
        const __m128 blue = _mm_mul_ps(_mm_mul_ps(fb, fb), _mm_set1_ps(0.114f));
        const __m128d weightRed = _mm_set1_pd(0.299);
        const __m128d red01 = _mm_mul_pd(_mm_cvtps_pd(sr), weightRed);
        const __m128d red23 = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(sr, sr)), weightRed);
        const __m128d sum01 = _mm_add_pd(_mm_cvtps_pd(blue),
                                         _mm_add_pd(_mm_cvtps_pd(green), red01));
        const __m128d sum23 =
            _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(blue, blue)),
                       _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(green, green)), red23));
        return _mm_movelh_ps(_mm_cvtpd_ps(sum01), _mm_cvtpd_ps(sum23));
    }
#endif
};

/// Perceptual float error of the 4x2 halves, all in single precision as (red + green) + blue.
struct PercepFloatMeasure {
    using Err = float;
    static constexpr Err kStart = 3121200.0f;
    static constexpr bool kInteger = false;
    /// @brief Error of one pixel from its channel differences.
    static Err pixel(int dr, int dg, int db)
    {
        const float red = static_cast<float>(dr * dr) * 0.299f;
        const float green = static_cast<float>(dg * dg) * 0.587f;
        const float blue = static_cast<float>(db * db) * 0.114f;
        return (red + green) + blue;
    }
#if defined(__SSE2__)
    /// @brief The errors of four candidates at once, each lane by the operations of pixel.
    static __m128 pixels4(__m128i dr, __m128i dg, __m128i db)
    {
        const __m128 fr = _mm_cvtepi32_ps(dr);
        const __m128 fg = _mm_cvtepi32_ps(dg);
        const __m128 fb = _mm_cvtepi32_ps(db);
        const __m128 red = _mm_mul_ps(_mm_mul_ps(fr, fr), _mm_set1_ps(0.299f));
        const __m128 green = _mm_mul_ps(_mm_mul_ps(fg, fg), _mm_set1_ps(0.587f));
        const __m128 blue = _mm_mul_ps(_mm_mul_ps(fb, fb), _mm_set1_ps(0.114f));
        return _mm_add_ps(_mm_add_ps(red, green), blue);
    }
#endif
};

/// @brief Clamps a channel value to 0..255.
inline int clamp255(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

/// The pixels of one half, x outer and y inner, with their weighted channel differences from a
/// base colour: diff = sum of w_c d_c and square = sum of w_c d_c^2 with d_c = pixel_c - base_c.
template <int W, int H>
struct HalfPixels {
    static constexpr int kCount = W * H;
    uint8_t rgb[kCount][3];
    int diff[kCount];
    int square[kCount];

    /// @brief Reads the half's pixels and, for an integer measure, their differences.
    template <class M>
    void read(const uint8_t* img, int width, int startx, int starty, const uint8_t* base)
    {
        int p = 0;
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y, ++p) {
                const uint8_t* px =
                    img + 3 * (static_cast<int64_t>(starty + y) * width + (startx + x));
                int d = 0;
                int q = 0;
                for (int c = 0; c < 3; ++c) {
                    rgb[p][c] = px[c];
                    if constexpr (M::kInteger) {
                        const int dc = px[c] - base[c];
                        d += M::kWeight[c] * dc;
                        q += M::kWeight[c] * dc * dc;
                    }
                }
                diff[p] = d;
                square[p] = q;
            }
    }
};

/// @brief Whether a candidate base + modifier of the row leaves 0..255 in some channel.
inline bool rowClamps(const uint8_t* base, const int* row)
{
    for (int c = 0; c < 3; ++c)
        if (base[c] + row[0] < 0 || base[c] + row[3] > 255) return true;
    return false;
}

#if defined(__SSE2__)
/// @brief Plain-measure columns of the eight pixels of a half (rgb, 3 bytes each, contiguous)
/// against four candidate colours, in SSE2: per pixel the first of least error; returns the sum,
/// or only the first four pixels' sum when that already reaches the bound. Four pixels per
/// register: red and green as 16-bit pairs, blue paired with 0, so that one multiply-add per
/// pair forms dr^2 + dg^2 and db^2 exactly in 32 bits.
inline unsigned int plainColumnsSse2(const uint8_t rgb[][3], const int cand[4][3],
                                     unsigned int bound, int chosen[8])
{
    __m128i candRG[4];
    __m128i candB[4];
    for (int q = 0; q < 4; ++q) {
        candRG[q] = _mm_set1_epi32(cand[q][0] | (cand[q][1] << 16));
        candB[q] = _mm_set1_epi32(cand[q][2]);
    }
    unsigned int sum = 0;
    for (int v = 0; v < 2; ++v) {
        const uint8_t* a = rgb[4 * v];
        const __m128i redGreen = _mm_setr_epi16(a[0], a[1], a[3], a[4], a[6], a[7], a[9], a[10]);
        const __m128i blue = _mm_setr_epi16(a[2], 0, a[5], 0, a[8], 0, a[11], 0);
        __m128i least = _mm_setzero_si128();
        __m128i column = _mm_setzero_si128();
        for (int q = 0; q < 4; ++q) {
            const __m128i drg = _mm_sub_epi16(redGreen, candRG[q]);
            const __m128i db = _mm_sub_epi16(blue, candB[q]);
            const __m128i e = _mm_add_epi32(_mm_madd_epi16(drg, drg), _mm_madd_epi16(db, db));
            if (q == 0) {
                least = e;
            } else {
                // A later column only where strictly better: the first least one stays.
                const __m128i better = _mm_cmpgt_epi32(least, e);
                least = _mm_or_si128(_mm_and_si128(better, e), _mm_andnot_si128(better, least));
                column = _mm_or_si128(_mm_and_si128(better, _mm_set1_epi32(q)),
                                      _mm_andnot_si128(better, column));
            }
        }
        alignas(16) int errors[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(errors), least);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chosen + 4 * v), column);
        sum += static_cast<unsigned int>(errors[0] + errors[1] + errors[2] + errors[3]);
        if (sum >= bound) return sum;
    }
    return sum;
}
#endif

/// @brief Per pixel the first of the four candidates of least error (its column in chosen),
/// summed (integer, or float in pixel order). The count stops, returning a value not below the
/// bound, once the partial sum reaches the bound: errors are never negative, so the whole sum
/// could only be larger.
///
/// An integer measure on a row that clamps no channel takes a shortcut. There every channel of
/// candidate q is base + m_q, so a pixel's error is square - 2 m_q diff + w m_q^2 (w the sum of
/// the weights), the same integer as the measure gives. As a function of diff these are lines
/// whose slopes fall with q (the modifiers ascend), so column q + 1 is strictly better than q
/// exactly when 2 diff > w (m_q + m_q+1): the first column of least error is the number of those
/// three thresholds that 2 diff exceeds.
template <int W, int H, class M>
typename M::Err chooseColumns(const HalfPixels<W, H>& half, const uint8_t* base, const int* row,
                              typename M::Err bound, int chosen[W * H])
{
    constexpr int kCount = W * H;
    typename M::Err sum = 0;
    if constexpr (M::kInteger) {
        if (!rowClamps(base, row)) {
            constexpr int kWeightSum = M::kWeight[0] + M::kWeight[1] + M::kWeight[2];
            const int t0 = kWeightSum * (row[0] + row[1]);
            const int t1 = kWeightSum * (row[1] + row[2]);
            const int t2 = kWeightSum * (row[2] + row[3]);
            for (int p = 0; p < kCount; ++p) {
                const int twice = 2 * half.diff[p];
                const int q = (twice > t0) + (twice > t1) + (twice > t2);
                const int m = row[q];
                chosen[p] = q;
                sum += static_cast<typename M::Err>(half.square[p] + m * (kWeightSum * m - twice));
            }
            return sum;
        }
    }
    int cand[4][3];
    for (int q = 0; q < 4; ++q)
        for (int c = 0; c < 3; ++c) cand[q][c] = clamp255(base[c] + row[q]);
#if defined(__SSE2__)
    if constexpr (std::is_same<M, PlainMeasure>::value) {
        // A row that clamps is often far off: its first pixel alone may reach the bound.
        const uint8_t* px = half.rgb[0];
        typename M::Err first = M::kStart;
        for (int q = 0; q < 4; ++q) {
            const typename M::Err e =
                M::pixel(px[0] - cand[q][0], px[1] - cand[q][1], px[2] - cand[q][2]);
            first = e < first ? e : first;
        }
        if (first >= bound) return first;
        return plainColumnsSse2(half.rgb, cand, bound, chosen);
    }
    if constexpr (!M::kInteger) {
        // The four candidates of a pixel in the four lanes; the first least lane is taken.
        __m128i channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = _mm_setr_epi32(cand[0][c], cand[1][c], cand[2][c], cand[3][c]);
        for (int p = 0; p < kCount; ++p) {
            const uint8_t* px = half.rgb[p];
            alignas(16) float e[4];
            _mm_store_ps(e, M::pixels4(_mm_sub_epi32(_mm_set1_epi32(px[0]), channel[0]),
                                       _mm_sub_epi32(_mm_set1_epi32(px[1]), channel[1]),
                                       _mm_sub_epi32(_mm_set1_epi32(px[2]), channel[2])));
            typename M::Err best = M::kStart;
            int bestq = 0;
            for (int q = 0; q < 4; ++q)
                if (e[q] < best) {
                    best = e[q];
                    bestq = q;
                }
            chosen[p] = bestq;
            sum += best;
            if (sum >= bound) return sum;
        }
        return sum;
    }
#endif
    for (int p = 0; p < kCount; ++p) {
        const uint8_t* px = half.rgb[p];
        typename M::Err best = M::kStart;
        int bestq = 0;
        for (int q = 0; q < 4; ++q) {
            const typename M::Err e =
                M::pixel(px[0] - cand[q][0], px[1] - cand[q][1], px[2] - cand[q][2]);
            if (e < best) {
                best = e;
                bestq = q;
            }
        }
        chosen[p] = bestq;
        sum += best;
        if (sum >= bound) return sum;
    }
    return sum;
}

/// @brief Index search of one half (its pixels read) for one base colour and modifier row:
/// writes the index words (unless the count stopped at the bound) and returns the error.
template <int W, int H, class M>
typename M::Err searchHalfPixels(const HalfPixels<W, H>& half, const uint8_t* base, int table,
                                 typename M::Err bound, unsigned int* msb, unsigned int* lsb)
{
    int chosen[W * H];
    const typename M::Err sum =
        chooseColumns<W, H, M>(half, base, compressParams[table & 15], bound, chosen);
    if (sum >= bound) return sum;
    // Column q takes index scramble[q] = 3, 2, 0, 1: the high bit for q < 2, the low bit for
    // q = 0 and q = 3.
    unsigned int msbWord = 0;
    unsigned int lsbWord = 0;
    int p = 0;
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y, ++p) {
            const unsigned int index = static_cast<unsigned int>(scramble[chosen[p]]);
            const int bit = 4 * x + y;
            msbWord |= ((index >> 1) & 1u) << bit;
            lsbWord |= (index & 1u) << bit;
        }
    *msb = msbWord;
    *lsb = lsbWord;
    return sum;
}

/// @brief Index search of one half of W x H pixels (x outer, y inner) for one base colour and
/// modifier row; the first modifier of least error wins each pixel.
template <int W, int H, class M>
typename M::Err searchHalf(const uint8_t* img, int width, int startx, int starty,
                           const uint8_t* base, int table, unsigned int* msb, unsigned int* lsb)
{
    HalfPixels<W, H> half;
    half.template read<M>(img, width, startx, starty, base);
    // No sum of a half reaches the largest value of its type: the count runs to its end.
    return searchHalfPixels<W, H, M>(half, base, table,
                                     std::numeric_limits<typename M::Err>::max(), msb, lsb);
}

/// @brief Tries rows 0, 2, ..., 14 on one half and keeps the first of least error. A row stops
/// counting once it reaches the best error: it could not replace it.
template <int W, int H, class M>
typename M::Err searchAllTables(const uint8_t* img, int width, int startx, int starty,
                                const uint8_t* base, unsigned int& best_table,
                                unsigned int& best_msb, unsigned int& best_lsb)
{
    HalfPixels<W, H> half;
    half.template read<M>(img, width, startx, starty, base);
    typename M::Err best = M::kStart;
    for (int row = 0; row < 16; row += 2) {
        unsigned int msb = 0;
        unsigned int lsb = 0;
        const typename M::Err e = searchHalfPixels<W, H, M>(half, base, row, best, &msb, &lsb);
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

namespace etc1enc {

float searchAllTablesPercep2x4(const uint8_t* img, int width, int startx, int starty,
                               const uint8_t* base, unsigned int& best_table,
                               unsigned int& best_msb, unsigned int& best_lsb)
{
    return searchAllTables<2, 4, PercepFloatMixedMeasure>(img, width, startx, starty, base,
                                                          best_table, best_msb, best_lsb);
}

float searchAllTablesPercep4x2(const uint8_t* img, int width, int startx, int starty,
                               const uint8_t* base, unsigned int& best_table,
                               unsigned int& best_msb, unsigned int& best_lsb)
{
    return searchAllTables<4, 2, PercepFloatMeasure>(img, width, startx, starty, base,
                                                     best_table, best_msb, best_lsb);
}

} // namespace etc1enc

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
