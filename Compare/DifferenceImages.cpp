#include "Compare/DifferenceImages.h"

#include <cmath>
#include <utility>

#include "Compare/CompareMetrics.h"
#include "Compare/TexelReaders.h"

namespace qeltexture {

namespace {

/// @brief The smaller of two counts.
uint32_t smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

/// @brief Texels of one surface of a texture at a MIP level, in 64 bits.
uint64_t levelTexels(const CQELTexture& texture, uint32_t level)
{
    return static_cast<uint64_t>(texture.getWidth(level)) * texture.getHeight(level) * texture.getDepth(level);
}

/// @brief Texels over every MIP level, array member and face, in 64 bits.
uint64_t allTexels(const CQELTexture& texture)
{
    uint64_t total = 0;
    for (uint32_t level = 0; level < texture.getNumMIPLevels(); ++level)
        total += levelTexels(texture, level) * texture.getNumArrayMembers() * texture.getNumFaces();
    return total;
}

/// @brief The output texture: the second's header and metadata, the smaller counts, RGBA8 type 0.
/// Holds no data when the inputs cannot be compared or the data cannot be allocated.
CQELTexture outputFor(const CQELTexture& first, const CQELTexture& second)
{
    if (!TexturesAreValidForDiff(first, second, 0, 0, 0))
        return CQELTexture();
    CQELTextureHeader header(second.getHeader());
    header.setNumArrayMembers(smaller(first.getNumArrayMembers(), second.getNumArrayMembers()));
    header.setNumMIPLevels(smaller(first.getNumMIPLevels(), second.getNumMIPLevels()));
    header.setNumFaces(smaller(first.getNumFaces(), second.getNumFaces()));
    header.setChannelType(eQELTVarTypeUnsignedByteNorm);
    header.setPixelFormat(QELStandard8PixelType);
    CQELTexture output(header);
    if (output.getDataPtr() == nullptr)
        return CQELTexture();
    return output;
}

/// @brief Calls perTexel(a, b, out) for every texel of every surface of the output, pairing the
/// surfaces of the inputs by MIP level, array member and face.
template <typename PerTexel>
bool forEachTexel(const CQELTexture& first, const CQELTexture& second, CQELTexture& output, PerTexel perTexel)
{
    bool done = false;
    qelcompare::withLayout(first.getChannelType(), [&](auto layoutA) {
        qelcompare::withLayout(second.getChannelType(), [&](auto layoutB) {
            typedef decltype(layoutA) LayoutA;
            typedef decltype(layoutB) LayoutB;
            const uint64_t strideA = qelcompare::texelBytes<LayoutA>();
            const uint64_t strideB = qelcompare::texelBytes<LayoutB>();
            float a[4], b[4];
            for (uint32_t level = 0; level < output.getNumMIPLevels(); ++level)
                for (uint32_t member = 0; member < output.getNumArrayMembers(); ++member)
                    for (uint32_t face = 0; face < output.getNumFaces(); ++face) {
                        const uint8_t* pa = first.getDataPtr(level, member, face);
                        const uint8_t* pb = second.getDataPtr(level, member, face);
                        uint8_t* po = output.getDataPtr(level, member, face);
                        if (pa == nullptr || pb == nullptr || po == nullptr)
                            return;
                        const uint64_t count = levelTexels(output, level);
                        for (uint64_t i = 0; i < count; ++i, pa += strideA, pb += strideB, po += 4) {
                            qelcompare::readNormalisedTexel<LayoutA>(pa, a);
                            qelcompare::readNormalisedTexel<LayoutB>(pb, b);
                            perTexel(a, b, po);
                        }
                    }
            done = true;
        });
    });
    return done;
}

/// @brief The output with perTexel applied to every texel, or the empty texture when a surface is
/// missing. The output is handed back, never copied: an image costs its own size once.
template <typename PerTexel>
CQELTexture filledOutput(const CQELTexture& first, const CQELTexture& second, CQELTexture output, PerTexel perTexel)
{
    if (!forEachTexel(first, second, output, perTexel))
        return CQELTexture();
    return output;
}

/// @brief True for a value that is not a number.
inline bool isNaN(float v)
{
    return v != v;
}

/// @brief The colour byte of a scaled difference: 0 for 0 or NaN, 255 above 1, else rounded.
inline uint8_t colourByte(float scaled)
{
    if (scaled == 0.0f || isNaN(scaled))
        return 0;
    const float magnitude = std::fabs(scaled);
    if (magnitude > 1.0f)
        return 255;
    return static_cast<uint8_t>(static_cast<double>(magnitude) * 255.0 + 0.5);
}

/// @brief The alpha byte of a scaled difference: 255 for equal alpha, 0 for a full difference.
inline uint8_t alphaByte(float scaled)
{
    float m;
    if (scaled == 0.0f || isNaN(scaled))
        m = 0.0f;
    else if (std::fabs(scaled) > 1.0f)
        m = 1.0f;
    else
        m = std::fabs(scaled);
    return static_cast<uint8_t>((1.0 - static_cast<double>(m)) * 255.0 + 0.5);
}

/// @brief The low 8 bits of the integer part of v x 255 (0 for NaN or a value beyond 64 bits).
inline uint8_t truncatedByte(float v)
{
    const float scaled = v * 255.0f;
    if (!(scaled > -9.0e18f && scaled < 9.0e18f))
        return 0;
    return static_cast<uint8_t>(static_cast<int64_t>(scaled));
}

} // namespace

CQELTexture ColourDiff(const CQELTexture& first, const CQELTexture& second, float multiplier)
{
    CQELTexture output = outputFor(first, second);
    if (output.getDataPtr() == nullptr)
        return output;
    const uint64_t needed = allTexels(output);
    if (allTexels(second) < needed || allTexels(first) < needed)
        return CQELTexture();
    return filledOutput(first, second, std::move(output), [multiplier](const float* a, const float* b, uint8_t* out) {
        for (int c = 0; c < 3; ++c)
            out[c] = colourByte((a[c] - b[c]) * multiplier);
        out[3] = alphaByte((a[3] - b[3]) * multiplier);
    });
}

CQELTexture ToleranceDiff(const CQELTexture& first, const CQELTexture& second, float tolerance)
{
    CQELTexture output = outputFor(first, second);
    if (output.getDataPtr() == nullptr)
        return output;
    return filledOutput(first, second, std::move(output), [tolerance](const float* a, const float* b, uint8_t* out) {
        bool black = true;
        bool below = true;
        for (int c = 0; c < 4; ++c) {
            const float d = a[c] - b[c];
            float m = 0.0f;
            if (!(d == 0.0f || isNaN(d)))
                m = std::fabs(d) < 1.0f ? std::fabs(d) : 1.0f;
            // A texel is black when no channel reaches a whole step once scaled to 255.
            if (static_cast<int>(m * 255.0f) != 0)
                black = false;
            if (!(m < tolerance))
                below = false;
        }
        out[0] = (black || below) ? 0 : 255;
        out[1] = 0;
        out[2] = (!black && below) ? 255 : 0;
        out[3] = 255;
    });
}

CQELTexture BlendDiff(const CQELTexture& first, const CQELTexture& second, float blendFactor)
{
    CQELTexture output = outputFor(first, second);
    if (output.getDataPtr() == nullptr)
        return output;
    // Clamp to [0, 1]; a factor that is not a number gives 0.
    float f = blendFactor > 0.0f ? blendFactor : 0.0f;
    f = f < 1.0f ? f : 1.0f;
    const float g = 1.0f - f;
    return filledOutput(first, second, std::move(output), [f, g](const float* a, const float* b, uint8_t* out) {
        for (int c = 0; c < 4; ++c) {
            const float v = (a[c] * f) + (b[c] * g);
            out[c] = truncatedByte(v);
        }
    });
}

} // namespace qeltexture
