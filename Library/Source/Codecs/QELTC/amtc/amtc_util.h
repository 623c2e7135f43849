#pragma once
// The compressor kernel's string, allocation and number utilities.
#include <cstddef>
#include <cstdint>

/// @brief A malloc'ed copy of text; null when memory runs out or text is null.
char* string_dup(const char* text);
/// @brief A malloc'ed copy of text without the leading and trailing characters found in chars.
char* string_dup_strip(const char* text, const char* chars);
/// @brief Ends text before its trailing white space and returns its first non-space character.
char* string_strip_spaces(char* text);
/// @brief 0 when a and b are equal ignoring case, else the difference of the first differing
/// characters after tolower.
int strcmp_nocase(const char* a, const char* b);
/// @brief 1 when every character of text occurs in chars, else 0.
int util_string_check_chars(const char* text, const char* chars);
/// @brief Formats into a malloc'ed buffer of exactly the needed size, stored in *out; returns the
/// length, or -1 when memory runs out (*out unchanged).
int alloc_printf(char** out, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// @brief count pointers, each to n elements of elementSize bytes (copies of fill when given);
/// null when any allocation fails or the sizes do not fit.
void** util_alloc_2d(int count, int n, size_t elementSize, const void* fill);
/// @brief Frees an array made by util_alloc_2d; null is ignored.
void util_free_2d(int count, int n, void** array);
/// @brief count pointers, each to n pointers, each to m elements (copies of fill when given);
/// null when any allocation fails or the sizes do not fit.
void*** util_alloc_3d(int count, int n, int m, size_t elementSize, const void* fill);
/// @brief Frees an array made by util_alloc_3d; null is ignored.
void util_free_3d(int count, int n, int m, void*** array);

/// @brief 1 when x is a power of two, else 0.
int util_number_is_power_2(uint32_t x);
/// @brief Bits needed to hold x (0 for 0).
int util_num_bits(uint32_t x);
/// @brief The smallest power of two not below x (1 for 0); 0 when that does not fit 32 bits.
uint32_t util_larger_power_2(uint32_t x);
/// @brief The 32 bits of x in reverse order.
uint32_t util_reverse_bit_order(uint32_t x);
/// @brief x rounded half away from zero through a 32-bit integer (saturated at its range; NaN 0).
double su_round(double x);
