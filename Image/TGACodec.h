#pragma once
// Truevision TGA files: reads uncompressed and run-length encoded true-colour, grey-scale and
// colour-mapped images; writes uncompressed 32-bit true-colour files. Files are recognised by
// their name ending in "tga".
#include "Image/QELImageIO.h"

namespace qeltexture {

/// Looks up the raw bytes of colour map entries (the map is not owned).
class CQELPalletteExpander {
public:
    /// @brief Stores the map, its size in bytes and the bytes of one entry.
    CQELPalletteExpander(const unsigned char* map, unsigned int sizeInBytes,
                         unsigned int bytesPerEntry);
    /// @brief Copies entry index to out when it lies inside the map, else leaves out unchanged;
    /// returns 0.
    int GetColourFromIndex(unsigned int index, unsigned char* out) const;

private:
    const unsigned char* m_pMap;
    unsigned int m_uSizeInBytes;
    unsigned int m_uBytesPerEntry;
};

/// The TGA codec.
class CQELTargaIO : public CQELImageIO {
public:
    /// @brief True when the name ends in "tga" in any letter case; the file is not opened.
    bool IsValidImage(const char* path) override;
    /// @brief Reads a TGA file into newly allocated RGBA8 pixels.
    bool LoadImage(const char* path, unsigned char*& data, unsigned int& width,
                   unsigned int& height) override;
    /// @brief Writes the pixels as an uncompressed 32-bit true-colour TGA file.
    bool SaveImage(const char* path, const unsigned char* data, unsigned int width,
                   unsigned int height) override;
    /// @brief "Quellar Targa Codec version 1.0.0".
    const char* GetInfo() override;
};

} // namespace qeltexture
