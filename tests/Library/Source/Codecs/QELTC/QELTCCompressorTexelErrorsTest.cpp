// The candidate errors of the class compressors' modulation steps: the vector form gives the
// integers of the plain form (each candidate blended and measured with the version's texel
// error) for every weight, both versions, pictures with and without transparency, and the alphas
// that change the version-2 measures.
#include "Library/Source/Codecs/QELTC/QELTCCompressorTexelErrors.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace qeltexture;

namespace {

using Px = Pixel<unsigned char>;

/// @brief A random pixel whose alpha is often 0 or 255 (the version-2 measure weighs those).
Px randomPixel(brindletest::XorShift32& rng)
{
    const uint32_t r = rng.next();
    const uint32_t kind = (r >> 24) % 4;
    const uint8_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(r >> 16);
    return Px(uint8_t(r), uint8_t(r >> 8), uint8_t(rng.next()), alpha);
}

template <class Trait, bool bTransparency>
void expectVectorErrorsEqualPlain()
{
    brindletest::XorShift32 rng(Trait::bVersion2 ? 77 : 78);
    for (int round = 0; round < 20000; ++round) {
        Px s = randomPixel(rng), a = randomPixel(rng);
        Px b = round % 9 == 0 ? a : randomPixel(rng);
        if (round % 5 == 0) s.alpha = a.alpha = b.alpha = 255; // the opaque case of the cut-out measure
        const QELTCTexelErrors<Trait, bTransparency> fast(s, a, b);
        const QELTCTexelErrorsPlain<Trait> plain(s, a, b, bTransparency);
        uint32_t f0, f1, p0, p1;
        fast.ends(f0, f1);
        plain.ends(p0, p1);
        ASSERT_EQ(f0, p0);
        ASSERT_EQ(f1, p1);
        ASSERT_EQ(p0, Trait::texelError(s, a, bTransparency));
        fast.halfAndTransparent(f0, f1);
        plain.halfAndTransparent(p0, p1);
        ASSERT_EQ(f0, p0);
        ASSERT_EQ(f1, p1);
        const uint32_t w0 = rng.next() % 9, w1 = rng.next() % 9;
        fast.blends(w0, w1, f0, f1);
        plain.blends(w0, w1, p0, p1);
        ASSERT_EQ(f0, p0) << "weight " << w0;
        ASSERT_EQ(f1, p1) << "weight " << w1;
    }
}

} // namespace

TEST(QELTCCompressorTexelErrors, VectorFormEqualsThePlainForm)
{
    expectVectorErrorsEqualPlain<QELTCVersion1Trait, false>();
    expectVectorErrorsEqualPlain<QELTCVersion2Trait, false>();
    expectVectorErrorsEqualPlain<QELTCVersion1Trait, true>();
    expectVectorErrorsEqualPlain<QELTCVersion2Trait, true>();
}

// Worked values: version 1 counts alpha like a colour channel; version 2 weighs a missed alpha
// of a fully transparent or opaque source by 30 x 30 in a picture without transparency; the
// transparent punch-through texel keeps the half blend's colour in version 1 and is (0, 0, 0, 0)
// in version 2.
TEST(QELTCCompressorTexelErrors, WorkedValues)
{
    const Px s(10, 20, 30, 255), a(0, 20, 30, 250), b(10, 28, 30, 255);
    uint32_t e0, e1;
    QELTCTexelErrors<QELTCVersion1Trait, false>(s, a, b).ends(e0, e1);
    EXPECT_EQ(e0, 100u + 25u);
    EXPECT_EQ(e1, 64u);
    QELTCTexelErrors<QELTCVersion2Trait, false>(s, a, b).ends(e0, e1);
    EXPECT_EQ(e0, 100u + 900u * 25u);
    EXPECT_EQ(e1, 64u);
    // Half blend (5, 24, 30, 252): 25 + 16 + 0 + 9 (x 900 in version 2); transparent: alpha 0.
    QELTCTexelErrors<QELTCVersion1Trait, false>(s, a, b).halfAndTransparent(e0, e1);
    EXPECT_EQ(e0, 25u + 16u + 9u);
    EXPECT_EQ(e1, 25u + 16u + 255u * 255u);
    QELTCTexelErrors<QELTCVersion2Trait, false>(s, a, b).halfAndTransparent(e0, e1);
    EXPECT_EQ(e0, 25u + 16u + 900u * 9u);
    EXPECT_EQ(e1, 100u + 400u + 900u + 900u * 255u * 255u);
    // Blends at 3 and 5 eighths: (3, 23, 30, 251) and (6, 25, 30, 253), truncated.
    QELTCTexelErrors<QELTCVersion1Trait, false>(s, a, b).blends(3, 5, e0, e1);
    EXPECT_EQ(e0, 49u + 9u + 16u);
    EXPECT_EQ(e1, 16u + 25u + 4u);
}

// Worked values of the version-2 measure in a picture with transparency: a fully transparent
// source counts only its alpha, 900 per squared step; any other source the mean squared
// difference of the composites over black, mid-grey and white, about half the squared alpha
// difference, and twice the squared colour difference weighted by its opacity. A fully opaque
// source and model give 3 x the squared colour difference; making an opaque texel transparent
// costs what it shows over the three backgrounds.
TEST(QELTCCompressorTexelErrors, CutOutMeasure)
{
    struct Case {
        const char* name;
        Px source, model;
        uint32_t error;
    };
    const Case cases[] = {
        {"transparent, colour free", Px(200, 200, 200, 0), Px(190, 10, 200, 0), 0u},
        {"transparent, alpha 17", Px(200, 200, 200, 0), Px(200, 200, 200, 17), 900u * 289u},
        {"opaque", Px(10, 20, 30, 255), Px(10, 28, 30, 255), 3u * 64u},
        // Over grey ((0 - 128) 250 - (10 - 128) 255)^2 + (108 x 5)^2 + (98 x 5)^2 = 4179800, over
        // 255^2; alpha 25 / 2; colour 2 x 100: (2 x 4179800 + 4 x 65025 x 100 + 65025 x 26) / 130050.
        {"opaque source, alpha 250", Px(10, 20, 30, 255), Px(0, 20, 30, 250), 277u},
        {"opaque source, transparent", Px(10, 20, 30, 255), Px(0, 0, 0, 0), 70505u},
        // Alpha 128 on both: composite (10 x 128)^2 / 255^2 and colour 2 x 100 x 128^2 / 255^2.
        {"translucent", Px(100, 100, 100, 128), Px(110, 100, 100, 128), 76u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QELTCVersion2Trait::texelError(c.source, c.model, true), c.error);
    }
    EXPECT_EQ(QELTCVersion2Trait::cutOutErrorOfTransparent(Px(10, 20, 30, 255)), 70505u);
    const Px s(10, 20, 30, 255), a(0, 20, 30, 250), b(10, 28, 30, 255);
    uint32_t e0, e1;
    QELTCTexelErrors<QELTCVersion2Trait, true>(s, a, b).ends(e0, e1);
    EXPECT_EQ(e0, 277u);
    EXPECT_EQ(e1, 192u);
}
