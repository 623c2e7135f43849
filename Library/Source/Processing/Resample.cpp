/*
 * Resizes whole images of four-channel texels with a nearest, linear or cubic filter, and samples
 * single positions for the latter two. StretchImage checks its arguments, works out one mapping
 * per axis, then either copies nearest texels or turns destination indices into float source
 * positions for SampleLinear or SampleCubic. When a cubic call enlarges no axis, preBlur first
 * smooths the source into a scratch buffer that takes its place as sampling input. Taps are
 * clamped to the image edges, and filtered values pass through ChannelWriter on their way into a
 * channel. Nothing is kept between calls.
 */
#include "Library/Source/Processing/Resample.h"

#include "Library/Source/Processing/StandardTexels.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qeltexture {

namespace {

/// How filter results are written into a channel of type T.
template <typename T>
struct ChannelWriter {
    /// @brief A linear or cubic result: saturated to the channel's range, truncated toward zero; the
    /// bound is tested before the conversion, so no out-of-range float is ever cast.
    static T filtered(float value) { return storeChannel<T>(value); }
    /// @brief A pre-blurred texel: written like a filter result.
    static T blurred(float value) { return filtered(value); }
};

/// Float channels: filter results clamped to [0, 1], pre-blurred texels kept as they are.
template <>
struct ChannelWriter<float> {
    /// @brief A linear or cubic result clamped to [0, 1]; a NaN becomes 0.
    static float filtered(float value)
    {
        // Written as a negation because comparisons with NaN are false: NaN enters this branch,
        // while a test for value <= 0 would let it through.
        if (!(value > 0.0f))
            return 0.0f;
        return value > 1.0f ? 1.0f : value;
    }
    /// @brief A pre-blurred texel, unclamped.
    static float blurred(float value) { return value; }
};

/// @brief Coordinate of a tap: position clamped to [0, size - 1] in single precision, truncated,
/// and held inside the image even where size - 1 rounds up as a float.
inline uint32_t tapCoordinate(float position, uint32_t size)
{
    // Needs a size of at least 1, since 0 would wrap to the largest uint32_t; both samplers return
    // on a zero dimension before they get here.
    const uint32_t last = size - 1;
    const float high = static_cast<float>(last);
    float clamped = position;
    // The negated test also turns a NaN position into 0, so the conversion below never sees one.
    if (!(clamped > 0.0f))
        clamped = 0.0f;
    if (clamped > high)
        clamped = high;
    // For sizes near 2^32 the float bound itself rounds up to 4294967296, so clamping to it is not
    // enough: converting that value to uint32_t would be undefined.
    if (clamped >= 4294967296.0f)
        return last;
    const uint32_t coordinate = static_cast<uint32_t>(clamped);
    // Above 2^24 a float cannot hold every integer: a last index of 16777219 becomes 16777220, one
    // past the image, and is brought back here.
    return coordinate > last ? last : coordinate;
}

/// @brief Fraction of a position, taken from the unclamped value.
inline float fractionOf(float position)
{
    // Truncation goes toward zero, so -0.25 gives -0.25. In SampleLinear both taps of that
    // position clamp to texel 0, and their weights 1.25 and -0.25 still add up to 1.
    return position - std::trunc(position);
}

/// @brief Index of texel (x, y, z) in an image of the given width and height.
inline uint64_t texelIndex(uint64_t x, uint64_t y, uint64_t z, uint64_t width, uint64_t height)
{
    // x runs fastest, then y, then z: with width 8 and height 4, texel (3, 2, 1) is (1 * 4 + 2) *
    // 8 + 3 = 51. The 64-bit parameters keep the products from wrapping at 32 bits.
    return (z * height + y) * width + x;
}

/// @brief A neighbour coordinate clamped to the nearest edge of an axis of the given size.
inline uint64_t edgeClamped(int64_t coordinate, uint32_t size)
{
    // The coordinate is signed because the blur asks for index -1 at the first texel of an axis.
    if (coordinate < 0)
        return 0;
    if (coordinate >= static_cast<int64_t>(size))
        return size - 1;
    return static_cast<uint64_t>(coordinate);
}

/// @brief Binomial pre-blur of a whole image into a scratch image of the same size: the 3 x 3
/// kernel (1 2 1)/16 for one slice, the 3 x 3 x 3 kernel /64 otherwise, edges clamped.
template <typename T>
void preBlur(const Pixel<T>* source, Pixel<T>* blurred, uint32_t width, uint32_t height, uint32_t depth)
{
    static const float kWeights[3] = {1.0f, 2.0f, 1.0f};
    // With one slice, the three z taps would all clamp to that slice and give the same average, so
    // they are skipped and the divisor drops from 64 to 16.
    const bool flat = depth == 1;
    const float scale = flat ? 1.0f / 16.0f : 1.0f / 64.0f;
    const int zFirst = flat ? 0 : -1;
    const int zLast = flat ? 0 : 1;
    for (uint64_t z = 0; z < depth; ++z)
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < width; ++x) {
                float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int dz = zFirst; dz <= zLast; ++dz) {
                    // Clamping repeats the edge texel instead of dropping a tap, so the weights
                    // keep their full sum and borders do not darken: along one axis, the first
                    // texel counts 1 + 2 = 3 and its neighbour 1.
                    const uint64_t sz = edgeClamped(static_cast<int64_t>(z) + dz, depth);
                    const float zWeight = flat ? 1.0f : kWeights[dz + 1];
                    for (int dy = -1; dy <= 1; ++dy) {
                        const uint64_t sy = edgeClamped(static_cast<int64_t>(y) + dy, height);
                        for (int dx = -1; dx <= 1; ++dx) {
                            const uint64_t sx = edgeClamped(static_cast<int64_t>(x) + dx, width);
                            const float weight = kWeights[dy + 1] * kWeights[dx + 1] * zWeight;
                            const Pixel<T>& texel = source[texelIndex(sx, sy, sz, width, height)];
                            for (unsigned c = 0; c < 4; ++c)
                                sums[c] += static_cast<float>(texel[c]) * weight;
                        }
                    }
                }
                Pixel<T>& out = blurred[texelIndex(x, y, z, width, height)];
                // Float values above 1 survive this step, so they are clamped once, after the
                // cubic filter. Integer channels are already truncated here and then again by the
                // filter.
                for (unsigned c = 0; c < 4; ++c)
                    out[c] = ChannelWriter<T>::blurred(sums[c] * scale);
            }
}

/// Sizes, ratios and the mapping of one axis of a resampling call.
struct AxisMapping {
    uint32_t sourceSize;
    uint32_t destinationSize;
    double ratio;
    // Stays 0 on an axis that grows; it is read only by the downscale mapping, which runs when no
    // axis grows.
    double inverseRatio;
};

/// @brief The axis's ratio (source over destination) and, when it does not grow, its inverse.
AxisMapping makeAxis(uint32_t sourceSize, uint32_t destinationSize)
{
    AxisMapping axis;
    axis.sourceSize = sourceSize;
    axis.destinationSize = destinationSize;
    // The destination size must not be 0; StretchImage returns for empty destinations before
    // building its axes.
    axis.ratio = static_cast<double>(sourceSize) / static_cast<double>(destinationSize);
    axis.inverseRatio = destinationSize <= sourceSize ? 1.0 / axis.ratio : 0.0;
    return axis;
}

/// @brief Position of destination index i: the plain mapping when the call grows, else the
/// downscale mapping.
inline float mappedPosition(const AxisMapping& axis, uint32_t i, bool grows)
{
    // Doubling 4 texels to 8 has a ratio of 0.5 and gives positions 0, 0.5, 1 and so on up to 3.5;
    // the tap past the last texel is clamped by the samplers.
    if (grows)
        return static_cast<float>(static_cast<double>(i) * axis.ratio);
    return calculateDownscalePosition(i, axis.destinationSize, axis.inverseRatio, axis.ratio);
}

/// @brief Source coordinate of the nearest filter: the index times the ratio in double precision,
/// truncated.
inline uint64_t nearestCoordinate(const AxisMapping& axis, uint32_t i)
{
    const double position = static_cast<double>(i) * axis.ratio;
    const uint64_t coordinate = static_cast<uint64_t>(position);
    // Keeps the index inside the source should the rounded product reach the axis size. Shrinking
    // 5 texels to 2 has a ratio of 2.5 and picks texels 0 and 2.
    return coordinate >= axis.sourceSize ? axis.sourceSize - 1 : coordinate;
}

} // namespace

// Spreads the destination indices over the source with an offset that varies from the first index
// to the last. Going from 8 texels to 4 (ratio 2, inverse 0.5) gives 0.5, 2.5, 4.5 and 6.5, each
// midway between two source texels; with equal sizes, index i maps to i.
float calculateDownscalePosition(unsigned index, unsigned count, double inverseRatio, double ratio)
{
    // A single destination texel maps to position 0; returning early also avoids the division by
    // count - 1.
    if (count <= 1)
        return 0.0f;
    const double t = static_cast<double>(index) / static_cast<double>(count - 1);
    // Runs from 1 - inverseRatio at the first index to inverseRatio at the last. In the 8 to 4
    // case the last position is (3 + 1) * 2 - 2 + 0.5 = 6.5.
    const float blend = static_cast<float>((1.0 - inverseRatio) * (1.0 - t) + t * inverseRatio);
    return static_cast<float>((static_cast<double>(index) + t) * ratio + (-2.0 * t + static_cast<double>(blend)));
}

// Catmull-Rom spline through four evenly spaced samples: t = 0 returns samples[1] and t = 1
// returns samples[2], while the outer two only shape the slope. It can overshoot its input: 0, 1,
// 1, 0 at t = 0.5 gives 1.125, which is why cubic results go through the clamping writer.
float evaluateSplines(const float* samples, const float& t)
{
    const float p0 = samples[0];
    const float p1 = samples[1];
    const float p2 = samples[2];
    const float p3 = samples[3];
    const float cubic = 3.0f * p1 - p0 - 3.0f * p2 + p3;
    const float square = 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3;
    const float linear = p2 - p0;
    return 0.5f * (cubic * t * t * t + square * t * t + linear * t + 2.0f * p1);
}

// Blends the eight texels around a position, four in each of two slices. The sums are complete
// before out is written.
template <typename T>
void SampleLinear(Pixel<T>* image, Pixel<T>* out, const unsigned& width, const unsigned& height,
                  const unsigned& depth, const float& x, const float& y, const float& z)
{
    if (image == nullptr || out == nullptr || width == 0 || height == 0 || depth == 0)
        return;
    // At the far edge both taps fall on the last texel: position 3.5 in a width of 4 reads texel 3
    // twice, with weights 0.5 and 0.5, and returns it unchanged.
    const uint64_t x0 = tapCoordinate(x, width), x1 = tapCoordinate(x + 1.0f, width);
    const uint64_t y0 = tapCoordinate(y, height), y1 = tapCoordinate(y + 1.0f, height);
    const uint64_t z0 = tapCoordinate(z, depth), z1 = tapCoordinate(z + 1.0f, depth);
    const float fx = fractionOf(x), fy = fractionOf(y), fz = fractionOf(z);
    const uint64_t slices[2] = {z0, z1};
    const float sliceWeights[2] = {1.0f - fz, fz};

    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (unsigned s = 0; s < 2; ++s) {
        const float gz = sliceWeights[s];
        const Pixel<T>* taps[4] = {&image[texelIndex(x0, y0, slices[s], width, height)],
                                   &image[texelIndex(x1, y0, slices[s], width, height)],
                                   &image[texelIndex(x0, y1, slices[s], width, height)],
                                   &image[texelIndex(x1, y1, slices[s], width, height)]};
        const float weights[4] = {(1.0f - fx) * (1.0f - fy) * gz, fx * (1.0f - fy) * gz, (1.0f - fx) * fy * gz,
                                  fx * fy * gz};
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned k = 0; k < 4; ++k)
                sums[c] += static_cast<float>((*taps[k])[c]) * weights[k];
    }
    for (unsigned c = 0; c < 4; ++c)
        (*out)[c] = ChannelWriter<T>::filtered(sums[c]);
}

// Applies the spline one axis at a time for each channel: four taps along x give a row value, four
// rows a slice value, and four slices the result. That takes 64 texel reads per channel, or 16
// when the depth is 1.
template <typename T>
void SampleCubic(Pixel<T>* image, Pixel<T>* out, const unsigned& width, const unsigned& height,
                 const unsigned& depth, const float& x, const float& y, const float& z)
{
    if (image == nullptr || out == nullptr || width == 0 || height == 0 || depth == 0)
        return;
    uint64_t xs[4], ys[4], zs[4];
    for (int k = 0; k < 4; ++k) {
        // Taps sit at -1, 0, +1 and +2 from the position, so 2.5 reads texels 1 to 4 and the
        // spline runs between texels 2 and 3.
        const float offset = static_cast<float>(k - 1);
        xs[k] = tapCoordinate(x + offset, width);
        ys[k] = tapCoordinate(y + offset, height);
        zs[k] = tapCoordinate(z + offset, depth);
    }
    const float fx = fractionOf(x), fy = fractionOf(y);
    const bool flat = depth == 1;
    const unsigned sliceCount = flat ? 1 : 4;

    for (unsigned c = 0; c < 4; ++c) {
        float sliceValues[4];
        for (unsigned s = 0; s < sliceCount; ++s) {
            const uint64_t sz = flat ? 0 : zs[s];
            float rowValues[4];
            for (unsigned r = 0; r < 4; ++r) {
                float taps[4];
                for (unsigned k = 0; k < 4; ++k)
                    taps[k] = static_cast<float>(image[texelIndex(xs[k], ys[r], sz, width, height)][c]);
                rowValues[r] = evaluateSplines(taps, fx);
            }
            sliceValues[s] = evaluateSplines(rowValues, fy);
        }
        // With a depth of 1 only sliceValues[0] has been filled, so the spline along z must be
        // skipped.
        const float value = flat ? sliceValues[0] : evaluateSplines(sliceValues, fractionOf(z));
        (*out)[c] = ChannelWriter<T>::filtered(value);
    }
}

// Source and destination should not overlap: except in a pre-blurred cubic call, source texels are
// still being read while results are written.
template <typename T>
bool StretchImage(Pixel<T>* source, Pixel<T>* destination, unsigned sourceWidth, unsigned sourceHeight,
                  unsigned sourceDepth, unsigned destinationWidth, unsigned destinationHeight,
                  unsigned destinationDepth, EResizeMode mode)
{
    if (source == nullptr || destination == nullptr)
        return false;
    // An unknown filter would leave the destination unwritten; that is a failure, not a success.
    if (!isKnownResizeMode(mode))
        return false;
    // Tested before the source, so an empty destination succeeds even when the source is empty
    // too.
    if (destinationWidth == 0 || destinationHeight == 0 || destinationDepth == 0)
        return true;
    // An empty source has no texel to sample.
    if (sourceWidth == 0 || sourceHeight == 0 || sourceDepth == 0)
        return false;

    const AxisMapping axisX = makeAxis(sourceWidth, destinationWidth);
    const AxisMapping axisY = makeAxis(sourceHeight, destinationHeight);
    const AxisMapping axisZ = makeAxis(sourceDepth, destinationDepth);
    // One growing axis switches all three to the plain mapping and turns off the pre-blur:
    // resizing 8 x 8 to 4 x 16 samples x at 0, 2, 4 and 6 instead of 0.5, 2.5, 4.5 and 6.5.
    const bool grows = destinationWidth > sourceWidth || destinationHeight > sourceHeight ||
                       destinationDepth > sourceDepth;
    // Held in 64 bits so that the slice size and the row offsets below are computed without 32-bit
    // wrapping.
    const uint64_t rowTexels = destinationWidth;
    const uint64_t sliceTexels = rowTexels * destinationHeight;

    // Copies whole texels without ChannelWriter, so float values outside 0 to 1 are kept, unlike
    // with the other filters.
    if (mode == eResizeNearest) {
        for (uint32_t z = 0; z < destinationDepth; ++z) {
            const uint64_t sz = nearestCoordinate(axisZ, z);
            for (uint32_t y = 0; y < destinationHeight; ++y) {
                const uint64_t sy = nearestCoordinate(axisY, y);
                Pixel<T>* row = destination + z * sliceTexels + y * rowTexels;
                for (uint32_t x = 0; x < destinationWidth; ++x)
                    row[x] = source[texelIndex(nearestCoordinate(axisX, x), sy, sz, sourceWidth, sourceHeight)];
            }
        }
        return true;
    }

    Pixel<T>* sampled = source;
    Pixel<T>* scratch = nullptr;
    // Shrinking skips source texels between samples; blurring first lets them contribute to the
    // result. The blur needs its own buffer because it reads neighbours that must still be
    // unblurred.
    if (mode == eResizeCubic && !grows) {
        const uint64_t texels = static_cast<uint64_t>(sourceWidth) * sourceHeight * sourceDepth;
        if (texels > SIZE_MAX / sizeof(Pixel<T>))
            return false;
        // The memory starts uninitialised; preBlur writes all four channels of every texel before
        // any is sampled.
        scratch = static_cast<Pixel<T>*>(std::malloc(static_cast<size_t>(texels * sizeof(Pixel<T>))));
        if (scratch == nullptr)
            return false;
        preBlur(source, scratch, sourceWidth, sourceHeight, sourceDepth);
        sampled = scratch;
    }

    for (uint32_t z = 0; z < destinationDepth; ++z) {
        const float pz = mappedPosition(axisZ, z, grows);
        for (uint32_t y = 0; y < destinationHeight; ++y) {
            const float py = mappedPosition(axisY, y, grows);
            Pixel<T>* row = destination + z * sliceTexels + y * rowTexels;
            for (uint32_t x = 0; x < destinationWidth; ++x) {
                const float px = mappedPosition(axisX, x, grows);
                // Nearest has already returned, so whatever known mode is not linear is sampled as
                // cubic.
                if (mode == eResizeLinear)
                    SampleLinear(sampled, row + x, sourceWidth, sourceHeight, sourceDepth, px, py, pz);
                else
                    SampleCubic(sampled, row + x, sourceWidth, sourceHeight, sourceDepth, px, py, pz);
            }
        }
    }
    // Frees nothing when no blur was made, since free accepts null. A return added inside the
    // loops above would leak the buffer.
    std::free(scratch);
    return true;
}

// The template bodies are in this source file, so other translation units can link only to the
// channel types instantiated here; a new type needs its own line for each function used.
template bool StretchImage<unsigned char>(Pixel<unsigned char>*, Pixel<unsigned char>*, unsigned, unsigned,
                                          unsigned, unsigned, unsigned, unsigned, EResizeMode);
template bool StretchImage<unsigned short>(Pixel<unsigned short>*, Pixel<unsigned short>*, unsigned, unsigned,
                                           unsigned, unsigned, unsigned, unsigned, EResizeMode);
template bool StretchImage<unsigned int>(Pixel<unsigned int>*, Pixel<unsigned int>*, unsigned, unsigned,
                                         unsigned, unsigned, unsigned, unsigned, EResizeMode);
template bool StretchImage<float>(Pixel<float>*, Pixel<float>*, unsigned, unsigned, unsigned, unsigned, unsigned,
                                  unsigned, EResizeMode);

template void SampleLinear<unsigned char>(Pixel<unsigned char>*, Pixel<unsigned char>*, const unsigned&,
                                          const unsigned&, const unsigned&, const float&, const float&,
                                          const float&);
template void SampleLinear<unsigned short>(Pixel<unsigned short>*, Pixel<unsigned short>*, const unsigned&,
                                           const unsigned&, const unsigned&, const float&, const float&,
                                           const float&);
template void SampleLinear<unsigned int>(Pixel<unsigned int>*, Pixel<unsigned int>*, const unsigned&,
                                         const unsigned&, const unsigned&, const float&, const float&,
                                         const float&);
template void SampleLinear<float>(Pixel<float>*, Pixel<float>*, const unsigned&, const unsigned&, const unsigned&,
                                  const float&, const float&, const float&);

template void SampleCubic<unsigned char>(Pixel<unsigned char>*, Pixel<unsigned char>*, const unsigned&,
                                         const unsigned&, const unsigned&, const float&, const float&,
                                         const float&);
template void SampleCubic<unsigned short>(Pixel<unsigned short>*, Pixel<unsigned short>*, const unsigned&,
                                          const unsigned&, const unsigned&, const float&, const float&,
                                          const float&);
template void SampleCubic<unsigned int>(Pixel<unsigned int>*, Pixel<unsigned int>*, const unsigned&,
                                        const unsigned&, const unsigned&, const float&, const float&,
                                        const float&);
template void SampleCubic<float>(Pixel<float>*, Pixel<float>*, const unsigned&, const unsigned&, const unsigned&,
                                 const float&, const float&, const float&);

} // namespace qeltexture
