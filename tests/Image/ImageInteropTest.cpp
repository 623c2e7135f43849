// Interoperability with an independent implementation: ImageMagick writes files in many variants
// of each format and its own decoding is the reference for ours; and ImageMagick reads the files
// that our writers produce to the same pixels.
#include "Image/QELBitmap.h"

#include "tests/Image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using qeltexture::CQELBitmap;
using namespace imagetest;

namespace {

constexpr unsigned int kWidth = 13;
constexpr unsigned int kHeight = 7;

// One file variant written by ImageMagick.
struct Variant {
    const char* name;
    const char* options;  // ImageMagick options before the output file
    const char* target;   // output name, with ImageMagick's format prefix
    bool opaque;          // whether the source picture is opaque
    int tolerance;        // largest allowed difference from ImageMagick's decoding
    const char* header;   // expected bytes at the header offset that identify the variant
    size_t headerOffset;
    // ImageMagick scales a 1-bit alpha to 128, not 255: compare only whether alpha is set.
    bool binaryAlpha = false;
};

const Variant kVariants[] = {
    // BMP: information headers of 40 and 124 bytes, the core header, palettes, RLE8, bit fields.
    {"bmp3-24bit", "-type TrueColor", "BMP3:v.bmp", true, 0, "\x28\x00\x00\x00", 14},
    {"bmp3-32bit-alpha", "-define bmp3:alpha=true", "BMP3:v.bmp", false, 0, "\x20\x00", 28},
    {"bmp5-24bit", "-type TrueColor", "BMP:v.bmp", true, 0, "\x7c\x00\x00\x00", 14},
    {"bmp5-32bit-bitfields-alpha", "-type TrueColorAlpha", "BMP:v.bmp", false, 0,
     "\x20\x00\x03\x00", 28},
    {"bmp-8bit-palette", "-type Palette -compress None", "BMP3:v.bmp", true, 0,
     "\x08\x00\x00\x00", 28},
    {"bmp-8bit-rle8", "-type Palette -compress RLE", "BMP3:v.bmp", true, 0, "\x08\x00\x01\x00",
     28},
    {"bmp-4bit-palette", "-colors 16 -type Palette -compress None", "BMP3:v.bmp", true, 0,
     "\x04\x00", 28},
    {"bmp-1bit-palette", "-colors 2 -type Palette -compress None", "BMP3:v.bmp", true, 0,
     "\x01\x00", 28},
    {"bmp2-core-header", "-type TrueColor", "BMP2:v.bmp", true, 0, "\x0c\x00\x00\x00", 14},
    {"bmp-16bit-rgb565", "-alpha off -define bmp:subtype=RGB565", "BMP:v.bmp", true, 1, "\x10\x00\x03\x00",
     28},
    {"bmp-16bit-rgb555", "-alpha off -define bmp:subtype=RGB555", "BMP:v.bmp", true, 1, "\x10\x00\x03\x00",
     28},
    {"bmp-16bit-argb1555", "-channel A -threshold 50% +channel -define bmp:subtype=ARGB1555",
     "BMP:v.bmp", false, 1, "\x10\x00\x03\x00", 28, true},
    // TGA: true colour, run-length encoded, colour-mapped and grey.
    {"tga-24bit", "-type TrueColor", "TGA:v.tga", true, 0, "\x02", 2},
    {"tga-32bit", "-type TrueColorAlpha", "TGA:v.tga", false, 0, "\x02", 2},
    {"tga-24bit-top-left", "-type TrueColor -orient TopLeft", "TGA:v.tga", true, 0, "\x18\x20", 16},
    {"tga-32bit-top-left", "-type TrueColorAlpha -orient TopLeft", "TGA:v.tga", false, 0,
     "\x20\x28", 16},
    {"tga-24bit-rle", "-type TrueColor -compress RLE", "TGA:v.tga", true, 0, "\x0a", 2},
    {"tga-32bit-rle", "-type TrueColorAlpha -compress RLE", "TGA:v.tga", false, 0, "\x0a", 2},
    {"tga-colour-mapped", "-type Palette", "TGA:v.tga", true, 0, "\x01\x01", 1},
    {"tga-colour-mapped-rle", "-type Palette -compress RLE", "TGA:v.tga", true, 0, "\x01\x09", 1},
    {"tga-grey", "-type Grayscale", "TGA:v.tga", true, 0, "\x03", 2},
    {"tga-grey-rle", "-type Grayscale -compress RLE", "TGA:v.tga", true, 0, "\x0b", 2},
    // PNG: every colour type, low and high bit depths, transparency chunks, interlacing.
    {"png-rgba", "", "PNG32:v.png", false, 0, "\x08\x06", 24},
    {"png-rgb", "", "PNG24:v.png", true, 0, "\x08\x02", 24},
    {"png-palette", "", "PNG8:v.png", true, 0, "\x08\x03", 24},
    {"png-palette-trns", "-channel A -threshold 50% +channel", "PNG8:v.png", false, 0,
     "\x08\x03", 24},
    {"png-grey", "-type Grayscale -depth 8", "PNG:v.png", true, 0, "\x08\x00", 24},
    {"png-grey-2bit", "-type Grayscale -depth 2", "PNG:v.png", true, 0, "\x02\x00", 24},
    {"png-grey-alpha", "-type GrayscaleAlpha -depth 8", "PNG:v.png", false, 0, "\x08\x04", 24},
    {"png-rgb-16bit", "-depth 16", "PNG48:v.png", true, 0, "\x10\x02", 24},
    {"png-rgba-16bit", "-depth 16", "PNG64:v.png", false, 0, "\x10\x06", 24},
    {"png-interlaced", "-interlace PNG", "PNG32:v.png", false, 0, "\x08\x06\x00\x00\x01", 24},
    // JPEG: ImageMagick decodes through the same system library, so it agrees with us to within
    // a rounding step.
    {"jpeg-420", "-quality 90", "JPG:v.jpg", true, 1, "\xff\xd8\xff\xe0", 0},
    {"jpeg-444", "-quality 95 -sampling-factor 1x1", "JPG:v.jpg", true, 1, "\xff\xd8\xff\xe0", 0},
    {"jpeg-grey", "-type Grayscale", "JPG:v.jpg", true, 1, "\xff\xd8\xff\xe0", 0},
    {"jpeg-progressive", "-interlace JPEG", "JPG:v.jpg", true, 1, "\xff\xd8\xff\xe0", 0},
};

/// @brief The output file name of a variant, without ImageMagick's format prefix.
std::string fileNameOf(const Variant& v)
{
    std::string target = v.target;
    return target.substr(target.find(':') + 1);
}

class ImageMagickFiles : public ::testing::TestWithParam<Variant> {};

} // namespace

TEST_P(ImageMagickFiles, ReadToImageMagicksOwnPixels)
{
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    const Variant& v = GetParam();
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string target = std::string(v.target);
    const std::string prefix = target.substr(0, target.find(':') + 1);
    const std::string path = dir.file(fileNameOf(v));
    ASSERT_TRUE(convertFromRGBA(testPicture(kWidth, kHeight, v.opaque), kWidth, kHeight,
                                v.options, prefix + path, dir.file("source.rgba")));
    // The file is the variant it claims to be.
    const Bytes file = readFile(path);
    const std::string header = v.header;
    ASSERT_GE(file.size(), v.headerOffset + header.size());
    EXPECT_EQ(std::string(file.begin() + v.headerOffset,
                          file.begin() + v.headerOffset + header.size()),
              header);

    const Bytes reference = convertToRGBA(path, dir.file("reference.rgba"));
    ASSERT_EQ(reference.size(), size_t(kWidth) * kHeight * 4);
    CQELBitmap bitmap(path.c_str());
    ASSERT_NE(bitmap.getDataPtr(), nullptr);
    ASSERT_EQ(bitmap.getWidth(), kWidth);
    ASSERT_EQ(bitmap.getHeight(), kHeight);
    Bytes ours(bitmap.getDataPtr(), bitmap.getDataPtr() + reference.size());
    Bytes expected = reference;
    if (v.binaryAlpha) {
        for (size_t i = 3; i < ours.size(); i += 4) {
            EXPECT_EQ(ours[i] == 255, reference[i] != 0) << "pixel " << i / 4;
            ours[i] = expected[i] = 0;
        }
    }
    EXPECT_LE(maxDifference(ours, expected), v.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Variants, ImageMagickFiles, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

TEST(ImageMagickReadsOurFiles, LosslessWritersGiveTheSamePixels)
{
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Bytes picture = testPicture(kWidth, kHeight, false);
    CQELBitmap bitmap(kWidth, kHeight, const_cast<unsigned char*>(picture.data()), false);
    struct Case {
        CQELBitmap::EQELImageTypes type;
        const char* name;
    } cases[] = {{CQELBitmap::eBMP, "ours.bmp"}, {CQELBitmap::ePNG, "ours.png"},
                 {CQELBitmap::eTGA, "ours.tga"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(bitmap.saveFile(dir.file(c.name).c_str(), c.type));
        EXPECT_EQ(convertToRGBA(dir.file(c.name), dir.file("decoded.rgba")), picture);
    }
}

TEST(ImageMagickReadsOurFiles, JpegWriterGivesOurPixelsWithinRounding)
{
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Bytes picture = testPicture(kWidth, kHeight, false);
    CQELBitmap bitmap(kWidth, kHeight, const_cast<unsigned char*>(picture.data()), false);
    const std::string path = dir.file("ours.jpg");
    ASSERT_TRUE(bitmap.saveFile(path.c_str(), CQELBitmap::eJPEG));
    const Bytes theirs = convertToRGBA(path, dir.file("decoded.rgba"));
    CQELBitmap back(path.c_str());
    ASSERT_NE(back.getDataPtr(), nullptr);
    const Bytes ours(back.getDataPtr(), back.getDataPtr() + picture.size());
    EXPECT_LE(maxDifference(ours, theirs), 1);
    // ImageMagick sees no alpha in it either.
    for (size_t i = 3; i < theirs.size(); i += 4) ASSERT_EQ(theirs[i], 255);
}
