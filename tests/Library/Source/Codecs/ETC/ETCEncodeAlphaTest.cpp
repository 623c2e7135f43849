// Tests of the ETC2 alpha and EAC block encoders.
#include "Library/Source/Codecs/ETC/ETCEncodeAlphaSearch.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
using namespace qeltexture;
}

TEST(ETCEncodeAlpha, FlatBlockAvoidsMultiplierZero)
{
    // Multiplier 0 (rows 0..15) is not allowed in a conforming block, so a flat 200 block is
    // found in row 16 (modifiers -3 -6 -9 -15 2 5 8 14). Fast: window rows 16..45, step 16 keeps
    // base 216 (201 for index 3), step 1 reaches 215 - 15 = 200 exactly. Slow: step 32 keeps 200,
    // step 4 reaches 192 + 8 = 200 (index 6).
    struct Case {
        bool slow;
        uint8_t expected[8];
    };
    const Case cases[] = {
        {false, {215, 0x10, 0x6D, 0xB6, 0xDB, 0x6D, 0xB6, 0xDB}},
        {true, {192, 0x10, 0xDB, 0x6D, 0xB6, 0xDB, 0x6D, 0xB6}},
    };
    uint8_t alpha[16];
    std::memset(alpha, 200, sizeof alpha);
    for (const Case& c : cases) {
        uint8_t out[8];
        std::memset(out, 0xAB, sizeof out);
        if (c.slow)
            compressBlockAlphaSlow(alpha, 0, 0, 4, out, alphaTable);
        else
            compressBlockAlphaFast(alpha, 0, 0, 4, out, alphaTable);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], c.expected[i]) << "slow " << c.slow << " byte " << i;
    }
}

TEST(ETCEncodeAlpha, RepresentableBlocksDecodeExactly)
{
    // Blocks built from one base and one row: every pixel is a value the block can hold.
    struct Case {
        int base;
        int row;
    };
    const Case cases[] = {{128, 0x1F}, {60, 0x3A}, {200, 0x22}, {100, 0x10}};
    for (const Case& c : cases) {
        uint8_t alpha[16];
        for (int i = 0; i < 16; ++i) {
            int v = c.base + alphaTable[c.row][(i * 5) % 8];
            alpha[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        for (int slow = 0; slow < 2; ++slow) {
            uint8_t out[8];
            if (slow)
                compressBlockAlphaSlow(alpha, 0, 0, 4, out, alphaTable);
            else
                compressBlockAlphaFast(alpha, 0, 0, 4, out, alphaTable);
            uint8_t dec[16];
            decompressBlockAlpha(out, dec, 4, 0, 0, alphaTable);
            if (slow) {
                // The slow encoder tries every row, so an exact fit is always found.
                EXPECT_EQ(0, std::memcmp(dec, alpha, 16)) << "base " << c.base;
            } else {
                int err = 0;
                for (int i = 0; i < 16; ++i) err += (dec[i] - alpha[i]) * (dec[i] - alpha[i]);
                EXPECT_LT(err, 16 * 64) << "base " << c.base;
            }
        }
    }
}

TEST(ETCEncodeAlpha, HalfTransparentBlockStaysClose)
{
    uint8_t alpha[16];
    for (int i = 0; i < 16; ++i) alpha[i] = (i % 4) < 2 ? 0 : 255;
    uint8_t out[8];
    compressBlockAlphaFast(alpha, 0, 0, 4, out, alphaTable);
    // The fast encoder searches rows 185..214 for this block.
    EXPECT_GE(out[1], 185);
    EXPECT_LE(out[1], 214);
    uint8_t dec[16];
    decompressBlockAlpha(out, dec, 4, 0, 0, alphaTable);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(dec[i], alpha[i], 12) << i;
}

TEST(ETCEncodeAlpha, EACRepresentableBlocksDecodeExactly)
{
    struct Case {
        bool isSigned;
        int base; // base index
        int table;
        int mul;
    };
    const Case cases[] = {{false, 128, 3, 2}, {false, 10, 0, 15}, {true, 128, 5, 1},
                          {true, 40, 13, 7}};
    for (const Case& c : cases) {
        uint16_t samples[16];
        for (int i = 0; i < 16; ++i)
            samples[i] = static_cast<uint16_t>(get16bits11bits(c.base, c.table, c.mul, (i * 3) % 8, c.isSigned));
        uint8_t out[8];
        compressBlockAlpha16(samples, 1, 0, 0, 4, out, c.isSigned,
                             c.isSigned ? valueTableSigned : valueTableUnsigned);
        uint16_t dec[16];
        decompressBlockAlpha16bit(out, dec, 4, 0, 0, c.isSigned);
        EXPECT_EQ(0, std::memcmp(dec, samples, sizeof dec)) << "base " << c.base;
    }
}

TEST(ETCEncodeAlpha, EACExtremesAndSignedBase)
{
    uint16_t samples[16];
    for (int i = 0; i < 16; ++i) samples[i] = (i & 1) ? 65535 : 0;
    uint8_t out[8];
    compressBlockAlpha16(samples, 1, 0, 0, 4, out, false, valueTableUnsigned);
    uint16_t dec[16];
    decompressBlockAlpha16bit(out, dec, 4, 0, 0, false);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(dec[i], samples[i], 4000) << i;

    uint16_t zeros[16] = {0};
    compressBlockAlpha16(zeros, 1, 0, 0, 4, out, true, valueTableSigned);
    // Many triples fit zero exactly; the first in base order wins: base index 2 (byte -126)
    // with modifier 14 x multiplier 9 x 8 = 1008 cancelling the base value -1008.
    EXPECT_EQ(static_cast<int8_t>(out[0]), -126);
    EXPECT_EQ(out[1], (9 << 4) | 0);
    decompressBlockAlpha16bit(out, dec, 4, 0, 0, true);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dec[i], 0) << i;

    // The most negative block: base byte -128 is reserved, so -127 (index 1) with table 0,
    // multiplier 0 and index 2 (-1016 - 9 clamped to -1023) writes it exactly.
    uint16_t lowest[16];
    for (auto& s : lowest) s = static_cast<uint16_t>(-32767);
    compressBlockAlpha16(lowest, 1, 0, 0, 4, out, true, valueTableSigned);
    EXPECT_EQ(static_cast<int8_t>(out[0]), -127);
    EXPECT_EQ(out[1], 0);
    const uint8_t indices2[6] = {0x49, 0x24, 0x92, 0x49, 0x24, 0x92};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[2 + i], indices2[i]) << i;
}

TEST(ETCEncodeAlpha, EACStrideTwoReadsOneChannel)
{
    // Interleaved red/green samples; the green call starts one sample later.
    uint16_t rg[32];
    for (int i = 0; i < 16; ++i) {
        rg[2 * i] = static_cast<uint16_t>(get16bits11bits(50, 2, 3, i % 8, false));
        rg[2 * i + 1] = static_cast<uint16_t>(get16bits11bits(200, 7, 9, (i + 3) % 8, false));
    }
    uint8_t red[8], green[8];
    compressBlockAlpha16(rg, 2, 0, 0, 4, red, false, valueTableUnsigned);
    compressBlockAlpha16(rg + 1, 2, 0, 0, 4, green, false, valueTableUnsigned);
    uint16_t dr[16], dg[16];
    decompressBlockAlpha16bit(red, dr, 4, 0, 0, false);
    decompressBlockAlpha16bit(green, dg, 4, 0, 0, false);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(dr[i], rg[2 * i]);
        EXPECT_EQ(dg[i], rg[2 * i + 1]);
    }
}

TEST(ETCEncodeAlpha, CalcErrorBoundAndTables)
{
    EXPECT_EQ(getPremulIndex(1, 2, 3, 4), 2048 + 256 + 24 + 4);
    EXPECT_EQ(valueTableUnsigned[getPremulIndex(128, 0, 0, 4)], 32976);
    EXPECT_EQ(static_cast<int16_t>(valueTableSigned[getPremulIndex(128, 0, 0, 0)]), -96);
    uint16_t samples[16];
    for (int i = 0; i < 16; ++i) samples[i] = 1000;
    // Far candidate: the sum reaches the bound and bound + 2^30 comes back.
    EXPECT_EQ(calcError(samples, 1, 0, 0, 4, 255, 0, 0, 10.0, valueTableUnsigned, false),
              10.0 + 1073741824.0);
}

// ---------------------------------------------------------------------------------------------
// The alpha and EAC searches skip work that cannot change their result: every block gives the
// bytes of the plain searches.
// ---------------------------------------------------------------------------------------------

namespace {

using etctest::TestRng;

/// @brief Plain 8-bit alpha search, the fast (slow = false) or the slow encoder: every candidate
/// counted pixel by pixel with the early-stopping index scans.
void plainAlphaSearch(const uint8_t alpha[16], const int rows[256][8], bool slow, uint8_t out[8])
{
    const auto value = [](int base, int m) {
        const int v = base + m;
        return v < 0 ? 0 : (v > 255 ? 255 : v);
    };
    const auto clampByte = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    const auto pixelError = [&](int v, int base, const int* row) {
        if (v > base) {
            int best = (v - value(base, row[7])) * (v - value(base, row[7]));
            for (int i = 6; i >= 4; --i) {
                const int e = (v - value(base, row[i])) * (v - value(base, row[i]));
                if (e > best) break;
                best = e;
            }
            return best;
        }
        int best = (v - value(base, row[0])) * (v - value(base, row[0]));
        for (int i = 1; i <= 3; ++i) {
            const int e = (v - value(base, row[i])) * (v - value(base, row[i]));
            if (e >= best) break;
            best = e;
        }
        return best;
    };
    // Column order: pixel (x, y) is alpha[4y + x] in the 4x4 buffer.
    int v[16];
    int total = 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            v[4 * x + y] = alpha[4 * y + x];
            total += v[4 * x + y];
        }
    const int mean = static_cast<int>(static_cast<float>(total) * 0.0625f + 0.5f);
    int firstRow = 16;
    int endRow = 256;
    if (!slow) {
        int spread = 0;
        for (int p = 0; p < 16; ++p) spread = std::max(spread, std::abs(mean - v[p]));
        const int centre = std::min(spread * 255 / 160 - 4, 255);
        firstRow = centre - 15;
        endRow = clampByte(centre + 15);
        if (firstRow < 16) {
            firstRow = 16;
            endRow = 46;
        }
    }
    const int steps[3] = {slow ? 32 : 16, 4, 1};
    int bestSum = 1000000000, bestBase = 128, bestRow = 0;
    for (int r = firstRow; r < endRow && bestSum != 0; ++r) {
        int rowBase = mean, rowBest = 1000000000;
        for (int s = 0; s < 3; ++s) {
            const int reach = slow ? 4 * steps[s] : (s == 0 ? 64 : 2 * steps[s]);
            const int low = clampByte(rowBase - reach), high = clampByte(rowBase + reach);
            for (int a = low; a <= high; a += steps[s]) {
                const int limit = slow ? rowBest : bestSum;
                int sum = 0;
                for (int p = 0; p < 16 && sum <= limit; ++p) sum += pixelError(v[p], a, rows[r]);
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
    out[0] = static_cast<uint8_t>(bestBase);
    out[1] = static_cast<uint8_t>(bestRow);
    uint64_t field = 0;
    for (int p = 0; p < 16; ++p) {
        int best = 0;
        for (int i = 1; i < 8; ++i)
            if (std::abs(v[p] - value(bestBase, rows[bestRow][i])) <
                std::abs(v[p] - value(bestBase, rows[bestRow][best])))
                best = i;
        field |= static_cast<uint64_t>(best) << (45 - 3 * p);
    }
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(field >> (40 - 8 * i));
}

/// @brief 16 alpha values of one of several kinds: noise, a narrow cluster, two levels, a ramp,
/// values near 0 or 255, a cut-out edge of 0 and 255, a flat block (often all 0 or all 255, as
/// outside and inside a cut-out).
void alphaBlockOfKind(TestRng& rng, int kind, uint8_t alpha[16])
{
    const int centre = static_cast<int>(rng.next() % 256);
    for (int i = 0; i < 16; ++i) {
        int v = 0;
        switch (kind % 7) {
        case 0: v = static_cast<int>(rng.next() % 256); break;
        case 1: v = centre + static_cast<int>(rng.next() % 13) - 6; break;
        case 2: v = (rng.next() & 1) ? centre : 255 - centre; break;
        case 3: v = centre + 9 * (i % 4) - 20 + static_cast<int>(rng.next() % 3); break;
        case 4: v = static_cast<int>(rng.next() % 24); v = (kind & 1) ? v : 255 - v; break;
        case 5: v = (i * 7 + centre) % 16 < 1 + centre % 15 ? 255 : 0; break;
        default: v = kind % 3 == 0 ? 0 : (kind % 3 == 1 ? 255 : centre); break;
        }
        alpha[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

} // namespace

TEST(ETCEncodeAlpha, AlphaSearchesMatchPlainSearch)
{
    // A table with the halves of each row reversed does not qualify for the vector kernel, so it
    // takes the scalar scan of the encoder; both must agree with the plain search.
    static int reversed[256][8];
    for (int r = 0; r < 256; ++r)
        for (int i = 0; i < 8; ++i) reversed[r][i] = alphaTable[r][i < 4 ? 3 - i : 11 - i];
    const int (*const tables[2])[8] = {alphaTable, reversed};
    TestRng rng{0x9e3779b97f4a7c15ull};
    for (int slow = 0; slow < 2; ++slow)
        for (int tableIndex = 0; tableIndex < 2; ++tableIndex)
            for (int n = 0; n < (slow ? 120 : 400); ++n) {
                uint8_t alpha[16];
                alphaBlockOfKind(rng, n, alpha);
                uint8_t expected[8];
                plainAlphaSearch(alpha, tables[tableIndex], slow != 0, expected);
                uint8_t out[8];
                if (slow)
                    compressBlockAlphaSlow(alpha, 0, 0, 4, out, tables[tableIndex]);
                else
                    compressBlockAlphaFast(alpha, 0, 0, 4, out, tables[tableIndex]);
                ASSERT_EQ(0, std::memcmp(out, expected, 8))
                    << "slow " << slow << " table " << tableIndex << " block " << n;
            }
    // One level with a pixel of 0, of 255 or both, for every level: rows that reach neither end
    // leave nearly all of a candidate's error on the end pixels, where the slow encoder passes a
    // candidate over by the error of those pixels alone.
    for (int ends = 1; ends < 4; ++ends)
        for (int level = 0; level < 256; ++level) {
            uint8_t alpha[16];
            std::memset(alpha, level, sizeof alpha);
            if (ends & 1) alpha[3] = 0;
            if (ends & 2) alpha[12] = 255;
            uint8_t expected[8], out[8];
            plainAlphaSearch(alpha, alphaTable, true, expected);
            compressBlockAlphaSlow(alpha, 0, 0, 4, out, alphaTable);
            ASSERT_EQ(0, std::memcmp(out, expected, 8)) << "level " << level << " ends " << ends;
        }
}

TEST(ETCEncodeAlpha, EACPrunedSearchMatchesPlainSearch)
{
    // A copy of a value table is not the built-in one, so the encoder searches it plainly: every
    // base, table and multiplier through calcError.
    const std::vector<uint16_t> unsignedCopy(valueTableUnsigned,
                                             valueTableUnsigned + kEACValueTableSize);
    const std::vector<uint16_t> signedCopy(valueTableSigned,
                                           valueTableSigned + kEACValueTableSize);
    TestRng rng{0x2545f4914f6cdd1dull};
    for (int isSigned = 0; isSigned < 2; ++isSigned)
        for (int kind = 0; kind < 48; ++kind) {
            // Red and green samples of a 6x5 image; the block sits at (1, 1), green is stride 2.
            uint16_t image[6 * 5 * 2];
            const int64_t centre = rng.next() & 0xFFFF;
            const uint16_t* builtIn = isSigned ? valueTableSigned : valueTableUnsigned;
            // Two neighbouring values of one candidate.
            const int candidate = getPremulIndex(static_cast<int>(rng.next() % 256), static_cast<int>(rng.next() % 16),
                                                 1 + static_cast<int>(rng.next() % 15), static_cast<int>(rng.next() % 7));
            for (int i = 0; i < 6 * 5 * 2; ++i) {
                int64_t v = 0;
                // Kinds 8-15: two values of one candidate, one sample of the block moved off them below.
                if (kind % 16 >= 8) {
                    image[i] = builtIn[candidate + rng.next() % 2];
                    continue;
                }
                switch (kind % 8) {
                case 0: v = rng.next() & 0xFFFF; break;                          // noise
                case 1: v = centre + rng.next() % 1500 - 750; break;            // cluster
                case 2: v = (rng.next() & 1) ? 0xFFFF : 0; break;               // extremes
                case 3: v = (rng.next() & 1) ? centre : centre ^ 0x9000; break; // two levels
                case 4: v = rng.next() % 2000; break;                           // near 0
                case 5: v = 0xFFFF - rng.next() % 2000; break;                  // near the top
                case 6: v = kind % 3 == 0 ? 0 : (kind % 3 == 1 ? 0xFFFF : centre); break; // flat
                default: v = centre + 700 * (i % 7) + rng.next() % 64; break;   // ramp
                }
                image[i] = static_cast<uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
            }
            if (isSigned && kind % 16 == 2)
                for (auto& s : image) s = s ? 0x7FFF : 0x8000; // -32768 and 32767
            if (kind % 16 >= 8) {
                // All of the error in one sample: the bound on its distance decides, between
                // candidates of equal error too.
                uint16_t& moved = image[2 * (6 * (1 + rng.next() % 4) + 1 + rng.next() % 4) + rng.next() % 2];
                const int64_t distance = 1 + rng.next() % 500;
                const int64_t offset = (rng.next() & 1) ? distance : -distance;
                const int64_t v = (isSigned ? static_cast<int16_t>(moved) : moved) + offset;
                const int64_t low = isSigned ? -32768 : 0, high = isSigned ? 32767 : 65535;
                moved = static_cast<uint16_t>(v < low ? low : (v > high ? high : v));
            }
            const uint16_t* copy = isSigned ? signedCopy.data() : unsignedCopy.data();
            for (int channel = 0; channel < 2; ++channel) {
                uint8_t fast[8], plain[8];
                compressBlockAlpha16(image + channel, 2, 1, 1, 6, fast, isSigned != 0, builtIn);
                compressBlockAlpha16(image + channel, 2, 1, 1, 6, plain, isSigned != 0, copy);
                ASSERT_EQ(0, std::memcmp(fast, plain, 8))
                    << "signed " << isSigned << " kind " << kind << " channel " << channel;
            }
        }
}

TEST(ETCEncodeAlpha, EACValueTablesAndModelMatchTheDecoder)
{
    for (int isSigned = 0; isSigned < 2; ++isSigned) {
        const alphaenc::EACValueModel model{isSigned != 0};
        const uint16_t* table = isSigned ? valueTableSigned : valueTableUnsigned;
        for (int b = 0; b < 256; ++b)
            for (int t = 0; t < 16; ++t)
                for (int k = 0; k < 16; ++k)
                    for (int i = 0; i < 8; ++i) {
                        const int decoded = get16bits11bits(b, t, k, i, isSigned != 0);
                        const uint16_t stored = table[getPremulIndex(b, t, k, i)];
                        ASSERT_EQ(stored, static_cast<uint16_t>(decoded))
                            << "signed " << isSigned << " b " << b << " t " << t << " k " << k
                            << " i " << i;
                        // The model leaves out the signed base index 0 (byte -128), which the
                        // search never tries.
                        if (isSigned && b == 0) continue;
                        ASSERT_EQ(model.valueAt(8 * b + model.offset(t, k, i)), decoded)
                            << "signed " << isSigned << " b " << b << " t " << t << " k " << k
                            << " i " << i;
                    }
        // Runs of arguments: every argument inside gives a value inside, the neighbours do not.
        const int64_t bounds[][2] = {{0, 0}, {1000, 1100}, {-40000, 5}, {65000, 70000}, {300, 299}};
        for (const auto& bound : bounds) {
            int64_t first = 0, last = 0;
            model.argumentsWithin(bound[0], bound[1], first, last);
            for (int64_t u = -1100; u <= 2100; ++u) {
                const int v = model.valueAt(u);
                const bool inside = v >= bound[0] && v <= bound[1];
                EXPECT_EQ(inside, u >= first && u <= last) << "u " << u << " lo " << bound[0];
            }
        }
    }
}

#if defined(__SSE2__)
TEST(ETCEncodeAlpha, SimdKernelsMatchPortableKernels)
{
    TestRng rng{0x1234567887654321ull};
    for (int n = 0; n < 24; ++n) {
        uint8_t alpha[16];
        alphaBlockOfKind(rng, n, alpha);
        for (int r = 16; r < 256; ++r) {
            const alphaenc::AlphaRowKernel row(alphaTable[r]);
            for (int base = 0; base < 256; base += 1 + static_cast<int>(rng.next() % 5)) {
                uint8_t portable[16], simd[16];
                alphaenc::alphaRowDistancesPortable(row, alpha, base, portable);
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(simd),
                                 alphaenc::alphaRowDistancesSse2(row, v, base));
                ASSERT_EQ(0, std::memcmp(portable, simd, 16)) << "row " << r << " base " << base;
                int sum = 0;
                for (int p = 0; p < 16; ++p) sum += portable[p] * portable[p];
                ASSERT_EQ(sum, alphaenc::alphaRowSquaredSum(row, alpha, base));
            }
        }
    }
    for (int n = 0; n < 4000; ++n) {
        const bool isSigned = (n & 1) != 0;
        uint16_t samples[16];
        for (auto& s : samples)
            s = static_cast<uint16_t>(n % 3 == 0 ? rng.next() : (rng.next() & 0x0F0F) | 0x8000);
        const alphaenc::EACBlockKernel block(samples, isSigned);
        const uint16_t* table = isSigned ? valueTableSigned : valueTableUnsigned;
        const uint16_t* candidates = table + 8 * (rng.next() % (kEACValueTableSize / 8));
        const uint64_t bound =
            n % 5 == 0 ? ~uint64_t(0) : static_cast<uint64_t>(rng.next()) << (n % 7);
        ASSERT_EQ(alphaenc::eacSquaredErrorPortable(block, candidates, bound),
                  alphaenc::eacSquaredErrorSse2(block, candidates, bound))
            << "case " << n;
    }
}
#endif
