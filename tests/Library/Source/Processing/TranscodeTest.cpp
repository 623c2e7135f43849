// Tests of the transcoder: conversions between uncompressed layouts and colour spaces, decoding
// and encoding of the small codecs and ASTC, the failure rules (nothing decoded, encodings that
// fail leave the caller's texture alone), the intermediate layouts and dithering.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "Library/Source/Codecs/ASTC.h"
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Processing/Transcode.h"
#include "Library/Source/Texture/PixelEncoder.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/TestSupport.h"

using namespace qeltexture;

namespace {

/// @brief A one-level texture of a format and size holding the given bytes (zero-padded).
CQELTexture makeTexture(uint64_t format, uint32_t w, uint32_t h, const std::vector<unsigned char>& bytes,
                        EQELTColourSpace space = eQELTCSpacelRGB, uint32_t d = 1,
                        EQELTVariableType type = eQELTVarTypeUnsignedByteNorm)
{
    // The header constructor takes height before width, while this helper takes width first, so
    // the two are swapped here on purpose. One array member, one face and one MIP level are fixed.
    return brindletest::makeTexture(CQELTextureHeader(format, h, w, d, 1, 1, 1, space, type), bytes);
}

/// @brief All data bytes of a texture.
std::vector<unsigned char> allBytes(const CQELTexture& texture)
{
    // A texture without data gives a null pointer, which becomes an empty vector rather than a
    // range built on null. The bytes are copied, so a result stays valid after the texture is
    // transcoded again.
    const unsigned char* data = texture.getDataPtr();
    return data == nullptr ? std::vector<unsigned char>()
                           : std::vector<unsigned char>(data, data + texture.getDataSize());
}

/// @brief Converts to RGBA8, unsigned normalised, linear, as the comparison tool does.
bool toRGBA8(CQELTexture& texture)
{
    // Passes fixed choices of normal quality and no dithering. The texture is changed in place,
    // and some callers below expect false together with a changed texture, so the return value
    // alone does not tell what the texture holds.
    return Transcode(texture, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                     eCompressorQualityNormal, false);
}

const PixelType kRGB8 = PixelType('r', 'g', 'b', 0, 8, 8, 8, 0);

} // namespace

// Checks which uncompressed layout and channel type a compressed format passes through, without
// touching texture data.
TEST(Transcode, IntermediateLayouts)
{
    // Pairs the two inputs, format and given channel type, with the two expected outputs, layout
    // and type.
    struct Case {
        uint64_t format;
        EQELTVariableType given;
        PixelType layout;
        EQELTVariableType type;
    };
    // For the EAC formats the given type matters by its signedness alone: signed byte, float and
    // integer all lead to signed short normalised, and the unsigned types to unsigned short
    // normalised. The ETC1 row passes a signed float and still expects unsigned bytes, so there
    // the given type has no influence.
    const Case cases[] = {
        {eQELTPF_ETC1, eQELTVarTypeSignedFloat, kRGB8, eQELTVarTypeUnsignedByteNorm},
        {eQELTPF_ETC2_RGB, eQELTVarTypeUnsignedByteNorm, kRGB8, eQELTVarTypeUnsignedByteNorm},
        {eQELTPF_SharedExponentR9G9B9E5, eQELTVarTypeUnsignedByteNorm, PixelType('r', 'g', 'b', 0, 32, 32, 32, 0),
         eQELTVarTypeSignedFloat},
        {eQELTPF_EAC_R11, eQELTVarTypeSignedByte, PixelType('r', 0, 0, 0, 16, 0, 0, 0), eQELTVarTypeSignedShortNorm},
        {eQELTPF_EAC_R11, eQELTVarTypeSignedFloat, PixelType('r', 0, 0, 0, 16, 0, 0, 0), eQELTVarTypeSignedShortNorm},
        {eQELTPF_EAC_R11, eQELTVarTypeUnsignedFloat, PixelType('r', 0, 0, 0, 16, 0, 0, 0),
         eQELTVarTypeUnsignedShortNorm},
        {eQELTPF_EAC_RG11, eQELTVarTypeSignedInteger, PixelType('r', 'g', 0, 0, 16, 16, 0, 0),
         eQELTVarTypeSignedShortNorm},
        {eQELTPF_EAC_RG11, eQELTVarTypeUnsignedShort, PixelType('r', 'g', 0, 0, 16, 16, 0, 0),
         eQELTVarTypeUnsignedShortNorm},
        {eQELTPF_ETC2_RGBA, eQELTVarTypeSignedFloat, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm},
        {eQELTPF_QELTCI_2bpp_RGB, eQELTVarTypeUnsignedByteNorm, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm},
        {eQELTPF_ASTC_6x6x6, eQELTVarTypeUnsignedByteNorm, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm},
        {eQELTPF_NumCompressedPFs, eQELTVarTypeUnsignedByteNorm, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm},
        // Looked up by the whole value: an uncompressed layout falls into the last row.
        {kRGB8.PixelTypeID, eQELTVarTypeSignedFloat, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm},
    };
    for (const Case& c : cases) {
        PixelType layout;
        // Starts at the count of variable types, which no row expects, so a call that left the
        // output unwritten would fail the comparison below.
        EQELTVariableType type = eQELTVarTypeNumVarTypes;
        // The 64-bit format value is wrapped in a PixelType first, so compressed ids and
        // uncompressed layouts enter through the same parameter.
        IntermediateTranscodeFormat(PixelType(c.format), c.given, layout, type);
        EXPECT_EQ(layout, c.layout) << std::hex << c.format;
        EXPECT_EQ(type, c.type) << std::hex << c.format;
    }
}

TEST(Transcode, UncompressedConversions)
{
    // Already in the target layout: unchanged byte for byte.
    const std::vector<unsigned char> pixels = {10, 64, 128, 7, 255, 0, 33, 200};
    // Two texels with unequal channels, alpha included, so a swapped channel or a touched alpha
    // would show. The sRGB case below reuses the same bytes, and its different result comes from
    // the colour space alone.
    CQELTexture same = makeTexture(QELStandard8PixelType.PixelTypeID, 2, 1, pixels);
    EXPECT_TRUE(toRGBA8(same));
    EXPECT_EQ(allBytes(same), pixels);

    // sRGB to linear: colour through the curve, alpha unchanged.
    CQELTexture srgb = makeTexture(QELStandard8PixelType.PixelTypeID, 2, 1, pixels, eQELTCSpacesRGB);
    // The expected bytes follow the standard sRGB curve: 10 lies on its linear part, 10 / 12.92 =
    // 0.77, rounded to 1; 64 gives 13, 128 gives 55 and 33 gives 4. The alphas 7 and 200 pass
    // through.
    EXPECT_TRUE(toRGBA8(srgb));
    EXPECT_EQ(srgb.getColourSpace(), eQELTCSpacelRGB);
    EXPECT_EQ(allBytes(srgb), (std::vector<unsigned char>{1, 13, 55, 7, 255, 0, 4, 200}));

    // RGB8 gains an opaque alpha.
    CQELTexture rgb = makeTexture(kRGB8.PixelTypeID, 2, 1, {1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(toRGBA8(rgb));
    EXPECT_EQ(rgb.getPixelType(), QELStandard8PixelType);
    EXPECT_EQ(allBytes(rgb), (std::vector<unsigned char>{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST(Transcode, ByteLayoutsToRGBA8MatchThePerTexelConversionForEveryCode)
{
    // Every code of every channel, for byte layouts in several orders and the colour-space pairs,
    // against the pixel encoders run texel by texel.
    const PixelType layouts[] = {kRGB8,
                                 QELStandard8PixelType,
                                 PixelType('b', 'g', 'r', 'a', 8, 8, 8, 8),
                                 PixelType('a', 'b', 'g', 'r', 8, 8, 8, 8),
                                 PixelType('r', 'g', 0, 0, 8, 8, 0, 0),
                                 PixelType('a', 0, 0, 0, 8, 0, 0, 0),
                                 PixelType('l', 'a', 0, 0, 8, 8, 0, 0),
                                 PixelType('r', 'g', 'b', 'x', 8, 8, 8, 8),
                                 PixelType('r', 'g', 'b', 0, 5, 6, 5, 0)};
    // Each pair is the target space, then the source space, in the argument order of
    // TranscodeTrivial and ConvertToColourSpace. The second row therefore goes from sRGB to linear
    // and the third from linear to sRGB.
    const EQELTColourSpace spaces[3][2] = {{eQELTCSpacelRGB, eQELTCSpacelRGB},
                                           {eQELTCSpacelRGB, eQELTCSpacesRGB},
                                           {eQELTCSpacesRGB, eQELTCSpacelRGB}};
    for (const PixelType& layout : layouts) {
        // Bytes per texel, from the sum of the channel bits. The division is exact for the layouts
        // listed: 5 + 6 + 5 = 16 bits give 2 bytes, and three 8-bit channels give 3. A layout
        // whose sum is no multiple of 8 would need another way to fill the data.
        const uint32_t bytes = (layout.getChannelBits(0) + layout.getChannelBits(1) + layout.getChannelBits(2) +
                                layout.getChannelBits(3)) / 8;
        std::vector<unsigned char> data(256 * bytes);
        // The multiplier 2 * p + 1 is odd, so over 256 texels each byte position takes each value
        // from 0 to 255 exactly once. The offset 50 * p keeps the channels apart: texel 1 holds 1
        // in its first byte and 3 + 50 = 53 in its second.
        for (uint32_t t = 0; t < 256; ++t)
            for (uint32_t p = 0; p < bytes; ++p)
                data[t * bytes + p] = static_cast<unsigned char>((t * (2 * p + 1) + 50 * p) % 256);
        for (const auto& pair : spaces) {
            const EQELTColourSpace target = pair[0], sourceSpace = pair[1];
            CQELTexture source = makeTexture(layout.PixelTypeID, 256, 1, data, sourceSpace);
            // Height 1, then width 256, to match the source. The destination must have its size
            // and layout before the call, as TranscodeTrivial fills an existing texture.
            CQELTexture destination(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, 1, 256));
            CPixelEncoder in(layout, eQELTVarTypeUnsignedByteNorm);
            CPixelEncoder out(QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm);
            // The expected return value is the size of the destination data: 256 texels of 4
            // bytes.
            EXPECT_EQ(TranscodeTrivial(source, destination, in, out, target, sourceSpace), 1024u);

            std::vector<unsigned char> expected(1024);
            // The reference uses its own encoders, so no state left in the pair handed to
            // TranscodeTrivial can reach the expected bytes.
            CPixelEncoder refIn(layout, eQELTVarTypeUnsignedByteNorm);
            CPixelEncoder refOut(QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm);
            for (uint32_t t = 0; t < 256; ++t) {
                // The order matters: load the source texel, encode it into RGBA8, then convert the
                // colour space on the RGBA8 side. Converting before the reduction to 8 bits could
                // round differently, and the comparison below is exact.
                refIn.OverwriteColourData(&data[t * bytes]);
                refOut.EncodeFrom(refIn);
                refOut.ConvertToColourSpace(target, sourceSpace);
                std::memcpy(&expected[t * 4], refOut.GetColourData(), 4);
            }
            // Compares the whole row at once. On a failure the message names the layout and the
            // pair of spaces, as the loops run 27 combinations.
            EXPECT_EQ(allBytes(destination), expected) << std::hex << layout.PixelTypeID << " spaces " << target
                                                       << sourceSpace;
        }
    }
}

TEST(Transcode, ShortLayoutsToRGBA8MatchThePerTexelConversionForEveryCode)
{
    // Every 16-bit code of every channel, unsigned and signed normalised (the EAC intermediates and
    // more), in a texture large enough for the conversion by tables, against the pixel encoders
    // run texel by texel; a small texture is converted texel by texel and must agree too.
    const PixelType layouts[] = {PixelType('r', 0, 0, 0, 16, 0, 0, 0), PixelType('r', 'g', 0, 0, 16, 16, 0, 0),
                                 PixelType('a', 'b', 'g', 'r', 16, 16, 16, 16), PixelType('l', 0, 0, 0, 16, 0, 0, 0)};
    for (const PixelType& layout : layouts) {
        for (EQELTVariableType type : {eQELTVarTypeUnsignedShortNorm, eQELTVarTypeSignedShortNorm}) {
            // 512 x 512 is 262144 texels, four times the 65536 possible codes, so a channel goes
            // through all of them. The width of 3 makes a texture of three texels, for the
            // small-texture way.
            for (uint32_t width : {512u, 3u}) {
                const uint32_t height = width == 3 ? 1 : 512;
                // Channel count, from 16 bits a channel: four 16-bit channels sum to 64 bits and
                // give 4. It holds only while the layouts above contain nothing but 16-bit
                // channels.
                const uint32_t channels = (layout.getChannelBits(0) + layout.getChannelBits(1) +
                                           layout.getChannelBits(2) + layout.getChannelBits(3)) / 16;
                const uint32_t texels = width * height;
                // Two bytes for each channel. The size_t cast makes the multiplication run in the
                // wider type.
                std::vector<unsigned char> data(size_t(texels) * channels * 2);
                for (uint32_t t = 0; t < texels; ++t)
                    for (uint32_t c = 0; c < channels; ++c) {
                        // Texel t holds code t in its first channel, other codes in the others.
                        const uint16_t code = static_cast<uint16_t>(t * (2 * c + 1) + 7919 * c);
                        // Copied bytewise, so the code lands in the machine's own byte order and
                        // the byte vector needs no cast to a 16-bit pointer. The odd multiplier of
                        // t makes each channel run through all 65536 codes before repeating.
                        std::memcpy(&data[(size_t(t) * channels + c) * 2], &code, 2);
                    }
                CQELTexture source = makeTexture(layout.PixelTypeID, width, height, data, eQELTCSpacelRGB, 1, type);
                CQELTexture destination(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, height, width));
                CPixelEncoder in(layout, type);
                CPixelEncoder out(QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm);
                EXPECT_EQ(TranscodeTrivial(source, destination, in, out, eQELTCSpacelRGB, eQELTCSpacelRGB),
                          4u * texels);
                CPixelEncoder refIn(layout, type);
                CPixelEncoder refOut(QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm);
                // Taken once before the loop, since allBytes copies the whole texture and the loop
                // may run 262144 times.
                const std::vector<unsigned char> got = allBytes(destination);
                for (uint32_t t = 0; t < texels; ++t) {
                    refIn.OverwriteColourData(&data[size_t(t) * channels * 2]);
                    refOut.EncodeFrom(refIn);
                    refOut.ConvertToColourSpace(eQELTCSpacelRGB, eQELTCSpacelRGB);
                    // Stops at the first texel that differs, since one wrong rule could otherwise
                    // print thousands of failures.
                    ASSERT_EQ(std::memcmp(&got[size_t(t) * 4], refOut.GetColourData(), 4), 0)
                        << std::hex << layout.PixelTypeID << std::dec << " type " << type << " texel " << t;
                }
            }
        }
    }
}

TEST(Transcode, RefusesEmptyTexturesAndTheNoFormatTarget)
{
    // A default-constructed texture is refused with false. It is passed through the same helper as
    // the valid textures.
    CQELTexture empty;
    EXPECT_FALSE(toRGBA8(empty));
    CQELTexture texture = makeTexture(QELStandard8PixelType.PixelTypeID, 1, 1, {1, 2, 3, 4});
    // The count of compressed formats serves as "no format" and is refused as a target. The checks
    // below demand that the refusal comes before the layout or the bytes are changed.
    EXPECT_FALSE(Transcode(texture, PixelType(eQELTPF_NumCompressedPFs), eQELTVarTypeUnsignedByteNorm,
                           eQELTCSpacelRGB, eCompressorQualityNormal, false));
    EXPECT_EQ(texture.getPixelType(), QELStandard8PixelType);
    EXPECT_EQ(allBytes(texture), (std::vector<unsigned char>{1, 2, 3, 4}));
}

TEST(Transcode, DecodesCompressedSourcesToRGBA8)
{
    const float values[3] = {1.0f, 0.25f, 0.0f};
    struct Case {
        const char* name;
        uint64_t format;
        uint32_t w, h;
        std::vector<unsigned char> data;
        std::vector<unsigned char> rgba;
    };
    // Packs three 9-bit mantissas from bit 0 upwards and the shared 5-bit exponent at bit 27. With
    // exponent 16 a mantissa m stands for m / 256, so 256 gives 1.0 and 64 gives 0.25, which is
    // 63.75 of 255 and rounds to 64.
    const uint32_t word = 256u | (64u << 9) | (16u << 27); // 1.0, 0.25, 0.0
    (void)values;
    // In the 1bpp row each image row has its own byte, lowest bit first: 0x01 is white, black and
    // 0x02 is black, white. In the GRGB row both texels share red 10 and blue 30 and differ in
    // green, 20 and 60. The ETC1 image is smaller than its 4 x 4 block, so only part of the
    // decoded block is kept.
    const Case cases[] = {
        {"1bpp", eQELTPF_BW1bpp, 2, 2, {0x01, 0x02}, {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"RGB9E5", eQELTPF_SharedExponentR9G9B9E5, 1, 1,
         {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)}, {255, 64, 0, 255}},
        {"GRGB", eQELTPF_GRGB8888, 2, 1, {20, 10, 60, 30}, {10, 20, 30, 255, 10, 60, 30, 255}},
        {"ETC1 2x2", eQELTPF_ETC1, 2, 2, {0x88, 0x88, 0x88, 0, 0, 0, 0, 0},
         {138, 138, 138, 255, 138, 138, 138, 255, 138, 138, 138, 255, 138, 138, 138, 255}},
    };
    // Each source must decode to opaque RGBA8 with unsigned normalised bytes; the name in the
    // messages tells which codec failed.
    for (const Case& c : cases) {
        CQELTexture texture = makeTexture(c.format, c.w, c.h, c.data);
        EXPECT_TRUE(toRGBA8(texture)) << c.name;
        EXPECT_EQ(texture.getPixelType(), QELStandard8PixelType) << c.name;
        EXPECT_EQ(texture.getChannelType(), eQELTVarTypeUnsignedByteNorm) << c.name;
        EXPECT_EQ(allBytes(texture), c.rgba) << c.name;
    }
}

TEST(Transcode, ETCRGBToRGBA8IsItsRGB8DecodingWithOpaqueAlpha)
{
    // ETC1 and ETC2 RGB decode straight into RGBA8 on the way to it: every level, small levels and
    // odd sizes included, holds its RGB8 decoding with alpha 255, in either colour space kept; an
    // sRGB texture converted to linear takes the plain way through RGB8.
    for (uint64_t format : {uint64_t(eQELTPF_ETC1), uint64_t(eQELTPF_ETC2_RGB)}) {
        for (EQELTColourSpace space : {eQELTCSpacelRGB, eQELTCSpacesRGB}) {
            // Height 7 and width 13 with four levels: 13 x 7, 6 x 3, 3 x 1 and 1 x 1. None of the
            // levels fills whole 4 x 4 blocks in both directions, so the cropping of edge blocks
            // is exercised throughout.
            CQELTextureHeader header(format, 7, 13, 1, 4, 1, 1, space, eQELTVarTypeUnsignedByteNorm, false);
            // The size is asked for with -1 to cover the whole chain, as the buffer backs all four
            // levels of the header.
            std::vector<unsigned char> blocks(header.getDataSize(-1));
            // The seed depends on the format and is set anew for each colour space, so both spaces
            // decode the same blocks and a run can be repeated exactly.
            uint32_t state = 99u + static_cast<uint32_t>(format);
            for (unsigned char& b : blocks) {
                state = state * 1664525u + 1013904223u;
                // Takes the top byte of the state, because the low bits of such a generator repeat
                // after short periods.
                b = static_cast<unsigned char>(state >> 24);
            }
            // Kept aside because Transcode replaces the contents of texture, while the loop below
            // still needs the compressed blocks for the reference decoding.
            const CQELTexture compressed(header, blocks.data());
            CQELTexture texture(compressed);
            // The target space equals the space of the source, so no colour conversion comes
            // between the blocks and the RGBA8 texels.
            ASSERT_TRUE(Transcode(texture, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm, space,
                                  eCompressorQualityNormal, false));
            ASSERT_EQ(texture.getPixelType(), QELStandard8PixelType);
            for (uint32_t level = 0; level < 4; ++level) {
                const uint32_t w = compressed.getWidth(level), h = compressed.getHeight(level);
                std::vector<unsigned char> rgb(size_t(w) * h * 3);
                // The reference decodes one level directly to tightly packed RGB8 and must report
                // w * h * 3 bytes: 273 for the 13 x 7 level.
                ASSERT_EQ(ETCDecompress(compressed.getDataPtr(level), compressed.getDataSize(level), rgb.data(), w, h,
                                        static_cast<uint32_t>(format), false),
                          rgb.size());
                const unsigned char* rgba = texture.getDataPtr(level);
                // Matches texel t at offset 4 * t in the result with 3 * t in the reference and
                // demands alpha 255, which the reference does not store.
                for (size_t t = 0; t < size_t(w) * h; ++t)
                    ASSERT_TRUE(rgba[4 * t] == rgb[3 * t] && rgba[4 * t + 1] == rgb[3 * t + 1] &&
                                rgba[4 * t + 2] == rgb[3 * t + 2] && rgba[4 * t + 3] == 255)
                        << "format " << format << " level " << level << " texel " << t;
            }
        }
    }
}

TEST(Transcode, ETCRGBVolumesToRGBA8KeepTheSlicesAfterTheFirstOpaqueBlack)
{
    // The codec decodes the first depth slice only; the others hold the RGB8 zeros of the plain way
    // converted, opaque black, whether the decoding goes straight into RGBA8 (colour space kept) or
    // through RGB8 (sRGB made linear). Not every slice is decoded, so the result is false.
    struct Case {
        EQELTColourSpace from, to;
    };
    const Case cases[] = {{eQELTCSpacelRGB, eQELTCSpacelRGB}, {eQELTCSpacesRGB, eQELTCSpacesRGB},
                          {eQELTCSpacesRGB, eQELTCSpacelRGB}};
    const uint32_t w = 8, h = 4, d = 3;
    for (uint64_t format : {uint64_t(eQELTPF_ETC1), uint64_t(eQELTPF_ETC2_RGB)}) {
        for (const Case& c : cases) {
            const std::vector<unsigned char> blocks = brindletest::randomBytes(w / 4 * h / 4 * 8 * d, 7);
            CQELTexture texture = makeTexture(format, w, h, blocks, c.from, d);
            EXPECT_FALSE(Transcode(texture, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm, c.to,
                                   eCompressorQualityNormal, false));
            ASSERT_EQ(texture.getPixelType(), QELStandard8PixelType);
            const std::vector<unsigned char> bytes = allBytes(texture);
            ASSERT_EQ(bytes.size(), size_t(w) * h * d * 4);
            std::vector<unsigned char> rgb(size_t(w) * h * 3);
            ASSERT_EQ(ETCDecompress(blocks.data(), blocks.size(), rgb.data(), w, h, static_cast<uint32_t>(format), false),
                      rgb.size());
            const size_t sliceBytes = size_t(w) * h * 4;
            std::vector<unsigned char> expected(bytes.size(), 0);
            for (size_t t = 0; t < size_t(w) * h * d; ++t) {
                if (t < size_t(w) * h)
                    std::memcpy(&expected[4 * t], &rgb[3 * t], 3);
                expected[4 * t + 3] = 255;
            }
            // Made linear, the first slice's colour has gone through the sRGB curve.
            const size_t from = c.from == c.to ? 0 : sliceBytes;
            EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + from, bytes.end()),
                      std::vector<unsigned char>(expected.begin() + from, expected.end()))
                << "format " << format << " space " << c.from << " to " << c.to;
        }
    }
}

// Failure to decode still changes the texture: it becomes RGBA8 of the right size, filled with
// zeros where nothing was decoded. Failed encodings, tested further below, leave the texture as it
// was.
TEST(Transcode, UndecodableSourcesGiveZeroTexelsAndFalse)
{
    struct Case {
        const char* name;
        uint64_t format;
        uint32_t w, h, d;
    };
    const Case cases[] = {
        {"DXT1", eQELTPF_DXT1, 4, 4, 1},
        {"DXT5", eQELTPF_DXT5, 8, 4, 1},
        {"RGBG volume", eQELTPF_RGBG8888, 2, 1, 2},
    };
    for (const Case& c : cases) {
        // The source bytes are 0x77, not zero, so zeros in the result cannot be source data passed
        // through.
        CQELTexture texture = makeTexture(c.format, c.w, c.h, std::vector<unsigned char>(64, 0x77), eQELTCSpacelRGB, c.d);
        EXPECT_FALSE(toRGBA8(texture)) << c.name;
        EXPECT_EQ(texture.getPixelType(), QELStandard8PixelType) << c.name;
        const std::vector<unsigned char> bytes = allBytes(texture);
        ASSERT_EQ(bytes.size(), c.w * c.h * c.d * 4u) << c.name;
        // The first depth slice of the RGBG volume is left out of the zero check: 2 * 1 * 4 = 8
        // bytes are skipped and bytes 8 to 15 must be zero. For the DXT formats the check starts
        // at byte 0.
        const size_t firstSlice = c.format == eQELTPF_RGBG8888 ? c.w * c.h * 4u : 0u;
        for (size_t i = firstSlice; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], 0) << c.name << " byte " << i;
    }
}

TEST(Transcode, EncodesToTheSmallCodecs)
{
    // keptType is the channel type the encoded texture ends up with, which can differ from the one
    // asked for.
    struct Case {
        const char* name;
        uint64_t target;
        uint32_t w, h;
        std::vector<unsigned char> pixels;
        EQELTVariableType keptType;
        std::vector<unsigned char> encoded;
    };
    // A 3 x 3 image with a diagonal of 200 on black. Alpha is 0 in all nine texels, yet the
    // diagonal must come out white, so the 1bpp result depends on colour and not on alpha.
    const std::vector<unsigned char> nine = {200, 200, 200, 0, 0,   0,   0,   0, 0,   0,   0,   0,
                                             0,   0,   0,   0, 200, 200, 200, 0, 0,   0,   0,   0,
                                             0,   0,   0,   0, 0,   0,   0,   0, 200, 200, 200, 0};
    // The RGBG row takes red 10 and blue 30 from the first texel alone, without averaging, then
    // green 60 from the second. In the UYVY row black and white give luma 16 and 235 with neutral
    // chroma 128, so the reduced video range is expected.
    const Case cases[] = {
        {"RGBG", eQELTPF_RGBG8888, 2, 1, {10, 20, 30, 40, 50, 60, 70, 80}, eQELTVarTypeUnsignedByteNorm, {10, 20, 30, 60}},
                // Each row is tiled to 8 texels (W B B W B B W B for row 0), one byte a row.
        {"1bpp 3x3", eQELTPF_BW1bpp, 3, 3, nine, eQELTVarTypeUnsignedByteNorm, {0x49, 0x92, 0x24}},
        {"UYVY", eQELTPF_UYVY, 2, 1, {0, 0, 0, 1, 255, 255, 255, 1}, eQELTVarTypeUnsignedByteNorm, {128, 16, 128, 235}},
        // Through the RGB float intermediate: 255 becomes 1.0 (exponent 16, mantissa 256).
        {"RGB9E5", eQELTPF_SharedExponentR9G9B9E5, 1, 1, {255, 0, 0, 9}, eQELTVarTypeSignedFloat, {0x00, 0x01, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        CQELTexture texture = makeTexture(QELStandard8PixelType.PixelTypeID, c.w, c.h, c.pixels);
        // All cases ask for unsigned normalised bytes. RGB9E5 still ends as signed float, because
        // the texture keeps the type of its intermediate layout.
        EXPECT_TRUE(Transcode(texture, PixelType(c.target), eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                              eCompressorQualityFastest, false))
            << c.name;
        EXPECT_EQ(texture.getPixelType().PixelTypeID, c.target) << c.name;
        EXPECT_EQ(texture.getChannelType(), c.keptType) << c.name;
        EXPECT_EQ(allBytes(texture), c.encoded) << c.name;
    }
}

TEST(Transcode, ACompressedTextureToItsOwnFormatIsDecodedAndEncodedAgain)
{
    // Two GRGB words, for four texels. The two texels of a word decode with the same red and blue,
    // so encoding them again loses nothing and the bytes can be compared exactly.
    CQELTexture texture = makeTexture(eQELTPF_GRGB8888, 4, 1, {20, 10, 60, 30, 1, 2, 3, 4});
    EXPECT_TRUE(Transcode(texture, PixelType(eQELTPF_GRGB8888), eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                          eCompressorQualityNormal, false));
    EXPECT_EQ(texture.getPixelType().PixelTypeID, uint64_t(eQELTPF_GRGB8888));
    EXPECT_EQ(allBytes(texture), (std::vector<unsigned char>{20, 10, 60, 30, 1, 2, 3, 4}));

    // To another compressed format, through RGBA8: GRGB words become RGBG words.
    EXPECT_TRUE(Transcode(texture, PixelType(eQELTPF_RGBG8888), eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                          eCompressorQualityNormal, false));
    // The second word shows the reordering: {1, 2, 3, 4} is green 1, red 2, green 3, blue 4, and
    // becomes red 2, green 1, blue 4, green 3.
    EXPECT_EQ(allBytes(texture), (std::vector<unsigned char>{10, 20, 30, 60, 2, 1, 4, 3}));
}

// An encoding that fails must not leave the caller with a half-converted texture, even when the
// intermediate conversion had succeeded.
TEST(Transcode, FailedEncodingsKeepTheCallersTexture)
{
    struct Case {
        const char* name;
        uint64_t target;
        uint32_t w, d;
    };
    // Width 3 cannot be split into the two-texel words of RGBG. The YUY2 case has a suitable width
    // and fails for its depth of 2.
    const Case cases[] = {
        {"odd width pair format", eQELTPF_RGBG8888, 3, 1},
        {"a 2D codec encodes one depth slice", eQELTPF_YUY2, 4, 2},
        {"DXT1 has no encoder", eQELTPF_DXT1, 4, 1},
        {"BC5 has no encoder", eQELTPF_BC5, 4, 1},
    };
    for (const Case& c : cases) {
        // Width times height 4 times 4 bytes times depth; the pattern below varies from byte to
        // byte, so moved or converted texels would show.
        std::vector<unsigned char> pixels(c.w * 4 * 4 * c.d);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 7);
        // The source is sRGB while the call asks for linear and for signed shorts. Any step of the
        // conversion that reached the caller's texture would change the colour space, the layout
        // or the bytes checked below.
        CQELTexture texture =
            makeTexture(QELStandard8PixelType.PixelTypeID, c.w, 4, pixels, eQELTCSpacesRGB, c.d);
        EXPECT_FALSE(Transcode(texture, PixelType(c.target), eQELTVarTypeSignedShortNorm, eQELTCSpacelRGB,
                               eCompressorQualityNormal, false))
            << c.name;
        EXPECT_EQ(texture.getPixelType(), QELStandard8PixelType) << c.name;
        EXPECT_EQ(texture.getColourSpace(), eQELTCSpacesRGB) << c.name;
        EXPECT_EQ(allBytes(texture), pixels) << c.name;
    }
}

TEST(Transcode, EncodesToETCAndEACAndDecodesBack)
{
    // An 8 x 4 gradient through each ETC/EAC target and back to RGBA8: the encoded texture has the
    // target id and the intermediate channel type, and decodes close to the source.
    struct Case {
        uint64_t target;
        EQELTVariableType channelType;
        EQELTVariableType encodedType;
        unsigned channels; ///< channels the format keeps
    };
    const Case cases[] = {
        {eQELTPF_ETC1, eQELTVarTypeUnsignedByteNorm, eQELTVarTypeUnsignedByteNorm, 3},
        {eQELTPF_ETC2_RGBA, eQELTVarTypeUnsignedByteNorm, eQELTVarTypeUnsignedByteNorm, 4},
        {eQELTPF_EAC_R11, eQELTVarTypeUnsignedShortNorm, eQELTVarTypeUnsignedShortNorm, 1},
        // A signed channel type encodes with the signed flag: texture of channel type 5.
        {eQELTPF_EAC_RG11, eQELTVarTypeSignedShortNorm, eQELTVarTypeSignedShortNorm, 2},
    };
    // Two 4 x 4 blocks of gentle slopes: red runs from 40 to 82, green from 60 to 96, blue from
    // 100 to 128 and alpha from 250 down to 190. No value leaves the byte range, so the casts do
    // not wrap and make edges.
    std::vector<unsigned char> pixels;
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 8; ++x)
            for (unsigned v : {40 + x * 6, 60 + y * 12, 100 + x * 4, 250 - y * 20})
                pixels.push_back(static_cast<unsigned char>(v));
    for (const Case& c : cases) {
        CQELTexture texture = makeTexture(QELStandard8PixelType.PixelTypeID, 8, 4, pixels);
        ASSERT_TRUE(Transcode(texture, PixelType(c.target), c.channelType, eQELTCSpacelRGB,
                              eCompressorQualityFastest, false))
            << c.target;
        EXPECT_EQ(texture.getPixelType().PixelTypeID, c.target);
        EXPECT_EQ(texture.getChannelType(), c.encodedType) << c.target;
        // The second call starts from the encoded texture, so the decoder must find the signedness
        // in the channel type that the first call stored.
        ASSERT_TRUE(Transcode(texture, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                              eCompressorQualityFastest, false))
            << c.target;
        const std::vector<unsigned char> back = allBytes(texture);
        ASSERT_EQ(back.size(), pixels.size());
        // The channel count is passed on so that a channel the format drops does not spoil the
        // result, such as alpha for ETC1. With a peak of 255, 35 dB is a root-mean-square error of
        // about 4.5.
        EXPECT_GT(brindletest::psnrRGBA8(back, pixels, c.channels), 35.0) << c.target;
    }
}

TEST(Transcode, DitheringTowardsLowDepths)
{
    // Red 15 then 6, towards 4 bits a channel: plain rounding gives codes 1 and 0; dithering
    // quantises 15 to 0 and carries 7 to the right (6 + 7 = 13, also 0).
    const std::vector<unsigned char> pixels = {15, 0, 0, 255, 6, 0, 0, 255};
    const PixelType rgba4444('r', 'g', 'b', 'a', 4, 4, 4, 4);
    std::vector<unsigned char> results[2];
    // Run 0 rounds plainly and run 1 dithers; the source and all other arguments are the same.
    for (int dither = 0; dither < 2; ++dither) {
        CQELTexture texture = makeTexture(QELStandard8PixelType.PixelTypeID, 2, 1, pixels);
        EXPECT_TRUE(Transcode(texture, rgba4444, eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                              eCompressorQualityNormal, dither == 1));
        EXPECT_EQ(texture.getPixelType(), rgba4444);
        // Expands the 4-bit codes back to bytes, where code 1 reads as 17 and code 15 as 255, so
        // the results can be compared as RGBA8.
        EXPECT_TRUE(toRGBA8(texture));
        results[dither] = allBytes(texture);
    }
    EXPECT_EQ(results[0], (std::vector<unsigned char>{17, 0, 0, 255, 0, 0, 0, 255}));
    // Rounding to the nearest code would turn 13 into 1, so the second zero shows that dithering
    // quantises downwards.
    EXPECT_EQ(results[1], (std::vector<unsigned char>{0, 0, 0, 255, 0, 0, 0, 255}));

    // Towards a layout with a luminance channel, red, green and blue become the (truncated)
    // luminance before the error diffusion: (100, 150, 200) gives 142, dithered to 136, which the
    // 4-bit luminance holds exactly. Dithering the colour channels apart would give 153.
    const PixelType la44('l', 'a', 0, 0, 4, 4, 0, 0);
    // The luminance is 0.2126 * 100 + 0.7152 * 150 + 0.0722 * 200 = 142.98, cut to 142. Its 4-bit
    // code 8 expands to 8 * 17 = 136 and is spread to red, green and blue on the way back.
    CQELTexture grey = makeTexture(QELStandard8PixelType.PixelTypeID, 1, 1, {100, 150, 200, 255});
    EXPECT_TRUE(Transcode(grey, la44, eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB, eCompressorQualityNormal, true));
    EXPECT_TRUE(toRGBA8(grey));
    EXPECT_EQ(allBytes(grey), (std::vector<unsigned char>{136, 136, 136, 255}));

    // Towards a layout without low-depth channels dithering changes nothing: 16-bit data keeps
    // its precision.
    const PixelType r16('r', 0, 0, 0, 16, 0, 0, 0);
    CQELTexture wide = makeTexture(r16.PixelTypeID, 1, 1, {0x34, 0x12}, eQELTCSpacelRGB, 1,
                                   eQELTVarTypeUnsignedShortNorm);
    const PixelType rg16('r', 'g', 0, 0, 16, 16, 0, 0);
    // Dithering is asked for, yet the value 0x1234 must survive whole. A detour through 8 bits
    // would return 0x1212. The new green channel is filled with zero.
    EXPECT_TRUE(Transcode(wide, rg16, eQELTVarTypeUnsignedShortNorm, eQELTCSpacelRGB, eCompressorQualityNormal, true));
    EXPECT_EQ(allBytes(wide), (std::vector<unsigned char>{0x34, 0x12, 0x00, 0x00}));
}

namespace {

/// Transcoding to and from ASTC through the installed astcenc, in a private TMPDIR.
class TranscodeASTC : public ::testing::Test {
protected:
    /// @brief Points TMPDIR at a fresh folder (PATH and TMPDIR are restored by their guards).
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the six X characters in place with the name
        // it chose.
        char pattern[] = "/tmp/brindle_transcode_astc_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_tmp = pattern;
        // Set in the environment of the test process, so programs started from it inherit the
        // folder for their temporary files.
        setenv("TMPDIR", m_tmp.c_str(), 1);
    }
    /// @brief Removes the folder, which must be empty.
    void TearDown() override
    {
        // An expectation and not an assertion, so rmdir is still tried after a failure. rmdir
        // removes empty folders only, so files left behind stay on disk for inspection.
        EXPECT_TRUE(brindletest::directoryEntries(m_tmp).empty()) << "temporary files left behind";
        rmdir(m_tmp.c_str());
    }

    // The guards are members, so they are built before SetUp changes TMPDIR and destroyed after
    // TearDown. Creating them inside SetUp would restore the variables before the test body ran.
    brindletest::ScopedEnv m_savedPath{"PATH"};
    brindletest::ScopedEnv m_savedTmp{"TMPDIR"};
    std::string m_tmp;
};

} // namespace

TEST_F(TranscodeASTC, RoundTripsEveryLevelAndSmallLevels)
{
    // The round trip needs the real program, so the test is skipped where it is absent. The next
    // test needs no such check, as it hides the program itself.
    if (access("/usr/bin/astcenc", X_OK) != 0)
        GTEST_SKIP() << "astcenc is not installed";
    struct Case {
        const char* name;
        uint64_t format;
        uint32_t w, h, d, levels;
    };
    // The sizes cover images that fill no whole number of blocks, levels smaller than one block
    // and blocks with depth. The 6x6x6 case has a single slice, so its block is padded in all
    // three directions.
    const Case cases[] = {
        {"4x4 with MIP levels 8x6, 4x3, 2x1, 1x1", eQELTPF_ASTC_4x4, 8, 6, 1, 4},
        {"5x5 on an odd size", eQELTPF_ASTC_5x5, 7, 3, 1, 1},
        {"6x6x6 on 2x2x1 (one padded block)", eQELTPF_ASTC_6x6x6, 2, 2, 1, 1},
        {"4x4x4 volume", eQELTPF_ASTC_4x4x4, 4, 4, 4, 1},
    };
    for (const Case& c : cases) {
        CQELTextureHeader header(QELStandard8PixelType.PixelTypeID, c.h, c.w, c.d, c.levels);
        CQELTexture texture(header);
        // Smooth gradients on every level, opaque.
        for (uint32_t level = 0; level < c.levels; ++level) {
            // The pointer is taken anew for each level and then moves 4 bytes per texel, so the
            // loops must keep the order x, then y, then z.
            unsigned char* p = texture.getDataPtr(level);
            for (uint32_t z = 0; z < texture.getDepth(level); ++z)
                for (uint32_t y = 0; y < texture.getHeight(level); ++y)
                    for (uint32_t x = 0; x < texture.getWidth(level); ++x, p += 4) {
                        // The slopes stay inside the byte range: red is at most 60 + 12 * 7 = 144
                        // and blue at least 200 - 42 - 30 = 128. A wrapped value would make a
                        // sharp edge that the blocks encode badly.
                        p[0] = static_cast<unsigned char>(60 + 12 * x + 4 * level);
                        p[1] = static_cast<unsigned char>(90 + 10 * y + 8 * z);
                        p[2] = static_cast<unsigned char>(200 - 6 * x - 6 * y);
                        p[3] = 255;
                    }
        }
        // Copied before the first Transcode, which overwrites the texture.
        const std::vector<unsigned char> original = allBytes(texture);

        ASSERT_TRUE(Transcode(texture, PixelType(c.format), eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                              eCompressorQualityNormal, false))
            << c.name;
        EXPECT_EQ(texture.getPixelType().PixelTypeID, c.format);
        EXPECT_EQ(texture.getNumMIPLevels(), c.levels);
        EXPECT_TRUE(toRGBA8(texture)) << c.name;
        const std::vector<unsigned char> decoded = allBytes(texture);
        // Asserted because the comparison below pairs the bytes by position and needs equal sizes.
        ASSERT_EQ(decoded.size(), original.size()) << c.name;
        // One figure for all levels and slices together. 24 dB allows a root-mean-square error of
        // about 16, a looser limit than in the ETC test.
        EXPECT_GT(brindletest::psnrRGBA8(decoded, original), 24.0) << c.name;
    }
}

TEST_F(TranscodeASTC, WithoutTheProgramASTCInputsAreUndecodable)
{
    // PATH now names a folder that does not exist, so astcenc cannot be found even where it is
    // installed. The guard in the fixture restores PATH afterwards.
    setenv("PATH", (m_tmp + "/no-such-dir").c_str(), 1);
    // One 4x4 block of 16 bytes. Its 16 texels become 64 bytes of RGBA8, all zero when the block
    // cannot be decoded.
    CQELTexture texture = makeTexture(eQELTPF_ASTC_4x4, 4, 4, std::vector<unsigned char>(16, 0xFF));
    EXPECT_FALSE(toRGBA8(texture));
    EXPECT_EQ(texture.getPixelType(), QELStandard8PixelType);
    EXPECT_EQ(allBytes(texture), std::vector<unsigned char>(64, 0));

    // The other direction: when the encoder cannot run, the 64 bytes of 9 and the RGBA8 layout
    // must remain. TearDown then checks that neither failed attempt left a temporary file.
    CQELTexture rgba = makeTexture(QELStandard8PixelType.PixelTypeID, 4, 4, std::vector<unsigned char>(64, 9));
    EXPECT_FALSE(Transcode(rgba, PixelType(eQELTPF_ASTC_4x4), eQELTVarTypeUnsignedByteNorm, eQELTCSpacelRGB,
                           eCompressorQualityNormal, false));
    EXPECT_EQ(rgba.getPixelType(), QELStandard8PixelType);
    EXPECT_EQ(allBytes(rgba), std::vector<unsigned char>(64, 9));
}
