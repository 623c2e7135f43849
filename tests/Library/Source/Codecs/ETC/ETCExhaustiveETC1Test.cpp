// Tests of the exhaustive ETC1 searches: the staged per-table evaluation, the individual and
// differential searches on blocks built to be exactly representable, their bounds, the pruned
// searches against their reference forms (with the caller's bound just above the optimum too),
// and the exhaustive selections against the fast encoder.
#include "Library/Source/Codecs/ETC/ETCCompress.h"
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCSearchReference.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
using namespace qeltexture;

/// @brief Decodes block words into a 4x4 RGB8 buffer.
void decode(unsigned int w1, unsigned int w2, uint8_t out[48])
{
    // The buffer is treated as an image 4 pixels wide with its block at (0, 0), so pixel (x, y)
    // starts at out[(y * 4 + x) * 3] and decoded blocks can be compared with their sources byte by
    // byte.
    decompressBlockDiffFlip(w1, w2, out, 4, 0, 0);
}

/// @brief Plain squared error between two 4x4 RGB8 buffers.
unsigned int plainError(const uint8_t* a, const uint8_t* b)
{
    unsigned int e = 0;
    // Bytes promote to int before the subtraction, so a negative difference still squares
    // correctly. The largest possible sum is 48 * 255 * 255 = 3121200, which is also the bound
    // passed to the plain searches when nothing should be cut off.
    for (int i = 0; i < 48; ++i) e += static_cast<unsigned int>((a[i] - b[i]) * (a[i] - b[i]));
    return e;
}

/// @brief A 4x4 block with texture that no mode fits exactly.
void texturedBlock(uint8_t rgb[48], uint32_t seed)
{
    etctest::TestRng rng{seed};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(y * 4 + x) * 3 + c] =
                    static_cast<uint8_t>(60 + 30 * c + 12 * x + 9 * y + (rng.next() % 24));
}

/// @brief Leaves a byte pattern in the stack below the caller's frame, where the frames of the
/// caller's next call will lie.
__attribute__((noinline)) void fillStack(uint8_t pattern)
{
    volatile uint8_t area[256 * 1024];
    for (size_t i = 0; i < sizeof area; ++i) area[i] = pattern;
}

/// The pruned ETC1 searches, in both variants, with their reference forms.
const etcref::SearchAndReference kSearches[] = {
    {"individual", compressBlockIndividualExhaustive, compressBlockIndividualExhaustivePerceptual,
     etcref::searchIndividual},
    {"differential", compressBlockDifferentialExhaustive, compressBlockDifferentialExhaustivePerceptual,
     etcref::searchDifferential}};
} // namespace

TEST(ETCExhaustiveETC1, StagesOnACandidateColouredBlock)
{
    const uint8_t colour[3] = {100, 150, 50};
    uint8_t block[64];
    for (int i = 0; i < 16; ++i) {
        std::memcpy(block + 4 * i, colour, 3);
        block[4 * i + 3] = 0;
    }
    unsigned int r[4][128], rg[4][128];
    for (int perceptual = 0; perceptual < 2; ++perceptual) {
        // Even the best modifier leaves an error on this block, so a bound of 0 must stop every
        // stage. The other bound lies above 1040400000, the largest weighted block error, and cuts
        // nothing.
        for (unsigned int bound : {0u, 2000000000u}) {
            unsigned int tr, trg;
            unsigned int top, bottom, left, right;
            if (perceptual) {
                // The calls form a chain: the red errors in r feed the red-green stage, whose sums
                // in rg feed the final table choice. All three must therefore use the same block,
                // colour, weighting and bound.
                tr = precompute_3bittable_all_subblocksR_with_test_perceptual1000(block, colour, r[0], r[1], r[2], r[3], bound);
                trg = precompute_3bittable_all_subblocksRG_withtest_perceptual1000(block, colour, r[0], r[1], r[2], r[3], rg[0], rg[1], rg[2], rg[3], bound);
                tryalltables_3bittable_all_subblocks_using_precalc_perceptual1000(block, colour, rg[0], rg[1], rg[2], rg[3], top, bottom, left, right, bound);
            } else {
                tr = precompute_3bittable_all_subblocksR_with_test(block, colour, r[0], r[1], r[2], r[3], bound);
                trg = precompute_3bittable_all_subblocksRG_withtest(block, colour, r[0], r[1], r[2], r[3], rg[0], rg[1], rg[2], rg[3], bound);
                tryalltables_3bittable_all_subblocks_using_precalc(block, colour, rg[0], rg[1], rg[2], rg[3], top, bottom, left, right, bound);
            }
            // Every pixel costs the smallest modifier (+-2) in all three channels.
            const unsigned int expect = bound == 0 ? (perceptual ? 1040400000u : 3121200u)
                                                   : (perceptual ? 32000u : 96u);
            // The first two stages report whether the candidate survives the bound. The later
            // stages are called even after a 0, which checks that a pruned candidate yields the
            // ceiling error rather than a small value that could win.
            EXPECT_EQ(tr, bound == 0 ? 0u : 1u);
            EXPECT_EQ(trg, bound == 0 ? 0u : 1u);
            // Each half has 8 pixels, so the plain error is 8 * 3 * 2 * 2 = 96, and the perceptual
            // one is 8 * 4 * 1000 = 32000 because the channel weights sum to 1000. A pruned half
            // reports the ceiling of a full block, 16 * 3 * 65025 = 3121200 or 16 * 65025 * 1000 =
            // 1040400000.
            EXPECT_EQ(top, expect);
            EXPECT_EQ(bottom, expect);
            EXPECT_EQ(left, expect);
            EXPECT_EQ(right, expect);
        }
    }
}

TEST(ETCExhaustiveETC1, IndividualBlackAndWhiteHalves)
{
    uint8_t rgb[48];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) std::memset(rgb + (y * 4 + x) * 3, x < 2 ? 0 : 255, 3);
    unsigned int w1 = 0, w2 = 0;
    EXPECT_EQ(compressBlockIndividualExhaustive(rgb, 4, 0, 0, w1, w2, 3121200u), 0u);
    // Each colour byte holds nibble 0 for the left half and F for the right, which expand to 0 and
    // 255. The low byte is 0: table 0 for both halves, individual mode, not flipped.
    EXPECT_EQ(w1, 0x0F0F0F00u);
    // Clamping makes several modifiers exact, so this pins the tie choice. The left pixels have
    // both index bits set and take -8, clamped to 0, while the right pixels have both clear and
    // take +2, clamped to 255.
    EXPECT_EQ(w2, 0x00FF00FFu);
}

TEST(ETCExhaustiveETC1, SearchesFindExactlyRepresentableBlocks)
{
    // Differential colours have 5 bits per channel, and c2 - c1 must lie in -4..3 to fit the 3-bit
    // delta. Individual colours have 4 bits per channel. The tables t1 and t2 are 0..7.
    struct Case {
        bool differential;
        int c1[3];
        int c2[3];
        unsigned int t1, t2, flip;
        uint32_t seed;
    };
    const Case cases[] = {{true, {10, 20, 5}, {12, 18, 7}, 2, 5, 0, 1},
                          {true, {3, 28, 16}, {0, 31, 13}, 1, 0, 1, 2},
                          {false, {3, 9, 14}, {15, 0, 7}, 4, 3, 0, 3},
                          {false, {8, 8, 1}, {2, 12, 9}, 0, 6, 1, 4}};
    for (const Case& c : cases) {
        unsigned int w1 = (c.t1 << 5) | (c.t2 << 2) | c.flip;
        // Red, green and blue take the top three bytes in turn. In the first case red is 10 with
        // delta 2, giving byte 0x52, and green is 20 with delta -2, stored as 6, giving 0xA6. The
        // whole word becomes 0x52A62A56 once the differential bit is set.
        for (int k = 0; k < 3; ++k) {
            if (c.differential)
                w1 |= (static_cast<unsigned int>(c.c1[k]) << (27 - 8 * k)) |
                      ((static_cast<unsigned int>(c.c2[k] - c.c1[k]) & 7u) << (24 - 8 * k));
            else
                w1 |= (static_cast<unsigned int>(c.c1[k]) << (28 - 8 * k)) |
                      (static_cast<unsigned int>(c.c2[k]) << (24 - 8 * k));
        }
        if (c.differential) w1 |= 2u;
        etctest::TestRng rng{c.seed};
        // Any 32-bit value is a valid index word, two bits for each of the 16 pixels, so random
        // indices still give a block the format can represent exactly.
        const unsigned int w2 = rng.next();
        uint8_t rgb[48];
        decode(w1, w2, rgb);

        unsigned int o1 = 0, o2 = 0;
        uint8_t dec[48];
        const unsigned int err = c.differential
                                     ? compressBlockDifferentialExhaustive(rgb, 4, 0, 0, o1, o2, 3121200u)
                                     : compressBlockIndividualExhaustive(rgb, 4, 0, 0, o1, o2, 3121200u);
        // Zero error is required, but not the original words: clamping can let different tables or
        // indices decode to the same pixels. That is why the decoded blocks are compared.
        EXPECT_EQ(err, 0u) << c.seed;
        decode(o1, o2, dec);
        EXPECT_EQ(plainError(rgb, dec), 0u) << c.seed;
        EXPECT_EQ((o1 >> 1) & 1u, c.differential ? 1u : 0u);

        const unsigned int perr = c.differential
            ? compressBlockDifferentialExhaustivePerceptual(rgb, 4, 0, 0, o1, o2, 1040400000u)
            : compressBlockIndividualExhaustivePerceptual(rgb, 4, 0, 0, o1, o2, 1040400000u);
        EXPECT_EQ(perr, 0u) << c.seed;
        decode(o1, o2, dec);
        EXPECT_EQ(plainError(rgb, dec), 0u) << c.seed;

        uint8_t scratch[48];
        // The combined selection may settle on either mode, so its mode bit is left unchecked and
        // the decoded error alone decides.
        compressBlockETC1Exhaustive(rgb, scratch, 4, 0, 0, o1, o2);
        decode(o1, o2, dec);
        EXPECT_EQ(plainError(rgb, dec), 0u) << c.seed;
    }
}

TEST(ETCExhaustiveETC1, OutputDoesNotDependOnWhatTheStackHeld)
{
    // Rows (0,0,255), (2,4,252), (4,8,249), (6,12,246): the optimum pairs blue levels at the top
    // of the range, where the differential search's window least entries end.
    uint8_t rgb[48];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = rgb + (y * 4 + x) * 3;
            p[0] = static_cast<uint8_t>(2 * y);
            p[1] = static_cast<uint8_t>(4 * y);
            p[2] = static_cast<uint8_t>(255 - 3 * y);
        }
    const uint8_t expected[8] = {0x01, 0x02, 0xf8, 0x07, 0xdd, 0xdd, 0x00, 0x00};
    const uint32_t width = 4, height = 4;
    for (int pattern : {-1, 0x80, 0xFF, 0x00}) {
        uint8_t out[8] = {};
        if (pattern >= 0) fillStack(static_cast<uint8_t>(pattern));
        ASSERT_EQ(ETCCompress(rgb, out, width, height, 3, 6, false), 8u);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(expected, expected + 8))
            << "stack filled with " << pattern;
    }
}

TEST(ETCExhaustiveETC1, BoundsAndQualityOrdering)
{
    uint8_t rgb[48];
    texturedBlock(rgb, 77);
    uint8_t dec[48];

    // A bound of 0 prunes every colour: the seed's error comes back.
    unsigned int s1, s2, sErr[4];
    int e1[3], e2[3], flip, cu[3], cl[3], cle[3], cr[3];
    // The seeds are needed for their returned errors. The words and side outputs are scratch, and
    // the second call overwrites most of them.
    const unsigned int seedInd = compressBlockOnlyIndividualAverage(rgb, 4, 0, 0, s1, s2, e1, e2, flip, sErr[0], sErr[1], sErr[2], sErr[3], cu, cl, cle, cr);
    const unsigned int seedDiff = compressBlockOnlyDiffFlipAverage(rgb, 4, 0, 0, s1, s2, e1, e2, flip);
    unsigned int o1 = 0, o2 = 0;
    EXPECT_EQ(compressBlockIndividualExhaustive(rgb, 4, 0, 0, o1, o2, 0u), seedInd);
    EXPECT_EQ(compressBlockDifferentialExhaustive(rgb, 4, 0, 0, o1, o2, 0u), seedDiff);
    // At this point o1 and o2 hold the differential result, the last one written, so it is the
    // differential seed error that must match.
    decode(o1, o2, dec);
    EXPECT_EQ(plainError(rgb, dec), seedDiff);

    // With a loose bound the returned error is the error of the block written.
    const unsigned int ind = compressBlockIndividualExhaustive(rgb, 4, 0, 0, o1, o2, 3121200u);
    decode(o1, o2, dec);
    EXPECT_EQ(plainError(rgb, dec), ind);
    EXPECT_LE(ind, seedInd);
    const unsigned int diff = compressBlockDifferentialExhaustive(rgb, 4, 0, 0, o1, o2, 3121200u);
    decode(o1, o2, dec);
    EXPECT_EQ(plainError(rgb, dec), diff);
    EXPECT_LE(diff, seedDiff);

    // The exhaustive selections are never worse than the fast encoders.
    uint8_t scratch[48];
    unsigned int f1, f2;
    // The fast encoder's own returned error serves as the limit below, so f1 and f2 are not
    // decoded here.
    const double fast = compressBlockDiffFlipFast(rgb, scratch, 4, 0, 0, f1, f2);
    compressBlockETC1Exhaustive(rgb, scratch, 4, 0, 0, o1, o2);
    decode(o1, o2, dec);
    EXPECT_LE(plainError(rgb, dec), fast);
    // The combined result must also match or beat the better of the two separate searches, which
    // catches a selection that keeps the wrong mode.
    EXPECT_LE(plainError(rgb, dec), ind < diff ? ind : diff);

    compressBlockDiffFlipFastPerceptual(rgb, scratch, 4, 0, 0, f1, f2);
    decode(f1, f2, dec);
    // Both perceptual results are measured from decoded pixels with the same function, so the
    // integer scale used inside the searches does not matter. The small tolerance allows for
    // floating-point rounding.
    const double fastP = calcBlockPerceptualErrorRGB(rgb, dec, 4, 0, 0);
    compressBlockETC1ExhaustivePerceptual(rgb, scratch, 4, 0, 0, o1, o2);
    decode(o1, o2, dec);
    EXPECT_LE(calcBlockPerceptualErrorRGB(rgb, dec, 4, 0, 0), fastP + 1e-9);
}

TEST(ETCExhaustiveETC1, ErrorMeasuresAndFlatCombinedBlock)
{
    uint8_t white[48], black[48];
    std::memset(white, 255, sizeof white);
    std::memset(black, 0, sizeof black);
    EXPECT_EQ(calcBlockErrorRGB(white, black, 4, 0, 0), 3121200.0);
    // The floating-point weights sum to 1 rather than 1000, so the maximum is 16 * 65025 =
    // 1040400, a thousandth of the integer searches' ceiling. It is compared with a tolerance
    // because such weights are not exact in binary.
    EXPECT_NEAR(calcBlockPerceptualErrorRGB(white, black, 4, 0, 0), 1040400.0, 1e-6);
    EXPECT_EQ(calcBlockErrorRGB(white, white, 4, 0, 0), 0.0);

    // One colour: differential mode, zero deltas, unflipped.
    uint8_t flat[48];
    for (int i = 0; i < 16; ++i) {
        flat[3 * i] = 90;
        flat[3 * i + 1] = 140;
        flat[3 * i + 2] = 33;
    }
    unsigned int w1 = 0, w2 = 0;
    compressBlockDiffFlipCombinedPerceptual(flat, 4, 0, 0, w1, w2);
    EXPECT_EQ(w1 & 3u, 2u) << "differential, not flipped";
    // The mask picks the three delta bits at the bottom of each colour byte; both halves have the
    // same colour, so all of them must be 0.
    EXPECT_EQ(w1 & 0x07070700u, 0u) << "zero deltas";
}

TEST(ETCExhaustiveETC1, PrunedSearchesMatchTheirReferenceForms)
{
    // Bounds: none and random ones, often below the seed error, where the plain differential
    // search still accepts blocks between the bound and the seed error.
    etctest::TestRng rng{0xE7C1E7C1ull};
    for (int round = 0; round < 3; ++round)
        for (etcref::BlockKind kind : etcref::kAllKinds) {
            uint8_t rgb[48];
            etcref::kindBlock(kind, rng, rgb);
            for (bool perceptual : {false, true}) {
                const unsigned int bounds[3] = {perceptual ? 1040400000u : 3121200u,
                                                rng.next() % (perceptual ? 30000000u : 60000u),
                                                rng.next() % (perceptual ? 3000000u : 6000u)};
                for (unsigned int bound : bounds)
                    for (const etcref::SearchAndReference& s : kSearches)
                        etcref::expectSameAsReference(s, rgb, perceptual, bound, kind);
            }
        }
}

namespace {
/// Searches compared with their reference forms near the optimum: individual (0) or differential
/// (1), plain or perceptual.
class ETCExhaustiveETC1Search : public ::testing::TestWithParam<etcref::SearchParam> {};
const char* const kSearchNames[] = {kSearches[0].name, kSearches[1].name};
} // namespace

TEST_P(ETCExhaustiveETC1Search, MatchesItsReferenceNearTheOptimum)
{
    const etcref::Mode modes[] = {etcref::Mode::Individual, etcref::Mode::Differential};
    const int blocks[] = {200, 64}; // the differential reference form takes about 6 ms a block
    const int search = std::get<0>(GetParam());
    const bool perceptual = std::get<1>(GetParam());
    etcref::forComparisonBlocks(modes[search], blocks[search], 0xC0FFEE00u + 2u * search + perceptual,
                                [&](const uint8_t rgb[48], const std::string& what) {
                                    etcref::expectSameNearTheOptimum(kSearches[search], rgb, perceptual, what);
                                });
}

INSTANTIATE_TEST_SUITE_P(Pruned, ETCExhaustiveETC1Search,
                         ::testing::Combine(::testing::Range(0, 2), ::testing::Bool()),
                         [](const auto& info) { return etcref::searchParamName(kSearchNames, info.param); });
