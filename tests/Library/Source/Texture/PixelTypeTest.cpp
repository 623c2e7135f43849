/*
 * Pins the numbers behind pixel formats: the 64-bit identifier that packs channel letters and bit
 * counts, and the enumerator values for compressed formats, variable types, colour spaces, axes
 * and orientations. Expected values are written as literals, so reordering an enum or changing the
 * packing fails here. The same identifier is the format field of a version-3 file header, so such
 * a change would also alter how stored files are read.
 */
#include <gtest/gtest.h>

#include "Library/Source/Texture/PixelType.h"

using namespace qeltexture;

namespace {

TEST(PixelType, ValuesPackLettersThenBitCounts)
{
    struct Case {
        PixelType type;
        uint64_t value;
    };
    // Letters fill the low four bytes, first channel lowest, and bit counts fill the high four in
    // the same order: r, g, b at 5, 6, 5 give 0x00626772 below and 0x00050605 above. A compressed
    // id such as 6 leaves the high half zero.
    const Case cases[] = {
        {PixelType('r', 'g', 'b', 'a', 8, 8, 8, 8), 0x0808080861626772ull},
        {PixelType('r', 'g', 'b', 0, 5, 6, 5, 0), 0x0005060500626772ull},
        {PixelType('r', 0, 0, 0, 16, 0, 0, 0), 0x0000001000000072ull},
        {QELStandard8PixelType, 0x0808080861626772ull},
        {QELStandard16PixelType, 0x1010101061626772ull},
        {QELStandard32PixelType, 0x2020202061626772ull},
        {PixelType(), 0},
        {PixelType(uint64_t(eQELTPF_ETC1)), 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.type.PixelTypeID);

    EXPECT_EQ(0x0005060500626772ull, QELTLayoutFromLetters("rgb", 5, 6, 5));
    EXPECT_EQ(0x0000001000000072ull, QELTLayoutFromLetters("r", 16));
    EXPECT_EQ(QELStandard8PixelType.PixelTypeID, QELTLayoutFromLetters("rgba", 8, 8, 8, 8));
    const PixelType rgb565('r', 'g', 'b', 0, 5, 6, 5, 0);
    EXPECT_EQ('g', rgb565.getChannelName(1));
    EXPECT_EQ(6, rgb565.getChannelBits(1));
    EXPECT_EQ(0, rgb565.getChannelName(3));
    // Index 4 is past the last of the four channels and must yield 0.
    EXPECT_EQ(0, rgb565.getChannelBits(4));
    EXPECT_FALSE(rgb565.isCompressed());
    EXPECT_TRUE(PixelType(uint64_t(eQELTPF_ASTC_4x4)).isCompressed());
    EXPECT_TRUE(PixelType(0x0808080861626772ull) == QELStandard8PixelType);
    EXPECT_TRUE(QELStandard8PixelType != QELStandard16PixelType);
}

TEST(PixelType, EnumerationValuesAndChannelNames)
{
    EXPECT_EQ(6, eQELTPF_ETC1);
    EXPECT_EQ(19, eQELTPF_SharedExponentR9G9B9E5);
    EXPECT_EQ(26, eQELTPF_EAC_RG11);
    EXPECT_EQ(31, eQELTPF_ASTC_6x6);
    EXPECT_EQ(40, eQELTPF_ASTC_12x12);
    // The 3D footprints continue directly after the last 2D one, at 40.
    EXPECT_EQ(41, eQELTPF_ASTC_3x3x3);
    EXPECT_EQ(50, eQELTPF_ASTC_6x6x6);
    EXPECT_EQ(51, eQELTPF_NumCompressedPFs);
    EXPECT_EQ(12, eQELTVarTypeSignedFloat);
    EXPECT_EQ(14, eQELTVarTypeNumVarTypes);
    EXPECT_EQ(1, eQELTCSpacesRGB);
    EXPECT_EQ(2, eQELTAxisZ);
    EXPECT_EQ(7, eQELTOrientLeft | eQELTOrientUp | eQELTOrientOut);

    // Paired with names by index, so both arrays must grow together; 0 and the unknown letter 'q'
    // both map to eNoChannel, whereas 'x' has its own value.
    const char letters[] = {'r', 'g', 'b', 'a', 'l', 'i', 'x', 0, 'q'};
    const EChannelName names[] = {eRed, eGreen, eBlue, eAlpha, eLuminance, eIntensity, eUnspecified, eNoChannel, eNoChannel};
    for (size_t i = 0; i < sizeof(letters); ++i)
        EXPECT_EQ(names[i], QELTChannelNameFromLetter(static_cast<uint8_t>(letters[i])));
    EXPECT_EQ(8u, QELTGetVariableTypeBits(eQELTVarTypeSignedByte));
    EXPECT_EQ(16u, QELTGetVariableTypeBits(eQELTVarTypeUnsignedShortNorm));
    EXPECT_EQ(32u, QELTGetVariableTypeBits(eQELTVarTypeUnsignedFloat));
    // The count enumerator is no real type, so its size is 0 bits.
    EXPECT_EQ(0u, QELTGetVariableTypeBits(eQELTVarTypeNumVarTypes));
}

} // namespace
