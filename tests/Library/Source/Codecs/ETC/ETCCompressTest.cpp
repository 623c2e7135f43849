// Tests of the ETC image encoding driver: round trips through the decoder for every format and
// quality, the size queries and refusals, the padding of partial blocks and the quality aliases.
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/ETC/ETCCompress.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "Library/Source/Codecs/ETC/ETCSearchInternal.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
using namespace qeltexture;

/// @brief Bytes per pixel of the intermediate layout of a format id.
uint32_t bppOf(uint32_t format)
{
    return format == 6 || format == 22 ? 3 : (format == 25 ? 2 : 4);
}

/// @brief A smooth test image of the format's layout (16-bit samples for EAC).
std::vector<uint8_t> makeImage(uint32_t format, uint32_t w, uint32_t h, bool isSigned)
{
    std::vector<uint8_t> img(static_cast<size_t>(w) * h * bppOf(format));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img[(static_cast<size_t>(y) * w + x) * bppOf(format)];
            if (format == 25 || format == 26) {
                for (int c = 0; c < (format == 26 ? 2 : 1); ++c) {
                    int v = 4000 + 3000 * static_cast<int>(x) + 2500 * static_cast<int>(y) + 9000 * c;
                    if (isSigned) v -= 20000;
                    const uint16_t s = static_cast<uint16_t>(static_cast<int16_t>(v));
                    std::memcpy(p + 2 * c, &s, 2);
                }
            } else {
                p[0] = static_cast<uint8_t>(40 + 18 * x);
                p[1] = static_cast<uint8_t>(60 + 14 * y);
                p[2] = static_cast<uint8_t>(180 - 9 * x - 7 * y);
                if (bppOf(format) == 4)
                    p[3] = format == 24 ? ((x + 2 * y) % 5 == 0 ? 0 : 255)
                                        : static_cast<uint8_t>(255 - 20 * x - 5 * y);
            }
        }
    return img;
}

/// @brief PSNR of the decoded image against the source over every channel of every pixel.
double psnr(uint32_t format, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
            bool isSigned)
{
    double sum = 0.0;
    double count = 0.0;
    double peak = 255.0;
    if (format == 25 || format == 26) {
        peak = 65535.0;
        for (size_t i = 0; i + 1 < a.size(); i += 2) {
            uint16_t sa, sb;
            std::memcpy(&sa, &a[i], 2);
            std::memcpy(&sb, &b[i], 2);
            const double va = isSigned ? static_cast<int16_t>(sa) : sa;
            const double vb = isSigned ? static_cast<int16_t>(sb) : sb;
            sum += (va - vb) * (va - vb);
            count += 1.0;
        }
    } else {
        for (size_t i = 0; i < a.size(); ++i) {
            // Punch-through: colour of opaque pixels only (alpha is compared exactly elsewhere).
            if (format == 24 && (i % 4 == 3 || a[i - i % 4 + 3] == 0)) continue;
            const double d = static_cast<double>(a[i]) - b[i];
            sum += d * d;
            count += 1.0;
        }
    }
    return brindletest::psnrOfSquares(sum, count, peak, 1000.0);
}

/// @brief Encodes and decodes an image; returns the compressed data.
std::vector<uint8_t> encode(uint32_t format, const std::vector<uint8_t>& img, uint32_t w,
                            uint32_t h, int quality, bool isSigned, uint32_t& written)
{
    const uint32_t size = ETCCompress(img.data(), nullptr, w, h, quality, format, isSigned);
    std::vector<uint8_t> data(size + 16, 0xCD);
    written = ETCCompress(img.data(), data.data(), w, h, quality, format, isSigned);
    return data;
}
} // namespace

TEST(ETCCompress, RoundTripEveryFormatAndQuality)
{
    struct Case {
        uint32_t format;
        bool isSigned;
        double floor;
    };
    const Case cases[] = {{6, false, 24.0},  {22, false, 30.0}, {23, false, 30.0},
                          {24, false, 24.0}, {25, false, 40.0}, {25, true, 40.0},
                          {26, false, 40.0}, {26, true, 40.0}};
    const uint32_t sizes[][2] = {{8, 8}, {5, 3}, {1, 1}};
    for (const Case& c : cases)
        for (const auto& s : sizes)
            for (int q = 0; q <= 3; ++q) {
                const uint32_t w = s[0], h = s[1];
                // Exhaustive colour searches run on the small images only (a handful of blocks).
                if (c.format <= 23 && q >= 2 && w != 5) continue;
                const std::vector<uint8_t> img = makeImage(c.format, w, h, c.isSigned);
                uint32_t written = 0;
                std::vector<uint8_t> data = encode(c.format, img, w, h, q, c.isSigned, written);
                const uint32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
                const uint32_t expect = blocks * ((c.format == 23 || c.format == 26) ? 16 : 8);
                ASSERT_EQ(written, expect) << c.format << " q" << q;
                EXPECT_EQ(data[expect], 0xCD) << "wrote past the end";
                std::vector<uint8_t> out(img.size() + 8, 0xEE);
                const uint32_t decoded =
                    ETCDecompress(data.data(), out.data(), w, h, c.format, c.isSigned);
                ASSERT_EQ(decoded, img.size());
                EXPECT_EQ(out[img.size()], 0xEE);
                out.resize(img.size());
                EXPECT_GE(psnr(c.format, img, out, c.isSigned), c.floor)
                    << "format " << c.format << " signed " << c.isSigned << " " << w << "x" << h
                    << " q" << q;
                if (c.format == 24) {
                    for (size_t i = 3; i < img.size(); i += 4) EXPECT_EQ(out[i], img[i]) << i;
                }
            }
}

TEST(ETCCompress, SizeQueriesAndRefusals)
{
    const uint32_t five = 5, zero = 0;
    uint8_t src[5 * 5 * 4] = {0};
    uint8_t dst[128];
    EXPECT_EQ(ETCCompress(src, nullptr, five, five, 0, 6, false), 32u);
    EXPECT_EQ(ETCCompress(src, nullptr, five, five, 0, 26, false), 64u);
    EXPECT_EQ(ETCCompress(nullptr, dst, five, five, 99, 23, true), 64u) << "size query ignores quality";
    EXPECT_EQ(ETCCompress(src, nullptr, five, five, 0, 7, false), 0u);
    EXPECT_EQ(ETCCompress(src, dst, zero, five, 0, 6, false), 0u);
    EXPECT_EQ(ETCDecompress(nullptr, nullptr, five, five, 6, false), 75u);

    std::memset(dst, 0x5A, sizeof dst);
    for (int q : {-1, 6, 100}) EXPECT_EQ(ETCCompress(src, dst, five, five, q, 6, false), 0u) << q;
    for (uint32_t f : {6u, 22u, 23u, 24u})
        EXPECT_EQ(ETCCompress(src, dst, five, five, 0, f, true), 0u) << f;
    EXPECT_EQ(ETCCompress(src, dst, five, five, 0, 7, false), 0u);
    for (uint8_t b : dst) ASSERT_EQ(b, 0x5A) << "a refusal writes nothing";

    // Sizes beyond 32 bits are refused rather than wrapped.
    const uint32_t big = 65536;
    EXPECT_EQ(ETCCompress(src, nullptr, big, big, 0, 23, false), 0u);
    EXPECT_EQ(ETCCompress(src, nullptr, big, big, 0, 6, false), 2147483648u);
    // The largest dimensions: the padded area (2^32 x 2^32) wraps to 0 in 64-bit arithmetic;
    // the call must still be refused, and nothing read or written.
    const uint32_t huge = 0xFFFFFFFFu;
    EXPECT_EQ(ETCCompress(src, nullptr, huge, huge, 0, 6, false), 0u);
    EXPECT_EQ(ETCCompress(src, dst, huge, huge, 0, 6, false), 0u);
    EXPECT_EQ(ETCCompress(src, dst, huge, huge, 0, 26, false), 0u);
    for (uint8_t b : dst) ASSERT_EQ(b, 0x5A) << "a refusal writes nothing";
}

TEST(ETCCompress, QualityAliasesAndDeterminism)
{
    const uint32_t w = 4, h = 4;
    for (uint32_t f : {22u, 6u}) {
        const std::vector<uint8_t> img = makeImage(f, w, h, false);
        uint32_t n = 0;
        for (int q = 2; q <= 3; ++q) {
            const std::vector<uint8_t> a = encode(f, img, w, h, q, false, n);
            const std::vector<uint8_t> b = encode(f, img, w, h, q + 2, false, n);
            EXPECT_EQ(a, b) << "format " << f << " quality " << q + 2;
        }
    }
}

TEST(ETCCompress, PartialBlocksRepeatTheLastColumnsAndRows)
{
    // EAC R11, 4 wide and 6 high: the last block row is built from rows 4, 5, 4, 5.
    {
        const uint32_t w = 4, h = 6;
        std::vector<uint16_t> img(w * h);
        for (uint32_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint16_t>(1000 + 2311 * i);
        std::vector<uint8_t> data(16);
        ASSERT_EQ(ETCCompress(img.data(), data.data(), w, h, 0, 25, false), 16u);
        uint16_t local[16];
        const int rows[4] = {4, 5, 4, 5};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) local[r * 4 + c] = img[rows[r] * w + c];
        uint8_t expect[8];
        compressBlockAlpha16(local, 1, 0, 0, 4, expect, false, valueTableUnsigned);
        EXPECT_EQ(0, std::memcmp(expect, &data[8], 8));
    }
    // ETC1, 5 wide and 4 high: the right block sees source columns 4, 2, 3, 4.
    {
        const uint32_t w = 5, h = 4;
        std::vector<uint8_t> img = makeImage(6, w, h, false);
        for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(img[i] ^ (i * 37));
        std::vector<uint8_t> data(16);
        ASSERT_EQ(ETCCompress(img.data(), data.data(), w, h, 0, 6, false), 16u);
        uint8_t local[48];
        const int cols[4] = {4, 2, 3, 4};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) std::memcpy(&local[(r * 4 + c) * 3], &img[(r * w + cols[c]) * 3], 3);
        uint8_t scratch[48];
        unsigned int w1 = 0, w2 = 0;
        compressBlockDiffFlipFast(local, scratch, 4, 0, 0, w1, w2);
        const uint8_t expect[8] = {static_cast<uint8_t>(w1 >> 24), static_cast<uint8_t>(w1 >> 16),
                                   static_cast<uint8_t>(w1 >> 8),  static_cast<uint8_t>(w1),
                                   static_cast<uint8_t>(w2 >> 24), static_cast<uint8_t>(w2 >> 16),
                                   static_cast<uint8_t>(w2 >> 8),  static_cast<uint8_t>(w2)};
        EXPECT_EQ(0, std::memcmp(expect, &data[8], 8));
    }
}

TEST(ETCCompress, RGBABlockLayoutAndPunchThroughThreshold)
{
    // One 4x4 ETC2 RGBA block: alpha block in bytes 0..7, colour words big-endian in 8..15.
    std::vector<uint8_t> img = makeImage(23, 4, 4, false);
    for (int i = 0; i < 16; ++i) img[4 * i + 3] = 200;
    uint32_t n = 0;
    std::vector<uint8_t> data = encode(23, img, 4, 4, 0, false, n);
    ASSERT_EQ(n, 16u);
    // Flat alpha 200 without multiplier 0: row 16, base 215 with modifier -15 (index 3).
    EXPECT_EQ(data[0], 215);
    EXPECT_EQ(data[1], 0x10);
    std::vector<uint8_t> out(64);
    ETCDecompress(data.data(), out.data(), 4u, 4u, 23, false);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], 200);

    // Punch-through: 127 reaches the encoder as transparent, 128 as opaque.
    std::vector<uint8_t> pt = makeImage(24, 4, 4, false);
    for (int i = 0; i < 16; ++i) pt[4 * i + 3] = (i % 2) ? 128 : 127;
    data = encode(24, pt, 4, 4, 1, false, n);
    ETCDecompress(data.data(), out.data(), 4u, 4u, 24, false);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], (i % 2) ? 255 : 0) << i;
}

TEST(ETCCompress, TinyImagesRepeatTheirPixelsInsideTheImage)
{
    // Widths and heights below 4: the padded columns and rows repeat the last (Wp - width)
    // ones, and never reach before the image (width 1 repeats its only column). Source buffers
    // have their exact size so that any read outside them is caught.
    struct Case {
        uint32_t w, h;
        int cols[4];
        int rows[4];
    };
    const Case cases[] = {
        {1, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {2, 2, {0, 1, 0, 1}, {0, 1, 0, 1}},
        {3, 1, {0, 1, 2, 2}, {0, 0, 0, 0}},
        {1, 3, {0, 0, 0, 0}, {0, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        for (uint32_t f : {6u, 22u, 23u, 24u, 25u, 26u}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << f);
            std::vector<uint8_t> img = makeImage(f, c.w, c.h, false);
            for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(img[i] ^ (i * 53));
            const uint32_t bpp = bppOf(f);
            const uint32_t blockBytes = (f == 23 || f == 26) ? 16u : 8u;
            std::vector<uint8_t> data(blockBytes);
            ASSERT_EQ(ETCCompress(img.data(), data.data(), c.w, c.h, 0, f, false), blockBytes);

            // The same block encoded from a hand-built padded copy.
            std::vector<uint8_t> local(16 * bpp);
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    std::memcpy(&local[(r * 4 + k) * bpp], &img[(c.rows[r] * c.w + c.cols[k]) * bpp], bpp);
            std::vector<uint8_t> expect(16 * 16 + 64);
            ASSERT_EQ(ETCCompress(local.data(), expect.data(), 4u, 4u, 0, f, false), blockBytes);
            EXPECT_EQ(0, std::memcmp(expect.data(), data.data(), blockBytes));

            std::vector<uint8_t> out(static_cast<size_t>(c.w) * c.h * bpp);
            EXPECT_EQ(ETCDecompress(data.data(), out.data(), c.w, c.h, f, false), out.size());
        }
    }
}
