#pragma once
// JPEG files through the system libjpeg: RGB with three components; alpha is dropped on writing
// and read as 255.
#include "Image/QELImageIO.h"

namespace qeltexture {

/// Information text of the JPEG codec (the last character is a grave accent).
extern const char* const KORDEX_JPG_STRING;

/// The JPEG codec.
class CQELJpegIO : public CQELImageIO {
public:
    /// @brief Creates the codec with the given save quality (1 to 100).
    explicit CQELJpegIO(unsigned int saveQuality = 85) : m_uSaveQuality(saveQuality) {}
    /// @brief True when the file starts FF D8 FF E0 (JFIF) or FF D8 FF E1 (EXIF).
    bool IsValidImage(const char* path) override;
    /// @brief Decodes the file into newly allocated RGBA8 pixels with alpha 255.
    bool LoadImage(const char* path, unsigned char*& data, unsigned int& width,
                   unsigned int& height) override;
    /// @brief Encodes the pixels' R, G and B at the save quality.
    bool SaveImage(const char* path, const unsigned char* data, unsigned int width,
                   unsigned int height) override;
    /// @brief KORDEX_JPG_STRING.
    const char* GetInfo() override;
    /// @brief Sets the save quality; values outside 1 to 100 make every later save fail.
    void setSaveQualityLevel(unsigned int quality) { m_uSaveQuality = quality; }

private:
    unsigned int m_uSaveQuality;
};

} // namespace qeltexture
