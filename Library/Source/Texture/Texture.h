#pragma once
// A texture with its data: a texture header plus one owned buffer holding every MIP level (outermost),
// then array member, face, depth slice, row and texel. Loads and saves itself in the container
// chosen by the file name's extension.
#include <cstdint>
#include <cstdio>

#include "Library/Source/Texture/LegacyQEL.h"
#include "Library/Source/Texture/TextureHeader.h"
#include "Tools/QELTString.h"

namespace qeltexture {

class QELTByteReader;

class CQELTexture : public CQELTextureHeader {
public:
    /// @brief A texture without data: the default header, data size 0.
    CQELTexture();
    /// @brief A deep copy of the header with a zero-filled buffer of its total data size, filled from
    /// pData when it is not null; a header whose total size is 0 gets a buffer of no bytes, one whose
    /// total size does not fit 32 bits gives no data.
    CQELTexture(const CQELTextureHeader& sHeader, const void* pData = nullptr);
    /// @brief Loads a file with the reader its extension selects (KTX, DDS, ASTC, else the native
    /// container); a file that cannot be read gives a texture of data size 0.
    explicit CQELTexture(const char* filePath);
    /// @brief As the constructor from a NUL-terminated path.
    explicit CQELTexture(const CQELTString& filePath);
    /// @brief Loads a whole native container file image of the given size from memory; a missing,
    /// unknown or damaged image gives a texture of data size 0.
    CQELTexture(const void* pTexture, uint64_t textureSize);
    /// @brief A deep copy of the header that takes over pOwnedData, a buffer allocated with array new
    /// holding the header's total data size; a buffer of another size is freed and gives no data.
    CQELTexture(const CQELTextureHeader& sHeader, uint8_t* pOwnedData, uint64_t ownedSize);
    /// @brief A deep copy of header, metadata and data.
    CQELTexture(const CQELTexture& texture);
    /// @brief Takes over the header and data of texture, which is left without data.
    CQELTexture(CQELTexture&& texture) noexcept;
    /// @brief Frees the data (the header frees its metadata).
    ~CQELTexture();
    /// @brief Replaces this texture by a deep copy of texture (assignment to itself changes nothing).
    CQELTexture& operator=(const CQELTexture& texture);
    /// @brief Replaces this texture by texture's header and data, leaving texture without data.
    CQELTexture& operator=(CQELTexture&& texture) noexcept;

    /// @brief The texture as its header.
    const CQELTextureHeader& getHeader() const { return *this; }

    /// @brief Start of the data of a MIP level, array member and face; null when an index is out of
    /// range or there is no data.
    uint8_t* getDataPtr(uint32_t MIPLevel = 0, uint32_t arrayMember = 0, uint32_t face = 0) const;

    /// @brief Bytes held by the data buffer (0 when nothing was loaded). Every constructor leaves it
    /// equal to the header's getDataSize(-1, true, true), which a failed load resets to 0.
    uint64_t getTextureDataSize() const { return m_stDataSize; }

    /// @brief Adds a padding block so that the data of a native container written next starts aligned.
    void addPaddingMetaData(uint32_t alignment);

    // The save operations refuse a texture without data, or one whose faces or depth their format
    // cannot describe, before the file is opened, leaving what is at the path untouched; when
    // writing fails afterwards they remove the partly written regular file at the path, never a
    // symbolic link (nor its target) or a device.
    /// @brief Writes the texture in the format its extension names ("ktx", "dds", "h", else a
    /// version-3 native container, ".qel" appended unless the extension is "qel"); false when it
    /// has no data (but for "h"), when a DDS file cannot hold its faces, or when writing fails.
    bool saveFile(const CQELTString& filePath) const;
    /// @brief Writes a legacy version-2 native container with the codes of a family; false when the
    /// legacy header cannot hold the texture or writing fails.
    bool saveFileLegacyQEL(const CQELTString& filePath, ELegacyApi api) const;
    /// @brief Writes the top level of an ASTC texture as an ASTC file; false when writing fails.
    bool saveASTCFile(const CQELTString& filePath) const;

protected:
    /// @brief Frees the data and makes this the default texture (default header, no metadata, size 0).
    void resetTexture();
    /// @brief Replaces the data by a zero-filled buffer of the header's total size; false (and no
    /// data) when that size is 0, does not fit 32 bits, exceeds maxBytes or cannot be allocated.
    bool allocateTextureData(uint64_t maxBytes = ~0ull);

    // Readers and writers of the container formats; readers may leave a partial texture when they
    // fail, the callers then reset it.
    /// @brief Reads a native container (versions 1, 2 and 3) from an open stream.
    bool privateLoadQELFile(FILE* pFile);
    /// @brief Reads a native container file image from memory.
    bool privateLoadQELFromMemory(const void* pTexture, uint64_t textureSize);
    /// @brief Reads a native container (versions 1, 2 and 3) from the start of a bounded reader;
    /// bFromMemory selects the metadata rule of a file image in memory (see TextureQEL.cpp).
    bool privateLoadQEL(QELTByteReader& reader, bool bFromMemory);
    /// @brief Writes a version-3 native container to an open stream.
    bool privateSaveQELFile(FILE* pFile) const;
    /// @brief True when a legacy version-2 header can describe the texture with the codes of a
    /// family: no depth, one face or a six-face cube map, a pixel format with a code.
    bool privateLegacyQELCanHold(ELegacyApi api) const;
    /// @brief Writes a legacy version-2 native container to an open stream.
    bool privateSaveLegacyQELFile(FILE* pFile, ELegacyApi api) const;
    /// @brief Reads a KTX file from an open stream.
    bool privateLoadKTXFile(FILE* pFile);
    /// @brief Writes a KTX file to an open stream.
    bool privateSaveKTXFile(FILE* pFile) const;
    /// @brief Reads a DDS file from an open stream.
    bool privateLoadDDSFile(FILE* pFile);
    /// @brief True when a DDS header can describe the texture's faces: one face or a six-face cube map.
    bool privateDDSCanHold() const;
    /// @brief Writes a DDS file to an open stream.
    bool privateSaveDDSFile(FILE* pFile) const;
    /// @brief Reads an ASTC file from an open stream.
    bool privateLoadASTCFile(FILE* pFile);
    /// @brief Writes an ASTC file to an open stream.
    bool privateSaveASTCFile(FILE* pFile) const;
    /// @brief Writes the texture as a C header holding a byte array of the given name.
    bool privateSaveCHeaderFile(FILE* pFile, CQELTString arrayName) const;

    uint64_t m_stDataSize;
    uint8_t* m_pTextureData;
};

} // namespace qeltexture
