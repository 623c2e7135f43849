// The QELTC decoders against a plain texel-by-texel decoding of the same blocks: random blocks
// (every modulation mode, opaque and translucent colours, version-2 hard transitions) of both
// versions and rates, at every size class from 1 x 1 to odd sizes that need padding, through the
// entry point, the version-1 decoder and the kernel decoder in both block orders.
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCDecodeImage.h"
#include "Library/Source/Codecs/QELTC/QELTCDecompressV1.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"
#include "tests/Library/Source/Codecs/QELTC/QELTCReferenceDecoder.h"
#include "tests/Library/Source/Codecs/QELTC/QELTCTestBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// @brief Rounds v up to a multiple of m.
int RoundUp(int v, int m)
{
    return (v + m - 1) / m * m;
}

/// @brief Checks every texel of a decoded corner against the reference decoding of its grid.
void ExpectReference(const qeltcref::Grid& grid, const std::vector<uint8_t>& out, int width, int height,
                     const char* what)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const qeltcref::RGBA expected = qeltcref::texel(grid, x, y);
            const qeltcref::RGBA got = qeltctest::At(out, uint32_t(width), uint32_t(x), uint32_t(y));
            ASSERT_EQ(got, expected) << what << (grid.bpp == 2 ? " 2bpp " : " 4bpp ") << width << "x" << height
                                     << " texel " << x << "," << y;
        }
}

/// Image sizes from one texel to odd sizes whose last blocks are partly outside the image.
const int kSizes[][2] = {{1, 1}, {2, 3}, {4, 4}, {5, 5}, {8, 4}, {8, 8}, {13, 7}, {16, 8},
                         {17, 9}, {31, 30}, {33, 20}, {64, 32}, {100, 3}, {3, 70}};

} // namespace

TEST(QELTCDecodeFastPath, Version2MatchesThePlainDecodingAtEverySize)
{
    for (int bpp : {4, 2}) {
        for (const auto& size : kSizes) {
            const int width = size[0], height = size[1];
            const int W = bpp == 2 ? 8 : 4;
            const qeltcref::Grid shape{nullptr, RoundUp(width, W) / W, RoundUp(height, 4) / 4, false, true, bpp};
            const std::vector<uint8_t> data =
                qeltctest::RandomBytes(size_t(shape.blocksX) * shape.blocksY * 8, 99u + width * 31u + height + bpp);
            qeltcref::Grid grid = shape;
            grid.data = &data;
            std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
            ASSERT_EQ(qeltexture::QELTCDecompress(data.data(), out.data(), uint32_t(width), uint32_t(height), bpp == 2,
                                                  1u),
                      out.size());
            ExpectReference(grid, out, width, height, "version 2");
        }
    }
}

TEST(QELTCDecodeFastPath, Version1MatchesThePlainDecodingOnPowerOfTwoGrids)
{
    for (int bpp : {4, 2}) {
        for (const auto& size : kSizes) {
            const int width = size[0], height = size[1];
            const int W = bpp == 2 ? 8 : 4;
            // The version-1 decoder reads the area rounded up to two blocks each way; the kernel
            // decoder reads whole blocks.
            const int blocks[2][2] = {{RoundUp(width, 2 * W) / W, RoundUp(height, 8) / 4},
                                      {RoundUp(width, W) / W, RoundUp(height, 4) / 4}};
            for (int decoder = 0; decoder < 2; ++decoder) {
                const int bx = blocks[decoder][0], by = blocks[decoder][1];
                if ((bx & (bx - 1)) != 0 || (by & (by - 1)) != 0) continue; // refused: not twiddled data
                const std::vector<uint8_t> data =
                    qeltctest::RandomBytes(size_t(bx) * by * 8, 7u + width * 13u + height * 3u + bpp + decoder);
                const qeltcref::Grid grid{&data, bx, by, true, false, bpp};
                std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
                if (decoder == 0) {
                    ASSERT_EQ(qeltexture::QELTDecompressQELTC(data.data(), bpp == 2 ? 1 : 0, width, height, out.data()),
                              bx * by * 8);
                } else {
                    ASSERT_EQ(qeltc_decompress(data.data(), out.data(), uint32_t(width), uint32_t(height), 0,
                                               bpp == 2 ? 1 : 0),
                              1);
                }
                ExpectReference(grid, out, width, height, decoder == 0 ? "version 1" : "kernel version 1");
            }
        }
    }
}

TEST(QELTCDecodeFastPath, KernelDecoderMatchesThePlainDecodingInBothOrders)
{
    // The general decoder (Decompress into a bitmap) and qeltc_decompress decode alike, for
    // version 2 in row order and for version-2 colours in twiddled order.
    for (int bpp : {4, 2}) {
        const int W = bpp == 2 ? 8 : 4;
        for (int twiddled = 0; twiddled < 2; ++twiddled) {
            const int bx = 8, by = 4;
            const std::vector<uint8_t> data = qeltctest::RandomBytes(size_t(bx) * by * 8, 4242u + bpp + twiddled);
            const qeltcref::Grid grid{&data, bx, by, twiddled != 0, true, bpp};
            const int width = bx * W, height = by * 4;
            bitmap_t* bitmap = new_bitmap(width, height, 1, nullptr);
            ASSERT_NE(bitmap, nullptr);
            ASSERT_EQ(Decompress(data.data(), 0, 1, 4, bpp, width, height, 1, 0, twiddled ? 0 : 1, bitmap), 1);
            std::vector<uint8_t> out;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    int c[4] = {0, 0, 0, 0};
                    bitmap_get_pixel_rgba(bitmap, x, y, &c[0], &c[1], &c[2], &c[3]);
                    for (int v : c) out.push_back(static_cast<uint8_t>(v));
                }
            delete_bitmap(bitmap);
            ExpectReference(grid, out, width, height, twiddled ? "kernel twiddled" : "kernel row order");
        }
    }
}

TEST(QELTCDecodeFastPath, PlainAndVectorRowDecodersBothMatchThePlainDecoding)
{
    // The row decoder takes its SSE2 path where it can; the plain path, which other processors
    // take, is run here too, on every format and on corners that cut the last spans.
    for (int version2 = 0; version2 < 2; ++version2)
        for (int bpp : {4, 2}) {
            const int W = bpp == 2 ? 8 : 4;
            const int bx = 8, by = 4;
            const std::vector<uint8_t> data =
                qeltctest::RandomBytes(size_t(bx) * by * 8, 31337u + bpp + 10u * version2);
            const qeltcref::Grid grid{&data, bx, by, version2 == 0, version2 != 0, bpp};
            const qeltexture::QELTCBlockGrid blocks{data.data(), uint64_t(bx) * by, uint32_t(bx), uint32_t(by),
                                                    version2 == 0, version2 != 0, bpp == 2};
            for (int vector = 0; vector < 2; ++vector)
                for (const int width : {bx * W, bx * W - 3, 1}) {
                    const int height = by * 4 - (width == 1 ? 5 : 0);
                    std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
                    ASSERT_TRUE(qeltexture::QELTCDecodeCorner(blocks, uint32_t(width), uint32_t(height), out.data(),
                                                              size_t(width) * 4, vector != 0));
                    ExpectReference(grid, out, width, height, vector ? "vector rows" : "plain rows");
                }
        }
}
