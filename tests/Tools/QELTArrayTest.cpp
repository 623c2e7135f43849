/*
 * Pins the exact sizes, capacities, return codes and element order that the array and map
 * containers must keep. Appending and indexed lookup change a container as they answer, so most
 * checks depend on the calls before them in the same test. The removal calls return 0 when an
 * element was removed and 1 when there was none to remove. String elements make a shared copy or a
 * misplaced element visible through its text.
 */
#include <gtest/gtest.h>

#include "Tools/QELTArray.h"
#include "Tools/QELTMap.h"
#include "Tools/QELTString.h"

using qeltexture::CQELTArray;
using qeltexture::CQELTMap;
using qeltexture::CQELTString;

namespace {

/// @brief An array of strings holding the given texts.
CQELTArray<CQELTString> arrayOf(std::initializer_list<const char*> texts)
{
    CQELTArray<CQELTString> array;
    for (const char* text : texts)
        array.Append(CQELTString(text));
    return array;
}

TEST(QELTArray, CapacityGrowsToTheLargerOfRequestAndDouble)
{
    CQELTArray<unsigned int> array;
    EXPECT_EQ(0u, array.GetSize());
    EXPECT_EQ(16u, array.GetCapacity());
    // Append returns the index of the new element, so these calls give 0 to 15 and exactly fill
    // the initial capacity. The next one returns 16 and doubles the capacity to 32.
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(i, array.Append(i * 10));
    EXPECT_EQ(16u, array.GetCapacity());
    EXPECT_EQ(16u, array.Append(160));
    EXPECT_EQ(32u, array.GetCapacity());
    for (unsigned int i = 0; i < 17; ++i)
        EXPECT_EQ(i * 10, array[i]);

    struct Case {
        unsigned int request, capacity;
    };
    // From 16, a request for 20 yields 32 because the double is larger, while 40 exceeds 32 and is
    // taken as it is. Requests for 16 and 0 already fit, so nothing shrinks.
    const Case cases[] = {{20, 32}, {40, 40}, {16, 16}, {0, 16}};
    for (const Case& c : cases) {
        CQELTArray<unsigned int> fresh;
        EXPECT_EQ(0u, fresh.SetCapacity(c.request));
        EXPECT_EQ(c.capacity, fresh.GetCapacity()) << c.request;
    }
}

TEST(QELTArray, RemoveMovesLaterElementsAndRefusesBadIndices)
{
    struct Case {
        unsigned int index;
        unsigned int result;
        std::initializer_list<const char*> left;
    };
    // Index 3 equals the size, the first index that must be refused; a refused call leaves all
    // three elements in place.
    const Case cases[] = {
        {0, 0, {"b", "c"}},
        {1, 0, {"a", "c"}},
        {2, 0, {"a", "b"}},
        {3, 1, {"a", "b", "c"}},
        {5, 1, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        CQELTArray<CQELTString> array = arrayOf({"a", "b", "c"});
        EXPECT_EQ(c.result, array.Remove(c.index)) << c.index;
        // A size mismatch stops the test here, because the loop below indexes the array by the
        // expected count.
        ASSERT_EQ(c.left.size(), array.GetSize()) << c.index;
        unsigned int i = 0;
        for (const char* text : c.left)
            EXPECT_STREQ(text, array[i++].c_str());
    }
    CQELTArray<CQELTString> empty;
    EXPECT_EQ(1u, empty.Remove(0));
    EXPECT_EQ(1u, empty.RemoveLast());
    CQELTArray<CQELTString> one = arrayOf({"x"});
    EXPECT_EQ(0u, one.RemoveLast());
    EXPECT_EQ(0u, one.GetSize());
}

TEST(QELTArray, CopiesAreDeepAndKeepTheCapacity)
{
    CQELTArray<CQELTString> source;
    // A capacity other than the default 16 shows whether copying carries it over.
    source.SetCapacity(32);
    source.Append("a");
    source.Append("b");
    source.Append("c");
    CQELTArray<CQELTString> copy;
    copy.Copy(source);
    EXPECT_EQ(3u, copy.GetSize());
    EXPECT_EQ(32u, copy.GetCapacity());
    source[0] = "changed";
    EXPECT_STREQ("a", copy[0].c_str());

    const CQELTArray<CQELTString> constructed(source);
    EXPECT_EQ(3u, constructed.GetSize());
    EXPECT_EQ(32u, constructed.GetCapacity());
    EXPECT_STREQ("changed", constructed[0].c_str());

    CQELTArray<CQELTString> assigned;
    assigned = source;
    CQELTArray<CQELTString>& itself = assigned;
    assigned = itself;
    EXPECT_STREQ("c", assigned[2].c_str());

    // Appending an element of the array itself while the storage grows keeps its value.
    CQELTArray<CQELTString> grow;
    // Sixteen elements fill the default capacity, so the append after this loop is the one that
    // must grow.
    for (int i = 0; i < 16; ++i)
        grow.Append(CQELTString(static_cast<char>('a' + i)));
    grow.Append(grow[0]);
    EXPECT_STREQ("a", grow[16].c_str());
    grow.SetSize(0);
    EXPECT_EQ(0u, grow.GetSize());

    CQELTArray<CQELTArray<CQELTString> > nested;
    EXPECT_EQ(16u, nested.GetCapacity());
    // Slot 15 lies within the capacity although the size is 0, so unused slots must already hold
    // constructed arrays.
    EXPECT_EQ(16u, nested[15].GetCapacity());
}

TEST(QELTMap, LookupAppendsDefaultsAndRemoveMovesTheLastEntry)
{
    CQELTMap<CQELTString, CQELTArray<CQELTString> > options;
    EXPECT_EQ(0u, options.GetSize());
    CQELTArray<CQELTString>& first = options["psnr"];
    EXPECT_EQ(0u, first.GetSize());
    EXPECT_EQ(16u, first.GetCapacity());
    first.Append("1");
    EXPECT_EQ(1u, options.GetSize());
    EXPECT_EQ(1u, options["psnr"].GetSize());
    EXPECT_EQ(1u, options.GetSize());
    // The bare lookup is enough to add an entry, and keys differing only in case stay separate.
    options["PSNR"];
    EXPECT_EQ(2u, options.GetSize());
    EXPECT_EQ(2u, options.GetKeys().GetSize());
    EXPECT_EQ(2u, options.GetValues().GetSize());
    EXPECT_STREQ("PSNR", options.GetKey(1).c_str());
    // Keys compare up to a NUL, so "psnr\0x" finds "psnr".
    EXPECT_EQ(1u, options[CQELTString("psnr\0x", 6)].GetSize());
    // Unlike indexing, Exists must not add the missing key, so the size stays 2.
    EXPECT_FALSE(options.Exists(CQELTString("missing")));
    EXPECT_EQ(2u, options.GetSize());

    CQELTMap<unsigned int, unsigned int> numbers;
    numbers[1] = 10;
    numbers[2] = 20;
    numbers[3] = 30;
    // The last entry, 3 with 30, fills the freed position 0 while key 2 stays at 1, so positions
    // don't survive a removal.
    EXPECT_EQ(0u, numbers.Remove(1));
    ASSERT_EQ(2u, numbers.GetSize());
    EXPECT_EQ(3u, numbers.GetKey(0));
    EXPECT_EQ(30u, numbers.GetValue(0));
    EXPECT_EQ(2u, numbers.GetKey(1));
    EXPECT_EQ(1u, numbers.Remove(7));
    EXPECT_EQ(2u, numbers.GetSize());
    EXPECT_EQ(0u, numbers.Remove(2));
    EXPECT_EQ(0u, numbers.Remove(3));
    EXPECT_EQ(1u, numbers.Remove(3));
    EXPECT_EQ(0u, numbers.GetSize());

    CQELTMap<unsigned int, CQELTMap<unsigned int, unsigned int> > twoLevels;
    twoLevels[5][6] = 56;
    const CQELTMap<unsigned int, CQELTMap<unsigned int, unsigned int> > copy(twoLevels);
    twoLevels[5][6] = 0;
    ASSERT_NE(nullptr, copy.Get(5));
    EXPECT_EQ(56u, *copy.Get(5)->Get(6));
}

} // namespace
