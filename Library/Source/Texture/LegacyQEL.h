#pragma once
// The legacy native containers (versions 1 and 2): their headers, the 8-bit legacy pixel codes and
// the conversions between those headers and the version-3 record.
#include <cstdint>

#include "Library/Source/Texture/TextureHeader.h"

/// Magic of a version-2 header, the characters "QEL!".
static const uint32_t QELTEX_LEGACY_IDENT = 0x214C4551;
/// Header sizes of the legacy versions (the first field of their headers).
static const uint32_t QELTEX_V1_HEADERSIZE = 44;
static const uint32_t QELTEX_V2_HEADERSIZE = 52;

/// Flags OR-ed into the legacy pixel-type word above the code in bits 0 to 7.
static const uint32_t QELTEX_LEGACY_MIPMAP = 0x100;
static const uint32_t QELTEX_LEGACY_BUMPMAP = 0x400;
static const uint32_t QELTEX_LEGACY_CUBEMAP = 0x1000;
static const uint32_t QELTEX_LEGACY_ALPHA = 0x8000;
static const uint32_t QELTEX_LEGACY_VERTICAL_FLIP = 0x10000;
static const uint32_t QELTEX_LEGACY_PIXELTYPE_MASK = 0xFF;

/// The version-1 header, 44 bytes of little-endian 32-bit fields.
struct QELTextureHeaderV1 {
    uint32_t u32HeaderSize = QELTEX_V1_HEADERSIZE;
    uint32_t u32Height = 0;
    uint32_t u32Width = 0;
    uint32_t u32MIPMapCount = 0; ///< levels below the top one
    uint32_t u32PixelTypeWord = 0;
    uint32_t u32TextureDataSize = 0;
    uint32_t u32BitCount = 0;
    uint32_t u32RedBitMask = 0;
    uint32_t u32GreenBitMask = 0;
    uint32_t u32BlueBitMask = 0;
    uint32_t u32AlphaBitMask = 0;
};
static_assert(sizeof(QELTextureHeaderV1) == 44, "the version-1 header is 44 bytes");

/// The version-2 header, 52 bytes: the version-1 fields, the magic "QEL!" and the surface count.
struct QELTextureHeaderV2 : QELTextureHeaderV1 {
    /// @brief A version-2 header: size 52, the magic set, every other field 0.
    QELTextureHeaderV2() { u32HeaderSize = QELTEX_V2_HEADERSIZE; }

    uint32_t u32QELTag = QELTEX_LEGACY_IDENT;
    uint32_t u32NumSurfaces = 0; ///< array members times faces
};
static_assert(sizeof(QELTextureHeaderV2) == 52, "the version-2 header is 52 bytes");

namespace qeltexture {

using ::QEL_Texture_Header;
using ::QELTextureHeaderV1;
using ::QELTextureHeaderV2;

/// The legacy code families of the writing map.
enum ELegacyApi : uint32_t {
    eOGLES = 1,
    eOGLES2 = 2,
    eD3DM = 3,
    eOGL = 4,
    eDX9 = 5,
    eDX10 = 6,
    eOVG = 7,
    eMGL = 8
};

/// A legacy pixel code (0 to 255).
typedef uint32_t QELTPixelType;

/// @brief Reads a legacy code into a PixelType, colour space, channel type and pre-multiplied flag.
void MapLegacyEnumToNewFormat(QELTPixelType legacyCode, PixelType& pixelFormat, EQELTColourSpace& colourSpace,
                              EQELTVariableType& channelType, bool& isPreMultiplied);

/// @brief The legacy code of a pixel description in a family; 0xFFFFFFFF when the family has none.
uint32_t MapNewFormatToLegacyEnum(PixelType pixelFormat, EQELTColourSpace colourSpace, EQELTVariableType channelType,
                                  bool isPreMultiplied, ELegacyApi api);

/// @brief Converts a version-1 header to the version-3 record and its metadata.
void ConvertTextureHeader1To3(QELTextureHeaderV1 legacyHeader, QELTextureHeaderV3& header, MetaDataMap& metaData);

/// @brief Converts a version-2 header to the version-3 record and its metadata.
void ConvertTextureHeader2To3(QELTextureHeaderV2 legacyHeader, QELTextureHeaderV3& header, MetaDataMap& metaData);

/// @brief Builds the version-2 header of a texture header in a legacy code family.
QELTextureHeaderV2 ConvertTextureHeader3To2(CQELTextureHeader header, ELegacyApi api);

} // namespace qeltexture
