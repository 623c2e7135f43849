/*
 * Checks the byte order converters on a little-endian host, where the _be forms reverse the bytes
 * and the _le forms return their input unchanged.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_endian.h"

#include <gtest/gtest.h>

TEST(AmtcEndianTest, ByteOrderConverters)
{
    // Initialisation comes before the conversions, and the expected values hold only on a
    // little-endian machine, so the test stops here on any other.
    ASSERT_EQ(endian_init(), 0);
    ASSERT_EQ(util_system_is_little_endian(), 1);
    // Bytes 0x56, 0x34, 0x12, 0x00 from the lowest become 0x12, 0x34, 0x56, 0x00.
    EXPECT_EQ(endian_convert_u24_be(0x00123456u), 0x00563412u);
    EXPECT_EQ(endian_convert_u24_be(0xAA123456u), 0x00563412u); // byte 3 cleared
    EXPECT_EQ(endian_convert_u24_le(0xAA123456u), 0xAA123456u);
    EXPECT_EQ(endian_convert_u16_be(0x1234u), 0x3412u);
    EXPECT_EQ(endian_convert_u32_be(0x12345678u), 0x78563412u);
    EXPECT_EQ(endian_convert_u64_be(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(endian_convert_u16_le(0x1234u), 0x1234u);
    EXPECT_EQ(endian_convert_u32_le(0x12345678u), 0x12345678u);
    EXPECT_EQ(endian_convert_u64_le(0x0102030405060708ull), 0x0102030405060708ull);
    EXPECT_EQ(util_endian_swap_32(0xA1B2C3D4u), 0xD4C3B2A1u);
    EXPECT_EQ(util_endian_swap_16(0xA1B2u), 0xB2A1u);
}
