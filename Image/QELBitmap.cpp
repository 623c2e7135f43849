#include "Image/QELBitmap.h"

#include "Image/BMPCodec.h"
#include "Image/JPEGCodec.h"
#include "Image/PNGCodec.h"
#include "Image/TGACodec.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace qeltexture {
namespace {

constexpr unsigned int kDefaultJpegQuality = 85;

/// @brief A new codec of the given type; null for a type above 3.
CQELImageIO* makeCodec(unsigned int type)
{
    switch (type) {
    case CQELBitmap::eBMP: return new CQELBitmapIO();
    case CQELBitmap::eJPEG: return new CQELJpegIO(kDefaultJpegQuality);
    case CQELBitmap::ePNG: return new CQELPngIO();
    case CQELBitmap::eTGA: return new CQELTargaIO();
    default: return nullptr;
    }
}

} // namespace

void CQELBitmap::createCodecs()
{
    m_uCodecCount = eNumImageTypes;
    m_ppCodecs = new CQELImageIO*[m_uCodecCount];
    for (unsigned int i = 0; i < m_uCodecCount; ++i) m_ppCodecs[i] = makeCodec(i);
}

CQELBitmap::CQELBitmap(unsigned int width, unsigned int height, unsigned char* data, bool copy)
    : m_pData(data), m_uWidth(width), m_uHeight(height), m_bOwnsData(copy)
{
    createCodecs();
    if (!copy) return;
    const uint64_t bytes = uint64_t(width) * height * 4;
    m_pData = new (std::nothrow) unsigned char[bytes]();
    if (!m_pData) {
        m_uWidth = 0;
        m_uHeight = 0;
        return;
    }
    if (data) std::memcpy(m_pData, data, bytes);
}

CQELBitmap::CQELBitmap(const char* path)
{
    createCodecs();
    for (unsigned int i = 0; i < m_uCodecCount; ++i) {
        if (!m_ppCodecs[i]->IsValidImage(path)) continue;
        if (m_ppCodecs[i]->LoadImage(path, m_pData, m_uWidth, m_uHeight) && m_pData) return;
        // A failed load leaves nothing behind; the next codec may still read the file.
        m_pData = nullptr;
        m_uWidth = 0;
        m_uHeight = 0;
    }
}

CQELBitmap::~CQELBitmap()
{
    for (unsigned int i = 0; i < m_uCodecCount; ++i) delete m_ppCodecs[i];
    delete[] m_ppCodecs;
    if (m_bOwnsData) delete[] m_pData;
    m_pData = nullptr;
    m_uWidth = 0;
    m_uHeight = 0;
    m_bOwnsData = false;
}

unsigned char* CQELBitmap::releaseDataPtr()
{
    if (!m_bOwnsData) return nullptr;
    unsigned char* pixels = m_pData;
    m_pData = nullptr;
    m_uWidth = 0;
    m_uHeight = 0;
    return pixels;
}

bool CQELBitmap::saveFile(const char* path, EQELImageTypes type)
{
    if (static_cast<unsigned int>(type) >= m_uCodecCount) return false;
    // Refused before any file is touched: an existing file at the path stays as it is.
    if (!path || !m_pData || m_uWidth == 0 || m_uHeight == 0) return false;
    // A codec whose write fails part way removes the half-written file itself; one that refuses
    // the image before opening the file leaves whatever is at the path untouched.
    return m_ppCodecs[type]->SaveImage(path, m_pData, m_uWidth, m_uHeight);
}

const char* CQELBitmap::getDependencyString(EQELImageTypes type)
{
    std::unique_ptr<CQELImageIO> codec(makeCodec(static_cast<unsigned int>(type)));
    return codec ? codec->GetInfo() : "";
}

} // namespace qeltexture
