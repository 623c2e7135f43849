// The native container: version 3 read and written, versions 1 and 2 read (their headers are
// converted by the legacy helpers). Every byte of a file goes through the bounded reader, and no
// buffer is sized from a header field before that size is checked against the bytes present.
#include <cstdio>
#include <cstring>
#include <new>

#include "Library/Source/Texture/LegacyQEL.h"
#include "Library/Source/Texture/Texture.h"
#include "Library/Source/Texture/TextureFileIO.h"
#include "Tools/QELTByteReader.h"

namespace qeltexture {

namespace {

/// Most metadata blocks a file may hold. Every block added searches those before it, so an
/// unbounded count lets a small hostile file cost minutes and gigabytes; real files hold a few.
const uint32_t kMaxMetaDataBlocks = 4096;

/// @brief Reads the 52-byte version-3 record field by field; false when it is short.
bool readHeaderV3(QELTByteReader& reader, QELTextureHeaderV3& header)
{
    header.u32Version = reader.readU32();
    header.u32Flags = reader.readU32();
    header.u64PixelFormat = reader.readU64();
    header.u32ColourSpace = reader.readU32();
    header.u32ChannelType = reader.readU32();
    header.u32Height = reader.readU32();
    header.u32Width = reader.readU32();
    header.u32Depth = reader.readU32();
    header.u32NumSurfaces = reader.readU32();
    header.u32NumFaces = reader.readU32();
    header.u32MIPMapCount = reader.readU32();
    header.u32MetaDataSize = reader.readU32();
    return reader.ok();
}

/// @brief Reads the eleven fields shared by both legacy headers (the whole version-1 header).
void readLegacyFields(QELTByteReader& reader, QELTextureHeaderV1& header)
{
    header.u32HeaderSize = reader.readU32();
    header.u32Height = reader.readU32();
    header.u32Width = reader.readU32();
    header.u32MIPMapCount = reader.readU32();
    header.u32PixelTypeWord = reader.readU32();
    header.u32TextureDataSize = reader.readU32();
    header.u32BitCount = reader.readU32();
    header.u32RedBitMask = reader.readU32();
    header.u32GreenBitMask = reader.readU32();
    header.u32BlueBitMask = reader.readU32();
    header.u32AlphaBitMask = reader.readU32();
}

} // namespace

bool CQELTexture::privateLoadQEL(QELTByteReader& reader, bool bFromMemory)
{
    if (!reader.ok() || reader.remaining() < 4)
        return false;
    const uint32_t first = reader.readU32();
    if (!reader.seek(0))
        return false;

    if (first == QELTEX_V1_HEADERSIZE || first == QELTEX_V2_HEADERSIZE) {
        // Legacy versions: a short header is refused rather than converted from garbage.
        QELTextureHeaderV2 legacy;
        readLegacyFields(reader, legacy);
        if (first == QELTEX_V2_HEADERSIZE) {
            legacy.u32QELTag = reader.readU32();
            legacy.u32NumSurfaces = reader.readU32();
        }
        if (!reader.ok())
            return false;
        if (first == QELTEX_V1_HEADERSIZE) {
            ConvertTextureHeader1To3(legacy, m_sHeader, m_MetaData);
        } else {
            ConvertTextureHeader2To3(legacy, m_sHeader, m_MetaData);
        }
        // Legacy data order: array member, face, MIP level; every surface must be present.
        if (!allocateTextureData(reader.remaining()))
            return false;
        for (uint32_t member = 0; member < getNumArrayMembers(); ++member)
            for (uint32_t face = 0; face < getNumFaces(); ++face)
                for (uint32_t level = 0; level < getNumMIPLevels(); ++level) {
                    uint8_t* destination = getDataPtr(level, member, face);
                    const uint64_t size = getDataSize64(static_cast<int32_t>(level), false, false);
                    if ((!destination && size) || !reader.read(destination, size))
                        return false;
                }
        return true;
    }

    if (first != QELTEX_CURR_IDENT)
        return false;

    QELTextureHeaderV3 record;
    if (!readHeaderV3(reader, record))
        return false;
    const uint64_t declaredMetaData = record.u32MetaDataSize;
    record.u32MetaDataSize = 0;
    m_sHeader = record;
    m_MetaData.Clear();

    // Blocks while the bytes taken stay below the declared metadata size. Read from a file, a block
    // that would end beyond that size is not taken and ends the loop. A file image in memory takes
    // blocks until they cover at least that size, so such a block is taken too and its data comes
    // after it; every block must still lie inside the image.
    uint64_t taken = 0;
    uint32_t blocks = 0;
    while (taken < declaredMetaData) {
        if (blocks++ == kMaxMetaDataBlocks)
            return false;
        MetaDataBlock block;
        block.DevFOURCC = reader.readU32();
        block.u32Key = reader.readU32();
        const uint32_t size = reader.readU32();
        if (!reader.ok() || size > reader.remaining())
            return false;
        if (12ull + size > declaredMetaData - taken && !bFromMemory)
            break;
        if (size) {
            block.Data = new (std::nothrow) uint8_t[size];
            if (!block.Data)
                return false;
            block.u32DataSize = size;
            if (!reader.read(block.Data, size))
                return false;
        }
        addMetaData(block);
        taken += 12ull + size;
    }
    if (!reader.seek(QELTEX3_HEADERSIZE + taken))
        return false;

    // The whole data must be present: a short file is refused, never half loaded.
    if (!allocateTextureData(reader.remaining()))
        return false;
    return reader.read(m_pTextureData, m_stDataSize);
}

bool CQELTexture::privateLoadQELFile(FILE* pFile)
{
    if (!pFile || fseek(pFile, 0, SEEK_SET) != 0)
        return false;
    QELTByteReader reader(pFile);
    return privateLoadQEL(reader, false);
}

bool CQELTexture::privateLoadQELFromMemory(const void* pTexture, uint64_t textureSize)
{
    if (!pTexture)
        return false;
    QELTByteReader reader(pTexture, textureSize);
    return privateLoadQEL(reader, true);
}

bool CQELTexture::privateSaveQELFile(FILE* pFile) const
{
    // The data written is the header's total, which must be what the buffer holds.
    const uint64_t total = getDataSize64(-1, true, true);
    if (!pFile || !m_pTextureData || total == 0 || total > 0xFFFFFFFFull || total > m_stDataSize)
        return false;
    QELTFileWriter writer(pFile);
    writer.u32(m_sHeader.u32Version);
    writer.u32(m_sHeader.u32Flags);
    writer.u64(m_sHeader.u64PixelFormat);
    writer.u32(m_sHeader.u32ColourSpace);
    writer.u32(m_sHeader.u32ChannelType);
    writer.u32(m_sHeader.u32Height);
    writer.u32(m_sHeader.u32Width);
    writer.u32(m_sHeader.u32Depth);
    writer.u32(m_sHeader.u32NumSurfaces);
    writer.u32(m_sHeader.u32NumFaces);
    writer.u32(m_sHeader.u32MIPMapCount);
    writer.u32(m_sHeader.u32MetaDataSize);
    for (unsigned int g = 0; g < m_MetaData.GetSize(); ++g) {
        const CQELTMap<unsigned int, MetaDataBlock>& group = m_MetaData.GetValue(g);
        for (unsigned int k = 0; k < group.GetSize(); ++k) {
            const MetaDataBlock& block = group.GetValue(k);
            writer.u32(block.DevFOURCC);
            writer.u32(block.u32Key);
            writer.u32(block.u32DataSize);
            // A block holding a size without bytes is written as zeros, so the file stays consistent.
            if (block.Data)
                writer.bytes(block.Data, block.u32DataSize);
            else
                writer.zeros(block.u32DataSize);
        }
    }
    writer.bytes(m_pTextureData, total);
    return writer.ok();
}

} // namespace qeltexture
