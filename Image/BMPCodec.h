#pragma once
// Windows bitmap (BMP) files: reads the 12-byte core header and the 40-, 52-, 56-, 108- and
// 124-byte information headers with 1, 4, 8, 16, 24 and 32 bits per pixel, palettes, RLE8, RLE4
// and bit-field masks; writes 32-bit uncompressed bottom-up files.
#include "Image/QELImageIO.h"

#include <cstdint>
#include <cstdio>

namespace qeltexture {

/// The 14-byte file header.
struct BMPFileHeader {
    uint16_t uType = 0;        ///< "BM"
    uint32_t uFileSize = 0;
    uint16_t uReserved1 = 0;
    uint16_t uReserved2 = 0;
    uint32_t uDataOffset = 0;  ///< offset of the pixel data from the start of the file
};

/// The 12-byte core header.
struct BMPCoreHeader1 {
    uint32_t uHeaderSize = 12;
    uint16_t uWidth = 0;
    uint16_t uHeight = 0;
    uint16_t uPlanes = 1;
    uint16_t uBitCount = 0;
};

/// The information header in its largest (124-byte) form; shorter headers leave the later fields 0.
struct BMPInfoHeaderv5 {
    uint32_t uHeaderSize = 0;
    int32_t iWidth = 0;
    int32_t iHeight = 0;       ///< negative: rows stored top-down
    uint16_t uPlanes = 1;
    uint16_t uBitCount = 0;
    uint32_t uCompression = 0; ///< 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
    uint32_t uImageSize = 0;
    int32_t iXPelsPerMeter = 0;
    int32_t iYPelsPerMeter = 0;
    uint32_t uColoursUsed = 0;
    uint32_t uColoursImportant = 0;
    uint32_t uRedMask = 0;     ///< from the 52-byte header on
    uint32_t uGreenMask = 0;
    uint32_t uBlueMask = 0;
    uint32_t uAlphaMask = 0;   ///< from the 56-byte header on
    uint32_t uColourSpaceType = 0;
    int32_t aiEndpoints[9] = {};
    uint32_t uGammaRed = 0;
    uint32_t uGammaGreen = 0;
    uint32_t uGammaBlue = 0;
    uint32_t uIntent = 0;
    uint32_t uProfileData = 0;
    uint32_t uProfileSize = 0;
    uint32_t uReserved = 0;
};

/// The BMP codec.
class CQELBitmapIO : public CQELImageIO {
public:
    /// @brief True when the file starts with the bytes 'B', 'M'.
    bool IsValidImage(const char* path) override;
    /// @brief Reads a BMP file into newly allocated RGBA8 pixels.
    bool LoadImage(const char* path, unsigned char*& data, unsigned int& width,
                   unsigned int& height) override;
    /// @brief Writes the pixels as a 32-bit uncompressed bottom-up BMP file.
    bool SaveImage(const char* path, const unsigned char* data, unsigned int width,
                   unsigned int height) override;
    /// @brief "Quellar Bitmap Codec version 1.1.0".
    const char* GetInfo() override;

    /// @brief Fills the width x height RGBA8 pixels of a core-header image from the file.
    bool ReadColoursCorev1(FILE* file, unsigned char* pixels, const BMPCoreHeader1& core,
                           BMPFileHeader& fileHeader);
    /// @brief Fills the width x |height| RGBA8 pixels of an information-header image from the file.
    bool ReadColoursInfo(FILE* file, unsigned char* pixels, BMPInfoHeaderv5& info,
                         BMPFileHeader& fileHeader);
};

} // namespace qeltexture
