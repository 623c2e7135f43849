/*
 * Exercises a pixel encoder that holds one pixel in a 16-byte store and converts it between
 * channel layouts, number types and colour spaces. Tables drive much of the work: a helper builds
 * an encoder from channel letters, bit counts and a type number, raw bytes or channel values go
 * in, one operation runs, and the resulting bytes or value are compared. Expected bytes stand in
 * memory order with the low byte first, so the 16-bit word 0xF800 is written as 0x00, 0xF8. A
 * layout with error flags ignores conversions, which is why some tests check the flags before
 * trusting a result. Round trips and a sweep over awkward widths and type numbers cover what the
 * tables do not.
 */
#include "Library/Source/Texture/PixelEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace qeltexture;

namespace {

/// @brief A channel type from its number.
EQELTVariableType VT(unsigned int type)
{
    // The cast is unchecked, so the tests can also pass numbers such as 14 or 200, for which the
    // encoder reports a type size of 0.
    return static_cast<EQELTVariableType>(type);
}

/// @brief An encoder for a layout given as letters (up to four) and bit counts.
CPixelEncoder Make(const char* letters, unsigned b1, unsigned b2, unsigned b3, unsigned b4, unsigned type)
{
    // Slots without a letter stay 0, which MapCharToEnum turns into eNoChannel, so "rgb" gives
    // three channels and an empty fourth.
    unsigned char c[4] = {0, 0, 0, 0};
    // Stops at the terminator or after four letters, so a shorter string is never read past its
    // end.
    for (unsigned i = 0; i < 4 && letters[i] != 0; ++i)
        c[i] = static_cast<unsigned char>(letters[i]);
    // The bit counts are narrowed to 8 bits: 255 is the largest that arrives unchanged, and 256
    // would become 0.
    return CPixelEncoder(PixelType(c[0], c[1], c[2], c[3], static_cast<uint8_t>(b1), static_cast<uint8_t>(b2),
                                   static_cast<uint8_t>(b3), static_cast<uint8_t>(b4)),
                         VT(type));
}

/// @brief The first n bytes of the encoder's pixel.
std::vector<unsigned char> Bytes(const CPixelEncoder& e, size_t n)
{
    // The pointer comes without a length, so the caller must keep n within the 16-byte store.
    // Copying into a vector lets gtest compare and print the bytes as a whole.
    const unsigned char* p = e.GetColourData();
    return std::vector<unsigned char>(p, p + n);
}

/// @brief Loads the given bytes into the encoder.
void Load(CPixelEncoder& e, std::vector<unsigned char> bytes)
{
    // OverwriteColourData gets only a pointer and cannot know how many bytes lie behind it.
    // Padding to the full store size means that a short list such as {77} can be read for a layout
    // of any width. The vector is taken by value, so the caller's table keeps its own length.
    bytes.resize(16, 0);
    // A fatal assertion returns from this helper only. The test is marked as failed, but the
    // caller carries on with its next statement.
    ASSERT_TRUE(e.OverwriteColourData(bytes.data()));
}

/// @brief Bits of a float.
uint32_t Bits(float v)
{
    uint32_t b;
    // Copying the bytes avoids the undefined behaviour of reading a float through an integer
    // pointer. Comparing bits is stricter than comparing floats: 0.0f equals -0.0f, but their bits
    // are 0x00000000 and 0x80000000.
    std::memcpy(&b, &v, 4);
    return b;
}

/// One conversion: a source layout and its bytes, a destination layout and the bytes it must hold.
struct EncodeCase {
    const char* what;
    CPixelEncoder src;
    // May be shorter than the source pixel; Load fills the rest with zeros.
    std::vector<unsigned char> srcBytes;
    CPixelEncoder dst;
    // Its length also sets how many destination bytes are compared, so a row must list the whole
    // pixel to check all of it.
    std::vector<unsigned char> expected;
};

/// @brief Loads each source, converts it into its destination and checks the destination's bytes.
template <size_t N>
void RunEncodeCases(EncodeCase (&cases)[N])
{
    // The reference is not const because loading and converting change the encoders held in the
    // table.
    for (EncodeCase& c : cases) {
        Load(c.src, c.srcBytes);
        // The call is made on the destination, with the source as its argument. Swapping the two
        // would overwrite the source and leave the destination untouched.
        c.dst.EncodeFrom(c.src);
        EXPECT_EQ(Bytes(c.dst, c.expected.size()), c.expected) << c.what;
    }
}

} // namespace

// Letters are case-sensitive: 'R' names no channel, just like 0 or 'z'. The letter 'x' differs
// from these, as it names a real channel, eUnspecified, that takes up bits in the pixel.
TEST(PixelEncoderLayout, MapCharToEnumNamesEveryLetter)
{
    struct Case {
        unsigned char letter;
        EChannelName name;
    } cases[] = {{'r', eRed},       {'g', eGreen},     {'b', eBlue}, {'a', eAlpha},
                 {'l', eLuminance}, {'i', eIntensity}, {'x', eUnspecified},
                 {'R', eNoChannel}, {0, eNoChannel},   {'z', eNoChannel}};
    for (const Case& c : cases)
        EXPECT_EQ(MapCharToEnum(c.letter), c.name) << c.letter;
}

TEST(PixelEncoderLayout, AccessMasksSizesAndTypeWidths)
{
    // Packed layouts put the first channel in the most significant bits of the total.
    CPixelEncoder rgb565 = Make("rgb", 5, 6, 5, 0, 4);
    // The three widths add up to 16 bits, so red is shifted by 6 + 5 = 11 (0x1F << 11 = 0xF800),
    // green by 5 (0x3F << 5 = 0x07E0) and blue by 0.
    EXPECT_EQ(rgb565.GenerateChannelByteMask(0), 0xF800u);
    EXPECT_EQ(rgb565.GenerateChannelByteMask(1), 0x07E0u);
    EXPECT_EQ(rgb565.GenerateChannelByteMask(2), 0x001Fu);
    EXPECT_EQ(rgb565.GetBitsPerPixel(), 16);
    EXPECT_EQ(rgb565.GetColourDataSize(), 2u);
    // This is the width of the type's own word, not of a channel: the channels here have 5 or 6
    // bits, while type 4 is 16 bits wide.
    EXPECT_EQ(rgb565.GetTypeSize(), 16);
    EXPECT_EQ(rgb565.GetError(), 0u);

    CPixelEncoder rgb10a2 = Make("rgba", 10, 10, 10, 2, 8);
    // Shifts are again the sum of the widths that follow: 10 + 10 + 2 = 22 for red, 12 for green,
    // 2 for blue and 0 for alpha.
    EXPECT_EQ(rgb10a2.GenerateChannelByteMask(0), 0xFFC00000u);
    EXPECT_EQ(rgb10a2.GenerateChannelByteMask(1), 0x003FF000u);
    EXPECT_EQ(rgb10a2.GenerateChannelByteMask(2), 0x00000FFCu);
    EXPECT_EQ(rgb10a2.GenerateChannelByteMask(3), 0x00000003u);

    // Element layouts: the access value is the element index.
    CPixelEncoder rgba8 = Make("rgba", 8, 8, 8, 8, 0);
    for (unsigned char i = 0; i < 4; ++i)
        EXPECT_EQ(rgba8.GenerateChannelByteMask(i), i);
    // An index past the last channel gives 0, the same value as the first element of an element
    // layout. The result alone therefore cannot tell a wrong index from channel 0.
    EXPECT_EQ(rgba8.GenerateChannelByteMask(4), 0u);
    EXPECT_EQ(rgba8.GetColourDataSize(), 4u);

    // The numbers sit at the edges of each width group: 0 and 3 are 8 bits wide, 4 and 7 are 16, 8
    // and 11 are 32, and so are the float types 12 and 13. Unknown numbers give 0.
    struct TypeSize {
        unsigned type;
        unsigned char bits;
    } sizes[] = {{0, 8}, {3, 8}, {4, 16}, {7, 16}, {8, 32}, {11, 32}, {12, 32}, {13, 32}, {14, 0}, {200, 0}};
    for (const TypeSize& s : sizes)
        EXPECT_EQ(Make("r", 8, 0, 0, 0, s.type).GetTypeSize(), s.bits) << s.type;

    // The copy carries the held pixel too.
    Load(rgba8, {1, 2, 3, 4});
    CPixelEncoder copy(rgba8);
    EXPECT_EQ(Bytes(copy, 4), (std::vector<unsigned char>{1, 2, 3, 4}));
    // Starts as a one-byte layout so that the assignment has to replace the layout as well as the
    // pixel: the size must grow from 1 to 4 bytes.
    CPixelEncoder assigned = Make("r", 8, 0, 0, 0, 0);
    assigned = rgba8;
    EXPECT_EQ(assigned.GetColourDataSize(), 4u);
    EXPECT_EQ(Bytes(assigned, 4), (std::vector<unsigned char>{1, 2, 3, 4}));
}

TEST(PixelEncoderLayout, ValidityFlags)
{
    struct Case {
        const char* what;
        CPixelEncoder encoder;
        // A set of bits, one for each kind of fault, so that one layout can carry several: 0x01
        // duplicated name, 0x02 name without bits, 0x04 bits without a usable name, 0x08 gap
        // between channels, 0x10 total that is not a whole number of bytes, 0x20 too wide. Four
        // channels of 255 bits make 1020 bits, which is too wide and also not divisible by 8,
        // hence 0x20 | 0x10. A packed layout of 64 bits passes while one of 80 does not, yet four
        // equal 32-bit channels may fill all 128 bits.
        uint32_t flags;
    } cases[] = {
        {"rgba8", Make("rgba", 8, 8, 8, 8, 0), 0},
        {"rgba32 unorm fills the store", Make("rgba", 32, 32, 32, 32, 8), 0},
        {"rgba16 packed in a byte type, 64 bits", Make("rgba", 16, 16, 16, 16, 0), 0},
        {"duplicated red", Make("rr", 8, 8, 0, 0, 0), 0x01},
        {"red without bits", CPixelEncoder(VT(0), 0, 0, 0, 0, eRed, eNoChannel, eNoChannel, eNoChannel), 0x02 | 0x00},
        {"bits without a name", CPixelEncoder(VT(0), 8, 8, 0, 0, eRed, eNoChannel, eNoChannel, eNoChannel), 0x04},
        {"r, none, g", CPixelEncoder(VT(0), 8, 0, 8, 0, eRed, eNoChannel, eGreen, eNoChannel), 0x08},
        {"5, 5, 5 bits", Make("rgb", 5, 5, 5, 0, 4), 0x10},
        {"a channel of 64 bits", Make("r", 64, 0, 0, 0, 8), 0x20},
        {"mixed packed layout of 80 bits", Make("rgb", 32, 32, 16, 0, 8), 0x20},
        {"four channels of 255 bits", Make("rgba", 255, 255, 255, 255, 8), 0x20 | 0x10},
        {"unknown channel name", CPixelEncoder(VT(0), 8, 0, 0, 0, static_cast<EChannelName>(9), eNoChannel,
                                                eNoChannel, eNoChannel),
         0x04},
    };
    // No pixel is loaded first: the flags depend on the layout alone.
    for (const Case& c : cases)
        EXPECT_EQ(c.encoder.GetError(), c.flags) << c.what;
}

// An encoder with any of these faults must do nothing on either side of EncodeFrom. Loading raw
// bytes into it still works, which is what makes the check possible.
TEST(PixelEncoderLayout, FlaggedEncodersAreInert)
{
    CPixelEncoder good = Make("rgba", 8, 8, 8, 8, 0);
    Load(good, {10, 20, 30, 40});
    // The three layouts stand for different faults: a duplicated channel, a total of 15 bits, and
    // a pixel far wider than the store.
    const CPixelEncoder bad[] = {Make("rr", 8, 8, 0, 0, 0), Make("rgb", 5, 5, 5, 0, 4),
                                 Make("rgba", 255, 255, 255, 255, 8)};
    for (const CPixelEncoder& b : bad) {
        // As destination: not even cleared.
        CPixelEncoder dst(b);
        // The marker is not zero, so a destination that was cleared before the layout check would
        // be noticed.
        const std::vector<unsigned char> marker(16, 0xAB);
        ASSERT_TRUE(dst.OverwriteColourData(marker.data()));
        dst.EncodeFrom(good);
        EXPECT_EQ(Bytes(dst, dst.GetColourDataSize()), std::vector<unsigned char>(dst.GetColourDataSize(), 0xAB));
        // As source: the destination keeps its pixel.
        CPixelEncoder out = Make("rgba", 8, 8, 8, 8, 0);
        // These values differ from both zero and the bytes of good, so a clear or a stray write
        // would show.
        Load(out, {1, 2, 3, 4});
        out.EncodeFrom(b);
        EXPECT_EQ(Bytes(out, 4), (std::vector<unsigned char>{1, 2, 3, 4}));
    }
}

TEST(PixelEncoderLayout, HostileLayoutsStayInsideTheStore)
{
    // Oversized bit counts never make the pixel larger than the 16-byte store.
    CPixelEncoder wide = Make("rgba", 255, 255, 255, 255, 8);
    // Taken literally, 1020 bits would need 128 bytes. The reported size has to stay within the
    // store because callers use it to decide how many bytes to copy.
    EXPECT_LE(wide.GetColourDataSize(), 16u);
    // All bits are set, so a channel that was read despite the flags would not come out as the
    // 0.0f expected below.
    const std::vector<unsigned char> src(16, 0xFF);
    EXPECT_TRUE(wide.OverwriteColourData(src.data()));
    EXPECT_EQ(wide.GetChannelFloat(eRed), 0.0f);
    // Nothing is asserted after this write. It runs the setter on a layout whose channels would
    // lie outside the store, so that a memory checker can catch an access beyond it.
    wide.SetChannelUNorm(eRed, 1.0f);

    CPixelEncoder packed80 = Make("rgb", 32, 32, 16, 0, 8);
    EXPECT_LE(packed80.GetColourDataSize(), 16u);
    // Loading succeeds even for a flagged layout. The read and write of blue that follow aim at
    // the last channel, the one that goes beyond 64 bits.
    EXPECT_TRUE(packed80.OverwriteColourData(src.data()));
    (void)packed80.GetChannelFloat(eBlue);
    packed80.SetChannelUNorm(eBlue, 1.0f);

    // A compressed-format id has no channels: nothing to read or write.
    CPixelEncoder compressed(PixelType(uint64_t(6)), VT(0));
    // With a size of 0 the load below still returns true, so its result means that the pointer was
    // accepted and not that the pixel changed.
    EXPECT_EQ(compressed.GetColourDataSize(), 0u);
    EXPECT_TRUE(compressed.OverwriteColourData(src.data()));
    // Channels that a layout lacks read as defaults: 0 for a colour and 1 for alpha, so that a
    // pixel without alpha counts as opaque.
    EXPECT_EQ(compressed.GetChannelFloat(eRed), 0.0f);
    EXPECT_EQ(compressed.GetChannelFloat(eAlpha), 1.0f);

    // A null pointer is refused and the held pixel kept.
    CPixelEncoder rgba8 = Make("rgba", 8, 8, 8, 8, 0);
    Load(rgba8, {5, 6, 7, 8});
    EXPECT_FALSE(rgba8.OverwriteColourData(nullptr));
    EXPECT_EQ(Bytes(rgba8, 4), (std::vector<unsigned char>{5, 6, 7, 8}));
}

// Unsigned codes are divided by their largest code: 0x10 in 8 bits is 16 / 255. Signed codes use
// different divisors for each sign, 127 above zero and 128 below it: 0x40 gives 64 / 127, and 0xC0
// gives -64 / 128 = -0.5. Floats of 16 bits or fewer are unpacked from a 5-bit exponent with a
// bias of 15, and type 13 ignores the sign bit of a half.
TEST(PixelEncoderRead, ChannelValuesByType)
{
    struct Case {
        const char* what;
        CPixelEncoder encoder;
        // Packed layouts are one little-endian word: {0x20, 0x00} is 0x0020, which is green code 1
        // of r5g6b5. For bgr 10,11,11 blue takes the top 10 bits and green the 11 below them, so
        // 0x001E0000 >> 11 = 0x3C0 is green 1.0.
        std::vector<unsigned char> bytes;
        EChannelName channel;
        // Compared bit for bit, so each quotient in the table must round to exactly the float that
        // the encoder computes.
        float expected;
    } cases[] = {
        {"rgba8 red", Make("rgba", 8, 8, 8, 8, 0), {0x10, 0x20, 0x30, 0x40}, eRed, 16.0f / 255.0f},
        {"rgba8 green", Make("rgba", 8, 8, 8, 8, 0), {0x10, 0x20, 0x30, 0x40}, eGreen, 32.0f / 255.0f},
        {"rgba8 blue", Make("rgba", 8, 8, 8, 8, 0), {0x10, 0x20, 0x30, 0x40}, eBlue, 48.0f / 255.0f},
        {"rgba8 alpha", Make("rgba", 8, 8, 8, 8, 0), {0x10, 0x20, 0x30, 0x40}, eAlpha, 64.0f / 255.0f},
        {"unsigned byte reads like its normalised twin", Make("r", 8, 0, 0, 0, 2), {0xFF}, eRed, 1.0f},
        {"signed 8 positive", Make("r", 8, 0, 0, 0, 1), {0x40}, eRed, 64.0f / 127.0f},
        {"signed 8 negative", Make("r", 8, 0, 0, 0, 1), {0xC0}, eRed, -64.0f / 128.0f},
        {"signed 16 negative", Make("r", 16, 0, 0, 0, 5), {0x00, 0xC0}, eRed, -16384.0f / 32768.0f},
        {"r5g6b5 red", Make("rgb", 5, 6, 5, 0, 4), {0x00, 0xF8}, eRed, 1.0f},
        {"r5g6b5 green", Make("rgb", 5, 6, 5, 0, 4), {0x20, 0x00}, eGreen, 1.0f / 63.0f},
        {"r5g6b5 blue", Make("rgb", 5, 6, 5, 0, 4), {0x1F, 0x00}, eBlue, 1.0f},
        {"unsigned 32 max", Make("r", 32, 0, 0, 0, 8), {0xFF, 0xFF, 0xFF, 0xFF}, eRed, 1.0f},
        {"float 32", Make("r", 32, 0, 0, 0, 12), {0x00, 0x00, 0xC0, 0x3F}, eRed, 1.5f},
        {"half 1.0", Make("r", 16, 0, 0, 0, 12), {0x00, 0x3C}, eRed, 1.0f},
        {"half 0.0", Make("r", 16, 0, 0, 0, 12), {0x00, 0x00}, eRed, 0.0f},
        {"half -2.0 signed", Make("r", 16, 0, 0, 0, 12), {0x00, 0xC0}, eRed, -2.0f},
        {"half -2.0 read unsigned", Make("r", 16, 0, 0, 0, 13), {0x00, 0xC0}, eRed, 2.0f},
        {"half subnormal", Make("r", 16, 0, 0, 0, 12), {0x01, 0x00}, eRed, std::ldexp(1.0f, -24)},
        {"1-bit signed reads 0", CPixelEncoder(VT(1), 1, 7, 0, 0, eRed, eGreen, eNoChannel, eNoChannel), {0xFF},
         eRed, 0.0f},
        // bgr 10,11,11 with red in the low 11 bits; 0x3C0 is 1.0 in 11 bits, 0x1E0 in 10 bits.
        {"r11 small float", Make("bgr", 10, 11, 11, 0, 12), {0xC0, 0x03, 0x00, 0x00}, eRed, 1.0f},
        {"g11 small float", Make("bgr", 10, 11, 11, 0, 13), {0x00, 0x00, 0x1E, 0x00}, eGreen, 1.0f},
        {"b10 small float", Make("bgr", 10, 11, 11, 0, 13), {0x00, 0x00, 0x00, 0x78}, eBlue, 1.0f},
        {"absent alpha", Make("rgb", 8, 8, 8, 0, 0), {0, 0, 0}, eAlpha, 1.0f},
        {"absent unspecified", Make("rgb", 8, 8, 8, 0, 0), {0, 0, 0}, eUnspecified, 1.0f},
        {"absent luminance", Make("rgb", 8, 8, 8, 0, 0), {9, 9, 9}, eLuminance, 0.0f},
        {"unsigned float of 32 bits", Make("r", 32, 0, 0, 0, 13), {0x00, 0x00, 0x80, 0x3F}, eRed, 0.0f},
        {"unknown type", Make("r", 8, 0, 0, 0, 14), {0xFF}, eRed, 0.0f},
    };
    for (Case& c : cases) {
        Load(c.encoder, c.bytes);
        // Comparing bits also fixes the sign of zero: the 1-bit signed channel has its sign bit
        // set but no magnitude, and must read as 0.0f and not as -0.0f.
        EXPECT_EQ(Bits(c.encoder.GetChannelFloat(c.channel)), Bits(c.expected)) << c.what;
    }
}

// The exponent field is 31 in all three codes. A mantissa of 0 means infinity, with the sign in
// the top bit (0x7C00 and 0xFC00), and any other mantissa means NaN (0x7E01). NaN never compares
// equal, so it needs isnan.
TEST(PixelEncoderRead, HalfInfinityAndNaN)
{
    CPixelEncoder half = Make("r", 16, 0, 0, 0, 12);
    Load(half, {0x00, 0x7C});
    EXPECT_EQ(half.GetChannelFloat(eRed), std::numeric_limits<float>::infinity());
    Load(half, {0x00, 0xFC});
    EXPECT_EQ(half.GetChannelFloat(eRed), -std::numeric_limits<float>::infinity());
    Load(half, {0x01, 0x7E});
    EXPECT_TRUE(std::isnan(half.GetChannelFloat(eRed)));
}

// Normalised values are scaled by the largest code and rounded by adding 0.5 before the fraction
// is dropped: 0.5 x 255 + 0.5 = 128 = 0x80. Signed ones store a sign bit and a magnitude: -0.5 x
// 128 gives 64, and with the sign bit that is 0xC0.
TEST(PixelEncoderWrite, CodesFromValues)
{
    struct Case {
        const char* what;
        CPixelEncoder encoder;
        EChannelName channel;
        float value;
        // Each setter fits certain channel types only. When a float setter meets a byte channel,
        // the pixel stays as it was.
        int kind; // 0 UNorm, 1 SNorm, 2 UFloat, 3 SFloat
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"r5g6b5 red 1.0", Make("rgb", 5, 6, 5, 0, 4), eRed, 1.0f, 0, {0x00, 0xF8}},
        {"r8 0.5", Make("r", 8, 0, 0, 0, 0), eRed, 0.5f, 0, {0x80}},
        {"signed 8 0.5", Make("r", 8, 0, 0, 0, 1), eRed, 0.5f, 1, {0x40}},
        {"signed 8 -0.5", Make("r", 8, 0, 0, 0, 1), eRed, -0.5f, 1, {0xC0}},
        {"unsigned 32 1.0", Make("r", 32, 0, 0, 0, 8), eRed, 1.0f, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"half 1.0", Make("r", 16, 0, 0, 0, 12), eRed, 1.0f, 3, {0x00, 0x3C}},
        {"half -2.0", Make("r", 16, 0, 0, 0, 12), eRed, -2.0f, 3, {0x00, 0xC0}},
        // 1/3 = 1.0101...b x 2^-2: the half mantissa is truncated, not rounded (0x3555, not 0x3556).
        {"half truncates", Make("r", 16, 0, 0, 0, 12), eRed, 1.0f / 3.0f, 3, {0x55, 0x35}},
        {"float 32", Make("r", 32, 0, 0, 0, 12), eRed, -1.5f, 3, {0x00, 0x00, 0xC0, 0xBF}},
        {"unsigned half", Make("r", 16, 0, 0, 0, 13), eRed, 0.5f, 2, {0x00, 0x38}},
        {"11-bit float", Make("bgr", 10, 11, 11, 0, 13), eRed, 1.0f, 2, {0xC0, 0x03, 0x00, 0x00}},
        {"10-bit float", Make("bgr", 10, 11, 11, 0, 13), eBlue, 1.0f, 2, {0x00, 0x00, 0x00, 0x78}},
        {"float setter on a byte channel writes nothing", Make("r", 8, 0, 0, 0, 0), eRed, 1.0f, 3, {0x00}},
        {"absent channel writes nothing", Make("r", 8, 0, 0, 0, 0), eGreen, 1.0f, 0, {0x00}},
    };
    for (Case& c : cases) {
        // Nothing is loaded beforehand, so the expected bytes rely on a new encoder holding an
        // all-zero pixel. This is how the rows that write nothing can expect 0x00, and how the
        // unset channels of packed words stay 0.
        switch (c.kind) {
        case 0:
            c.encoder.SetChannelUNorm(c.channel, c.value);
            break;
        case 1:
            c.encoder.SetChannelSNorm(c.channel, c.value);
            break;
        case 2:
            c.encoder.SetChannelUFloat(c.channel, c.value);
            break;
        default:
            c.encoder.SetChannelSFloat(c.channel, c.value);
            break;
        }
        EXPECT_EQ(Bytes(c.encoder, c.bytes.size()), c.bytes) << c.what;
    }
}

TEST(PixelEncoderWrite, OutOfRangeValuesSaturate)
{
    // Values outside a channel's range clamp to its ends instead of wrapping into the low bits or
    // spilling into the neighbouring channels of a packed word.
    struct Case {
        const char* what;
        const char* letters;
        unsigned bits[4];
        unsigned type;
        // The value offered to the red channel. For signed channels, -1.0 gives a magnitude of 128
        // that is clamped to 127, and with the sign bit the code is 0xFF.
        float red;
        // A finite value too large for a small float becomes the largest finite code: 0x7BFF
        // (65504) for a half, and exponent 30 with mantissa 63, or 0x7BF, in 11 bits. True
        // infinity stays infinity. Half subnormals count in steps of 2^-24, so 2^-20 is code 16
        // and 2^-30 falls to 0.
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"1.5 to r8", "r", {8, 0, 0, 0}, 0, 1.5f, {0xFF}},
        {"2.0 to r5 of r5g6b5", "rgb", {5, 6, 5, 0}, 4, 2.0f, {0x00, 0xF8}},
        {"-1.0 to unsigned", "r", {8, 0, 0, 0}, 0, -1.0f, {0x00}},
        {"NaN to unsigned", "r", {8, 0, 0, 0}, 0, std::numeric_limits<float>::quiet_NaN(), {0x00}},
        {"1e10 to unsigned 32", "r", {32, 0, 0, 0}, 8, 1e10f, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"2.0 to signed 8", "r", {8, 0, 0, 0}, 1, 2.0f, {0x7F}},
        {"-1.0 to signed 8 keeps its sign", "r", {8, 0, 0, 0}, 1, -1.0f, {0xFF}},
        {"-3.0 to signed 16", "r", {16, 0, 0, 0}, 5, -3.0f, {0xFF, 0xFF}},
        {"1e6 to half: largest finite", "r", {16, 0, 0, 0}, 12, 1e6f, {0xFF, 0x7B}},
        {"-1e6 to half", "r", {16, 0, 0, 0}, 12, -1e6f, {0xFF, 0xFB}},
        {"infinity to half", "r", {16, 0, 0, 0}, 12, std::numeric_limits<float>::infinity(), {0x00, 0x7C}},
        {"2^-20 to half: subnormal", "r", {16, 0, 0, 0}, 12, std::ldexp(1.0f, -20), {0x10, 0x00}},
        {"2^-30 to half: zero", "r", {16, 0, 0, 0}, 12, std::ldexp(1.0f, -30), {0x00, 0x00}},
        {"-1.0 to unsigned half", "r", {16, 0, 0, 0}, 13, -1.0f, {0x00, 0x00}},
        {"-1.0 to 11-bit float", "rgb", {11, 11, 10, 0}, 13, -1.0f, {0x00, 0x00, 0x00, 0x00}},
        {"1e6 to 11-bit float of bgr 10,11,11", "bgr", {10, 11, 11, 0}, 13, 1e6f, {0xBF, 0x07, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // A 32-bit float source holds the value unclamped, so the limiting has to happen while the
        // destination is written.
        CPixelEncoder src = Make("r", 32, 0, 0, 0, 12);
        src.SetChannelSFloat(eRed, c.red);
        CPixelEncoder dst = Make(c.letters, c.bits[0], c.bits[1], c.bits[2], c.bits[3], c.type);
        // A flagged destination would ignore EncodeFrom and keep its zeros, and the rows that
        // expect zero bytes would then pass without testing anything.
        ASSERT_EQ(dst.GetError(), 0u) << c.what;
        dst.EncodeFrom(src);
        std::vector<unsigned char> got = Bytes(dst, c.bytes.size());
        EXPECT_EQ(got, c.bytes) << c.what;
    }
}

TEST(PixelEncoderWrite, HalfFloatChannelsKeepTheirOrder)
{
    // rgba16f stores red first in memory, like every other element layout, and reads back the same.
    CPixelEncoder src = Make("rgba", 32, 32, 32, 32, 12);
    src.SetChannelSFloat(eRed, 1.0f);
    src.SetChannelSFloat(eGreen, 2.0f);
    src.SetChannelSFloat(eBlue, 0.5f);
    src.SetChannelSFloat(eAlpha, -1.0f);
    CPixelEncoder half = Make("rgba", 16, 16, 16, 16, 12);
    half.EncodeFrom(src);
    // The codes are 0x3C00, 0x4000, 0x3800 and 0xBC00, each with its low byte first. All four
    // values are powers of two in magnitude, so the reads below can ask for exact equality.
    EXPECT_EQ(Bytes(half, 8), (std::vector<unsigned char>{0x00, 0x3C, 0x00, 0x40, 0x00, 0x38, 0x00, 0xBC}));
    EXPECT_EQ(half.GetChannelFloat(eRed), 1.0f);
    EXPECT_EQ(half.GetChannelFloat(eGreen), 2.0f);
    EXPECT_EQ(half.GetChannelFloat(eBlue), 0.5f);
    EXPECT_EQ(half.GetChannelFloat(eAlpha), -1.0f);

    // Two 16-bit channels fill exactly the 32 bits of this type, yet they are separate elements
    // and not a packed word. Treated as the word 0x40003C00 with red on top, red would read 2.0
    // instead of 1.0.
    CPixelEncoder rg16uf = Make("rg", 16, 16, 0, 0, 13);
    Load(rg16uf, {0x00, 0x3C, 0x00, 0x40});
    EXPECT_EQ(rg16uf.GetChannelFloat(eRed), 1.0f);
    EXPECT_EQ(rg16uf.GetChannelFloat(eGreen), 2.0f);
}

TEST(PixelEncoderWrite, MixedWidthLayoutsReadBackAsWritten)
{
    // r8 g8 b16 in a byte type is one packed 32-bit word: red in the top byte, blue in the low half.
    CPixelEncoder mixed = Make("rgb", 8, 8, 16, 0, 0);
    // EncodeFrom skips flagged layouts, so the layout has to be valid before its bytes mean
    // anything.
    ASSERT_EQ(mixed.GetError(), 0u);
    EXPECT_EQ(mixed.GenerateChannelByteMask(0), 0xFF000000u);
    CPixelEncoder src = Make("rgb", 32, 32, 32, 0, 12);
    src.SetChannelSFloat(eRed, 1.0f);
    src.SetChannelSFloat(eGreen, 0.0f);
    src.SetChannelSFloat(eBlue, 1.0f);
    mixed.EncodeFrom(src);
    // Red 0xFF << 24, green 0 << 16 and blue 0xFFFF make 0xFF00FFFF. Blue is scaled to its own 16
    // bits and not to the 8 bits of the type.
    EXPECT_EQ(Bytes(mixed, 4), (std::vector<unsigned char>{0xFF, 0xFF, 0x00, 0xFF}));
    EXPECT_EQ(mixed.GetChannelFloat(eRed), 1.0f);
    EXPECT_EQ(mixed.GetChannelFloat(eGreen), 0.0f);
    EXPECT_EQ(mixed.GetChannelFloat(eBlue), 1.0f);

    // The signed float type writes the 10- and 11-bit floats that it reads (R11G11B10F).
    CPixelEncoder r11g11b10 = Make("bgr", 10, 11, 11, 0, 12);
    r11g11b10.EncodeFrom(src);
    // Blue 1.0 is 0x1E0 << 22 = 0x78000000 and red 1.0 is 0x3C0 in the low bits, together
    // 0x780003C0.
    EXPECT_EQ(Bytes(r11g11b10, 4), (std::vector<unsigned char>{0xC0, 0x03, 0x00, 0x78}));
}

// Channels are matched by name and not by position. A lone luminance fills red, green and blue,
// missing colours become 0, and missing alpha becomes the destination's 1.0: 255, 0x7F, 0xFFFFFFFF
// or half 0x3C00. Alpha and x stand in for each other when one side has only the other.
TEST(PixelEncoderEncode, ChannelsAlphaAndDefaults)
{
    // In the argb row all four channels share one 32-bit word with alpha on top: 0x44 << 24, 0x11
    // << 16, 0x22 << 8 and 0x33 make 0x44112233, stored from its low byte as 0x33, 0x22, 0x11,
    // 0x44.
    EncodeCase cases[] = {
        {"l8 to rgba8: grey, opaque", Make("l", 8, 0, 0, 0, 0), {77}, Make("rgba", 8, 8, 8, 8, 0), {77, 77, 77, 255}},
        {"a8 to rgba8", Make("a", 8, 0, 0, 0, 0), {99}, Make("rgba", 8, 8, 8, 8, 0), {0, 0, 0, 99}},
        {"bgra8 to rgba8 reorders", Make("bgra", 8, 8, 8, 8, 0), {1, 2, 3, 4}, Make("rgba", 8, 8, 8, 8, 0),
         {3, 2, 1, 4}},
        {"rgbx8 to rgba8: alpha from x", Make("rgbx", 8, 8, 8, 8, 0), {1, 2, 3, 9}, Make("rgba", 8, 8, 8, 8, 0),
         {1, 2, 3, 9}},
        {"rgba8 to rgbx8: x from alpha", Make("rgba", 8, 8, 8, 8, 0), {1, 2, 3, 9}, Make("rgbx", 8, 8, 8, 8, 0),
         {1, 2, 3, 9}},
        {"rgb8 to rgba32 unorm: alpha maximum", Make("rgb", 8, 8, 8, 0, 0), {255, 0, 0},
         Make("rgba", 32, 32, 32, 32, 8),
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"rgb8 to signed rgba8: alpha 127", Make("rgb", 8, 8, 8, 0, 0), {0, 0, 0}, Make("rgba", 8, 8, 8, 8, 1),
         {0, 0, 0, 0x7F}},
        {"r8 to rgba16f: alpha 1.0", Make("r", 8, 0, 0, 0, 0), {255}, Make("rgba", 16, 16, 16, 16, 12),
         {0x00, 0x3C, 0, 0, 0, 0, 0x00, 0x3C}},
        {"signed negative to unsigned clamps", Make("r", 8, 0, 0, 0, 1), {0xC0}, Make("r", 8, 0, 0, 0, 0), {0}},
        {"rgba8 to rgb565", Make("rgba", 8, 8, 8, 8, 0), {255, 0, 255, 0}, Make("rgb", 5, 6, 5, 0, 4), {0x1F, 0xF8}},
        {"rgba8 to argb8 unsigned int (packed word)", Make("rgba", 8, 8, 8, 8, 0), {0x11, 0x22, 0x33, 0x44},
         Make("argb", 8, 8, 8, 8, 8), {0x33, 0x22, 0x11, 0x44}},
        {"unknown destination type leaves it cleared", Make("r", 8, 0, 0, 0, 0), {255}, Make("r", 8, 0, 0, 0, 14),
         {0}},
    };
    RunEncodeCases(cases);
}

TEST(PixelEncoderEncode, LuminanceAndIntensity)
{
    // The weights are applied to the stored values as they are, with no colour space conversion
    // first.
    const float r = 200.0f / 255.0f, g = 100.0f / 255.0f, b = 50.0f / 255.0f;
    // Adding 0.5 before the cast, which drops the fraction, rounds to the nearest code: 117.65
    // becomes 118.
    const unsigned weighted = static_cast<unsigned>(255.0f * (0.2126f * r + 0.7152f * g + 0.0722f * b) + 0.5f);
    const unsigned mean = static_cast<unsigned>(255.0f * ((r + g + b) / 3.0f) + 0.5f);
    ASSERT_EQ(weighted, 118u); // 0.2126*200 + 0.7152*100 + 0.0722*50 = 117.65
    ASSERT_EQ(mean, 117u);     // 350 / 3 = 116.67
    // Luminance is a weighted sum and intensity a plain mean of the colours present. The weights
    // are not rescaled when a colour is missing: green 100 and blue 50 give 71.52 + 3.61, or 75,
    // while the mean of 200 and 100 is divided by two. A destination with both channels gets 0 for
    // the one that the source cannot supply directly. When the source has both, grey comes from
    // luminance if the destination keeps luminance, and from intensity in the "rgb" and "ri" rows.
    EncodeCase cases[] = {
        {"rgb to l: weighted", Make("rgb", 8, 8, 8, 0, 0), {200, 100, 50}, Make("l", 8, 0, 0, 0, 0), {118}},
        {"gb to l: present channels only", Make("gb", 8, 8, 0, 0, 0), {100, 50}, Make("l", 8, 0, 0, 0, 0),
         {static_cast<unsigned char>(255.0f * (0.7152f * g + 0.0722f * b) + 0.5f)}},
        {"rgb to i: mean", Make("rgb", 8, 8, 8, 0, 0), {200, 100, 50}, Make("i", 8, 0, 0, 0, 0), {117}},
        {"rg to i: mean of two", Make("rg", 8, 8, 0, 0, 0), {200, 100}, Make("i", 8, 0, 0, 0, 0), {150}},
        {"a to i: no colour gives 0", Make("a", 8, 0, 0, 0, 0), {200}, Make("ia", 8, 8, 0, 0, 0), {0, 200}},
        {"rgb to li: intensity 0", Make("rgb", 8, 8, 8, 0, 0), {200, 100, 50}, Make("li", 8, 8, 0, 0, 0), {118, 0}},
        {"l to la", Make("l", 8, 0, 0, 0, 0), {33}, Make("la", 8, 8, 0, 0, 0), {33, 255}},
        {"i to l", Make("i", 8, 0, 0, 0, 0), {44}, Make("l", 8, 0, 0, 0, 0), {44}},
        {"i to li: intensity only", Make("i", 8, 0, 0, 0, 0), {44}, Make("li", 8, 8, 0, 0, 0), {0, 44}},
        {"l to i", Make("l", 8, 0, 0, 0, 0), {55}, Make("i", 8, 0, 0, 0, 0), {55}},
        {"i to i", Make("i", 8, 0, 0, 0, 0), {66}, Make("i", 8, 0, 0, 0, 0), {66}},
        {"l to li: intensity 0", Make("l", 8, 0, 0, 0, 0), {55}, Make("li", 8, 8, 0, 0, 0), {55, 0}},
        {"li to li keeps both", Make("li", 8, 8, 0, 0, 0), {55, 66}, Make("li", 8, 8, 0, 0, 0), {55, 66}},
        {"i to rgb: grey", Make("i", 8, 0, 0, 0, 0), {66}, Make("rgb", 8, 8, 8, 0, 0), {66, 66, 66}},
        {"li to rgb: grey from intensity", Make("li", 8, 8, 0, 0, 0), {55, 66}, Make("rgb", 8, 8, 8, 0, 0),
         {66, 66, 66}},
        {"li to l, g: grey from luminance", Make("li", 8, 8, 0, 0, 0), {55, 66}, Make("lg", 8, 8, 0, 0, 0),
         {55, 55}},
        {"il to r, i: grey from intensity", Make("il", 8, 8, 0, 0, 0), {66, 55}, Make("ri", 8, 8, 0, 0, 0),
         {66, 66}},
        {"rgb to l, g: g kept, luminance weighted", Make("rgb", 8, 8, 8, 0, 0), {200, 100, 50},
         Make("lg", 8, 8, 0, 0, 0), {118, 100}},
        {"r to rgb: missing colour channels 0", Make("r", 8, 0, 0, 0, 0), {200}, Make("rgb", 8, 8, 8, 0, 0),
         {200, 0, 0}},
    };
    RunEncodeCases(cases);
}

// A value must come back unchanged when the layout in between has enough levels. This shows that
// writing and reading use matching scales, which a test of one direction alone would miss.
TEST(PixelEncoderEncode, RoundTripsThroughWiderLayouts)
{
    struct Via {
        const char* what;
        CPixelEncoder encoder;
    } vias[] = {
        {"rgba16 unorm", Make("rgba", 16, 16, 16, 16, 4)},
        {"rgba32 unorm", Make("rgba", 32, 32, 32, 32, 8)},
        {"rgba32 float", Make("rgba", 32, 32, 32, 32, 12)},
        {"rgba16 half", Make("rgba", 16, 16, 16, 16, 12)},
        {"abgr16 unorm packed in a byte type", Make("abgr", 16, 16, 16, 16, 0)},
        {"argb 10,10,10,10 in 40 bits", Make("argb", 10, 10, 10, 10, 8)},
    };
    // Each intermediate encoder is reused for all 256 values, so anything left over from one
    // conversion would spoil the next.
    for (Via& via : vias) {
        ASSERT_EQ(via.encoder.GetError(), 0u) << via.what;
        for (unsigned v = 0; v < 256; ++v) {
            CPixelEncoder src = Make("rgba", 8, 8, 8, 8, 0);
            // The four channels move differently, so a swapped pair shows up: v = 200 loads 200,
            // 55, 146 and 100.
            Load(src, {static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v),
                       static_cast<unsigned char>(v ^ 0x5A), static_cast<unsigned char>(v / 2)});
            // The half layout drops mantissa bits, but below 1.0 this loses less than 2^-11, or
            // about 0.12 of an 8-bit step. Rounding on the way back therefore still finds the same
            // code.
            via.encoder.EncodeFrom(src);
            CPixelEncoder back = Make("rgba", 8, 8, 8, 8, 0);
            back.EncodeFrom(via.encoder);
            ASSERT_EQ(Bytes(back, 4), Bytes(src, 4)) << via.what << " " << v;
        }
    }

    // Every r5g6b5 code survives a trip through 8-bit RGBA.
    CPixelEncoder rgb565 = Make("rgb", 5, 6, 5, 0, 4);
    CPixelEncoder rgba8 = Make("rgba", 8, 8, 8, 8, 0);
    CPixelEncoder back = Make("rgb", 5, 6, 5, 0, 4);
    // Works because 8 bits are finer than 5 or 6. Red code 1 becomes 255 / 31 = 8.2, stored as 8,
    // and 8 x 31 / 255 = 0.97 rounds back to 1.
    for (unsigned code = 0; code < 65536; ++code) {
        // The first cast keeps the low byte of the code and the shift supplies the high byte,
        // matching the word's order in memory.
        Load(rgb565, {static_cast<unsigned char>(code), static_cast<unsigned char>(code >> 8)});
        rgba8.EncodeFrom(rgb565);
        back.EncodeFrom(rgba8);
        ASSERT_EQ(Bytes(back, 2), Bytes(rgb565, 2)) << code;
    }

    // Signed 8-bit codes survive signed 16-bit (sign and magnitude; 0x80 is a negative zero).
    CPixelEncoder s8 = Make("r", 8, 0, 0, 0, 1);
    CPixelEncoder s16 = Make("r", 16, 0, 0, 0, 5);
    CPixelEncoder s8back = Make("r", 8, 0, 0, 0, 1);
    for (unsigned code = 0; code < 256; ++code) {
        // Code 0x80 has the same value as 0x00, so a round trip by value cannot be expected to
        // return the same code. For other negative codes the scales agree: 0xC0 is -0.5, which is
        // 0xC000 in 16 bits and 0xC0 again afterwards.
        if (code == 0x80)
            continue;
        Load(s8, {static_cast<unsigned char>(code)});
        s16.EncodeFrom(s8);
        s8back.EncodeFrom(s16);
        ASSERT_EQ(Bytes(s8back, 1)[0], code);
    }
}

// Colours, luminance and intensity go through the curve, while alpha and x keep their codes. Equal
// source and target spaces change nothing, and neither do 10- and 11-bit floats.
TEST(PixelEncoderColourSpace, ConvertsColourChannelsOnly)
{
    struct Case {
        const char* what;
        CPixelEncoder encoder;
        std::vector<unsigned char> bytes;
        // The target comes first here and in the call, so a row reads "to, from". Exchanging the
        // two runs the curve backwards: 128 becomes 188 in one direction, and 188 becomes 128 in
        // the other.
        EQELTColourSpace target, source;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"sRGB 255 stays 255", Make("rgba", 8, 8, 8, 8, 0), {255, 255, 255, 255}, eQELTCSpacelRGB,
         eQELTCSpacesRGB, {255, 255, 255, 255}},
        // 10/255 = 0.0392 is on the straight part: 255 x 0.0392 / 12.92 + 0.5 = 1.27.
        {"sRGB 10 to linear 1", Make("rgba", 8, 8, 8, 8, 0), {10, 10, 10, 10}, eQELTCSpacelRGB, eQELTCSpacesRGB,
         {1, 1, 1, 10}},
        {"sRGB 188 to linear 128", Make("rgba", 8, 8, 8, 8, 0), {188, 0, 0, 7}, eQELTCSpacelRGB, eQELTCSpacesRGB,
         {128, 0, 0, 7}},
        {"linear 128 to sRGB 188", Make("rgba", 8, 8, 8, 8, 0), {128, 0, 0, 7}, eQELTCSpacesRGB, eQELTCSpacelRGB,
         {188, 0, 0, 7}},
        // Code 0 is on the straight part; code 1 (0.0039 > 0.00304) already on the curve: 0.0493 x 255.
        {"linear 0 and 1 to sRGB", Make("rg", 8, 8, 0, 0, 0), {0, 1}, eQELTCSpacesRGB, eQELTCSpacelRGB, {0, 13}},
        {"luminance and intensity converted, x kept", Make("lix", 8, 8, 8, 0, 0), {188, 188, 188},
         eQELTCSpacelRGB, eQELTCSpacesRGB, {128, 128, 188}},
        {"equal spaces linear", Make("rgba", 8, 8, 8, 8, 0), {10, 20, 30, 40}, eQELTCSpacelRGB, eQELTCSpacelRGB,
         {10, 20, 30, 40}},
        {"equal spaces sRGB", Make("rgba", 8, 8, 8, 8, 0), {10, 20, 30, 40}, eQELTCSpacesRGB, eQELTCSpacesRGB,
         {10, 20, 30, 40}},
        // 0x8000 is 32768 / 65535 linear: 1.0556 x^0.41666666 - 0.0556 = 0.735214 = 48182 / 65535.
        {"16-bit linear to sRGB", Make("r", 16, 0, 0, 0, 4), {0x00, 0x80}, eQELTCSpacesRGB, eQELTCSpacelRGB,
         {0x36, 0xBC}},
        // Signed channels convert their value and keep sign and magnitude: -0.5 / 12.92 x 128 = 4.95.
        {"signed 8-bit sRGB to linear", Make("r", 8, 0, 0, 0, 1), {0xC0}, eQELTCSpacelRGB, eQELTCSpacesRGB,
         {0x85}},
        // Half 0.5 to sRGB 0.735207: exponent 14, mantissa truncated to 0x1E1.
        {"half linear to sRGB", Make("r", 16, 0, 0, 0, 12), {0x00, 0x38}, eQELTCSpacesRGB, eQELTCSpacelRGB,
         {0xE1, 0x39}},
        {"11- and 10-bit floats unchanged", Make("bgr", 10, 11, 11, 0, 13), {0xC0, 0x01, 0x1E, 0x70},
         eQELTCSpacelRGB, eQELTCSpacesRGB, {0xC0, 0x01, 0x1E, 0x70}},
    };
    for (Case& c : cases) {
        Load(c.encoder, c.bytes);
        // Converts in place, so the layout stays the same and each channel is written back at its
        // own width and type.
        c.encoder.ConvertToColourSpace(c.target, c.source);
        EXPECT_EQ(Bytes(c.encoder, c.expected.size()), c.expected) << c.what;
    }
}

TEST(PixelEncoderColourSpace, FloatChannelsFollowTheCurve)
{
    CPixelEncoder f32 = Make("rgba", 32, 32, 32, 32, 12);
    f32.SetChannelSFloat(eRed, 0.5f);
    f32.SetChannelSFloat(eGreen, 0.002f);
    // Lies above 1.0 on purpose: float channels are not clamped, and the curve simply continues to
    // about 1.353.
    f32.SetChannelSFloat(eBlue, 2.0f);
    f32.SetChannelSFloat(eAlpha, 0.5f);
    f32.ConvertToColourSpace(eQELTCSpacesRGB, eQELTCSpacelRGB);
    // The expected value is computed in double precision, so a small tolerance is needed. Green
    // lies on the straight part, where a single multiplication by 12.92 allows the tighter
    // EXPECT_FLOAT_EQ.
    EXPECT_NEAR(f32.GetChannelFloat(eRed), 1.0556 * std::pow(0.5, 1.0 / 2.4) - 0.0556, 1e-6);
    EXPECT_FLOAT_EQ(f32.GetChannelFloat(eGreen), 12.92f * 0.002f);
    EXPECT_NEAR(f32.GetChannelFloat(eBlue), 1.0556 * std::pow(2.0, 1.0 / 2.4) - 0.0556, 1e-5);
    EXPECT_EQ(f32.GetChannelFloat(eAlpha), 0.5f);
    // Starts from the result of the first conversion, so the errors of both directions add up and
    // the tolerances grow with the value.
    f32.ConvertToColourSpace(eQELTCSpacelRGB, eQELTCSpacesRGB);
    EXPECT_NEAR(f32.GetChannelFloat(eRed), 0.5f, 1e-5);
    EXPECT_NEAR(f32.GetChannelFloat(eGreen), 0.002f, 1e-7);
    EXPECT_NEAR(f32.GetChannelFloat(eBlue), 2.0f, 1e-4);
}

TEST(PixelEncoderConversions, StandAloneFunctions)
{
    // A float cannot hold 2^32 - 1: the nearest one is 2^32, which does not fit in 32 bits. The
    // top code must still come out exactly.
    EXPECT_EQ(CPixelEncoder::ShrinkFloatToUNorm(1.0f, 32), 0xFFFFFFFFu);
    // With one bit the only codes are 0 and 1, so the rounding limit lies at 0.5: 0.5 + 0.5
    // reaches 1, while 0.49 + 0.5 does not.
    EXPECT_EQ(CPixelEncoder::ShrinkFloatToUNorm(0.5f, 1), 1u);
    EXPECT_EQ(CPixelEncoder::ShrinkFloatToUNorm(0.49f, 1), 0u);
    EXPECT_EQ(CPixelEncoder::ShrinkFloatToSNorm(0.5f, 8), 0x40u);
    EXPECT_EQ(CPixelEncoder::ShrinkFloatToSNorm(-0.5f, 8), 0xC0u);
    EXPECT_EQ(CPixelEncoder::ShrinkFloatToSNorm(1.0f, 32), 0x7FFFFFFFu);
    EXPECT_EQ(CPixelEncoder::GrowUNormToFloat(0xFFFFFFFFu, 32), 1.0f);
    EXPECT_EQ(CPixelEncoder::GrowUNormToFloat(51, 8), 51.0f / 255.0f);
    EXPECT_EQ(CPixelEncoder::GrowSNormToFloat(0x40, 8), 64.0f / 127.0f);
    EXPECT_EQ(CPixelEncoder::GrowSNormToFloat(0xC0, 8), -0.5f);
    // A signed code of one bit has room for the sign only, so its value is 0.
    EXPECT_EQ(CPixelEncoder::GrowSNormToFloat(1, 1), 0.0f);

    struct FloatCase {
        float value;
        unsigned char mantissa, exponent, bias;
        // Made of sign, exponent and mantissa from the top down. For 1.5 with 9 mantissa bits, the
        // exponent is 15 << 9 = 0x1E00 and the half adds 0x100, giving 0x1F00. The largest half,
        // 65504, is 30 << 10 | 0x3FF = 0x7BFF.
        unsigned int code;
    } floats[] = {
        {1.0f, 10, 5, 15, 0x3C00}, {-2.0f, 10, 5, 15, 0xC000}, {0.5f, 10, 5, 15, 0x3800},
        {1.0f, 6, 5, 15, 0x3C0},   {1.0f, 5, 5, 15, 0x1E0},    {1.5f, 9, 5, 15, 0x1F00},
        {65504.0f, 10, 5, 15, 0x7BFF},
    };
    // For finite values within range both settings of the last two arguments must give the same
    // code, and expanding that code must return the exact value.
    for (const FloatCase& f : floats) {
        EXPECT_EQ(CPixelEncoder::ShrinkFloat(f.value, f.mantissa, f.exponent, f.bias, true, false), f.code) << f.value;
        EXPECT_EQ(CPixelEncoder::ShrinkFloat(f.value, f.mantissa, f.exponent, f.bias, false, true), f.code) << f.value;
        EXPECT_EQ(CPixelEncoder::GrowFloat(f.code, f.mantissa, f.exponent, f.bias, true), f.value) << f.value;
    }
    EXPECT_EQ(CPixelEncoder::ShrinkFloat(1e6f, 10, 5, 15, false, true), 0x7BFFu);
    // 2^-15 is below the smallest normal half, 2^-14, so it is stored with exponent 0 as a count
    // of 2^-24 steps: 2^9 = 0x0200.
    EXPECT_EQ(CPixelEncoder::ShrinkFloat(std::ldexp(1.0f, -15), 10, 5, 15, false, true), 0x0200u);
    EXPECT_EQ(CPixelEncoder::GrowFloat(0x0200, 10, 5, 15, true), std::ldexp(1.0f, -15));
    // With 6 mantissa bits the exponent field starts at bit 6, so 0x7C0 has exponent 31 and an
    // empty mantissa, and 0x7C1 below is a NaN.
    EXPECT_EQ(CPixelEncoder::GrowFloat(0x7C0, 6, 5, 15, false), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(CPixelEncoder::GrowFloat(0x7C1, 6, 5, 15, false)));
    // The exact code for NaN is left open; what counts is that it expands to a NaN again.
    EXPECT_TRUE(std::isnan(CPixelEncoder::GrowFloat(
        CPixelEncoder::ShrinkFloat(std::numeric_limits<float>::quiet_NaN(), 10, 5, 15, true, true), 10, 5, 15, true)));
    // Without the sign argument the sign bit is ignored, so the code for -2.0 reads as 2.0.
    EXPECT_EQ(CPixelEncoder::GrowFloat(0xC000, 10, 5, 15, false), 2.0f);

    // These are two's complement integers, unlike the sign-and-magnitude codes above: 0xFF in 8
    // bits is -1. Values are clamped and not scaled, to the symmetric range of plus or minus 2^(to
    // - 1) - 1. So 0x80 (-128) becomes -127, 127 in 4 bits becomes 7, and one bit leaves only 0.
    struct IntCase {
        int value;
        unsigned char from, to;
        int expected;
    } ints[] = {
        {0xFF, 8, 8, -1},   {0x80, 8, 8, -127},  {127, 8, 4, 7},    {-200, 16, 8, -127},
        {200, 16, 8, 127},  {-5, 32, 16, -5},    {0x7FFFFFFF, 32, 32, 0x7FFFFFFF},
        {5, 8, 1, 0},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(CPixelEncoder::ResizeSInt(c.value, c.from, c.to), c.expected) << c.value;
}

TEST(PixelEncoderLayout, EveryWidthAndTypeSweep)
{
    // Every combination of awkward widths and every type number, 16 included: no layout may reach
    // outside the store, and every valid layout wide enough for 8-bit values carries them exactly.
    const unsigned widths[] = {1, 5, 8, 10, 11, 16, 24, 32, 33, 64, 255};
    const char* letterSets[] = {"rgba", "bgra", "argb", "xgbr"};
    const unsigned char pixel[4] = {0x00, 0x5A, 0xC3, 0xFF};
    CPixelEncoder rgba8 = Make("rgba", 8, 8, 8, 8, 0);
    Load(rgba8, {pixel[0], pixel[1], pixel[2], pixel[3]});
    // In the same order as the bytes of rgba8, so one index serves this array, pixel and the bytes
    // read back.
    const EChannelName byPosition[4] = {eRed, eGreen, eBlue, eAlpha};
    unsigned checkedRoundTrips = 0;
    for (unsigned count = 1; count <= 4; ++count) {
        unsigned combinations = 1;
        for (unsigned i = 0; i < count; ++i)
            combinations *= sizeof widths / sizeof widths[0];
        // Counts through the width lists as a number in base 11, where each digit picks the width
        // of one channel. With two channels, combo 13 has the digits 2 and 1, which gives widths 8
        // and 5.
        for (unsigned combo = 0; combo < combinations; ++combo) {
            unsigned bits[4] = {0, 0, 0, 0};
            for (unsigned i = 0, c = combo; i < count; ++i, c /= sizeof widths / sizeof widths[0])
                bits[i] = widths[c % (sizeof widths / sizeof widths[0])];
            char letters[5] = {0, 0, 0, 0, 0};
            // Copies only as many letters as there are channels; the zeros already in the array
            // end the string. Combo 13 with two channels takes "bg" from the second set.
            std::memcpy(letters, letterSets[combo % 4], count);
            for (unsigned type = 0; type <= 16; ++type) {
                CPixelEncoder layout = Make(letters, bits[0], bits[1], bits[2], bits[3], type);
                ASSERT_LE(layout.GetColourDataSize(), 16u);
                // These calls come before the flag check on purpose, because flagged layouts must
                // not reach outside the store either.
                layout.EncodeFrom(rgba8);
                for (EChannelName n : {eRed, eGreen, eBlue, eAlpha, eLuminance, eIntensity, eUnspecified})
                    (void)layout.GetChannelFloat(n);
                layout.ConvertToColourSpace(eQELTCSpacesRGB, eQELTCSpacelRGB);
                // A flagged layout ignored the conversion, so there is no pixel to compare.
                if (layout.GetError() != 0)
                    continue;
                // The division has no remainder here, because a total that is not a whole number
                // of bytes would have been flagged.
                ASSERT_EQ(layout.GetColourDataSize(), (bits[0] + bits[1] + bits[2] + bits[3]) / 8);

                // Exact carriers: unsigned of 8 bits or more, signed of 9 or more, half and float.
                bool exact = type <= 13;
                // One unsuitable channel rules out the whole layout. Signed channels need 9 bits
                // because one is the sign: 8 bits leave 127 steps for 255 values. The 10- and
                // 11-bit floats have too few mantissa bits, and unsigned floats of 32 bits read as
                // 0.
                for (unsigned i = 0; i < count; ++i) {
                    const bool isUnsigned = type <= 11 && type % 2 == 0;
                    const bool isSigned = type <= 11 && type % 2 == 1;
                    if (isUnsigned)
                        exact = exact && bits[i] >= 8 && bits[i] <= 32;
                    else if (isSigned)
                        exact = exact && bits[i] >= 9 && bits[i] <= 32;
                    else
                        exact = exact && (bits[i] == 16 || (bits[i] == 32 && type == 12));
                }
                if (!exact)
                    continue;
                // Encodes again because the colour space conversion above has changed the pixel.
                layout.EncodeFrom(rgba8);
                CPixelEncoder back = Make("rgba", 8, 8, 8, 8, 0);
                back.EncodeFrom(layout);
                const unsigned char* got = back.GetColourData();
                // Colours that the layout lacks must return as 0 and missing alpha as 0xFF. An x
                // channel counts as alpha here because conversions in both directions let it carry
                // alpha.
                for (unsigned c = 0; c < 4; ++c) {
                    bool present = false;
                    for (unsigned i = 0; i < count; ++i)
                        present = present || MapCharToEnum(static_cast<unsigned char>(letters[i])) == byPosition[c] ||
                                  (c == 3 && letters[i] == 'x');
                    const unsigned char expected = present ? pixel[c] : (c == 3 ? 0xFF : 0x00);
                    ASSERT_EQ(got[c], expected) << letters << " " << bits[0] << "," << bits[1] << "," << bits[2]
                                                << "," << bits[3] << " type " << type << " channel " << c;
                }
                ++checkedRoundTrips;
            }
        }
    }
    // Guards the test itself: if the flags or the width filter ever rejected nearly everything,
    // the loops would pass without comparing any pixel.
    EXPECT_GT(checkedRoundTrips, 1000u);
}
