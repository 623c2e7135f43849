#include "Image/BMPCodec.h"

#include "Image/ImageFileSupport.h"
#include "Tools/QELTByteReader.h"

#include <cstring>
#include <memory>
#include <new>

namespace qeltexture {
namespace {

const char* const kBMPCodecInfo = "Quellar Bitmap Codec version 1.1.0";
constexpr uint32_t kBMPFileHeaderSize = 14;
constexpr uint32_t kBMPLargestInfoHeader = 124;

// One channel of a bit-field pixel: its mask, where its bits start and the largest value they hold.
struct BMPMaskChannel {
    uint32_t uMask = 0;
    unsigned uShift = 0;
    uint64_t uMax = 1;
};

/// @brief Prepares a channel from its mask: the shift is the count of trailing zero bits and the
/// width the run of one bits above them.
BMPMaskChannel makeMaskChannel(uint32_t mask)
{
    BMPMaskChannel channel;
    channel.uMask = mask;
    if (mask == 0) return channel;
    unsigned shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    unsigned width = 0;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1u) != 0) ++width;
    channel.uShift = shift;
    channel.uMax = (uint64_t(1) << width) - 1;
    return channel;
}

/// @brief The 8-bit value of a channel of a pixel, scaled as value x 255 / max and truncated; a
/// zero mask gives the fallback (0 for colour, 255 for alpha).
inline unsigned char maskChannelValue(const BMPMaskChannel& channel, uint32_t pixel,
                                      unsigned char fallback)
{
    if (channel.uMask == 0) return fallback;
    // 64-bit product: a 32-bit wide mask makes value x 255 overflow 32 bits.
    uint64_t value = (uint64_t((pixel & channel.uMask) >> channel.uShift) * 255u) / channel.uMax;
    return value > 255 ? 255 : static_cast<unsigned char>(value);
}

enum class EBMPRowKind { ePalette, eBitFields16, eBitFields32, eBGR24, eBGRA32 };

// How the stored pixels of one image are decoded.
struct BMPPixelLayout {
    EBMPRowKind eKind = EBMPRowKind::eBGR24;
    unsigned uBits = 0;
    // RGBA palette; entries the file does not define stay opaque black, so any 1-, 4- or 8-bit
    // index past the palette gives opaque black.
    unsigned char aPalette[256][4];
    BMPMaskChannel aChannels[4]; // red, green, blue, alpha

    /// @brief Starts with an all opaque black palette.
    BMPPixelLayout()
    {
        for (auto& entry : aPalette) {
            entry[0] = entry[1] = entry[2] = 0;
            entry[3] = 255;
        }
    }
};

/// @brief Stored bytes of one row without padding: ceil(width x bits / 8).
uint64_t storedRowBytes(uint64_t width, unsigned bits)
{
    return (width * bits + 7) / 8;
}

/// @brief Stored bytes of one row with its padding to a multiple of 4.
uint64_t storedRowStride(uint64_t width, unsigned bits)
{
    return (storedRowBytes(width, bits) + 3) & ~uint64_t(3);
}

/// @brief True when the file holds every uncompressed row from the data offset on (the last
/// row's padding may be missing).
bool storedRowsFit(uint64_t fileSize, uint32_t dataOffset, uint64_t width, uint64_t height,
                   unsigned bits)
{
    uint64_t needed = storedRowStride(width, bits) * (height - 1) + storedRowBytes(width, bits);
    return dataOffset <= fileSize && needed <= fileSize - dataOffset;
}

/// @brief Reads count palette entries (B, G, R and, for 4-byte entries, a reserved byte) at the
/// given file offset into the layout's palette.
bool readPalette(QELTByteReader& in, uint64_t offset, uint32_t count, unsigned entryBytes,
                 BMPPixelLayout& layout)
{
    if (!in.seek(offset)) return false;
    unsigned char entry[4];
    for (uint32_t i = 0; i < count && i < 256; ++i) {
        if (!in.read(entry, entryBytes)) return false;
        layout.aPalette[i][0] = entry[2];
        layout.aPalette[i][1] = entry[1];
        layout.aPalette[i][2] = entry[0];
        layout.aPalette[i][3] = 255;
    }
    return true;
}

/// @brief Decodes a row of B, G, R (and, with 4 bytes a pixel, alpha) pixels; 3-byte pixels are
/// opaque.
template <unsigned Bytes>
void decodeBGRRow(const unsigned char* src, unsigned char* dst, uint64_t width)
{
    for (uint64_t x = 0; x < width; ++x, src += Bytes, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = Bytes == 4 ? src[3] : 255;
    }
}

/// @brief Decodes one stored row into width RGBA8 pixels.
void decodeRow(const BMPPixelLayout& layout, const unsigned char* src, unsigned char* dst,
               uint64_t width)
{
    switch (layout.eKind) {
    case EBMPRowKind::ePalette:
        for (uint64_t x = 0; x < width; ++x) {
            unsigned index;
            if (layout.uBits == 8) {
                index = src[x];
            } else if (layout.uBits == 4) {
                index = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
            } else {
                index = (src[x >> 3] >> (7 - (x & 7))) & 1u;
            }
            std::memcpy(dst + 4 * x, layout.aPalette[index], 4);
        }
        break;
    case EBMPRowKind::eBitFields16:
    case EBMPRowKind::eBitFields32: {
        const bool wide = layout.eKind == EBMPRowKind::eBitFields32;
        for (uint64_t x = 0; x < width; ++x) {
            uint32_t pixel;
            if (wide) {
                const unsigned char* p = src + 4 * x;
                pixel = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                        (uint32_t(p[3]) << 24);
            } else {
                pixel = uint32_t(src[2 * x]) | (uint32_t(src[2 * x + 1]) << 8);
            }
            dst[4 * x + 0] = maskChannelValue(layout.aChannels[0], pixel, 0);
            dst[4 * x + 1] = maskChannelValue(layout.aChannels[1], pixel, 0);
            dst[4 * x + 2] = maskChannelValue(layout.aChannels[2], pixel, 0);
            dst[4 * x + 3] = maskChannelValue(layout.aChannels[3], pixel, 255);
        }
        break;
    }
    case EBMPRowKind::eBGR24:
        decodeBGRRow<3>(src, dst, width);
        break;
    case EBMPRowKind::eBGRA32:
        decodeBGRRow<4>(src, dst, width);
        break;
    }
}

/// @brief Reads and decodes the uncompressed rows at the data offset; a short read fails.
bool decodeStoredRows(QELTByteReader& in, unsigned char* pixels, uint64_t width, uint64_t height,
                      bool bottomUp, const BMPPixelLayout& layout, uint32_t dataOffset)
{
    const uint64_t rowBytes = storedRowBytes(width, layout.uBits);
    const uint64_t stride = storedRowStride(width, layout.uBits);
    // The row buffer is only allocated once the file is known to hold a row.
    if (!in.seek(dataOffset) || rowBytes > in.remaining()) return false;
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[stride]);
    if (!row) return false;
    for (uint64_t y = 0; y < height; ++y) {
        if (!in.read(row.get(), y + 1 == height ? rowBytes : stride)) return false;
        uint64_t outRow = bottomUp ? height - 1 - y : y;
        decodeRow(layout, row.get(), pixels + outRow * width * 4, width);
    }
    return true;
}

/// @brief Decodes RLE8 or RLE4 data at the data offset into a bottom-up image.
bool decodeRunLengths(QELTByteReader& in, unsigned char* pixels, uint64_t width, uint64_t height,
                      const BMPPixelLayout& layout, bool rle4, uint32_t dataOffset)
{
    if (!in.seek(dataOffset)) return false;
    // Pixels that the codes never reach are opaque black.
    for (uint64_t i = 0; i < width * height; ++i) pixels[4 * i + 3] = 255;
    uint64_t row = 0;
    uint64_t column = 0;
    // Pixels outside the image are dropped; the column still advances.
    auto put = [&](unsigned index) {
        if (column < width && row < height) {
            std::memcpy(pixels + ((height - 1 - row) * width + column) * 4, layout.aPalette[index],
                        4);
        }
        ++column;
    };
    unsigned char absolute[256];
    while (row < height) {
        unsigned char code[2];
        if (!in.read(code, 2)) return false;
        if (code[0] > 0) {
            for (unsigned i = 0; i < code[0]; ++i) {
                put(rle4 ? ((i & 1) ? (code[1] & 0x0F) : (code[1] >> 4)) : code[1]);
            }
            continue;
        }
        switch (code[1]) {
        case 0: // end of line
            ++row;
            column = 0;
            break;
        case 1: // end of bitmap
            return true;
        case 2: { // delta: a column past the width continues on the following rows
            unsigned char delta[2];
            if (!in.read(delta, 2)) return false;
            column += delta[0];
            row += delta[1];
            if (column >= width) {
                row += column / width;
                column %= width;
            }
            break;
        }
        default: { // absolute run, padded to a 16-bit boundary
            const unsigned count = code[1];
            const unsigned bytes = rle4 ? (count + 1) / 2 : count;
            if (!in.read(absolute, bytes)) return false;
            for (unsigned i = 0; i < count; ++i) {
                put(rle4 ? ((i & 1) ? (absolute[i / 2] & 0x0F) : (absolute[i / 2] >> 4))
                         : absolute[i]);
            }
            if ((bytes & 1) && !in.skip(1)) return false;
            break;
        }
        }
    }
    return true;
}

/// @brief Reads the red, green and blue masks (and the alpha mask where the header carries one)
/// of a bit-field image into the layout.
bool readMasks(QELTByteReader& in, const BMPInfoHeaderv5& info, BMPPixelLayout& layout)
{
    uint32_t red = info.uRedMask;
    uint32_t green = info.uGreenMask;
    uint32_t blue = info.uBlueMask;
    uint32_t alpha = info.uAlphaMask;
    if (info.uHeaderSize < 52) {
        // A 40-byte header is followed by the colour masks (and, with compression 6 at 32 bits,
        // the alpha mask).
        if (!in.seek(kBMPFileHeaderSize + info.uHeaderSize)) return false;
        red = in.readU32();
        green = in.readU32();
        blue = in.readU32();
        alpha = 0;
        if (info.uCompression == 6 && info.uBitCount == 32) alpha = in.readU32();
        if (!in.ok()) return false;
    } else if (info.uHeaderSize < 56) {
        alpha = 0;
    }
    layout.aChannels[0] = makeMaskChannel(red);
    layout.aChannels[1] = makeMaskChannel(green);
    layout.aChannels[2] = makeMaskChannel(blue);
    layout.aChannels[3] = makeMaskChannel(alpha);
    return true;
}

/// @brief Writes v as 2 little-endian bytes.
void putU16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

/// @brief Writes v as 4 little-endian bytes.
void putU32(unsigned char* p, uint32_t v)
{
    putU16(p, v & 0xFFFF);
    putU16(p + 2, v >> 16);
}

} // namespace

bool CQELBitmapIO::IsValidImage(const char* path)
{
    unsigned char signature[2];
    return QELImageReadSignature(path, signature, 2) && signature[0] == 'B' && signature[1] == 'M';
}

const char* CQELBitmapIO::GetInfo()
{
    return kBMPCodecInfo;
}

bool CQELBitmapIO::ReadColoursCorev1(FILE* file, unsigned char* pixels, const BMPCoreHeader1& core,
                                     BMPFileHeader& fileHeader)
{
    if (!file || !pixels || !QELImageSizeIsAcceptable(core.uWidth, core.uHeight)) return false;
    if (fseek(file, 0, SEEK_SET) != 0) return false;
    QELTByteReader in(file);
    BMPPixelLayout layout;
    layout.uBits = core.uBitCount;
    switch (core.uBitCount) {
    case 1:
    case 4:
    case 8:
        layout.eKind = EBMPRowKind::ePalette;
        if (!readPalette(in, kBMPFileHeaderSize + 12, 1u << core.uBitCount, 3, layout)) {
            return false;
        }
        break;
    case 24:
        layout.eKind = EBMPRowKind::eBGR24;
        break;
    default:
        return false;
    }
    return decodeStoredRows(in, pixels, core.uWidth, core.uHeight, true, layout,
                            fileHeader.uDataOffset);
}

bool CQELBitmapIO::ReadColoursInfo(FILE* file, unsigned char* pixels, BMPInfoHeaderv5& info,
                                   BMPFileHeader& fileHeader)
{
    if (!file || !pixels) return false;
    if (info.iWidth <= 0 || info.iHeight == 0 || info.iHeight == INT32_MIN) return false;
    const uint64_t width = static_cast<uint64_t>(info.iWidth);
    const bool bottomUp = info.iHeight > 0;
    const uint64_t height =
        bottomUp ? static_cast<uint64_t>(info.iHeight) : static_cast<uint64_t>(-int64_t(info.iHeight));
    if (!QELImageSizeIsAcceptable(width, height)) return false;
    if (fseek(file, 0, SEEK_SET) != 0) return false;
    QELTByteReader in(file);

    BMPPixelLayout layout;
    layout.uBits = info.uBitCount;
    const uint32_t compression = info.uCompression;
    bool runLengths = false;
    switch (info.uBitCount) {
    case 1:
    case 4:
    case 8: {
        if (compression == 1 || compression == 2) {
            // RLE8 needs 8 bits, RLE4 4 bits, and both a bottom-up image.
            const unsigned wanted = compression == 1 ? 8 : 4;
            if (info.uBitCount != wanted || !bottomUp) return false;
            runLengths = true;
        }
        const uint32_t most = 1u << info.uBitCount;
        uint32_t count = info.uBitCount == 1 ? 2 : info.uColoursUsed;
        if (count == 0 || count > most) count = most;
        layout.eKind = EBMPRowKind::ePalette;
        if (!readPalette(in, kBMPFileHeaderSize + uint64_t(info.uHeaderSize), count, 4, layout)) {
            return false;
        }
        break;
    }
    case 16:
        layout.eKind = EBMPRowKind::eBitFields16;
        if (compression == 0) {
            layout.aChannels[0] = makeMaskChannel(0x7C00);
            layout.aChannels[1] = makeMaskChannel(0x03E0);
            layout.aChannels[2] = makeMaskChannel(0x001F);
        } else if (compression == 3) {
            if (!readMasks(in, info, layout)) return false;
        } else {
            return false;
        }
        break;
    case 24:
        if (compression != 0) return false;
        layout.eKind = EBMPRowKind::eBGR24;
        break;
    case 32:
        if (compression == 0) {
            layout.eKind = EBMPRowKind::eBGRA32;
        } else if (compression == 3 || compression == 6) {
            layout.eKind = EBMPRowKind::eBitFields32;
            if (!readMasks(in, info, layout)) return false;
        } else {
            return false;
        }
        break;
    default:
        return false;
    }
    if (runLengths) {
        return decodeRunLengths(in, pixels, width, height, layout, compression == 2,
                                fileHeader.uDataOffset);
    }
    return decodeStoredRows(in, pixels, width, height, bottomUp, layout, fileHeader.uDataOffset);
}

bool CQELBitmapIO::LoadImage(const char* path, unsigned char*& data, unsigned int& width,
                             unsigned int& height)
{
    CQELImageFile file(path, "rb");
    if (!file.get()) return false;
    QELTByteReader in(file.get());
    const uint64_t fileSize = in.size();

    BMPFileHeader fileHeader;
    fileHeader.uType = in.readU16();
    fileHeader.uFileSize = in.readU32();
    fileHeader.uReserved1 = in.readU16();
    fileHeader.uReserved2 = in.readU16();
    fileHeader.uDataOffset = in.readU32();
    const uint32_t headerSize = in.readU32();
    if (!in.ok() || !in.seek(kBMPFileHeaderSize)) return false;

    uint64_t imageWidth = 0;
    uint64_t imageHeight = 0;
    unsigned bits = 0;
    bool compressed = false;
    BMPCoreHeader1 core;
    BMPInfoHeaderv5 info;
    if (headerSize == 12) {
        core.uHeaderSize = in.readU32();
        core.uWidth = in.readU16();
        core.uHeight = in.readU16();
        core.uPlanes = in.readU16();
        core.uBitCount = in.readU16();
        if (!in.ok()) return false;
        imageWidth = core.uWidth;
        imageHeight = core.uHeight;
        bits = core.uBitCount;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
               headerSize == 124) {
        // Read the header to the size the file gives; the fields it lacks stay 0.
        unsigned char raw[kBMPLargestInfoHeader] = {};
        if (!in.read(raw, headerSize)) return false;
        QELTByteReader h(raw, sizeof raw);
        info.uHeaderSize = h.readU32();
        info.iWidth = static_cast<int32_t>(h.readU32());
        info.iHeight = static_cast<int32_t>(h.readU32());
        info.uPlanes = h.readU16();
        info.uBitCount = h.readU16();
        info.uCompression = h.readU32();
        info.uImageSize = h.readU32();
        info.iXPelsPerMeter = static_cast<int32_t>(h.readU32());
        info.iYPelsPerMeter = static_cast<int32_t>(h.readU32());
        info.uColoursUsed = h.readU32();
        info.uColoursImportant = h.readU32();
        info.uRedMask = h.readU32();
        info.uGreenMask = h.readU32();
        info.uBlueMask = h.readU32();
        info.uAlphaMask = h.readU32();
        info.uColourSpaceType = h.readU32();
        for (int32_t& endpoint : info.aiEndpoints) endpoint = static_cast<int32_t>(h.readU32());
        info.uGammaRed = h.readU32();
        info.uGammaGreen = h.readU32();
        info.uGammaBlue = h.readU32();
        info.uIntent = h.readU32();
        info.uProfileData = h.readU32();
        info.uProfileSize = h.readU32();
        info.uReserved = h.readU32();
        if (info.iWidth <= 0 || info.iHeight == 0 || info.iHeight == INT32_MIN) return false;
        imageWidth = static_cast<uint64_t>(info.iWidth);
        imageHeight = info.iHeight > 0 ? static_cast<uint64_t>(info.iHeight)
                                       : static_cast<uint64_t>(-int64_t(info.iHeight));
        bits = info.uBitCount;
        compressed = (bits == 8 && info.uCompression == 1) || (bits == 4 && info.uCompression == 2);
    } else {
        // 64-byte (OS/2 2.x) headers and unknown sizes are not read.
        return false;
    }

    // Nothing is allocated for an image the file cannot hold.
    if (!QELImageSizeIsAcceptable(imageWidth, imageHeight)) return false;
    if (!compressed && !storedRowsFit(fileSize, fileHeader.uDataOffset, imageWidth, imageHeight, bits)) {
        return false;
    }
    unsigned char* pixels = QELImageAllocatePixels(imageWidth, imageHeight);
    if (!pixels) return false;
    const bool ok = headerSize == 12 ? ReadColoursCorev1(file.get(), pixels, core, fileHeader)
                                     : ReadColoursInfo(file.get(), pixels, info, fileHeader);
    return QELImageHandOver(ok, pixels, imageWidth, imageHeight, data, width, height);
}

bool CQELBitmapIO::SaveImage(const char* path, const unsigned char* data, unsigned int width,
                             unsigned int height)
{
    if (!data || width == 0 || height == 0) return false;
    // The file and image sizes are 32-bit fields.
    const uint64_t imageBytes = uint64_t(width) * height * 4;
    if (imageBytes > UINT32_MAX - 54u) return false;
    std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[uint64_t(width) * 4]);
    if (!scratch) return false;
    CQELImageFile file(path, "wb");
    if (!file.get()) return false;

    unsigned char header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    putU32(header + 2, static_cast<uint32_t>(54 + imageBytes));
    putU32(header + 10, 54);
    putU32(header + 14, 40);
    putU32(header + 18, width);
    putU32(header + 22, height);
    putU16(header + 26, 1);
    putU16(header + 28, 32);
    putU32(header + 30, 0);
    putU32(header + 34, static_cast<uint32_t>(imageBytes));
    putU32(header + 38, 2560);
    putU32(header + 42, 2560);
    bool ok = fwrite(header, 1, sizeof header, file.get()) == sizeof header;
    for (uint64_t y = height; ok && y-- > 0;) {
        ok = QELImageWriteRowBGRA(file.get(), data + y * width * 4, width, scratch.get());
    }
    ok = file.close() && ok;
    if (!ok) QELImageDiscardFailedWrite(path);
    return ok;
}

} // namespace qeltexture
