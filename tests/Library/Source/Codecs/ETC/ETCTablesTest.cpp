// Constant tables of the ETC codecs: each entry follows its rule.
#include "Library/Source/Codecs/ETC/ETCInternal.h"

#include <gtest/gtest.h>

using namespace qeltexture;

// Rows 2t and 2t + 1 of compressParams must hold the same four modifiers in ascending order, while
// compressParamsFast has one row per t. For t = 2 that row is -29, -9, 9, 29.
TEST(ETCTables, ModifierRowsAndIndexOrder)
{
    const int pairs[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                             {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    for (int t = 0; t < 8; ++t) {
        const int expected[4] = {-pairs[t][1], -pairs[t][0], pairs[t][0], pairs[t][1]};
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(compressParams[2 * t][c], expected[c]) << t;
            EXPECT_EQ(compressParams[2 * t + 1][c], expected[c]) << t;
            EXPECT_EQ(compressParamsFast[t][c], expected[c]) << t;
        }
    }
    // Pixel index 0 -> +a, 1 -> +b, 2 -> -a, 3 -> -b.
    const int byIndex[4] = {9, 29, -9, -29};
    // Row 4 is modifier pair 2 (9, 29). Pixel index 0 must reach column 2, 1 column 3, 2 column 1
    // and 3 column 0; scramble has to undo that mapping.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(compressParams[4][unscramble[i]], byIndex[i]);
        EXPECT_EQ(scramble[unscramble[i]], i);
    }
}

TEST(ETCTables, ClampAndSquareTables)
{
    struct Case {
        int v, clamped;
    };
    const Case clamps[] = {{-255, 0}, {-1, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {512, 255}};
    for (const Case& c : clamps) {
        // The bias of 255 makes negative inputs valid subscripts: -255 reads entry 0 and 512 reads
        // entry 767.
        EXPECT_EQ(clamp_table[c.v + 255], c.clamped) << c.v;
        EXPECT_EQ(clamp_table_plus_255[c.v + 255], c.clamped + 255) << c.v;
    }
    // Differences of two 8-bit values fill entries 0 to 510. The weights sum to 1000, and the
    // largest product, 587 * 255 * 255 = 38169675, fits a 32-bit int.
    for (int d = -255; d <= 255; ++d) {
        ASSERT_EQ(square_table[d + 255], d * d);
        ASSERT_EQ(square_table_percep_red[d + 255], 299 * d * d);
        ASSERT_EQ(square_table_percep_green[d + 255], 587 * d * d);
        ASSERT_EQ(square_table_percep_blue[d + 255], 114 * d * d);
    }
    // Entry 511 lies one past difference 255 and holds 0, not 256 squared.
    EXPECT_EQ(square_table[511], 0);
    EXPECT_EQ(square_table_percep_red[511], 0);
    EXPECT_EQ(square_table_percep_green[511], 0);
    EXPECT_EQ(square_table_percep_blue[511], 0);
}

TEST(ETCTables, DistanceAndAlphaTables)
{
    const int distances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(table58H[i], distances[i]);

    // Table 0 is -3, -6, -9, -15, 2, 5, 8, 14; held as indices 3, 2, 1, 0 in alphaBase.
    const int table0[8] = {-3, -6, -9, -15, 2, 5, 8, 14};
    EXPECT_EQ(alphaBase[0][0], -15);
    EXPECT_EQ(alphaBase[0][3], -3);
    for (int i = 0; i < 8; ++i) {
        // The row number packs the multiplier in its high four bits and the table in its low four,
        // so 0xF0 scales table 0 by 15: -15 becomes -225.
        EXPECT_EQ(alphaTable[0x10][i], table0[i]);
        EXPECT_EQ(alphaTable[0xF0][i], 15 * table0[i]);
    }
    // Multiplier 0 flattens every table to zeros.
    for (int r = 0; r < 16; ++r)
        for (int i = 0; i < 8; ++i) EXPECT_EQ(alphaTable[r][i], 0) << r;
    // Every table: negative modifiers at 0..3, positive (or zero) at 4..7, each positive being
    // -(the modifier four places before it) - 1.
    for (int t = 0; t < 16; ++t) {
        // Multiplier 1 exposes the unscaled modifiers: -3 pairs with 2, and -1 with 0, which is
        // why index 4 onwards may be zero.
        for (int i = 0; i < 4; ++i) {
            EXPECT_LT(alphaTable[0x10 | t][i], 0);
            EXPECT_EQ(alphaTable[0x10 | t][4 + i], -alphaTable[0x10 | t][i] - 1);
        }
    }
    EXPECT_EQ(alphaTable[0x1D][4], 0); // table 13, index 4
    EXPECT_EQ(alphaTable[0x1F][7], 8); // table 15, index 7
}
