#pragma once
// Fastest QELTC version-2 encoder at 4 bpp: every 4 x 4 block encoded alone in one pass, as one
// colour, two colours or the two ends of its principal colour axis.
#include "Library/Source/Texture/Pixel.h"

#include <cstdint>

namespace qeltexture {

/// @brief Encodes width x height RGBA8 pixels (both multiples of 4) to version-2 4 bpp blocks in
/// row order; returns 1, or 0 when a pointer is null or a side is not a multiple of 4.
uint32_t QELTC2SectionCompress(const void* pInput, void* pOutput, const uint32_t& uiWidth, const uint32_t& uiHeight);

/// @brief Number of distinct colours of a 16-pixel block (1, 2, or 3 for three or more); the first
/// one or two distinct colours are left in pList (at least 2 entries) in order of first appearance.
int countColours(const Pixel<unsigned char>* pBlock, Pixel<unsigned char>* pList);

/// @brief True when any of the 16 pixels of a block has alpha 0.
bool hasBlockPThrough(const Pixel<unsigned char>* pBlock);

/// The square of the step below which the power iteration of the principal-axis encoder stops:
/// the smallest float whose single-precision square root, as a double, is not below 1e-5. The
/// square root is correctly rounded and so never decreases, hence step^2 < this bound exactly when
/// sqrt(step^2) < 1e-5.
constexpr float QELTC_AXIS_STEP_LIMIT_SQUARED = 0x1.b7cep-34f;

/// @brief Colours A and B and the 16 values (0..3) of a block of three or more colours from its
/// principal colour axis: the axis by power iteration over the centred colours, its two end
/// points as the colours (the darker as A), and each pixel's value from its position between them
/// (punch-through values when bPunchThrough, alpha-0 pixels then value 2). Vectorised where the
/// processor allows.
void encodeBlockPrincipalAxis(const Pixel<unsigned char>* pBlock, bool bPunchThrough, Pixel<unsigned char>& colourA,
                              Pixel<unsigned char>& colourB, uint32_t* pValues);

/// @brief The same, one pixel and one channel at a time: the reference that
/// encodeBlockPrincipalAxis equals bit for bit.
void encodeBlockPrincipalAxisPlain(const Pixel<unsigned char>* pBlock, bool bPunchThrough,
                                   Pixel<unsigned char>& colourA, Pixel<unsigned char>& colourB, uint32_t* pValues);

} // namespace qeltexture
