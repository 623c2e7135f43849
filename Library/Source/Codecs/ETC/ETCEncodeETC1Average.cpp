// ETC1 average-colour encoders: each half's base colour is its quantised mean colour; only the
// codewords, the pixel indices and the flip (and, where allowed, the mode) are searched.
#include "Library/Source/Codecs/ETC/ETCEncodeETC1Common.h"

namespace qeltexture {

using namespace etc1enc;

namespace {

// Turns one 4x4 block into the two 32-bit words of an ETC1 block. The public functions at the end
// are thin wrappers: each picks one of three search objects, which pair a codeword search for 2x4
// halves with one for 4x2 halves, and passes it to a shared routine. That routine averages each
// half, rounds the mean to 4-bit or 5-bit levels, runs the search on the resulting base colours
// and packs the cheaper configuration. The search objects are constant and no state survives a
// call, so the wrappers can be called in any order.
const TableSearch<unsigned int> kPlainSearch = {&tryalltables_3bittable2x4,
                                                &tryalltables_3bittable4x2};
const TableSearch<unsigned int> kPercep1000Search = {&tryalltables_3bittable2x4percep1000,
                                                     &tryalltables_3bittable4x2percep1000};
// Counts its errors in int, whereas onlyDiffFlip and onlyIndividual accept only unsigned int
// searches, so this one can go only to encodeDiffFlip.
const TableSearch<int> kPercepSearch = {&tryalltables_3bittable2x4percep,
                                        &tryalltables_3bittable4x2percep};

/// @brief 5-bit level of a mean: 31 m / 255 rounded.
inline int quantMean5(float m)
{
    // The cast truncates, so adding 0.5 rounds to nearest for the non-negative means. A mean of
    // 128 gives 15.56 + 0.5 = 16.06, hence 16; 255 gives 31.5, hence 31, so the result stays
    // within 5 bits.
    return static_cast<int>(31.0 * static_cast<double>(m) / 255.0 + 0.5);
}

/// @brief 4-bit level of a mean by the m / 17 rule (with its small upward bias).
inline int quantMean4Div17(float m)
{
    // The bias matters only just below a halfway point: a mean of 8.499 gives 0.49994 + 0.5001 =
    // 1.00004, hence level 1, where quantMean4Scale15 gives 0. The top is unaffected, as 255 gives
    // 15.5001, hence 15.
    return static_cast<int>(static_cast<double>(m) / 17.0 + 0.5 +
                            static_cast<double>(0.0001f));
}

/// @brief 4-bit level of a mean by the 15 m / 255 rule.
inline int quantMean4Scale15(float m)
{
    // Differs from quantMean4Div17 only by lacking the bias, yet the two are not interchangeable:
    // swapping them can change the encoded words for means close to a halfway point.
    return static_cast<int>(15.0 * static_cast<double>(m) / 255.0 + 0.5);
}

/// @brief Rounds a mean colour to 5-bit levels.
void quantColor5(const float* mean, int* level)
{
    for (int c = 0; c < 3; ++c) level[c] = quantMean5(mean[c]);
}

/// @brief Rounds a mean colour to 4-bit levels by the m / 17 rule.
void quantColor4Div17(const float* mean, int* level)
{
    for (int c = 0; c < 3; ++c) level[c] = quantMean4Div17(mean[c]);
}

/// @brief Differential-only encoding of both configurations; when a configuration's levels do
/// not fit the delta range both halves take one common colour (mean of the means when
/// commonFromMeans, else the mean of the two levels).
unsigned int onlyDiffFlip(const TableSearch<unsigned int>& search, bool commonFromMeans,
                          const uint8_t* img, int width, int startx, int starty,
                          unsigned int& compressed1, unsigned int& compressed2, int* color1,
                          int* color2, int& bestFlip)
{
    ConfigResult<unsigned int> best;
    int bestLevel1[3] = {0, 0, 0};
    int bestLevel2[3] = {0, 0, 0};
    bestFlip = 0;
    for (int flip = 0; flip < 2; ++flip) {
        float mean1[3];
        float mean2[3];
        configMeans(img, width, startx, starty, flip, mean1, mean2);
        int level1[3];
        int level2[3];
        quantColor5(mean1, level1);
        quantColor5(mean2, level2);
        // Differential mode stores the second colour as a 3-bit signed delta per channel, -4 to 3.
        // One channel out of range, such as levels 10 and 14, replaces all three channels in both
        // halves; equal levels give delta 0, which fits.
        if (!fitsDelta(level1, level2)) {
            for (int c = 0; c < 3; ++c) {
                int common;
                if (commonFromMeans) {
                    const float sum = mean1[c] + mean2[c];
                    // Averaging before rounding can give another level than the branch below.
                    // Means 100 and 188 average to 144, which gives 17.51 + 0.5, hence 18.
                    common = static_cast<int>(static_cast<double>(sum) * 0.5 * 31.0 / 255.0 + 0.5);
                } else {
                    // The shift rounds down: means 100 and 188 have levels 12 and 23, and 35 >> 1
                    // is 17.
                    common = (level1[c] + level2[c]) >> 1;
                }
                level1[c] = common;
                level2[c] = common;
            }
        }
        const ConfigResult<unsigned int> r =
            encodeConfig(search, img, width, startx, starty, flip, true, level1, level2);
        // Flip 0 is accepted unconditionally, so the initial error in best is never compared. The
        // strict comparison keeps flip 0 on a tie.
        if (flip == 0 || r.err < best.err) {
            best = r;
            bestFlip = flip;
            // These are the levels after any replacement by the common colour, so they match the
            // packed words.
            for (int c = 0; c < 3; ++c) {
                bestLevel1[c] = level1[c];
                bestLevel2[c] = level2[c];
            }
        }
    }
    compressed1 = best.word1;
    compressed2 = best.word2;
    // The colours are optional, but only as a pair: if either pointer is null, neither is written.
    // They are 5-bit levels, not 8-bit colours.
    if (color1 != nullptr && color2 != nullptr) {
        for (int c = 0; c < 3; ++c) {
            color1[c] = bestLevel1[c];
            color2[c] = bestLevel2[c];
        }
    }
    return best.err;
}

/// @brief Individual-only encoding of both configurations with 4-bit colours by the 15 m / 255
/// rule; reports every half's colour and best error.
unsigned int onlyIndividual(const TableSearch<unsigned int>& search, const uint8_t* img,
                            int width, int startx, int starty, unsigned int& compressed1,
                            unsigned int& compressed2, int* color1, int* color2, int& bestFlip,
                            unsigned int& errUpper, unsigned int& errLower,
                            unsigned int& errLeft, unsigned int& errRight, int* colorUpper,
                            int* colorLower, int* colorLeft, int* colorRight)
{
    // Halves in the order left, right, top, bottom.
    const int hx[4] = {startx, startx + 2, startx, startx};
    // The order matters below: entries 0 and 1 form the side-by-side configuration, 2 and 3 the
    // stacked one, and the first two are averaged and searched as 2x4 halves.
    const int hy[4] = {starty, starty, starty, starty + 2};
    int level[4][3];
    HalfFit<unsigned int> fit[4];
    for (int h = 0; h < 4; ++h) {
        float mean[3];
        if (h < 2)
            computeAverageColor2x4noQuantFloat(img, width, hx[h], hy[h], mean);
        else
            computeAverageColor4x2noQuantFloat(img, width, hx[h], hy[h], mean);
        uint8_t base[3];
        for (int c = 0; c < 3; ++c) {
            level[h][c] = quantMean4Scale15(mean[c]);
            // The search works on the expanded 8-bit colour, while level keeps the 4-bit value
            // that is packed and reported.
            base[c] = expand4(level[h][c]);
        }
        // Individual mode puts no constraint between the two colours, so each half is fitted on
        // its own and four fits cover both configurations.
        fit[h] = fitHalf(search, h >= 2, img, width, hx[h], hy[h], base);
    }
    const unsigned int errSide = fit[0].err + fit[1].err;
    const unsigned int errAbove = fit[2].err + fit[3].err;
    // A tie keeps the side-by-side split. The first half of the winner is then entry 0 or 2, and
    // its partner is the next entry.
    bestFlip = errAbove < errSide ? 1 : 0;
    const int h1 = bestFlip ? 2 : 0;
    const int h2 = h1 + 1;
    compressed1 =
        packIndividualWord(level[h1], level[h2], fit[h1].table, fit[h2].table, bestFlip);
    compressed2 = packIndexWord(fit[h1].msb, fit[h1].lsb, fit[h2].msb, fit[h2].lsb, bestFlip);
    // Unlike in onlyDiffFlip, every colour pointer is written without a null check, so callers
    // must supply arrays of three ints for all six.
    for (int c = 0; c < 3; ++c) {
        color1[c] = level[h1][c];
        color2[c] = level[h2][c];
        colorLeft[c] = level[0][c];
        colorRight[c] = level[1][c];
        colorUpper[c] = level[2][c];
        colorLower[c] = level[3][c];
    }
    // All four errors are reported, whichever flip wins. The return value equals errUpper +
    // errLower when bestFlip is 1, else errLeft + errRight.
    errLeft = fit[0].err;
    errRight = fit[1].err;
    errUpper = fit[2].err;
    errLower = fit[3].err;
    return bestFlip ? errAbove : errSide;
}

} // namespace

// Supplies both a 5-bit and a 4-bit quantiser, as encodeDiffFlip needs one for each mode. The
// caller gets only the two words, with no error value.
void compressBlockDiffFlipAverage(const uint8_t* img, int width, int startx, int starty,
                                  unsigned int& compressed1, unsigned int& compressed2)
{
    encodeDiffFlip(kPlainSearch, quantColor5, quantColor4Div17, img, width, startx, starty,
                   compressed1, compressed2);
}

double compressBlockDiffFlipAveragePerceptual(const uint8_t* img, int width, int startx,
                                              int starty, unsigned int& compressed1,
                                              unsigned int& compressed2)
{
    return static_cast<double>(encodeDiffFlip(kPercepSearch, quantColor5, quantColor4Div17, img,
                                              width, startx, starty, compressed1, compressed2));
}

unsigned int compressBlockOnlyDiffFlipAverage(const uint8_t* img, int width, int startx,
                                              int starty, unsigned int& compressed1,
                                              unsigned int& compressed2, int* best_enc_color1,
                                              int* best_enc_color2, int& best_flip)
{
    return onlyDiffFlip(kPlainSearch, true, img, width, startx, starty, compressed1, compressed2,
                        best_enc_color1, best_enc_color2, best_flip);
}

// Passes null for both colours and keeps the flip in a local, so the caller learns the split only
// from the packed words. An unfit pair falls back to the mean of the levels, not of the means.
unsigned int compressBlockOnlyDiffFlipAveragePerceptual1000(const uint8_t* img, int width,
                                                            int startx, int starty,
                                                            unsigned int& compressed1,
                                                            unsigned int& compressed2)
{
    int flip = 0;
    return onlyDiffFlip(kPercep1000Search, false, img, width, startx, starty, compressed1,
                        compressed2, nullptr, nullptr, flip);
}

unsigned int compressBlockOnlyIndividualAverage(
    const uint8_t* img, int width, int startx, int starty, unsigned int& compressed1,
    unsigned int& compressed2, int* best_enc_color1, int* best_enc_color2, int& best_flip,
    unsigned int& best_err_upper, unsigned int& best_err_lower, unsigned int& best_err_left,
    unsigned int& best_err_right, int* best_color_upper, int* best_color_lower,
    int* best_color_left, int* best_color_right)
{
    return onlyIndividual(kPlainSearch, img, width, startx, starty, compressed1, compressed2,
                          best_enc_color1, best_enc_color2, best_flip, best_err_upper,
                          best_err_lower, best_err_left, best_err_right, best_color_upper,
                          best_color_lower, best_color_left, best_color_right);
}

// Same path and output rules as compressBlockOnlyIndividualAverage; only the search differs, so
// the reported errors are in that search's own measure.
unsigned int compressBlockOnlyIndividualAveragePerceptual1000(
    const uint8_t* img, int width, int startx, int starty, unsigned int& compressed1,
    unsigned int& compressed2, int* best_enc_color1, int* best_enc_color2, int& best_flip,
    unsigned int& best_err_upper, unsigned int& best_err_lower, unsigned int& best_err_left,
    unsigned int& best_err_right, int* best_color_upper, int* best_color_lower,
    int* best_color_left, int* best_color_right)
{
    return onlyIndividual(kPercep1000Search, img, width, startx, starty, compressed1,
                          compressed2, best_enc_color1, best_enc_color2, best_flip,
                          best_err_upper, best_err_lower, best_err_left, best_err_right,
                          best_color_upper, best_color_lower, best_color_left,
                          best_color_right);
}

} // namespace qeltexture
