// Golden output of the ETC encoders: fixed images (photo-like, cut-out with binary alpha, flat, odd
// sizes that need padding) encoded through ETCCompress for every format, signedness and quality
// give exactly the bytes recorded here as 64-bit FNV-1a hashes. Any change of a search, a bound or
// a tie rule that changes one output byte fails a row; the message prints the row with the hash
// the encoder gives now.
#include "Library/Source/Codecs/ETC/ETCCompress.h"

#include "tests/GoldenTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace brindletest;

// Qualities 2 to 5 run the exhaustive searches (about 15 ms a block for ETC2 in Release, many times
// that under the sanitizers) and EAC searches every base at every quality: those rows stay at a
// few blocks. Ids 24, 25 and 26 have one encoder for every quality. A row: format id, signed flag,
// quality, image and size, hash of the output.
const GoldenRow kCases[] = {
    // ETC1
    {6, false, 0, kPhoto, 16, 16, 0x0c3a7594ded506c5ull},
    {6, false, 0, kCutout, 13, 7, 0x968f29be7b629eceull},
    {6, false, 0, kFlat, 4, 4, 0xad45889e23baab65ull},
    {6, false, 1, kPhoto, 16, 16, 0x2de34c1e07b84dc5ull},
    {6, false, 1, kCutout, 13, 7, 0x273d2a56dedae9bbull},
    {6, false, 1, kFlat, 4, 4, 0xad45889e23baab65ull},
    {6, false, 2, kPhoto, 8, 8, 0x54933c505ec31a94ull},
    {6, false, 2, kCutout, 5, 5, 0x10c8e2ce61613471ull},
    {6, false, 2, kFlat, 4, 4, 0x663d5b6391f2f312ull},
    {6, false, 3, kPhoto, 8, 8, 0x2ec5c7442008d43eull},
    {6, false, 3, kCutout, 5, 5, 0xd468f1d7a767a4afull},
    {6, false, 3, kFlat, 4, 4, 0x663d5b6391f2f312ull},
    {6, false, 4, kPhoto, 4, 4, 0x0542fa6754543b7cull},
    {6, false, 5, kPhoto, 4, 4, 0xdf8e66aa29cb28ceull},
    // ETC2 RGB
    {22, false, 0, kPhoto, 16, 16, 0x2d1c7e03c390c5e5ull},
    {22, false, 0, kCutout, 13, 7, 0x92460e59d0642b53ull},
    {22, false, 0, kFlat, 4, 4, 0x4b8aab99084408faull},
    {22, false, 1, kPhoto, 16, 16, 0x7732397a37855f6full},
    {22, false, 1, kCutout, 13, 7, 0x593898408ae8974bull},
    {22, false, 1, kFlat, 4, 4, 0x4b8aab99084408faull},
    {22, false, 2, kPhoto, 8, 4, 0x91c2a21ead96db0bull},
    {22, false, 2, kCutout, 5, 4, 0x44b7a9bbc29b879dull},
    {22, false, 2, kFlat, 4, 4, 0x4b8aab99084408faull},
    {22, false, 3, kPhoto, 8, 4, 0x51aec1d1bfc1a743ull},
    {22, false, 3, kFlat, 4, 4, 0x4b8aab99084408faull},
    {22, false, 4, kPhoto, 4, 4, 0x5f2edd4d916ec496ull},
    {22, false, 5, kPhoto, 4, 4, 0x2af88fca4455ca52ull},
    // ETC2 RGBA
    {23, false, 0, kPhoto, 16, 16, 0xfc33daf892941259ull},
    {23, false, 0, kCutout, 13, 7, 0xade91837ea8ec8ffull},
    {23, false, 0, kFlat, 4, 4, 0xcb3f82bb35a64f73ull},
    {23, false, 1, kPhoto, 16, 16, 0xb8780d29b3f74ccfull},
    {23, false, 1, kCutout, 13, 7, 0x73590232d81ecd6bull},
    {23, false, 1, kFlat, 4, 4, 0xcb3f82bb35a64f73ull},
    {23, false, 2, kCutout, 8, 4, 0x8f4dc12a1c6ba70eull},
    {23, false, 2, kCutout, 5, 4, 0xec966270b1f14a44ull},
    {23, false, 2, kFlat, 4, 4, 0xcb3f82bb35a64f73ull},
    {23, false, 3, kCutout, 8, 4, 0xcef812d0fe9933acull},
    {23, false, 3, kFlat, 4, 4, 0xcb3f82bb35a64f73ull},
    {23, false, 4, kCutout, 4, 4, 0x600925cb8642a5baull},
    {23, false, 5, kCutout, 4, 4, 0xdcffb385ef5a58c2ull},
    // ETC2 RGB with punch-through alpha
    {24, false, 0, kCutout, 16, 16, 0xcbbc822df4ec83cfull},
    {24, false, 0, kCutout, 13, 7, 0xa1af1b874e809e42ull},
    {24, false, 0, kPhoto, 16, 16, 0x2d1c7e03c390c5e5ull},
    {24, false, 0, kFlat, 4, 4, 0x4b8aab99084408faull},
    {24, false, 1, kCutout, 16, 16, 0xcbbc822df4ec83cfull},
    {24, false, 2, kCutout, 16, 16, 0xcbbc822df4ec83cfull},
    {24, false, 3, kCutout, 13, 7, 0xa1af1b874e809e42ull},
    {24, false, 4, kCutout, 16, 16, 0xcbbc822df4ec83cfull},
    {24, false, 5, kCutout, 16, 16, 0xcbbc822df4ec83cfull},
    // EAC R11
    {25, false, 0, kPhoto, 8, 8, 0x213fc4322f9cc5cdull},
    {25, false, 0, kCutout, 6, 6, 0xa3f9bc9a87901422ull},
    {25, false, 0, kFlat, 4, 4, 0x149e0cd7bdf39597ull},
    {25, false, 1, kPhoto, 8, 4, 0x59c53962f2f3f764ull},
    {25, false, 2, kPhoto, 8, 4, 0x59c53962f2f3f764ull},
    {25, false, 3, kCutout, 6, 6, 0xa3f9bc9a87901422ull},
    {25, false, 4, kPhoto, 8, 4, 0x59c53962f2f3f764ull},
    {25, false, 5, kPhoto, 8, 4, 0x59c53962f2f3f764ull},
    {25, true, 0, kPhoto, 8, 8, 0x6b62786bac7e568eull},
    {25, true, 0, kCutout, 6, 6, 0x80555e182cff293cull},
    {25, true, 0, kFlat, 4, 4, 0xd1fd1d3245477376ull},
    {25, true, 1, kPhoto, 8, 4, 0x1efec2e4cb647ee2ull},
    {25, true, 2, kPhoto, 8, 4, 0x1efec2e4cb647ee2ull},
    {25, true, 3, kCutout, 6, 6, 0x80555e182cff293cull},
    {25, true, 4, kPhoto, 8, 4, 0x1efec2e4cb647ee2ull},
    {25, true, 5, kPhoto, 8, 4, 0x1efec2e4cb647ee2ull},
    // EAC RG11
    {26, false, 0, kPhoto, 8, 4, 0xb2db887797f83698ull},
    {26, false, 0, kCutout, 5, 6, 0x12327d10b79adf47ull},
    {26, false, 0, kFlat, 4, 4, 0xdb387995832c54feull},
    {26, false, 1, kPhoto, 4, 4, 0x9055957cf756fd59ull},
    {26, false, 2, kPhoto, 4, 4, 0x9055957cf756fd59ull},
    {26, false, 3, kCutout, 5, 6, 0x12327d10b79adf47ull},
    {26, false, 4, kPhoto, 4, 4, 0x9055957cf756fd59ull},
    {26, false, 5, kPhoto, 4, 4, 0x9055957cf756fd59ull},
    {26, true, 0, kPhoto, 8, 4, 0x4abeb7c2d49869f5ull},
    {26, true, 0, kCutout, 5, 6, 0xa94876ca0346bcf1ull},
    {26, true, 0, kFlat, 4, 4, 0x634607f931c05bf8ull},
    {26, true, 1, kPhoto, 4, 4, 0x890c66212145c08aull},
    {26, true, 2, kPhoto, 4, 4, 0x890c66212145c08aull},
    {26, true, 3, kCutout, 5, 6, 0xa94876ca0346bcf1ull},
    {26, true, 4, kPhoto, 4, 4, 0x890c66212145c08aull},
    {26, true, 5, kPhoto, 4, 4, 0x890c66212145c08aull},
};

/// @brief The encoder input of a row: its image in the format's intermediate layout.
Bytes sourceFor(const GoldenRow& c)
{
    const Bytes rgba = makeTestImageRGBA(c.image, c.width, c.height);
    const bool isSigned = c.flag;
    switch (c.id) {
    case 6:
    case 22: return dropAlpha(rgba);
    case 25: return eacSamples(rgba, false, isSigned);
    case 26: return eacSamples(rgba, true, isSigned);
    default: return rgba;
    }
}

class ETCGoldenTest : public ::testing::TestWithParam<GoldenFamily> {};

} // namespace

TEST_P(ETCGoldenTest, EncodesFixedImagesToRecordedBytes)
{
    const auto encode = [](const GoldenRow& c, const Bytes& source, void* dst) {
        return qeltexture::ETCCompress(source.data(), dst, c.width, c.height, static_cast<int>(c.quality), c.id,
                                       c.flag);
    };
    expectGoldenFamily(kCases, GetParam(), sourceFor, encode);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ETCGoldenTest,
    ::testing::Values(GoldenFamily{"ETC1", 6, false, 0, 5}, GoldenFamily{"ETC2_RGB", 22, false, 0, 5},
                      GoldenFamily{"ETC2_RGBA", 23, false, 0, 5}, GoldenFamily{"ETC2_RGB_A1", 24, false, 0, 5},
                      GoldenFamily{"EAC_R11", 25, false, 0, 5}, GoldenFamily{"EAC_R11_signed", 25, true, 0, 5},
                      GoldenFamily{"EAC_RG11", 26, false, 0, 5}, GoldenFamily{"EAC_RG11_signed", 26, true, 0, 5}),
    [](const ::testing::TestParamInfo<GoldenFamily>& info) { return std::string(info.param.name); });
