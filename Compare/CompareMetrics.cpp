#include "Compare/CompareMetrics.h"

#include <cmath>
#include <cstring>

#include "Compare/TexelReaders.h"
#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Texture/Texture.h"

namespace qeltexture {

namespace {

/// Signed 8-bit differences -255..255 are counted at index difference + 255.
const int kDifferenceBins = 511;
/// Texels counted in 32-bit counters before they are added to the 64-bit totals.
const uint64_t kCounterFlush = 0x7FFFFFFFull;

/// @brief Texels of one surface of the texture at a MIP level (width x height x depth, 64-bit).
uint64_t surfaceTexels(const CQELTexture& texture, uint32_t MIPLevel)
{
    return static_cast<uint64_t>(texture.getWidth(MIPLevel)) * texture.getHeight(MIPLevel) *
           texture.getDepth(MIPLevel);
}

/// @brief A record of five -1 values: the textures cannot be compared.
MetricValues notComparable()
{
    return MetricValues{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
}

/// @brief The statistics record before any texel: nothing comparable yet.
SurfaceDifferenceStatistics emptyStatistics()
{
    SurfaceDifferenceStatistics s;
    std::memset(&s, 0, sizeof(s));
    s.comparable = false;
    for (int c = 0; c < 4; ++c)
        s.maximum[c] = -1.0f;
    return s;
}

/// @brief Bit position of channel c (R, G, B, A in memory order) in a texel read as one word.
constexpr int channelShift(int c)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return 24 - 8 * c;
#else
    return 8 * c;
#endif
}

/// @brief Channel C of a texel read as one word.
template <int C>
inline int channelOf(uint32_t texel)
{
    return static_cast<int>((texel >> channelShift(C)) & 0xFF);
}

/// @brief Counts the four channel differences of one texel pair, each texel read as one word.
inline void countTexel(uint32_t (&counters)[4][kDifferenceBins], uint32_t a, uint32_t b)
{
    ++counters[0][channelOf<0>(a) - channelOf<0>(b) + 255];
    ++counters[1][channelOf<1>(a) - channelOf<1>(b) + 255];
    ++counters[2][channelOf<2>(a) - channelOf<2>(b) + 255];
    ++counters[3][channelOf<3>(a) - channelOf<3>(b) + 255];
}

/// @brief Counts the signed differences of every channel of two RGBA8 surfaces.
void countDifferences8(const uint8_t* first, const uint8_t* second, uint64_t texels,
                       uint64_t (&totals)[4][kDifferenceBins])
{
    // Four counter sets take turns texel by texel, so that long runs of one difference (smooth or
    // identical images) do not wait on one counter; 32-bit counters are flushed before they can
    // overflow.
    const int kSets = 4;
    uint32_t counters[kSets][4][kDifferenceBins];
    std::memset(totals, 0, sizeof(totals));
    uint64_t done = 0;
    while (done < texels) {
        const uint64_t chunk = (texels - done < kCounterFlush) ? texels - done : kCounterFlush;
        std::memset(counters, 0, sizeof(counters));
        const uint8_t* a = first + done * 4;
        const uint8_t* b = second + done * 4;
        uint64_t i = 0;
        for (; i + kSets <= chunk; i += kSets, a += 4 * kSets, b += 4 * kSets) {
            // The texels are read into registers first: a counter store could otherwise alias
            // the byte data and force every byte to be read again.
            uint32_t wordsA[kSets], wordsB[kSets];
            std::memcpy(wordsA, a, sizeof(wordsA));
            std::memcpy(wordsB, b, sizeof(wordsB));
            countTexel(counters[0], wordsA[0], wordsB[0]);
            countTexel(counters[1], wordsA[1], wordsB[1]);
            countTexel(counters[2], wordsA[2], wordsB[2]);
            countTexel(counters[3], wordsA[3], wordsB[3]);
        }
        for (; i < chunk; ++i, a += 4, b += 4)
            for (int c = 0; c < 4; ++c)
                ++counters[0][c][a[c] - b[c] + 255];
        for (int set = 0; set < kSets; ++set)
            for (int c = 0; c < 4; ++c)
                for (int d = 0; d < kDifferenceBins; ++d)
                    totals[c][d] += counters[set][c][d];
        done += chunk;
    }
}

/// @brief Fills the statistics of two RGBA8 surfaces from their difference counts (one pass).
void statistics8(const uint8_t* first, const uint8_t* second, SurfaceDifferenceStatistics& s)
{
    uint64_t counts[4][kDifferenceBins];
    countDifferences8(first, second, s.texelCount, counts);
    for (int c = 0; c < 4; ++c) {
        uint64_t sumAbsolute = 0;
        uint64_t sumSquares = 0;
        for (int d = 0; d < kDifferenceBins; ++d) {
            if (counts[c][d] == 0)
                continue;
            const int64_t difference = d - 255;
            const uint64_t magnitude = static_cast<uint64_t>(difference < 0 ? -difference : difference);
            if (static_cast<float>(magnitude) > s.maximum[c])
                s.maximum[c] = static_cast<float>(magnitude);
            sumAbsolute += counts[c][d] * magnitude;
            sumSquares += counts[c][d] * magnitude * magnitude;
        }
        s.sumAbsolute[c] = static_cast<double>(sumAbsolute);
        s.sumSquares[c] = static_cast<double>(sumSquares);
    }
    // The deviation is centred on the single-precision mean absolute difference.
    const MetricValues mean = MeanErrorFromStatistics(s);
    const float centre[4] = {mean.red, mean.green, mean.blue, mean.alpha};
    for (int c = 0; c < 4; ++c) {
        double sum = 0.0;
        for (int d = 0; d < kDifferenceBins; ++d) {
            if (counts[c][d] == 0)
                continue;
            const float e = static_cast<float>(d - 255) - centre[c];
            sum += static_cast<double>(counts[c][d]) * (static_cast<double>(e) * static_cast<double>(e));
        }
        s.sumDeviation[c] = sum;
    }
    s.hasDeviation = true;
}

/// @brief Fills the sums of a surface pair of any two standard layouts (stored values, unscaled).
template <typename LayoutA, typename LayoutB>
void statisticsGeneric(const uint8_t* first, const uint8_t* second, bool withDeviation,
                       SurfaceDifferenceStatistics& s)
{
    const uint64_t strideA = qelcompare::texelBytes<LayoutA>();
    const uint64_t strideB = qelcompare::texelBytes<LayoutB>();
    float a[4], b[4];
    const uint8_t* pa = first;
    const uint8_t* pb = second;
    for (uint64_t i = 0; i < s.texelCount; ++i, pa += strideA, pb += strideB) {
        qelcompare::readRawTexel<LayoutA>(pa, a);
        qelcompare::readRawTexel<LayoutB>(pb, b);
        for (int c = 0; c < 4; ++c) {
            const float d = a[c] - b[c];
            const float magnitude = std::fabs(d);
            if (magnitude > s.maximum[c])
                s.maximum[c] = magnitude;
            s.sumAbsolute[c] += magnitude;
            const float square = d * d;
            s.sumSquares[c] += square;
        }
    }
    if (!withDeviation)
        return;
    const MetricValues mean = MeanErrorFromStatistics(s);
    const float centre[4] = {mean.red, mean.green, mean.blue, mean.alpha};
    pa = first;
    pb = second;
    for (uint64_t i = 0; i < s.texelCount; ++i, pa += strideA, pb += strideB) {
        qelcompare::readRawTexel<LayoutA>(pa, a);
        qelcompare::readRawTexel<LayoutB>(pb, b);
        for (int c = 0; c < 4; ++c) {
            const float e = (a[c] - b[c]) - centre[c];
            s.sumDeviation[c] += static_cast<double>(e) * static_cast<double>(e);
        }
    }
    s.hasDeviation = true;
}

/// @brief Single-precision per-channel value of a sum over the texel count.
float perTexel(double sum, uint64_t texels)
{
    return static_cast<float>(sum / static_cast<double>(texels));
}

/// @brief ((((0 + r) + g) + b) + a) in single precision.
float sumOfFour(const float v[4])
{
    return (((0.0f + v[0]) + v[1]) + v[2]) + v[3];
}

/// @brief A record from four channel values and the overall one.
MetricValues record(const float v[4], float all)
{
    return MetricValues{v[0], v[1], v[2], v[3], all};
}

} // namespace

bool TexturesAreValidForDiff(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                             const uint32_t& arrayMember, const uint32_t& face)
{
    if (!isStandardPixelType(first.getPixelType(), first.getChannelType()))
        return false;
    if (!isStandardPixelType(second.getPixelType(), second.getChannelType()))
        return false;
    if (first.getWidth(0) != second.getWidth(0) || first.getHeight(0) != second.getHeight(0) ||
        first.getDepth(0) != second.getDepth(0))
        return false;
    if (MIPLevel >= first.getNumMIPLevels() || MIPLevel >= second.getNumMIPLevels())
        return false;
    if (arrayMember >= first.getNumArrayMembers() || arrayMember >= second.getNumArrayMembers())
        return false;
    if (face >= first.getNumFaces() || face >= second.getNumFaces())
        return false;
    // A texture without data has nothing to compare.
    return first.getDataPtr(MIPLevel, arrayMember, face) != nullptr &&
           second.getDataPtr(MIPLevel, arrayMember, face) != nullptr;
}

SurfaceDifferenceStatistics ComputeDifferenceStatistics(const CQELTexture& first, const CQELTexture& second,
                                                        const uint32_t& MIPLevel, const uint32_t& arrayMember,
                                                        const uint32_t& face, bool withDeviation)
{
    SurfaceDifferenceStatistics s = emptyStatistics();
    if (!TexturesAreValidForDiff(first, second, MIPLevel, arrayMember, face))
        return s;
    s.texelCount = surfaceTexels(first, MIPLevel);
    if (s.texelCount == 0)
        return s;
    s.comparable = true;

    const EQELTVariableType typeA = first.getChannelType();
    if (typeA == eQELTVarTypeSignedFloat || typeA == eQELTVarTypeUnsignedFloat)
        s.peak = 1.0f;
    else
        s.peak = static_cast<float>(std::ldexp(1.0, static_cast<int>(first.getBitsPerPixel() / 4)) - 1.0);

    const uint8_t* a = first.getDataPtr(MIPLevel, arrayMember, face);
    const uint8_t* b = second.getDataPtr(MIPLevel, arrayMember, face);
    if (typeA == eQELTVarTypeUnsignedByteNorm && second.getChannelType() == eQELTVarTypeUnsignedByteNorm) {
        statistics8(a, b, s);
        return s;
    }
    qelcompare::withLayout(typeA, [&](auto layoutA) {
        qelcompare::withLayout(second.getChannelType(), [&](auto layoutB) {
            statisticsGeneric<decltype(layoutA), decltype(layoutB)>(a, b, withDeviation, s);
        });
    });
    return s;
}

MetricValues MaxDifferenceFromStatistics(const SurfaceDifferenceStatistics& s)
{
    if (!s.comparable)
        return notComparable();
    const float* m = s.maximum;
    const float redGreen = m[0] > m[1] ? m[0] : m[1];
    const float blueAlpha = m[2] > m[3] ? m[2] : m[3];
    return record(m, redGreen > blueAlpha ? redGreen : blueAlpha);
}

MetricValues MeanErrorFromStatistics(const SurfaceDifferenceStatistics& s)
{
    if (!s.comparable)
        return notComparable();
    float mean[4];
    for (int c = 0; c < 4; ++c)
        mean[c] = perTexel(s.sumAbsolute[c], s.texelCount);
    return record(mean, sumOfFour(mean) * 0.25f);
}

MetricValues RMSErrorFromStatistics(const SurfaceDifferenceStatistics& s)
{
    if (!s.comparable)
        return notComparable();
    float rms[4];
    for (int c = 0; c < 4; ++c)
        rms[c] = std::sqrt(perTexel(s.sumSquares[c], s.texelCount));
    // The overall value is the square root of the sum of the four channel values.
    return record(rms, std::sqrt(sumOfFour(rms)));
}

MetricValues StandardDeviationFromStatistics(const SurfaceDifferenceStatistics& s)
{
    if (!s.comparable || !s.hasDeviation)
        return notComparable();
    float deviation[4];
    for (int c = 0; c < 4; ++c)
        deviation[c] = std::sqrt(perTexel(s.sumDeviation[c], s.texelCount));
    return record(deviation, sumOfFour(deviation) * 0.25f);
}

MetricValues PSNRFromStatistics(const SurfaceDifferenceStatistics& s)
{
    const MetricValues rms = RMSErrorFromStatistics(s);
    if (rms.red < 0.0f)
        return rms;
    const float values[5] = {rms.red, rms.green, rms.blue, rms.alpha, rms.all};
    float psnr[5];
    for (int i = 0; i < 5; ++i) {
        // The ratio is the peak over the square root of the RMS value.
        psnr[i] = values[i] == 0.0f
                      ? -1.0f
                      : static_cast<float>(20.0 * std::log10(static_cast<double>(s.peak) /
                                                             std::sqrt(static_cast<double>(values[i]))));
    }
    return record(psnr, psnr[4]);
}

MetricValues GetMaxDifference(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                              const uint32_t& arrayMember, const uint32_t& face)
{
    return MaxDifferenceFromStatistics(
        ComputeDifferenceStatistics(first, second, MIPLevel, arrayMember, face, false));
}

MetricValues GetMeanErrorValue(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                               const uint32_t& arrayMember, const uint32_t& face)
{
    return MeanErrorFromStatistics(ComputeDifferenceStatistics(first, second, MIPLevel, arrayMember, face, false));
}

MetricValues GetRMSErrorValue(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                              const uint32_t& arrayMember, const uint32_t& face)
{
    return RMSErrorFromStatistics(ComputeDifferenceStatistics(first, second, MIPLevel, arrayMember, face, false));
}

MetricValues GetStandardDeviation(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                                  const uint32_t& arrayMember, const uint32_t& face)
{
    return StandardDeviationFromStatistics(
        ComputeDifferenceStatistics(first, second, MIPLevel, arrayMember, face, true));
}

MetricValues GetPSNRValue(const CQELTexture& first, const CQELTexture& second, const uint32_t& MIPLevel,
                          const uint32_t& arrayMember, const uint32_t& face)
{
    return PSNRFromStatistics(ComputeDifferenceStatistics(first, second, MIPLevel, arrayMember, face, false));
}

} // namespace qeltexture
