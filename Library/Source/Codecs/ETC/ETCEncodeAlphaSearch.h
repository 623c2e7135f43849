#pragma once
// Pieces of the alpha and EAC searches (ETCEncodeAlpha.cpp) that their tests check directly.
//
// Kernels for all 16 pixels of a block at once: the distances of 8-bit alpha values to the
// candidates of one base on one modifier row, and the squared error of 16-bit EAC samples
// against the eight values of one candidate. Each has a portable version and, where SSE2 is
// available, an SSE2 version that gives the same values; the encoders use alphaRowDistances,
// alphaRowSquaredSum and eacSquaredError. And the monotone model of the EAC value tables that
// the pruned EAC search plans with.
//
// A row qualifies (alphaRowQualifies) when its modifiers fall from index 0 to 3, rise from index
// 4 to 7 and stay within -255..255. On such a row the candidate values clamp(base + modifier,
// 0, 255) fall from index 0 to 3 and rise from 4 to 7, so along either half the squared errors of
// a pixel first fall and then rise: the least error of a half is the one that a scan of the half
// stopping at the first rise finds.
#include <cstdint>

#include "Library/Source/Codecs/ETC/ETCInternal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qeltexture {
namespace alphaenc {

/// @brief Whether a modifier row qualifies for the kernel (monotone halves, |modifier| <= 255).
inline bool alphaRowQualifies(const int row[8])
{
    for (int i = 0; i < 8; ++i)
        if (row[i] < -255 || row[i] > 255) return false;
    return row[0] >= row[1] && row[1] >= row[2] && row[2] >= row[3] && row[4] <= row[5] &&
           row[5] <= row[6] && row[6] <= row[7];
}

/// One qualifying modifier row prepared for the kernel.
struct AlphaRowKernel {
    int modifiers[8];
#if defined(__SSE2__)
    __m128i plus[8];  ///< max(modifier, 0) in every byte
    __m128i minus[8]; ///< max(-modifier, 0) in every byte
#endif

    /// @brief Prepares a qualifying row.
    explicit AlphaRowKernel(const int row[8])
    {
        for (int i = 0; i < 8; ++i) {
            modifiers[i] = row[i];
#if defined(__SSE2__)
            plus[i] = _mm_set1_epi8(static_cast<char>(row[i] > 0 ? row[i] : 0));
            minus[i] = _mm_set1_epi8(static_cast<char>(row[i] < 0 ? -row[i] : 0));
#endif
        }
    }
};

/// @brief Portable kernel: for each of the 16 pixels the distance to the nearest candidate
/// clamp(base + modifier, 0, 255) over indices 4..7 when the pixel is above the base, else over
/// indices 0..3.
inline void alphaRowDistancesPortable(const AlphaRowKernel& row, const uint8_t values[16],
                                      int base, uint8_t distances[16])
{
    int candidates[8];
    for (int i = 0; i < 8; ++i) {
        const int c = base + row.modifiers[i];
        candidates[i] = c < 0 ? 0 : (c > 255 ? 255 : c);
    }
    for (int p = 0; p < 16; ++p) {
        const int v = values[p];
        const int first = v > base ? 4 : 0;
        int best = 255;
        for (int i = first; i < first + 4; ++i) {
            const int d = v > candidates[i] ? v - candidates[i] : candidates[i] - v;
            best = d < best ? d : best;
        }
        distances[p] = static_cast<uint8_t>(best);
    }
}

#if defined(__SSE2__)
/// @brief SSE2 kernel, the same distances as alphaRowDistancesPortable in 16 byte lanes: the
/// candidates by saturating byte arithmetic, distances as the larger of the two saturating
/// differences, minima over each half and the half chosen per pixel.
inline __m128i alphaRowDistancesSse2(const AlphaRowKernel& row, __m128i values, int base)
{
    const __m128i b = _mm_set1_epi8(static_cast<char>(base));
    __m128i below = _mm_set1_epi8(static_cast<char>(255));
    __m128i above = below;
    for (int i = 0; i < 4; ++i) {
        const __m128i low = _mm_subs_epu8(_mm_adds_epu8(b, row.plus[i]), row.minus[i]);
        const __m128i high = _mm_subs_epu8(_mm_adds_epu8(b, row.plus[4 + i]), row.minus[4 + i]);
        const __m128i dLow = _mm_or_si128(_mm_subs_epu8(values, low), _mm_subs_epu8(low, values));
        const __m128i dHigh =
            _mm_or_si128(_mm_subs_epu8(values, high), _mm_subs_epu8(high, values));
        below = _mm_min_epu8(below, dLow);
        above = _mm_min_epu8(above, dHigh);
    }
    // Lanes whose value is not above the base take the lower half.
    const __m128i notAbove = _mm_cmpeq_epi8(_mm_subs_epu8(values, b), _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(notAbove, below), _mm_andnot_si128(notAbove, above));
}
#endif

/// @brief The 16 distances, as alphaRowDistancesPortable.
inline void alphaRowDistances(const AlphaRowKernel& row, const uint8_t values[16], int base,
                              uint8_t distances[16])
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(distances), alphaRowDistancesSse2(row, v, base));
#else
    alphaRowDistancesPortable(row, values, base, distances);
#endif
}

/// @brief Sum over the 16 pixels of the squared distances.
inline int alphaRowSquaredSum(const AlphaRowKernel& row, const uint8_t values[16], int base)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    const __m128i d = alphaRowDistancesSse2(row, v, base);
    const __m128i d0 = _mm_unpacklo_epi8(d, _mm_setzero_si128());
    const __m128i d1 = _mm_unpackhi_epi8(d, _mm_setzero_si128());
    __m128i s = _mm_add_epi32(_mm_madd_epi16(d0, d0), _mm_madd_epi16(d1, d1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
#else
    uint8_t distances[16];
    alphaRowDistancesPortable(row, values, base, distances);
    int sum = 0;
    for (int p = 0; p < 16; ++p) sum += distances[p] * distances[p];
    return sum;
#endif
}

/// The 16 samples of an EAC block in the unsigned order of the kernel: a signed sample has its
/// sign bit flipped, which keeps the order and the differences.
struct EACBlockKernel {
    uint16_t samples[16] = {};
    uint16_t flip = 0; ///< 0x8000 for signed samples, else 0

    EACBlockKernel() = default;

    /// @brief Prepares 16 samples (as stored: two's complement when signed).
    EACBlockKernel(const uint16_t stored[16], bool isSigned)
        : flip(static_cast<uint16_t>(isSigned ? 0x8000 : 0))
    {
        for (int p = 0; p < 16; ++p) samples[p] = static_cast<uint16_t>(stored[p] ^ flip);
    }
};

/// @brief Portable EAC kernel: the sum over the 16 samples of the squared distance to the
/// nearest of the eight candidate values (as stored in the value table). The first eight
/// samples are summed first; when their sum is already above the bound it is returned alone.
inline uint64_t eacSquaredErrorPortable(const EACBlockKernel& block, const uint16_t candidates[8],
                                        uint64_t bound)
{
    unsigned int values[8];
    for (int i = 0; i < 8; ++i) values[i] = static_cast<uint16_t>(candidates[i] ^ block.flip);
    uint64_t sum = 0;
    for (int half = 0; half < 2; ++half) {
        for (int p = 8 * half; p < 8 * half + 8; ++p) {
            unsigned int nearest = 0xFFFFu;
            for (int i = 0; i < 8; ++i) {
                const unsigned int s = block.samples[p];
                const unsigned int d = s > values[i] ? s - values[i] : values[i] - s;
                nearest = d < nearest ? d : nearest;
            }
            sum += static_cast<uint64_t>(nearest) * nearest;
        }
        if (sum > bound) return sum;
    }
    return sum;
}

#if defined(__SSE2__)
/// @brief Unsigned 16-bit minimum in SSE2.
inline __m128i minU16(__m128i a, __m128i b)
{
    return _mm_sub_epi16(a, _mm_subs_epu16(a, b));
}

/// @brief Sum of the squares of eight unsigned 16-bit lanes, exact in 64 bits.
inline uint64_t sumSquaresU16(__m128i d)
{
    const __m128i lo = _mm_mullo_epi16(d, d);
    const __m128i hi = _mm_mulhi_epu16(d, d);
    const __m128i sq0 = _mm_unpacklo_epi16(lo, hi); // four 32-bit squares
    const __m128i sq1 = _mm_unpackhi_epi16(lo, hi);
    const __m128i zero = _mm_setzero_si128();
    __m128i s = _mm_add_epi64(_mm_unpacklo_epi32(sq0, zero), _mm_unpackhi_epi32(sq0, zero));
    s = _mm_add_epi64(s, _mm_unpacklo_epi32(sq1, zero));
    s = _mm_add_epi64(s, _mm_unpackhi_epi32(sq1, zero));
    s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
    alignas(16) uint64_t out[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), s);
    return out[0];
}

/// @brief SSE2 EAC kernel, the same result as eacSquaredErrorPortable.
inline uint64_t eacSquaredErrorSse2(const EACBlockKernel& block, const uint16_t candidates[8],
                                    uint64_t bound)
{
    const __m128i flip = _mm_set1_epi16(static_cast<short>(block.flip));
    const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidates));
    const __m128i c = _mm_xor_si128(stored, flip);
    const __m128i cLow = _mm_unpacklo_epi64(c, c);  // values 0..3 in both halves
    const __m128i cHigh = _mm_unpackhi_epi64(c, c); // values 4..7 in both halves
    __m128i broadcast[8];
    broadcast[0] = _mm_shuffle_epi32(_mm_shufflelo_epi16(cLow, 0x00), 0x00);
    broadcast[1] = _mm_shuffle_epi32(_mm_shufflelo_epi16(cLow, 0x55), 0x00);
    broadcast[2] = _mm_shuffle_epi32(_mm_shufflelo_epi16(cLow, 0xAA), 0x00);
    broadcast[3] = _mm_shuffle_epi32(_mm_shufflelo_epi16(cLow, 0xFF), 0x00);
    broadcast[4] = _mm_shuffle_epi32(_mm_shufflelo_epi16(cHigh, 0x00), 0x00);
    broadcast[5] = _mm_shuffle_epi32(_mm_shufflelo_epi16(cHigh, 0x55), 0x00);
    broadcast[6] = _mm_shuffle_epi32(_mm_shufflelo_epi16(cHigh, 0xAA), 0x00);
    broadcast[7] = _mm_shuffle_epi32(_mm_shufflelo_epi16(cHigh, 0xFF), 0x00);
    uint64_t sum = 0;
    for (int half = 0; half < 2; ++half) {
        const __m128i s =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.samples + 8 * half));
        __m128i nearest = _mm_set1_epi16(-1);
        for (int i = 0; i < 8; ++i) {
            const __m128i d =
                _mm_or_si128(_mm_subs_epu16(s, broadcast[i]), _mm_subs_epu16(broadcast[i], s));
            nearest = minU16(nearest, d);
        }
        sum += sumSquaresU16(nearest);
        if (sum > bound) return sum;
    }
    return sum;
}
#endif

/// @brief The EAC kernel the encoder uses, as eacSquaredErrorPortable.
inline uint64_t eacSquaredError(const EACBlockKernel& block, const uint16_t candidates[8],
                                uint64_t bound)
{
#if defined(__SSE2__)
    return eacSquaredErrorSse2(block, candidates, bound);
#else
    return eacSquaredErrorPortable(block, candidates, bound);
#endif
}

/// The values of the built-in EAC tables as a monotone function of the base: the value of
/// (B, t, k, i) is valueAt(8 B + offset(t, k, i)), valueAt rising (weakly) with its argument.
/// Unsigned: the 11-bit value clamp(8 B + 4 + m, 0, 2047) widened to 16 bits; signed (B >= 1):
/// clamp(8 B - 1024 + m, -1023, 1023) widened with its sign; m is the modifier of index i in
/// table t, times 8 k when k is not 0. A test checks every entry of both tables against it.
struct EACValueModel {
    bool isSigned;

    /// @brief The part of the unclamped 11-bit value that does not depend on the base.
    int offset(int t, int k, int i) const
    {
        int m = i < 4 ? alphaBase[t][3 - i] : -alphaBase[t][7 - i] - 1;
        if (k != 0) m *= 8 * k;
        return (isSigned ? -1024 : 4) + m;
    }

    /// @brief Lowest and highest unclamped value whose 16-bit value still changes.
    int lowestArgument() const { return isSigned ? -1023 : 0; }
    int highestArgument() const { return isSigned ? 1023 : 2047; }

    /// @brief The 16-bit value (signed or unsigned) of an unclamped 11-bit value.
    int valueAt(int64_t u) const
    {
        const int64_t low = lowestArgument();
        const int64_t high = highestArgument();
        const int v = static_cast<int>(u < low ? low : (u > high ? high : u));
        if (!isSigned) return 32 * v + (v >> 6);
        const int a = v < 0 ? -v : v;
        const int w = 32 * a + (a >> 5);
        return v < 0 ? -w : w;
    }

    /// @brief The run [first, last] of unclamped values whose 16-bit value lies in [lo, hi];
    /// first > last when there is none. Ends reaching into a clamped range stay open (far out).
    void argumentsWithin(int64_t lo, int64_t hi, int64_t& first, int64_t& last) const
    {
        constexpr int64_t kFar = int64_t(1) << 40;
        const int bottom = lowestArgument();
        const int top = highestArgument();
        if (valueAt(top) < lo || valueAt(bottom) > hi) {
            first = 1;
            last = 0;
            return;
        }
        if (valueAt(bottom) >= lo) {
            first = -kFar;
        } else {
            int a = bottom; // valueAt(a) < lo
            int b = top;    // valueAt(b) >= lo
            while (b - a > 1) {
                const int mid = a + (b - a) / 2;
                if (valueAt(mid) >= lo)
                    b = mid;
                else
                    a = mid;
            }
            first = b;
        }
        if (valueAt(top) <= hi) {
            last = kFar;
        } else {
            int a = bottom; // valueAt(a) <= hi
            int b = top;    // valueAt(b) > hi
            while (b - a > 1) {
                const int mid = a + (b - a) / 2;
                if (valueAt(mid) <= hi)
                    a = mid;
                else
                    b = mid;
            }
            last = a;
        }
    }
};

} // namespace alphaenc
} // namespace qeltexture
