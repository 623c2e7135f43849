// Determinism of the QELTC decoders: fixed pseudo-random block data of several sizes decodes to
// exactly the bytes recorded here (as 64-bit FNV-1a hashes), through the entry point for both
// versions and rates, and through the kernel decoder for every block family, view and edge rule.
// A changed hash means a decoder changed its output.
#include "Library/Source/Codecs/QELTC/QELTC.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"
#include "tests/Library/Source/Codecs/QELTC/amtc/AmtcTestUtil.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace brindletest;

namespace {

/// @brief Rounds v up to a multiple of m.
uint32_t RoundUp(uint32_t v, uint32_t m) { return (v + m - 1) / m * m; }

// One recorded decode through the entry point. Size, version and rate also feed the data seed, so
// editing any of them calls for a new hash.
struct EntryCase {
    uint32_t version;
    bool b2bpp;
    uint32_t width, height;
    uint64_t expected;
};

// One recorded decode through the kernel decoder. A wrap of 1 wraps at the image edges and 0
// clamps; a rowOrder of 1 reads blocks row by row and 0 in twiddled order.
struct KernelCase {
    int family, bpp, version, view, wrap, rowOrder, width, height;
    uint64_t expected;
};

} // namespace

// Generates the block data of each row, decodes it and compares the hash of the whole output with
// the recorded one.
TEST(QELTCDeterminismTest, EntryPointDecodesFixedRandomDataToRecordedBytes)
{
    const EntryCase cases[] = {
        {0, false, 1, 1, 0x80cac36dce64a2d8ull}, {0, false, 5, 5, 0x47dcb7d4da0201feull}, {0, false, 13, 7, 0x7516282e84623a4dull},
        {0, false, 64, 64, 0x2561254eb36b50fbull}, {0, false, 256, 128, 0x6d77147334f8cc80ull},
        {0, true, 1, 1, 0x08cc966021de7401ull}, {0, true, 5, 5, 0xe1c09f772df29343ull}, {0, true, 13, 7, 0xacd35a1f618d9211ull},
        {0, true, 64, 64, 0x03ca48d3ab9f9f30ull}, {0, true, 256, 128, 0x86314cc1dadde785ull},
        {1, false, 1, 1, 0x5d1e18e116ea35cbull}, {1, false, 5, 5, 0xe136286de41b6ebeull}, {1, false, 13, 7, 0x8ff41b55684515c6ull},
        {1, false, 64, 64, 0xd72660117de8b60full}, {1, false, 256, 128, 0x86c6351614aa6451ull},
        {1, true, 1, 1, 0x9ab32ed8461a2c27ull}, {1, true, 5, 5, 0x72cf7aab4793a0a5ull}, {1, true, 13, 7, 0xdd98de1615ee991bull},
        {1, true, 64, 64, 0xd7926b265f42295cull}, {1, true, 256, 128, 0x1447f265bef11329ull},
    };
    for (const EntryCase& c : cases) {
        const uint32_t W = c.b2bpp ? 8 : 4;
        // Version 1 holds the blocks of the area rounded up to two blocks each way.
        const uint32_t areaW = c.version == 0 ? RoundUp(c.width, 2 * W) : RoundUp(c.width, W);
        // A 1 x 1 level at 4 bpp needs an 8 x 8 area in version 1, four blocks or 32 bytes, but a
        // single 8-byte block in version 2.
        const uint32_t areaH = c.version == 0 ? RoundUp(c.height, 8) : RoundUp(c.height, 4);
        // The seed is part of the recorded result: version 0 at 4 bpp and 1 x 1 uses 1000 + 7 + 1
        // = 1008. Changing the formula changes the input and so the hashes.
        const std::vector<uint8_t> data =
            randomBytes(size_t(areaW / W) * (areaH / 4) * 8, 1000u + c.width * 7u + c.height + c.version * 3u + c.b2bpp);
        // The fixed fill keeps the hash repeatable even for a texel the decoder skipped, which
        // would then show up as a changed hash.
        std::vector<uint8_t> out(size_t(c.width) * c.height * 4, 0xCD);
        ASSERT_EQ(qeltexture::QELTCDecompress(data.data(), out.data(), c.width, c.height, c.b2bpp, c.version),
                  out.size());
        const uint64_t got = fnv1a64(out);
        EXPECT_EQ(got, c.expected) << "version " << c.version << (c.b2bpp ? " 2bpp " : " 4bpp ") << c.width << "x"
                                   << c.height << ": " << hex64(got);
    }
}

// Covers the options the entry point does not take, such as family, view and edge rule, and reads
// the result back through the bitmap interface.
TEST(QELTCDeterminismTest, KernelDecoderFamiliesViewsAndEdgesDecodeToRecordedBytes)
{
    const KernelCase cases[] = {
        // family 4, both rates and versions, every view, wrapped and clamped, row and twiddled order
        {4, 4, 1, 0, 1, 1, 13, 7, 0xb20bce1eb6121459ull}, {4, 4, 1, 0, 0, 1, 13, 7, 0x4ebb2b4c4bbd8817ull},
        {4, 4, 1, 1, 1, 1, 64, 64, 0xcd0b31891c9d893bull}, {4, 4, 1, 2, 1, 1, 64, 64, 0x3c8bffef02b8e89dull},
        {4, 4, 1, 3, 1, 1, 64, 64, 0x84a90989cffedf1full}, {4, 4, 1, 4, 1, 1, 64, 64, 0x93b6d26bc979c32dull},
        {4, 4, 0, 0, 1, 0, 64, 64, 0xe39a4fdd6b9ab11cull}, {4, 4, 0, 0, 0, 0, 32, 16, 0xc3666384a6752bc4ull},
        {4, 2, 1, 0, 1, 1, 13, 7, 0x3647bcd92900b6f0ull}, {4, 2, 1, 0, 0, 1, 13, 7, 0xd0df420f286074fcull},
        {4, 2, 1, 1, 1, 1, 64, 64, 0x3908265505d394caull}, {4, 2, 1, 2, 1, 1, 64, 64, 0x2a4ebdccd0f91670ull},
        {4, 2, 1, 3, 1, 1, 64, 64, 0x275cb79371ddb9d6ull}, {4, 2, 1, 4, 1, 1, 64, 64, 0x68efb95897f65a81ull},
        {4, 2, 0, 0, 1, 0, 64, 64, 0x59e4db6eb5a00e98ull}, {4, 2, 0, 0, 0, 0, 32, 16, 0x2ba9690884183409ull},
        {4, 4, 1, 0, 1, 1, 5, 5, 0x6822f551e1ba6643ull}, {4, 2, 1, 0, 1, 1, 5, 5, 0xc7f711c9dd1562a7ull},
        {4, 4, 1, 0, 1, 1, 1, 1, 0x72262cde570a9adcull}, {4, 2, 1, 0, 1, 1, 1, 1, 0x9923d42a0006e58cull},
        // families 2 and 1 at both rates
        {2, 4, 1, 0, 1, 1, 64, 64, 0xd4449aef7726c460ull}, {2, 2, 1, 0, 1, 1, 64, 64, 0x6d5182e9486ba9c6ull},
        {2, 4, 1, 3, 0, 1, 13, 7, 0xe1fe000b01235092ull}, {2, 2, 1, 4, 0, 1, 13, 7, 0x340f19effbb08229ull},
        {1, 4, 1, 0, 1, 1, 64, 64, 0x1b3b8d6dfd473b0aull}, {1, 2, 1, 0, 1, 1, 64, 64, 0x3c601267831fecd4ull},
        {1, 4, 1, 1, 0, 1, 13, 7, 0x2ad0776ece70a26aull}, {1, 2, 1, 2, 0, 1, 13, 7, 0x655af72e651ffdfeull},
    };
    for (const KernelCase& c : cases) {
        const int W = c.bpp == 2 ? 8 : 4;
        // Only partial blocks are rounded up, without the two-block minimum of the entry point: 13
        // x 7 at 4 bpp gives 4 * 2 = 8 blocks. The version 0 rows use sizes that already have
        // power-of-two block counts.
        const size_t blocks = size_t((c.width + W - 1) / W) * ((c.height + 3) / 4);
        // Wrap, version, row order and size are left out of the seed. The wrapped and clamped 13 x
        // 7 rows of family 4 therefore decode identical bytes, and their hashes differ through the
        // edge rule alone.
        const std::vector<uint8_t> data = randomBytes(blocks * 8, 77u + c.family * 5u + c.bpp + c.view * 11u);
        amtctest::BitmapPtr bitmap(new_bitmap(c.width, c.height, 1, nullptr));
        ASSERT_TRUE(bitmap);
        // The decoder must report success with 1 before the bitmap is read.
        ASSERT_EQ(Decompress(data.data(), 0, c.version, c.family, c.bpp, c.width, c.height, c.wrap, c.view,
                             c.rowOrder, bitmap.get()),
                  1);
        // Texels are collected row by row as red, green, blue, alpha. This order is part of the
        // hash, while the bitmap's own memory layout is not.
        std::vector<uint8_t> texels;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                int ch[4] = {0, 0, 0, 0};
                ASSERT_EQ(bitmap_get_pixel_rgba(bitmap.get(), x, y, &ch[0], &ch[1], &ch[2], &ch[3]), 1);
                // The bitmap hands out channels as int; each is narrowed to one byte so that the
                // hash runs over four bytes per texel.
                for (int v : ch) texels.push_back(static_cast<uint8_t>(v));
            }
        const uint64_t got = fnv1a64(texels);
        // On a mismatch the message gives the full row and the hash obtained now, enough to find
        // the row in the table.
        EXPECT_EQ(got, c.expected) << "family " << c.family << " bpp " << c.bpp << " version " << c.version
                                   << " view " << c.view << " wrap " << c.wrap << " rowOrder " << c.rowOrder << " "
                                   << c.width << "x" << c.height << ": " << hex64(got);
    }
}
