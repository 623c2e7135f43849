/*
 * Checks the Targa codec by building TGA files byte by byte, writing them to a temporary directory
 * and comparing the loaded size and RGBA pixels with expected values. A TgaSpec becomes file bytes
 * in makeTga, whose dimensions and map length come from the fields and not from the bytes that
 * follow, so a test can make the two disagree. The tests change just the fields they are about,
 * mostly through tables of cases, and load the result with the fixture's loadTga. Saving is
 * compared with exact file bytes, and the palette expander is tested alone on a small array.
 */
#include "Image/TGACodec.h"

#include "tests/Image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

using qeltexture::CQELPalletteExpander;
using qeltexture::CQELTargaIO;
using namespace imagetest;

namespace {

// What goes into a hand-built TGA file.
struct TgaSpec {
    // The tests use 0 for no image data, 1 for colour mapped, 2 for true colour and 3 for grey; 9,
    // 10 and 11 are the run-length forms of 1, 2 and 3.
    uint8_t imageType = 2;
    uint8_t mapType = 0;
    // The pixel value that selects the first stored map entry: with 2 here, pixel value 3 selects
    // stored entry 1.
    uint16_t firstEntry = 0;
    uint16_t mapLength = 0;
    uint8_t entryBits = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    // Bit 5 (0x20) marks the top row as stored first, and the low four bits give the number of
    // alpha bits per pixel.
    uint8_t descriptor = 0x20;
    Bytes id;
    Bytes map;
    Bytes data;
};

/// @brief Builds the bytes of a TGA file.
Bytes makeTga(const TgaSpec& s)
{
    Bytes b;
    u8(b, uint32_t(s.id.size()));
    u8(b, s.mapType);
    u8(b, s.imageType);
    u16(b, s.firstEntry);
    // The declared count is independent of the size of s.map, which lets a test announce 65535
    // entries and supply none.
    u16(b, s.mapLength);
    u8(b, s.entryBits);
    u16(b, 0);
    u16(b, 0);
    u16(b, s.width);
    u16(b, s.height);
    u8(b, s.depth);
    u8(b, s.descriptor);
    // The reader finds the pixels by stepping over the ID and then the map, so this order is part
    // of the format.
    b.insert(b.end(), s.id.begin(), s.id.end());
    b.insert(b.end(), s.map.begin(), s.map.end());
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

/// @brief Bytes from a list of values.
Bytes bytes(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values) u8(b, uint32_t(v));
    return b;
}

/// @brief Concatenates byte runs.
Bytes join(std::initializer_list<Bytes> list)
{
    Bytes b;
    for (const Bytes& p : list) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Expected pixels are in R, G, B, A order, with alpha 255 for sources that store no alpha.
const Bytes kRed = bytes({255, 0, 0, 255});
const Bytes kGreen = bytes({0, 255, 0, 255});
const Bytes kBlue = bytes({0, 0, 255, 255});
const Bytes kBlack = bytes({0, 0, 0, 255});
// Stored 24-bit pixels (B, G, R).
const Bytes kRed24 = bytes({0, 0, 255});
const Bytes kGreen24 = bytes({0, 255, 0});
const Bytes kBlue24 = bytes({255, 0, 0});

// The test framework makes a new fixture object for each test, so no directory or codec is shared
// between tests; loads within one test reuse the same file name.
class TGACodec : public ::testing::Test {
protected:
    /// @brief Writes the file and loads it through the codec.
    Loaded loadTga(const Bytes& file) { return loadBytes(codec, dir.file("in.tga"), file); }

    TempDir dir;
    CQELTargaIO codec;
};

} // namespace

TEST_F(TGACodec, RecognisesNamesEndingInTgaInAnyCase)
{
    // The last three characters decide: "tga" passes without a dot, "ga" is too short, and a path
    // in a directory that does not exist still passes, so the file need not be there.
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"a.TgA", true}, {"tga", true}, {"/no/such/dir/x.tga", true}, {"x.TGA", true},
                 {"x.tg", false}, {"ga", false}, {"x.tgax", false}, {"", false}, {"x.t.a", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codec.IsValidImage(c.name), c.valid);
    }
    EXPECT_FALSE(codec.IsValidImage(nullptr));
    EXPECT_STREQ(codec.GetInfo(), "Quellar Targa Codec version 1.0.0");
}

TEST_F(TGACodec, WritesA32BitTopDownFileThatReadsBackIdentically)
{
    // The alpha values 128, 255, 255 and 0 show that alpha is stored as given, even for a fully
    // transparent pixel.
    const Bytes picture = bytes({255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 0});
    const std::string path = dir.file("out.tga");
    ASSERT_TRUE(codec.SaveImage(path.c_str(), picture.data(), 2, 2));
    const Bytes file = readFile(path);
    ASSERT_EQ(file.size(), 18u + 16u);
    // The last byte is 0x20 alone: the rows are top-down and no alpha bits are declared, although
    // each 32-bit pixel carries its alpha.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18),
              bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x20}));
    // Red and blue change places on disk: 255, 0, 0, 128 is stored as 0, 0, 255, 128.
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()),
              bytes({0, 0, 255, 128, 0, 255, 0, 255, 255, 0, 0, 255, 7, 8, 9, 0}));
    const Loaded back = load(codec, path);
    ASSERT_TRUE(back.bOk);
    EXPECT_EQ(back.uWidth, 2u);
    EXPECT_EQ(back.uHeight, 2u);
    EXPECT_EQ(back.pixels, picture);

    EXPECT_FALSE(codec.SaveImage(dir.file("a.tga").c_str(), nullptr, 2, 2));
    EXPECT_FALSE(codec.SaveImage(dir.file("b.tga").c_str(), picture.data(), 0, 2));
    EXPECT_FALSE(codec.SaveImage(dir.file("c.tga").c_str(), picture.data(), 2, 0));
    // The header holds 16-bit dimensions.
    EXPECT_FALSE(codec.SaveImage(dir.file("d.tga").c_str(), picture.data(), 65536, 1));
    EXPECT_FALSE(codec.SaveImage(dir.file("no/such/e.tga").c_str(), picture.data(), 2, 2));
    // A null pixel pointer is refused before a file is created.
    EXPECT_FALSE(fileExists(dir.file("a.tga")));
}

TEST_F(TGACodec, DecodesTrueColourGreyAndTheOriginBit)
{
    struct Case {
        const char* name;
        TgaSpec spec;
        Bytes expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change, Bytes expected) {
        Case c{name, {}, expected};
        change(c.spec);
        cases.push_back(c);
    };
    add("24-bit top-down",
        [](TgaSpec& s) { s.width = 1; s.height = 2; s.data = join({kRed24, kBlue24}); },
        join({kRed, kBlue}));
    // The blue row is stored first and is therefore the bottom one; the decoded picture starts
    // with the red row.
    add("24-bit bottom-up reverses the rows",
        [](TgaSpec& s) { s.width = 1; s.height = 2; s.descriptor = 0; s.data = join({kBlue24, kRed24}); },
        join({kRed, kBlue}));
    add("the right-to-left bit 4 is not consulted",
        [](TgaSpec& s) { s.width = 2; s.descriptor = 0x30; s.data = join({kRed24, kBlue24}); },
        join({kRed, kBlue}));
    add("32-bit keeps the fourth byte as alpha",
        [](TgaSpec& s) { s.depth = 32; s.data = bytes({3, 2, 1, 77}); }, bytes({1, 2, 3, 77}));
    // The two bytes are little-endian, and 0x7C00 sets just the five red bits, 31, which widen to
    // 255.
    add("16-bit 0x7C00 is opaque red when no alpha bits are declared",
        [](TgaSpec& s) { s.depth = 16; s.data = bytes({0x00, 0x7C}); }, kRed);
    add("16-bit with alpha bits: attribute bit clear is transparent",
        [](TgaSpec& s) { s.depth = 16; s.descriptor = 0x21; s.data = bytes({0x00, 0x7C}); },
        bytes({255, 0, 0, 0}));
    add("16-bit with alpha bits: attribute bit set is opaque (descriptor bit 3)",
        [](TgaSpec& s) {
            // The values are 0xFC00, red with the attribute bit set, and 0x001F, blue with it
            // clear. Declaring eight alpha bits (0x28 is 0x20 + 8) still leaves one attribute bit
            // to choose between 255 and 0.
            s.width = 2; s.depth = 16; s.descriptor = 0x28; s.data = bytes({0x00, 0xFC, 0x1F, 0x00});
        },
        join({kRed, bytes({0, 0, 255, 0})}));
    // 0xC210 holds 16 in each five-bit field, and (16 << 3) | (16 >> 2) = 128 + 4 = 132. Its top
    // bit is set but has no effect at this depth, even with an alpha bit declared.
    add("15-bit ignores the top bit; 5-bit 16 widens to 132",
        [](TgaSpec& s) { s.depth = 15; s.descriptor = 0x21; s.data = bytes({0x10, 0xC2}); },
        bytes({132, 132, 132, 255}));
    // Two-byte grey pixels 9, 200 and 50, 1 give 9 and 50; the second bytes do not reach the
    // alpha.
    add("grey takes the first byte of each pixel",
        [](TgaSpec& s) { s.imageType = 3; s.width = 2; s.depth = 16; s.data = bytes({9, 200, 50, 1}); },
        join({bytes({9, 9, 9, 255}), bytes({50, 50, 50, 255})}));
    add("type 0 is all zero, alpha too",
        [](TgaSpec& s) { s.imageType = 0; s.width = 2; }, Bytes(8, 0));
    add("an image ID and a colour map in front of true colour are skipped",
        [](TgaSpec& s) {
            s.id = bytes({1, 2, 3});
            s.mapType = 1;
            s.mapLength = 2;
            s.entryBits = 24;
            // Two entries of 24 bits take 6 bytes, so with the 3 ID bytes the pixel starts 9 bytes
            // after the header.
            s.map = Bytes(6, 0xAA);
            s.data = kGreen24;
        },
        kGreen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded got = loadTga(makeTga(c.spec));
        ASSERT_TRUE(got.bOk);
        EXPECT_EQ(got.uWidth, c.spec.width);
        EXPECT_EQ(got.uHeight, c.spec.height);
        EXPECT_EQ(got.pixels, c.expected);
    }
}

TEST_F(TGACodec, DecodesRunLengthPackets)
{
    // In a packet's first byte the top bit selects a run and the low seven bits hold the pixel
    // count minus one: 0x83 is a run of 4, 0x03 is 4 raw pixels. In the 2 x 2 cases one packet
    // fills both rows, and 0x85 announces 6 pixels for an image of 2.
    struct Case {
        const char* name;
        uint8_t imageType;
        uint16_t width;
        uint16_t height;
        Bytes data;
        Bytes expected;
    } cases[] = {
        {"0x83 repeats one pixel four times", 10, 2, 2, join({bytes({0x83}), kRed24}),
         join({kRed, kRed, kRed, kRed})},
        {"0x03 is followed by four raw pixels", 10, 2, 2,
         join({bytes({0x03}), kRed24, kGreen24, kBlue24, kRed24}), join({kRed, kGreen, kBlue, kRed})},
        {"0x80 is a run of one pixel; packets span rows", 10, 3, 2,
         join({bytes({0x80}), kBlue24, bytes({0x81}), kRed24, bytes({0x01}), kGreen24, kBlue24,
               bytes({0x80}), kGreen24}),
         join({kBlue, kRed, kRed, kGreen, kBlue, kGreen})},
        {"pixels past the image are dropped", 10, 2, 1, join({bytes({0x85}), kGreen24}),
         join({kGreen, kGreen})},
        {"grey runs", 11, 3, 1, bytes({0x81, 40, 0x00, 7}),
         join({bytes({40, 40, 40, 255}), bytes({40, 40, 40, 255}), bytes({7, 7, 7, 255})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgaSpec s;
        s.imageType = c.imageType;
        s.width = c.width;
        s.height = c.height;
        s.depth = c.imageType == 11 ? 8 : 24;
        s.data = c.data;
        const Loaded got = loadTga(makeTga(s));
        ASSERT_TRUE(got.bOk);
        EXPECT_EQ(got.pixels, c.expected);
    }
}

TEST_F(TGACodec, LooksUpColourMapsWithTheFirstEntryOffset)
{
    // First entry index 0, 4 entries of 24 bits, pixels 0 and 3.
    TgaSpec s;
    s.imageType = 1;
    s.mapType = 1;
    s.mapLength = 4;
    s.entryBits = 24;
    // Stored entry 2 is filler that neither lookup of this map selects.
    s.map = join({kRed24, kGreen24, Bytes(3, 9), kBlue24});
    s.width = 2;
    s.depth = 8;
    s.data = bytes({0, 3});
    Loaded got = loadTga(makeTga(s));
    ASSERT_TRUE(got.bOk);
    EXPECT_EQ(got.pixels, join({kRed, kBlue}));

    // With first entry index 2, value 3 is file entry 1; values below or past the map are
    // opaque black.
    s.firstEntry = 2;
    s.width = 4;
    // Taking 2 from each value gives entry 1 (green), a value below the map, entry 4 of a map with
    // entries 0 to 3, and entry 0 (red).
    s.data = bytes({3, 1, 6, 2});
    got = loadTga(makeTga(s));
    ASSERT_TRUE(got.bOk);
    EXPECT_EQ(got.pixels, join({kGreen, kBlack, kBlack, kRed}));

    // Run-length encoded with 16-bit entries, a 15-bit depth shifting the value right by one.
    TgaSpec r;
    r.imageType = 9;
    r.mapType = 1;
    r.mapLength = 2;
    r.entryBits = 16;
    // The entries are 0x7C00, red, and 0x03E0, green.
    r.map = bytes({0x00, 0x7C, 0xE0, 0x03});
    r.width = 3;
    r.depth = 15;
    // A run of two carries the value 0x0002, which shifts right to entry 1; a single raw pixel of
    // 0x0000 then selects entry 0.
    r.data = bytes({0x81, 0x02, 0x00, 0x00, 0x00, 0x00});
    got = loadTga(makeTga(r));
    ASSERT_TRUE(got.bOk);
    EXPECT_EQ(got.pixels, join({kGreen, kGreen, kRed}));

    // A mapped image needs a colour map with a supported entry size.
    TgaSpec noMap = s;
    noMap.mapType = 0;
    EXPECT_FALSE(loadTga(makeTga(noMap)).bOk);
    TgaSpec oddEntries = s;
    oddEntries.entryBits = 12;
    EXPECT_FALSE(loadTga(makeTga(oddEntries)).bOk);
}

TEST_F(TGACodec, RefusesUnsupportedFormatsHostileSizesAndShortFiles)
{
    struct Case {
        const char* name;
        TgaSpec spec;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change) {
        Case c{name, {}};
        // 64 data bytes are plenty for a 1 x 1 image, so in the small cases the refusal comes from
        // the changed field and not from missing data.
        c.spec.data = Bytes(64, 1);
        change(c.spec);
        cases.push_back(c);
    };
    add("true colour at 8 bits", [](TgaSpec& s) { s.depth = 8; });
    add("depth 12", [](TgaSpec& s) { s.depth = 12; });
    add("depth 0", [](TgaSpec& s) { s.depth = 0; });
    add("image type 5", [](TgaSpec& s) { s.imageType = 5; });
    add("image type 32", [](TgaSpec& s) { s.imageType = 32; });
    add("width 0", [](TgaSpec& s) { s.width = 0; });
    add("height 0 with no image data", [](TgaSpec& s) { s.imageType = 0; s.height = 0; });
    // A 24-bit run packet takes 4 bytes and yields at most 128 pixels, so 64 bytes can describe no
    // more than 16 x 128 = 2048 pixels.
    add("65535 x 65535 run-length image in 64 bytes", [](TgaSpec& s) {
        s.imageType = 10; s.width = 65535; s.height = 65535; });
    // Type 0 needs no pixel data, so the file's length cannot rule this size out.
    add("65535 x 65535 type 0 is past the pixel limit", [](TgaSpec& s) {
        s.imageType = 0; s.width = 65535; s.height = 65535; });
    add("4000 x 4000 run-length image in 64 bytes", [](TgaSpec& s) {
        s.imageType = 10; s.width = 4000; s.height = 4000; });
    add("1000 x 1000 stored image in 64 bytes", [](TgaSpec& s) { s.width = 1000; s.height = 1000; });
    add("colour map longer than the file", [](TgaSpec& s) {
        s.imageType = 1; s.mapType = 1; s.mapLength = 65535; s.entryBits = 32; s.depth = 8; });
    // The declared map takes 65535 x 4 = 262140 bytes; the length matters even though true colour
    // pixels never use the map.
    add("skipped colour map longer than the file", [](TgaSpec& s) {
        s.mapType = 1; s.mapLength = 65535; s.entryBits = 32; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(loadTga(makeTga(c.spec)).bOk);
    }

    // Every truncation of a stored, a run-length and a mapped file fails cleanly.
    TgaSpec stored;
    stored.width = 3;
    stored.height = 2;
    stored.id = bytes({5, 5});
    stored.data = Bytes(18, 0x40);
    TgaSpec rle = stored;
    rle.imageType = 10;
    // The packets give 3 + 2 + 1 = 6 pixels, exactly the 3 x 2 image, so even the last byte is
    // needed.
    rle.data = join({bytes({0x82}), kRed24, bytes({0x01}), kGreen24, kBlue24, bytes({0x80}), kRed24});
    TgaSpec mapped = stored;
    mapped.imageType = 1;
    mapped.mapType = 1;
    mapped.mapLength = 2;
    mapped.entryBits = 32;
    mapped.map = Bytes(8, 0x11);
    mapped.depth = 8;
    mapped.data = bytes({0, 1, 0, 1, 0, 1});
    for (const TgaSpec& spec : {stored, rle, mapped}) {
        const Bytes full = makeTga(spec);
        // The whole file must load first, or the failures of its shortened copies would prove
        // nothing.
        ASSERT_TRUE(loadTga(full).bOk);
        for (size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_FALSE(loadTga(Bytes(full.begin(), full.begin() + n)).bOk);
        }
    }
    EXPECT_FALSE(load(codec, dir.file("missing.tga")).bOk);
}

TEST(TGAPalletteExpander, CopiesEntriesInsideTheMapOnly)
{
    const unsigned char map[] = {1, 2, 3, 4, 5, 6};
    unsigned char out[3] = {9, 9, 9};
    const CQELPalletteExpander expander(map, sizeof map, 3);
    EXPECT_EQ(expander.GetColourFromIndex(1, out), 0);
    EXPECT_EQ(Bytes(out, out + 3), bytes({4, 5, 6}));
    unsigned char untouched[3] = {9, 9, 9};
    expander.GetColourFromIndex(2, untouched);
    // In 32-bit arithmetic this index times 3 wraps to 0xFFFFFFFD, and adding the entry size wraps
    // to 0, so a bounds check computed that way would let it through.
    expander.GetColourFromIndex(0xFFFFFFFF, untouched);
    CQELPalletteExpander(nullptr, 6, 3).GetColourFromIndex(0, untouched);
    CQELPalletteExpander(map, 0, 3).GetColourFromIndex(0, untouched);
    // An entry size of zero, like a null or empty map, must leave the output as it was.
    CQELPalletteExpander(map, 6, 0).GetColourFromIndex(0, untouched);
    EXPECT_EQ(Bytes(untouched, untouched + 3), bytes({9, 9, 9}));
}
