// Version-2 block compressors on pictures with transparency: the colours A and B of every block
// chosen around the transparent texels. The colour of a fully transparent texel shows nowhere,
// while colours A and B reach the neighbouring blocks through the upscaling; so a transparent texel
// takes no part in the colours of a 4 bpp block (its punch-through value makes it transparent
// whatever they are), a 2 bpp block keeps one colour fully transparent for it, and a block that
// sees no visible texel carries its neighbours' colours.
#include "Library/Source/Codecs/QELTC/QELTCCompressor.h"

#include <initializer_list>
#include <memory>
#include <new>

namespace qeltexture {

namespace {

/// @brief The mean of a set of pixel sums over n pixels, rounded, per channel.
Pixel<unsigned char> meanOf(const uint32_t* pSums, uint32_t n)
{
    Pixel<unsigned char> mean;
    for (unsigned ch = 0; ch < 4; ++ch) mean[ch] = static_cast<unsigned char>((pSums[ch] + n / 2) / n);
    return mean;
}

/// @brief Adds a pixel's channels to a set of sums.
void addTo(uint32_t* pSums, const Pixel<unsigned char>& p)
{
    for (unsigned ch = 0; ch < 4; ++ch) pSums[ch] += p[ch];
}

} // namespace

template <class Trait>
void QELTCCompressorT<Trait>::calculateColoursAroundTransparency(bool bWideWindow)
{
    const uint32_t bx = m_uiBlocksAcross, by = m_uiBlocksDown;
    const uint32_t bw = m_u8BlockWidth, bh = m_u8BlockHeight;
    // What each block's alphas hold, and (at 2 bpp) the mean luminance of the transparent and the
    // visible texels.
    const bool bLuminance = !blocksHavePunchThrough();
    uint64_t luminance[2] = {0, 0}, count[2] = {0, 0};
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            unsigned char kinds = 0;
            for (uint32_t j = 0; j < bh; ++j)
                for (uint32_t i = 0; i < bw; ++i) {
                    const Pixel<unsigned char>& p = m_pSource[(uint64_t(y) * bh + j) * m_uiWidth + uint64_t(x) * bw + i];
                    kinds |= p.alpha == 0 ? eQELTCTransparentTexel : eQELTCVisibleTexel;
                    if (p.alpha == 255) kinds |= eQELTCOpaqueTexel;
                    if (!bLuminance) continue;
                    luminance[p.alpha != 0] += colourLuminance(p);
                    ++count[p.alpha != 0];
                }
            m_pBlockAlphas[uint64_t(y) * bx + x] = kinds;
        }
    // At 2 bpp a transparent texel shows colour A, which blends into the neighbouring blocks' A: when
    // the colour under the transparent texels is the brighter on average, the brighter colour of
    // every block is A, so that A blends with A of the same side.
    const bool bBrightA = count[0] != 0 && count[1] != 0 && luminance[0] * count[1] > luminance[1] * count[0];
    std::unique_ptr<unsigned char[]> unseen(new (std::nothrow) unsigned char[size_t(bx) * by]());
    Pixel<unsigned char> window[128];
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            const uint64_t i = uint64_t(y) * bx + x;
            Pixel<unsigned char>& a = m_pColoursA[i];
            Pixel<unsigned char>& b = m_pColoursB[i];
            const unsigned char kinds = m_pBlockAlphas[i];
            if (!blocksHavePunchThrough() && (kinds & eQELTCTransparentTexel) && (kinds & eQELTCVisibleTexel)) {
                chooseTransparencyEdgeColours(x, y, a, b);
            } else {
                // The furthest pair of the window's visible texels; a block whose window has none
                // keeps the pair of all its texels until it takes its neighbours' colours.
                const uint32_t n = gatherWindow(x, y, bWideWindow, window);
                uint32_t visible = 0;
                for (uint32_t k = 0; k < n; ++k)
                    if (window[k].alpha != 0) window[visible++] = window[k];
                if (visible == 0 && unseen) unseen[i] = 1;
                selectColoursAB_MaxDistance(window, visible != 0 ? visible : n, a, b);
                if (bBrightA) {
                    const Pixel<unsigned char> t = a;
                    a = b;
                    b = t;
                }
            }
            Trait::orderColours(a, b);
        }
    // The hard-transition flags follow the colours the blocks' own texels give, before the blocks
    // that see nothing take their neighbours' colours: a transparent block stays apart from its
    // visible neighbours, whose texels in its hard region then keep their own colours.
    calculateHardTransitionFlags();
    if (unseen) fillUnseenBlocks(unseen.get());
}

template <class Trait>
void QELTCCompressorT<Trait>::chooseTransparencyEdgeColours(uint32_t x, uint32_t y, Pixel<unsigned char>& a,
                                                           Pixel<unsigned char>& b) const
{
    // Colour A is the block's transparent colour: the mean colour under its transparent texels,
    // alpha 0. Colour B, the only one that reaches full opacity, is whichever of the mean of the
    // visible texels and the two ends of their furthest pair models the block best, each texel
    // at the weight (0, 3, 5 or 8 eighths) nearest to it.
    Pixel<unsigned char> window[32], visible[32];
    const uint32_t n = gatherWindow(x, y, false, window);
    uint32_t transparentSums[4] = {0, 0, 0, 0}, visibleSums[4] = {0, 0, 0, 0}, transparent = 0, shown = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (window[k].alpha == 0) {
            addTo(transparentSums, window[k]);
            ++transparent;
        } else {
            addTo(visibleSums, window[k]);
            visible[shown++] = window[k];
        }
    }
    a = meanOf(transparentSums, transparent);
    a.alpha = 0;
    Pixel<unsigned char> candidates[3];
    candidates[0] = meanOf(visibleSums, shown);
    selectColoursAB_MaxDistance(visible, shown, candidates[1], candidates[2]);
    uint64_t bestError = 0;
    for (uint32_t c = 0; c < 3; ++c) {
        Pixel<unsigned char> modelA = a, modelB = candidates[c];
        QELTCIIBlockData::decodedAlphas(a, candidates[c], modelA.alpha, modelB.alpha);
        uint64_t error = 0;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t texel = texelError(window[k], modelA);
            for (const uint32_t w : {3u, 5u, 8u}) {
                const uint32_t e = texelError(window[k], blendEighths(modelA, modelB, w));
                if (e < texel) texel = e;
            }
            error += texel;
        }
        if (c == 0 || error < bestError) {
            bestError = error;
            b = candidates[c];
        }
    }
}

template <class Trait>
void QELTCCompressorT<Trait>::fillUnseenBlocks(const unsigned char* pUnseen)
{
    // Each block that sees no visible texel takes the mean colours of the neighbours around it
    // (wrapping) that do, which its own transparent texels never show; at 2 bpp it keeps its own
    // colour A, the fully transparent colour of the texels under it, like a block at the edge.
    const uint32_t bx = m_uiBlocksAcross, by = m_uiBlocksDown;
    const uint64_t blocks = uint64_t(bx) * by;
    std::unique_ptr<Pixel<unsigned char>[]> filled(new (std::nothrow) Pixel<unsigned char>[size_t(blocks) * 2]);
    if (!filled) return;
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            const uint64_t i = uint64_t(y) * bx + x;
            filled[2 * i] = m_pColoursA[i];
            filled[2 * i + 1] = m_pColoursB[i];
            if (!pUnseen[i]) continue;
            uint32_t sumsA[4] = {0, 0, 0, 0}, sumsB[4] = {0, 0, 0, 0}, n = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const uint64_t j = uint64_t(wrapIndex(by, int32_t(y) + dy)) * bx + wrapIndex(bx, int32_t(x) + dx);
                    if (pUnseen[j]) continue;
                    addTo(sumsA, m_pColoursA[j]);
                    addTo(sumsB, m_pColoursB[j]);
                    ++n;
                }
            if (n == 0) continue;
            if (blocksHavePunchThrough()) filled[2 * i] = meanOf(sumsA, n);
            filled[2 * i + 1] = meanOf(sumsB, n);
        }
    for (uint64_t i = 0; i < blocks; ++i) {
        m_pColoursA[i] = filled[2 * i];
        m_pColoursB[i] = filled[2 * i + 1];
    }
}

template <class Trait>
bool QELTCCompressorT<Trait>::binaryEdgeInHardRegion(uint32_t x, uint32_t y) const
{
    if (!m_pBlockAlphas) return false;
    constexpr unsigned char kEdge = eQELTCTransparentTexel | eQELTCOpaqueTexel;
    return anyBlockInHardRegion(x, y, [this](uint64_t b) { return (m_pBlockAlphas[b] & kEdge) == kEdge; });
}

template void QELTCCompressorT<QELTCVersion2Trait>::calculateColoursAroundTransparency(bool);
template void QELTCCompressorT<QELTCVersion2Trait>::chooseTransparencyEdgeColours(uint32_t, uint32_t, Pixel<unsigned char>&,
                                                                                 Pixel<unsigned char>&) const;
template void QELTCCompressorT<QELTCVersion2Trait>::fillUnseenBlocks(const unsigned char*);
template bool QELTCCompressorT<QELTCVersion1Trait>::binaryEdgeInHardRegion(uint32_t, uint32_t) const;
template bool QELTCCompressorT<QELTCVersion2Trait>::binaryEdgeInHardRegion(uint32_t, uint32_t) const;

} // namespace qeltexture
