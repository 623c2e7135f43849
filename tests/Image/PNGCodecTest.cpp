/*
 * Tests a PNG codec with files assembled byte by byte, so that layouts and kinds of damage the
 * codec's own writer need not produce can be tried. A PngSpec goes through makePng, which frames
 * its chunks with lengths and CRCs, and the fixture's loadPng writes the result to a scratch file
 * and decodes it to RGBA8. Expected pixels are written out by hand, while the saving test compares
 * a generated picture with its own reloaded copy. The damage tests depend on exact byte offsets in
 * the files built here, so a change to the chunk order or framing shifts what they hit.
 */
#include "Image/PNGCodec.h"

#include "tests/Image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <initializer_list>
#include <string>

using qeltexture::CQELPngIO;
using namespace imagetest;

namespace {

/// @brief Appends a big-endian 32-bit value.
void be32(Bytes& b, uint32_t v)
{
    // No masking is done here, so this relies on u8 keeping the low byte: 0x00010203 is appended
    // as 00 01 02 03.
    u8(b, v >> 24);
    u8(b, v >> 16);
    u8(b, v >> 8);
    u8(b, v);
}

/// @brief Appends a chunk with its length and CRC.
void chunk(Bytes& png, const char* type, const Bytes& body)
{
    be32(png, uint32_t(body.size()));
    // The CRC covers the type and the body but not the length, so those two are joined first. An
    // empty body, as in IEND, still leaves four bytes to sum.
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    be32(png, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

/// @brief Bytes from a list of values.
Bytes bytes(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values) u8(b, uint32_t(v));
    return b;
}

// What goes into a hand-built PNG: the header fields, optional palette and transparency chunks,
// and the raw rows (without filter bytes; filter 0 is added to each row).
struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    uint8_t bitDepth = 8;
    uint8_t colourType = 6;
    Bytes palette;
    Bytes transparency;
    // Nothing ties the number or length of rows to width and height, which lets a test declare a
    // size that the data does not back.
    std::vector<Bytes> rows;
};

/// @brief Builds the bytes of a non-interlaced PNG file.
Bytes makePng(const PngSpec& s)
{
    Bytes png = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    Bytes ihdr;
    be32(ihdr, s.width);
    be32(ihdr, s.height);
    u8(ihdr, s.bitDepth);
    u8(ihdr, s.colourType);
    // The last three header bytes are compression, filter and interlace method, all zero.
    u8(ihdr, 0);
    u8(ihdr, 0);
    u8(ihdr, 0);
    chunk(png, "IHDR", ihdr);
    // PNG requires PLTE before tRNS, and both before the image data.
    if (!s.palette.empty()) chunk(png, "PLTE", s.palette);
    if (!s.transparency.empty()) chunk(png, "tRNS", s.transparency);
    Bytes raw;
    for (const Bytes& row : s.rows) {
        u8(raw, 0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // compressBound gives the worst-case size. packedSize enters as the buffer's capacity and
    // returns as the length used, so the buffer is trimmed before it is framed.
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", Bytes());
    return png;
}

// GoogleTest builds a new fixture for each test, so the directory and codec are not shared between
// tests. Within a test, loadPng reuses one file name.
class PNGCodec : public ::testing::Test {
protected:
    /// @brief Writes the file and loads it through the codec.
    Loaded loadPng(const Bytes& file) { return loadBytes(codec, dir.file("in.png"), file); }

    TempDir dir;
    CQELPngIO codec;
};

} // namespace

TEST_F(PNGCodec, RecognisesTheSignature)
{
    PngSpec s;
    s.rows = {bytes({1, 2, 3, 4})};
    const Bytes good = makePng(s);
    ASSERT_TRUE(writeFile(dir.file("a.png"), good));
    EXPECT_TRUE(codec.IsValidImage(dir.file("a.png").c_str()));
    Bytes bad = good;
    bad[1] = 'Q';
    ASSERT_TRUE(writeFile(dir.file("b.png"), bad));
    EXPECT_FALSE(codec.IsValidImage(dir.file("b.png").c_str()));
    // One byte short of the eight-byte signature.
    ASSERT_TRUE(writeFile(dir.file("c.png"), Bytes(good.begin(), good.begin() + 7)));
    EXPECT_FALSE(codec.IsValidImage(dir.file("c.png").c_str()));
    EXPECT_FALSE(codec.IsValidImage(dir.file("missing.png").c_str()));
    EXPECT_STREQ(codec.GetInfo(), "LibPNG version 1.5.12");
}

TEST_F(PNGCodec, ExpandsEveryLayoutToRGBA8)
{
    struct Case {
        const char* name;
        PngSpec spec;
        Bytes expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, PngSpec spec, Bytes expected) {
        cases.push_back(Case{name, spec, expected});
    };
    PngSpec p;
    p.width = 3;
    p.colourType = 3;
    p.palette = bytes({255, 0, 0, 0, 255, 0, 0, 0, 255});
    // Two alpha values for three palette entries: the third colour has none and must come out
    // opaque.
    p.transparency = bytes({128, 0});
    p.rows = {bytes({0, 1, 2})};
    add("palette with a transparency chunk", p,
        bytes({255, 0, 0, 128, 0, 255, 0, 0, 0, 0, 255, 255}));

    PngSpec p2 = p;
    p2.bitDepth = 2;
    p2.transparency.clear();
    p2.rows = {bytes({0x24})}; // indices 0, 2, 1
    add("2-bit palette without transparency", p2,
        bytes({255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255}));

    PngSpec g;
    g.width = 4;
    g.colourType = 0;
    g.bitDepth = 2;
    // 0x1B is 00 01 10 11 in binary, and each 2-bit sample scales by 255 / 3 = 85.
    g.rows = {bytes({0x1B})}; // 0, 1, 2, 3 of 3
    add("2-bit grey expands to 8-bit grey", g,
        bytes({0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}));

    PngSpec g16;
    g16.width = 2;
    g16.colourType = 0;
    g16.bitDepth = 16;
    // The transparent grey is matched at full 16-bit depth: 0x1234 gets alpha 0, and its colour is
    // still reduced to 0x12.
    g16.transparency = bytes({0x12, 0x34});
    g16.rows = {bytes({0x12, 0x34, 0xAB, 0xCD})};
    add("16-bit grey with a transparent value", g16,
        bytes({0x12, 0x12, 0x12, 0, 0xAB, 0xAB, 0xAB, 255}));

    PngSpec rgb16;
    rgb16.width = 1;
    rgb16.colourType = 2;
    rgb16.bitDepth = 16;
    // The expected result keeps the high byte of each sample. 0x10FF tells this from rounding,
    // which would give 0x11 instead of 0x10.
    rgb16.rows = {bytes({0x10, 0xFF, 0x80, 0x01, 0xFE, 0x00})};
    add("16-bit RGB loads as 8-bit with alpha 255", rgb16, bytes({0x10, 0x80, 0xFE, 255}));

    PngSpec ga;
    ga.width = 2;
    ga.colourType = 4;
    ga.rows = {bytes({10, 20, 200, 255})};
    add("grey with alpha", ga, bytes({10, 10, 10, 20, 200, 200, 200, 255}));

    PngSpec rgb;
    rgb.width = 1;
    rgb.height = 2;
    rgb.colourType = 2;
    rgb.rows = {bytes({1, 2, 3}), bytes({4, 5, 6})};
    add("RGB gains an opaque alpha; rows stay top first", rgb, bytes({1, 2, 3, 255, 4, 5, 6, 255}));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded got = loadPng(makePng(c.spec));
        ASSERT_TRUE(got.bOk);
        EXPECT_EQ(got.uWidth, c.spec.width);
        EXPECT_EQ(got.uHeight, c.spec.height);
        EXPECT_EQ(got.pixels, c.expected);
    }
}

TEST_F(PNGCodec, SavedFilesReadBackIdentically)
{
    const Bytes picture = testPicture(7, 5, false);
    const std::string path = dir.file("out.png");
    ASSERT_TRUE(codec.SaveImage(path.c_str(), picture.data(), 7, 5));
    const Bytes file = readFile(path);
    // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so 33 bytes end the
    // header. Width and height fill bytes 16 to 23, which puts the bit depth at 24.
    ASSERT_GT(file.size(), 33u);
    // An 8-bit RGBA, non-interlaced header.
    EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 29), bytes({8, 6, 0, 0, 0}));
    const Loaded back = load(codec, path);
    ASSERT_TRUE(back.bOk);
    EXPECT_EQ(back.uWidth, 7u);
    EXPECT_EQ(back.uHeight, 5u);
    EXPECT_EQ(back.pixels, picture);

    EXPECT_FALSE(codec.SaveImage(dir.file("a.png").c_str(), nullptr, 7, 5));
    EXPECT_FALSE(codec.SaveImage(dir.file("b.png").c_str(), picture.data(), 0, 5));
    EXPECT_FALSE(codec.SaveImage(dir.file("c.png").c_str(), picture.data(), 7, 0));
    EXPECT_FALSE(codec.SaveImage(dir.file("no/such/d.png").c_str(), picture.data(), 7, 5));
    EXPECT_FALSE(fileExists(dir.file("a.png")));
}

TEST_F(PNGCodec, BrokenFilesFailAndTheProcessGoesOn)
{
    PngSpec s;
    s.width = 16;
    s.height = 16;
    for (int y = 0; y < 16; ++y) {
        Bytes row;
        for (int x = 0; x < 64; ++x) u8(row, uint32_t(x * 7 + y * 13));
        s.rows.push_back(row);
    }
    // The uncut file must load first, otherwise the failures below would prove nothing about the
    // damage.
    const Bytes good = makePng(s);
    ASSERT_TRUE(loadPng(good).bOk);

    // Cut anywhere before the image data ends.
    for (size_t n : {size_t(0), size_t(8), size_t(20), size_t(33), size_t(50), good.size() / 2,
                     good.size() - 13}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(loadPng(Bytes(good.begin(), good.begin() + n)).bOk);
    }
    // A broken CRC in the header chunk and in the image data chunk.
    Bytes badHeader = good;
    // Byte 29 is the first CRC byte of IHDR: 8 + 4 + 4 + 13.
    badHeader[29] ^= 0xFF;
    EXPECT_FALSE(loadPng(badHeader).bOk);
    Bytes badData = good;
    // IEND occupies the last 12 bytes, so two bytes before it lies inside the CRC of IDAT.
    badData[good.size() - 12 - 2] ^= 0xFF;
    EXPECT_FALSE(loadPng(badData).bOk);
    // Garbage after the signature.
    Bytes garbage(good.begin(), good.begin() + 8);
    fill(garbage, 100, 0x5A);
    EXPECT_FALSE(loadPng(garbage).bOk);

    // Header sizes: zero, and sizes past the pixel limit, fail before any pixels are allocated.
    for (auto size : {std::pair<uint32_t, uint32_t>{0, 1}, {1000000, 1000000}, {65536, 65536},
                      {0x7FFFFFFF, 1}}) {
        // The data holds one pixel whatever size is declared. 65536 x 65536 is 2^32, which would
        // wrap to 0 in a 32-bit pixel count.
        PngSpec big;
        big.width = size.first;
        big.height = size.second;
        big.rows = {bytes({0, 0, 0, 0})};
        EXPECT_FALSE(loadPng(makePng(big)).bOk);
    }
}
