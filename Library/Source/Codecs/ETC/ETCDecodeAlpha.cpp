// ETC2 alpha and EAC 11-bit blocks: the shared 8-byte layout (base, multiplier and table, sixteen
// 3-bit indices), the modifier tables and the decoders of ETC2 RGBA alpha and of EAC R11/RG11 in
// unsigned and signed form with their extension to 16-bit samples.
#include "Library/Source/Codecs/ETC/ETCInternal.h"

#include <cstddef>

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

/// @brief The sixteen 3-bit pixel indices of bytes 2..7, first index in the top bits.
inline uint64_t indexField(const uint8_t* data)
{
    uint64_t field = 0;
    for (int i = 2; i < 8; ++i) field = (field << 8) | data[i];
    return field;
}

/// @brief Pixel index k (0..15, k = 4x + y) of the 48-bit index field.
inline int pixelIndexAt(uint64_t field, int k)
{
    return static_cast<int>((field >> (45 - 3 * k)) & 7u);
}

} // namespace

const int (&alphaBase)[16][4] = kAlphaBase.v;
const int (&alphaTable)[256][8] = kAlphaRows.v;

void decompressBlockAlpha(const uint8_t* data, uint8_t* img, int width, int ix, int iy,
                          const int alphaTableRows[256][8])
{
    const int base = data[0];
    const int* row = alphaTableRows[data[1]];
    const uint64_t field = indexField(data);
    // The eight values a pixel index can take, computed once per block.
    uint8_t values[8];
    for (int i = 0; i < 8; ++i) {
        const int v = base + row[i];
        values[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            std::ptrdiff_t at = static_cast<std::ptrdiff_t>(iy + y) * width + ix + x;
            img[at] = values[pixelIndexAt(field, 4 * x + y)];
        }
    }
}

int get16bits11signed(int base, int table, int mul, int index)
{
    int m = alphaModifier(table & 15, index & 7);
    if (mul != 0) m = m * mul * 8;
    // Base byte -128 (base index 0) is read as -127.
    int basevalue = base == 0 ? -1016 : base * 8 - 1024;
    int v = basevalue + m;
    v = v < -1023 ? -1023 : (v > 1023 ? 1023 : v);
    int a = v < 0 ? -v : v;
    int sample = a * 32 + (a >> 5);
    return v < 0 ? -sample : sample;
}

int get16bits11bits(int base, int table, int mul, int index, bool isSigned)
{
    if (isSigned) return get16bits11signed(base, table, mul, index);
    int m = alphaModifier(table & 15, index & 7);
    if (mul != 0) m = m * mul * 8;
    int v = base * 8 + 4 + m;
    v = v < 0 ? 0 : (v > 2047 ? 2047 : v);
    return v * 32 + (v >> 6);
}

void decompressBlockAlpha16bit(const uint8_t* data, uint16_t* img, int width, int ix, int iy,
                               bool isSigned)
{
    const int base = isSigned ? static_cast<int>(static_cast<int8_t>(data[0])) + 128 : data[0];
    const int table = data[1] & 15;
    const int mul = data[1] >> 4;
    const uint64_t field = indexField(data);
    // The eight samples a pixel index can take, computed once per block.
    uint16_t samples[8];
    for (int i = 0; i < 8; ++i) samples[i] = static_cast<uint16_t>(get16bits11bits(base, table, mul, i, isSigned));
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            std::ptrdiff_t at = static_cast<std::ptrdiff_t>(iy + y) * width + ix + x;
            img[at] = samples[pixelIndexAt(field, 4 * x + y)];
        }
    }
}

} // namespace qeltexture
