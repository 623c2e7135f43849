/*
 * Console, file and arithmetic helpers for a block-based texture compressor. Compressed blocks are
 * pairs of 32-bit words, and leave either as raw little-endian bytes or as hexadecimal text. The
 * raw path goes through one byte writer shared with the float output, and the text path goes
 * through the flushing printer. The text path also keeps its place on the line in a process-wide
 * counter, so a new dump has to reset it with a negative limit. Image sides are rounded, checked
 * and clamped before compression, and failures are reported through return values and printed
 * messages.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"

#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_front.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

int printf_flush(const char* format, ...)
{
    if (!format) return -1;
    va_list args;
    va_start(args, format);
    const int result = std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    return result;
}

int fprintf_flush(FILE* stream, const char* format, ...)
{
    if (!stream || !format) return -1;
    va_list args;
    va_start(args, format);
    const int result = std::vfprintf(stream, format, args);
    va_end(args);
    // Other streams stay buffered, so a successful result for a file does not prove the bytes have
    // reached it.
    if (stream == stdout || stream == stderr) std::fflush(stream);
    return result;
}

uint32_t SQColDist(const unsigned char* a, const unsigned char* b)
{
    uint32_t sum = 0;
    for (int c = 0; c < 4; ++c) {
        const int d = int(a[c]) - int(b[c]);
        // Squaring removes the sign before the cast, and the largest total, 4 * 255 * 255 =
        // 260100, fits easily.
        sum += static_cast<uint32_t>(d * d);
    }
    return sum;
}

int CLowTo8(int value, int bits)
{
    if (bits == 5) return qeltexture::QELTCWiden5To8(value);
    if (bits == 4) return qeltexture::QELTCWiden4To8(value);
    return 0;
}

int C8ToLow(int value, int bits)
{
    // Keeps 1 << bits inside a 32-bit int; a shift by 31 would not fit.
    if (bits < 0 || bits > 30) return 0;
    // Single precision on purpose: the kernel's quantisation is defined in float.
    const float scaled = static_cast<float>((1 << bits) - 1) * (static_cast<float>(value) * 0.003921569f) + 0.5f;
    // The cast drops the fraction, so the added 0.5 makes it round: 128 at 5 bits scales to about
    // 15.56, becomes 16.06 and yields 16.
    return static_cast<int>(scaled);
}

int StepOverableAssert(...)
{
    int result = 0;
    for (int i = 0; i < 3; ++i) result = printf_flush(" ");
    return result;
}

namespace {

/// @brief Blocks of a pixelCount-pixel image at the given rate: one per 32 pixels at 2 bpp, 64 at
/// 1 bpp and 16 otherwise.
int blockCount(int bitsPerPixel, int pixelCount)
{
    const int pixelsPerBlock = bitsPerPixel == 2 ? 32 : bitsPerPixel == 1 ? 64 : 16;
    return pixelCount / pixelsPerBlock;
}

} // namespace

int WriteCompressedData(const uint32_t* blocks, FILE* stream, int bitsPerPixel, int pixelCount)
{
    if (!blocks || !stream) return 0;
    const int shift = bitsPerPixel == 2 ? 5 : bitsPerPixel == 1 ? 6 : 4;
    const int count = pixelCount > 0 ? pixelCount >> shift : 0;
    int ok = 1;
    for (int i = 0; i < count; ++i) {
        // A failed write clears ok for good, but the loop goes on, so each later failure prints
        // its own warning.
        ok &= WriteU32(stream, blocks[2 * i]);
        ok &= WriteU32(stream, blocks[2 * i + 1]);
    }
    return ok;
}

int WriteCompressedDataAsText(const uint32_t* blocks, FILE* stream, int bitsPerPixel, int pixelCount)
{
    if (!blocks || !stream) return 0;
    const int count = blockCount(bitsPerPixel, pixelCount);
    int result = 0;
    for (int i = 0; i < count; ++i) {
        // The -1 resets the shared line counter, so words left over from an earlier dump cannot
        // shift the line breaks of this one.
        result = WriteU32LEAsChar(stream, blocks[2 * i], i == 0 ? -1 : 4);
        result = WriteU32LEAsChar(stream, blocks[2 * i + 1], 4);
    }
    return result;
}

int WriteU32LEAsChar(FILE* stream, uint32_t word, int lineLimit)
{
    // Words on the current text line, shared by every caller in the process.
    static std::atomic<int> LineLen{0};
    if (!stream) return -1;
    int result = 0;
    if (lineLimit < 0) {
        result = fprintf_flush(stream, "\n");
        LineLen = 0;
    }
    // After a negative limit the count is 0, which still passes this test and gives the second
    // line break. With a limit of 4, the fifth word starts a new line.
    if (LineLen >= lineLimit) {
        result = fprintf_flush(stream, "\n");
        LineLen = 0;
    }
    for (int i = 0; i < 4; ++i) result = fprintf_flush(stream, "0x%.2x,", unsigned((word >> (8 * i)) & 0xFFu));
    ++LineLen;
    return result;
}

namespace {

/// @brief Writes a word's four bytes, lowest first; true when all four were written.
bool writeWordLE(FILE* stream, uint32_t word)
{
    if (!stream) return false;
    unsigned char bytes[4];
    // Shifting instead of copying memory makes the byte order independent of the host.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
    return std::fwrite(bytes, 1, 4, stream) == 4;
}

} // namespace

int WriteU32(FILE* stream, uint32_t word)
{
    if (writeWordLE(stream, word)) return 1;
    fprintf_flush(stderr, "Warning! Write failed  WriteU32\n");
    return 0;
}

int WriteFloat(FILE* stream, float value)
{
    uint32_t bits;
    // Copies the bit pattern without converting the value: 1.0f becomes 0x3F800000 and is written
    // as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    if (writeWordLE(stream, bits)) return 1;
    fprintf_flush(stderr, "Warning! Write failed in WriteFloat\n");
    return 0;
}

uint32_t ReadU32(FILE* stream)
{
    unsigned char bytes[4];
    if (!stream || std::fread(bytes, 1, 4, stream) != 4) {
        fprintf_flush(stderr, "Warning! File ran out in ReadU32\n");
        return 0;
    }
    // Each byte is widened to unsigned first, since shifting a promoted int left by 24 could run
    // into the sign bit.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

namespace {

/// Largest side the compressor takes.
constexpr int kMaxSide = 4096;

/// @brief Prints to the debug stream when one is set.
template <typename... Args>
void debugMessage(const char* format, Args... args)
{
    if (GlobDebugOutput) fprintf_flush(GlobDebugOutput, format, args...);
}

} // namespace

int MakeDimsCompatable(const char* imageName, int bitsPerPixel, int* width, int* height, int* twiddlingDisabled,
                       int verbose)
{
    if (!width || !height || !twiddlingDisabled) return 0;
    const char* name = imageName ? imageName : "";
    const int inputs[2] = {*width, *height};
    const int multiples[2] = {bitsPerPixel == 2 || bitsPerPixel == 1 ? 8 : 4, bitsPerPixel == 1 ? 8 : 4};
    int results[2];
    // Integer division rounds down: 100 x 50 at 2 bpp becomes 96 x 48. Zero and negative sides
    // become 0, which is rejected below.
    for (int i = 0; i < 2; ++i) results[i] = inputs[i] > 0 ? inputs[i] / multiples[i] * multiples[i] : 0;
    // Tests the rounded sides before the clamp, so a side of 5000 sets the flag although it ends
    // as 4096. A flag that is already set is kept, without a message.
    if ((!ValIsPOW2(results[0]) || !ValIsPOW2(results[1])) && *twiddlingDisabled == 0) {
        debugMessage("Warning :Image \"%s\" dimensions not powers of 2. Twiddling disabled\n", name);
        *twiddlingDisabled = 1;
    }
    int ok = 1;
    for (int i = 0; i < 2; ++i) {
        // Clamping is not a failure, and 4096 is still a multiple of 4 and 8.
        if (results[i] > kMaxSide) {
            results[i] = kMaxSide;
            if (verbose) debugMessage("Warning:Src Image dim \"%s\" is too large- truncating\n", name);
        } else if (results[i] == 0) {
            // An image smaller than one block cannot be compressed; the caller learns it from the result.
            debugMessage("Error :Src Image \"%s\" is too small for compressor \n", name);
            ok = 0;
        } else if (results[i] != inputs[i] && verbose) {
            debugMessage("Warning: Image \"%s\" has been truncated to a valid texture size\n", name);
        }
    }
    *width = results[0];
    *height = results[1];
    return ok;
}

namespace amtc {

int strcat_s(char* text, size_t size, const char* suffix)
{
    if (!text || !suffix) return 0;
    // Looking at size + 1 bytes tells a text of exactly size characters from a longer one. For
    // SIZE_MAX that sum would wrap to 0, hence strlen.
    const size_t length = size == SIZE_MAX ? std::strlen(text) : strnlen(text, size + 1);
    if (length > size) return 0;
    size_t room = size - length, i = 0;
    // A suffix that does not fit is cut, and the result is still 1: with size 8, "abcde" plus
    // "wxyz" gives "abcdewxy", its terminator in the ninth byte.
    for (; i < room && suffix[i] != '\0'; ++i) text[length + i] = suffix[i];
    text[length + i] = '\0';
    return 1;
}

} // namespace amtc
