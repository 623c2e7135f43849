/*
 * Checks the tables that give, for one 8-bit value, the pair of stored colours that reproduces it
 * best, and the code that picks a pair from them. A row holds eight options of three bytes: the
 * squared error capped at 255, then the value for A, then the value for B. The tests first compare
 * rows with known values and a brute-force search, then use such rows to check
 * SelectBestGivenTables. GetSingleColourBestMatchReps is held to the same pairs and then tested
 * for its choice of tables by alpha.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "tests/Library/Source/Codecs/QELTC/amtc/AmtcTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// Row access to the generated best-match tables (defined with them).
const uint8_t* GetBestMatchTableRow(int table, int value);

using amtctest::Widened;

// In table 0, option 7 stores error 0 with the pair 90 and 107. Its weight of 5/8 for B gives (90
// * 3 + 107 * 5) >> 3 = 805 >> 3 = 100, an exact match that neither colour reaches alone.
TEST(AmtcSinglecolourTest, SampleRowsAtValue100)
{
    struct Case {
        int table;
        int expect[8][3];
    };
    const Case cases[] = {
        {0, {{1, 99, 99}, {1, 99, 99}, {1, 99, 99}, {1, 99, 99}, {1, 99, 99}, {1, 99, 99}, {1, 99, 99}, {0, 90, 107}}},
        {3, {{49, 107, 115}, {16, 107, 99}, {9, 107, 99}, {4, 107, 99}, {1, 107, 99}, {9, 107, 82}, {9, 107, 99}, {4, 107, 99}}},
        {4, {{49, 107, 107}, {16, 107, 99}, {9, 107, 99}, {4, 107, 99}, {1, 107, 99}, {0, 107, 90}, {4, 107, 90}, {4, 107, 99}}},
        {5, {{4, 102, 102}, {4, 102, 102}, {4, 102, 102}, {4, 102, 102}, {4, 102, 102}, {4, 102, 102}, {4, 102, 102}, {4, 102, 102}}},
        {6, {{4, 102, 119}, {25, 102, 85}, {49, 102, 85}, {81, 102, 85}, {225, 68, 85}, {25, 102, 85}, {49, 102, 85}, {1, 68, 119}}},
    };
    for (const Case& c : cases) {
        const uint8_t* row = GetBestMatchTableRow(c.table, 100);
        ASSERT_NE(row, nullptr);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(row[3 * k], c.expect[k][0]) << "table " << c.table << " option " << k;
            EXPECT_EQ(row[3 * k + 1], c.expect[k][1]) << "table " << c.table << " option " << k;
            EXPECT_EQ(row[3 * k + 2], c.expect[k][2]) << "table " << c.table << " option " << k;
        }
    }
    // Table 8 and value 256 are the first indices past the end, and both must give null instead of
    // a row.
    EXPECT_EQ(GetBestMatchTableRow(8, 0), nullptr);
    EXPECT_EQ(GetBestMatchTableRow(0, 256), nullptr);
}

TEST(AmtcSinglecolourTest, SingleValueOptionsMatchBruteForce)
{
    // Options 0 and 4 use A alone and B alone: their error is the nearest representable value's.
    struct Case {
        int table;
        int bitsA;
        int bitsB;
    };
    // The widths are those of one channel in A and in B. Tables 5 and 6 are left out because this
    // list covers only pairs of plain widened codes.
    const Case cases[] = {{0, 5, 5}, {1, 4, 5}, {2, 4, 4}, {3, 3, 4}, {4, 3, 5}};
    for (const Case& c : cases) {
        const std::vector<int> va = Widened(c.bitsA);
        const std::vector<int> vb = Widened(c.bitsB);
        for (int v = 0; v < 256; ++v) {
            // Starting at 255 is the same as the cap on stored errors, so a larger distance cannot
            // change the result.
            int bestA = 255;
            int bestB = 255;
            for (int a : va) bestA = std::min(bestA, std::min((v - a) * (v - a), 255));
            for (int b : vb) bestB = std::min(bestB, std::min((v - b) * (v - b), 255));
            const uint8_t* row = GetBestMatchTableRow(c.table, v);
            ASSERT_EQ(row[0], bestA) << c.table << " v=" << v;
            // Byte 12 is the error of option 4, at three bytes per option.
            ASSERT_EQ(row[12], bestB) << c.table << " v=" << v;
            // Every stored pair reaches its stored error with the option's weight.
            static const int w[8] = {0, 3, 4, 5, 8, 3, 4, 5};
            for (int k = 0; k < 8; ++k) {
                // The shift rounds down, and the stored errors rely on exactly this rounding.
                // Options 5 to 7 repeat the weights of 1 to 3 with other pairs.
                const int colour = (row[3 * k + 1] * (8 - w[k]) + row[3 * k + 2] * w[k]) >> 3;
                ASSERT_EQ(std::min((v - colour) * (v - colour), 255), row[3 * k]) << c.table << " v=" << v << " k=" << k;
            }
        }
    }
}

// Value 0 is matched exactly by A alone and by B alone, so its expected modulation of 3 also fixes
// how a tie is resolved. For 200, the 5/8 blend gives blue (206 * 3 + 198 * 5) >> 3 = 201, off by
// one, whereas B alone gives 198, off by two.
TEST(AmtcSinglecolourTest, OpaqueBlocksPickTheDocumentedOption)
{
    struct Case {
        uint32_t value;
        int firstCall;
        int modulation;
        uint32_t a;
        uint32_t b;
    };
    const Case cases[] = {
        {0, 1, 3, PackRGBA(0, 0, 0, 255), PackRGBA(0, 0, 0, 255)},
        {128, 1, 3, PackRGBA(132, 132, 140, 255), PackRGBA(132, 132, 132, 255)},
        {200, 1, 2, PackRGBA(198, 198, 206, 255), PackRGBA(198, 198, 198, 255)},
    };
    for (const Case& c : cases) {
        // The rows are in the order red, green, blue, alpha. Blue uses table 1, where A has only 4
        // bits, so A can hold blue 140 beside red 132.
        const uint8_t* rows[4] = {GetBestMatchTableRow(0, int(c.value)), GetBestMatchTableRow(0, int(c.value)),
                                  GetBestMatchTableRow(1, int(c.value)), GetBestMatchTableRow(7, 0)};
        uint32_t a = 0;
        uint32_t b = 0;
        EXPECT_EQ(SelectBestGivenTables(rows, 0, c.firstCall, &a, &b), c.modulation) << c.value;
        EXPECT_EQ(a, c.a) << c.value;
        EXPECT_EQ(b, c.b) << c.value;
        uint32_t ga = 0;
        uint32_t gb = 0;
        GetSingleColourBestMatchReps(PackRGBA(c.value, c.value, c.value, 255), 0, 1, c.firstCall, &ga, &gb);
        EXPECT_EQ(ga, c.a) << c.value;
        EXPECT_EQ(gb, c.b) << c.value;
    }
    // A later call reads the loose option of the chosen blend (option 3 -> 7).
    const uint8_t* rows[4] = {GetBestMatchTableRow(0, 200), GetBestMatchTableRow(0, 200), GetBestMatchTableRow(1, 200),
                              GetBestMatchTableRow(7, 0)};
    uint32_t a = 0;
    uint32_t b = 0;
    EXPECT_EQ(SelectBestGivenTables(rows, 0, 0, &a, &b), 2);
    // Byte 3 * 7 + 1 is A's value in option 7. The returned modulation is still 2, because the
    // tight and loose options of a blend share the same weight.
    EXPECT_EQ(PackedR(a), rows[0][3 * 7 + 1]);
    EXPECT_EQ(PackedB(b), rows[2][3 * 7 + 2]);
}

TEST(AmtcSinglecolourTest, OpacityChoosesTheTables)
{
    // 248 takes the opaque tables (both alphas 255); 247 the translucent ones.
    uint32_t a = 0;
    uint32_t b = 0;
    // The fourth argument asks for first-call behaviour, and the third selects the version, 1 for
    // version 2.
    GetSingleColourBestMatchReps(PackRGBA(100, 100, 100, 248), 0, 1, 1, &a, &b);
    EXPECT_EQ(PackedA(a), 255u);
    EXPECT_EQ(PackedA(b), 255u);
    GetSingleColourBestMatchReps(PackRGBA(100, 100, 100, 247), 0, 1, 1, &a, &b);
    EXPECT_EQ(PackedA(a) % 34, 0u);   // version 2: A's alpha is 34a
    EXPECT_EQ(PackedA(b) % 34, 17u);  // and B's is 17 (2b + 1)
    // A multiple of 34 cannot be 255, so this also rules out a mix of opaque and translucent
    // results.
    EXPECT_NE(PackedA(a), 255u);
    // Version 1: a match that puts 255 in B is re-made with the opaque-B tables (R5 G5 B5 B).
    GetSingleColourBestMatchReps(PackRGBA(100, 100, 100, 247), 0, 0, 1, &a, &b);
    EXPECT_EQ(PackedA(b), 255u);
    const std::vector<int> five = Widened(5);
    bool found = false;
    for (int v : five) found = found || uint32_t(v) == PackedR(b);
    EXPECT_TRUE(found);
}
