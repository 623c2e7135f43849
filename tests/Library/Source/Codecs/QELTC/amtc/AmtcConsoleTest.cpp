#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

TEST(AmtcConsoleTest, ColourConversions)
{
    EXPECT_EQ(C8ToLow(255, 5), 31);
    EXPECT_EQ(C8ToLow(128, 4), 8);
    EXPECT_EQ(C8ToLow(0, 5), 0);
    EXPECT_EQ(CLowTo8(31, 5), 255);
    EXPECT_EQ(CLowTo8(15, 4), 255);
    EXPECT_EQ(CLowTo8(16, 5), 132);
    EXPECT_EQ(CLowTo8(7, 3), 0);
    // Narrowing rounds to the nearest level for every byte and width.
    for (int bits = 3; bits <= 8; ++bits)
        for (int v = 0; v < 256; ++v) {
            const int levels = (1 << bits) - 1;
            ASSERT_EQ(C8ToLow(v, bits), (2 * v * levels + 255) / 510) << v << " at " << bits << " bits";
        }
    const unsigned char a[4] = {255, 0, 10, 0};
    const unsigned char b[4] = {0, 255, 0, 3};
    EXPECT_EQ(SQColDist(a, b), 255u * 255u * 2u + 100u + 9u);
    EXPECT_EQ(SQColDist(a, a), 0u);
}

TEST(AmtcConsoleTest, PrintingToAStream)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fprintf_flush(f, "%s %d", "level", 3), 7);
    std::rewind(f);
    char text[16] = {};
    ASSERT_NE(std::fgets(text, sizeof text, f), nullptr);
    EXPECT_STREQ(text, "level 3");
    std::fclose(f);
    EXPECT_EQ(fprintf_flush(nullptr, "x"), -1);
}
