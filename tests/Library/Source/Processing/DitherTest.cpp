// Tests of the error-diffusion dithering: the depth rules of the target formats, the quantiser
// and the error shares of worked examples, clamping, edges and depth slices.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Library/Source/Processing/Dither.h"

using namespace qeltexture;

namespace {

/// @brief An RGBA8 image of w x h x d texels whose red channels are the given values (x fastest),
/// green, blue and alpha 0, 0, 255.
std::vector<unsigned char> redImage(const std::vector<int>& reds)
{
    std::vector<unsigned char> image(reds.size() * 4);
    for (size_t i = 0; i < reds.size(); ++i) {
        image[i * 4] = static_cast<unsigned char>(reds[i]);
        image[i * 4 + 3] = 255;
    }
    return image;
}

/// @brief The red channels of an RGBA8 image.
std::vector<int> reds(const std::vector<unsigned char>& image)
{
    std::vector<int> out;
    for (size_t i = 0; i < image.size(); i += 4)
        out.push_back(image[i]);
    return out;
}

const PixelType kRed5 = PixelType('r', 'g', 'b', 0, 5, 8, 8, 0);

} // namespace

TEST(Dither, DepthsOfTargetFormats)
{
    struct Case {
        PixelType format;
        uint8_t depths[4];
    };
    const Case cases[] = {
        {PixelType('r', 'g', 'b', 0, 5, 6, 5, 0), {5, 6, 5, 0}},
        {PixelType('l', 'g', 'r', 0, 6, 5, 5, 0), {5, 5, 6, 0}}, // 'l' overwritten by the later letters
        {PixelType('a', 'i', 0, 0, 4, 4, 0, 0), {4, 4, 4, 4}},
        {PixelType('x', 'b', 'g', 'r', 1, 2, 3, 4), {4, 3, 2, 1}},
        {QELStandard8PixelType, {8, 8, 8, 8}},
        {PixelType(eQELTPF_QELTCI_2bpp_RGB), {5, 5, 5, 0}},
        {PixelType(eQELTPF_QELTCII_4bpp), {4, 4, 4, 3}},
        {PixelType(eQELTPF_BW1bpp), {1, 1, 1, 0}},
        {PixelType(eQELTPF_ETC2_RGB_A1), {5, 5, 5, 1}},
        {PixelType(eQELTPF_EAC_RG11), {11, 11, 0, 0}},
        {PixelType(eQELTPF_ASTC_4x4), {0, 0, 0, 0}},
        {PixelType(eQELTPF_NumCompressedPFs), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t depths[4] = {99, 99, 99, 99};
        getDitherDepths(c.format, depths);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(depths[i], c.depths[i]) << std::hex << c.format.PixelTypeID << " channel " << i;
    }
}

TEST(Dither, QuantisesAndSpreadsTheErrorInColumnOrder)
{
    // 2 x 2, red to 5 bits: 200 becomes 206 (error -6: right -3, lower and lower-right -1 each);
    // 100 becomes 99 with no share. Green at 8 bits is untouched.
    std::vector<unsigned char> image = redImage({200, 100, 100, 100});
    image[1] = 123;
    Dither(image.data(), kRed5, 2, 2, 1);
    EXPECT_EQ(reds(image), (std::vector<int>{206, 99, 99, 99}));
    EXPECT_EQ(image[1], 123);
    EXPECT_EQ(image[3], 255);
}

TEST(Dither, SharesAreClampedAndStopAtTheEdges)
{
    struct Case {
        uint32_t w, h, d;
        std::vector<int> in, out;
    };
    const Case cases[] = {
        // 250 -> 255 (error -5): the right neighbour 0 would go below 0.
        {2, 1, 1, {250, 0}, {255, 0}},
        // 7 -> 0 (error 7): the right neighbour 254 + 3 saturates at 255, which stays 255.
        {2, 1, 1, {7, 254}, {0, 255}},
        // A column of width 1 passes its error only downwards: 7 -> 0, below gets 7 / 4 = 1.
        {1, 2, 1, {7, 40}, {0, 41}},
        // A single row only to the right: 7 -> 0, right gets 3.
        {2, 1, 1, {7, 40}, {0, 41}},
        // Nothing crosses from one depth slice to the next.
        {1, 1, 2, {200, 200}, {206, 206}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> image = redImage(c.in);
        Dither(image.data(), kRed5, c.w, c.h, c.d);
        EXPECT_EQ(reds(image), c.out) << c.w << "x" << c.h << "x" << c.d;
    }
}

TEST(Dither, LeavesDataAloneWithoutLowDepthChannels)
{
    const PixelType targets[] = {PixelType(eQELTPF_BC7), PixelType(eQELTPF_UYVY), PixelType(eQELTPF_YUY2),
                                 PixelType(eQELTPF_RGBG8888), PixelType(eQELTPF_GRGB8888),
                                 PixelType(eQELTPF_ASTC_6x6x6), QELStandard8PixelType, QELStandard32PixelType};
    std::vector<unsigned char> original(3 * 2 * 4);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<unsigned char>(i * 37 + 5);
    for (const PixelType& target : targets) {
        std::vector<unsigned char> image = original;
        Dither(image.data(), target, 3, 2, 1);
        EXPECT_EQ(image, original) << std::hex << target.PixelTypeID;
    }
}

TEST(Dither, AlphaIsDitheredOnlyForLowAlphaDepths)
{
    // ETC2 RGB A1 dithers alpha to 1 bit: 200 gives (200 & 128) + (200 >> 1) = 228. Red, green and
    // blue go to 5 bits: 100 gives 99.
    unsigned char texel[4] = {100, 100, 100, 200};
    Dither(texel, PixelType(eQELTPF_ETC2_RGB_A1), 1, 1, 1);
    EXPECT_EQ(texel[0], 99);
    EXPECT_EQ(texel[3], 228);

    unsigned char opaque[4] = {100, 100, 100, 200};
    Dither(opaque, PixelType(eQELTPF_ETC2_RGB), 1, 1, 1);
    EXPECT_EQ(opaque[3], 200);

    Dither(nullptr, kRed5, 4, 4, 1); // a null level changes nothing and does not crash
}
