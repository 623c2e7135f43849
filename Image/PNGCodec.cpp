/*
 * Converts between PNG files and tightly packed RGBA8 pixels through libpng. Loading sets up
 * transformations that bring the accepted colour types to four 8-bit channels, then decodes
 * straight into the output buffer through a table of row pointers. Saving points such a table at
 * the caller's pixels and writes them without conversion. In both directions a libpng error jumps
 * back to a recovery block that releases what has been acquired so far.
 */
#include "Image/PNGCodec.h"

#include "Image/ImageFileSupport.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <new>

namespace qeltexture {
namespace {

const char* const kPNGCodecInfo = "LibPNG version 1.5.12";

} // namespace

bool CQELPngIO::IsValidImage(const char* path)
{
    unsigned char signature[8];
    return QELImageReadSignature(path, signature, 8) && png_sig_cmp(signature, 0, 8) == 0;
}

const char* CQELPngIO::GetInfo()
{
    return kPNGCodecInfo;
}

bool CQELPngIO::LoadImage(const char* path, unsigned char*& data, unsigned int& width,
                          unsigned int& height)
{
    if (!path) return false;
    // The structures must be created with the version of the library the code is built with.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Assigned after the recovery point is set, so kept in memory across the long jump.
    FILE* volatile file = nullptr;
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    // libpng errors raised below return here with a non-zero value. Whatever has not been acquired
    // yet is still null, so the deletes do nothing and the file check skips fclose.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete[] rows;
        delete[] pixels;
        if (file) fclose(file);
        return false;
    }
    file = fopen(path, "rb");
    if (!file) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 imageWidth = 0;
    png_uint_32 imageHeight = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &imageWidth, &imageHeight, &bitDepth, &colourType, &interlace,
                 nullptr, nullptr);

    // Reduces 16-bit channels to 8 bits; the expansions below turn palette entries into RGB, widen
    // 1-, 2- and 4-bit grey to 8 bits and turn tRNS transparency into alpha.
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_expand(png);
    } else if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand(png);
    } else if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_expand(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    // Adds an opaque fourth byte only where the pixels have no alpha channel; existing alpha is
    // kept.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Has to follow the transformation requests, because it makes png_get_rowbytes report the
    // converted row size.
    png_read_update_info(png, info);

    // The row size must match the buffer layout, since libpng writes full rows through bare
    // pointers: a width of 100 needs exactly 400 bytes.
    bool ok = QELImageSizeIsAcceptable(imageWidth, imageHeight) &&
              png_get_rowbytes(png, info) == uint64_t(imageWidth) * 4;
    if (ok) {
        // png_read_image writes every row or returns through the long jump.
        pixels = QELImageAllocatePixels(imageWidth, imageHeight, false);
        rows = new (std::nothrow) png_bytep[imageHeight];
        ok = pixels && rows;
    }
    if (ok) {
        for (png_uint_32 y = 0; y < imageHeight; ++y) rows[y] = pixels + uint64_t(y) * imageWidth * 4;
        png_read_image(png, rows);
        // Reads on to the end of the file, so an error after the last row still fails the load
        // through the recovery block.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    delete[] rows;
    fclose(file);
    // When ok is false this call also frees the pixels, which is why only rows is deleted above.
    return QELImageHandOver(ok, pixels, imageWidth, imageHeight, data, width, height);
}

bool CQELPngIO::SaveImage(const char* path, const unsigned char* data, unsigned int width,
                          unsigned int height)
{
    if (!path || !data || width == 0 || height == 0) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    FILE* volatile file = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        delete[] rows;
        if (file) QELImageCloseWritten(file, path, false);
        return false;
    }
    rows = new (std::nothrow) png_bytep[height];
    // Opened only once the row table exists, so a failed allocation does not truncate a file
    // already at the path.
    if (rows) file = fopen(path, "wb");
    if (!file) {
        png_destroy_write_struct(&png, &info);
        delete[] rows;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned int y = 0; y < height; ++y) {
        // The cast only satisfies libpng's non-const row type. For a width of 100, row 2 starts at
        // byte 800 of data.
        rows[y] = const_cast<png_bytep>(data + uint64_t(y) * width * 4);
    }
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    delete[] rows;
    // The stream moves to a local and file is cleared, leaving the final close with a single
    // owner.
    FILE* done = file;
    file = nullptr;
    return QELImageCloseWritten(done, path);
}

} // namespace qeltexture
