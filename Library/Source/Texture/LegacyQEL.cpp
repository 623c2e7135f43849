// Legacy native containers: the code maps between legacy pixel codes and pixel descriptions, the
// conversions between the legacy headers and the version-3 record, and the version-2 writer.
#include "Library/Source/Texture/LegacyQEL.h"

#include "Library/Source/Texture/Texture.h"
#include "Library/Source/Texture/TextureFileIO.h"

namespace qeltexture {

namespace {

/// @brief A packed layout from up to four channel letters and their bit counts.
uint64_t layout(const char* letters, uint8_t b1, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0)
{
    // Omitted bit counts stay zero, so layout("i", 8) describes a pixel with one 8-bit channel and
    // three absent ones.
    return QELTLayoutFromLetters(letters, b1, b2, b3, b4);
}

/// @brief True when every existing channel of a layout is 8 bits wide.
bool isEightBitLayout(uint64_t pixelFormat)
{
    // Packed layouts keep their channel bit counts in the upper 32 bits. A value with nothing
    // there is a compressed or special format id, which has no channel widths to test.
    if ((pixelFormat >> 32) == 0)
        return false;
    // A width of zero means the channel is absent and does not count against the layout. A single
    // 8-bit channel therefore passes, while 8, 3, 3, 2 fails on its 3-bit channels.
    for (unsigned int i = 0; i < 4; ++i) {
        const uint8_t bits = PixelType(pixelFormat).getChannelBits(i);
        if (bits != 0 && bits != 8)
            return false;
    }
    return true;
}

/// One row of a writing map: a pixel description and the code it gets.
struct WriteRow {
    uint64_t pixelFormat;
    // Signed so that -1 can act as the wildcard. findRow tests the sign before casting to
    // unsigned, and the compressed rows use the wildcard because their code does not depend on the
    // channel type.
    int channelType; ///< -1: any
    uint32_t code;
};

/// @brief The code of the first row matching format and channel type, or 0xFFFFFFFF.
uint32_t findRow(const WriteRow* rows, size_t count, uint64_t pixelFormat, uint32_t channelType)
{
    // Rows are tried in order and the first match wins, so a specific row would have to stand
    // before a wildcard row for the same pixel format.
    for (size_t i = 0; i < count; ++i)
        if (rows[i].pixelFormat == pixelFormat && (rows[i].channelType < 0 || uint32_t(rows[i].channelType) == channelType))
            return rows[i].code;
    return 0xFFFFFFFFu;
}

/// @brief The first code of [first, last] (skipping the excluded one) whose reading matches the
/// pixel format and channel type, colour space and pre-multiplied flag ignored; or 0xFFFFFFFF.
uint32_t findReadCode(uint32_t first, uint32_t last, uint32_t excluded, uint64_t pixelFormat, uint32_t channelType)
{
    // This inverts the reading map by trial: each code is decoded and compared with the wanted
    // description. Codes that read alike are resolved to the lowest one, because the search goes
    // upwards.
    for (uint32_t code = first; code <= last; ++code) {
        if (code == excluded)
            continue;
        uint64_t pf;
        uint32_t cs, ct;
        bool pm;
        QELTMapLegacyTextureEnumToNewFormat(code, pf, cs, ct, pm);
        // A code that decodes to eQELTPF_NumCompressedPFs stands for no pixel format. It is
        // rejected explicitly so that a caller passing that same value does not get a match.
        if (pf != eQELTPF_NumCompressedPFs && pf == pixelFormat && ct == channelType)
            return code;
    }
    return 0xFFFFFFFFu;
}

/// @brief Codes of the families 1, 2 and 4.
uint32_t mapFamilyOGLES(uint64_t pf, uint32_t ct)
{
    // The RGB and RGBA variants of the QELTCI formats share codes 24 and 25. The code alone cannot
    // tell them apart, so ConvertTextureHeader3To2 records the difference in the alpha flag and
    // alpha mask.
    static const WriteRow rows[] = {
        {layout("rgba", 4, 4, 4, 4), 4, 16}, {layout("rgba", 5, 5, 5, 1), 4, 17}, {layout("rgba", 8, 8, 8, 8), 0, 18},
        {layout("rgb", 5, 6, 5), 4, 19},     {layout("rgbx", 5, 5, 5, 1), 4, 20}, {layout("rgb", 8, 8, 8), 0, 21},
        {layout("i", 8), 0, 22},             {layout("ai", 8, 8), 0, 23},         {eQELTPF_QELTCI_2bpp_RGB, -1, 24},
        {eQELTPF_QELTCI_2bpp_RGBA, -1, 24},  {eQELTPF_QELTCI_4bpp_RGB, -1, 25},   {eQELTPF_QELTCI_4bpp_RGBA, -1, 25},
        {layout("bgra", 8, 8, 8, 8), 0, 26}, {layout("a", 8), 0, 27},             {eQELTPF_QELTCII_4bpp, -1, 28},
        {eQELTPF_QELTCII_2bpp, -1, 29},      {eQELTPF_ETC1, -1, 54},
    };
    return findRow(rows, sizeof(rows) / sizeof(rows[0]), pf, ct);
}

/// @brief Codes of the families 3 and 5.
uint32_t mapFamilyD3D(uint64_t pf, uint32_t ct)
{
    // These rows take precedence over the search below. Code 52 is written only from the
    // two-channel 32-bit layout with channel type 12, which is why the search is told to skip it.
    static const WriteRow rows[] = {
        {layout("argb", 4, 4, 4, 4), 8, 0}, {layout("argb", 1, 5, 5, 5), 8, 1}, {layout("rgb", 5, 6, 5), 8, 2},
        {layout("xrgb", 1, 5, 5, 5), 8, 3}, {layout("rgb", 8, 8, 8), 8, 4},     {layout("argb", 8, 8, 8, 8), 8, 5},
        {layout("argb", 8, 3, 3, 2), 8, 6}, {eQELTPF_QELTCI_2bpp_RGB, -1, 12},  {eQELTPF_QELTCI_2bpp_RGBA, -1, 12},
        {eQELTPF_QELTCI_4bpp_RGB, -1, 13},  {eQELTPF_QELTCI_4bpp_RGBA, -1, 13}, {eQELTPF_DXT1, -1, 32},
        {eQELTPF_DXT2, -1, 33},             {eQELTPF_DXT3, -1, 34},             {eQELTPF_DXT4, -1, 35},
        {eQELTPF_DXT5, -1, 36},             {layout("rg", 32, 32), 12, 52},     {layout("a", 8), 8, 64},
        {layout("gr", 8, 8), 9, 65},        {layout("l", 16), 8, 66},           {layout("l", 8), 8, 67},
        {layout("al", 8, 8), 8, 68},        {eQELTPF_UYVY, -1, 69},             {eQELTPF_YUY2, -1, 70},
    };
    const uint32_t code = findRow(rows, sizeof(rows) / sizeof(rows[0]), pf, ct);
    if (code != 0xFFFFFFFFu)
        return code;
    // What the table does not name is looked up among codes 37 to 53 by how they read back, so
    // these codes follow the reading map without a second list to maintain.
    return findReadCode(37, 53, 52, pf, ct);
}

/// @brief Codes of family 6.
uint32_t mapFamilyDX10(uint64_t pf, uint32_t ct, uint32_t cs)
{
    const bool srgb = cs == eQELTCSpacesRGB;
    // These two formats are decided before any channel type or colour space test, so neither can
    // prevent a match.
    if (pf == eQELTPF_RGBG8888)
        return 126;
    if (pf == eQELTPF_GRGB8888)
        return 127;
    // Colour space matters only for these three block formats: the linear code is even and its
    // sRGB partner is one higher, for example 130 and 131 for DXT3. With another channel type they
    // fall through and end up without a code.
    if (ct == eQELTVarTypeUnsignedIntegerNorm) {
        if (pf == eQELTPF_DXT1)
            return srgb ? 129 : 128;
        if (pf == eQELTPF_DXT3)
            return srgb ? 131 : 130;
        if (pf == eQELTPF_DXT5)
            return srgb ? 133 : 132;
    }
    if (pf == eQELTPF_BC4 && (ct == 8 || ct == 9))
        return ct == 8 ? 134 : 135;
    if (pf == eQELTPF_BC5 && (ct == 8 || ct == 9))
        return ct == 8 ? 136 : 137;
    // Any compressed format that reaches this point has no code in this family. Only packed
    // layouts go on to the search.
    if ((pf >> 32) == 0)
        return 0xFFFFFFFFu;
    // Two ranges are searched so that code 98 is never produced. The search ignores colour space,
    // so an sRGB layout gets the lowest code with the same format and channel type.
    const uint32_t code = findReadCode(80, 97, 0xFFFFFFFFu, pf, ct);
    if (code != 0xFFFFFFFFu)
        return code;
    return findReadCode(99, 122, 0xFFFFFFFFu, pf, ct);
}

/// @brief Codes of family 7.
uint32_t mapFamilyOVG(uint64_t pf, uint32_t ct, uint32_t cs, bool pm)
{
    // This format has no channel bit counts in its upper half, so it must be handled before the
    // test below, which would reject it.
    if (pf == eQELTPF_BW1bpp)
        return 156;
    if ((pf >> 32) == 0)
        return 0xFFFFFFFFu;
    // Unlike findReadCode, this search also requires the colour space to match, because codes here
    // can differ in that alone. The channel type the code reads as is ignored; the layout's bit
    // widths decide which type is accepted instead.
    for (uint32_t code = 144; code <= 181; ++code) {
        uint64_t rowFormat;
        uint32_t rowSpace, rowType;
        bool rowPm;
        QELTMapLegacyTextureEnumToNewFormat(code, rowFormat, rowSpace, rowType, rowPm);
        // Two codes are written from the layouts with alpha that they read back without.
        if (code == 170)
            rowFormat = layout("bgra", 4, 4, 4, 4);
        else if (code == 178)
            rowFormat = layout("abgr", 4, 4, 4, 4);
        if (rowFormat != pf || rowSpace != cs)
            continue;
        // Layouts made only of 8-bit channels need the byte type and a matching pre-multiplied
        // flag. Others, such as 4, 4, 4, 4, need the short type, and their pre-multiplied flag is
        // not compared, so the lowest code with the right layout and colour space wins.
        if (isEightBitLayout(rowFormat)) {
            if (ct == eQELTVarTypeUnsignedByteNorm && rowPm == pm)
                return code;
        } else if (ct == eQELTVarTypeUnsignedShortNorm) {
            return code;
        }
    }
    return 0xFFFFFFFFu;
}

/// @brief The metadata blocks implied by the legacy flags (bump map, vertical flip), stored through a
/// header so that they are encoded exactly as its own setters encode them.
void addLegacyMetaData(uint32_t pixelTypeWord, QELTextureHeaderV3& header, MetaDataMap& metaData)
{
    // The header must already be filled in, since the staging object starts from a copy of it and
    // the whole result is copied back afterwards.
    CQELTextureHeader staging(header);
    if (pixelTypeWord & QELTEX_LEGACY_BUMPMAP)
        staging.setBumpMap(1.0f, "xyz");
    if (pixelTypeWord & QELTEX_LEGACY_VERTICAL_FLIP)
        staging.setOrientation(eQELTOrientUp);
    // Both header and map are taken back together, so that the header stays in step with the
    // blocks the setters added. The map is copied by value because the staging object ends with
    // this function.
    header = staging.getFileHeader();
    metaData = *staging.getMetaDataMap();
}

/// @brief The fields both legacy versions convert alike (format, sizes, faces, MIP levels, flags).
void convertCommon(uint32_t pixelTypeWord, uint32_t height, uint32_t width, uint32_t mipMapCount,
                   QELTextureHeaderV3& header)
{
    uint64_t pixelFormat;
    uint32_t colourSpace, channelType;
    bool preMultiplied;
    // The type word carries flags beside the pixel code. They are masked off here, since the map
    // expects the bare code.
    QELTMapLegacyTextureEnumToNewFormat(pixelTypeWord & QELTEX_LEGACY_PIXELTYPE_MASK, pixelFormat, colourSpace,
                                        channelType, preMultiplied);
    header = QELTextureHeaderV3();
    header.u32Version = QELTEX_CURR_IDENT;
    header.u32Flags = preMultiplied ? QELTEX3_PREMULTIPLIED : 0;
    header.u64PixelFormat = pixelFormat;
    header.u32ColourSpace = colourSpace;
    header.u32ChannelType = channelType;
    header.u32Height = height;
    header.u32Width = width;
    header.u32Depth = 1;
    // Legacy headers count only the levels below the base image, while version 3 counts the base
    // as well: a stored 0 becomes 1 and a stored 9 becomes 10.
    header.u32MIPMapCount = mipMapCount + 1;
    header.u32NumFaces = (pixelTypeWord & QELTEX_LEGACY_CUBEMAP) ? 6 : 1;
    // A default of one array member; conversions that have a surface count overwrite it after this
    // call.
    header.u32NumSurfaces = 1;
    header.u32MetaDataSize = 0;
}

} // namespace

// The code is passed on unmasked, so legacyCode must not contain any of the flag bits of a type
// word.
void MapLegacyEnumToNewFormat(QELTPixelType legacyCode, PixelType& pixelFormat, EQELTColourSpace& colourSpace,
                              EQELTVariableType& channelType, bool& isPreMultiplied)
{
    uint64_t pf;
    uint32_t cs, ct;
    QELTMapLegacyTextureEnumToNewFormat(legacyCode, pf, cs, ct, isPreMultiplied);
    pixelFormat = PixelType(pf);
    colourSpace = static_cast<EQELTColourSpace>(cs);
    channelType = static_cast<EQELTVariableType>(ct);
}

// Returns the bare code without flags, or 0xFFFFFFFF when the family cannot express the format.
// Colour space reaches only the eDX10 and eOVG maps and the pre-multiplied flag only eOVG, so for
// other targets those properties do not influence the code.
uint32_t MapNewFormatToLegacyEnum(PixelType pixelFormat, EQELTColourSpace colourSpace, EQELTVariableType channelType,
                                  bool isPreMultiplied, ELegacyApi api)
{
    const uint64_t pf = pixelFormat.PixelTypeID;
    switch (api) {
    case eOGLES:
    case eOGLES2:
    case eOGL:
        return mapFamilyOGLES(pf, channelType);
    case eD3DM:
    case eDX9:
        return mapFamilyD3D(pf, channelType);
    case eDX10:
        return mapFamilyDX10(pf, channelType, colourSpace);
    case eOVG:
        return mapFamilyOVG(pf, channelType, colourSpace, isPreMultiplied);
    default:
        return 0xFFFFFFFFu;
    }
}

void ConvertTextureHeader1To3(QELTextureHeaderV1 legacyHeader, QELTextureHeaderV3& header, MetaDataMap& metaData)
{
    convertCommon(legacyHeader.u32PixelTypeWord, legacyHeader.u32Height, legacyHeader.u32Width,
                  legacyHeader.u32MIPMapCount, header);
    metaData.Clear();
    addLegacyMetaData(legacyHeader.u32PixelTypeWord, header, metaData);
}

void ConvertTextureHeader2To3(QELTextureHeaderV2 legacyHeader, QELTextureHeaderV3& header, MetaDataMap& metaData)
{
    convertCommon(legacyHeader.u32PixelTypeWord, legacyHeader.u32Height, legacyHeader.u32Width,
                  legacyHeader.u32MIPMapCount, header);
    // The legacy count includes faces, so 12 surfaces with the cube-map flag give 2 array members.
    // A count of 0, or one below the number of faces, divides to 0 and is raised to 1.
    const uint32_t members = legacyHeader.u32NumSurfaces / header.u32NumFaces;
    header.u32NumSurfaces = members ? members : 1;
    metaData.Clear();
    addLegacyMetaData(legacyHeader.u32PixelTypeWord, header, metaData);
}

QELTextureHeaderV2 ConvertTextureHeader3To2(CQELTextureHeader header, ELegacyApi api)
{
    QELTextureHeaderV2 legacy;
    legacy.u32HeaderSize = QELTEX_V2_HEADERSIZE;
    legacy.u32Height = header.getHeight(0);
    legacy.u32Width = header.getWidth(0);
    legacy.u32MIPMapCount = header.getNumMIPLevels() - 1;
    // May be 0xFFFFFFFF, which callers must test for before using the header.
    legacy.u32PixelTypeWord = MapNewFormatToLegacyEnum(header.getPixelType(), header.getColourSpace(),
                                                       header.getChannelType(), header.isPreMultiplied(), api);
    legacy.u32TextureDataSize = header.getDataSize(-1, true, true);
    legacy.u32BitCount = header.getBitsPerPixel();
    legacy.u32RedBitMask = legacy.u32GreenBitMask = legacy.u32BlueBitMask = legacy.u32AlphaBitMask = 0;
    legacy.u32QELTag = QELTEX_LEGACY_IDENT;
    // Faces are multiplied in, the reverse of the division in ConvertTextureHeader2To3: 2 members
    // of 6 faces are stored as 12.
    legacy.u32NumSurfaces = header.getNumArrayMembers() * header.getNumFaces();
    const uint64_t pf = header.getPixelType().PixelTypeID;
    if (pf == eQELTPF_QELTCI_2bpp_RGBA || pf == eQELTPF_QELTCI_4bpp_RGBA)
        legacy.u32AlphaBitMask = 1;
    // Leaves before any flag is added, so the failure value stays recognisable; the other fields
    // are already filled in.
    if (legacy.u32PixelTypeWord == 0xFFFFFFFFu)
        return legacy;
    if (header.getNumMIPLevels() > 1)
        legacy.u32PixelTypeWord |= QELTEX_LEGACY_MIPMAP;
    if (pf == eQELTPF_QELTCI_2bpp_RGBA || pf == eQELTPF_QELTCI_4bpp_RGBA)
        legacy.u32PixelTypeWord |= QELTEX_LEGACY_ALPHA;
    if (header.getNumFaces() > 1)
        legacy.u32PixelTypeWord |= QELTEX_LEGACY_CUBEMAP;
    if (header.isBumpMap())
        legacy.u32PixelTypeWord |= QELTEX_LEGACY_BUMPMAP;
    // The bump map and flip flags are read from the header's metadata, the same information
    // addLegacyMetaData creates on reading, so both survive a round trip.
    if (header.getOrientation(eQELTAxisY) == eQELTOrientUp)
        legacy.u32PixelTypeWord |= QELTEX_LEGACY_VERTICAL_FLIP;
    return legacy;
}

bool CQELTexture::privateLegacyQELCanHold(ELegacyApi api) const
{
    if (getDepth(0) > 1 || m_sHeader.u32Depth > 1)
        return false;
    // The legacy header holds one face, or six with the cube-map flag: any other count would read
    // back as one of those and lose or invent surfaces.
    if (getNumFaces() != 1 && getNumFaces() != 6)
        return false;
    return MapNewFormatToLegacyEnum(getPixelType(), getColourSpace(), getChannelType(), isPreMultiplied(), api) !=
           0xFFFFFFFFu;
}

bool CQELTexture::privateSaveLegacyQELFile(FILE* pFile, ELegacyApi api) const
{
    if (!pFile || !privateLegacyQELCanHold(api))
        return false;
    const QELTextureHeaderV2 legacy = ConvertTextureHeader3To2(getHeader(), api);
    // The data must be exactly what the header describes and fit the 32-bit size field.
    const uint64_t total = getDataSize64(-1, true, true);
    if (!m_pTextureData || total == 0 || total > 0xFFFFFFFFull || total > m_stDataSize)
        return false;
    QELTFileWriter writer(pFile);
    writer.u32(legacy.u32HeaderSize);
    writer.u32(legacy.u32Height);
    writer.u32(legacy.u32Width);
    writer.u32(legacy.u32MIPMapCount);
    writer.u32(legacy.u32PixelTypeWord);
    writer.u32(legacy.u32TextureDataSize);
    writer.u32(legacy.u32BitCount);
    writer.u32(legacy.u32RedBitMask);
    writer.u32(legacy.u32GreenBitMask);
    writer.u32(legacy.u32BlueBitMask);
    writer.u32(legacy.u32AlphaBitMask);
    writer.u32(legacy.u32QELTag);
    writer.u32(legacy.u32NumSurfaces);
    for (uint32_t member = 0; member < getNumArrayMembers(); ++member)
        for (uint32_t face = 0; face < getNumFaces(); ++face)
            for (uint32_t level = 0; level < getNumMIPLevels(); ++level) {
                const uint8_t* source = getDataPtr(level, member, face);
                const uint64_t size = getDataSize64(static_cast<int32_t>(level), false, false);
                if (!source && size)
                    return false;
                writer.bytes(source, size);
            }
    return writer.ok();
}

} // namespace qeltexture

void QELTConvertOldTextureHeaderToV3(const QEL_Texture_Header* legacyHeader, QELTextureHeaderV3& header,
                                     qeltexture::MetaDataMap* metaData)
{
    using namespace qeltexture;
    // With no source header, both outputs are left exactly as the caller passed them.
    if (!legacyHeader)
        return;
    convertCommon(legacyHeader->u32PixelTypeWord, legacyHeader->u32Height, legacyHeader->u32Width,
                  legacyHeader->u32MIPMapCount, header);
    // Here the MIP-map flag overrides the stored count: without it, a header claiming 5 extra
    // levels still becomes a single level. The two versioned conversions above do not apply this
    // rule.
    if (!(legacyHeader->u32PixelTypeWord & QELTEX_LEGACY_MIPMAP))
        header.u32MIPMapCount = 1;
    header.u32NumSurfaces =
        legacyHeader->u32HeaderSize == QELTEX_V2_HEADERSIZE ? legacyHeader->u32NumSurfaces / header.u32NumFaces : 1;
    // Metadata is optional. Without a map, the bump map and flip flags are dropped and the header
    // keeps a metadata size of zero. This step comes last because it copies the finished header.
    if (metaData) {
        metaData->Clear();
        addLegacyMetaData(legacyHeader->u32PixelTypeWord, header, *metaData);
    }
}
