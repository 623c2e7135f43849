#include "Image/JPEGCodec.h"

#include "tests/Image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include <jpeglib.h>

using qeltexture::CQELJpegIO;
using namespace imagetest;
using brindletest::psnrRGBA8;

namespace {

/// @brief Bytes from a list of values.
Bytes bytes(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values) u8(b, uint32_t(v));
    return b;
}

/// @brief A smooth RGBA8 picture (JPEG's loss stays small on it) with varied alpha.
Bytes smoothPicture(unsigned int width, unsigned int height)
{
    Bytes p;
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            u8(p, 40 + x * 160 / width);
            u8(p, 30 + y * 180 / height);
            u8(p, 200 - (x + y) * 100 / (width + height));
            u8(p, (x * 9 + y * 5) & 0xFF);
        }
    }
    return p;
}

/// @brief Writes a one-component (grey-scale) JPEG of the given grey rows with the library.
bool writeGreyJpeg(const std::string& path, const Bytes& grey, unsigned int width,
                   unsigned int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPLE*>(grey.data() + size_t(info.next_scanline) * width);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

class JPEGCodec : public ::testing::Test {
protected:
    /// @brief Saves the picture with the codec and returns the file's bytes.
    Bytes save(const Bytes& picture, unsigned int width, unsigned int height)
    {
        const std::string path = dir.file("saved.jpg");
        if (!codec.SaveImage(path.c_str(), picture.data(), width, height)) return Bytes();
        return readFile(path);
    }
    /// @brief Writes the file and loads it through the codec.
    Loaded loadJpeg(const Bytes& file) { return loadBytes(codec, dir.file("in.jpg"), file); }

    TempDir dir;
    CQELJpegIO codec;
};

} // namespace

TEST_F(JPEGCodec, RecognisesJfifAndExifStarts)
{
    struct Case {
        Bytes start;
        bool valid;
    } cases[] = {{bytes({0xFF, 0xD8, 0xFF, 0xE0}), true}, {bytes({0xFF, 0xD8, 0xFF, 0xE1, 0}), true},
                 {bytes({0xFF, 0xD8, 0xFF, 0xDB}), false}, {bytes({0xFF, 0xD8, 0xFF, 0xE2}), false},
                 {bytes({0xFF, 0xD8, 0xFF}), false}, {Bytes(), false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(dir.file("sig.jpg"), c.start));
        EXPECT_EQ(codec.IsValidImage(dir.file("sig.jpg").c_str()), c.valid);
    }
    EXPECT_FALSE(codec.IsValidImage(dir.file("missing.jpg").c_str()));
    EXPECT_STREQ(codec.GetInfo(), "JpegLib version 8`");
    EXPECT_EQ(std::string(codec.GetInfo()).size(), 18u);
}

TEST_F(JPEGCodec, SavesWithinJpegLossAndDropsAlpha)
{
    const Bytes picture = smoothPicture(33, 17);
    const Bytes file = save(picture, 33, 17);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(writeFile(dir.file("in.jpg"), file));
    EXPECT_TRUE(codec.IsValidImage(dir.file("in.jpg").c_str()));
    const Loaded back = loadJpeg(file);
    ASSERT_TRUE(back.bOk);
    EXPECT_EQ(back.uWidth, 33u);
    EXPECT_EQ(back.uHeight, 17u);
    ASSERT_EQ(back.pixels.size(), picture.size());
    for (size_t i = 3; i < back.pixels.size(); i += 4) ASSERT_EQ(back.pixels[i], 255);
    EXPECT_GT(psnrRGBA8(back.pixels, picture, 3), 30.0);

    // The same pixels give the same file.
    EXPECT_EQ(save(picture, 33, 17), file);
}

TEST_F(JPEGCodec, SaveQualityMustLieBetween1And100)
{
    const Bytes picture = smoothPicture(8, 8);
    struct Case {
        unsigned int quality;
        bool saves;
    } cases[] = {{0, false}, {101, false}, {1, true}, {100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        const std::string path = dir.file("q" + std::to_string(c.quality) + ".jpg");
        codec.setSaveQualityLevel(c.quality);
        EXPECT_EQ(codec.SaveImage(path.c_str(), picture.data(), 8, 8), c.saves);
        EXPECT_EQ(fileExists(path), c.saves);
    }
    codec.setSaveQualityLevel(100);
    const Loaded best = loadJpeg(readFile(dir.file("q100.jpg")));
    const Loaded worst = loadJpeg(readFile(dir.file("q1.jpg")));
    ASSERT_TRUE(best.bOk);
    ASSERT_TRUE(worst.bOk);
    // Chroma is subsampled, so even quality 100 loses a little colour.
    EXPECT_GT(psnrRGBA8(best.pixels, picture, 3), 30.0);
    EXPECT_GT(psnrRGBA8(best.pixels, picture, 3), psnrRGBA8(worst.pixels, picture, 3) + 5.0);

    EXPECT_FALSE(codec.SaveImage(dir.file("a.jpg").c_str(), nullptr, 8, 8));
    EXPECT_FALSE(codec.SaveImage(dir.file("b.jpg").c_str(), picture.data(), 0, 8));
    EXPECT_FALSE(codec.SaveImage(dir.file("c.jpg").c_str(), picture.data(), 8, 0));
    EXPECT_FALSE(codec.SaveImage(dir.file("no/such/d.jpg").c_str(), picture.data(), 8, 8));
    EXPECT_FALSE(fileExists(dir.file("a.jpg")));
}

TEST_F(JPEGCodec, GreyFilesLoadWithEqualColourChannelsAndOpaqueAlpha)
{
    Bytes grey;
    for (unsigned int i = 0; i < 24 * 16; ++i) u8(grey, 20 + (i % 24) * 8);
    const std::string path = dir.file("grey.jpg");
    ASSERT_TRUE(writeGreyJpeg(path, grey, 24, 16));
    const Loaded got = load(codec, path);
    ASSERT_TRUE(got.bOk);
    ASSERT_EQ(got.pixels.size(), grey.size() * 4);
    for (size_t i = 0; i < grey.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(got.pixels[4 * i], got.pixels[4 * i + 1]);
        ASSERT_EQ(got.pixels[4 * i], got.pixels[4 * i + 2]);
        ASSERT_EQ(got.pixels[4 * i + 3], 255);
        ASSERT_LE(std::abs(int(got.pixels[4 * i]) - int(grey[i])), 8);
    }
}

TEST_F(JPEGCodec, FourComponentFilesAreRefusedWithoutEndingTheProcess)
{
    // The library converts only grey, YCbCr and RGB files to RGB: a CMYK or YCCK file is an
    // unsupported conversion, which fails the load and lets the process go on.
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(int(stored));
        const std::string path = dir.file("four.jpg");
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = 8;
        info.image_height = 8;
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&info);
        jpeg_set_colorspace(&info, stored);
        jpeg_start_compress(&info, TRUE);
        Bytes row(8 * 4, 0x40);
        while (info.next_scanline < 8) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        ASSERT_EQ(std::fclose(file), 0);
        EXPECT_FALSE(load(codec, path).bOk);
    }
}

TEST_F(JPEGCodec, ReadsExifFiles)
{
    // Replace the JFIF segment by a small EXIF segment.
    const Bytes jfif = save(smoothPicture(16, 16), 16, 16);
    ASSERT_GT(jfif.size(), 20u);
    const size_t app0Length = size_t(jfif[4]) << 8 | jfif[5];
    Bytes exif = bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0});
    exif.insert(exif.end(), jfif.begin() + 4 + app0Length, jfif.end());
    ASSERT_TRUE(writeFile(dir.file("exif.jpg"), exif));
    EXPECT_TRUE(codec.IsValidImage(dir.file("exif.jpg").c_str()));
    const Loaded got = load(codec, dir.file("exif.jpg"));
    ASSERT_TRUE(got.bOk);
    EXPECT_EQ(got.pixels, loadJpeg(jfif).pixels);
}

TEST_F(JPEGCodec, CorruptFilesFailWithoutEndingTheProcess)
{
    const Bytes good = save(smoothPicture(64, 48), 64, 48);
    ASSERT_TRUE(loadJpeg(good).bOk);
    // Cut in half, cut inside the headers, nothing after the start marker.
    for (size_t n : {good.size() / 2, size_t(100), size_t(20), size_t(4), size_t(0)}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(loadJpeg(Bytes(good.begin(), good.begin() + n)).bOk);
    }
    // Garbage after the JFIF segment.
    Bytes garbage(good.begin(), good.begin() + 20);
    fill(garbage, 200, 0x33);
    EXPECT_FALSE(loadJpeg(garbage).bOk);
    // A frame header declaring zero lines.
    Bytes zeroHeight = good;
    for (size_t i = 2; i + 9 < zeroHeight.size(); ++i) {
        if (zeroHeight[i] == 0xFF && zeroHeight[i + 1] == 0xC0) {
            zeroHeight[i + 5] = 0;
            zeroHeight[i + 6] = 0;
            break;
        }
    }
    EXPECT_FALSE(loadJpeg(zeroHeight).bOk);
    // Frame headers declaring more pixels than the data holds: 128 x 96, whose scan data ends
    // at the end marker a quarter of the way through, and 65500 x 65500, past the size limit
    // and refused before any pixels are allocated.
    for (unsigned int side : {128u, 65500u}) {
        SCOPED_TRACE(side);
        Bytes wrong = good;
        for (size_t i = 2; i + 9 < wrong.size(); ++i) {
            if (wrong[i] == 0xFF && wrong[i + 1] == 0xC0) {
                const unsigned int lines = side == 128 ? 96 : side;
                wrong[i + 5] = uint8_t(lines >> 8);
                wrong[i + 6] = uint8_t(lines);
                wrong[i + 7] = uint8_t(side >> 8);
                wrong[i + 8] = uint8_t(side);
                break;
            }
        }
        EXPECT_FALSE(loadJpeg(wrong).bOk);
    }
    EXPECT_FALSE(load(codec, dir.file("missing.jpg")).bOk);
}
