// Tests of the exhaustive ETC2 searches: planar, H and T on blocks built to be exactly
// representable, the pruned searches against their reference forms (with the caller's bounds
// just above the optimum too), and the exhaustive selection against the fast one.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCSearchReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
using namespace qeltexture;

/// @brief A 4x4 grey block from a list of 16 values in row order.
void greyBlock(const int values[16], uint8_t rgb[48])
{
    // memset keeps just the low byte of each value, so the entries must lie in 0..255.
    for (int i = 0; i < 16; ++i) std::memset(rgb + 3 * i, values[i], 3);
}

/// @brief Plain squared error between two 4x4 RGB8 buffers.
unsigned int plainError(const uint8_t* a, const uint8_t* b)
{
    unsigned int e = 0;
    // At most 48 * 65025 = 3121200 is added up, well within 32 bits.
    for (int i = 0; i < 48; ++i) e += static_cast<unsigned int>((a[i] - b[i]) * (a[i] - b[i]));
    return e;
}

/// The pruned H and T searches, in both variants, with their reference forms.
const etcref::SearchAndReference kTHSearches[] = {
    {"H", compressBlockTHUMB58HExhaustive, compressBlockTHUMB58HExhaustivePerceptual, etcref::searchH},
    {"T", compressBlockTHUMB59TExhaustive, compressBlockTHUMB59TExhaustivePerceptual, etcref::searchT}};

} // namespace

TEST(ETCExhaustiveETC2, THModesFindExactGreyBlocks)
{
    using Search = unsigned int (*)(const uint8_t*, int, int, int, unsigned int&, unsigned int&, unsigned int);
    using Stuff = void (*)(unsigned int, unsigned int, unsigned int&, unsigned int&);
    // The searches return a compact H or T word pair that the general decoder cannot read
    // directly. stuff converts it into a real ETC2 block, and it must belong to the same mode as
    // the two searches beside it.
    struct Case {
        const char* name;
        Search plain, perceptual;
        Stuff stuff;
        int values[16];
        // For H, the word is two 12-bit colours above two distance bits: 0x0088AAA9 is 0x222,
        // 0xAAA and 1. The lowest bit of the index comes from the colour order, so 0x222 before
        // 0xAAA gives index 2, and the swapped pair in 0x02AA8888 gives index 1. T stores all
        // three distance bits: 0x01115552 is 0x222, 0xAAA and index 2.
        unsigned int word1;
    };
    // H, colours (2,2,2) and (10,10,10): distance index 2 keeps the order, index 1 swaps it (the
    // levels of pixel i are levels[(i * 7) % 4]). T: eight pixels of 34, seven of 170, one of 181.
    const Case cases[] = {
        {"H, index 2", compressBlockTHUMB58HExhaustive, compressBlockTHUMB58HExhaustivePerceptual, stuff58bits,
         {23, 181, 159, 45, 23, 181, 159, 45, 23, 181, 159, 45, 23, 181, 159, 45}, 0x0088AAA9u},
        {"H, index 1", compressBlockTHUMB58HExhaustive, compressBlockTHUMB58HExhaustivePerceptual, stuff58bits,
         {28, 176, 164, 40, 28, 176, 164, 40, 28, 176, 164, 40, 28, 176, 164, 40}, 0x02AA8888u},
        {"T", compressBlockTHUMB59TExhaustive, compressBlockTHUMB59TExhaustivePerceptual, stuff59bits,
         {34, 34, 34, 34, 34, 34, 34, 34, 170, 170, 170, 170, 170, 170, 170, 181}, 0x01115552u},
    };
    // The levels follow from expanding the 4-bit colours by 17, to 34 and 170. Distance index 2 is
    // 11, giving 23, 45, 159 and 181; index 1 is 6, giving 28, 40, 164 and 176. In the T block, 34
    // is used unmodified and 181 is 170 + 11.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t rgb[48];
        greyBlock(c.values, rgb);
        for (int perceptual = 0; perceptual < 2; ++perceptual) {
            unsigned int w1 = 0, w2 = 0;
            const unsigned int err = perceptual ? c.perceptual(rgb, 4, 0, 0, w1, w2, 1040400000u)
                                                : c.plain(rgb, 4, 0, 0, w1, w2, 3121200u);
            EXPECT_EQ(err, 0u);
            // The first word is compared exactly, which pins the colour order and distance. The
            // pixel indices in w2 are checked through the decoded block instead.
            EXPECT_EQ(w1, c.word1) << std::hex << w1;
            unsigned int b1 = 0, b2 = 0;
            c.stuff(w1, w2, b1, b2);
            uint8_t dec[48];
            decompressBlockETC2(b1, b2, dec, 4, 0, 0);
            EXPECT_EQ(plainError(rgb, dec), 0u);
        }
    }
}

TEST(ETCExhaustiveETC2, PlanarFindsRepresentableLevels)
{
    // Planar levels (O, H, V) per channel, red and blue 6 bits, green 7 bits.
    const unsigned int w1 = (40u << 26) | (100u << 19) | (5u << 13) | (20u << 7) | 90u;
    // The first word is full, so blue continues here, and the low seven bits stay 0 because planar
    // data takes 32 + 25 = 57 bits. The triples are red 40, 20, 33, green 100, 90, 120 and blue 5,
    // 60, 12.
    const unsigned int w2 = (60u << 26) | (33u << 20) | (120u << 13) | (12u << 7);
    uint8_t rgb[48];
    decompressBlockPlanar57(w1, w2, rgb, 4, 0, 0);
    for (int perceptual = 0; perceptual < 2; ++perceptual) {
        unsigned int o1 = 0, o2 = 0;
        // Bounds of 0 admit only levels that reproduce each channel exactly.
        if (perceptual)
            compressBlockPlanar57ExhaustivePerceptual(rgb, 4, 0, 0, o1, o2, 0u, 0u, 0u, 0u);
        else
            compressBlockPlanar57Exhaustive(rgb, 4, 0, 0, o1, o2, 0u, 0u, 0u, 0u);
        uint8_t dec[48];
        decompressBlockPlanar57(o1, o2, dec, 4, 0, 0);
        // Pixels are compared instead of words, because the requirement is an exact reproduction
        // and not the same levels.
        EXPECT_EQ(plainError(rgb, dec), 0u);
    }
    // A flat red-255 block: red levels 63, 63, 63, the first zero-error triple.
    uint8_t red[48];
    // Red can be exact because the 6-bit level 63 expands to 252 + 3 = 255, so the zero bounds can
    // still be met.
    for (int i = 0; i < 16; ++i) {
        red[3 * i] = 255;
        red[3 * i + 1] = 0;
        red[3 * i + 2] = 0;
    }
    unsigned int o1 = 0, o2 = 0;
    compressBlockPlanar57Exhaustive(red, 4, 0, 0, o1, o2, 0u, 0u, 0u, 0u);
    // The three shifts pick out the red levels: O at the top of the first word, H above its low
    // seven bits, and V below the top six bits of the second word.
    EXPECT_EQ(o1 >> 26, 63u);
    EXPECT_EQ((o1 >> 7) & 63u, 63u);
    EXPECT_EQ((o2 >> 20) & 63u, 63u);
    // The perceptual search gives up (zero words) when red alone exceeds the bound.
    uint8_t grey[48];
    // Grey 77 cannot be exact in green: the 7-bit levels 38 and 39 expand to 76 and 78. A total
    // bound of 0 is therefore out of reach, however loose the channel bounds are.
    std::memset(grey, 77, sizeof grey);
    // o1 and o2 still hold the nonzero words of the red block, so the zero checks below show that
    // this call overwrites them when it finds nothing. The first bound is the total; red, green
    // and blue follow.
    compressBlockPlanar57ExhaustivePerceptual(grey, 4, 0, 0, o1, o2, 0u, 1000u, 1000u, 1000u);
    EXPECT_EQ(o1, 0u);
    EXPECT_EQ(o2, 0u);
}

TEST(ETCExhaustiveETC2, ExhaustiveSelectionNotWorseThanFast)
{
    for (int kind = 0; kind < 3; ++kind) {
        uint8_t rgb[48];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                uint8_t* p = rgb + (y * 4 + x) * 3;
                if (kind == 0) { // smooth gradient: planar territory
                    // The ramps stay within 20..110, 125..200 and 90..150, so no cast wraps and
                    // each channel is linear in x and y.
                    p[0] = static_cast<uint8_t>(20 + 30 * x);
                    p[1] = static_cast<uint8_t>(200 - 25 * y);
                    p[2] = static_cast<uint8_t>(90 + 10 * x + 10 * y);
                } else if (kind == 1) { // two unrelated colours: T/H territory
                    // The first colour falls on six pixels, those where x + y is 0, 3 or 6. Any
                    // half, left, right, top or bottom, holds three of them and five of the other
                    // colour, so neither split separates the colours.
                    const bool a = (x + y) % 3 == 0;
                    p[0] = a ? 250 : 10;
                    p[1] = a ? 30 : 200;
                    p[2] = a ? 60 : 120;
                } else { // left/right split
                    // Red and green change exactly at the boundary of the unflipped halves, while
                    // blue rises by 5 per row so that the halves are not flat.
                    p[0] = x < 2 ? 40 : 180;
                    p[1] = x < 2 ? 60 : 90;
                    p[2] = static_cast<uint8_t>(100 + 5 * y);
                }
            }
        uint8_t scratch[48], dec[48];
        unsigned int f1 = 0, f2 = 0, e1 = 0, e2 = 0;
        compressBlockETC2Fast(rgb, nullptr, scratch, 4, 4, 0, 0, f1, f2, eQELTPF_ETC2_RGB);
        decompressBlockETC2(f1, f2, dec, 4, 0, 0);
        // Both results go through the general decoder and are measured on pixels, since the fast
        // and exhaustive encoders may choose different modes.
        const unsigned int fast = plainError(rgb, dec);
        compressBlockETC2Exhaustive(rgb, scratch, 4, 0, 0, e1, e2);
        decompressBlockETC2(e1, e2, dec, 4, 0, 0);
        EXPECT_LE(plainError(rgb, dec), fast) << "kind " << kind;

        compressBlockETC2FastPerceptual(rgb, scratch, 4, 0, 0, f1, f2);
        decompressBlockETC2(f1, f2, dec, 4, 0, 0);
        const double fastP = calcBlockPerceptualErrorRGB(rgb, dec, 4, 0, 0);
        compressBlockETC2ExhaustivePerceptual(rgb, scratch, 4, 0, 0, e1, e2);
        decompressBlockETC2(e1, e2, dec, 4, 0, 0);
        // The perceptual errors are floating-point sums, hence the small tolerance; the plain
        // errors above are integers and need none.
        EXPECT_LE(calcBlockPerceptualErrorRGB(rgb, dec, 4, 0, 0), fastP + 1e-6) << "kind " << kind;
    }
}

TEST(ETCExhaustiveETC2, TablesAgreeWithDirectModeErrors)
{
    uint8_t rgb[48];
    // Since 53 is odd, the 48 bytes are all different modulo 256. The block is repeatable and has
    // no structure that would favour one mode.
    for (int i = 0; i < 48; ++i) rgb[i] = static_cast<uint8_t>((i * 53 + 17) % 256);
    uint8_t records[64];
    copyBlockRecords(rgb, 4, 0, 0, records, true);
    // Static storage keeps these tables off the stack: with 4-byte integers the first two take 2
    // MiB each. There is a row for each 12-bit colour code. A pass refills just the rows of its
    // own pair, so rows left from earlier pairs must not be read.
    static unsigned int hRGB[4096 * 128];
    static unsigned int tD[4096 * 128];
    static unsigned int tS[4096 * 16];
    // The pairs include both extremes, two neighbouring codes, and both orders: 0x123 is below
    // 0xFE1, but 0x8C3 is above 0x2E9.
    const int pairs[][2] = {{0x123, 0xFE1}, {0x000, 0xFFF}, {0x5A5, 0x5A6}, {0x8C3, 0x2E9}};
    for (int perceptual = 0; perceptual < 2; ++perceptual)
        for (const auto& pr : pairs) {
            uint8_t colours[2][3];
            for (int i = 0; i < 2; ++i) {
                // A code is split into its 4-bit channels, so 0x123 becomes 1, 2, 3. They are
                // passed on unexpanded.
                colours[i][0] = static_cast<uint8_t>(pr[i] >> 8);
                colours[i][1] = static_cast<uint8_t>((pr[i] >> 4) & 15);
                colours[i][2] = static_cast<uint8_t>(pr[i] & 15);
                // The same tables serve both weightings, so the rows of both codes must be
                // refilled here before the lookups below; otherwise the perceptual pass would read
                // plain errors.
                if (perceptual) {
                    precalcError58Hperceptual1000(records, colours[i], pr[i], hRGB);
                    precalcError59T_col0_RGBpercep1000(records, pr[i], tD);
                    precalcError59T_col1_RGBpercep1000(records, pr[i], tS);
                } else {
                    precalcError58H(records, colours[i], pr[i], hRGB);
                    precalcError59T_col0_RGB(records, pr[i], tD);
                    precalcError59T_col1_RGB(records, pr[i], tS);
                }
            }
            uint8_t d = 0;
            unsigned int idx = 0;
            // H: the table error of the pair equals the direct H error of the two colours.
            const unsigned int hTable = perceptual
                ? calculateErrorFromPrecalc58Hperceptual1000(pr, hRGB, 1040400000u)
                : calculateErrorFromPrecalc58H(pr, hRGB, 1040400000u);
            // The direct form works from the pixels and ignores the tables, which makes it an
            // independent check. It returns a double, but totals up to 1040400000 are exact in
            // that type, so strict equality holds.
            const double hDirect = perceptual
                ? calculateErrorAndCompress58Hperceptual1000(rgb, 4, 0, 0, colours, d, idx)
                : calculateErrorAndCompress58H(rgb, 4, 0, 0, colours, d, idx);
            EXPECT_EQ(static_cast<double>(hTable), hDirect);
            // T: element 0 is the distance colour (colour 1), element 1 the single colour 0.
            const uint8_t tColours[2][3] = {{colours[1][0], colours[1][1], colours[1][2]},
                                            {colours[0][0], colours[0][1], colours[0][2]}};
            // The bound is the perceptual ceiling in both passes. It is far above the plain
            // maximum of 3121200, so neither sum is cut short and complete totals are compared.
            const unsigned int tTable = perceptual
                ? calculateError59TusingPrecalcRGBperceptual1000(pr, tD, tS, 1040400000u)
                : calculateError59TusingPrecalcRGB(pr, tD, tS, 1040400000u);
            const double tDirect = perceptual
                ? calculateError59TnoSwapPerceptual1000(rgb, 4, 0, 0, tColours, d, idx)
                : calculateError59TnoSwap(rgb, 4, 0, 0, tColours, d, idx);
            EXPECT_EQ(static_cast<double>(tTable), tDirect);
        }

    // Pixel (255, 0, 0) against code 0 in the single-colour table.
    uint8_t redRecords[64] = {0};
    redRecords[0] = 255;
    precalcError59T_col1_RGB(redRecords, 0, tS);
    // Code 0 is black, so the error is 255 * 255 = 65025 in red alone. The perceptual table
    // multiplies it by the red weight: 65025 * 299 = 19442475.
    EXPECT_EQ(tS[0], 65025u);
    precalcError59T_col1_RGBpercep1000(redRecords, 0, tS);
    EXPECT_EQ(tS[0], 19442475u);
}

TEST(ETCExhaustiveETC2, PrunedHAndTSearchesMatchTheirReferenceForms)
{
    // Bounds: none, a random one (mostly below the starting error), 0, one per block in turn.
    etctest::TestRng rng{0x5EED5EEDull};
    for (int round = 0; round < 2; ++round)
        for (etcref::BlockKind kind : etcref::kAllKinds) {
            uint8_t rgb[48];
            etcref::kindBlock(kind, rng, rgb);
            for (bool perceptual : {false, true}) {
                const unsigned int bounds[3] = {perceptual ? 1040400000u : 3121200u,
                                                rng.next() % (perceptual ? 20000000u : 40000u), 0u};
                const unsigned int bound = bounds[(round + static_cast<int>(kind)) % 3];
                for (const etcref::SearchAndReference& s : kTHSearches)
                    etcref::expectSameAsReference(s, rgb, perceptual, bound, kind);
            }
        }
}

TEST(ETCExhaustiveETC2, PrunedPlanarSearchMatchesItsReferenceForm)
{
    // Bounds as the selections pass them (the least-squares fit's channel errors and a total at
    // or below their sum), tighter ones under which no candidate reaches the bound, and 0.
    etctest::TestRng rng{0x9A4A9A4Aull};
    for (int round = 0; round < 2; ++round)
        for (etcref::BlockKind kind : etcref::kAllKinds) {
            uint8_t rgb[48], dec[48];
            etcref::kindBlock(kind, rng, rgb);
            unsigned int l1 = 0, l2 = 0, eR = 0, eG = 0, eB = 0;
            compressBlockPlanar57(rgb, 4, 0, 0, l1, l2);
            // The fit has to be decoded before its errors are known, and this call measures them
            // per channel, which gives bounds that are reachable for the block.
            decompressBlockPlanar57errorPerComponent(l1, l2, dec, 4, 0, 0, rgb, eR, eG, eB);
            for (int perceptual = 0; perceptual < 2; ++perceptual) {
                const unsigned int w[3] = {perceptual ? 299u : 1u, perceptual ? 587u : 1u, perceptual ? 114u : 1u};
                // The weighted errors fit in 32 bits: the weights sum to 1000, so even the total
                // is at most 16 * 65025 * 1000 = 1040400000.
                const unsigned int cb[3] = {w[0] * eR, w[1] * eG, w[2] * eB};
                const unsigned int total = cb[0] + cb[1] + cb[2];
                // The modulus is total + 1, so the draw can equal the total and an exact fit with
                // total 0 does not divide by zero.
                const unsigned int cases[4][4] = {{total, cb[0], cb[1], cb[2]},
                                                  {rng.next() % (total + 1), cb[0], cb[1], cb[2]},
                                                  {total / 3, cb[0] / 4, cb[1] / 5, cb[2] / 2},
                                                  {0u, 0u, 0u, 0u}};
                for (const auto& c : cases) {
                    // The two pairs start with different values, so the comparison fails if either
                    // search leaves its words unwritten, including when no candidate meets the
                    // bound.
                    unsigned int w1 = 1, w2 = 1, r1 = 2, r2 = 2;
                    if (perceptual)
                        compressBlockPlanar57ExhaustivePerceptual(rgb, 4, 0, 0, w1, w2, c[0], c[1], c[2], c[3]);
                    else
                        compressBlockPlanar57Exhaustive(rgb, 4, 0, 0, w1, w2, c[0], c[1], c[2], c[3]);
                    etcref::searchPlanar(rgb, 4, 0, 0, perceptual != 0, r1, r2, c[0], c + 1);
                    // Whole words are compared, not just errors, so pruning must also leave the
                    // choice among equally good levels unchanged.
                    EXPECT_EQ(w1, r1) << "kind " << static_cast<int>(kind) << " bound " << c[0];
                    EXPECT_EQ(w2, r2) << "kind " << static_cast<int>(kind) << " bound " << c[0];
                }
            }
        }
}

namespace {
/// Searches compared with their reference forms near the optimum: planar (0), H (1) or T (2),
/// plain or perceptual.
class ETCExhaustiveETC2Search : public ::testing::TestWithParam<etcref::SearchParam> {};
const char* const kSearchNames[] = {"planar", "H", "T"};
} // namespace

TEST_P(ETCExhaustiveETC2Search, MatchesItsReferenceNearTheOptimum)
{
    const etcref::Mode modes[] = {etcref::Mode::Planar, etcref::Mode::H, etcref::Mode::T};
    const int blocks[] = {48, 40, 40}; // the plain reference forms take about 22, 25 and 28 ms a block
    const int search = std::get<0>(GetParam());
    const bool perceptual = std::get<1>(GetParam());
    etcref::forComparisonBlocks(modes[search], blocks[search], 0x7E57AB1Eu + 2u * search + perceptual,
                                [&](const uint8_t rgb[48], const std::string& what) {
                                    if (search == 0)
                                        etcref::expectPlanarSameNearTheOptimum(rgb, perceptual, what);
                                    else
                                        etcref::expectSameNearTheOptimum(kTHSearches[search - 1], rgb, perceptual, what);
                                });
}

INSTANTIATE_TEST_SUITE_P(Pruned, ETCExhaustiveETC2Search,
                         ::testing::Combine(::testing::Range(0, 3), ::testing::Bool()),
                         [](const auto& info) { return etcref::searchParamName(kSearchNames, info.param); });
