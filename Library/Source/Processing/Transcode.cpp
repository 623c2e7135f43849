// Whole-texture format conversion. A compressed source is decoded into its format's intermediate
// layout, optionally dithered towards the target's channel depths, converted texel by texel
// through two pixel encoders, and encoded when the target is compressed. An encoding works on a
// copy, so a failed encoding leaves the caller's texture as it was.
#include "Library/Source/Processing/Transcode.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Library/Source/Processing/Channels.h"
#include "Library/Source/Processing/CodecDispatch.h"
#include "Library/Source/Processing/Dither.h"
#include "Library/Source/Texture/PixelEncoder.h"
#include "Library/Source/Texture/Texture.h"
#include "Tools/QELTTextureUtils.h"

namespace qeltexture {

namespace {

/// @brief The grey channel dithering first copies into red, green and blue for a target: intensity
/// for a layout with an 'i' channel and for 1 bit per pixel, luminance for a layout with an 'l'
/// channel, none otherwise.
EChannelName ditherGreySource(PixelType target)
{
    if (target.isCompressed())
        return target.PixelTypeID == eQELTPF_BW1bpp ? eIntensity : eNoChannel;
    bool hasLuminance = false;
    for (unsigned int i = 0; i < 4; ++i) {
        if (target.getChannelName(i) == 'i')
            return eIntensity;
        if (target.getChannelName(i) == 'l')
            hasLuminance = true;
    }
    return hasLuminance ? eLuminance : eNoChannel;
}

/// @brief True when dithering towards the target changes anything: some channel of 1 to 7 bits.
bool ditherChangesData(PixelType target)
{
    uint8_t depths[4];
    getDitherDepths(target, depths);
    for (uint8_t bits : depths) {
        if (bits >= 1 && bits <= 7)
            return true;
    }
    return false;
}

/// @brief Converts the texture to RGBA8, makes its colour grey where the target is a grey format,
/// and dithers every level towards the target's channel depths; sourceEncoder becomes the RGBA8
/// encoder. False (texture unchanged) when the work texture cannot be allocated.
bool ditherTexture(CQELTexture& texture, PixelType target, CPixelEncoder& sourceEncoder)
{
    CQELTextureHeader header(texture.getHeader());
    header.setPixelFormat(QELStandard8PixelType);
    header.setChannelType(eQELTVarTypeUnsignedByteNorm);
    CQELTexture work(header);
    if (work.getDataPtr() == nullptr)
        return false;
    CPixelEncoder rgba8(QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm);
    const EQELTColourSpace space = texture.getColourSpace();
    TranscodeTrivial(texture, work, sourceEncoder, rgba8, space, space);

    const EChannelName grey = ditherGreySource(target);
    const PixelType lumaGreenRed565 = PixelType('l', 'g', 'r', 0, 6, 5, 5, 0);
    if (grey != eNoChannel && target != lumaGreenRed565) {
        // Every texel's red, green and blue become its own luminance or intensity.
        EChannelName destinationChannels[3] = {eRed, eGreen, eBlue};
        EChannelName sourceChannels[3] = {grey, grey, grey};
        CopyChannels(work, work, 3, destinationChannels, sourceChannels);
    }

    for (uint32_t member = 0; member < work.getNumArrayMembers(); ++member)
        for (uint32_t face = 0; face < work.getNumFaces(); ++face)
            for (uint32_t level = 0; level < work.getNumMIPLevels(); ++level)
                Dither(work.getDataPtr(level, member, face), target, work.getWidth(level), work.getHeight(level),
                       work.getDepth(level));
    texture = std::move(work);
    sourceEncoder = rgba8;
    return true;
}

/// Per-channel tables for converting layouts of 8-bit or 16-bit normalised red, green, blue and
/// alpha channels (in any order, all of one width and type) to RGBA8: each output channel depends
/// on one input channel only, so running the pixel encoders once per code value gives the exact
/// result of the per-texel path.
struct CChannelTables {
    std::vector<uint8_t> table; ///< output channel k of code v at k x codes + v
    uint32_t codes = 0;         ///< 256 (8-bit channels) or 65536 (16-bit)
    int sourcePosition[4];      ///< input position feeding each output channel, -1 for a constant
    uint8_t constant[4];
    unsigned int sourceChannels = 0;
};

/// @brief Builds the tables for a conversion when both layouts qualify, and, for 16-bit channels,
/// when the level texels to convert (texels) outnumber the codes; false otherwise.
bool buildChannelTables(PixelType layout, EQELTVariableType sourceType, PixelType destinationLayout,
                        EQELTVariableType destinationType, CPixelEncoder& sourceEncoder,
                        CPixelEncoder& destinationEncoder, EQELTColourSpace targetSpace,
                        EQELTColourSpace sourceSpace, uint64_t texels, CChannelTables& tables)
{
    if (destinationLayout != QELStandard8PixelType || destinationType != eQELTVarTypeUnsignedByteNorm ||
        sourceEncoder.GetError() != 0 || destinationEncoder.GetError() != 0 ||
        destinationEncoder.GetColourDataSize() != 4)
        return false;
    if (layout.isCompressed())
        return false;
    unsigned int channelBits = 0;
    if (sourceType == eQELTVarTypeUnsignedByteNorm)
        channelBits = 8;
    else if (sourceType == eQELTVarTypeUnsignedShortNorm || sourceType == eQELTVarTypeSignedShortNorm)
        channelBits = 16;
    else
        return false;
    static const char outputLetters[4] = {'r', 'g', 'b', 'a'};
    unsigned int count = 0;
    for (int k = 0; k < 4; ++k)
        tables.sourcePosition[k] = -1;
    for (unsigned int i = 0; i < 4; ++i) {
        const uint8_t letter = layout.getChannelName(i);
        const uint8_t bits = layout.getChannelBits(i);
        if (letter == 0 && bits == 0)
            break;
        int k = 0;
        while (k < 4 && outputLetters[k] != letter)
            ++k;
        if (k == 4 || bits != channelBits || tables.sourcePosition[k] != -1)
            return false;
        tables.sourcePosition[k] = static_cast<int>(i);
        ++count;
    }
    for (unsigned int i = count; i < 4; ++i) {
        if (layout.getChannelName(i) != 0 || layout.getChannelBits(i) != 0)
            return false;
    }
    if (count == 0 || sourceEncoder.GetColourDataSize() != count * channelBits / 8)
        return false;
    tables.codes = 1u << channelBits;
    // Building 65536 entries costs more than converting a small texture texel by texel.
    if (channelBits == 16 && texels < 4ull * tables.codes)
        return false;
    tables.sourceChannels = count;
    tables.table.resize(4 * size_t(tables.codes));
    for (uint32_t v = 0; v < tables.codes; ++v) {
        // Every source channel holds code v (16-bit codes in the machine's byte order).
        unsigned char pixel[8];
        if (channelBits == 8) {
            std::memset(pixel, static_cast<int>(v), sizeof(pixel));
        } else {
            const uint16_t code = static_cast<uint16_t>(v);
            for (int k = 0; k < 4; ++k)
                std::memcpy(pixel + 2 * k, &code, 2);
        }
        sourceEncoder.OverwriteColourData(pixel);
        destinationEncoder.EncodeFrom(sourceEncoder);
        destinationEncoder.ConvertToColourSpace(targetSpace, sourceSpace);
        const unsigned char* out = destinationEncoder.GetColourData();
        for (int k = 0; k < 4; ++k)
            tables.table[k * size_t(tables.codes) + v] = out[k];
    }
    // A channel the source lacks must come out the same for every input.
    for (int k = 0; k < 4; ++k) {
        if (tables.sourcePosition[k] != -1)
            continue;
        const uint8_t* row = &tables.table[k * size_t(tables.codes)];
        tables.constant[k] = row[0];
        for (uint32_t v = 1; v < tables.codes; ++v) {
            if (row[v] != tables.constant[k])
                return false;
        }
    }
    return true;
}

/// @brief Converts count texels of a source layout by the tables into RGBA8.
void convertByTables(const CChannelTables& tables, const unsigned char* in, uint64_t sourceStride, uint64_t count,
                     unsigned char* out)
{
    const uint8_t* rows[4];
    for (int k = 0; k < 4; ++k)
        rows[k] = &tables.table[k * size_t(tables.codes)];
    if (tables.codes == 256) {
        for (uint64_t t = 0; t < count; ++t, in += sourceStride, out += 4) {
            for (int k = 0; k < 4; ++k) {
                const int position = tables.sourcePosition[k];
                out[k] = position < 0 ? tables.constant[k] : rows[k][in[position]];
            }
        }
        return;
    }
    for (uint64_t t = 0; t < count; ++t, in += sourceStride, out += 4) {
        for (int k = 0; k < 4; ++k) {
            const int position = tables.sourcePosition[k];
            uint16_t code = 0;
            if (position >= 0)
                std::memcpy(&code, in + 2 * position, 2);
            out[k] = position < 0 ? tables.constant[k] : rows[k][code];
        }
    }
}

/// @brief True when converting RGB8 (unsigned normalised, in the given colour space, kept) to RGBA8
/// copies red, green and blue and gives alpha 255: the conversion of the RGB8 intermediate of ETC1
/// and ETC2 RGB, which their decoders can then do themselves.
bool rgb8ToRGBA8IsCopy(EQELTColourSpace space)
{
    const PixelType rgb8('r', 'g', 'b', 0, 8, 8, 8, 0);
    CPixelEncoder source(rgb8, eQELTVarTypeUnsignedByteNorm);
    CPixelEncoder destination(QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm);
    CChannelTables tables;
    if (!buildChannelTables(rgb8, eQELTVarTypeUnsignedByteNorm, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm,
                            source, destination, space, space, 0, tables))
        return false;
    for (int k = 0; k < 3; ++k) {
        if (tables.sourcePosition[k] != k)
            return false;
        for (int v = 0; v < 256; ++v)
            if (tables.table[k * size_t(256) + v] != v)
                return false;
    }
    return tables.sourcePosition[3] == -1 && tables.constant[3] == 255;
}

} // namespace

void IntermediateTranscodeFormat(const PixelType& format, const EQELTVariableType& channelType,
                                 PixelType& intermediateFormat, EQELTVariableType& intermediateChannelType)
{
    switch (format.PixelTypeID) {
    case eQELTPF_ETC1:
    case eQELTPF_ETC2_RGB:
        intermediateFormat = PixelType('r', 'g', 'b', 0, 8, 8, 8, 0);
        intermediateChannelType = eQELTVarTypeUnsignedByteNorm;
        break;
    case eQELTPF_SharedExponentR9G9B9E5:
        intermediateFormat = PixelType('r', 'g', 'b', 0, 32, 32, 32, 0);
        intermediateChannelType = eQELTVarTypeSignedFloat;
        break;
    case eQELTPF_EAC_R11:
        intermediateFormat = PixelType('r', 0, 0, 0, 16, 0, 0, 0);
        intermediateChannelType = isSignedChannelType(channelType) ? eQELTVarTypeSignedShortNorm : eQELTVarTypeUnsignedShortNorm;
        break;
    case eQELTPF_EAC_RG11:
        intermediateFormat = PixelType('r', 'g', 0, 0, 16, 16, 0, 0);
        intermediateChannelType = isSignedChannelType(channelType) ? eQELTVarTypeSignedShortNorm : eQELTVarTypeUnsignedShortNorm;
        break;
    default:
        intermediateFormat = QELStandard8PixelType;
        intermediateChannelType = eQELTVarTypeUnsignedByteNorm;
        break;
    }
}

uint32_t TranscodeTrivial(CQELTexture& source, CQELTexture& destination, CPixelEncoder& sourceEncoder,
                          CPixelEncoder& destinationEncoder, EQELTColourSpace targetColourSpace,
                          EQELTColourSpace sourceColourSpace)
{
    const uint64_t sourceStride = sourceEncoder.GetBitsPerPixel() / 8u;
    const uint64_t destinationStride = destinationEncoder.GetBitsPerPixel() / 8u;
    CChannelTables tables;
    const uint64_t texels =
        sourceStride != 0 ? source.getHeader().getDataSize64(-1, true, true) / sourceStride : 0;
    const bool byTable =
        buildChannelTables(source.getPixelType(), source.getChannelType(), destination.getPixelType(),
                           destination.getChannelType(), sourceEncoder, destinationEncoder, targetColourSpace,
                           sourceColourSpace, texels, tables);
    uint32_t converted = 0;
    for (uint32_t member = 0; member < source.getNumArrayMembers(); ++member) {
        for (uint32_t face = 0; face < source.getNumFaces(); ++face) {
            for (uint32_t level = 0; level < source.getNumMIPLevels(); ++level) {
                const unsigned char* in = source.getDataPtr(level, member, face);
                unsigned char* out = destination.getDataPtr(level, member, face);
                if (in == nullptr || out == nullptr)
                    continue;
                uint64_t count = static_cast<uint64_t>(source.getWidth(level)) * source.getHeight(level) *
                                 source.getDepth(level);
                // Never step past either level, whatever the encoders' strides say.
                const uint64_t sourceBytes = source.getHeader().getDataSize64(static_cast<int32_t>(level), false, false);
                const uint64_t destinationBytes =
                    destination.getHeader().getDataSize64(static_cast<int32_t>(level), false, false);
                if (sourceStride != 0 && count > sourceBytes / sourceStride)
                    count = sourceBytes / sourceStride;
                if (destinationStride != 0 && count > destinationBytes / destinationStride)
                    count = destinationBytes / destinationStride;
                if (sourceStride == 0 && sourceBytes == 0)
                    count = 0;
                const unsigned int pixelBytes = destinationEncoder.GetColourDataSize();
                if (byTable) {
                    convertByTables(tables, in, sourceStride, count, out);
                    converted += static_cast<uint32_t>(4u * count);
                    continue;
                }
                for (uint64_t t = 0; t < count; ++t) {
                    sourceEncoder.OverwriteColourData(in);
                    destinationEncoder.EncodeFrom(sourceEncoder);
                    destinationEncoder.ConvertToColourSpace(targetColourSpace, sourceColourSpace);
                    std::memcpy(out, destinationEncoder.GetColourData(), pixelBytes);
                    in += sourceStride;
                    out += destinationStride;
                }
                converted += static_cast<uint32_t>(destinationStride * count);
            }
        }
    }
    return converted;
}

bool Transcode(CQELTexture& texture, PixelType targetFormat, EQELTVariableType channelType,
               EQELTColourSpace colourSpace, ECompressorQuality quality, bool doDither)
{
    if (texture.getDataSize() == 0 || texture.getDataPtr() == nullptr)
        return false;
    if (targetFormat.PixelTypeID == eQELTPF_NumCompressedPFs)
        return false;

    // An encoding works on a copy when decoding or dithering would change the texture first: the
    // caller's texture is replaced only when the encoding succeeds. Otherwise the texture is only
    // read until then and needs no copy.
    const bool encodes = targetFormat.isCompressed();
    const bool dithers =
        doDither && QELTGetBitsPerPixel(targetFormat.PixelTypeID) < 32 && ditherChangesData(targetFormat);
    CQELTexture copy;
    const bool works = encodes && (texture.getPixelType().isCompressed() || dithers);
    if (works)
        copy = texture;
    CQELTexture& subject = works ? copy : texture;
    if (subject.getDataPtr() == nullptr)
        return false;

    PixelType currentFormat = subject.getPixelType();
    EQELTVariableType currentType = subject.getChannelType();
    CPixelEncoder sourceEncoder(currentFormat, currentType);
    CPixelEncoder destinationEncoder(targetFormat, channelType);

    bool result = true;
    if (currentFormat.isCompressed()) {
        // ETC1 and ETC2 RGB decode straight into RGBA8 when that is all the conversion of their RGB8
        // would do: one buffer less, and no pass over the texels.
        const bool rgbaDirect = !encodes && !dithers && targetFormat == QELStandard8PixelType &&
                                channelType == eQELTVarTypeUnsignedByteNorm &&
                                colourSpace == subject.getColourSpace() &&
                                (currentFormat.PixelTypeID == eQELTPF_ETC1 ||
                                 currentFormat.PixelTypeID == eQELTPF_ETC2_RGB) &&
                                rgb8ToRGBA8IsCopy(colourSpace);
        bool allDecoded = false;
        DecompressNonTrivial(subject, &allDecoded, rgbaDirect);
        result = allDecoded;
        currentFormat = subject.getPixelType();
        currentType = subject.getChannelType();
        if (currentFormat.isCompressed())
            return false; // nothing could be decoded
        sourceEncoder = CPixelEncoder(currentFormat, currentType);
        if (encodes && !result)
            return false; // nothing worth encoding; the caller's texture is kept
    }
    const EQELTColourSpace currentSpace = subject.getColourSpace();

    // Dithering only when some target channel has 1 to 7 bits: otherwise the detour through RGBA8
    // would only lose precision.
    if (dithers) {
        if (!ditherTexture(subject, targetFormat, sourceEncoder))
            return false;
        currentFormat = subject.getPixelType();
        currentType = subject.getChannelType();
    }

    CQELTextureHeader targetHeader(subject.getHeader());
    targetHeader.setPixelFormat(targetFormat);
    targetHeader.setChannelType(channelType);
    targetHeader.setColourSpace(colourSpace);
    if (encodes) {
        PixelType intermediate;
        EQELTVariableType intermediateType = eQELTVarTypeUnsignedByteNorm;
        IntermediateTranscodeFormat(targetFormat, channelType, intermediate, intermediateType);
        targetHeader.setPixelFormat(intermediate);
        targetHeader.setChannelType(intermediateType);
        destinationEncoder = CPixelEncoder(intermediate, intermediateType);
    }

    const bool convert = targetFormat != currentFormat || colourSpace != currentSpace || channelType != currentType;
    if (!convert)
        return result;

    CQELTexture converted(targetHeader);
    if (converted.getDataPtr() == nullptr)
        return false;
    TranscodeTrivial(subject, converted, sourceEncoder, destinationEncoder, colourSpace, currentSpace);

    if (encodes) {
        const uint32_t written = CompressNonTrivial(converted, targetFormat, quality);
        const uint32_t expected = converted.getDataSize();
        if (expected == 0 || written != expected || converted.getPixelType() != targetFormat)
            return false; // the caller's texture is kept
        texture = std::move(converted);
        return true;
    }
    subject = std::move(converted);
    return result;
}

} // namespace qeltexture
