// Golden output of the QELTC encoders: fixed images (photo-like, cut-out with binary alpha, flat,
// flat beside noise, odd sizes that need padding) encoded through QELTCCompress for both versions
// and rates at every quality (0 and 1 the block compressors, 2 to 8 the optimising compressor at
// levels 0 to 6) give exactly the bytes recorded here as 64-bit FNV-1a hashes. Any change of a
// search, a threshold or a tie rule that changes one output byte fails a row; the message prints
// the row with the hash the encoder gives now.
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"

#include "tests/GoldenTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace brindletest;

// Version 1 needs whole blocks in power-of-two counts; version 2 pads odd sizes. The optimising
// compressor's higher levels take up to seconds a block in Release: their rows stay at one to four
// blocks, and the larger images that its refinement steps need to show run at levels 0 and 1.
// Levels 4, 5 and 6 (qualities 6 to 8) differ little: on these images their passes settle early
// and their refinements end before the iteration limits, so what tells them apart is the share of
// the mean error below which a level ends a mode's search (a thousandth, half of that, nothing).
// The flat half of kFlatNoise beside its noise holds blocks of such small errors; its rows are as
// small as shows every level. A row: version argument (0 version 1, 1 version 2), 2 bpp flag,
// quality, image and size, hash of the output.
const GoldenRow kCases[] = {
    // version 1, 4 bpp, block compressors
    {0, false, 0, kPhoto, 64, 64, 0x8d2def34ce706e0cull},
    {0, false, 1, kPhoto, 64, 64, 0x99b93a6ab4db2af6ull},
    {0, false, 0, kCutout, 64, 32, 0x44383bbdedf91f4dull},
    {0, false, 1, kCutout, 64, 32, 0x515378b8d6434542ull},
    {0, false, 0, kPhoto, 16, 16, 0xc75c0660447b2792ull},
    {0, false, 0, kCutout, 8, 8, 0x7ac7a1e57fe0d46aull},
    {0, false, 0, kFlat, 4, 4, 0xdbdd94d7ab0873deull},
    {0, false, 1, kPhoto, 16, 16, 0x26d354ec7d44609full},
    {0, false, 1, kCutout, 8, 8, 0x7bee810d6e645401ull},
    {0, false, 1, kFlat, 4, 4, 0xdbdd94d7ab0873deull},
    // version 1, 2 bpp, block compressors
    {0, true, 0, kPhoto, 128, 64, 0xffd7b6c7049cf729ull},
    {0, true, 1, kPhoto, 128, 64, 0xf8a50501ccc8f43full},
    {0, true, 0, kCutout, 64, 32, 0x8a4242df9ca292b8ull},
    {0, true, 1, kCutout, 64, 32, 0xf18acdefa64517bfull},
    {0, true, 0, kPhoto, 32, 16, 0xecfb0f29c8ae1bfdull},
    {0, true, 0, kCutout, 16, 8, 0x96319b87a5a57ae5ull},
    {0, true, 0, kFlat, 8, 4, 0xfc7c0ddc06ee35daull},
    {0, true, 1, kPhoto, 32, 16, 0xaaf058e9c3d2a239ull},
    {0, true, 1, kCutout, 16, 8, 0x810a0404987e0088ull},
    {0, true, 1, kFlat, 8, 4, 0xfc7c0ddc06ee35daull},
    // version 2, 4 bpp, block compressors
    {1, false, 0, kPhoto, 64, 64, 0x21b26d5fce26a14aull},
    {1, false, 1, kPhoto, 64, 64, 0x0edd69437bf9a9eeull},
    {1, false, 0, kCutout, 61, 37, 0x8c0f510b500bd04cull},
    {1, false, 1, kCutout, 61, 37, 0xfe94cd4e11b2ab0bull},
    {1, false, 0, kPhoto, 16, 16, 0x6c778f8faae606caull},
    {1, false, 0, kCutout, 13, 7, 0x5006b64509e31d01ull},
    {1, false, 0, kFlat, 4, 4, 0xdbdd94d7ab0873deull},
    {1, false, 1, kPhoto, 16, 16, 0x9d313cd8c21c6693ull},
    {1, false, 1, kCutout, 13, 7, 0x654b47232cf86825ull},
    {1, false, 1, kFlat, 4, 4, 0x83b914d53424425eull},
    // version 2, 2 bpp, block compressors
    {1, true, 0, kPhoto, 128, 64, 0x51f5adbd6d838541ull},
    {1, true, 1, kPhoto, 128, 64, 0x34a4b4d84c50d093ull},
    {1, true, 0, kCutout, 61, 37, 0x21f0606d5d6bdcf8ull},
    {1, true, 1, kCutout, 61, 37, 0x79dd230b926c15d0ull},
    {1, true, 0, kPhoto, 32, 16, 0x991ae26d119f3fcdull},
    {1, true, 0, kCutout, 13, 7, 0xfa9e22f72747e256ull},
    {1, true, 0, kFlat, 8, 4, 0x4dd28dde7808af5aull},
    {1, true, 1, kPhoto, 32, 16, 0x85dcfa28e15b8a65ull},
    {1, true, 1, kCutout, 13, 7, 0xfa9e22f72747e256ull},
    {1, true, 1, kFlat, 8, 4, 0x4dd28dde7808af5aull},
    // version 1, 4 bpp, optimising compressor
    {0, false, 2, kPhoto, 64, 64, 0x7b28bb785574a62eull},
    {0, false, 3, kPhoto, 64, 64, 0x81f821be5478cadfull},
    {0, false, 2, kPhoto, 8, 8, 0x464254b0efb54997ull},
    {0, false, 2, kCutout, 8, 8, 0x693838cf13395881ull},
    {0, false, 2, kFlat, 4, 4, 0xa9e2886de9511759ull},
    {0, false, 3, kPhoto, 8, 8, 0x486751fa9ebd3573ull},
    {0, false, 3, kCutout, 8, 8, 0xe44cbf5f16ad3f34ull},
    {0, false, 3, kFlat, 4, 4, 0xa9e2886de9511759ull},
    {0, false, 4, kPhoto, 16, 16, 0x30132178dae4a07cull},
    {0, false, 4, kPhoto, 8, 8, 0x19c470ff217e914eull},
    {0, false, 4, kCutout, 8, 8, 0x4a471dabc447ae78ull},
    {0, false, 4, kFlat, 4, 4, 0xa9e2886de9511759ull},
    {0, false, 5, kPhoto, 8, 8, 0xcdd526a73e7a2e55ull},
    {0, false, 5, kCutout, 8, 8, 0x720e4d560812371cull},
    {0, false, 5, kFlat, 4, 4, 0xa9e2886de9511759ull},
    {0, false, 6, kPhoto, 8, 8, 0xcdd526a73e7a2e55ull},
    {0, false, 6, kCutout, 8, 8, 0x720e4d560812371cull},
    {0, false, 6, kFlat, 4, 4, 0xa9e2886de9511759ull},
    {0, false, 7, kPhoto, 8, 8, 0xcdd526a73e7a2e55ull},
    {0, false, 7, kCutout, 8, 8, 0x720e4d560812371cull},
    {0, false, 7, kFlat, 4, 4, 0xa9e2886de9511759ull},
    {0, false, 8, kPhoto, 8, 8, 0xcdd526a73e7a2e55ull},
    {0, false, 8, kCutout, 8, 8, 0x720e4d560812371cull},
    {0, false, 8, kFlat, 4, 4, 0xa9e2886de9511759ull},
    {0, false, 5, kFlatNoise, 64, 4, 0xe3bea2d36deebd29ull},
    {0, false, 6, kFlatNoise, 64, 4, 0x700b7d23c6f85995ull},
    {0, false, 7, kFlatNoise, 64, 4, 0x76ef511f027bad89ull},
    {0, false, 8, kFlatNoise, 64, 4, 0x2ef2309942a2372dull},
    // version 1, 2 bpp, optimising compressor
    {0, true, 2, kPhoto, 64, 32, 0x6189783cb880b4e2ull},
    {0, true, 2, kPhoto, 16, 8, 0xb5321b1e931815aaull},
    {0, true, 2, kPhoto, 8, 4, 0xa3426db4ad77bb52ull},
    {0, true, 2, kCutout, 16, 8, 0x9302cdf02c0e02e6ull},
    {0, true, 2, kFlat, 8, 4, 0xdaee2063c549b6e0ull},
    {0, true, 3, kPhoto, 16, 8, 0x59122c52d9a6e014ull},
    {0, true, 3, kPhoto, 8, 4, 0x4353a3c406b292dbull},
    {0, true, 3, kCutout, 16, 8, 0xd2202bae368ee22full},
    {0, true, 3, kFlat, 8, 4, 0xdaee2063c549b6e0ull},
    {0, true, 4, kPhoto, 8, 4, 0x94dfacb5d18f9eefull},
    {0, true, 4, kCutout, 16, 8, 0xd2202bae368ee22full},
    {0, true, 4, kFlat, 8, 4, 0xdaee2063c549b6e0ull},
    {0, true, 5, kPhoto, 8, 4, 0xac59a625a76576b1ull},
    {0, true, 5, kCutout, 16, 8, 0xd2202bae368ee22full},
    {0, true, 5, kFlat, 8, 4, 0xdaee2063c549b6e0ull},
    {0, true, 6, kPhoto, 8, 4, 0xac59a625a76576b1ull},
    {0, true, 6, kCutout, 8, 4, 0x4f6df360e75e3031ull},
    {0, true, 6, kFlat, 8, 4, 0xdaee2063c549b6e0ull},
    {0, true, 7, kPhoto, 8, 4, 0xac59a625a76576b1ull},
    {0, true, 7, kCutout, 8, 4, 0x4f6df360e75e3031ull},
    {0, true, 7, kFlat, 8, 4, 0xdaee2063c549b6e0ull},
    {0, true, 8, kPhoto, 8, 4, 0xac59a625a76576b1ull},
    {0, true, 8, kCutout, 8, 4, 0x4f6df360e75e3031ull},
    {0, true, 8, kFlat, 8, 4, 0xdaee2063c549b6e0ull},
    {0, true, 5, kFlatNoise, 128, 8, 0x9de45a1662b80b21ull},
    {0, true, 6, kFlatNoise, 128, 8, 0x3cf321b6732b6830ull},
    {0, true, 7, kFlatNoise, 128, 8, 0x2c56306336f987e6ull},
    {0, true, 8, kFlatNoise, 128, 8, 0xb7787d8f37bf0731ull},
    // version 2, 4 bpp, optimising compressor
    {1, false, 2, kPhoto, 64, 64, 0xab6725f4bb5e6ae2ull},
    {1, false, 3, kPhoto, 64, 64, 0x4ce3fc1240aa76b8ull},
    {1, false, 2, kCutout, 64, 64, 0xc2ac63c114a607a9ull},
    {1, false, 2, kPhoto, 8, 8, 0x4d6f016e0ccca513ull},
    {1, false, 2, kCutout, 13, 7, 0xd667da811da92b57ull},
    {1, false, 2, kFlat, 4, 4, 0x588a086b783337d9ull},
    {1, false, 3, kPhoto, 8, 8, 0xb4f2193269787889ull},
    {1, false, 3, kCutout, 13, 7, 0x563e2f98918a7791ull},
    {1, false, 3, kFlat, 4, 4, 0x588a086b783337d9ull},
    {1, false, 4, kPhoto, 8, 8, 0x6a46da6f08424215ull},
    {1, false, 4, kCutout, 13, 7, 0x395f4079a0aedf0dull},
    {1, false, 4, kFlat, 4, 4, 0x588a086b783337d9ull},
    {1, false, 5, kPhoto, 8, 8, 0x6018287fec67adcaull},
    {1, false, 5, kCutout, 13, 7, 0x68f4e98ce606e478ull},
    {1, false, 5, kFlat, 4, 4, 0x588a086b783337d9ull},
    {1, false, 6, kPhoto, 4, 4, 0x96bbfee0618f722aull},
    {1, false, 6, kCutout, 8, 4, 0xba4f3edffed1aa5aull},
    {1, false, 6, kFlat, 4, 4, 0x588a086b783337d9ull},
    {1, false, 7, kPhoto, 4, 4, 0x96bbfee0618f722aull},
    {1, false, 7, kCutout, 8, 4, 0xba4f3edffed1aa5aull},
    {1, false, 7, kFlat, 4, 4, 0x588a086b783337d9ull},
    {1, false, 8, kPhoto, 4, 4, 0x96bbfee0618f722aull},
    {1, false, 8, kCutout, 8, 4, 0xba4f3edffed1aa5aull},
    {1, false, 8, kFlat, 4, 4, 0x588a086b783337d9ull},
    {1, false, 5, kFlatNoise, 37, 4, 0x2af3c62e880fcedaull},
    {1, false, 6, kFlatNoise, 37, 4, 0xf5541e32cbf0a20full},
    {1, false, 7, kFlatNoise, 37, 4, 0xdb9220bd5285bfceull},
    {1, false, 8, kFlatNoise, 37, 4, 0x981be2cdf2cce67eull},
    // version 2, 2 bpp, optimising compressor
    {1, true, 2, kPhoto, 64, 32, 0x771e505d495c71b2ull},
    {1, true, 2, kPhoto, 8, 8, 0x84a6263fc26ee2ffull},
    {1, true, 2, kCutout, 13, 7, 0x31c48c7de0e39ccdull},
    {1, true, 2, kFlat, 8, 4, 0x8995a061542bd760ull},
    {1, true, 3, kPhoto, 8, 8, 0x4ae0bc2117ca032aull},
    {1, true, 3, kCutout, 13, 7, 0x7b02b4f3c75e3770ull},
    {1, true, 3, kFlat, 8, 4, 0x8995a061542bd760ull},
    {1, true, 4, kPhoto, 8, 8, 0x70418cbae4b50c3full},
    {1, true, 4, kCutout, 11, 4, 0x8d6e4e047528ff15ull},
    {1, true, 4, kFlat, 8, 4, 0x8995a061542bd760ull},
    {1, true, 5, kPhoto, 8, 4, 0x9471ecb5d13186cfull},
    {1, true, 5, kCutout, 11, 4, 0x8d6e4e047528ff15ull},
    {1, true, 5, kFlat, 8, 4, 0x8995a061542bd760ull},
    {1, true, 6, kCutout, 11, 4, 0x8d6e4e047528ff15ull},
    {1, true, 6, kFlat, 8, 4, 0x8995a061542bd760ull},
    {1, true, 7, kCutout, 11, 4, 0x8d6e4e047528ff15ull},
    {1, true, 7, kFlat, 8, 4, 0x8995a061542bd760ull},
    {1, true, 8, kCutout, 11, 4, 0x8d6e4e047528ff15ull},
    {1, true, 8, kFlat, 8, 4, 0x8995a061542bd760ull},
    {1, true, 5, kFlatNoise, 77, 4, 0x2bac2c78e02bbcdaull},
    {1, true, 6, kFlatNoise, 77, 4, 0xe14dec9d96bcb78cull},
    {1, true, 7, kFlatNoise, 77, 4, 0x181bc86a3f36141aull},
    {1, true, 8, kFlatNoise, 77, 4, 0x570562ea6fea2f58ull},
};

/// @brief The encoder input of a row: its image as RGBA8.
Bytes sourceFor(const GoldenRow& c)
{
    return makeTestImageRGBA(c.image, c.width, c.height);
}

class QELTCGoldenTest : public ::testing::TestWithParam<GoldenFamily> {};

} // namespace

// Qualities 0 and 1 are the block compressors, 2 to 8 the optimising compressor: a family holds one
// or the other.
TEST_P(QELTCGoldenTest, EncodesFixedImagesToRecordedBytes)
{
    const auto encode = [](const GoldenRow& c, const Bytes& source, void* dst) {
        const bool alpha = c.image == kCutout || c.image == kFlatNoise;
        return qeltexture::QELTCCompress(source.data(), dst, c.width, c.height, alpha, c.flag, c.id, c.quality);
    };
    expectGoldenFamily(kCases, GetParam(), sourceFor, encode);
}

INSTANTIATE_TEST_SUITE_P(
    Families, QELTCGoldenTest,
    ::testing::Values(GoldenFamily{"V1_4bpp_blocks", 0, false, 0, 1}, GoldenFamily{"V1_2bpp_blocks", 0, true, 0, 1},
                      GoldenFamily{"V2_4bpp_blocks", 1, false, 0, 1}, GoldenFamily{"V2_2bpp_blocks", 1, true, 0, 1},
                      GoldenFamily{"V1_4bpp_kernel", 0, false, 2, 8}, GoldenFamily{"V1_2bpp_kernel", 0, true, 2, 8},
                      GoldenFamily{"V2_4bpp_kernel", 1, false, 2, 8}, GoldenFamily{"V2_2bpp_kernel", 1, true, 2, 8}),
    [](const ::testing::TestParamInfo<GoldenFamily>& info) { return std::string(info.param.name); });
