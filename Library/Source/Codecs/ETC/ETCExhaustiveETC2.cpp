// Exhaustive ETC2 mode selection: cheap first results (fast ETC1, least-squares planar, fastest
// T and H) set the starting bound, the five exhaustive searches each start from the least error
// known, and the block of least error is written (earliest candidate on equal errors).
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

namespace qeltexture {

namespace {

/// @brief A double error as an unsigned bound: truncated through 64 bits, low 32 bits kept.
inline unsigned int toBound(double e)
{
    // The step through int64_t keeps values past the unsigned range defined: they wrap rather than
    // convert directly, so 4294967297.0 gives 1. Truncation rounds down, so an error of 1234.9
    // becomes a bound of 1234.
    return static_cast<unsigned int>(static_cast<int64_t>(e));
}

/// @brief The candidates of one selection and their errors.
struct ETC2Candidates {
    // The f, d and i pairs are copied to the output unchanged, while the p, h and t pairs are
    // payloads that still have to pass through a stuff function.
    unsigned int f1, f2, d1, d2, i1, i2, p1, p2, h1, h2, t1, t2;
    unsigned int F, D, I, Hx, Tx;
    // Kept as a double so that planar is compared before its fraction is dropped.
    double P;
};

/// @brief Writes the candidate of least error, in the order fast, differential, individual,
/// planar, H, T, each replacing only on a strictly smaller error.
void chooseETC2(const ETC2Candidates& c, unsigned int& w1, unsigned int& w2)
{
    unsigned int best = c.F;
    w1 = c.f1;
    w2 = c.f2;
    if (c.D < best) {
        best = c.D;
        w1 = c.d1;
        w2 = c.d2;
    }
    if (c.I < best) {
        best = c.I;
        w1 = c.i1;
        w2 = c.i2;
    }
    // With best at 500, a P of 499.6 wins and lowers best to 499, so H then needs 498 or less; a P
    // of 500.4 loses.
    if (c.P < static_cast<double>(best)) {
        best = toBound(c.P);
        stuff57bits(c.p1, c.p2, w1, w2);
    }
    if (c.Hx < best) {
        best = c.Hx;
        stuff58bits(c.h1, c.h2, w1, w2);
    }
    if (c.Tx < best) stuff59bits(c.t1, c.t2, w1, w2);
}

} // namespace

// The bound only shrinks from step to step, so each search has less to explore than with the
// starting bound.
void compressBlockETC2Exhaustive(const uint8_t* img, uint8_t* imgdec, int width, int startx,
                                 int starty, unsigned int& compressed1, unsigned int& compressed2)
{
    ETC2Candidates c{};
    c.F = toBound(compressBlockDiffFlipFast(img, imgdec, width, startx, starty, c.f1, c.f2));

    unsigned int l1 = 0, l2 = 0, eR = 0, eG = 0, eB = 0;
    compressBlockPlanar57(img, width, startx, starty, l1, l2);
    decompressBlockPlanar57errorPerComponent(l1, l2, imgdec, width, startx, starty, img, eR, eG, eB);
    // The planar words l1 and l2 are not a candidate; only this error and the per-channel errors
    // are used further on.
    const double p0 = calcBlockErrorRGB(img, imgdec, width, startx, starty);
    // The cap is the largest possible RGB block error: 16 pixels * 3 channels * 255 * 255 =
    // 3121200.
    unsigned int bound = c.F < 3121200u ? c.F : 3121200u;
    if (static_cast<double>(bound) > p0) bound = toBound(p0);

    // T and H both write these words and neither result is kept, since only their errors tighten
    // the bound.
    unsigned int s1 = 0, s2 = 0;
    unsigned int e = toBound(compressBlockTHUMB59TFastest(img, width, startx, starty, s1, s2));
    if (e < bound) bound = e;
    e = toBound(compressBlockTHUMB58HFastest(img, width, startx, starty, s1, s2));
    if (e < bound) bound = e;

    c.D = compressBlockDifferentialExhaustive(img, width, startx, starty, c.d1, c.d2, bound);
    if (c.D < bound) bound = c.D;
    compressBlockPlanar57Exhaustive(img, width, startx, starty, c.p1, c.p2, bound, eR, eG, eB);
    // The planar search's own result is not read here, so its words are decoded and measured to
    // get P.
    decompressBlockPlanar57(c.p1, c.p2, imgdec, 4, 0, 0);
    c.P = calcBlockErrorRGB(img, imgdec, width, startx, starty);
    if (static_cast<double>(bound) > c.P) bound = toBound(c.P);
    c.I = compressBlockIndividualExhaustive(img, width, startx, starty, c.i1, c.i2, bound);
    if (c.I < bound) bound = c.I;
    c.Hx = compressBlockTHUMB58HExhaustive(img, width, startx, starty, c.h1, c.h2, bound);
    // The H search returns its fast starting error when no pair beats the bound: with a start of
    // 900 and a bound of 600 it can return 900, which must not raise the bound.
    if (c.Hx < bound) bound = c.Hx;
    c.Tx = compressBlockTHUMB59TExhaustive(img, width, startx, starty, c.t1, c.t2, bound);
    chooseETC2(c, compressed1, compressed2);
}

void compressBlockETC2ExhaustivePerceptual(const uint8_t* img, uint8_t* imgdec, int width,
                                           int startx, int starty, unsigned int& compressed1,
                                           unsigned int& compressed2)
{
    ETC2Candidates c{};
    compressBlockDiffFlipFastPerceptual(img, imgdec, width, startx, starty, c.f1, c.f2);
    decompressBlockDiffFlip(c.f1, c.f2, imgdec, 4, 0, 0);
    // The factor 1000 puts the weighted error on the integer scale of the searches, whose H
    // weights are 299, 587 and 114.
    c.F = toBound(1000.0 * calcBlockPerceptualErrorRGB(img, imgdec, width, startx, starty));
    // The cap is 16 * 255 * 255 * 1000 = 1040400000, as the weights sum to 1000; it still fits in
    // 32 bits.
    unsigned int bound = c.F < 1040400000u ? c.F : 1040400000u;

    unsigned int l1 = 0, l2 = 0, eR = 0, eG = 0, eB = 0;
    compressBlockPlanar57(img, width, startx, starty, l1, l2);
    decompressBlockPlanar57errorPerComponent(l1, l2, imgdec, width, startx, starty, img, eR, eG, eB);
    const double p0 = 1000.0 * calcBlockPerceptualErrorRGB(img, imgdec, width, startx, starty);
    if (static_cast<double>(bound) > p0) bound = toBound(p0);

    unsigned int s1 = 0, s2 = 0;
    unsigned int e = toBound(compressBlockTHUMB59TFastestPerceptual1000(img, width, startx, starty, s1, s2));
    if (e < bound) bound = e;
    e = compressBlockTHUMB58HFastestPerceptual1000(img, width, startx, starty, s1, s2);
    if (e < bound) bound = e;

    // The per-channel errors are unweighted, so they are scaled here to match the bound: a red
    // error of 100 becomes 29900.
    compressBlockPlanar57ExhaustivePerceptual(img, width, startx, starty, c.p1, c.p2, bound,
                                              eR * 299u, eG * 587u, eB * 114u);
    decompressBlockPlanar57(c.p1, c.p2, imgdec, 4, 0, 0);
    c.P = 1000.0 * calcBlockPerceptualErrorRGB(img, imgdec, width, startx, starty);
    if (static_cast<double>(bound) > c.P) bound = toBound(c.P);
    c.D = compressBlockDifferentialExhaustivePerceptual(img, width, startx, starty, c.d1, c.d2, bound);
    if (c.D < bound) bound = c.D;
    c.I = compressBlockIndividualExhaustivePerceptual(img, width, startx, starty, c.i1, c.i2, bound);
    if (c.I < bound) bound = c.I;
    c.Hx = compressBlockTHUMB58HExhaustivePerceptual(img, width, startx, starty, c.h1, c.h2, bound);
    if (c.Hx < bound) bound = c.Hx;
    c.Tx = compressBlockTHUMB59TExhaustivePerceptual(img, width, startx, starty, c.t1, c.t2, bound);
    // Ties follow the fixed order of chooseETC2, not the search order, so differential wins over
    // an equal planar error although planar was searched first.
    chooseETC2(c, compressed1, compressed2);
}

} // namespace qeltexture
