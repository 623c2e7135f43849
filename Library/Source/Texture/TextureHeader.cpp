/*
 * Implements the texture header's size queries and the ownership and storage of its metadata
 * blocks. Blocks own their bytes through raw arrays, so copying, assigning and reading each
 * allocate a separate array. The standard setters pack their values into bytes and go through
 * setStandardMetaData to addMetaData, which stores a copy and keeps the record's metadata size in
 * step with the map. The matching getters look the block up with findMetaData and check its length
 * before decoding, falling back to zero or an empty string. Size queries work from the same
 * record, so they follow any change to its dimensions or counts.
 */
#include "Library/Source/Texture/TextureHeader.h"

#include <cstring>
#include <new>

MetaDataBlock::MetaDataBlock(const MetaDataBlock& other)
    : DevFOURCC(other.DevFOURCC), u32Key(other.u32Key), u32DataSize(0), Data(nullptr)
{
    // The size stays 0 until the bytes are copied, so a failed allocation leaves an empty block
    // instead of a size with no data behind it.
    if (other.Data && other.u32DataSize) {
        Data = new (std::nothrow) uint8_t[other.u32DataSize];
        if (Data) {
            memcpy(Data, other.Data, other.u32DataSize);
            u32DataSize = other.u32DataSize;
        }
    } else {
        // Without data the source's size is carried over as it stands, so a block with null Data
        // can still report a size; operator= does the same.
        u32DataSize = other.Data ? 0 : other.u32DataSize;
    }
}

MetaDataBlock& MetaDataBlock::operator=(const MetaDataBlock& other)
{
    if (&other == this)
        return *this;
    // The new array is filled before the old one is freed. If allocation fails the assignment
    // still goes through, taking the FourCC and key but ending with null data and size 0.
    uint8_t* fresh = nullptr;
    uint32_t size = other.u32DataSize;
    if (other.Data && other.u32DataSize) {
        fresh = new (std::nothrow) uint8_t[other.u32DataSize];
        if (fresh)
            memcpy(fresh, other.Data, other.u32DataSize);
        else
            size = 0;
    } else if (other.Data) {
        size = 0;
    }
    delete[] Data;
    Data = fresh;
    DevFOURCC = other.DevFOURCC;
    u32Key = other.u32Key;
    u32DataSize = size;
    return *this;
}

MetaDataBlock::~MetaDataBlock()
{
    delete[] Data;
}

bool MetaDataBlock::ReadFromPtr(const unsigned char** cursor, uint64_t available)
{
    if (!cursor || !*cursor || available < 12)
        return false;
    const unsigned char* p = *cursor;
    // Each byte is widened before shifting, so the top byte cannot land in the sign bit of an int.
    // Bytes 51 45 4C 03 (hex) give 0x034C4551.
    const uint32_t fourCC = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    const uint32_t key = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    const uint32_t size = uint32_t(p[8]) | uint32_t(p[9]) << 8 | uint32_t(p[10]) << 16 | uint32_t(p[11]) << 24;
    // The 12 is taken from available, which is known to be at least 12, because adding it to a
    // 32-bit size could wrap: 0xFFFFFFFC + 12 would come out as 8. With 20 bytes available, a size
    // of 8 fits and 9 is refused.
    if (available - 12 < size)
        return false;
    uint8_t* fresh = nullptr;
    if (size) {
        fresh = new (std::nothrow) uint8_t[size];
        if (!fresh)
            return false;
        memcpy(fresh, p + 12, size);
    }
    // Nothing has been changed up to here, so every failure above leaves both block and cursor as
    // they were. The cursor moves last, to the first byte after the data, ready for the next
    // block.
    delete[] Data;
    Data = fresh;
    DevFOURCC = fourCC;
    u32Key = key;
    u32DataSize = size;
    *cursor = p + 12 + size;
    return true;
}

namespace qeltexture {

namespace {

/// @brief Writes a 32-bit value little-endian into 4 bytes.
void putU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

/// @brief Reads a little-endian 32-bit value from 4 bytes.
uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

/// @brief A dimension at a MIP level: 0 past the level count, else shifted right and at least 1.
uint32_t dimensionAtLevel(uint32_t size, uint32_t level, uint32_t levelCount)
{
    if (level >= levelCount)
        return 0;
    // Shifting a 32-bit value by 32 or more is undefined, hence the guard. A size of 20 gives 20,
    // 10, 5, 2, 1 and 1 for levels 0 to 5; a size of 0 also yields 1.
    const uint32_t shifted = level >= 32 ? 0 : size >> level;
    return shifted ? shifted : 1;
}

/// @brief Adds to the metadata size field without wrapping it.
void growMetaDataSize(uint32_t& field, uint64_t bytes)
{
    // The sum is formed in 64 bits and clamped: 0xFFFFFFF0 + 0x20 stores 0xFFFFFFFF, not 0x10.
    const uint64_t total = uint64_t(field) + bytes;
    field = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

/// @brief Takes bytes from the metadata size field without wrapping it.
void shrinkMetaDataSize(uint32_t& field, uint64_t bytes)
{
    field = bytes > field ? 0 : static_cast<uint32_t>(field - bytes);
}

} // namespace

CQELTextureHeader::CQELTextureHeader() {}

CQELTextureHeader::CQELTextureHeader(uint64_t pixelFormat, uint32_t height, uint32_t width, uint32_t depth,
                                     uint32_t numMipMaps, uint32_t numArrayMembers, uint32_t numFaces,
                                     EQELTColourSpace colourSpace, EQELTVariableType channelType, bool preMultiplied)
{
    // The version word is not set here; it keeps the default from the record's own initialiser.
    // Height comes before width in the parameters, and both are plain integers, so swapped
    // arguments compile silently.
    m_sHeader.u32Flags = preMultiplied ? QELTEX3_PREMULTIPLIED : 0;
    m_sHeader.u64PixelFormat = pixelFormat;
    m_sHeader.u32ColourSpace = colourSpace;
    m_sHeader.u32ChannelType = channelType;
    m_sHeader.u32Height = height;
    m_sHeader.u32Width = width;
    m_sHeader.u32Depth = depth;
    m_sHeader.u32NumSurfaces = numArrayMembers;
    m_sHeader.u32NumFaces = numFaces;
    m_sHeader.u32MIPMapCount = numMipMaps;
    m_sHeader.u32MetaDataSize = 0;
}

CQELTextureHeader::CQELTextureHeader(QELTextureHeaderV3 fileHeader, uint32_t metaDataCount, MetaDataBlock* metaData)
    : m_sHeader(fileHeader)
{
    // The size is rebuilt from the blocks themselves, so it always matches what a writer emits.
    m_sHeader.u32MetaDataSize = 0;
    // A null array means no blocks, whatever the count says. Blocks sharing a FourCC and key
    // replace one another, so the last one stays and is counted once.
    if (metaData)
        for (uint32_t i = 0; i < metaDataCount; ++i)
            addMetaData(metaData[i]);
}

void CQELTextureHeader::setIsPreMultiplied(bool isPreMultiplied)
{
    if (isPreMultiplied)
        m_sHeader.u32Flags |= QELTEX3_PREMULTIPLIED;
    else
        m_sHeader.u32Flags &= ~QELTEX3_PREMULTIPLIED;
}

void CQELTextureHeader::setIsFileCompressed(bool isFileCompressed)
{
    if (isFileCompressed)
        m_sHeader.u32Flags |= QELTEX3_FILE_COMPRESSED;
    else
        m_sHeader.u32Flags &= ~QELTEX3_FILE_COMPRESSED;
}

uint32_t CQELTextureHeader::getBitsPerPixel() const
{
    return QELTGetBitsPerPixel(m_sHeader.u64PixelFormat);
}

uint32_t CQELTextureHeader::getWidth(uint32_t MIPLevel) const
{
    return dimensionAtLevel(m_sHeader.u32Width, MIPLevel, m_sHeader.u32MIPMapCount);
}

uint32_t CQELTextureHeader::getHeight(uint32_t MIPLevel) const
{
    return dimensionAtLevel(m_sHeader.u32Height, MIPLevel, m_sHeader.u32MIPMapCount);
}

uint32_t CQELTextureHeader::getDepth(uint32_t MIPLevel) const
{
    return dimensionAtLevel(m_sHeader.u32Depth, MIPLevel, m_sHeader.u32MIPMapCount);
}

uint32_t CQELTextureHeader::getDataSize(int32_t MIPLevel, bool allSurfaces, bool allFaces) const
{
    return QELTGetTextureDataSize(m_sHeader, MIPLevel, allSurfaces, allFaces);
}

uint64_t CQELTextureHeader::getDataSize64(int32_t MIPLevel, bool allSurfaces, bool allFaces) const
{
    return QELTGetTextureDataSize64(m_sHeader, MIPLevel, allSurfaces, allFaces);
}

uint32_t CQELTextureHeader::getTextureSize(int32_t MIPLevel, bool allSurfaces, bool allFaces) const
{
    const uint32_t bitsPerPixel = getBitsPerPixel();
    // Avoids dividing by zero for formats without a bit count.
    if (bitsPerPixel == 0)
        return 0;
    // Multiplied by 8 in 64 bits: the product exceeds 32 bits for any level above 512 MiB.
    const uint64_t texels = uint64_t(getDataSize(MIPLevel, allSurfaces, allFaces)) * 8 / bitsPerPixel;
    // Formats below 8 bits per pixel hold more texels than bytes, so the count can pass 32 bits:
    // 0x20000000 bytes at 1 bit per pixel is 2^32 texels, clamped to 0xFFFFFFFF.
    return texels > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(texels);
}

const MetaDataBlock* CQELTextureHeader::findMetaData(uint32_t DevFourCC, uint32_t u32Key) const
{
    const CQELTMap<unsigned int, MetaDataBlock>* group = m_MetaData.Get(DevFourCC);
    return group ? group->Get(u32Key) : nullptr;
}

void CQELTextureHeader::addMetaData(const MetaDataBlock& metaData)
{
    // Copied first: the block may be one this header already holds.
    const MetaDataBlock copy(metaData);
    // The old size must be subtracted before the assignment below overwrites the block that held
    // points to. Replacing 8 data bytes by 12 takes the field from 20 to 0 and then to 24.
    const MetaDataBlock* held = findMetaData(copy.DevFOURCC, copy.u32Key);
    if (held)
        shrinkMetaDataSize(m_sHeader.u32MetaDataSize, held->SizeOfBlock());
    m_MetaData[copy.DevFOURCC][copy.u32Key] = copy;
    growMetaDataSize(m_sHeader.u32MetaDataSize, copy.SizeOfBlock());
}

unsigned int CQELTextureHeader::removeMetaData(const uint32_t& DevFourCC, const uint32_t& u32Key)
{
    CQELTMap<unsigned int, MetaDataBlock>* group = m_MetaData.Get(DevFourCC);
    if (!group)
        return 1;
    const MetaDataBlock* held = group->Get(u32Key);
    if (!held)
        return 1;
    // Read before Remove, since held points at the entry about to go. The group itself stays in
    // the outer map even when this was its last block.
    const uint64_t size = held->SizeOfBlock();
    const unsigned int result = group->Remove(u32Key);
    if (result == 0)
        shrinkMetaDataSize(m_sHeader.u32MetaDataSize, size);
    return result;
}

bool CQELTextureHeader::hasMetaData(uint32_t DevFourCC, uint32_t u32Key) const
{
    return findMetaData(DevFourCC, u32Key) != nullptr;
}

MetaDataBlock CQELTextureHeader::getMetaData(uint32_t DevFourCC, uint32_t u32Key) const
{
    const MetaDataBlock* held = findMetaData(DevFourCC, u32Key);
    return held ? *held : MetaDataBlock();
}

void CQELTextureHeader::setStandardMetaData(uint32_t u32Key, const void* data, uint32_t size)
{
    MetaDataBlock block;
    block.DevFOURCC = QELTEX_CURR_IDENT;
    block.u32Key = u32Key;
    // With size 0 the data pointer is not read, and an empty block still replaces any held one. If
    // allocation fails, the function returns before addMetaData, so the held block stays.
    if (size) {
        block.Data = new (std::nothrow) uint8_t[size];
        if (!block.Data)
            return;
        memcpy(block.Data, data, size);
        block.u32DataSize = size;
    }
    addMetaData(block);
}

void CQELTextureHeader::setOrientation(EQELTOrientation eOrientation)
{
    // Each byte keeps its flag's own bit value instead of 0 or 1, and getOrientation indexes the
    // bytes by axis, so their order must match the values of EQELTAxis.
    const uint8_t bytes[3] = {static_cast<uint8_t>(eOrientation & eQELTOrientLeft),
                              static_cast<uint8_t>(eOrientation & eQELTOrientUp),
                              static_cast<uint8_t>(eOrientation & eQELTOrientOut)};
    setStandardMetaData(eQELTMetaDataTextureOrientation, bytes, 3);
}

EQELTOrientation CQELTextureHeader::getOrientation(EQELTAxis axis) const
{
    // A block shorter than its three bytes (a hostile file may hold one of size 0) counts as absent.
    const MetaDataBlock* block = findMetaData(QELTEX_CURR_IDENT, eQELTMetaDataTextureOrientation);
    if (!block || !block->Data || block->u32DataSize < 3 || axis > eQELTAxisZ)
        return static_cast<EQELTOrientation>(0);
    return static_cast<EQELTOrientation>(block->Data[axis]);
}

void CQELTextureHeader::setBumpMap(float bumpScale, CQELTString bumpOrder)
{
    // Bytes 0 to 3 take the scale and 4 to 7 the order. The zero fill pads a short order: "xyz" is
    // stored with one trailing zero, while four characters fill the field with no terminator.
    uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    memcpy(bytes, &bumpScale, 4);
    const size_t count = bumpOrder.length() < 4 ? bumpOrder.length() : 4;
    memcpy(bytes + 4, bumpOrder.c_str(), count);
    setStandardMetaData(eQELTMetaDataBumpData, bytes, 8);
}

bool CQELTextureHeader::isBumpMap() const
{
    // A block shorter than its scale and order fields counts as absent, as its getters treat it.
    const MetaDataBlock* block = findMetaData(QELTEX_CURR_IDENT, eQELTMetaDataBumpData);
    return block && block->Data && block->u32DataSize >= 8;
}

float CQELTextureHeader::getBumpMapScale() const
{
    const MetaDataBlock* block = findMetaData(QELTEX_CURR_IDENT, eQELTMetaDataBumpData);
    if (!block || !block->Data || block->u32DataSize < 8)
        return 0.0f;
    float scale;
    // Copied out bytewise because Data is a plain byte array, not a float object.
    memcpy(&scale, block->Data, 4);
    return scale;
}

CQELTString CQELTextureHeader::getBumpMapOrder() const
{
    const MetaDataBlock* block = findMetaData(QELTEX_CURR_IDENT, eQELTMetaDataBumpData);
    if (!block || !block->Data || block->u32DataSize < 8)
        return CQELTString();
    // Stops at the first zero or after four characters, since a full field has no terminator.
    size_t length = 0;
    while (length < 4 && block->Data[4 + length] != 0)
        ++length;
    return CQELTString(reinterpret_cast<const char*>(block->Data + 4), length);
}

void CQELTextureHeader::setTextureAtlas(const float* pAtlasData, uint32_t dataSize)
{
    // The largest count accepted is 0x3FFFFFFF, whose byte size 0xFFFFFFFC still fits; one more
    // would wrap to 0. A null pointer or larger count stores an empty atlas block, replacing any
    // held one.
    if (!pAtlasData || dataSize > 0xFFFFFFFFu / 4)
        dataSize = 0;
    setStandardMetaData(eQELTMetaDataTextureAtlasCoords, pAtlasData, dataSize * 4);
}

uint32_t CQELTextureHeader::getNumTextureAtlasMembers() const
{
    const MetaDataBlock* block = findMetaData(QELTEX_CURR_IDENT, eQELTMetaDataTextureAtlasCoords);
    if (!block || !block->Data || m_sHeader.u32MIPMapCount == 0)
        return 0;
    if (getWidth(0) <= 1 && getHeight(0) <= 1 && getDepth(0) <= 1)
        return 0;
    // Rounds down to whole floats: 18 bytes count as 4.
    return block->u32DataSize / 4;
}

const float* CQELTextureHeader::getTextureAtlasData() const
{
    const MetaDataBlock* block = findMetaData(QELTEX_CURR_IDENT, eQELTMetaDataTextureAtlasCoords);
    // Points into the held block without copying, so it must not be used after that block is
    // replaced or removed. Unlike the member count, it does not depend on the texture's
    // dimensions.
    return block ? reinterpret_cast<const float*>(block->Data) : nullptr;
}

void CQELTextureHeader::setCubeMapOrder(CQELTString cubeMapOrder)
{
    const uint32_t count = static_cast<uint32_t>(cubeMapOrder.length() < 6 ? cubeMapOrder.length() : 6);
    setStandardMetaData(eQELTMetaDataCubeMapOrder, cubeMapOrder.c_str(), count);
}

CQELTString CQELTextureHeader::getCubeMapOrder() const
{
    // The block may be held even so; it becomes visible once the face count is raised above 1.
    if (m_sHeader.u32NumFaces <= 1)
        return CQELTString();
    const MetaDataBlock* block = findMetaData(QELTEX_CURR_IDENT, eQELTMetaDataCubeMapOrder);
    if (!block || !block->Data)
        return CQELTString();
    // The stored text has no terminator, so the scan is bounded by the block's size as well as by
    // six.
    const uint32_t limit = block->u32DataSize < 6 ? block->u32DataSize : 6;
    uint32_t length = 0;
    while (length < limit && block->Data[length] != 0)
        ++length;
    return CQELTString(reinterpret_cast<const char*>(block->Data), length);
}

void CQELTextureHeader::setBorder(uint32_t uiBorderWidth, uint32_t uiBorderHeight, uint32_t uiBorderDepth)
{
    uint8_t bytes[12];
    putU32(bytes, uiBorderWidth);
    putU32(bytes + 4, uiBorderHeight);
    putU32(bytes + 8, uiBorderDepth);
    setStandardMetaData(eQELTMetaDataBorderData, bytes, 12);
}

void CQELTextureHeader::getBorder(uint32_t& uiBorderWidth, uint32_t& uiBorderHeight, uint32_t& uiBorderDepth) const
{
    // Cleared first so that the early return leaves zeros in all three outputs. A block longer
    // than 12 bytes is accepted and its extra bytes are ignored.
    uiBorderWidth = uiBorderHeight = uiBorderDepth = 0;
    const MetaDataBlock* block = findMetaData(QELTEX_CURR_IDENT, eQELTMetaDataBorderData);
    if (!block || !block->Data || block->u32DataSize < 12)
        return;
    uiBorderWidth = getU32(block->Data);
    uiBorderHeight = getU32(block->Data + 4);
    uiBorderDepth = getU32(block->Data + 8);
}

} // namespace qeltexture
