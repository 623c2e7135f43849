// A small self-contained ETC1 decoder that turns a whole ETC1 image into opaque RGBA8 pixels,
// and a routine that widens an RGB image to a width divisible by four. It shares no code with
// the ETC image drivers and block decoders.
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Tools/QELTByteReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qeltexture {

unsigned int ETC_FLIP = 0x01000000u;
unsigned int ETC_DIFF = 0x02000000u;

namespace {

// ETC1 intensity modifiers per table codeword, ordered by pixel index value (+a, +b, -a, -b).
const int mod[8][4] = {{2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},
                       {13, 42, -13, -42}, {18, 60, -18, -60}, {24, 80, -24, -80},
                       {33, 106, -33, -106}, {47, 183, -47, -183}};

/// @brief Clamps a channel value to 0..255.
inline uint8_t clampChannel(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

/// @brief Decodes one 8-byte ETC1 block into pixels of 4 bytes each in memory order B, G, R, 255
/// (the words 0xFF000000 + R x 65536 + G x 256 + B on a little-endian machine) at dst, with a row
/// pitch in pixels.
void decodeETC1Block(const uint8_t* block, uint8_t* dst, uint64_t pitch)
{
    // The first four bytes read as a little-endian word carry the colours, codewords and flags
    // in reverse byte order.
    const unsigned int le = static_cast<unsigned int>(block[0]) |
                            (static_cast<unsigned int>(block[1]) << 8) |
                            (static_cast<unsigned int>(block[2]) << 16) |
                            (static_cast<unsigned int>(block[3]) << 24);
    const bool flip = (le & ETC_FLIP) != 0;
    const bool diff = (le & ETC_DIFF) != 0;
    int base[2][3];
    for (int c = 0; c < 3; ++c) {
        const int byte = block[c];
        if (diff) {
            const int b5 = byte >> 3;
            const int delta = ((byte & 7) ^ 4) - 4;
            // Sums outside 0..31 are not valid ETC1; they are wrapped to 5 bits so that no
            // negative value is shifted.
            const int s5 = (b5 + delta) & 31;
            base[0][c] = (b5 << 3) | (b5 >> 2);
            base[1][c] = (s5 << 3) | (s5 >> 2);
        } else {
            base[0][c] = (byte >> 4) * 17;
            base[1][c] = (byte & 15) * 17;
        }
    }
    const int table[2] = {block[3] >> 5, (block[3] >> 2) & 7};
    const unsigned int msb = (static_cast<unsigned int>(block[4]) << 8) | block[5];
    const unsigned int lsb = (static_cast<unsigned int>(block[6]) << 8) | block[7];
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int bit = 4 * x + y;
            const int index = static_cast<int>((((msb >> bit) & 1u) << 1) | ((lsb >> bit) & 1u));
            const int m = mod[table[sub]][index];
            uint8_t* p = dst + (static_cast<uint64_t>(y) * pitch + static_cast<uint64_t>(x)) * 4;
            p[0] = clampChannel(base[sub][2] + m);
            p[1] = clampChannel(base[sub][1] + m);
            p[2] = clampChannel(base[sub][0] + m);
            p[3] = 255;
        }
    }
}

/// @brief Decodes the blocks of a width x height ETC1 image (both multiples of 4) into 32-bit
/// B, G, R, A pixels; returns width x height / 2, the ETC1 bytes read. The mode is not used.
unsigned int ETCTextureDecompress(const void* pSrcData, const int& width, const int& height,
                                  uint8_t* pDestData, const int& /*nMode*/)
{
    const uint8_t* src = static_cast<const uint8_t*>(pSrcData);
    const uint64_t w = width > 0 ? static_cast<uint64_t>(width) : 0;
    const uint64_t h = height > 0 ? static_cast<uint64_t>(height) : 0;
    uint64_t offset = 0;
    for (uint64_t y = 0; y + 4 <= h; y += 4) {
        for (uint64_t x = 0; x + 4 <= w; x += 4) {
            decodeETC1Block(src + offset, pDestData + (y * w + x) * 4, w);
            offset += 8;
        }
    }
    return static_cast<unsigned int>(w * h / 2);
}

} // namespace

unsigned int QELTDecompressETC(const void* pSrcData, const unsigned int& x, const unsigned int& y,
                               void* pDestData, const int& nMode)
{
    if (!pSrcData || !pDestData || x == 0 || y == 0) return 0;
    // Whole blocks are decoded, so both sides are padded up to multiples of 4; a size that is
    // not already one goes through a padded temporary buffer and only the texels inside the
    // image are copied out.
    const uint64_t paddedW = (static_cast<uint64_t>(x) + 3) / 4 * 4;
    const uint64_t paddedH = (static_cast<uint64_t>(y) + 3) / 4 * 4;
    if (paddedW > 0x7FFFFFFFull || paddedH > 0x7FFFFFFFull) return 0;
    const uint64_t paddedPixels = paddedW * paddedH;
    if (paddedPixels / 2 > 0xFFFFFFFFull || paddedPixels > UINT64_MAX / 4) return 0;
    const int w = static_cast<int>(paddedW);
    const int h = static_cast<int>(paddedH);
    unsigned int consumed = 0;
    uint8_t* dst = static_cast<uint8_t*>(pDestData);
    if (paddedW == x && paddedH == y) {
        consumed = ETCTextureDecompress(pSrcData, w, h, dst, nMode);
    } else {
        const uint64_t bytes = paddedPixels * 4;
        if (bytes > SIZE_MAX) return 0;
        uint8_t* temp = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
        if (!temp) return 0;
        consumed = ETCTextureDecompress(pSrcData, w, h, temp, nMode);
        for (uint64_t row = 0; row < y; ++row)
            std::memcpy(dst + row * x * 4, temp + row * paddedW * 4, static_cast<size_t>(x) * 4);
        std::free(temp);
    }
    // Exchange bytes 0 and 2 of every pixel: B, G, R, A becomes R, G, B, A.
    const uint64_t pixels = static_cast<uint64_t>(x) * y;
    for (uint64_t i = 0; i < pixels; ++i) {
        uint8_t t = dst[i * 4];
        dst[i * 4] = dst[i * 4 + 2];
        dst[i * 4 + 2] = t;
    }
    return consumed;
}

bool expandToWidthDivByFour(uint8_t*& img, int width, int height, int& expandedwidth,
                            int& expandedheight, int bitrate)
{
    if (width % 4 == 0) {
        std::fputs("Image already of even width\n", stderr);
        expandedwidth = width;
        expandedheight = height;
        return false;
    }
    // Only pixels of whole bytes and a real image can be widened.
    if (!img || width < 0 || height < 0 || bitrate <= 0) return false;
    // Bits per pixel (3 x bits per channel) must be a whole number of bytes that fits an int.
    const uint64_t pixelBits = 3 * static_cast<uint64_t>(bitrate);
    if (pixelBits % 8 != 0 || pixelBits > 0x7FFFFFFFull) return false;
    const uint64_t newWidth = static_cast<uint64_t>(width) / 4 * 4 + 4;
    const uint64_t pixelBytes = pixelBits / 8;
    uint64_t rowBytes = 0, bytes = 0;
    if (newWidth > 0x7FFFFFFFull || QELTMulOverflows(newWidth, pixelBytes, rowBytes) ||
        QELTMulOverflows(rowBytes, static_cast<uint64_t>(height), bytes) || bytes > SIZE_MAX)
        return false;
    uint8_t* expanded = static_cast<uint8_t*>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
    if (!expanded) {
        std::fputs("Could not allocate memory to expand width\n", stderr);
        return false;
    }
    const uint64_t oldRow = static_cast<uint64_t>(width) * pixelBytes;
    const uint64_t newRow = newWidth * pixelBytes;
    for (uint64_t yy = 0; yy < static_cast<uint64_t>(height); ++yy) {
        std::memcpy(expanded + yy * newRow, img + yy * oldRow, static_cast<size_t>(oldRow));
        const uint8_t* last = img + yy * oldRow + oldRow - pixelBytes;
        for (uint64_t xx = static_cast<uint64_t>(width); xx < newWidth; ++xx)
            std::memcpy(expanded + yy * newRow + xx * pixelBytes, last, static_cast<size_t>(pixelBytes));
    }
    std::free(img);
    img = expanded;
    expandedwidth = static_cast<int>(newWidth);
    expandedheight = height;
    return true;
}

} // namespace qeltexture
