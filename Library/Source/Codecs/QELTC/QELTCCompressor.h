#pragma once
// Block compressor base shared by the QELTC 2 and 4 bpp class compressors of both versions: the
// source copy, the colour A and B grids, their bilinear upscaling to full-size images, the colour
// selection per block and the error helpers. Version 1 and version 2 differ only in their trait.
#include "Library/Source/Codecs/QELTC/QELTCCompressorBlockData.h"
#include "Library/Source/Texture/Pixel.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qeltexture {

/// @brief ((8 - w) x A + w x B) / 8 per channel, truncated: colours A and B blended at weight w
/// eighths, as the decoders blend them.
inline Pixel<unsigned char> blendEighths(const Pixel<unsigned char>& a, const Pixel<unsigned char>& b, uint32_t w)
{
    Pixel<unsigned char> out;
    for (unsigned ch = 0; ch < 4; ++ch) out[ch] = static_cast<unsigned char>(((8 - w) * a[ch] + w * b[ch]) >> 3);
    return out;
}

/// @brief Sum of the squared channel differences of two texels, that of alpha times the weight
/// (at most 3 x 255^2 + 900 x 255^2 for the weights the compressors use).
inline uint32_t weightedTexelError(const Pixel<unsigned char>& p, const Pixel<unsigned char>& q, uint32_t alphaWeight)
{
    uint32_t sum = 0;
    for (unsigned ch = 0; ch < 3; ++ch) {
        const int32_t d = int32_t(p[ch]) - int32_t(q[ch]);
        sum += uint32_t(d * d);
    }
    const int32_t dA = int32_t(p.alpha) - int32_t(q.alpha);
    return sum + alphaWeight * uint32_t(dA * dA);
}

/// Version-1 trait: twiddled block order, one opacity flag per colour, no hard-transition flags.
struct QELTCVersion1Trait {
    static constexpr bool bVersion2 = false;
    using BlockData = QELTCBlockData;
    /// @brief Writes colours A and B into a block's colour word.
    static void setColours(BlockData& block, const Pixel<unsigned char>& a, const Pixel<unsigned char>& b)
    {
        block.setColourA(a);
        block.setColourB(b);
    }
    /// @brief Puts a block's first two colours in the order its word holds best: each colour has
    /// its own opacity flag, so the order chosen by luminance stays.
    static void orderColours(Pixel<unsigned char>&, Pixel<unsigned char>&) {}
    /// @brief A transparent punch-through texel as the decoder shows it, from its half blend:
    /// the blend's colour with alpha 0.
    static Pixel<unsigned char> punchThroughTransparent(Pixel<unsigned char> halfBlend)
    {
        halfBlend.alpha = 0;
        return halfBlend;
    }
    /// True when a transparent punch-through texel still shows colours A and B, so that the
    /// refinement takes it into account.
    static constexpr bool bPunchThroughShowsColours = true;
    /// @brief Error of a modelled texel against its source: the sum of the squared differences of
    /// the four channels, in every picture. Fully transparent and fully opaque alphas are exact in
    /// version-1 words.
    static uint32_t texelError(const Pixel<unsigned char>& source, const Pixel<unsigned char>& model, bool)
    {
        return weightedTexelError(source, model, 1);
    }
    /// @brief The factor of the alpha difference in texelError, whose square weighs the squared
    /// alpha difference: 1.
    static uint32_t alphaScale(const Pixel<unsigned char>&) { return 1; }
};

/// Version-2 trait: row block order, one opacity flag for both colours, hard-transition flags.
struct QELTCVersion2Trait {
    static constexpr bool bVersion2 = true;
    using BlockData = QELTCIIBlockData;
    /// @brief Writes colours A and B into a block's colour word.
    static void setColours(BlockData& block, const Pixel<unsigned char>& a, const Pixel<unsigned char>& b)
    {
        block.setColours(a, b);
    }
    /// @brief Puts a block's first two colours in the order its word holds best. Unless both are
    /// opaque the word keeps both translucent, where colour A cannot be fully opaque and colour B
    /// cannot be fully transparent; so A and B change places when A is fully opaque and B is not,
    /// or B is fully transparent and A is not (a transparent and an opaque colour then decode
    /// exactly). Any other pair keeps its order, which the neighbouring blocks share, so that the
    /// upscaled colours blend like with like.
    static void orderColours(Pixel<unsigned char>& a, Pixel<unsigned char>& b)
    {
        if ((a.alpha == 255 && b.alpha != 255) || (b.alpha == 0 && a.alpha != 0)) {
            const Pixel<unsigned char> t = a;
            a = b;
            b = t;
        }
    }
    /// @brief A transparent punch-through texel as the decoder shows it: version 2 clears its
    /// colour too, whatever colours A and B are.
    static Pixel<unsigned char> punchThroughTransparent(Pixel<unsigned char>)
    {
        return Pixel<unsigned char>(0, 0, 0, 0);
    }
    /// A transparent punch-through texel shows neither colour, so the refinement leaves it out.
    static constexpr bool bPunchThroughShowsColours = false;
    /// @brief Error of a modelled texel against its source. In a picture without transparency
    /// (every alpha 255): the squared differences of red, green and blue, plus that of alpha
    /// weighted 30 x 30 when the source is fully transparent or fully opaque (as the optimising
    /// compressor weighs it), so that the transparent punch-through texel never stands in for an
    /// opaque one. In a picture with transparency: cutOutTexelError.
    static uint32_t texelError(const Pixel<unsigned char>& source, const Pixel<unsigned char>& model,
                               bool bTransparency)
    {
        if (bTransparency) return cutOutTexelError(source, model);
        const uint32_t scale = alphaScale(source);
        return weightedTexelError(source, model, scale * scale);
    }
    /// @brief Error of a modelled texel against its source in a picture with transparency, as the
    /// texel is seen. A fully transparent source only needs alpha 0, its colour shows nowhere: 900
    /// times the squared alpha difference (version-2 words reach alpha 0 with colour A alone, so
    /// the choice of values has to favour it). Any other source: the mean squared difference of
    /// source and model composited over black, mid-grey and white (in 8-bit steps: per channel
    /// ((c_m - 128) a_m - (c_s - 128) a_s) / 255 over grey, the spread of the three backgrounds
    /// adding about half the squared alpha difference), plus twice the squared colour difference
    /// weighted by the source's opacity squared, which keeps the colour of a visible texel where
    /// the model's alpha would hide it. A fully opaque source and model give 3 x the squared
    /// colour difference exactly.
    static uint32_t cutOutTexelError(const Pixel<unsigned char>& source, const Pixel<unsigned char>& model)
    {
        const int64_t dA = int64_t(source.alpha) - int64_t(model.alpha);
        if (source.alpha == 0) return uint32_t(900 * dA * dA);
        int64_t composite = 0, colour = 0;
        for (unsigned ch = 0; ch < 3; ++ch) {
            const int64_t d = (int64_t(model[ch]) - 128) * model.alpha - (int64_t(source[ch]) - 128) * source.alpha;
            const int64_t dc = int64_t(model[ch]) - int64_t(source[ch]);
            composite += d * d;
            colour += dc * dc;
        }
        const int64_t opacity2 = int64_t(source.alpha) * source.alpha;
        // (composite / 255^2 + dA^2 / 2 + 2 colour opacity2 / 255^2), rounded: all over 2 x 255^2.
        return uint32_t((2 * composite + 4 * opacity2 * colour + 65025 * (dA * dA + 1)) / 130050);
    }
    /// @brief cutOutTexelError of a fully opaque source against the transparent texel (0, 0, 0, 0):
    /// the sum over red, green and blue of (c - 128)^2 + 2 c^2, plus 32513 for the alpha.
    static uint32_t cutOutErrorOfTransparent(const Pixel<unsigned char>& opaqueSource)
    {
        uint32_t sum = 32513;
        for (unsigned ch = 0; ch < 3; ++ch) {
            const int32_t c = opaqueSource[ch], d = c - 128;
            sum += uint32_t(d * d + 2 * c * c);
        }
        return sum;
    }
    /// @brief The factor of the alpha difference in texelError, whose square weighs the squared
    /// alpha difference: 30 for a fully transparent or fully opaque source, else 1.
    static uint32_t alphaScale(const Pixel<unsigned char>& source)
    {
        return source.alpha == 0 || source.alpha == 255 ? 30u : 1u;
    }
    /// @brief Sum of the squared differences between the alphas of A and B and the alphas their
    /// word decodes with.
    static uint32_t alphaError(const Pixel<unsigned char>& a, const Pixel<unsigned char>& b)
    {
        unsigned char alphaA, alphaB;
        BlockData::decodedAlphas(a, b, alphaA, alphaB);
        const int32_t dA = int32_t(alphaA) - a.alpha, dB = int32_t(alphaB) - b.alpha;
        return uint32_t(dA * dA + dB * dB);
    }
};

/// What the alphas of a block's texels hold (version-2 pictures with transparency).
enum QELTCBlockAlphas : unsigned char {
    eQELTCTransparentTexel = 1, ///< some texel has alpha 0
    eQELTCVisibleTexel = 2,     ///< some texel has an alpha above 0
    eQELTCOpaqueTexel = 4,      ///< some texel has alpha 255
};

/// Bilinear patch between four block colours: top-left, top-right, bottom-left, bottom-right.
using QELTCPatchFunction = void (*)(Pixel<unsigned char>, Pixel<unsigned char>, Pixel<unsigned char>,
                                    Pixel<unsigned char>, Pixel<unsigned char>*);

/// @brief 4 x 4 bilinear patch between four block colours (weights total 16, truncated).
void interpolateColours4x4_uint8(Pixel<unsigned char> tl, Pixel<unsigned char> tr, Pixel<unsigned char> bl,
                                 Pixel<unsigned char> br, Pixel<unsigned char>* pOut);
/// @brief 8 x 4 bilinear patch between four block colours (weights total 32, truncated).
void interpolateColours8x4_uint8(Pixel<unsigned char> tl, Pixel<unsigned char> tr, Pixel<unsigned char> bl,
                                 Pixel<unsigned char> br, Pixel<unsigned char>* pOut);
/// @brief The version-2 name of the 4 x 4 patch.
void interpolateColours24x4_uint8(Pixel<unsigned char> tl, Pixel<unsigned char> tr, Pixel<unsigned char> bl,
                                  Pixel<unsigned char> br, Pixel<unsigned char>* pOut);
/// @brief The version-2 name of the 8 x 4 patch.
void interpolateColours28x4_uint8(Pixel<unsigned char> tl, Pixel<unsigned char> tr, Pixel<unsigned char> bl,
                                  Pixel<unsigned char> br, Pixel<unsigned char>* pOut);

/// Abstract block compressor over width x height RGBA8 pixels cut into blocks of a fixed size.
template <class Trait>
class QELTCCompressorT {
public:
    using BlockData = typename Trait::BlockData;

    /// @brief Copies the source and allocates the colour grids and interpolated images; isValid()
    /// tells whether every allocation succeeded.
    QELTCCompressorT(const Pixel<unsigned char>* pSource, uint32_t uiWidth, uint32_t uiHeight,
                     uint8_t u8BlockWidth, uint8_t u8BlockHeight);
    /// @brief Frees the owned buffers.
    virtual ~QELTCCompressorT();
    QELTCCompressorT(const QELTCCompressorT&) = delete;
    QELTCCompressorT& operator=(const QELTCCompressorT&) = delete;

    /// @brief Chooses the first colours, upscales them and chooses the first modulation values.
    virtual bool preprocess(bool bWideWindow) = 0;
    /// @brief Runs the refinement passes on the whole grid: refine, upscale, and every interval passes
    /// choose the modulation again.
    virtual bool compress();
    /// @brief Writes every block as 8 little-endian bytes (twiddled order when asked, version 1 only).
    virtual bool getCompressedData(unsigned char* pOutput, bool bTwiddle) = 0;
    /// @brief Chooses values and modes of the blocks x0 <= x < x1, y0 <= y < y1.
    virtual void calculateModulations(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) = 0;
    /// @brief Refines colours A and B of the blocks x0 <= x < x1, y0 <= y < y1.
    virtual void optimizeColoursAB(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) = 0;
    /// @brief Upscales both colour grids into the interpolated images.
    virtual void interpolateColoursAB() = 0;

    /// @brief True when every buffer was allocated.
    bool isValid() const { return m_bValid; }
    /// @brief Error of a modelled texel against its source with the measure of this picture
    /// (Trait::texelError).
    uint32_t texelError(const Pixel<unsigned char>& source, const Pixel<unsigned char>& model) const
    {
        return Trait::texelError(source, model, m_bTransparency);
    }

    /// @brief Chooses A and B of every block (rows outer) and, in version 2, the hard-transition flags.
    void calculateColoursAB(bool bWideWindow);
    /// @brief A and B of one block from its own pixels or from the wrapped window twice its size.
    void calculateColoursABForBlock(uint32_t x, uint32_t y, Pixel<unsigned char>& a, Pixel<unsigned char>& b,
                                    bool bWideWindow) const;
    /// @brief (count + offset) mod count in unsigned arithmetic; valid for offsets from -count up.
    static uint32_t wrapIndex(uint32_t uiCount, int32_t iOffset);
    /// @brief The pair of pixels furthest apart, the darker as A.
    static void selectColoursAB_MaxDistance(const Pixel<unsigned char>* pPixels, uint32_t uiCount,
                                            Pixel<unsigned char>& a, Pixel<unsigned char>& b);
    /// @brief Mean minus and plus one standard deviation per channel.
    static void selectColoursAB_Statistical(const Pixel<unsigned char>* pPixels, uint32_t uiCount,
                                            Pixel<unsigned char>& a, Pixel<unsigned char>& b);
    /// @brief Integer luminance (30 R + 59 G + 11 B) / 100.
    static uint32_t colourLuminance(const Pixel<unsigned char>& colour);
    /// @brief value limited to low..high.
    static float clamp(float fValue, float fLow, float fHigh);
    /// @brief value limited to low..high, channel by channel.
    static Pixel<float> clamp(const Pixel<float>& value, const Pixel<float>& low, const Pixel<float>& high);
    /// @brief Sum of the squared channel differences.
    static uint32_t squareColourDistance(const Pixel<unsigned char>& p, const Pixel<unsigned char>& q);
    /// @brief 3 dR^2 + 4 dG^2 + 2 dB^2 + 3 dA^2.
    static uint32_t weightedColourDistance(const Pixel<unsigned char>& p, const Pixel<unsigned char>& q);
    /// @brief Sum of squared differences between a block of the width-wide image and a block array.
    void calculateImageBlockErrorMeanSquared(const Pixel<unsigned char>* pImage, const Pixel<unsigned char>* pBlock,
                                             uint32_t& uiError) const;
    /// @brief Sum over a block of the picture's texel errors (texelError) between the
    /// width-wide source image and a modelled block array; the measure the mode choice compares.
    uint64_t blockModelError(const Pixel<unsigned char>* pImage, const Pixel<unsigned char>* pBlock) const;
    /// @brief Upscales a colour grid to a full-size image with a patch function.
    void interpolateColoursAB(QELTCPatchFunction patch, const Pixel<unsigned char>* pColours,
                              Pixel<unsigned char>* pOut) const;
    /// @brief One bilinear sample at (x, y) inside the block between four corner colours.
    void interpolateColours(Pixel<unsigned char> tl, Pixel<unsigned char> tr, Pixel<unsigned char> bl,
                            Pixel<unsigned char> br, uint32_t x, uint32_t y, Pixel<unsigned char>& out) const;
    /// @brief 3 x 3 Gaussian smoothing of the inner pixels; the border copied when asked.
    static void gaussianFilterImage3x3(const Pixel<unsigned char>* pSource, Pixel<unsigned char>* pDestination,
                                       uint32_t uiWidth, uint32_t uiHeight, bool bCopyBorder);
    /// @brief 5 x 5 Gaussian smoothing of the inner pixels; the two outer rings copied when asked.
    static void gaussianFilterImage5x5(const Pixel<unsigned char>* pSource, Pixel<unsigned char>* pDestination,
                                       uint32_t uiWidth, uint32_t uiHeight, bool bCopyBorder);
    /// @brief Twiddled index of block (x, y) in a grid of blocksAcross x blocksDown blocks.
    static uint32_t getTwiddleOffset(uint32_t uiBlocksAcross, uint32_t uiBlocksDown, uint32_t x, uint32_t y);

    uint32_t m_uiWidth;
    uint32_t m_uiHeight;
    uint32_t m_uiBlocksAcross;
    uint32_t m_uiBlocksDown;
    uint8_t m_u8BlockWidth;
    uint8_t m_u8BlockHeight;
    Pixel<unsigned char>* m_pSource;
    Pixel<unsigned char>* m_pColoursA;
    Pixel<unsigned char>* m_pColoursB;
    Pixel<unsigned char>* m_pInterpolatedA;
    Pixel<unsigned char>* m_pInterpolatedB;
    /// Version 2 only: one hard-transition flag (0 or 1) per block, row order.
    unsigned char* m_pHardTransitionFlags;
    uint32_t m_uiIterations;
    uint32_t m_uiModulationRecalculationInterval;
    /// Version 2 only: true when a source texel has an alpha below 255. Such a picture is measured
    /// with the cut-out error and its colours are chosen around its transparent texels; a picture
    /// without transparency keeps the plain rules.
    bool m_bTransparency;
    /// Version-2 pictures with transparency only: the QELTCBlockAlphas of every block, row order.
    unsigned char* m_pBlockAlphas;

protected:
    /// @brief True when the blocks have a punch-through mode (4 bpp), whose transparent texels
    /// decode transparent whatever colours A and B are; 2 bpp blocks show alpha 0 through colour A only.
    bool blocksHavePunchThrough() const { return m_u8BlockWidth == 4; }
    /// @brief Version-2 pictures with transparency: colours A and B of every block chosen around
    /// the transparent texels, and the hard-transition flags.
    void calculateColoursAroundTransparency(bool bWideWindow);
    /// @brief Colours A and B of a 2 bpp block holding transparent and visible texels.
    void chooseTransparencyEdgeColours(uint32_t x, uint32_t y, Pixel<unsigned char>& a, Pixel<unsigned char>& b) const;
    /// @brief Colours of the blocks that see no visible texel, from their neighbours.
    void fillUnseenBlocks(const unsigned char* pUnseen);
    /// @brief True when test(b) holds for a block b of the hard-transition region of block (x, y):
    /// itself, its right, lower and lower-right neighbours (wrapping), b the row-order index.
    template <class Test>
    bool anyBlockInHardRegion(uint32_t x, uint32_t y, Test test) const
    {
        const uint32_t bx = m_uiBlocksAcross, by = m_uiBlocksDown;
        const uint32_t xr = (x + 1) % bx, yd = (y + 1) % by;
        return test(uint64_t(y) * bx + x) || test(uint64_t(y) * bx + xr) || test(uint64_t(yd) * bx + x) ||
               test(uint64_t(yd) * bx + xr);
    }
    /// @brief True when a block of the hard-transition region of block (x, y) holds both a fully
    /// transparent and a fully opaque texel (version-2 pictures with transparency).
    bool binaryEdgeInHardRegion(uint32_t x, uint32_t y) const;
    /// @brief The window of calculateColoursABForBlock, gathered row by row; returns its size.
    uint32_t gatherWindow(uint32_t x, uint32_t y, bool bWideWindow, Pixel<unsigned char>* pWindow) const;
    /// @brief Sets the hard-transition flag of every block from its colours and its neighbours'.
    void calculateHardTransitionFlags();
    /// @brief Upscales both colour grids into the interpolated images with one patch function. In
    /// version 2 the images carry the alphas the block words decode with (see decodedAlphas), so
    /// that modulation and refinement see what the decoder will show.
    void interpolateBothColourGrids(QELTCPatchFunction patch);
    /// @brief Upscales the grid whose block colour i is fetch(i) into a full-size image.
    template <class Fetch>
    void interpolateGrid(QELTCPatchFunction patch, Fetch fetch, Pixel<unsigned char>* pOut) const;
    /// @brief The same upscaling for blocks of bw x bh pixels and the patch of total weight
    /// 2^shift, row by row instead of patch by patch, with the four channels of a colour held in
    /// the 16-bit lanes of one 64-bit word; false (nothing written) when its row buffers cannot be
    /// allocated.
    template <uint32_t bw, uint32_t bh, uint32_t shift, class Fetch>
    bool upscaleGrid(Fetch fetch, Pixel<unsigned char>* pOut) const;
    /// @brief Upscales with upscaleGrid when the patch is one of the 4 x 4 or 8 x 4 patches of the
    /// block size, else (or when it fails) with interpolateGrid; the pixels are the same.
    template <class Fetch>
    void upscale(QELTCPatchFunction patch, Fetch fetch, Pixel<unsigned char>* pOut) const;
    /// Refinement sums of one block over its pixels in row order: the modulation weights a and
    /// a^2, and per channel the residuals r = source - (1 - a) A - a B of the interpolated colours
    /// and a x r, all in single precision. The four channels share one vector where the processor
    /// allows; each lane performs the channel's operations in the same order, so the sums are
    /// the same bit for bit.
    class RefinementSums {
    public:
        /// @brief Empty sums.
        RefinementSums();
        /// @brief Adds a pixel of the given source and interpolated colours at weight a.
        void add(const Pixel<unsigned char>& source, const Pixel<unsigned char>& a, const Pixel<unsigned char>& b,
                 float w);
        /// @brief The per-channel sums of the residuals and of the weighted residuals.
        void channelSums(Pixel<float>& sumR, Pixel<float>& sumAR) const;

        float fSumA;
        float fSumA2;

    private:
#if defined(__SSE2__)
        __m128 m_r, m_ar;
#else
        Pixel<float> m_r, m_ar;
#endif
    };
    /// @brief Adds pixel p (index into the image) at modulation weight a to a block's sums.
    void addRefinementSample(uint64_t p, float a, RefinementSums& sums) const
    {
        sums.add(m_pSource[p], m_pInterpolatedA[p], m_pInterpolatedB[p], a);
    }
    /// @brief Least-squares update of colours A and B of one block from the sums over its N pixels of
    /// the weights a, a^2, the residuals r and a x r; nothing changes while the squared mean
    /// residual stays below the threshold.
    void refineBlockColours(uint64_t uiBlock, float fCount, float fThreshold, const RefinementSums& sums);

    bool m_bValid;
};

using QELTCCompressor = QELTCCompressorT<QELTCVersion1Trait>;
using QELTCIICompressor = QELTCCompressorT<QELTCVersion2Trait>;

extern template class QELTCCompressorT<QELTCVersion1Trait>;
extern template class QELTCCompressorT<QELTCVersion2Trait>;

} // namespace qeltexture
