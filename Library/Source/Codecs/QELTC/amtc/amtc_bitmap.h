#pragma once
// The compressor kernel's plain bitmap record: column-major 32-bit pixels (bytes B, G, R, A),
// with creation, resizing, pixel access, rectangle copies and transforms, fills, lines and a
// reader and writer of uncompressed 24-bit BMP files.
#include <cstdint>

/// Error codes recorded by every bitmap function for its last call.
enum {
    BITMAP_ERR_NONE = 0,         ///< success
    BITMAP_ERR_OPEN = 1,         ///< the file did not open (or a compressed file was asked for)
    BITMAP_ERR_MEMORY = 2,       ///< out of memory
    BITMAP_ERR_NO_STORAGE = 3,   ///< the bitmap has no pixel storage
    BITMAP_ERR_OUTSIDE = 4,      ///< a position or rectangle outside the bitmap, or width 0
    BITMAP_ERR_NOT_BMP = 5,      ///< the file does not start with "BM"
    BITMAP_ERR_HEADER = 6,       ///< unknown information header size or a layer count other than 1
    BITMAP_ERR_BIT_COUNT = 7,    ///< a bit count other than 1, 4, 8, 16, 24 or 32
    BITMAP_ERR_COMPRESSION = 8,  ///< a compression value other than 0 to 3
    BITMAP_ERR_UNSUPPORTED = 9,  ///< not 24 bits per pixel uncompressed
    BITMAP_ERR_TRANSFORM = 10,   ///< a transform number above 5
    BITMAP_ERR_TRUNCATED = 11,   ///< the file ends before its header, palette or pixels do
    BITMAP_ERR_DIMENSIONS = 12,  ///< a width or height that is zero, negative or too large, or a
                                 ///< data offset inside the headers
    BITMAP_ERR_WRITE = 13        ///< a write to the file failed
};

/// Largest side the BMP reader accepts.
constexpr int32_t BITMAP_MAX_FILE_SIDE = 65536;

/// The kernel's bitmap record.
struct bitmap_t {
    uint32_t file_size;         ///< from a read BMP file header
    uint32_t data_offset;       ///< from a read BMP file header
    int32_t width;              ///< pixels across
    int32_t height;             ///< pixels down
    uint16_t bit_count;         ///< from a read BMP information header
    int32_t compression;        ///< from a read BMP information header (0 to 3)
    uint32_t image_size;        ///< from a read BMP information header
    uint32_t x_resolution;      ///< from a read BMP information header
    uint32_t y_resolution;      ///< from a read BMP information header
    uint32_t colours_used;      ///< from a read BMP information header
    uint32_t colours_important; ///< from a read BMP information header
    unsigned char* palette;     ///< entries R, G, B, 255 of a read file of at most 8 bits; or null
    int32_t palette_count;      ///< 2, 16 or 256
    uint32_t** pixels;          ///< width columns of height pixels (B, G, R, A bytes)
    int32_t alpha;              ///< 1 when the bitmap keeps alpha
    int32_t error;              ///< code of the last call
};

/// @brief A width x height bitmap filled with *fill (or opaque magenta); null when a side is not
/// positive or memory runs out.
bitmap_t* new_bitmap(int width, int height, int alpha, const uint32_t* fill);
/// @brief A bitmap with no pixel storage and size 0; null when memory runs out.
bitmap_t* new_empty_bitmap(int alpha);
/// @brief Frees the pixels, the palette and the record; null is ignored.
void delete_bitmap(bitmap_t* bitmap);
/// @brief 1 and the size when the bitmap has storage and a non-zero width, else 0.
int bitmap_get_size(bitmap_t* bitmap, int* width, int* height);
/// @brief Non-zero when the bitmap has no storage or width 0.
int bitmap_is_empty(const bitmap_t* bitmap);
/// @brief The code of the last call.
int bitmap_get_error(const bitmap_t* bitmap);
/// @brief Resizes keeping the overlapping pixels, aligned by anchor (bits 0-1 horizontal, 2-3
/// vertical: 0 left/top, 1 centre, 2 or 3 right/bottom); new pixels take *fill or magenta.
int bitmap_set_size(bitmap_t* bitmap, int width, int height, const uint32_t* fill, int anchor);

/// @brief The pixel word at (x, y) into *value (may be null); 0 outside.
int bitmap_get_pixel(bitmap_t* bitmap, int x, int y, uint32_t* value);
/// @brief Stores the pixel word at (x, y), alpha 255 when the bitmap has no alpha; 0 outside.
int bitmap_set_pixel(bitmap_t* bitmap, int x, int y, uint32_t value);
/// @brief The channels of (x, y) (each output may be null); 0 outside.
int bitmap_get_pixel_rgba(bitmap_t* bitmap, int x, int y, int* red, int* green, int* blue, int* alpha);
/// @brief Stores the low 8 bits of each channel at (x, y), alpha 255 without alpha; 0 outside.
int bitmap_set_pixel_rgba(bitmap_t* bitmap, int x, int y, int red, int green, int blue, int alpha);
/// @brief The pixel word at (x, y) without checks.
uint32_t bitmap_get_pixel_fast(const bitmap_t* bitmap, int x, int y, uint32_t* value);
/// @brief Stores the raw word in every pixel of the rectangle clipped to the bitmap.
int bitmap_fill_solid_rect(int x, int y, int width, int height, bitmap_t* bitmap, uint32_t value);
/// @brief Stores the raw word along the line from (x0, y0) to (x1, y1), skipping points outside.
int bitmap_draw_line(int x0, int y0, int x1, int y1, bitmap_t* bitmap, uint32_t value);

/// @brief Copies (transform 0-5) a source rectangle into target at (tx, ty); with allocate the
/// target is (re)allocated to the rectangle's (transformed) size and takes the source's alpha flag.
int bitmap_copy_internal(bitmap_t* source, int x, int y, int width, int height, bitmap_t* target,
                         int tx, int ty, int allocate, int transform);
/// @brief The whole source into a target (re)allocated to its size.
int bitmap_copy(bitmap_t* source, bitmap_t* target);
/// @brief A source rectangle into a target (re)allocated to its size.
int bitmap_copy_rect(bitmap_t* source, int x, int y, int width, int height, bitmap_t* target);
/// @brief A source rectangle into an existing target at (tx, ty).
int bitmap_copy_rect_to_rect(bitmap_t* source, int x, int y, int width, int height, bitmap_t* target,
                             int tx, int ty);
/// @brief A transformed source rectangle into a (re)allocated target.
int bitmap_transform_rect(bitmap_t* source, int x, int y, int width, int height, bitmap_t* target,
                          int transform);

/// @brief Reads an uncompressed 24-bit BMP file into the bitmap.
int bitmap_read(bitmap_t* bitmap, const char* path);
/// @brief Reads an uncompressed 24-bit BMP file from standard input (left open).
int bitmap_read_stdin(bitmap_t* bitmap);
/// @brief Writes the whole bitmap as a 24-bit BMP file; a failed write removes the file.
int bitmap_write(bitmap_t* bitmap, const char* path, int compressed);
/// @brief Writes a window of the bitmap as a 24-bit BMP file; a failed write removes the file.
int bitmap_write_window(bitmap_t* bitmap, const char* path, int compressed, int x, int y, int width, int height);
/// @brief Writes the whole bitmap as a 24-bit BMP to standard output (left open).
int bitmap_write_stdout(bitmap_t* bitmap, int compressed);
/// @brief Writes a window of the bitmap as a 24-bit BMP to standard output (left open).
int bitmap_write_window_stdout(bitmap_t* bitmap, int compressed, int x, int y, int width, int height);
