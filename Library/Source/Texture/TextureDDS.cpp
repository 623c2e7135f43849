// DirectDraw Surface files: "DDS ", the 124-byte header with its 32-byte pixel format, the optional
// 20-byte DX10 extension header, then every array member, face and MIP level without padding.
#include <cstring>

#include "Library/Source/Texture/FormatMaps.h"
#include "Library/Source/Texture/Texture.h"
#include "Library/Source/Texture/TextureFileIO.h"
#include "Tools/QELTByteReader.h"

namespace qeltexture {

namespace {

const uint32_t kDDSMagic = 0x20534444; // "DDS "
const uint32_t kDDSHeaderSize = 124;
const uint32_t kDDSPixelFormatSize = 32;
const uint32_t kFourCCDX10 = 0x30315844; // "DX10"

// dwFlags
const uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
               DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000,
               DDSD_DEPTH = 0x800000;
// ddspf.dwFlags
const uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
               DDPF_LUMINANCE = 0x20000, DDPF_BUMPLUMINANCE = 0x40000, DDPF_BUMPDUDV = 0x80000;
// dwCaps, dwCaps2
const uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
const uint32_t DDSCAPS2_CUBEMAP_ANY = 0xFE00, DDSCAPS2_CUBEMAP_ALLFACES = 0xFE00, DDSCAPS2_VOLUME = 0x200000;
// DX10 header
const uint32_t DDS_DIMENSION_TEXTURE1D = 2, DDS_DIMENSION_TEXTURE2D = 3, DDS_DIMENSION_TEXTURE3D = 4;
const uint32_t DDS_RESOURCE_MISC_TEXTURECUBE = 0x4;

/// How a mask row treats the alpha-pixels flag.
enum EAlphaRule { eAlphaIgnored, eAlphaRequired, eAlphaForbidden };

/// One mask form of the pixel format: flags, bit count and masks, with the Direct3D code they mean.
struct MaskRow {
    uint32_t flags;
    uint32_t bits;
    uint32_t r, g, b, a; // 0: not looked at when reading, written as 0
    uint32_t code;
    EAlphaRule alpha;
};

const MaskRow kMaskRows[] = {
    {0x40, 8, 0xE0, 0x1C, 0x3, 0, 27, eAlphaIgnored},
    {0x40, 16, 0xF800, 0x7E0, 0x1F, 0, 23, eAlphaForbidden},
    {0x40, 16, 0x7C00, 0x3E0, 0x1F, 0, 24, eAlphaForbidden},
    {0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 25, eAlphaRequired},
    {0x41, 16, 0xF00, 0xF0, 0xF, 0xF000, 26, eAlphaRequired},
    {0x41, 16, 0xE0, 0x1C, 0x3, 0xFF00, 29, eAlphaRequired},
    {0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0, 20, eAlphaIgnored},
    {0x40, 32, 0xFFFF, 0xFFFF0000, 0, 0, 34, eAlphaForbidden},
    {0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 21, eAlphaRequired},
    {0x41, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 31, eAlphaRequired},
    {0x41, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 35, eAlphaRequired},
    {0x40000, 16, 0x1F, 0x3E0, 0xFC00, 0, 61, eAlphaIgnored},
    {0x40000, 32, 0xFF, 0xFF00, 0xFF0000, 0, 62, eAlphaIgnored},
    {0x80000, 16, 0xFF, 0xFF00, 0, 0, 60, eAlphaIgnored},
    {0x80000, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 63, eAlphaIgnored},
    {0x80001, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 67, eAlphaIgnored},
    {0x80000, 32, 0xFFFF, 0xFFFF0000, 0, 0, 64, eAlphaIgnored},
    {0x20000, 8, 0xFF, 0, 0, 0, 50, eAlphaIgnored},
    {0x20001, 16, 0xFF, 0, 0, 0xFF00, 51, eAlphaRequired},
    {0x20001, 8, 0xF, 0, 0, 0xF0, 52, eAlphaRequired},
    {0x20000, 16, 0xFFFF, 0, 0, 0, 81, eAlphaIgnored},
    {0x2, 8, 0, 0, 0, 0xFF, 28, eAlphaIgnored},
};

/// @brief The 32-bit FourCC of four characters, first character in the low byte.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

/// @brief The Direct3D code of a mask-form pixel format; 0 when no row matches.
uint32_t codeFromMasks(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // The first family flag that is set decides the family.
    const uint32_t families[] = {DDPF_RGB, DDPF_BUMPLUMINANCE, DDPF_BUMPDUDV, DDPF_LUMINANCE, DDPF_ALPHA};
    uint32_t family = 0;
    for (uint32_t f : families) {
        if (flags & f) {
            family = f;
            break;
        }
    }
    if (!family) return 0;
    const bool alphaPixels = (flags & DDPF_ALPHAPIXELS) != 0;
    for (const MaskRow& row : kMaskRows) {
        if ((row.flags & ~DDPF_ALPHAPIXELS) != family || row.bits != bits) continue;
        if ((row.alpha == eAlphaRequired && !alphaPixels) || (row.alpha == eAlphaForbidden && alphaPixels)) continue;
        if ((row.r && row.r != r) || (row.g && row.g != g) || (row.b && row.b != b) || (row.a && row.a != a))
            continue;
        return row.code;
    }
    return 0;
}

/// @brief The mask row of a Direct3D code, or null.
const MaskRow* maskRowOfCode(uint32_t code)
{
    for (const MaskRow& row : kMaskRows)
        if (row.code == code) return &row;
    return nullptr;
}

/// @brief True when the Direct3D code is written in the FourCC form.
bool isFourCCFormCode(uint32_t code)
{
    const uint32_t codes[] = {fourCC('D', 'X', 'T', '1'), fourCC('D', 'X', 'T', '2'), fourCC('D', 'X', 'T', '3'),
                              fourCC('D', 'X', 'T', '4'), fourCC('D', 'X', 'T', '5'), fourCC('Q', 'T', 'C', '2'),
                              fourCC('Q', 'T', 'C', '4'), fourCC('U', 'Y', 'V', 'Y'), fourCC('Y', 'U', 'Y', '2'),
                              36, 111, 112, 113, 114, 115, 116};
    for (uint32_t c : codes)
        if (c == code) return true;
    return false;
}

} // namespace

bool CQELTexture::privateLoadDDSFile(FILE* pFile)
{
    if (!pFile) return false;
    QELTByteReader reader(pFile);
    if (!reader.ok() || reader.remaining() < 4 + kDDSHeaderSize) return false;
    const uint32_t magic = reader.readU32();
    const uint32_t dwSize = reader.readU32();
    if (!reader.ok() || magic != kDDSMagic || dwSize != kDDSHeaderSize) return false;

    const uint32_t dwFlags = reader.readU32();
    const uint32_t dwHeight = reader.readU32();
    const uint32_t dwWidth = reader.readU32();
    reader.readU32(); // dwPitchOrLinearSize: implied by the format
    const uint32_t dwDepth = reader.readU32();
    const uint32_t dwMipMapCount = reader.readU32();
    reader.skip(11 * 4); // dwReserved1
    reader.readU32();    // ddspf.dwSize
    const uint32_t pfFlags = reader.readU32();
    const uint32_t pfFourCC = reader.readU32();
    const uint32_t pfBits = reader.readU32();
    const uint32_t pfR = reader.readU32(), pfG = reader.readU32(), pfB = reader.readU32(), pfA = reader.readU32();
    reader.readU32(); // dwCaps
    const uint32_t dwCaps2 = reader.readU32();
    reader.skip(3 * 4); // dwCaps3, dwCaps4, dwReserved2
    if (!reader.ok()) return false;

    setWidth(dwWidth);
    setHeight(dwHeight);
    setDepth((dwFlags & DDSD_DEPTH) ? dwDepth : 1);
    setNumMIPLevels((dwFlags & DDSD_MIPMAPCOUNT) ? dwMipMapCount : 1);
    setNumFaces((dwCaps2 & DDSCAPS2_CUBEMAP_ANY) ? 6 : 1);
    setNumArrayMembers(1);

    if ((pfFlags & DDPF_FOURCC) && pfFourCC == kFourCCDX10) {
        if (reader.remaining() < 20) return false;
        const uint32_t dxgiFormat = reader.readU32();
        const uint32_t resourceDimension = reader.readU32();
        const uint32_t miscFlag = reader.readU32();
        const uint32_t arraySize = reader.readU32();
        reader.readU32(); // miscFlags2
        if (!reader.ok()) return false;
        if (resourceDimension == DDS_DIMENSION_TEXTURE2D) {
            setDepth(1);
        } else if (resourceDimension == DDS_DIMENSION_TEXTURE1D) {
            setHeight(1);
            setDepth(1);
        } else if (resourceDimension != DDS_DIMENSION_TEXTURE3D) {
            return false;
        }
        if (miscFlag & DDS_RESOURCE_MISC_TEXTURECUBE) setNumFaces(6);
        setNumArrayMembers(arraySize ? arraySize : 1);
        // A DXGI format without a pixel format of ours leaves the texture without data.
        if (!setDXGIFormat(dxgiFormat)) {
            setPixelFormat(PixelType(eQELTPF_NumCompressedPFs));
            return true;
        }
    } else {
        const uint32_t code =
            (pfFlags & DDPF_FOURCC) ? pfFourCC : codeFromMasks(pfFlags, pfBits, pfR, pfG, pfB, pfA);
        if (!setD3DFormat(code)) return false;
    }

    // Every byte of the data must be in the file before any of it is allocated.
    const uint64_t total = getDataSize64(-1, true, true);
    if (total == 0) return true;
    if (total > reader.remaining() || !allocateTextureData(reader.remaining())) return false;

    const uint32_t members = getNumArrayMembers(), faces = getNumFaces(), levels = getNumMIPLevels();
    for (uint32_t member = 0; member < members; ++member) {
        for (uint32_t face = 0; face < faces; ++face) {
            uint64_t levelStart = 0;
            for (uint32_t level = 0; level < levels; ++level) {
                const int32_t l = static_cast<int32_t>(level);
                const uint64_t faceBytes = getDataSize64(l, false, false);
                const uint64_t offset =
                    levelStart + uint64_t(member) * getDataSize64(l, false, true) + uint64_t(face) * faceBytes;
                if (!reader.read(m_pTextureData + offset, faceBytes)) return false;
                levelStart += getDataSize64(l, true, true);
            }
        }
    }
    return reader.ok();
}

bool CQELTexture::privateDDSCanHold() const
{
    // The header tells one face from the six of a cube map and nothing more: any other count would
    // read back as one of those, losing or inventing surfaces.
    return getNumFaces() == 1 || getNumFaces() == 6;
}

bool CQELTexture::privateSaveDDSFile(FILE* pFile) const
{
    if (!pFile || !privateDDSCanHold()) return false;
    // Without data the file would claim bytes it does not hold.
    const uint64_t total = getDataSize64(-1, true, true);
    if (!m_pTextureData || total == 0 || total > m_stDataSize) return false;

    const uint64_t pixelFormat = getPixelType().PixelTypeID;
    const EQELTVariableType channelType = getChannelType();
    const EQELTColourSpace colourSpace = getColourSpace();
    uint32_t d3dCode = 0;
    getDirect3DFormat(pixelFormat, channelType, colourSpace, d3dCode);

    const uint32_t members = getNumArrayMembers(), faces = getNumFaces(), levels = getNumMIPLevels();
    const uint32_t width = m_sHeader.u32Width, height = m_sHeader.u32Height, depth = m_sHeader.u32Depth;
    const bool compressed = getPixelType().isCompressed();
    uint32_t dxgiFormat = 0;
    getDirectXGIFormat(pixelFormat, channelType, colourSpace, dxgiFormat);
    // The mask and FourCC forms are used when their code reads back as this very pixel format,
    // channel type and colour space; otherwise a DXGI code that names it exactly is preferred.
    bool d3dExact = false;
    {
        uint64_t back = 0;
        EQELTVariableType backType = eQELTVarTypeNumVarTypes;
        EQELTColourSpace backSpace = eQELTCSpacelRGB;
        bool backPreMultiplied = false;
        d3dExact = d3dCode != 0 && getQuellarFormatD3D(back, backType, backSpace, backPreMultiplied, d3dCode) &&
                   back == pixelFormat && backType == channelType && backSpace == colourSpace;
    }
    const bool d3dRoute = members < 2 && (d3dExact || dxgiFormat == 0);
    const MaskRow* maskRow = d3dRoute ? maskRowOfCode(d3dCode) : nullptr;
    const bool fourCCForm = d3dRoute && !maskRow && isFourCCFormCode(d3dCode);
    const bool dx10Form = !maskRow && !fourCCForm;

    uint32_t dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    dwFlags |= compressed ? DDSD_LINEARSIZE : DDSD_PITCH;
    if (levels > 1) dwFlags |= DDSD_MIPMAPCOUNT;
    if (depth > 1) dwFlags |= DDSD_DEPTH;
    // The pitch of an uncompressed row, or the bytes of the top level (one member, one face) of
    // compressed data.
    const uint64_t pitch = compressed ? getDataSize64(0, false, false) : (uint64_t(width) * getBitsPerPixel() + 7) / 8;
    uint32_t dwCaps = DDSCAPS_TEXTURE;
    if (faces == 6 || levels > 1) dwCaps |= DDSCAPS_COMPLEX;
    if (levels > 1) dwCaps |= DDSCAPS_MIPMAP;
    uint32_t dwCaps2 = 0;
    if (faces == 6) dwCaps2 |= DDSCAPS2_CUBEMAP_ALLFACES;
    if (depth > 1) dwCaps2 |= DDSCAPS2_VOLUME;

    QELTFileWriter out(pFile);
    out.u32(kDDSMagic);
    out.u32(kDDSHeaderSize);
    out.u32(dwFlags);
    out.u32(height);
    out.u32(width);
    out.u32(static_cast<uint32_t>(pitch > 0xFFFFFFFFull ? 0xFFFFFFFFull : pitch));
    out.u32(depth);
    out.u32(levels);
    out.zeros(11 * 4);
    out.u32(kDDSPixelFormatSize);
    if (maskRow) {
        // The FourCC field holds "DX10" although the FourCC flag is clear.
        out.u32(maskRow->flags);
        out.u32(kFourCCDX10);
        out.u32(getBitsPerPixel());
        out.u32(maskRow->r);
        out.u32(maskRow->g);
        out.u32(maskRow->b);
        out.u32(maskRow->a);
    } else {
        out.u32(DDPF_FOURCC);
        out.u32(fourCCForm ? d3dCode : kFourCCDX10);
        out.zeros(5 * 4);
    }
    out.u32(dwCaps);
    out.u32(dwCaps2);
    out.zeros(3 * 4);
    if (dx10Form) {
        out.u32(dxgiFormat);
        out.u32(depth > 1 ? DDS_DIMENSION_TEXTURE3D
                          : (height == 1 ? DDS_DIMENSION_TEXTURE1D : DDS_DIMENSION_TEXTURE2D));
        out.u32(faces == 6 ? DDS_RESOURCE_MISC_TEXTURECUBE : 0);
        out.u32(members);
        out.u32(0);
    }

    uint64_t written = 0;
    for (uint32_t member = 0; member < members && out.ok(); ++member) {
        for (uint32_t face = 0; face < faces && out.ok(); ++face) {
            uint64_t levelStart = 0;
            for (uint32_t level = 0; level < levels && out.ok(); ++level) {
                const int32_t l = static_cast<int32_t>(level);
                const uint64_t faceBytes = getDataSize64(l, false, false);
                const uint64_t offset =
                    levelStart + uint64_t(member) * getDataSize64(l, false, true) + uint64_t(face) * faceBytes;
                out.bytes(m_pTextureData + offset, faceBytes);
                written += faceBytes;
                levelStart += getDataSize64(l, true, true);
            }
        }
    }
    return out.ok() && written == total;
}

} // namespace qeltexture
