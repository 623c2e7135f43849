#include "Image/JPEGCodec.h"

#include "Image/ImageFileSupport.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

// jpeglib.h expects size_t and FILE to be declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace qeltexture {

const char* const KORDEX_JPG_STRING = "JpegLib version 8`";

namespace {

// The library's standard error manager plus a way back to the codec: a fatal error prints the
// library's message on standard error and returns to the codec instead of ending the process.
struct JPEGErrorManager {
    jpeg_error_mgr mStandard;
    jmp_buf mReturn;
    void (*pfnStandardEmit)(j_common_ptr, int) = nullptr;
    bool bDataEnded = false;
};

/// @brief Prints the library's message and returns to the codec's recovery point.
void jpegErrorExit(j_common_ptr info)
{
    JPEGErrorManager* manager = reinterpret_cast<JPEGErrorManager*>(info->err);
    (*info->err->output_message)(info);
    longjmp(manager->mReturn, 1);
}

/// @brief Passes messages to the standard emitter, and notes when the data ended before the
/// image did: the file ends early, or its scan data ends at a marker while the frame still has
/// blocks to decode (the frame declares more pixels than the data holds). The library then pads
/// the image and only warns.
void jpegEmitMessage(j_common_ptr info, int level)
{
    JPEGErrorManager* manager = reinterpret_cast<JPEGErrorManager*>(info->err);
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF ||
                      info->err->msg_code == JWRN_HIT_MARKER)) {
        manager->bDataEnded = true;
    }
    manager->pfnStandardEmit(info, level);
}

/// @brief Installs the standard error manager with the codec's exits.
jpeg_error_mgr* installErrorManager(JPEGErrorManager& manager)
{
    jpeg_error_mgr* standard = jpeg_std_error(&manager.mStandard);
    manager.pfnStandardEmit = standard->emit_message;
    standard->error_exit = jpegErrorExit;
    standard->emit_message = jpegEmitMessage;
    return standard;
}

} // namespace

bool CQELJpegIO::IsValidImage(const char* path)
{
    unsigned char signature[4];
    return QELImageReadSignature(path, signature, 4) && signature[0] == 0xFF &&
           signature[1] == 0xD8 && signature[2] == 0xFF &&
           (signature[3] == 0xE0 || signature[3] == 0xE1);
}

const char* CQELJpegIO::GetInfo()
{
    return KORDEX_JPG_STRING;
}

bool CQELJpegIO::LoadImage(const char* path, unsigned char*& data, unsigned int& width,
                           unsigned int& height)
{
    if (!path) return false;
    jpeg_decompress_struct info;
    JPEGErrorManager manager;
    info.err = installErrorManager(manager);
    // Assigned after the recovery point is set, so kept in memory across the long jump.
    FILE* volatile file = nullptr;
    unsigned char* volatile pixels = nullptr;
    JSAMPLE* volatile row = nullptr;
    if (setjmp(manager.mReturn)) {
        jpeg_destroy_decompress(&info);
        delete[] pixels;
        delete[] row;
        if (file) fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    file = fopen(path, "rb");
    if (!file) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    const uint64_t imageWidth = info.output_width;
    const uint64_t imageHeight = info.output_height;
    bool ok = QELImageSizeIsAcceptable(imageWidth, imageHeight) && info.output_components == 3;
    if (ok) {
        // Every row is written before the pixels are handed over.
        pixels = QELImageAllocatePixels(imageWidth, imageHeight, false);
        row = new (std::nothrow) JSAMPLE[imageWidth * 3];
        ok = pixels && row;
    }
    if (ok) {
        // Plain copies for the pixel loop; the recovery path only needs the volatile ones.
        JSAMPLE* const rowBuffer = row;
        unsigned char* const image = pixels;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {rowBuffer};
            const uint64_t y = info.output_scanline;
            // Once the data has ended the library only pads: stop at the first padded row.
            if (jpeg_read_scanlines(&info, rows, 1) != 1 || manager.bDataEnded) {
                ok = false;
                break;
            }
            unsigned char* out = image + y * imageWidth * 4;
            for (uint64_t x = 0; x < imageWidth; ++x) {
                out[4 * x + 0] = rowBuffer[3 * x + 0];
                out[4 * x + 1] = rowBuffer[3 * x + 1];
                out[4 * x + 2] = rowBuffer[3 * x + 2];
                out[4 * x + 3] = 255;
            }
        }
        if (ok) jpeg_finish_decompress(&info);
    }
    // A file cut short decodes to padding: it is not an image.
    ok = ok && !manager.bDataEnded;
    jpeg_destroy_decompress(&info);
    fclose(file);
    delete[] row;
    return QELImageHandOver(ok, pixels, imageWidth, imageHeight, data, width, height);
}

bool CQELJpegIO::SaveImage(const char* path, const unsigned char* data, unsigned int width,
                           unsigned int height)
{
    if (!path || !data || width == 0 || height == 0) return false;
    if (m_uSaveQuality < 1 || m_uSaveQuality > 100) return false;
    // JPEG dimensions are 16-bit, at most 65500.
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return false;
    jpeg_compress_struct info;
    JPEGErrorManager manager;
    info.err = installErrorManager(manager);
    FILE* volatile file = nullptr;
    JSAMPLE* volatile row = nullptr;
    if (setjmp(manager.mReturn)) {
        jpeg_destroy_compress(&info);
        delete[] row;
        if (file) QELImageCloseWritten(file, path, false);
        return false;
    }
    jpeg_create_compress(&info);
    row = new (std::nothrow) JSAMPLE[uint64_t(width) * 3];
    if (row) file = fopen(path, "wb");
    if (!file) {
        jpeg_destroy_compress(&info);
        delete[] row;
        return false;
    }
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, static_cast<int>(m_uSaveQuality), TRUE);
    jpeg_start_compress(&info, TRUE);
    JSAMPLE* const rowBuffer = row;
    while (info.next_scanline < info.image_height) {
        const unsigned char* in = data + uint64_t(info.next_scanline) * width * 4;
        for (uint64_t x = 0; x < width; ++x) {
            rowBuffer[3 * x + 0] = in[4 * x + 0];
            rowBuffer[3 * x + 1] = in[4 * x + 1];
            rowBuffer[3 * x + 2] = in[4 * x + 2];
        }
        JSAMPROW rows[1] = {rowBuffer};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    delete[] row;
    FILE* done = file;
    file = nullptr;
    return QELImageCloseWritten(done, path);
}

} // namespace qeltexture
