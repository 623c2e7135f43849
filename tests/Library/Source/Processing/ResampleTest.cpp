// Resampling kernels: position mappings, the spline, and the three filters over every channel type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "Library/Source/Processing/Resample.h"

using namespace qeltexture;

namespace {

/// @brief A texel whose red, green and alpha hold v and whose blue is 0.
template <typename T>
Pixel<T> grey(T v)
{
    return Pixel<T>(v, v, T(0), v);
}

/// @brief Integer channels hold the value itself; float channels hold value / 256.
template <typename T>
T channelValue(double value)
{
    return static_cast<T>(value);
}
template <>
float channelValue<float>(double value)
{
    return static_cast<float>(value / 256.0);
}

/// @brief Checks one channel against an exact expected result: truncated for integers, within a
/// rounding tolerance (in units of 1/256) for floats.
template <typename T>
void expectChannel(double exact, T actual, const char* what, size_t index)
{
    EXPECT_EQ(static_cast<T>(std::floor(exact)), actual) << what << " texel " << index;
}
template <>
void expectChannel<float>(double exact, float actual, const char* what, size_t index)
{
    EXPECT_NEAR(exact / 256.0, actual, 1e-6) << what << " texel " << index;
}

template <typename T>
class ResampleTypedTest : public ::testing::Test {};

typedef ::testing::Types<unsigned char, unsigned short, unsigned int, float> ChannelTypes;
TYPED_TEST_SUITE(ResampleTypedTest, ChannelTypes);

// Small images with results worked out by hand from the mappings and filters. Inputs are whole
// values; an integer channel truncates the exact result, a float channel keeps it.
TYPED_TEST(ResampleTypedTest, HandWorkedResults)
{
    typedef TypeParam T;
    struct Case {
        const char* what;
        EResizeMode mode;
        unsigned sw, sh, sd, dw, dh, dd;
        std::vector<double> source;
        std::vector<double> expected;
    };
    const Case cases[] = {
        // Halving samples 0.5 and 2.5: 1.5 and 3.5.
        {"linear row 4 to 2", eResizeLinear, 4, 1, 1, 2, 1, 1, {1, 2, 3, 4}, {1.5, 3.5}},
        // Growing samples 0, 0.5, 1, 1.5.
        {"linear row 2 to 4", eResizeLinear, 2, 1, 1, 4, 1, 1, {10, 20}, {10, 15, 20, 20}},
        // Weights in single precision: at 1/3 they are 0.6666666 and 0.33333334, and 255 times them
        // sums to 254.99998, truncated to 254; at 2/3, 4/3 and 5/3 the sum rounds to 255.
        {"linear constant row 2 to 6", eResizeLinear, 2, 1, 1, 6, 1, 1, {255, 255},
         {255, 254.99998, 255, 255, 255, 255}},
        // 5 to 2 samples 0.6 and 3.4.
        {"linear row 5 to 2", eResizeLinear, 5, 1, 1, 2, 1, 1, {0, 11, 0, 7, 13}, {6.6, 9.4}},
        {"linear column 4 to 2", eResizeLinear, 1, 4, 1, 1, 2, 1, {1, 2, 3, 4}, {1.5, 3.5}},
        {"linear row 4 to 1 samples 0", eResizeLinear, 4, 1, 1, 1, 1, 1, {7, 9, 11, 13}, {7}},
        // The unchanged axis maps each row to itself.
        {"linear 4x2 to 2x2", eResizeLinear, 4, 2, 1, 2, 2, 1, {1, 2, 3, 4, 100, 110, 120, 130}, {1.5, 3.5, 105, 125}},
        {"linear slices 4 to 2", eResizeLinear, 1, 1, 4, 1, 1, 2, {10, 20, 30, 40}, {15, 35}},
        {"linear slices 2 to 4", eResizeLinear, 1, 1, 2, 1, 1, 4, {0, 100}, {0, 50, 100, 100}},
        {"nearest row 4 to 3", eResizeNearest, 4, 1, 1, 3, 1, 1, {1, 2, 3, 4}, {1, 2, 3}},
        // 3 to 7 picks trunc(i * 3 / 7): 0 0 0 1 1 2 2.
        {"nearest row 3 to 7", eResizeNearest, 3, 1, 1, 7, 1, 1, {5, 6, 7}, {5, 5, 5, 6, 6, 7, 7}},
        {"nearest 2x2x2 to 1x1x1", eResizeNearest, 2, 2, 2, 1, 1, 1, {9, 1, 1, 1, 1, 1, 1, 1}, {9}},
        // Unchanged size: the pre-blur (1 2 1) along the row, each row weighted 1 + 2 + 1 over
        // itself (edges clamped), then the spline at whole positions.
        {"cubic unchanged row", eResizeCubic, 3, 1, 1, 3, 1, 1, {0, 16, 0}, {4, 8, 4}},
        // Depth above 1: the 3 x 3 x 3 kernel over 64.
        {"cubic unchanged slices", eResizeCubic, 1, 1, 3, 1, 1, 3, {0, 64, 0}, {16, 32, 16}},
        {"cubic 1x1x1", eResizeCubic, 1, 1, 1, 1, 1, 1, {200}, {200}},
        {"linear 1x1x1", eResizeLinear, 1, 1, 1, 1, 1, 1, {200}, {200}},
        {"nearest 1x1x1", eResizeNearest, 1, 1, 1, 1, 1, 1, {200}, {200}},
        // Growing: no pre-blur; the spline at 1.5 across 0 0 8 8 gives 4, at 2.5 it overshoots to 8.5
        // and at 0.5 undershoots to -0.5, written as 0.
        {"cubic row grows", eResizeCubic, 4, 1, 1, 8, 1, 1, {0, 0, 8, 8}, {0, 0, 0, 4, 8, 8.5, 8, 8}},
        {"cubic column grows", eResizeCubic, 1, 4, 1, 1, 8, 1, {0, 0, 8, 8}, {0, 0, 0, 4, 8, 8.5, 8, 8}},
        {"cubic slices grow", eResizeCubic, 1, 1, 4, 1, 1, 8, {0, 0, 8, 8}, {0, 0, 0, 4, 8, 8.5, 8, 8}},
    };
    for (const Case& c : cases) {
        std::vector<Pixel<T>> source;
        for (double v : c.source)
            source.push_back(grey(channelValue<T>(v)));
        ASSERT_EQ(static_cast<size_t>(c.sw) * c.sh * c.sd, source.size()) << c.what;
        std::vector<Pixel<T>> destination(c.expected.size(), Pixel<T>(T(1), T(1), T(1), T(1)));
        ASSERT_TRUE(StretchImage(source.data(), destination.data(), c.sw, c.sh, c.sd, c.dw, c.dh, c.dd, c.mode))
            << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            expectChannel<T>(c.expected[i], destination[i].red, c.what, i);
            expectChannel<T>(c.expected[i], destination[i].green, c.what, i);
            expectChannel<T>(0.0, destination[i].blue, c.what, i);
            expectChannel<T>(c.expected[i], destination[i].alpha, c.what, i);
        }
    }
}

// A constant image stays constant under nearest and cubic, down (with pre-blur, edges included)
// and up, in two and three dimensions.
TYPED_TEST(ResampleTypedTest, ConstantImagesStayConstant)
{
    typedef TypeParam T;
    struct Case {
        EResizeMode mode;
        unsigned sw, sh, sd, dw, dh, dd;
    };
    const Case cases[] = {
        {eResizeCubic, 5, 3, 1, 3, 2, 1}, {eResizeCubic, 3, 2, 1, 7, 5, 1}, {eResizeCubic, 4, 3, 3, 2, 2, 1},
        {eResizeCubic, 2, 2, 2, 3, 3, 3}, {eResizeNearest, 5, 3, 2, 7, 1, 3},
    };
    const T value = channelValue<T>(77);
    for (const Case& c : cases) {
        std::vector<Pixel<T>> source(static_cast<size_t>(c.sw) * c.sh * c.sd, Pixel<T>(value, value, value, value));
        std::vector<Pixel<T>> destination(static_cast<size_t>(c.dw) * c.dh * c.dd);
        ASSERT_TRUE(StretchImage(source.data(), destination.data(), c.sw, c.sh, c.sd, c.dw, c.dh, c.dd, c.mode));
        for (size_t i = 0; i < destination.size(); ++i) {
            if (std::is_same<T, float>::value) {
                EXPECT_NEAR(value, destination[i].red, 1e-6) << i;
                EXPECT_NEAR(value, destination[i].alpha, 1e-6) << i;
            } else {
                EXPECT_EQ(value, destination[i].red) << c.sw << "x" << c.sh << "x" << c.sd << " texel " << i;
                EXPECT_EQ(value, destination[i].alpha) << i;
            }
        }
    }
}

// An unknown filter writes nothing and reports failure; null pointers and empty sources too.
TYPED_TEST(ResampleTypedTest, RefusedCalls)
{
    typedef TypeParam T;
    std::vector<Pixel<T>> source(4, grey(channelValue<T>(9)));
    const Pixel<T> marker(T(1), T(2), T(3), T(4));
    std::vector<Pixel<T>> destination(4, marker);
    EXPECT_FALSE(StretchImage(source.data(), destination.data(), 2, 2, 1, 2, 2, 1, static_cast<EResizeMode>(3)));
    EXPECT_FALSE(StretchImage(source.data(), destination.data(), 2, 2, 1, 2, 2, 1, static_cast<EResizeMode>(-1)));
    EXPECT_FALSE(StretchImage<T>(source.data(), nullptr, 2, 2, 1, 2, 2, 1, eResizeLinear));
    EXPECT_FALSE(StretchImage<T>(nullptr, destination.data(), 2, 2, 1, 2, 2, 1, eResizeLinear));
    // A source without texels cannot feed a destination.
    EXPECT_FALSE(StretchImage(source.data(), destination.data(), 0, 2, 1, 2, 2, 1, eResizeCubic));
    EXPECT_FALSE(StretchImage(source.data(), destination.data(), 2, 2, 0, 2, 2, 1, eResizeNearest));
    for (const Pixel<T>& texel : destination)
        EXPECT_EQ(marker, texel);
    // An empty destination is nothing to do.
    EXPECT_TRUE(StretchImage(source.data(), destination.data(), 2, 2, 1, 0, 2, 1, eResizeCubic));
    for (const Pixel<T>& texel : destination)
        EXPECT_EQ(marker, texel);
}

TEST(ResampleTest, DownscalePositions)
{
    // 5 to 2: 0.6 and 3.4, symmetric about the centre 2.
    EXPECT_FLOAT_EQ(0.6f, calculateDownscalePosition(0, 2, 0.4, 2.5));
    EXPECT_FLOAT_EQ(3.4f, calculateDownscalePosition(1, 2, 0.4, 2.5));
    // Halving puts every texel in the middle of its pair.
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(2.0f * i + 0.5f, calculateDownscalePosition(i, 5, 0.5, 2.0)) << i;
    // An unchanged axis maps each index to itself; a single texel sits at 0.
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(i), calculateDownscalePosition(i, 7, 1.0, 1.0)) << i;
    EXPECT_EQ(0.0f, calculateDownscalePosition(0, 1, 0.25, 4.0));
    // 10 to 3: first 1 - 0.3 = 0.7, last 3 * 10/3 - 2 + 0.3 = 8.3.
    EXPECT_NEAR(0.7f, calculateDownscalePosition(0, 3, 0.3, 10.0 / 3.0), 1e-6);
    EXPECT_NEAR(4.5f, calculateDownscalePosition(1, 3, 0.3, 10.0 / 3.0), 1e-6);
    EXPECT_NEAR(8.3f, calculateDownscalePosition(2, 3, 0.3, 10.0 / 3.0), 1e-6);
}

TEST(ResampleTest, Splines)
{
    struct Case {
        float samples[4];
        float t;
        float expected;
    };
    const Case cases[] = {
        {{3, 7, -2, 5}, 0.0f, 7.0f},        // t = 0 gives the second sample
        {{9, 9, 9, 9}, 0.37f, 9.0f},        // equal samples give that value
        {{0, 1, 2, 3}, 0.25f, 1.25f},       // a straight line is reproduced
        {{0, 0, 1, 1}, 0.5f, 0.5f},         // a step is halved in the middle
        {{0, 255, 255, 255}, 0.5f, 270.9375f}, // and overshoots beside it
        {{0, 0, 0, 255}, 0.5f, -15.9375f},  // and undershoots on the other side
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, evaluateSplines(c.samples, c.t)) << c.t;
}

// A hard edge grown with the cubic filter overshoots in the spline but is written in range.
TEST(ResampleTest, CubicOvershootSaturates)
{
    const unsigned char edge8[4] = {0, 0, 255, 255};
    std::vector<Pixel<unsigned char>> source8;
    for (unsigned char v : edge8)
        source8.push_back(Pixel<unsigned char>(v, v, v, v));
    std::vector<Pixel<unsigned char>> out8(8);
    ASSERT_TRUE(StretchImage(source8.data(), out8.data(), 4, 1, 1, 8, 1, 1, eResizeCubic));
    const int expected8[8] = {0, 0, 0, 127, 255, 255, 255, 255};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected8[i], out8[i].red) << i;

    std::vector<Pixel<unsigned short>> source16;
    for (unsigned char v : edge8)
        source16.push_back(Pixel<unsigned short>(v ? 65535 : 0, 0, 0, 0));
    std::vector<Pixel<unsigned short>> out16(8);
    ASSERT_TRUE(StretchImage(source16.data(), out16.data(), 4, 1, 1, 8, 1, 1, eResizeCubic));
    EXPECT_EQ(0, out16[1].red);
    EXPECT_EQ(32767, out16[3].red);
    EXPECT_EQ(65535, out16[5].red);

    std::vector<Pixel<float>> sourceF;
    for (unsigned char v : edge8)
        sourceF.push_back(Pixel<float>(v ? 1.0f : 0.0f, 0, 0, 0));
    std::vector<Pixel<float>> outF(8);
    ASSERT_TRUE(StretchImage(sourceF.data(), outF.data(), 4, 1, 1, 8, 1, 1, eResizeCubic));
    EXPECT_EQ(0.0f, outF[1].red);
    EXPECT_EQ(0.5f, outF[3].red);
    EXPECT_EQ(1.0f, outF[5].red);
}

// The largest 32-bit value converts to 2^32 as a float; it must come back saturated, not wrapped.
TEST(ResampleTest, Full32BitChannelsSaturate)
{
    const unsigned kMax = 4294967295u;
    struct Case {
        EResizeMode mode;
        unsigned sw, sh, dw, dh;
    };
    const Case cases[] = {
        {eResizeCubic, 4, 4, 2, 2}, // pre-blurred
        {eResizeCubic, 2, 2, 5, 5}, // growing, no pre-blur
        {eResizeCubic, 3, 3, 3, 3}, // pre-blurred at whole positions
        {eResizeLinear, 3, 3, 3, 3}, // whole positions
        {eResizeLinear, 4, 4, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<Pixel<unsigned int>> source(c.sw * c.sh, Pixel<unsigned int>(kMax, kMax, kMax, kMax));
        std::vector<Pixel<unsigned int>> out(c.dw * c.dh);
        ASSERT_TRUE(StretchImage(source.data(), out.data(), c.sw, c.sh, 1, c.dw, c.dh, 1, c.mode));
        for (const Pixel<unsigned int>& texel : out) {
            EXPECT_EQ(kMax, texel.red) << c.mode << " " << c.sw << " to " << c.dw;
            EXPECT_EQ(kMax, texel.alpha);
        }
    }
}

// Float texels outside [0, 1] are clamped by linear and cubic, kept by nearest; NaN becomes 0.
TEST(ResampleTest, FloatRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Pixel<float>> source = {Pixel<float>(-0.5f, 2.0f, nan, 0.25f), Pixel<float>(-0.5f, 2.0f, nan, 0.75f)};
    for (EResizeMode mode : {eResizeLinear, eResizeCubic}) {
        std::vector<Pixel<float>> out(2);
        ASSERT_TRUE(StretchImage(source.data(), out.data(), 2, 1, 1, 2, 1, 1, mode));
        for (const Pixel<float>& texel : out) {
            EXPECT_EQ(0.0f, texel.red) << mode;
            EXPECT_EQ(1.0f, texel.green) << mode;
            EXPECT_EQ(0.0f, texel.blue) << mode;
        }
        EXPECT_GE(out[0].alpha, 0.0f);
        EXPECT_LE(out[1].alpha, 1.0f);
    }
    std::vector<Pixel<float>> out(3);
    ASSERT_TRUE(StretchImage(source.data(), out.data(), 2, 1, 1, 3, 1, 1, eResizeNearest));
    EXPECT_EQ(-0.5f, out[2].red);
    EXPECT_EQ(2.0f, out[2].green);
    EXPECT_EQ(0.75f, out[2].alpha);
}

// The samplers on their own: clamped taps at the edges, the fraction from the unclamped position.
TEST(ResampleTest, SamplersAtTheEdges)
{
    std::vector<Pixel<unsigned char>> image = {Pixel<unsigned char>(10, 0, 0, 0), Pixel<unsigned char>(50, 0, 0, 0),
                                               Pixel<unsigned char>(90, 0, 0, 0), Pixel<unsigned char>(130, 0, 0, 0)};
    const unsigned w = 2, h = 2, d = 1;
    struct Case {
        float x, y;
        int linear;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 10},  {1.0f, 0.0f, 50},  {0.5f, 0.0f, 30}, {0.0f, 0.5f, 50},
        {0.5f, 0.5f, 70},  {1.5f, 1.5f, 130}, // past the last texel both taps are the edge
        {1.0f, 1.0f, 130},
    };
    for (const Case& c : cases) {
        Pixel<unsigned char> out;
        SampleLinear(image.data(), &out, w, h, d, c.x, c.y, 0.0f);
        EXPECT_EQ(c.linear, out.red) << c.x << "," << c.y;
    }
    // Cubic at whole positions returns the texel there.
    for (unsigned i = 0; i < 4; ++i) {
        Pixel<unsigned char> out;
        SampleCubic(image.data(), &out, w, h, d, static_cast<float>(i % 2), static_cast<float>(i / 2), 0.0f);
        EXPECT_EQ(image[i].red, out.red) << i;
    }
    // Null and empty arguments write nothing.
    Pixel<unsigned char> untouched(1, 2, 3, 4);
    SampleLinear<unsigned char>(nullptr, &untouched, w, h, d, 0, 0, 0);
    SampleCubic(image.data(), &untouched, 0u, h, d, 0, 0, 0);
    EXPECT_EQ(Pixel<unsigned char>(1, 2, 3, 4), untouched);
}

} // namespace
