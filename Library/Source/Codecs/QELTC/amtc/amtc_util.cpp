/*
 * Copies, trims, compares and formats C strings, builds nested arrays out of separately allocated
 * blocks, and does small bit and rounding calculations. New strings and arrays come from malloc
 * and belong to the caller, who releases nested arrays through the matching util_free function
 * with the counts used to make them. The 3D routines are layered on the 2D ones, which take their
 * rows from allocBlock. No function keeps state between calls.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_util.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/// @brief True when c occurs in the NUL-terminated set.
bool inSet(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

/// @brief Bytes of a block of n elements, false when the product overflows or n is negative.
bool blockBytes(int n, size_t elementSize, size_t& bytes)
{
    // The sign is tested before the cast, since a negative int would turn into a huge size_t.
    if (n < 0) return false;
    return !__builtin_mul_overflow(static_cast<size_t>(n), elementSize, &bytes);
}

/// @brief A malloc'ed block of n elements, each a copy of fill when given; null on failure.
void* allocBlock(int n, size_t elementSize, const void* fill)
{
    size_t bytes = 0;
    if (!blockBytes(n, elementSize, bytes)) return nullptr;
    // malloc(0) may return null, which callers would take for a failure, so an empty block still
    // gets one byte.
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) return nullptr;
    // Without fill the elements stay uninitialised.
    if (fill && n > 0 && elementSize > 0) {
        unsigned char* p = static_cast<unsigned char*>(block);
        for (int i = 0; i < n; ++i) std::memcpy(p + static_cast<size_t>(i) * elementSize, fill, elementSize);
    }
    return block;
}

} // namespace

char* string_dup(const char* text)
{
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

char* string_dup_strip(const char* text, const char* chars)
{
    if (!text) return nullptr;
    if (!chars) chars = "";
    // Only the ends are trimmed: "--a-b--" with chars "-" gives begin 2 and end 5, so "a-b" is
    // copied. When every character is stripped, the result is an allocated empty string, not null.
    size_t begin = 0;
    size_t end = std::strlen(text);
    while (begin < end && inSet(text[begin], chars)) ++begin;
    while (end > begin && inSet(text[end - 1], chars)) --end;
    char* copy = static_cast<char*>(std::malloc(end - begin + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text + begin, end - begin);
    copy[end - begin] = '\0';
    return copy;
}

char* string_strip_spaces(char* text)
{
    // The text is edited in place and the result may point past its start, so an allocated buffer
    // must be freed through the original pointer, not the returned one.
    if (!text) return nullptr;
    size_t end = std::strlen(text);
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) text[--end] = '\0';
    while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

int strcmp_nocase(const char* a, const char* b)
{
    // Two nulls are equal, and a null sorts before any string.
    if (!a || !b) return (a == b) ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        // A shorter string needs no test of its own: its NUL differs from the other's character
        // and ends the loop with a nonzero result.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int util_string_check_chars(const char* text, const char* chars)
{
    // A null text passes, just as an empty one does.
    if (!text) return 1;
    if (!chars) chars = "";
    for (; *text; ++text)
        if (!inSet(*text, chars)) return 0;
    return 1;
}

int alloc_printf(char** out, const char* format, ...)
{
    if (!out || !format) return -1;
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the second pass needs its own copy, which each way out
    // must end with va_end.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(copy);
        return -1;
    }
    // For "%d" with 42 the length is 2, the buffer takes 3 bytes with the terminator, and 2 is
    // returned.
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!buffer) {
        va_end(copy);
        return -1;
    }
    std::vsnprintf(buffer, static_cast<size_t>(length) + 1, format, copy);
    va_end(copy);
    *out = buffer;
    return length;
}

void** util_alloc_2d(int count, int n, size_t elementSize, const void* fill)
{
    size_t pointerBytes = 0;
    size_t bytes = 0;
    // Both sizes are checked before anything is allocated, so a bad n is refused even when count
    // is 0.
    if (count < 0 || !blockBytes(count, sizeof(void*), pointerBytes) || !blockBytes(n, elementSize, bytes))
        return nullptr;
    void** array = static_cast<void**>(std::malloc(pointerBytes ? pointerBytes : 1));
    if (!array) return nullptr;
    for (int i = 0; i < count; ++i) {
        array[i] = allocBlock(n, elementSize, fill);
        if (!array[i]) {
            // Only rows 0 to i - 1 exist at this point; the later pointers are still uninitialised
            // and must not be freed.
            for (int j = 0; j < i; ++j) std::free(array[j]);
            std::free(array);
            return nullptr;
        }
    }
    return array;
}

void util_free_2d(int count, int /*n*/, void** array)
{
    if (!array) return;
    for (int i = 0; i < count; ++i) std::free(array[i]);
    std::free(array);
}

void*** util_alloc_3d(int count, int n, int m, size_t elementSize, const void* fill)
{
    size_t pointerBytes = 0;
    size_t bytes = 0;
    if (count < 0 || !blockBytes(count, sizeof(void**), pointerBytes) || !blockBytes(n, sizeof(void*), bytes) ||
        !blockBytes(m, elementSize, bytes))
        return nullptr;
    void*** array = static_cast<void***>(std::malloc(pointerBytes ? pointerBytes : 1));
    if (!array) return nullptr;
    for (int i = 0; i < count; ++i) {
        array[i] = util_alloc_2d(n, m, elementSize, fill);
        if (!array[i]) {
            // Passing i as the count frees just the finished planes and then the pointer array.
            util_free_3d(i, n, m, array);
            return nullptr;
        }
    }
    return array;
}

void util_free_3d(int count, int n, int m, void*** array)
{
    if (!array) return;
    for (int i = 0; i < count; ++i)
        if (array[i]) util_free_2d(n, m, array[i]);
    std::free(array);
}

int util_number_is_power_2(uint32_t x)
{
    // For 8, both 8 | 7 and 8 ^ 7 are 15; for 6, 6 | 5 is 7 but 6 ^ 5 is 3. Zero needs its own
    // test, because x - 1 wraps to all ones and the two sides would match.
    return (x != 0 && (x | (x - 1)) == (x ^ (x - 1))) ? 1 : 0;
}

int util_num_bits(uint32_t x)
{
    if (x == 0) return 0;
    // The whole part of the base-2 logarithm, plus one: 5 has logarithm 2.32, which gives 3 bits.
    return static_cast<int>(std::log(static_cast<double>(x)) / 0.6931471805599453) + 1;
}

uint32_t util_larger_power_2(uint32_t x)
{
    if (x == 0) return 1;
    // Exact powers must leave here, since the formula below goes to the next exponent and would
    // turn 8 into 16.
    if (util_number_is_power_2(x)) return x;
    // 5 gives shift 3 and so 8; values above 2^31 give shift 32.
    const int shift = static_cast<int>(std::log(static_cast<double>(x)) / 0.6931471805599453) + 1;
    if (shift >= 32) return 0; // 2^32 does not fit
    return 1u << shift;
}

uint32_t util_reverse_bit_order(uint32_t x)
{
    static constexpr uint32_t reversed4[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                               0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};
    uint32_t result = 0;
    // The lowest nibble is taken first and pushed up by the later ones, so it ends at the top: 1
    // becomes 8 and, after seven more shifts, 0x80000000.
    for (int nibble = 0; nibble < 8; ++nibble) {
        result = (result << 4) | reversed4[x & 0xFu];
        x >>= 4;
    }
    return result;
}

double su_round(double x)
{
    if (std::isnan(x)) return 0.0;
    // NaN and out-of-range values are dealt with first because converting them to int is
    // undefined.
    if (x >= static_cast<double>(INT_MAX)) return static_cast<double>(INT_MAX);
    if (x <= static_cast<double>(INT_MIN)) return static_cast<double>(INT_MIN);
    // The cast cuts towards zero, so the fraction has the sign of x: 2.5 goes from 2 to 3, and
    // -2.5 from -2 to -3.
    int i = static_cast<int>(x);
    const double fraction = x - static_cast<double>(i);
    if (x >= 0.0 && fraction >= 0.5 && i < INT_MAX) ++i;
    else if (x < 0.0 && -fraction >= 0.5 && i > INT_MIN) --i;
    return static_cast<double>(i);
}
