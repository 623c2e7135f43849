#pragma once
// Plain reference forms of the exhaustive searches, written straight from their recipes on top of
// the library's table builders and stage errors: every table filled in full, every candidate
// walked in the search order, no bound beyond the stage tests. The library's searches prune and
// vectorise; the tests require both to give the same words and errors.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace etcref {

using namespace qeltexture;

/// Kinds of 4x4 test block for comparing the searches with their reference forms.
enum class BlockKind { Smooth, TwoColours, Noise, Grey, Extremes };
/// Every kind, in order.
constexpr BlockKind kAllKinds[] = {BlockKind::Smooth, BlockKind::TwoColours, BlockKind::Noise, BlockKind::Grey,
                                   BlockKind::Extremes};

/// @brief A 4x4 RGB8 block of a kind, varied by the generator.
inline void kindBlock(BlockKind kind, etctest::TestRng& rng, uint8_t rgb[48])
{
    // Both colours are drawn whatever the kind, though Noise and Extremes use neither and Grey
    // uses only a[0].
    uint8_t a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = static_cast<uint8_t>(rng.next());
        b[c] = static_cast<uint8_t>(rng.next());
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) {
                // A small noise of -4..4, drawn for each channel of each pixel, also for Noise,
                // which then draws a second number for its value.
                const int n = static_cast<int>(rng.next() % 9) - 4;
                int v = 0;
                switch (kind) {
                // A ramp whose vertical slope grows with the channel: at y = 3 it adds 10 to red,
                // 21 to green and 31 to blue. Halving the base keeps the sum at 192 or less, so
                // the ramp doesn't flatten against 255.
                case BlockKind::Smooth: v = a[c] / 2 + 10 * x + 7 * y * (c + 1) / 2 + n; break;
                // The modulo spreads the two colours without following a half of the block: the
                // top row reads a, b, b, a.
                case BlockKind::TwoColours: v = (((x * 5 + y * 3) % 7) < 3 ? a[c] : b[c]) + n; break;
                case BlockKind::Noise: v = static_cast<int>(rng.next() & 255); break;
                case BlockKind::Grey: v = a[0] / 2 + 9 * x + 5 * y + n; break;
                // A checkerboard of values in 0..8 and 247..255, since n + 4 runs from 0 to 8.
                case BlockKind::Extremes: v = ((x + y) & 1) ? 255 - (n + 4) : n + 4; break;
                }
                rgb[(y * 4 + x) * 3 + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
    // The noise differs between channels, so red is copied over green and blue to make the pixels
    // exactly grey.
    if (kind == BlockKind::Grey)
        for (int i = 0; i < 16; ++i) rgb[3 * i + 1] = rgb[3 * i + 2] = rgb[3 * i];
}

/// Block modes a test block can be built to favour.
enum class Mode { Individual, Differential, Planar, T, H };

/// @brief A 4x4 RGB8 block that a random block of the mode decodes to, with noise of a random
/// amplitude (up to 3, 8, 20 or 40) added to red alone, to red and green, or to all three
/// channels, over the whole block, over one half (left, right, top or bottom) or over one 2x2
/// quad. Noise that the coarse stages see (red, then red and green) keeps their bounds close to
/// the full error, and noise in one half or quad puts nearly all of the block's error there:
/// there a bound that prunes too much skips the winner.
inline void modeBlock(Mode mode, etctest::TestRng& rng, uint8_t rgb[48])
{
    unsigned int w1 = rng.next(), w2 = rng.next(), b1 = 0, b2 = 0;
    switch (mode) {
    case Mode::Individual: decompressBlockDiffFlip(w1 & ~2u, w2, rgb, 4, 0, 0); break;
    case Mode::Differential:
        // Each channel's 3-bit delta brought into range of its base.
        for (int c = 0; c < 3; ++c) {
            const unsigned int shift = 27u - 8u * static_cast<unsigned int>(c);
            const int base = static_cast<int>((w1 >> shift) & 31u);
            int delta = static_cast<int>(rng.next() % 8) - 4;
            if (base + delta < 0 || base + delta > 31) delta = -delta;
            if (base + delta < 0 || base + delta > 31) delta = 0;
            w1 = (w1 & ~(7u << (shift - 3u))) | ((static_cast<unsigned int>(delta) & 7u) << (shift - 3u));
        }
        decompressBlockDiffFlip(w1 | 2u, w2, rgb, 4, 0, 0);
        break;
    case Mode::Planar: decompressBlockPlanar57(w1, w2 & 0xFFFFFF80u, rgb, 4, 0, 0); break;
    case Mode::T:
        stuff59bits(w1 & 0x07FFFFFFu, w2, b1, b2);
        decompressBlockETC2(b1, b2, rgb, 4, 0, 0);
        break;
    case Mode::H:
        stuff58bits(w1 & 0x03FFFFFFu, w2, b1, b2);
        decompressBlockETC2(b1, b2, rgb, 4, 0, 0);
        break;
    }
    static const int kAmplitudes[4] = {3, 8, 20, 40};
    const int amplitude = kAmplitudes[rng.next() % 4];
    const int channels = 1 + static_cast<int>(rng.next() % 3);
    // Pixels (bit 4y + x) of the whole block (twice as likely), of the halves and of the quads.
    static const unsigned int kRegions[10] = {0xFFFF, 0xFFFF, 0x3333, 0xCCCC, 0x00FF,
                                              0xFF00, 0x0033, 0x00CC, 0x3300, 0xCC00};
    const unsigned int region = kRegions[rng.next() % 10];
    for (int i = 0; i < 16; ++i) {
        if (!((region >> i) & 1u)) continue;
        for (int c = 0; c < channels; ++c) {
            const int v = rgb[3 * i + c] + static_cast<int>(rng.next() % (2 * amplitude + 1)) - amplitude;
            rgb[3 * i + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

/// @brief The n-th block of a comparison run for a search of one mode: every second block favours
/// the mode, the others are of the random kinds in turn; describes the block in what.
inline void comparisonBlock(Mode mode, int n, etctest::TestRng& rng, uint8_t rgb[48], std::string& what)
{
    constexpr int kKinds = sizeof kAllKinds / sizeof kAllKinds[0];
    if (n % 2 == 0) {
        modeBlock(mode, rng, rgb);
        what = "block " + std::to_string(n) + " (mode-biased)";
    } else {
        const int kind = (n / 2) % kKinds;
        kindBlock(kAllKinds[kind], rng, rgb);
        what = "block " + std::to_string(n) + " (kind " + std::to_string(kind) + ")";
    }
}

/// @brief The number of blocks a comparison run walks: the default, or the value of the environment
/// variable BRINDLE_REFERENCE_BLOCKS when it is set (smaller for the slow memory checker, larger
/// for longer runs by hand; the blocks stay deterministic, a count only cuts or extends the run).
inline int comparisonBlockCount(int defaultCount)
{
    const char* text = std::getenv("BRINDLE_REFERENCE_BLOCKS");
    if (!text || !*text) return defaultCount;
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 && value < 1000000 ? static_cast<int>(value) : defaultCount;
}

/// Parameter of a comparison test: the search's place in its test's list, and whether the
/// perceptual variant runs.
using SearchParam = std::tuple<int, bool>;

/// @brief Test name of a comparison parameter: the search's name and the variant.
inline std::string searchParamName(const char* const names[], const SearchParam& param)
{
    return std::string(names[std::get<0>(param)]) + (std::get<1>(param) ? "_perceptual" : "_plain");
}

/// @brief Calls compare(rgb, what) on the blocks of a comparison run for a search of one mode
/// (comparisonBlockCount(defaultCount) of them), drawn from a generator seeded with seed.
template <typename Compare>
void forComparisonBlocks(Mode mode, int defaultCount, uint64_t seed, Compare compare)
{
    const int count = comparisonBlockCount(defaultCount);
    etctest::TestRng rng{seed};
    for (int n = 0; n < count; ++n) {
        uint8_t rgb[48];
        std::string what;
        comparisonBlock(mode, n, rng, rgb, what);
        compare(rgb, what);
    }
}

/// @brief H-mode exhaustive search (plain, or perceptual weights 299, 587, 114).
inline unsigned int searchH(const uint8_t* img, int width, int startx, int starty, bool perceptual,
                            unsigned int& w1, unsigned int& w2, unsigned int callerBound)
{
    // Each table has rows of 128 entries: one row for each RGB444 colour, each red-green pair and
    // each red level.
    std::vector<unsigned int> rgb(4096 * 128), rg(256 * 128), r(16 * 128);
    unsigned int s1 = 0, s2 = 0;
    unsigned int result = perceptual
        ? compressBlockTHUMB58HFastestPerceptual1000(img, width, startx, starty, s1, s2)
        : static_cast<unsigned int>(static_cast<int64_t>(compressBlockTHUMB58HFastest(img, width, startx, starty, s1, s2)));
    // The quick encoder's word holds the first colour in bits 14..25 and the second in bits 2..13,
    // the same layout as written at the end. A colour is the 12-bit code r << 8 | g << 4 | b.
    int best[2] = {static_cast<int>((s1 >> 14) & 0xFFFu), static_cast<int>((s1 >> 2) & 0xFFFu)};
    // v is the running bound. If the caller's bound is below the seed error and no candidate beats
    // it, the seed colours and the seed error are still what is returned.
    unsigned int v = result < callerBound ? result : callerBound;
    uint8_t block[64];
    copyBlockRecords(img, width, startx, starty, block, true);
    // The tables are filled completely before the walk starts, so their contents can't depend on
    // how v falls later.
    for (int code = 0; code < 4096; ++code) {
        const uint8_t c[3] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>((code >> 4) & 15),
                              static_cast<uint8_t>(code & 15)};
        if (perceptual) precalcError58Hperceptual1000(block, c, code, rgb.data());
        else precalcError58H(block, c, code, rgb.data());
        // The partial tables leave out the lower channels, so one fill per red-green pair (blue 0)
        // and one per red level (green and blue 0) is enough.
        if ((code & 15) == 0) {
            const uint8_t cg[3] = {c[0], c[1], 0};
            if (perceptual) precalcErrorRG_58Hperceptual1000(img, width, startx, starty, cg, code, rg.data());
            else precalcErrorRG_58H(img, width, startx, starty, cg, code, rg.data());
        }
        if ((code & 255) == 0) {
            const uint8_t cr[3] = {c[0], 0, 0};
            if (perceptual) precalcErrorR_58Hperceptual1000(img, width, startx, starty, cr, code, r.data());
            else precalcErrorR_58H(img, width, startx, starty, cr, code, r.data());
        }
    }
    // Exchanging the two colours gives the same four paints, so only pairs with the first code
    // below the second are walked; r1 therefore starts at r0.
    for (int r0 = 0; r0 < 16; ++r0)
        for (int r1 = r0; r1 < 16; ++r1) {
            const int pr[2] = {r0 << 8, r1 << 8};
            // The red error alone is already part of the full error. Once it reaches v, no choice
            // of green and blue can bring the pair below v.
            if (!(calculateErrorFromPrecalcR58H(pr, r.data(), v) < v)) continue;
            for (int g0 = 0; g0 < 16; ++g0)
                for (int g1 = 0; g1 < 16; ++g1) {
                    const int prg[2] = {pr[0] | (g0 << 4), pr[1] | (g1 << 4)};
                    // Equal red-green prefixes must stay in, because blue can still put the two
                    // codes in order; the test on the full codes then drops equal colours.
                    if (prg[0] > prg[1]) continue;
                    if (!(calculateErrorFromPrecalcRG58H(prg, rg.data(), v) < v)) continue;
                    for (int b0 = 0; b0 < 16; ++b0)
                        for (int b1 = 0; b1 < 16; ++b1) {
                            const int p[2] = {prg[0] | b0, prg[1] | b1};
                            if (p[0] >= p[1]) continue;
                            const unsigned int e = calculateErrorFromPrecalc58H(p, rgb.data(), v);
                            // With a strict comparison the first of equal candidates is kept, and
                            // the seed wins a tie with any of them. v drops at once, so it already
                            // tightens the next stage tests.
                            if (e < v) {
                                v = result = e;
                                best[0] = p[0];
                                best[1] = p[1];
                            }
                        }
                }
        }
    uint8_t colours[2][3];
    for (int i = 0; i < 2; ++i) {
        colours[i][0] = static_cast<uint8_t>(best[i] >> 8);
        colours[i][1] = static_cast<uint8_t>((best[i] >> 4) & 15);
        colours[i][2] = static_cast<uint8_t>(best[i] & 15);
    }
    // The walk keeps only colours and error, so the distance and the pixel indices are worked out
    // here for the final pair.
    uint8_t distance = 0;
    unsigned int indices = 0;
    if (perceptual) calculateErrorAndCompress58Hperceptual1000(img, width, startx, starty, colours, distance, indices);
    else calculateErrorAndCompress58H(img, width, startx, starty, colours, distance, indices);
    // H mode has no room for the lowest distance bit: a decoder reads it as 1 when the first code
    // is not below the second. With codes 0x123 and 0x456 and distance index 5, the order says 0
    // but the bit is 1, so the colours change places. Flipping the high bit of every 2-bit index
    // then moves paints 0 and 1 to 2 and 3 and back, and the pixels keep their paints.
    if ((best[0] >= best[1] ? 1u : 0u) != (distance & 1u)) {
        const int t = best[0];
        best[0] = best[1];
        best[1] = t;
        indices ^= 0xAAAAAAAAu;
    }
    // Only the upper two distance bits are stored; the order of the colours carries the third.
    w1 = (static_cast<unsigned int>(best[0]) << 14) | (static_cast<unsigned int>(best[1]) << 2) | (distance >> 1);
    w2 = indexConversion(indices);
    return result;
}

/// @brief T-mode exhaustive search (plain, or perceptual weights 299, 587, 114).
inline unsigned int searchT(const uint8_t* img, int width, int startx, int starty, bool perceptual,
                            unsigned int& w1, unsigned int& w2, unsigned int callerBound)
{
    uint8_t lbg[2][3];
    computeColorLBGHalfIntensityFast(img, width, startx, starty, lbg);
    uint8_t colours[2][3];
    // Rounds to the nearest 4-bit level, whose widened values lie 17 apart: 8 gives 240 / 255 = 0
    // and 9 gives 255 / 255 = 1.
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) colours[i][k] = static_cast<uint8_t>((15 * lbg[i][k] + 120) / 255);
    uint8_t distance = 0;
    unsigned int indices = 0;
    unsigned int result = perceptual
        ? calculateError59Tperceptual1000(img, width, startx, starty, colours, distance, indices)
        : static_cast<unsigned int>(static_cast<int64_t>(calculateError59T(img, width, startx, starty, colours, distance, indices)));
    // Read after the error call, so the order it leaves in colours is the one kept. B is the
    // colour used as a single paint; A gives three paints, itself and itself plus and minus the
    // distance.
    int B = (colours[0][0] << 8) | (colours[0][1] << 4) | colours[0][2];
    int A = (colours[1][0] << 8) | (colours[1][1] << 4) | colours[1][2];
    unsigned int v = result < callerBound ? result : callerBound;
    uint8_t block[64];
    copyBlockRecords(img, width, startx, starty, block, true);
    // Tables for A need 128 entries a row because its paints change with the distance. Those for B
    // need only 16, one for each pixel.
    std::vector<unsigned int> dRGB(4096 * 128), sRGB(4096 * 16), dRG(256 * 128), sRG(256 * 16), dR(16 * 128),
        sR(16 * 16);
    for (int code = 0; code < 4096; ++code) {
        if (perceptual) {
            precalcError59T_col0_RGBpercep1000(block, code, dRGB.data());
            precalcError59T_col1_RGBpercep1000(block, code, sRGB.data());
            if ((code & 15) == 0) precalcError59T_col0_RGpercep1000(block, code, dRG.data());
            if ((code & 15) == 0) precalcError59T_col1_RGpercep1000(block, code, sRG.data());
            if ((code & 255) == 0) precalcError59T_col0_Rpercep1000(block, code, dR.data());
            if ((code & 255) == 0) precalcError59T_col1_Rpercep1000(block, code, sR.data());
        } else {
            precalcError59T_col0_RGB(block, code, dRGB.data());
            precalcError59T_col1_RGB(block, code, sRGB.data());
            if ((code & 15) == 0) precalcError59T_col0_RG(block, code, dRG.data());
            if ((code & 15) == 0) precalcError59T_col1_RG(block, code, sRG.data());
            if ((code & 255) == 0) precalcError59T_col0_R(block, code, dR.data());
            if ((code & 255) == 0) precalcError59T_col1_R(block, code, sR.data());
        }
    }
    // Unlike in H mode the two colours have different roles, so A, B and B, A are different
    // candidates and every ordered pair is walked, equal colours included.
    for (int ar = 0; ar < 16; ++ar)
        for (int br = 0; br < 16; ++br) {
            const int pr[2] = {ar << 8, br << 8};
            // The pair is passed as A, then B, to match the two tables. As in the H search, a
            // partial error that reaches v rules out everything below it.
            if (!(calculateError59TusingPrecalcR(pr, dR.data(), sR.data(), v) < v)) continue;
            for (int ag = 0; ag < 16; ++ag)
                for (int bg = 0; bg < 16; ++bg) {
                    const int prg[2] = {pr[0] | (ag << 4), pr[1] | (bg << 4)};
                    if (!(calculateError59TusingPrecalcRG(prg, dRG.data(), sRG.data(), v) < v)) continue;
                    for (int ab = 0; ab < 16; ++ab)
                        for (int bb = 0; bb < 16; ++bb) {
                            const int p[2] = {prg[0] | ab, prg[1] | bb};
                            const unsigned int e = calculateError59TusingPrecalcRGB(p, dRGB.data(), sRGB.data(), v);
                            if (e < v) {
                                v = result = e;
                                A = p[0];
                                B = p[1];
                            }
                        }
                }
        }
    // Here the order is B first, as in the seed colours and in the decoded block, not the A, B
    // order of the walk.
    const uint8_t final[2][3] = {
        {static_cast<uint8_t>(B >> 8), static_cast<uint8_t>((B >> 4) & 15), static_cast<uint8_t>(B & 15)},
        {static_cast<uint8_t>(A >> 8), static_cast<uint8_t>((A >> 4) & 15), static_cast<uint8_t>(A & 15)}};
    // The form without a swap is needed because the word below is built from B and A as they
    // stand; exchanged roles would no longer fit the indices.
    if (perceptual) calculateError59TnoSwapPerceptual1000(img, width, startx, starty, final, distance, indices);
    else calculateError59TnoSwap(img, width, startx, starty, final, distance, indices);
    // B lies in bits 15..26, A in bits 3..14 and the whole 3-bit distance index in bits 0..2, so
    // no ordering trick is needed here.
    w1 = (static_cast<unsigned int>(B) << 15) | (static_cast<unsigned int>(A) << 3) | (distance & 7u);
    w2 = indexConversion(indices);
    return result;
}

/// @brief The four-quad block copy of the ETC1 stages (quads of 2x2 pixels, see the stages).
inline void quadBlock(const uint8_t* img, int width, int startx, int starty, uint8_t block[64])
{
    // Entries are x, y. The quads follow as top left, top right, bottom left, bottom right, so the
    // upper half of the block is the first eight records and the left half is quads 0 and 2.
    static const int kQuad[16][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1},
                                     {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 2}, {3, 3}};
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = img + ((starty + kQuad[i][1]) * width + startx + kQuad[i][0]) * 3;
        for (int c = 0; c < 3; ++c) block[4 * i + c] = p[c];
        block[4 * i + 3] = 0;
    }
}

/// @brief Runs the three ETC1 stages of one widened colour: red, red-green (each only when the
/// channel changes, as the searches call them) and the final stage into out[4].
struct StagesETC1 {
    bool perceptual;
    // State passed between the stages, one row for each quad: red fills r, green reads r and fills
    // rg, blue reads rg. A stage may run only after the one before it has run for the same colour
    // prefix.
    unsigned int r[4][128], rg[4][128];
    // A zero result means that no colour with this red can get under the bound, and the callers
    // then skip its greens and blues.
    unsigned int red(const uint8_t* block, const uint8_t* c, unsigned int bound)
    {
        return perceptual ? precompute_3bittable_all_subblocksR_with_test_perceptual1000(block, c, r[0], r[1], r[2], r[3], bound)
                          : precompute_3bittable_all_subblocksR_with_test(block, c, r[0], r[1], r[2], r[3], bound);
    }
    unsigned int green(const uint8_t* block, const uint8_t* c, unsigned int bound)
    {
        return perceptual ? precompute_3bittable_all_subblocksRG_withtest_perceptual1000(block, c, r[0], r[1], r[2], r[3], rg[0], rg[1], rg[2], rg[3], bound)
                          : precompute_3bittable_all_subblocksRG_withtest(block, c, r[0], r[1], r[2], r[3], rg[0], rg[1], rg[2], rg[3], bound);
    }
    // The four errors are those of the upper, lower, left and right half, in that order, each with
    // its own best table.
    void blue(const uint8_t* block, const uint8_t* c, unsigned int bound, unsigned int out[4])
    {
        if (perceptual)
            tryalltables_3bittable_all_subblocks_using_precalc_perceptual1000(block, c, rg[0], rg[1], rg[2], rg[3], out[0], out[1], out[2], out[3], bound);
        else
            tryalltables_3bittable_all_subblocks_using_precalc(block, c, rg[0], rg[1], rg[2], rg[3], out[0], out[1], out[2], out[3], bound);
    }
};

/// @brief Lowest-error tables of the two halves of an orientation for two widened colours, packed
/// into the codeword bits of word 1 and the whole of word 2.
inline void packHalvesETC1(const uint8_t* img, int width, int startx, int starty, bool perceptual, int flip,
                           const uint8_t colours[2][3], unsigned int& tables, unsigned int& word2)
{
    unsigned int bestTable[2] = {0, 0}, msbs[2] = {0, 0}, lsbs[2] = {0, 0};
    for (int h = 0; h < 2; ++h) {
        // The second half starts two pixels to the right when the halves stand side by side, and
        // two pixels down when flip stacks them.
        const int x = (h == 1 && !flip) ? startx + 2 : startx;
        const int y = (h == 1 && flip) ? starty + 2 : starty;
        // 16 pixels * 3 channels * 255 * 255 is 3121200, and with weights adding up to 1000 it is
        // 1040400000. A half has only eight pixels, so its error stays below this and some table
        // is taken.
        unsigned int best = perceptual ? 1040400000u : 3121200u;
        for (int t = 0; t < 8; ++t) {
            unsigned int msb = 0, lsb = 0, e;
            if (perceptual)
                e = flip ? compressBlockWithTable4x2percep1000(img, width, x, y, colours[h], 2 * t, &msb, &lsb)
                         : compressBlockWithTable2x4percep1000(img, width, x, y, colours[h], 2 * t, &msb, &lsb);
            else
                e = flip ? compressBlockWithTable4x2(img, width, x, y, colours[h], 2 * t, &msb, &lsb)
                         : compressBlockWithTable2x4(img, width, x, y, colours[h], 2 * t, &msb, &lsb);
            // On equal errors the lower table number stays.
            if (e < best) {
                best = e;
                bestTable[h] = static_cast<unsigned int>(t);
                msbs[h] = msb;
                lsbs[h] = lsb;
            }
        }
    }
    tables = (bestTable[0] << 5) | (bestTable[1] << 2);
    // The low index bit of pixel (x, y) belongs at 4x + y and the high bit 16 above it. The right
    // half is two columns on, hence a shift by 8; the lower half is two rows on, hence a shift by
    // 2.
    word2 = flip ? (((msbs[0] | (msbs[1] << 2)) << 16) | lsbs[0] | (lsbs[1] << 2))
                 : (lsbs[0] | (lsbs[1] << 8) | (msbs[0] << 16) | (msbs[1] << 24));
}

/// @brief Individual-mode exhaustive ETC1 search.
inline unsigned int searchIndividual(const uint8_t* img, int width, int startx, int starty, bool perceptual,
                                     unsigned int& w1, unsigned int& w2, unsigned int bound)
{
    uint8_t block[64];
    quadBlock(img, width, startx, starty, block);
    // best and colour are kept for each half: 0 upper, 1 lower, 2 left, 3 right. The seed encoder
    // fills them, so each half starts from a usable colour.
    unsigned int s1, s2, best[4];
    int e1[3], e2[3], flip, colour[4][3];
    const unsigned int seed = perceptual
        ? compressBlockOnlyIndividualAveragePerceptual1000(img, width, startx, starty, s1, s2, e1, e2, flip, best[0], best[1], best[2], best[3], colour[0], colour[1], colour[2], colour[3])
        : compressBlockOnlyIndividualAverage(img, width, startx, starty, s1, s2, e1, e2, flip, best[0], best[1], best[2], best[3], colour[0], colour[1], colour[2], colour[3]);
    if (seed < bound) bound = seed;
    StagesETC1 st{perceptual, {}, {}};
    uint8_t c[3];
    for (int r = 0; r < 16; ++r) {
        // Multiplying by 17 repeats the 4-bit level in both nibbles: 10 becomes 170, or 0xAA.
        c[0] = static_cast<uint8_t>(17 * r);
        if (!st.red(block, c, bound)) continue;
        for (int g = 0; g < 16; ++g) {
            c[1] = static_cast<uint8_t>(17 * g);
            if (!st.green(block, c, bound)) continue;
            bool improved = false;
            for (int b = 0; b < 16; ++b) {
                c[2] = static_cast<uint8_t>(17 * b);
                unsigned int e[4];
                st.blue(block, c, bound, e);
                // The two colours of this mode are independent, so each half keeps its own best
                // even when the sum for the block doesn't improve yet; the other half may improve
                // later.
                for (int h = 0; h < 4; ++h)
                    if (e[h] < best[h]) {
                        best[h] = e[h];
                        colour[h][0] = r;
                        colour[h][1] = g;
                        colour[h][2] = b;
                        improved = true;
                    }
            }
            // The bound drops only after all sixteen blues, and only to the better orientation's
            // sum. Lowering it inside the blue loop would give later blues a different bound.
            const unsigned int tb = best[0] + best[1], lr = best[2] + best[3];
            if (improved && (tb < lr ? tb : lr) < bound) bound = tb < lr ? tb : lr;
        }
    }
    // A tie between the orientations goes to the side-by-side halves.
    flip = best[0] + best[1] < best[2] + best[3] ? 1 : 0;
    const int h1 = flip ? 0 : 2, h2 = flip ? 1 : 3;
    uint8_t widened[2][3];
    for (int k = 0; k < 3; ++k) {
        widened[0][k] = static_cast<uint8_t>(17 * colour[h1][k]);
        widened[1][k] = static_cast<uint8_t>(17 * colour[h2][k]);
    }
    unsigned int tables = 0;
    packHalvesETC1(img, width, startx, starty, perceptual, flip, widened, tables, w2);
    w1 = tables | static_cast<unsigned int>(flip);
    // The first colour takes the upper nibble and the second the lower nibble of each byte: red at
    // 28 and 24, green at 20 and 16, blue at 12 and 8. Bit 1 stays clear, which marks individual
    // mode.
    for (int k = 0; k < 3; ++k)
        w1 |= (static_cast<unsigned int>(colour[h1][k]) << (28 - 8 * k)) | (static_cast<unsigned int>(colour[h2][k]) << (24 - 8 * k));
    return best[h1] + best[h2];
}

/// @brief Differential-mode exhaustive ETC1 search.
inline unsigned int searchDifferential(const uint8_t* img, int width, int startx, int starty, bool perceptual,
                                       unsigned int& w1, unsigned int& w2, unsigned int callerBound)
{
    const unsigned int kStart = perceptual ? 1040400000u : 3121200u;
    uint8_t block[64];
    quadBlock(img, width, startx, starty, block);
    unsigned int s1 = 0, s2 = 0, bestErr;
    int c1[3], c2[3], flip = 0;
    if (perceptual) {
        // The perceptual seed encoder hands back only words, so its colours are read out of word
        // 1. The 3-bit difference is two's complement: 6 stands for -2.
        bestErr = compressBlockOnlyDiffFlipAveragePerceptual1000(img, width, startx, starty, s1, s2);
        for (int k = 0; k < 3; ++k) {
            c1[k] = static_cast<int>((s1 >> (27 - 8 * k)) & 31u);
            const int d = static_cast<int>((s1 >> (24 - 8 * k)) & 7u);
            c2[k] = c1[k] + (d >= 4 ? d - 8 : d);
        }
        flip = static_cast<int>(s1 & 1u);
    } else {
        bestErr = compressBlockOnlyDiffFlipAverage(img, width, startx, starty, s1, s2, c1, c2, flip);
    }
    // E stays fixed while the tables are filled, so an entry depends only on its colour and not on
    // the walk.
    const unsigned int E = callerBound < bestErr ? callerBound : bestErr;
    std::vector<unsigned int> half[4];
    // Colours rejected by a stage keep the largest possible block error, so no pair containing one
    // can beat a real encoding. Two such values still add up without overflow in 32 bits.
    for (auto& h : half) h.assign(32768, kStart);
    StagesETC1 st{perceptual, {}, {}};
    uint8_t c[3];
    for (int r = 0; r < 32; ++r) {
        // Widens 5 bits to 8 by repeating the top bits: 19 becomes 152 | 4 = 156.
        c[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        if (!st.red(block, c, E)) continue;
        for (int g = 0; g < 32; ++g) {
            c[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
            if (!st.green(block, c, E)) continue;
            for (int b = 0; b < 32; ++b) {
                c[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
                unsigned int e[4];
                st.blue(block, c, E, e);
                for (int h = 0; h < 4; ++h) half[h][r * 1024 + g * 32 + b] = e[h];
            }
        }
    }
    unsigned int prune = E;
    for (int i1 = 0; i1 < 32768; ++i1) {
        const int r1 = i1 >> 10, g1 = (i1 >> 5) & 31, b1 = i1 & 31;
        // The first colour is skipped only when its first half alone reaches the bound in both
        // orientations, since the second half can only add to it.
        if (!(half[0][i1] < prune || half[2][i1] < prune)) continue;
        // A difference field holds -4..3, which limits the second colour to this cube around the
        // first.
        for (int r2 = r1 - 4; r2 <= r1 + 3; ++r2)
            for (int g2 = g1 - 4; g2 <= g1 + 3; ++g2)
                for (int b2 = b1 - 4; b2 <= b1 + 3; ++b2) {
                    // A second colour outside 0..31 isn't just unusable: in ETC2 such a sum in a
                    // channel selects the T, H or planar mode.
                    if (r2 < 0 || r2 > 31 || g2 < 0 || g2 > 31 || b2 < 0 || b2 > 31) continue;
                    const int i2 = r2 * 1024 + g2 * 32 + b2;
                    const unsigned int flipped = half[0][i1] + half[1][i2];
                    const unsigned int unflipped = half[2][i1] + half[3][i2];
                    bool took = false;
                    // The variants differ on purpose in bound and timing. The plain one compares
                    // with the best error, which may lie above the caller's bound, and lowers
                    // prune only after all second colours of i1. The perceptual one compares with
                    // prune, which includes the caller's bound, and lowers it at once.
                    if (flipped < (perceptual ? prune : bestErr)) {
                        bestErr = flipped;
                        flip = 1;
                        took = true;
                        if (perceptual) prune = bestErr;
                    }
                    // Tested after the flipped sum and against the value just updated, so a tie
                    // goes to the flipped layout, the reverse of the individual search.
                    if (unflipped < (perceptual ? prune : bestErr)) {
                        bestErr = unflipped;
                        flip = 0;
                        took = true;
                        if (perceptual) prune = bestErr;
                    }
                    if (took) {
                        c1[0] = r1, c1[1] = g1, c1[2] = b1;
                        c2[0] = r2, c2[1] = g2, c2[2] = b2;
                    }
                }
        if (!perceptual && bestErr < prune) prune = bestErr;
    }
    uint8_t widened[2][3];
    for (int k = 0; k < 3; ++k) {
        widened[0][k] = static_cast<uint8_t>((c1[k] << 3) | (c1[k] >> 2));
        widened[1][k] = static_cast<uint8_t>((c2[k] << 3) | (c2[k] >> 2));
    }
    unsigned int tables = 0;
    packHalvesETC1(img, width, startx, starty, perceptual, flip, widened, tables, w2);
    // Bit 1 marks differential mode.
    w1 = tables | 2u | static_cast<unsigned int>(flip);
    // Masking with 7 stores the difference in two's complement: -2 becomes 6.
    for (int k = 0; k < 3; ++k)
        w1 |= (static_cast<unsigned int>(c1[k]) << (27 - 8 * k)) | ((static_cast<unsigned int>(c2[k] - c1[k]) & 7u) << (24 - 8 * k));
    return bestErr;
}

/// @brief Planar exhaustive search (plain, or perceptual with its early exits), channel by
/// channel through the library's planar-only error functions.
inline void searchPlanar(const uint8_t* img, int width, int startx, int starty, bool perceptual, unsigned int& w1,
                         unsigned int& w2, unsigned int bound, const unsigned int channelBounds[3])
{
    // The three channels have separate error functions of one type, so a single loop can serve
    // them all.
    typedef unsigned int (*ErrorOf)(const uint8_t*, int, int, int, unsigned int, unsigned int, unsigned int, unsigned int);
    const ErrorOf plain[3] = {calcErrorPlanarOnlyRed, calcErrorPlanarOnlyGreen, calcErrorPlanarOnlyBlue};
    const ErrorOf weighted[3] = {calcErrorPlanarOnlyRedPerceptual, calcErrorPlanarOnlyGreenPerceptual,
                                 calcErrorPlanarOnlyBluePerceptual};
    const unsigned int weights[3] = {299, 587, 114};
    uint8_t block[64];
    copyBlockRecords(img, width, startx, starty, block, false);
    // The stride is 128 for every channel, though red and blue use only 64 levels. Both tables are
    // filled again for each channel.
    std::vector<unsigned int> ov(128 * 128), hv(128 * 128);
    int levels[3][3];
    unsigned int lower = 0;
    for (int c = 0; c < 3; ++c) {
        const int bits = c == 1 ? 7 : 6, n = 1 << bits;
        const unsigned int w = perceptual ? weights[c] : 1u;
        // A channel must stay within its own bound and within the bound of the whole block.
        const unsigned int cb = channelBounds[c] < bound ? channelBounds[c] : bound;
        auto widen = [&](int v) { return bits == 6 ? ((v << 2) | (v >> 4)) : ((v << 1) | (v >> 6)); };
        auto sq = [&](int x, int y, int value) {
            const int d = block[16 * y + 4 * x + c] - value;
            return w * static_cast<unsigned int>(d * d);
        };
        for (int a = 0; a < n; ++a)
            for (int v = 0; v < n; ++v) {
                const int wa = widen(a), wv = widen(v);
                // In column 0 the pixel rule has no H term, so rows 1 to 3 depend only on O and V
                // and can be tabulated once per pair.
                ov[a * 128 + v] = sq(0, 1, (wv - wa + 4 * wa + 2) >> 2) + sq(0, 2, (2 * (wv - wa) + 4 * wa + 2) >> 2) +
                                  sq(0, 3, (3 * (wv - wa) + 4 * wa + 2) >> 2);
                // At (3, 1), (2, 2) and (1, 3) x + y is 4, so O cancels out: (3, 1) gives (3H + V
                // + 2) >> 2. This leaves six pixels that mix all three levels for the error
                // function.
                hv[a * 128 + v] = sq(3, 1, (3 * wa + wv + 2) >> 2) + sq(2, 2, (2 * wa + 2 * wv + 2) >> 2) +
                                  sq(1, 3, (wa + 3 * wv + 2) >> 2);
            }
        unsigned int best = 1040400000u;
        levels[c][0] = levels[c][1] = levels[c][2] = 0;
        for (int o = 0; o < n; ++o) {
            const int wo = widen(o);
            for (int h = 0; h < n; ++h) {
                const int wh = widen(h);
                // The top row depends only on O and H, so it is summed before V is walked. Only a
                // sum above cb is dropped; one equal to it goes on, unlike in the H and T walks.
                unsigned int r = sq(0, 0, wo) + sq(1, 0, (wh + 3 * wo + 2) >> 2);
                if (r > cb) continue;
                r += sq(2, 0, (2 * wh + 2 * wo + 2) >> 2) + sq(3, 0, (3 * wh + wo + 2) >> 2);
                if (r > cb) continue;
                for (int v = 0; v < n; ++v) {
                    const unsigned int e =
                        (perceptual ? weighted[c] : plain[c])(block, o, h, v, r, ov[o * 128 + v], hv[h * 128 + v], cb);
                    // On a tie the lowest O, then H, then V is kept.
                    if (e < best) {
                        best = e;
                        levels[c][0] = o;
                        levels[c][1] = h;
                        levels[c][2] = v;
                    }
                }
            }
        }
        if (perceptual && c < 2) {
            // Counting at most the channel's bound keeps a channel with no candidate under it from
            // adding the large start value.
            lower += best < channelBounds[c] ? best : channelBounds[c];
            // Red, or red and green together, already exceed the bound, so the remaining channels
            // are left out and both words are zero. The plain variant has no such exit.
            if (lower > bound) {
                w1 = w2 = 0;
                return;
            }
        }
    }
    // This is the compact planar form that decompressBlockPlanar57 reads, with the low seven bits
    // of the second word zero, and not the final bit layout of an ETC2 block.
    w1 = (static_cast<unsigned int>(levels[0][0]) << 26) | (static_cast<unsigned int>(levels[1][0]) << 19) |
         (static_cast<unsigned int>(levels[2][0]) << 13) | (static_cast<unsigned int>(levels[0][1]) << 7) |
         static_cast<unsigned int>(levels[1][1]);
    w2 = (static_cast<unsigned int>(levels[2][1]) << 26) | (static_cast<unsigned int>(levels[0][2]) << 20) |
         (static_cast<unsigned int>(levels[1][2]) << 13) | (static_cast<unsigned int>(levels[2][2]) << 7);
}

/// A library search that writes two words and returns an error, in both variants, and its
/// reference form.
struct SearchAndReference {
    const char* name;
    unsigned int (*plain)(const uint8_t*, int, int, int, unsigned int&, unsigned int&, unsigned int);
    unsigned int (*perceptual)(const uint8_t*, int, int, int, unsigned int&, unsigned int&, unsigned int);
    // The reference takes the variant as a flag instead of being two functions. searchPlanar
    // doesn't fit this type: it returns no error and also needs bounds for each channel.
    unsigned int (*reference)(const uint8_t*, int, int, int, bool, unsigned int&, unsigned int&, unsigned int);
};

/// @brief Expects the search to write the words and return the error of its reference form for a
/// 4x4 block with no bound, and with the caller's bound just above the optimum the reference
/// finds: there every candidate that a bound may skip wrongly is one that wins. The reference
/// writes the first candidate of least error in its order whatever bound above the optimum it is
/// given, so its result with no bound is the expected one at both.
inline void expectSameNearTheOptimum(const SearchAndReference& s, const uint8_t rgb[48], bool perceptual,
                                     const std::string& what)
{
    const unsigned int loose = perceptual ? 1040400000u : 3121200u;
    unsigned int r1 = 1, r2 = 1;
    const unsigned int optimum = s.reference(rgb, 4, 0, 0, perceptual, r1, r2, loose);
    for (unsigned int bound : {loose, optimum + 1}) {
        const std::string where =
            std::string(s.name) + (perceptual ? " perceptual, " : ", ") + what + ", bound " + std::to_string(bound);
        unsigned int w1 = 0, w2 = 0;
        const unsigned int e = (perceptual ? s.perceptual : s.plain)(rgb, 4, 0, 0, w1, w2, bound);
        EXPECT_EQ(e, optimum) << where;
        EXPECT_EQ(w1, r1) << where;
        EXPECT_EQ(w2, r2) << where;
    }
}

/// @brief Expects the planar search to write the words of its reference form for a 4x4 block with
/// no bounds, and with each channel's bound at the error of the channel's optimum (the least that
/// keeps it, a channel skipping only sums above its bound) and the total bound at their sum. As
/// above, the reference writes the same words under both.
inline void expectPlanarSameNearTheOptimum(const uint8_t rgb[48], bool perceptual, const std::string& what)
{
    const unsigned int loose[4] = {1040400000u, 1040400000u, 1040400000u, 1040400000u};
    unsigned int r1 = 1, r2 = 1;
    searchPlanar(rgb, 4, 0, 0, perceptual, r1, r2, loose[0], loose + 1);
    uint8_t dec[48];
    unsigned int e[3];
    decompressBlockPlanar57errorPerComponent(r1, r2, dec, 4, 0, 0, rgb, e[0], e[1], e[2]);
    const unsigned int w[3] = {perceptual ? 299u : 1u, perceptual ? 587u : 1u, perceptual ? 114u : 1u};
    const unsigned int tight[4] = {w[0] * e[0] + w[1] * e[1] + w[2] * e[2], w[0] * e[0], w[1] * e[1], w[2] * e[2]};
    for (const unsigned int* bounds : {loose, tight}) {
        const std::string where =
            std::string(perceptual ? "planar perceptual, " : "planar, ") + what + ", bound " + std::to_string(bounds[0]);
        unsigned int w1 = 0, w2 = 0;
        if (perceptual)
            compressBlockPlanar57ExhaustivePerceptual(rgb, 4, 0, 0, w1, w2, bounds[0], bounds[1], bounds[2], bounds[3]);
        else
            compressBlockPlanar57Exhaustive(rgb, 4, 0, 0, w1, w2, bounds[0], bounds[1], bounds[2], bounds[3]);
        EXPECT_EQ(w1, r1) << where;
        EXPECT_EQ(w2, r2) << where;
    }
}

/// @brief Expects the search and its reference form to write the same words and return the same
/// error for a 4x4 block at a bound.
inline void expectSameAsReference(const SearchAndReference& s, const uint8_t rgb[48], bool perceptual,
                                  unsigned int bound, BlockKind kind)
{
    // The two pairs start out different, so if neither search wrote its words the comparison would
    // fail instead of passing by chance.
    unsigned int w1 = 0, w2 = 0, r1 = 1, r2 = 1;
    const unsigned int e = (perceptual ? s.perceptual : s.plain)(rgb, 4, 0, 0, w1, w2, bound);
    const unsigned int er = s.reference(rgb, 4, 0, 0, perceptual, r1, r2, bound);
    // These checks don't stop the test, so a wrong error and wrong words are reported together.
    EXPECT_EQ(e, er) << s.name << (perceptual ? " perceptual" : "") << ", kind " << static_cast<int>(kind)
                     << ", bound " << bound;
    EXPECT_EQ(w1, r1) << s.name;
    EXPECT_EQ(w2, r2) << s.name;
}

} // namespace etcref
