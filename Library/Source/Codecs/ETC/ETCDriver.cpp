// ETC image decoding driver: walks an ETC1/ETC2/EAC image in 4x4 blocks and decodes each into the
// format's intermediate layout, whole blocks straight into the image and the partial blocks at
// its right and bottom edges through a scratch block.
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/ETC/ETCDecodeTexels.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Tools/QELTByteReader.h"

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

// Block decoders by format: each writes the 4 x 4 texels of one block in the format's layout,
// rows rowBytes apart.

/// ETC1 and ETC2 RGB to RGB8.
struct DecodeRGB {
    static constexpr uint32_t kBytesPerTexel = 3;
    /// @brief Decodes one block.
    ETC_DECODE_INLINE void operator()(const uint8_t* block, uint8_t* dst, std::ptrdiff_t rowBytes) const
    {
        etcdecode::EmitRGB8 emit{dst, rowBytes};
        etcdecode::colourBlock(readWord(block, 0), readWord(block, 4), emit);
    }
};

/// ETC2 RGBA (alpha block, then colour block) to RGBA8.
struct DecodeRGBA {
    static constexpr uint32_t kBytesPerTexel = 4;
    /// Writes colour rows with the alpha of the alpha block: every opaque colour texel is ANDed
    /// with its alpha mask, the alpha value in the top byte above 24 set bits.
    struct Emit {
        uint8_t* dst;
        std::ptrdiff_t rowBytes;
        uint32_t alphaMask[8];
        uint64_t field;
        /// @brief Writes row y.
        ETC_DECODE_INLINE void operator()(int y, uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3)
        {
            // The indices of row y: texel x at bit 36 - 12x.
            const uint64_t row = field >> (9 - 3 * y);
            etcdecode::storeRowRGBA8(dst + y * rowBytes, t0 & alphaMask[(row >> 36) & 7u],
                                     t1 & alphaMask[(row >> 24) & 7u], t2 & alphaMask[(row >> 12) & 7u],
                                     t3 & alphaMask[row & 7u]);
        }
    };
    /// @brief Decodes one block.
    ETC_DECODE_INLINE void operator()(const uint8_t* block, uint8_t* dst, std::ptrdiff_t rowBytes) const
    {
        Emit emit{dst, rowBytes, {}, etcdecode::indexField(block)};
        etcdecode::alphaMasks(block, alphaTable, emit.alphaMask);
        etcdecode::colourBlock(readWord(block, 8), readWord(block, 12), emit);
    }
};

/// Writes emitted colour rows as RGBA8, rows rowBytes apart.
struct EmitRGBA8 {
    uint8_t* dst;
    std::ptrdiff_t rowBytes;
    /// @brief Writes row y.
    void operator()(int y, uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3)
    {
        etcdecode::storeRowRGBA8(dst + y * rowBytes, t0, t1, t2, t3);
    }
};

/// ETC1 and ETC2 RGB to RGBA8 with alpha 255.
struct DecodeRGBAFromRGB {
    static constexpr uint32_t kBytesPerTexel = 4;
    /// @brief Decodes one block.
    ETC_DECODE_INLINE void operator()(const uint8_t* block, uint8_t* dst, std::ptrdiff_t rowBytes) const
    {
        EmitRGBA8 emit{dst, rowBytes};
        etcdecode::colourBlock(readWord(block, 0), readWord(block, 4), emit);
    }
};

/// ETC2 RGB with punch-through alpha to RGBA8.
struct DecodePunchThrough {
    static constexpr uint32_t kBytesPerTexel = 4;
    /// @brief Decodes one block.
    ETC_DECODE_INLINE void operator()(const uint8_t* block, uint8_t* dst, std::ptrdiff_t rowBytes) const
    {
        EmitRGBA8 emit{dst, rowBytes};
        etcdecode::punchThroughBlock(readWord(block, 0), readWord(block, 4), emit);
    }
};

/// EAC R11 to one 16-bit sample per texel.
struct DecodeR11 {
    static constexpr uint32_t kBytesPerTexel = 2;
    bool isSigned;
    /// @brief Decodes one block.
    ETC_DECODE_INLINE void operator()(const uint8_t* block, uint8_t* dst, std::ptrdiff_t rowBytes) const
    {
        uint16_t samples[8];
        etcdecode::eacSamples(block, isSigned, samples);
        etcdecode::EmitSamples emit{dst, rowBytes};
        etcdecode::emitIndexedRows(block, samples, emit);
    }
};

/// EAC RG11 (red block, then green block) to red and green 16-bit samples per texel.
struct DecodeRG11 {
    static constexpr uint32_t kBytesPerTexel = 4;
    bool isSigned;
    /// Writes rows of red samples interleaved with the green samples of the second block.
    struct Emit {
        uint8_t* dst;
        std::ptrdiff_t rowBytes;
        uint16_t green[8];
        uint64_t field;
        /// @brief Writes row y.
        ETC_DECODE_INLINE void operator()(int y, uint16_t r0, uint16_t r1, uint16_t r2, uint16_t r3)
        {
            // The indices of row y: texel x at bit 36 - 12x.
            const uint64_t indices = field >> (9 - 3 * y);
            uint8_t* row = dst + y * rowBytes;
            etcdecode::storeSamples(row, r0, green[(indices >> 36) & 7u], r1, green[(indices >> 24) & 7u]);
            etcdecode::storeSamples(row + 8, r2, green[(indices >> 12) & 7u], r3, green[indices & 7u]);
        }
    };
    /// @brief Decodes one block.
    ETC_DECODE_INLINE void operator()(const uint8_t* block, uint8_t* dst, std::ptrdiff_t rowBytes) const
    {
        uint16_t red[8];
        Emit emit{dst, rowBytes, {}, etcdecode::indexField(block + 8)};
        etcdecode::eacSamples(block, isSigned, red);
        etcdecode::eacSamples(block + 8, isSigned, emit.green);
        etcdecode::emitIndexedRows(block, red, emit);
    }
};

/// @brief Decodes every block of the image in row order: whole blocks straight into the image,
/// the blocks of a partial last column or row through a scratch block of which only the texels
/// inside the image are copied.
template <class BlockDecoder>
void decodeBlocks(const uint8_t* src, uint8_t* dst, uint64_t width, uint64_t height, uint32_t bytesPerBlock,
                  const BlockDecoder& decode)
{
    constexpr uint32_t bpp = BlockDecoder::kBytesPerTexel;
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width * bpp);
    const uint64_t blocksX = (width + 3) / 4;
    const uint64_t blocksY = (height + 3) / 4;
    for (uint64_t by = 0; by < blocksY; ++by) {
        const uint64_t py = by * 4;
        const int yCount = static_cast<int>(height - py < 4 ? height - py : 4);
        for (uint64_t bx = 0; bx < blocksX; ++bx, src += bytesPerBlock) {
            const uint64_t px = bx * 4;
            const int xCount = static_cast<int>(width - px < 4 ? width - px : 4);
            uint8_t* at = dst + (py * width + px) * bpp;
            if (xCount == 4 && yCount == 4) {
                decode(src, at, rowBytes);
                continue;
            }
            uint8_t scratch[4 * 4 * 4];
            decode(src, scratch, 4 * bpp);
            for (int y = 0; y < yCount; ++y)
                std::memcpy(at + y * rowBytes, scratch + 4 * bpp * y, static_cast<size_t>(xCount) * bpp);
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

    // The source holds every block (checked above), read in order.
    const uint8_t* src = static_cast<const uint8_t*>(pSrcData);
    uint8_t* dst = static_cast<uint8_t*>(pDestData);
    switch (uiFormat) {
    case kFormatETC1:
    case kFormatETC2RGB: decodeBlocks(src, dst, width, height, bytesPerBlock, DecodeRGB()); break;
    case kFormatETC2RGBA: decodeBlocks(src, dst, width, height, bytesPerBlock, DecodeRGBA()); break;
    case kFormatETC2RGBA1: decodeBlocks(src, dst, width, height, bytesPerBlock, DecodePunchThrough()); break;
    case kFormatEACR11: decodeBlocks(src, dst, width, height, bytesPerBlock, DecodeR11{bIsSigned}); break;
    case kFormatEACRG11: decodeBlocks(src, dst, width, height, bytesPerBlock, DecodeRG11{bIsSigned}); break;
    default: return 0;
    }
    return static_cast<uint32_t>(decodedSize);
}

uint32_t ETCDecompressRGBA8(const void* pSrcData, uint64_t uiSrcSize, void* pDestData, const uint32_t& uiWidth,
                            const uint32_t& uiHeight, uint32_t uiFormat)
{
    if (uiFormat != kFormatETC1 && uiFormat != kFormatETC2RGB) return 0;
    const uint64_t width = uiWidth;
    const uint64_t height = uiHeight;
    uint64_t pixels = 0, decodedSize = 0;
    if (QELTMulOverflows(width, height, pixels) || QELTMulOverflows(pixels, 4, decodedSize) ||
        decodedSize > 0xFFFFFFFFull)
        return 0;
    if (!pSrcData || !pDestData) return static_cast<uint32_t>(decodedSize);
    if (decodedSize == 0) return 0;
    uint64_t blocks = 0, needed = 0;
    if (QELTMulOverflows((width + 3) / 4, (height + 3) / 4, blocks) || QELTMulOverflows(blocks, 8, needed) ||
        uiSrcSize < needed)
        return 0;
    decodeBlocks(static_cast<const uint8_t*>(pSrcData), static_cast<uint8_t*>(pDestData), width, height, 8,
                 DecodeRGBAFromRGB());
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
