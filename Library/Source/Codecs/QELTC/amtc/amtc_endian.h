#pragma once
// The compressor kernel's byte-order converters.
#include <cstdint>

/// @brief Records the host byte order (little-endian); returns 0.
int endian_init(void);
/// @brief A 16-bit value between host and little-endian order.
uint16_t endian_convert_u16_le(uint16_t v);
/// @brief A 24-bit value (low three bytes) between host and little-endian order.
uint32_t endian_convert_u24_le(uint32_t v);
/// @brief A 32-bit value between host and little-endian order.
uint32_t endian_convert_u32_le(uint32_t v);
/// @brief A 64-bit value between host and little-endian order.
uint64_t endian_convert_u64_le(uint64_t v);
/// @brief A 16-bit value between host and big-endian order.
uint16_t endian_convert_u16_be(uint16_t v);
/// @brief A 24-bit value (low three bytes) between host and big-endian order; byte 3 cleared.
uint32_t endian_convert_u24_be(uint32_t v);
/// @brief A 32-bit value between host and big-endian order.
uint32_t endian_convert_u32_be(uint32_t v);
/// @brief A 64-bit value between host and big-endian order.
uint64_t endian_convert_u64_be(uint64_t v);
/// @brief 1: the host is little-endian.
int util_system_is_little_endian(void);
/// @brief The four bytes of v reversed.
uint32_t util_endian_swap_32(uint32_t v);
/// @brief The two bytes of v reversed.
uint16_t util_endian_swap_16(uint16_t v);
