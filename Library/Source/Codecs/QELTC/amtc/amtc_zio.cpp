/*
 * Wraps a C FILE stream in a small handle passed by value and swaps the bytes of 2- and 4-byte
 * items on the way in and out. Each open function ends in either a usable handle or one marked not
 * ok, and the read, write, seek and text calls test that first, so a failed open shows up as
 * failed calls. Copies of a handle share one stream, so none may be used after a close that really
 * closed it. Blocks of other sizes pass through unconverted.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_zio.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_endian.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

/// @brief A handle that is not usable.
zio_file_t unusableHandle(int compressed, int byte_order)
{
    // The requested compression flag and byte order are kept, but the null stream and ok = 0 make
    // usable refuse the handle.
    zio_file_t file;
    file.compressed = compressed;
    file.ok = 0;
    file.byte_order = byte_order;
    file.stream = nullptr;
    return file;
}

/// @brief A handle over an already open stream.
zio_file_t handleOver(FILE* stream, int compressed, int byte_order)
{
    endian_init();
    if (compressed) return unusableHandle(1, byte_order);
    zio_file_t file = unusableHandle(0, byte_order);
    file.stream = stream;
    file.ok = stream ? 1 : 0;
    return file;
}

/// @brief True when the handle may be read or written.
bool usable(const zio_file_t& file) { return !file.compressed && file.ok && file.stream; }

/// @brief True for the process's standard streams, which the file layer never closes.
bool isStandardStream(FILE* stream) { return stream == stdin || stream == stdout || stream == stderr; }

/// @brief Converts a 2- or 4-byte item between host and file order in place; false for an unknown mode.
bool convertItem(unsigned char* item, size_t length, int byte_order)
{
    // Size alone decides what counts as an item, so an array must be passed one element at a time
    // to be converted, and a 4-byte run of raw text would be converted too.
    if (byte_order == ZIO_BYTE_ORDER_NONE || (length != 2 && length != 4)) return true;
    if (byte_order != ZIO_BYTE_ORDER_LITTLE && byte_order != ZIO_BYTE_ORDER_BIG) return false;
    if (length == 4) {
        uint32_t v;
        // memcpy moves the value in and out because a byte buffer need not be aligned for an
        // integer.
        std::memcpy(&v, item, 4);
        v = byte_order == ZIO_BYTE_ORDER_BIG ? endian_convert_u32_be(v) : endian_convert_u32_le(v);
        std::memcpy(item, &v, 4);
    } else {
        uint16_t v;
        std::memcpy(&v, item, 2);
        v = byte_order == ZIO_BYTE_ORDER_BIG ? endian_convert_u16_be(v) : endian_convert_u16_le(v);
        std::memcpy(item, &v, 2);
    }
    return true;
}

} // namespace

zio_file_t zio_file_open(const char* path, const char* mode, int compressed, int byte_order)
{
    endian_init();
    // Refused before fopen, so no stream is left open without an owner and a "w" mode does not
    // empty an existing file.
    if (compressed) return unusableHandle(1, byte_order);
    if (!path || !mode) return unusableHandle(0, byte_order);
    return handleOver(std::fopen(path, mode), 0, byte_order);
}

zio_file_t zio_file_open_stdin(const char* /*mode*/, int compressed, int byte_order)
{
    return handleOver(stdin, compressed, byte_order);
}

zio_file_t zio_file_open_stdout(const char* /*mode*/, int compressed, int byte_order)
{
    return handleOver(stdout, compressed, byte_order);
}

void zio_file_close(zio_file_t file)
{
    // An unusable handle has no stream, so closing the result of a failed open does nothing.
    if (file.compressed || !file.stream) return;
    // Closing a standard stream would silently end the process's own input or output.
    if (isStandardStream(file.stream)) {
        std::fflush(file.stream);
        return;
    }
    std::fclose(file.stream);
}

// Agrees with the open functions, which refuse every request for compression.
int zio_have_z_files(void) { return 0; }

size_t zio_file_write(const void* data, size_t length, zio_file_t file)
{
    if (!usable(file) || (!data && length)) return 0;
    if (file.byte_order != ZIO_BYTE_ORDER_NONE && (length == 2 || length == 4)) {
        unsigned char item[4];
        std::memcpy(item, data, length); // the caller's buffer stays as it was
        // An unknown mode fails here, before anything reaches the stream.
        if (!convertItem(item, length, file.byte_order)) return 0;
        return std::fwrite(item, 1, length, file.stream);
    }
    return std::fwrite(data, 1, length, file.stream);
}

size_t zio_file_read(void* buffer, size_t length, zio_file_t file)
{
    if (!usable(file) || (!buffer && length)) return 0;
    if (file.byte_order != ZIO_BYTE_ORDER_NONE && (length == 2 || length == 4)) {
        // Checked before the read so that an unknown mode consumes no input; it also means
        // convertItem below cannot fail.
        if (file.byte_order != ZIO_BYTE_ORDER_LITTLE && file.byte_order != ZIO_BYTE_ORDER_BIG) return 0;
        unsigned char item[4] = {0, 0, 0, 0};
        const size_t n = std::fread(item, 1, length, file.stream);
        convertItem(item, length, file.byte_order);
        // The whole item is stored even after a short read, so the caller must compare the
        // returned count with length to notice one.
        std::memcpy(buffer, item, length);
        return n;
    }
    return std::fread(buffer, 1, length, file.stream);
}

int zio_file_seek(long offset, int origin, zio_file_t file)
{
    if (!usable(file)) return -1;
    return std::fseek(file.stream, offset, origin);
}

long zio_file_tell(zio_file_t file)
{
    if (!usable(file)) return -1;
    return std::ftell(file.stream);
}

int zio_file_eof(zio_file_t file)
{
    if (!usable(file)) return 0;
    // The end flag is set only once a read has run into the end, so it is still 0 right after the
    // last byte has been read.
    return std::feof(file.stream);
}

char* zio_file_gets(char* buffer, int size, zio_file_t file)
{
    if (!usable(file) || !buffer || size <= 0) return nullptr;
    // At most size - 1 characters are read, and a newline that fits is kept in the buffer.
    return std::fgets(buffer, size, file.stream);
}

int zio_printf(zio_file_t file, const char* format, ...)
{
    if (!usable(file) || !format) return -1;
    va_list args;
    va_start(args, format);
    // Formatted text goes straight to the stream; the handle's byte order plays no part.
    const int result = std::vfprintf(file.stream, format, args);
    va_end(args);
    return result;
}
