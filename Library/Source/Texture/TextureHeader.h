#pragma once
// The texture header: the 52-byte version-3 record (pixel format, colour space, channel type,
// dimensions, counts, metadata size) plus the metadata blocks, grouped by FourCC and then by key.
// It answers every size question of a texture and keeps the standard metadata (atlas, bump map,
// cube-map order, orientation, border, padding) under the container's own FourCC.
#include <cstdint>

#include "Library/Source/Texture/PixelType.h"
#include "Tools/QELTMap.h"
#include "Tools/QELTString.h"
#include "Tools/QELTTextureUtils.h"

/// The container's own FourCC and version magic: the bytes 'Q', 'E', 'L', 3.
static const uint32_t QELTEX_CURR_IDENT = 0x034C4551;
/// Size in bytes of the version-3 header record.
static const uint32_t QELTEX3_HEADERSIZE = 52;

/// Standard metadata keys, stored under QELTEX_CURR_IDENT.
enum EQELTMetaData : uint32_t {
    eQELTMetaDataTextureAtlasCoords = 0,
    eQELTMetaDataBumpData = 1,
    eQELTMetaDataCubeMapOrder = 2,
    eQELTMetaDataTextureOrientation = 3,
    eQELTMetaDataBorderData = 4,
    eQELTMetaDataPadding = 5,
    eQELTMetaDataNumMetaDataTypes = 6
};

/// Header flags (flags word of the record).
static const uint32_t QELTEX3_FILE_COMPRESSED = 1u << 0;
static const uint32_t QELTEX3_PREMULTIPLIED = 1u << 1;

#pragma pack(push, 4)
/// The version-3 header record, in memory exactly as it lies in the native container (little-endian).
struct QELTextureHeaderV3 {
    uint32_t u32Version = QELTEX_CURR_IDENT; ///< 0x034C4551
    uint32_t u32Flags = 0;                   ///< bit 0 file compressed, bit 1 pre-multiplied
    uint64_t u64PixelFormat = qeltexture::eQELTPF_NumCompressedPFs;
    uint32_t u32ColourSpace = qeltexture::eQELTCSpacelRGB;
    uint32_t u32ChannelType = qeltexture::eQELTVarTypeUnsignedByteNorm;
    uint32_t u32Height = 1;
    uint32_t u32Width = 1;
    uint32_t u32Depth = 1;
    uint32_t u32NumSurfaces = 1; ///< array members
    uint32_t u32NumFaces = 1;
    uint32_t u32MIPMapCount = 1;
    uint32_t u32MetaDataSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(QELTextureHeaderV3) == 52, "the version-3 header record is 52 bytes");

/// One metadata item: FourCC, key, data size and the owned data bytes. Stored in files as three
/// little-endian 32-bit values followed by the data.
struct MetaDataBlock {
    uint32_t DevFOURCC = 0;
    uint32_t u32Key = 0;
    uint32_t u32DataSize = 0;
    uint8_t* Data = nullptr;

    /// @brief An empty block: FourCC 0, key 0, no data.
    MetaDataBlock() = default;
    /// @brief A deep copy of other.
    MetaDataBlock(const MetaDataBlock& other);
    /// @brief Replaces this block by a deep copy of other.
    MetaDataBlock& operator=(const MetaDataBlock& other);
    /// @brief Frees the data.
    ~MetaDataBlock();

    /// @brief Bytes the block takes in a container: 12 plus its data size.
    uint64_t SizeOfBlock() const { return 12ull + u32DataSize; }

    /// @brief Reads one block from a cursor over at most available bytes, advancing the cursor;
    /// false (block unchanged, cursor unchanged) when the block does not fit or memory runs out.
    bool ReadFromPtr(const unsigned char** cursor, uint64_t available);
};

namespace qeltexture {

using ::MetaDataBlock;
using ::QELTextureHeaderV3;

/// The metadata of a header: FourCC to the map of that group, key to block.
typedef CQELTMap<unsigned int, CQELTMap<unsigned int, MetaDataBlock> > MetaDataMap;

class CQELTextureHeader {
public:
    /// @brief The default header: 1 x 1 x 1, one level, member and face, no format, no metadata.
    CQELTextureHeader();
    /// @brief A header from its fields, without metadata (flags 2 when pre-multiplied).
    CQELTextureHeader(uint64_t pixelFormat, uint32_t height, uint32_t width, uint32_t depth = 1,
                      uint32_t numMipMaps = 1, uint32_t numArrayMembers = 1, uint32_t numFaces = 1,
                      EQELTColourSpace colourSpace = eQELTCSpacelRGB,
                      EQELTVariableType channelType = eQELTVarTypeUnsignedByteNorm, bool preMultiplied = false);
    /// @brief A header from a record and blocks; the metadata size is rebuilt from the blocks added.
    CQELTextureHeader(QELTextureHeaderV3 fileHeader, uint32_t metaDataCount = 0, MetaDataBlock* metaData = nullptr);

    /// @brief A copy of the version-3 record.
    QELTextureHeaderV3 getFileHeader() const { return m_sHeader; }
    /// @brief The metadata map (read-only).
    const MetaDataMap* getMetaDataMap() const { return &m_MetaData; }

    /// @brief The pixel format.
    PixelType getPixelType() const { return PixelType(m_sHeader.u64PixelFormat); }
    /// @brief The colour space.
    EQELTColourSpace getColourSpace() const { return static_cast<EQELTColourSpace>(m_sHeader.u32ColourSpace); }
    /// @brief The channel type.
    EQELTVariableType getChannelType() const { return static_cast<EQELTVariableType>(m_sHeader.u32ChannelType); }
    /// @brief The number of array members.
    uint32_t getNumArrayMembers() const { return m_sHeader.u32NumSurfaces; }
    /// @brief The number of MIP levels.
    uint32_t getNumMIPLevels() const { return m_sHeader.u32MIPMapCount; }
    /// @brief The number of faces.
    uint32_t getNumFaces() const { return m_sHeader.u32NumFaces; }
    /// @brief Bytes the metadata blocks take in a container.
    uint32_t getMetaDataSize() const { return m_sHeader.u32MetaDataSize; }
    /// @brief Flags bit 0.
    bool isFileCompressed() const { return (m_sHeader.u32Flags & QELTEX3_FILE_COMPRESSED) != 0; }
    /// @brief Flags bit 1.
    bool isPreMultiplied() const { return (m_sHeader.u32Flags & QELTEX3_PREMULTIPLIED) != 0; }

    /// @brief Sets the pixel format.
    void setPixelFormat(PixelType pixelFormat) { m_sHeader.u64PixelFormat = pixelFormat.PixelTypeID; }
    /// @brief Sets the colour space.
    void setColourSpace(EQELTColourSpace colourSpace) { m_sHeader.u32ColourSpace = colourSpace; }
    /// @brief Sets the channel type.
    void setChannelType(EQELTVariableType channelType) { m_sHeader.u32ChannelType = channelType; }
    /// @brief Sets the top-level width.
    void setWidth(uint32_t width) { m_sHeader.u32Width = width; }
    /// @brief Sets the top-level height.
    void setHeight(uint32_t height) { m_sHeader.u32Height = height; }
    /// @brief Sets the top-level depth.
    void setDepth(uint32_t depth) { m_sHeader.u32Depth = depth; }
    /// @brief Sets the number of array members.
    void setNumArrayMembers(uint32_t numMembers) { m_sHeader.u32NumSurfaces = numMembers; }
    /// @brief Sets the number of MIP levels.
    void setNumMIPLevels(uint32_t numMIPLevels) { m_sHeader.u32MIPMapCount = numMIPLevels; }
    /// @brief Sets the number of faces.
    void setNumFaces(uint32_t numFaces) { m_sHeader.u32NumFaces = numFaces; }
    /// @brief Sets or clears flags bit 1, keeping bit 0.
    void setIsPreMultiplied(bool isPreMultiplied);
    /// @brief Sets or clears flags bit 0, keeping bit 1.
    void setIsFileCompressed(bool isFileCompressed);

    /// @brief Bits per pixel of the pixel format.
    uint32_t getBitsPerPixel() const;
    /// @brief Width of a MIP level, at least 1; 0 when the level is not below the MIP level count.
    uint32_t getWidth(uint32_t MIPLevel = 0) const;
    /// @brief Height of a MIP level, at least 1; 0 when the level is not below the MIP level count.
    uint32_t getHeight(uint32_t MIPLevel = 0) const;
    /// @brief Depth of a MIP level, at least 1; 0 when the level is not below the MIP level count.
    uint32_t getDepth(uint32_t MIPLevel = 0) const;
    /// @brief Bytes of a MIP level (-1: all) of one member and face, over all members / faces when
    /// the flags are set; 0 when that does not fit 32 bits.
    uint32_t getDataSize(int32_t MIPLevel = -1, bool allSurfaces = true, bool allFaces = true) const;
    /// @brief As getDataSize, exact in 64 bits.
    uint64_t getDataSize64(int32_t MIPLevel = -1, bool allSurfaces = true, bool allFaces = true) const;
    /// @brief Texel count of the same range (data size x 8 / bits per pixel); 0 for formats of 0 bits.
    uint32_t getTextureSize(int32_t MIPLevel = -1, bool allSurfaces = true, bool allFaces = true) const;

    /// @brief Stores a deep copy of block under its FourCC and key, replacing a held one.
    void addMetaData(const MetaDataBlock& metaData);
    /// @brief Removes the block of that FourCC and key; 0 when removed, 1 when not held.
    unsigned int removeMetaData(const uint32_t& DevFourCC, const uint32_t& u32Key);
    /// @brief True when a block of that FourCC and key is held.
    bool hasMetaData(uint32_t DevFourCC, uint32_t u32Key) const;
    /// @brief A deep copy of the block of that FourCC and key, or the empty block.
    MetaDataBlock getMetaData(uint32_t DevFourCC, uint32_t u32Key) const;

    /// @brief Stores the orientation block (one byte per axis: o & 1, o & 2, o & 4).
    void setOrientation(EQELTOrientation eOrientation);
    /// @brief The stored orientation flag of an axis; 0 when there is no (complete) orientation block.
    EQELTOrientation getOrientation(EQELTAxis axis) const;
    /// @brief Stores the bump-map block: the scale and up to four characters of channel order.
    void setBumpMap(float bumpScale, CQELTString bumpOrder);
    /// @brief True when a complete (8-byte) bump-map block is held.
    bool isBumpMap() const;
    /// @brief The bump-map scale, 0 when there is no (complete) bump-map block.
    float getBumpMapScale() const;
    /// @brief The bump-map channel order (at most four characters), empty when there is none.
    CQELTString getBumpMapOrder() const;
    /// @brief Stores the texture atlas block of count floats.
    void setTextureAtlas(const float* pAtlasData, uint32_t dataSize);
    /// @brief Number of atlas floats, when an atlas is held and the top level is larger than one texel.
    uint32_t getNumTextureAtlasMembers() const;
    /// @brief The atlas floats, or null when no atlas is held.
    const float* getTextureAtlasData() const;
    /// @brief Stores the cube-map order block (at most six characters).
    void setCubeMapOrder(CQELTString cubeMapOrder);
    /// @brief The cube-map order, when there is more than one face and the block is held.
    CQELTString getCubeMapOrder() const;
    /// @brief Stores the border block (x, y, z widths).
    void setBorder(uint32_t uiBorderWidth, uint32_t uiBorderHeight, uint32_t uiBorderDepth);
    /// @brief The border widths; 0, 0, 0 when there is no (complete) border block.
    void getBorder(uint32_t& uiBorderWidth, uint32_t& uiBorderHeight, uint32_t& uiBorderDepth) const;

    // Graphics-API format accessors (defined beside the format maps).
    /// @brief The OpenGL sized internal format, format and type of this header's pixel format.
    void getOGLFormat(uint32_t& internalFormat, uint32_t& format, uint32_t& type) const;
    /// @brief The OpenGL ES (unsized) internal format, format and type of this header's pixel format.
    void getOGLESFormat(uint32_t& internalFormat, uint32_t& format, uint32_t& type) const;
    /// @brief The Direct3D format code, 0 when there is none.
    uint32_t getD3DFormat() const;
    /// @brief The DXGI format code, 0 when there is none.
    uint32_t getDXGIFormat() const;
    /// @brief Sets pixel format, channel type and colour space from OpenGL codes; false when unknown.
    bool setOGLFormat(const uint32_t& internalFormat, const uint32_t& format, const uint32_t& type);
    /// @brief Sets pixel format, channel type and colour space from OpenGL ES codes; false when unknown.
    bool setOGLESFormat(const uint32_t& internalFormat, const uint32_t& format, const uint32_t& type);
    /// @brief Sets the pixel description (and pre-multiplied flag) from a Direct3D code; false when unknown.
    bool setD3DFormat(const uint32_t& D3DFormat);
    /// @brief Sets the pixel description from a DXGI code; false when unknown.
    bool setDXGIFormat(const uint32_t& DXGIFormat);

protected:
    /// @brief The held block of that FourCC and key, or null (nothing is inserted).
    const MetaDataBlock* findMetaData(uint32_t DevFourCC, uint32_t u32Key) const;
    /// @brief Stores size bytes under the container FourCC and key, keeping the metadata size current.
    void setStandardMetaData(uint32_t u32Key, const void* data, uint32_t size);

    QELTextureHeaderV3 m_sHeader;
    MetaDataMap m_MetaData;
};

} // namespace qeltexture
