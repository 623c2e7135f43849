#pragma once
// Base texture helpers: bits per pixel, block footprints and data sizes of every pixel format, and
// the legacy code map and header conversion kept beside them.
#include <cstdint>

#include "Tools/QELTOverflow.h"
#include "Tools/QELTMap.h"

struct QELTextureHeaderV3;
struct MetaDataBlock;
struct QELTextureHeaderV2;
typedef QELTextureHeaderV2 QEL_Texture_Header;

/// @brief Bits per pixel: the sum of the bit counts of a layout, or the table value of a compressed id.
uint32_t QELTGetBitsPerPixel(uint64_t pixelFormat);

/// @brief Writes the block footprint of a compressed id (1, 1, 1 for layouts and unknown ids).
void QELTGetFormatMinDims(uint64_t pixelFormat, uint32_t& minX, uint32_t& minY, uint32_t& minZ);

/// @brief Exact bytes of one MIP level (-1: all levels) of one member and face, times the members
/// and faces when the flags say so, in 64 bits (saturating at the largest value).
uint64_t QELTGetTextureDataSize64(const QELTextureHeaderV3& header, int32_t MIPLevel, bool allSurfaces, bool allFaces);

/// @brief Bytes of one MIP level (-1: all levels) of one member and face, times the members and faces
/// when the flags say so; 0 when the size does not fit 32 bits (such a texture is refused).
uint32_t QELTGetTextureDataSize(QELTextureHeaderV3 header, int32_t MIPLevel, bool allSurfaces, bool allFaces);

/// @brief Reads a legacy pixel code: pixel format, colour space, channel type and pre-multiplied flag
/// (an unknown code gives format 51, linear, channel type 14, not pre-multiplied).
void QELTMapLegacyTextureEnumToNewFormat(uint32_t legacyCode, uint64_t& pixelFormat, uint32_t& colourSpace,
                                         uint32_t& channelType, bool& isPreMultiplied);

/// @brief Converts an older version-2 (or version-1) header to the version-3 record; the metadata
/// map, when given, receives the bump-map and orientation blocks the legacy flags imply.
void QELTConvertOldTextureHeaderToV3(const QEL_Texture_Header* legacyHeader, QELTextureHeaderV3& header,
                                     qeltexture::CQELTMap<unsigned int, qeltexture::CQELTMap<unsigned int, MetaDataBlock> >* metaData);

namespace qeltexture {

/// @brief a + b, saturating at the largest 64-bit value (size sums that must never wrap into range).
inline uint64_t QELTAddSaturated(uint64_t a, uint64_t b)
{
    uint64_t r;
    return QELTAddOverflows(a, b, r) ? ~0ull : r;
}

/// @brief a * b, saturating at the largest 64-bit value.
inline uint64_t QELTMulSaturated(uint64_t a, uint64_t b)
{
    uint64_t r;
    return QELTMulOverflows(a, b, r) ? ~0ull : r;
}

using ::QELTGetBitsPerPixel;
using ::QELTGetFormatMinDims;
using ::QELTGetTextureDataSize;
using ::QELTGetTextureDataSize64;
} // namespace qeltexture
