#pragma once
// Four-lane signed 32-bit integer arithmetic for the exhaustive searches: SSE2 where the compiler
// offers it, plain arrays elsewhere. Every operation is exact integer arithmetic, so both forms
// give the same results; the searches only hold values below 2^31 in lanes (errors of at most
// 1,040,400,000), which lets a signed minimum stand for the unsigned one.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif
#endif

namespace qeltexture {
namespace lanes {

#if defined(__SSE2__)

/// Four 32-bit lanes.
struct V4 {
    __m128i v;
};

/// @brief Loads four lanes.
inline V4 load(const uint32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
/// @brief Stores four lanes.
inline void store(uint32_t* p, V4 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
/// @brief All lanes set to a value.
inline V4 splat(uint32_t x) { return {_mm_set1_epi32(static_cast<int>(x))}; }
/// @brief All lanes 0.
inline V4 zero() { return {_mm_setzero_si128()}; }
/// @brief Lane-wise sum.
inline V4 add(V4 a, V4 b) { return {_mm_add_epi32(a.v, b.v)}; }
/// @brief Lane-wise minimum of values below 2^31.
inline V4 min(V4 a, V4 b)
{
#if defined(__SSE4_1__)
    return {_mm_min_epi32(a.v, b.v)};
#else
    const __m128i greater = _mm_cmpgt_epi32(a.v, b.v);
    return {_mm_or_si128(_mm_and_si128(greater, b.v), _mm_andnot_si128(greater, a.v))};
#endif
}
/// @brief True when some lane of a or of b is below the matching lane of bound.
inline bool anyBelow(V4 a, V4 b, V4 bound)
{
    const __m128i below = _mm_or_si128(_mm_cmpgt_epi32(bound.v, a.v), _mm_cmpgt_epi32(bound.v, b.v));
    return _mm_movemask_epi8(below) != 0;
}
/// @brief Least of the four lanes.
inline uint32_t leastLane(V4 a)
{
    V4 m = min(a, V4{_mm_shuffle_epi32(a.v, _MM_SHUFFLE(1, 0, 3, 2))});
    m = min(m, V4{_mm_shuffle_epi32(m.v, _MM_SHUFFLE(2, 3, 0, 1))});
    return static_cast<uint32_t>(_mm_cvtsi128_si32(m.v));
}
/// @brief Bit i set when lane i of a (i < 4) or lane i - 4 of b (i >= 4) is below bound.
inline unsigned int belowBits(V4 a, V4 b, V4 bound)
{
    const int lo = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bound.v, a.v)));
    const int hi = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bound.v, b.v)));
    return static_cast<unsigned int>(lo | (hi << 4));
}
/// @brief Sum of the four lanes.
inline uint32_t sumLanes(V4 a)
{
    const __m128i s = _mm_add_epi32(a.v, _mm_shuffle_epi32(a.v, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i t = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(t));
}
/// @brief Transposes four rows of four lanes in place (row i lane j becomes row j lane i).
inline void transpose(V4& a, V4& b, V4& c, V4& d)
{
    const __m128i t0 = _mm_unpacklo_epi32(a.v, b.v);
    const __m128i t1 = _mm_unpacklo_epi32(c.v, d.v);
    const __m128i t2 = _mm_unpackhi_epi32(a.v, b.v);
    const __m128i t3 = _mm_unpackhi_epi32(c.v, d.v);
    a.v = _mm_unpacklo_epi64(t0, t1);
    b.v = _mm_unpackhi_epi64(t0, t1);
    c.v = _mm_unpacklo_epi64(t2, t3);
    d.v = _mm_unpackhi_epi64(t2, t3);
}

#else

/// Four 32-bit lanes.
struct V4 {
    int32_t v[4];
};

inline V4 load(const uint32_t* p)
{
    return {{static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1]), static_cast<int32_t>(p[2]),
             static_cast<int32_t>(p[3])}};
}
inline void store(uint32_t* p, V4 a)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint32_t>(a.v[i]);
}
inline V4 splat(uint32_t x)
{
    const int32_t s = static_cast<int32_t>(x);
    return {{s, s, s, s}};
}
inline V4 zero() { return {{0, 0, 0, 0}}; }
inline V4 add(V4 a, V4 b)
{
    V4 r;
    for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] + b.v[i];
    return r;
}
inline V4 min(V4 a, V4 b)
{
    V4 r;
    for (int i = 0; i < 4; ++i) r.v[i] = b.v[i] < a.v[i] ? b.v[i] : a.v[i];
    return r;
}
inline bool anyBelow(V4 a, V4 b, V4 bound)
{
    for (int i = 0; i < 4; ++i)
        if (a.v[i] < bound.v[i] || b.v[i] < bound.v[i]) return true;
    return false;
}
inline uint32_t leastLane(V4 a)
{
    int32_t m = a.v[0];
    for (int i = 1; i < 4; ++i) m = a.v[i] < m ? a.v[i] : m;
    return static_cast<uint32_t>(m);
}
inline unsigned int belowBits(V4 a, V4 b, V4 bound)
{
    unsigned int bits = 0;
    for (int i = 0; i < 4; ++i) {
        if (a.v[i] < bound.v[i]) bits |= 1u << i;
        if (b.v[i] < bound.v[i]) bits |= 1u << (i + 4);
    }
    return bits;
}
inline uint32_t sumLanes(V4 a)
{
    return static_cast<uint32_t>(a.v[0]) + static_cast<uint32_t>(a.v[1]) + static_cast<uint32_t>(a.v[2]) +
           static_cast<uint32_t>(a.v[3]);
}
inline void transpose(V4& a, V4& b, V4& c, V4& d)
{
    V4* rows[4] = {&a, &b, &c, &d};
    V4 t[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) rows[j]->v[i] = t[i].v[j];
}

#endif

/// @brief A bound for lane comparisons: values in lanes stay below 2^31, so a larger unsigned
/// bound acts as 2^31 - 1.
inline V4 boundLanes(uint32_t bound) { return splat(bound > 0x7FFFFFFFu ? 0x7FFFFFFFu : bound); }

} // namespace lanes

/// Entries of one pixel-major row of the T and H searches: 16 pixels x 8 distances, entry
/// p * 8 + d for pixel p at distance index d.
constexpr int kRowEntries = 128;

/// @brief Stores sums of four distances (m[distance][pixel group of four]) pixel-major at
/// distance offset dOffset of a row.
inline void storePixelMajor(lanes::V4 m[4][4], uint32_t* row, int dOffset)
{
    for (int g = 0; g < 4; ++g) {
        lanes::transpose(m[0][g], m[1][g], m[2][g], m[3][g]);
        for (int j = 0; j < 4; ++j) lanes::store(row + (4 * g + j) * 8 + dOffset, m[j][g]);
    }
}

/// @brief The least over the eight distances of the pixel-wise minima of two rows summed over the
/// 16 pixels, when that least is below the bound; otherwise some value not below the bound. Row
/// a is pixel-major; row b too, or with Single one entry per pixel that stands for all eight
/// distances. Stops once every distance's running sum has reached the bound (tested every second
/// pixel).
template <bool Single>
inline uint32_t pairLeast(const uint32_t* a, const uint32_t* b, uint32_t bound)
{
    const lanes::V4 limit = lanes::boundLanes(bound);
    lanes::V4 lo = lanes::zero(), hi = lanes::zero();
#pragma GCC unroll 16
    for (int p = 0; p < 16; ++p) {
        const lanes::V4 b0 = Single ? lanes::splat(b[p]) : lanes::load(b + 8 * p);
        const lanes::V4 b1 = Single ? b0 : lanes::load(b + 8 * p + 4);
        lo = lanes::add(lo, lanes::min(lanes::load(a + 8 * p), b0));
        hi = lanes::add(hi, lanes::min(lanes::load(a + 8 * p + 4), b1));
        if ((p & 1) && !lanes::anyBelow(lo, hi, limit)) return bound;
    }
    return lanes::leastLane(lanes::min(lo, hi));
}

/// @brief Reorders 16 pixel records (4 bytes each) so that those farthest from the block's mean
/// colour come first (ties in record order). Sums over the pixels do not depend on their order;
/// the searches' bounded sums reach their bound sooner when the large terms come first.
inline void outliersFirst(uint8_t records[64])
{
    int sum[3] = {0, 0, 0};
    for (int j = 0; j < 16; ++j)
        for (int k = 0; k < 3; ++k) sum[k] += records[4 * j + k];
    int distance[16], order[16];
    for (int j = 0; j < 16; ++j) {
        distance[j] = 0;
        for (int k = 0; k < 3; ++k) {
            const int d = 16 * records[4 * j + k] - sum[k];
            distance[j] += d * d;
        }
        order[j] = j;
    }
    for (int i = 1; i < 16; ++i) // insertion sort, stable
        for (int j = i; j > 0 && distance[order[j]] > distance[order[j - 1]]; --j) {
            const int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    uint8_t copy[64];
    for (int i = 0; i < 64; ++i) copy[i] = records[i];
    for (int j = 0; j < 16; ++j)
        for (int k = 0; k < 4; ++k) records[4 * j + k] = copy[4 * order[j] + k];
}

/// Per-block tables of each pixel's weighted squared error against every value of one channel:
/// entry [k][value][j] = weight_k x (channel k of pixel record j - value)^2, pixel records in the
/// order the caller copied them. Rows of 16 entries, so that the errors of all pixels against one
/// value are four lanes.
struct ChannelErrorTables {
    uint32_t e[3][256][16];

    /// @brief Fills the tables from 16 pixel records of 4 bytes (R, G, B, unused).
    void fill(const uint8_t records[64], const unsigned int weights[3])
    {
        for (int k = 0; k < 3; ++k)
            for (int value = 0; value < 256; ++value)
                for (int j = 0; j < 16; ++j) {
                    const int d = records[4 * j + k] - value;
                    e[k][value][j] = weights[k] * static_cast<unsigned int>(d * d);
                }
    }
};

} // namespace qeltexture
