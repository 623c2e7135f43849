// The ETC image decoding driver: block order and layout of every format, images of every size
// (only texels inside the image are written), size queries, refusals and short sources.
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qeltexture;
using namespace etctest;

namespace {

/// @brief Widens a 5-bit level by bit replication.
int widen5(int v)
{
    return (v << 3) | (v >> 2);
}

/// @brief The 16-bit unsigned EAC sample of base byte B with modifier 0: v = 8B + 4.
uint16_t eacSample(int b)
{
    const int v = 8 * b + 4;
    return static_cast<uint16_t>(v * 32 + (v >> 6));
}

/// @brief An alpha/EAC block of base byte b, table 13, multiplier 0, every index 4 (modifier 0).
void flatAlphaBlock(uint8_t b, uint8_t* out)
{
    out[0] = b;
    out[1] = 13;
    // Index 4 (100b) for all sixteen pixels.
    uint64_t field = 0;
    for (int k = 0; k < 16; ++k) field = (field << 3) | 4u;
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(field >> (40 - 8 * i));
}

/// @brief Bytes per decoded pixel and per block of a format.
void formatSizes(uint32_t format, int& bpp, int& blockBytes)
{
    bpp = (format == 6 || format == 22) ? 3 : (format == 25 ? 2 : 4);
    blockBytes = (format == 23 || format == 26) ? 16 : 8;
}

/// @brief Builds an image of flat blocks, each block's value following from its position, and
/// writes the expected decoded texel of each pixel.
std::vector<uint8_t> buildImage(uint32_t format, uint32_t w, uint32_t h,
                                std::vector<uint8_t>& expected)
{
    int bpp, blockBytes;
    formatSizes(format, bpp, blockBytes);
    const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    std::vector<uint8_t> src(static_cast<size_t>(bw) * bh * blockBytes);
    expected.assign(static_cast<size_t>(w) * h * bpp, 0);
    for (uint32_t by = 0; by < bh; ++by) {
        for (uint32_t bx = 0; bx < bw; ++bx) {
            uint8_t* blk = &src[(static_cast<size_t>(by) * bw + bx) * blockBytes];
            const unsigned int c[3] = {bx & 15u, by & 15u, (bx + by) & 15u};
            const uint8_t b = static_cast<uint8_t>(bx * 16 + by * 3 + 1);
            uint8_t texel[4] = {0, 0, 0, 0};
            switch (format) {
            case 6:
            case 22:
                storeBlock(individualWord(c, c, 0, 0, 0), 0, blk); // +2 on every pixel
                for (int ch = 0; ch < 3; ++ch) texel[ch] = static_cast<uint8_t>(c[ch] * 17 + 2);
                break;
            case 23:
                flatAlphaBlock(b, blk);
                storeBlock(individualWord(c, c, 0, 0, 0), 0, blk + 8);
                for (int ch = 0; ch < 3; ++ch) texel[ch] = static_cast<uint8_t>(c[ch] * 17 + 2);
                texel[3] = b;
                break;
            case 24: {
                const unsigned int base[3] = {(bx * 3) & 31u, (by * 5) & 31u, 7};
                const int zero[3] = {0, 0, 0};
                storeBlock(differentialWord(base, zero, 0, 0, 0), 0, blk); // opaque, +2
                for (int ch = 0; ch < 3; ++ch)
                    texel[ch] = static_cast<uint8_t>(widen5(static_cast<int>(base[ch])) + 2);
                texel[3] = 255;
                break;
            }
            case 25: {
                flatAlphaBlock(b, blk);
                const uint16_t s = eacSample(b);
                std::memcpy(texel, &s, 2);
                break;
            }
            case 26: {
                flatAlphaBlock(b, blk);
                flatAlphaBlock(static_cast<uint8_t>(255 - b), blk + 8);
                const uint16_t s[2] = {eacSample(b), eacSample(255 - b)};
                std::memcpy(texel, s, 4);
                break;
            }
            default: break;
            }
            for (uint32_t y = by * 4; y < by * 4 + 4 && y < h; ++y)
                for (uint32_t x = bx * 4; x < bx * 4 + 4 && x < w; ++x)
                    std::memcpy(&expected[(static_cast<size_t>(y) * w + x) * bpp], texel, bpp);
        }
    }
    return src;
}

} // namespace

TEST(ETCDriver, EveryFormatEverySize)
{
    const uint32_t formats[] = {6, 22, 23, 24, 25, 26};
    struct Size {
        uint32_t w, h;
    };
    const Size sizes[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {1, 9},
                          {7, 2}, {8, 8}, {13, 6}, {4, 1}, {16, 5}};
    for (uint32_t format : formats) {
        for (const Size& s : sizes) {
            std::vector<uint8_t> expected;
            std::vector<uint8_t> src = buildImage(format, s.w, s.h, expected);
            const size_t guard = 64;
            std::vector<uint8_t> dst(expected.size() + guard, 0xCD);
            const uint32_t result = ETCDecompress(src.data(), dst.data(), s.w, s.h, format, false);
            EXPECT_EQ(result, expected.size()) << format << " " << s.w << "x" << s.h;
            EXPECT_EQ(std::memcmp(dst.data(), expected.data(), expected.size()), 0)
                << format << " " << s.w << "x" << s.h;
            for (size_t i = expected.size(); i < dst.size(); ++i)
                ASSERT_EQ(dst[i], 0xCD) << "written past the image: " << format << " " << s.w << "x" << s.h;
            // The bounded form with the exact size gives the same; one byte short is refused.
            std::vector<uint8_t> dst2(expected.size(), 0xCD);
            EXPECT_EQ(ETCDecompress(src.data(), src.size(), dst2.data(), s.w, s.h, format, false),
                      expected.size());
            EXPECT_EQ(dst2, expected);
            std::vector<uint8_t> dst3(expected.size(), 0xCD);
            EXPECT_EQ(ETCDecompress(src.data(), src.size() - 1, dst3.data(), s.w, s.h, format, false), 0u);
            EXPECT_EQ(dst3, std::vector<uint8_t>(expected.size(), 0xCD)) << "nothing written";
        }
    }
}

// Blocks whose texels all differ: every texel of a 6x7 image (2 x 2 blocks, the right and bottom
// blocks partial) lands at its own position in the format's layout, block after block in row
// order, as the block decoders place it in the padded 8x8 image.
TEST(ETCDriver, TexelsLandAtTheirPositions)
{
    struct Case {
        uint32_t format;
        bool isSigned;
    };
    const Case cases[] = {{6, false}, {22, false}, {23, false}, {24, false},
                          {25, false}, {25, true}, {26, false}, {26, true}};
    const uint32_t w = 6, h = 7, pw = 8;
    TestRng rng{0xD1CEu};
    for (const Case& c : cases) {
        int bpp, blockBytes;
        formatSizes(c.format, bpp, blockBytes);
        std::vector<uint8_t> src(4 * static_cast<size_t>(blockBytes));
        for (uint8_t& b : src) b = static_cast<uint8_t>(rng.next());
        // Reference: each block decoded in place in a padded 8x8 image.
        uint8_t rgb[8 * 8 * 3], alpha[8 * 8];
        uint16_t red[8 * 8], green[8 * 8];
        for (int blk = 0; blk < 4; ++blk) {
            const uint8_t* b = &src[static_cast<size_t>(blk) * blockBytes];
            const int x0 = 4 * (blk % 2), y0 = 4 * (blk / 2);
            auto word = [](const uint8_t* p) {
                return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            };
            switch (c.format) {
            case 6:
            case 22: decompressBlockETC2(word(b), word(b + 4), rgb, pw, x0, y0); break;
            case 23:
                decompressBlockAlpha(b, alpha, pw, x0, y0, alphaTable);
                decompressBlockETC2(word(b + 8), word(b + 12), rgb, pw, x0, y0);
                break;
            case 24: decompressBlockETC21BitAlpha(word(b), word(b + 4), rgb, alpha, pw, x0, y0); break;
            case 25: decompressBlockAlpha16bit(b, red, pw, x0, y0, c.isSigned); break;
            default:
                decompressBlockAlpha16bit(b, red, pw, x0, y0, c.isSigned);
                decompressBlockAlpha16bit(b + 8, green, pw, x0, y0, c.isSigned);
                break;
            }
        }
        std::vector<uint8_t> dst(static_cast<size_t>(w) * h * bpp + 16, 0xCD);
        ASSERT_EQ(ETCDecompress(src.data(), src.size(), dst.data(), w, h, c.format, c.isSigned),
                  w * h * bpp);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* t = &dst[(static_cast<size_t>(y) * w + x) * bpp];
                const uint32_t k = y * pw + x;
                if (c.format == 25 || c.format == 26) {
                    uint16_t s[2];
                    std::memcpy(s, t, c.format == 26 ? 4 : 2);
                    EXPECT_EQ(s[0], red[k]) << c.format << " " << x << "," << y;
                    if (c.format == 26) {
                        EXPECT_EQ(s[1], green[k]) << x << "," << y;
                    }
                } else {
                    EXPECT_EQ(std::memcmp(t, &rgb[3 * k], 3), 0) << c.format << " " << x << "," << y;
                    if (bpp == 4) {
                        EXPECT_EQ(t[3], alpha[k]) << c.format << " " << x << "," << y;
                    }
                }
            }
        }
        for (size_t i = static_cast<size_t>(w) * h * bpp; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], 0xCD) << c.format;
    }
}

TEST(ETCDriver, SignedEAC)
{
    // Base byte 0 with table 0, multiplier 0, index 0: -96 signed, 32 unsigned.
    uint8_t block[16] = {0x00, 0x00, 0, 0, 0, 0, 0, 0, 0x7F, 0x00, 0, 0, 0, 0, 0, 0};
    int16_t out[2 * 16];
    ASSERT_EQ(ETCDecompress(block, out, 4, 4, 26, true), 64u);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(out[2 * k], -96);
        EXPECT_EQ(out[2 * k + 1], (127 * 8 - 3) * 32 + ((127 * 8 - 3) >> 5));
    }
    uint16_t u[16];
    ASSERT_EQ(ETCDecompress(block, u, 4, 4, 25, false), 32u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(u[k], 32);
}

TEST(ETCDriver, SizeQueriesAndRefusals)
{
    uint8_t src[64] = {0};
    uint8_t dst[300];
    struct Case {
        const char* name;
        const void* src;
        void* dst;
        uint32_t w, h, format;
        uint32_t result;
    };
    const Case cases[] = {
        {"ETC1 5x5 null destination", src, nullptr, 5, 5, 6, 75},
        {"ETC1 5x5 null source", nullptr, dst, 5, 5, 6, 75},
        {"RG11 5x5 null destination", src, nullptr, 5, 5, 26, 100},
        {"R11 5x5 null destination", src, nullptr, 5, 5, 25, 50},
        {"RGBA 5x5 null destination", src, nullptr, 5, 5, 23, 100},
        {"unsupported id", src, dst, 4, 4, 7, 0},
        {"unsupported id, null", nullptr, nullptr, 4, 4, 7, 0},
        {"zero width", src, dst, 0, 4, 22, 0},
        {"zero height", src, dst, 4, 0, 22, 0},
        {"decoded size beyond 32 bits", nullptr, nullptr, 65536, 65536, 24, 0},
        {"decoded size beyond 32 bits, R11", nullptr, nullptr, 0xFFFFFFFFu, 1, 25, 0},
        {"decoded size exactly 32 bits", nullptr, nullptr, 0x7FFFFFFFu, 1, 25, 0xFFFFFFFEu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ETCDecompress(c.src, c.dst, c.w, c.h, c.format, false), c.result) << c.name;
    // A huge image with a short source is refused without reading.
    EXPECT_EQ(ETCDecompress(src, sizeof src, dst, 0x7FFFFFFFu, 1, 25, false), 0u);
    EXPECT_EQ(ETCDecompress(src, sizeof src, dst, 40000, 40000, 6, false), 0u);
}

TEST(ETCDriver, BigEndian)
{
    EXPECT_EQ(big_endian(0x11223344u), 0x44332211u);
    EXPECT_EQ(big_endian(0xFF000080u), 0x800000FFu);
}

// Garbage blocks of every format and both signed flags decode without reading or writing outside
// the buffers, and every call reports the decoded size.
TEST(ETCDriver, GarbageInput)
{
    const uint32_t formats[] = {6, 22, 23, 24, 25, 26};
    TestRng rng{0xFACADEu};
    for (uint32_t format : formats) {
        for (int trial = 0; trial < 20; ++trial) {
            const uint32_t w = 1 + rng.next() % 19, h = 1 + rng.next() % 19;
            int bpp, blockBytes;
            formatSizes(format, bpp, blockBytes);
            std::vector<uint8_t> src(static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * blockBytes);
            for (uint8_t& b : src) b = static_cast<uint8_t>(rng.next());
            std::vector<uint8_t> dst(static_cast<size_t>(w) * h * bpp);
            const bool isSigned = (trial & 1) != 0;
            EXPECT_EQ(ETCDecompress(src.data(), src.size(), dst.data(), w, h, format, isSigned),
                      dst.size());
        }
    }
}
