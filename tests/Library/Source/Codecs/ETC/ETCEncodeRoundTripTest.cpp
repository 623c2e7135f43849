// Randomised round trips of every ETC block encoder family: each block an encoder returns must
// decode, through the format's full decoder (with its mode test), to exactly the error the encoder
// reports, in the mode the encoder meant, and with the alpha it was given.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCEncodeTestUtil.h"

using namespace qeltexture;
using etcenctest::Block;
using etcenctest::blockError;
using etcenctest::blockErrorPercep1000;
using etctest::TestRng;

namespace {

/// @brief A random block of one of several characters: full-range noise, two colours with
/// noise, a gradient, a few palette colours, a flat colour, or a near-grey block (kind < 0: any).
Block randomBlock(TestRng& rng, int forcedKind = -1)
{
    Block blk{};
    // A forced kind skips this draw, so the same generator state gives a different block than a
    // free choice would. Adding or removing any draw changes all later blocks of a test.
    const unsigned int kind = forcedKind < 0 ? rng.next() % 6 : static_cast<unsigned int>(forcedKind);
    uint8_t pal[4][3];
    for (auto& p : pal)
        for (auto& c : p) c = static_cast<uint8_t>(rng.next());
    // The amplitude is 0..23 for free blocks and 0..5 for forced ones, which keeps the structure
    // of the forced blocks clear.
    const int noise = static_cast<int>(rng.next() % (forcedKind < 0 ? 24 : 6));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) {
                int v = 0;
                switch (kind) {
                case 0: v = static_cast<int>(rng.next() & 255u); break;
                // The two colours alternate like a chessboard, so each 2x4 or 4x2 half contains
                // both.
                case 1: v = pal[(x + y) & 1][c]; break;
                // The slopes lie between -20 and 19 a pixel, with pixel (2, 2) at the base colour,
                // so a bright or dark base can run past the range and is clamped below.
                case 2: v = pal[0][c] + (x - 2) * (pal[1][c] % 40 - 20) + (y - 2) * (pal[2][c] % 40 - 20); break;
                // The palette entry is drawn again for each channel, so one pixel may mix channels
                // of different entries.
                case 3: v = pal[rng.next() & 3][c]; break;
                case 4: v = pal[0][c]; break;
                // All three channels share one base value and differ from it by at most 4 before
                // the noise.
                default: v = pal[0][0] + static_cast<int>(rng.next() % 9) - 4; break;
                }
                // Full-range noise gains nothing from more noise and the flat block must stay
                // flat. The test for a positive amplitude also prevents a modulo by zero.
                if (kind != 0 && kind != 4 && noise > 0)
                    v += static_cast<int>(rng.next() % static_cast<unsigned int>(noise)) - noise / 2;
                blk.at(x, y)[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    return blk;
}

/// @brief Random binary alpha: all opaque, all transparent, or each pixel by a random rate.
void randomAlpha(TestRng& rng, uint8_t alpha[16])
{
    const unsigned int kind = rng.next() % 4;
    // The rate is drawn even when the kind ignores it, so the number of draws before the loop is
    // fixed. It gives a chance of 0/16 to 15/16 for each pixel to be transparent.
    const unsigned int rate = rng.next() % 16;
    for (int i = 0; i < 16; ++i) {
        if (kind == 0) {
            alpha[i] = 255;
        } else if (kind == 1) {
            alpha[i] = 0;
        } else {
            alpha[i] = (rng.next() % 16) < rate ? 0 : 255;
        }
    }
}

/// @brief Decodes block words with the full ETC2 decoder into a 4x4 RGB8 block.
Block decodeETC2(unsigned int w1, unsigned int w2)
{
    Block out{};
    decompressBlockETC2(w1, w2, out.px, 4, 0, 0);
    return out;
}

/// @brief Plain error of source against a punch-through decoding, over the opaque pixels only.
unsigned int opaqueError(const Block& src, const Block& dec, const uint8_t alpha[16])
{
    unsigned int e = 0;
    for (int i = 0; i < 16; ++i) {
        // Transparent pixels are skipped because the encoders count no error for them; including
        // them would break the comparison with the reported value.
        if (alpha[i] < 128) continue;
        for (int c = 0; c < 3; ++c) {
            const int d = src.px[3 * i + c] - dec.px[3 * i + c];
            e += static_cast<unsigned int>(d * d);
        }
    }
    return e;
}

/// @brief Least EAC error of a block over every base, table and multiplier (best index a pixel).
double bruteForceEAC(const uint16_t* samples, bool isSigned)
{
    double best = 1e300;
    // For signed data the search leaves out base 0, in step with the encoder test, which requires
    // that the stored base byte is never 0x80.
    for (int base = isSigned ? 1 : 0; base < 256; ++base)
        for (int table = 0; table < 16; ++table)
            for (int mul = 0; mul < 16; ++mul) {
                double err = 0;
                // Stopping once the partial sum reaches the best changes no result, since errors
                // only grow. Without it each call would evaluate 256 * 16 * 16 * 16 * 8, about 8.4
                // million values.
                for (int i = 0; i < 16 && err < best; ++i) {
                    double pixBest = 1e300;
                    for (int index = 0; index < 8; ++index) {
                        const int v = get16bits11bits(base, table, mul, index, isSigned);
                        // Signed samples arrive as raw 16-bit patterns and are reinterpreted here.
                        const int s = isSigned ? static_cast<int16_t>(samples[i]) : samples[i];
                        // Differences can reach 65535, whose square no longer fits a 32-bit int,
                        // so the squares are taken in double, where these whole numbers stay
                        // exact.
                        const double d = static_cast<double>(v - s);
                        if (d * d < pixBest) pixBest = d * d;
                    }
                    err += pixBest;
                }
                if (err < best) best = err;
            }
    return best;
}

} // namespace

TEST(ETCEncodeRoundTrip, ETC1EncodersReportTheirDecodedErrorAndStayValid)
{
    TestRng rng{0x51ab3u};
    for (int n = 0; n < 300; ++n) {
        const Block src = randomBlock(rng);
        SCOPED_TRACE(n);
        uint8_t scratch[48];
        unsigned int w1 = 0, w2 = 0;

        const double fast = compressBlockDiffFlipFast(src.px, scratch, 4, 0, 0, w1, w2);
        // The comparison relies on the order of the enumeration, in which the modes individual and
        // differential come before those added by ETC2.
        EXPECT_LE(static_cast<int>(etcModeOf(w1, false)), static_cast<int>(EEtcMode::Differential));
        // Equality and not a tolerance is right here: the errors are integer sums that a double
        // holds exactly.
        EXPECT_EQ(static_cast<double>(blockError(src.px, decodeETC2(w1, w2).px)), fast);

        // Every ETC1 encoder must write a block the ETC2 decoder reads as individual or
        // differential (no differential overflow).
        compressBlockDiffFlipFastPerceptual(src.px, scratch, 4, 0, 0, w1, w2);
        EXPECT_LE(static_cast<int>(etcModeOf(w1, false)), static_cast<int>(EEtcMode::Differential));
        compressBlockDiffFlipAverage(src.px, 4, 0, 0, w1, w2);
        EXPECT_LE(static_cast<int>(etcModeOf(w1, false)), static_cast<int>(EEtcMode::Differential));
        compressBlockDiffFlipCombined(src.px, 4, 0, 0, w1, w2);
        EXPECT_LE(static_cast<int>(etcModeOf(w1, false)), static_cast<int>(EEtcMode::Differential));
        compressBlockDiffFlipCombinedPerceptual(src.px, 4, 0, 0, w1, w2);
        EXPECT_LE(static_cast<int>(etcModeOf(w1, false)), static_cast<int>(EEtcMode::Differential));
        compressBlockDiffFlipAveragePerceptual(src.px, 4, 0, 0, w1, w2);
        EXPECT_LE(static_cast<int>(etcModeOf(w1, false)), static_cast<int>(EEtcMode::Differential));

        int c1[3], c2[3], flip = 0;
        unsigned int e = compressBlockOnlyDiffFlipAverage(src.px, 4, 0, 0, w1, w2, c1, c2, flip);
        EXPECT_EQ(etcModeOf(w1, false), EEtcMode::Differential);
        // The decoded words must cost exactly what the encoder returned. A wrong table, index or
        // flip bit would normally show up as a different error.
        EXPECT_EQ(blockError(src.px, decodeETC2(w1, w2).px), e);
        e = compressBlockOnlyDiffFlipAveragePerceptual1000(src.px, 4, 0, 0, w1, w2);
        EXPECT_EQ(etcModeOf(w1, false), EEtcMode::Differential);
        // The perceptual variant reports a weighted error, so it is measured with the matching
        // weighted helper.
        EXPECT_EQ(blockErrorPercep1000(src.px, decodeETC2(w1, w2).px), e);

        // The individual encoders also hand back partial errors and colours; the test passes
        // variables for them but checks only the words and the total.
        unsigned int eu, el, elf, er;
        int cu[3], cl[3], clf[3], cr[3];
        e = compressBlockOnlyIndividualAverage(src.px, 4, 0, 0, w1, w2, c1, c2, flip, eu, el, elf,
                                               er, cu, cl, clf, cr);
        EXPECT_EQ(etcModeOf(w1, false), EEtcMode::Individual);
        EXPECT_EQ(blockError(src.px, decodeETC2(w1, w2).px), e);
        e = compressBlockOnlyIndividualAveragePerceptual1000(src.px, 4, 0, 0, w1, w2, c1, c2, flip,
                                                             eu, el, elf, er, cu, cl, clf, cr);
        EXPECT_EQ(etcModeOf(w1, false), EEtcMode::Individual);
        EXPECT_EQ(blockErrorPercep1000(src.px, decodeETC2(w1, w2).px), e);
    }
}

TEST(ETCEncodeRoundTrip, PlanarTAndHEncodersReportTheirDecodedError)
{
    TestRng rng{0x7e11u};
    for (int n = 0; n < 300; ++n) {
        const Block src = randomBlock(rng);
        SCOPED_TRACE(n);
        unsigned int c1 = 0, c2 = 0, w1 = 0, w2 = 0;

        // Planar: the packed block decodes as planar, exactly like the compact form.
        compressBlockPlanar57(src.px, 4, 0, 0, c1, c2);
        // The compact form holds only the 57 payload bits. This step spreads them over a full
        // block and sets the remaining bits so that the decoder's mode test reads planar.
        stuff57bits(c1, c2, w1, w2);
        EXPECT_EQ(etcModeOf(w1, false), EEtcMode::Planar);
        Block compact{};
        decompressBlockPlanar57(c1, c2, compact.px, 4, 0, 0);
        // The planar encoder returns no error to check, so the two decoding paths are compared
        // pixel by pixel.
        EXPECT_EQ(0, std::memcmp(compact.px, decodeETC2(w1, w2).px, 48));

        // Each entry records the returned error together with the packing and the metric needed to
        // verify it.
        struct Case {
            const char* name;
            double err;
            bool isT;
            bool perceptual;
        };
        Case cases[6];
        // These are compact words, one pair for each encoder, and cannot be given to the full
        // decoder before they are packed.
        unsigned int words[6][2];
        cases[0] = {"TFastest", compressBlockTHUMB59TFastest(src.px, 4, 0, 0, words[0][0], words[0][1]), true, false};
        cases[1] = {"TFastestPerceptual1000",
                    compressBlockTHUMB59TFastestPerceptual1000(src.px, 4, 0, 0, words[1][0], words[1][1]), true, true};
        cases[2] = {"TFast", compressBlockTHUMB59TFast(src.px, 4, 0, 0, words[2][0], words[2][1]), true, false};
        cases[3] = {"HFastest", compressBlockTHUMB58HFastest(src.px, 4, 0, 0, words[3][0], words[3][1]), false, false};
        // This encoder returns an unsigned int where its T counterpart gives a double. The cast is
        // needed because a braced initialiser does not accept that conversion implicitly.
        cases[4] = {"HFastestPerceptual1000",
                    static_cast<double>(compressBlockTHUMB58HFastestPerceptual1000(src.px, 4, 0, 0, words[4][0], words[4][1])),
                    false, true};
        cases[5] = {"HFast", compressBlockTHUMB58HFast(src.px, 4, 0, 0, words[5][0], words[5][1]), false, false};
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(cases[k].name);
            // T and H have payloads of 59 and 58 bits and different mode patterns, so each needs
            // its own packer. The wrong one would fail the mode check below.
            if (cases[k].isT)
                stuff59bits(words[k][0], words[k][1], w1, w2);
            else
                stuff58bits(words[k][0], words[k][1], w1, w2);
            EXPECT_EQ(etcModeOf(w1, false), cases[k].isT ? EEtcMode::T : EEtcMode::H);
            const Block dec = decodeETC2(w1, w2);
            // The error has to be measured in the metric the encoder minimised, otherwise the
            // exact comparison has no meaning.
            const unsigned int measured = cases[k].perceptual ? blockErrorPercep1000(src.px, dec.px)
                                                              : blockError(src.px, dec.px);
            EXPECT_EQ(static_cast<double>(measured), cases[k].err);
        }
    }
}

TEST(ETCEncodeRoundTrip, PunchThroughEncodersKeepAlphaAndReportTheirError)
{
    TestRng rng{0xa1fau};
    for (int n = 0; n < 300; ++n) {
        const Block src = randomBlock(rng);
        uint8_t alpha[16];
        randomAlpha(rng, alpha);
        SCOPED_TRACE(n);
        unsigned int c1 = 0, c2 = 0, w1 = 0, w2 = 0;
        Block dec{};
        uint8_t decAlpha[16];

        // Transparent-capable differential block: opaque flag clear.
        unsigned int e = compressBlockDifferentialWithAlpha(true, src.px, alpha, 4, 0, 0, w1, w2);
        EXPECT_EQ(w1 & 2u, 0u);
        // With the second argument true, the mode test reads bit 1 as the opaque flag. A clear bit
        // therefore does not mean individual mode, and the block still counts as differential.
        EXPECT_EQ(etcModeOf(w1, true), EEtcMode::Differential);
        decompressBlockETC21BitAlpha(w1, w2, dec.px, decAlpha, 4, 0, 0);
        // The input alpha is only 0 or 255, the two values the format can return, so the bytes can
        // be compared directly.
        EXPECT_EQ(0, std::memcmp(alpha, decAlpha, 16));
        EXPECT_EQ(opaqueError(src, dec, alpha), e);

        // T and H with transparent pixels, packed with the opaque flag clear.
        double te = compressBlockTHUMB59TAlpha(src.px, alpha, 4, 0, 0, c1, c2);
        // This packer leaves bit 1 clear, which is what lets index 2 decode as transparent.
        stuff59bitsDiffFalse(c1, c2, w1, w2);
        EXPECT_EQ(w1 & 2u, 0u);
        EXPECT_EQ(etcModeOf(w1, true), EEtcMode::T);
        decompressBlockETC21BitAlpha(w1, w2, dec.px, decAlpha, 4, 0, 0);
        EXPECT_EQ(0, std::memcmp(alpha, decAlpha, 16));
        EXPECT_EQ(static_cast<double>(opaqueError(src, dec, alpha)), te);

        double he = compressBlockTHUMB58HAlpha(src.px, alpha, 4, 0, 0, c1, c2);
        stuff58bitsDiffFalse(c1, c2, w1, w2);
        EXPECT_EQ(w1 & 2u, 0u);
        // H has to be told apart from T by the colour fields alone, as both blocks have the same
        // flag bit.
        EXPECT_EQ(etcModeOf(w1, true), EEtcMode::H);
        decompressBlockETC21BitAlpha(w1, w2, dec.px, decAlpha, 4, 0, 0);
        EXPECT_EQ(0, std::memcmp(alpha, decAlpha, 16));
        EXPECT_EQ(static_cast<double>(opaqueError(src, dec, alpha)), he);

        // The opaque differential twin: opaque flag set, reads as a plain differential block.
        uint8_t opaque[16];
        // The random alpha is replaced by a fully opaque one, as a block with the opaque flag set
        // cannot store transparent pixels.
        std::memset(opaque, 255, 16);
        e = compressBlockDifferentialWithAlpha(false, src.px, opaque, 4, 0, 0, w1, w2);
        EXPECT_EQ(w1 & 2u, 2u);
        EXPECT_EQ(etcModeOf(w1, true), EEtcMode::Differential);
        decompressBlockETC21BitAlpha(w1, w2, dec.px, decAlpha, 4, 0, 0);
        EXPECT_EQ(0, std::memcmp(opaque, decAlpha, 16));
        // With all sixteen pixels opaque, the plain block error applies without a mask.
        EXPECT_EQ(blockError(src.px, dec.px), e);

        // The whole selection for format 24: decoded alpha is the binary input alpha.
        uint8_t scratch[48];
        // No mode is prescribed here. Whichever one the selection picks, the transparency pattern
        // has to survive, including fully opaque and fully transparent blocks.
        compressBlockETC2Fast(src.px, alpha, scratch, 4, 4, 0, 0, w1, w2, eQELTPF_ETC2_RGB_A1);
        decompressBlockETC21BitAlpha(w1, w2, dec.px, decAlpha, 4, 0, 0);
        EXPECT_EQ(0, std::memcmp(alpha, decAlpha, 16));
    }
}

TEST(ETCEncodeRoundTrip, ETC2FastSelectionsAreNoWorseThanTheirCandidates)
{
    TestRng rng{0x3c3cu};
    for (int n = 0; n < 200; ++n) {
        const Block src = randomBlock(rng);
        SCOPED_TRACE(n);
        uint8_t scratch[48];
        unsigned int w1 = 0, w2 = 0, c1 = 0, c2 = 0;

        unsigned int cand = blockError(src.px, decodeETC2(0, 0).px);
        {
            // The smallest error of the four candidates is collected in cand. Casting from double
            // loses nothing, as the errors are whole numbers.
            cand = static_cast<unsigned int>(compressBlockDiffFlipFast(src.px, scratch, 4, 0, 0, w1, w2));
            compressBlockPlanar57(src.px, 4, 0, 0, c1, c2);
            Block p{};
            // The planar encoder reports no error itself, so its candidate is decoded and
            // measured.
            decompressBlockPlanar57(c1, c2, p.px, 4, 0, 0);
            if (blockError(src.px, p.px) < cand) cand = blockError(src.px, p.px);
            // Only the returned errors of T and H matter here; their compact words are overwritten
            // by the next call.
            const double t = compressBlockTHUMB59TFastest(src.px, 4, 0, 0, c1, c2);
            if (t < cand) cand = static_cast<unsigned int>(t);
            const double h = compressBlockTHUMB58HFastest(src.px, 4, 0, 0, c1, c2);
            if (h < cand) cand = static_cast<unsigned int>(h);
        }
        compressBlockETC2Fast(src.px, nullptr, scratch, 4, 4, 0, 0, w1, w2, eQELTPF_ETC2_RGB);
        // The selection may do better than this minimum, for instance by trying more than these
        // candidates, but never worse.
        EXPECT_LE(blockError(src.px, decodeETC2(w1, w2).px), cand);

        compressBlockETC2FastPerceptual(src.px, scratch, 4, 0, 0, w1, w2);
        const unsigned int percep = blockErrorPercep1000(src.px, decodeETC2(w1, w2).px);
        const unsigned int tp = static_cast<unsigned int>(
            compressBlockTHUMB59TFastestPerceptual1000(src.px, 4, 0, 0, c1, c2));
        const unsigned int hp = compressBlockTHUMB58HFastestPerceptual1000(src.px, 4, 0, 0, c1, c2);
        // In the weighted metric only T and H are compared, since these two encoders report their
        // error on the same scale.
        EXPECT_LE(percep, tp);
        EXPECT_LE(percep, hp);
    }
}

TEST(ETCEncodeRoundTrip, AlphaEncodersNeverWriteMultiplierZero)
{
    TestRng rng{0x0a1fu};
    for (int n = 0; n < 300; ++n) {
        uint8_t alpha[16];
        const unsigned int kind = rng.next() % 3;
        const uint8_t base = static_cast<uint8_t>(rng.next());
        // The kinds are flat, full-range noise and a narrow span of seven values. Near the top the
        // narrow span wraps, for example 253 + 5 becomes 2, which adds blocks with a sudden jump.
        for (auto& a : alpha)
            a = kind == 0 ? base : kind == 1 ? static_cast<uint8_t>(rng.next())
                                             : static_cast<uint8_t>(base + rng.next() % 7);
        SCOPED_TRACE(n);
        uint8_t out[8];
        compressBlockAlphaFast(alpha, 0, 0, 4, out, alphaTable);
        // The multiplier is the high four bits of the second byte; the low four select the table.
        EXPECT_NE(out[1] >> 4, 0);
        // Only every tenth block goes through the slow encoder to limit the running time.
        if (n % 10 == 0) {
            compressBlockAlphaSlow(alpha, 0, 0, 4, out, alphaTable);
            EXPECT_NE(out[1] >> 4, 0);
        }
        if (kind == 0) {
            // A flat block is still reproduced exactly.
            uint8_t dec[16];
            // The block is encoded again because the slow encoder may have replaced the contents
            // of out.
            compressBlockAlphaFast(alpha, 0, 0, 4, out, alphaTable);
            decompressBlockAlpha(out, dec, 4, 0, 0, alphaTable);
            EXPECT_EQ(0, std::memcmp(alpha, dec, 16));
        }
    }
}

TEST(ETCEncodeRoundTrip, EACEncoderFindsTheLeastErrorAndAValidBase)
{
    TestRng rng{0xeac0u};
    for (int n = 0; n < 12; ++n) {
        // Even blocks test the unsigned format and odd blocks the signed one.
        const bool isSigned = (n & 1) != 0;
        uint16_t samples[16];
        const unsigned int kind = rng.next() % 3;
        const uint32_t base = rng.next();
        for (auto& s : samples) {
            // The kinds are noise, a constant and a span of 3000 values. The sum may exceed 16
            // bits and is cut to them when stored.
            uint32_t v = kind == 0 ? rng.next() : kind == 1 ? base : base + rng.next() % 3000;
            if (isSigned) {
                int sv = static_cast<int16_t>(v & 0xFFFFu);
                // These samples lie in -32767..-30768, where the best base is near its lower limit
                // and the forbidden one would be tempting.
                if (kind == 2) sv = -32767 + static_cast<int>(rng.next() % 2000); // near the bottom
                // The lowest pattern, -32768, is raised by one, so the signed samples cover the
                // symmetric range -32767..32767.
                if (sv < -32767) sv = -32767;
                v = static_cast<uint16_t>(static_cast<int16_t>(sv));
            }
            s = static_cast<uint16_t>(v);
        }
        SCOPED_TRACE(n);
        uint8_t out[8];
        compressBlockAlpha16(samples, 1, 0, 0, 4, out, isSigned,
                             isSigned ? valueTableSigned : valueTableUnsigned);
        // The first byte is the base, and 0x80 would be -128 as a signed byte.
        if (isSigned) {
            EXPECT_NE(out[0], 0x80);
        }
        uint16_t dec[16];
        decompressBlockAlpha16bit(out, dec, 4, 0, 0, isSigned);
        double err = 0;
        for (int i = 0; i < 16; ++i) {
            // Both values must be read with the same signedness. As unsigned patterns, -1 and 1
            // would seem 65534 apart instead of 2.
            const double d = isSigned ? static_cast<double>(static_cast<int16_t>(dec[i]) - static_cast<int16_t>(samples[i]))
                                      : static_cast<double>(dec[i] - samples[i]);
            err += d * d;
        }
        // The brute force gives the least error that exists, so equality proves the encoder's
        // search optimal for this block, not merely close.
        EXPECT_EQ(err, bruteForceEAC(samples, isSigned));
    }
}

TEST(ETCEncodeRoundTrip, ExhaustiveSearchesReportTheirDecodedError)
{
    TestRng rng{0xe4au};
    for (int n = 0; n < 3; ++n) {
        // Structured blocks (two colours, a palette, near grey) keep the searches' pruning
        // effective; the searches take tens of milliseconds a block.
        Block src = randomBlock(rng, 1 + 2 * n);
        SCOPED_TRACE(n);
        uint8_t scratch[48];
        unsigned int w1 = 0, w2 = 0, c1 = 0, c2 = 0;
        // The fast error serves as the bound for the T and H searches further down, so it has to
        // be computed first.
        const unsigned int fast =
            static_cast<unsigned int>(compressBlockDiffFlipFast(src.px, scratch, 4, 0, 0, w1, w2));

        // The largest unsigned value sets no limit from outside, so a result is certain to be
        // found.
        unsigned int e = compressBlockIndividualExhaustive(src.px, 4, 0, 0, w1, w2, UINT_MAX);
        EXPECT_EQ(etcModeOf(w1, false), EEtcMode::Individual);
        EXPECT_EQ(blockError(src.px, decodeETC2(w1, w2).px), e);
        e = compressBlockDifferentialExhaustive(src.px, 4, 0, 0, w1, w2, UINT_MAX);
        EXPECT_EQ(etcModeOf(w1, false), EEtcMode::Differential);
        EXPECT_EQ(blockError(src.px, decodeETC2(w1, w2).px), e);
        // The weighted searches run on the first block only, again to keep the test short.
        if (n == 0) {
            e = compressBlockIndividualExhaustivePerceptual(src.px, 4, 0, 0, w1, w2, UINT_MAX);
            EXPECT_EQ(etcModeOf(w1, false), EEtcMode::Individual);
            EXPECT_EQ(blockErrorPercep1000(src.px, decodeETC2(w1, w2).px), e);
            e = compressBlockDifferentialExhaustivePerceptual(src.px, 4, 0, 0, w1, w2, UINT_MAX);
            EXPECT_EQ(etcModeOf(w1, false), EEtcMode::Differential);
            EXPECT_EQ(blockErrorPercep1000(src.px, decodeETC2(w1, w2).px), e);
        }


        // The T and H searches cost most: bound them by the fast error and run a few blocks.
        if (n == 1) {
            // The bound cuts the search short, yet the words written must still decode to exactly
            // the error returned.
            e = compressBlockTHUMB58HExhaustive(src.px, 4, 0, 0, c1, c2, fast);
            stuff58bits(c1, c2, w1, w2);
            EXPECT_EQ(etcModeOf(w1, false), EEtcMode::H);
            EXPECT_EQ(blockError(src.px, decodeETC2(w1, w2).px), e);
            e = compressBlockTHUMB59TExhaustive(src.px, 4, 0, 0, c1, c2, fast);
            stuff59bits(c1, c2, w1, w2);
            EXPECT_EQ(etcModeOf(w1, false), EEtcMode::T);
            EXPECT_EQ(blockError(src.px, decodeETC2(w1, w2).px), e);
        }
        if (n == 2) {
            // The fast error is unweighted, so it is scaled to the weighted metric. No channel
            // weight reaches 1000, so the product is at least the weighted error of the fast
            // block. Even the worst case, 3121200 * 1000, fits 32 bits.
            const unsigned int bound = 1000u * fast;
            e = compressBlockTHUMB58HExhaustivePerceptual(src.px, 4, 0, 0, c1, c2, bound);
            stuff58bits(c1, c2, w1, w2);
            EXPECT_EQ(etcModeOf(w1, false), EEtcMode::H);
            EXPECT_EQ(blockErrorPercep1000(src.px, decodeETC2(w1, w2).px), e);
            e = compressBlockTHUMB59TExhaustivePerceptual(src.px, 4, 0, 0, c1, c2, bound);
            stuff59bits(c1, c2, w1, w2);
            EXPECT_EQ(etcModeOf(w1, false), EEtcMode::T);
            EXPECT_EQ(blockErrorPercep1000(src.px, decodeETC2(w1, w2).px), e);
        }
    }
}

TEST(ETCEncodeRoundTrip, IndividualSearchEqualsABruteForceMinimum)
{
    // Each half's best over all 4096 RGB444 colours and all tables, then the better flip: the
    // search, given a bound above its seed, must find exactly this least error.
    TestRng rng{0x1d1du};
    for (int n = 0; n < 2; ++n) {
        // The two blocks are a palette block and a gradient, with the small noise of forced kinds.
        const Block src = randomBlock(rng, n == 0 ? 3 : 2);
        SCOPED_TRACE(n);
        unsigned int halfBest[4] = {UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX}; // L, R, T, B
        // The twelve bits of code hold red, green and blue from high to low, four bits each. The
        // factor 17 widens them, so 0xF80 gives (255, 136, 0).
        for (int code = 0; code < 4096; ++code) {
            const uint8_t colour[3] = {static_cast<uint8_t>(17 * (code >> 8)),
                                       static_cast<uint8_t>(17 * ((code >> 4) & 15)),
                                       static_cast<uint8_t>(17 * (code & 15))};
            // The calls overwrite these outputs in turn, which does no harm because only the
            // returned errors are used.
            unsigned int table, msb, lsb;
            // The start offsets pick the halves: x = 2 for the right 2x4 half and y = 2 for the
            // lower 4x2 half.
            const unsigned int e[4] = {
                tryalltables_3bittable2x4(src.px, 4, 0, 0, colour, table, msb, lsb),
                tryalltables_3bittable2x4(src.px, 4, 2, 0, colour, table, msb, lsb),
                tryalltables_3bittable4x2(src.px, 4, 0, 0, colour, table, msb, lsb),
                tryalltables_3bittable4x2(src.px, 4, 0, 2, colour, table, msb, lsb)};
            for (int h = 0; h < 4; ++h)
                if (e[h] < halfBest[h]) halfBest[h] = e[h];
        }
        // In individual mode each half stores its own absolute colour and table, so the best pair
        // is the sum of the two separate minima. With differential blocks this would not hold, as
        // the second colour depends on the first.
        const unsigned int unflipped = halfBest[0] + halfBest[1];
        const unsigned int flipped = halfBest[2] + halfBest[3];
        const unsigned int oracle = unflipped < flipped ? unflipped : flipped;

        unsigned int w1 = 0, w2 = 0;
        const unsigned int e = compressBlockIndividualExhaustive(src.px, 4, 0, 0, w1, w2, UINT_MAX);
        // The reported error is checked against the oracle first; the decoded words then have to
        // reach the same value.
        EXPECT_EQ(e, oracle);
        EXPECT_EQ(blockError(src.px, decodeETC2(w1, w2).px), oracle);
    }
}
