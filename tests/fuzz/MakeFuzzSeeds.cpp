// Writes the seed inputs of the fuzz targets with the library's own writers, one folder per target
// under the given directory: native containers (version 3 and the legacy versions 2 and 1) of
// uncompressed layouts and of every compressed format with an encoder, KTX and DDS files, ASTC
// files, and BMP, JPEG, PNG and TGA images. Every seed is small, so that the fuzzers stay fast.
// Usage: fuzz_make_seeds <directory>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Image/QELBitmap.h"
#include "Library/Source/Processing/Transcode.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/TestSupport.h"

using namespace qeltexture;

namespace {

using brindletest::Bytes;
using brindletest::readFile;
using brindletest::writeFile;

/// @brief A w x h RGBA8 picture with gradients, a hard edge and graded alpha.
Bytes picture(uint32_t w, uint32_t h)
{
    Bytes p(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* q = &p[(size_t(y) * w + x) * 4];
            q[0] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
            q[1] = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
            q[2] = x < w / 2 ? 40 : 220;
            q[3] = uint8_t(255 - (x + y) * 8);
        }
    return p;
}

/// @brief An RGBA8 texture of the picture with the given levels, members and faces (every
/// surface filled with the picture, cut or repeated to its size).
CQELTexture rgbaTexture(uint32_t w, uint32_t h, uint32_t levels = 1, uint32_t members = 1, uint32_t faces = 1)
{
    const CQELTextureHeader header(QELStandard8PixelType.PixelTypeID, h, w, 1, levels, members, faces);
    CQELTexture texture(header);
    const Bytes p = picture(w, h);
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t member = 0; member < members; ++member)
            for (uint32_t face = 0; face < faces; ++face) {
                uint8_t* d = texture.getDataPtr(level, member, face);
                const uint32_t size = texture.getDataSize(static_cast<int32_t>(level), false, false);
                for (uint32_t i = 0; d && i < size; ++i) d[i] = uint8_t(p[i % p.size()] + member * 7 + face * 3);
            }
    return texture;
}

/// @brief The texture transcoded to a format; a texture without data when that fails.
CQELTexture transcoded(const CQELTexture& source, PixelType format, EQELTVariableType type,
                       EQELTColourSpace space = eQELTCSpacelRGB)
{
    CQELTexture texture(source);
    if (!Transcode(texture, format, type, space, eCompressorQualityFastest, false)) return CQELTexture();
    return texture;
}

/// The seed folders, one per fuzz target (the target's name without "fuzz_").
struct Folders {
    std::string root;
    std::string dir(const char* target) const { return root + "/" + target; }
};

int g_written = 0;
int g_failed = 0;

/// @brief Counts a seed that was written or one whose writer refused.
void count(bool written, const std::string& path)
{
    if (written) {
        ++g_written;
    } else {
        ++g_failed;
        std::fprintf(stderr, "fuzz_make_seeds: no seed %s\n", path.c_str());
    }
}

/// @brief A native container seed, for the memory, file and transcode targets alike.
void addContainer(const Folders& f, const CQELTexture& texture, const std::string& name)
{
    if (texture.getTextureDataSize() == 0) {
        count(false, name);
        return;
    }
    const std::string first = f.dir("qel_file") + "/" + name + ".qel";
    const bool written = texture.saveFile(CQELTString(first.c_str()));
    count(written, first);
    if (!written) return;
    const Bytes bytes = readFile(first);
    writeFile(f.dir("qel_memory") + "/" + name + ".qel", bytes);
    writeFile(f.dir("transcode") + "/" + name + ".qel", bytes);
}

/// @brief A legacy version-2 container seed and the version-1 file made from it (the 44-byte
/// header: the version-2 fields without the magic and the surface count).
void addLegacy(const Folders& f, const CQELTexture& texture, const std::string& name, ELegacyApi api)
{
    const std::string v2 = f.dir("qel_file") + "/" + name + "_v2.qel";
    const bool written = texture.saveFileLegacyQEL(CQELTString(v2.c_str()), api);
    count(written, v2);
    if (!written) return;
    Bytes bytes = readFile(v2);
    for (const char* target : {"qel_memory", "transcode"}) writeFile(f.dir(target) + "/" + name + "_v2.qel", bytes);
    if (bytes.size() < 52) return;
    bytes.erase(bytes.begin() + 44, bytes.begin() + 52);
    bytes[0] = 44;
    bytes[1] = bytes[2] = bytes[3] = 0;
    for (const char* target : {"qel_file", "qel_memory", "transcode"})
        writeFile(f.dir(target) + "/" + name + "_v1.qel", bytes);
}

/// @brief A seed written by the texture's own writer for an extension ("ktx", "dds").
void addTextureFile(const Folders& f, const CQELTexture& texture, const std::string& name, const char* extension)
{
    const std::string path = f.dir((std::string(extension) + "_file").c_str()) + "/" + name + "." + extension;
    count(texture.getTextureDataSize() != 0 && texture.saveFile(CQELTString(path.c_str())), path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: fuzz_make_seeds <directory>\n");
        return 2;
    }
    const Folders f{argv[1]};
    for (const char* target : {"qel_file", "qel_memory", "transcode", "ktx_file", "dds_file", "astc_file",
                               "bitmap_file"}) {
        std::error_code error;
        std::filesystem::create_directories(f.dir(target), error);
        if (error) {
            std::fprintf(stderr, "fuzz_make_seeds: cannot create %s\n", f.dir(target).c_str());
            return 1;
        }
    }

    // Uncompressed layouts: MIP chain with metadata, array members and cube faces, other widths
    // and channel types, sRGB.
    CQELTexture mips = rgbaTexture(16, 16, 5);
    mips.setOrientation(static_cast<EQELTOrientation>(eQELTOrientLeft | eQELTOrientUp));
    mips.setBorder(1, 2, 0);
    mips.setBumpMap(2.5f, CQELTString("xyzh"));
    addContainer(f, mips, "rgba8_mips_metadata");
    const CQELTexture cube = rgbaTexture(8, 8, 1, 2, 6);
    addContainer(f, cube, "rgba8_members_faces");
    const CQELTexture small = rgbaTexture(16, 8);
    const struct {
        const char* name;
        PixelType format;
        EQELTVariableType type;
        EQELTColourSpace space;
    } layouts[] = {
        {"rgb565", PixelType('r', 'g', 'b', 0, 5, 6, 5, 0), eQELTVarTypeUnsignedShortNorm, eQELTCSpacelRGB},
        {"la88", PixelType('l', 'a', 0, 0, 8, 8, 0, 0), eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB},
        {"bgra8_srgb", PixelType('b', 'g', 'r', 'a', 8, 8, 8, 8), eQELTVarTypeUnsignedByteNorm, eQELTCSpacesRGB},
        {"rgba16", QELStandard16PixelType, eQELTVarTypeUnsignedShortNorm, eQELTCSpacelRGB},
        {"rgba32f", QELStandard32PixelType, eQELTVarTypeSignedFloat, eQELTCSpacelRGB},
        {"r8_signed", PixelType('r', 0, 0, 0, 8, 0, 0, 0), eQELTVarTypeSignedByteNorm, eQELTCSpacelRGB},
    };
    for (const auto& layout : layouts) {
        const CQELTexture t = transcoded(small, layout.format, layout.type, layout.space);
        addContainer(f, t, layout.name);
        addTextureFile(f, t, layout.name, "ktx");
        addTextureFile(f, t, layout.name, "dds");
    }

    // Every compressed format with an encoder, from a picture whose sides suit every block size.
    const CQELTexture base = rgbaTexture(16, 16);
    const struct {
        const char* name;
        uint64_t format;
        EQELTVariableType type;
    } compressed[] = {
        {"qeltc1_2bpp_rgb", eQELTPF_QELTCI_2bpp_RGB, eQELTVarTypeUnsignedByteNorm},
        {"qeltc1_2bpp_rgba", eQELTPF_QELTCI_2bpp_RGBA, eQELTVarTypeUnsignedByteNorm},
        {"qeltc1_4bpp_rgb", eQELTPF_QELTCI_4bpp_RGB, eQELTVarTypeUnsignedByteNorm},
        {"qeltc1_4bpp_rgba", eQELTPF_QELTCI_4bpp_RGBA, eQELTVarTypeUnsignedByteNorm},
        {"qeltc2_2bpp", eQELTPF_QELTCII_2bpp, eQELTVarTypeUnsignedByteNorm},
        {"qeltc2_4bpp", eQELTPF_QELTCII_4bpp, eQELTVarTypeUnsignedByteNorm},
        {"etc1", eQELTPF_ETC1, eQELTVarTypeUnsignedByteNorm},
        {"uyvy", eQELTPF_UYVY, eQELTVarTypeUnsignedByteNorm},
        {"yuy2", eQELTPF_YUY2, eQELTVarTypeUnsignedByteNorm},
        {"bw1bpp", eQELTPF_BW1bpp, eQELTVarTypeUnsignedByteNorm},
        {"rgb9e5", eQELTPF_SharedExponentR9G9B9E5, eQELTVarTypeUnsignedFloat},
        {"rgbg8888", eQELTPF_RGBG8888, eQELTVarTypeUnsignedByteNorm},
        {"grgb8888", eQELTPF_GRGB8888, eQELTVarTypeUnsignedByteNorm},
        {"etc2_rgb", eQELTPF_ETC2_RGB, eQELTVarTypeUnsignedByteNorm},
        {"etc2_rgba", eQELTPF_ETC2_RGBA, eQELTVarTypeUnsignedByteNorm},
        {"etc2_rgb_a1", eQELTPF_ETC2_RGB_A1, eQELTVarTypeUnsignedByteNorm},
        {"eac_r11", eQELTPF_EAC_R11, eQELTVarTypeUnsignedByteNorm},
        {"eac_rg11", eQELTPF_EAC_RG11, eQELTVarTypeUnsignedByteNorm},
        {"eac_r11_signed", eQELTPF_EAC_R11, eQELTVarTypeSignedByteNorm},
        {"eac_rg11_signed", eQELTPF_EAC_RG11, eQELTVarTypeSignedByteNorm},
    };
    for (const auto& c : compressed) {
        const CQELTexture t = transcoded(base, PixelType(c.format), c.type);
        addContainer(f, t, c.name);
        addTextureFile(f, t, c.name, "ktx");
        addTextureFile(f, t, c.name, "dds");
    }
    addLegacy(f, base, "rgba8", eOGL);
    addLegacy(f, transcoded(base, PixelType(eQELTPF_QELTCI_4bpp_RGBA), eQELTVarTypeUnsignedByteNorm),
              "qeltc1_4bpp_rgba", eOGLES2);
    addLegacy(f, transcoded(base, PixelType(eQELTPF_ETC1), eQELTVarTypeUnsignedByteNorm), "etc1", eOGLES2);

    // ASTC files: block bytes need no encoder here, only the container's layout (2-D and 3-D).
    for (const auto& astc : {std::pair<uint64_t, const char*>{eQELTPF_ASTC_4x4, "astc_4x4"},
                             std::pair<uint64_t, const char*>{eQELTPF_ASTC_12x10, "astc_12x10"},
                             std::pair<uint64_t, const char*>{eQELTPF_ASTC_3x3x3, "astc_3x3x3"}}) {
        const CQELTextureHeader header(astc.first, 12, 12, astc.first >= eQELTPF_ASTC_3x3x3 ? 6 : 1);
        CQELTexture t(header);
        uint8_t* d = t.getDataPtr();
        for (uint32_t i = 0; d && i < t.getDataSize(); ++i) d[i] = uint8_t(i * 37 + 11);
        const std::string path = f.dir("astc_file") + "/" + astc.second + ".astc";
        count(t.saveASTCFile(CQELTString(path.c_str())), path);
    }

    // Images of every codec.
    Bytes pixels = picture(8, 6);
    CQELBitmap bitmap(8, 6, pixels.data(), true);
    const struct {
        CQELBitmap::EQELImageTypes type;
        const char* name;
    } images[] = {{CQELBitmap::eBMP, "picture.bmp"},
                  {CQELBitmap::eJPEG, "picture.jpg"},
                  {CQELBitmap::ePNG, "picture.png"},
                  {CQELBitmap::eTGA, "picture.tga"}};
    for (const auto& image : images) {
        const std::string path = f.dir("bitmap_file") + "/" + image.name;
        count(bitmap.saveFile(path.c_str(), image.type), path);
    }

    std::printf("fuzz_make_seeds: %d seeds written to %s\n", g_written, f.root.c_str());
    // A writer that refuses a seed it used to write is a regression worth a failed run.
    return g_failed == 0 ? 0 : 1;
}
