// Encoders of ETC2 RGB with punch-through alpha: the differential encoder (with or without the
// transparent index), the T encoder whose transparent pixels take index 2, the error measure of
// punch-through candidates and the small helpers of the family.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <cstddef>

namespace qeltexture {

namespace {

/// @brief Byte offset of pixel (x, y) of an RGB8 image of the given row width.
inline std::ptrdiff_t rgbAt(int width, int x, int y)
{
    // The cast comes before the multiplication so that the product is formed in ptrdiff_t and not
    // in int. Rows are width pixels of 3 bytes with no padding: at width 8, pixel (2, 1) starts at
    // byte 30.
    return (static_cast<std::ptrdiff_t>(y) * width + x) * 3;
}

/// @brief Offset of pixel (x, y) of a one-byte-per-pixel alpha image.
inline std::ptrdiff_t alphaAt(int width, int x, int y)
{
    return static_cast<std::ptrdiff_t>(y) * width + x;
}

/// @brief Encodes one orientation of the differential punch-through block; returns its error.
unsigned int encodeDifferentialAlphaFlip(bool isTransparent, const uint8_t* img,
                                         const uint8_t* alphaimg, int width, int startx,
                                         int starty, int flip, unsigned int& word1,
                                         unsigned int& word2)
{
    // Weighted mean colour of each half: transparent pixels count with a tiny weight so that a
    // fully transparent half still gets the plain mean of its colours.
    float avg[2][3];
    for (int h = 0; h < 2; ++h) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        float weight = 0.0f;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y) {
                // Flip 0 splits the block into left and right halves, flip 1 into upper and lower
                // ones.
                const int half = flip ? (y >= 2) : (x >= 2);
                if (half != h) continue;
                const uint8_t* p = img + rgbAt(width, startx + x, starty + y);
                // The small weight also keeps the divisor below above zero. With one opaque pixel
                // of value 200 and seven transparent ones of value 0, the mean is 200 / 1.0007,
                // about 199.9.
                const float w = alphaimg[alphaAt(width, startx + x, starty + y)] >= 128 ? 1.0f : 0.0001f;
                for (int c = 0; c < 3; ++c) sum[c] += w * static_cast<float>(p[c]);
                weight += w;
            }
        for (int c = 0; c < 3; ++c) avg[h][c] = sum[c] / weight;
    }

    int c1[3];
    int c2[3];
    uint8_t widened[3];
    quantize555ColorCombined(avg[0], c1, widened);
    quantize555ColorCombined(avg[1], c2, widened);
    int delta[3];
    int colour[2][3];
    for (int c = 0; c < 3; ++c) {
        // The second colour is stored as a three-bit signed difference from the first, so each
        // step is limited to -4..3 and c2 is rebuilt from it. Levels 10 and 20 give d = 3 and c2 =
        // 13, which widens to 107. Limiting moves c2 towards c1, so it stays between the two
        // original levels.
        int d = c2[c] - c1[c];
        d = d < -4 ? -4 : (d > 3 ? 3 : d);
        delta[c] = d;
        c2[c] = c1[c] + d;
        colour[0][c] = (c1[c] << 3) | (c1[c] >> 2);
        colour[1][c] = (c2[c] << 3) | (c2[c] >> 2);
    }

    // Opacity and colour of every pixel, x outer and y inner, and the half each belongs to.
    bool opaque[16];
    int half[16];
    int rgb[16][3];
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            // This column-first number is also the pixel's bit position in both halves of word2.
            const int p = 4 * x + y;
            const uint8_t* px = img + rgbAt(width, startx + x, starty + y);
            opaque[p] = alphaimg[alphaAt(width, startx + x, starty + y)] >= 128;
            half[p] = flip ? (y >= 2) : (x >= 2);
            for (int c = 0; c < 3; ++c) rgb[p][c] = px[c];
        }

    // The start value is 16 * 3 * 255 * 255, more than the eight pixels of a half can reach, so
    // table 0 is always accepted first and later tables must be strictly better.
    unsigned int bestErr[2] = {3121200u, 3121200u};
    int bestTable[2] = {0, 0};
    unsigned int bestMsb[2] = {0, 0};
    unsigned int bestLsb[2] = {0, 0};
    for (int t = 0; t < 8; ++t) {
        const int* row = compressParams[2 * t];
        // The candidate colour of every half and column: with the transparent flag column 1
        // is not used and column 2 is the half's colour itself.
        int cand[2][4][3];
        for (int h = 0; h < 2; ++h)
            for (int col = 0; col < 4; ++col) {
                const int m = (isTransparent && col == 2) ? 0 : row[col];
                for (int c = 0; c < 3; ++c) {
                    const int v = colour[h][c] + m;
                    cand[h][col][c] = v < 0 ? 0 : (v > 255 ? 255 : v);
                }
            }
        unsigned int err[2] = {0, 0};
        unsigned int msb[2] = {0, 0};
        unsigned int lsb[2] = {0, 0};
        for (int p = 0; p < 16; ++p) {
            // A transparent pixel keeps column 1 and adds no error, so it has no say in the choice
            // of table. With the flag set, opaque pixels skip that column, which leaves its index
            // to the transparent ones.
            int bestCol = 1;
            unsigned int pixErr = 0;
            if (opaque[p]) {
                // Twice the largest possible pixel error of 195075, so the first column tried
                // always replaces it. On a tie the lower column stays.
                pixErr = 390150u;
                bestCol = 0;
                for (int col = 0; col < 4; ++col) {
                    if (isTransparent && col == 1) continue;
                    const int* cc = cand[half[p]][col];
                    const int dr = rgb[p][0] - cc[0];
                    const int dg = rgb[p][1] - cc[1];
                    const int db = rgb[p][2] - cc[2];
                    const unsigned int e = static_cast<unsigned int>(dr * dr + dg * dg + db * db);
                    if (e < pixErr) {
                        pixErr = e;
                        bestCol = col;
                    }
                }
            }
            // scramble turns the table column into the stored two-bit index, whose high and low
            // bits go to separate masks at bit p.
            const unsigned int index = static_cast<unsigned int>(scramble[bestCol]);
            msb[half[p]] |= ((index >> 1) & 1u) << p;
            lsb[half[p]] |= (index & 1u) << p;
            err[half[p]] += pixErr;
        }
        // The halves share no pixels, so each keeps its own best table and masks independently of
        // the other.
        for (int h = 0; h < 2; ++h)
            if (err[h] < bestErr[h]) {
                bestErr[h] = err[h];
                bestTable[h] = t;
                bestMsb[h] = msb[h];
                bestLsb[h] = lsb[h];
            }
    }

    // Masking with 7 keeps the two's complement form of a negative step: -1 is stored as 7 and -4
    // as 4. Bit 1 is clear when the block uses the transparent index and set otherwise; bit 0
    // holds the orientation.
    word1 = (static_cast<unsigned int>(c1[0]) << 27) | ((delta[0] & 7u) << 24) |
            (static_cast<unsigned int>(c1[1]) << 19) | ((delta[1] & 7u) << 16) |
            (static_cast<unsigned int>(c1[2]) << 11) | ((delta[2] & 7u) << 8) |
            (static_cast<unsigned int>(bestTable[0]) << 5) |
            (static_cast<unsigned int>(bestTable[1]) << 2) | (isTransparent ? 0u : 2u) |
            static_cast<unsigned int>(flip);
    // Each half only set the bits of its own pixels, so the masks merge without overlap.
    word2 = ((bestMsb[0] | bestMsb[1]) << 16) | (bestLsb[0] | bestLsb[1]);
    return bestErr[0] + bestErr[1];
}

} // namespace

unsigned int compressBlockDifferentialWithAlpha(bool isTransparent, const uint8_t* img,
                                                const uint8_t* alphaimg, int width, int startx,
                                                int starty, unsigned int& compressed1,
                                                unsigned int& compressed2)
{
    unsigned int w1 = 0;
    unsigned int w2 = 0;
    const unsigned int err0 =
        encodeDifferentialAlphaFlip(isTransparent, img, alphaimg, width, startx, starty, 0, w1, w2);
    unsigned int f1 = 0;
    unsigned int f2 = 0;
    const unsigned int err1 =
        encodeDifferentialAlphaFlip(isTransparent, img, alphaimg, width, startx, starty, 1, f1, f2);
    // Both orientations are always encoded in full; on equal error the unflipped one is kept.
    if (err1 < err0) {
        compressed1 = f1;
        compressed2 = f2;
        return err1;
    }
    compressed1 = w1;
    compressed2 = w2;
    return err0;
}

double calcBlockErrorRGBA(const uint8_t* img, const uint8_t* imgdec, const uint8_t* alpha,
                          int width, int startx, int starty)
{
    double sum = 0.0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            if (alpha[alphaAt(width, startx + x, starty + y)] <= 128) continue;
            const uint8_t* p = img + rgbAt(width, startx + x, starty + y);
            // The decoded image is a single packed 4x4 block, so it is addressed from its own
            // origin with a row width of 4, unlike the source.
            const uint8_t* q = imgdec + rgbAt(4, x, y);
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>(p[c]) - static_cast<double>(q[c]);
                sum += d * d;
            }
        }
    return sum;
}

// Tries both orders of the colour pair with all eight distances. The pair is exchanged in place,
// so on return colorsRGB444 is in the order that distance and pixel_indices refer to, and the
// caller must pack it only after this call.
double calculateError59TAlpha(const uint8_t* srcimg, const uint8_t* alpha, int width, int startx,
                              int starty, uint8_t colorsRGB444[2][3], uint8_t& distance,
                              unsigned int& pixel_indices)
{
    // The pixels in row order (the order of the index word) and which of them are opaque.
    int rgb[16][3];
    bool opaque[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = srcimg + rgbAt(width, startx + x, starty + y);
            for (int c = 0; c < 3; ++c) rgb[4 * y + x][c] = p[c];
            opaque[4 * y + x] = alpha[alphaAt(width, startx + x, starty + y)] != 0;
        }
    const auto error = [&](int p, const int* c) {
        const int dr = rgb[p][0] - c[0];
        const int dg = rgb[p][1] - c[1];
        const int db = rgb[p][2] - c[2];
        return static_cast<unsigned int>(dr * dr + dg * dg + db * db);
    };

    // Far above the largest block sum of 16 * 195075, so the first candidate is always accepted
    // and the outputs are always written.
    double bestErr = 1.0404e9;
    int bestPass = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) swapColors(colorsRGB444);
        int first[3];
        int second[3];
        for (int c = 0; c < 3; ++c) {
            // Multiplying by 17 repeats the four bits in both nibbles: level 10 becomes 170 and
            // level 15 becomes 255.
            first[c] = colorsRGB444[0][c] * 17;
            second[c] = colorsRGB444[1][c] * 17;
        }
        unsigned int toFirst[16];
        // The error against the first colour does not depend on the distance, so it is computed
        // once per pass.
        for (int p = 0; p < 16; ++p) toFirst[p] = error(p, first);
        for (int d = 0; d < 8; ++d) {
            // Paint colours 0, 1 and 3 of the T mode; 2 is the transparent index.
            const int dist = table58H[d];
            int up[3];
            int down[3];
            for (int c = 0; c < 3; ++c) {
                up[c] = clamp(second[c] + dist);
                down[c] = clamp(second[c] - dist);
            }
            // Whole-number errors: the unsigned sum equals the double sum.
            unsigned int sum = 0;
            unsigned int indices = 0;
            for (int p = 0; p < 16; ++p) {
                // A transparent pixel takes index 2 at no cost. Opaque pixels choose among 0, 1
                // and 3, and a tie goes to the lower index.
                unsigned int index = 2;
                unsigned int err = 0;
                if (opaque[p]) {
                    index = 0;
                    err = toFirst[p];
                    const unsigned int e1 = error(p, up);
                    if (e1 < err) {
                        index = 1;
                        err = e1;
                    }
                    const unsigned int e3 = error(p, down);
                    if (e3 < err) {
                        index = 3;
                        err = e3;
                    }
                }
                // After sixteen shifts pixel 0 sits in the top two bits and pixel 15 in the lowest
                // two. A fully transparent block gives 0xAAAAAAAA.
                indices = (indices << 2) | index;
                sum += err;
            }
            // The strict comparison keeps the earlier order and the smaller distance on a tie.
            if (static_cast<double>(sum) < bestErr) {
                bestErr = sum;
                bestPass = pass;
                distance = static_cast<uint8_t>(d);
                pixel_indices = indices;
            }
        }
    }
    // The pair is still exchanged from pass 1 here, so it is turned back when the given order won.
    if (bestPass == 0) swapColors(colorsRGB444);
    return bestErr;
}

double compressBlockTHUMB59TAlpha(const uint8_t* img, const uint8_t* alpha, int width,
                                  int startx, int starty, unsigned int& compressed1,
                                  unsigned int& compressed2)
{
    uint8_t colors[2][3];
    // The clustering does not receive alpha; transparency takes effect only in the search below.
    computeColorLBGHalfIntensityFast(img, width, startx, starty, colors);
    uint8_t levels[2][3];
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 3; ++c) levels[i][c] = static_cast<uint8_t>((15 * colors[i][c] + 120) / 255);
    uint8_t distance = 0;
    unsigned int indices = 0;
    const double err =
        calculateError59TAlpha(img, alpha, width, startx, starty, levels, distance, indices);
    // Six four-bit levels fill bits 26 to 3 and the distance bits 2 to 0. With the 32 index bits
    // this makes the 59 bits that stuff59bitsDiffFalse takes.
    compressed1 = (static_cast<unsigned int>(levels[0][0]) << 23) |
                  (static_cast<unsigned int>(levels[0][1]) << 19) |
                  (static_cast<unsigned int>(levels[0][2]) << 15) |
                  (static_cast<unsigned int>(levels[1][0]) << 11) |
                  (static_cast<unsigned int>(levels[1][1]) << 7) |
                  (static_cast<unsigned int>(levels[1][2]) << 3) | (distance & 7u);
    compressed2 = indexConversion(indices);
    return err;
}

void stuff59bitsDiffFalse(unsigned int thumbT59W1, unsigned int thumbT59W2,
                          unsigned int& thumbTW1, unsigned int& thumbTW2)
{
    stuff59bits(thumbT59W1, thumbT59W2, thumbTW1, thumbTW2);
    // Bit 1 is the one the differential encoder also leaves clear for a block with transparency.
    // It is cleared last because the call above fills the word.
    thumbTW1 &= ~2u;
}

// Reports whether at least one pixel of the 4x4 block has alpha below 128, the same limit the
// differential encoder uses: 127 counts as transparent, 128 does not. The block must lie wholly
// inside the image, as no bounds are checked.
bool hasAlpha(const uint8_t* alphaimg, int ix, int iy, int width)
{
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            if (alphaimg[alphaAt(width, ix + x, iy + y)] < 128) return true;
    return false;
}

} // namespace qeltexture
