#pragma once
// Turns a file into a texture and a texture into an image file for the tool: container files
// first, plain images second; brings a loaded texture to the one layout and orientation that the
// comparison works on.
#include <optional>

#include "Library/Source/Texture/Texture.h"

class CTextureLoader {
public:
    /// @brief A loader with every field zero (no image, no error, no message).
    CTextureLoader() : m_bFromImage(false), m_bError(false), m_pErrorMessage(nullptr) {}

    /// @brief The file's texture (a container, else an image as RGBA8), or a texture without data.
    qeltexture::CQELTexture loadFileToTexture(const char* path);
    /// @brief As loadFileToTexture, building the texture in place (no copy of its data); the
    /// optional holds a texture without data when nothing could be read. True when it holds data.
    bool loadFileIntoTexture(const char* path, std::optional<qeltexture::CQELTexture>& texture);
    /// @brief Converts the texture in place to linear RGBA8 and undoes its recorded flips; false
    /// when its pixel format could not be decoded.
    bool TidyTexture(qeltexture::CQELTexture& texture);
    /// @brief As TidyTexture with RGBA 32-bit float as the target.
    bool TidyTextureToFloat(qeltexture::CQELTexture& texture);
    /// @brief Writes one surface of an RGBA8 texture as a BMP, JPEG, PNG or TGA image chosen by the
    /// path's extension; false for another layout, a missing surface or a failed write.
    bool saveImageToFile(const qeltexture::CQELTexture& texture, const char* path, unsigned mipLevel,
                         unsigned arrayMember, unsigned face);

    /// @brief True when the last load built the texture from an image file.
    bool isFromImage() const { return m_bFromImage; }
    /// @brief True when the last load failed.
    bool hasError() const { return m_bError; }
    /// @brief Why the last load failed, or null.
    const char* getErrorMessage() const { return m_pErrorMessage; }

private:
    /// @brief Converts to the target layout (skipped when already there) and undoes the flips.
    bool tidyTo(qeltexture::CQELTexture& texture, qeltexture::PixelType target,
                qeltexture::EQELTVariableType channelType);

    bool m_bFromImage;
    bool m_bError;
    const char* m_pErrorMessage;
};

/// @brief The text after the last '.' of a path; the whole path when it has no dot.
qeltexture::CQELTString CompareFileExtension(const qeltexture::CQELTString& path);
