// The tool's and the parser's text tables: exact texts, numbering and lazy filling.
#include <gtest/gtest.h>

#include <cstring>

#include "Compare/CommandLineStrings.h"
#include "Compare/CompareStrings.h"
#include "Compare/StringTable.h"

namespace {

// Later tests read and refill the same shared tables, so this test has to run before them to see a
// first read. GoogleTest keeps the order of definition within a suite unless shuffling is on.
TEST(CompareStringsTest, FirstReadIsAlreadyTheRightText)
{
    // No explicit Initialise before this read.
    EXPECT_STREQ("Please see '-help' for valid syntax.", CCompareStrings::CStrText(CCompareStrings::eSeeHelp));
    EXPECT_STREQ("Syntax:", CQELCommandLineStrings::CStrText(CQELCommandLineStrings::eSyntax));
}

TEST(CompareStringsTest, ToolTextsByNumber)
{
    struct Case {
        int n;
        const char* text;
    };
    const Case cases[] = {
        {0, "N/A"},
        {3, "All"},
        {7, "Red"},
        {11, "[filepath],<brightness>"},
        {12, "Error: First input file to compare (-%s %s) must be provided."},
        {13, "Error: Second input file to compare (-%s %s) must be provided."},
        {16, "Error: Unable to load file '%s' - invalid file path."},
        {17, "Error: Unable to save file '%s' - invalid file path."},
        {18, "help"},
        {21, "<commandargument>"},
        {22, "Please see '-help' for valid syntax."},
        {24, "Set the first input file for comparison. Supported file types include: JPEG, PNG, BMP, QEL, KTX and DDS."},
        {30, "[filepath]"},
        {37, "Standard Deviation:"},
        {38, "Max Difference:"},
        {39, "Mean Error:"},
        {40, "PSNR Value:"},
        {41, "RMS Error:"},
        {45, "[filepath]"},
        {47, "Error Metric - Peak Signal-to-Noise Ratio (PSNR)"},
        {53, "Performs a simple blending of the two images according to the equation: firstinput * blendfactor + "
             "secondinput * (1 - blendfactor). Blend factor is specified as a value between 0.0 and 1.0."},
        {55, "[filepath],[blendfactor]"},
        {61, "[filepath],[tolerance]"},
        {62, "Warning: More parameters specified than required for '-%s'. Additional parameters ignored."},
        {63, "Error: Unable to decode file '%s' - its pixel format cannot be decoded."},
        {64, "Error: The inputs need a canvas of %u x %u x %u texels, more than the 268435456 this tool compares."},
        {65, "Error: Unable to make a canvas of %u x %u x %u texels for the %u surfaces of file '%s' - not enough "
             "memory."},
        {66, "Error: The inputs need %u canvas surfaces of %u x %u x %u texels, %llu in all, more than the %llu this "
             "tool compares for them."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, CCompareStrings::CStrText(static_cast<CCompareStrings::EStringVals>(c.n))) << c.n;
    // Equal texts are separate entries of the table.
    EXPECT_NE(CCompareStrings::CStrText(CCompareStrings::eSecondInputSyntax),
              CCompareStrings::CStrText(CCompareStrings::eOutputSyntax));
}

TEST(CompareStringsTest, ParserTextsByNumber)
{
    // The position in this array is the string's number, so it needs exactly eNumStrings texts in
    // enum order; the loop below uses that count as its bound.
    const char* const expected[] = {
        "Error: Cannot help with '%s', function not supported.",
        "Error: Insufficient parameters specified for '-%s'.",
        "Error: No parameters specified for '-%s'.",
        "Example:",
        "Please use '-help <topic>' for more information on a given function.",
        "Syntax:",
        "Usage:",
        "Warning: Duplicate token was found and will be ignored: %s",
        "Warning: Invalid token was found and will be ignored: %s",
        "Warning: Orphaned parameters found: '%s'. These will be ignored.",
        "Warning: More parameters specified than required for '-%s'. Additional parameters ignored.",
    };
    for (int n = 0; n < CQELCommandLineStrings::eNumStrings; ++n)
        EXPECT_STREQ(expected[n], CQELCommandLineStrings::CStrText(static_cast<CQELCommandLineStrings::EStringVals>(n)));
}

TEST(CompareStringsTest, LanguageNameAndRefilling)
{
    EXPECT_STREQ("British English", CCompareStrings::LangNameAsCStrText(CCompareStrings::eBritishEnglish));
    EXPECT_STREQ("British English", CQELCommandLineStrings::LangNameAsCStrText(CQELCommandLineStrings::eBritishEnglish));
    // The pointer is kept, not a copy of the text, so that the check after the refill can compare
    // addresses.
    const char* before = CCompareStrings::CStrText(CCompareStrings::eRedLabel);
    CCompareStrings::Initialise(CCompareStrings::eBritishEnglish);
    // EXPECT_EQ on two char pointers compares addresses, not characters. A refill must therefore
    // leave pointers that callers already hold unchanged.
    EXPECT_EQ(before, CCompareStrings::CStrText(CCompareStrings::eRedLabel));
}

TEST(CompareStringsTest, BlockOffsetsAndFilling)
{
    // A zero byte ends each text, so two in a row make an empty text in the middle. The literal's
    // own closing zero does not count as a fourth text.
    static constexpr char block[] = "ab\0\0xyz\0";
    constexpr auto offsets = qelcompare::TextBlockOffsets<3>(block);
    static_assert(qelcompare::TextBlockCount(block) == 3, "three texts");
    EXPECT_EQ(0u, offsets[0]);
    // Each offset is the previous one plus that text's length and its zero: 0 + 2 + 1 = 3, then 3
    // + 0 + 1 = 4.
    EXPECT_EQ(3u, offsets[1]);
    EXPECT_EQ(4u, offsets[2]);
    // The entry after the last text stays 0 and does not hold the end of the block.
    EXPECT_EQ(0u, offsets[3]);
    // Row and name start out null, so the texts read below can only come from the call.
    const char* row[3] = {};
    const char* name = nullptr;
    // The expected name is "xName" without its first character, in line with the offset of 1
    // passed before it.
    InitialiseType_CString(row, offsets.data(), block, name, 1, "xName");
    EXPECT_STREQ("ab", row[0]);
    EXPECT_STREQ("", row[1]);
    EXPECT_STREQ("xyz", row[2]);
    EXPECT_STREQ("Name", name);
}

} // namespace
