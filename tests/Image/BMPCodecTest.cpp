#include "Image/BMPCodec.h"

#include "tests/Image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>

using qeltexture::CQELBitmapIO;
using namespace imagetest;

namespace {

// What goes into a hand-built BMP file with an information header.
struct BmpSpec {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    int64_t headerSizeField = -1; // when set, the header size stored in place of headerSize
    uint32_t coloursUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // stored in headers of 52 (colour) and 56 (alpha) bytes
    Bytes afterHeader;                // e.g. the masks that follow a 40-byte header
    Bytes palette;                    // 4 bytes an entry: B, G, R, reserved
    Bytes pixels;                     // stored pixel data
};

/// @brief Builds the bytes of a BMP file with an information header.
Bytes makeBmp(const BmpSpec& s)
{
    Bytes b;
    const uint32_t offset = 14 + s.headerSize + uint32_t(s.afterHeader.size() + s.palette.size());
    u8(b, 'B');
    u8(b, 'M');
    u32(b, offset + uint32_t(s.pixels.size()));
    u16(b, 0);
    u16(b, 0);
    u32(b, offset);
    u32(b, s.headerSize);
    u32(b, uint32_t(s.width));
    u32(b, uint32_t(s.height));
    u16(b, 1);
    u16(b, s.bits);
    u32(b, s.compression);
    u32(b, uint32_t(s.pixels.size()));
    u32(b, 2835);
    u32(b, 2835);
    u32(b, s.coloursUsed);
    u32(b, 0);
    if (s.headerSize >= 52) {
        u32(b, s.masks[0]);
        u32(b, s.masks[1]);
        u32(b, s.masks[2]);
    }
    if (s.headerSize >= 56) u32(b, s.masks[3]);
    fill(b, 14 + s.headerSize - b.size(), 0);
    b.insert(b.end(), s.afterHeader.begin(), s.afterHeader.end());
    b.insert(b.end(), s.palette.begin(), s.palette.end());
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    if (s.headerSizeField >= 0) {
        const uint32_t v = uint32_t(s.headerSizeField);
        for (int i = 0; i < 4; ++i) b[14 + i] = uint8_t(v >> (8 * i));
    }
    return b;
}

/// @brief Builds a BMP file with the 12-byte core header.
Bytes makeCoreBmp(uint16_t width, uint16_t height, uint16_t bits, const Bytes& palette,
                  const Bytes& pixels)
{
    Bytes b;
    const uint32_t offset = 14 + 12 + uint32_t(palette.size());
    u8(b, 'B');
    u8(b, 'M');
    u32(b, offset + uint32_t(pixels.size()));
    u32(b, 0);
    u32(b, offset);
    u32(b, 12);
    u16(b, width);
    u16(b, height);
    u16(b, 1);
    u16(b, bits);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

/// @brief Bytes from a list of values.
Bytes bytes(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values) u8(b, uint32_t(v));
    return b;
}

/// @brief A palette of 4-byte entries from (R, G, B) triples.
Bytes palette4(std::initializer_list<std::initializer_list<int>> colours)
{
    Bytes b;
    for (auto c : colours) {
        auto it = c.begin();
        int r = it[0], g = it[1], bl = it[2];
        u8(b, bl);
        u8(b, g);
        u8(b, r);
        u8(b, 0);
    }
    return b;
}

/// @brief Little-endian 32-bit words as bytes.
Bytes words(std::initializer_list<uint32_t> values)
{
    Bytes b;
    for (uint32_t v : values) u32(b, v);
    return b;
}

const Bytes kRed = bytes({255, 0, 0, 255});
const Bytes kGreen = bytes({0, 255, 0, 255});
const Bytes kBlue = bytes({0, 0, 255, 255});
const Bytes kBlack = bytes({0, 0, 0, 255});
const Bytes kWhite = bytes({255, 255, 255, 255});

/// @brief Concatenates RGBA pixels.
Bytes pixelsOf(std::initializer_list<Bytes> list)
{
    Bytes b;
    for (const Bytes& p : list) b.insert(b.end(), p.begin(), p.end());
    return b;
}

class BMPCodec : public ::testing::Test {
protected:
    /// @brief Writes the file and loads it through the codec.
    Loaded loadBmp(const Bytes& file) { return loadBytes(codec, dir.file("in.bmp"), file); }

    TempDir dir;
    CQELBitmapIO codec;
};

} // namespace

TEST_F(BMPCodec, RecognisesFilesStartingWithBM)
{
    struct Case {
        Bytes content;
        bool valid;
    } cases[] = {{bytes({'B', 'M'}), true}, {bytes({'B', 'M', 0, 0}), true},
                 {bytes({'B', 'A', 0}), false}, {bytes({'B'}), false}, {Bytes(), false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(dir.file("sig.bmp"), c.content));
        EXPECT_EQ(codec.IsValidImage(dir.file("sig.bmp").c_str()), c.valid);
    }
    EXPECT_FALSE(codec.IsValidImage(dir.file("missing.bmp").c_str()));
    EXPECT_STREQ(codec.GetInfo(), "Quellar Bitmap Codec version 1.1.0");
}

TEST_F(BMPCodec, WritesA32BitBottomUpFileThatReadsBackIdentically)
{
    // Top row: red half-transparent, green; bottom row: blue, white transparent.
    const Bytes picture = bytes({255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0});
    const std::string path = dir.file("out.bmp");
    ASSERT_TRUE(codec.SaveImage(path.c_str(), picture.data(), 2, 2));
    const Bytes file = readFile(path);
    ASSERT_EQ(file.size(), 70u);
    Bytes header;
    u8(header, 'B');
    u8(header, 'M');
    u32(header, 70);
    u32(header, 0);
    u32(header, 54);
    u32(header, 40);
    u32(header, 2);
    u32(header, 2);
    u16(header, 1);
    u16(header, 32);
    u32(header, 0);
    u32(header, 16);
    u32(header, 2560);
    u32(header, 2560);
    u32(header, 0);
    u32(header, 0);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), header);
    // The bottom row comes first, each pixel as B, G, R, A.
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()),
              bytes({255, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 128, 0, 255, 0, 255}));
    const Loaded back = load(codec, path);
    ASSERT_TRUE(back.bOk);
    EXPECT_EQ(back.uWidth, 2u);
    EXPECT_EQ(back.uHeight, 2u);
    EXPECT_EQ(back.pixels, picture);
}

TEST_F(BMPCodec, SaveRefusesMissingPixelsZeroSizesAndUnwritablePaths)
{
    const Bytes picture(16, 7);
    EXPECT_FALSE(codec.SaveImage(dir.file("a.bmp").c_str(), nullptr, 2, 2));
    EXPECT_FALSE(codec.SaveImage(dir.file("b.bmp").c_str(), picture.data(), 0, 2));
    EXPECT_FALSE(codec.SaveImage(dir.file("c.bmp").c_str(), picture.data(), 2, 0));
    EXPECT_FALSE(codec.SaveImage(dir.file("no/such/dir.bmp").c_str(), picture.data(), 2, 2));
    // The 32-bit size fields cannot describe this image.
    EXPECT_FALSE(codec.SaveImage(dir.file("d.bmp").c_str(), picture.data(), 65536, 16384));
    EXPECT_FALSE(fileExists(dir.file("a.bmp")));
}

TEST_F(BMPCodec, RowsArePaddedAndEitherHeightSignGivesTheSameImage)
{
    // Width 1 at 24 bits: 3 pixel bytes and 1 padding byte a row; the bottom row is stored first.
    BmpSpec s;
    s.width = 1;
    s.height = 2;
    s.pixels = bytes({0, 0, 255, 0xEE, 255, 0, 0, 0xEE});
    const Loaded bottomUp = loadBmp(makeBmp(s));
    ASSERT_TRUE(bottomUp.bOk);
    EXPECT_EQ(bottomUp.pixels, pixelsOf({kBlue, kRed}));

    s.height = -2;
    s.pixels = bytes({255, 0, 0, 0xEE, 0, 0, 255, 0xEE});
    const Loaded topDown = loadBmp(makeBmp(s));
    ASSERT_TRUE(topDown.bOk);
    EXPECT_EQ(topDown.uHeight, 2u);
    EXPECT_EQ(topDown.pixels, bottomUp.pixels);
}

TEST_F(BMPCodec, DecodesEachPixelFormat)
{
    struct Case {
        const char* name;
        BmpSpec spec;
        Bytes expected;
    };
    std::vector<Case> cases;
    {
        Case c{"1-bit: the most significant bit is the leftmost pixel", {}, {}};
        c.spec.width = 3;
        c.spec.bits = 1;
        c.spec.palette = palette4({{0, 0, 255}, {255, 0, 0}});
        c.spec.pixels = bytes({0xA0, 0, 0, 0});
        c.expected = pixelsOf({kRed, kBlue, kRed});
        cases.push_back(c);
    }
    {
        Case c{"4-bit: byte 0x12 gives entries 1 then 2", {}, {}};
        c.spec.width = 2;
        c.spec.bits = 4;
        c.spec.coloursUsed = 3;
        c.spec.palette = palette4({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}});
        c.spec.pixels = bytes({0x12, 0, 0, 0});
        c.expected = pixelsOf({kRed, kGreen});
        cases.push_back(c);
    }
    {
        Case c{"4-bit: an index past a short palette is opaque black", {}, {}};
        c.spec.width = 2;
        c.spec.bits = 4;
        c.spec.coloursUsed = 2;
        c.spec.palette = palette4({{255, 255, 255}, {255, 0, 0}});
        c.spec.pixels = bytes({0x15, 0, 0, 0});
        c.expected = pixelsOf({kRed, kBlack});
        cases.push_back(c);
    }
    {
        Case c{"8-bit: index 20 of a 16-entry palette is opaque black", {}, {}};
        c.spec.width = 2;
        c.spec.bits = 8;
        c.spec.coloursUsed = 16;
        for (int i = 0; i < 16; ++i) {
            Bytes e = palette4({{255, 255, 255}});
            c.spec.palette.insert(c.spec.palette.end(), e.begin(), e.end());
        }
        c.spec.pixels = bytes({3, 20, 0, 0});
        c.expected = pixelsOf({kWhite, kBlack});
        cases.push_back(c);
    }
    {
        Case c{"16-bit uncompressed: 0x7FFF white, 0x001F blue, 0x4210 grey", {}, {}};
        c.spec.width = 3;
        c.spec.bits = 16;
        c.spec.pixels = bytes({0xFF, 0x7F, 0x1F, 0x00, 0x10, 0x42, 0, 0});
        // 16 x 255 / 31 = 131 (truncated).
        c.expected = pixelsOf({kWhite, kBlue, bytes({131, 131, 131, 255})});
        cases.push_back(c);
    }
    {
        Case c{"16-bit bit fields 5-6-5 after a 40-byte header", {}, {}};
        c.spec.width = 3;
        c.spec.bits = 16;
        c.spec.compression = 3;
        c.spec.afterHeader = words({0xF800, 0x07E0, 0x001F});
        c.spec.pixels = bytes({0x00, 0xF8, 0xE0, 0x07, 0x20, 0x00, 0, 0});
        // Green 1 of 63: 255 / 63 = 4.
        c.expected = pixelsOf({kRed, kGreen, bytes({0, 4, 0, 255})});
        cases.push_back(c);
    }
    {
        Case c{"24-bit with a 124-byte header", {}, {}};
        c.spec.headerSize = 124;
        c.spec.pixels = bytes({0x30, 0x20, 0x10, 0});
        c.expected = bytes({0x10, 0x20, 0x30, 255});
        cases.push_back(c);
    }
    {
        Case c{"32-bit uncompressed: the fourth byte is alpha", {}, {}};
        c.spec.bits = 32;
        c.spec.pixels = bytes({0x30, 0x20, 0x10, 0x40});
        c.expected = bytes({0x10, 0x20, 0x30, 0x40});
        cases.push_back(c);
    }
    {
        Case c{"32-bit uncompressed with every fourth byte 0 loads fully transparent", {}, {}};
        c.spec.width = 2;
        c.spec.bits = 32;
        c.spec.pixels = bytes({0x30, 0x20, 0x10, 0, 0xFF, 0xFF, 0xFF, 0});
        c.expected = bytes({0x10, 0x20, 0x30, 0, 0xFF, 0xFF, 0xFF, 0});
        cases.push_back(c);
    }
    {
        Case c{"32-bit compression 6 with a 40-byte header takes alpha from the top byte", {}, {}};
        c.spec.bits = 32;
        c.spec.compression = 6;
        c.spec.afterHeader = words({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
        c.spec.pixels = words({0x80112233});
        c.expected = bytes({0x11, 0x22, 0x33, 0x80});
        cases.push_back(c);
    }
    {
        Case c{"32-bit compression 3 with a 40-byte header has no alpha mask", {}, {}};
        c.spec.bits = 32;
        c.spec.compression = 3;
        c.spec.afterHeader = words({0x00FF0000, 0x0000FF00, 0x000000FF});
        c.spec.pixels = words({0x80112233});
        c.expected = bytes({0x11, 0x22, 0x33, 255});
        cases.push_back(c);
    }
    {
        Case c{"32-bit bit fields in a 56-byte header, alpha mask included", {}, {}};
        c.spec.bits = 32;
        c.spec.compression = 3;
        c.spec.headerSize = 56;
        c.spec.masks[0] = 0x000000FF;
        c.spec.masks[1] = 0x0000FF00;
        c.spec.masks[2] = 0x00FF0000;
        c.spec.masks[3] = 0xFF000000;
        c.spec.pixels = words({0x40332211});
        c.expected = bytes({0x11, 0x22, 0x33, 0x40});
        cases.push_back(c);
    }
    {
        Case c{"32-bit bit fields: a full-width mask and a 10-bit mask scale without overflow", {},
               {}};
        c.spec.width = 2;
        c.spec.bits = 32;
        c.spec.compression = 3;
        c.spec.headerSize = 52;
        c.spec.masks[0] = 0xFFFFFFFF;
        c.spec.masks[1] = 0;
        c.spec.masks[2] = 0;
        c.spec.pixels = words({0xFFFFFFFF, 0x80000000});
        // 0x80000000 x 255 / 0xFFFFFFFF = 127; a zero mask gives 0 for colour, 255 for alpha.
        c.expected = pixelsOf({bytes({255, 0, 0, 255}), bytes({127, 0, 0, 255})});
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded got = loadBmp(makeBmp(c.spec));
        ASSERT_TRUE(got.bOk);
        EXPECT_EQ(got.uWidth, uint32_t(c.spec.width));
        EXPECT_EQ(got.pixels, c.expected);
    }
}

TEST_F(BMPCodec, ReadsCoreHeaderFilesBottomUpWithThreeBytePalettes)
{
    // 8 bits: 256 entries of B, G, R; two rows of one pixel each, bottom row first.
    Bytes palette(256 * 3, 0);
    palette[3 * 1 + 2] = 255;  // entry 1 red
    palette[3 * 2 + 1] = 255;  // entry 2 green
    const Loaded eight = loadBmp(makeCoreBmp(1, 2, 8, palette, bytes({2, 0, 0, 0, 1, 0, 0, 0})));
    ASSERT_TRUE(eight.bOk);
    EXPECT_EQ(eight.pixels, pixelsOf({kRed, kGreen}));

    const Loaded truecolour = loadBmp(makeCoreBmp(2, 1, 24, Bytes(), bytes({255, 0, 0, 0, 0, 255, 0, 0})));
    ASSERT_TRUE(truecolour.bOk);
    EXPECT_EQ(truecolour.pixels, pixelsOf({kBlue, kRed}));

    EXPECT_FALSE(loadBmp(makeCoreBmp(1, 1, 32, Bytes(), bytes({1, 2, 3, 4}))).bOk);
    EXPECT_FALSE(loadBmp(makeCoreBmp(0, 1, 24, Bytes(), bytes({1, 2, 3, 4}))).bOk);
}

TEST_F(BMPCodec, DecodesRunLengthEncodedImages)
{
    // 4 x 3 RLE8, rows decoded bottom first:
    //   row 0: run of 3 x entry 1, end of line
    //   row 1: absolute run 2, 1, 2 (padded), end of line
    //   delta (1, 0) to column 1 of row 2, run of 5 x entry 2 (the pixels past the width drop)
    //   end of bitmap
    BmpSpec s;
    s.width = 4;
    s.height = 3;
    s.bits = 8;
    s.compression = 1;
    s.coloursUsed = 3;
    s.palette = palette4({{0, 0, 255}, {255, 0, 0}, {0, 255, 0}});
    s.pixels = bytes({3, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 0, 0, 2, 1, 0, 5, 2, 0, 1});
    const Bytes unset = kBlack;
    const Loaded rle8 = loadBmp(makeBmp(s));
    ASSERT_TRUE(rle8.bOk);
    EXPECT_EQ(rle8.pixels, pixelsOf({unset, kGreen, kGreen, kGreen,   // top: row 2
                                     kGreen, kRed, kGreen, unset,     // row 1
                                     kRed, kRed, kRed, unset}));      // bottom: row 0

    // A delta whose column passes the width continues on the next row.
    s.height = 2;
    s.pixels = bytes({0, 2, 5, 0, 1, 1, 0, 1});
    const Loaded wrapped = loadBmp(makeBmp(s));
    ASSERT_TRUE(wrapped.bOk);
    EXPECT_EQ(wrapped.pixels, pixelsOf({unset, kRed, unset, unset, unset, unset, unset, unset}));

    // Data ending without end of bitmap but with every row decoded loads; a negative height fails.
    s.height = 1;
    s.pixels = bytes({4, 2, 0, 0});
    const Loaded noEnd = loadBmp(makeBmp(s));
    ASSERT_TRUE(noEnd.bOk);
    EXPECT_EQ(noEnd.pixels, pixelsOf({kGreen, kGreen, kGreen, kGreen}));
    s.height = -1;
    EXPECT_FALSE(loadBmp(makeBmp(s)).bOk);

    // RLE4: runs alternate the two nibbles; absolute runs count nibbles, padded to 16 bits.
    BmpSpec f;
    f.width = 5;
    f.height = 2;
    f.bits = 4;
    f.compression = 2;
    f.coloursUsed = 3;
    f.palette = s.palette;
    f.pixels = bytes({5, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 0, 0, 1});
    const Loaded rle4 = loadBmp(makeBmp(f));
    ASSERT_TRUE(rle4.bOk);
    EXPECT_EQ(rle4.pixels, pixelsOf({kGreen, kRed, kGreen, unset, unset,     // row 1
                                     kRed, kGreen, kRed, kGreen, kRed}));    // row 0
    // Five nibbles take three bytes and a padding byte.
    f.height = 1;
    f.pixels = bytes({0, 5, 0x12, 0x12, 0x10, 0xEE, 0, 1});
    const Loaded padded = loadBmp(makeBmp(f));
    ASSERT_TRUE(padded.bOk);
    EXPECT_EQ(padded.pixels, pixelsOf({kRed, kGreen, kRed, kGreen, kRed}));
    // An RLE compression that does not match the bit count is refused.
    f.compression = 1;
    EXPECT_FALSE(loadBmp(makeBmp(f)).bOk);
}

TEST_F(BMPCodec, RefusesUnknownHeadersAndUnsupportedFormats)
{
    struct Case {
        const char* name;
        BmpSpec spec;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change) {
        Case c{name, {}};
        c.spec.pixels = Bytes(64, 0);
        change(c.spec);
        cases.push_back(c);
    };
    add("header size 200", [](BmpSpec& s) { s.headerSizeField = 200; });
    add("header size 64", [](BmpSpec& s) { s.headerSize = 64; });
    add("header size 0", [](BmpSpec& s) { s.headerSizeField = 0; });
    add("header size 41", [](BmpSpec& s) { s.headerSizeField = 41; });
    add("7 bits per pixel", [](BmpSpec& s) { s.bits = 7; });
    add("16 bits with compression 1", [](BmpSpec& s) { s.bits = 16; s.compression = 1; });
    add("24 bits with compression 3", [](BmpSpec& s) { s.compression = 3; });
    add("32 bits with compression 2", [](BmpSpec& s) { s.bits = 32; s.compression = 2; });
    add("1 bit with RLE8", [](BmpSpec& s) { s.bits = 1; s.compression = 1; });
    add("width 0", [](BmpSpec& s) { s.width = 0; });
    add("height 0", [](BmpSpec& s) { s.height = 0; });
    add("negative width", [](BmpSpec& s) { s.width = -4; });
    add("height INT_MIN", [](BmpSpec& s) { s.height = INT_MIN; });
    add("width INT_MIN", [](BmpSpec& s) { s.width = INT_MIN; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(loadBmp(makeBmp(c.spec)).bOk);
    }
}

TEST_F(BMPCodec, HostileSizesAndShortFilesFailWithoutHugeAllocations)
{
    // Uncompressed images whose data the file does not hold, including products that overflow
    // 32 bits, fail before anything is allocated.
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        uint16_t bits;
        uint32_t compression;
    } cases[] = {
        {"65536 x 65536 x 4 wraps to 0 in 32 bits", 65536, 65536, 32, 0},
        {"2^30 x 1 RLE8 past the pixel limit", 1 << 30, 1, 8, 1},
        {"32768 x 32768 RLE8 past the pixel limit", 32768, 32768, 8, 1},
        {"INT_MAX wide 24-bit", INT_MAX, 1, 24, 0},
        {"16384 x 16384 24-bit with 8 bytes of data", 16384, -16384, 24, 0},
        {"1000 x 1000 8-bit with 8 bytes of data", 1000, 1000, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s;
        s.width = c.width;
        s.height = c.height;
        s.bits = c.bits;
        s.compression = c.compression;
        s.pixels = bytes({0, 0, 1, 0, 0, 0, 0, 1});
        EXPECT_FALSE(loadBmp(makeBmp(s)).bOk);
    }

    // Every truncation of valid files fails cleanly: an uncompressed one missing pixel rows
    // and an RLE one missing codes.
    BmpSpec stored;
    stored.width = 3;
    stored.height = 3;
    stored.bits = 8;
    stored.coloursUsed = 2;
    stored.palette = palette4({{1, 2, 3}, {4, 5, 6}});
    stored.pixels = Bytes(12, 1);
    BmpSpec rle = stored;
    rle.compression = 1;
    rle.pixels = bytes({3, 1, 0, 0, 3, 0, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1});
    // The stored file is complete without the last row's padding byte.
    const struct {
        Bytes file;
        size_t shortestComplete;
    } files[] = {{makeBmp(stored), makeBmp(stored).size() - 1}, {makeBmp(rle), makeBmp(rle).size()}};
    for (const auto& f : files) {
        ASSERT_TRUE(loadBmp(Bytes(f.file.begin(), f.file.begin() + f.shortestComplete)).bOk);
        for (size_t n = 0; n < f.shortestComplete; ++n) {
            SCOPED_TRACE(n);
            EXPECT_FALSE(loadBmp(Bytes(f.file.begin(), f.file.begin() + n)).bOk);
        }
    }

    // A data offset past the end of the file fails.
    Bytes far = makeBmp(stored);
    far[10] = 0xFF;
    far[11] = 0xFF;
    EXPECT_FALSE(loadBmp(far).bOk);
}

TEST_F(BMPCodec, PaletteCountsAreCappedAtTheBitDepth)
{
    // 1000 colours used for a 1-bit image: only the two entries of a 1-bit palette are read.
    BmpSpec s;
    s.width = 2;
    s.bits = 1;
    s.coloursUsed = 1000;
    s.palette = palette4({{255, 0, 0}, {0, 255, 0}});
    s.pixels = bytes({0x40, 0, 0, 0});
    const Loaded got = loadBmp(makeBmp(s));
    ASSERT_TRUE(got.bOk);
    EXPECT_EQ(got.pixels, pixelsOf({kRed, kGreen}));
}
