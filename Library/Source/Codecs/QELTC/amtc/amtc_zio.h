#pragma once
// The compressor kernel's file layer: a handle over a buffered file stream with an optional
// byte-order conversion of 2- and 4-byte items. Compressed files are not supported.
#include <cstddef>
#include <cstdio>

/// Byte-order modes of a zio handle.
enum {
    ZIO_BYTE_ORDER_NONE = 0,
    ZIO_BYTE_ORDER_LITTLE = 1,
    ZIO_BYTE_ORDER_BIG = 2
};

/// A kernel file handle, passed by value.
struct zio_file_t {
    int compressed; ///< always 0: compressed files are not supported
    int ok;         ///< 1 when the stream is usable
    int byte_order; ///< ZIO_BYTE_ORDER_NONE, _LITTLE or _BIG
    FILE* stream;   ///< null when not usable
};

/// @brief Opens a file with fopen; the handle is not ok when it failed or compression was asked for.
zio_file_t zio_file_open(const char* path, const char* mode, int compressed, int byte_order);
/// @brief A handle over standard input (never closed by zio_file_close).
zio_file_t zio_file_open_stdin(const char* mode, int compressed, int byte_order);
/// @brief A handle over standard output (never closed by zio_file_close).
zio_file_t zio_file_open_stdout(const char* mode, int compressed, int byte_order);
/// @brief Closes the handle's stream; the process's standard streams stay open.
void zio_file_close(zio_file_t file);
/// @brief 0: no compressed-file support.
int zio_have_z_files(void);
/// @brief Writes length bytes, converting a 2- or 4-byte item to the file's byte order; returns the
/// bytes written (0 for an unusable handle or an unknown byte-order mode).
size_t zio_file_write(const void* data, size_t length, zio_file_t file);
/// @brief Reads length bytes, converting a 2- or 4-byte item from the file's byte order; returns
/// the bytes read. A short 2- or 4-byte item has its missing bytes read as 0.
size_t zio_file_read(void* buffer, size_t length, zio_file_t file);
/// @brief fseek on the handle's stream; -1 for an unusable handle.
int zio_file_seek(long offset, int origin, zio_file_t file);
/// @brief ftell on the handle's stream; -1 for an unusable handle.
long zio_file_tell(zio_file_t file);
/// @brief feof on the handle's stream; 0 for an unusable handle.
int zio_file_eof(zio_file_t file);
/// @brief fgets on the handle's stream; null for an unusable handle.
char* zio_file_gets(char* buffer, int size, zio_file_t file);
/// @brief vfprintf to the handle's stream; its result (-1 for an unusable handle).
int zio_printf(zio_file_t file, const char* format, ...) __attribute__((format(printf, 2, 3)));
