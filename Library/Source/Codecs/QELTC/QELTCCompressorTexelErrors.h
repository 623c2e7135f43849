#pragma once
// Errors of one source texel against the candidates of the class compressors' modulation steps:
// its interpolated colours A and B, their blends at weights in eighths and the transparent
// punch-through texel, each measured with the version's texel error for the picture (with or
// without transparency). A vector form takes two candidates at a time where the processor allows;
// it computes the same integers.
#include "Library/Source/Codecs/QELTC/QELTCCompressor.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qeltexture {

/// Candidate errors of one texel, one candidate at a time: the reference form.
template <class Trait>
class QELTCTexelErrorsPlain {
public:
    /// @brief The errors against the source texel of blends of the interpolated colours a and b,
    /// in a picture with transparency or without.
    QELTCTexelErrorsPlain(const Pixel<unsigned char>& source, const Pixel<unsigned char>& a,
                          const Pixel<unsigned char>& b, bool bTransparency)
        : m_source(source), m_a(a), m_b(b), m_bTransparency(bTransparency)
    {
    }
    /// @brief Errors of colours A and B themselves (the blends at weights 0 and 8).
    void ends(uint32_t& uiErrorA, uint32_t& uiErrorB) const
    {
        uiErrorA = error(m_a);
        uiErrorB = error(m_b);
    }
    /// @brief Errors of the blends at weights w0 and w1 (eighths, 0 to 8).
    void blends(uint32_t w0, uint32_t w1, uint32_t& uiError0, uint32_t& uiError1) const
    {
        uiError0 = error(blendEighths(m_a, m_b, w0));
        uiError1 = error(blendEighths(m_a, m_b, w1));
    }
    /// @brief Errors of the half blend (weight 4) and of the transparent punch-through texel made
    /// from it.
    void halfAndTransparent(uint32_t& uiErrorHalf, uint32_t& uiErrorTransparent) const
    {
        const Pixel<unsigned char> half = blendEighths(m_a, m_b, 4);
        uiErrorHalf = error(half);
        uiErrorTransparent = error(Trait::punchThroughTransparent(half));
    }
    /// @brief Error of one candidate against the source texel.
    uint32_t error(const Pixel<unsigned char>& candidate) const
    {
        return Trait::texelError(m_source, candidate, m_bTransparency);
    }

private:
    Pixel<unsigned char> m_source, m_a, m_b;
    bool m_bTransparency;
};

#if defined(__SSE2__)
/// Candidate errors of one texel, two candidates at a time in the 16-bit lanes of one vector
/// (channels in the low four lanes for the first candidate, the high four for the second), in a
/// picture with transparency (bTransparency) or without. The blends ((8 - w) a + w b) >> 3 stay
/// below 2^11; the alpha difference times the alpha scale (at most 30 x 255) fits 16 bits, and one
/// multiply-add of the scaled differences with themselves gives the squares summed in pairs: the
/// integers of Trait::texelError wherever that error is such a sum, times a factor. That holds in
/// a picture without transparency, and in one with transparency for a fully transparent source
/// (colour scales 0, alpha 30) and for a fully opaque source whose colours A and B are opaque
/// (scales 1, factor 3; the transparent punch-through texel then has its closed form). Any other
/// texel of a picture with transparency takes the plain form throughout.
template <class Trait, bool bTransparency>
class QELTCTexelErrorsSSE2 {
    /// Version 2 measures a picture with transparency with the cut-out error.
    static constexpr bool kCutOut = Trait::bVersion2 && bTransparency;
    /// Nothing to hold where the lane form serves every texel.
    struct NoPlainForm {
        NoPlainForm(const Pixel<unsigned char>&, const Pixel<unsigned char>&, const Pixel<unsigned char>&, bool) {}
    };
    using PlainForm = std::conditional_t<kCutOut, QELTCTexelErrorsPlain<Trait>, NoPlainForm>;

public:
    /// @brief The errors against the source texel of blends of the interpolated colours a and b.
    QELTCTexelErrorsSSE2(const Pixel<unsigned char>& source, const Pixel<unsigned char>& a,
                         const Pixel<unsigned char>& b)
        : m_plain(source, a, b, bTransparency)
    {
        const __m128i s = lanes(source);
        m_a = lanes(a);
        m_b = lanes(b);
        m_source = _mm_unpacklo_epi64(s, s);
        m_aa = _mm_unpacklo_epi64(m_a, m_a);
        m_bb = _mm_unpacklo_epi64(m_b, m_b);
        short colourScale = 1, alphaScale = static_cast<short>(Trait::alphaScale(source));
        if constexpr (kCutOut) {
            m_bOpaque = source.alpha == 255 && a.alpha == 255 && b.alpha == 255;
            if (m_bOpaque) m_uiTransparentError = Trait::cutOutErrorOfTransparent(source);
            m_bLanes = source.alpha == 0 || m_bOpaque;
            colourScale = source.alpha == 0 ? 0 : 1;
            alphaScale = source.alpha == 0 ? 30 : 1;
        }
        m_scale = _mm_setr_epi16(colourScale, colourScale, colourScale, alphaScale, colourScale, colourScale,
                                 colourScale, alphaScale);
    }
    /// @brief Errors of colours A and B themselves (the blends at weights 0 and 8).
    void ends(uint32_t& uiErrorA, uint32_t& uiErrorB) const
    {
        if constexpr (kCutOut)
            if (!m_bLanes) return m_plain.ends(uiErrorA, uiErrorB);
        errors(_mm_unpacklo_epi64(m_a, m_b), uiErrorA, uiErrorB);
    }
    /// @brief Errors of the blends at weights w0 and w1 (eighths, 0 to 8).
    void blends(uint32_t w0, uint32_t w1, uint32_t& uiError0, uint32_t& uiError1) const
    {
        if constexpr (kCutOut)
            if (!m_bLanes) return m_plain.blends(w0, w1, uiError0, uiError1);
        const __m128i wb = _mm_unpacklo_epi64(_mm_set1_epi16(short(w0)), _mm_set1_epi16(short(w1)));
        const __m128i wa = _mm_sub_epi16(_mm_set1_epi16(8), wb);
        const __m128i blend =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(m_aa, wa), _mm_mullo_epi16(m_bb, wb)), 3);
        errors(blend, uiError0, uiError1);
    }
    /// @brief Errors of the half blend (weight 4: (4a + 4b) >> 3 = (a + b) >> 1) and of the
    /// transparent punch-through texel made from it.
    void halfAndTransparent(uint32_t& uiErrorHalf, uint32_t& uiErrorTransparent) const
    {
        if constexpr (kCutOut)
            if (!m_bLanes) return m_plain.halfAndTransparent(uiErrorHalf, uiErrorTransparent);
        const __m128i half = _mm_srli_epi16(_mm_add_epi16(m_a, m_b), 1);
        Pixel<unsigned char> halfPixel;
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(half, half));
        std::memcpy(static_cast<void*>(&halfPixel), &bytes, sizeof bytes);
        const Pixel<unsigned char> transparent = Trait::punchThroughTransparent(halfPixel);
        errors(_mm_unpacklo_epi64(half, lanes(transparent)), uiErrorHalf, uiErrorTransparent);
        if constexpr (kCutOut)
            if (m_bOpaque) uiErrorTransparent = m_uiTransparentError;
    }

private:
    /// @brief A pixel's channels in the low four 16-bit lanes.
    static __m128i lanes(const Pixel<unsigned char>& p)
    {
        int32_t bytes;
        std::memcpy(&bytes, &p, sizeof bytes);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128());
    }
    /// @brief The errors of the two candidates of a vector.
    void errors(__m128i candidates, uint32_t& uiError0, uint32_t& uiError1) const
    {
        const __m128i d = _mm_mullo_epi16(_mm_sub_epi16(m_source, candidates), m_scale);
        const __m128i squares = _mm_madd_epi16(d, d); // rg0 ba0 rg1 ba1
        const __m128i sums = _mm_add_epi32(squares, _mm_shuffle_epi32(squares, _MM_SHUFFLE(2, 3, 0, 1)));
        uiError0 = uint32_t(_mm_cvtsi128_si32(sums));
        uiError1 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        if constexpr (kCutOut)
            if (m_bOpaque) {
                uiError0 *= 3;
                uiError1 *= 3;
            }
    }

    PlainForm m_plain;
    __m128i m_source, m_a, m_b, m_aa, m_bb, m_scale;
    uint32_t m_uiTransparentError = 0; ///< the transparent punch-through texel's, when m_bOpaque
    bool m_bLanes = true;   ///< the lane form gives this texel's errors
    bool m_bOpaque = false; ///< ... as 3 x the squared colour difference, all but the transparent texel's
};

/// Candidate errors of one texel in the fastest form the processor allows.
template <class Trait, bool bTransparency>
using QELTCTexelErrors = QELTCTexelErrorsSSE2<Trait, bTransparency>;
#else
/// Candidate errors of one texel: the plain form for a picture with transparency or without.
template <class Trait, bool bTransparency>
class QELTCTexelErrors : public QELTCTexelErrorsPlain<Trait> {
public:
    /// @brief The errors against the source texel of blends of the interpolated colours a and b.
    QELTCTexelErrors(const Pixel<unsigned char>& source, const Pixel<unsigned char>& a, const Pixel<unsigned char>& b)
        : QELTCTexelErrorsPlain<Trait>(source, a, b, bTransparency)
    {
    }
};
#endif

} // namespace qeltexture
