#include "Compare/CompareMetrics.h"

#include <cmath>
#include <cstring>

#include "Compare/TexelReaders.h"
#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Texture/Texture.h"

namespace qeltexture {

namespace {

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

/// Counter sets that consecutive texels take in turn, so that long runs of one difference (smooth
/// or identical images) do not wait on one counter.
const int kSets = 4;
/// 32-bit counters of the signed differences of each channel, per set.
typedef uint32_t DifferenceCounters[kSets][4][kDifferenceBins];

/// @brief Adds 1 to the counts of the differences of kSets texel pairs (RGBA8, the first texel's
/// in set 0), of every channel (Channels 4) or of red, green and blue (Channels 3). The bins are
/// indexed in unsigned arithmetic: a - b + 255 is never negative.
template <int Channels>
inline __attribute__((always_inline)) void countTexels(DifferenceCounters& counters, const uint8_t* a,
                                                        const uint8_t* b)
{
    // Every byte is read once, so that the counter stores, which may alias the bytes, never force a
    // byte to be read again.
#pragma GCC unroll 4
    for (int t = 0; t < kSets; ++t)
#pragma GCC unroll 4
        for (int c = 0; c < Channels; ++c) ++counters[t][c][uint32_t(a[4 * t + c]) + 255u - b[4 * t + c]];
}

/// @brief Adds n to the counts of the differences of every channel of kSets texel pairs: a run of
/// equal groups, rare enough to stay out of the counting loop.
__attribute__((noinline)) void countRun(DifferenceCounters& counters, const uint8_t* a, const uint8_t* b, uint32_t n)
{
    for (int t = 0; t < kSets; ++t)
        for (int c = 0; c < 4; ++c) counters[t][c][uint32_t(a[4 * t + c]) + 255u - b[4 * t + c]] += n;
}

/// The alpha bytes (bytes 3 and 7) of two RGBA8 texels read as one 64-bit word.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr uint64_t kAlphaBytes = 0x000000FF000000FFull;
#else
constexpr uint64_t kAlphaBytes = 0xFF000000FF000000ull;
#endif

/// The texels of kSets texel pairs as four 64-bit words, to compare groups.
struct TexelGroup {
    uint64_t words[4];
    /// @brief Reads the group at a and b.
    void read(const uint8_t* a, const uint8_t* b)
    {
        std::memcpy(words, a, 16);
        std::memcpy(words + 2, b, 16);
    }
    /// @brief True when every texel of both surfaces is opaque (alpha 255).
    bool opaque() const { return (words[0] & words[1] & words[2] & words[3] & kAlphaBytes) == kAlphaBytes; }
    /// @brief True when both groups hold the same texels.
    bool operator==(const TexelGroup& other) const
    {
        return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1]) | (words[2] ^ other.words[2]) |
                (words[3] ^ other.words[3])) == 0;
    }
};

} // namespace

void CountDifferences8(const uint8_t* first, const uint8_t* second, uint64_t texels,
                       uint64_t (&totals)[4][kDifferenceBins])
{
    // 32-bit counters, flushed into the totals before they can overflow.
    DifferenceCounters counters;
    std::memset(totals, 0, sizeof(totals));
    uint64_t done = 0;
    while (done < texels) {
        const uint64_t chunk = (texels - done < kCounterFlush) ? texels - done : kCounterFlush;
        std::memset(counters, 0, sizeof(counters));
        const uint8_t* a = first + done * 4;
        const uint8_t* b = second + done * 4;
        uint64_t i = 0;
        // A group of texel pairs equal to the one before it (flat or smooth areas, identical
        // images) is only counted: the runs are added to the counters of the group's differences
        // once they end, so that the counters are not updated texel after texel.
        TexelGroup last{}, group{};
        const uint8_t* runA = nullptr;
        const uint8_t* runB = nullptr;
        uint32_t repeats = 0;
        // Texels opaque in both surfaces have an alpha difference of 0: they are only counted, and
        // added to that bin at the end.
        uint64_t opaquePairs = 0;
        for (; i + kSets <= chunk; i += kSets, a += 4 * kSets, b += 4 * kSets) {
            group.read(a, b);
            if (runA != nullptr && group == last) {
                ++repeats;
                continue;
            }
            if (repeats != 0) countRun(counters, runA, runB, repeats);
            repeats = 0;
            if (group.opaque()) {
                countTexels<3>(counters, a, b);
                opaquePairs += kSets;
            } else {
                countTexels<4>(counters, a, b);
            }
            last = group;
            runA = a;
            runB = b;
        }
        if (repeats != 0) countRun(counters, runA, runB, repeats);
        counters[0][3][255] += static_cast<uint32_t>(opaquePairs);
        for (; i < chunk; ++i, a += 4, b += 4)
            for (int c = 0; c < 4; ++c)
                ++counters[0][c][uint32_t(a[c]) + 255u - b[c]];
        for (int set = 0; set < kSets; ++set)
            for (int c = 0; c < 4; ++c)
                for (int d = 0; d < kDifferenceBins; ++d)
                    totals[c][d] += counters[set][c][d];
        done += chunk;
    }
}

namespace {

/// @brief Fills the statistics of two RGBA8 surfaces from their difference counts (one pass).
void statistics8(const uint8_t* first, const uint8_t* second, SurfaceDifferenceStatistics& s)
{
    uint64_t counts[4][kDifferenceBins];
    CountDifferences8(first, second, s.texelCount, counts);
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
