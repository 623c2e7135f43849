// Furthest pair of a window of colours: the plain scan and its SSE2 form. Both visit the pairs in
// the same order and keep a pair only when its distance is strictly greater than the best so far,
// so they return the same pair, ties included.
#include "Library/Source/Codecs/QELTC/QELTCCompressorPairSearch.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qeltexture {

namespace {

/// @brief Squared distance of two pixels over R, G, B and A.
inline uint32_t squareDistance(const Pixel<unsigned char>& p, const Pixel<unsigned char>& q)
{
    const int32_t dr = int32_t(p.red) - q.red, dg = int32_t(p.green) - q.green, db = int32_t(p.blue) - q.blue,
                  da = int32_t(p.alpha) - q.alpha;
    return uint32_t(dr * dr + dg * dg + db * db + da * da);
}

#if defined(__SSE2__)
/// @brief The furthest pair of at most QELTC_PAIR_SEARCH_MAX_WINDOW pixels. Row i takes the
/// largest distance from pixel i to the pixels after it, four at a time (16-bit channel
/// differences, squared and summed in pairs by one multiply-add; the sums, below 2^18, are kept as
/// exact floats for the maximum). A row is skipped when even the farthest corner of the box that
/// holds the pixels after it is no further than the best so far: it cannot hold a strictly greater
/// distance. Only a row whose largest distance beats the best is scanned again for the first pixel
/// that reaches it.
void findFurthestPairSSE2(const Pixel<unsigned char>* pPixels, uint32_t n, uint32_t& bi, uint32_t& bj)
{
    bi = bj = 0;
    if (n < 2) return;
    // The pixels as 32-bit words (bytes R, G, B, A), padded to whole groups of four with copies of
    // the last pixel: their distances repeat those of the pair (i, n - 1) of the same row, which
    // the first-pixel scan reaches earlier.
    alignas(16) uint32_t packed[QELTC_PAIR_SEARCH_MAX_WINDOW];
    const uint32_t padded = (n + 3) & ~3u;
    std::memcpy(packed, pPixels, size_t(n) * sizeof(uint32_t));
    for (uint32_t k = n; k < padded; ++k) packed[k] = packed[n - 1];
    // Red and green of pixel k as 16-bit values at rg[2k], rg[2k + 1]; blue and alpha likewise in ba.
    alignas(16) int16_t rg[2 * QELTC_PAIR_SEARCH_MAX_WINDOW], ba[2 * QELTC_PAIR_SEARCH_MAX_WINDOW];
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t k = 0; k < padded; k += 4) {
        const __m128i four = _mm_load_si128(reinterpret_cast<const __m128i*>(packed + k));
        const __m128 lo = _mm_castsi128_ps(_mm_unpacklo_epi8(four, zero)); // rg0 ba0 rg1 ba1
        const __m128 hi = _mm_castsi128_ps(_mm_unpackhi_epi8(four, zero)); // rg2 ba2 rg3 ba3
        const __m128i evens = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odds = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_store_si128(reinterpret_cast<__m128i*>(rg + 2 * k), evens);
        _mm_store_si128(reinterpret_cast<__m128i*>(ba + 2 * k), odds);
    }
    // Channel bounds (one byte each, in pixel order) of the pixels after pixel k.
    uint32_t boxMin[QELTC_PAIR_SEARCH_MAX_WINDOW], boxMax[QELTC_PAIR_SEARCH_MAX_WINDOW];
    {
        __m128i lo = _mm_set1_epi32(-1), hi = _mm_setzero_si128();
        for (uint32_t k = n - 1; k-- > 0;) {
            const __m128i p = _mm_cvtsi32_si128(int32_t(packed[k + 1]));
            lo = _mm_min_epu8(lo, p);
            hi = _mm_max_epu8(hi, p);
            boxMin[k] = uint32_t(_mm_cvtsi128_si32(lo));
            boxMax[k] = uint32_t(_mm_cvtsi128_si32(hi));
        }
    }
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    uint32_t best = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        // Farthest corner of the box: per channel the larger of (p - min) and (max - p).
        const __m128i p = _mm_cvtsi32_si128(int32_t(packed[i]));
        const __m128i reach = _mm_max_epu8(_mm_subs_epu8(p, _mm_cvtsi32_si128(int32_t(boxMin[i]))),
                                           _mm_subs_epu8(_mm_cvtsi32_si128(int32_t(boxMax[i])), p));
        const __m128i reach16 = _mm_unpacklo_epi8(reach, zero);
        const __m128i reachSq = _mm_madd_epi16(reach16, reach16);
        const uint32_t bound = uint32_t(_mm_cvtsi128_si32(_mm_add_epi32(reachSq, _mm_srli_si128(reachSq, 4))));
        if (bound <= best) continue;

        int32_t wordRG, wordBA;
        std::memcpy(&wordRG, rg + 2 * i, 4);
        std::memcpy(&wordBA, ba + 2 * i, 4);
        const __m128i pRG = _mm_set1_epi32(wordRG), pBA = _mm_set1_epi32(wordBA);
        const auto distances = [&](uint32_t c) {
            const __m128i dRG = _mm_sub_epi16(pRG, _mm_load_si128(reinterpret_cast<const __m128i*>(rg + 2 * c)));
            const __m128i dBA = _mm_sub_epi16(pBA, _mm_load_si128(reinterpret_cast<const __m128i*>(ba + 2 * c)));
            return _mm_add_epi32(_mm_madd_epi16(dRG, dRG), _mm_madd_epi16(dBA, dBA));
        };
        // The first group holds pixels up to i, which do not pair with i: their lanes count as 0.
        const uint32_t c0 = (i + 1) & ~3u;
        const __m128i after =
            _mm_cmpgt_epi32(_mm_add_epi32(_mm_set1_epi32(int32_t(c0)), lanes), _mm_set1_epi32(int32_t(i)));
        __m128 rowMax = _mm_cvtepi32_ps(_mm_and_si128(distances(c0), after));
        for (uint32_t c = c0 + 4; c < padded; c += 4) rowMax = _mm_max_ps(rowMax, _mm_cvtepi32_ps(distances(c)));
        rowMax = _mm_max_ps(rowMax, _mm_shuffle_ps(rowMax, rowMax, _MM_SHUFFLE(1, 0, 3, 2)));
        rowMax = _mm_max_ps(rowMax, _mm_shuffle_ps(rowMax, rowMax, _MM_SHUFFLE(2, 3, 0, 1)));
        const uint32_t m = uint32_t(_mm_cvtss_si32(rowMax));
        if (m <= best) continue;
        // The first pixel after i at that distance.
        const __m128i target = _mm_set1_epi32(int32_t(m));
        for (uint32_t c = c0; c < padded; c += 4) {
            int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_cmpeq_epi32(distances(c), target),
                                                                       c == c0 ? after : _mm_set1_epi32(-1))));
            if (mask == 0) continue;
            uint32_t lane = 0;
            while (!(mask & 1)) {
                mask >>= 1;
                ++lane;
            }
            best = m;
            bi = i;
            bj = c + lane;
            break;
        }
    }
}
#endif

} // namespace

void findFurthestPairPlain(const Pixel<unsigned char>* pPixels, uint32_t uiCount, uint32_t& uiFirst,
                           uint32_t& uiSecond)
{
    uint32_t best = 0;
    uiFirst = uiSecond = 0;
    for (uint32_t i = 0; i < uiCount; ++i)
        for (uint32_t j = i + 1; j < uiCount; ++j) {
            const uint32_t d = squareDistance(pPixels[i], pPixels[j]);
            if (d > best) {
                best = d;
                uiFirst = i;
                uiSecond = j;
            }
        }
}

void findFurthestPair(const Pixel<unsigned char>* pPixels, uint32_t uiCount, uint32_t& uiFirst, uint32_t& uiSecond)
{
#if defined(__SSE2__)
    if (uiCount <= QELTC_PAIR_SEARCH_MAX_WINDOW) {
        findFurthestPairSSE2(pPixels, uiCount, uiFirst, uiSecond);
        return;
    }
#endif
    findFurthestPairPlain(pPixels, uiCount, uiFirst, uiSecond);
}

} // namespace qeltexture
