// KTX 1.1 files (little-endian only): the 64-byte header, key/value data holding the orientation,
// then per MIP level an imageSize and that level's data with the format's paddings.
#include <cstring>
#include <new>

#include "Library/Source/Texture/FormatMaps.h"
#include "Library/Source/Texture/Texture.h"
#include "Library/Source/Texture/TextureFileIO.h"
#include "Tools/QELTByteReader.h"

namespace qeltexture {

namespace {

const uint8_t kKTXIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
const uint32_t kKTXEndianness = 0x04030201;
const uint32_t kKTXHeaderSize = 64;
// The orientation key as this system writes it; standard files spell it "KTXorientation", and
// keys are compared without regard to case when reading.
const char kOrientationKey[] = "KTXOrientation";

/// @brief Bytes that bring n up to a multiple of 4.
uint64_t padTo4(uint64_t n) { return (4 - (n & 3)) & 3; }

/// @brief True when the pixel format is stored row by row (uncompressed layouts and RGB9E5).
bool isStoredInRows(const PixelType& pixelType)
{
    return !pixelType.isCompressed() || pixelType.PixelTypeID == eQELTPF_SharedExponentR9G9B9E5;
}

/// @brief True when the key (len bytes) equals the orientation key, ignoring ASCII case.
bool isOrientationKey(const uint8_t* key, uint64_t len)
{
    const uint64_t keyLen = sizeof(kOrientationKey) - 1;
    if (len != keyLen) return false;
    for (uint64_t i = 0; i < keyLen; ++i) {
        uint8_t a = key[i], b = static_cast<uint8_t>(kOrientationKey[i]);
        if (a >= 'A' && a <= 'Z') a = static_cast<uint8_t>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

/// @brief Orientation flags of a value such as "S=r,T=d,R=i": y up unless exactly one 'd', x left
/// for exactly one 'l', z out for exactly one 'o'.
uint32_t orientationFromValue(const uint8_t* value, uint64_t len)
{
    uint32_t d = 0, l = 0, o = 0;
    for (uint64_t i = 0; i < len; ++i) {
        d += value[i] == 'd';
        l += value[i] == 'l';
        o += value[i] == 'o';
    }
    uint32_t flags = 0;
    if (d != 1) flags |= eQELTOrientUp;
    if (l == 1) flags |= eQELTOrientLeft;
    if (o == 1) flags |= eQELTOrientOut;
    return flags;
}

/// Stored sizes of one MIP level in a KTX file.
struct KTXLevelLayout {
    uint64_t rowBytes = 0;     // bytes of one row in memory (row-stored formats)
    uint64_t rows = 0;         // rows per face: height x depth (row-stored formats)
    uint64_t faceBytes = 0;    // bytes of one face in memory
    uint64_t storedFace = 0;   // bytes of one face in the file, row padding included
    uint64_t cubePadding = 0;  // zero bytes after each face of a plain cube map
};

/// @brief The file layout of a MIP level of the header.
KTXLevelLayout levelLayout(const CQELTextureHeader& header, uint32_t level)
{
    KTXLevelLayout layout;
    layout.faceBytes = header.getDataSize64(static_cast<int32_t>(level), false, false);
    if (isStoredInRows(header.getPixelType())) {
        layout.rowBytes = uint64_t(header.getWidth(level)) * (header.getBitsPerPixel() / 8);
        layout.rows = uint64_t(header.getHeight(level)) * header.getDepth(level);
        layout.storedFace = (layout.rowBytes + padTo4(layout.rowBytes)) * layout.rows;
    } else {
        layout.storedFace = layout.faceBytes;
    }
    const bool plainCube = header.getNumFaces() == 6 && header.getNumArrayMembers() == 1;
    layout.cubePadding = plainCube ? padTo4(layout.storedFace) : 0;
    return layout;
}

} // namespace

bool CQELTexture::privateLoadKTXFile(FILE* pFile)
{
    if (!pFile) return false;
    QELTByteReader reader(pFile);
    if (!reader.ok() || reader.remaining() < kKTXHeaderSize) return false;

    uint8_t identifier[12];
    reader.read(identifier, sizeof identifier);
    const uint32_t endianness = reader.readU32();
    if (!reader.ok() || memcmp(identifier, kKTXIdentifier, sizeof identifier) != 0 || endianness != kKTXEndianness)
        return false;
    const uint32_t glType = reader.readU32();
    reader.readU32(); // glTypeSize: implied by the format
    const uint32_t glFormat = reader.readU32();
    const uint32_t glInternalFormat = reader.readU32();
    reader.readU32(); // glBaseInternalFormat: implied by the internal format
    const uint32_t pixelWidth = reader.readU32();
    const uint32_t pixelHeight = reader.readU32();
    const uint32_t pixelDepth = reader.readU32();
    const uint32_t numberOfArrayElements = reader.readU32();
    const uint32_t numberOfFaces = reader.readU32();
    const uint32_t numberOfMipmapLevels = reader.readU32();
    const uint32_t bytesOfKeyValueData = reader.readU32();
    if (!reader.ok()) return false;

    setWidth(pixelWidth);
    setHeight(pixelHeight ? pixelHeight : 1);
    setDepth(pixelDepth ? pixelDepth : 1);
    setNumMIPLevels(numberOfMipmapLevels);
    setNumFaces(numberOfFaces);
    setNumArrayMembers(numberOfArrayElements ? numberOfArrayElements : 1);
    // An unknown format makes the whole load fail; nothing after it could be placed.
    if (!setOGLFormat(glInternalFormat, glFormat, glType)) return false;

    // Key/value data: must lie within the file; each pair within the key/value data.
    if (bytesOfKeyValueData > reader.remaining()) return false;
    const uint64_t keyValueEnd = kKTXHeaderSize + uint64_t(bytesOfKeyValueData);
    uint32_t orientation = 0;
    while (reader.position() < keyValueEnd) {
        if (keyValueEnd - reader.position() < 4) return false;
        const uint32_t pairSize = reader.readU32();
        if (!reader.ok() || pairSize > keyValueEnd - reader.position()) return false;
        uint8_t* pair = new (std::nothrow) uint8_t[pairSize ? pairSize : 1];
        if (!pair) return false;
        if (!reader.read(pair, pairSize)) {
            delete[] pair;
            return false;
        }
        const uint8_t* keyEnd = static_cast<const uint8_t*>(memchr(pair, 0, pairSize));
        const uint64_t keyLen = keyEnd ? uint64_t(keyEnd - pair) : pairSize;
        if (isOrientationKey(pair, keyLen)) {
            const uint64_t valueStart = keyEnd ? keyLen + 1 : pairSize;
            const uint8_t* valueEnd =
                static_cast<const uint8_t*>(memchr(pair + valueStart, 0, pairSize - valueStart));
            const uint64_t valueLen = valueEnd ? uint64_t(valueEnd - (pair + valueStart)) : pairSize - valueStart;
            orientation |= orientationFromValue(pair + valueStart, valueLen);
        }
        delete[] pair;
        setOrientation(static_cast<EQELTOrientation>(orientation));
        // Padding after the last pair may be left out of the key/value byte count.
        const uint64_t padding = padTo4(pairSize);
        const uint64_t left = keyValueEnd - reader.position();
        if (!reader.skip(padding < left ? padding : left)) return false;
    }
    if (!reader.seek(keyValueEnd)) return false;

    // The data of every level must be in the file before any of it is allocated.
    const uint64_t total = getDataSize64(-1, true, true);
    if (total == 0) return true; // nothing stored (for instance no MIP levels)
    if (total > reader.remaining() || !allocateTextureData(reader.remaining())) return false;

    const uint32_t members = getNumArrayMembers(), faces = getNumFaces();
    const bool rows = isStoredInRows(getPixelType());
    const bool plainCube = faces == 6 && members == 1;
    const uint64_t imageFaces = plainCube ? 1 : uint64_t(members) * faces; // faces one imageSize counts
    // Rows are stored padded to 4 bytes. Files of this library's earlier versions hold padded rows
    // under an imageSize that leaves the padding out; some other writers store the rows unpadded,
    // with the same imageSize. Only the file's length tells the two apart: the padded rows of
    // every level, each with its imageSize field, must fit in the bytes that remain. When they do
    // not, or they fill them exactly although an unpadded imageSize would have needed mip padding,
    // the rows are unpadded.
    const uint64_t dataBytes = reader.remaining();
    uint64_t paddedBytes = 0;
    for (uint32_t level = 0; rows && level < getNumMIPLevels() && paddedBytes <= dataBytes; ++level) {
        const KTXLevelLayout layout = levelLayout(*this, level);
        paddedBytes += 4 + (layout.storedFace + layout.cubePadding) * uint64_t(members) * faces;
    }
    uint64_t levelStart = 0;
    for (uint32_t level = 0; level < getNumMIPLevels(); ++level) {
        const uint32_t imageSize = reader.readU32();
        // The level's bytes follow its imageSize: a size beyond the file's end is damage.
        if (!reader.ok() || imageSize > reader.remaining()) return false;
        const KTXLevelLayout layout = levelLayout(*this, level);
        uint64_t rowTotal = 0;
        if (rows && (QELTMulOverflows(layout.rowBytes, layout.rows, rowTotal) || rowTotal != layout.faceBytes))
            return false;
        uint64_t rowPadding = rows ? padTo4(layout.rowBytes) : 0;
        uint64_t cubePadding = layout.cubePadding;
        if (rowPadding && imageSize == layout.faceBytes * imageFaces &&
            (dataBytes < paddedBytes || (dataBytes == paddedBytes && padTo4(imageSize) != 0))) {
            rowPadding = 0;
            cubePadding = plainCube ? padTo4(layout.faceBytes) : 0;
        }
        for (uint32_t member = 0; member < members; ++member) {
            for (uint32_t face = 0; face < faces; ++face) {
                const uint64_t faceIndex = uint64_t(member) * faces + face;
                uint8_t* dst = m_pTextureData + levelStart + faceIndex * layout.faceBytes;
                if (rows) {
                    for (uint64_t row = 0; row < layout.rows; ++row) {
                        if (!reader.read(dst + row * layout.rowBytes, layout.rowBytes) || !reader.skip(rowPadding))
                            return false;
                    }
                } else if (!reader.read(dst, layout.faceBytes)) {
                    return false;
                }
                if (!reader.skip(cubePadding)) return false;
            }
        }
        if (!reader.skip(padTo4(imageSize))) return false;
        levelStart += getDataSize64(static_cast<int32_t>(level), true, true);
    }
    return reader.ok();
}

bool CQELTexture::privateSaveKTXFile(FILE* pFile) const
{
    if (!pFile) return false;
    QELTFileWriter out(pFile);

    uint32_t glInternalFormat = 0, glBaseInternalFormat = 0, glFormat = 0, glType = 0, glTypeSize = 0;
    {
        const uint64_t pixelFormat = getPixelType().PixelTypeID;
        const EQELTVariableType channelType = getChannelType();
        const EQELTColourSpace colourSpace = getColourSpace();
        getOpenGLFormat(pixelFormat, channelType, colourSpace, glInternalFormat, glBaseInternalFormat, glFormat,
                        glType, glTypeSize);
    }

    // The orientation value is always 11 characters: the pair takes 4 + 27 + 1 padding bytes.
    char value[12];
    snprintf(value, sizeof value, "S=%c,T=%c,R=%c", getOrientation(eQELTAxisX) == eQELTOrientLeft ? 'l' : 'r',
             getOrientation(eQELTAxisY) == eQELTOrientUp ? 'u' : 'd',
             getOrientation(eQELTAxisZ) == eQELTOrientOut ? 'o' : 'i');
    const uint32_t pairSize = sizeof(kOrientationKey) + 11 + 1;
    const uint32_t bytesOfKeyValueData = 4 + pairSize + static_cast<uint32_t>(padTo4(pairSize));

    const uint32_t height = m_sHeader.u32Height;
    out.bytes(kKTXIdentifier, sizeof kKTXIdentifier);
    out.u32(kKTXEndianness);
    out.u32(glType);
    out.u32(glTypeSize);
    out.u32(glFormat);
    out.u32(glInternalFormat);
    out.u32(glBaseInternalFormat);
    out.u32(m_sHeader.u32Width);
    out.u32(height == 1 ? 0 : height);
    out.u32(m_sHeader.u32Depth == 1 ? 0 : m_sHeader.u32Depth);
    out.u32(getNumArrayMembers() == 1 ? 0 : getNumArrayMembers());
    out.u32(getNumFaces());
    out.u32(getNumMIPLevels());
    out.u32(bytesOfKeyValueData);
    out.u32(pairSize);
    out.bytes(kOrientationKey, sizeof kOrientationKey);
    out.bytes(value, 12); // the value and its zero byte
    out.zeros(padTo4(pairSize));

    if (!m_pTextureData) return false;
    if (getNumMIPLevels() == 0) return out.ok();
    if (getDataSize64(-1, true, true) > m_stDataSize) return false;

    const uint32_t members = getNumArrayMembers(), faces = getNumFaces();
    const bool rows = isStoredInRows(getPixelType());
    const bool plainCube = faces == 6 && members == 1;
    uint64_t levelStart = 0;
    for (uint32_t level = 0; level < getNumMIPLevels() && out.ok(); ++level) {
        const KTXLevelLayout layout = levelLayout(*this, level);
        // Rows of whole bytes only: a layout of fewer than 8 bits a texel has no rows to store.
        if (rows && layout.rowBytes * layout.rows != layout.faceBytes) return false;
        // imageSize counts the bytes stored for one face of a plain cube map, else for the whole
        // level, row padding included.
        const uint64_t imageSize = plainCube ? layout.storedFace : layout.storedFace * members * faces;
        if (imageSize > 0xFFFFFFFFull) return false;
        out.u32(static_cast<uint32_t>(imageSize));
        for (uint32_t member = 0; member < members; ++member) {
            for (uint32_t face = 0; face < faces; ++face) {
                const uint64_t faceIndex = uint64_t(member) * faces + face;
                const uint8_t* src = m_pTextureData + levelStart + faceIndex * layout.faceBytes;
                if (rows) {
                    const uint64_t rowPadding = padTo4(layout.rowBytes);
                    for (uint64_t row = 0; row < layout.rows && out.ok(); ++row) {
                        out.bytes(src + row * layout.rowBytes, layout.rowBytes);
                        out.zeros(rowPadding);
                    }
                } else {
                    out.bytes(src, layout.faceBytes);
                }
                out.zeros(layout.cubePadding);
            }
        }
        out.zeros(padTo4(imageSize));
        levelStart += getDataSize64(static_cast<int32_t>(level), true, true);
    }
    return out.ok();
}

} // namespace qeltexture
