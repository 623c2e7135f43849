// RGB9E5: three 9-bit mantissas sharing one 5-bit exponent in a 32-bit little-endian word
// (red bits 0-8, green 9-17, blue 18-26, exponent 27-31; component = mantissa * 2^(e - 24)).
// The conversions are the published reference conversions of the shared-exponent format.
#include "Library/Source/Codecs/SmallCodecs.h"

#include <cmath>
#include <cstring>

#include "Library/Source/Codecs/SmallCodecsInternal.h"

namespace qeltexture {

namespace {

const int RGB9E5_EXPONENT_BITS = 5;
const int RGB9E5_MANTISSA_BITS = 9;
const int RGB9E5_EXP_BIAS = 15;
const int RGB9E5_MAX_VALID_BIASED_EXP = 31;
const int MAX_RGB9E5_EXP = RGB9E5_MAX_VALID_BIASED_EXP - RGB9E5_EXP_BIAS;
const int RGB9E5_MANTISSA_VALUES = 1 << RGB9E5_MANTISSA_BITS;
const int MAX_RGB9E5_MANTISSA = RGB9E5_MANTISSA_VALUES - 1;
// 511 / 512 * 2^16 = 65408, the largest value the format holds.
const float MAX_RGB9E5 = static_cast<float>(MAX_RGB9E5_MANTISSA) / RGB9E5_MANTISSA_VALUES *
                         static_cast<float>(1 << MAX_RGB9E5_EXP);

/// @brief Limits a component to 0..65408; anything not greater than 0 (NaN included) becomes 0.
float ClampRange_for_rgb9e5(float x)
{
    if (x > 0.0f)
        return x >= MAX_RGB9E5 ? MAX_RGB9E5 : x;
    return 0.0f;
}

/// @brief The largest of three floats.
float MaxOf3(float x, float y, float z)
{
    if (x > y)
        return x > z ? x : z;
    return y > z ? y : z;
}

/// @brief Floor of log2 of a non-negative float, read from its biased exponent field.
int FloorLog2(float x)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    return static_cast<int>((bits >> 23) & 0xFFu) - 127;
}

/// @brief The larger of two integers.
int Max(int x, int y)
{
    return x > y ? x : y;
}

} // namespace

uint32_t float3_to_rgb9e5(const float* rgb)
{
    const float rc = ClampRange_for_rgb9e5(rgb[0]);
    const float gc = ClampRange_for_rgb9e5(rgb[1]);
    const float bc = ClampRange_for_rgb9e5(rgb[2]);
    const float maxrgb = MaxOf3(rc, gc, bc);

    int exp_shared = Max(-RGB9E5_EXP_BIAS - 1, FloorLog2(maxrgb)) + 1 + RGB9E5_EXP_BIAS;
    double denom = std::ldexp(1.0, exp_shared - RGB9E5_EXP_BIAS - RGB9E5_MANTISSA_BITS);
    const int maxm = static_cast<int>(std::floor(maxrgb / denom + 0.5));
    if (maxm == MAX_RGB9E5_MANTISSA + 1) {
        // Rounding carried into a tenth mantissa bit: use the next exponent.
        denom *= 2.0;
        exp_shared += 1;
    }
    const uint32_t rm = static_cast<uint32_t>(std::floor(rc / denom + 0.5)) & 0x1FFu;
    const uint32_t gm = static_cast<uint32_t>(std::floor(gc / denom + 0.5)) & 0x1FFu;
    const uint32_t bm = static_cast<uint32_t>(std::floor(bc / denom + 0.5)) & 0x1FFu;
    const uint32_t e = static_cast<uint32_t>(exp_shared) & ((1u << RGB9E5_EXPONENT_BITS) - 1u);
    return rm | (gm << 9) | (bm << 18) | (e << 27);
}

void rgb9e5_to_float3(uint32_t rgb9e5, float* retval)
{
    const int exponent = static_cast<int>(rgb9e5 >> 27) - RGB9E5_EXP_BIAS - RGB9E5_MANTISSA_BITS;
    const float scale = static_cast<float>(std::ldexp(1.0, exponent));
    retval[0] = static_cast<float>(rgb9e5 & 0x1FFu) * scale;
    retval[1] = static_cast<float>((rgb9e5 >> 9) & 0x1FFu) * scale;
    retval[2] = static_cast<float>((rgb9e5 >> 18) & 0x1FFu) * scale;
}

uint32_t RGB9E5Compress(const unsigned char* source, unsigned char* destination,
                        const uint32_t& width, const uint32_t& height)
{
    const uint64_t count = static_cast<uint64_t>(width) * height;
    const uint32_t size = smallcodecs::clampSize(count * 4u);
    if (source == nullptr || destination == nullptr || size == 0)
        return size;
    for (uint64_t i = 0; i < count; ++i) {
        float rgb[3];
        std::memcpy(rgb, source + i * 12u, sizeof(rgb));
        const uint32_t word = float3_to_rgb9e5(rgb);
        unsigned char* out = destination + i * 4u;
        out[0] = static_cast<unsigned char>(word);
        out[1] = static_cast<unsigned char>(word >> 8);
        out[2] = static_cast<unsigned char>(word >> 16);
        out[3] = static_cast<unsigned char>(word >> 24);
    }
    return size;
}

uint32_t RGB9E5Decompress(const unsigned char* source, unsigned char* destination,
                          const uint32_t& width, const uint32_t& height)
{
    const uint64_t count = static_cast<uint64_t>(width) * height;
    const uint32_t size = smallcodecs::clampSize(count * 12u);
    if (source == nullptr || destination == nullptr || size == 0)
        return size;
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* in = source + i * 4u;
        const uint32_t word = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                              (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
        float rgb[3];
        rgb9e5_to_float3(word, rgb);
        std::memcpy(destination + i * 12u, rgb, sizeof(rgb));
    }
    return size;
}

} // namespace qeltexture
