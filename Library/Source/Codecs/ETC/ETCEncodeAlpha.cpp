// Encoders of the shared 8-byte ETC2 alpha / EAC block: the fast and the slow 8-bit alpha
// encoders of ETC2 RGBA and the EAC 11-bit encoder with its tables of decoded candidate samples.
// The search windows, base steps and early stops decide the output and must stay as they are.
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <cstddef>
#include <cstring>

namespace qeltexture {

namespace {

/// @brief Both EAC value tables, filled once at start-up from the EAC decoding rule.
struct EACValueTables {
    uint16_t unsignedValues[kEACValueTableSize];
    uint16_t signedValues[kEACValueTableSize];
    /// @brief Fills every entry with the decoded sample of its (base, table, multiplier, index).
    EACValueTables()
    {
        for (int b = 0; b < 256; ++b)
            for (int t = 0; t < 16; ++t)
                for (int k = 0; k < 16; ++k)
                    for (int i = 0; i < 8; ++i) {
                        const int at = getPremulIndex(b, t, k, i);
                        unsignedValues[at] = static_cast<uint16_t>(get16bits11bits(b, t, k, i, false));
                        signedValues[at] = static_cast<uint16_t>(get16bits11bits(b, t, k, i, true));
                    }
    }
};

/// @brief The tables, built on first use (thread-safe static initialisation).
const EACValueTables& eacTables()
{
    static const EACValueTables tables;
    return tables;
}

/// @brief One 8-bit alpha candidate: clamp(base + modifier, 0, 255) through the clamp table.
inline int alphaValue(int base, int modifier)
{
    return clamp_table[base + modifier + 255];
}

/// @brief Alpha of block pixel (x, y).
inline int alphaAt(const uint8_t* data, int ix, int iy, int width, int x, int y)
{
    return data[static_cast<std::ptrdiff_t>(iy + y) * width + ix + x];
}

/// @brief Writes the 16 final 3-bit indices (column order, least error, lowest index on a tie)
/// into bytes 2..7 for the eight candidate values of the chosen base and row.
template <typename Value, typename Error>
void writeFinalIndices(const Value values[8], const Error errorOf, uint8_t* returnData)
{
    uint64_t field = 0;
    int k = 0;
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y, ++k) {
            int best = 0;
            double bestErr = errorOf(x, y, values[0]);
            for (int i = 1; i < 8; ++i) {
                const double e = errorOf(x, y, values[i]);
                if (e < bestErr) {
                    bestErr = e;
                    best = i;
                }
            }
            field |= static_cast<uint64_t>(best) << (45 - 3 * k);
        }
    }
    std::memset(returnData + 2, 0, 6);
    for (int i = 0; i < 6; ++i) returnData[2 + i] |= static_cast<uint8_t>(field >> (40 - 8 * i));
}

/// @brief Least squared error of a pixel against the candidates of one row: indices 7..4 when the
/// pixel is above the base (stopping at the first larger error), else 0..3 (stopping at the first
/// error that is not smaller).
inline int pixelAlphaError(int v, int base, const int row[8])
{
    if (v > base) {
        int d = v - alphaValue(base, row[7]);
        int best = d * d;
        for (int i = 6; i >= 4; --i) {
            d = v - alphaValue(base, row[i]);
            const int e = d * d;
            if (e > best) break;
            best = e;
        }
        return best;
    }
    int d = v - alphaValue(base, row[0]);
    int best = d * d;
    for (int i = 1; i <= 3; ++i) {
        d = v - alphaValue(base, row[i]);
        const int e = d * d;
        if (e >= best) break;
        best = e;
    }
    return best;
}

/// First alpha row with a non-zero multiplier (byte 1 = multiplier << 4 | table).
constexpr int kFirstAlphaRow = 16;

/// @brief Clamps a base candidate to 0..255.
inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

/// @brief Shared body of the fast and slow alpha encoders.
/// @param slow true for the slow encoder: all rows, steps 32/4/1 with a window of 4 steps, and a
/// candidate stops counting against the row best instead of the overall best.
void compressAlphaBlock(const uint8_t* data, int ix, int iy, int width, uint8_t* returnData,
                        const int alphaTableRows[256][8], bool slow)
{
    int total = 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) total += alphaAt(data, ix, iy, width, x, y);
    const int mean = static_cast<int>(static_cast<float>(total) * 0.0625f + 0.5f);

    // Rows 0..15 have multiplier 0, which a conforming block may not use: the search starts at
    // row 16 (a flat block is still exact, e.g. with a zero modifier of row 29).
    int firstRow = kFirstAlphaRow;
    int endRow = 256;
    if (!slow) {
        int spread = 0;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y) {
                const int d = mean - alphaAt(data, ix, iy, width, x, y);
                const int ad = d < 0 ? -d : d;
                if (ad > spread) spread = ad;
            }
        const int h = spread * 255 / 160;
        int centre = h - 4;
        if (centre > 255) centre = 255;
        firstRow = centre - 15;
        endRow = clampByte(centre + 15);
        // A window reaching below the first allowed row keeps its 30 rows, starting there.
        if (firstRow < kFirstAlphaRow) {
            firstRow = kFirstAlphaRow;
            endRow = kFirstAlphaRow + 30;
        }
    }
    const int steps[3] = {slow ? 32 : 16, 4, 1};

    int bestSum = 1000000000;
    int bestBase = 128;
    int bestRow = 0;
    for (int r = firstRow; r < endRow && bestSum != 0; ++r) {
        const int* row = alphaTableRows[r];
        int rowBase = mean;
        int rowBest = 1000000000;
        for (int s = 0; s < 3; ++s) {
            const int step = steps[s];
            const int reach = slow ? 4 * step : (s == 0 ? 64 : 2 * step);
            const int low = clampByte(rowBase - reach);
            const int high = clampByte(rowBase + reach);
            for (int a = low; a <= high; a += step) {
                const int limit = slow ? rowBest : bestSum;
                int sum = 0;
                for (int x = 0; x < 4 && sum <= limit; ++x)
                    for (int y = 0; y < 4; ++y) {
                        sum += pixelAlphaError(alphaAt(data, ix, iy, width, x, y), a, row);
                        if (sum > limit) break;
                    }
                if (sum < rowBest) {
                    rowBest = sum;
                    rowBase = a;
                }
                if (sum < bestSum) {
                    bestSum = sum;
                    bestRow = r;
                    bestBase = a;
                }
            }
        }
    }

    returnData[0] = static_cast<uint8_t>(bestBase);
    returnData[1] = static_cast<uint8_t>(bestRow);
    int values[8];
    for (int i = 0; i < 8; ++i) values[i] = alphaValue(bestBase, alphaTableRows[bestRow][i]);
    writeFinalIndices(values,
                      [&](int x, int y, int v) {
                          const int d = alphaAt(data, ix, iy, width, x, y) - v;
                          return static_cast<double>(d * d);
                      },
                      returnData);
}

/// @brief A 16-bit EAC sample read as a signed or unsigned value.
inline int sampleValue(uint16_t s, bool isSigned)
{
    return isSigned ? static_cast<int>(static_cast<int16_t>(s)) : static_cast<int>(s);
}

} // namespace

const uint16_t (&valueTableUnsigned)[kEACValueTableSize] = eacTables().unsignedValues;
const uint16_t (&valueTableSigned)[kEACValueTableSize] = eacTables().signedValues;

int getPremulIndex(int base, int table, int mul, int index)
{
    return base * 2048 + table * 128 + mul * 8 + index;
}

double calcError(const uint16_t* data, int stride, int ix, int iy, int width, int base, int table,
                 int mul, double bound, const uint16_t* valueTable, bool isSigned)
{
    const uint16_t* candidates = valueTable + getPremulIndex(base, table, mul, 0);
    int values[8];
    for (int i = 0; i < 8; ++i) values[i] = sampleValue(candidates[i], isSigned);
    double sum = 0.0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::ptrdiff_t at =
                (static_cast<std::ptrdiff_t>(iy + y) * width + ix + x) * stride;
            const int v = sampleValue(data[at], isSigned);
            double best = 0.0;
            for (int i = 0; i < 8; ++i) {
                const double d = static_cast<double>(v - values[i]);
                const double e = d * d;
                if (i == 0 || e < best) best = e;
            }
            sum += best;
            if (sum >= bound) return bound + 1073741824.0;
        }
    }
    return sum;
}

void compressBlockAlphaFast(const uint8_t* data, int ix, int iy, int width, uint8_t* returnData,
                            const int alphaTableRows[256][8])
{
    compressAlphaBlock(data, ix, iy, width, returnData, alphaTableRows, false);
}

void compressBlockAlphaSlow(const uint8_t* data, int ix, int iy, int width, uint8_t* returnData,
                            const int alphaTableRows[256][8])
{
    compressAlphaBlock(data, ix, iy, width, returnData, alphaTableRows, true);
}

void compressBlockAlpha16(const uint16_t* data, int stride, int ix, int iy, int width,
                          uint8_t* returnData, bool isSigned, const uint16_t* valueTable)
{
    double best = 1099511627776.0; // 2^40, above any block error
    int bestB = isSigned ? 1 : 0;
    int bestT = 0;
    int bestK = 0;
    // The signed base byte -128 (index 0) is reserved; it would decode as -127 (index 1) anyway.
    for (int b = isSigned ? 1 : 0; b < 256; ++b)
        for (int t = 0; t < 16; ++t)
            for (int k = 0; k < 16; ++k) {
                const double e = calcError(data, stride, ix, iy, width, b, t, k, best, valueTable,
                                           isSigned);
                if (e < best) {
                    best = e;
                    bestB = b;
                    bestT = t;
                    bestK = k;
                }
            }
    returnData[0] = static_cast<uint8_t>(isSigned ? bestB - 128 : bestB);
    returnData[1] = static_cast<uint8_t>((bestK << 4) | bestT);
    int values[8];
    for (int i = 0; i < 8; ++i)
        values[i] = sampleValue(static_cast<uint16_t>(get16bits11bits(bestB, bestT, bestK, i, isSigned)),
                                isSigned);
    writeFinalIndices(values,
                      [&](int x, int y, int v) {
                          const std::ptrdiff_t at =
                              (static_cast<std::ptrdiff_t>(iy + y) * width + ix + x) * stride;
                          const double d = static_cast<double>(sampleValue(data[at], isSigned) - v);
                          return d * d;
                      },
                      returnData);
}

} // namespace qeltexture
