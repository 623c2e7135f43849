// Encoders of the shared 8-byte ETC2 alpha / EAC block: the fast and the slow 8-bit alpha
// encoders of ETC2 RGBA and the EAC 11-bit encoder with its tables of decoded candidate samples.
// The search windows, base steps and early stops decide the output and must stay as they are.
#include "Library/Source/Codecs/ETC/ETCEncodeAlphaSearch.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace qeltexture {

namespace {

/// @brief Both EAC value tables, filled once at start-up with the decoded sample of every
/// (base, table, multiplier, index): the decoding rule in the form of the value model, read
/// from the 16-bit values of every unclamped 11-bit value (8 B + offset always lies within
/// -4096..4095); the signed base index 0 (byte -128, read as -127) through the decoder itself.
/// A test checks every entry against the decoder.
struct EACValueTables {
    uint16_t unsignedValues[kEACValueTableSize];
    uint16_t signedValues[kEACValueTableSize];
    /// @brief Fills every entry.
    EACValueTables()
    {
        constexpr int kLowest = -4096;
        constexpr int kSpan = 8192;
        const alphaenc::EACValueModel plain{false};
        const alphaenc::EACValueModel withSign{true};
        uint16_t plainValue[kSpan];
        uint16_t signedValue[kSpan];
        for (int u = 0; u < kSpan; ++u) {
            plainValue[u] = static_cast<uint16_t>(plain.valueAt(u + kLowest));
            signedValue[u] = static_cast<uint16_t>(withSign.valueAt(u + kLowest));
        }
        for (int t = 0; t < 16; ++t)
            for (int k = 0; k < 16; ++k) {
                const uint16_t* plainAt[8];
                const uint16_t* signedAt[8];
                for (int i = 0; i < 8; ++i) {
                    plainAt[i] = plainValue + (plain.offset(t, k, i) - kLowest);
                    signedAt[i] = signedValue + (withSign.offset(t, k, i) - kLowest);
                }
                for (int i = 0; i < 8; ++i)
                    signedValues[getPremulIndex(0, t, k, i)] =
                        static_cast<uint16_t>(get16bits11bits(0, t, k, i, true));
                for (int b = 0; b < 256; ++b) {
                    const int at = getPremulIndex(b, t, k, 0);
                    for (int i = 0; i < 8; ++i) {
                        unsignedValues[at + i] = plainAt[i][8 * b];
                        if (b != 0) signedValues[at + i] = signedAt[i][8 * b];
                    }
                }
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
    // The block's alpha values in column order (x outer, y inner), the order of every sum.
    int values[16];
    uint8_t values8[16];
    int total = 0;
    int minValue = 255;
    int maxValue = 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            const int v = alphaAt(data, ix, iy, width, x, y);
            values[4 * x + y] = v;
            values8[4 * x + y] = static_cast<uint8_t>(v);
            total += v;
            minValue = v < minValue ? v : minValue;
            maxValue = v > maxValue ? v : maxValue;
        }
    const int mean = static_cast<int>(static_cast<float>(total) * 0.0625f + 0.5f);

    // Rows 0..15 have multiplier 0, which a conforming block may not use: the search starts at
    // row 16 (a flat block is still exact, e.g. with a zero modifier of row 29).
    int firstRow = kFirstAlphaRow;
    int endRow = 256;
    if (!slow) {
        int spread = 0;
        for (int p = 0; p < 16; ++p) {
            const int d = mean - values[p];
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
        // On a qualifying row (every row of alphaTable) all pixels are measured at once.
        const bool vectorRow = alphaenc::alphaRowQualifies(row);
        const alphaenc::AlphaRowKernel kernel(row);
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
                if (vectorRow && slow) {
                    // A slow candidate only counts when its whole sum is below the row best
                    // (which is never below the best sum), so where its count stops does not
                    // matter: the row base itself (whose sum is the row best) and a candidate
                    // whose lowest and highest pixels alone reach the row best are passed over,
                    // the others are summed in full.
                    if (s > 0 && a == rowBase) continue;
                    const int lowest = clampByte(a + (row[3] < row[4] ? row[3] : row[4]));
                    const int highest = clampByte(a + (row[7] > row[0] ? row[7] : row[0]));
                    const int under = lowest > minValue ? lowest - minValue : 0;
                    const int over = maxValue > highest ? maxValue - highest : 0;
                    if (under * under + over * over >= rowBest) continue;
                    sum = alphaenc::alphaRowSquaredSum(kernel, values8, a);
                } else if (vectorRow) {
                    // The fast encoder compares partial sums too: the count stops after the
                    // same pixel as the scan below.
                    uint8_t distances[16];
                    alphaenc::alphaRowDistances(kernel, values8, a, distances);
                    for (int p = 0; p < 16; ++p) {
                        sum += distances[p] * distances[p];
                        if (sum > limit) break;
                    }
                } else {
                    for (int p = 0; p < 16; ++p) {
                        sum += pixelAlphaError(values[p], a, row);
                        if (sum > limit) break;
                    }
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
    int chosen[8];
    for (int i = 0; i < 8; ++i) chosen[i] = alphaValue(bestBase, alphaTableRows[bestRow][i]);
    writeFinalIndices(chosen,
                      [&](int x, int y, int v) {
                          const int d = values[4 * x + y] - v;
                          return static_cast<double>(d * d);
                      },
                      returnData);
}

/// @brief A 16-bit EAC sample read as a signed or unsigned value.
inline int sampleValue(uint16_t s, bool isSigned)
{
    return isSigned ? static_cast<int>(static_cast<int16_t>(s)) : static_cast<int>(s);
}

/// @brief Integer square root: the largest r with r * r <= v.
inline uint64_t floorSqrt(uint64_t v)
{
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

/// @brief Floor of a / 8 for any sign.
inline int64_t floorDiv8(int64_t a)
{
    return a >= 0 ? a / 8 : -((-a + 7) / 8);
}

/// @brief Sets bits first..last (clamped to 0..255) of a 256-bit set.
inline void setBits(uint64_t bits[4], int64_t first, int64_t last)
{
    if (first < 0) first = 0;
    if (last > 255) last = 255;
    for (int64_t b = first; b <= last;) {
        const int word = static_cast<int>(b >> 6);
        const int from = static_cast<int>(b & 63);
        const int64_t wordEnd = (static_cast<int64_t>(word) << 6) + 63;
        const int to = static_cast<int>((last < wordEnd ? last : wordEnd) & 63);
        const uint64_t upper = to == 63 ? ~uint64_t(0) : ((uint64_t(1) << (to + 1)) - 1);
        bits[word] |= upper & ~((uint64_t(1) << from) - 1);
        b = wordEnd + 1;
    }
}

/// @brief The EAC search over every base B, table t and multiplier k with exact pruning: gives
/// the (B, t, k) that the plain search in the order B outer, t, k inner (first strict minimum)
/// gives.
///
/// A candidate's error is at least the squared distance of any one sample to its nearest
/// candidate value. With r the integer square root of the best error so far, a candidate can
/// only beat or equal the best when each of three chosen samples (the smallest, the largest and
/// the one nearest the middle) lies within r of one of its values; for a fixed (t, k) the bases
/// that bring value i within r of a sample form one run, computed from the monotone value model.
/// Every other base is skipped. The error of a visited candidate is counted with the extreme
/// samples first and stops after eight samples when already above the best. A candidate of
/// equal error replaces the best only when it comes earlier in the B, t, k order, so the winner
/// is the plain search's. Sums are exact integers, as the plain search's double sums are
/// (below 2^53).
class Alpha16Search
{
public:
    /// @brief Prepares the search of one block from its 16 samples as stored. The samples far
    /// from the middle are counted first (their errors grow fastest on a poor candidate); the
    /// probes are the smallest, the largest and the most central sample.
    Alpha16Search(const uint16_t stored[16], bool isSigned, const uint16_t* valueTable,
                  int firstBase)
        : m_model{isSigned}, m_table(valueTable), m_firstBase(firstBase)
    {
        int values[16];
        for (int p = 0; p < 16; ++p) values[p] = sampleValue(stored[p], isSigned);
        int smallest = values[0];
        int largest = values[0];
        for (int p = 1; p < 16; ++p) {
            smallest = values[p] < smallest ? values[p] : smallest;
            largest = values[p] > largest ? values[p] : largest;
        }
        const int64_t middle2 = static_cast<int64_t>(smallest) + largest;
        const auto farness = [&](int p) {
            const int64_t d = 2 * static_cast<int64_t>(values[p]) - middle2;
            return d < 0 ? -d : d;
        };
        int order[16];
        for (int p = 0; p < 16; ++p) order[p] = p;
        for (int p = 1; p < 16; ++p)
            for (int q = p; q > 0 && farness(order[q]) > farness(order[q - 1]); --q) {
                const int tmp = order[q];
                order[q] = order[q - 1];
                order[q - 1] = tmp;
            }
        uint16_t ordered[16];
        for (int p = 0; p < 16; ++p) ordered[p] = stored[order[p]];
        m_block = alphaenc::EACBlockKernel(ordered, isSigned);
        m_probes[0] = smallest;
        m_probes[1] = largest;
        m_probes[2] = values[order[15]];
    }

    /// @brief Runs the search; writes the winning base index, table and multiplier.
    void run(int& bestB, int& bestT, int& bestK)
    {
        run();
        bestB = m_bestKey >> 8;
        bestT = (m_bestKey >> 4) & 15;
        bestK = m_bestKey & 15;
    }

private:
    /// @brief The search: a first best, then every (t, k) column.
    void run()
    {
        // A first best: for every (t, k) the base whose lowest and highest values are centred on
        // the samples.
        for (int t = 0; t < 16; ++t)
            for (int k = 0; k < 16; ++k) {
                const int64_t target = static_cast<int64_t>(m_probes[0]) + m_probes[1];
                const int lowOffset = m_model.offset(t, k, 3);
                const int highOffset = m_model.offset(t, k, 7);
                int first = m_firstBase;
                int last = 256;
                while (first < last) {
                    const int mid = (first + last) / 2;
                    if (static_cast<int64_t>(m_model.valueAt(8 * mid + lowOffset)) +
                            m_model.valueAt(8 * mid + highOffset) >=
                        target)
                        last = mid;
                    else
                        first = mid + 1;
                }
                visit(first > 255 ? 255 : first, t, k);
            }
        for (int t = 0; t < 16; ++t)
            for (int k = 0; k < 16; ++k) searchColumn(t, k);
    }

    /// @brief Visits every base of one (t, k) that brings a value within reach of each probe.
    void searchColumn(int t, int k)
    {
        const int64_t reach = static_cast<int64_t>(floorSqrt(m_best));
        if (reach != m_reach) {
            m_reach = reach;
            for (int q = 0; q < 3; ++q)
                m_model.argumentsWithin(m_probes[q] - reach, m_probes[q] + reach,
                                        m_argFirst[q], m_argLast[q]);
        }
        uint64_t allowed[4] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
        for (int q = 0; q < 3; ++q) {
            uint64_t bits[4] = {0, 0, 0, 0};
            if (m_argFirst[q] <= m_argLast[q])
                for (int i = 0; i < 8; ++i) {
                    // Bases b with first <= 8 b + offset <= last.
                    const int offset = m_model.offset(t, k, i);
                    const int64_t from = -floorDiv8(-(m_argFirst[q] - offset));
                    const int64_t to = floorDiv8(m_argLast[q] - offset);
                    if (from <= to) setBits(bits, from, to);
                }
            for (int w = 0; w < 4; ++w) allowed[w] &= bits[w];
        }
        uint64_t first[4] = {0, 0, 0, 0};
        setBits(first, m_firstBase, 255);
        for (int w = 0; w < 4; ++w) {
            uint64_t word = allowed[w] & first[w];
            while (word != 0) {
                const int bit = __builtin_ctzll(word);
                word &= word - 1;
                visit(64 * w + bit, t, k);
            }
        }
    }

    /// @brief Measures one candidate and keeps it when it beats the best (or equals it earlier in
    /// the search order).
    void visit(int b, int t, int k)
    {
        const uint64_t e =
            alphaenc::eacSquaredError(m_block, m_table + getPremulIndex(b, t, k, 0), m_best);
        const int key = (b << 8) | (t << 4) | k;
        if (e < m_best || (e == m_best && key < m_bestKey)) {
            m_best = e;
            m_bestKey = key;
        }
    }

    alphaenc::EACValueModel m_model;
    const uint16_t* m_table;
    int m_firstBase;
    int m_probes[3] = {0, 0, 0};
    alphaenc::EACBlockKernel m_block;
    int64_t m_reach = -1;
    int64_t m_argFirst[3] = {0, 0, 0};
    int64_t m_argLast[3] = {0, 0, 0};
    uint64_t m_best = ~static_cast<uint64_t>(0);
    int m_bestKey = 1 << 30;
};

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
    // The signed base byte -128 (index 0) is reserved; it would decode as -127 (index 1) anyway.
    const int firstBase = isSigned ? 1 : 0;
    int bestB = firstBase;
    int bestT = 0;
    int bestK = 0;
    if (valueTable == (isSigned ? valueTableSigned : valueTableUnsigned)) {
        // The pruned search relies on the order of the built-in tables' values.
        uint16_t samples[16];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const std::ptrdiff_t at =
                    (static_cast<std::ptrdiff_t>(iy + y) * width + ix + x) * stride;
                samples[4 * y + x] = data[at];
            }
        Alpha16Search(samples, isSigned, valueTable, firstBase).run(bestB, bestT, bestK);
    } else {
        double best = 1099511627776.0; // 2^40, above any block error
        for (int b = firstBase; b < 256; ++b)
            for (int t = 0; t < 16; ++t)
                for (int k = 0; k < 16; ++k) {
                    const double e = calcError(data, stride, ix, iy, width, b, t, k, best,
                                               valueTable, isSigned);
                    if (e < best) {
                        best = e;
                        bestB = b;
                        bestT = t;
                        bestK = k;
                    }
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
