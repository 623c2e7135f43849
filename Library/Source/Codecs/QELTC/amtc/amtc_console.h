#pragma once
// The compressor kernel's printing and colour helpers: printing with an immediate flush and the
// conversions between 8-bit and low-precision channels.
#include <cstdint>
#include <cstdio>

/// @brief vprintf to standard output, then flushes it; vprintf's result.
int printf_flush(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// @brief vfprintf to the stream, flushing standard output and error; vfprintf's result (-1 for null).
int fprintf_flush(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// @brief Sum over R, G, B, A of the squared byte differences of two RGBA8 colours.
uint32_t SQColDist(const unsigned char* a, const unsigned char* b);
/// @brief Widens a 5-bit (or 4-bit) value to 8 bits; 0 for any other bit count.
int CLowTo8(int value, int bits);
/// @brief Narrows an 8-bit value to the given bit count, rounding to nearest.
int C8ToLow(int value, int bits);
