#pragma once
// Pixel formats: the 64-bit PixelType (four channel letters and four bit counts, or a compressed
// format id when the high 32 bits are zero) and the enumerations naming channel types, colour
// spaces, channels, axes and orientations.
#include <cstdint>

namespace qeltexture {

/// Compressed pixel format ids (the low 32 bits of a PixelType whose high 32 bits are zero).
// Every enumeration here has a fixed 32-bit type: values read from files may lie outside the named
// ones and must still be representable.
enum EQELTPixelFormat : uint32_t {
    eQELTPF_QELTCI_2bpp_RGB = 0,
    eQELTPF_QELTCI_2bpp_RGBA = 1,
    eQELTPF_QELTCI_4bpp_RGB = 2,
    eQELTPF_QELTCI_4bpp_RGBA = 3,
    eQELTPF_QELTCII_2bpp = 4,
    eQELTPF_QELTCII_4bpp = 5,
    eQELTPF_ETC1 = 6,
    eQELTPF_DXT1 = 7,
    eQELTPF_BC1 = 7,
    eQELTPF_DXT2 = 8,
    eQELTPF_DXT3 = 9,
    eQELTPF_BC2 = 9,
    eQELTPF_DXT4 = 10,
    eQELTPF_DXT5 = 11,
    eQELTPF_BC3 = 11,
    eQELTPF_BC4 = 12,
    eQELTPF_BC5 = 13,
    eQELTPF_BC6 = 14,
    eQELTPF_BC7 = 15,
    eQELTPF_UYVY = 16,
    eQELTPF_YUY2 = 17,
    eQELTPF_BW1bpp = 18,
    eQELTPF_SharedExponentR9G9B9E5 = 19,
    eQELTPF_RGBG8888 = 20,
    eQELTPF_GRGB8888 = 21,
    eQELTPF_ETC2_RGB = 22,
    eQELTPF_ETC2_RGBA = 23,
    eQELTPF_ETC2_RGB_A1 = 24,
    eQELTPF_EAC_R11 = 25,
    eQELTPF_EAC_RG11 = 26,
    eQELTPF_ASTC_4x4 = 27,
    eQELTPF_ASTC_5x4 = 28,
    eQELTPF_ASTC_5x5 = 29,
    eQELTPF_ASTC_6x5 = 30,
    eQELTPF_ASTC_6x6 = 31,
    eQELTPF_ASTC_8x5 = 32,
    eQELTPF_ASTC_8x6 = 33,
    eQELTPF_ASTC_8x8 = 34,
    eQELTPF_ASTC_10x5 = 35,
    eQELTPF_ASTC_10x6 = 36,
    eQELTPF_ASTC_10x8 = 37,
    eQELTPF_ASTC_10x10 = 38,
    eQELTPF_ASTC_12x10 = 39,
    eQELTPF_ASTC_12x12 = 40,
    eQELTPF_ASTC_3x3x3 = 41,
    eQELTPF_ASTC_4x3x3 = 42,
    eQELTPF_ASTC_4x4x3 = 43,
    eQELTPF_ASTC_4x4x4 = 44,
    eQELTPF_ASTC_5x4x4 = 45,
    eQELTPF_ASTC_5x5x4 = 46,
    eQELTPF_ASTC_5x5x5 = 47,
    eQELTPF_ASTC_6x5x5 = 48,
    eQELTPF_ASTC_6x6x5 = 49,
    eQELTPF_ASTC_6x6x6 = 50,
    eQELTPF_NumCompressedPFs = 51 ///< the number of formats; stands for no format
};

/// Data type of each channel; element widths are 8 bits for 0-3, 16 for 4-7 and 32 for 8-13.
enum EQELTVariableType : uint32_t {
    eQELTVarTypeUnsignedByteNorm = 0,
    eQELTVarTypeSignedByteNorm = 1,
    eQELTVarTypeUnsignedByte = 2,
    eQELTVarTypeSignedByte = 3,
    eQELTVarTypeUnsignedShortNorm = 4,
    eQELTVarTypeSignedShortNorm = 5,
    eQELTVarTypeUnsignedShort = 6,
    eQELTVarTypeSignedShort = 7,
    eQELTVarTypeUnsignedIntegerNorm = 8,
    eQELTVarTypeSignedIntegerNorm = 9,
    eQELTVarTypeUnsignedInteger = 10,
    eQELTVarTypeSignedInteger = 11,
    eQELTVarTypeSignedFloat = 12,
    eQELTVarTypeFloat = 12,
    eQELTVarTypeUnsignedFloat = 13,
    eQELTVarTypeNumVarTypes = 14 ///< the number of types; stands for no type
};

/// Colour space of the colour channels.
enum EQELTColourSpace : uint32_t {
    eQELTCSpacelRGB = 0, ///< linear RGB
    eQELTCSpacesRGB = 1, ///< sRGB
    eQELTCSpaceNumSpaces = 2
};

/// Channel names, matching the PixelType letters 0, r, g, b, a, l, i, x.
enum EChannelName : uint32_t {
    eNoChannel = 0,
    eRed = 1,
    eGreen = 2,
    eBlue = 3,
    eAlpha = 4,
    eLuminance = 5,
    eIntensity = 6,
    eUnspecified = 7,
    eNumChannels = 8
};

/// Texture axes.
enum EQELTAxis : uint32_t {
    eQELTAxisX = 0, ///< width
    eQELTAxisY = 1, ///< height
    eQELTAxisZ = 2  ///< depth
};

/// Orientation flags, one per axis, OR-ed together; 0 is x right, y down, z in.
enum EQELTOrientation : uint32_t {
    eQELTOrientRight = 0,
    eQELTOrientLeft = 1,
    eQELTOrientDown = 0,
    eQELTOrientUp = 2,
    eQELTOrientIn = 0,
    eQELTOrientOut = 4
};

/// A 64-bit pixel format: letters in bytes 0-3 and bit counts in bytes 4-7 (little-endian), or a
/// compressed format id when the high 32 bits are zero. Two pixel types are equal when their
/// values are equal.
struct PixelType {
    union {
        uint64_t PixelTypeID;
        uint8_t PixelTypeChar[8];
    };

    /// @brief Value 0.
    constexpr PixelType() : PixelTypeID(0) {}
    /// @brief The given 64-bit value (a compressed id or a packed layout).
    constexpr PixelType(uint64_t type) : PixelTypeID(type) {}
    /// @brief Four channel letters, then their four bit counts.
    constexpr PixelType(uint8_t c1, uint8_t c2, uint8_t c3, uint8_t c4, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4)
        : PixelTypeID(static_cast<uint64_t>(c1) | static_cast<uint64_t>(c2) << 8 | static_cast<uint64_t>(c3) << 16 |
                      static_cast<uint64_t>(c4) << 24 | static_cast<uint64_t>(b1) << 32 |
                      static_cast<uint64_t>(b2) << 40 | static_cast<uint64_t>(b3) << 48 |
                      static_cast<uint64_t>(b4) << 56)
    {
    }

    /// @brief The letter of channel i (0 to 3), read from the value by shifts.
    constexpr uint8_t getChannelName(unsigned int i) const
    {
        return i < 4 ? static_cast<uint8_t>(PixelTypeID >> (8 * i)) : 0;
    }
    /// @brief The bit count of channel i (0 to 3), read from the value by shifts.
    constexpr uint8_t getChannelBits(unsigned int i) const
    {
        return i < 4 ? static_cast<uint8_t>(PixelTypeID >> (32 + 8 * i)) : 0;
    }
    /// @brief True when the high 32 bits are zero, so the low half is a compressed format id.
    constexpr bool isCompressed() const { return (PixelTypeID >> 32) == 0; }

    /// @brief True when the values are equal.
    constexpr bool operator==(const PixelType& other) const { return PixelTypeID == other.PixelTypeID; }
    /// @brief True when the values differ.
    constexpr bool operator!=(const PixelType& other) const { return PixelTypeID != other.PixelTypeID; }
};

/// @brief The layout of up to four channel letters (a text such as "rgb") and their bit counts.
constexpr uint64_t QELTLayoutFromLetters(const char* letters, uint8_t b1, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0)
{
    return PixelType(static_cast<uint8_t>(letters[0]), static_cast<uint8_t>(letters[0] ? letters[1] : 0),
                     static_cast<uint8_t>(letters[0] && letters[1] ? letters[2] : 0),
                     static_cast<uint8_t>(letters[0] && letters[1] && letters[2] ? letters[3] : 0), b1, b2, b3, b4)
        .PixelTypeID;
}

/// r, g, b, a at 8 bits each (0x0808080861626772).
static const PixelType QELStandard8PixelType = PixelType('r', 'g', 'b', 'a', 8, 8, 8, 8);
/// r, g, b, a at 16 bits each (0x1010101061626772).
static const PixelType QELStandard16PixelType = PixelType('r', 'g', 'b', 'a', 16, 16, 16, 16);
/// r, g, b, a at 32 bits each (0x2020202061626772).
static const PixelType QELStandard32PixelType = PixelType('r', 'g', 'b', 'a', 32, 32, 32, 32);

/// @brief The channel name of a PixelType letter ('r' red ... 'x' unspecified; anything else none).
EChannelName QELTChannelNameFromLetter(uint8_t letter);

/// @brief Element width in bits of a channel type (8, 16 or 32; 0 for no type).
uint32_t QELTGetVariableTypeBits(EQELTVariableType type);

} // namespace qeltexture
