#pragma once
// PNG files through the system libpng: every file is read expanded to 8-bit RGBA; files are
// written as 8-bit RGBA, non-interlaced.
#include "Image/QELImageIO.h"

namespace qeltexture {

/// The PNG codec.
class CQELPngIO : public CQELImageIO {
public:
    /// @brief True when the first 8 bytes of the file are the PNG signature.
    bool IsValidImage(const char* path) override;
    /// @brief Decodes the file expanded to 8-bit RGBA into newly allocated pixels.
    bool LoadImage(const char* path, unsigned char*& data, unsigned int& width,
                   unsigned int& height) override;
    /// @brief Writes an 8-bit RGBA, non-interlaced PNG.
    bool SaveImage(const char* path, const unsigned char* data, unsigned int width,
                   unsigned int height) override;
    /// @brief "LibPNG version 1.5.12".
    const char* GetInfo() override;
};

} // namespace qeltexture
