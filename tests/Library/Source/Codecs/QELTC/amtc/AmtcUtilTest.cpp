/*
 * Pins down the results of the general helpers: bit and rounding arithmetic, string handling, and
 * the allocation of two- and three-dimensional arrays. The cases concentrate on the edges, such as
 * 0, values next to 2^31, empty strings, zero counts and sizes that overflow. Strings returned by
 * the duplicating and printing helpers belong to the caller and are released with free, while the
 * arrays go back through their own free functions with the counts they were made with.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

TEST(AmtcUtilTest, NumberUtilities)
{
    struct Case {
        uint32_t x;
        // pow2 is a yes/no flag and bits the position of the highest set bit counted from 1. The
        // last member is the smallest power of two not below x, so 5 gives 0, 3 and 8, while 64
        // stays 64.
        int pow2, bits;
        uint32_t larger;
    };
    const Case cases[] = {
        {0, 0, 0, 1},          {1, 1, 1, 1},           {2, 1, 2, 2},         {5, 0, 3, 8},
        {64, 1, 7, 64},        {255, 0, 8, 256},       {256, 1, 9, 256},     {0x7FFFFFFFu, 0, 31, 0x80000000u},
        {0x80000000u, 1, 32, 0x80000000u},
        {0x80000001u, 0, 32, 0}, // 2^32 does not fit: 0 rather than an undefined shift
        {0xFFFFFFFFu, 0, 32, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util_number_is_power_2(c.x), c.pow2) << c.x;
        EXPECT_EQ(util_num_bits(c.x), c.bits) << c.x;
        EXPECT_EQ(util_larger_power_2(c.x), c.larger) << c.x;
    }
    EXPECT_EQ(util_reverse_bit_order(1u), 0x80000000u);
    // Each nibble is mirrored and their order reversed: the final 8 (1000) becomes the leading 1
    // (0001).
    EXPECT_EQ(util_reverse_bit_order(0x12345678u), 0x1E6A2C48u);

    // Halves round away from zero in both directions.
    EXPECT_EQ(su_round(-2.5), -3.0);
    EXPECT_EQ(su_round(2.4), 2.0);
    EXPECT_EQ(su_round(2.5), 3.0);
    EXPECT_EQ(su_round(-2.4), -2.0);
    EXPECT_EQ(su_round(1e300), 2147483647.0); // saturated, not an undefined conversion
    EXPECT_EQ(su_round(-1e300), -2147483648.0);
}

TEST(AmtcUtilTest, Strings)
{
    char* s = string_dup_strip("  ab  ", " ");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "ab");
    std::free(s);
    // Stripping everything still returns an allocated empty string, which has to be freed like any
    // other.
    s = string_dup_strip("xxxx", "x");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    std::free(s);
    s = string_dup("copy");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "copy");
    std::free(s);

    // A writable array rather than a literal; the result is not freed.
    char text[] = " \t padded words \n ";
    EXPECT_STREQ(string_strip_spaces(text), "padded words");

    EXPECT_EQ(strcmp_nocase("HeLLo", "hello"), 0);
    EXPECT_LT(strcmp_nocase("abc", "abd"), 0);
    // The shorter string contributes its terminating 0, so the difference is 0 - 'c'.
    EXPECT_EQ(strcmp_nocase("ab", "abc"), -'c');
    EXPECT_EQ(util_string_check_chars("0110", "01"), 1);
    EXPECT_EQ(util_string_check_chars("0120", "01"), 0);

    char* out = nullptr;
    // The count excludes the terminating zero: "42-x" has 4 characters.
    EXPECT_EQ(alloc_printf(&out, "%d-%s", 42, "x"), 4);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "42-x");
    std::free(out);
}

TEST(AmtcUtilTest, TwoAndThreeDimensionalAllocation)
{
    // Points to one element of the given size, here 4 bytes, which is copied into every cell.
    const uint32_t fill = 0xDEADBEEFu;
    void** a = util_alloc_2d(3, 2, 4, &fill);
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(static_cast<uint32_t*>(a[i])[j], fill);
    util_free_2d(3, 2, a);

    void** empty = util_alloc_2d(0, 5, 4, nullptr);
    EXPECT_NE(empty, nullptr); // a count of 0 is the empty pointer array, not a failure
    util_free_2d(0, 5, empty);
    // A null array is accepted and ignored, whatever the counts say.
    util_free_2d(3, 2, nullptr);

    const uint16_t fill16 = 0x1234;
    void*** b = util_alloc_3d(2, 3, 4, 2, &fill16);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<uint16_t*>(b[i][j])[k], fill16);
    util_free_3d(2, 3, 4, b);

    // Element counts whose byte size overflows, and negative counts, are refused.
    EXPECT_EQ(util_alloc_2d(1, 0x7FFFFFFF, SIZE_MAX / 2, nullptr), nullptr);
    EXPECT_EQ(util_alloc_2d(-1, 1, 1, nullptr), nullptr);
    EXPECT_EQ(util_alloc_3d(1, 1, -1, 1, nullptr), nullptr);
}
