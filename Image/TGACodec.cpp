#include "Image/TGACodec.h"

#include "Image/ImageFileSupport.h"
#include "Tools/QELTByteReader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace qeltexture {
namespace {

const char* const kTGACodecInfo = "Quellar Targa Codec version 1.0.0";
constexpr unsigned char kTGATopLeftOrigin = 0x20;
// Descriptor of written files: top row first (no alpha bits declared; the fourth byte of each
// 32-bit pixel is its alpha all the same).
constexpr unsigned char kTGAWrittenDescriptor = kTGATopLeftOrigin;

/// @brief Bytes of a pixel or colour map entry of the given bit size; 0 for an unsupported size.
unsigned bytesForBits(unsigned bits)
{
    switch (bits) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

/// @brief Widens a 5-bit channel to 8 bits.
inline unsigned char widen5(unsigned v)
{
    return static_cast<unsigned char>((v << 3) | (v >> 2));
}

/// @brief Converts one pixel or colour map entry of the given bit size (bytes in file order) to
/// RGBA8. A 16-bit value takes its alpha from its attribute bit 15 when the image declares alpha
/// bits, and is opaque otherwise.
void convertColour(const unsigned char* src, unsigned bits, bool attributeAlpha,
                   unsigned char* dst)
{
    switch (bits) {
    case 8:
        dst[0] = dst[1] = dst[2] = src[0];
        dst[3] = 255;
        break;
    case 15:
    case 16: {
        const unsigned v = unsigned(src[0]) | (unsigned(src[1]) << 8);
        dst[0] = widen5((v >> 10) & 31);
        dst[1] = widen5((v >> 5) & 31);
        dst[2] = widen5(v & 31);
        dst[3] = (bits == 16 && attributeAlpha) ? ((v & 0x8000) ? 255 : 0) : 255;
        break;
    }
    case 24:
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
        break;
    default: // 32
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = src[3];
        break;
    }
}

enum class ETGAImageKind { eColourMapped, eTrueColour, eGrey };

// Turns the stored bytes of one pixel into RGBA8 for the image's kind.
struct TGAPixelDecoder {
    ETGAImageKind eKind = ETGAImageKind::eTrueColour;
    unsigned uBits = 0;
    bool bAttributeAlpha = false;
    const unsigned char* pTable = nullptr; // colour map converted to RGBA8
    uint32_t uTableEntries = 0;
    uint32_t uFirstIndex = 0;

    /// @brief Decodes one stored pixel.
    void operator()(const unsigned char* src, unsigned char* dst) const
    {
        switch (eKind) {
        case ETGAImageKind::eGrey:
            dst[0] = dst[1] = dst[2] = src[0];
            dst[3] = 255;
            break;
        case ETGAImageKind::eTrueColour:
            convertColour(src, uBits, bAttributeAlpha, dst);
            break;
        case ETGAImageKind::eColourMapped: {
            uint64_t value = 0;
            for (unsigned i = bytesForBits(uBits); i-- > 0;) value = (value << 8) | src[i];
            if (uBits == 15) value >>= 1;
            // An index outside the map gives opaque black.
            if (value < uFirstIndex || value - uFirstIndex >= uTableEntries) {
                dst[0] = dst[1] = dst[2] = 0;
                dst[3] = 255;
            } else {
                std::memcpy(dst, pTable + 4 * (value - uFirstIndex), 4);
            }
            break;
        }
        }
    }
};

/// @brief Destination of the stored pixel with the given file order index.
inline unsigned char* pixelAddress(unsigned char* pixels, uint64_t index, uint64_t width,
                                   uint64_t height, bool topDown)
{
    const uint64_t row = index / width;
    const uint64_t column = index % width;
    return pixels + (((topDown ? row : height - 1 - row) * width) + column) * 4;
}

/// @brief Reads uncompressed pixels; a short read fails.
bool readStoredPixels(QELTByteReader& in, unsigned char* pixels, uint64_t width, uint64_t height,
                      bool topDown, unsigned pixelBytes, const TGAPixelDecoder& decode)
{
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[width * pixelBytes]);
    if (!row) return false;
    for (uint64_t y = 0; y < height; ++y) {
        if (!in.read(row.get(), width * pixelBytes)) return false;
        for (uint64_t x = 0; x < width; ++x) {
            decode(row.get() + x * pixelBytes, pixelAddress(pixels, y * width + x, width, height,
                                                            topDown));
        }
    }
    return true;
}

/// @brief Reads run-length packets until the image is full; packets may span rows and pixels
/// beyond the image are dropped. A short read fails.
bool readRunLengthPixels(QELTByteReader& in, unsigned char* pixels, uint64_t width,
                         uint64_t height, bool topDown, unsigned pixelBytes,
                         const TGAPixelDecoder& decode)
{
    const uint64_t total = width * height;
    uint64_t index = 0;
    unsigned char raw[4];
    unsigned char colour[4];
    while (index < total) {
        unsigned char packet;
        if (!in.read(&packet, 1)) return false;
        const unsigned count = (packet & 0x7F) + 1u;
        if (packet & 0x80) {
            if (!in.read(raw, pixelBytes)) return false;
            decode(raw, colour);
            for (unsigned i = 0; i < count && index < total; ++i, ++index) {
                std::memcpy(pixelAddress(pixels, index, width, height, topDown), colour, 4);
            }
        } else {
            for (unsigned i = 0; i < count && index < total; ++i, ++index) {
                if (!in.read(raw, pixelBytes)) return false;
                decode(raw, pixelAddress(pixels, index, width, height, topDown));
            }
        }
    }
    return true;
}

} // namespace

CQELPalletteExpander::CQELPalletteExpander(const unsigned char* map, unsigned int sizeInBytes,
                                           unsigned int bytesPerEntry)
    : m_pMap(map), m_uSizeInBytes(sizeInBytes), m_uBytesPerEntry(bytesPerEntry)
{
}

int CQELPalletteExpander::GetColourFromIndex(unsigned int index, unsigned char* out) const
{
    if (m_pMap && m_uSizeInBytes != 0 && m_uBytesPerEntry != 0 &&
        index < m_uSizeInBytes / m_uBytesPerEntry) {
        std::memcpy(out, m_pMap + uint64_t(index) * m_uBytesPerEntry, m_uBytesPerEntry);
    }
    return 0;
}

bool CQELTargaIO::IsValidImage(const char* path)
{
    if (!path) return false;
    const size_t length = std::strlen(path);
    if (length < 3) return false;
    const char* end = path + length - 3;
    return (end[0] | 0x20) == 't' && (end[1] | 0x20) == 'g' && (end[2] | 0x20) == 'a';
}

const char* CQELTargaIO::GetInfo()
{
    return kTGACodecInfo;
}

bool CQELTargaIO::LoadImage(const char* path, unsigned char*& data, unsigned int& width,
                            unsigned int& height)
{
    CQELImageFile file(path, "rb");
    if (!file.get()) return false;
    QELTByteReader in(file.get());
    const unsigned idLength = in.readU8();
    const unsigned mapType = in.readU8();
    const unsigned imageType = in.readU8();
    const uint32_t firstEntry = in.readU16();
    const uint32_t mapLength = in.readU16();
    const unsigned entryBits = in.readU8();
    in.readU16(); // x origin
    in.readU16(); // y origin
    const uint64_t imageWidth = in.readU16();
    const uint64_t imageHeight = in.readU16();
    const unsigned depth = in.readU8();
    const unsigned descriptor = in.readU8();
    if (!in.ok() || !in.skip(idLength)) return false;

    const unsigned pixelBytes = bytesForBits(depth);
    if (pixelBytes == 0) return false;

    const bool mapped = imageType == 1 || imageType == 9;
    TGAPixelDecoder decode;
    decode.uBits = depth;
    decode.bAttributeAlpha = (descriptor & 0x0F) != 0;
    std::unique_ptr<unsigned char[]> table;
    if (mapped) {
        const unsigned entryBytes = bytesForBits(entryBits);
        if (mapType != 1 || entryBytes == 0) return false;
        const uint32_t mapBytes = mapLength * entryBytes;
        std::unique_ptr<unsigned char[]> map(new (std::nothrow) unsigned char[mapBytes + 1]);
        table.reset(new (std::nothrow) unsigned char[uint64_t(mapLength) * 4 + 4]);
        if (!map || !table || !in.read(map.get(), mapBytes)) return false;
        const CQELPalletteExpander expander(map.get(), mapBytes, entryBytes);
        for (uint32_t k = 0; k < mapLength; ++k) {
            unsigned char entry[4] = {0, 0, 0, 0};
            expander.GetColourFromIndex(k, entry);
            convertColour(entry, entryBits, decode.bAttributeAlpha, table.get() + 4 * k);
        }
        decode.eKind = ETGAImageKind::eColourMapped;
        decode.pTable = table.get();
        decode.uTableEntries = mapLength;
        decode.uFirstIndex = firstEntry;
    } else if (mapType == 1) {
        // A colour map in front of a true-colour or grey image is skipped.
        if (!in.skip(uint64_t(mapLength) * ((entryBits + 7) / 8))) return false;
    }

    bool runLengths = false;
    switch (imageType) {
    case 0:
    case 1:
        break;
    case 9:
        runLengths = true;
        break;
    case 2:
    case 10:
        if (depth == 8) return false;
        decode.eKind = ETGAImageKind::eTrueColour;
        runLengths = imageType == 10;
        break;
    case 3:
    case 11:
        decode.eKind = ETGAImageKind::eGrey;
        runLengths = imageType == 11;
        break;
    default:
        return false;
    }

    // Nothing is allocated for an image the file cannot hold: stored pixels need their bytes,
    // run-length data at least one packet of 128 pixels per (1 + pixel bytes).
    if (!QELImageSizeIsAcceptable(imageWidth, imageHeight)) return false;
    const uint64_t total = imageWidth * imageHeight;
    if (imageType != 0) {
        const uint64_t needed =
            runLengths ? ((total + 127) / 128) * (1 + pixelBytes) : total * pixelBytes;
        if (needed > in.remaining()) return false;
    }
    unsigned char* pixels = QELImageAllocatePixels(imageWidth, imageHeight);
    if (!pixels) return false;

    const bool topDown = (descriptor & kTGATopLeftOrigin) != 0;
    bool ok = true;
    if (imageType != 0) {
        ok = runLengths ? readRunLengthPixels(in, pixels, imageWidth, imageHeight, topDown,
                                              pixelBytes, decode)
                        : readStoredPixels(in, pixels, imageWidth, imageHeight, topDown,
                                           pixelBytes, decode);
    }
    return QELImageHandOver(ok, pixels, imageWidth, imageHeight, data, width, height);
}

bool CQELTargaIO::SaveImage(const char* path, const unsigned char* data, unsigned int width,
                            unsigned int height)
{
    // The header holds 16-bit dimensions.
    if (!data || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return false;
    std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[uint64_t(width) * 4]);
    if (!scratch) return false;
    CQELImageFile file(path, "wb");
    if (!file.get()) return false;
    unsigned char header[18] = {};
    header[2] = 2;
    header[12] = static_cast<unsigned char>(width);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = 32;
    header[17] = kTGAWrittenDescriptor;
    bool ok = fwrite(header, 1, sizeof header, file.get()) == sizeof header;
    for (uint64_t y = 0; ok && y < height; ++y) {
        ok = QELImageWriteRowBGRA(file.get(), data + y * width * 4, width, scratch.get());
    }
    ok = file.close() && ok;
    if (!ok) QELImageDiscardFailedWrite(path);
    return ok;
}

} // namespace qeltexture
