#pragma once
// An RGBA8 picture (R, G, B, A bytes a pixel, rows top to bottom, back to back) that loads itself
// from a BMP, JPEG, PNG or TGA file and saves itself to one of them.
#include "Image/QELImageIO.h"

namespace qeltexture {

class CQELBitmap {
public:
    /// The image file types; also the index of each codec in the bitmap's codec table.
    enum EQELImageTypes {
        eBMP = 0,
        eJPEG = 1,
        ePNG = 2,
        eTGA = 3,
        eNumImageTypes = 4
    };

    /// @brief Builds a bitmap over width x height RGBA8 pixels: with copy, an owned copy of data
    /// (zeroed when data is null); without, data itself, borrowed and never deleted.
    CQELBitmap(unsigned int width, unsigned int height, unsigned char* data, bool copy);
    /// @brief Loads the file with the first codec that recognises and reads it; a file that no
    /// codec reads leaves the bitmap empty (null pixels, 0 x 0).
    explicit CQELBitmap(const char* path);
    /// @brief Releases the codecs and, when owned, the pixels.
    ~CQELBitmap();
    CQELBitmap(const CQELBitmap&) = delete;
    CQELBitmap& operator=(const CQELBitmap&) = delete;

    /// @brief Saves the pixels with the codec of the given type; false for a type above 3 or a
    /// failed write.
    bool saveFile(const char* path, EQELImageTypes type);
    /// @brief The RGBA8 pixels; null when there are none.
    unsigned char* getDataPtr() const { return m_pData; }
    /// @brief Hands the pixels over to the caller, who frees them with delete[]; null when the
    /// bitmap holds none or only borrows them. The bitmap is left empty (null pixels, 0 x 0).
    unsigned char* releaseDataPtr();
    /// @brief Pixels per row.
    unsigned int getWidth() const { return m_uWidth; }
    /// @brief Rows.
    unsigned int getHeight() const { return m_uHeight; }
    /// @brief The information text of the codec of the given type; "" for a type above 3.
    static const char* getDependencyString(EQELImageTypes type);

private:
    /// @brief Creates the four codecs in table order (the JPEG one with save quality 85).
    void createCodecs();

    unsigned char* m_pData = nullptr;
    unsigned int m_uWidth = 0;
    unsigned int m_uHeight = 0;
    bool m_bOwnsData = true;
    CQELImageIO** m_ppCodecs = nullptr;
    unsigned int m_uCodecCount = 0;
};

} // namespace qeltexture

// The bitmap is also reachable without the namespace.
using qeltexture::CQELBitmap;
