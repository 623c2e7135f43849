#pragma once
// Resampling of one image of RGBA texels (one level of one array member and face of a standard
// layout) to a new width, height and depth with a nearest, linear or cubic filter. The functions
// work on plain arrays of Pixel<T>: texel (x, y, z) lies at index (z * height + y) * width + x.
#include "Library/Source/Texture/Pixel.h"
#include "Library/Source/Texture/PixelType.h"

namespace qeltexture {

/// The resampling filter of the resize and MIP-map operations. Its underlying type is int, so any
/// integer (an unknown filter, which every operation refuses) is a valid value of it.
enum EResizeMode : int {
    eResizeNearest = 0, ///< nearest texel, copied whole
    eResizeLinear = 1,  ///< linear over the 2 x 2 x 2 texels around the position
    eResizeCubic = 2    ///< Catmull-Rom cubic over 4 x 4 (x 4) texels, pre-blurred when nothing grows
};

/// @brief True for the three filters of EResizeMode.
inline bool isKnownResizeMode(EResizeMode mode)
{
    return mode == eResizeNearest || mode == eResizeLinear || mode == eResizeCubic;
}

/// @brief Resamples source (sourceWidth x sourceHeight x sourceDepth texels) into destination
/// (destinationWidth x destinationHeight x destinationDepth texels) with the filter of mode. False,
/// nothing written, for a null pointer, a mode outside the three filters, a source size of 0 under a
/// non-empty destination or a scratch image that cannot be allocated; true otherwise.
template <typename T>
bool StretchImage(Pixel<T>* source, Pixel<T>* destination, unsigned sourceWidth, unsigned sourceHeight,
                  unsigned sourceDepth, unsigned destinationWidth, unsigned destinationHeight,
                  unsigned destinationDepth, EResizeMode mode);

/// @brief Writes into out the linear sample of image at the position (x, y, z); writes nothing for
/// a null pointer or a size of 0.
template <typename T>
void SampleLinear(Pixel<T>* image, Pixel<T>* out, const unsigned& width, const unsigned& height,
                  const unsigned& depth, const float& x, const float& y, const float& z);

/// @brief Writes into out the Catmull-Rom cubic sample of image at the position (x, y, z); a depth
/// of 1 ignores z. Writes nothing for a null pointer or a size of 0.
template <typename T>
void SampleCubic(Pixel<T>* image, Pixel<T>* out, const unsigned& width, const unsigned& height,
                 const unsigned& depth, const float& x, const float& y, const float& z);

/// @brief Source position of destination index `index` of `count` along a shrinking axis; the
/// texels spread symmetrically about the source's centre (2i + 0.5 when halving, i when unchanged).
float calculateDownscalePosition(unsigned index, unsigned count, double inverseRatio, double ratio);

/// @brief The Catmull-Rom cubic through samples[0..3] at the fraction t between samples 1 and 2.
float evaluateSplines(const float* samples, const float& t);

extern template bool StretchImage<unsigned char>(Pixel<unsigned char>*, Pixel<unsigned char>*, unsigned, unsigned,
                                                 unsigned, unsigned, unsigned, unsigned, EResizeMode);
extern template bool StretchImage<unsigned short>(Pixel<unsigned short>*, Pixel<unsigned short>*, unsigned,
                                                  unsigned, unsigned, unsigned, unsigned, unsigned, EResizeMode);
extern template bool StretchImage<unsigned int>(Pixel<unsigned int>*, Pixel<unsigned int>*, unsigned, unsigned,
                                                unsigned, unsigned, unsigned, unsigned, EResizeMode);
extern template bool StretchImage<float>(Pixel<float>*, Pixel<float>*, unsigned, unsigned, unsigned, unsigned,
                                         unsigned, unsigned, EResizeMode);

extern template void SampleLinear<unsigned char>(Pixel<unsigned char>*, Pixel<unsigned char>*, const unsigned&,
                                                 const unsigned&, const unsigned&, const float&, const float&,
                                                 const float&);
extern template void SampleLinear<unsigned short>(Pixel<unsigned short>*, Pixel<unsigned short>*,
                                                  const unsigned&, const unsigned&, const unsigned&, const float&,
                                                  const float&, const float&);
extern template void SampleLinear<unsigned int>(Pixel<unsigned int>*, Pixel<unsigned int>*, const unsigned&,
                                                const unsigned&, const unsigned&, const float&, const float&,
                                                const float&);
extern template void SampleLinear<float>(Pixel<float>*, Pixel<float>*, const unsigned&, const unsigned&,
                                         const unsigned&, const float&, const float&, const float&);

extern template void SampleCubic<unsigned char>(Pixel<unsigned char>*, Pixel<unsigned char>*, const unsigned&,
                                                const unsigned&, const unsigned&, const float&, const float&,
                                                const float&);
extern template void SampleCubic<unsigned short>(Pixel<unsigned short>*, Pixel<unsigned short>*, const unsigned&,
                                                 const unsigned&, const unsigned&, const float&, const float&,
                                                 const float&);
extern template void SampleCubic<unsigned int>(Pixel<unsigned int>*, Pixel<unsigned int>*, const unsigned&,
                                               const unsigned&, const unsigned&, const float&, const float&,
                                               const float&);
extern template void SampleCubic<float>(Pixel<float>*, Pixel<float>*, const unsigned&, const unsigned&,
                                        const unsigned&, const float&, const float&, const float&);

} // namespace qeltexture
