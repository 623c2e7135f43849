// A shared library that takes in the texture library through the installed package and offers its
// codecs behind a plain C interface.
#include "codecs_plugin.h"

#include <qeltexture/qeltexture.h>

#include <cmath>
#include <cstdint>

using namespace qeltexture;

namespace {

/// @brief Encodes the texture to a format at a quality and decodes it back to RGBA8, filling the
/// result; false when a step fails.
bool roundTrip(const CQELTexture& image, PixelType format, ECompressorQuality quality, CodecRoundTrip& result)
{
    CQELTexture texture(image);
    if (!Transcode(texture, format, eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB, quality, false))
        return false;
    result.encodedBytes = texture.getTextureDataSize();
    if (!Transcode(texture, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB, quality, false) ||
        texture.getTextureDataSize() != image.getTextureDataSize())
        return false;
    const uint8_t* decoded = texture.getDataPtr();
    const uint8_t* original = image.getDataPtr();
    double squares = 0.0;
    uint64_t samples = 0;
    for (uint64_t i = 0; i < image.getTextureDataSize(); ++i) {
        if (i % 4 == 3)
            continue; // alpha: ETC2 RGB holds none
        const double difference = double(decoded[i]) - double(original[i]);
        squares += difference * difference;
        ++samples;
    }
    result.psnr = squares == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(samples) / squares);
    return true;
}

} // namespace

int codecRoundTrips(const char* imagePath, uint32_t* width, uint32_t* height, CodecRoundTrip* qeltc,
                    CodecRoundTrip* etc2)
{
    CQELBitmap bitmap(imagePath);
    if (bitmap.getDataPtr() == nullptr)
        return 0;
    const CQELTexture image(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, bitmap.getHeight(), bitmap.getWidth()),
                            bitmap.getDataPtr());
    *width = image.getWidth(0);
    *height = image.getHeight(0);
    return roundTrip(image, PixelType(eQELTPF_QELTCI_4bpp_RGBA), eCompressorQualityNormal, *qeltc) &&
           roundTrip(image, PixelType(eQELTPF_ETC2_RGB), eCompressorQualityFastest, *etc2);
}
