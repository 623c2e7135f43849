// Tests of the ETC1 half-block table search: index choice, tie rules, bit positions, codeword
// choice and the mean colour of a half.
#include <gtest/gtest.h>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

#include <algorithm>

using namespace qeltexture;
using etcenctest::Block;
using etcenctest::flatBlock;

namespace {

/// Every index search of one half, for one table of cases.
struct HalfSearch {
    const char* name;
    bool side; // 2x4 when true, 4x2 otherwise
    unsigned int (*searchU)(const uint8_t*, int, int, int, const uint8_t*, int, unsigned int*,
                            unsigned int*);
    float (*searchF)(const uint8_t*, int, int, int, const uint8_t*, int, unsigned int*,
                     unsigned int*);
    unsigned int weightSum; // per-pixel multiple of the plain error for grey differences
};

const HalfSearch kSearches[] = {
    {"2x4", true, &compressBlockWithTable2x4, nullptr, 3},
    {"4x2", false, &compressBlockWithTable4x2, nullptr, 3},
    {"2x4percep1000", true, &compressBlockWithTable2x4percep1000, nullptr, 1000},
    {"4x2percep1000", false, &compressBlockWithTable4x2percep1000, nullptr, 1000},
    {"2x4percep", true, nullptr, &compressBlockWithTable2x4percep, 1},
    {"4x2percep", false, nullptr, &compressBlockWithTable4x2percep, 1},
};

/// @brief Runs one search and returns its error as a double.
double run(const HalfSearch& s, const uint8_t* img, int width, int x, int y, const uint8_t* base,
           int row, unsigned int& msb, unsigned int& lsb)
{
    if (s.searchU != nullptr) return s.searchU(img, width, x, y, base, row, &msb, &lsb);
    return s.searchF(img, width, x, y, base, row, &msb, &lsb);
}

/// @brief The mask of the eight index bits a half returns.
unsigned int halfMask(bool side)
{
    return side ? 0xFFu : 0x3333u;
}

} // namespace

TEST(ETCEncodeETC1Table, ClampTiesAndEqualPixelsFollowTheRowOrder)
{
    struct Case {
        uint8_t pixel;
        uint8_t base;
        bool msbSet;
        bool lsbSet;
        double plainPerPixel; // plain error of one pixel
    };
    // Black on black: -b and -a clamp to 0, -b (index 3) wins. White: a and b clamp to 255,
    // a (index 0) wins. Pixels equal to a mid base: -2 and +2 tie, -2 (index 2) wins.
    const Case cases[] = {{0, 0, true, true, 0.0}, {255, 255, false, false, 0.0},
                          {128, 128, true, false, 12.0}};
    for (const HalfSearch& s : kSearches)
        for (const Case& c : cases) {
            SCOPED_TRACE(s.name);
            Block blk = flatBlock(c.pixel, c.pixel, c.pixel);
            const uint8_t base[3] = {c.base, c.base, c.base};
            unsigned int msb = 0xDEADu;
            unsigned int lsb = 0xBEEFu;
            const double err = run(s, blk.px, 4, 0, 0, base, 0, msb, lsb);
            EXPECT_EQ(msb, c.msbSet ? halfMask(s.side) : 0u);
            EXPECT_EQ(lsb, c.lsbSet ? halfMask(s.side) : 0u);
            // Per pixel the grey error is weightSum / 3 of the plain one times 3 channels.
            const double expected = 8.0 * c.plainPerPixel * s.weightSum / 3.0;
            EXPECT_NEAR(err, expected, 1e-3 * (expected + 1.0));
        }
}

TEST(ETCEncodeETC1Table, SecondHalfReturnsItsBitsInTheLowPositions)
{
    // The right 2x4 half and the bottom 4x2 half of a 4x4 block, inside a wider image.
    std::vector<uint8_t> img(3 * 8 * 4, 0);
    const uint8_t base[3] = {0, 0, 0};
    unsigned int msb = 0;
    unsigned int lsb = 0;
    EXPECT_EQ(compressBlockWithTable2x4(img.data(), 8, 6, 0, base, 0, &msb, &lsb), 0u);
    EXPECT_EQ(msb, 0xFFu);
    EXPECT_EQ(lsb, 0xFFu);
    EXPECT_EQ(compressBlockWithTable4x2(img.data(), 8, 4, 2, base, 0, &msb, &lsb), 0u);
    EXPECT_EQ(msb, 0x3333u);
    EXPECT_EQ(lsb, 0x3333u);
}

TEST(ETCEncodeETC1Table, IndexBitsFollowColumnMajorPixelOrder)
{
    // One pixel far above the base in an otherwise matching half gets +b (index 1) at the bit
    // of its position 4 (x - startx) + (y - starty).
    Block blk = flatBlock(100, 100, 100);
    blk.at(1, 2)[0] = blk.at(1, 2)[1] = blk.at(1, 2)[2] = 140;
    const uint8_t base[3] = {100, 100, 100};
    unsigned int msb = 0;
    unsigned int lsb = 0;
    compressBlockWithTable2x4(blk.px, 4, 0, 0, base, 4, &msb, &lsb); // row 4: {-29,-9,9,29}
    EXPECT_EQ(lsb & (1u << 6), 1u << 6);
    EXPECT_EQ(msb & (1u << 6), 0u);
    compressBlockWithTable4x2(blk.px, 4, 0, 2, base, 4, &msb, &lsb);
    EXPECT_EQ(lsb & (1u << 4), 1u << 4); // pixel (1, 0) of the bottom half
    EXPECT_EQ(msb & (1u << 4), 0u);
}

TEST(ETCEncodeETC1Table, OddRowsRepeatTheEvenRowBeforeThem)
{
    const Block blk = etcenctest::noisyBlock(7);
    const uint8_t base[3] = {128, 127, 126};
    for (int row = 0; row < 16; row += 2) {
        unsigned int m0 = 0, l0 = 0, m1 = 0, l1 = 0;
        const unsigned int e0 = compressBlockWithTable2x4(blk.px, 4, 0, 0, base, row, &m0, &l0);
        const unsigned int e1 =
            compressBlockWithTable2x4(blk.px, 4, 0, 0, base, row + 1, &m1, &l1);
        EXPECT_EQ(e0, e1);
        EXPECT_EQ(m0, m1);
        EXPECT_EQ(l0, l1);
    }
}

TEST(ETCEncodeETC1Table, AllTablesKeepsTheFirstLeastRow)
{
    // A flat half equal to the base: codeword 0 (error 96) wins over every larger modifier.
    Block blk = flatBlock(128, 128, 128);
    const uint8_t base[3] = {128, 128, 128};
    unsigned int table = 99, msb = 0, lsb = 0;
    EXPECT_EQ(tryalltables_3bittable2x4(blk.px, 4, 0, 0, base, table, msb, lsb), 96u);
    EXPECT_EQ(table, 0u);
    EXPECT_EQ(tryalltables_3bittable4x2percep1000(blk.px, 4, 0, 0, base, table, msb, lsb),
              8u * 1000u * 4u);
    EXPECT_EQ(table, 0u);
    // Black on black: every codeword gives 0, the first one stays.
    Block black = flatBlock(0, 0, 0);
    const uint8_t zero[3] = {0, 0, 0};
    table = 99;
    EXPECT_EQ(tryalltables_3bittable4x2(black.px, 4, 0, 0, zero, table, msb, lsb), 0u);
    EXPECT_EQ(table, 0u);
    table = 99;
    EXPECT_EQ(tryalltables_3bittable2x4percep(black.px, 4, 0, 0, zero, table, msb, lsb), 0);
    EXPECT_EQ(table, 0u);

    // A half 60 above the base on every channel is matched exactly by +60 of codeword 4.
    Block bright = flatBlock(160, 160, 160);
    const uint8_t low[3] = {100, 100, 100};
    EXPECT_EQ(tryalltables_3bittable2x4(bright.px, 4, 0, 0, low, table, msb, lsb), 0u);
    EXPECT_EQ(table, 4u);
    EXPECT_EQ(msb, 0u);
    EXPECT_EQ(lsb, 0xFFu);
    EXPECT_EQ(tryalltables_3bittable4x2percep(bright.px, 4, 0, 0, low, table, msb, lsb), 0);
    EXPECT_EQ(table, 4u);
    EXPECT_EQ(tryalltables_3bittable2x4percep1000(bright.px, 4, 0, 0, low, table, msb, lsb), 0u);
    EXPECT_EQ(table, 4u);
}

TEST(ETCEncodeETC1Table, PerceptualErrorsWeightTheChannels)
{
    // Only red differs, by 10; of row 0 {-8, -2, 2, 8}, +2 leaves differences (8, -2, -2),
    // the least under both perceptual weightings.
    Block blk = flatBlock(110, 100, 100);
    const uint8_t base[3] = {100, 100, 100};
    unsigned int msb = 0, lsb = 0;
    const unsigned int e =
        compressBlockWithTable2x4percep1000(blk.px, 4, 0, 0, base, 0, &msb, &lsb);
    EXPECT_EQ(e, 8u * (299u * 64u + 587u * 4u + 114u * 4u));
    EXPECT_EQ(msb, 0u); // +a is index 0
    EXPECT_EQ(lsb, 0u);
    const float f = compressBlockWithTable4x2percep(blk.px, 4, 0, 0, base, 0, &msb, &lsb);
    EXPECT_NEAR(f, 8.0 * (0.299 * 64 + 0.587 * 4 + 0.114 * 4), 1e-3);
    const float g = compressBlockWithTable2x4percep(blk.px, 4, 0, 0, base, 0, &msb, &lsb);
    EXPECT_NEAR(g, 8.0 * (0.299 * 64 + 0.587 * 4 + 0.114 * 4), 1e-3);
}

TEST(ETCEncodeETC1Table, MeanColourOfAHalf)
{
    Block blk{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            blk.at(x, y)[0] = static_cast<uint8_t>(10 * x + y); // left half mean 5.5 + 1.5
            blk.at(x, y)[1] = static_cast<uint8_t>(x == 3 && y == 3 ? 255 : 0);
            blk.at(x, y)[2] = 7;
        }
    float m[3];
    computeAverageColor2x4noQuantFloat(blk.px, 4, 0, 0, m);
    EXPECT_FLOAT_EQ(m[0], 6.5f);
    EXPECT_FLOAT_EQ(m[1], 0.0f);
    EXPECT_FLOAT_EQ(m[2], 7.0f);
    computeAverageColor4x2noQuantFloat(blk.px, 4, 0, 2, m);
    EXPECT_FLOAT_EQ(m[0], 17.5f);
    EXPECT_FLOAT_EQ(m[1], 255.0f / 8.0f);
}

namespace {

/// @brief Plain index search of a half of w x h pixels for one row: every pixel against the four
/// clamped candidates, the first of least error, errors formed by the measure (0 plain, 1
/// perceptual integer, 2 perceptual float of the 2x4 halves, 3 perceptual float of the 4x2
/// halves) and summed in pixel order.
double plainHalfSearch(const uint8_t* img, int width, int x0, int y0, int w, int h,
                       const uint8_t* base, int row, int measure, unsigned int& msb,
                       unsigned int& lsb)
{
    const auto pixelError = [measure](int dr, int dg, int db) -> double {
        switch (measure) {
        case 0: return static_cast<double>(dr * dr + dg * dg + db * db);
        case 1:
            return static_cast<double>(299u * unsigned(dr * dr) + 587u * unsigned(dg * dg) +
                                       114u * unsigned(db * db));
        case 2: {
            const double red = static_cast<double>(dr * dr) * 0.299;
            const double green = static_cast<double>(static_cast<float>(dg * dg) * 0.587f);
            const double blue = static_cast<double>(static_cast<float>(db * db) * 0.114f);
            return static_cast<float>(blue + (green + red));
        }
        default:
            return (static_cast<float>(dr * dr) * 0.299f + static_cast<float>(dg * dg) * 0.587f) +
                   static_cast<float>(db * db) * 0.114f;
        }
    };
    msb = 0;
    lsb = 0;
    unsigned int intSum = 0;
    float floatSum = 0.0f;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const uint8_t* p = img + 3 * ((y0 + y) * width + x0 + x);
            double best = 0.0;
            int bestq = 0;
            for (int q = 0; q < 4; ++q) {
                int d[3];
                for (int c = 0; c < 3; ++c)
                    d[c] = p[c] - std::min(255, std::max(0, base[c] + compressParams[row][q]));
                const double e = pixelError(d[0], d[1], d[2]);
                if (q == 0 || e < best) {
                    best = e;
                    bestq = q;
                }
            }
            const unsigned int index = static_cast<unsigned int>(scramble[bestq]);
            msb |= (index >> 1) << (4 * x + y);
            lsb |= (index & 1u) << (4 * x + y);
            if (measure < 2)
                intSum += static_cast<unsigned int>(best);
            else
                floatSum += static_cast<float>(best);
        }
    return measure < 2 ? static_cast<double>(intSum) : static_cast<double>(floatSum);
}

} // namespace

TEST(ETCEncodeETC1Table, SearchesMatchThePlainSearchOnRandomHalves)
{
    // Random pixels and bases, also near 0 and 255 so that candidates clamp; every row, both
    // half shapes, every measure; and the search over all rows against the first least row.
    etctest::TestRng rng{0x5DEECE66Dull};
    for (int n = 0; n < 300; ++n) {
        uint8_t img[6 * 6 * 3];
        const int kind = n % 4;
        for (auto& v : img) {
            const int r = static_cast<int>(rng.next() % 256);
            const int values[4] = {r, r / 16, 255 - r / 16, 100 + r / 8};
            v = static_cast<uint8_t>(values[kind]);
        }
        uint8_t base[3];
        for (auto& b : base)
            b = static_cast<uint8_t>(kind == 3 ? 90 + rng.next() % 40 : rng.next() % 256);
        for (const HalfSearch& s : kSearches) {
            const int measure = s.searchU ? (s.weightSum == 3 ? 0 : 1) : (s.side ? 2 : 3);
            const int w = s.side ? 2 : 4;
            const int h = s.side ? 4 : 2;
            const int x0 = 1 + static_cast<int>(rng.next() % 2);
            const int y0 = 1 + static_cast<int>(rng.next() % 2);
            double bestExpected = 0.0;
            unsigned int bestRow = 0, bestMsb = 0, bestLsb = 0;
            for (int row = 0; row < 16; ++row) {
                unsigned int msb = 0, lsb = 0, emsb = 0, elsb = 0;
                const double got = run(s, img, 6, x0, y0, base, row, msb, lsb);
                const double expected =
                    plainHalfSearch(img, 6, x0, y0, w, h, base, row, measure, emsb, elsb);
                ASSERT_EQ(got, expected) << s.name << " case " << n << " row " << row;
                ASSERT_EQ(msb, emsb) << s.name << " case " << n << " row " << row;
                ASSERT_EQ(lsb, elsb) << s.name << " case " << n << " row " << row;
                if (row % 2 == 0 && (row == 0 || expected < bestExpected)) {
                    bestExpected = expected;
                    bestRow = static_cast<unsigned int>(row >> 1);
                    bestMsb = emsb;
                    bestLsb = elsb;
                }
            }
            using AllTables = unsigned int (*)(const uint8_t*, int, int, int, const uint8_t*,
                                               unsigned int&, unsigned int&, unsigned int&);
            using AllTablesFloat = int (*)(const uint8_t*, int, int, int, const uint8_t*,
                                           unsigned int&, unsigned int&, unsigned int&);
            const AllTables plain = s.side ? tryalltables_3bittable2x4 : tryalltables_3bittable4x2;
            const AllTables percep1000 = s.side ? tryalltables_3bittable2x4percep1000
                                                : tryalltables_3bittable4x2percep1000;
            const AllTablesFloat percep =
                s.side ? tryalltables_3bittable2x4percep : tryalltables_3bittable4x2percep;
            unsigned int table = 99, msb = 0, lsb = 0;
            double got = 0.0;
            if (measure == 0) got = plain(img, 6, x0, y0, base, table, msb, lsb);
            if (measure == 1) got = percep1000(img, 6, x0, y0, base, table, msb, lsb);
            if (measure >= 2) got = percep(img, 6, x0, y0, base, table, msb, lsb);
            // The float searches return the least error truncated toward zero.
            const double expected = measure < 2 ? bestExpected : std::trunc(bestExpected);
            ASSERT_EQ(got, expected) << s.name << " case " << n;
            ASSERT_EQ(table, bestRow) << s.name << " case " << n;
            ASSERT_EQ(msb, bestMsb) << s.name << " case " << n;
            ASSERT_EQ(lsb, bestLsb) << s.name << " case " << n;
        }
    }
}
