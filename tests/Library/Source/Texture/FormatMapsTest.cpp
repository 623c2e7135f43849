/*
 * Pins down the maps between the library's own pixel description (layout, channel type, colour
 * space) and the format codes of OpenGL, Direct3D 9 and DXGI. For each API a table of literal rows
 * drives the lookup from description to code, and a second table drives the way back. The forward
 * tables are then reused: the code got from a row goes into the reverse lookup, which must give
 * the row's layout again. The final test reaches the same maps through CQELTextureHeader, whose
 * setters must leave the header alone when a lookup fails.
 */
#include "Library/Source/Texture/FormatMaps.h"

#include <gtest/gtest.h>

#include "Library/Source/Texture/TextureHeader.h"
#include "tests/Library/Source/Texture/ContainerTestFiles.h"

using namespace qeltexture;
using containertest::fourCC;
using containertest::L;

namespace {

// The low four bytes hold the letters from the lowest byte up (0x72 r, 0x67 g, 0x62 b, 0x61 a) and
// the high four their bit counts, 8 each. An uncompressed layout therefore has a non-zero upper
// half, while compressed formats are small ids such as 7; the tests below tell them apart with pf
// >> 32.
constexpr uint64_t kRGBA8 = 0x0808080861626772ull;

/// @brief The channel type of a number.
EQELTVariableType T(int t) { return static_cast<EQELTVariableType>(t); }
/// @brief The colour space of a number.
EQELTColourSpace CS(int c) { return static_cast<EQELTColourSpace>(c); }

// One forward row: pf, t and cs go in, and the five numbers after them are expected out. t and cs
// are plain ints so that a row can be written with bare numbers; T() and CS() turn them into the
// enums at the call.
struct GLCase {
    uint64_t pf;
    int t;
    int cs;
    // For compressed rows base still names the channels (0x1907 or 0x1908, for example) although
    // format is 0. Id 19 keeps its format and type as well, with a type size of 4, since 0x8C3E is
    // a packed 32-bit type.
    uint32_t internal, base, format, type, typeSize;
};

// Forward OpenGL rows, both uncompressed (base = format) and compressed (format and type 0).
const GLCase kGLForward[] = {
    {kRGBA8, 0, 1, 0x8C43, 0x1908, 0x1908, 0x1401, 1},           // SRGB8_ALPHA8
    {kRGBA8, 0, 0, 0x8058, 0x1908, 0x1908, 0x1401, 1},           // RGBA8
    {kRGBA8, 1, 1, 0x8F97, 0x1908, 0x1908, 0x1400, 1},           // RGBA8_SNORM ignores sRGB
    {kRGBA8, 2, 0, 0x8D7C, 0x8D99, 0x8D99, 0x1401, 1},           // RGBA8UI, RGBA_INTEGER
    {L("rgb", 8, 8, 8), 0, 1, 0x8C41, 0x1907, 0x1907, 0x1401, 1}, // SRGB8
    {L("a", 8), 1, 0, 0x9014, 0x1906, 0x1906, 0x1400, 1},         // ALPHA8_SNORM
    {L("la", 8, 8), 0, 0, 0x8045, 0x190A, 0x190A, 0x1401, 1},     // LUMINANCE8_ALPHA8
    {L("bgra", 8, 8, 8, 8), 0, 0, 0x80E1, 0x80E1, 0x80E1, 0x1401, 1},
    {L("la", 16, 16), 12, 0, 0x881F, 0x190A, 0x190A, 0x140B, 2},  // LUMINANCE_ALPHA16F_ARB
    {L("rg", 16, 16), 7, 0, 0x8239, 0x8228, 0x8228, 0x1402, 2},   // RG16I
    {L("rgba", 16, 16, 16, 16), 12, 0, 0x881A, 0x1908, 0x1908, 0x140B, 2},
    {L("rgba", 32, 32, 32, 32), 10, 0, 0x8D70, 0x8D99, 0x8D99, 0x1405, 4},
    {L("r", 32), 12, 0, 0x822E, 0x1903, 0x1903, 0x1406, 4},
    {L("rgb", 3, 3, 2), 0, 0, 0x2A10, 0x1907, 0x1907, 0x8032, 1},
    {L("rgb", 5, 6, 5), 4, 0, 0x8D62, 0x1907, 0x1907, 0x8363, 2},
    {L("rgba", 5, 5, 5, 1), 4, 0, 0x8057, 0x1908, 0x1908, 0x8034, 2},
    {L("abgr", 2, 10, 10, 10), 8, 0, 0x8059, 0x1908, 0x1908, 0x8368, 4},  // RGB10_A2
    {L("abgr", 2, 10, 10, 10), 10, 0, 0x906F, 0x8D99, 0x8D99, 0x8368, 4}, // RGB10_A2UI
    {L("xbgr", 2, 10, 10, 10), 8, 0, 0x8052, 0x1907, 0x1907, 0x8368, 4},  // RGB10
    {L("bgr", 10, 11, 11), 13, 0, 0x8C3A, 0x1907, 0x1907, 0x8C3B, 4},     // R11F_G11F_B10F
    {0, 0, 0, 0x8C01, 0x1907, 0, 0, 1},
    {1, 5, 0, 0x8C03, 0x1908, 0, 0, 1},
    {2, 0, 0, 0x8C00, 0x1907, 0, 0, 1},
    {3, 0, 0, 0x8C02, 0x1908, 0, 0, 1},
    {4, 0, 0, 0x9137, 0x1908, 0, 0, 1},
    {5, 0, 0, 0x9138, 0x1908, 0, 0, 1},
    {6, 0, 1, 0x8D64, 0x1907, 0, 0, 1},
    {7, 0, 0, 0x83F0, 0x1907, 0, 0, 1},
    {8, 0, 0, 0x83F2, 0x1908, 0, 0, 1},
    {11, 0, 0, 0x83F3, 0x1908, 0, 0, 1},
    {19, 12, 0, 0x8C3D, 0x1907, 0x1907, 0x8C3E, 4},
    {22, 0, 1, 0x9275, 0x1907, 0, 0, 1},
    {23, 0, 0, 0x9278, 0x1908, 0, 0, 1},
    {24, 0, 1, 0x9277, 0x1908, 0, 0, 1},
    {25, 5, 0, 0x9271, 0x1903, 0, 0, 1},  // signed type: signed code
    {25, 13, 0, 0x9270, 0x1903, 0, 0, 1}, // unsigned float: unsigned code
    {25, 12, 0, 0x9271, 0x1903, 0, 0, 1},
    {26, 14, 0, 0x9272, 0x8227, 0, 0, 1},
    {26, 9, 0, 0x9273, 0x8227, 0, 0, 1},
    {27, 0, 0, 0x93B0, 0x1908, 0, 0, 1},
    {40, 0, 1, 0x93DD, 0x1908, 0, 0, 1},
    {41, 0, 0, 0x93C0, 0x1908, 0, 0, 1},
    {50, 0, 1, 0x93E9, 0x1908, 0, 0, 1},
};

// Rows can share a layout and differ only in t or cs: kRGBA8 with t 0 gives 0x8C43 for colour
// space 1 and 0x8058 for 0, but with t 1 it gives 0x8F97 even for colour space 1.
TEST(FormatMapsOpenGL, ForwardRowsGiveAllFiveValues)
{
    for (const GLCase& c : kGLForward) {
        // 7 is no expected value in the table, so an output that the lookup forgets to write fails
        // its comparison instead of passing by chance.
        uint32_t in = 7, base = 7, fmt = 7, type = 7, size = 7;
        SCOPED_TRACE(testing::Message() << std::hex << c.pf << " t" << std::dec << c.t);
        // A missing row ends the test here, as comparing the outputs of a failed lookup would only
        // add noise; the trace set above names the row.
        ASSERT_TRUE(getOpenGLFormat(c.pf, T(c.t), CS(c.cs), in, base, fmt, type, size));
        EXPECT_EQ(in, c.internal);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(fmt, c.format);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.typeSize);
    }
}

// A failed forward lookup still has a defined effect on its outputs, and that effect differs
// between uncompressed layouts and compressed ids.
TEST(FormatMapsOpenGL, UnknownCombinationsFail)
{
    uint32_t in = 7, base = 7, fmt = 7, type = 7, size = 7;
    // Uncompressed layouts without a row: all five outputs become 0.
    EXPECT_FALSE(getOpenGLFormat(kRGBA8, T(8), CS(0), in, base, fmt, type, size));
    // The OR is 0 just when all five values are 0, so one comparison covers them.
    EXPECT_EQ(in | base | fmt | type | size, 0u);
    // Compressed ids without a code: 0, 0, 1 and the internal formats untouched.
    for (uint64_t id : {12ull, 14ull, 15ull, 18ull, 20ull, 21ull, 51ull}) {
        in = base = fmt = type = size = 7;
        // The outputs go back to 7 for each id, so that what the previous id wrote cannot be
        // mistaken for the result of this one.
        EXPECT_FALSE(getOpenGLFormat(id, T(0), CS(0), in, base, fmt, type, size)) << id;
        EXPECT_EQ(in, 7u);
        EXPECT_EQ(base, 7u);
        EXPECT_EQ(fmt, 0u);
        EXPECT_EQ(type, 0u);
        // 1 is also the type size of the compressed rows that succeed, apart from id 19, so this
        // output does not tell success from failure.
        EXPECT_EQ(size, 1u);
    }
}

// One reverse row: three OpenGL numbers in, then layout, channel type and colour space out. Where
// format and type are 0, the internal format has to settle the answer alone.
struct GLReverseCase {
    uint32_t internal, format, type;
    uint64_t pf;
    int t;
    int cs;
};

// Several rows are not mirror images of the forward table. Code 0x83F2 is written for id 8 but
// read as 9, 0x8C3D is written from t 12 but read as t 13, and 0x9271 is written from t 5 or t 12
// but read as t 1.
const GLReverseCase kGLReverse[] = {
    {0x8C43, 0x1908, 0x1401, kRGBA8, 0, 1},
    {0x8058, 0, 0, kRGBA8, 0, 0},
    {0x8D70, 0, 0, L("rgba", 32, 32, 32, 32), 10, 0}, // RGBA32UI
    {0x8D82, 0, 0, L("rgba", 32, 32, 32, 32), 11, 0}, // RGBA32I
    {0x8059, 0, 0, L("abgr", 2, 10, 10, 10), 8, 0},   // RGB10_A2, as written
    {0x906F, 0, 0, L("abgr", 2, 10, 10, 10), 10, 0},
    {0x8052, 0, 0, L("xbgr", 2, 10, 10, 10), 8, 0},
    {0x8C3A, 0, 0, L("bgr", 10, 11, 11), 13, 0},
    {0x2A10, 0, 0, L("rgb", 3, 3, 2), 0, 0},
    // Unsized formats, decided by glType.
    {0x1908, 0x1908, 0x1401, kRGBA8, 0, 0},
    {0x1907, 0x1907, 0x1400, L("rgb", 8, 8, 8), 1, 0},
    {0x1903, 0x1903, 0x1403, L("r", 16), 4, 0},
    {0x190A, 0x190A, 0x1402, L("la", 16, 16), 5, 0},
    {0x8227, 0x8227, 0x1404, L("rg", 32, 32), 9, 0},
    {0x1906, 0x1906, 0x1405, L("a", 32), 8, 0},
    {0x1907, 0x1907, 0x8032, L("rgb", 3, 3, 2), 0, 0},
    {0x1907, 0x1907, 0x8363, L("rgb", 5, 6, 5), 4, 0},
    {0x1908, 0x1908, 0x8033, L("rgba", 4, 4, 4, 4), 4, 0},
    {0x1908, 0x1908, 0x8034, L("rgba", 5, 5, 5, 1), 4, 0},
    {0x80E1, 0x80E1, 0x1401, L("bgra", 8, 8, 8, 8), 0, 0},
    // Compressed codes.
    {0x8C01, 0, 0, 0, 0, 0},
    {0x8C02, 0, 0, 3, 0, 0},
    {0x9138, 0, 0, 5, 0, 0},
    {0x8D64, 0, 0, 6, 0, 0},
    {0x83F0, 0, 0, 7, 0, 0},
    {0x83F2, 0, 0, 9, 0, 0},
    {0x83F3, 0, 0, 11, 0, 0},
    {0x8C3D, 0x1907, 0x8C3E, 19, 13, 0},
    {0x9274, 0, 0, 22, 0, 0},
    {0x9279, 0, 0, 23, 0, 1},
    {0x9277, 0, 0, 24, 0, 1},
    {0x9270, 0, 0, 25, 0, 0},
    {0x9271, 0, 0, 25, 1, 0},
    {0x9273, 0, 0, 26, 1, 0},
    {0x93B4, 0, 0, 31, 0, 0},
    {0x93DD, 0, 0, 40, 0, 1},
    {0x93C9, 0, 0, 50, 0, 0},
    {0x93E0, 0, 0, 41, 0, 1},
};

// The unsized internal formats need the type as well: 0x1907 is rgb 8,8,8 with t 1 for type
// 0x1400, but rgb 5,6,5 with t 4 for type 0x8363.
TEST(FormatMapsOpenGL, ReverseRowsGiveLayoutTypeAndColourSpace)
{
    for (const GLReverseCase& c : kGLReverse) {
        uint64_t pf = 0;
        // t starts at 7, which no row expects, and cs starts at the opposite of the expected value
        // (1 - 0 = 1, 1 - 1 = 0), so the lookup has to write both to pass.
        EQELTVariableType t = T(7);
        EQELTColourSpace cs = CS(1 - c.cs);
        SCOPED_TRACE(testing::Message() << std::hex << c.internal << " " << c.type);
        ASSERT_TRUE(getQuellarFormatOGL(pf, t, cs, c.internal, c.format, c.type));
        EXPECT_EQ(pf, c.pf);
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(cs, c.cs);
    }
}

// The reverse lookup reports failure by its return value alone and keeps the caller's variables,
// unlike the forward one, which overwrites outputs even when it fails.
TEST(FormatMapsOpenGL, ReverseFailuresLeaveOutputsUntouched)
{
    // The pairs fail in different ways: a known unsized format with a type that does not fit it, a
    // compressed code without a row, a code one past a range, and an internal format of 0 beside a
    // type that is valid elsewhere.
    const struct { uint32_t internal, type; } bad[] = {
        {0x1908, 0x1406},  // RGBA with FLOAT
        {0x1907, 0x8033},  // RGB with a four-channel packing
        {0x80E1, 0x1403},  // BGRA with UNSIGNED_SHORT
        {0x83F1, 0},       // RGBA DXT1 has no row
        {0x93BE, 0},       // just past the 2D ASTC codes
        {0, 0x1401},
    };
    for (const auto& b : bad) {
        uint64_t pf = 123;
        EQELTVariableType t = T(3);
        EQELTColourSpace cs = CS(1);
        EXPECT_FALSE(getQuellarFormatOGL(pf, t, cs, b.internal, 0, b.type)) << std::hex << b.internal;
        EXPECT_EQ(pf, 123u);
        EXPECT_EQ(t, 3);
        EXPECT_EQ(cs, 1);
    }
}

// Every forward row with a reverse answers the same layout, apart from the formats that share a
// code (DXT2/DXT4 with DXT3/DXT5) and the types without their own code (EAC reads t0 or t1).
TEST(FormatMapsOpenGL, ForwardThenReverseRoundTrips)
{
    for (const GLCase& c : kGLForward) {
        // Id 8 shows why formats that share a code are left out: it is written as 0x83F2, which
        // reads back as 9, so the layout comparison below would fail.
        if (c.pf == 8 || c.pf == 10 || c.pf == 25 || c.pf == 26 || c.pf == 19 || c.internal == 0x80E1)
            continue;
        uint32_t in = 0, base = 0, fmt = 0, type = 0, size = 0;
        ASSERT_TRUE(getOpenGLFormat(c.pf, T(c.t), CS(c.cs), in, base, fmt, type, size));
        uint64_t pf = 0;
        EQELTVariableType t = T(0);
        EQELTColourSpace cs = CS(0);
        ASSERT_TRUE(getQuellarFormatOGL(pf, t, cs, in, fmt, type)) << std::hex << in;
        EXPECT_EQ(pf, c.pf) << std::hex << in;
        // Only uncompressed layouts have bits above the low 32, and their codes carry the channel
        // type. A compressed id can be written from a type, such as id 1 with t 5, that its code
        // is not expected to give back.
        if (c.pf >> 32) {
            EXPECT_EQ(t, c.t) << std::hex << in;
        }
        // The expectation comes from the code and not from c.cs, because a row may ask for sRGB
        // and get a code without it: kRGBA8 with t 1 and id 6 both have cs 1 but read back as 0.
        // Between 0x9275 and 0x9279 the odd codes are the sRGB ones, so 0x9277 gives 1 and 0x9278
        // gives 0.
        const bool hasSRGB = in == 0x8C43 || in == 0x8C41 || (in >= 0x9275 && in <= 0x9279 && (in & 1)) ||
                             (in >= 0x93D0 && in <= 0x93E9);
        EXPECT_EQ(cs, hasSRGB ? 1 : 0) << std::hex << in;
    }
}

// One Direct3D row. It has no colour space, because these codes do not express one: the forward
// test passes 1 for each row and the reverse test expects 0 back.
struct D3DCase {
    uint64_t pf;
    int t;
    uint32_t code; // 0: none
};

// With t 8 the letters list the channels of one packed integer from its top bits, so argb 8,8,8,8
// is 21; with t 0 they list bytes in memory, and the same letters have no code. A single 8-bit
// channel is the same either way, so a 8 gives 28 for both.
const D3DCase kD3DForward[] = {
    {kRGBA8, 0, 0},
    {kRGBA8, 8, 0},
    {L("rgb", 8, 8, 8), 8, 20},
    {L("rgb", 8, 8, 8), 0, 0}, // bytes r, g, b: not the B, G, R of R8G8B8
    {L("argb", 8, 8, 8, 8), 8, 21},
    {L("argb", 8, 8, 8, 8), 0, 0},
    {L("xrgb", 8, 8, 8, 8), 8, 22},
    {L("rgb", 5, 6, 5), 4, 23},
    {L("rgb", 5, 6, 5), 8, 23},
    {L("argb", 1, 5, 5, 5), 4, 25},
    {L("argb", 4, 4, 4, 4), 8, 26},
    {L("rgb", 3, 3, 2), 0, 27},
    {L("a", 8), 0, 28},
    {L("a", 8), 8, 28},
    {L("argb", 8, 3, 3, 2), 4, 29},
    {L("abgr", 2, 10, 10, 10), 8, 31},
    {L("gr", 16, 16), 8, 34},
    {L("gr", 16, 16), 4, 0},
    {L("argb", 2, 10, 10, 10), 8, 35},
    {L("abgr", 16, 16, 16, 16), 8, 36},
    {L("abgr", 16, 16, 16, 16), 4, 0},
    {L("l", 8), 0, 50},
    {L("al", 8, 8), 8, 51},
    {L("al", 8, 8), 0, 0},
    {L("al", 4, 4), 0, 52},
    {L("gr", 8, 8), 9, 60},
    {L("lgr", 6, 5, 5), 9, 61},
    {L("xlgr", 8, 8, 8, 8), 9, 62},
    {L("abgr", 8, 8, 8, 8), 9, 63},
    {L("gr", 16, 16), 9, 64},
    {L("abgr", 2, 10, 10, 10), 9, 67},
    {L("l", 16), 4, 81},
    {L("r", 16), 12, 111},
    {L("rg", 16, 16), 12, 112},
    {L("rgba", 16, 16, 16, 16), 12, 113},
    {L("r", 32), 12, 114},
    {L("rg", 32, 32), 12, 115},
    {L("rgba", 32, 32, 32, 32), 12, 116},
    {L("abgr", 32, 32, 32, 32), 12, 0},
    {7, 0, fourCC("DXT1")},
    {7, 8, fourCC("DXT1")},
    {8, 0, fourCC("DXT2")},
    {11, 3, fourCC("DXT5")},
    {0, 0, fourCC("QTC2")},
    {1, 0, fourCC("QTC2")},
    {2, 0, fourCC("QTC4")},
    {3, 0, fourCC("QTC4")},
    {16, 0, fourCC("UYVY")},
    {17, 0, fourCC("YUY2")},
    {20, 0, fourCC("RGBG")},
    {21, 0, fourCC("GRGB")},
    {6, 0, 0},
    {51, 0, 0},
};

TEST(FormatMapsDirect3D, ForwardRows)
{
    for (const D3DCase& c : kD3DForward) {
        // 99 is not a code in the table, so a failing lookup has to overwrite it with 0 to pass.
        uint32_t code = 99;
        const bool ok = getDirect3DFormat(c.pf, T(c.t), CS(1), code);
        // The return value and the code must agree: false goes with 0 and true with a non-zero
        // code.
        EXPECT_EQ(ok, c.code != 0) << std::hex << c.pf << " t" << std::dec << c.t;
        EXPECT_EQ(code, c.code) << std::hex << c.pf << " t" << std::dec << c.t;
    }
}

// One reverse row. pm is the expected pre-multiplied alpha flag, an output of its own here: DXT2
// and DXT4 set it, while DXT3, which has the same block layout as DXT2, clears it.
struct D3DReverseCase {
    uint32_t code;
    uint64_t pf;
    int t;
    bool pm;
};

// A code that can be written from several types has one reading: 23 is written from t 4 or t 8 and
// read as t 8. Ids that share a FourCC resolve to the higher one, so QTC2 gives 1 rather than 0
// and QTC4 gives 3 rather than 2.
const D3DReverseCase kD3DReverse[] = {
    {20, L("rgb", 8, 8, 8), 8, false},
    {21, L("argb", 8, 8, 8, 8), 8, false},
    {23, L("rgb", 5, 6, 5), 8, false},
    {30, L("xrgb", 4, 4, 4, 4), 8, false}, // X4R4G4B4: the top four bits are unused, not alpha
    {32, L("abgr", 8, 8, 8, 8), 8, false},
    {33, L("xbgr", 8, 8, 8, 8), 8, false},
    {36, L("abgr", 16, 16, 16, 16), 8, false},
    {51, L("al", 8, 8), 8, false},
    {63, L("abgr", 8, 8, 8, 8), 9, false},
    {110, L("abgr", 16, 16, 16, 16), 9, false},
    {111, L("r", 16), 12, false},
    {112, L("rg", 16, 16), 12, false},
    {115, L("rg", 32, 32), 12, false},
    {116, L("rgba", 32, 32, 32, 32), 12, false},
    {fourCC("DXT1"), 7, 0, false},
    {fourCC("DXT2"), 8, 0, true},
    {fourCC("DXT3"), 9, 0, false},
    {fourCC("DXT4"), 10, 0, true},
    {fourCC("QTC2"), 1, 0, false},
    {fourCC("QTC4"), 3, 0, false},
    {fourCC("GRGB"), 21, 0, false},
};

TEST(FormatMapsDirect3D, ReverseRows)
{
    for (const D3DReverseCase& c : kD3DReverse) {
        uint64_t pf = 0;
        EQELTVariableType t = T(3);
        EQELTColourSpace cs = CS(1);
        // Starting from the opposite flag catches a lookup that sets pm for DXT2 but does not
        // clear it for DXT3.
        bool pm = !c.pm;
        ASSERT_TRUE(getQuellarFormatD3D(pf, t, cs, pm, c.code)) << c.code;
        EXPECT_EQ(pf, c.pf) << c.code;
        EXPECT_EQ(t, c.t) << c.code;
        EXPECT_EQ(cs, 0) << c.code;
        EXPECT_EQ(pm, c.pm) << c.code;
    }
    // The unknown codes include gaps between valid numbers (37 lies between 36 and 50, 65 between
    // 64 and 67) and FourCCs without a row. The four presets must survive the failed call.
    for (uint32_t unknown : {0u, 19u, 37u, 65u, fourCC("DX10"), fourCC("ATI1")}) {
        uint64_t pf = 5;
        EQELTVariableType t = T(3);
        EQELTColourSpace cs = CS(1);
        bool pm = true;
        EXPECT_FALSE(getQuellarFormatD3D(pf, t, cs, pm, unknown)) << unknown;
        EXPECT_EQ(pf, 5u);
        EXPECT_EQ(t, 3);
        EXPECT_EQ(cs, 1);
        EXPECT_TRUE(pm);
    }
}

// A texture written with a Direct3D code reads back as the same layout and channel type.
TEST(FormatMapsDirect3D, EveryForwardCodeReadsBackAsItsLayout)
{
    for (const D3DCase& c : kD3DForward) {
        // Rows with code 0 have nothing to read back. Id 0 is written as QTC2, which reads as 1,
        // and id 2 as QTC4, which reads as 3, so their layouts cannot match.
        if (c.code == 0 || c.pf == 0 || c.pf == 2) continue; // QTC ids fold into 1 and 3
        uint64_t pf = 0;
        EQELTVariableType t = T(0);
        EQELTColourSpace cs = CS(0);
        bool pm = false;
        ASSERT_TRUE(getQuellarFormatD3D(pf, t, cs, pm, c.code));
        EXPECT_EQ(pf, c.pf) << c.code;
        // Normalised unsigned layouts read back in their packed form (t8).
        if (c.pf >> 32) {
            // For example, rgb 5,6,5 with t 4 is written as 23 and comes back as t 8, while gr 8,8
            // with t 9 is written as 60 and keeps t 9.
            EXPECT_EQ(t, c.t == 9 || c.t == 12 ? c.t : 8) << c.code;
        }
    }
}

// One DXGI row, used in both directions. It needs cs because linear and sRGB forms have separate
// codes, such as 28 and 29.
struct DXGICase {
    uint64_t pf;
    int t;
    int cs;
    uint32_t code; // 0: none
};

// The channel type matters for block formats too: id 7 has no code with t 0, but with t 8 it is
// 71, or 72 for colour space 1. Id 12 gives 80 for t 8 and 81 for t 9. A colour space of 1 is
// ignored where the code has no sRGB form, as with kRGBA8 and t 2, which gives 30.
const DXGICase kDXGIForward[] = {
    {kRGBA8, 0, 0, 28},
    {kRGBA8, 0, 1, 29},
    {kRGBA8, 2, 1, 30},
    {kRGBA8, 1, 0, 31},
    {kRGBA8, 3, 0, 32},
    {kRGBA8, 8, 0, 0},
    {L("rgba", 32, 32, 32, 32), 12, 0, 2},
    {L("rgb", 32, 32, 32), 11, 0, 8},
    {L("rgba", 16, 16, 16, 16), 5, 1, 13},
    {L("rg", 32, 32), 10, 0, 17},
    {L("abgr", 2, 10, 10, 10), 8, 0, 24},
    {L("abgr", 2, 10, 10, 10), 10, 0, 25},
    {L("rgba", 10, 10, 10, 2), 8, 0, 0},
    {L("bgr", 10, 11, 11), 12, 0, 26},
    {L("rg", 16, 16), 7, 0, 38},
    {L("r", 32), 12, 0, 41},
    {L("rg", 8, 8), 1, 0, 51},
    {L("r", 16), 12, 0, 54},
    {L("r", 16), 4, 0, 56},
    {L("r", 8), 3, 0, 64},
    {L("a", 8), 0, 0, 65},
    {L("rgb", 5, 6, 5), 4, 0, 85},
    {L("argb", 1, 5, 5, 5), 4, 0, 86},
    {L("argb", 4, 4, 4, 4), 4, 0, 115},
    {L("bgra", 8, 8, 8, 8), 0, 0, 87},
    {L("bgra", 8, 8, 8, 8), 0, 1, 91},
    {L("bgrx", 8, 8, 8, 8), 0, 0, 88},
    {L("bgrx", 8, 8, 8, 8), 0, 1, 93},
    {18, 5, 0, 66},
    {20, 0, 0, 68},
    {21, 0, 0, 69},
    {7, 0, 0, 0},
    {7, 8, 0, 71},
    {7, 8, 1, 72},
    {9, 8, 1, 75},
    {11, 8, 0, 77},
    {8, 8, 0, 0},
    {12, 8, 0, 80},
    {12, 9, 1, 81},
    {13, 8, 0, 83},
    {13, 9, 0, 84},
    {19, 12, 0, 0},
    {15, 8, 0, 0},
    {17, 8, 0, 0},
};

TEST(FormatMapsDXGI, ForwardRows)
{
    for (const DXGICase& c : kDXGIForward) {
        uint32_t code = 99;
        const bool ok = getDirectXGIFormat(c.pf, T(c.t), CS(c.cs), code);
        EXPECT_EQ(ok, c.code != 0) << std::hex << c.pf << " t" << std::dec << c.t << " cs" << c.cs;
        EXPECT_EQ(code, c.code) << std::hex << c.pf << " t" << std::dec << c.t << " cs" << c.cs;
    }
}

TEST(FormatMapsDXGI, ReverseRows)
{
    // Some of these codes can be read but not written. 67, 98 and 107 give id 19 with t 12, id 15
    // with t 8 and id 17 with t 8, and the forward table expects no code for those same three
    // inputs.
    const DXGICase reverse[] = {
        {L("a", 8), 0, 0, 65},
        {12, 8, 0, 80},
        {kRGBA8, 0, 1, 29},
        {L("abgr", 2, 10, 10, 10), 10, 0, 25},
        {L("bgr", 10, 11, 11), 12, 0, 26},
        {L("bgrx", 8, 8, 8, 8), 0, 1, 93},
        {7, 8, 1, 72},
        {18, 0, 0, 66},
        {21, 0, 0, 69},
        {19, 12, 0, 67},
        {15, 12, 0, 96},
        {15, 8, 0, 98},
        {15, 8, 1, 99},
        {17, 8, 0, 107},
        {L("ai", 4, 4), 0, 0, 111},
        {L("ia", 4, 4), 0, 0, 112},
    };
    for (const DXGICase& c : reverse) {
        uint64_t pf = 0;
        EQELTVariableType t = T(7);
        EQELTColourSpace cs = CS(1 - c.cs);
        ASSERT_TRUE(getQuellarFormatDXGI(pf, t, cs, c.code)) << c.code;
        EXPECT_EQ(pf, c.pf) << c.code;
        EXPECT_EQ(t, c.t) << c.code;
        EXPECT_EQ(cs, c.cs) << c.code;
    }
    // 95 and 97 sit on either side of the valid 96, so a lookup that accepts a whole range of
    // numbers would be caught here.
    for (uint32_t unknown : {0u, 1u, 95u, 97u, 200u}) {
        uint64_t pf = 5;
        EQELTVariableType t = T(3);
        EQELTColourSpace cs = CS(1);
        EXPECT_FALSE(getQuellarFormatDXGI(pf, t, cs, unknown)) << unknown;
        EXPECT_EQ(pf, 5u);
        EXPECT_EQ(t, 3);
        EXPECT_EQ(cs, 1);
    }
    // Every forward code reads back as its own row.
    for (const DXGICase& c : kDXGIForward) {
        if (c.code == 0) continue;
        uint64_t pf = 0;
        EQELTVariableType t = T(0);
        EQELTColourSpace cs = CS(0);
        ASSERT_TRUE(getQuellarFormatDXGI(pf, t, cs, c.code));
        EXPECT_EQ(pf, c.pf) << c.code;
        // Id 18 is written from t 5 as 66 and reads back as t 0, so types are compared for
        // uncompressed layouts only. The colour space is not compared: a row such as kRGBA8 with t
        // 2 asks for 1 but lands on a code that has no sRGB form.
        if (c.pf >> 32) {
            EXPECT_EQ(t, c.t) << c.code;
        }
    }
}

// One header is changed step by step, so the order of the calls matters: later expectations rest
// on what the earlier setters left behind.
TEST(FormatMapsHeader, AccessorsReadAndSetThroughTheMaps)
{
    CQELTextureHeader h;
    h.setPixelFormat(PixelType(kRGBA8));
    h.setChannelType(T(0));
    h.setColourSpace(CS(1));
    uint32_t in = 0, fmt = 0, type = 0;
    h.getOGLFormat(in, fmt, type);
    EXPECT_EQ(in, 0x8C43u);
    EXPECT_EQ(fmt, 0x1908u);
    EXPECT_EQ(type, 0x1401u);
    h.getOGLESFormat(in, fmt, type);
    // The OpenGL ES accessor gives the unsized 0x1908 for the same pixels that the OpenGL one
    // reports as the sized 0x8C43.
    EXPECT_EQ(in, 0x1908u);
    // kRGBA8 with t 0 has no Direct3D row, and the getter shows that as 0.
    EXPECT_EQ(h.getD3DFormat(), 0u);
    EXPECT_EQ(h.getDXGIFormat(), 29u);

    // DXT2 sets the pre-multiplied flag, DXT1 clears it again.
    ASSERT_TRUE(h.setD3DFormat(fourCC("DXT2")));
    EXPECT_EQ(h.getPixelType().PixelTypeID, 8u);
    // Setting a Direct3D code resets the colour space of 1 given above to 0.
    EXPECT_EQ(h.getColourSpace(), 0);
    EXPECT_TRUE(h.isPreMultiplied());
    ASSERT_TRUE(h.setD3DFormat(fourCC("DXT1")));
    EXPECT_FALSE(h.isPreMultiplied());

    // Failing setters change nothing.
    ASSERT_TRUE(h.setDXGIFormat(72));
    // Code 72 left id 7, t 8 and colour space 1 in the header. Three failing setters follow, one
    // for each API, and the same three values must still be there afterwards.
    EXPECT_FALSE(h.setDXGIFormat(95));
    EXPECT_FALSE(h.setD3DFormat(12345));
    EXPECT_FALSE(h.setOGLFormat(0x1908, 0x1908, 0x1406));
    EXPECT_EQ(h.getPixelType().PixelTypeID, 7u);
    EXPECT_EQ(h.getChannelType(), 8);
    EXPECT_EQ(h.getColourSpace(), 1);

    // An unsized format with type 0x8363 resolves to rgb 5,6,5 and t 4, and that pair has Direct3D
    // code 23, so a format set through one API can be read through another.
    ASSERT_TRUE(h.setOGLESFormat(0x1907, 0x1907, 0x8363));
    EXPECT_EQ(h.getPixelType().PixelTypeID, L("rgb", 5, 6, 5));
    EXPECT_EQ(h.getChannelType(), 4);
    EXPECT_EQ(h.getColourSpace(), 0);
    EXPECT_EQ(h.getD3DFormat(), 23u);
}

} // namespace
