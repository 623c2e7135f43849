#include "Library/Source/Codecs/QELTC/amtc/amtc_endian.h"

namespace {

/// Host byte order: 1 little-endian, 0 big-endian. Fixed at build time, so the converters and
/// endian_init stay free of shared mutable state when worker threads call them.
constexpr int g_hostIsLittleEndian = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? 1 : 0;

/// @brief The eight bytes of v reversed.
uint64_t swap64(uint64_t v)
{
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r = (r << 8) | ((v >> (8 * i)) & 0xFFu);
    return r;
}

/// @brief Bytes 0 and 2 exchanged, byte 1 kept, byte 3 cleared.
uint32_t swap24(uint32_t v)
{
    return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

} // namespace

int endian_init(void)
{
    return 0;
}

uint16_t endian_convert_u16_le(uint16_t v) { return g_hostIsLittleEndian ? v : util_endian_swap_16(v); }
uint32_t endian_convert_u24_le(uint32_t v) { return g_hostIsLittleEndian ? v : swap24(v); }
uint32_t endian_convert_u32_le(uint32_t v) { return g_hostIsLittleEndian ? v : util_endian_swap_32(v); }
uint64_t endian_convert_u64_le(uint64_t v) { return g_hostIsLittleEndian ? v : swap64(v); }
uint16_t endian_convert_u16_be(uint16_t v) { return g_hostIsLittleEndian ? util_endian_swap_16(v) : v; }
uint32_t endian_convert_u24_be(uint32_t v) { return g_hostIsLittleEndian ? swap24(v) : v; }
uint32_t endian_convert_u32_be(uint32_t v) { return g_hostIsLittleEndian ? util_endian_swap_32(v) : v; }
uint64_t endian_convert_u64_be(uint64_t v) { return g_hostIsLittleEndian ? swap64(v) : v; }

int util_system_is_little_endian(void) { return g_hostIsLittleEndian; }

uint32_t util_endian_swap_32(uint32_t v)
{
    return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

uint16_t util_endian_swap_16(uint16_t v)
{
    return static_cast<uint16_t>(((v & 0xFFu) << 8) | (v >> 8));
}
