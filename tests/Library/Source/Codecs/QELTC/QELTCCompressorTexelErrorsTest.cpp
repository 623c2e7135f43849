// The candidate errors of the class compressors' modulation steps: the vector form gives the
// integers of the plain form (each candidate blended and measured with the version's texel
// error) for every weight, both versions and the alphas that change the version-2 measure.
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

template <class Trait>
void expectVectorErrorsEqualPlain()
{
    brindletest::XorShift32 rng(Trait::bVersion2 ? 77 : 78);
    for (int round = 0; round < 20000; ++round) {
        const Px s = randomPixel(rng), a = randomPixel(rng);
        const Px b = round % 9 == 0 ? a : randomPixel(rng);
        const QELTCTexelErrors<Trait> fast(s, a, b);
        const QELTCTexelErrorsPlain<Trait> plain(s, a, b);
        uint32_t f0, f1, p0, p1;
        fast.ends(f0, f1);
        plain.ends(p0, p1);
        ASSERT_EQ(f0, p0);
        ASSERT_EQ(f1, p1);
        ASSERT_EQ(p0, Trait::texelError(s, a));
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
    expectVectorErrorsEqualPlain<QELTCVersion1Trait>();
    expectVectorErrorsEqualPlain<QELTCVersion2Trait>();
}

// Worked values: version 1 counts alpha like a colour channel; version 2 weighs a missed alpha
// of a fully transparent or opaque source by 30 x 30; the transparent punch-through texel keeps
// the half blend's colour in version 1 and is (0, 0, 0, 0) in version 2.
TEST(QELTCCompressorTexelErrors, WorkedValues)
{
    const Px s(10, 20, 30, 255), a(0, 20, 30, 250), b(10, 28, 30, 255);
    uint32_t e0, e1;
    QELTCTexelErrors<QELTCVersion1Trait>(s, a, b).ends(e0, e1);
    EXPECT_EQ(e0, 100u + 25u);
    EXPECT_EQ(e1, 64u);
    QELTCTexelErrors<QELTCVersion2Trait>(s, a, b).ends(e0, e1);
    EXPECT_EQ(e0, 100u + 900u * 25u);
    EXPECT_EQ(e1, 64u);
    // Half blend (5, 24, 30, 252): 25 + 16 + 0 + 9 (x 900 in version 2); transparent: alpha 0.
    QELTCTexelErrors<QELTCVersion1Trait>(s, a, b).halfAndTransparent(e0, e1);
    EXPECT_EQ(e0, 25u + 16u + 9u);
    EXPECT_EQ(e1, 25u + 16u + 255u * 255u);
    QELTCTexelErrors<QELTCVersion2Trait>(s, a, b).halfAndTransparent(e0, e1);
    EXPECT_EQ(e0, 25u + 16u + 900u * 9u);
    EXPECT_EQ(e1, 100u + 400u + 900u + 900u * 255u * 255u);
    // Blends at 3 and 5 eighths: (3, 23, 30, 251) and (6, 25, 30, 253), truncated.
    QELTCTexelErrors<QELTCVersion1Trait>(s, a, b).blends(3, 5, e0, e1);
    EXPECT_EQ(e0, 49u + 9u + 16u);
    EXPECT_EQ(e1, 16u + 25u + 4u);
}
