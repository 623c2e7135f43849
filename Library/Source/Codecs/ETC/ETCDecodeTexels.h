#pragma once
// Internal interface of the ETC block decoders (ETCDecodeRGB.cpp, ETCDecodePunchThrough.cpp,
// ETCDecodeAlpha.cpp) and the image driver.
//
// A colour block is decoded from the at most eight colours it can show (its paint colours),
// computed once per block; its texels are then handed out row by row, four at a time, to an
// emitter emit(y, t0, t1, t2, t3) that writes them in the layout the caller wants. Texels are
// packed words R | G << 8 | B << 16 | A << 24 with alpha 255, or 0 for a transparent
// punch-through texel (which is black). The decoders are inline templates so that the image
// driver can write each row straight into the image.
#include "Library/Source/Codecs/ETC/ETCInternal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qeltexture {

namespace etcdecode {

/// The per-block decoders are forced inline into the image driver's block loop.
#define ETC_DECODE_INLINE inline __attribute__((always_inline))

/// Alpha byte of an opaque packed texel.
constexpr uint32_t kOpaque = 0xFF000000u;

/// Entry i: i - 255 clamped to 0..255, for channel values -255..512.
struct ByteClampTable {
    uint8_t v[768];
};

/// @brief Builds the byte clamp table.
constexpr ByteClampTable makeByteClampTable()
{
    ByteClampTable t{};
    for (int i = 0; i < 768; ++i) t.v[i] = static_cast<uint8_t>(i < 255 ? 0 : (i > 510 ? 255 : i - 255));
    return t;
}

inline constexpr ByteClampTable kByteClamp = makeByteClampTable();

/// @brief Widens a 4-bit level to 8 bits (v x 17).
inline int widen4(unsigned int v)
{
    return static_cast<int>((v << 4) | v);
}

/// @brief Widens a 5-bit level to 8 bits by bit replication.
inline int widen5(unsigned int v)
{
    return static_cast<int>((v << 3) | (v >> 2));
}

/// @brief Widens a 6-bit level to 8 bits by bit replication.
inline int widen6(unsigned int v)
{
    return static_cast<int>((v << 2) | (v >> 4));
}

/// @brief Widens a 7-bit level to 8 bits by bit replication.
inline int widen7(unsigned int v)
{
    return static_cast<int>((v << 1) | (v >> 6));
}

/// @brief The signed value (-4..3) of a 3-bit two's-complement delta.
inline int signed3(unsigned int v)
{
    return static_cast<int>((v & 7u) ^ 4u) - 4;
}

/// @brief The 5-bit base at bits shift..shift + 4 of word 1 plus the delta below it.
ETC_DECODE_INLINE int differentialSumAt(unsigned int block_part1, unsigned int shift)
{
    return static_cast<int>((block_part1 >> shift) & 31u) + signed3(block_part1 >> (shift - 3u));
}

/// @brief The mode of a colour block by the ETC2 test: the diff bit (unless ignored), then the
/// red, green and blue sums, a sum outside 0..31 selecting T, H or planar.
ETC_DECODE_INLINE EEtcMode colourMode(unsigned int block_part1, bool alwaysDifferential)
{
    if (!alwaysDifferential && ((block_part1 >> 1) & 1u) == 0) return EEtcMode::Individual;
    // A sum outside 0..31 is, as unsigned, above 31.
    if (static_cast<unsigned int>(differentialSumAt(block_part1, 27)) > 31u) return EEtcMode::T;
    if (static_cast<unsigned int>(differentialSumAt(block_part1, 19)) > 31u) return EEtcMode::H;
    if (static_cast<unsigned int>(differentialSumAt(block_part1, 11)) > 31u) return EEtcMode::Planar;
    return EEtcMode::Differential;
}

/// @brief An opaque packed texel of colour + modifier, each channel clamped to 0..255.
ETC_DECODE_INLINE uint32_t paintColour(int r, int g, int b, int modifier)
{
    const uint8_t* clamped = kByteClamp.v + 255 + modifier;
    return static_cast<uint32_t>(clamped[r]) | (static_cast<uint32_t>(clamped[g]) << 8) |
           (static_cast<uint32_t>(clamped[b]) << 16) | kOpaque;
}

/// Entry b: bit i of the byte b moved to bit 4i.
struct NibbleSpreadTable {
    uint32_t v[256];
};

/// @brief Builds the nibble spread table.
constexpr NibbleSpreadTable makeNibbleSpreadTable()
{
    NibbleSpreadTable t{};
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t i = 0; i < 8; ++i) t.v[b] |= ((b >> i) & 1u) << (4 * i);
    return t;
}

inline constexpr NibbleSpreadTable kNibbleSpread = makeNibbleSpreadTable();

/// @brief The 2-bit pixel indices of word 2 as one 4-bit code per texel: the index of texel
/// (x, y) (high bit 16 + 4x + y, low bit 4x + y of the word) in bits 4(4x + y) and 4(4x + y) + 1.
ETC_DECODE_INLINE uint64_t indexNibbles(unsigned int block_part2)
{
    const uint32_t* spread = kNibbleSpread.v;
    const uint64_t low = spread[block_part2 & 0xFFu] | (static_cast<uint64_t>(spread[(block_part2 >> 8) & 0xFFu]) << 32);
    const uint64_t high = spread[(block_part2 >> 16) & 0xFFu] | (static_cast<uint64_t>(spread[block_part2 >> 24]) << 32);
    return low | (high << 1);
}

/// @brief Emits the rows of a block whose texel (x, y) takes paint[code], code being the 4-bit
/// field 4(4x + y) of codes (at most 7).
template <class Emit>
ETC_DECODE_INLINE void emitCodes(const uint32_t* paint, uint64_t codes, Emit& emit)
{
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y) {
        const uint64_t row = codes >> (4 * y);
        emit(y, paint[row & 7u], paint[(row >> 16) & 7u], paint[(row >> 32) & 7u], paint[(row >> 48) & 7u]);
    }
}

/// @brief The four colours of one half, for the pixel indices 0, 1, 2, 3: the modifiers +a, +b,
/// -a, -b, which are the columns 2, 3, 1, 0 of the ascending row {-b, -a, a, b}. With
/// transparentIndex2, index 0 takes the colour itself and index 2 is transparent black.
ETC_DECODE_INLINE void halfPaint(int r, int g, int b, const int* row, bool transparentIndex2, uint32_t paint[4])
{
    paint[0] = paintColour(r, g, b, transparentIndex2 ? 0 : row[2]);
    paint[1] = paintColour(r, g, b, row[3]);
    paint[2] = transparentIndex2 ? 0u : paintColour(r, g, b, row[1]);
    paint[3] = paintColour(r, g, b, row[0]);
}

/// @brief Decodes the individual/differential layout; with PunchThrough the block is always
/// differential and, when its opaque flag is clear, index 2 is transparent black and indices 0
/// and 2 take modifier 0. Written without branches on the block's bits: on varied data the diff
/// and flip bits change at random from block to block.
template <bool PunchThrough, class Emit>
ETC_DECODE_INLINE void diffFlipBlock(unsigned int block_part1, unsigned int block_part2, Emit& emit)
{
    const unsigned int w = block_part1;
    const bool diff = PunchThrough || ((w >> 1) & 1u) != 0;
    const bool transparentIndex2 = PunchThrough && ((w >> 1) & 1u) == 0;
    // Differential colours; a sum outside 0..31 only reaches here on data the mode test did not
    // route, and is wrapped to 5 bits so that no negative value is ever shifted.
    const unsigned int r = (w >> 27) & 31u, g = (w >> 19) & 31u, b = (w >> 11) & 31u;
    const int dr1 = widen5(static_cast<unsigned int>(static_cast<int>(r) + signed3(w >> 24)) & 31u);
    const int dg1 = widen5(static_cast<unsigned int>(static_cast<int>(g) + signed3(w >> 16)) & 31u);
    const int db1 = widen5(static_cast<unsigned int>(static_cast<int>(b) + signed3(w >> 8)) & 31u);
    const int r0 = diff ? widen5(r) : widen4(w >> 28);
    const int g0 = diff ? widen5(g) : widen4((w >> 20) & 15u);
    const int b0 = diff ? widen5(b) : widen4((w >> 12) & 15u);
    const int r1 = diff ? dr1 : widen4((w >> 24) & 15u);
    const int g1 = diff ? dg1 : widen4((w >> 16) & 15u);
    const int b1 = diff ? db1 : widen4((w >> 8) & 15u);
    // Codes 0..3 are the first half's colours, 4..7 the second's: bit 2 of a texel's code is
    // set for columns 2 and 3 (unflipped) or rows 2 and 3 (flipped).
    uint32_t paint[8];
    halfPaint(r0, g0, b0, compressParams[2 * ((w >> 5) & 7u)], transparentIndex2, paint);
    halfPaint(r1, g1, b1, compressParams[2 * ((w >> 2) & 7u)], transparentIndex2, paint + 4);
    const uint64_t halves = (w & 1u) ? 0x4400440044004400ull : 0x4444444400000000ull;
    emitCodes(paint, indexNibbles(block_part2) | halves, emit);
}

/// @brief Decodes a T block from its compact form; index 2 transparent black when asked.
template <class Emit>
inline void thumbTBlock(unsigned int block_part1, unsigned int block_part2, bool transparentIndex2, Emit& emit)
{
    const unsigned int c = block_part1;
    const int dist = table58H[c & 7u];
    int c0[3], c1[3];
    for (int ch = 0; ch < 3; ++ch) {
        const unsigned int shift = 23u - 4u * static_cast<unsigned int>(ch);
        c0[ch] = widen4((c >> shift) & 15u);
        c1[ch] = widen4((c >> (shift - 12u)) & 15u);
    }
    const uint32_t paint[4] = {paintColour(c0[0], c0[1], c0[2], 0), paintColour(c1[0], c1[1], c1[2], dist),
                               transparentIndex2 ? 0u : paintColour(c1[0], c1[1], c1[2], 0),
                               paintColour(c1[0], c1[1], c1[2], -dist)};
    emitCodes(paint, indexNibbles(block_part2), emit);
}

/// @brief Decodes an H block from its compact form; index 2 transparent black when asked.
template <class Emit>
inline void thumbHBlock(unsigned int block_part1, unsigned int block_part2, bool transparentIndex2, Emit& emit)
{
    const unsigned int c = block_part1;
    const unsigned int col0 = (c >> 14) & 0xFFFu;
    const unsigned int col1 = (c >> 2) & 0xFFFu;
    int c0[3], c1[3];
    for (int ch = 0; ch < 3; ++ch) {
        const unsigned int shift = 8u - 4u * static_cast<unsigned int>(ch);
        c0[ch] = widen4((col0 >> shift) & 15u);
        c1[ch] = widen4((col1 >> shift) & 15u);
    }
    // Bit 0 of the distance index is not stored: it is whether colour 0 >= colour 1.
    const unsigned int distance = (((c >> 1) & 1u) << 2) | ((c & 1u) << 1) | (col0 >= col1 ? 1u : 0u);
    const int dist = table58H[distance];
    const uint32_t paint[4] = {paintColour(c0[0], c0[1], c0[2], dist), paintColour(c0[0], c0[1], c0[2], -dist),
                               transparentIndex2 ? 0u : paintColour(c1[0], c1[1], c1[2], dist),
                               paintColour(c1[0], c1[1], c1[2], -dist)};
    emitCodes(paint, indexNibbles(block_part2), emit);
}

/// @brief Decodes a planar block from its compact form: each channel of texel (x, y) is
/// (x (H - O) + y (V - O) + 4 O + 2) >> 2 on the widened colours, clamped to 0..255.
template <class Emit>
inline void planarBlock(unsigned int compressed57_1, unsigned int compressed57_2, Emit& emit)
{
    const unsigned int c1 = compressed57_1, c2 = compressed57_2;
    const int o[3] = {widen6((c1 >> 26) & 0x3Fu), widen7((c1 >> 19) & 0x7Fu), widen6((c1 >> 13) & 0x3Fu)};
    const int h[3] = {widen6((c1 >> 7) & 0x3Fu), widen7(c1 & 0x7Fu), widen6((c2 >> 26) & 0x3Fu)};
    const int v[3] = {widen6((c2 >> 20) & 0x3Fu), widen7((c2 >> 13) & 0x7Fu), widen6((c2 >> 7) & 0x3Fu)};
    for (int y = 0; y < 4; ++y) {
        uint32_t t[4] = {kOpaque, kOpaque, kOpaque, kOpaque};
        for (int ch = 0; ch < 3; ++ch) {
            const int dx = h[ch] - o[ch];
            int s = y * (v[ch] - o[ch]) + 4 * o[ch] + 2;
            for (int x = 0; x < 4; ++x, s += dx) {
                const int value = s < 0 ? 0 : (s > 1023 ? 255 : (s >> 2));
                t[x] |= static_cast<uint32_t>(value) << (8 * ch);
            }
        }
        emit(y, t[0], t[1], t[2], t[3]);
    }
}

/// @brief Decodes a colour block by the mode test: an ETC2 RGB block (and any valid ETC1 block),
/// or with PunchThrough an ETC2 RGB A1 block, whose colour fields are always read in the
/// differential layout with the T, H and planar tests applied whatever the opaque flag says; with
/// that flag clear, index 2 of the differential, T and H modes is transparent, while planar blocks
/// are always opaque.
template <bool PunchThrough, class Emit>
ETC_DECODE_INLINE void modeBlock(unsigned int block_part1, unsigned int block_part2, Emit& emit)
{
    const bool transparentIndex2 = PunchThrough && ((block_part1 >> 1) & 1u) == 0;
    unsigned int c1 = 0, c2 = 0;
    switch (colourMode(block_part1, PunchThrough)) {
    case EEtcMode::T:
        unstuff59bits(block_part1, block_part2, c1, c2);
        thumbTBlock(c1, c2, transparentIndex2, emit);
        break;
    case EEtcMode::H:
        unstuff58bits(block_part1, block_part2, c1, c2);
        thumbHBlock(c1, c2, transparentIndex2, emit);
        break;
    case EEtcMode::Planar:
        unstuff57bits(block_part1, block_part2, c1, c2);
        planarBlock(c1, c2, emit);
        break;
    case EEtcMode::Individual: // not produced for punch-through blocks
    case EEtcMode::Differential:
        diffFlipBlock<PunchThrough>(block_part1, block_part2, emit);
        break;
    }
}

/// @brief Decodes an ETC2 RGB block (and any valid ETC1 block).
template <class Emit>
ETC_DECODE_INLINE void colourBlock(unsigned int block_part1, unsigned int block_part2, Emit& emit)
{
    modeBlock<false>(block_part1, block_part2, emit);
}

/// @brief Decodes a punch-through (ETC2 RGB A1) block.
template <class Emit>
ETC_DECODE_INLINE void punchThroughBlock(unsigned int block_part1, unsigned int block_part2, Emit& emit)
{
    modeBlock<true>(block_part1, block_part2, emit);
}

/// @brief The sixteen 3-bit pixel indices of bytes 2..7 of an alpha or EAC block, first index
/// in the top bits.
ETC_DECODE_INLINE uint64_t indexField(const uint8_t* data)
{
    return (static_cast<uint64_t>(data[2]) << 40) | (static_cast<uint64_t>(data[3]) << 32) |
           (static_cast<uint64_t>(data[4]) << 24) | (static_cast<uint64_t>(data[5]) << 16) |
           (static_cast<uint64_t>(data[6]) << 8) | static_cast<uint64_t>(data[7]);
}

/// @brief Emits the rows of an alpha or EAC block: texel (x, y) (the (4x + y)-th index) takes
/// values[index].
template <typename T, class Emit>
ETC_DECODE_INLINE void emitIndexedRows(const uint8_t* data, const T values[8], Emit& emit)
{
    const uint64_t field = indexField(data);
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y) {
        // The indices of row y: texel x at bit 36 - 12x.
        const uint64_t row = field >> (9 - 3 * y);
        emit(y, values[(row >> 36) & 7u], values[(row >> 24) & 7u], values[(row >> 12) & 7u], values[row & 7u]);
    }
}

/// @brief The eight alpha values an ETC2 alpha block's indices select (base plus a row of the
/// multiplied modifiers, -225..465 before the clamp).
ETC_DECODE_INLINE void alphaValues(const uint8_t* data, const int alphaTableRows[256][8], uint8_t values[8])
{
    const int base = data[0];
    const int* row = alphaTableRows[data[1]];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) values[i] = kByteClamp.v[base + row[i] + 255];
}

/// @brief The eight alpha values of an ETC2 alpha block as masks for opaque packed texels: the
/// value in the top byte, the 24 bits below it set.
ETC_DECODE_INLINE void alphaMasks(const uint8_t* data, const int alphaTableRows[256][8], uint32_t masks[8])
{
    const int base = data[0];
    const int* row = alphaTableRows[data[1]];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) masks[i] = (static_cast<uint32_t>(kByteClamp.v[base + row[i] + 255]) << 24) | 0x00FFFFFFu;
}

/// @brief The eight 16-bit samples an EAC block's indices select (signed in two's complement).
void eacSamples(const uint8_t* data, bool isSigned, uint16_t samples[8]);

/// @brief Writes a 32-bit word little-endian at p.
ETC_DECODE_INLINE void storeLE32(uint8_t* p, uint32_t v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &v, 4);
#else
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
#endif
}

/// @brief Writes four packed texels as 12 bytes R, G, B. Each of the first three texels is
/// stored whole, three bytes apart, so that its fourth byte is overwritten by the next store;
/// the last word holds the third texel's blue and the fourth texel, so nothing is written past
/// the twelve bytes.
ETC_DECODE_INLINE void storeRowRGB8(uint8_t* row, uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3)
{
    storeLE32(row, t0);
    storeLE32(row + 3, t1);
    storeLE32(row + 6, t2);
    storeLE32(row + 8, ((t2 >> 16) & 0xFFu) | (t3 << 8));
}

/// @brief Writes four packed texels as 16 bytes R, G, B, A.
ETC_DECODE_INLINE void storeRowRGBA8(uint8_t* row, uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3)
{
    storeLE32(row, t0);
    storeLE32(row + 4, t1);
    storeLE32(row + 8, t2);
    storeLE32(row + 12, t3);
}

/// Writes emitted colour rows as RGB8 into an image, rows rowBytes apart.
struct EmitRGB8 {
    uint8_t* dst;
    std::ptrdiff_t rowBytes;
    /// @brief Writes row y.
    ETC_DECODE_INLINE void operator()(int y, uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3)
    {
        storeRowRGB8(dst + y * rowBytes, t0, t1, t2, t3);
    }
};

/// Writes emitted colour rows as RGB8 and their alpha bytes into a separate alpha image.
struct EmitRGB8Alpha {
    uint8_t* dst;
    uint8_t* alpha;
    std::ptrdiff_t width; ///< texels per row of both images
    /// @brief Writes row y.
    void operator()(int y, uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3)
    {
        storeRowRGB8(dst + 3 * y * width, t0, t1, t2, t3);
        storeLE32(alpha + y * width, (t0 >> 24) | ((t1 >> 24) << 8) | ((t2 >> 24) << 16) | (t3 & kOpaque));
    }
};

/// Writes emitted rows of 8-bit values into an image, rows rowBytes apart.
struct EmitBytes {
    uint8_t* dst;
    std::ptrdiff_t rowBytes;
    /// @brief Writes row y.
    void operator()(int y, uint8_t v0, uint8_t v1, uint8_t v2, uint8_t v3)
    {
        storeLE32(dst + y * rowBytes, static_cast<uint32_t>(v0) | (static_cast<uint32_t>(v1) << 8) |
                                          (static_cast<uint32_t>(v2) << 16) | (static_cast<uint32_t>(v3) << 24));
    }
};

/// @brief Writes four 16-bit samples in the machine's byte order at p.
ETC_DECODE_INLINE void storeSamples(uint8_t* p, uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint64_t row = static_cast<uint64_t>(v0) | (static_cast<uint64_t>(v1) << 16) |
                         (static_cast<uint64_t>(v2) << 32) | (static_cast<uint64_t>(v3) << 48);
    std::memcpy(p, &row, sizeof(row));
#else
    const uint16_t row[4] = {v0, v1, v2, v3};
    std::memcpy(p, row, sizeof(row));
#endif
}

/// Writes emitted rows of 16-bit samples into an image, rows rowBytes apart (machine byte order).
struct EmitSamples {
    uint8_t* dst;
    std::ptrdiff_t rowBytes;
    /// @brief Writes row y.
    ETC_DECODE_INLINE void operator()(int y, uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3)
    {
        storeSamples(dst + y * rowBytes, v0, v1, v2, v3);
    }
};

} // namespace etcdecode

} // namespace qeltexture
