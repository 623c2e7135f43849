// The encoder driver's block words: colour fields by opacity and version, and the mode bits.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <gtest/gtest.h>

namespace {

TEST(AmtcDriverTest, ColourWordFieldsFollowOpacityAndVersion)
{
    const uint32_t opaqueA = PackRGBA(0xF8, 0x80, 0x10, 255);
    const uint32_t opaqueB = PackRGBA(0x08, 0xFF, 0x88, 255);
    const uint32_t clearB = PackRGBA(0x08, 0xFF, 0x88, 102);
    struct Case {
        const char* name;
        uint32_t a, b;
        int family;
        uint32_t version2;
        uint32_t expected;
    };
    const Case cases[] = {
        // A: R5 31 << 10, G5 16 << 5, B4 1 << 1; B: flag 31, R5 1 << 26, G5 31 << 21, B5 17 << 16.
        // Version 2 keeps one opacity flag (bit 31) and leaves bit 15 to the mode.
        {"v2 both opaque", opaqueA, opaqueB, 4, 1, 0x87F17E02u},
        {"v1 both opaque", opaqueA, opaqueB, 4, 0, 0x87F1FE02u},
        // B translucent: alpha3 3 << 28, R4 0, G4 15 << 20, B4 8 << 16; A keeps its own flag.
        {"v1 opaque A, translucent B", opaqueA, clearB, 4, 0, 0x30F8FE02u},
        // Version 2 with one alpha below 255: both translucent (A: alpha3 7, R4 15, G4 8, B3 0).
        {"v2 one translucent", opaqueA, clearB, 4, 1, 0x30F87F80u},
        // Family 2 takes bits 12-15 and 4-7 of B and bits 13-15 and 5-7 of A.
        {"family 2", 0x0000E0A0u, 0x0000F0C0u, 2, 1, 0xFC7A0000u},
        // Family 1 takes bits 3-7 of B, bits 3-7 and 12-15 of A.
        {"family 1", 0x0000F0F8u, 0x000000F8u, 1, 1, 0xF8000000u | (0x1Fu << 22) | (0xFu << 17)},
    };
    for (const Case& c : cases) EXPECT_EQ(AMTCPackColourWord(c.a, c.b, c.family, c.version2), c.expected) << c.name;
}

TEST(AmtcDriverTest, ModeBitsOfTheColourWord)
{
    struct Case {
        uint32_t word, mode;
        int bpp, family;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 4, 4, 0},
        {0, 1, 4, 4, 1u},
        {0, 2, 4, 4, 1u << 15},
        {0, 3, 4, 4, 1u | (1u << 15)},
        {0, 8, 2, 4, 0},
        {0, 9, 2, 4, 1u},
        {0, 11, 2, 4, 1u},
        {0, 12, 2, 4, 1u << 15},
        {0, 15, 2, 4, 1u | (1u << 15)},
        {0x80000000u, 0, 2, 4, 0x80000000u},  // the opacity flag stays
        {0, 1, 4, 3, 1u | (1u << 31)},        // family 3 marks ids 0 to 3
        {0x80000000u, 5, 4, 3, 1u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AMTCPackModeBits(c.word, c.mode, c.bpp, c.family), c.expected) << c.mode << " " << c.bpp;
}

} // namespace
