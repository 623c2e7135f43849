// Planar mode encoder: least-squares fit of the planar colours O, H and V, the small matrix
// helpers, and the per-channel partial errors that the exhaustive planar search combines.
#include "Library/Source/Codecs/ETC/ETCEncoders.h"

#include <cstdio>
#include <cstdlib>

namespace qeltexture {

namespace {

/// Inverse of (A^T A) for the planar design matrix A, row by row.
constexpr double kInverseNormal[3][3] = {{0.2875, -0.0125, -0.0125},
                                         {-0.0125, 0.4875, -0.3125},
                                         {-0.0125, -0.3125, 0.4875}};

/// @brief Weight of colour j (0 = O, 1 = H, 2 = V) in block pixel i = 4y + x.
constexpr double designWeight(int i, int j)
{
    // The three weights of a pixel add up to 1, but the weight of O can be negative: pixel (3, 3)
    // has -0.5 for O and 0.75 each for H and V.
    return j == 0 ? 1.0 - (i % 4) / 4.0 - (i / 4) / 4.0 : (j == 1 ? (i % 4) / 4.0 : (i / 4) / 4.0);
}

/// The design weights of all 16 pixels, [colour][pixel]: quarters, exact in any evaluation.
struct DesignWeights {
    double w[3][16];
};

/// @brief The table of design weights.
constexpr DesignWeights makeDesignWeights()
{
    // The braces matter: before C++20 a constexpr function may not declare an uninitialised
    // variable.
    DesignWeights d{};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 16; ++i) d.w[j][i] = designWeight(i, j);
    return d;
}

// Evaluated at compile time, so the encoder can use it without any set-up call.
constexpr DesignWeights kDesign = makeDesignWeights();

/// @brief Clamps a fitted value to 0..255.
inline double clampFit(double v)
{
    // The fit extrapolates and can leave the byte range even though all pixels are inside it.
    return v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v);
}

/// @brief Widens a stored component of the given bit count (6 or 7) to 8 bits.
template <int kBits>
inline int widen(int c)
{
    // Repeats the top bits in the low ones so that the full range is reached: with 6 bits 40
    // becomes 162 and 63 becomes 255, with 7 bits 100 becomes 201 and 127 becomes 255.
    return kBits == 6 ? ((c << 2) | (c >> 4)) : ((c << 1) | (c >> 6));
}

/// @brief Planar prediction of one channel at (x, y) from widened O, H, V, clamped to 0..255.
inline int predict(int o, int h, int v, int x, int y)
{
    // Works in quarters, and the added 2 rounds to the nearest value. With O = 100, H = 50, V = 0
    // at (3, 3) the sum is -150 - 300 + 400 + 2 = -48, which gives -12 and is then clamped to 0.
    const int s = x * (h - o) + y * (v - o) + 4 * o + 2;
    // Floor division by 4, also for negative sums.
    const int q = s >= 0 ? s / 4 : -((-s + 3) / 4);
    // With colours in 0..255 and x and y in 0..3, q lies between -127 and 383, so the offset of
    // 255 keeps the index positive.
    return clamp_table[q + 255];
}

/// Channel description of the partial-error functions: byte offset, stored bits, square table.
struct Red6 {
    static constexpr int kOffset = 0;
    static constexpr int kBits = 6;
};
// The square table is not part of the description but a function argument, which lets one
// description serve both the plain and the weighted measure.
struct Green7 {
    static constexpr int kOffset = 1;
    static constexpr int kBits = 7;
};
// Differs from red only in the byte offset; a separate type lets the templates fix the offset at
// compile time.
struct Blue6 {
    static constexpr int kOffset = 2;
    static constexpr int kBits = 6;
};

/// @brief Squared error of one pixel of the 64-byte block against a planar prediction.
template <class Ch>
inline unsigned int pixelError(const uint8_t* block, const int (&table)[512], int o, int h,
                               int v, int x, int y)
{
    const int p = predict(o, h, v, x, y);
    // Pixels take 4 bytes and rows 16, so green at (2, 1) is byte 16 + 8 + 1 = 25; the fourth byte
    // of a pixel is not read. The difference lies in -255..255, and adding 255 maps it to 0..510,
    // inside the 512 entries.
    return static_cast<unsigned int>(table[block[16 * y + 4 * x + Ch::kOffset] - p + 255]);
}

/// @brief Row-0 error (O and H), returning early after two pixels when above the bound.
template <class Ch>
unsigned int lowestOH(const uint8_t* block, const int (&table)[512], int colorO, int colorH,
                      unsigned int bound)
{
    const int o = widen<Ch::kBits>(colorO);
    const int h = widen<Ch::kBits>(colorH);
    // V is passed as 0 because in row 0 its term is multiplied by y = 0, so the result holds for
    // every V.
    unsigned int err = pixelError<Ch>(block, table, o, h, 0, 0, 0);
    err += pixelError<Ch>(block, table, o, h, 0, 1, 0);
    // The early result is only a partial sum. It tells the caller that the bound is exceeded, not
    // by how much, and must not be reused as the full row error under a larger bound.
    if (err > bound) return err;
    err += pixelError<Ch>(block, table, o, h, 0, 2, 0);
    err += pixelError<Ch>(block, table, o, h, 0, 3, 0);
    return err;
}

/// @brief Error of column 0 below row 0 (O and V).
template <class Ch>
unsigned int errorBBB(const uint8_t* block, const int (&table)[512], int colorO, int colorV)
{
    const int o = widen<Ch::kBits>(colorO);
    const int v = widen<Ch::kBits>(colorV);
    // H is passed as 0 since x is 0 throughout. Pixel (0, 0) is left out because the row-0 error
    // already contains it.
    return pixelError<Ch>(block, table, o, 0, v, 0, 1) +
           pixelError<Ch>(block, table, o, 0, v, 0, 2) +
           pixelError<Ch>(block, table, o, 0, v, 0, 3);
}

/// @brief Error of the anti-diagonal (H and V; O cancels there).
template <class Ch>
unsigned int errorCCC(const uint8_t* block, const int (&table)[512], int colorH, int colorV)
{
    const int h = widen<Ch::kBits>(colorH);
    const int v = widen<Ch::kBits>(colorV);
    // On these pixels x + y = 4, so the -4 * o from the two slopes cancels the + 4 * o of the
    // base. At (1, 3) the sum is h + 3 * v + 2, whatever O is, which is why 0 can stand in for it.
    return pixelError<Ch>(block, table, 0, h, v, 1, 3) +
           pixelError<Ch>(block, table, 0, h, v, 2, 2) +
           pixelError<Ch>(block, table, 0, h, v, 3, 1);
}

/// @brief Full channel error from the three partial errors plus the six remaining pixels, with
/// early returns once the sum is above the bound.
template <class Ch>
unsigned int planarOnly(const uint8_t* block, const int (&table)[512], int colorO, int colorH,
                        int colorV, unsigned int rowError, unsigned int columnError,
                        unsigned int diagonalError, unsigned int bound)
{
    const int o = widen<Ch::kBits>(colorO);
    const int h = widen<Ch::kBits>(colorH);
    const int v = widen<Ch::kBits>(colorV);
    // The row, column and diagonal parts cover 4 + 3 + 3 different pixels, and the six below
    // complete the 16. All three must come from the same colours and the same square table as this
    // call, or the sum mixes different candidates.
    unsigned int err = rowError + columnError + diagonalError;
    // As in the row error, a result above the bound may be incomplete, while one at or below it is
    // the exact channel error.
    if (err > bound) return err;
    err += pixelError<Ch>(block, table, o, h, v, 1, 1);
    err += pixelError<Ch>(block, table, o, h, v, 1, 2);
    err += pixelError<Ch>(block, table, o, h, v, 2, 1);
    if (err > bound) return err;
    err += pixelError<Ch>(block, table, o, h, v, 2, 3);
    err += pixelError<Ch>(block, table, o, h, v, 3, 2);
    err += pixelError<Ch>(block, table, o, h, v, 3, 3);
    return err;
}

} // namespace

// Returns a new matrix, with the struct and its data in two separate malloc blocks that the caller
// must both free. The inputs are left as they are, and null is returned when the sizes do not
// match or memory runs out.
dMatrix* multiplyMatrices(dMatrix* Amat, dMatrix* Bmat)
{
    if (Amat == nullptr || Bmat == nullptr || Amat->width != Bmat->height || Amat->height <= 0 ||
        Bmat->width <= 0) {
        std::fputs("Cannot multiply matrices -- dimensions do not agree.\n", stderr);
        return nullptr;
    }
    dMatrix* product = static_cast<dMatrix*>(std::malloc(sizeof(dMatrix)));
    if (product == nullptr) return nullptr;
    // Multiplies as size_t so that large dimensions do not overflow int.
    const size_t count = static_cast<size_t>(Amat->height) * static_cast<size_t>(Bmat->width);
    product->data = static_cast<double*>(std::malloc(count * sizeof(double)));
    if (product->data == nullptr) {
        // The struct is already allocated at this point and would leak if only null were returned.
        std::free(product);
        return nullptr;
    }
    product->width = Bmat->width;
    product->height = Amat->height;
    for (int i = 0; i < Amat->height; ++i)
        for (int j = 0; j < Bmat->width; ++j) {
            double sum = 0.0;
            // Data is stored row by row, so the width is the stride: A advances along row i while
            // B steps down column j.
            for (int k = 0; k < Amat->width; ++k)
                sum += Amat->data[i * Amat->width + k] * Bmat->data[k * Bmat->width + j];
            product->data[i * product->width + j] = sum;
        }
    return product;
}

// Transposes in place from the caller's view: the data pointer stays the same and only its
// contents and the two dimensions change. Since nothing is returned, a caller can detect a failed
// allocation only by the unchanged dimensions, and not even by those for a square matrix.
void transposeMatrix(dMatrix* M)
{
    if (M == nullptr || M->width <= 0 || M->height <= 0) return;
    const size_t count = static_cast<size_t>(M->width) * static_cast<size_t>(M->height);
    // Works from a copy because writing straight into the data would overwrite elements not yet
    // moved.
    double* copy = static_cast<double*>(std::malloc(count * sizeof(double)));
    if (copy == nullptr) return; // left unchanged when no memory is available
    for (size_t i = 0; i < count; ++i) copy[i] = M->data[i];
    const int oldWidth = M->width;
    const int oldHeight = M->height;
    // For a matrix 3 wide and 2 high, the element in row 1, column 0 moves from index 3 to index 0
    // * 2 + 1 = 1, that is row 0, column 1.
    for (int i = 0; i < oldWidth; ++i)
        for (int j = 0; j < oldHeight; ++j) M->data[i * oldHeight + j] = copy[j * oldWidth + i];
    M->width = oldHeight;
    M->height = oldWidth;
    std::free(copy);
}

// Fits each channel on its own and packs nine components into 3 * (6 + 7 + 6) = 57 bits, 32 in the
// first word and 25 at the top of the second. This is a compact form without mode bits, not a
// finished block.
void compressBlockPlanar57(const uint8_t* img, int width, int startx, int starty,
                           unsigned int& compressed57_1, unsigned int& compressed57_2)
{
    // Same products as (A^T p) then (A^T A)^-1 (A^T p), accumulated in the same order, on the
    // stack instead of in allocated matrices.
    double values[3][16]; // [channel][pixel 4y + x]
    // The pixel order 4y + x must match that of the design weights.
    for (int k = 0; k < 16; ++k) {
        const uint8_t* p =
            img + 3 * (static_cast<int64_t>(starty + k / 4) * width + (startx + k % 4));
        for (int ch = 0; ch < 3; ++ch) values[ch][k] = static_cast<double>(p[ch]);
    }
    int stored[3][3]; // [channel][O, H, V]
    for (int ch = 0; ch < 3; ++ch) {
        double q[3];
        // For a flat block of value 100 the weights of O, H and V add up to 4, 6 and 6, so q is
        // 400, 600, 600.
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 16; ++k) sum += kDesign.w[j][k] * values[ch][k];
            q[j] = sum;
        }
        // Continuing the flat block, O is 0.2875 * 400 - 0.0125 * 1200 = 100, and H and V also
        // come out as 100, so a flat colour is reproduced before rounding.
        for (int i = 0; i < 3; ++i) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += kInverseNormal[i][k] * q[k];
            // Clamping must come before quantization: a larger value would not fit its bit field
            // and would wrap under the masks below, and the rounding by + 0.5 and truncation needs
            // a value that is not negative.
            s = clampFit(s);
            // The divisors are 255 / 127 for green and 255 / 63 for red and blue. A value of 100
            // gives 50 in green and 25 in the others, and 255 gives 127 and 63.
            stored[ch][i] = ch == 1 ? static_cast<int>(s / 2.0078740157480315 + 0.5)
                                    : static_cast<int>(s / 4.0476190476190474 + 0.5);
        }
    }
    const unsigned int rO = static_cast<unsigned int>(stored[0][0]) & 63u;
    const unsigned int gO = static_cast<unsigned int>(stored[1][0]) & 127u;
    const unsigned int bO = static_cast<unsigned int>(stored[2][0]) & 63u;
    const unsigned int rH = static_cast<unsigned int>(stored[0][1]) & 63u;
    const unsigned int gH = static_cast<unsigned int>(stored[1][1]) & 127u;
    const unsigned int bH = static_cast<unsigned int>(stored[2][1]) & 63u;
    const unsigned int rV = static_cast<unsigned int>(stored[0][2]) & 63u;
    const unsigned int gV = static_cast<unsigned int>(stored[1][2]) & 127u;
    const unsigned int bV = static_cast<unsigned int>(stored[2][2]) & 63u;
    // Red O starts at bit 26, green O at 19, blue O at 13, red H at 7 and green H at 0, which
    // fills the word completely.
    compressed57_1 = (rO << 26) | (gO << 19) | (bO << 13) | (rH << 7) | gH;
    // The low 7 bits stay zero.
    compressed57_2 = (bH << 26) | (rV << 20) | (gV << 13) | (bV << 7);
}

// Row 0 does not depend on V, so this sum is a lower limit for the red error of every candidate
// with this O and H. A search can drop the pair for all V once it is above the bound. Both colours
// are stored 6-bit values, 0..63.
unsigned int calcLowestPossibleRedOH(const uint8_t* block, int colorO, int colorH,
                                     unsigned int best_error_sofar)
{
    return lowestOH<Red6>(block, square_table, colorO, colorH, best_error_sofar);
}

unsigned int calcLowestPossibleRedOHperceptual(const uint8_t* block, int colorO, int colorH,
                                               unsigned int best_error_sofar)
{
    return lowestOH<Red6>(block, square_table_percep_red, colorO, colorH, best_error_sofar);
}

// Green colours are stored 7-bit values, 0..127.
unsigned int calcLowestPossibleGreenOH(const uint8_t* block, int colorO, int colorH,
                                       unsigned int best_error_sofar)
{
    return lowestOH<Green7>(block, square_table, colorO, colorH, best_error_sofar);
}

unsigned int calcLowestPossibleGreenOHperceptual(const uint8_t* block, int colorO, int colorH,
                                                 unsigned int best_error_sofar)
{
    return lowestOH<Green7>(block, square_table_percep_green, colorO, colorH, best_error_sofar);
}

unsigned int calcLowestPossibleBlueOH(const uint8_t* block, int colorO, int colorH,
                                      unsigned int best_error_sofar)
{
    return lowestOH<Blue6>(block, square_table, colorO, colorH, best_error_sofar);
}

// The bound must be on the weighted scale too, since the sum is built from the weighted blue
// squares.
unsigned int calcLowestPossibleBlueOHperceptual(const uint8_t* block, int colorO, int colorH,
                                                unsigned int best_error_sofar)
{
    return lowestOH<Blue6>(block, square_table_percep_blue, colorO, colorH, best_error_sofar);
}

// Depends on O and V only, so a search can compute it once per pair and reuse it for every H; red
// needs 64 * 64 = 4096 values.
unsigned int calcBBBred(const uint8_t* block, int colorO, int colorV)
{
    return errorBBB<Red6>(block, square_table, colorO, colorV);
}

// With 7-bit colours a full set of pairs is 128 * 128 = 16384 values, four times as many as for
// red or blue.
unsigned int calcBBBgreen(const uint8_t* block, int colorO, int colorV)
{
    return errorBBB<Green7>(block, square_table, colorO, colorV);
}

unsigned int calcBBBblue(const uint8_t* block, int colorO, int colorV)
{
    return errorBBB<Blue6>(block, square_table, colorO, colorV);
}

unsigned int calcBBBbluePerceptual(const uint8_t* block, int colorO, int colorV)
{
    return errorBBB<Blue6>(block, square_table_percep_blue, colorO, colorV);
}

// Depends on H and V only, so one value per pair serves every O.
unsigned int calcCCCred(const uint8_t* block, int colorH, int colorV)
{
    return errorCCC<Red6>(block, square_table, colorH, colorV);
}

unsigned int calcCCCgreen(const uint8_t* block, int colorH, int colorV)
{
    return errorCCC<Green7>(block, square_table, colorH, colorV);
}

unsigned int calcCCCblue(const uint8_t* block, int colorH, int colorV)
{
    return errorCCC<Blue6>(block, square_table, colorH, colorV);
}

// Has to be paired with the weighted row and column errors of blue, not with the plain ones.
unsigned int calcCCCbluePerceptual(const uint8_t* block, int colorH, int colorV)
{
    return errorCCC<Blue6>(block, square_table_percep_blue, colorH, colorV);
}

// Expects lowest_possible_error from calcLowestPossibleRedOH, BBBvalue from calcBBBred and
// CCCvalue from calcCCCred, each for the same colours, and adds just the six pixels that they
// leave out.
unsigned int calcErrorPlanarOnlyRed(const uint8_t* block, int colorO, int colorH, int colorV,
                                    unsigned int lowest_possible_error, unsigned int BBBvalue,
                                    unsigned int CCCvalue, unsigned int best_error_sofar)
{
    return planarOnly<Red6>(block, square_table, colorO, colorH, colorV, lowest_possible_error,
                            BBBvalue, CCCvalue, best_error_sofar);
}

// The three partial errors passed in must already be weighted with the red table, because only the
// remaining six pixels are weighted here.
unsigned int calcErrorPlanarOnlyRedPerceptual(const uint8_t* block, int colorO, int colorH,
                                              int colorV, unsigned int lowest_possible_error,
                                              unsigned int BBBvalue, unsigned int CCCvalue,
                                              unsigned int best_error_sofar)
{
    return planarOnly<Red6>(block, square_table_percep_red, colorO, colorH, colorV,
                            lowest_possible_error, BBBvalue, CCCvalue, best_error_sofar);
}

unsigned int calcErrorPlanarOnlyGreen(const uint8_t* block, int colorO, int colorH, int colorV,
                                      unsigned int lowest_possible_error, unsigned int BBBvalue,
                                      unsigned int CCCvalue, unsigned int best_error_sofar)
{
    return planarOnly<Green7>(block, square_table, colorO, colorH, colorV,
                              lowest_possible_error, BBBvalue, CCCvalue, best_error_sofar);
}

unsigned int calcErrorPlanarOnlyGreenPerceptual(const uint8_t* block, int colorO, int colorH,
                                                int colorV, unsigned int lowest_possible_error,
                                                unsigned int BBBvalue, unsigned int CCCvalue,
                                                unsigned int best_error_sofar)
{
    return planarOnly<Green7>(block, square_table_percep_green, colorO, colorH, colorV,
                              lowest_possible_error, BBBvalue, CCCvalue, best_error_sofar);
}

// Taking each channel separately is valid because a planar prediction never mixes channels: the
// block error is the sum of the red, green and blue results.
unsigned int calcErrorPlanarOnlyBlue(const uint8_t* block, int colorO, int colorH, int colorV,
                                     unsigned int lowest_possible_error, unsigned int BBBvalue,
                                     unsigned int CCCvalue, unsigned int best_error_sofar)
{
    return planarOnly<Blue6>(block, square_table, colorO, colorH, colorV, lowest_possible_error,
                             BBBvalue, CCCvalue, best_error_sofar);
}

unsigned int calcErrorPlanarOnlyBluePerceptual(const uint8_t* block, int colorO, int colorH,
                                               int colorV, unsigned int lowest_possible_error,
                                               unsigned int BBBvalue, unsigned int CCCvalue,
                                               unsigned int best_error_sofar)
{
    return planarOnly<Blue6>(block, square_table_percep_blue, colorO, colorH, colorV,
                             lowest_possible_error, BBBvalue, CCCvalue, best_error_sofar);
}

} // namespace qeltexture
