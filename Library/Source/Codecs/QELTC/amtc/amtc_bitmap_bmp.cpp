/*
 * Moves bitmaps between memory and uncompressed 24-bit BMP, through a named file or the standard
 * streams. The two readers differ only in how they get bytes: a file is parsed straight from its
 * stream, standard input from a memory buffer, and both end in one parser that empties the bitmap
 * before it looks at the data. The writers narrow down from whole bitmap to window to one shared
 * routine that emits header and rows. A call returns 1 or 0, and the reason for a 0 is left in the
 * bitmap's error field unless the bitmap pointer is null.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_util.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_zio.h"
#include "Tools/QELTByteReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using qeltexture::QELTByteReader;

namespace {

/// Standard input is buffered in memory up to this many bytes before it is parsed.
constexpr size_t kMaxStdinBytes = size_t(1) << 28;

/// @brief Frees the bitmap's pixels and records size 0.
void dropPixels(bitmap_t* bitmap)
{
    // The free needs the old width and height, so the size is reset only afterwards.
    util_free_2d(bitmap->width, bitmap->height, reinterpret_cast<void**>(bitmap->pixels));
    bitmap->pixels = nullptr;
    bitmap->width = 0;
    bitmap->height = 0;
}

/// @brief Frees the bitmap's palette.
void dropPalette(bitmap_t* bitmap)
{
    std::free(bitmap->palette);
    bitmap->palette = nullptr;
    bitmap->palette_count = 0;
}

/// @brief Records a reading failure; every failure but an unsupported layout frees the palette.
int readFailed(bitmap_t* bitmap, int error)
{
    // After an unsupported layout the caller can still read the header fields and the palette,
    // although the call returns 0 and there are no pixels.
    if (error != BITMAP_ERR_UNSUPPORTED) dropPalette(bitmap);
    bitmap->error = error;
    return 0;
}

/// @brief Parses a BMP file from the reader into the bitmap (24 bits uncompressed only).
int bitmap_read_internal(bitmap_t* bitmap, QELTByteReader& reader)
{
    // The old content goes first, so a read that fails from here on leaves a bitmap of size 0
    // without storage, not the previous image.
    dropPixels(bitmap);
    dropPalette(bitmap);
    if (!reader.ok()) return readFailed(bitmap, BITMAP_ERR_OPEN);

    const uint8_t b0 = reader.readU8();
    const uint8_t b1 = reader.readU8();
    if (!reader.ok()) return readFailed(bitmap, BITMAP_ERR_TRUNCATED);
    if (b0 != 'B' || b1 != 'M') return readFailed(bitmap, BITMAP_ERR_NOT_BMP);

    // Fields are read in groups and checked once per group, which relies on the reader's ok()
    // staying false after a short read. Header fields are stored as they arrive, so a failed read
    // can leave some of them changed.
    bitmap->file_size = reader.readU32();
    reader.skip(4);
    bitmap->data_offset = reader.readU32();
    const uint32_t infoSize = reader.readU32();
    if (!reader.ok()) return readFailed(bitmap, BITMAP_ERR_TRUNCATED);
    // This check must stay ahead of the skip of infoSize - 40 below: a smaller size would wrap the
    // unsigned subtraction. The accepted sizes skip 0, 68 or 84 extra bytes.
    if (infoSize != 40 && infoSize != 108 && infoSize != 124) return readFailed(bitmap, BITMAP_ERR_HEADER);

    // Width and height stay in locals until the pixels exist, because the bitmap's own size has to
    // match its storage.
    const int32_t width = static_cast<int32_t>(reader.readU32());
    const int32_t height = static_cast<int32_t>(reader.readU32());
    const uint16_t layers = reader.readU16();
    const uint16_t bitCount = reader.readU16();
    const uint32_t compression = reader.readU32();
    bitmap->image_size = reader.readU32();
    bitmap->x_resolution = reader.readU32();
    bitmap->y_resolution = reader.readU32();
    bitmap->colours_used = reader.readU32();
    bitmap->colours_important = reader.readU32();
    reader.skip(infoSize - 40);
    if (!reader.ok()) return readFailed(bitmap, BITMAP_ERR_TRUNCATED);
    if (layers != 1) return readFailed(bitmap, BITMAP_ERR_HEADER);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return readFailed(bitmap, BITMAP_ERR_BIT_COUNT);
    if (compression > 3) return readFailed(bitmap, BITMAP_ERR_COMPRESSION);
    bitmap->bit_count = bitCount;
    bitmap->compression = static_cast<int32_t>(compression);

    if (bitCount <= 8) {
        // The palette length follows from the bit count alone: 1 bit gives 2 entries, 4 bits 16, 8
        // bits 256.
        const int32_t count = bitCount == 1 ? 2 : (bitCount == 4 ? 16 : 256);
        unsigned char* palette = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(count) * 4u));
        if (!palette) return readFailed(bitmap, BITMAP_ERR_MEMORY);
        // The palette is attached before it is filled, so that readFailed frees it if the file
        // ends among the entries.
        bitmap->palette = palette;
        bitmap->palette_count = count;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t entry[4] = {0, 0, 0, 0};
            reader.read(entry, 4);
            // The file holds each entry as B, G, R and a reserved byte; the order is turned to R,
            // G, B and the fourth byte is replaced by 255.
            palette[i * 4 + 0] = entry[2];
            palette[i * 4 + 1] = entry[1];
            palette[i * 4 + 2] = entry[0];
            palette[i * 4 + 3] = 255;
        }
        if (!reader.ok()) return readFailed(bitmap, BITMAP_ERR_TRUNCATED);
    }
    // Placed after the palette step on purpose: refusing earlier would lose the palette that this
    // error code preserves.
    if (bitCount != 24 || compression != 0) return readFailed(bitmap, BITMAP_ERR_UNSUPPORTED);

    // A negative height is a top-down file; absurd sides are refused before anything is allocated.
    if (width <= 0 || width > BITMAP_MAX_FILE_SIDE || height == 0 || height < -BITMAP_MAX_FILE_SIDE ||
        height > BITMAP_MAX_FILE_SIDE)
        return readFailed(bitmap, BITMAP_ERR_DIMENSIONS);
    const bool bTopDown = height < 0;
    // The range check above keeps height at -65536 or more, so the negation cannot overflow.
    const int32_t rows = bTopDown ? -height : height;
    // With 24 bits there is no palette, so the position here is 14 + infoSize, for example 54 with
    // a 40-byte header; pixel data may start there or later, with any gap skipped by the seek.
    if (bitmap->data_offset < reader.position()) return readFailed(bitmap, BITMAP_ERR_DIMENSIONS);
    if (!reader.seek(bitmap->data_offset)) return readFailed(bitmap, BITMAP_ERR_TRUNCATED);
    // Rows are padded to a multiple of 4 bytes, and for 3-byte pixels the padding equals width %
    // 4: width 5 gives 15 + 1 = 16, width 6 gives 18 + 2 = 20.
    const uint64_t rowBytes = uint64_t(width) * 3u + uint64_t(width % 4);
    // Comparing with the bytes left before allocating keeps a tiny file with huge sides from
    // claiming gigabytes. The product can reach about 12.9 billion, hence 64 bits. The last row's
    // padding must be present too.
    if (rowBytes * uint64_t(rows) > reader.remaining()) return readFailed(bitmap, BITMAP_ERR_TRUNCATED);

    uint32_t** pixels = reinterpret_cast<uint32_t**>(util_alloc_2d(width, rows, sizeof(uint32_t), nullptr));
    unsigned char* row = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(rowBytes)));
    // Either allocation may have failed alone, so both are released here.
    if (!pixels || !row) {
        util_free_2d(width, rows, reinterpret_cast<void**>(pixels));
        std::free(row);
        return readFailed(bitmap, BITMAP_ERR_MEMORY);
    }
    for (int32_t r = 0; r < rows; ++r) {
        if (!reader.read(row, rowBytes)) {
            util_free_2d(width, rows, reinterpret_cast<void**>(pixels));
            std::free(row);
            return readFailed(bitmap, BITMAP_ERR_TRUNCATED);
        }
        // Bottom-up files start with the lowest row: with 4 rows, r = 0 lands at y = 3 and r = 3
        // at y = 0.
        const int32_t y = bTopDown ? r : rows - 1 - r;
        for (int32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * 3;
            // Blue sits in the lowest byte and alpha is set opaque: file bytes 0x10, 0x20, 0x30
            // become 0xFF302010.
            pixels[x][y] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | 0xFF000000u;
        }
    }
    std::free(row);
    // Ownership passes to the bitmap only once every row is in, so no failure path exposes
    // half-filled pixels. The alpha flag is left as it was.
    bitmap->pixels = pixels;
    bitmap->width = width;
    bitmap->height = rows;
    bitmap->error = BITMAP_ERR_NONE;
    return 1;
}

/// @brief True when the window lies inside the bitmap and is not empty.
bool windowInside(const bitmap_t* bitmap, int x, int y, int width, int height)
{
    // The sums are taken in 64 bits because x + width can exceed the int range for a large x,
    // which would let a bad window pass.
    return x >= 0 && y >= 0 && width > 0 && height > 0 && int64_t(x) + width <= bitmap->width &&
           int64_t(y) + height <= bitmap->height;
}

/// @brief True when the bitmap has storage and the window lies inside it; else records the error.
bool windowWritable(bitmap_t* bitmap, int x, int y, int width, int height)
{
    if (!bitmap->pixels) {
        bitmap->error = BITMAP_ERR_NO_STORAGE;
        return false;
    }
    if (!windowInside(bitmap, x, y, width, height)) {
        bitmap->error = BITMAP_ERR_OUTSIDE;
        return false;
    }
    return true;
}

/// @brief Writes a 16-bit little-endian field; false on a short write.
bool put16(zio_file_t file, uint16_t v) { return zio_file_write(&v, 2, file) == 2; }
/// @brief Writes a 32-bit little-endian field; false on a short write.
bool put32(zio_file_t file, uint32_t v) { return zio_file_write(&v, 4, file) == 4; }

/// @brief Writes a window of the bitmap as a 24-bit BMP to an open little-endian handle.
int bitmap_write_window_internal(bitmap_t* bitmap, zio_file_t file, int x, int y, int width, int height)
{
    // Repeated here because the standard output path arrives without having checked the window.
    if (!windowWritable(bitmap, x, y, width, height)) return 0;
    const uint64_t pad = uint64_t(width % 4);
    const uint64_t rowBytes = uint64_t(width) * 3u + pad;
    // 54 is the 14-byte file header plus the 40-byte information header; a 5 x 2 window gives 54 +
    // 2 * 16 = 86. The header stores this size in 32 bits, so larger results are refused.
    const uint64_t fileSize = 54u + uint64_t(height) * rowBytes;
    if (fileSize > 0xFFFFFFFFull) {
        bitmap->error = BITMAP_ERR_DIMENSIONS;
        return 0;
    }
    // Zeroed because the pixel loop fills only width * 3 bytes; the padding at the end of the row
    // keeps these zeros in each row written.
    unsigned char* row = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(rowBytes), 1));
    if (!row) {
        bitmap->error = BITMAP_ERR_MEMORY;
        return 0;
    }
    // The signature is two characters rather than a 16-bit number, so it goes through a copy of
    // the handle that has no byte order.
    bool ok = zio_file_write("BM", 2, zio_file_t{file.compressed, file.ok, ZIO_BYTE_ORDER_NONE, file.stream}) == 2;
    // The order of these calls is the file layout, and the first failed write stops the chain. The
    // height is written positive, which marks the rows as bottom-up and ties it to the descending
    // loop below.
    ok = ok && put32(file, static_cast<uint32_t>(fileSize)) && put32(file, 0) && put32(file, 54) &&
         put32(file, 40) && put32(file, static_cast<uint32_t>(width)) && put32(file, static_cast<uint32_t>(height)) &&
         put16(file, 1) && put16(file, 24);
    // Six zero fields complete the header: compression, image size, both resolutions and both
    // colour counts.
    for (int i = 0; i < 6 && ok; ++i) ok = put32(file, 0);
    for (int r = height - 1; r >= 0 && ok; --r) {
        for (int i = 0; i < width; ++i) {
            // Columns come first in the storage, so the window's offset x picks the column and y +
            // r the pixel within it. The alpha byte is dropped.
            const uint32_t word = bitmap->pixels[x + i][y + r];
            row[i * 3 + 0] = static_cast<unsigned char>(word & 0xFFu);
            row[i * 3 + 1] = static_cast<unsigned char>((word >> 8) & 0xFFu);
            row[i * 3 + 2] = static_cast<unsigned char>((word >> 16) & 0xFFu);
        }
        ok = zio_file_write(row, static_cast<size_t>(rowBytes), file) == rowBytes;
    }
    std::free(row);
    bitmap->error = ok ? BITMAP_ERR_NONE : BITMAP_ERR_WRITE;
    return ok ? 1 : 0;
}

/// @brief Reports that compressed bitmap files are not supported.
int compressedRefused(bitmap_t* bitmap)
{
    fprintf_flush(stderr, "No compression support in bitmap_write_*().\n");
    bitmap->error = BITMAP_ERR_OPEN;
    return 0;
}

} // namespace

// If the file does not open, the bitmap keeps its earlier pixels and only the error changes.
int bitmap_read(bitmap_t* bitmap, const char* path)
{
    if (!bitmap) return 0;
    zio_file_t file = zio_file_open(path, "rb", 0, ZIO_BYTE_ORDER_LITTLE);
    if (!file.ok) {
        bitmap->error = BITMAP_ERR_OPEN;
        return 0;
    }
    QELTByteReader reader(file.stream);
    const int result = bitmap_read_internal(bitmap, reader);
    zio_file_close(file);
    return result;
}

int bitmap_read_stdin(bitmap_t* bitmap)
{
    if (!bitmap) return 0;
    zio_file_t file = zio_file_open_stdin("rb", 0, ZIO_BYTE_ORDER_LITTLE);
    if (!file.ok) {
        bitmap->error = BITMAP_ERR_OPEN;
        return 0;
    }
    // Standard input may be a pipe, so it is buffered (up to a bound) and parsed from memory.
    size_t capacity = 1 << 16;
    size_t size = 0;
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    if (!buffer) {
        bitmap->error = BITMAP_ERR_MEMORY;
        return 0;
    }
    for (;;) {
        // The buffer doubles from 64 KiB, reaching the bound of 256 MiB after 12 doublings. Once
        // that is full, reading stops and the parser works on what was kept, reporting truncation
        // if the pixels reach beyond it.
        if (size == capacity) {
            if (capacity >= kMaxStdinBytes) break;
            // The result goes to a separate pointer because a failed realloc leaves the old block
            // allocated, and it still has to be freed.
            unsigned char* grown = static_cast<unsigned char*>(std::realloc(buffer, capacity * 2));
            if (!grown) {
                std::free(buffer);
                bitmap->error = BITMAP_ERR_MEMORY;
                return 0;
            }
            buffer = grown;
            capacity *= 2;
        }
        // A pipe may deliver less than asked for, so only a read of 0 bytes ends the loop.
        const size_t n = zio_file_read(buffer + size, capacity - size, file);
        if (n == 0) break;
        size += n;
    }
    QELTByteReader reader(buffer, size);
    const int result = bitmap_read_internal(bitmap, reader);
    std::free(buffer);
    return result;
}

int bitmap_write(bitmap_t* bitmap, const char* path, int compressed)
{
    // Needed although the callee checks too, since the bitmap's width and height are read to build
    // the arguments.
    if (!bitmap) return 0;
    return bitmap_write_window(bitmap, path, compressed, 0, 0, bitmap->width, bitmap->height);
}

int bitmap_write_window(bitmap_t* bitmap, const char* path, int compressed, int x, int y, int width, int height)
{
    if (!bitmap) return 0;
    if (compressed) return compressedRefused(bitmap);
    // A window outside the bitmap is refused before the file is created or truncated.
    if (!windowWritable(bitmap, x, y, width, height)) return 0;
    zio_file_t file = zio_file_open(path, "wb", 0, ZIO_BYTE_ORDER_LITTLE);
    if (!file.ok) {
        bitmap->error = BITMAP_ERR_OPEN;
        return 0;
    }
    int result = bitmap_write_window_internal(bitmap, file, x, y, width, height);
    // Buffered data may fail to reach the disk only now, for example when it is full, so the flush
    // decides success. An earlier failure keeps its own error code.
    if (std::fflush(file.stream) != 0 && result) {
        result = 0;
        bitmap->error = BITMAP_ERR_WRITE;
    }
    // Closed before the removal, as some platforms refuse to delete an open file.
    zio_file_close(file);
    if (!result) std::remove(path); // no partial or empty file is left behind
    return result;
}

int bitmap_write_stdout(bitmap_t* bitmap, int compressed)
{
    if (!bitmap) return 0;
    return bitmap_write_window_stdout(bitmap, compressed, 0, 0, bitmap->width, bitmap->height);
}

int bitmap_write_window_stdout(bitmap_t* bitmap, int compressed, int x, int y, int width, int height)
{
    if (!bitmap) return 0;
    if (compressed) return compressedRefused(bitmap);
    zio_file_t file = zio_file_open_stdout("wb", 0, ZIO_BYTE_ORDER_LITTLE);
    if (!file.ok) {
        bitmap->error = BITMAP_ERR_OPEN;
        return 0;
    }
    const int result = bitmap_write_window_internal(bitmap, file, x, y, width, height);
    std::fflush(file.stream);
    return result;
}
