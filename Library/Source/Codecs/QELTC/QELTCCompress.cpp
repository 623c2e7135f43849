// QELTC encoding entry point: checks and pads the image, then dispatches by quality and version to
// the fastest version-2 encoder, the class compressors or the optimising compressor.
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"

#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressorSection.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressorTiles.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_front.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace qeltexture {

namespace {

/// Largest side the encoders accept.
constexpr uint32_t QELTC_MAX_SIDE = 4096;

/// @brief A padded copy of pw x ph pixels: the image top-left, then the last padX columns and the
/// last padY rows repeated as a block; sides shorter than their pad repeat the whole side.
std::unique_ptr<uint32_t[]> padImage(const unsigned char* pSource, uint32_t w, uint32_t h, uint32_t pw, uint32_t ph)
{
    std::unique_ptr<uint32_t[]> padded(new (std::nothrow) uint32_t[size_t(pw) * ph]);
    if (!padded) return padded;
    const uint32_t padX = pw - w, padY = ph - h;
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t* row = padded.get() + size_t(y) * pw;
        std::memcpy(row, pSource + size_t(y) * w * 4, size_t(w) * 4);
        for (uint32_t x = w; x < pw; ++x) row[x] = row[x >= padX && x - padX < w ? x - padX : x % w];
    }
    for (uint32_t y = h; y < ph; ++y) {
        const uint32_t from = y >= padY && y - padY < h ? y - padY : y % h;
        std::memcpy(padded.get() + size_t(y) * pw, padded.get() + size_t(from) * pw, size_t(pw) * 4);
    }
    return padded;
}

} // namespace

uint32_t QELTCCompress(const void* pSource, void* pDestination, const uint32_t& uiWidth, const uint32_t& uiHeight,
                       bool bAlpha, bool b2bpp, uint32_t uiVersion, uint32_t uiQuality)
{
    const uint32_t width = uiWidth, height = uiHeight;
    const bool bVersion2 = uiVersion == 1;
    // Only 0 (version 1) and 1 (version 2) name a format; nothing can be encoded without a texel.
    if (uiVersion > 1 || width == 0 || height == 0) return 0;
    const uint32_t blockWidth = b2bpp ? 8 : 4;
    const uint32_t padX = (blockWidth - width % blockWidth) % blockWidth;
    const uint32_t padY = (4 - height % 4) % 4;
    if (width > QELTC_MAX_SIDE || height > QELTC_MAX_SIDE) return 0;
    const uint32_t pw = width + padX, ph = height + padY;
    if (!bVersion2) {
        // Version-1 blocks must be whole and their twiddled order needs power-of-two block counts.
        if (padX != 0 || padY != 0) return 0;
        if (!QELTCIsPowerOfTwo(pw / blockWidth) || !QELTCIsPowerOfTwo(ph / 4)) return 0;
    }
    const uint32_t size = static_cast<uint32_t>((uint64_t(pw) * ph * (b2bpp ? 2 : 4)) / 8);
    if (!pSource || !pDestination) return size;
    std::unique_ptr<uint32_t[]> padded;
    const void* pPixels = pSource;
    if (padX != 0 || padY != 0) {
        padded = padImage(static_cast<const unsigned char*>(pSource), width, height, pw, ph);
        if (!padded) return 0;
        pPixels = padded.get();
    }
    if (uiQuality >= 2) {
        // The optimising compressor at level quality - 2 (levels above 6 act as 6). It writes whole
        // 32-bit words, so an output that is not 4-byte aligned goes through an aligned buffer.
        const uint32_t level = uiQuality - 2 > 6 ? 6 : uiQuality - 2;
        const bool aligned = reinterpret_cast<uintptr_t>(pDestination) % alignof(uint32_t) == 0;
        std::unique_ptr<uint32_t[]> words;
        if (!aligned) {
            words.reset(new (std::nothrow) uint32_t[size / 4]);
            if (!words) return 0;
        }
        uint32_t* out = aligned ? static_cast<uint32_t*>(pDestination) : words.get();
        if (qeltc_compress(static_cast<const unsigned char*>(pPixels), out, int(pw), int(ph), int(uiVersion),
                           static_cast<uint8_t>(level), b2bpp ? 1 : 0, bAlpha, 0) != 0)
            return 0;
        if (!aligned) std::memcpy(pDestination, words.get(), size);
        return size;
    }
    if (uiQuality == 1) {
        return bVersion2 ? qeltc2Compress(pPixels, pDestination, pw, ph, bAlpha, true, b2bpp, 8)
                         : qeltcCompressMW(pPixels, pDestination, pw, ph, bAlpha, true, b2bpp, 8);
    }
    if (bVersion2 && !b2bpp) return QELTC2SectionCompress(pPixels, pDestination, pw, ph) == 0 ? 0 : size;
    return bVersion2 ? qeltc2Compress(pPixels, pDestination, pw, ph, bAlpha, true, b2bpp, 0)
                     : qeltcCompressMW(pPixels, pDestination, pw, ph, bAlpha, true, b2bpp, 0);
}

} // namespace qeltexture
