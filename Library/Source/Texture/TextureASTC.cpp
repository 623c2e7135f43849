// ASTC files: a 16-byte header (magic, block footprint, 24-bit image sizes) followed by the 128-bit
// blocks of one MIP level of one array member and face.
#include <cstdio>

#include "Library/Source/Texture/Texture.h"
#include "Library/Source/Texture/TextureFileIO.h"
#include "Tools/QELTByteReader.h"

namespace qeltexture {

namespace {

const uint32_t kASTCMagic = 0x5CA1AB13;
const uint32_t kASTCHeaderSize = 16;
const uint32_t kASTCFirstId = eQELTPF_ASTC_4x4;
const uint32_t kASTCLastId = eQELTPF_ASTC_6x6x6;
const uint32_t kMax24Bit = 0xFFFFFF;

// Block footprints of the ASTC ids, indexed by id - 27: 14 2D sizes, then 10 3D sizes.
const uint8_t kBlockX[24] = {4, 5, 5, 6, 6, 8, 8, 8, 10, 10, 10, 10, 12, 12, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6};
const uint8_t kBlockY[24] = {4, 4, 5, 5, 6, 5, 6, 8, 5, 6, 8, 10, 10, 12, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6};
const uint8_t kBlockZ[24] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6};

/// @brief The ASTC id of a block footprint (2D ids for z 1, 3D ids otherwise); 0 when there is none.
uint32_t idOfFootprint(uint32_t x, uint32_t y, uint32_t z)
{
    const uint32_t first = z == 1 ? 0 : 14, last = z == 1 ? 14 : 24;
    for (uint32_t i = first; i < last; ++i)
        if (kBlockX[i] == x && kBlockY[i] == y && kBlockZ[i] == z) return kASTCFirstId + i;
    return 0;
}

/// @brief Reads a 24-bit little-endian value from three bytes.
uint32_t read24(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16; }

/// @brief Writes a 24-bit little-endian value as three bytes.
void write24(uint8_t* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
}

} // namespace

bool CQELTexture::privateLoadASTCFile(FILE* pFile)
{
    if (!pFile) return false;
    QELTByteReader reader(pFile);
    uint8_t header[kASTCHeaderSize];
    if (!reader.ok() || !reader.read(header, sizeof header)) return false;
    const uint32_t magic = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                           uint32_t(header[3]) << 24;
    if (magic != kASTCMagic) return false;
    const uint32_t x = header[4], y = header[5], z = header[6];
    if (x < 3 || x > 12 || y < 3 || y > 12 || (z != 1 && (z < 3 || z > 12))) return false;
    const uint32_t id = idOfFootprint(x, y, z);
    if (id == 0) return false;

    setPixelFormat(PixelType(id));
    setWidth(read24(header + 7));
    setHeight(read24(header + 10));
    setDepth(read24(header + 13));

    // The blocks must all be in the file before they are allocated.
    const uint64_t total = getDataSize64(-1, true, true);
    if (total > reader.remaining() || !allocateTextureData(reader.remaining())) return false;
    return reader.read(m_pTextureData, total);
}

bool CQELTexture::privateSaveASTCFile(FILE* pFile) const
{
    if (!pFile) return false;
    // Only ASTC data has a footprint to name, and sizes beyond 24 bits cannot be stored.
    const PixelType pixelType = getPixelType();
    if (!pixelType.isCompressed() || pixelType.PixelTypeID < kASTCFirstId || pixelType.PixelTypeID > kASTCLastId)
        return false;
    const uint32_t width = getWidth(0), height = getHeight(0), depth = getDepth(0);
    if (width > kMax24Bit || height > kMax24Bit || depth > kMax24Bit) return false;

    const uint32_t index = static_cast<uint32_t>(pixelType.PixelTypeID) - kASTCFirstId;
    uint8_t header[kASTCHeaderSize] = {0x13, 0xAB, 0xA1, 0x5C, kBlockX[index], kBlockY[index], kBlockZ[index]};
    write24(header + 7, width);
    write24(header + 10, height);
    write24(header + 13, depth);

    QELTFileWriter out(pFile);
    out.bytes(header, sizeof header);
    if (!out.ok()) return false;
    // Level 0 of array member 0 and face 0; a texture with no level, member or face has none.
    if (getNumMIPLevels() == 0 || getNumArrayMembers() == 0 || getNumFaces() == 0) return true;
    const uint64_t levelBytes = getDataSize64(0, false, false);
    if (!m_pTextureData || levelBytes > m_stDataSize) return false;
    out.bytes(m_pTextureData, levelBytes);
    return out.ok();
}

} // namespace qeltexture
