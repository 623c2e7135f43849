#pragma once
// The interface every image file codec implements: recognise a file, read it into RGBA8 pixels
// (R, G, B, A bytes, rows top to bottom, back to back), write RGBA8 pixels, and name itself.

namespace qeltexture {

class CQELImageIO {
public:
    /// @brief Releases the codec.
    virtual ~CQELImageIO() {}
    /// @brief Whether this codec recognises the file (by its first bytes, or by its name).
    virtual bool IsValidImage(const char* path) = 0;
    /// @brief Reads the file; on success hands over width x height x 4 bytes (array new) of RGBA8.
    virtual bool LoadImage(const char* path, unsigned char*& data, unsigned int& width,
                           unsigned int& height) = 0;
    /// @brief Writes width x height RGBA8 pixels to the file.
    virtual bool SaveImage(const char* path, const unsigned char* data, unsigned int width,
                           unsigned int height) = 0;
    /// @brief A fixed information text naming the codec and its version.
    virtual const char* GetInfo() = 0;
};

} // namespace qeltexture
