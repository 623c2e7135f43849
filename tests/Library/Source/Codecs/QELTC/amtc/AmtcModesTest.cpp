// The optimise worker's mode lists and the order of refined candidate pairs.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

/// @brief Settings with only the fields the mode lists read.
EncoderSettings ModeSettings(int bpp, int version2, int family)
{
    // Zeroing the whole struct first gives the fields that are not set here a fixed value, so the
    // cases don't depend on stack contents.
    EncoderSettings s;
    std::memset(&s, 0, sizeof(s));
    s.Bpp = uint8_t(bpp);
    s.Version2 = uint32_t(version2);
    s.Family = uint8_t(family);
    return s;
}

} // namespace

// Each case fixes both the members of the list and their order. At 4 bpp, families 1 and 2 select
// modes 4 and up, family 4 selects modes 0 and up, and family 3 gets both groups. A hard edge adds
// further modes only together with Version2: {4, 0, 4, 1} stays at {0, 1}, while {4, 1, 4, 1}
// grows to {0, 1, 2, 3}. At 2 bpp a nonzero direction hint keeps mode 8 and one directional mode,
// and the hard-edge modes repeat that choice four higher, so hint 7 gives 8, 11, 12, 15.
TEST(AmtcModesTest, ModeLists)
{
    struct Case
    {
        int bpp, version2, family, hardEdge;
        uint32_t hint;
        std::vector<int> expect;
    };
    const std::vector<Case> cases = {
        {4, 0, 4, 1, 0, {0, 1}},
        {4, 1, 4, 0, 0, {0, 1}},
        {4, 1, 4, 1, 0, {0, 1, 2, 3}},
        {4, 1, 2, 0, 0, {4, 5}},
        {4, 1, 1, 1, 0, {4, 5, 6, 7}},
        {4, 1, 3, 0, 0, {0, 1, 4, 5}},
        {4, 1, 3, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {2, 0, 4, 1, 0, {8, 9, 10, 11}},
        {2, 1, 4, 1, 0, {8, 9, 10, 11, 12, 13, 14, 15}},
        {2, 1, 4, 0, 2, {8, 10}},
        {2, 1, 4, 1, 1, {8, 9, 12, 13}},
        {2, 1, 4, 1, 7, {8, 11, 12, 15}},
    };
    for (const Case& tc : cases)
    {
        const EncoderSettings s = ModeSettings(tc.bpp, tc.version2, tc.family);
        BlockStats block;
        std::memset(&block, 0, sizeof(block));
        block.DirectionHint = tc.hint;
        int list[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        const int n = ConstructListOfNeededModes(&s, &block, tc.hardEdge, list);
        ASSERT_EQ(n, int(tc.expect.size())) << tc.bpp << " " << tc.version2 << " " << tc.family;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(list[i], tc.expect[size_t(i)]);
    }
    testing::internal::CaptureStderr();
    const EncoderSettings one = ModeSettings(1, 1, 4);
    // The nines show that the failing call still writes list[0]. The block pointer is null here,
    // so this path must return before reading it.
    int list[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(ConstructListOfNeededModes(&one, nullptr, 1, list), 0);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Exiting! 1bpp not yet implemented (OptimiseRegion)\n");
}

TEST(AmtcModesTest, CandidateOrder)
{
    // The third member decides first and the fourth only breaks ties. Pair c sorts before a
    // because 90 < 100, although its two values add up to more (180 against 150).
    const CandidatePair a{0, 0, 100, 50, 0};
    const CandidatePair b{0, 0, 100, 60, 0};
    const CandidatePair c{0, 0, 90, 90, 0};
    EXPECT_EQ(CompareCandidates(&a, &b), -1);
    EXPECT_EQ(CompareCandidates(&b, &a), 1);
    EXPECT_EQ(CompareCandidates(&c, &a), -1);
    EXPECT_EQ(CompareCandidates(&a, &a), 0);
}
