// Decode-only baseline for the benchmark of a comparison with a compressed input, and the maker of
// that input.
//   texture_decode <file>...   decodes every file into 8-bit RGBA, the texels a comparison reads, and
//                              keeps all of them in memory, as a comparison must: PNG images with
//                              libpng alone, native texture containers through the library's
//                              reader and the decoder of their pixel format (QELTC, ETC1 and ETC2 RGB
//                              to RGBA8, ETC2 RGBA and RGB A1).
//   texture_decode encode <format id> <image> <path>   encodes an image (read as the tool reads
//                              it) to a compressed format at quality 0 and writes it as a native
//                              container: the compressed input of the benchmark.
#include "Compare/TextureLoader.h"
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Processing/Transcode.h"
#include "Library/Source/Texture/Texture.h"
#include "png_decode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

/// @brief Reads a native container and decodes its top level to RGBA8 with the decoder of its
/// format; false when the file holds no texture or a format without an RGBA8 decoder here.
bool decodeTexture(const char* path, std::vector<unsigned char>& pixels)
{
    const qeltexture::CQELTexture texture(path);
    const unsigned char* data = texture.getDataPtr();
    if (data == nullptr) return false;
    const uint32_t width = texture.getWidth(0), height = texture.getHeight(0);
    const uint64_t id = texture.getPixelType().PixelTypeID;
    if (id <= 5) {
        pixels.resize(size_t(width) * height * 4);
        return qeltexture::QELTCDecompress(data, pixels.data(), width, height, id == 0 || id == 1 || id == 4,
                                           id <= 3 ? 0u : 1u) != 0;
    }
    pixels.resize(size_t(width) * height * 4);
    if (id == 6 || id == 22)
        return qeltexture::ETCDecompressRGBA8(data, texture.getTextureDataSize(), pixels.data(), width, height,
                                              static_cast<uint32_t>(id)) == pixels.size();
    if (id != 23 && id != 24) return false;
    return qeltexture::ETCDecompress(data, texture.getTextureDataSize(), pixels.data(), width, height,
                                     static_cast<uint32_t>(id), false) == pixels.size();
}

/// @brief Encodes an image to a compressed format id at quality 0 and writes it; the process's status.
int encode(uint64_t format, const char* image, const char* path)
{
    CTextureLoader loader;
    std::optional<qeltexture::CQELTexture> texture;
    if (!loader.loadFileIntoTexture(image, texture) || !loader.TidyTexture(*texture) ||
        !qeltexture::Transcode(*texture, qeltexture::PixelType(format), qeltexture::eQELTVarTypeUnsignedByteNorm,
                               qeltexture::eQELTCSpacelRGB, static_cast<qeltexture::ECompressorQuality>(0), false) ||
        !texture->saveFile(qeltexture::CQELTString(path))) {
        std::fprintf(stderr, "cannot encode %s to %s\n", image, path);
        return 1;
    }
    return 0;
}

} // namespace

/// @brief Decodes every file named (printing a checksum so that nothing is skipped), or encodes one.
int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "encode") == 0)
        return encode(std::strtoull(argv[2], nullptr, 10), argv[3], argv[4]);
    std::vector<std::vector<unsigned char>> images(argc > 1 ? argc - 1 : 0);
    unsigned long long checksum = 0;
    for (int i = 1; i < argc; ++i) {
        unsigned char signature[8] = {0};
        FILE* file = std::fopen(argv[i], "rb");
        const bool png = file && std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
        if (file) std::fclose(file);
        if (!(png ? benchpng::decode(argv[i], images[i - 1]) : decodeTexture(argv[i], images[i - 1]))) {
            std::fprintf(stderr, "cannot decode %s\n", argv[i]);
            return 1;
        }
        for (size_t k = 0; k < images[i - 1].size(); k += 4096) checksum += images[i - 1][k];
    }
    std::printf("%llu\n", checksum);
    return 0;
}
