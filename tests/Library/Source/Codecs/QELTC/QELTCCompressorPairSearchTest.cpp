// The vectorised furthest-pair search of the class compressors returns exactly the pair of the
// plain pair-by-pair scan: same distance, and on ties the first pair in scan order.
#include "Library/Source/Codecs/QELTC/QELTCCompressorPairSearch.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace qeltexture;

namespace {

using Px = Pixel<unsigned char>;

} // namespace

// Hand-built lists: the first of several equally distant pairs wins, also when it is not in the
// first group of four or when the list ends inside a group.
TEST(QELTCCompressorPairSearch, FirstFurthestPairInScanOrder)
{
    struct Case {
        std::vector<Px> pixels;
        uint32_t first, second;
    };
    const Px k(0, 0, 0, 255), w(255, 255, 255, 255), g(128, 128, 128, 255);
    const Case cases[] = {
        {{}, 0, 0},
        {{g}, 0, 0},
        {{g, g, g, g, g}, 0, 0},
        {{g, k, g, w, g, k, w}, 1, 3},             // (1, 3) comes before (1, 6), (3, 5) and (5, 6)
        {{g, g, g, g, g, g, g, k, g, w}, 7, 9},    // the only furthest pair lies in the last groups
        {{k, g, g, g, g, g, g, g, g, w}, 0, 9},    // the list ends inside a group of four
        {{g, g, g, g, g, k, w, k, w}, 5, 6},       // four pairs at the largest distance
        {{Px(0, 0, 0, 0), Px(0, 0, 0, 255), Px(0, 0, 255, 0)}, 1, 2},
    };
    for (const Case& c : cases) {
        uint32_t i = 99, j = 99;
        findFurthestPair(c.pixels.data(), uint32_t(c.pixels.size()), i, j);
        EXPECT_EQ(i, c.first) << c.pixels.size();
        EXPECT_EQ(j, c.second) << c.pixels.size();
        findFurthestPairPlain(c.pixels.data(), uint32_t(c.pixels.size()), i, j);
        EXPECT_EQ(i, c.first) << c.pixels.size();
        EXPECT_EQ(j, c.second) << c.pixels.size();
    }
}

// Random lists of every length up to the window limit and beyond, from full-range noise and from
// small palettes (many equal distances): the vectorised search equals the plain one.
TEST(QELTCCompressorPairSearch, EqualsThePlainSearchOnRandomLists)
{
    brindletest::XorShift32 rng(12345);
    std::vector<Px> pixels(QELTC_PAIR_SEARCH_MAX_WINDOW + 9);
    for (uint32_t round = 0; round < 40; ++round)
        for (uint32_t n = 0; n <= QELTC_PAIR_SEARCH_MAX_WINDOW + 9; ++n) {
            const uint32_t palette = round % 4 == 0 ? 256 : 2 + round % 5; // noise, or few levels
            for (uint32_t k = 0; k < n; ++k) {
                const auto level = [&]() { return uint8_t(rng.next() % palette * (255 / (palette - 1))); };
                pixels[k] = Px(level(), level(), level(), level());
            }
            uint32_t i = 0, j = 0, pi = 0, pj = 0;
            findFurthestPair(pixels.data(), n, i, j);
            findFurthestPairPlain(pixels.data(), n, pi, pj);
            ASSERT_EQ(i, pi) << "round " << round << ", " << n << " pixels";
            ASSERT_EQ(j, pj) << "round " << round << ", " << n << " pixels";
        }
}
