// The QELTC row decoder shared by the version-1 decoder and the kernel decoder.
//
// A texel depends on the four blocks whose colour positions surround it (P, Q, R, S: the blocks
// of two block rows and two block columns), on its own modulation value and, at 2 bits per pixel,
// on its four neighbours' values. The decoder walks the texel rows in bands: the rows between the
// colour positions of two block rows use the same two block rows, which are unpacked once per
// band (colours by byte tables, modulation, flags). For each texel row it then
//   - builds a row of modulation codes (4 bpp: value and mode; 2 bpp: the weight, with the
//     neighbour averaging done eight texels at a time in packed bytes),
//   - blends the two block rows' colours A and B vertically for that row, once per block column,
//   - and decodes the row span by span (the texels between two colour positions), interpolating
//     the four channels of A and B in 16-bit lanes: of one 64-bit word each on the plain path, of
//     one SSE2 register for both where the processor has it.
// Under a version-2 hard transition a span takes its texels' own block colours or the local
// palette instead; the spans with and without one are decoded in two runs, so that no branch
// follows the flags. The arithmetic is that of the per-texel decoding (the kernel's general
// decoder, whose tables this one shares), so every byte is the same.
#include "Library/Source/Codecs/QELTC/QELTCDecodeImage.h"

#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress_internal.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QELTC_DECODE_SSE2 1
#endif

namespace qeltexture {

namespace {

// Packed colours hold red, green, blue and alpha in the 16-bit lanes 0..3 of a 64-bit word.
constexpr uint64_t kLanes10 = 0x03FF03FF03FF03FFull;
constexpr uint64_t kColourLanes5 = 0x0000001F001F001Full; ///< v >> 5 of red, green, blue
constexpr uint64_t kAlphaLane4 = 0x000F000000000000ull;   ///< h >> 4 of alpha

/// One block of an unpacked block row.
struct UnpackedBlock {
    uint64_t colourA;  ///< 5-bit red, green, blue; the alpha lane holds twice the 4-bit alpha
    uint64_t colourB;
    uint64_t colourA8; ///< colour A widened to 8 bits per channel
    uint64_t colourB8;
    uint32_t modulation; ///< at 2 bpp interpolated, with bits 0 and 20 rewritten (16 plain values)
    uint8_t mode;        ///< 4 bpp: the mode bit; 2 bpp: 0 direct, 1 four neighbours, 2 left-right, 3 up-down
    uint8_t hard;        ///< version-2 hard-transition flag
};

/// @brief Packs 5-bit red, green, blue and 4-bit alpha into lanes, alpha taken twice (so that one
/// shift serves the colour channels and alpha, which take different shifts in the conversion to
/// 8 bits).
constexpr uint64_t packLanes(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    return static_cast<uint64_t>(red) | (static_cast<uint64_t>(green) << 16) | (static_cast<uint64_t>(blue) << 32) |
           (static_cast<uint64_t>(2 * alpha) << 48);
}

/// @brief A colour packed by packLanes widened to 8 bits per lane: colour (c << 3) | (c >> 2),
/// alpha a x 17.
constexpr uint64_t widenLanes(uint64_t packed)
{
    return (((packed << 3) | (packed >> 2)) & 0x000000FF00FF00FFull) | ((((packed >> 49) & 0xFu) * 17u) << 48);
}

/// @brief Widens a 4-bit field to 5 bits.
constexpr uint32_t from4(uint32_t v) { return (v << 1) | (v >> 3); }

/// @brief Colour A (second: B) of a colour word in packed lanes, in the opaque or the translucent
/// layout; translucent alpha of B takes an extra low bit when plusOne.
constexpr uint64_t colourLanes(uint32_t c, bool second, bool opaque, bool plusOne)
{
    if (!second) {
        if (opaque) return packLanes((c >> 10) & 31u, (c >> 5) & 31u, from4((c >> 1) & 15u), 15);
        const uint32_t blue3 = (c >> 1) & 7u;
        return packLanes(from4((c >> 8) & 15u), from4((c >> 4) & 15u), (blue3 << 2) | (blue3 >> 1), 2 * ((c >> 12) & 7u));
    }
    if (opaque) return packLanes((c >> 26) & 31u, (c >> 21) & 31u, (c >> 16) & 31u, 15);
    return packLanes(from4((c >> 24) & 15u), from4((c >> 20) & 15u), from4((c >> 16) & 15u),
                     2 * ((c >> 28) & 7u) + (plusOne ? 1u : 0u));
}

/// Colour decoding by byte. Every bit of a colour word lands, in either layout, in fixed bits of
/// the packed lanes (the widenings only repeat bits), so a colour is the OR of what each of its
/// two bytes gives, plus a constant (opaque alpha, or the low alpha bit B takes in version 2).
/// The tables hold each byte's share, for both layouts, for the 5-bit lanes and for the lanes
/// widened to 8 bits; entry [opaque][value] of byte k is the colour of the word with only that
/// byte set, less the word 0's colour.
struct ColourByteTables {
    uint64_t lanes[2][2][2][256];  ///< [second][byte of the colour][opaque][value]
    uint64_t lanes8[2][2][2][256];
    uint64_t base[2][2][2];        ///< [second][opaque][plusOne]: the colour of the word 0
    uint64_t base8[2][2][2];
};

/// @brief Builds the colour tables.
constexpr ColourByteTables makeColourByteTables()
{
    ColourByteTables t{};
    for (int second = 0; second < 2; ++second)
        for (int opaque = 0; opaque < 2; ++opaque) {
            for (int plusOne = 0; plusOne < 2; ++plusOne) {
                t.base[second][opaque][plusOne] = colourLanes(0, second != 0, opaque != 0, plusOne != 0);
                t.base8[second][opaque][plusOne] = widenLanes(t.base[second][opaque][plusOne]);
            }
            for (int byte = 0; byte < 2; ++byte)
                for (uint32_t v = 0; v < 256; ++v) {
                    const uint32_t word = v << (8 * (2 * second + byte));
                    const uint64_t zero = colourLanes(0, second != 0, opaque != 0, false);
                    const uint64_t lanes = colourLanes(word, second != 0, opaque != 0, false);
                    t.lanes[second][byte][opaque][v] = lanes & ~zero;
                    t.lanes8[second][byte][opaque][v] = widenLanes(lanes) & ~widenLanes(zero);
                }
        }
    return t;
}

constexpr ColourByteTables kColourBytes = makeColourByteTables();

// The byte decomposition must give every colour exactly; a few words checked at compile time,
// the tests check the decodings of random words.
static_assert((kColourBytes.lanes[1][0][0][0x5A] | kColourBytes.lanes[1][1][0][0x3C] | kColourBytes.base[1][0][1]) ==
                  colourLanes(0x3C5A0000u, true, false, true),
              "colour B decomposes by bytes");
static_assert((kColourBytes.lanes8[0][0][1][0xA7] | kColourBytes.lanes8[0][1][1][0x6B] | kColourBytes.base8[0][1][0]) ==
                  widenLanes(colourLanes(0x6BA7u, false, true, false)),
              "colour A decomposes by bytes");

/// @brief Colours A and B of a colour word in packed lanes, 5-bit and widened to 8 bits, from
/// the byte tables. Version 1 has a flag per colour (bit 15 for A); version 2 one flag for both
/// in bit 31 and an extra low bit in B's translucent alpha.
inline void unpackColours(uint32_t c, bool version2, uint64_t& a, uint64_t& b, uint64_t& a8, uint64_t& b8)
{
    const ColourByteTables& t = kColourBytes;
    const int aOpaque = static_cast<int>(version2 ? c >> 31 : (c >> 15) & 1u);
    const int bOpaque = static_cast<int>(c >> 31);
    const int plusOne = version2 ? 1 : 0;
    const uint32_t b0 = c & 0xFFu, b1 = (c >> 8) & 0xFFu, b2 = (c >> 16) & 0xFFu, b3 = c >> 24;
    a = t.lanes[0][0][aOpaque][b0] | t.lanes[0][1][aOpaque][b1] | t.base[0][aOpaque][0];
    b = t.lanes[1][0][bOpaque][b2] | t.lanes[1][1][bOpaque][b3] | t.base[1][bOpaque][plusOne];
    a8 = t.lanes8[0][0][aOpaque][b0] | t.lanes8[0][1][aOpaque][b1] | t.base8[0][aOpaque][0];
    b8 = t.lanes8[1][0][bOpaque][b2] | t.lanes8[1][1][bOpaque][b3] | t.base8[1][bOpaque][plusOne];
}

/// @brief The 8-bit channels of an interpolation sum of the packed lanes: colour v + (v >> 5)
/// with v = sum >> (s - 1), alpha h + (h >> 4) with h = (alpha sum) >> (s - 2), s = log2 of the
/// block width. The alpha lane holds twice its sum, so one shift gives both v and h; the sums
/// are never negative.
template <int W>
inline uint64_t convertSum(uint64_t sum)
{
    constexpr int shift = (W == 8) ? 2 : 1;
    const uint64_t v = (sum >> shift) & kLanes10;
    return v + ((v >> 5) & kColourLanes5) + ((v >> 4) & kAlphaLane4);
}

/// 4 bpp modulation codes: the stored 2-bit value v in bits 0..1, the block's mode bit in bit 2.
/// Weights by code: standard 0, 3, 5, 8; punch-through 0, 4, 4, 8 (code 6 is transparent).
constexpr uint8_t kWeight4[8] = {RepVals0[0], RepVals0[1], RepVals0[2], RepVals0[3],
                                 RepVals1[0], RepVals1[1], RepVals1[2], RepVals1[3]};
/// Standard weights by stored value.
constexpr uint8_t kStandardWeight[4] = {RepVals0[0], RepVals0[1], RepVals0[2], RepVals0[3]};

/// @brief The four codes of one texel row of a 4 bpp block (one byte each, texel x in byte x)
/// by the mode bit and the row's byte of the modulation word.
struct CodeRows4 {
    uint32_t v[2][256];
};

/// @brief Builds the 4 bpp code rows.
constexpr CodeRows4 makeCodeRows4()
{
    CodeRows4 t{};
    for (uint32_t mode = 0; mode < 2; ++mode)
        for (uint32_t b = 0; b < 256; ++b)
            for (uint32_t x = 0; x < 4; ++x) t.v[mode][b] |= (((b >> (2 * x)) & 3u) | (mode << 2)) << (8 * x);
    return t;
}

constexpr CodeRows4 kCodeRows4 = makeCodeRows4();

/// @brief The raw weights of one texel row of a 2 bpp block, eight bytes (texel x in byte x):
/// direct blocks 8 or 0 by the row's bits; interpolated blocks the standard weight of the four
/// stored values of the row at x = parity, parity + 2, ... and 0 at the unstored texels.
/// Tables [0] and [1] are the interpolated rows of parity 0 and 1, [2] the direct rows.
struct RawRows2 {
    uint64_t v[3][256];
};

/// @brief Builds the 2 bpp raw weight rows.
constexpr RawRows2 makeRawRows2()
{
    RawRows2 t{};
    for (uint32_t b = 0; b < 256; ++b) {
        for (uint32_t x = 0; x < 8; ++x) t.v[2][b] |= static_cast<uint64_t>(((b >> x) & 1u) ? 8 : 0) << (8 * x);
        for (uint32_t parity = 0; parity < 2; ++parity)
            for (uint32_t i = 0; i < 4; ++i)
                t.v[parity][b] |= static_cast<uint64_t>(kStandardWeight[(b >> (2 * i)) & 3u]) << (8 * (parity + 2 * i));
    }
    return t;
}

constexpr RawRows2 kRawRows2 = makeRawRows2();

/// @brief Raw weights of texel row yb (0..3) of a 2 bpp block (the table chosen by index, not by
/// a branch: the modes vary from block to block).
inline uint64_t rawWeights2(const UnpackedBlock& b, uint32_t yb)
{
    const uint32_t bits = (b.modulation >> (8 * yb)) & 0xFFu;
    const uint32_t table = b.mode == 0 ? 2u : (yb & 1u);
    return kRawRows2.v[table][bits];
}

/// The local palette map (LocalPaletteMap) with an entry in the cell that is never read (the
/// texel at P's colour position), so that a decoder may look it up for every texel and discard it.
struct PaletteMap {
    uint8_t v[4][4][4];
};

/// @brief Builds the palette map.
constexpr PaletteMap makePaletteMap()
{
    PaletteMap m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int v = 0; v < 4; ++v)
                m.v[r][c][v] = static_cast<uint8_t>(LocalPaletteMap[r][c][v] == kNone ? Pa : LocalPaletteMap[r][c][v]);
    return m;
}

constexpr PaletteMap kPaletteMap = makePaletteMap();

/// Work rows of one decode.
struct Work {
    uint64_t* columnTerm;     ///< block index term of each block column
    UnpackedBlock* rows[2];   ///< the two block rows of the current band
    uint32_t rowIndex[2];     ///< their block rows (blocksY when empty)
    uint64_t* raw[3];         ///< 2 bpp raw weight rows of the texel rows above, at and below the current one
    uint8_t* codes;           ///< per texel of the area row: 4 bpp code or 2 bpp weight
    uint32_t* spans;          ///< the block columns of a row's whole spans, without and with hard transitions
};

/// @brief Unpacks the blocks of block row r that the decode reads: the first `columns` block
/// columns and the last one (the left edge's texels lie between it and the first).
void unpackRow(const QELTCBlockGrid& g, const uint64_t* columnTerm, uint32_t r, UnpackedBlock* out,
               uint32_t columns)
{
    const uint64_t rowTerm = g.twiddled ? QELTCTwiddleIndex(g.blocksX, g.blocksY, 0, r) : uint64_t(r) * g.blocksX;
    for (uint32_t k = 0; k <= columns; ++k) {
        const uint32_t c = k < columns ? k : g.blocksX - 1;
        if (k == columns && c < columns) break; // the last column is among the first ones
        const QELTCWord word = QELTCLoadBlock(g.data, g.blockCount, columnTerm[c] + rowTerm);
        UnpackedBlock& u = out[c];
        unpackColours(word.u32ColourData, g.version2, u.colourA, u.colourB, u.colourA8, u.colourB8);
        u.modulation = word.u32ModulationData;
        u.mode = static_cast<uint8_t>(word.u32ColourData & 1u);
        u.hard = static_cast<uint8_t>(g.version2 ? (word.u32ColourData >> 15) & 1u : 0u);
        if (g.b2bpp && u.mode) u.mode = static_cast<uint8_t>(QELTCPrepareInterpolatedModulation(u.modulation));
    }
}

/// @brief Makes block rows r0 and r1 the two rows of the band, unpacking what is not there yet.
void loadBand(const QELTCBlockGrid& g, Work& w, uint32_t r0, uint32_t r1, uint32_t columns)
{
    if (w.rowIndex[0] != r0 && w.rowIndex[1] == r0) {
        std::swap(w.rows[0], w.rows[1]);
        std::swap(w.rowIndex[0], w.rowIndex[1]);
    }
    if (w.rowIndex[0] != r0) {
        unpackRow(g, w.columnTerm, r0, w.rows[0], columns);
        w.rowIndex[0] = r0;
    }
    if (w.rowIndex[1] != r1) {
        unpackRow(g, w.columnTerm, r1, w.rows[1], columns);
        w.rowIndex[1] = r1;
    }
}

/// @brief The unpacked block row holding texel row t (one of the band's two rows).
inline const UnpackedBlock* rowOfTexelRow(const Work& w, uint32_t t)
{
    return (t / 4 == w.rowIndex[0]) ? w.rows[0] : w.rows[1];
}

/// @brief The 4 bpp codes of texel row y for the first `columns` blocks.
void buildCodes4(const Work& w, uint32_t y, uint32_t columns)
{
    const UnpackedBlock* row = rowOfTexelRow(w, y);
    const uint32_t shift = 8 * (y & 3u);
    for (uint32_t c = 0; c < columns; ++c) {
        const uint32_t codes = kCodeRows4.v[row[c].mode][(row[c].modulation >> shift) & 0xFFu];
        std::memcpy(w.codes + 4 * size_t(c), &codes, 4);
    }
}

/// @brief The 2 bpp weights of texel row y for the first `columns` blocks: stored and direct
/// texels keep their raw weight; an unstored texel of an interpolated block takes the average of
/// its four neighbours, of left and right, or of up and down, rounded as the mode says, eight
/// texels at a time in packed bytes (no byte sum exceeds 34).
void buildWeights2(Work& w, uint32_t y, uint32_t areaH, uint32_t columns, uint32_t blocksX)
{
    // The raw weights of the rows above, at and below y; from one row to the next, two of them
    // are already there.
    const auto fill = [&w, blocksX](uint64_t* raw, uint32_t row) {
        const UnpackedBlock* blocks = rowOfTexelRow(w, row);
        for (uint32_t c = 0; c < blocksX; ++c) raw[c] = rawWeights2(blocks[c], row & 3u);
    };
    if (y == 0) {
        fill(w.raw[0], areaH - 1);
        fill(w.raw[1], 0);
    } else {
        uint64_t* oldest = w.raw[0];
        w.raw[0] = w.raw[1];
        w.raw[1] = w.raw[2];
        w.raw[2] = oldest;
    }
    fill(w.raw[2], (y + 1) % areaH);

    const UnpackedBlock* own = rowOfTexelRow(w, y);
    // Unstored texels: x + y odd.
    const uint64_t unstored = (y & 1u) ? 0x00FF00FF00FF00FFull : 0xFF00FF00FF00FF00ull;
    for (uint32_t c = 0; c < columns; ++c) {
        const uint64_t centre = w.raw[1][c];
        const uint64_t up = w.raw[0][c];
        const uint64_t down = w.raw[2][c];
        const uint64_t left = (centre << 8) | (w.raw[1][c == 0 ? blocksX - 1 : c - 1] >> 56);
        const uint64_t right = (centre >> 8) | (w.raw[1][c + 1 == blocksX ? 0 : c + 1] << 56);
        // All three averages, and the one the block's mode names taken by index (a direct block
        // takes none: its unstored texels do not exist).
        const uint64_t averages[4] = {
            0, ((left + right + up + down + 0x0202020202020202ull) >> 2) & 0x3F3F3F3F3F3F3F3Full,
            ((left + right + 0x0101010101010101ull) >> 1) & 0x7F7F7F7F7F7F7F7Full,
            ((up + down + 0x0101010101010101ull) >> 1) & 0x7F7F7F7F7F7F7F7Full};
        const uint64_t weights = centre | (averages[own[c].mode] & unstored);
        std::memcpy(w.codes + 8 * size_t(c), &weights, 8);
    }
}

/// @brief The texels of a span without a hard transition, from column f0 to f1 - 1 of the window:
/// colours A and B interpolated (sum = base + fx step, stepped along the span), converted to 8
/// bits and blended by the texel's weight; at 4 bpp a punch-through texel is masked by keep.
template <int W>
inline __attribute__((always_inline)) void interpolatedSpan(uint64_t baseA, uint64_t stepA, uint64_t baseB,
                                                             uint64_t stepB, const uint8_t* codes,
                                                             const uint64_t keep[8], unsigned char* dst, int f0,
                                                             int f1)
{
    uint64_t sumA = baseA + static_cast<uint64_t>(f0) * stepA;
    uint64_t sumB = baseB + static_cast<uint64_t>(f0) * stepB;
    for (int f = f0; f < f1; ++f, sumA += stepA, sumB += stepB) {
        const uint64_t a = convertSum<W>(sumA);
        const uint64_t b = convertSum<W>(sumB);
        const uint8_t code = codes[f - f0];
        uint64_t texel;
        if (W == 4) texel = QELTCBlendPacked(a, b, kWeight4[code]) & keep[code];
        else texel = QELTCBlendPacked(a, b, code);
        QELTCStorePacked(dst + 4 * (f - f0), texel);
    }
}

#if QELTC_DECODE_SSE2
/// Constants of the SSE2 span decoder: colours A and B side by side in the eight 16-bit lanes of
/// one register (A in lanes 0..3, B in lanes 4..7, channels red, green, blue, alpha).
struct VectorConstants {
    __m128i colour5; ///< v >> 5 of red, green, blue
    __m128i alpha4;  ///< h >> 4 of alpha
    __m128i weights[9]; ///< by weight w: 8 - w in the lanes of A, w in the lanes of B
    __m128i keep[8];    ///< 4 bpp, by code: all ones, or the channels a punch-through texel keeps
    __m128i codeWeights[8]; ///< 4 bpp, by code: the weights of the code's weight
};

/// @brief Fills the SSE2 constants for the version of a decode.
void makeVectorConstants(bool version2, VectorConstants& k)
{
    k.colour5 = _mm_set_epi16(0, 0x1F, 0x1F, 0x1F, 0, 0x1F, 0x1F, 0x1F);
    k.alpha4 = _mm_set_epi16(0xF, 0, 0, 0, 0xF, 0, 0, 0);
    for (int w = 0; w <= 8; ++w) {
        const short a = static_cast<short>(8 - w), b = static_cast<short>(w);
        k.weights[w] = _mm_set_epi16(b, b, b, b, a, a, a, a);
    }
    for (int code = 0; code < 8; ++code) {
        // A punch-through texel loses its alpha, and in version 2 its colour too.
        k.keep[code] = code != 6 ? _mm_set1_epi32(-1) : (version2 ? _mm_setzero_si128() : _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1));
        k.codeWeights[code] = k.weights[kWeight4[code]];
    }
}

/// @brief The two blended 8-bit colours of an interpolation sum of colours A and B, each in
/// 16-bit lanes (the per-lane arithmetic of convertSum).
template <int W>
inline __attribute__((always_inline)) __m128i convertSums(__m128i sums, const VectorConstants& k)
{
    const __m128i v = _mm_srli_epi16(sums, W == 8 ? 2 : 1);
    return _mm_add_epi16(_mm_add_epi16(v, _mm_and_si128(_mm_srli_epi16(v, 5), k.colour5)),
                         _mm_and_si128(_mm_srli_epi16(v, 4), k.alpha4));
}

/// @brief One texel from the converted colours A and B: (A (8 - w) + B w) >> 3 in the low four
/// lanes, masked by keep.
inline __attribute__((always_inline)) __m128i blendTexel(__m128i colours, __m128i weights, __m128i keep)
{
    const __m128i products = _mm_mullo_epi16(colours, weights);
    const __m128i sum = _mm_add_epi16(products, _mm_srli_si128(products, 8));
    return _mm_and_si128(_mm_srli_epi16(sum, 3), keep);
}

/// @brief The SSE2 form of interpolatedSpan for a whole span (fx = 0 .. W - 1): the same lanes,
/// two colours per register, and the texels packed to bytes four at a time. sums holds W blend(P)
/// for A and B, step blend(Q) - blend(P); 16-bit lanes wrap as the 64-bit packed lanes do, and
/// end, like them, exactly on the sums.
template <int W>
inline __attribute__((always_inline)) void interpolatedSpanSSE2(__m128i sums, __m128i step, const uint8_t* codes,
                                                                 const VectorConstants& k, unsigned char* dst)
{
#pragma GCC unroll 2
    for (int quad = 0; quad < W / 4; ++quad) {
        __m128i texels[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i, sums = _mm_add_epi16(sums, step)) {
            const uint8_t code = codes[4 * quad + i];
            const __m128i colours = convertSums<W>(sums, k);
            texels[i] = W == 4 ? blendTexel(colours, k.codeWeights[code], k.keep[code])
                               : blendTexel(colours, k.weights[code], _mm_set1_epi32(-1));
        }
        const __m128i low = _mm_unpacklo_epi64(texels[0], texels[1]);
        const __m128i high = _mm_unpacklo_epi64(texels[2], texels[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * quad), _mm_packus_epi16(low, high));
    }
}

/// @brief The SSE2 form of hardSpan for a whole span: the texel's own block colours A and B (8-bit
/// lanes side by side) blended by its weight, or at 4 bpp its palette colour, taken by a mask.
template <int W>
inline __attribute__((always_inline)) void hardSpanSSE2(const UnpackedBlock& left, const UnpackedBlock& right,
                                                         const uint64_t palette[8], int fy, const uint8_t* codes,
                                                         const VectorConstants& k, unsigned char* dst)
{
    const __m128i ownLeft = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&left.colourA8));
    const __m128i ownRight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&right.colourA8));
    const __m128i all = _mm_set1_epi32(-1);
#pragma GCC unroll 2
    for (int quad = 0; quad < W / 4; ++quad) {
        __m128i texels[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const int f = 4 * quad + i;
            const uint8_t code = codes[f];
            const __m128i own = f < W / 2 ? ownLeft : ownRight;
            if (W == 8) {
                texels[i] = blendTexel(own, k.weights[code], all);
            } else {
                const __m128i blended = blendTexel(own, k.weights[kStandardWeight[code & 3u]], all);
                const __m128i fromPalette =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&palette[kPaletteMap.v[fy][f][code & 3u]]));
                const int usePalette = (code >> 2) & (f != 0 || fy != 0 ? 1 : 0);
                const __m128i mask = _mm_set1_epi32(-usePalette);
                texels[i] = _mm_or_si128(_mm_andnot_si128(mask, blended), _mm_and_si128(mask, fromPalette));
            }
        }
        const __m128i low = _mm_unpacklo_epi64(texels[0], texels[1]);
        const __m128i high = _mm_unpacklo_epi64(texels[2], texels[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * quad), _mm_packus_epi16(low, high));
    }
}
#endif

/// @brief The texels of a span under P's hard transition, from column f0 to f1 - 1 of the
/// window: each takes the colours of the block it lies in (left or right of the window's middle),
/// without interpolation; at 4 bpp a texel of a punch-through block, other than the one at P's
/// colour position (fx = fy = 0), takes its local palette colour instead.
template <int W>
inline __attribute__((always_inline)) void hardSpan(const UnpackedBlock& left, const UnpackedBlock& right,
                                                     const uint64_t palette[8], int fy, const uint8_t* codes,
                                                     unsigned char* dst, int f0, int f1)
{
    for (int f = f0; f < f1; ++f) {
        const UnpackedBlock& own = f < W / 2 ? left : right;
        const uint8_t code = codes[f - f0];
        uint64_t texel;
        if (W == 8) {
            texel = QELTCBlendPacked(own.colourA8, own.colourB8, code);
        } else {
            // Both candidates are computed and one taken by a mask: the modes vary from block to block.
            const uint64_t blended = QELTCBlendPacked(own.colourA8, own.colourB8, kStandardWeight[code & 3u]);
            const uint64_t fromPalette = palette[kPaletteMap.v[fy][f][code & 3u]];
            const uint64_t usePalette = 0 - static_cast<uint64_t>((code >> 2) & (f != 0 || fy != 0 ? 1u : 0u));
            texel = (blended & ~usePalette) | (fromPalette & usePalette);
        }
        QELTCStorePacked(dst + 4 * (f - f0), texel);
    }
}

/// @brief Decodes the texels x = 0 .. width - 1 of texel row y of the band (block rows w.rows[0]
/// and w.rows[1]) into out, span by span: the texels from one colour position to the next. The
/// first span starts at texel 0 in the middle of the window of the last block column.
template <int W>
void decodeRow(const QELTCBlockGrid& g, const Work& w, uint32_t y, uint32_t width, unsigned char* out, bool vector)
{
    const uint32_t X = g.blocksX;
    const int fy = static_cast<int>((y + 2) & 3u);
    const UnpackedBlock* top = w.rows[0];
    const UnpackedBlock* bottom = w.rows[1];
    const UnpackedBlock* ownRow = fy < 2 ? top : bottom;
    // A punch-through texel loses its alpha, and in version 2 its colour too.
    const uint64_t punchKeep = g.version2 ? 0 : QELTC_COLOUR_LANES;
    const uint64_t keep[8] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, punchKeep, ~0ull};
#if QELTC_DECODE_SSE2
    VectorConstants k;
    if (vector) makeVectorConstants(g.version2, k);
#else
    (void)vector;
#endif

    // The colours A and B of block column c of the two block rows blended for this texel row.
    const auto blendOf = [&](uint32_t c, uint64_t pair[2]) {
        pair[0] = (4 - uint64_t(fy)) * top[c].colourA + uint64_t(fy) * bottom[c].colourA;
        pair[1] = (4 - uint64_t(fy)) * top[c].colourB + uint64_t(fy) * bottom[c].colourB;
    };
    // The local palette of a hard transition at 4 bpp: colours A and B of P, S, Q and R.
    const auto fillPalette = [&](uint32_t pc, uint32_t qc, uint64_t palette[8]) {
        palette[Pa] = top[pc].colourA8;
        palette[Pb] = top[pc].colourB8;
        palette[Qa] = top[qc].colourA8;
        palette[Qb] = top[qc].colourB8;
        palette[Ra] = bottom[pc].colourA8;
        palette[Rb] = bottom[pc].colourB8;
        palette[Sa] = bottom[qc].colourA8;
        palette[Sb] = bottom[qc].colourB8;
    };
    // The hard-transition span between block columns pc and qc.
    const auto hard = [&](uint32_t x, uint32_t pc, uint32_t qc, int f0, int f1) {
        uint64_t palette[8];
        fillPalette(pc, qc, palette); // read at 4 bpp only
        hardSpan<W>(ownRow[pc], ownRow[qc], palette, fy, w.codes + x, out + 4 * size_t(x), f0, f1);
    };
    // One span in plain arithmetic: the texels from column f0 to f1 - 1 of the window between the
    // colour positions of block columns pc and qc, starting at texel x.
    const auto span = [&](uint32_t x, uint32_t pc, uint32_t qc, int f0, int f1) {
        if (top[pc].hard) {
            hard(x, pc, qc, f0, f1);
            return;
        }
        // Bilinear colours: sum = (W - fx) blend(P) + fx blend(Q) = W blend(P) + fx step.
        uint64_t p[2], q[2];
        blendOf(pc, p);
        blendOf(qc, q);
        interpolatedSpan<W>(p[0] * W, q[0] - p[0], p[1] * W, q[1] - p[1], w.codes + x, keep, out + 4 * size_t(x), f0,
                            f1);
    };

    // The first span starts at texel 0 in the middle of the window of the last block column;
    // whole spans follow, and the last may be cut by the width.
    constexpr uint32_t half = W / 2;
    const uint32_t first = width < half ? width : half;
    span(0, X - 1, 0, W / 2, W / 2 + static_cast<int>(first));
    uint32_t x = first;
    uint32_t pc = 0;
#if QELTC_DECODE_SSE2
    if (vector && x + W <= width) {
        // Whole spans with SSE2, those without and those with a hard transition in two runs: the
        // flags vary from span to span, and a branch on each would often be mispredicted.
        const __m128i topWeight = _mm_set1_epi16(static_cast<short>(4 - fy));
        const __m128i bottomWeight = _mm_set1_epi16(static_cast<short>(fy));
        const auto blendVector = [&](uint32_t c) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&top[c].colourA));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bottom[c].colourA));
            return _mm_add_epi16(_mm_mullo_epi16(t, topWeight), _mm_mullo_epi16(b, bottomWeight));
        };
        const uint32_t spans = (width - x) / W;
        if (!g.version2) {
            // Version 1 has no hard transitions: each block column's blend serves as the Q of one
            // span and then the P of the next.
            __m128i blendP = blendVector(0);
            for (uint32_t c = 0; c < spans; ++c) {
                const __m128i blendQ = blendVector(c + 1 == X ? 0 : c + 1);
                interpolatedSpanSSE2<W>(_mm_slli_epi16(blendP, W == 8 ? 3 : 2), _mm_sub_epi16(blendQ, blendP),
                                        w.codes + x + W * c, k, out + 4 * (size_t(x) + W * c));
                blendP = blendQ;
            }
            x += spans * W;
            pc = spans;
        }
        uint32_t interpolated = 0, hardCount = 0;
        const uint32_t spansLeft = (width - x) / W;
        for (uint32_t c = 0; c < spansLeft; ++c) {
            const uint32_t isHard = top[c].hard;
            w.spans[interpolated] = c;
            w.spans[spansLeft + hardCount] = c;
            interpolated += 1u - isHard;
            hardCount += isHard;
        }
        for (uint32_t i = 0; i < interpolated; ++i) {
            const uint32_t c = w.spans[i];
            const uint32_t qc = (c + 1 == X) ? 0 : c + 1;
            const __m128i blendP = blendVector(c);
            interpolatedSpanSSE2<W>(_mm_slli_epi16(blendP, W == 8 ? 3 : 2), _mm_sub_epi16(blendVector(qc), blendP),
                                    w.codes + x + W * c, k, out + 4 * (size_t(x) + W * c));
        }
        for (uint32_t i = 0; i < hardCount; ++i) {
            const uint32_t c = w.spans[spansLeft + i];
            const uint32_t qc = (c + 1 == X) ? 0 : c + 1;
            uint64_t palette[8];
            fillPalette(c, qc, palette); // read at 4 bpp only
            hardSpanSSE2<W>(ownRow[c], ownRow[qc], palette, fy, w.codes + x + W * c, k, out + 4 * (size_t(x) + W * c));
        }
        x += spansLeft * W;
        pc += spansLeft;
    }
#endif
    for (; x + W <= width; x += W) {
        const uint32_t qc = (pc + 1 == X) ? 0 : pc + 1;
        span(x, pc, qc, 0, W);
        pc = qc;
    }
    if (x < width) span(x, pc, (pc + 1 == X) ? 0 : pc + 1, 0, static_cast<int>(width - x));
}

} // namespace

bool QELTCDecodeCorner(const QELTCBlockGrid& grid, uint32_t width, uint32_t height, unsigned char* output,
                       size_t rowBytes, bool allowVector)
{
    if (width == 0 || height == 0) return true;
    const uint32_t X = grid.blocksX;
    const uint32_t Y = grid.blocksY;
    const uint32_t W = grid.b2bpp ? 8 : 4;
    const uint32_t areaH = Y * 4;
    // Block columns that hold stored texels, and the one after them that the last span reads.
    const uint32_t codeColumns = (width + W - 1) / W;
    const uint32_t columns = codeColumns + 1 < X ? codeColumns + 1 : X;

    // All work rows in one allocation.
    const size_t blockBytes = sizeof(UnpackedBlock) * X;
    const size_t wordBytes = sizeof(uint64_t) * X;
    const size_t total = 2 * blockBytes + (grid.b2bpp ? 4 : 1) * wordBytes + 2 * sizeof(uint32_t) * X +
                         size_t(codeColumns) * W + 8;
#if QELTC_DECODE_SSE2
    const bool vector = allowVector;
#else
    const bool vector = false;
    (void)allowVector;
#endif
    std::unique_ptr<unsigned char[]> memory(new (std::nothrow) unsigned char[total]);
    if (!memory) return false;
    unsigned char* p = memory.get();
    Work w;
    w.rows[0] = reinterpret_cast<UnpackedBlock*>(p);
    w.rows[1] = reinterpret_cast<UnpackedBlock*>(p + blockBytes);
    p += 2 * blockBytes;
    w.columnTerm = reinterpret_cast<uint64_t*>(p);
    p += wordBytes;
    for (int k = 0; k < 3; ++k) w.raw[k] = nullptr;
    if (grid.b2bpp) {
        for (int k = 0; k < 3; ++k) w.raw[k] = reinterpret_cast<uint64_t*>(p + k * wordBytes);
        p += 3 * wordBytes;
    }
    w.spans = reinterpret_cast<uint32_t*>(p);
    p += 2 * sizeof(uint32_t) * X;
    w.codes = p;
    w.rowIndex[0] = w.rowIndex[1] = Y; // empty

    for (uint32_t c = 0; c < X; ++c)
        w.columnTerm[c] = grid.twiddled ? QELTCTwiddleIndex(X, Y, c, 0) : c;

    for (uint32_t y = 0; y < height; ++y) {
        // The band: the block row whose colour position is at or above the texel row, and the next.
        const uint32_t r0 = ((y + areaH - 2) % areaH) / 4;
        const uint32_t r1 = (r0 + 1 == Y) ? 0 : r0 + 1;
        // At 2 bpp the neighbours' raw weights are read across every block column.
        loadBand(grid, w, r0, r1, grid.b2bpp ? X : columns);
        unsigned char* out = output + size_t(y) * rowBytes;
        if (grid.b2bpp) {
            buildWeights2(w, y, areaH, codeColumns, X);
            decodeRow<8>(grid, w, y, width, out, vector);
        } else {
            buildCodes4(w, y, codeColumns);
            decodeRow<4>(grid, w, y, width, out, vector);
        }
    }
    return true;
}

} // namespace qeltexture
