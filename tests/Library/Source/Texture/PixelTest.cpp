#include "Library/Source/Texture/Pixel.h"

#include <gtest/gtest.h>

#include <cstring>

using qeltexture::Pixel;

TEST(Pixel, IsTheDenseRGBAMemoryLayoutOfAStandardTexture)
{
    // Four RGBA8 texels as they lie in a texture's data read back as an array of Pixel<unsigned char>.
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Pixel<unsigned char> texels[2];
    std::memcpy(texels, bytes, sizeof bytes);
    EXPECT_EQ(texels[0], Pixel<unsigned char>(1, 2, 3, 4));
    EXPECT_EQ(texels[1].red, 5);
    EXPECT_EQ(texels[1][3], 8);
    texels[1][1] = 60;
    EXPECT_EQ(texels[1].green, 60);
    EXPECT_NE(texels[0], texels[1]);
    EXPECT_EQ(Pixel<float>(), Pixel<float>(0.f, 0.f, 0.f, 0.f));
}
