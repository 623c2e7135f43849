/*
 * Translates between the library's pixel description (64-bit layout or compressed id, channel
 * type, colour space) and the format codes of OpenGL, Direct3D and DXGI, in both directions. Each
 * API has a constant table that the lookup functions scan row by row, copying the matching row
 * into their output parameters; the ASTC codes of OpenGL are computed from consecutive ranges
 * instead. Row order is part of the data: the scans stop at the first match, and the OpenGL
 * reverse scan starts from the end of its table. The header accessors at the bottom feed a
 * header's own fields into these functions, or store a found description back into the header.
 */
#include "Library/Source/Texture/FormatMaps.h"

#include "Library/Source/Texture/TextureHeader.h"

// Packed layouts are read with their first channel in the most significant bits of the
// little-endian word, element layouts with their first channel first in memory. The rows below
// are chosen so that the bytes a layout describes are the bytes the graphics API code describes:
// 10:10:10:2 and 11:11:10 words hold red in their low bits (abgr 2,10,10,10 and bgr 10,11,11),
// Direct3D float formats store red first in memory, and the Direct3D codes named high channel
// first (A8R8G8B8, G16R16, ...) are only reached from the packed forms of their layouts.

namespace qeltexture {
namespace {

// ---------------------------------------------------------------------------------------------
// Constants of the graphics APIs.

namespace gl {
// These numbers are fixed by the OpenGL headers. They are compared with and handed out as raw
// codes, so they cannot be renumbered.
constexpr uint32_t BYTE = 0x1400, UNSIGNED_BYTE = 0x1401, SHORT = 0x1402, UNSIGNED_SHORT = 0x1403,
                   INT = 0x1404, UNSIGNED_INT = 0x1405, FLOAT = 0x1406, HALF_FLOAT = 0x140B;
// Packed types: one word holds a whole texel. The widths in the name run from the most significant
// bits down, and _REV puts the first component in the lowest bits instead.
constexpr uint32_t UNSIGNED_BYTE_3_3_2 = 0x8032, UNSIGNED_SHORT_4_4_4_4 = 0x8033,
                   UNSIGNED_SHORT_5_5_5_1 = 0x8034, UNSIGNED_SHORT_5_6_5 = 0x8363,
                   UNSIGNED_INT_2_10_10_10_REV = 0x8368, UNSIGNED_INT_10F_11F_11F_REV = 0x8C3B,
                   UNSIGNED_INT_5_9_9_9_REV = 0x8C3E;
// Besides serving as glFormat, the names without a bit count also arrive as unsized internal
// formats, which getQuellarFormatOGL resolves with the help of glType.
constexpr uint32_t RED = 0x1903, ALPHA = 0x1906, RGB = 0x1907, RGBA = 0x1908, LUMINANCE = 0x1909,
                   LUMINANCE_ALPHA = 0x190A, RG = 0x8227, BGRA = 0x80E1, RG_INTEGER = 0x8228,
                   RED_INTEGER = 0x8D94, RGB_INTEGER = 0x8D98, RGBA_INTEGER = 0x8D99;
constexpr uint32_t ALPHA8 = 0x803C, ALPHA16 = 0x803E, LUMINANCE8 = 0x8040, LUMINANCE16 = 0x8042,
                   LUMINANCE8_ALPHA8 = 0x8045, LUMINANCE16_ALPHA16 = 0x8048;
constexpr uint32_t ALPHA8_SNORM = 0x9014, LUMINANCE8_SNORM = 0x9015,
                   LUMINANCE8_ALPHA8_SNORM = 0x9016, ALPHA16_SNORM = 0x9018,
                   LUMINANCE16_SNORM = 0x9019, LUMINANCE16_ALPHA16_SNORM = 0x901A;
constexpr uint32_t RGBA32F = 0x8814, RGB32F = 0x8815, ALPHA32F_ARB = 0x8816,
                   LUMINANCE32F_ARB = 0x8818, LUMINANCE_ALPHA32F_ARB = 0x8819, RGBA16F = 0x881A,
                   RGB16F = 0x881B, ALPHA16F_ARB = 0x881C, LUMINANCE16F_ARB = 0x881E,
                   LUMINANCE_ALPHA16F_ARB = 0x881F;
constexpr uint32_t R8 = 0x8229, R16 = 0x822A, RG8 = 0x822B, RG16 = 0x822C, R16F = 0x822D,
                   R32F = 0x822E, RG16F = 0x822F, RG32F = 0x8230, R8I = 0x8231, R8UI = 0x8232,
                   R16I = 0x8233, R16UI = 0x8234, R32I = 0x8235, R32UI = 0x8236, RG8I = 0x8237,
                   RG8UI = 0x8238, RG16I = 0x8239, RG16UI = 0x823A, RG32I = 0x823B,
                   RG32UI = 0x823C;
constexpr uint32_t R8_SNORM = 0x8F94, RG8_SNORM = 0x8F95, RGB8_SNORM = 0x8F96,
                   RGBA8_SNORM = 0x8F97, R16_SNORM = 0x8F98, RG16_SNORM = 0x8F99,
                   RGB16_SNORM = 0x8F9A, RGBA16_SNORM = 0x8F9B;
constexpr uint32_t RGB8 = 0x8051, RGBA8 = 0x8058, RGB16 = 0x8054, RGBA16 = 0x805B,
                   SRGB8 = 0x8C41, SRGB8_ALPHA8 = 0x8C43;
constexpr uint32_t RGBA32UI = 0x8D70, RGB32UI = 0x8D71, RGBA16UI = 0x8D76, RGB16UI = 0x8D77,
                   RGBA8UI = 0x8D7C, RGB8UI = 0x8D7D, RGBA32I = 0x8D82, RGB32I = 0x8D83,
                   RGBA16I = 0x8D88, RGB16I = 0x8D89, RGBA8I = 0x8D8E, RGB8I = 0x8D8F;
constexpr uint32_t R3_G3_B2 = 0x2A10, RGBA4 = 0x8056, RGB5_A1 = 0x8057, RGB10 = 0x8052,
                   RGB10_A2 = 0x8059, RGB10_A2UI = 0x906F, RGB565 = 0x8D62,
                   R11F_G11F_B10F = 0x8C3A, RGB9_E5 = 0x8C3D;
constexpr uint32_t ETC1_RGB8_OES = 0x8D64, COMPRESSED_RGB_S3TC_DXT1_EXT = 0x83F0,
                   COMPRESSED_RGBA_S3TC_DXT3_EXT = 0x83F2, COMPRESSED_RGBA_S3TC_DXT5_EXT = 0x83F3;
constexpr uint32_t COMPRESSED_R11_EAC = 0x9270, COMPRESSED_SIGNED_R11_EAC = 0x9271,
                   COMPRESSED_RG11_EAC = 0x9272, COMPRESSED_SIGNED_RG11_EAC = 0x9273,
                   COMPRESSED_RGB8_ETC2 = 0x9274, COMPRESSED_SRGB8_ETC2 = 0x9275,
                   COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2 = 0x9276,
                   COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2 = 0x9277,
                   COMPRESSED_RGBA8_ETC2_EAC = 0x9278, COMPRESSED_SRGB8_ALPHA8_ETC2_EAC = 0x9279;
// Just the first code of each ASTC run is named. The others follow by adding the distance of the
// format id from the first id of its run, so the runs must stay in id order.
constexpr uint32_t COMPRESSED_RGBA_ASTC_4x4_KHR = 0x93B0,
                   COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR = 0x93D0,
                   COMPRESSED_RGBA_ASTC_3x3x3_OES = 0x93C0,
                   COMPRESSED_SRGB8_ALPHA8_ASTC_3x3x3_OES = 0x93E0;
} // namespace gl

/// @brief The 32-bit FourCC of four characters, first character in the low byte.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    // Each character passes through uint8_t first because char may be signed: a negative value
    // widened directly would set all higher bytes. 'D','X','T','1' gives 0x31545844.
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

/// @brief The 64-bit pixel format of up to four channel letters (text) and their bit counts.
constexpr uint64_t layout(const char* letters, uint8_t b1, uint8_t b2 = 0, uint8_t b3 = 0,
                          uint8_t b4 = 0)
{
    // Letters fill the low four bytes and bit counts the high four, the first channel lowest in
    // each half. layout("rgb", 5, 6, 5) gives 0x0005060500626772.
    uint64_t v = 0;
    // A text shorter than four letters leaves the remaining letter bytes zero. Lookups compare the
    // whole 64-bit value, so unused channels must be zero in letter and width alike.
    for (int i = 0; i < 4 && letters[i] != 0; ++i)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(letters[i])) << (8 * i);
    // The first width is non-zero in every table row that uses this function, which makes the high
    // half non-zero and keeps a layout apart from a compressed id in isCompressedId.
    return v | (static_cast<uint64_t>(b1) << 32) | (static_cast<uint64_t>(b2) << 40) |
           (static_cast<uint64_t>(b3) << 48) | (static_cast<uint64_t>(b4) << 56);
}

// The rows also use this value for "no forward" and "no reverse". Comparisons with optional fields
// therefore test for it first, or an input of all ones would match an empty field.
constexpr uint32_t kNone = 0xFFFFFFFFu;   // "no sRGB variant" and "any channel type"
// These are cast to and from EQELTColourSpace, so they have to keep the numeric values of that
// enum.
constexpr uint32_t kLinear = 0, kSRGB = 1; // colour spaces
constexpr uint32_t kNoFormat = 51;         // the pixel-format id that stands for none

/// @brief True when the format is a compressed-format id (high half zero).
constexpr bool isCompressedId(uint64_t pixelFormat) { return (pixelFormat >> 32) == 0; }

// ---------------------------------------------------------------------------------------------
// OpenGL.

/// One row of the OpenGL map. Rows marked forward-only are never the answer of a reverse lookup.
struct GLRow {
    // Compared as a whole, so channel order and every width count: bgra 8,8,8,8 and rgba 8,8,8,8
    // are different keys.
    uint64_t pixelFormat;
    uint32_t channelType;  // kNone: any type (compressed forward)
    uint32_t internal;     // linear internal format
    uint32_t srgbInternal; // kNone when the row has no sRGB variant
    uint32_t base;         // glBaseInternalFormat
    uint32_t format;       // glFormat
    uint32_t type;         // glType
    // Bytes of one glType unit, where a packed word counts as one unit: 2 for 5:6:5, 4 for
    // 10:10:10:2, but 1 for rgba 8,8,8,8, whose channels are separate bytes.
    uint32_t typeSize;     // glTypeSize
    // In the EAC rows this also marks the signed code: getOpenGLFormat reads 1 as signed and 0 as
    // unsigned when choosing between the two rows of one id.
    uint32_t reverseType;  // channel type given back by the reverse map
    bool forward;          // reached from the pixel description
    // False only for the BGRA row, whose code does not tell the channel width by itself.
    bool reverse;          // reached from the internal format
};

/// @brief Row of an uncompressed sized format, the same in both directions (base = format).
constexpr GLRow U(uint64_t pf, uint32_t t, uint32_t internal, uint32_t format, uint32_t type,
                  uint32_t size, uint32_t srgb = kNone)
{
    // The channel type is stored twice, as the type to match and as the type to give back, so a
    // layout and channel type converted to a sized code come back unchanged.
    return GLRow{pf, t, internal, srgb, format, format, type, size, t, true, true};
}

/// @brief Row of a compressed format: glFormat 0, glType 0, glTypeSize 1 unless given.
constexpr GLRow C(uint32_t id, uint32_t internal, uint32_t srgb, uint32_t base,
                  uint32_t reverseType = 0)
{
    // The id widens to 64 bits with a zero high half, which is what marks it as compressed. The
    // kNone channel type is not compared: getOpenGLFormat skips the type test for compressed ids.
    return GLRow{id, kNone, internal, srgb, base, 0, 0, 1, reverseType, true, true};
}

using namespace gl;

// Two ids may share one internal code: 8 and 9 share the DXT3 code, 10 and 11 the DXT5 code. The
// reverse scan runs from the end, so it answers 9 and 11. A new row with an existing code placed
// further down would take over the reverse answer for that code, while the forward direction looks
// for the first row with the wanted format.
const GLRow kGLRows[] = {
    U(layout("a", 8), 0, ALPHA8, ALPHA, UNSIGNED_BYTE, 1),
    U(layout("a", 8), 1, ALPHA8_SNORM, ALPHA, BYTE, 1),
    U(layout("l", 8), 0, LUMINANCE8, LUMINANCE, UNSIGNED_BYTE, 1),
    U(layout("l", 8), 1, LUMINANCE8_SNORM, LUMINANCE, BYTE, 1),
    U(layout("r", 8), 0, R8, RED, UNSIGNED_BYTE, 1),
    U(layout("r", 8), 1, R8_SNORM, RED, BYTE, 1),
    U(layout("r", 8), 2, R8UI, RED_INTEGER, UNSIGNED_BYTE, 1),
    U(layout("r", 8), 3, R8I, RED_INTEGER, BYTE, 1),
    U(layout("la", 8, 8), 0, LUMINANCE8_ALPHA8, LUMINANCE_ALPHA, UNSIGNED_BYTE, 1),
    U(layout("la", 8, 8), 1, LUMINANCE8_ALPHA8_SNORM, LUMINANCE_ALPHA, BYTE, 1),
    U(layout("rg", 8, 8), 0, RG8, RG, UNSIGNED_BYTE, 1),
    U(layout("rg", 8, 8), 1, RG8_SNORM, RG, BYTE, 1),
    U(layout("rg", 8, 8), 2, RG8UI, RG_INTEGER, UNSIGNED_BYTE, 1),
    U(layout("rg", 8, 8), 3, RG8I, RG_INTEGER, BYTE, 1),
    U(layout("rgb", 8, 8, 8), 0, RGB8, RGB, UNSIGNED_BYTE, 1, SRGB8),
    U(layout("rgb", 8, 8, 8), 1, RGB8_SNORM, RGB, BYTE, 1),
    U(layout("rgb", 8, 8, 8), 2, RGB8UI, RGB_INTEGER, UNSIGNED_BYTE, 1),
    U(layout("rgb", 8, 8, 8), 3, RGB8I, RGB_INTEGER, BYTE, 1),
    U(layout("rgba", 8, 8, 8, 8), 0, RGBA8, RGBA, UNSIGNED_BYTE, 1, SRGB8_ALPHA8),
    U(layout("rgba", 8, 8, 8, 8), 1, RGBA8_SNORM, RGBA, BYTE, 1),
    U(layout("rgba", 8, 8, 8, 8), 2, RGBA8UI, RGBA_INTEGER, UNSIGNED_BYTE, 1),
    U(layout("rgba", 8, 8, 8, 8), 3, RGBA8I, RGBA_INTEGER, BYTE, 1),
    // BGRA is an unsized internal format: its reverse is decided by glType below.
    GLRow{layout("bgra", 8, 8, 8, 8), 0, BGRA, kNone, BGRA, BGRA, UNSIGNED_BYTE, 1, 0, true, false},
    U(layout("a", 16), 4, ALPHA16, ALPHA, UNSIGNED_SHORT, 2),
    U(layout("a", 16), 5, ALPHA16_SNORM, ALPHA, SHORT, 2),
    U(layout("a", 16), 12, ALPHA16F_ARB, ALPHA, HALF_FLOAT, 2),
    U(layout("l", 16), 4, LUMINANCE16, LUMINANCE, UNSIGNED_SHORT, 2),
    U(layout("l", 16), 5, LUMINANCE16_SNORM, LUMINANCE, SHORT, 2),
    U(layout("l", 16), 12, LUMINANCE16F_ARB, LUMINANCE, HALF_FLOAT, 2),
    U(layout("la", 16, 16), 4, LUMINANCE16_ALPHA16, LUMINANCE_ALPHA, UNSIGNED_SHORT, 2),
    U(layout("la", 16, 16), 5, LUMINANCE16_ALPHA16_SNORM, LUMINANCE_ALPHA, SHORT, 2),
    U(layout("la", 16, 16), 12, LUMINANCE_ALPHA16F_ARB, LUMINANCE_ALPHA, HALF_FLOAT, 2),
    U(layout("r", 16), 4, R16, RED, UNSIGNED_SHORT, 2),
    U(layout("r", 16), 5, R16_SNORM, RED, SHORT, 2),
    U(layout("r", 16), 6, R16UI, RED_INTEGER, UNSIGNED_SHORT, 2),
    U(layout("r", 16), 7, R16I, RED_INTEGER, SHORT, 2),
    U(layout("r", 16), 12, R16F, RED, HALF_FLOAT, 2),
    U(layout("rg", 16, 16), 4, RG16, RG, UNSIGNED_SHORT, 2),
    U(layout("rg", 16, 16), 5, RG16_SNORM, RG, SHORT, 2),
    U(layout("rg", 16, 16), 6, RG16UI, RG_INTEGER, UNSIGNED_SHORT, 2),
    U(layout("rg", 16, 16), 7, RG16I, RG_INTEGER, SHORT, 2),
    U(layout("rg", 16, 16), 12, RG16F, RG, HALF_FLOAT, 2),
    U(layout("rgb", 16, 16, 16), 4, RGB16, RGB, UNSIGNED_SHORT, 2),
    U(layout("rgb", 16, 16, 16), 5, RGB16_SNORM, RGB, SHORT, 2),
    U(layout("rgb", 16, 16, 16), 6, RGB16UI, RGB_INTEGER, UNSIGNED_SHORT, 2),
    U(layout("rgb", 16, 16, 16), 7, RGB16I, RGB_INTEGER, SHORT, 2),
    U(layout("rgb", 16, 16, 16), 12, RGB16F, RGB, HALF_FLOAT, 2),
    U(layout("rgba", 16, 16, 16, 16), 4, RGBA16, RGBA, UNSIGNED_SHORT, 2),
    U(layout("rgba", 16, 16, 16, 16), 5, RGBA16_SNORM, RGBA, SHORT, 2),
    U(layout("rgba", 16, 16, 16, 16), 6, RGBA16UI, RGBA_INTEGER, UNSIGNED_SHORT, 2),
    U(layout("rgba", 16, 16, 16, 16), 7, RGBA16I, RGBA_INTEGER, SHORT, 2),
    U(layout("rgba", 16, 16, 16, 16), 12, RGBA16F, RGBA, HALF_FLOAT, 2),
    U(layout("a", 32), 12, ALPHA32F_ARB, ALPHA, FLOAT, 4),
    U(layout("l", 32), 12, LUMINANCE32F_ARB, LUMINANCE, FLOAT, 4),
    U(layout("la", 32, 32), 12, LUMINANCE_ALPHA32F_ARB, LUMINANCE_ALPHA, FLOAT, 4),
    U(layout("r", 32), 10, R32UI, RED_INTEGER, UNSIGNED_INT, 4),
    U(layout("r", 32), 11, R32I, RED_INTEGER, INT, 4),
    U(layout("r", 32), 12, R32F, RED, FLOAT, 4),
    U(layout("rg", 32, 32), 10, RG32UI, RG_INTEGER, UNSIGNED_INT, 4),
    U(layout("rg", 32, 32), 11, RG32I, RG_INTEGER, INT, 4),
    U(layout("rg", 32, 32), 12, RG32F, RG, FLOAT, 4),
    U(layout("rgb", 32, 32, 32), 10, RGB32UI, RGB_INTEGER, UNSIGNED_INT, 4),
    U(layout("rgb", 32, 32, 32), 11, RGB32I, RGB_INTEGER, INT, 4),
    U(layout("rgb", 32, 32, 32), 12, RGB32F, RGB, FLOAT, 4),
    U(layout("rgba", 32, 32, 32, 32), 10, RGBA32UI, RGBA_INTEGER, UNSIGNED_INT, 4),
    U(layout("rgba", 32, 32, 32, 32), 11, RGBA32I, RGBA_INTEGER, INT, 4),
    U(layout("rgba", 32, 32, 32, 32), 12, RGBA32F, RGBA, FLOAT, 4),
    U(layout("rgb", 3, 3, 2), 0, R3_G3_B2, RGB, UNSIGNED_BYTE_3_3_2, 1),
    U(layout("rgb", 5, 6, 5), 4, RGB565, RGB, UNSIGNED_SHORT_5_6_5, 2),
    U(layout("rgba", 4, 4, 4, 4), 4, RGBA4, RGBA, UNSIGNED_SHORT_4_4_4_4, 2),
    U(layout("rgba", 5, 5, 5, 1), 4, RGB5_A1, RGBA, UNSIGNED_SHORT_5_5_5_1, 2),
    // The _REV packings hold red in the low bits: a packed abgr/xbgr 2,10,10,10 word.
    U(layout("abgr", 2, 10, 10, 10), 8, RGB10_A2, RGBA, UNSIGNED_INT_2_10_10_10_REV, 4),
    U(layout("abgr", 2, 10, 10, 10), 10, RGB10_A2UI, RGBA_INTEGER, UNSIGNED_INT_2_10_10_10_REV, 4),
    U(layout("xbgr", 2, 10, 10, 10), 8, RGB10, RGB, UNSIGNED_INT_2_10_10_10_REV, 4),
    // Red in bits 0-10, green in 11-21, blue in 22-31.
    U(layout("bgr", 10, 11, 11), 13, R11F_G11F_B10F, RGB, UNSIGNED_INT_10F_11F_11F_REV, 4),

    C(0, 0x8C01, kNone, RGB),
    C(1, 0x8C03, kNone, RGBA),
    C(2, 0x8C00, kNone, RGB),
    C(3, 0x8C02, kNone, RGBA),
    C(4, 0x9137, kNone, RGBA),
    C(5, 0x9138, kNone, RGBA),
    C(6, ETC1_RGB8_OES, kNone, RGB),
    C(7, COMPRESSED_RGB_S3TC_DXT1_EXT, kNone, RGB),
    C(8, COMPRESSED_RGBA_S3TC_DXT3_EXT, kNone, RGBA),
    C(9, COMPRESSED_RGBA_S3TC_DXT3_EXT, kNone, RGBA),
    C(10, COMPRESSED_RGBA_S3TC_DXT5_EXT, kNone, RGBA),
    C(11, COMPRESSED_RGBA_S3TC_DXT5_EXT, kNone, RGBA),
    GLRow{19, kNone, RGB9_E5, kNone, RGB, RGB, UNSIGNED_INT_5_9_9_9_REV, 4, 13, true, true},
    C(22, COMPRESSED_RGB8_ETC2, COMPRESSED_SRGB8_ETC2, RGB),
    C(23, COMPRESSED_RGBA8_ETC2_EAC, COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, RGBA),
    C(24, COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, RGBA),
    // EAC: the unsigned code for unsigned (and the unsigned float) channel types, the signed one
    // for the signed types and the signed float.
    C(25, COMPRESSED_R11_EAC, kNone, RED, 0),
    C(25, COMPRESSED_SIGNED_R11_EAC, kNone, RED, 1),
    C(26, COMPRESSED_RG11_EAC, kNone, RG, 0),
    C(26, COMPRESSED_SIGNED_RG11_EAC, kNone, RG, 1),
};

/// @brief True when the channel type is one of the signed ones (the signed EAC codes).
bool isSignedChannelType(uint32_t t)
{
    // Up to 11 the signed types are the odd numbers, but parity alone would not do: the signed
    // float is 12, and 13, the unsigned float, has to give false so that EAC takes its unsigned
    // code.
    return t == 1 || t == 3 || t == 5 || t == 7 || t == 9 || t == 11 || t == 12;
}

// ---------------------------------------------------------------------------------------------
// Direct3D.

/// One row of the Direct3D map: forward from the layout with either listed channel type,
/// reverse to the layout with the reverse type.
struct D3DRow {
    // Either a small Direct3D format number or a FourCC. Both kinds share one 32-bit space, so a
    // single comparison serves for both.
    uint32_t code;
    uint64_t pixelFormat;
    // A layout row with kNone in both type fields is known by its code only and is not produced
    // from a layout. For compressed ids these fields are not consulted.
    uint32_t forwardType1;    // kNone: no forward
    uint32_t forwardType2;    // second accepted type, or kNone
    // Differs from pixelFormat only in the rows for ids 0 and 2, which have no reverse direction.
    uint64_t reverseFormat;   // the layout given back (usually pixelFormat)
    uint32_t reverseType;     // kNone: no reverse
    // Reported by the reverse lookup alone. The forward lookup takes no such flag, since the
    // pre-multiplied variants have compressed ids of their own (8 and 10).
    bool preMultiplied;
};

/// @brief Direct3D row whose forward and reverse layouts agree.
constexpr D3DRow D(uint32_t code, uint64_t pf, uint32_t t1, uint32_t t2, uint32_t rt,
                   bool pm = false)
{
    // The one layout is used for both directions, but the channel type may change on a round trip:
    // rgb 5,6,5 is accepted with type 4 or 8, and its code 23 gives back type 8.
    return D3DRow{code, pf, t1, t2, pf, rt, pm};
}

// Both directions take the first usable row. Ids 0 and 1 share a FourCC, as do 2 and 3; the rows
// for 0 and 2 have their reverse switched off, so the codes come back as ids 1 and 3. Giving those
// rows a reverse type would change that answer, because they stand first.
const D3DRow kD3DRows[] = {
    // Bytes of rgb 8,8,8 and the 8-bit argb/xrgb/al layouts as elements run opposite to the
    // Direct3D codes, so only their packed (t8) forms are written with these codes.
    D(20, layout("rgb", 8, 8, 8), 8, kNone, 8),
    D(21, layout("argb", 8, 8, 8, 8), 8, kNone, 8),
    D(22, layout("xrgb", 8, 8, 8, 8), 8, kNone, 8),
    D(23, layout("rgb", 5, 6, 5), 4, 8, 8),
    D(24, layout("xrgb", 1, 5, 5, 5), 4, 8, 8),
    D(25, layout("argb", 1, 5, 5, 5), 4, 8, 8),
    D(26, layout("argb", 4, 4, 4, 4), 4, 8, 8),
    D(27, layout("rgb", 3, 3, 2), 0, 8, 8),
    D(28, layout("a", 8), 0, 8, 8),
    D(29, layout("argb", 8, 3, 3, 2), 4, 8, 8),
    // X4R4G4B4 leaves its top four bits unused: they are no alpha.
    D(30, layout("xrgb", 4, 4, 4, 4), kNone, kNone, 8),
    D(31, layout("abgr", 2, 10, 10, 10), 8, kNone, 8),
    D(32, layout("abgr", 8, 8, 8, 8), kNone, kNone, 8),
    D(33, layout("xbgr", 8, 8, 8, 8), kNone, kNone, 8),
    D(34, layout("gr", 16, 16), 8, kNone, 8),
    D(35, layout("argb", 2, 10, 10, 10), 8, kNone, 8),
    D(36, layout("abgr", 16, 16, 16, 16), 8, kNone, 8),
    D(50, layout("l", 8), 0, 8, 8),
    D(51, layout("al", 8, 8), 8, kNone, 8),
    D(52, layout("al", 4, 4), 0, 8, 8),
    D(60, layout("gr", 8, 8), 9, kNone, 9),
    D(61, layout("lgr", 6, 5, 5), 9, kNone, 9),
    D(62, layout("xlgr", 8, 8, 8, 8), 9, kNone, 9),
    D(63, layout("abgr", 8, 8, 8, 8), 9, kNone, 9),
    D(64, layout("gr", 16, 16), 9, kNone, 9),
    D(67, layout("abgr", 2, 10, 10, 10), 9, kNone, 9),
    D(81, layout("l", 16), 4, 8, 8),
    D(110, layout("abgr", 16, 16, 16, 16), kNone, kNone, 9),
    // Float formats store red first in memory, as their DXGI counterparts do.
    D(111, layout("r", 16), 12, kNone, 12),
    D(112, layout("rg", 16, 16), 12, kNone, 12),
    D(113, layout("rgba", 16, 16, 16, 16), 12, kNone, 12),
    D(114, layout("r", 32), 12, kNone, 12),
    D(115, layout("rg", 32, 32), 12, kNone, 12),
    D(116, layout("rgba", 32, 32, 32, 32), 12, kNone, 12),
    D(fourCC('D', 'X', 'T', '1'), 7, kNone, kNone, 0),
    D(fourCC('D', 'X', 'T', '2'), 8, kNone, kNone, 0, true),
    D(fourCC('D', 'X', 'T', '3'), 9, kNone, kNone, 0),
    D(fourCC('D', 'X', 'T', '4'), 10, kNone, kNone, 0, true),
    D(fourCC('D', 'X', 'T', '5'), 11, kNone, kNone, 0),
    D3DRow{fourCC('Q', 'T', 'C', '2'), 0, kNone, kNone, 1, kNone, false},
    D(fourCC('Q', 'T', 'C', '2'), 1, kNone, kNone, 0),
    D3DRow{fourCC('Q', 'T', 'C', '4'), 2, kNone, kNone, 3, kNone, false},
    D(fourCC('Q', 'T', 'C', '4'), 3, kNone, kNone, 0),
    D(fourCC('U', 'Y', 'V', 'Y'), 16, kNone, kNone, 0),
    D(fourCC('Y', 'U', 'Y', '2'), 17, kNone, kNone, 0),
    D(fourCC('R', 'G', 'B', 'G'), 20, kNone, kNone, 0),
    D(fourCC('G', 'R', 'G', 'B'), 21, kNone, kNone, 0),
};

/// @brief True when a Direct3D row's forward direction accepts the pixel format and channel type.
bool d3dForwardMatches(const D3DRow& row, uint64_t pixelFormat, uint32_t channelType)
{
    // Exact comparison of letters, order and widths: an rgba 8,8,8,8 layout does not reach the
    // argb row, whose bytes lie in a different order.
    if (row.pixelFormat != pixelFormat) return false;
    // The FourCC rows of compressed ids take any channel type.
    if (isCompressedId(pixelFormat)) return true;
    // Row 23 accepts types 4 and 8, row 20 only type 8, and row 30 none at all. Testing for kNone
    // first keeps an unused slot from matching a channel type with all bits set.
    return (row.forwardType1 != kNone && row.forwardType1 == channelType) ||
           (row.forwardType2 != kNone && row.forwardType2 == channelType);
}

// ---------------------------------------------------------------------------------------------
// DXGI.

/// One row of the DXGI map.
struct DXGIRow {
    uint32_t code;
    uint64_t pixelFormat;
    // Ids 12 and 13 need a real type here, because 8 and 9 select different codes (80 and 81 for
    // id 12). Ids 7, 9 and 11 match with type 8 only.
    uint32_t channelType;  // kNone: any channel type forward (compressed ids)
    // Set only on rows that come as a linear and sRGB pair with the same layout and type, such as
    // codes 28 and 29. Both rows of a pair need it; a kNone on the first would hide the second
    // from the forward scan.
    uint32_t colourSpace;  // kNone: colour space ignored forward; reverse gives linear
    // Equals channelType except in the rows that match any type, where a definite type is needed
    // for the answer and 0 is given.
    uint32_t reverseType;  // channel type given back
    bool forward;
};

/// @brief DXGI row used in both directions.
constexpr DXGIRow X(uint32_t code, uint64_t pf, uint32_t t, uint32_t cs = kNone)
{
    // The type goes in twice, so a code found through such a row turns back into the same layout
    // and channel type.
    return DXGIRow{code, pf, t, cs, t, true};
}

/// @brief DXGI row known to the reverse direction only.
constexpr DXGIRow XR(uint32_t code, uint64_t pf, uint32_t t, uint32_t cs = kNone)
{
    // With forward false the code can be read but is not chosen: code 67 yields format 19, while
    // looking up format 19 finds no DXGI code.
    return DXGIRow{code, pf, t, cs, t, false};
}

// Each code appears once, so the order does not affect the reverse direction. Forward, a layout
// may repeat as long as the channel type or colour space tells its rows apart.
const DXGIRow kDXGIRows[] = {
    X(2, layout("rgba", 32, 32, 32, 32), 12), X(3, layout("rgba", 32, 32, 32, 32), 10),
    X(4, layout("rgba", 32, 32, 32, 32), 11),
    X(6, layout("rgb", 32, 32, 32), 12), X(7, layout("rgb", 32, 32, 32), 10),
    X(8, layout("rgb", 32, 32, 32), 11),
    X(10, layout("rgba", 16, 16, 16, 16), 12), X(11, layout("rgba", 16, 16, 16, 16), 4),
    X(12, layout("rgba", 16, 16, 16, 16), 6), X(13, layout("rgba", 16, 16, 16, 16), 5),
    X(14, layout("rgba", 16, 16, 16, 16), 7),
    X(16, layout("rg", 32, 32), 12), X(17, layout("rg", 32, 32), 10),
    X(18, layout("rg", 32, 32), 11),
    // R10G10B10A2 and R11G11B10 words hold red in their low bits.
    X(24, layout("abgr", 2, 10, 10, 10), 8), X(25, layout("abgr", 2, 10, 10, 10), 10),
    X(26, layout("bgr", 10, 11, 11), 12),
    X(28, layout("rgba", 8, 8, 8, 8), 0, kLinear), X(29, layout("rgba", 8, 8, 8, 8), 0, kSRGB),
    X(30, layout("rgba", 8, 8, 8, 8), 2), X(31, layout("rgba", 8, 8, 8, 8), 1),
    X(32, layout("rgba", 8, 8, 8, 8), 3),
    X(34, layout("rg", 16, 16), 12), X(35, layout("rg", 16, 16), 4),
    X(36, layout("rg", 16, 16), 6), X(37, layout("rg", 16, 16), 5),
    X(38, layout("rg", 16, 16), 7),
    X(41, layout("r", 32), 12), X(42, layout("r", 32), 10), X(43, layout("r", 32), 11),
    X(49, layout("rg", 8, 8), 0), X(50, layout("rg", 8, 8), 2), X(51, layout("rg", 8, 8), 1),
    X(52, layout("rg", 8, 8), 3),
    X(54, layout("r", 16), 12), X(56, layout("r", 16), 4), X(57, layout("r", 16), 6),
    X(58, layout("r", 16), 5), X(59, layout("r", 16), 7),
    X(61, layout("r", 8), 0), X(62, layout("r", 8), 2), X(63, layout("r", 8), 1),
    X(64, layout("r", 8), 3),
    X(65, layout("a", 8), 0),
    X(85, layout("rgb", 5, 6, 5), 4), X(86, layout("argb", 1, 5, 5, 5), 4),
    X(115, layout("argb", 4, 4, 4, 4), 4),
    X(87, layout("bgra", 8, 8, 8, 8), 0, kLinear), X(91, layout("bgra", 8, 8, 8, 8), 0, kSRGB),
    X(88, layout("bgrx", 8, 8, 8, 8), 0, kLinear), X(93, layout("bgrx", 8, 8, 8, 8), 0, kSRGB),
    DXGIRow{66, 18, kNone, kNone, 0, true}, DXGIRow{68, 20, kNone, kNone, 0, true},
    DXGIRow{69, 21, kNone, kNone, 0, true},
    X(71, 7, 8, kLinear), X(72, 7, 8, kSRGB), X(74, 9, 8, kLinear), X(75, 9, 8, kSRGB),
    X(77, 11, 8, kLinear), X(78, 11, 8, kSRGB),
    X(80, 12, 8), X(81, 12, 9), X(83, 13, 8), X(84, 13, 9),
    XR(67, 19, 12), XR(96, 15, 12), XR(98, 15, 8, kLinear), XR(99, 15, 8, kSRGB),
    XR(107, 17, 8), XR(111, layout("ai", 4, 4), 0), XR(112, layout("ia", 4, 4), 0),
};

} // namespace

// ---------------------------------------------------------------------------------------------

bool getOpenGLFormat(const uint64_t& pixelFormat, const EQELTVariableType& channelType,
                     const EQELTColourSpace& colourSpace, uint32_t& glInternalFormat,
                     uint32_t& glBaseInternalFormat, uint32_t& glFormat, uint32_t& glType,
                     uint32_t& glTypeSize)
{
    const uint32_t t = static_cast<uint32_t>(channelType);
    // Any colour space other than sRGB is handled as linear.
    const bool srgb = static_cast<uint32_t>(colourSpace) == kSRGB;
    const bool compressed = isCompressedId(pixelFormat);

    if (compressed && pixelFormat >= 27 && pixelFormat <= 50) {
        // ASTC: consecutive codes in the order of the ids.
        const uint32_t id = static_cast<uint32_t>(pixelFormat);
        // Ids 27 to 40 form the first run and 41 to 50 the second, each with its own base code. Id
        // 30 in linear space gives 0x93B0 + 3 = 0x93B3; id 43 in sRGB gives 0x93E0 + 2 = 0x93E2.
        if (id <= 40)
            glInternalFormat = (srgb ? COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR
                                     : COMPRESSED_RGBA_ASTC_4x4_KHR) + (id - 27);
        else
            glInternalFormat = (srgb ? COMPRESSED_SRGB8_ALPHA8_ASTC_3x3x3_OES
                                     : COMPRESSED_RGBA_ASTC_3x3x3_OES) + (id - 41);
        glBaseInternalFormat = RGBA;
        glFormat = 0;
        glType = 0;
        glTypeSize = 1;
        // The return comes before the table scan because the ASTC ids have no rows there; falling
        // through would report them as unknown.
        return true;
    }

    for (const GLRow& row : kGLRows) {
        if (!row.forward || row.pixelFormat != pixelFormat) continue;
        // Each EAC id has two rows, and the one whose signedness differs is passed over. Id 25
        // with type 5 skips the row with reverse type 0 and takes the next, 0x9271; with type 4
        // the first row fits and gives 0x9270.
        if (compressed) {
            // EAC picks its signed or unsigned code from the channel type; others take any type.
            if ((pixelFormat == 25 || pixelFormat == 26) &&
                (row.reverseType == 1) != isSignedChannelType(t))
                continue;
        } else if (row.channelType != t) {
            // An uncompressed layout needs its exact channel type: rgba 8,8,8,8 has rows for types
            // 0 to 3, so with type 4 the scan ends without a match.
            continue;
        }
        // A request for sRGB on a row without such a variant still succeeds, with the linear code:
        // r 8 of type 0 in sRGB gives R8. The colour space is then lost, and the caller is not
        // told.
        glInternalFormat = (srgb && row.srgbInternal != kNone) ? row.srgbInternal : row.internal;
        glBaseInternalFormat = row.base;
        glFormat = row.format;
        glType = row.type;
        glTypeSize = row.typeSize;
        return true;
    }

    if (compressed) {
        // A compressed format without a code: the internal formats stay as the caller had them.
        glFormat = 0;
        glType = 0;
        glTypeSize = 1;
    } else {
        // All five outputs are cleared here, so nothing the caller had before remains, unlike in
        // the compressed branch.
        glInternalFormat = glBaseInternalFormat = glFormat = glType = glTypeSize = 0;
    }
    return false;
}

// Three stages run in order: the ASTC ranges, the table of sized and compressed codes, then the
// unsized formats. Results gather in local variables and reach the caller only on success, so a
// failed lookup leaves the outputs untouched.
bool getQuellarFormatOGL(uint64_t& pixelFormat, EQELTVariableType& channelType,
                         EQELTColourSpace& colourSpace, const uint32_t& glInternalFormat,
                         const uint32_t& glFormat, const uint32_t& glType)
{
    (void)glFormat; // the internal format decides; glType only for unsized formats
    // A starting value only: each branch that sets found also assigns pf, so this id does not
    // reach the caller.
    uint64_t pf = kNoFormat;
    // The ASTC branches leave this as it is, so those formats come back with channel type 0.
    uint32_t t = 0;
    uint32_t cs = kLinear;
    bool found = false;

    const uint32_t f = glInternalFormat;
    // The run holds 14 codes, hence the offset of 13 for the last one. Code 0x93B4 gives id 27 + 4
    // = 31.
    if (f >= COMPRESSED_RGBA_ASTC_4x4_KHR && f <= COMPRESSED_RGBA_ASTC_4x4_KHR + 13) {
        pf = 27 + (f - COMPRESSED_RGBA_ASTC_4x4_KHR);
        found = true;
    } else if (f >= COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR &&
               f <= COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR + 13) {
        pf = 27 + (f - COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR);
        cs = kSRGB;
        found = true;
    } else if (f >= COMPRESSED_RGBA_ASTC_3x3x3_OES && f <= COMPRESSED_RGBA_ASTC_3x3x3_OES + 9) {
        // The second run holds ten codes, for ids 41 to 50. The ranges do not overlap, so the
        // order of these tests does not matter.
        pf = 41 + (f - COMPRESSED_RGBA_ASTC_3x3x3_OES);
        found = true;
    } else if (f >= COMPRESSED_SRGB8_ALPHA8_ASTC_3x3x3_OES &&
               f <= COMPRESSED_SRGB8_ALPHA8_ASTC_3x3x3_OES + 9) {
        pf = 41 + (f - COMPRESSED_SRGB8_ALPHA8_ASTC_3x3x3_OES);
        cs = kSRGB;
        found = true;
    }

    // Sized internal formats and compressed codes: the first row with that code. The DXT3 and
    // DXT5 codes are listed for the pre-multiplied ids first, so they are searched last-first.
    if (!found) {
        // The index is tested before it is decremented, so the body sees the last row down to row
        // 0 and the unsigned counter does not wrap inside the loop. The DXT3 code meets the row of
        // id 9 before that of id 8.
        for (size_t i = sizeof kGLRows / sizeof kGLRows[0]; i-- > 0;) {
            const GLRow& row = kGLRows[i];
            // Skips the BGRA row, leaving that code to the unsized stage, where glType is checked
            // as well.
            if (!row.reverse) continue;
            // Either code of a row identifies it. Without the kNone test, an input of 0xFFFFFFFF
            // would match rows that have no sRGB variant.
            if (row.internal == f || (row.srgbInternal != kNone && row.srgbInternal == f)) {
                pf = row.pixelFormat;
                t = row.reverseType;
                // The colour space follows from which of the two codes matched: 0x8C41 gives rgb
                // 8,8,8 in sRGB, 0x8051 the same layout in linear space.
                cs = (row.srgbInternal != kNone && row.srgbInternal == f) ? kSRGB : kLinear;
                found = true;
                break;
            }
        }
    }

    // Unsized internal formats: the layout from the format, the channel width from glType.
    if (!found) {
        const char* letters = nullptr;
        // BGRA has no case on purpose of the branches below: it leaves letters null and is
        // accepted there with UNSIGNED_BYTE alone.
        switch (f) {
        case RED: letters = "r"; break;
        case ALPHA: letters = "a"; break;
        case RGB: letters = "rgb"; break;
        case RGBA: letters = "rgba"; break;
        case LUMINANCE: letters = "l"; break;
        case LUMINANCE_ALPHA: letters = "la"; break;
        case RG: letters = "rg"; break;
        default: break;
        }
        // Stays 0 for every glType that is not a plain integer type. The packed types then go to
        // the special cases below, while FLOAT and HALF_FLOAT match nothing and the lookup fails.
        uint8_t bits = 0;
        switch (glType) {
        case BYTE: bits = 8; t = 1; break;
        case UNSIGNED_BYTE: bits = 8; t = 0; break;
        case SHORT: bits = 16; t = 5; break;
        case UNSIGNED_SHORT: bits = 16; t = 4; break;
        case INT: bits = 32; t = 9; break;
        case UNSIGNED_INT: bits = 32; t = 8; break;
        default: break;
        }
        if (letters && bits) {
            // Only as many widths are filled as there are letters; the rest must stay zero for the
            // layout to equal the one in the tables. RG with SHORT gives rg 16,16 and type 5.
            uint8_t b[4] = {0, 0, 0, 0};
            for (int i = 0; i < 4 && letters[i]; ++i) b[i] = bits;
            pf = layout(letters, b[0], b[1], b[2], b[3]);
            found = true;
        } else if (f == RGB && glType == UNSIGNED_BYTE_3_3_2) {
            // A packed glType fixes all the widths and is accepted only together with the format
            // that has the same number of channels. The type set here matches the sized row of the
            // same layout, type 0 for this one-byte texel and 4 for the two-byte ones.
            pf = layout("rgb", 3, 3, 2), t = 0, found = true;
        } else if (f == RGB && glType == UNSIGNED_SHORT_5_6_5) {
            pf = layout("rgb", 5, 6, 5), t = 4, found = true;
        } else if (f == RGBA && glType == UNSIGNED_SHORT_4_4_4_4) {
            pf = layout("rgba", 4, 4, 4, 4), t = 4, found = true;
        } else if (f == RGBA && glType == UNSIGNED_SHORT_5_5_5_1) {
            pf = layout("rgba", 5, 5, 5, 1), t = 4, found = true;
        } else if (f == BGRA && glType == UNSIGNED_BYTE) {
            pf = layout("bgra", 8, 8, 8, 8), t = 0, found = true;
        }
    }

    // Leaves before any output is written, so the caller's description stays as it was.
    if (!found) return false;
    pixelFormat = pf;
    channelType = static_cast<EQELTVariableType>(t);
    colourSpace = static_cast<EQELTColourSpace>(cs);
    return true;
}

// The colour space has no influence, as these codes have no separate sRGB variants: linear and
// sRGB textures get the same code, and the reverse lookup reports linear.
bool getDirect3DFormat(const uint64_t& pixelFormat, const EQELTVariableType& channelType,
                       const EQELTColourSpace& colourSpace, uint32_t& d3dFormat)
{
    (void)colourSpace;
    const uint32_t t = static_cast<uint32_t>(channelType);
    for (const D3DRow& row : kD3DRows) {
        if (d3dForwardMatches(row, pixelFormat, t)) {
            d3dFormat = row.code;
            return true;
        }
    }
    // Zero is Direct3D's own code for an unknown format, so the output is defined even if the
    // caller ignores the result.
    d3dFormat = 0;
    return false;
}

bool getQuellarFormatD3D(uint64_t& pixelFormat, EQELTVariableType& channelType,
                         EQELTColourSpace& colourSpace, bool& isPreMultiplied,
                         const uint32_t& d3dFormat)
{
    for (const D3DRow& row : kD3DRows) {
        // A row without a reverse is passed over rather than ending the search, since a later row
        // may carry the same code, as for the FourCC shared by ids 0 and 1.
        if (row.code != d3dFormat || row.reverseType == kNone) continue;
        pixelFormat = row.reverseFormat;
        channelType = static_cast<EQELTVariableType>(row.reverseType);
        colourSpace = static_cast<EQELTColourSpace>(kLinear);
        // True for DXT2 and DXT4, which differ from DXT3 and DXT5 in this flag and not in their
        // block layout.
        isPreMultiplied = row.preMultiplied;
        return true;
    }
    return false;
}

bool getDirectXGIFormat(const uint64_t& pixelFormat, const EQELTVariableType& channelType,
                        const EQELTColourSpace& colourSpace, uint32_t& dxgiFormat)
{
    const uint32_t t = static_cast<uint32_t>(channelType);
    const uint32_t cs = static_cast<uint32_t>(colourSpace);
    for (const DXGIRow& row : kDXGIRows) {
        if (!row.forward || row.pixelFormat != pixelFormat) continue;
        // The rows with kNone accept any channel type, which here are the ones for ids 18, 20 and
        // 21.
        if (row.channelType != kNone && row.channelType != t) continue;
        // The caller's colour space is first reduced to sRGB or linear, so any other value selects
        // the linear row of a pair. A row without a colour space also accepts sRGB: rg 8,8 of type
        // 0 gives 49 either way.
        if (row.colourSpace != kNone && row.colourSpace != (cs == kSRGB ? kSRGB : kLinear))
            continue;
        dxgiFormat = row.code;
        return true;
    }
    // Zero is DXGI's code for an unknown format.
    dxgiFormat = 0;
    return false;
}

bool getQuellarFormatDXGI(uint64_t& pixelFormat, EQELTVariableType& channelType,
                          EQELTColourSpace& colourSpace, const uint32_t& dxgiFormat)
{
    for (const DXGIRow& row : kDXGIRows) {
        // The forward flag is deliberately not looked at, which is how the rows made by XR are
        // found.
        if (row.code != dxgiFormat) continue;
        pixelFormat = row.pixelFormat;
        channelType = static_cast<EQELTVariableType>(row.reverseType);
        // A row that ignores the colour space is reported as linear, so the kNone marker does not
        // leak into the enum.
        colourSpace = static_cast<EQELTColourSpace>(row.colourSpace == kSRGB ? kSRGB : kLinear);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Texture header accessors.

void CQELTextureHeader::getOGLFormat(uint32_t& internalFormat, uint32_t& format,
                                     uint32_t& type) const
{
    uint32_t base = 0, typeSize = 0;
    uint64_t pf = getPixelType().PixelTypeID;
    EQELTVariableType t = getChannelType();
    EQELTColourSpace cs = getColourSpace();
    // The result is dropped, so failure shows only in the outputs. For a compressed format without
    // a code internalFormat keeps what the caller passed in; callers should set it beforehand.
    getOpenGLFormat(pf, t, cs, internalFormat, base, format, type, typeSize);
}

void CQELTextureHeader::getOGLESFormat(uint32_t& internalFormat, uint32_t& format,
                                       uint32_t& type) const
{
    uint32_t sized = 0, typeSize = 0;
    uint64_t pf = getPixelType().PixelTypeID;
    EQELTVariableType t = getChannelType();
    EQELTColourSpace cs = getColourSpace();
    // The base format goes out as the internal format and the sized code is discarded, as OpenGL
    // ES 2 expects the unsized name there: rgba 8,8,8,8 of type 0 gives 0x1908 instead of 0x8058.
    getOpenGLFormat(pf, t, cs, sized, internalFormat, format, type, typeSize);
}

uint32_t CQELTextureHeader::getD3DFormat() const
{
    uint32_t code = 0;
    uint64_t pf = getPixelType().PixelTypeID;
    EQELTVariableType t = getChannelType();
    EQELTColourSpace cs = getColourSpace();
    getDirect3DFormat(pf, t, cs, code);
    // Zero when the header's format has no Direct3D code.
    return code;
}

uint32_t CQELTextureHeader::getDXGIFormat() const
{
    uint32_t code = 0;
    uint64_t pf = getPixelType().PixelTypeID;
    EQELTVariableType t = getChannelType();
    EQELTColourSpace cs = getColourSpace();
    getDirectXGIFormat(pf, t, cs, code);
    // Zero when there is no DXGI code. The header's colour space matters here, unlike in
    // getD3DFormat: rgba 8,8,8,8 of type 0 gives 28 in linear space and 29 in sRGB.
    return code;
}

bool CQELTextureHeader::setOGLFormat(const uint32_t& internalFormat, const uint32_t& format,
                                     const uint32_t& type)
{
    uint64_t pf = 0;
    EQELTVariableType t{};
    EQELTColourSpace cs{};
    // The header is changed only after the lookup succeeds, so an unknown code leaves its format,
    // channel type and colour space together as they were. The pre-multiplied flag is not touched
    // on this route.
    if (!getQuellarFormatOGL(pf, t, cs, internalFormat, format, type)) return false;
    setPixelFormat(PixelType(pf));
    setChannelType(t);
    setColourSpace(cs);
    return true;
}

// Sized and unsized internal formats go through the same lookup, so no separate path is needed.
// The unsized name getOGLESFormat gives carries no colour space, so an sRGB rgba 8,8,8,8 header
// passed through both comes back as linear.
bool CQELTextureHeader::setOGLESFormat(const uint32_t& internalFormat, const uint32_t& format,
                                       const uint32_t& type)
{
    return setOGLFormat(internalFormat, format, type);
}

bool CQELTextureHeader::setD3DFormat(const uint32_t& d3dFormat)
{
    uint64_t pf = 0;
    EQELTVariableType t{};
    EQELTColourSpace cs{};
    bool pm = false;
    if (!getQuellarFormatD3D(pf, t, cs, pm, d3dFormat)) return false;
    setPixelFormat(PixelType(pf));
    setChannelType(t);
    setColourSpace(cs);
    // Written for every known code, not just the pre-multiplied ones, so changing a header from
    // DXT2 to DXT3 also clears the flag.
    setIsPreMultiplied(pm);
    return true;
}

bool CQELTextureHeader::setDXGIFormat(const uint32_t& dxgiFormat)
{
    uint64_t pf = 0;
    EQELTVariableType t{};
    EQELTColourSpace cs{};
    // As with the OpenGL setter, nothing is stored for an unknown code, and the pre-multiplied
    // flag keeps its value because the DXGI table has no such information.
    if (!getQuellarFormatDXGI(pf, t, cs, dxgiFormat)) return false;
    setPixelFormat(PixelType(pf));
    setChannelType(t);
    setColourSpace(cs);
    return true;
}

} // namespace qeltexture
