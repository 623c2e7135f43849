#pragma once
// Overflow-checked 64-bit size arithmetic: every size formed from untrusted dimensions or counts is
// built through these, so that a product or sum that does not fit is refused rather than wrapped.
#include <cstdint>

namespace qeltexture {

/// @brief Writes a * b; true when the product overflows 64 bits.
inline bool QELTMulOverflows(uint64_t a, uint64_t b, uint64_t& result)
{
    return __builtin_mul_overflow(a, b, &result);
}

/// @brief Writes a + b; true when the sum overflows 64 bits.
inline bool QELTAddOverflows(uint64_t a, uint64_t b, uint64_t& result)
{
    return __builtin_add_overflow(a, b, &result);
}

} // namespace qeltexture
