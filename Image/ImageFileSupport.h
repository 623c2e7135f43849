#pragma once
// Small helpers shared by the image codecs: a file handle that closes itself, the pixel buffer
// allocation with its size limits, the row writer of the uncompressed writers, and the discarding
// of a failed write, which the texture's container writers share.
#include <cstdint>
#include <cstdio>

namespace qeltexture {

/// Largest image the codecs read or write, in pixels (16384 x 16384, 1 GiB of RGBA8). Dimensions
/// from a file are checked against it before anything is allocated.
constexpr uint64_t kQELImageMaxPixels = uint64_t(1) << 28;

/// An open file that is closed exactly once: by close() or when the object goes out of scope.
class CQELImageFile {
public:
    /// @brief Opens the path in the given stdio mode; get() is null when that fails.
    CQELImageFile(const char* path, const char* mode);
    /// @brief Closes the file when it is still open.
    ~CQELImageFile();
    CQELImageFile(const CQELImageFile&) = delete;
    CQELImageFile& operator=(const CQELImageFile&) = delete;
    /// @brief The stream, null when the file is not open.
    FILE* get() const { return m_pFile; }
    /// @brief Closes the file now; false when the close (and its final flush) failed.
    bool close();

private:
    FILE* m_pFile = nullptr;
};

/// @brief True when width x height is a size the codecs accept: both non-zero, within the limit.
bool QELImageSizeIsAcceptable(uint64_t width, uint64_t height);

/// @brief Allocates width x height x 4 bytes with array new, zeroed unless the caller writes every
/// byte itself before handing them over (then a file that fails early never touches most of a
/// large buffer); null for an unacceptable size or when memory runs out.
unsigned char* QELImageAllocatePixels(uint64_t width, uint64_t height, bool zeroed = true);

/// @brief Ends a load: on success hands the pixels and size over to the caller's outputs and
/// returns true; on failure releases the pixels, leaves the outputs alone and returns false.
bool QELImageHandOver(bool ok, unsigned char* pixels, uint64_t imageWidth, uint64_t imageHeight,
                      unsigned char*& data, unsigned int& width, unsigned int& height);

/// @brief Reads the first count bytes of a file into out; false when it cannot be opened or is
/// shorter.
bool QELImageReadSignature(const char* path, unsigned char* out, unsigned int count);

/// @brief Removes what a writer that opened the path and then failed left there, so that no partly
/// written file passes for a whole one: only a regular file that stands at the path itself, never
/// a symbolic link (nor what it points to), a device or a pipe.
void QELImageDiscardFailedWrite(const char* path);

/// @brief Closes a stream a writer opened on the path: true when its writes (ok) and the close
/// succeeded; otherwise the partly written file is discarded and false returned.
bool QELImageCloseWritten(FILE* file, const char* path, bool ok = true);

/// @brief Writes the pixels of one RGBA8 row as B, G, R, A bytes; false when the write fails.
bool QELImageWriteRowBGRA(FILE* file, const unsigned char* row, unsigned int width,
                          unsigned char* scratch);

} // namespace qeltexture
