// Determinism of the ETC image decoder: fixed pseudo-random block data of several sizes decodes,
// for every format and signedness, to exactly the bytes recorded here (as 64-bit FNV-1a hashes).
// Random blocks reach every mode (individual, differential, T, H, planar, punch-through, every
// alpha and EAC table and multiplier). A changed hash means the decoder changed its output.
#include "Library/Source/Codecs/ETC/ETC.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace brindletest;

namespace {

struct Case {
    uint32_t format;
    bool isSigned;
    uint32_t width, height;
    uint64_t expected;
};

/// @brief Decoded bytes per pixel of a format id.
uint32_t BytesPerPixel(uint32_t format)
{
    return (format == 6 || format == 22) ? 3 : (format == 25 ? 2 : 4);
}

} // namespace

TEST(ETCDeterminismTest, FixedRandomBlocksDecodeToRecordedBytes)
{
    const Case cases[] = {
        {6, false, 1, 1, 0x3ad98450aed284d5ull}, {6, false, 5, 5, 0xf645ae5cbd4d239cull}, {6, false, 13, 7, 0x57fbb1739a78c960ull},
        {6, false, 64, 64, 0xdf2de4fcaf0ac80bull}, {6, false, 256, 128, 0x4db437ffdb9d9e9eull},
        {22, false, 1, 1, 0x4b3a304de3640da7ull}, {22, false, 5, 5, 0x9021e7614551c67cull}, {22, false, 13, 7, 0x4f2bd7690cee1346ull},
        {22, false, 64, 64, 0x0a55fb12d4d077a4ull}, {22, false, 256, 128, 0x49a6ff3635766409ull},
        {23, false, 1, 1, 0x38eef5c6108dac57ull}, {23, false, 5, 5, 0xaede3b33403ec24aull}, {23, false, 13, 7, 0x10f9d7ead3def3beull},
        {23, false, 64, 64, 0xbe316132a2d4cb27ull}, {23, false, 256, 128, 0xd066accbbc7c9910ull},
        {24, false, 1, 1, 0xa81c63e2eb1f73aeull}, {24, false, 5, 5, 0xa753385ed86a21d5ull}, {24, false, 13, 7, 0x1605004d19f553e4ull},
        {24, false, 64, 64, 0x7bbf5b573b396d54ull}, {24, false, 256, 128, 0x9db53bae816c793dull},
        {25, false, 1, 1, 0x99010b00c417025dull}, {25, false, 5, 5, 0xc7621546ce99a0c5ull}, {25, false, 13, 7, 0x0b6d5f9e630c9adfull},
        {25, false, 64, 64, 0x501cbfbe5e24b885ull}, {25, false, 256, 128, 0x53e6080e55289d7bull},
        {25, true, 1, 1, 0x9a652d00c544fc52ull}, {25, true, 5, 5, 0xaa007792b964cce1ull}, {25, true, 13, 7, 0xc5a2c6a8df3c9711ull},
        {25, true, 64, 64, 0x1bd61cfd5e62702dull}, {25, true, 256, 128, 0x1f74893a33509836ull},
        {26, false, 1, 1, 0x2f564ea084f0bed1ull}, {26, false, 5, 5, 0xbc5a2fa59720b3d5ull}, {26, false, 13, 7, 0x43a80d1207d11e34ull},
        {26, false, 64, 64, 0x4a22b1089c666934ull}, {26, false, 256, 128, 0xa02c3fbe3fbdf06dull},
        {26, true, 1, 1, 0x39edecc22c5a6129ull}, {26, true, 5, 5, 0xaf6cf27634c12f07ull}, {26, true, 13, 7, 0x024358a47dcb4af0ull},
        {26, true, 64, 64, 0x486c05ea174c3cb4ull}, {26, true, 256, 128, 0x6b8c2bf608799005ull},
    };
    for (const Case& c : cases) {
        const uint32_t blockBytes = (c.format == 23 || c.format == 26) ? 16 : 8;
        const size_t blocks = size_t((c.width + 3) / 4) * ((c.height + 3) / 4);
        const Bytes data =
            randomBytes(blocks * blockBytes, 500u + c.format * 13u + c.width * 7u + c.height + (c.isSigned ? 1u : 0u));
        std::vector<uint8_t> out(size_t(c.width) * c.height * BytesPerPixel(c.format), 0xCD);
        ASSERT_EQ(qeltexture::ETCDecompress(data.data(), data.size(), out.data(), c.width, c.height, c.format,
                                            c.isSigned),
                  out.size());
        const uint64_t got = fnv1a64(out);
        EXPECT_EQ(got, c.expected) << "format " << c.format << (c.isSigned ? " signed " : " ") << c.width << "x"
                                   << c.height << ": " << hex64(got);
    }
}
