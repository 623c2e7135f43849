#include "Image/ImageFileSupport.h"

#include <new>

#include <sys/stat.h>

namespace qeltexture {

CQELImageFile::CQELImageFile(const char* path, const char* mode)
    : m_pFile(path ? fopen(path, mode) : nullptr)
{
}

CQELImageFile::~CQELImageFile()
{
    close();
}

bool CQELImageFile::close()
{
    if (!m_pFile) return true;
    bool ok = fclose(m_pFile) == 0;
    // Cleared whatever fclose returned, so the destructor or a second close() finds nothing left
    // to close.
    m_pFile = nullptr;
    return ok;
}

bool QELImageSizeIsAcceptable(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0) return false;
    // Bounding each side first keeps the product at 2^56 or less, so the 64-bit multiplication
    // below cannot wrap.
    if (width > kQELImageMaxPixels || height > kQELImageMaxPixels) return false;
    return width * height <= kQELImageMaxPixels;
}

unsigned char* QELImageAllocatePixels(uint64_t width, uint64_t height, bool zeroed)
{
    if (!QELImageSizeIsAcceptable(width, height)) return nullptr;
    if (!zeroed) return new (std::nothrow) unsigned char[width * height * 4];
    return new (std::nothrow) unsigned char[width * height * 4]();
}

bool QELImageHandOver(bool ok, unsigned char* pixels, uint64_t imageWidth, uint64_t imageHeight,
                      unsigned char*& data, unsigned int& width, unsigned int& height)
{
    if (!ok || !pixels) {
        delete[] pixels;
        return false;
    }
    data = pixels;
    width = static_cast<unsigned int>(imageWidth);
    height = static_cast<unsigned int>(imageHeight);
    return true;
}

bool QELImageReadSignature(const char* path, unsigned char* out, unsigned int count)
{
    CQELImageFile file(path, "rb");
    if (!file.get()) return false;
    return fread(out, 1, count, file.get()) == count;
}

void QELImageDiscardFailedWrite(const char* path)
{
    // lstat: a link is judged as the link, so neither it nor its target is removed.
    struct stat st;
    if (path && lstat(path, &st) == 0 && S_ISREG(st.st_mode)) std::remove(path);
}

bool QELImageCloseWritten(FILE* file, const char* path, bool ok)
{
    // fclose stands first so that it runs even when ok is already false.
    ok = fclose(file) == 0 && ok;
    if (!ok) QELImageDiscardFailedWrite(path);
    return ok;
}

bool QELImageWriteRowBGRA(FILE* file, const unsigned char* row, unsigned int width,
                          unsigned char* scratch)
{
    for (unsigned int x = 0; x < width; ++x) {
        // Swaps red and blue, so 10 20 30 255 becomes 30 20 10 255; scratch must hold 4 * width
        // bytes.
        scratch[4 * x + 0] = row[4 * x + 2];
        scratch[4 * x + 1] = row[4 * x + 1];
        scratch[4 * x + 2] = row[4 * x + 0];
        scratch[4 * x + 3] = row[4 * x + 3];
    }
    return fwrite(scratch, 4, width, file) == width;
}

} // namespace qeltexture
