#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"

#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"

#include <cstdarg>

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
    if (stream == stdout || stream == stderr) std::fflush(stream);
    return result;
}

uint32_t SQColDist(const unsigned char* a, const unsigned char* b)
{
    uint32_t sum = 0;
    for (int c = 0; c < 4; ++c) {
        const int d = int(a[c]) - int(b[c]);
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
    if (bits < 0 || bits > 30) return 0;
    // Single precision on purpose: the kernel's quantisation is defined in float.
    const float scaled = static_cast<float>((1 << bits) - 1) * (static_cast<float>(value) * 0.003921569f) + 0.5f;
    return static_cast<int>(scaled);
}
