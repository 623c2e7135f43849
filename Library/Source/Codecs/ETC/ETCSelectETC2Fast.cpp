// Fast ETC2 mode selection: one quick encoder per mode (ETC1, planar, T, H), every candidate
// decoded and measured, a winning T or H candidate refined by a slower clustering encoder, and
// for punch-through alpha the three transparent-capable modes tried first.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <cstdio>

namespace qeltexture {

namespace {

/// @brief Which mode a candidate block is in, for packing the winner.
enum class EFastWinner { ETC1, Planar, T, H };

/// @brief The candidate measure of one selection variant: plain, or perceptual x 1000.
template <bool Perceptual>
double measure(const uint8_t* img, const uint8_t* imgdec, int width, int startx, int starty)
{
    // The factor of 1000 puts perceptual errors on the scale that compressBlockETC2FastPerceptual
    // uses for its ETC1 error. Results of the two variants are not comparable, so one selection
    // must stay with one variant.
    if (Perceptual) return 1000.0 * calcBlockPerceptualErrorRGB(img, imgdec, width, startx, starty);
    return calcBlockErrorRGB(img, imgdec, width, startx, starty);
}

/// @brief Steps 2 to 8 of the selection: planar, T and H candidates against a given first best,
/// refinement of a T or H winner and packing into block words.
template <bool Perceptual>
void selectOtherModes(const uint8_t* img, uint8_t* imgdec, int width, int startx, int starty,
                      unsigned int etc1Word1, unsigned int etc1Word2, double etc1Err,
                      unsigned int& compressed1, unsigned int& compressed2)
{
    // p1 and p2 hold the planar candidate in its own packed form, not as block words; stuff57bits
    // converts it at the end if it wins.
    unsigned int p1 = 0, p2 = 0;
    compressBlockPlanar57(img, width, startx, starty, p1, p2);
    // imgdec serves as a scratch image 4 pixels wide, written from its origin, while img is read
    // at (startx, starty). The next decode overwrites it, so a candidate must be measured before
    // another is decoded.
    decompressBlockPlanar57(p1, p2, imgdec, 4, 0, 0);
    const double planarErr = measure<Perceptual>(img, imgdec, width, startx, starty);

    unsigned int t1 = 0, t2 = 0;
    if (Perceptual)
        compressBlockTHUMB59TFastestPerceptual1000(img, width, startx, starty, t1, t2);
    else
        compressBlockTHUMB59TFastest(img, width, startx, starty, t1, t2);
    decompressBlockTHUMB59T(t1, t2, imgdec, 4, 0, 0);
    double tErr = measure<Perceptual>(img, imgdec, width, startx, starty);

    unsigned int h1 = 0, h2 = 0;
    if (Perceptual)
        compressBlockTHUMB58HFastestPerceptual1000(img, width, startx, starty, h1, h2);
    else
        compressBlockTHUMB58HFastest(img, width, startx, starty, h1, h2);
    decompressBlockTHUMB58H(h1, h2, imgdec, 4, 0, 0);
    double hErr = measure<Perceptual>(img, imgdec, width, startx, starty);

    // The ETC1 words are the starting best and the comparisons are strict, so a tie keeps the
    // earlier candidate in the order ETC1, planar, T, H. With errors 500, 500, 480 and 480, planar
    // fails to replace ETC1, T wins and H fails to replace T.
    EFastWinner winner = EFastWinner::ETC1;
    double best = etc1Err;
    if (planarErr < best) {
        best = planarErr;
        winner = EFastWinner::Planar;
    }
    if (tErr < best) {
        best = tErr;
        winner = EFastWinner::T;
    }
    if (hErr < best) {
        best = hErr;
        winner = EFastWinner::H;
    }

    // Only the winning mode pays for the slower encoder. Both variants call the same one, but its
    // result is judged by the variant's own measure and kept only when strictly better: a first H
    // error of 480 is replaced by 450 but not by 480. Refinement can therefore only lower the
    // winner's error, and the choice of mode stands.
    if (winner == EFastWinner::H) {
        unsigned int r1 = 0, r2 = 0;
        compressBlockTHUMB58HFast(img, width, startx, starty, r1, r2);
        decompressBlockTHUMB58H(r1, r2, imgdec, 4, 0, 0);
        const double e = measure<Perceptual>(img, imgdec, width, startx, starty);
        if (e < hErr) {
            hErr = e;
            h1 = r1;
            h2 = r2;
        }
    } else if (winner == EFastWinner::T) {
        unsigned int r1 = 0, r2 = 0;
        compressBlockTHUMB59TFast(img, width, startx, starty, r1, r2);
        decompressBlockTHUMB59T(r1, r2, imgdec, 4, 0, 0);
        const double e = measure<Perceptual>(img, imgdec, width, startx, starty);
        if (e < tErr) {
            tErr = e;
            t1 = r1;
            t2 = r2;
        }
    }

    switch (winner) {
    // These words are already in final form. After the punch-through path they may hold a T or H
    // block rather than an ETC1 one, so they are copied and not packed again.
    case EFastWinner::ETC1:
        compressed1 = etc1Word1;
        compressed2 = etc1Word2;
        break;
    case EFastWinner::Planar:
        stuff57bits(p1, p2, compressed1, compressed2);
        break;
    case EFastWinner::T:
        stuff59bits(t1, t2, compressed1, compressed2);
        break;
    case EFastWinner::H:
        stuff58bits(h1, h2, compressed1, compressed2);
        break;
    }
}

/// @brief Steps 1 to 5 of the punch-through path; returns true when the block has transparent
/// pixels and its words are final, else leaves the best candidate for the common selection.
bool selectPunchThrough(const uint8_t* img, const uint8_t* alphaimg, uint8_t* imgdec, int width,
                        int startx, int starty, unsigned int& best1, unsigned int& best2,
                        double& bestErr)
{
    uint8_t alphadec[16];
    unsigned int d1 = 0, d2 = 0;
    // The encoder's own error serves only as a cross-check. A mismatch with the error measured
    // from the decoded block is reported on stderr and encoding continues with the measured value.
    const unsigned int ownErr =
        compressBlockDifferentialWithAlpha(true, img, alphaimg, width, startx, starty, d1, d2);
    decompressBlockDifferentialWithAlpha(d1, d2, imgdec, alphadec, 4, 0, 0);
    const double measured = calcBlockErrorRGBA(img, imgdec, alphaimg, width, startx, starty);
    if (static_cast<double>(ownErr) != measured)
        std::fprintf(stderr, "testerr: %d, etcerr: %lf\n", static_cast<int>(ownErr), measured);
    best1 = d1;
    best2 = d2;
    bestErr = measured;

    unsigned int t1 = 0, t2 = 0;
    compressBlockTHUMB59TAlpha(img, alphaimg, width, startx, starty, t1, t2);
    decompressBlockTHUMB59TAlpha(t1, t2, imgdec, alphadec, 4, 0, 0);
    const double tErr = calcBlockErrorRGBA(img, imgdec, alphaimg, width, startx, starty);
    // A winner is packed at once, because best1 and best2 must hold finished block words whichever
    // candidate supplied them.
    if (tErr < bestErr) {
        bestErr = tErr;
        stuff59bitsDiffFalse(t1, t2, best1, best2);
    }

    unsigned int h1 = 0, h2 = 0;
    compressBlockTHUMB58HAlpha(img, alphaimg, width, startx, starty, h1, h2);
    decompressBlockTHUMB58HAlpha(h1, h2, imgdec, alphadec, 4, 0, 0);
    const double hErr = calcBlockErrorRGBA(img, imgdec, alphaimg, width, startx, starty);
    if (hErr < bestErr) {
        bestErr = hErr;
        stuff58bitsDiffFalse(h1, h2, best1, best2);
    }

    // Blocks with transparent pixels must stop here. The later candidates are measured on colour
    // alone, so one could win on a lower colour error while losing the transparency.
    if (hasAlpha(alphaimg, startx, starty, width)) return true;

    unsigned int o1 = 0, o2 = 0;
    // With no transparent pixel in the block, the differential encoder runs again with its first
    // argument false, and the result goes through the ordinary ETC1 decoder.
    compressBlockDifferentialWithAlpha(false, img, alphaimg, width, startx, starty, o1, o2);
    decompressBlockDiffFlip(o1, o2, imgdec, 4, 0, 0);
    const double oErr = calcBlockErrorRGB(img, imgdec, width, startx, starty);
    if (oErr < bestErr) {
        bestErr = oErr;
        best1 = o1;
        best2 = o2;
    }
    // The best words and error so far become the starting candidate that selectOtherModes has to
    // beat.
    return false;
}

} // namespace

// Selects by plain error. The punch-through path needs both the A1 format and an alpha image; with
// a null alphaimg the block is encoded as opaque.
void compressBlockETC2Fast(const uint8_t* img, const uint8_t* alphaimg, uint8_t* imgdec,
                           int width, int /*height*/, int startx, int starty,
                           unsigned int& compressed1, unsigned int& compressed2,
                           EQELTPixelFormat format)
{
    unsigned int e1 = 0, e2 = 0;
    double etc1Err = 0.0;
    if (format == eQELTPF_ETC2_RGB_A1 && alphaimg != nullptr) {
        // A true result means the words are final, so planar and the opaque T and H modes are
        // skipped.
        if (selectPunchThrough(img, alphaimg, imgdec, width, startx, starty, e1, e2, etc1Err)) {
            compressed1 = e1;
            compressed2 = e2;
            return;
        }
    } else {
        // The error returned by the encoder is used directly as the ETC1 error, without a separate
        // decode and measurement here.
        etc1Err = compressBlockDiffFlipFast(img, imgdec, width, startx, starty, e1, e2);
    }
    selectOtherModes<false>(img, imgdec, width, startx, starty, e1, e2, etc1Err, compressed1,
                            compressed2);
}

// Selects by perceptual error and takes no alpha image, so it has no punch-through path.
void compressBlockETC2FastPerceptual(const uint8_t* img, uint8_t* imgdec, int width, int startx,
                                     int starty, unsigned int& compressed1,
                                     unsigned int& compressed2)
{
    unsigned int a1 = 0, a2 = 0;
    compressBlockDiffFlipFastPerceptual(img, imgdec, width, startx, starty, a1, a2);
    // The ETC1 candidate is decoded and measured here so that its error comes from the same
    // function as those of the other modes.
    decompressBlockDiffFlip(a1, a2, imgdec, 4, 0, 0);
    // The scale must match measure<true>: an error of 2.5 becomes 2500 and loses to a T candidate
    // at 2400, whereas unscaled it would win wrongly.
    const double etc1Err = 1000.0 * calcBlockPerceptualErrorRGB(img, imgdec, width, startx, starty);
    selectOtherModes<true>(img, imgdec, width, startx, starty, a1, a2, etc1Err, compressed1,
                           compressed2);
}

} // namespace qeltexture
