// Tests of the codec dispatch: one decoder or encoder call per level, array member and face; the
// scratch buffer for levels below the block footprint; the tiling of small levels for encoders;
// zeroed levels where nothing could be decoded; and the wiring of the ETC and EAC decoders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"
#include "Library/Source/Processing/CodecDispatch.h"
#include "Library/Source/Texture/PixelEncoder.h"
#include "Library/Source/Texture/Texture.h"
#include "tests/TestSupport.h"

using namespace qeltexture;

namespace {

/// @brief A texture of a format and size whose data is the given bytes (zero-padded to its size).
CQELTexture makeTexture(uint64_t format, uint32_t w, uint32_t h, uint32_t d, const std::vector<unsigned char>& bytes,
                        uint32_t levels = 1, uint32_t members = 1, uint32_t faces = 1,
                        EQELTVariableType type = eQELTVarTypeUnsignedByteNorm)
{
    return brindletest::makeTexture(CQELTextureHeader(format, h, w, d, levels, members, faces, eQELTCSpacelRGB, type),
                                    bytes);
}

/// @brief The bytes of one level of a texture.
std::vector<unsigned char> levelBytes(const CQELTexture& texture, uint32_t level = 0, uint32_t member = 0,
                                      uint32_t face = 0)
{
    const unsigned char* data = texture.getDataPtr(level, member, face);
    const uint32_t size = texture.getHeader().getDataSize(static_cast<int32_t>(level), false, false);
    return data == nullptr ? std::vector<unsigned char>() : std::vector<unsigned char>(data, data + size);
}

/// @brief An RGBA8 pixel as four bytes.
std::vector<unsigned char> rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    return {r, g, b, a};
}

/// @brief Concatenates byte vectors.
std::vector<unsigned char> join(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<unsigned char> W = {255, 255, 255, 255};
const std::vector<unsigned char> B = {0, 0, 0, 255};

} // namespace

TEST(CodecDispatch, DecodesSmallCodecLevelsIntoTheirIntermediateLayouts)
{
    struct Case {
        const char* name;
        uint64_t format;
        uint32_t w, h;
        std::vector<unsigned char> data;
        PixelType intermediate;
        EQELTVariableType type;
        std::vector<unsigned char> decoded;
    };
    const float one = 1.0f, quarter = 0.25f, zero = 0.0f;
    std::vector<unsigned char> floats(12);
    std::memcpy(&floats[0], &one, 4);
    std::memcpy(&floats[4], &quarter, 4);
    std::memcpy(&floats[8], &zero, 4);
    const uint32_t rgb9e5 = 256u | (64u << 9) | (16u << 27);
    const Case cases[] = {
        // 1 bpp 3 x 1 decodes straight into the level: bits 0..2 of the row byte.
        {"1bpp 3x1", eQELTPF_BW1bpp, 3, 1, {0x05}, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm,
         join({W, B, W})},
        // RGBG of width 1 decodes through a 2 x 1 scratch buffer, one word a row.
        {"RGBG 1x2", eQELTPF_RGBG8888, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}, QELStandard8PixelType,
         eQELTVarTypeUnsignedByteNorm, join({rgba(1, 2, 3, 255), rgba(5, 6, 7, 255)})},
        {"UYVY 2x1", eQELTPF_UYVY, 2, 1, {128, 16, 128, 235}, QELStandard8PixelType, eQELTVarTypeUnsignedByteNorm,
         join({B, W})},
        {"RGB9E5 1x1", eQELTPF_SharedExponentR9G9B9E5, 1, 1,
         {uint8_t(rgb9e5), uint8_t(rgb9e5 >> 8), uint8_t(rgb9e5 >> 16), uint8_t(rgb9e5 >> 24)},
         PixelType('r', 'g', 'b', 0, 32, 32, 32, 0), eQELTVarTypeSignedFloat, floats},
    };
    for (const Case& c : cases) {
        CQELTexture texture = makeTexture(c.format, c.w, c.h, 1, c.data);
        bool complete = false;
        EXPECT_EQ(DecompressNonTrivial(texture, &complete), c.decoded.size()) << c.name;
        EXPECT_TRUE(complete) << c.name;
        EXPECT_EQ(texture.getPixelType(), c.intermediate) << c.name;
        EXPECT_EQ(texture.getChannelType(), c.type) << c.name;
        EXPECT_EQ(texture.getWidth(), c.w);
        EXPECT_EQ(levelBytes(texture), c.decoded) << c.name;
    }
}

TEST(CodecDispatch, VisitsEveryLevelMemberAndFace)
{
    // RGBG 4 x 2 with 2 MIP levels (4 x 2, 2 x 1), 2 array members and 2 faces; every word holds
    // the number of its surface so each decoded level shows where it came from.
    CQELTextureHeader header(eQELTPF_RGBG8888, 2, 4, 1, 2, 2, 2);
    CQELTexture texture(header);
    for (uint32_t level = 0; level < 2; ++level)
        for (uint32_t member = 0; member < 2; ++member)
            for (uint32_t face = 0; face < 2; ++face) {
                unsigned char* data = texture.getDataPtr(level, member, face);
                const uint32_t size = header.getDataSize(static_cast<int32_t>(level), false, false);
                std::memset(data, static_cast<int>(1 + level * 4 + member * 2 + face), size);
            }
    bool complete = false;
    EXPECT_EQ(DecompressNonTrivial(texture, &complete), (4u * 2 * 4 + 2 * 1 * 4) * 4);
    EXPECT_TRUE(complete);
    for (uint32_t level = 0; level < 2; ++level)
        for (uint32_t member = 0; member < 2; ++member)
            for (uint32_t face = 0; face < 2; ++face) {
                const std::vector<unsigned char> bytes = levelBytes(texture, level, member, face);
                ASSERT_EQ(bytes.size(), level == 0 ? 32u : 8u);
                const unsigned char v = static_cast<unsigned char>(1 + level * 4 + member * 2 + face);
                for (size_t i = 0; i < bytes.size(); ++i)
                    EXPECT_EQ(bytes[i], i % 4 == 3 ? 255 : v) << level << member << face << " byte " << i;
            }
}

TEST(CodecDispatch, UndecodableLevelsAreZeroAndReported)
{
    struct Case {
        const char* name;
        uint64_t format;
        uint32_t w, h, d;
    };
    const Case cases[] = {
        {"DXT1 has no decoder", eQELTPF_DXT1, 4, 4, 1},
        {"BC4 has no decoder", eQELTPF_BC4, 4, 4, 1},
        {"a 2D codec decodes one depth slice", eQELTPF_RGBG8888, 2, 1, 2},
    };
    for (const Case& c : cases) {
        CQELTexture texture = makeTexture(c.format, c.w, c.h, c.d, std::vector<unsigned char>(64, 0x5A));
        bool complete = true;
        DecompressNonTrivial(texture, &complete);
        EXPECT_FALSE(complete) << c.name;
        EXPECT_EQ(texture.getPixelType(), QELStandard8PixelType) << c.name;
        const std::vector<unsigned char> bytes = levelBytes(texture);
        ASSERT_EQ(bytes.size(), c.w * c.h * c.d * 4u) << c.name;
        const size_t written = c.format == eQELTPF_RGBG8888 ? c.w * c.h * 4u : 0u;
        for (size_t i = written; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], 0) << c.name << " byte " << i;
    }
}

TEST(CodecDispatch, RefusesWhatItCannotHold)
{
    // A decoding whose size does not fit is refused; the texture is left as it was.
    CQELTextureHeader huge(eQELTPF_SharedExponentR9G9B9E5, 32768, 32768);
    CQELTexture texture(huge, nullptr);
    bool complete = true;
    EXPECT_EQ(DecompressNonTrivial(texture, &complete), 0u);
    EXPECT_FALSE(complete);
    EXPECT_EQ(texture.getPixelType().PixelTypeID, uint64_t(eQELTPF_SharedExponentR9G9B9E5));

    CQELTexture plain = makeTexture(QELStandard8PixelType.PixelTypeID, 1, 1, 1, W);
    EXPECT_EQ(DecompressNonTrivial(plain, &complete), 0u) << "not compressed";
    EXPECT_EQ(plain.getPixelType(), QELStandard8PixelType);
    EXPECT_EQ(CompressNonTrivial(plain, QELStandard8PixelType, eCompressorQualityNormal), 0u);
    EXPECT_EQ(plain.getPixelType(), QELStandard8PixelType);
}

TEST(CodecDispatch, EncodersGetSmallLevelsTiledToTheirFootprint)
{
    struct Case {
        const char* name;
        uint64_t target;
        uint32_t w, h;
        std::vector<unsigned char> pixels;
        std::vector<unsigned char> encoded;
    };
    const Case cases[] = {
        // 1 bpp 3 x 1 is encoded from 8 texels whose i-th is texel i mod 3: W B W W B W W B.
        {"1bpp 3x1", eQELTPF_BW1bpp, 3, 1, join({W, B, W}), {0x6D}},
        // RGBG 1 x 2: each row's pixel is paired with itself.
        {"RGBG 1x2", eQELTPF_RGBG8888, 1, 2, join({rgba(1, 2, 3, 4), rgba(5, 6, 7, 8)}), {1, 2, 3, 2, 5, 6, 7, 6}},
        {"GRGB 2x1", eQELTPF_GRGB8888, 2, 1, join({rgba(10, 20, 30, 40), rgba(50, 60, 70, 80)}), {20, 10, 60, 30}},
        {"YUY2 2x1", eQELTPF_YUY2, 2, 1, join({B, W}), {16, 128, 235, 128}},
    };
    for (const Case& c : cases) {
        CQELTexture texture = makeTexture(QELStandard8PixelType.PixelTypeID, c.w, c.h, 1, c.pixels);
        EXPECT_EQ(CompressNonTrivial(texture, PixelType(c.target), eCompressorQualityNormal), c.encoded.size())
            << c.name;
        EXPECT_EQ(texture.getPixelType().PixelTypeID, c.target) << c.name;
        EXPECT_EQ(levelBytes(texture), c.encoded) << c.name;
    }
}

TEST(CodecDispatch, FormatsWithoutAnEncoderAddNothing)
{
    const uint64_t targets[] = {eQELTPF_DXT1, eQELTPF_BC3, eQELTPF_BC5, eQELTPF_BC7};
    for (uint64_t target : targets) {
        CQELTexture texture = makeTexture(QELStandard8PixelType.PixelTypeID, 4, 4, 1, std::vector<unsigned char>(64, 9));
        EXPECT_EQ(CompressNonTrivial(texture, PixelType(target), eCompressorQualityNormal), 0u) << target;
    }
}

TEST(CodecDispatch, ETCLevelsBelowOneBlockEncodeFromTheirTiling)
{
    // A 1 x 1 ETC2 RGBA level is encoded from a 4 x 4 block of 16 copies of its texel: the block
    // decodes to one colour everywhere, close to the texel, with its alpha.
    CQELTexture texture = makeTexture(QELStandard8PixelType.PixelTypeID, 1, 1, 1, {200, 100, 50, 170});
    ASSERT_EQ(CompressNonTrivial(texture, PixelType(eQELTPF_ETC2_RGBA), eCompressorQualityFastest), 16u);
    ASSERT_EQ(texture.getPixelType().PixelTypeID, uint64_t(eQELTPF_ETC2_RGBA));
    unsigned char decoded[16 * 4];
    ASSERT_EQ(ETCDecompress(texture.getDataPtr(), decoded, 4u, 4u, eQELTPF_ETC2_RGBA, false), sizeof decoded);
    const unsigned char expected[4] = {200, 100, 50, 170};
    for (int t = 0; t < 16; ++t) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(decoded[t * 4 + c], decoded[c]) << "texel " << t;
            EXPECT_NEAR(decoded[t * 4 + c], expected[c], 8) << "texel " << t << " channel " << c;
        }
    }
}

TEST(CodecDispatch, QELTCLevelsBelowOneBlockEncodeFromTheirTiling)
{
    // A 4 x 4 QELTC 2 bpp level is encoded from a 16 x 8 tiling of itself: the same bytes as the
    // codec gives for that tiling made by hand.
    std::vector<unsigned char> texels(4 * 4 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<unsigned char>(i * 37 + 11);
    std::vector<unsigned char> tiling(16 * 8 * 4);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            std::memcpy(&tiling[(y * 16 + x) * 4], &texels[((y % 4) * 4 + x % 4) * 4], 4);
    std::vector<unsigned char> expected(32);
    ASSERT_EQ(QELTCCompress(tiling.data(), expected.data(), 16u, 8u, true, true, 0u, 0u), 32u);

    CQELTexture texture = makeTexture(QELStandard8PixelType.PixelTypeID, 4, 4, 1, texels);
    ASSERT_EQ(CompressNonTrivial(texture, PixelType(eQELTPF_QELTCI_2bpp_RGBA), eCompressorQualityFastest), 32u);
    EXPECT_EQ(levelBytes(texture), expected);
}

TEST(CodecDispatch, QELTCOpaqueFormatsEncodeAlphaAsOpaque)
{
    // A QELTC 2 bpp RGB texture whose alpha bytes are 0 is encoded as if every alpha were 255.
    std::vector<unsigned char> texels(16 * 8 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = (i % 4 == 3) ? 0 : static_cast<unsigned char>(i * 5);
    std::vector<unsigned char> opaque = texels;
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    std::vector<unsigned char> expected(32);
    ASSERT_EQ(QELTCCompress(opaque.data(), expected.data(), 16u, 8u, false, true, 0u, 0u), 32u);

    CQELTexture texture = makeTexture(QELStandard8PixelType.PixelTypeID, 16, 8, 1, texels);
    ASSERT_EQ(CompressNonTrivial(texture, PixelType(eQELTPF_QELTCI_2bpp_RGB), eCompressorQualityFastest), 32u);
    EXPECT_EQ(levelBytes(texture), expected);
    std::vector<unsigned char> decoded(16 * 8 * 4);
    ASSERT_EQ(QELTCDecompress(texture.getDataPtr(), decoded.data(), 16u, 8u, true, 0u), decoded.size());
    for (size_t i = 3; i < decoded.size(); i += 4)
        EXPECT_EQ(decoded[i], 255) << "texel " << i / 4;
}

TEST(CodecDispatch, ETCLevelsBelowOneBlockDecodeThroughScratch)
{
    // One ETC1 block in individual mode: both colours 0x88, table 0, every index 0 (modifier +2),
    // so every texel is 138. A 2 x 2 level gets the first 4 texels (12 bytes of RGB8).
    const std::vector<unsigned char> block = {0x88, 0x88, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00};
    CQELTexture texture = makeTexture(eQELTPF_ETC1, 2, 2, 1, block);
    bool complete = false;
    EXPECT_EQ(DecompressNonTrivial(texture, &complete), 12u);
    EXPECT_TRUE(complete);
    EXPECT_EQ(texture.getPixelType(), PixelType('r', 'g', 'b', 0, 8, 8, 8, 0));
    EXPECT_EQ(levelBytes(texture), std::vector<unsigned char>(12, 138));
}

TEST(CodecDispatch, EACSignedFlagFollowsTheChannelType)
{
    // An R11 block whose signed and unsigned readings differ (base codeword 0x90).
    const std::vector<unsigned char> block = {0x90, 0x3C, 0x24, 0x92, 0x49, 0x24, 0x92, 0x49};
    struct Case {
        EQELTVariableType type;
        bool isSigned;
        EQELTVariableType intermediate;
    };
    const Case cases[] = {{eQELTVarTypeSignedShortNorm, true, eQELTVarTypeSignedShortNorm},
                          {eQELTVarTypeUnsignedShortNorm, false, eQELTVarTypeUnsignedShortNorm}};
    std::vector<unsigned char> results[2];
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        CQELTexture texture = makeTexture(eQELTPF_EAC_R11, 4, 4, 1, block, 1, 1, 1, c.type);
        DecompressNonTrivial(texture);
        EXPECT_EQ(texture.getChannelType(), c.intermediate);
        std::vector<unsigned char> expected(32);
        ASSERT_EQ(ETCDecompress(block.data(), expected.data(), 4, 4, eQELTPF_EAC_R11, c.isSigned), 32u);
        if (c.isSigned) {
            // The intermediate holds signed samples as sign and magnitude.
            for (size_t i = 0; i < expected.size(); i += 2) {
                const int16_t sample = static_cast<int16_t>(expected[i] | (expected[i + 1] << 8));
                const uint16_t code = sample < 0 ? static_cast<uint16_t>(0x8000 | -sample) : static_cast<uint16_t>(sample);
                expected[i] = static_cast<unsigned char>(code);
                expected[i + 1] = static_cast<unsigned char>(code >> 8);
            }
        }
        results[i] = levelBytes(texture);
        EXPECT_EQ(results[i], expected);
    }
    EXPECT_NE(results[0], results[1]);
}

TEST(CodecDispatch, SignedEACSamplesReachTheIntermediateAsSignAndMagnitudeCodes)
{
    // Signed EAC decodes to two's-complement samples, but the signed short normalised channel type
    // of the intermediate layout holds sign-and-magnitude codes. Red: base byte -127 (base value
    // -1016), multiplier 1, table 0, every index 7 (modifier 14 x 8 = 112): v = -904, magnitude
    // 32 x 904 + (904 >> 5) = 28956, so the code is 0x8000 | 28956 = 0xF11C (two's complement
    // would be 0x8EE4). Green: base byte 127 (1016), multiplier 0, every index 0 (modifier -3):
    // v = 1013, sample 32 x 1013 + (1013 >> 5) = 32447 = 0x7EBF, positive and unchanged.
    const std::vector<unsigned char> block = {0x81, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        const char* name;
        uint32_t w, h; // a whole block, and a level below the footprint (through the scratch buffer)
    };
    for (const Case& c : {Case{"4x4", 4, 4}, Case{"2x1", 2, 1}}) {
        CQELTexture texture = makeTexture(eQELTPF_EAC_RG11, c.w, c.h, 1, block, 1, 1, 1, eQELTVarTypeSignedShortNorm);
        bool complete = false;
        EXPECT_EQ(DecompressNonTrivial(texture, &complete), c.w * c.h * 4u) << c.name;
        EXPECT_TRUE(complete) << c.name;
        ASSERT_EQ(texture.getChannelType(), eQELTVarTypeSignedShortNorm);
        std::vector<unsigned char> expected;
        for (uint32_t t = 0; t < c.w * c.h; ++t)
            expected.insert(expected.end(), {0x1C, 0xF1, 0xBF, 0x7E});
        EXPECT_EQ(levelBytes(texture), expected) << c.name;

        // Read through the pixel encoder, the red sample is the negative value it stands for.
        CPixelEncoder encoder(texture.getPixelType(), texture.getChannelType());
        ASSERT_TRUE(encoder.OverwriteColourData(texture.getDataPtr()));
        EXPECT_FLOAT_EQ(encoder.GetChannelFloat(eRed), -(28956.0f / 32768.0f)) << c.name;
        EXPECT_FLOAT_EQ(encoder.GetChannelFloat(eGreen), 32447.0f / 32767.0f) << c.name;
    }
}
