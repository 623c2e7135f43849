// ETC image encoding driver: walks an image of the format's intermediate layout in 4x4 blocks
// (full blocks, then the right column, the bottom row and the corner), hands each block to the
// block encoder chosen by format and quality and lays the blocks out in the compressed data.
#include "Library/Source/Codecs/ETC/ETCCompress.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace qeltexture {

namespace {

/// @brief Stores a colour word most significant byte first.
inline void storeWord(uint8_t* out, unsigned int word)
{
    out[0] = static_cast<uint8_t>(word >> 24);
    out[1] = static_cast<uint8_t>(word >> 16);
    out[2] = static_cast<uint8_t>(word >> 8);
    out[3] = static_cast<uint8_t>(word);
}

/// @brief Source coordinate of a block pixel: inside the image as is, beyond it repeating the
/// last (padded - size) rows or columns; never before the start (sizes below 4 repeat the first).
inline uint64_t sourceCoord(uint64_t v, uint64_t size, uint64_t padded)
{
    if (v < size) return v;
    const uint64_t back = padded - size;
    return v >= back ? v - back : 0;
}

/// @brief The state of one encoding call: buffers, sizes, format and quality.
struct EncodeJob {
    const uint8_t* src;
    uint8_t* dst;
    uint64_t width;
    uint64_t height;
    uint64_t paddedWidth;
    uint64_t paddedHeight;
    uint32_t format;
    int quality;
    bool isSigned;
    bool inPlaceAllowed;
    uint32_t bytesPerPixel;
    uint32_t blockSize;
};

/// @brief Encodes one RGB colour block of formats 6, 22 and 23 with the quality's encoder.
void encodeColour(const EncodeJob& job, const uint8_t* img, int rowWidth, int x, int y,
                  uint8_t* decoded, unsigned int& w1, unsigned int& w2)
{
    if (job.format == kFormatETC1) {
        switch (job.quality) {
        case 0: compressBlockDiffFlipFast(img, decoded, rowWidth, x, y, w1, w2); break;
        case 1: compressBlockDiffFlipFastPerceptual(img, decoded, rowWidth, x, y, w1, w2); break;
        case 2: compressBlockETC1Exhaustive(img, decoded, rowWidth, x, y, w1, w2); break;
        default: compressBlockETC1ExhaustivePerceptual(img, decoded, rowWidth, x, y, w1, w2); break;
        }
        return;
    }
    const EQELTPixelFormat fmt = static_cast<EQELTPixelFormat>(job.format);
    switch (job.quality) {
    case 0: compressBlockETC2Fast(img, nullptr, decoded, rowWidth, 4, x, y, w1, w2, fmt); break;
    case 1: compressBlockETC2FastPerceptual(img, decoded, rowWidth, x, y, w1, w2); break;
    case 2: compressBlockETC2Exhaustive(img, decoded, rowWidth, x, y, w1, w2); break;
    default: compressBlockETC2ExhaustivePerceptual(img, decoded, rowWidth, x, y, w1, w2); break;
    }
}

/// @brief Encodes the block whose top-left pixel is (bx, by); full blocks of the RGB and EAC
/// formats are read in place, every other block through a local 4x4 copy.
void encodeBlock(const EncodeJob& job, uint64_t bx, uint64_t by, bool full)
{
    uint8_t* out = job.dst + ((by / 4) * (job.paddedWidth / 4) + bx / 4) * job.blockSize;
    uint8_t decoded[4 * 4 * 3];
    uint8_t localRGB[4 * 4 * 3];
    uint8_t localAlpha[4 * 4];
    uint16_t localSamples[4 * 4 * 2];

    const bool inPlace = full && job.inPlaceAllowed && job.format != kFormatETC2RGBA &&
                         job.format != kFormatETC2RGBA1;
    if (!inPlace) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const uint64_t sx = sourceCoord(bx + c, job.width, job.paddedWidth);
                const uint64_t sy = sourceCoord(by + r, job.height, job.paddedHeight);
                const uint8_t* p = job.src + (sy * job.width + sx) * job.bytesPerPixel;
                const int at = r * 4 + c;
                switch (job.format) {
                case kFormatEACR11: std::memcpy(&localSamples[at], p, 2); break;
                case kFormatEACRG11: std::memcpy(&localSamples[2 * at], p, 4); break;
                default:
                    std::memcpy(&localRGB[at * 3], p, 3);
                    if (job.bytesPerPixel == 4) localAlpha[at] = p[3];
                    break;
                }
            }
    }
    const int rowWidth = inPlace ? static_cast<int>(job.width) : 4;
    const int x = inPlace ? static_cast<int>(bx) : 0;
    const int y = inPlace ? static_cast<int>(by) : 0;

    unsigned int w1 = 0;
    unsigned int w2 = 0;
    switch (job.format) {
    case kFormatETC1:
    case kFormatETC2RGB:
        encodeColour(job, inPlace ? job.src : localRGB, rowWidth, x, y, decoded, w1, w2);
        storeWord(out, w1);
        storeWord(out + 4, w2);
        break;
    case kFormatETC2RGBA:
        encodeColour(job, localRGB, 4, 0, 0, decoded, w1, w2);
        if (job.quality <= 1)
            compressBlockAlphaFast(localAlpha, 0, 0, 4, out, alphaTable);
        else
            compressBlockAlphaSlow(localAlpha, 0, 0, 4, out, alphaTable);
        storeWord(out + 8, w1);
        storeWord(out + 12, w2);
        break;
    case kFormatETC2RGBA1:
        for (int i = 0; i < 16; ++i) localAlpha[i] = localAlpha[i] < 128 ? 0 : 255;
        compressBlockETC2Fast(localRGB, localAlpha, decoded, 4, 4, 0, 0, w1, w2,
                              eQELTPF_ETC2_RGB_A1);
        storeWord(out, w1);
        storeWord(out + 4, w2);
        break;
    case kFormatEACR11: {
        const uint16_t* samples =
            inPlace ? reinterpret_cast<const uint16_t*>(job.src) : localSamples;
        compressBlockAlpha16(samples, 1, x, y, rowWidth, out, job.isSigned,
                             job.isSigned ? valueTableSigned : valueTableUnsigned);
        break;
    }
    default: {
        const uint16_t* samples =
            inPlace ? reinterpret_cast<const uint16_t*>(job.src) : localSamples;
        const uint16_t* table = job.isSigned ? valueTableSigned : valueTableUnsigned;
        compressBlockAlpha16(samples, 2, x, y, rowWidth, out, job.isSigned, table);
        compressBlockAlpha16(samples + 1, 2, x, y, rowWidth, out + 8, job.isSigned, table);
        break;
    }
    }
}

} // namespace

uint32_t ETCCompress(const void* pSrcData, void* pDestData, const uint32_t& uiWidth,
                     const uint32_t& uiHeight, int32_t iQuality, uint32_t uiFormat,
                     bool bIsSigned)
{
    const uint32_t bpp = etcIntermediateBytesPerPixel(uiFormat);
    if (bpp == 0) return 0;
    const uint64_t width = uiWidth;
    const uint64_t height = uiHeight;
    const uint64_t paddedWidth = (width + 3) / 4 * 4;
    const uint64_t paddedHeight = (height + 3) / 4 * 4;
    // Block counts are at most 2^30 a side, so their product cannot wrap in 64 bits (the padded
    // pixel area of a 2^32 - 1 square image would).
    const uint64_t blocks = (paddedWidth / 4) * (paddedHeight / 4);
    // A size that does not fit the 32-bit result cannot be reported; refuse it.
    if (blocks > UINT32_MAX / etcBlockBytes(uiFormat)) return 0;
    const uint64_t size = blocks * etcBlockBytes(uiFormat);
    if (pSrcData == nullptr || pDestData == nullptr || width == 0 || height == 0)
        return static_cast<uint32_t>(size);

    int quality = iQuality;
    if (quality == 4) quality = 2;
    if (quality == 5) quality = 3;
    if (quality < 0 || quality > 3) return 0;
    if (bIsSigned && uiFormat != kFormatEACR11 && uiFormat != kFormatEACRG11) return 0;

    EncodeJob job;
    job.src = static_cast<const uint8_t*>(pSrcData);
    job.dst = static_cast<uint8_t*>(pDestData);
    job.width = width;
    job.height = height;
    job.paddedWidth = paddedWidth;
    job.paddedHeight = paddedHeight;
    job.format = uiFormat;
    job.quality = quality;
    job.isSigned = bIsSigned;
    job.bytesPerPixel = bpp;
    job.blockSize = etcBlockBytes(uiFormat);
    // The block encoders address pixels with int arithmetic; read in place only when every byte
    // offset of the image fits.
    job.inPlaceAllowed = width * height * bpp <= static_cast<uint64_t>(INT_MAX);

    const uint64_t wi = width / 4 * 4;
    const uint64_t hi = height / 4 * 4;
    for (uint64_t y = 0; y < hi; y += 4)
        for (uint64_t x = 0; x < wi; x += 4) encodeBlock(job, x, y, true);
    if (wi != width)
        for (uint64_t y = 0; y < hi; y += 4) encodeBlock(job, wi, y, false);
    if (hi != height)
        for (uint64_t x = 0; x < wi; x += 4) encodeBlock(job, x, hi, false);
    if (wi != width && hi != height) encodeBlock(job, wi, hi, false);
    return static_cast<uint32_t>(size);
}

} // namespace qeltexture
