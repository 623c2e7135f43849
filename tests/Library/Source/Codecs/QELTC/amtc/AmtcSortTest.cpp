// The kernel's stable merge sort.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Item {
    int key;
    int tag;
};

/// @brief Orders items by key only, so that the tags show whether equal keys kept their order.
int CompareKeys(const void* a, const void* b)
{
    const int ka = static_cast<const Item*>(a)->key, kb = static_cast<const Item*>(b)->key;
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

TEST(AmtcSortTest, EqualKeysKeepTheirOrder)
{
    // (2, a), (1, b), (2, c) by the first member gives (1, b), (2, a), (2, c).
    std::vector<Item> items = {{2, 'a'}, {1, 'b'}, {2, 'c'}};
    std::vector<Item> scratch(items.size());
    qelmergesort(items.data(), scratch.data(), items.size(), sizeof(Item), CompareKeys);
    EXPECT_EQ(items[0].tag, 'b');
    EXPECT_EQ(items[1].tag, 'a');
    EXPECT_EQ(items[2].tag, 'c');
}

TEST(AmtcSortTest, MatchesAStableSortForEveryCount)
{
    // Counts that end the last pass in either buffer and leave unmatched tails of every length.
    uint64_t state = 12345;
    for (size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u, 31u, 100u, 257u}) {
        std::vector<Item> items(count);
        for (size_t i = 0; i < count; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            items[i] = {int((state >> 33) % 7), int(i)};
        }
        std::vector<Item> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
        std::vector<Item> scratch(count + 1);
        qelmergesort(items.data(), scratch.data(), count, sizeof(Item), CompareKeys);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(items[i].key, expected[i].key) << "count " << count << " at " << i;
            ASSERT_EQ(items[i].tag, expected[i].tag) << "count " << count << " at " << i;
        }
    }
}

} // namespace
