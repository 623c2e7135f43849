#include "Compare/TextureLoader.h"

#include <cstdio>
#include <utility>

#include "Image/QELBitmap.h"
#include "Library/Source/Processing/Canvas.h"
#include "Library/Source/Processing/Transcode.h"

using namespace qeltexture;

namespace {

/// @brief True for a compressed format id that no decoder reads (DXT/BC and the ids without a format).
bool hasNoDecoder(const PixelType& type)
{
    if (!type.isCompressed())
        return false;
    const uint64_t id = type.PixelTypeID;
    // Two ranges fail: the ids from DXT1 to BC7, and those from the count of compressed formats
    // upwards, which name no compressed format.
    return (id >= eQELTPF_DXT1 && id <= eQELTPF_BC7) || id >= eQELTPF_NumCompressedPFs;
}

} // namespace

// The last dot decides: "a.b.png" gives "png", and "name." gives an empty text.
CQELTString CompareFileExtension(const CQELTString& path)
{
    const size_t dot = path.find_last_of('.');
    if (dot == CQELTString::npos)
        return path;
    return path.substr(dot + 1);
}

CQELTexture CTextureLoader::loadFileToTexture(const char* path)
{
    std::optional<CQELTexture> texture;
    loadFileIntoTexture(path, texture);
    return std::move(*texture);
}

bool CTextureLoader::loadFileIntoTexture(const char* path, std::optional<CQELTexture>& texture)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        m_bError = true;
        m_pErrorMessage = "Cannot open file, as it does not exist at specified location.\n"
                          "Has it been renamed, moved or deleted?";
        texture.emplace();
        return false;
    }
    // The open only proves that the file can be read; the container and image readers below are
    // given the path, not this handle.
    std::fclose(file);

    texture.emplace(path);
    // A data size of zero means the container reader got nothing from the file, so the image
    // decoder tries the same path.
    if (texture->getDataSize(-1, true, true) != 0)
        return true;

    CQELBitmap bitmap(path);
    if (bitmap.getDataPtr() == nullptr) {
        m_bError = true;
        m_pErrorMessage = "Either file is not a valid image or texture file, or is an unsupported format. If the "
                          "file is a simple bitmap or texture file, you could try wrapping it as raw data.";
        texture.emplace();
        return false;
    }
    // Height comes before width here. The linear RGBA8 labels match the target of TidyTexture,
    // which therefore skips the conversion for image files.
    const CQELTextureHeader header(QELStandard8PixelType.PixelTypeID, bitmap.getHeight(), bitmap.getWidth(), 1, 1,
                                   1, 1, eQELTCSpacelRGB, eQELTVarTypeUnsignedByteNorm, false);
    texture.reset();
    // The texture takes the decoded pixels over: RGBA8 rows are already the texture's layout, so
    // nothing is cleared or copied.
    const uint64_t size = uint64_t(bitmap.getWidth()) * bitmap.getHeight() * 4;
    texture.emplace(header, bitmap.releaseDataPtr(), size);
    m_bFromImage = true;
    return texture->getDataSize(-1, true, true) != 0;
}

bool CTextureLoader::tidyTo(CQELTexture& texture, PixelType target, EQELTVariableType channelType)
{
    // Must be read before the conversion, which can replace the pixel format that this test looks
    // at.
    const bool undecodable = hasNoDecoder(texture.getPixelType());
    bool converted = true;
    // A texture already in the target layout, type and linear space is left as it is (the
    // conversion would copy it unchanged).
    if (texture.getPixelType() != target || texture.getChannelType() != channelType ||
        texture.getColourSpace() != eQELTCSpacelRGB)
        converted = Transcode(texture, target, channelType, eQELTCSpacelRGB, eCompressorQualityNormal, false);

    // The flips run after the conversion, and also when it failed.
    if (texture.getOrientation(eQELTAxisX) == eQELTOrientLeft)
        Flip(texture, eQELTAxisX);
    if (texture.getOrientation(eQELTAxisY) == eQELTOrientUp)
        Flip(texture, eQELTAxisY);
    if (texture.getOrientation(eQELTAxisZ) == eQELTOrientOut)
        Flip(texture, eQELTAxisZ);
    texture.setOrientation(static_cast<EQELTOrientation>(0));

    // A source format without a decoder fails here even if the conversion reported success and the
    // texture now has the target layout.
    return converted && !undecodable && texture.getPixelType() == target && texture.getChannelType() == channelType;
}

bool CTextureLoader::TidyTexture(CQELTexture& texture)
{
    return tidyTo(texture, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm);
}

bool CTextureLoader::TidyTextureToFloat(CQELTexture& texture)
{
    return tidyTo(texture, QELStandard32PixelType, eQELTVarTypeSignedFloat);
}

bool CTextureLoader::saveImageToFile(const CQELTexture& texture, const char* path, unsigned mipLevel,
                                     unsigned arrayMember, unsigned face)
{
    // The image codecs read four bytes a texel: any other layout would be read past its end.
    if (texture.getPixelType() != QELStandard8PixelType || path == nullptr)
        return false;
    unsigned char* data = texture.getDataPtr(mipLevel, arrayMember, face);
    if (data == nullptr)
        return false;
    const CQELTString extension = CompareFileExtension(CQELTString(path));
    // BMP is also the fallback for an unrecognised extension, so "out.dds" is written as a BMP.
    CQELBitmap::EQELImageTypes type = CQELBitmap::eBMP;
    if (extension == "jpg" || extension == "jpeg")
        type = CQELBitmap::eJPEG;
    else if (extension == "png")
        type = CQELBitmap::ePNG;
    else if (extension == "tga")
        type = CQELBitmap::eTGA;
    // The size must come from the same MIP level as the data: level 1 of a 256 x 256 texture holds
    // 128 x 128 texels, a quarter of what the base size would make the codec read.
    CQELBitmap bitmap(texture.getWidth(mipLevel), texture.getHeight(mipLevel), data, false);
    return bitmap.saveFile(path, type);
}
