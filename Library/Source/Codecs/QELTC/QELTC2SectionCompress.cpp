// Fastest QELTC version-2 encoder at 4 bpp: one pass, each block from its own 16 pixels.
#include "Library/Source/Codecs/QELTC/QELTCCompressorBlockData.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressorSection.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

namespace qeltexture {

namespace {

/// @brief Colours equal for counting: red, green and blue equal, alphas equal or both 0 or 255.
bool sameColour(const Pixel<unsigned char>& p, const Pixel<unsigned char>& q)
{
    if (p.red != q.red || p.green != q.green || p.blue != q.blue) return false;
    const bool pEdge = p.alpha == 0 || p.alpha == 255, qEdge = q.alpha == 0 || q.alpha == 255;
    return p.alpha == q.alpha || (pEdge && qEdge);
}

/// @brief A punch-through block as its colours are chosen: a transparent pixel shows no colour, so
/// each takes the first visible pixel (which adds no colour to the count) or, for the principal
/// axis, the mean of the visible pixels (which leaves their mean and spread as they are); the
/// block needs a visible pixel.
void fitVisiblePixels(const Pixel<unsigned char>* pBlock, bool bMean, Pixel<unsigned char>* pFit)
{
    Pixel<unsigned char> fill;
    uint32_t sums[4] = {0, 0, 0, 0}, visible = 0;
    for (int k = 0; k < 16; ++k)
        if (pBlock[k].alpha != 0) {
            if (visible++ == 0) fill = pBlock[k];
            for (unsigned ch = 0; ch < 4; ++ch) sums[ch] += pBlock[k][ch];
        }
    if (bMean)
        for (unsigned ch = 0; ch < 4; ++ch) fill[ch] = static_cast<unsigned char>((sums[ch] + visible / 2) / visible);
    for (int k = 0; k < 16; ++k) pFit[k] = pBlock[k].alpha != 0 ? pBlock[k] : fill;
}

/// @brief Integer luminance (30 R + 59 G + 11 B) / 100.
uint32_t luminance(const Pixel<unsigned char>& p) { return (30u * p.red + 59u * p.green + 11u * p.blue) / 100u; }

/// @brief Packs a pixel as R | G << 8 | B << 16 | A << 24.
uint32_t packPixel(const Pixel<unsigned char>& p)
{
    return uint32_t(p.red) | (uint32_t(p.green) << 8) | (uint32_t(p.blue) << 16) | (uint32_t(p.alpha) << 24);
}

/// @brief The block's principal colour axis by power iteration from (1, 1, 1, 1): product(v, mv)
/// sets mv = M v for the matrix M of sums of products of the centred channels, whose diagonal is
/// given. Stops when the step is below 1e-5 or after 100 products. A start vector that M maps to
/// zero restarts from the axis of the channel with the largest spread; v is 0 when there is none.
template <class Product>
void principalAxis(Product product, const float* pDiagonal, float* v)
{
    for (int i = 0; i < 4; ++i) v[i] = 1.0f;
    bool bAxis = true;
    for (int n = 0; n < 100; ++n) {
        float mv[4];
        product(v, mv);
        const float norm = std::sqrt(mv[0] * mv[0] + mv[1] * mv[1] + mv[2] * mv[2] + mv[3] * mv[3]);
        if (!(norm > 0.0f) || !std::isfinite(norm)) {
            int widest = 0;
            for (int i = 1; i < 4; ++i)
                if (pDiagonal[i] > pDiagonal[widest]) widest = i;
            if (n != 0 || !(pDiagonal[widest] > 0.0f)) {
                bAxis = false;
                break;
            }
            for (int i = 0; i < 4; ++i) v[i] = i == widest ? 1.0f : 0.0f;
            continue;
        }
        float diff = 0.0f;
        for (int i = 0; i < 4; ++i) {
            const float next = mv[i] / norm;
            diff += (next - v[i]) * (next - v[i]);
            v[i] = next;
        }
        if (double(std::sqrt(diff)) < 1e-5) break;
    }
    if (!bAxis)
        for (int i = 0; i < 4; ++i) v[i] = 0.0f;
}

/// @brief Orders the two end points of the axis: the end of the darker colour becomes colour A,
/// on equal luminance the one of the smaller packed value (the maximum end when both are equal);
/// a and b receive the unclamped offsets of A and B from the mean.
void orderAxisEnds(const Pixel<unsigned char>& colourMin, const Pixel<unsigned char>& colourMax, const float* endMin,
                   const float* endMax, Pixel<unsigned char>& colourA, Pixel<unsigned char>& colourB, float* a,
                   float* b)
{
    const uint32_t lMax = luminance(colourMax), lMin = luminance(colourMin);
    const bool bMinIsA = lMin != lMax ? lMin < lMax : packPixel(colourMin) < packPixel(colourMax);
    colourA = bMinIsA ? colourMin : colourMax;
    colourB = bMinIsA ? colourMax : colourMin;
    for (unsigned ch = 0; ch < 4; ++ch) {
        a[ch] = bMinIsA ? endMin[ch] : endMax[ch];
        b[ch] = bMinIsA ? endMax[ch] : endMin[ch];
    }
}

/// @brief The two end points mean + v x mMin and mean + v x mMax as colours (clamped to 0..255,
/// truncated), ordered by orderAxisEnds.
void principalAxisEnds(const float* mean, const float* v, float mMin, float mMax, Pixel<unsigned char>& colourA,
                       Pixel<unsigned char>& colourB, float* a, float* b)
{
    float endMax[4], endMin[4];
    Pixel<unsigned char> colourMax, colourMin;
    for (unsigned ch = 0; ch < 4; ++ch) {
        endMax[ch] = v[ch] * mMax;
        endMin[ch] = v[ch] * mMin;
        const float hi = mean[ch] + endMax[ch], lo = mean[ch] + endMin[ch];
        colourMax[ch] = static_cast<unsigned char>(hi < 0.0f ? 0.0f : (hi > 255.0f ? 255.0f : hi));
        colourMin[ch] = static_cast<unsigned char>(lo < 0.0f ? 0.0f : (lo > 255.0f ? 255.0f : lo));
    }
    orderAxisEnds(colourMin, colourMax, endMin, endMax, colourA, colourB, a, b);
}

/// @brief Position along the axis of a pixel whose dot product with the axis b - a is dot: dot /
/// |b - a|^2, or 0 when the length is 0 or the quotient is not finite.
inline float axisPosition(float dot, float length2)
{
    if (!(length2 > 0.0f)) return 0.0f;
    const float t = dot / length2;
    return std::isfinite(t) ? t : 0.0f;
}

/// @brief The values of the 16 pixels from their positions t along the axis from colour A to B.
void principalAxisValues(const Pixel<unsigned char>* pBlock, bool bPunchThrough, const float* pT, uint32_t* pValues)
{
    for (int k = 0; k < 16; ++k) {
        const float t = pT[k];
        if (!bPunchThrough) {
            const double td = t;
            pValues[k] = td < 0.1875 ? 0 : td < 0.5 ? 1 : td < 0.8175 ? 2 : 3;
        } else if (pBlock[k].alpha == 0) {
            pValues[k] = 2;
        } else {
            // 2t + 0.5 is exact in double; in single precision it can round up to the next integer.
            const double nf = 2.0 * double(t) + 0.5;
            const int n = nf <= 0.0 ? 0 : nf >= 2.0 ? 2 : static_cast<int>(nf);
            pValues[k] = n == 0 ? 0 : n == 1 ? 1 : 3;
        }
    }
}

} // namespace

void encodeBlockPrincipalAxisPlain(const Pixel<unsigned char>* pBlock, bool bPunchThrough,
                                   Pixel<unsigned char>& colourA, Pixel<unsigned char>& colourB, uint32_t* pValues)
{
    float mean[4];
    for (unsigned ch = 0; ch < 4; ++ch) {
        float sum = 0.0f;
        for (int k = 0; k < 16; ++k) sum += float(pBlock[k][ch]);
        mean[ch] = sum * 0.0625f;
    }
    float p[16][4];
    for (int k = 0; k < 16; ++k)
        for (unsigned ch = 0; ch < 4; ++ch) p[k][ch] = float(pBlock[k][ch]) - mean[ch];
    float M[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 16; ++k) s += p[k][i] * p[k][j];
            M[i][j] = s;
        }
    const float diagonal[4] = {M[0][0], M[1][1], M[2][2], M[3][3]};
    float v[4];
    principalAxis(
        [&M](const float* x, float* mv) {
            for (int i = 0; i < 4; ++i) mv[i] = M[i][0] * x[0] + M[i][1] * x[1] + M[i][2] * x[2] + M[i][3] * x[3];
        },
        diagonal, v);

    float mMax = 0.0f, mMin = 0.0f;
    for (int k = 0; k < 16; ++k) {
        const float m = v[0] * p[k][0] + v[1] * p[k][1] + v[2] * p[k][2] + v[3] * p[k][3];
        if (m > mMax) mMax = m;
        if (m < mMin) mMin = m;
    }
    float a[4], b[4];
    principalAxisEnds(mean, v, mMin, mMax, colourA, colourB, a, b);

    float ab[4], length2 = 0.0f;
    for (unsigned ch = 0; ch < 4; ++ch) {
        ab[ch] = b[ch] - a[ch];
        length2 += ab[ch] * ab[ch];
    }
    float t[16];
    for (int k = 0; k < 16; ++k) {
        float dot = 0.0f;
        for (unsigned ch = 0; ch < 4; ++ch) dot += ab[ch] * (p[k][ch] - a[ch]);
        t[k] = axisPosition(dot, length2);
    }
    principalAxisValues(pBlock, bPunchThrough, t, pValues);
}

namespace {

#if defined(__SSE2__)
/// @brief ((x0 + x1) + x2) + x3 of the four lanes, in lane 0.
inline __m128 sumLanesInOrderVector(__m128 x)
{
    const __m128 sum = _mm_add_ss(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_add_ss(_mm_add_ss(sum, _mm_movehl_ps(x, x)), _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3)));
}

/// @brief ((x0 + x1) + x2) + x3 of the four lanes.
inline float sumLanesInOrder(__m128 x) { return _mm_cvtss_f32(sumLanesInOrderVector(x)); }

/// The principal-axis encoder's work on one block between its stages, kept so that the power
/// iterations of several blocks can run side by side: each block's steps are the same operations
/// on the same values whether it runs alone or beside others.
struct AxisWork {
    __m128 p[16];    ///< the centred pixels, red in lane 0
    __m128 rows[4];  ///< the rows of M, equal to its columns
    __m128 mean;     ///< the channel means
    __m128 v;        ///< the axis so far
    float diagonal[4];
};

/// Most blocks whose power iterations run side by side.
constexpr uint32_t kAxisRun = 8;

/// @brief The centred pixels, the channel means and the matrix M of sums of products of the
/// centred channels of a block, and the start axis (1, 1, 1, 1).
void axisSetup(const Pixel<unsigned char>* pBlock, AxisWork& w)
{
    // Channels as 32-bit integers, one vector per pixel (red in lane 0). The channel sums are
    // integers below 2^24, so summing the integers and converting once gives the float sums exactly.
    const __m128i zero = _mm_setzero_si128();
    __m128i px[16];
    for (int k = 0; k < 16; k += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBlock + k));
        const __m128i lo = _mm_unpacklo_epi8(four, zero), hi = _mm_unpackhi_epi8(four, zero);
        px[k] = _mm_unpacklo_epi16(lo, zero);
        px[k + 1] = _mm_unpackhi_epi16(lo, zero);
        px[k + 2] = _mm_unpacklo_epi16(hi, zero);
        px[k + 3] = _mm_unpackhi_epi16(hi, zero);
    }
    __m128i sum = px[0];
    for (int k = 1; k < 16; ++k) sum = _mm_add_epi32(sum, px[k]);
    w.mean = _mm_mul_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(0.0625f));
    for (int k = 0; k < 16; ++k) w.p[k] = _mm_sub_ps(_mm_cvtepi32_ps(px[k]), w.mean);
    // M[i][j] sums p[k][i] x p[k][j] over the pixels from 0. Three products of each pixel with
    // itself, turned by 0, 1 and 2 lanes, give every entry (p[k][i] p[k][j] = p[k][j] p[k][i]
    // exactly, and each entry sums in pixel order), so M is symmetric bit for bit.
    // Lanes: squares 00 11 22 33, turn1 01 12 23 30, turn2 02 13 20 31.
    __m128 squares = _mm_setzero_ps(), turn1 = _mm_setzero_ps(), turn2 = _mm_setzero_ps();
    for (int k = 0; k < 16; ++k) {
        const __m128 by1 = _mm_shuffle_ps(w.p[k], w.p[k], _MM_SHUFFLE(0, 3, 2, 1));
        const __m128 by2 = _mm_shuffle_ps(w.p[k], w.p[k], _MM_SHUFFLE(1, 0, 3, 2));
        squares = _mm_add_ps(squares, _mm_mul_ps(w.p[k], w.p[k]));
        turn1 = _mm_add_ps(turn1, _mm_mul_ps(w.p[k], by1));
        turn2 = _mm_add_ps(turn2, _mm_mul_ps(w.p[k], by2));
    }
    alignas(16) float sq[4], t1[4], t2[4];
    _mm_store_ps(sq, squares);
    _mm_store_ps(t1, turn1);
    _mm_store_ps(t2, turn2);
    alignas(16) const float M[4][4] = {{sq[0], t1[0], t2[0], t1[3]},
                                       {t1[0], sq[1], t1[1], t2[1]},
                                       {t2[0], t1[1], sq[2], t1[2]},
                                       {t1[3], t2[1], t1[2], sq[3]}};
    for (int i = 0; i < 4; ++i) {
        w.rows[i] = _mm_load_ps(M[i]);
        w.diagonal[i] = M[i][i];
    }
    w.v = _mm_set1_ps(1.0f);
}

/// @brief Step n of principalAxis with the axis held in one vector; true when the iteration ends.
/// Every value is the one principalAxis computes: (M v)[i] sums M[i][j] v[j] in the order of j,
/// |M v| and the squared step sum their squares in channel order (the step's sum starts from 0,
/// which adding a square leaves exact), and the step is compared through its square
/// (QELTC_AXIS_STEP_LIMIT_SQUARED).
bool axisStep(AxisWork& w, int n)
{
    const __m128 v = w.v;
    __m128 mv = _mm_mul_ps(w.rows[0], _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)));
    mv = _mm_add_ps(mv, _mm_mul_ps(w.rows[1], _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))));
    mv = _mm_add_ps(mv, _mm_mul_ps(w.rows[2], _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))));
    mv = _mm_add_ps(mv, _mm_mul_ps(w.rows[3], _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))));
    // |M v| is positive and finite exactly when its square is (a square root of a positive float
    // is positive, and finite when the float is).
    const __m128 norm2 = sumLanesInOrderVector(_mm_mul_ps(mv, mv));
    const float n2 = _mm_cvtss_f32(norm2);
    if (!(n2 > 0.0f && n2 <= FLT_MAX)) {
        int widest = 0;
        for (int i = 1; i < 4; ++i)
            if (w.diagonal[i] > w.diagonal[widest]) widest = i;
        if (n != 0 || !(w.diagonal[widest] > 0.0f)) {
            w.v = _mm_setzero_ps();
            return true;
        }
        alignas(16) float axis[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        axis[widest] = 1.0f;
        w.v = _mm_load_ps(axis);
        return false;
    }
    const __m128 norm = _mm_sqrt_ss(norm2);
    const __m128 next = _mm_div_ps(mv, _mm_shuffle_ps(norm, norm, _MM_SHUFFLE(0, 0, 0, 0)));
    const __m128 step = _mm_sub_ps(next, v);
    w.v = next;
    return sumLanesInOrder(_mm_mul_ps(step, step)) < QELTC_AXIS_STEP_LIMIT_SQUARED;
}

/// @brief The power iterations of up to kAxisRun blocks, step by step side by side (up to 100
/// steps); a block leaves the round when its iteration ends.
void axisIterate(AxisWork* pWork, uint32_t uiCount)
{
    uint32_t active[kAxisRun];
    for (uint32_t i = 0; i < uiCount; ++i) active[i] = i;
    for (int n = 0; n < 100 && uiCount != 0; ++n) {
        uint32_t kept = 0;
        for (uint32_t a = 0; a < uiCount; ++a)
            if (!axisStep(pWork[active[a]], n)) active[kept++] = active[a];
        uiCount = kept;
    }
}

/// @brief The colours and values of a block from its finished axis: the projections, the end
/// points and each pixel's position between them, four lanes at a time in the plain order.
void axisFinish(const Pixel<unsigned char>* pBlock, bool bPunchThrough, const AxisWork& w,
                Pixel<unsigned char>& colourA, Pixel<unsigned char>& colourB, uint32_t* pValues)
{
    alignas(16) float v[4];
    _mm_store_ps(v, w.v);
    // The centred pixels channel by channel, four pixels a vector: q[g][ch] holds pixels 4g..4g+3.
    __m128 q[4][4];
    for (int g = 0; g < 4; ++g) {
        __m128 c0 = w.p[4 * g], c1 = w.p[4 * g + 1], c2 = w.p[4 * g + 2], c3 = w.p[4 * g + 3];
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        q[g][0] = c0;
        q[g][1] = c1;
        q[g][2] = c2;
        q[g][3] = c3;
    }
    // Projections v . p; the largest above 0 and the smallest below 0 (a maximum or minimum keeps
    // its second operand on equal values, so a projection of -0 never replaces the start 0).
    const __m128 v0 = _mm_set1_ps(v[0]), v1 = _mm_set1_ps(v[1]), v2 = _mm_set1_ps(v[2]), v3 = _mm_set1_ps(v[3]);
    __m128 maxV = _mm_setzero_ps(), minV = _mm_setzero_ps();
    for (int g = 0; g < 4; ++g) {
        __m128 m = _mm_mul_ps(v0, q[g][0]);
        m = _mm_add_ps(m, _mm_mul_ps(v1, q[g][1]));
        m = _mm_add_ps(m, _mm_mul_ps(v2, q[g][2]));
        m = _mm_add_ps(m, _mm_mul_ps(v3, q[g][3]));
        maxV = _mm_max_ps(m, maxV);
        minV = _mm_min_ps(m, minV);
    }
    alignas(16) float maxs[4], mins[4];
    _mm_store_ps(maxs, maxV);
    _mm_store_ps(mins, minV);
    float mMax = 0.0f, mMin = 0.0f;
    for (int i = 0; i < 4; ++i) {
        if (maxs[i] > mMax) mMax = maxs[i];
        if (mins[i] < mMin) mMin = mins[i];
    }
    // The end points, clamped (a maximum keeps 0 for -0, which truncates to 0 as well) and truncated.
    const __m128 endMaxV = _mm_mul_ps(w.v, _mm_set1_ps(mMax)), endMinV = _mm_mul_ps(w.v, _mm_set1_ps(mMin));
    const __m128 low = _mm_setzero_ps(), high = _mm_set1_ps(255.0f);
    const __m128i hiInt = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(w.mean, endMaxV), low), high));
    const __m128i loInt = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(w.mean, endMinV), low), high));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(loInt, hiInt), _mm_setzero_si128());
    Pixel<unsigned char> ends[2];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(static_cast<void*>(ends)), bytes);
    alignas(16) float endMax[4], endMin[4];
    _mm_store_ps(endMax, endMaxV);
    _mm_store_ps(endMin, endMinV);
    float a[4], b[4];
    orderAxisEnds(ends[0], ends[1], endMin, endMax, colourA, colourB, a, b);

    float ab[4], length2 = 0.0f;
    for (unsigned ch = 0; ch < 4; ++ch) {
        ab[ch] = b[ch] - a[ch];
        length2 += ab[ch] * ab[ch];
    }
    alignas(16) float t[16];
    if (length2 > 0.0f) {
        const __m128 length2V = _mm_set1_ps(length2), limit = _mm_set1_ps(FLT_MAX);
        const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        for (int g = 0; g < 4; ++g) {
            __m128 d = _mm_setzero_ps();
            for (int ch = 0; ch < 4; ++ch)
                d = _mm_add_ps(d, _mm_mul_ps(_mm_set1_ps(ab[ch]), _mm_sub_ps(q[g][ch], _mm_set1_ps(a[ch]))));
            // The quotient, or 0 where it is not finite (infinite or not a number: |x| <= FLT_MAX fails).
            const __m128 quotient = _mm_div_ps(d, length2V);
            _mm_store_ps(t + 4 * g, _mm_and_ps(quotient, _mm_cmple_ps(_mm_and_ps(quotient, abs), limit)));
        }
    } else {
        for (int k = 0; k < 16; ++k) t[k] = 0.0f;
    }
    principalAxisValues(pBlock, bPunchThrough, t, pValues);
}
#endif

} // namespace

void encodeBlockPrincipalAxis(const Pixel<unsigned char>* pBlock, bool bPunchThrough, Pixel<unsigned char>& colourA,
                              Pixel<unsigned char>& colourB, uint32_t* pValues)
{
#if defined(__SSE2__)
    AxisWork work;
    axisSetup(pBlock, work);
    axisIterate(&work, 1);
    axisFinish(pBlock, bPunchThrough, work, colourA, colourB, pValues);
#else
    encodeBlockPrincipalAxisPlain(pBlock, bPunchThrough, colourA, colourB, pValues);
#endif
}

namespace {

/// What the alphas of a block hold.
enum BlockAlphas : uint32_t {
    eAlphaZero = 1,       ///< some pixel has alpha 0
    eAlphaTranslucent = 2, ///< some pixel has an alpha strictly between 0 and 255
    eAlphaAllZero = 4,    ///< every pixel has alpha 0
};

/// @brief The BlockAlphas of block (bx, by) of a width-wide image, read in place.
uint32_t blockAlphas(const Pixel<unsigned char>* pImage, uint32_t uiWidth, uint32_t bx, uint32_t by)
{
    const Pixel<unsigned char>* pRow = pImage + uint64_t(by) * 4 * uiWidth + uint64_t(bx) * 4;
#if defined(__SSE2__)
    // Bytes 3, 7, 11 and 15 of a row of four pixels are their alphas.
    int zeros = 0x8888, anyZero = 0, edges = 0x8888;
    for (uint32_t j = 0; j < 4; ++j, pRow += uiWidth) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRow));
        const int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(row, _mm_setzero_si128())) & 0x8888;
        const int full = _mm_movemask_epi8(_mm_cmpeq_epi8(row, _mm_set1_epi8(-1))) & 0x8888;
        zeros &= zero;
        anyZero |= zero;
        edges &= zero | full;
    }
    return (anyZero ? eAlphaZero : 0u) | (edges != 0x8888 ? eAlphaTranslucent : 0u) |
           (zeros == 0x8888 ? eAlphaAllZero : 0u);
#else
    uint32_t kinds = eAlphaAllZero;
    for (uint32_t j = 0; j < 4; ++j, pRow += uiWidth)
        for (uint32_t i = 0; i < 4; ++i) {
            const unsigned char a = pRow[i].alpha;
            if (a == 0) kinds |= eAlphaZero;
            else kinds &= ~uint32_t(eAlphaAllZero);
            if (a != 0 && a != 255) kinds |= eAlphaTranslucent;
        }
    return kinds;
#endif
}

/// @brief Copies the 16 pixels of block (bx, by) of a width-wide image in row order.
void loadBlock(const Pixel<unsigned char>* pImage, uint32_t uiWidth, uint32_t bx, uint32_t by,
               Pixel<unsigned char>* pBlock)
{
    const Pixel<unsigned char>* pRow = pImage + uint64_t(by) * 4 * uiWidth + uint64_t(bx) * 4;
    for (uint32_t j = 0; j < 4; ++j, pRow += uiWidth)
        std::memcpy(static_cast<void*>(pBlock + 4 * j), pRow, 4 * sizeof(Pixel<unsigned char>));
}

} // namespace

int countColours(const Pixel<unsigned char>* pBlock, Pixel<unsigned char>* pList)
{
    int count = 1;
    pList[0] = pBlock[0];
    for (int k = 1; k < 16; ++k) {
        bool bListed = false;
        for (int i = 0; i < count; ++i)
            if (sameColour(pBlock[k], pList[i])) bListed = true;
        if (bListed) continue;
        if (count == 2) return 3;
        pList[count++] = pBlock[k];
    }
    return count;
}

bool hasBlockPThrough(const Pixel<unsigned char>* pBlock)
{
    for (int k = 0; k < 16; ++k)
        if (pBlock[k].alpha == 0) return true;
    return false;
}

uint32_t QELTC2SectionCompress(const void* pInput, void* pOutput, const uint32_t& uiWidth, const uint32_t& uiHeight)
{
    if (!pInput || !pOutput || uiWidth % 4 != 0 || uiHeight % 4 != 0) return 0;
    const Pixel<unsigned char>* pImage = static_cast<const Pixel<unsigned char>*>(pInput);
    unsigned char* pOut = static_cast<unsigned char*>(pOutput);
    const uint32_t blocksX = uiWidth / 4, blocksY = uiHeight / 4;
    if (blocksX == 0 || blocksY == 0) return 1; // no block to encode
    // The blocks of a row go in runs: first the colours and values of every block of the run (the
    // power iterations of its blocks of three or more colours side by side, which leaves each
    // block's arithmetic as it is alone), then their words.
    constexpr uint32_t kRun = 8;
    Pixel<unsigned char> blocks[kRun][16], coloursA[kRun], coloursB[kRun], list[2];
    uint32_t values[kRun][16];
    // The alphas of the run's blocks and of the blocks below them, each with the next block to the
    // right (wrapping), carried over from run to run.
    uint32_t alphas[kRun + 1], alphasBelow[kRun + 1];
#if defined(__SSE2__)
    static_assert(kRun <= kAxisRun, "a run's power iterations fit one side-by-side round");
    AxisWork work[kRun];
    uint32_t axisBlocks[kRun];
#endif
    for (uint32_t by = 0; by < blocksY; ++by) {
        const uint32_t yd = (by + 1) % blocksY;
        alphas[0] = blockAlphas(pImage, uiWidth, 0, by);
        alphasBelow[0] = blockAlphas(pImage, uiWidth, 0, yd);
        for (uint32_t x0 = 0; x0 < blocksX; x0 += kRun) {
            const uint32_t count = blocksX - x0 < kRun ? blocksX - x0 : kRun;
            for (uint32_t i = 1; i <= count; ++i) {
                const uint32_t x = (x0 + i) % blocksX;
                alphas[i] = blockAlphas(pImage, uiWidth, x, by);
                alphasBelow[i] = blockAlphas(pImage, uiWidth, x, yd);
            }
#if defined(__SSE2__)
            uint32_t axisCount = 0;
#endif
            for (uint32_t i = 0; i < count; ++i) {
                const Pixel<unsigned char>* block = blocks[i];
                loadBlock(pImage, uiWidth, x0 + i, by, blocks[i]);
                const bool bPunchThrough = (alphas[i] & eAlphaZero) != 0;
                // Colours of a punch-through block come from its visible pixels alone.
                const bool bFit = bPunchThrough && (alphas[i] & eAlphaAllZero) == 0;
                Pixel<unsigned char> fit[16];
                if (bFit) {
                    fitVisiblePixels(blocks[i], false, fit);
                    block = fit;
                }
                const int colours = countColours(block, list);
                if (colours == 1) {
                    coloursA[i] = coloursB[i] = list[0];
                    for (int k = 0; k < 16; ++k) values[i][k] = bPunchThrough ? 1 : 0;
                } else if (colours == 2) {
                    coloursA[i] = list[0];
                    coloursB[i] = list[1];
                    for (int k = 0; k < 16; ++k) values[i][k] = block[k] == coloursB[i] ? 3 : 0;
                } else {
                    if (bFit) fitVisiblePixels(blocks[i], true, fit);
#if defined(__SSE2__)
                    axisSetup(block, work[axisCount]);
                    axisBlocks[axisCount++] = i;
#else
                    encodeBlockPrincipalAxis(block, bPunchThrough, coloursA[i], coloursB[i], values[i]);
#endif
                }
            }
#if defined(__SSE2__)
            axisIterate(work, axisCount);
            for (uint32_t j = 0; j < axisCount; ++j) {
                const uint32_t i = axisBlocks[j];
                axisFinish(blocks[i], (alphas[i] & eAlphaZero) != 0, work[j], coloursA[i], coloursB[i], values[i]);
            }
#endif
            // Transparent pixels take the transparent punch-through value.
            for (uint32_t i = 0; i < count; ++i)
                if (alphas[i] & eAlphaZero)
                    for (int k = 0; k < 16; ++k)
                        if (blocks[i][k].alpha == 0) values[i][k] = 2;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t bx = x0 + i;
                const bool bPunchThrough = (alphas[i] & eAlphaZero) != 0;
                Pixel<unsigned char> colourA = coloursA[i], colourB = coloursB[i];
                if (alphas[i] & eAlphaAllZero) {
                    // Every pixel takes the transparent punch-through value, whatever the colours,
                    // and the colours only reach the neighbours through the interpolation: written
                    // translucent they would make opaque neighbours half transparent, so they are
                    // written opaque unless a translucent pixel lies in the surrounding blocks.
                    bool bTranslucentNear = false;
                    for (uint32_t dy = 0; dy < 3 && !bTranslucentNear; ++dy)
                        for (uint32_t dx = 0; dx < 3 && !bTranslucentNear; ++dx)
                            bTranslucentNear = (blockAlphas(pImage, uiWidth, (bx + blocksX - 1 + dx) % blocksX,
                                                            (by + blocksY - 1 + dy) % blocksY) &
                                                eAlphaTranslucent) != 0;
                    if (!bTranslucentNear) colourA.alpha = colourB.alpha = 255;
                }
                QELTCIIBlockData word;
                word.u32ModulationData = 0;
                for (int k = 0; k < 16; ++k) word.u32ModulationData |= (values[i][k] & 3u) << (2 * k);
                word.u32ColourData = bPunchThrough ? 1u : 0u;
                word.setColours(colourA, colourB);
                // The hard region of a block reaches into the blocks right, below and below-right;
                // punch-through pixels there would be read through the local palette and lose
                // their transparency, so such blocks stay soft.
                if (!bPunchThrough && ((alphas[i + 1] | alphasBelow[i] | alphasBelow[i + 1]) & eAlphaZero) == 0)
                    word.u32ColourData |= 0x8000u;
                QELTCStoreBlockData(pOut + (uint64_t(by) * blocksX + bx) * 8, word);
            }
            alphas[0] = alphas[count];
            alphasBelow[0] = alphasBelow[count];
        }
    }
    return 1;
}

} // namespace qeltexture
