/*
 * Checks how a pair of float colours is rounded to values a block can store, and how an oriented
 * box grows, clamps and moves. The rounding tests go from fixed alpha cases through a tie to
 * pseudo-random pairs, whose channels are looked up in the sets that WidenedSet builds. The box
 * test carries one box through all its steps, so each expectation depends on the bounds left by
 * the calls before it. A version argument of 1 means version 2 of the format and 0 means version
 * 1.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "tests/Library/Source/Codecs/QELTC/amtc/AmtcTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

/// @brief The 8-bit values of n-bit codes widened as the decoder widens them.
std::set<uint32_t> WidenedSet(int bits) {
    const std::vector<int> values = amtctest::Widened(bits);
    return std::set<uint32_t>(values.begin(), values.end());
}

} // namespace

// Translucent alphas lie on steps of 34. A takes 0, 34, up to 238, and in version 2 B takes 17,
// 51, up to 255. The limit of 238 for B is the midpoint of its last two steps, 221 and 255. In the
// fifth case B's 100 lies between 85 and 119 and is nearer to 85.
TEST(AmtcOboxTest, OpacityRules)
{
    struct Case {
        int version2;
        float alphaA;
        float alphaB;
        uint32_t expectA;
        uint32_t expectB;
    };
    const Case cases[] = {
        {1, 250, 240, 255, 255},  // version 2: B's limit is 238, both opaque
        {0, 250, 240, 255, 238},  // version 1: A rounds to opaque, B stays translucent
        {1, 100, 0, 102, 17},     // version 2 with a clear B: B 17, A even
        {0, 255, 100, 255, 102},  // version 1: an opaque A stays opaque beside a translucent B
        {1, 255, 100, 238, 85},   // version 2: one opacity for both, A's 255 narrows to 238
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const float a[4] = {100, 100, 100, c.alphaA};
        const float b[4] = {100, 100, 100, c.alphaB};
        uint32_t oa = 0;
        uint32_t ob = 0;
        MapToRepresentableColours(c.version2, a, b, &oa, &ob);
        EXPECT_EQ(PackedA(oa), c.expectA) << c.version2 << " " << c.alphaA << "/" << c.alphaB;
        EXPECT_EQ(PackedA(ob), c.expectB) << c.version2 << " " << c.alphaA << "/" << c.alphaB;
    }
}

// Both inputs are the same colour, so the outputs can differ only through the tie rule: A goes
// down to 0 and B goes up to 8.
TEST(AmtcOboxTest, HalfwayValuesMoveEqualColoursApart)
{
    // 4 lies halfway between the 5-bit values 0 and 8.
    const float c[4] = {4, 4, 0, 255};
    uint32_t oa = 0;
    uint32_t ob = 0;
    MapToRepresentableColours(1, c, c, &oa, &ob);
    EXPECT_EQ(PackedR(oa), 0u);
    EXPECT_EQ(PackedR(ob), 8u);
    EXPECT_EQ(PackedG(oa), 0u);
    EXPECT_EQ(PackedG(ob), 8u);
}

TEST(AmtcOboxTest, OutputsAreAlwaysStorable)
{
    // The fixed seed makes every run test the same pairs. Unsigned overflow wraps by definition,
    // and the shift drops the low bits, which vary least in such a generator.
    uint32_t state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const std::set<uint32_t> w5 = WidenedSet(5), w4 = WidenedSet(4), w3 = WidenedSet(3);
    for (int version2 = 0; version2 < 2; ++version2) {
        for (int i = 0; i < 2000; ++i) {
            float a[4], b[4];
            for (int ch = 0; ch < 4; ++ch) {
                // The range runs from -20 to 279, so values on both sides of 0..255 are covered.
                // The conversion to float must come before the subtraction, because the unsigned
                // remainder would wrap below zero.
                a[ch] = float(next() % 300) - 20.0f;
                b[ch] = float(next() % 300) - 20.0f;
            }
            uint32_t oa = 0, ob = 0;
            MapToRepresentableColours(version2, a, b, &oa, &ob);
            bool opaqueA = PackedA(oa) == 255;
            bool opaqueB = PackedA(ob) == 255;
            if (version2) {
                // One opacity for both; a translucent B may still hold 255 (4-bit alpha 15).
                opaqueA = opaqueB = opaqueA && opaqueB;
                // If only A came out as 255, the pair counts as translucent here and the first
                // assertion fails, since 255 % 34 is 17.
                if (!opaqueA) {
                    ASSERT_EQ(PackedA(oa) % 34, 0u);
                    ASSERT_EQ(PackedA(ob) % 34, 17u);
                }
            } else {
                // In version 1 each colour has its own opacity, so A and B are tested separately
                // and both use the even steps of 34.
                ASSERT_TRUE(opaqueA || PackedA(oa) % 34 == 0);
                ASSERT_TRUE(opaqueB || PackedA(ob) % 34 == 0);
            }
            // Blue in A has one bit fewer than its red and green, 4 against 5 when opaque and 3
            // against 4 when translucent. B has equal widths in all three channels.
            const std::set<uint32_t>* setsA[3] = {opaqueA ? &w5 : &w4, opaqueA ? &w5 : &w4, opaqueA ? &w4 : &w3};
            const std::set<uint32_t>* setsB[3] = {opaqueB ? &w5 : &w4, opaqueB ? &w5 : &w4, opaqueB ? &w5 : &w4};
            for (int ch = 0; ch < 3; ++ch) {
                ASSERT_TRUE(setsA[ch]->count(PackedChannel(oa, ch))) << ch << " " << PackedChannel(oa, ch);
                ASSERT_TRUE(setsB[ch]->count(PackedChannel(ob, ch))) << ch << " " << PackedChannel(ob, ch);
            }
        }
    }
    // The integer form agrees with the float form.
    uint32_t fa, fb, ia, ib;
    // Whole numbers within 0..255 survive packing unchanged, so both forms receive the same input
    // and must agree exactly.
    const float a[4] = {13, 77, 201, 90};
    const float b[4] = {250, 3, 64, 180};
    MapToRepresentableColours(0, a, b, &fa, &fb);
    MapToRepresentableColoursInt(0, PackRGBA(13, 77, 201, 90), PackRGBA(250, 3, 64, 180), &ia, &ib);
    EXPECT_EQ(fa, ia);
    EXPECT_EQ(fb, ib);
}

TEST(AmtcOboxTest, BoxOperations)
{
    // With identity axes, the box bounds are plain channel values and can be read off the two
    // colours: 10..50, 20..20, 10..30 and 40..40.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    OrientedBBox box;
    InitOrientedBBox(&box, identity);
    EXPECT_TRUE(OrientedBBoxIsEmpty(&box));
    const uint8_t p[4] = {10, 20, 30, 40};
    const uint8_t q[4] = {50, 20, 10, 40};
    AddIColourToOrientedBBox(&box, p);
    EXPECT_FALSE(OrientedBBoxIsEmpty(&box));
    AddIColourToOrientedBBox(&box, q);
    EXPECT_FLOAT_EQ(SizeOfOrientedBBox(&box), 40.0f + 0 + 20.0f + 0);
    EXPECT_FLOAT_EQ(EstimateDistFromMainAxisForOBBox(&box), 20.0f);
    // Inside: bit-for-bit unchanged. Outside: clamped on the violated axes only.
    float inside[4] = {30.123f, 20.0f, 15.5f, 40.0f};
    float copy[4];
    std::memcpy(copy, inside, sizeof copy);
    ClampToOrientedBBox(&box, inside);
    EXPECT_EQ(std::memcmp(copy, inside, sizeof copy), 0);
    // Red 70 drops to 50, blue 0 rises to 10 and alpha 41 drops to 40, while green already sits on
    // its bound and stays.
    float outside[4] = {70, 20, 0, 41};
    ClampToOrientedBBox(&box, outside);
    EXPECT_FLOAT_EQ(outside[0], 50);
    EXPECT_FLOAT_EQ(outside[1], 20);
    EXPECT_FLOAT_EQ(outside[2], 10);
    EXPECT_FLOAT_EQ(outside[3], 40);
    // The offset moves both ends of the red range by 5, from 10..50 to 15..55, so the extent stays
    // 40.
    OffsetOrientedBBox(&box, PackRGBA(5, 0, 0, 0));
    EXPECT_FLOAT_EQ(box.Min[0], 15);
    EXPECT_FLOAT_EQ(box.Max[0], 55);
    // A box that already holds bounds can be initialised again: the old ones are dropped, and both
    // ends take the single colour.
    const float single[4] = {1, 2, 3, 4};
    InitOrientedBBoxToSingleColour(&box, single);
    EXPECT_FLOAT_EQ(SizeOfOrientedBBox(&box), 0.0f);
    EXPECT_FLOAT_EQ(box.Min[2], 3.0f);
}

TEST(AmtcOboxTest, MixClampsOnlyOutsideTheUnitRange)
{
    // At 1.5 red would reach 0 + 1.5 * 200 = 300 and blue 200 - 300 = -100, so both ends of the
    // clamp are hit.
    const uint32_t p = PackRGBA(0, 100, 200, 255);
    const uint32_t q = PackRGBA(200, 100, 0, 255);
    float out[4];
    MixPixelF(out, p, q, 1.5f);
    EXPECT_FLOAT_EQ(out[0], 255.0f);
    EXPECT_FLOAT_EQ(out[1], 100.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    MixPixelF(out, p, q, 0.25f);
    EXPECT_FLOAT_EQ(out[0], 50.0f);
    EXPECT_FLOAT_EQ(out[2], 150.0f);
    ConvertIntPixelToFloat(PackRGBA(1, 2, 3, 4), out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[3], 4.0f);
}
