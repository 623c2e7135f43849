// Block error measures (plain and perceptually weighted), the fast ETC1 encoders that keep the
// better of two cheap candidates, and the combined perceptual ETC1 encoder.
#include "Library/Source/Codecs/ETC/ETCEncodeETC1Common.h"
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <cstddef>

namespace qeltexture {

namespace {

/// @brief Plain or weighted squared error; pixels column by column, channels R, G, B, which
/// fixes the last bits of the weighted sum.
template <bool Perceptual>
double blockError(const uint8_t* img, const uint8_t* imgdec, int width, int startx, int starty)
{
    // The weights add up to 1, so a difference of 10 in all three channels costs 100 here against
    // 300 in the plain measure. The two measures are therefore on different scales, and their
    // results must not be compared with each other.
    const double weights[3] = {0.299, 0.587, 0.114};
    double sum = 0.0;
    for (int x = startx; x < startx + 4; ++x)
        for (int y = starty; y < starty + 4; ++y) {
            // The row offset is computed in ptrdiff_t because y * width can exceed the range of
            // int on a large image.
            const uint8_t* p = img + (static_cast<std::ptrdiff_t>(y) * width + x) * 3;
            // The decoded side is a packed block four pixels wide with its own origin, so startx
            // and starty are taken off: the pixel one right and two down in the block is read from
            // byte (2 * 4 + 1) * 3 = 27.
            const uint8_t* q = imgdec + ((y - starty) * 4 + (x - startx)) * 3;
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>(p[c]) - static_cast<double>(q[c]);
                if (Perceptual)
                    sum += weights[c] * (d * d);
                else
                    sum += d * d;
            }
        }
    return sum;
}

/// @brief Mean colour of a half (integer sums x 0.125 in double, stored as float).
void halfAverage(const uint8_t* img, int width, int x0, int y0, int w, int h, float avg[3])
{
    // The factor 0.125 below is one eighth, so w * h must be 8, as it is for both 2x4 and 4x2
    // halves. A channel sum is at most 8 * 255 = 2040, and eighths of that size fit a float
    // exactly.
    int sum[3] = {0, 0, 0};
    for (int x = x0; x < x0 + w; ++x)
        for (int y = y0; y < y0 + h; ++y) {
            const uint8_t* p = img + (static_cast<std::ptrdiff_t>(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
    for (int c = 0; c < 3; ++c) avg[c] = static_cast<float>(sum[c] * 0.125);
}

/// @brief The fast ETC1 encoders: the average and the combined candidate (plain or perceptual),
/// each decoded into the scratch and measured; the combined one is kept only when strictly
/// better. Returns the kept candidate's error; the scratch holds the combined decoding.
template <bool Perceptual>
double fastPair(const uint8_t* img, uint8_t* imgdec, int width, int startx, int starty,
                unsigned int& compressed1, unsigned int& compressed2)
{
    unsigned int a1 = 0, a2 = 0;
    if (Perceptual)
        compressBlockDiffFlipAveragePerceptual(img, width, startx, starty, a1, a2);
    else
        compressBlockDiffFlipAverage(img, width, startx, starty, a1, a2);
    decompressBlockDiffFlip(a1, a2, imgdec, 4, 0, 0);
    // This has to be measured before the second candidate is decoded, because both decodings go to
    // the same scratch block.
    const double errAverage = blockError<Perceptual>(img, imgdec, width, startx, starty);
    unsigned int c1 = 0, c2 = 0;
    if (Perceptual)
        compressBlockDiffFlipCombinedPerceptual(img, width, startx, starty, c1, c2);
    else
        compressBlockDiffFlipCombined(img, width, startx, starty, c1, c2);
    decompressBlockDiffFlip(c1, c2, imgdec, 4, 0, 0);
    const double errCombined = blockError<Perceptual>(img, imgdec, width, startx, starty);
    // On equal errors the average candidate stays.
    if (errCombined < errAverage) {
        compressed1 = c1;
        compressed2 = c2;
        return errCombined;
    }
    compressed1 = a1;
    compressed2 = a2;
    return errAverage;
}

} // namespace

// Here imgdec is a packed 4x4 RGB block, not an image of the given width. The largest possible
// result is 48 * 255 * 255 = 3121200.
double calcBlockErrorRGB(const uint8_t* img, const uint8_t* imgdec, int width, int startx,
                         int starty)
{
    return blockError<false>(img, imgdec, width, startx, starty);
}

// Takes the same packed 4x4 block as the plain measure, but the weights limit the result to 16 *
// 255 * 255 = 1040400.
double calcBlockPerceptualErrorRGB(const uint8_t* img, const uint8_t* imgdec, int width,
                                   int startx, int starty)
{
    return blockError<true>(img, imgdec, width, startx, starty);
}

double compressBlockDiffFlipFast(const uint8_t* img, uint8_t* imgdec, int width, int startx,
                                 int starty, unsigned int& compressed1, unsigned int& compressed2)
{
    return fastPair<false>(img, imgdec, width, startx, starty, compressed1, compressed2);
}

// Unlike the plain version, this one drops the error of the kept candidate, so a caller that needs
// it has to decode the words and measure them again.
void compressBlockDiffFlipFastPerceptual(const uint8_t* img, uint8_t* imgdec, int width,
                                         int startx, int starty, unsigned int& compressed1,
                                         unsigned int& compressed2)
{
    fastPair<true>(img, imgdec, width, startx, starty, compressed1, compressed2);
}

// Builds a complete pair of words for each of the two ways to split the block and returns the pair
// with the lower summed error. Each split decides for itself between differential and individual
// colours.
void compressBlockDiffFlipCombinedPerceptual(const uint8_t* img, int width, int startx,
                                             int starty, unsigned int& compressed1,
                                             unsigned int& compressed2)
{
    unsigned int words[2][2];
    int orientationErr[2];
    // Flip 0 splits the block into left and right halves of 2x4 pixels, flip 1 into upper and
    // lower halves of 4x2.
    for (int flip = 0; flip < 2; ++flip) {
        const int hw = flip ? 4 : 2;
        const int hh = flip ? 2 : 4;
        const int x2 = flip ? startx : startx + 2;
        const int y2 = flip ? starty + 2 : starty;
        float avg[2][3];
        halfAverage(img, width, startx, starty, hw, hh, avg[0]);
        halfAverage(img, width, x2, y2, hw, hh, avg[1]);

        int levels[2][3];
        uint8_t ignored[3];
        quantize555ColorCombinedPerceptual(avg[0], levels[0], ignored);
        quantize555ColorCombinedPerceptual(avg[1], levels[1], ignored);
        bool differential = true;
        for (int c = 0; c < 3; ++c) {
            // The second colour is stored as a 3-bit signed step from the first. Levels 10 and 13
            // fit (step 3), but 10 and 14 do not, and one such channel moves the whole split to
            // individual colours.
            const int d = levels[1][c] - levels[0][c];
            if (d < -4 || d > 3) differential = false;
        }
        uint8_t colour[2][3];
        if (differential) {
            // Widens 5 bits to 8 by repeating the top bits, so 20 becomes 160 | 5 = 165 and 31
            // becomes 255. The table search then works on the widened colours.
            for (int h = 0; h < 2; ++h)
                for (int c = 0; c < 3; ++c)
                    colour[h][c] = static_cast<uint8_t>((levels[h][c] << 3) | (levels[h][c] >> 2));
        } else {
            // Quantizes again from the unrounded averages, overwriting the 5-bit levels; the
            // packing below relies on levels holding 4-bit values in this case.
            quantize444ColorCombinedPerceptual(avg[0], levels[0], ignored);
            quantize444ColorCombinedPerceptual(avg[1], levels[1], ignored);
            // Repeats the four bits, so 9 becomes 0x99 = 153.
            for (int h = 0; h < 2; ++h)
                for (int c = 0; c < 3; ++c)
                    colour[h][c] = static_cast<uint8_t>((levels[h][c] << 4) | levels[h][c]);
        }

        // Per half the first of tables 0..7 of least perceptual float error.
        float bestErr[2] = {3121200.0f, 3121200.0f};
        unsigned int bestTable[2] = {0, 0};
        unsigned int bestMsb[2] = {0, 0};
        unsigned int bestLsb[2] = {0, 0};
        for (int h = 0; h < 2; ++h) {
            const int hx = h ? x2 : startx;
            const int hy = h ? y2 : starty;
            bestErr[h] = flip ? etc1enc::searchAllTablesPercep4x2(img, width, hx, hy, colour[h],
                                                                   bestTable[h], bestMsb[h],
                                                                   bestLsb[h])
                              : etc1enc::searchAllTablesPercep2x4(img, width, hx, hy, colour[h],
                                                                   bestTable[h], bestMsb[h],
                                                                   bestLsb[h]);
        }
        // Each half is cut to an integer before the addition, so 100.9 and 50.9 count as 150. The
        // choice between the splits rests on these integers, and rounding the sum instead could
        // change it.
        orientationErr[flip] = static_cast<int>(bestErr[0]) + static_cast<int>(bestErr[1]);

        unsigned int w1;
        if (differential) {
            // Bit 1 marks differential mode.
            w1 = 2u;
            for (int c = 0; c < 3; ++c) {
                // Keeps the low three bits of the two's complement step: -1 is stored as 7 and -4
                // as 4.
                const unsigned int d = static_cast<unsigned int>(levels[1][c] - levels[0][c]) & 7u;
                // Red takes bits 31..27 for the level and 26..24 for the step; green and blue
                // follow 8 and 16 bits lower.
                w1 |= (static_cast<unsigned int>(levels[0][c]) << (27 - 8 * c)) | (d << (24 - 8 * c));
            }
        } else {
            // Bit 1 stays clear for individual mode. Each channel fills one byte, with the first
            // half's level in the upper four bits and the second half's in the lower four.
            w1 = 0u;
            for (int c = 0; c < 3; ++c)
                w1 |= (static_cast<unsigned int>(levels[0][c]) << (28 - 8 * c)) |
                      (static_cast<unsigned int>(levels[1][c]) << (24 - 8 * c));
        }
        // The table numbers go to bits 7..5 and 4..2, and the split to bit 0.
        w1 |= (bestTable[0] << 5) | (bestTable[1] << 2) | static_cast<unsigned int>(flip);
        unsigned int w2;
        // Pixel bits run down the columns, high index bits in the upper 16 and low ones in the
        // lower 16. A lower half therefore starts 2 bits after the upper one, and a right half 8
        // bits after the left one.
        if (flip)
            w2 = ((bestMsb[0] | (bestMsb[1] << 2)) << 16) | (bestLsb[0] | (bestLsb[1] << 2));
        else
            w2 = bestLsb[0] | (bestLsb[1] << 8) | (bestMsb[0] << 16) | (bestMsb[1] << 24);
        words[flip][0] = w1;
        words[flip][1] = w2;
    }
    // On a tie the left and right split wins.
    const int chosen = orientationErr[0] > orientationErr[1] ? 1 : 0;
    compressed1 = words[chosen][0];
    compressed2 = words[chosen][1];
}

} // namespace qeltexture
