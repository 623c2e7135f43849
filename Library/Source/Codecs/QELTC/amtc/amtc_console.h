#pragma once
// The compressor kernel's console and output helpers: printing with an immediate flush, the
// conversions between 8-bit and low-precision channels, the writers of block data as raw words or
// as text, little-endian word input and output, the dimension adjuster and a bounded append.
#include <cstddef>
#include <cstdint>
#include <cstdio>

/// @brief vprintf to standard output, then flushes it; vprintf's result.
int printf_flush(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// @brief vfprintf to the stream, flushing standard output and error; vfprintf's result (-1 for null).
int fprintf_flush(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// @brief A place to stop in a debugger: prints " " three times through printf_flush and returns
/// the last result; the arguments are not used.
int StepOverableAssert(...);
/// @brief Sum over R, G, B, A of the squared byte differences of two RGBA8 colours.
uint32_t SQColDist(const unsigned char* a, const unsigned char* b);
/// @brief Widens a 5-bit (or 4-bit) value to 8 bits; 0 for any other bit count.
int CLowTo8(int value, int bits);
/// @brief Narrows an 8-bit value to the given bit count, rounding to nearest.
int C8ToLow(int value, int bits);

/// @brief Writes the blocks of a pixelCount-pixel image (pixelCount >> 5 blocks at 2 bpp, >> 6 at
/// 1 bpp, >> 4 otherwise), each as its modulation word and its colour word with WriteU32; blocks
/// holds the two words of each block in that order. Nothing is written for a null pointer or
/// stream or no block; 1 when every word was written (also when there was none to write), else 0.
int WriteCompressedData(const uint32_t* blocks, FILE* stream, int bitsPerPixel, int pixelCount);
/// @brief Writes the same blocks (pixelCount / 32, / 64 or / 16 of them) as text of hexadecimal
/// byte literals, four words to a line, starting on a fresh line after a blank one; the last
/// print's result, 0 when nothing was printed (a null pointer or stream or no block).
int WriteCompressedDataAsText(const uint32_t* blocks, FILE* stream, int bitsPerPixel, int pixelCount);
/// @brief Writes the four bytes of a word, lowest first, each as "0x%.2x,", breaking the line
/// first when lineLimit words are on it already (a negative limit: a line break, then another);
/// counts the words of the current line in one process-wide counter. The last print's result.
int WriteU32LEAsChar(FILE* stream, uint32_t word, int lineLimit);
/// @brief Writes the word's four bytes, lowest first; 1, or 0 after "Warning! Write failed
/// WriteU32" (two spaces) on standard error when they could not all be written.
int WriteU32(FILE* stream, uint32_t word);
/// @brief Writes the four bytes of the float's bits, lowest first; 1, or 0 after "Warning! Write
/// failed in WriteFloat" on standard error when they could not all be written.
int WriteFloat(FILE* stream, float value);
/// @brief Reads four bytes as a little-endian word; after "Warning! File ran out in ReadU32" on
/// standard error, 0 when fewer than four could be read.
uint32_t ReadU32(FILE* stream);

/// @brief Brings an image's sides to what the compressor takes: the width down to a multiple of 8
/// (2 and 1 bpp) or 4, the height down to a multiple of 8 (1 bpp) or 4, each at most 4096, and sets
/// the twiddling-disabled flag when a side is not a power of two. Messages go to the debug stream
/// (the truncation notes only when verbose). The results are stored back; 1, or 0 when a side is
/// smaller than one block, which the compressor cannot take.
int MakeDimsCompatable(const char* imageName, int bitsPerPixel, int* width, int* height, int* twiddlingDisabled,
                       int verbose);

namespace amtc {

/// @brief The kernel's bounded append (kept apart from any C library function of the same name):
/// when text is at most size characters long, appends at most size minus that length characters
/// of suffix and a terminator, so text must hold size + 1 bytes; otherwise leaves it unchanged.
/// 1 when it appended, 0 when it left the text as it was (also for a null pointer).
int strcat_s(char* text, size_t size, const char* suffix);

} // namespace amtc
