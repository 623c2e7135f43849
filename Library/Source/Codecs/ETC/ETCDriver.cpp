// ETC image decoding driver: walks an ETC1/ETC2/EAC image in 4x4 blocks, decodes each block into
// a local 4x4 buffer and copies the texels that lie inside the image into the format's
// intermediate layout.
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Tools/QELTByteReader.h"

#include <climits>
#include <cstring>

namespace qeltexture {

namespace {

/// @brief Reads the big-endian colour word at bytes offset..offset+3 of a block.
inline unsigned int readWord(const uint8_t* block, int offset)
{
    return (static_cast<unsigned int>(block[offset]) << 24) |
           (static_cast<unsigned int>(block[offset + 1]) << 16) |
           (static_cast<unsigned int>(block[offset + 2]) << 8) |
           static_cast<unsigned int>(block[offset + 3]);
}

/// @brief One decoded 4x4 block in the scratch buffers of a call.
struct DecodedBlock {
    uint8_t rgb[4 * 4 * 3];
    uint8_t alpha[4 * 4];
    uint16_t red[4 * 4];
    uint16_t green[4 * 4];
};

/// @brief Decodes one compressed block of a handled format into the scratch buffers.
void decodeBlock(uint32_t format, bool isSigned, const uint8_t* block, DecodedBlock& out)
{
    switch (format) {
    case kFormatETC1:
    case kFormatETC2RGB:
        decompressBlockETC2(readWord(block, 0), readWord(block, 4), out.rgb, 4, 0, 0);
        break;
    case kFormatETC2RGBA:
        decompressBlockAlpha(block, out.alpha, 4, 0, 0, alphaTable);
        decompressBlockETC2(readWord(block, 8), readWord(block, 12), out.rgb, 4, 0, 0);
        break;
    case kFormatETC2RGBA1:
        decompressBlockETC21BitAlpha(readWord(block, 0), readWord(block, 4), out.rgb, out.alpha,
                                     4, 0, 0);
        break;
    case kFormatEACR11:
        decompressBlockAlpha16bit(block, out.red, 4, 0, 0, isSigned);
        break;
    case kFormatEACRG11:
        decompressBlockAlpha16bit(block, out.red, 4, 0, 0, isSigned);
        decompressBlockAlpha16bit(block + 8, out.green, 4, 0, 0, isSigned);
        break;
    default: break;
    }
}

/// @brief Copies the top-left xCount x yCount pixels of a decoded block into the image (bpp bytes
/// per pixel, width pixels per row) at pixel (px, py), in the format's layout.
void storeBlock(uint32_t format, const DecodedBlock& in, uint8_t* dst, uint64_t width, uint32_t bpp, uint64_t px,
                uint64_t py, int xCount, int yCount)
{
    for (int y = 0; y < yCount; ++y) {
        uint8_t* row = dst + ((py + static_cast<uint64_t>(y)) * width + px) * bpp;
        const int k0 = 4 * y;
        switch (format) {
        case kFormatETC1:
        case kFormatETC2RGB: std::memcpy(row, in.rgb + 3 * k0, 3 * static_cast<size_t>(xCount)); break;
        case kFormatETC2RGBA:
        case kFormatETC2RGBA1:
            for (int x = 0; x < xCount; ++x) {
                std::memcpy(row + 4 * x, in.rgb + 3 * (k0 + x), 3);
                row[4 * x + 3] = in.alpha[k0 + x];
            }
            break;
        case kFormatEACR11: std::memcpy(row, &in.red[k0], 2 * static_cast<size_t>(xCount)); break;
        case kFormatEACRG11:
            for (int x = 0; x < xCount; ++x) {
                std::memcpy(row + 4 * x, &in.red[k0 + x], 2);
                std::memcpy(row + 4 * x + 2, &in.green[k0 + x], 2);
            }
            break;
        default: break;
        }
    }
}

} // namespace

uint32_t big_endian(uint32_t x)
{
    return ((x & 0xFFu) << 24) | ((x & 0xFF00u) << 8) | ((x >> 8) & 0xFF00u) | (x >> 24);
}

uint32_t ETCDecompress(const void* pSrcData, uint64_t uiSrcSize, void* pDestData,
                       const uint32_t& uiWidth, const uint32_t& uiHeight, uint32_t uiFormat,
                       bool bIsSigned)
{
    const uint32_t bpp = etcIntermediateBytesPerPixel(uiFormat);
    if (bpp == 0) return 0;
    const uint64_t width = uiWidth;
    const uint64_t height = uiHeight;
    uint64_t pixels = 0, decodedSize = 0;
    // The decoded size is reported in 32 bits: a larger image is refused rather than wrapped.
    if (QELTMulOverflows(width, height, pixels) || QELTMulOverflows(pixels, bpp, decodedSize) ||
        decodedSize > 0xFFFFFFFFull)
        return 0;
    if (!pSrcData || !pDestData) return static_cast<uint32_t>(decodedSize);
    if (decodedSize == 0) return 0;

    const uint64_t blocksX = (width + 3) / 4;
    const uint64_t blocksY = (height + 3) / 4;
    const uint32_t bytesPerBlock = etcBlockBytes(uiFormat);
    uint64_t blocks = 0, needed = 0;
    if (QELTMulOverflows(blocksX, blocksY, blocks) ||
        QELTMulOverflows(blocks, bytesPerBlock, needed) || uiSrcSize < needed)
        return 0;

    QELTByteReader reader(pSrcData, needed);
    uint8_t* dst = static_cast<uint8_t*>(pDestData);
    uint8_t block[16];
    DecodedBlock decoded;
    // Whole ETC1 and ETC2 RGB blocks are decoded straight into the image, whose layout is the
    // decoder's own; every other block goes through the scratch block.
    const bool bDirectRGB = (uiFormat == kFormatETC1 || uiFormat == kFormatETC2RGB) &&
                            width <= static_cast<uint64_t>(INT_MAX);
    for (uint64_t by = 0; by < blocksY; ++by) {
        const uint64_t py = by * 4;
        const int yCount = static_cast<int>(height - py < 4 ? height - py : 4);
        for (uint64_t bx = 0; bx < blocksX; ++bx) {
            if (!reader.read(block, bytesPerBlock)) return 0;
            const uint64_t px = bx * 4;
            const int xCount = static_cast<int>(width - px < 4 ? width - px : 4);
            if (bDirectRGB && xCount == 4 && yCount == 4) {
                decompressBlockETC2(readWord(block, 0), readWord(block, 4), dst, static_cast<int>(width),
                                    static_cast<int>(px), static_cast<int>(py));
                continue;
            }
            decodeBlock(uiFormat, bIsSigned, block, decoded);
            storeBlock(uiFormat, decoded, dst, width, bpp, px, py, xCount, yCount);
        }
    }
    return static_cast<uint32_t>(decodedSize);
}

uint32_t ETCDecompress(const void* pSrcData, void* pDestData, const uint32_t& uiWidth,
                       const uint32_t& uiHeight, uint32_t uiFormat, bool bIsSigned)
{
    // Without a stated source size the source is taken to hold exactly the image's blocks.
    const uint64_t blocksX = (static_cast<uint64_t>(uiWidth) + 3) / 4;
    const uint64_t blocksY = (static_cast<uint64_t>(uiHeight) + 3) / 4;
    uint64_t blocks = 0, needed = 0;
    if (QELTMulOverflows(blocksX, blocksY, blocks) || QELTMulOverflows(blocks, 16, needed))
        needed = UINT64_MAX;
    else if (etcIntermediateBytesPerPixel(uiFormat) != 0)
        needed = blocks * etcBlockBytes(uiFormat);
    return ETCDecompress(pSrcData, needed, pDestData, uiWidth, uiHeight, uiFormat, bIsSigned);
}

} // namespace qeltexture
