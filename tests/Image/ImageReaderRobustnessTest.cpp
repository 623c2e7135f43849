// Image readers under damaged input: BMP, TGA, PNG and JPEG files written by the bitmap's own
// codecs and by the independent ImageMagick tool, read back cut to every length, with seeded bit
// flips and garbled bytes, and hand-made hostile headers (huge, zero and negative dimensions, bit
// depths and palettes out of range, offsets past the file, run-length packets past the image).
// Every load must end in a clean failure (no pixels, 0 x 0) or in width x height x 4 readable
// bytes of pixels; nothing may crash, read out of bounds or allocate from an unchecked size.
#include "Image/QELBitmap.h"

#include "tests/RobustnessUtil.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <climits>

using qeltexture::CQELBitmap;
using namespace robusttest;

namespace {

/// Largest image the codecs accept, in pixels.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

/// A valid image file and how strictly its truncated copies are judged.
struct ImageFixture {
    std::string name;
    std::string extension;
    Bytes bytes;
    /// Truncations shorter than this must fail; 0 when only the cut in half must (files of the
    /// independent tool, whose trailing parts are not known here).
    size_t strictBelow = 0;
};

/// @brief Loads the bytes as a file of the given extension and checks the result: no pixels and
/// 0 x 0, or width x height x 4 readable bytes within the codecs' limit. True when it loaded.
bool loadAndCheck(const TempDir& dir, const Bytes& bytes, const std::string& extension, const std::string& what)
{
    const std::string path = dir.file("input" + extension);
    EXPECT_TRUE(writeFile(path, bytes)) << what;
    CaseScope scope(what);
    CQELBitmap bitmap(path.c_str());
    const unsigned char* pixels = bitmap.getDataPtr();
    if (!pixels) {
        EXPECT_EQ(bitmap.getWidth(), 0u) << what << ": no pixels but a width";
        EXPECT_EQ(bitmap.getHeight(), 0u) << what << ": no pixels but a height";
        return false;
    }
    const uint64_t count = uint64_t(bitmap.getWidth()) * bitmap.getHeight();
    EXPECT_GT(count, 0u) << what << ": pixels of an empty image";
    EXPECT_LE(count, kMaxPixels) << what << ": an image beyond the codecs' limit loaded";
    if (count > 0 && count <= kMaxPixels) touchBytes(pixels, count * 4);
    return true;
}

/// @brief A deterministic RGBA8 picture with varied colours and alpha.
Bytes picture(unsigned width, unsigned height)
{
    Bytes p(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            uint8_t* px = &p[(size_t(y) * width + x) * 4];
            px[0] = uint8_t(x * 19 + y * 3);
            px[1] = uint8_t(y * 27 + x);
            px[2] = uint8_t((x ^ y) * 41);
            px[3] = uint8_t(255 - x * 9 - y * 5);
        }
    return p;
}

/// @brief Saves the picture with one of the bitmap's codecs and returns the file's bytes.
Bytes savedImage(const TempDir& dir, CQELBitmap::EQELImageTypes type, const std::string& fileName)
{
    Bytes p = picture(13, 9);
    CQELBitmap bitmap(13, 9, p.data(), true);
    const std::string path = dir.file(fileName);
    EXPECT_TRUE(bitmap.saveFile(path.c_str(), type)) << fileName;
    return readFile(path);
}

/// @brief The valid image files: the bitmap's own writers, and the independent tool's variants of
/// each format when it is installed.
std::vector<ImageFixture> buildImageFixtures(const TempDir& dir)
{
    std::vector<ImageFixture> out;
    const Bytes bmp = savedImage(dir, CQELBitmap::eBMP, "own.bmp");
    const Bytes tga = savedImage(dir, CQELBitmap::eTGA, "own.tga");
    const Bytes png = savedImage(dir, CQELBitmap::ePNG, "own.png");
    const Bytes jpg = savedImage(dir, CQELBitmap::eJPEG, "own.jpg");
    out.push_back({"own_bmp32", ".bmp", bmp, bmp.size()});
    out.push_back({"own_tga32", ".tga", tga, tga.size()});
    out.push_back({"own_png_rgba", ".png", png, png.size() >= 12 ? png.size() - 12 : 0}); // IEND may go
    out.push_back({"own_jpeg", ".jpg", jpg, jpg.size() >= 2 ? jpg.size() - 2 : 0});       // EOI may go
    if (!haveConvert()) return out;

    const std::string source = dir.file("own.png");
    struct Variant {
        const char* name;
        const char* options;
        const char* target; ///< output with its format prefix; the extension is taken from it
        const char* extension;
    };
    const Variant variants[] = {
        {"magick_bmp3_24bit", "-alpha off -type TrueColor", "BMP3:m1.bmp", ".bmp"},
        {"magick_bmp3_8bit_palette", "-alpha off -type Palette", "BMP3:m2.bmp", ".bmp"},
        {"magick_bmp3_rle8", "-alpha off -type Palette -compress RLE", "BMP3:m3.bmp", ".bmp"},
        {"magick_bmp3_1bit", "-alpha off -type Bilevel", "BMP3:m4.bmp", ".bmp"},
        {"magick_bmp_v5_alpha", "-type TrueColorAlpha", "BMP:m5.bmp", ".bmp"},
        {"magick_bmp3_4bit_palette", "-alpha off -colors 16 -type Palette", "BMP3:m16.bmp", ".bmp"},
        {"magick_bmp_v5_rgb565_bitfields", "-alpha off -define bmp:subtype=RGB565", "BMP:m17.bmp", ".bmp"},
        {"magick_tga_16bit_attribute", "-depth 5", "TGA:m18.tga", ".tga"},
        {"magick_tga_16bit_rle", "-alpha off -depth 5 -compress RLE", "TGA:m19.tga", ".tga"},
        {"magick_tga_truecolour", "-alpha off -type TrueColor", "TGA:m6.tga", ".tga"},
        {"magick_tga_alpha_rle", "-type TrueColorAlpha -compress RLE", "TGA:m7.tga", ".tga"},
        {"magick_tga_grey", "-alpha off -type Grayscale", "TGA:m8.tga", ".tga"},
        {"magick_tga_colour_mapped", "-alpha off -type Palette", "TGA:m9.tga", ".tga"},
        {"magick_png8_palette", "", "PNG8:m10.png", ".png"},
        {"magick_png_grey16", "-alpha off -type Grayscale -depth 16", "PNG:m11.png", ".png"},
        {"magick_png_interlaced", "-interlace PNG", "PNG32:m12.png", ".png"},
        {"magick_jpeg_baseline", "-alpha off -quality 80", "JPEG:m13.jpg", ".jpg"},
        {"magick_jpeg_progressive", "-alpha off -interlace JPEG", "JPEG:m14.jpg", ".jpg"},
        {"magick_jpeg_grey", "-alpha off -type Grayscale", "JPEG:m15.jpg", ".jpg"},
    };
    for (const Variant& v : variants) {
        const std::string target(v.target);
        const std::string format = target.substr(0, target.find(':') + 1);
        const std::string path = dir.file(target.substr(target.find(':') + 1));
        EXPECT_TRUE(runImageMagick("'" + source + "' " + v.options + " " + format + "'" + path + "'")) << v.name;
        out.push_back({v.name, v.extension, readFile(path), 0});
    }
    return out;
}

/// @brief The fixtures, built once per run in a directory that lives as long as the process.
const std::vector<ImageFixture>& imageFixtures()
{
    static TempDir dir;
    static const std::vector<ImageFixture> fixtures = buildImageFixtures(dir);
    return fixtures;
}

// Every fixture loads; the damaged copies are measured against these.
TEST(ImageReaderRobustness, ValidFilesLoad)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    for (const ImageFixture& f : imageFixtures()) {
        ASSERT_FALSE(f.bytes.empty()) << f.name << ": no file was written";
        EXPECT_TRUE(loadAndCheck(dir, f.bytes, f.extension, f.name + " whole")) << f.name;
    }
}

// Cut short: a clean failure, never an over-read; the bitmap's own files and every file cut in
// half are refused.
TEST(ImageReaderRobustness, TruncatedFilesAreRefused)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::vector<ImageFixture>& fixtures = imageFixtures();
    QuietStderr quiet;
    for (const ImageFixture& f : fixtures) {
        for (size_t length : truncationLengths(f.bytes.size())) {
            const Bytes cut(f.bytes.begin(), f.bytes.begin() + long(length));
            const std::string what = f.name + " truncated to " + std::to_string(length) + " of " +
                                     std::to_string(f.bytes.size());
            const bool loaded = loadAndCheck(dir, cut, f.extension, what);
            if (length < f.strictBelow || length == f.bytes.size() / 2) {
                EXPECT_FALSE(loaded) << what << ": a truncated image loaded";
            }
        }
    }
}

// Seeded bit flips, garbled bytes, extreme fields and shifted bytes: a clean failure or a whole
// image.
TEST(ImageReaderRobustness, DamagedFilesFailCleanlyOrLoadWhole)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    uint32_t seed = 2000;
    const std::vector<ImageFixture>& fixtures = imageFixtures();
    QuietStderr quiet;
    for (const ImageFixture& f : fixtures)
        for (const Mutation& m : makeMutations(f.bytes, ++seed, mutationCount(160)))
            loadAndCheck(dir, m.data, f.extension, f.name + " " + m.name);
}

/// A hand-made hostile image file.
struct HostileImage {
    std::string name;
    std::string extension;
    Bytes bytes;
    bool mustFail = true;    ///< false: loading is allowed when the result is whole
    bool memoryCheck = true; ///< the file cannot justify a large buffer (uncompressed data)
};

/// @brief A BMP file: file header, a 40-byte info header (or the given header size), palette and
/// pixel bytes; bfOffBits points after the palette unless offBits is given.
Bytes bmpFile(int32_t width, int32_t height, uint32_t bpp, uint32_t compression, uint32_t colours,
              const Bytes& palette, const Bytes& pixels, uint32_t headerSize = 40, uint32_t offBits = 0)
{
    Bytes b = {'B', 'M'};
    const uint32_t offset = offBits ? offBits : 14 + headerSize + uint32_t(palette.size());
    put32(b, uint32_t(offset + pixels.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, headerSize);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, bpp);
    put32(b, compression);
    put32(b, uint32_t(pixels.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, colours);
    put32(b, 0);
    if (headerSize > 40) fill(b, headerSize - 40, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

/// @brief A TGA file: the 18-byte header, an image id of idLength bytes, then the body.
Bytes tgaFile(uint8_t idLength, uint8_t mapType, uint8_t imageType, uint16_t mapFirst, uint16_t mapLength,
              uint8_t mapEntryBits, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor,
              const Bytes& body, bool writeId = true)
{
    Bytes b;
    put8(b, idLength);
    put8(b, mapType);
    put8(b, imageType);
    put16(b, mapFirst);
    put16(b, mapLength);
    put8(b, mapEntryBits);
    put16(b, 0);
    put16(b, 0);
    put16(b, width);
    put16(b, height);
    put8(b, depth);
    put8(b, descriptor);
    if (writeId) fill(b, idLength, 'i');
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

/// @brief The PNG with its IHDR fields replaced and its CRC recomputed (IHDR data at 16..28).
Bytes patchPNGHeader(Bytes png, uint32_t width, uint32_t height, int bitDepth = -1, int colourType = -1)
{
    if (png.size() < 33) return png;
    set32BE(png, 16, width);
    set32BE(png, 20, height);
    if (bitDepth >= 0) png[24] = uint8_t(bitDepth);
    if (colourType >= 0) png[25] = uint8_t(colourType);
    set32BE(png, 29, uint32_t(crc32(0, &png[12], 17)));
    return png;
}

/// @brief The JPEG with the height and width of its frame header replaced.
Bytes patchJPEGFrame(Bytes jpg, uint16_t width, uint16_t height)
{
    for (size_t i = 2; i + 9 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC2)) {
            jpg[i + 5] = uint8_t(height >> 8);
            jpg[i + 6] = uint8_t(height);
            jpg[i + 7] = uint8_t(width >> 8);
            jpg[i + 8] = uint8_t(width);
            break;
        }
    return jpg;
}

/// @brief The hostile image files (the PNG and JPEG ones derived from the bitmap's own files).
std::vector<HostileImage> hostileImages(const Bytes& png, const Bytes& jpg)
{
    std::vector<HostileImage> c;
    const Bytes grey2 = {0, 0, 0, 0, 255, 255, 255, 0};  // two palette entries
    const Bytes row4x32(16, 0x80);
    // BMP.
    c.push_back({"bmp 16384x16384 32-bit with 16 pixel bytes", ".bmp", bmpFile(16384, 16384, 32, 0, 0, {}, row4x32)});
    c.push_back({"bmp 0x7FFFFFFF x 0x7FFFFFFF 32-bit", ".bmp", bmpFile(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, {}, row4x32)});
    c.push_back({"bmp width -4", ".bmp", bmpFile(-4, 1, 32, 0, 0, {}, row4x32)});
    c.push_back({"bmp height INT_MIN (top-down overflow)", ".bmp", bmpFile(4, INT32_MIN, 32, 0, 0, {}, row4x32)});
    c.push_back({"bmp height -1 (top-down 4x1)", ".bmp", bmpFile(4, -1, 32, 0, 0, {}, row4x32), false});
    c.push_back({"bmp width 0", ".bmp", bmpFile(0, 4, 32, 0, 0, {}, row4x32)});
    c.push_back({"bmp width 0x40000000 24-bit (row bytes past 32 bits)", ".bmp", bmpFile(0x40000000, 1, 24, 0, 0, {}, row4x32)});
    c.push_back({"bmp 16384x16384 24-bit, row bytes x rows near 2^32", ".bmp", bmpFile(16384, 16384, 24, 0, 0, {}, row4x32)});
    for (uint32_t bpp : {0u, 2u, 7u, 64u, 0xFFFFu})
        c.push_back({"bmp bit count " + std::to_string(bpp), ".bmp", bmpFile(4, 1, bpp, 0, 0, {}, row4x32)});
    c.push_back({"bmp 8-bit palette of 0xFFFFFFFF colours", ".bmp", bmpFile(4, 1, 8, 0, 0xFFFFFFFF, grey2, {0, 1, 0, 1})});
    c.push_back({"bmp 8-bit palette of 300 colours", ".bmp", bmpFile(4, 1, 8, 0, 300, grey2, {0, 1, 0, 1})});
    c.push_back({"bmp 8-bit indices past a 2-colour palette", ".bmp", bmpFile(4, 1, 8, 0, 2, grey2, {200, 255, 2, 1}), false});
    c.push_back({"bmp 4-bit indices past a 2-colour palette", ".bmp", bmpFile(4, 1, 4, 0, 2, grey2, {0xFF, 0x2E, 0, 0}), false});
    c.push_back({"bmp pixel offset 0xFFFFFFFF", ".bmp", bmpFile(4, 1, 32, 0, 0, {}, row4x32, 40, 0xFFFFFFFF)});
    c.push_back({"bmp pixel offset inside the header", ".bmp", bmpFile(4, 1, 32, 0, 0, {}, row4x32, 40, 20), false});
    c.push_back({"bmp header size 0xFFFFFFFF", ".bmp", [&] { Bytes b = bmpFile(4, 1, 32, 0, 0, {}, row4x32); set32(b, 14, 0xFFFFFFFF); return b; }()});
    c.push_back({"bmp header size 13 (unknown)", ".bmp", [&] { Bytes b = bmpFile(4, 1, 32, 0, 0, {}, row4x32); set32(b, 14, 13); return b; }()});
    c.push_back({"bmp header size 200 past the file", ".bmp", [&] { Bytes b = bmpFile(4, 1, 32, 0, 0, {}, row4x32); set32(b, 14, 200); return b; }()});
    c.push_back({"bmp compression 99", ".bmp", bmpFile(4, 1, 32, 99, 0, {}, row4x32)});
    c.push_back({"bmp rle8 run of 255 past a 4x2 image", ".bmp", bmpFile(4, 2, 8, 1, 2, grey2, {255, 1, 255, 1, 0, 1}), false});
    c.push_back({"bmp rle8 delta past the image", ".bmp", bmpFile(4, 2, 8, 1, 2, grey2, {0, 2, 200, 200, 4, 1, 0, 1}), false});
    c.push_back({"bmp rle8 absolute run of 255 past the file", ".bmp", bmpFile(4, 2, 8, 1, 2, grey2, {0, 255, 1, 1}), false});
    c.push_back({"bmp rle4 run past a 3x1 image", ".bmp", bmpFile(3, 1, 4, 2, 2, grey2, {255, 0x10, 0, 1}), false});
    c.push_back({"bmp rle8 4096x4096 with a 2-byte stream", ".bmp", bmpFile(4096, 4096, 8, 1, 2, grey2, {0, 1}), false, false});
    c.push_back({"bmp bitfields 32-bit without masks", ".bmp", bmpFile(4, 1, 32, 3, 0, {}, row4x32), false});
    c.push_back({"bmp 'BM' alone", ".bmp", Bytes{'B', 'M'}});
    // TGA.
    c.push_back({"tga 16384x16384 32-bit with 16 pixel bytes", ".tga", tgaFile(0, 0, 2, 0, 0, 0, 16384, 16384, 32, 8, row4x32)});
    c.push_back({"tga 65535x65535 32-bit (past the limit)", ".tga", tgaFile(0, 0, 2, 0, 0, 0, 65535, 65535, 32, 8, row4x32)});
    c.push_back({"tga width 0", ".tga", tgaFile(0, 0, 2, 0, 0, 0, 0, 4, 32, 8, row4x32)});
    for (uint8_t depth : {uint8_t(0), uint8_t(1), uint8_t(7), uint8_t(64), uint8_t(255)})
        c.push_back({"tga pixel depth " + std::to_string(depth), ".tga", tgaFile(0, 0, 2, 0, 0, 0, 2, 2, depth, 0, row4x32)});
    c.push_back({"tga image id of 255 bytes past the file", ".tga", tgaFile(255, 0, 2, 0, 0, 0, 2, 2, 32, 8, row4x32, false)});
    c.push_back({"tga colour map of 65535 32-bit entries past the file", ".tga", tgaFile(0, 1, 1, 0, 65535, 32, 2, 2, 8, 0, {0, 1, 2, 3})});
    c.push_back({"tga colour map first 65535 length 65535", ".tga", tgaFile(0, 1, 1, 65535, 65535, 24, 2, 2, 8, 0, {0, 1, 2, 3})});
    c.push_back({"tga colour map entry size 0", ".tga", tgaFile(0, 1, 1, 0, 4, 0, 2, 2, 8, 0, {0, 1, 2, 3})});
    c.push_back({"tga colour map entry size 255", ".tga", tgaFile(0, 1, 1, 0, 2, 255, 2, 2, 8, 0, {0, 1, 2, 3})});
    c.push_back({"tga colour-mapped indices past a 2-entry map", ".tga",
                 tgaFile(0, 1, 1, 0, 2, 24, 2, 2, 8, 0, {0, 0, 0, 255, 255, 255, 9, 200, 255, 1}), false});
    c.push_back({"tga colour-mapped 16-bit indices past the map", ".tga",
                 tgaFile(0, 1, 1, 0, 2, 24, 2, 1, 16, 0, {0, 0, 0, 255, 255, 255, 0xFF, 0xFF, 0x00, 0x80}), false});
    c.push_back({"tga colour-mapped image without a map", ".tga", tgaFile(0, 0, 1, 0, 0, 0, 2, 2, 8, 0, {0, 1, 2, 3})});
    // Pixels of a packet beyond the image are dropped: the image is whole, nothing is written past it.
    c.push_back({"tga rle repeat packet of 128 past a 2x2 image", ".tga", tgaFile(0, 0, 10, 0, 0, 0, 2, 2, 32, 8, {0xFF, 1, 2, 3, 4}), false});
    c.push_back({"tga rle raw packet of 128 past a 2x2 image", ".tga",
                 [] { Bytes body = {0x7F}; fill(body, 128 * 3, 0x5A); return tgaFile(0, 0, 10, 0, 0, 0, 2, 2, 24, 0, body); }(), false});
    c.push_back({"tga rle raw packet of 128 past the file", ".tga", tgaFile(0, 0, 10, 0, 0, 0, 2, 2, 32, 8, {0x7F, 1, 2, 3, 4})});
    c.push_back({"tga rle 4096x4096 with one packet", ".tga", tgaFile(0, 0, 10, 0, 0, 0, 4096, 4096, 32, 8, {0xFF, 1, 2, 3, 4}), true, false});
    c.push_back({"tga rle grey stream ends early", ".tga", tgaFile(0, 0, 11, 0, 0, 0, 4, 4, 8, 0, {0x83, 7})});
    c.push_back({"tga image type 99", ".tga", tgaFile(0, 0, 99, 0, 0, 0, 2, 2, 32, 8, row4x32)});
    c.push_back({"tga 17 bytes", ".tga", Bytes(17, 0)});
    // PNG, from the bitmap's own file (libpng limits and checks; the codec must pass them on).
    c.push_back({"png IHDR 0x7FFFFFFF x 0x7FFFFFFF", ".png", patchPNGHeader(png, 0x7FFFFFFF, 0x7FFFFFFF), true, false});
    c.push_back({"png IHDR 0xFFFFFFFF x 1", ".png", patchPNGHeader(png, 0xFFFFFFFF, 1), true, false});
    c.push_back({"png IHDR 16385x16385 (past the limit)", ".png", patchPNGHeader(png, 16385, 16385), true, false});
    c.push_back({"png IHDR width 0", ".png", patchPNGHeader(png, 0, 9), true, false});
    c.push_back({"png IHDR bit depth 3", ".png", patchPNGHeader(png, 13, 9, 3), true, false});
    c.push_back({"png IHDR colour type 5", ".png", patchPNGHeader(png, 13, 9, -1, 5), true, false});
    c.push_back({"png IHDR larger than the data (26x18)", ".png", patchPNGHeader(png, 26, 18), true, false});
    c.push_back({"png IHDR CRC broken", ".png", [&] { Bytes b = png; if (b.size() > 30) b[30] ^= 0x55; return b; }(), true, false});
    c.push_back({"png signature alone", ".png", Bytes(png.begin(), png.begin() + long(std::min<size_t>(8, png.size())))});
    // JPEG, from the bitmap's own file.
    c.push_back({"jpeg frame 65535x65535", ".jpg", patchJPEGFrame(jpg, 65535, 65535), true, false});
    c.push_back({"jpeg frame 0x0", ".jpg", patchJPEGFrame(jpg, 0, 0), true, false});
    c.push_back({"jpeg frame 20000x20000 (past the limit)", ".jpg", patchJPEGFrame(jpg, 20000, 20000), true, false});
    c.push_back({"jpeg frame 26x18 larger than the data", ".jpg", patchJPEGFrame(jpg, 26, 18), true, false});
    c.push_back({"jpeg cut in half", ".jpg", Bytes(jpg.begin(), jpg.begin() + long(jpg.size() / 2)), true, false});
    c.push_back({"jpeg signature alone", ".jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0}});
    return c;
}

// Hand-made hostile headers: refused (or, where marked, loaded whole), without a crash, an
// over-read, or, for uncompressed data, a buffer the file cannot fill.
TEST(ImageReaderRobustness, HostileHeadersAreRefusedWithoutHugeAllocations)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const Bytes png = savedImage(dir, CQELBitmap::ePNG, "base.png");
    const Bytes jpg = savedImage(dir, CQELBitmap::eJPEG, "base.jpg");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpg.empty());
    std::vector<HostileImage> cases = hostileImages(png, jpg);
    // Peak memory only grows: the cases allowed a large buffer run last, so they hide nothing.
    std::stable_partition(cases.begin(), cases.end(), [](const HostileImage& h) { return h.memoryCheck; });
    QuietStderr quiet;
    for (const HostileImage& h : cases) {
        const long before = peakResidentKiB();
        const bool loaded = loadAndCheck(dir, h.bytes, h.extension, h.name);
        if (h.mustFail) {
            EXPECT_FALSE(loaded) << h.name << ": a hostile image loaded";
        }
        const long grown = peakResidentKiB() - before;
        if (h.memoryCheck) {
            EXPECT_LT(grown, kHugeAllocationKiB) << h.name << ": reading a " << h.bytes.size()
                                                 << "-byte file raised peak memory by " << grown / 1024 << " MiB";
        }
    }
}

} // namespace
