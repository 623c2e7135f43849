// Fuzz target of loading plus decoding: the input is a native container file image, loaded from
// memory and, when it holds data, transcoded to 8-bit RGBA as the comparison tool prepares its
// inputs. Every decoder of the library is reached this way (QELTC, ETC, EAC, the small codecs and
// every uncompressed layout); ASTC data is left out because its decoder runs the external astcenc.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Library/Source/Processing/Transcode.h"

using namespace qeltexture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CQELTexture texture(data, static_cast<uint64_t>(size));
    if (texture.getTextureDataSize() == 0) return 0;
    const uint64_t format = texture.getPixelType().PixelTypeID;
    if (format >= eQELTPF_ASTC_4x4 && format <= eQELTPF_ASTC_6x6x6) return 0;
    // A refused conversion leaves the texture as it was, which must still hold what it promises.
    if (Transcode(texture, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                  eCompressorQualityFastest, false))
        brindlefuzz::check(texture.getPixelType().PixelTypeID == QELStandard8PixelType.PixelTypeID,
                           "a transcoded texture is RGBA8");
    brindlefuzz::checkTexture(texture);
    return 0;
}
