// Block compressor base: colour selection, upscaling of the colour grids, error helpers and filters
// shared by the 2 and 4 bpp class compressors of both versions.
#include "Library/Source/Codecs/QELTC/QELTCCompressor.h"

#include "Library/Source/Codecs/QELTC/QELTCCompressorPairSearch.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace qeltexture {

namespace {

/// @brief Exact integer bilinear patch of bw x bh pixels with total weight 2^shift, truncated.
template <uint32_t bw, uint32_t bh, uint32_t shift>
void interpolatePatch(const Pixel<unsigned char>& tl, const Pixel<unsigned char>& tr, const Pixel<unsigned char>& bl,
                      const Pixel<unsigned char>& br, Pixel<unsigned char>* pOut)
{
    // The four corner weights of a pixel add up to bw x bh, which must equal 2^shift, so equal
    // corners come back unchanged. Pixel (0, 0) is exactly tl; the other corners are only
    // approached, as c and r stop one short of bw and bh. With tl = bl = 100 and tr = br = 200 in
    // a 4x4 patch, pixel (1, 0) has top = 3 x 100 + 200 = 500 and yields 4 x 500 >> 4 = 125.
    for (uint32_t r = 0; r < bh; ++r)
        for (uint32_t c = 0; c < bw; ++c) {
            Pixel<unsigned char>& out = pOut[r * bw + c];
            for (unsigned ch = 0; ch < 4; ++ch) {
                const uint32_t top = (bw - c) * tl[ch] + c * tr[ch];
                const uint32_t bottom = (bw - c) * bl[ch] + c * br[ch];
                out[ch] = static_cast<unsigned char>(((bh - r) * top + r * bottom) >> shift);
            }
        }
}

/// @brief Packs a pixel as R | G << 8 | B << 16 | A << 24.
uint32_t packPixel(const Pixel<unsigned char>& p)
{
    // Each channel is widened before its shift, so an alpha of 128 or more does not run into the
    // sign bit of an int. Alpha sits in the top byte and therefore decides first when two packed
    // values are compared.
    return uint32_t(p.red) | (uint32_t(p.green) << 8) | (uint32_t(p.blue) << 16) | (uint32_t(p.alpha) << 24);
}

} // namespace

void interpolateColours4x4_uint8(Pixel<unsigned char> tl, Pixel<unsigned char> tr, Pixel<unsigned char> bl,
                                 Pixel<unsigned char> br, Pixel<unsigned char>* pOut)
{
    interpolatePatch<4, 4, 4>(tl, tr, bl, br, pOut);
}

void interpolateColours8x4_uint8(Pixel<unsigned char> tl, Pixel<unsigned char> tr, Pixel<unsigned char> bl,
                                 Pixel<unsigned char> br, Pixel<unsigned char>* pOut)
{
    interpolatePatch<8, 4, 5>(tl, tr, bl, br, pOut);
}

// Fills the same 4x4 patch as interpolateColours4x4_uint8; upscale accepts either function for its
// fast path.
void interpolateColours24x4_uint8(Pixel<unsigned char> tl, Pixel<unsigned char> tr, Pixel<unsigned char> bl,
                                  Pixel<unsigned char> br, Pixel<unsigned char>* pOut)
{
    interpolatePatch<4, 4, 4>(tl, tr, bl, br, pOut);
}

// Fills the same 8x4 patch, 32 pixels with shift 5, as interpolateColours8x4_uint8.
void interpolateColours28x4_uint8(Pixel<unsigned char> tl, Pixel<unsigned char> tr, Pixel<unsigned char> bl,
                                  Pixel<unsigned char> br, Pixel<unsigned char>* pOut)
{
    interpolatePatch<8, 4, 5>(tl, tr, bl, br, pOut);
}

template <class Trait>
QELTCCompressorT<Trait>::QELTCCompressorT(const Pixel<unsigned char>* pSource, uint32_t uiWidth, uint32_t uiHeight,
                                          uint8_t u8BlockWidth, uint8_t u8BlockHeight)
    : m_uiWidth(uiWidth), m_uiHeight(uiHeight), m_uiBlocksAcross(uiWidth / u8BlockWidth),
      m_uiBlocksDown(uiHeight / u8BlockHeight), m_u8BlockWidth(u8BlockWidth), m_u8BlockHeight(u8BlockHeight),
      m_pSource(nullptr), m_pColoursA(nullptr), m_pColoursB(nullptr), m_pInterpolatedA(nullptr),
      m_pInterpolatedB(nullptr), m_pHardTransitionFlags(nullptr), m_uiIterations(0),
      m_uiModulationRecalculationInterval(1), m_bTransparency(false), m_pBlockAlphas(nullptr), m_bValid(false)
{
    const uint64_t pixels = uint64_t(uiWidth) * uiHeight;
    const uint64_t blocks = uint64_t(m_uiBlocksAcross) * m_uiBlocksDown;
    // Four buffers of pixels; refuse sizes whose byte counts do not fit the address space.
    if (pixels > (uint64_t(SIZE_MAX) / 4) / sizeof(Pixel<unsigned char>)) return;
    m_pSource = new (std::nothrow) Pixel<unsigned char>[size_t(pixels)];
    m_pColoursA = new (std::nothrow) Pixel<unsigned char>[size_t(blocks)];
    m_pColoursB = new (std::nothrow) Pixel<unsigned char>[size_t(blocks)];
    m_pInterpolatedA = new (std::nothrow) Pixel<unsigned char>[size_t(pixels)];
    m_pInterpolatedB = new (std::nothrow) Pixel<unsigned char>[size_t(pixels)];
    if (Trait::bVersion2) m_pHardTransitionFlags = new (std::nothrow) unsigned char[size_t(blocks)]();
    if (!m_pSource || !m_pColoursA || !m_pColoursB || !m_pInterpolatedA || !m_pInterpolatedB ||
        (Trait::bVersion2 && !m_pHardTransitionFlags))
        return;
    if (pSource && pixels) std::memcpy(m_pSource, pSource, size_t(pixels) * sizeof(Pixel<unsigned char>));
    if (Trait::bVersion2) {
        unsigned char alphas = 255; // the and of every alpha, a loop the compiler vectorises
        for (uint64_t k = 0; k < pixels; ++k) alphas &= m_pSource[k].alpha;
        m_bTransparency = alphas != 255;
        if (m_bTransparency) {
            m_pBlockAlphas = new (std::nothrow) unsigned char[size_t(blocks)]();
            if (!m_pBlockAlphas) return;
        }
    }
    m_bValid = true;
}

template <class Trait>
QELTCCompressorT<Trait>::~QELTCCompressorT()
{
    delete[] m_pSource;
    delete[] m_pColoursA;
    delete[] m_pColoursB;
    delete[] m_pInterpolatedA;
    delete[] m_pInterpolatedB;
    delete[] m_pHardTransitionFlags;
    delete[] m_pBlockAlphas;
}

template <class Trait>
void QELTCCompressorT<Trait>::calculateColoursAB(bool bWideWindow)
{
    if constexpr (Trait::bVersion2) {
        if (m_bTransparency) {
            calculateColoursAroundTransparency(bWideWindow);
            return;
        }
    }
    for (uint32_t y = 0; y < m_uiBlocksDown; ++y)
        for (uint32_t x = 0; x < m_uiBlocksAcross; ++x) {
            const uint32_t i = y * m_uiBlocksAcross + x;
            calculateColoursABForBlock(x, y, m_pColoursA[i], m_pColoursB[i], bWideWindow);
            Trait::orderColours(m_pColoursA[i], m_pColoursB[i]);
        }
    if (Trait::bVersion2) calculateHardTransitionFlags();
}

// Marks a block when the colour step to its right or lower neighbour is large compared with the
// distance between its own two colours. The grid wraps, so the last column is compared with column
// 0 and the last row with row 0.
template <class Trait>
void QELTCCompressorT<Trait>::calculateHardTransitionFlags()
{
    const uint32_t bx = m_uiBlocksAcross, by = m_uiBlocksDown;
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            const uint32_t i = y * bx + x;
            // Subtracting the count keeps the offset at or below zero: with bx = 4, x = 0 gives -3
            // and index 1, while x = 3 gives 0 and index 0.
            const uint32_t r = y * bx + wrapIndex(bx, int32_t(x) + 1 - int32_t(bx));
            const uint32_t d = wrapIndex(by, int32_t(y) + 1 - int32_t(by)) * bx + x;
            const uint32_t own = squareColourDistance(m_pColoursA[i], m_pColoursB[i]);
            // The smaller of the A to A and B to B distances counts, so both colours must change
            // before a neighbour is seen as different. In a grid one block wide the neighbour is
            // the block itself and the distance is 0.
            uint32_t right = squareColourDistance(m_pColoursA[i], m_pColoursA[r]);
            const uint32_t rightB = squareColourDistance(m_pColoursB[i], m_pColoursB[r]);
            if (rightB < right) right = rightB;
            uint32_t down = squareColourDistance(m_pColoursA[i], m_pColoursA[d]);
            const uint32_t downB = squareColourDistance(m_pColoursB[i], m_pColoursB[d]);
            if (downB < down) down = downB;
            // The two cases meet without a jump: just below 0x4000 the threshold is 4095, at
            // 0x4000 it is 4096. A block with own = 40000 has the threshold 10000, so a neighbour
            // distance of 12000 sets its flag and one of exactly 10000 does not.
            const uint32_t threshold = own < 0x4000u ? 4095u : own >> 2;
            m_pHardTransitionFlags[i] = threshold < (right > down ? right : down) ? 1 : 0;
        }
}

template <class Trait>
uint32_t QELTCCompressorT<Trait>::gatherWindow(uint32_t x, uint32_t y, bool bWideWindow,
                                               Pixel<unsigned char>* pWindow) const
{
    const uint32_t bw = m_u8BlockWidth, bh = m_u8BlockHeight;
    uint32_t n = 0;
    if (bWideWindow) {
        // The window's wrapped columns are the same in every row.
        uint32_t cols[16];
        for (uint32_t j = 0; j < 2 * bw && j < 16; ++j)
            cols[j] = uint32_t((uint64_t(x) * bw + j + m_uiWidth - bw / 2) % m_uiWidth);
        for (uint32_t i = 0; i < 2 * bh; ++i) {
            const uint32_t row = uint32_t((uint64_t(y) * bh + i + m_uiHeight - bh / 2) % m_uiHeight);
            const Pixel<unsigned char>* pRow = m_pSource + uint64_t(row) * m_uiWidth;
            for (uint32_t j = 0; j < 2 * bw && j < 16; ++j) pWindow[n++] = pRow[cols[j]];
        }
    } else {
        for (uint32_t i = 0; i < bh; ++i)
            for (uint32_t j = 0; j < bw; ++j)
                pWindow[n++] = m_pSource[(uint64_t(y) * bh + i) * m_uiWidth + uint64_t(x) * bw + j];
    }
    return n;
}

template <class Trait>
void QELTCCompressorT<Trait>::calculateColoursABForBlock(uint32_t x, uint32_t y, Pixel<unsigned char>& a,
                                                         Pixel<unsigned char>& b, bool bWideWindow) const
{
    Pixel<unsigned char> window[128];
    selectColoursAB_MaxDistance(window, gatherWindow(x, y, bWideWindow, window), a, b);
}

// Relies on unsigned wrap-around: for a count of 5 and an offset of -1 the sum is 4. The count
// must not be zero and the offset must not be below -uiCount, or the sum wraps to a large number
// whose remainder is in general not the wanted index.
template <class Trait>
uint32_t QELTCCompressorT<Trait>::wrapIndex(uint32_t uiCount, int32_t iOffset)
{
    return (uiCount + static_cast<uint32_t>(iOffset)) % uiCount;
}

// Both results are actual pixels of the window, not averages, and a is the darker one. An empty
// window gives two default pixels, because index 0 may not be read then.
template <class Trait>
void QELTCCompressorT<Trait>::selectColoursAB_MaxDistance(const Pixel<unsigned char>* pPixels, uint32_t uiCount,
                                                          Pixel<unsigned char>& a, Pixel<unsigned char>& b)
{
    uint32_t bi = 0, bj = 0;
    findFurthestPair(pPixels, uiCount, bi, bj);
    const Pixel<unsigned char> p = uiCount ? pPixels[bi] : Pixel<unsigned char>();
    const Pixel<unsigned char> q = uiCount ? pPixels[bj] : Pixel<unsigned char>();
    // Luminance leaves out alpha, so two pixels that differ in alpha alone tie here and are
    // separated by their packed values. This makes the order independent of which of the two
    // findFurthestPair reports first.
    const uint32_t lp = colourLuminance(p), lq = colourLuminance(q);
    // Darker first; on equal luminance the smaller packed value, and the second pixel on a full tie.
    const bool bFirstIsA = lp != lq ? lp < lq : packPixel(p) < packPixel(q);
    a = bFirstIsA ? p : q;
    b = bFirstIsA ? q : p;
}

// Sets a and b to the mean minus and plus one standard deviation, channel by channel, so the
// results need not occur among the pixels and a is at or below b in every channel. The values 10
// and 20 have the mean 15 and the deviation 5, which gives a = 10 and b = 20.
template <class Trait>
void QELTCCompressorT<Trait>::selectColoursAB_Statistical(const Pixel<unsigned char>* pPixels, uint32_t uiCount,
                                                          Pixel<unsigned char>& a, Pixel<unsigned char>& b)
{
    if (uiCount == 0) {
        a = b = Pixel<unsigned char>();
        return;
    }
    for (unsigned ch = 0; ch < 4; ++ch) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < uiCount; ++i) sum += pPixels[i][ch];
        // The integer division drops the fraction, and the deviation below is taken around this
        // truncated mean: 10 and 21 give 15, not 15.5.
        const uint32_t mean = sum / uiCount;
        float squares = 0.0f;
        for (uint32_t i = 0; i < uiCount; ++i) {
            const float d = float(mean) - float(pPixels[i][ch]);
            squares += d * d;
        }
        const float deviation = std::sqrt(squares / float(uiCount));
        // The clamp has to come before the cast, since converting a float outside the range of the
        // target type is undefined.
        a[ch] = static_cast<unsigned char>(clamp(float(mean) - deviation, 0.0f, 255.0f));
        b[ch] = static_cast<unsigned char>(clamp(float(mean) + deviation, 0.0f, 255.0f));
    }
}

// The weights add up to 100, so the result stays within 0 to 255. Pure green of 255 gives 15045 /
// 100 = 150.
template <class Trait>
uint32_t QELTCCompressorT<Trait>::colourLuminance(const Pixel<unsigned char>& colour)
{
    return (30u * colour.red + 59u * colour.green + 11u * colour.blue) / 100u;
}

template <class Trait>
float QELTCCompressorT<Trait>::clamp(float fValue, float fLow, float fHigh)
{
    // The lower bound is tested first and wins if the bounds should ever cross.
    return fLow > fValue ? fLow : (fValue > fHigh ? fHigh : fValue);
}

template <class Trait>
Pixel<float> QELTCCompressorT<Trait>::clamp(const Pixel<float>& value, const Pixel<float>& low,
                                            const Pixel<float>& high)
{
    Pixel<float> out;
    for (unsigned ch = 0; ch < 4; ++ch) out[ch] = clamp(value[ch], low[ch], high[ch]);
    return out;
}

// Alpha counts as much as the colour channels. The largest result is 4 x 255^2 = 260100, so sums
// over a block fit easily in 32 bits.
template <class Trait>
uint32_t QELTCCompressorT<Trait>::squareColourDistance(const Pixel<unsigned char>& p, const Pixel<unsigned char>& q)
{
    uint32_t sum = 0;
    for (unsigned ch = 0; ch < 4; ++ch) {
        const int32_t d = int32_t(p[ch]) - int32_t(q[ch]);
        sum += uint32_t(d * d);
    }
    return sum;
}

// The weights add up to 12, which bounds the result at 780300. A difference of 10 costs 400 in the
// second channel but only 200 in the third.
template <class Trait>
uint32_t QELTCCompressorT<Trait>::weightedColourDistance(const Pixel<unsigned char>& p, const Pixel<unsigned char>& q)
{
    static const uint32_t weights[4] = {3, 4, 2, 3};
    uint32_t sum = 0;
    for (unsigned ch = 0; ch < 4; ++ch) {
        const int32_t d = int32_t(p[ch]) - int32_t(q[ch]);
        sum += weights[ch] * uint32_t(d * d);
    }
    return sum;
}

// Despite its name this returns the plain sum of squared differences, without dividing by the
// pixel count. pImage points at the block's first pixel inside an image with rows of m_uiWidth,
// while pBlock is a packed block, hence the two different strides.
template <class Trait>
void QELTCCompressorT<Trait>::calculateImageBlockErrorMeanSquared(const Pixel<unsigned char>* pImage,
                                                                  const Pixel<unsigned char>* pBlock,
                                                                  uint32_t& uiError) const
{
    uint32_t sum = 0;
    for (uint32_t r = 0; r < m_u8BlockHeight; ++r)
        for (uint32_t c = 0; c < m_u8BlockWidth; ++c)
            sum += squareColourDistance(pImage[uint64_t(r) * m_uiWidth + c], pBlock[r * m_u8BlockWidth + c]);
    uiError = sum;
}

template <class Trait>
uint64_t QELTCCompressorT<Trait>::blockModelError(const Pixel<unsigned char>* pImage,
                                                  const Pixel<unsigned char>* pBlock) const
{
    uint64_t sum = 0;
    for (uint32_t r = 0; r < m_u8BlockHeight; ++r)
        for (uint32_t c = 0; c < m_u8BlockWidth; ++c)
            sum += texelError(pImage[uint64_t(r) * m_uiWidth + c], pBlock[r * m_u8BlockWidth + c]);
    return sum;
}

// Upscales any grid of one colour per block through the general path, without the block size
// checks of upscale.
template <class Trait>
void QELTCCompressorT<Trait>::interpolateColoursAB(QELTCPatchFunction patch, const Pixel<unsigned char>* pColours,
                                                   Pixel<unsigned char>* pOut) const
{
    interpolateGrid(patch, [pColours](uint32_t i) { return pColours[i]; }, pOut);
}

// A block's colour applies at the block's centre, so each patch spans the area between four
// neighbouring centres. Starting at -1 adds the half patches along the top and left edges, which
// blend with the opposite edge. The fetch callback maps a block index to its colour.
template <class Trait>
template <class Fetch>
void QELTCCompressorT<Trait>::interpolateGrid(QELTCPatchFunction patch, Fetch fetch, Pixel<unsigned char>* pOut) const
{
    const uint32_t bx = m_uiBlocksAcross, by = m_uiBlocksDown;
    const int32_t bw = m_u8BlockWidth, bh = m_u8BlockHeight;
    if (bx == 0 || by == 0) return;
    const int64_t areaW = int64_t(bx) * bw, areaH = int64_t(by) * bh;
    // Holds the largest patch of this codec, 8 x 4 pixels; a patch function must not write more
    // than that.
    Pixel<unsigned char> buffer[32];
    for (int64_t gy = -1; gy < int64_t(by); ++gy) {
        // With by = 4, gy = -1 gives the rows 3 and 0, and gy = 3 again gives 3 and 0, so the
        // first and last passes use the same pair of rows.
        const uint32_t y0 = wrapIndex(by, int32_t(gy)), y1 = wrapIndex(by, int32_t(gy + 1) - int32_t(by));
        for (int64_t gx = -1; gx < int64_t(bx); ++gx) {
            const uint32_t x0 = wrapIndex(bx, int32_t(gx)), x1 = wrapIndex(bx, int32_t(gx + 1) - int32_t(bx));
            patch(fetch(y0 * bx + x0), fetch(y0 * bx + x1), fetch(y1 * bx + x0), fetch(y1 * bx + x1), buffer);
            // Only the part of the patch inside the block area: every pixel is written once.
            for (int32_t r = 0; r < bh; ++r) {
                // For bh = 4 and gy = -1 this is r - 2, so only r = 2 and 3 land in the image, as
                // rows 0 and 1. The arithmetic must be signed for the test below to work.
                const int64_t iy = gy * bh + bh / 2 + r;
                if (iy < 0 || iy >= areaH) continue;
                for (int32_t c = 0; c < bw; ++c) {
                    const int64_t ix = gx * bw + bw / 2 + c;
                    if (ix < 0 || ix >= areaW) continue;
                    // The row stride is the image width, not the width of the block area; pixels
                    // outside that area keep their old content.
                    pOut[iy * m_uiWidth + ix] = buffer[r * bw + c];
                }
            }
        }
    }
}

namespace {

/// @brief The four channels of a pixel in the low bytes of the four 16-bit lanes of a word (red in
/// the lowest lane).
inline uint64_t spreadLanes(const Pixel<unsigned char>& p)
{
    // With the channels spread out like this, one 64-bit multiplication or addition acts on all
    // four at once.
    return uint64_t(p.red) | (uint64_t(p.green) << 16) | (uint64_t(p.blue) << 32) | (uint64_t(p.alpha) << 48);
}

/// @brief Stores the pixel whose channels are the four 16-bit lanes of a word (each below 256).
inline void storeLanes(Pixel<unsigned char>* pDestination, uint64_t v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Bytes 0, 2, 4, 6 of the word become bytes 0, 1, 2, 3 of the pixel.
    const uint64_t t = v | (v >> 8);
    // In t, red and green fill bits 0 to 15, and blue and alpha fill bits 32 to 47. Shifting by 16
    // moves the second pair into the upper half, and the mask removes the leftovers beneath it.
    // The pixel must consist of four bytes in the order red, green, blue, alpha.
    const uint32_t bytes = uint32_t(t & 0xFFFFu) | (uint32_t(t >> 16) & 0xFFFF0000u);
    std::memcpy(static_cast<void*>(pDestination), &bytes, sizeof bytes);
#else
    *pDestination = Pixel<unsigned char>(static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 16),
                                         static_cast<unsigned char>(v >> 32), static_cast<unsigned char>(v >> 48));
#endif
}

} // namespace

// Fast form of interpolateGrid for block sizes known at compile time. It returns false only when
// its row buffer cannot be allocated, and then nothing has been written, so the caller can still
// take the general path. An empty grid counts as done.
template <class Trait>
template <uint32_t bw, uint32_t bh, uint32_t shift, class Fetch>
bool QELTCCompressorT<Trait>::upscaleGrid(Fetch fetch, Pixel<unsigned char>* pOut) const
{
    // Pixel (c, r) of the patch between block columns x0, x1 and block rows y0, y1 is
    // ((bh - r) T + r U) >> shift with T = (bw - c) TL + c TR and U = (bw - c) BL + c BR, which
    // equals ((bw - c) V(x0) + c V(x1)) >> shift with the column blends V(x) = (bh - r) G(y0, x) +
    // r G(y1, x): the same integers in another order. V reaches at most bh x 255 and the sum
    // bw x bh x 255 < 2^16, so the lanes never carry into each other; after the shift each lane is
    // below 256 and the bits shifted in from the lane above lie above bit 7, where the mask drops them.
    static_assert(bw * bh * 255 < 65536 && (1u << shift) == bw * bh, "lanes hold the exact sums");
    const uint32_t bx = m_uiBlocksAcross, by = m_uiBlocksDown;
    if (bx == 0 || by == 0) return true;
    // One allocation serves three rows of bx words: the colours above, the colours below and their
    // vertical blend.
    std::unique_ptr<uint64_t[]> buffer(new (std::nothrow) uint64_t[size_t(bx) * 3]);
    if (!buffer) return false;
    uint64_t* top = buffer.get();
    uint64_t* bottom = top + bx;
    uint64_t* column = bottom + bx;
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    for (int64_t gy = -1; gy < int64_t(by); ++gy) {
        const uint32_t y0 = gy < 0 ? by - 1 : uint32_t(gy), y1 = gy + 1 >= int64_t(by) ? 0 : uint32_t(gy + 1);
        for (uint32_t x = 0; x < bx; ++x) {
            top[x] = spreadLanes(fetch(y0 * bx + x));
            bottom[x] = spreadLanes(fetch(y1 * bx + x));
        }
        // Only the part of the patches inside the block area: every pixel is written once.
        const uint32_t r0 = gy < 0 ? bh / 2 : 0, r1 = gy == int64_t(by) - 1 ? bh / 2 : bh;
        // The first pass writes only the lower half of its patches and the last pass only the
        // upper half; for bh = 4 that is r = 2, 3 and r = 0, 1.
        for (uint32_t r = r0; r < r1; ++r) {
            // Blending vertically once per pixel row lets the two patches on either side of a
            // block centre share the result.
            for (uint32_t x = 0; x < bx; ++x) column[x] = (bh - r) * top[x] + r * bottom[x];
            Pixel<unsigned char>* pRow = pOut + uint64_t(int64_t(gy) * bh + bh / 2 + r) * m_uiWidth;
            // The left half patch wraps to the last block column, the whole patches lie between
            // block columns x and x + 1, the right half patch wraps to column 0.
            for (uint32_t c = bw / 2; c < bw; ++c)
                storeLanes(pRow + c - bw / 2, (((bw - c) * column[bx - 1] + c * column[0]) >> shift) & kLowBytes);
            // A grid one block wide skips this loop, and the two half patches then blend column 0
            // with itself.
            for (uint32_t x = 0; x + 1 < bx; ++x) {
                const uint64_t left = column[x], right = column[x + 1];
                Pixel<unsigned char>* pPatch = pRow + uint64_t(x) * bw + bw / 2;
                for (uint32_t c = 0; c < bw; ++c)
                    storeLanes(pPatch + c, (((bw - c) * left + c * right) >> shift) & kLowBytes);
            }
            Pixel<unsigned char>* pLast = pRow + uint64_t(bx - 1) * bw + bw / 2;
            for (uint32_t c = 0; c < bw / 2; ++c)
                storeLanes(pLast + c, (((bw - c) * column[bx - 1] + c * column[0]) >> shift) & kLowBytes);
        }
    }
    return true;
}

// Chooses the fast path when both the patch function and the block size match one of the two known
// shapes, and falls back to interpolateGrid otherwise or when memory is short. Both paths give the
// same bytes for these patch functions, so the choice affects speed alone.
template <class Trait>
template <class Fetch>
void QELTCCompressorT<Trait>::upscale(QELTCPatchFunction patch, Fetch fetch, Pixel<unsigned char>* pOut) const
{
    const bool b4x4 = patch == interpolateColours4x4_uint8 || patch == interpolateColours24x4_uint8;
    const bool b8x4 = patch == interpolateColours8x4_uint8 || patch == interpolateColours28x4_uint8;
    if (b4x4 && m_u8BlockWidth == 4 && m_u8BlockHeight == 4 && upscaleGrid<4, 4, 4>(fetch, pOut)) return;
    if (b8x4 && m_u8BlockWidth == 8 && m_u8BlockHeight == 4 && upscaleGrid<8, 4, 5>(fetch, pOut)) return;
    interpolateGrid(patch, fetch, pOut);
}

// Each round changes the block colours first, then refreshes the interpolated images, and
// recalculates the modulations last. Zero iterations leave everything as it was, and the result is
// true in every case.
template <class Trait>
bool QELTCCompressorT<Trait>::compress()
{
    const uint32_t interval = m_uiModulationRecalculationInterval;
    for (uint32_t i = 0; i < m_uiIterations; ++i) {
        optimizeColoursAB(0, m_uiBlocksAcross, 0, m_uiBlocksDown);
        interpolateColoursAB();
        // With an interval of 2 and five iterations the modulations are recalculated in rounds 0,
        // 2 and 4; an interval of 0 turns this off and also avoids a division by zero.
        if (interval != 0 && i % interval == 0) calculateModulations(0, m_uiBlocksAcross, 0, m_uiBlocksDown);
    }
    return true;
}

// Fills m_pInterpolatedA and m_pInterpolatedB from the block colours and must run again after
// these change. Version 1 interpolates the colours as stored; version 2 first replaces their alpha
// values by the decoded ones.
template <class Trait>
void QELTCCompressorT<Trait>::interpolateBothColourGrids(QELTCPatchFunction patch)
{
    if (!Trait::bVersion2) {
        upscale(patch, [this](uint32_t i) { return m_pColoursA[i]; }, m_pInterpolatedA);
        upscale(patch, [this](uint32_t i) { return m_pColoursB[i]; }, m_pInterpolatedB);
        return;
    }
    // decodedAlphas takes the colours as a pair and yields both alphas, so the pair is worked out
    // even though one colour is returned. It acts on copies, and the stored colours keep their own
    // alpha.
    const auto decoded = [this](uint32_t i, bool bColourB) {
        Pixel<unsigned char> a = m_pColoursA[i], b = m_pColoursB[i];
        unsigned char alphaA, alphaB;
        QELTCIIBlockData::decodedAlphas(a, b, alphaA, alphaB);
        a.alpha = alphaA;
        b.alpha = alphaB;
        return bColourB ? b : a;
    };
    upscale(patch, [&decoded](uint32_t i) { return decoded(i, false); }, m_pInterpolatedA);
    upscale(patch, [&decoded](uint32_t i) { return decoded(i, true); }, m_pInterpolatedB);
}

// Computes one pixel of a patch, with x and y counted from the patch's corner; they must not
// exceed the block sides, or the unsigned weights wrap. In an 8x4 block with 0 on the left and 80
// on the right, x = 2 and y = 1 give (3 x 160 + 160) / 32 = 20.
template <class Trait>
void QELTCCompressorT<Trait>::interpolateColours(Pixel<unsigned char> tl, Pixel<unsigned char> tr,
                                                 Pixel<unsigned char> bl, Pixel<unsigned char> br, uint32_t x,
                                                 uint32_t y, Pixel<unsigned char>& out) const
{
    const uint32_t bw = m_u8BlockWidth, bh = m_u8BlockHeight;
    for (unsigned ch = 0; ch < 4; ++ch) {
        const uint32_t top = (bw - x) * tl[ch] + x * tr[ch];
        const uint32_t bottom = (bw - x) * bl[ch] + x * br[ch];
        out[ch] = static_cast<unsigned char>(((bh - y) * top + y * bottom) / (bw * bh));
    }
}

// The source and destination must not overlap, because later pixels still read source neighbours
// that would already be overwritten. The outermost pixels have no full neighbourhood: they are
// copied if bCopyBorder is set and otherwise left untouched in the destination.
template <class Trait>
void QELTCCompressorT<Trait>::gaussianFilterImage3x3(const Pixel<unsigned char>* pSource,
                                                     Pixel<unsigned char>* pDestination, uint32_t uiWidth,
                                                     uint32_t uiHeight, bool bCopyBorder)
{
    static const uint32_t k[3] = {1, 2, 1};
    const uint64_t w = uiWidth;
    // Writing the limit as y + 1 < uiHeight keeps a height of 0 from wrapping, as uiHeight - 1
    // would.
    for (uint32_t y = 1; y + 1 < uiHeight; ++y)
        for (uint32_t x = 1; x + 1 < uiWidth; ++x)
            for (unsigned ch = 0; ch < 4; ++ch) {
                uint32_t sum = 0;
                for (uint32_t j = 0; j < 3; ++j)
                    for (uint32_t i = 0; i < 3; ++i) sum += k[j] * k[i] * pSource[(y + j - 1) * w + x + i - 1][ch];
                // The nine weights add up to 16. A lone pixel of 160 on black becomes 40, with 20
                // beside it and 10 at its corners.
                pDestination[y * w + x][ch] = static_cast<unsigned char>(sum >> 4);
            }
    if (!bCopyBorder || uiWidth == 0 || uiHeight == 0) return;
    for (uint32_t x = 0; x < uiWidth; ++x) {
        pDestination[x] = pSource[x];
        pDestination[(uiHeight - 1) * w + x] = pSource[(uiHeight - 1) * w + x];
    }
    for (uint32_t y = 0; y < uiHeight; ++y) {
        pDestination[y * w] = pSource[y * w];
        pDestination[y * w + uiWidth - 1] = pSource[y * w + uiWidth - 1];
    }
}

// Works like the 3x3 filter, but with a border two pixels wide and the same need for separate
// buffers.
template <class Trait>
void QELTCCompressorT<Trait>::gaussianFilterImage5x5(const Pixel<unsigned char>* pSource,
                                                     Pixel<unsigned char>* pDestination, uint32_t uiWidth,
                                                     uint32_t uiHeight, bool bCopyBorder)
{
    static const uint32_t k[5][5] = {
        {2, 4, 5, 4, 2}, {4, 9, 12, 9, 4}, {5, 12, 15, 12, 5}, {4, 9, 12, 9, 4}, {2, 4, 5, 4, 2}};
    const uint64_t w = uiWidth;
    for (uint32_t y = 2; y + 2 < uiHeight; ++y)
        for (uint32_t x = 2; x + 2 < uiWidth; ++x)
            for (unsigned ch = 0; ch < 4; ++ch) {
                uint32_t sum = 0;
                for (uint32_t j = 0; j < 5; ++j)
                    for (uint32_t i = 0; i < 5; ++i) sum += k[j][i] * pSource[(y + j - 2) * w + x + i - 2][ch];
                // 159 is the sum of the 25 weights, so a flat area keeps its value.
                pDestination[y * w + x][ch] = static_cast<unsigned char>(sum / 159);
            }
    if (!bCopyBorder || uiWidth == 0 || uiHeight == 0) return;
    for (uint32_t ring = 0; ring < 2; ++ring) {
        // An image one pixel high or wide has no second ring, and uiHeight - 1 - ring would wrap
        // below zero there.
        if (ring >= uiHeight || ring >= uiWidth) break;
        for (uint32_t x = 0; x < uiWidth; ++x) {
            pDestination[ring * w + x] = pSource[ring * w + x];
            pDestination[(uiHeight - 1 - ring) * w + x] = pSource[(uiHeight - 1 - ring) * w + x];
        }
        for (uint32_t y = 0; y < uiHeight; ++y) {
            pDestination[y * w + ring] = pSource[y * w + ring];
            pDestination[y * w + uiWidth - 1 - ring] = pSource[y * w + uiWidth - 1 - ring];
        }
    }
}

// Interleaves the bits of the block coordinates, y in the even and x in the odd positions: x = 3
// and y = 1 give 1 + 2 + 8 = 11. A grid that is not square is treated as a row of squares with the
// shorter side, each twiddled inside and numbered along the longer side. The counts are expected
// to be powers of two.
template <class Trait>
uint32_t QELTCCompressorT<Trait>::getTwiddleOffset(uint32_t uiBlocksAcross, uint32_t uiBlocksDown, uint32_t x,
                                                   uint32_t y)
{
    uint32_t k = 16;
    // Inside the first square no bits of the longer coordinate are left over, so the plain
    // interleaving with k = 16 suffices.
    if (!(uiBlocksAcross == uiBlocksDown || (y < uiBlocksAcross && x < uiBlocksDown))) {
        const uint32_t m = uiBlocksAcross < uiBlocksDown ? uiBlocksAcross : uiBlocksDown;
        k = 0;
        while (k < 32 && (uint64_t(1) << k) < m) ++k;
    }
    uint64_t index = 0;
    for (uint32_t i = 0; i < k && i < 16; ++i) {
        index |= uint64_t((y >> i) & 1u) << (2 * i);
        index |= uint64_t((x >> i) & 1u) << (2 * i + 1);
    }
    if (k < 16) {
        const uint32_t longer = uiBlocksDown < uiBlocksAcross ? x : y;
        // The bits above k number the square. For 8 x 2 blocks, x = 5 and y = 1 give k = 1, an
        // inner index of 3 and square 2, so the result is 3 + (2 << 2) = 11.
        index |= uint64_t(longer >> k) << (2 * k);
    }
    return static_cast<uint32_t>(index);
}

template <class Trait>
QELTCCompressorT<Trait>::RefinementSums::RefinementSums() : fSumA(0.0f), fSumA2(0.0f)
{
#if defined(__SSE2__)
    // The vector type has no constructor that would clear it, so the sums must be zeroed here.
    m_r = m_ar = _mm_setzero_ps();
#endif
}

// Adds one pixel to the sums that refineBlockColours later solves. The weight w is the share of
// colour B, and the residual is the source minus the blend (1 - w) a + w b. With source 100, a =
// 80, b = 120 and w = 0.25 the blend is 90, so 10 goes into the residual sum and 2.5 into the
// weighted one.
template <class Trait>
void QELTCCompressorT<Trait>::RefinementSums::add(const Pixel<unsigned char>& source, const Pixel<unsigned char>& a,
                                                  const Pixel<unsigned char>& b, float w)
{
    fSumA += w;
    fSumA2 += w * w;
#if defined(__SSE2__)
    // Widens the four bytes of a pixel to four floats. Unpacking against zero keeps values above
    // 127 positive, and memcpy reads the pixel without alignment or aliasing trouble.
    const auto floats = [](const Pixel<unsigned char>& p) {
        int32_t bytes;
        std::memcpy(&bytes, &p, sizeof bytes);
        const __m128i zero = _mm_setzero_si128();
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero));
    };
    const __m128 weight = _mm_set1_ps(w);
    const __m128 r = _mm_sub_ps(_mm_sub_ps(floats(source), _mm_mul_ps(_mm_set1_ps(1.0f - w), floats(a))),
                                _mm_mul_ps(weight, floats(b)));
    m_r = _mm_add_ps(m_r, r);
    m_ar = _mm_add_ps(m_ar, _mm_mul_ps(weight, r));
#else
    for (unsigned ch = 0; ch < 4; ++ch) {
        const float r = float(source[ch]) - (1.0f - w) * float(a[ch]) - w * float(b[ch]);
        m_r[ch] += r;
        m_ar[ch] += w * r;
    }
#endif
}

template <class Trait>
void QELTCCompressorT<Trait>::RefinementSums::channelSums(Pixel<float>& sumR, Pixel<float>& sumAR) const
{
#if defined(__SSE2__)
    // The aligned store instruction requires 16-byte addresses, hence alignas.
    alignas(16) float r[4], ar[4];
    _mm_store_ps(r, m_r);
    _mm_store_ps(ar, m_ar);
    sumR = Pixel<float>(r[0], r[1], r[2], r[3]);
    sumAR = Pixel<float>(ar[0], ar[1], ar[2], ar[3]);
#else
    sumR = m_r;
    sumAR = m_ar;
#endif
}

// Fits a straight line through the residuals as a function of the weight and moves the two colours
// of one block accordingly. fCount is the number of pixels added to the sums and must not be zero.
// Only the block colours change; the interpolated images are stale until they are rebuilt.
template <class Trait>
void QELTCCompressorT<Trait>::refineBlockColours(uint64_t uiBlock, float fCount, float fThreshold,
                                                 const RefinementSums& sums)
{
    const float fSumA = sums.fSumA, fSumA2 = sums.fSumA2;
    Pixel<float> sumR, sumAR;
    sums.channelSums(sumR, sumAR);
    const Pixel<float> zero(0.0f, 0.0f, 0.0f, 0.0f), full(255.0f, 255.0f, 255.0f, 255.0f);
    const Pixel<float> lowCap(-100.0f, -100.0f, -100.0f, -100.0f), highCap(100.0f, 100.0f, 100.0f, 100.0f);
    const float N = fCount;
    Pixel<float> m;
    for (unsigned ch = 0; ch < 4; ++ch) m[ch] = sumR[ch] / N;
    // The test looks at the squared length of the mean residual alone, so residuals of opposite
    // sign that cancel out leave the block unchanged.
    if (m.red * m.red + m.green * m.green + m.blue * m.blue + m.alpha * m.alpha < fThreshold) return;
    const float meanA = fSumA / N;
    const float variance = fSumA2 / N - meanA * meanA;
    Pixel<float> colourA, colourB, a2, b2;
    for (unsigned ch = 0; ch < 4; ++ch) {
        colourA[ch] = float(m_pColoursA[uiBlock][ch]);
        colourB[ch] = float(m_pColoursB[uiBlock][ch]);
    }
    // The other branch divides by the variance, which is useless when the weights hardly differ.
    if (double(variance) < 1e-10) {
        // All pixels share one weight: A takes its share of the mean residual, B the rest, and the
        // two then move halfway towards each other.
        Pixel<float> a1, b1;
        for (unsigned ch = 0; ch < 4; ++ch) {
            a1[ch] = colourA[ch] + (1.0f - meanA) * m[ch];
            b1[ch] = colourB[ch] + meanA * m[ch];
        }
        a1 = clamp(a1, zero, full);
        b1 = clamp(b1, zero, full);
        for (unsigned ch = 0; ch < 4; ++ch) {
            float d = b1[ch] - a1[ch];
            if (d > -1.0f && d < 1.0f) d = 0.0f;
            // Together the two steps halve the gap but keep the blend at the shared weight. With
            // meanA = 0.25, a1 = 100 and b1 = 180 the results are 110 and 150, and the blend is
            // 120 before and after.
            a2[ch] = a1[ch] + 0.5f * meanA * d;
            b2[ch] = b1[ch] - 0.5f * (1.0f - meanA) * d;
        }
    } else {
        // Residual r ~ t + s a: A moves by t and B by t + s, each capped at 100 per pass.
        Pixel<float> t, ts;
        for (unsigned ch = 0; ch < 4; ++ch) {
            // This is the covariance of weight and residual, and dividing it by the variance gives
            // the slope. For weights 0 and 1 with residuals 4 and 12, m is 8, c is 2 and the
            // variance is 0.25, so s = 8 and t = 4: A moves by 4 and B by 12, which matches both
            // residuals.
            const float c = sumAR[ch] / N - meanA * m[ch];
            const float s = c / variance;
            t[ch] = m[ch] - meanA * s;
            ts[ch] = t[ch] + s;
        }
        t = clamp(t, lowCap, highCap);
        ts = clamp(ts, lowCap, highCap);
        for (unsigned ch = 0; ch < 4; ++ch) {
            a2[ch] = colourA[ch] + t[ch];
            b2[ch] = colourB[ch] + ts[ch];
        }
    }
    a2 = clamp(a2, zero, full);
    b2 = clamp(b2, zero, full);
    for (unsigned ch = 0; ch < 4; ++ch) {
        // The cast drops the fraction, so 100 moved up by 0.9 stays 100, while 100 moved down by
        // 0.1 becomes 99.
        m_pColoursA[uiBlock][ch] = static_cast<unsigned char>(a2[ch]);
        m_pColoursB[uiBlock][ch] = static_cast<unsigned char>(b2[ch]);
    }
}

// The member definitions live in this source file, so other sources can link only against the
// traits instantiated here; a further trait needs its own line.
template class QELTCCompressorT<QELTCVersion1Trait>;
template class QELTCCompressorT<QELTCVersion2Trait>;

} // namespace qeltexture
