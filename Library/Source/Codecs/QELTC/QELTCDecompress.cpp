/*
 * Decodes compressed texture levels into packed RGBA8 by checking the size and handing the data to
 * one of two decoders, version 0 to the first and any other version to the second. It returns the
 * output byte count, or 0 on refusal or failure.
 */
#include "Library/Source/Codecs/QELTC/QELTC.h"

#include "Library/Source/Codecs/QELTC/QELTCDecompressV1.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"

#include <climits>

namespace qeltexture {

uint32_t QELTCDecompress(const void* pSource, void* pDestination, const uint32_t& uiWidth,
                         const uint32_t& uiHeight, bool b2bpp, const uint32_t& uiVersion)
{
    // The byte count of the output must fit the 32-bit result; larger levels are refused.
    const uint64_t outputBytes = uint64_t(uiWidth) * uint64_t(uiHeight) * 4u;
    if (outputBytes > 0xFFFFFFFFull) return 0;
    const uint32_t result = static_cast<uint32_t>(outputBytes);
    // With either pointer null this is a size query: 16 x 8 texels give 512 and nothing is
    // decoded.
    if (!pSource || !pDestination) return result;
    if (uiWidth == 0 || uiHeight == 0) return 0;
    // Both sides are cast to int for the version-0 decoder.
    if (uiWidth > static_cast<uint32_t>(INT_MAX) - 16u || uiHeight > static_cast<uint32_t>(INT_MAX) - 16u)
        return 0;

    unsigned char* pOut = static_cast<unsigned char*>(pDestination);
    if (uiVersion == 0) {
        if (QELTDecompressQELTC(pSource, b2bpp ? 1 : 0, static_cast<int>(uiWidth),
                                static_cast<int>(uiHeight), pOut) == 0)
            return 0;
    } else {
        if (qeltc_decompress(pSource, pOut, uiWidth, uiHeight, static_cast<int>(uiVersion != 0),
                             b2bpp ? 1 : 0) == 0)
            return 0;
    }
    return result;
}

} // namespace qeltexture
