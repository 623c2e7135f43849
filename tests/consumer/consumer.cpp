// A program that takes in the texture library as another project would, through its one public
// header: it loads a PNG through CQELBitmap, transcodes the picture to ETC2 and back to RGBA8, and
// prints the size of the result.
#include <qeltexture/qeltexture.h>

#include <cstdint>
#include <cstdio>

using namespace qeltexture;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: qeltexture_consumer <image.png>\n");
        return 2;
    }
    CQELBitmap bitmap(argv[1]);
    if (bitmap.getDataPtr() == nullptr) {
        std::fprintf(stderr, "Error: cannot read the image '%s'.\n", argv[1]);
        return 1;
    }
    const CQELTextureHeader header(QELStandard8PixelType.PixelTypeID, bitmap.getHeight(), bitmap.getWidth());
    CQELTexture texture(header, bitmap.getDataPtr());
    if (!Transcode(texture, PixelType(eQELTPF_ETC2_RGB), eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                   eCompressorQualityFastest, false)) {
        std::fprintf(stderr, "Error: the ETC2 encoding failed.\n");
        return 1;
    }
    const uint64_t compressedBytes = texture.getTextureDataSize();
    if (!Transcode(texture, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                   eCompressorQualityFastest, false)) {
        std::fprintf(stderr, "Error: the ETC2 decoding failed.\n");
        return 1;
    }
    std::printf("%ux%u, %llu bytes of ETC2, %llu bytes of RGBA8\n", texture.getWidth(0), texture.getHeight(0),
                static_cast<unsigned long long>(compressedBytes),
                static_cast<unsigned long long>(texture.getTextureDataSize()));
    return 0;
}
