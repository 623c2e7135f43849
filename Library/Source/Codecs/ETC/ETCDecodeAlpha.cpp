// ETC2 alpha and EAC 11-bit blocks: the shared 8-byte layout (base, multiplier and table, sixteen
// 3-bit indices), the modifier tables and the decoders of ETC2 RGBA alpha and of EAC R11/RG11 in
// unsigned and signed form with their extension to 16-bit samples.
#include "Library/Source/Codecs/ETC/ETCDecodeTexels.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"

namespace qeltexture {

namespace {

/// @brief The sixteen alpha/EAC modifier tables, each as the modifiers of indices 3, 2, 1, 0.
struct AlphaBaseRows {
    int v[16][4];
};

// The modifier of index i >= 4 is -v[t][7 - i] - 1.
constexpr AlphaBaseRows kAlphaBase = {{{-15, -9, -6, -3}, {-13, -10, -7, -3}, {-13, -8, -5, -2},
                                       {-13, -6, -4, -2}, {-12, -8, -6, -3}, {-11, -9, -7, -3},
                                       {-11, -8, -7, -4}, {-11, -8, -5, -3}, {-10, -8, -6, -2},
                                       {-10, -8, -5, -2}, {-10, -8, -4, -2}, {-10, -7, -5, -2},
                                       {-10, -7, -4, -3}, {-10, -3, -2, -1}, {-9, -8, -6, -4},
                                       {-9, -7, -5, -3}}};

/// @brief The modifier of pixel index i (0..7) in alpha/EAC table t.
constexpr int alphaModifier(int t, int i)
{
    return i < 4 ? kAlphaBase.v[t][3 - i] : -kAlphaBase.v[t][7 - i] - 1;
}

/// @brief The 256 x 8 multiplied modifier rows, as a record filled at compile time.
struct AlphaRows {
    int v[256][8];
};

/// @brief Row r, index i: (r >> 4) times the modifier of index i in table r & 15.
constexpr AlphaRows makeAlphaRows()
{
    AlphaRows rows{};
    for (int r = 0; r < 256; ++r)
        for (int i = 0; i < 8; ++i) rows.v[r][i] = (r >> 4) * alphaModifier(r & 15, i);
    return rows;
}

constexpr AlphaRows kAlphaRows = makeAlphaRows();

/// @brief The 256 x 8 EAC modifiers by a block's byte 1: the modifier of index i in table
/// byte 1 & 15 times 8 x the multiplier byte 1 >> 4, or once, unscaled, for a multiplier of 0.
struct EACModifierRows {
    int16_t v[256][8];
};

/// @brief Builds the EAC modifier rows.
constexpr EACModifierRows makeEACModifierRows()
{
    EACModifierRows rows{};
    for (int r = 0; r < 256; ++r)
        for (int i = 0; i < 8; ++i)
            rows.v[r][i] = static_cast<int16_t>(alphaModifier(r & 15, i) * ((r >> 4) != 0 ? (r >> 4) * 8 : 1));
    return rows;
}

constexpr EACModifierRows kEACModifiers = makeEACModifierRows();

/// @brief The 16-bit two's-complement sample of a signed EAC value v (-1023..1023).
constexpr int signedSample(int v)
{
    const int a = v < 0 ? -v : v;
    const int sample = a * 32 + (a >> 5);
    return v < 0 ? -sample : sample;
}

/// @brief The signed samples of the values -1023..1023, at index value + 1023.
struct SignedSampleTable {
    uint16_t v[2047];
};

/// @brief Builds the signed sample table.
constexpr SignedSampleTable makeSignedSampleTable()
{
    SignedSampleTable t{};
    for (int v = -1023; v <= 1023; ++v) t.v[v + 1023] = static_cast<uint16_t>(signedSample(v));
    return t;
}

constexpr SignedSampleTable kSignedSamples = makeSignedSampleTable();

/// @brief The unsigned 16-bit sample of an EAC value v (0..2047).
inline int unsignedSample(int v)
{
    return v * 32 + (v >> 6);
}

/// @brief The signed base value of a signed base byte: 8 x the byte, -128 read as -127.
inline int signedBaseValue(int8_t byte)
{
    return byte == -128 ? -1016 : byte * 8;
}

} // namespace

const int (&alphaBase)[16][4] = kAlphaBase.v;
const int (&alphaTable)[256][8] = kAlphaRows.v;

void decompressBlockAlpha(const uint8_t* data, uint8_t* img, int width, int ix, int iy,
                          const int alphaTableRows[256][8])
{
    uint8_t values[8];
    etcdecode::alphaValues(data, alphaTableRows, values);
    etcdecode::EmitBytes emit{img + static_cast<std::ptrdiff_t>(iy) * width + ix, width};
    etcdecode::emitIndexedRows(data, values, emit);
}

/// @brief The modifier of pixel index i in table t times 8 x the multiplier, or once, unscaled, for
/// a multiplier of 0 (from the table of byte-1 rows for the multipliers a block can hold).
inline int scaledModifier(int table, int mul, int index)
{
    if (static_cast<unsigned int>(mul) <= 15u) return kEACModifiers.v[(mul << 4) | (table & 15)][index & 7];
    return alphaModifier(table & 15, index & 7) * mul * 8;
}

int get16bits11signed(int base, int table, int mul, int index)
{
    // Base index 0 (base byte -128) is read as -127.
    const int basevalue = base == 0 ? -1016 : base * 8 - 1024;
    const int v = basevalue + scaledModifier(table, mul, index);
    return static_cast<int16_t>(kSignedSamples.v[(v < -1023 ? -1023 : (v > 1023 ? 1023 : v)) + 1023]);
}

int get16bits11bits(int base, int table, int mul, int index, bool isSigned)
{
    if (isSigned) return get16bits11signed(base, table, mul, index);
    const int v = base * 8 + 4 + scaledModifier(table, mul, index);
    return unsignedSample(v < 0 ? 0 : (v > 2047 ? 2047 : v));
}

void etcdecode::eacSamples(const uint8_t* data, bool isSigned, uint16_t samples[8])
{
    const int16_t* modifiers = kEACModifiers.v[data[1]];
    if (isSigned) {
        const int base = signedBaseValue(static_cast<int8_t>(data[0]));
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const int v = base + modifiers[i];
            samples[i] = kSignedSamples.v[(v < -1023 ? -1023 : (v > 1023 ? 1023 : v)) + 1023];
        }
    } else {
        const int base = data[0] * 8 + 4;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const int v = base + modifiers[i];
            samples[i] = static_cast<uint16_t>(unsignedSample(v < 0 ? 0 : (v > 2047 ? 2047 : v)));
        }
    }
}

void decompressBlockAlpha16bit(const uint8_t* data, uint16_t* img, int width, int ix, int iy,
                               bool isSigned)
{
    uint16_t samples[8];
    etcdecode::eacSamples(data, isSigned, samples);
    etcdecode::EmitSamples emit{reinterpret_cast<uint8_t*>(img + static_cast<std::ptrdiff_t>(iy) * width + ix),
                                2 * static_cast<std::ptrdiff_t>(width)};
    etcdecode::emitIndexedRows(data, samples, emit);
}

} // namespace qeltexture
