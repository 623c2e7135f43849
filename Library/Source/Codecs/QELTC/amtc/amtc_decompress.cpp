// Kernel decoder, entry points and block addressing: qeltc_decompress (the decoding of a whole
// image, through the shared row decoder), Decompress (the general decoder into a bitmap), the
// checks of a decode's arguments, and the block order.
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"

#include "Library/Source/Codecs/QELTC/QELTCDecodeImage.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress_internal.h"

uint32_t TwiddleUV(uint32_t rows, uint32_t columns, uint32_t y, uint32_t x, int rowOrder)
{
    if (rowOrder) return y * columns + x;
    return static_cast<uint32_t>(qeltexture::QELTCTwiddleIndex(columns, rows, x, y));
}

int ValIsPOW2(int a)
{
    const unsigned u = static_cast<unsigned>(a);
    return (u != 0 && (u | (u - 1)) == (u ^ (u - 1))) ? 1 : 0;
}

namespace {

/// @brief Checks the arguments of a decode and fills its setup; false when nothing can be decoded
/// (size mismatch or below 1, 1 bpp, unknown family, a twiddled grid that is not a power of two).
bool PrepareDecode(const void* data, int minTwoBlocks, int version, int family, int bpp, int width, int height,
                   int wrap, int view, int rowOrder, DecodeSetup& s)
{
    if (!data || height < 1 || width < 1) return false;
    // One bit per pixel has no modulation layout here; other families do not exist.
    if (bpp == 1 || (family != 4 && family != 2 && family != 1)) return false;

    const int W = (bpp == 2) ? 8 : 4;
    const int H = 4;
    uint32_t blocksX = static_cast<uint32_t>((int64_t(width) + W - 1) / W);
    uint32_t blocksY = static_cast<uint32_t>((int64_t(height) + H - 1) / H);
    if (minTwoBlocks) {
        if (blocksX < 2) blocksX = 2;
        if (blocksY < 2) blocksY = 2;
    }
    // The twiddled order stays inside the data only on power-of-two grids.
    if (!rowOrder && (!ValIsPOW2(static_cast<int>(blocksX)) || !ValIsPOW2(static_cast<int>(blocksY)))) return false;
    const uint64_t blockCount = uint64_t(blocksX) * blocksY;
    if (blockCount > 0xFFFFFFFFull) return false;
    s.pData = static_cast<const uint8_t*>(data);
    s.blockCount = blockCount;
    s.blocksX = blocksX;
    s.blocksY = blocksY;
    s.width = width;
    s.height = height;
    s.family = family;
    s.wrap = wrap;
    s.view = view;
    s.rowOrder = rowOrder;
    s.bVersion2 = version != 0;
    return true;
}

} // namespace

int Decompress(const void* data, int minTwoBlocks, int version, int family, int bpp, int width, int height,
               int wrap, int view, int rowOrder, bitmap_t* bitmap)
{
    int bitmapW = 0;
    int bitmapH = 0;
    if (!data || !bitmap || !bitmap_get_size(bitmap, &bitmapW, &bitmapH)) return 0;
    if (bitmapW != width || bitmapH != height) return 0;
    DecodeSetup s;
    if (!PrepareDecode(data, minTwoBlocks, version, family, bpp, width, height, wrap, view, rowOrder, s)) return 0;
    return DecodeIntoBitmap(s, bpp, bitmap) ? 1 : 0;
}

int qeltc_decompress(const void* data, unsigned char* output, uint32_t width, uint32_t height, int version,
                     int do2bpp)
{
    if (!data || !output || width == 0 || height == 0) return 0;
    const int bpp = (do2bpp == 1) ? 2 : 4;
    const uint64_t W = (bpp == 2) ? 8 : 4;
    const uint64_t paddedW = (uint64_t(width) + W - 1) / W * W;
    const uint64_t paddedH = (uint64_t(height) + 3) / 4 * 4;
    // The decoded area and the output must have byte counts that fit 32 bits.
    if (paddedW > static_cast<uint64_t>(INT_MAX) || paddedH > static_cast<uint64_t>(INT_MAX) ||
        paddedW * paddedH * 4u > 0xFFFFFFFFull)
        return 0;

    // The padded area is decoded (its size sets the wrap of the edge texels), but only its top-left
    // width x height texels are computed, straight into the packed R, G, B, A rows of the output.
    DecodeSetup s;
    if (!PrepareDecode(data, 0, version, 4, bpp, static_cast<int>(paddedW), static_cast<int>(paddedH), 1, 0, version,
                       s))
        return 0;
    const qeltexture::QELTCBlockGrid grid{s.pData, s.blockCount, s.blocksX, s.blocksY, s.rowOrder == 0, s.bVersion2,
                                          bpp == 2};
    return qeltexture::QELTCDecodeCorner(grid, width, height, output, size_t(width) * 4u) ? 1 : 0;
}
