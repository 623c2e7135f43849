#include "Library/Source/Texture/Texture.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Image/ImageFileSupport.h"

namespace qeltexture {

namespace {

/// @brief Lower-cases the ASCII letters of a copy of text.
CQELTString lowerCased(const CQELTString& text)
{
    CQELTString copy(text);
    copy.toLower();
    return copy;
}

/// @brief The extension used to choose a reader: from the last '.' on, dot included, lower-cased;
/// the whole path when it has no dot.
CQELTString loadExtension(const CQELTString& path)
{
    const size_t dot = path.find_last_of('.');
    return lowerCased(dot == CQELTString::npos ? path : path.substr(dot));
}

/// @brief The extension used to choose a writer: the text after the last '.', lower-cased; the
/// whole path when it has no dot.
CQELTString saveExtension(const CQELTString& path)
{
    const size_t dot = path.find_last_of('.');
    return lowerCased(dot == CQELTString::npos ? path : path.substr(dot + 1));
}

/// @brief Opens the path for binary writing and runs write on the stream, then closes it; a file
/// whose writing or closing failed is discarded as the image writers discard theirs (a regular
/// file only, never a link or a device). False when the path cannot be opened or writing failed.
template <typename Write>
bool writeFileWith(const CQELTString& path, Write&& write)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = write(file);
    return QELImageCloseWritten(file, path.c_str(), written);
}

} // namespace

CQELTexture::CQELTexture() : m_stDataSize(0), m_pTextureData(nullptr) {}

CQELTexture::CQELTexture(const CQELTextureHeader& sHeader, const void* pData)
    : CQELTextureHeader(sHeader), m_stDataSize(0), m_pTextureData(nullptr)
{
    // A header that describes no data (no array member, face or MIP level, or no pixel format)
    // still gets its buffer, of no bytes; the data size 0 tells that it holds nothing.
    if (getDataSize64(-1, true, true) == 0) {
        m_pTextureData = new (std::nothrow) uint8_t[0];
        return;
    }
    if (allocateTextureData() && pData)
        memcpy(m_pTextureData, pData, static_cast<size_t>(m_stDataSize));
}

CQELTexture::CQELTexture(const char* filePath) : m_stDataSize(0), m_pTextureData(nullptr)
{
    if (!filePath)
        return;
    const CQELTString path(filePath);
    FILE* file = fopen(filePath, "rb");
    if (!file)
        return;
    const CQELTString extension = loadExtension(path);
    bool loaded;
    if (extension == ".ktx")
        loaded = privateLoadKTXFile(file);
    else if (extension == ".dds")
        loaded = privateLoadDDSFile(file);
    else if (extension == ".astc")
        loaded = privateLoadASTCFile(file);
    else
        loaded = privateLoadQELFile(file);
    fclose(file);
    // A failed or short read never leaves a half-loaded texture behind.
    if (!loaded || !m_pTextureData || m_stDataSize == 0)
        resetTexture();
}

CQELTexture::CQELTexture(const CQELTString& filePath) : CQELTexture(filePath.c_str()) {}

CQELTexture::CQELTexture(const void* pTexture, uint64_t textureSize) : m_stDataSize(0), m_pTextureData(nullptr)
{
    if (!privateLoadQELFromMemory(pTexture, textureSize) || !m_pTextureData || m_stDataSize == 0)
        resetTexture();
}

CQELTexture::CQELTexture(const CQELTextureHeader& sHeader, uint8_t* pOwnedData, uint64_t ownedSize)
    : CQELTextureHeader(sHeader), m_stDataSize(0), m_pTextureData(nullptr)
{
    const uint64_t total = getDataSize64(-1, true, true);
    if (pOwnedData && total != 0 && total <= 0xFFFFFFFFull && ownedSize == total) {
        m_pTextureData = pOwnedData;
        m_stDataSize = total;
    } else {
        delete[] pOwnedData;
    }
}

CQELTexture::CQELTexture(CQELTexture&& texture) noexcept
    : CQELTextureHeader(texture), m_stDataSize(texture.m_stDataSize), m_pTextureData(texture.m_pTextureData)
{
    texture.m_pTextureData = nullptr;
    texture.resetTexture();
}

CQELTexture& CQELTexture::operator=(CQELTexture&& texture) noexcept
{
    if (&texture == this)
        return *this;
    CQELTextureHeader::operator=(texture);
    delete[] m_pTextureData;
    m_pTextureData = texture.m_pTextureData;
    m_stDataSize = texture.m_stDataSize;
    texture.m_pTextureData = nullptr;
    texture.resetTexture();
    return *this;
}

CQELTexture::CQELTexture(const CQELTexture& texture)
    : CQELTextureHeader(texture), m_stDataSize(0), m_pTextureData(nullptr)
{
    if (texture.m_pTextureData) {
        m_pTextureData = new (std::nothrow) uint8_t[static_cast<size_t>(texture.m_stDataSize ? texture.m_stDataSize : 1)];
        if (m_pTextureData) {
            memcpy(m_pTextureData, texture.m_pTextureData, static_cast<size_t>(texture.m_stDataSize));
            m_stDataSize = texture.m_stDataSize;
        }
    }
}

CQELTexture::~CQELTexture()
{
    delete[] m_pTextureData;
}

CQELTexture& CQELTexture::operator=(const CQELTexture& texture)
{
    if (&texture == this)
        return *this;
    uint8_t* fresh = nullptr;
    if (texture.m_pTextureData) {
        fresh = new (std::nothrow) uint8_t[static_cast<size_t>(texture.m_stDataSize ? texture.m_stDataSize : 1)];
        if (!fresh)
            return *this;
        memcpy(fresh, texture.m_pTextureData, static_cast<size_t>(texture.m_stDataSize));
    }
    CQELTextureHeader::operator=(texture);
    delete[] m_pTextureData;
    m_pTextureData = fresh;
    m_stDataSize = fresh ? texture.m_stDataSize : 0;
    return *this;
}

void CQELTexture::resetTexture()
{
    delete[] m_pTextureData;
    m_pTextureData = nullptr;
    m_stDataSize = 0;
    CQELTextureHeader::operator=(CQELTextureHeader());
}

bool CQELTexture::allocateTextureData(uint64_t maxBytes)
{
    delete[] m_pTextureData;
    m_pTextureData = nullptr;
    m_stDataSize = 0;
    const uint64_t total = getDataSize64(-1, true, true);
    if (total == 0 || total > 0xFFFFFFFFull || total > maxBytes)
        return false;
    // Zero-filled, so no byte of a texture is ever undefined.
    m_pTextureData = new (std::nothrow) uint8_t[static_cast<size_t>(total)]();
    if (!m_pTextureData)
        return false;
    m_stDataSize = total;
    return true;
}

uint8_t* CQELTexture::getDataPtr(uint32_t MIPLevel, uint32_t arrayMember, uint32_t face) const
{
    if (MIPLevel == 0xFFFFFFFFu || MIPLevel >= getNumMIPLevels() || arrayMember >= getNumArrayMembers() ||
        face >= getNumFaces() || !m_pTextureData)
        return nullptr;
    // Levels from 32 on are all 1 x 1 x 1 and the same size, so a hostile level count costs at most
    // 33 size computations instead of one per level. Sums saturate, so they never wrap into range.
    const uint32_t direct = MIPLevel < 33 ? MIPLevel : 33;
    uint64_t offset = 0;
    for (uint32_t level = 0; level < direct; ++level)
        offset = QELTAddSaturated(offset, getDataSize64(static_cast<int32_t>(level), true, true));
    if (MIPLevel > direct)
        offset = QELTAddSaturated(offset, QELTMulSaturated(getDataSize64(33, true, true), MIPLevel - direct));
    const uint64_t faceSize = getDataSize64(static_cast<int32_t>(MIPLevel), false, false);
    const uint64_t memberSize = getDataSize64(static_cast<int32_t>(MIPLevel), false, true);
    offset = QELTAddSaturated(offset, QELTAddSaturated(QELTMulSaturated(arrayMember, memberSize),
                                                       QELTMulSaturated(face, faceSize)));
    // A header changed after the data was made may describe more than the buffer holds.
    if (offset > m_stDataSize || faceSize > m_stDataSize - offset)
        return nullptr;
    return m_pTextureData + offset;
}

void CQELTexture::addPaddingMetaData(uint32_t alignment)
{
    if (alignment < 2)
        return;
    const uint32_t size = (0u - 64u - getMetaDataSize()) % alignment;
    MetaDataBlock block;
    block.DevFOURCC = QELTEX_CURR_IDENT;
    block.u32Key = eQELTMetaDataPadding;
    if (size) {
        block.Data = new (std::nothrow) uint8_t[size]();
        if (!block.Data)
            return;
        block.u32DataSize = size;
    }
    addMetaData(block);
}

bool CQELTexture::saveFile(const CQELTString& filePath) const
{
    const CQELTString extension = saveExtension(filePath);
    if (extension == "h") {
        CQELTString name = QELTStringGetFileName(filePath);
        const size_t dot = name.find_first_of('.');
        if (dot != CQELTString::npos)
            name = name.left(dot);
        return writeFileWith(filePath, [&](FILE* file) { return privateSaveCHeaderFile(file, name); });
    }
    // Every other format needs data; a texture refused before the file is opened leaves whatever
    // is at the path untouched.
    if (!m_pTextureData || m_stDataSize == 0)
        return false;
    if (extension == "ktx")
        return writeFileWith(filePath, [&](FILE* file) { return privateSaveKTXFile(file); });
    if (extension == "dds") {
        if (!privateDDSCanHold())
            return false;
        return writeFileWith(filePath, [&](FILE* file) { return privateSaveDDSFile(file); });
    }
    const CQELTString path = extension == "qel" ? filePath : filePath + ".qel";
    return writeFileWith(path, [&](FILE* file) { return privateSaveQELFile(file); });
}

bool CQELTexture::saveFileLegacyQEL(const CQELTString& filePath, ELegacyApi api) const
{
    if (!privateLegacyQELCanHold(api))
        return false;
    return writeFileWith(filePath, [&](FILE* file) { return privateSaveLegacyQELFile(file, api); });
}

bool CQELTexture::saveASTCFile(const CQELTString& filePath) const
{
    return writeFileWith(filePath, [&](FILE* file) { return privateSaveASTCFile(file); });
}

} // namespace qeltexture
