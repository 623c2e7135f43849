// One codec call per MIP level, array member and face. Decoders get the level's real size and
// write the intermediate layout with rows packed at the real width; a level smaller than the
// format's block footprint is decoded through a scratch buffer of the footprint (except for the
// codecs that handle small sizes themselves) and its first texels copied out. Encoders get a
// level at least one footprint large: a smaller level is tiled (texel (i, j, k) of the padded
// copy is texel (i mod w, j mod h, k mod d)). Signed EAC is two's complement in the codec and
// sign and magnitude in the intermediate layout (the signed short channel type), so its samples
// are rewritten on the way in both directions.
#include "Library/Source/Processing/CodecDispatch.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "Library/Source/Codecs/ASTC.h"
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/ETC/ETCCompress.h"
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"
#include "Library/Source/Codecs/SmallCodecs.h"
#include "Library/Source/Texture/Texture.h"
#include "Tools/QELTTextureUtils.h"

namespace qeltexture {

namespace {

/// @brief True for the ASTC ids, whose codec takes a depth.
bool isASTCFormat(uint64_t id)
{
    return id >= eQELTPF_ASTC_4x4 && id <= eQELTPF_ASTC_6x6x6;
}

/// @brief Rewrites 16-bit two's-complement samples in place as sign-and-magnitude codes (sign in
/// bit 15, magnitude below), the form in which the signed short channel types hold their values.
/// Signed EAC decodes to two's complement; without this a negative sample would read as a value
/// near zero (0x8EE4, -28956, would read as -0.116 instead of -0.884).
void twosComplementToSignMagnitude(unsigned char* samples, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i, samples += 2) {
        const int32_t value = static_cast<int16_t>(static_cast<uint16_t>(samples[0] | (samples[1] << 8)));
        if (value >= 0)
            continue;
        const int32_t magnitude = -value > 0x7FFF ? 0x7FFF : -value;
        const uint32_t code = 0x8000u | static_cast<uint32_t>(magnitude);
        samples[0] = static_cast<unsigned char>(code);
        samples[1] = static_cast<unsigned char>(code >> 8);
    }
}

/// @brief Rewrites 16-bit sign-and-magnitude codes in place as two's-complement samples, the form
/// the signed EAC encoder reads (the inverse of twosComplementToSignMagnitude).
void signMagnitudeToTwosComplement(unsigned char* samples, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i, samples += 2) {
        const uint32_t code = static_cast<uint32_t>(samples[0] | (samples[1] << 8));
        if ((code & 0x8000u) == 0)
            continue;
        const uint32_t sample = (0x10000u - (code & 0x7FFFu)) & 0xFFFFu;
        samples[0] = static_cast<unsigned char>(sample);
        samples[1] = static_cast<unsigned char>(sample >> 8);
    }
}

/// @brief Sets the alpha of count RGBA8 texels to 255. The texels that an RGBA8 decoding of ETC1 or
/// ETC2 RGB does not write (depth slices after the first, a level whose decoding failed) are
/// zero; their RGB8 layout would hold zero there too and convert to opaque black.
void makeOpaque(unsigned char* texels, uint64_t count)
{
    for (uint64_t t = 0; t < count; ++t)
        texels[4 * t + 3] = 255;
}

/// @brief Decodes one level with the decoder of its format id; the bytes written, 0 on failure
/// or when the format has no decoder.
uint32_t decodeLevel(uint64_t id, const unsigned char* source, uint64_t sourceSize, unsigned char* destination,
                     uint32_t w, uint32_t h, uint32_t d, bool isSigned, bool rgbaOutput)
{
    const uint32_t version1 = 0;
    const uint32_t version2 = 1;
    const EQELTPixelFormat format = static_cast<EQELTPixelFormat>(id);
    switch (id) {
    case eQELTPF_QELTCI_2bpp_RGB:
    case eQELTPF_QELTCI_2bpp_RGBA:
        return QELTCDecompress(source, destination, w, h, true, version1);
    case eQELTPF_QELTCI_4bpp_RGB:
    case eQELTPF_QELTCI_4bpp_RGBA:
        return QELTCDecompress(source, destination, w, h, false, version1);
    case eQELTPF_QELTCII_2bpp:
        return QELTCDecompress(source, destination, w, h, true, version2);
    case eQELTPF_QELTCII_4bpp:
        return QELTCDecompress(source, destination, w, h, false, version2);
    case eQELTPF_ETC1:
    case eQELTPF_ETC2_RGB:
        if (rgbaOutput)
            return ETCDecompressRGBA8(source, sourceSize, destination, w, h, static_cast<uint32_t>(id));
        return ETCDecompress(source, sourceSize, destination, w, h, static_cast<uint32_t>(id), false);
    case eQELTPF_ETC2_RGBA:
    case eQELTPF_ETC2_RGB_A1:
        return ETCDecompress(source, sourceSize, destination, w, h, static_cast<uint32_t>(id), false);
    case eQELTPF_EAC_R11:
    case eQELTPF_EAC_RG11:
        return ETCDecompress(source, sourceSize, destination, w, h, static_cast<uint32_t>(id), isSigned);
    case eQELTPF_UYVY:
    case eQELTPF_YUY2:
        return YUVDecompress(source, destination, w, h, format);
    case eQELTPF_BW1bpp:
        return OneBPPDecompress(source, destination, w, h);
    case eQELTPF_SharedExponentR9G9B9E5:
        return RGB9E5Decompress(source, destination, w, h);
    case eQELTPF_RGBG8888:
    case eQELTPF_GRGB8888:
        return RGBGDecompress(source, destination, w, h, format);
    default:
        if (isASTCFormat(id))
            return ASTCDecompress(source, destination, w, h, d, static_cast<uint32_t>(id));
        return 0; // DXT/BC and unknown ids have no decoder
    }
}

/// @brief Encodes one (padded) level with the encoder of the target id; the bytes written, 0 on
/// failure or when the target has no encoder.
uint32_t encodeLevel(uint64_t id, const unsigned char* source, unsigned char* destination, uint32_t pw,
                     uint32_t ph, uint32_t pd, ECompressorQuality quality, bool isSigned)
{
    const EQELTPixelFormat format = static_cast<EQELTPixelFormat>(id);
    switch (id) {
    case eQELTPF_QELTCI_2bpp_RGB:
        return QELTCCompress(source, destination, pw, ph, false, true, 0, static_cast<uint32_t>(quality));
    case eQELTPF_QELTCI_2bpp_RGBA:
        return QELTCCompress(source, destination, pw, ph, true, true, 0, static_cast<uint32_t>(quality));
    case eQELTPF_QELTCI_4bpp_RGB:
        return QELTCCompress(source, destination, pw, ph, false, false, 0, static_cast<uint32_t>(quality));
    case eQELTPF_QELTCI_4bpp_RGBA:
        return QELTCCompress(source, destination, pw, ph, true, false, 0, static_cast<uint32_t>(quality));
    case eQELTPF_QELTCII_2bpp:
        return QELTCCompress(source, destination, pw, ph, false, true, 1, static_cast<uint32_t>(quality));
    case eQELTPF_QELTCII_4bpp:
        return QELTCCompress(source, destination, pw, ph, false, false, 1, static_cast<uint32_t>(quality));
    case eQELTPF_UYVY:
    case eQELTPF_YUY2:
        return YUVCompress(source, destination, pw, ph, format);
    case eQELTPF_BW1bpp:
        return OneBPPCompress(source, destination, pw, ph);
    case eQELTPF_SharedExponentR9G9B9E5:
        return RGB9E5Compress(source, destination, pw, ph);
    case eQELTPF_RGBG8888:
    case eQELTPF_GRGB8888:
        return RGBGCompress(source, destination, pw, ph, format);
    case eQELTPF_ETC1:
    case eQELTPF_ETC2_RGB:
    case eQELTPF_ETC2_RGBA:
    case eQELTPF_ETC2_RGB_A1:
        return ETCCompress(source, destination, pw, ph, quality, static_cast<uint32_t>(id), false);
    case eQELTPF_EAC_R11:
    case eQELTPF_EAC_RG11:
        return ETCCompress(source, destination, pw, ph, quality, static_cast<uint32_t>(id), isSigned);
    default:
        break;
    }
    if (isASTCFormat(id)) {
        uint8_t bx = 0, by = 0, bz = 0;
        getASTCBlockSize(static_cast<uint32_t>(id), bx, by, bz);
        return ASTCCompress(source, destination, pw, ph, pd, bx, by, bz, quality);
    }
    // DXT/BC and unknown ids have no encoder: nothing is encoded.
    return 0;
}

} // namespace

uint32_t DecompressNonTrivial(CQELTexture& texture, bool* allDecoded, bool rgbaForRGB)
{
    if (allDecoded != nullptr)
        *allDecoded = false;
    const PixelType sourceFormat = texture.getPixelType();
    if (!sourceFormat.isCompressed() || texture.getDataPtr() == nullptr)
        return 0;

    CQELTextureHeader header(texture.getHeader());
    PixelType intermediate;
    EQELTVariableType intermediateType = eQELTVarTypeUnsignedByteNorm;
    IntermediateTranscodeFormat(sourceFormat, texture.getChannelType(), intermediate, intermediateType);
    const bool rgbaOutput = rgbaForRGB && (sourceFormat.PixelTypeID == eQELTPF_ETC1 ||
                                           sourceFormat.PixelTypeID == eQELTPF_ETC2_RGB);
    if (rgbaOutput)
        intermediate = QELStandard8PixelType;
    header.setPixelFormat(intermediate);
    header.setChannelType(intermediateType);
    CQELTexture decoded(header); // zero-filled: levels no decoder writes stay zero
    if (decoded.getDataPtr() == nullptr)
        return 0;

    const bool isSigned = isSignedChannelType(texture.getChannelType());
    const uint64_t id = sourceFormat.PixelTypeID;
    const uint64_t texelBytes = QELTGetBitsPerPixel(intermediate.PixelTypeID) / 8u;
    uint32_t minX = 1, minY = 1, minZ = 1;
    QELTGetFormatMinDims(id, minX, minY, minZ);
    const bool decodesSmallLevels = id <= eQELTPF_QELTCII_4bpp || id == eQELTPF_BW1bpp;

    bool complete = true;
    uint32_t sum = 0;
    for (uint32_t member = 0; member < texture.getNumArrayMembers(); ++member) {
        for (uint32_t face = 0; face < texture.getNumFaces(); ++face) {
            for (uint32_t level = 0; level < texture.getNumMIPLevels(); ++level) {
                const unsigned char* source = texture.getDataPtr(level, member, face);
                unsigned char* target = decoded.getDataPtr(level, member, face);
                const uint32_t w = texture.getWidth(level);
                const uint32_t h = texture.getHeight(level);
                const uint32_t d = texture.getDepth(level);
                const uint64_t sliceTexels = static_cast<uint64_t>(w) * h;
                const uint64_t levelTexels = sliceTexels * d;
                const uint64_t levelBytes = levelTexels * texelBytes;
                if (target == nullptr) {
                    complete = false;
                    continue;
                }
                // A level that is not decoded is zero: opaque black in an RGBA8 decoding.
                const auto leaveUndecoded = [&]() {
                    complete = false;
                    std::memset(target, 0, levelBytes);
                    if (rgbaOutput)
                        makeOpaque(target, levelTexels);
                };
                if (source == nullptr) {
                    leaveUndecoded();
                    continue;
                }
                const bool useScratch = !decodesSmallLevels && (w < minX || h < minY || d < minZ);
                unsigned char* scratch = nullptr;
                if (useScratch) {
                    const uint64_t scratchBytes = static_cast<uint64_t>(w > minX ? w : minX) * (h > minY ? h : minY) *
                                                  (d > minZ ? d : minZ) * texelBytes;
                    scratch = static_cast<unsigned char*>(std::calloc(scratchBytes, 1));
                    if (scratch == nullptr) {
                        leaveUndecoded();
                        continue;
                    }
                }
                const uint64_t sourceSize = texture.getHeader().getDataSize64(static_cast<int32_t>(level), false, false);
                const uint32_t written =
                    decodeLevel(id, source, sourceSize, useScratch ? scratch : target, w, h, d, isSigned, rgbaOutput);
                sum += written;
                if (written == 0) {
                    leaveUndecoded(); // nothing of a failed decoding is kept
                } else {
                    if (useScratch)
                        std::memcpy(target, scratch, levelBytes);
                    if (isSigned && (id == eQELTPF_EAC_R11 || id == eQELTPF_EAC_RG11))
                        twosComplementToSignMagnitude(target, levelBytes / 2u);
                }
                // Codecs other than ASTC decode one depth slice; the others stay zero (opaque black
                // in an RGBA8 decoding of ETC1 or ETC2 RGB).
                if (d > 1 && !isASTCFormat(id)) {
                    complete = false;
                    if (rgbaOutput && written != 0)
                        makeOpaque(target + sliceTexels * texelBytes, levelTexels - sliceTexels);
                }
                std::free(scratch);
            }
        }
    }
    texture = std::move(decoded);
    if (allDecoded != nullptr)
        *allDecoded = complete;
    return sum;
}

uint32_t CompressNonTrivial(CQELTexture& texture, PixelType targetFormat, ECompressorQuality quality)
{
    if (!targetFormat.isCompressed() || texture.getDataPtr() == nullptr)
        return 0;
    CQELTextureHeader header(texture.getHeader());
    header.setPixelFormat(targetFormat);
    CQELTexture encoded(header);
    if (encoded.getDataPtr() == nullptr)
        return 0;

    const uint64_t id = targetFormat.PixelTypeID;
    const uint64_t texelBytes = texture.getBitsPerPixel() / 8u;
    const bool forceOpaque = id == eQELTPF_QELTCI_2bpp_RGB || id == eQELTPF_QELTCI_4bpp_RGB;
    // The signed EAC encoder reads two's-complement samples; the intermediate holds sign and magnitude.
    const bool isSigned = isSignedChannelType(texture.getChannelType());
    uint32_t minX = 1, minY = 1, minZ = 1;
    QELTGetFormatMinDims(id, minX, minY, minZ);

    uint32_t sum = 0;
    for (uint32_t member = 0; member < texture.getNumArrayMembers(); ++member) {
        for (uint32_t face = 0; face < texture.getNumFaces(); ++face) {
            for (uint32_t level = 0; level < texture.getNumMIPLevels(); ++level) {
                unsigned char* source = texture.getDataPtr(level, member, face);
                unsigned char* target = encoded.getDataPtr(level, member, face);
                if (source == nullptr || target == nullptr)
                    continue;
                const uint32_t w = texture.getWidth(level);
                const uint32_t h = texture.getHeight(level);
                const uint32_t d = texture.getDepth(level);
                const uint32_t pw = w > minX ? w : minX;
                const uint32_t ph = h > minY ? h : minY;
                const uint32_t pd = d > minZ ? d : minZ;
                const uint64_t texels = static_cast<uint64_t>(pw) * ph * pd;
                unsigned char* padded = nullptr;
                if (pw != w || ph != h || pd != d) {
                    padded = static_cast<unsigned char*>(std::malloc(texels * texelBytes));
                    if (padded == nullptr)
                        continue;
                    unsigned char* out = padded;
                    for (uint64_t k = 0; k < pd; ++k)
                        for (uint64_t j = 0; j < ph; ++j)
                            for (uint64_t i = 0; i < pw; ++i, out += texelBytes) {
                                const uint64_t index = ((k % d) * h + (j % h)) * w + (i % w);
                                std::memcpy(out, source + index * texelBytes, texelBytes);
                            }
                }
                unsigned char* input = padded != nullptr ? padded : source;
                if (forceOpaque && texelBytes == 4) {
                    for (uint64_t t = 0; t < texels; ++t)
                        input[t * 4 + 3] = 255;
                }
                if (isSigned && (id == eQELTPF_EAC_R11 || id == eQELTPF_EAC_RG11))
                    signMagnitudeToTwosComplement(input, texels * texelBytes / 2u);
                sum += encodeLevel(id, input, target, pw, ph, pd, quality, isSigned);
                std::free(padded);
            }
        }
    }
    texture = std::move(encoded);
    return sum;
}

} // namespace qeltexture
