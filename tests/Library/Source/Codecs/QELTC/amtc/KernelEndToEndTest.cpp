// The optimising compressor end to end: images through qeltc_compress and back through the
// decoding entry point, against the block compressors, across runs and thread counts.
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_front.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_threads.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Image = std::vector<unsigned char>;
using brindletest::psnrRGBA8;

enum class Fixture { Ramp, Edges, Alpha, Flat };

/// @brief A w x h RGBA8 test image.
Image Make(Fixture f, uint32_t w, uint32_t h)
{
    Image img(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            unsigned char* p = &img[(size_t(y) * w + x) * 4];
            switch (f) {
            case Fixture::Ramp:
                p[0] = uint8_t(x * 255 / (w - 1));
                p[1] = uint8_t(y * 255 / (h - 1));
                p[2] = uint8_t((x + y) * 127 / (w + h - 2));
                p[3] = 255;
                break;
            case Fixture::Edges: {
                // A rectangle and two one-pixel lines, off the block grid.
                const bool inRect = x >= w / 6 && x < w * 3 / 5 && y >= h / 5 && y < h * 3 / 4;
                const bool onLine = x == w * 3 / 4 - 1 || y == h - 3;
                p[0] = onLine ? 250 : (inRect ? 30 : 200);
                p[1] = onLine ? 240 : (inRect ? 60 : 40);
                p[2] = onLine ? 10 : (inRect ? 220 : 60);
                p[3] = 255;
                break;
            }
            case Fixture::Alpha: {
                const int dx = int(x) - int(w / 2), dy = int(y) - int(h / 2);
                const bool hole = dx * dx + dy * dy < int(w * w / 16);
                p[0] = hole ? 0 : uint8_t(x * 8);
                p[1] = hole ? 0 : uint8_t(255 - y * 8);
                p[2] = hole ? 0 : 128;
                p[3] = hole ? 0 : uint8_t(64 + (x * 191) / (w - 1));
                break;
            }
            case Fixture::Flat:
                p[0] = 128;
                p[1] = 64;
                p[2] = 32;
                p[3] = 255;
                break;
            }
        }
    }
    return img;
}

/// @brief Bytes of w x h pixels at the rate.
size_t Bytes(uint32_t w, uint32_t h, bool b2bpp) { return size_t(w) * h * (b2bpp ? 2 : 4) / 8; }

/// @brief Kernel compression at a level; empty on failure.
std::vector<uint32_t> Kernel(const Image& img, uint32_t w, uint32_t h, int version, uint8_t level, bool b2bpp)
{
    std::vector<uint32_t> out(Bytes(w, h, b2bpp) / 4, 0);
    if (qeltc_compress(img.data(), out.data(), int(w), int(h), version, level, b2bpp ? 1 : 0, true, 0) != 0) return {};
    return out;
}

/// @brief Decodes blocks through the decoding entry point.
Image Decode(const std::vector<uint32_t>& data, uint32_t w, uint32_t h, int version, bool b2bpp)
{
    // Version-1 data of small images is read as the area rounded up to 8 x 8 (16 x 8 at 2 bpp).
    Image out(size_t(w) * h * 4, 0);
    const uint32_t n = qeltexture::QELTCDecompress(data.data(), out.data(), w, h, b2bpp, uint32_t(version));
    EXPECT_EQ(n, out.size());
    return out;
}

/// @brief Clears the cap on the number of threads when a test ends.
struct ThreadLimitGuard {
    ~ThreadLimitGuard() { AMTCSetThreadLimit(0); }
};

struct Format {
    const char* name;
    int version;  // 1 = version 2 blocks, 0 = version 1
    bool b2bpp;
};
const Format kFormats[] = {
    {"v2-4bpp", 1, false},
    {"v2-2bpp", 1, true},
    {"v1-4bpp", 0, false},
    {"v1-2bpp", 0, true},
};

/// @brief The kernel's own error measure: squared channel differences, alpha weighted 30 times
/// (900 in the square) at pixels whose alpha is 0 or 255.
double WeightedError(const Image& a, const Image& b)
{
    double e = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        const double w = (a[i + 3] == 0 || a[i + 3] == 255) ? 900.0 : 1.0;
        for (int k = 0; k < 4; ++k) {
            const double d = double(a[i + k]) - double(b[i + k]);
            e += (k == 3 ? w : 1.0) * d * d;
        }
    }
    return e;
}

TEST(KernelEndToEnd, DecodesAtLeastAsWellAsTheBlockCompressor)
{
    struct Case {
        const char* name;
        Fixture f;
        uint32_t w, h;
        uint8_t level;
        bool weighted;  // judge by the kernel's own measure instead of PSNR
    };
    // The alpha fixture mixes fully transparent, translucent and opaque pixels: the kernel trades
    // colour accuracy for exact alpha at the first and last, which PSNR does not reward, so that
    // fixture is judged by the kernel's measure.
    const Case cases[] = {
        {"ramp", Fixture::Ramp, 16, 16, 0, false},
        {"edges", Fixture::Edges, 16, 16, 0, false},
        {"alpha", Fixture::Alpha, 16, 16, 0, true},
        {"ramp-level1", Fixture::Ramp, 16, 8, 1, false},
        {"ramp-not-pow2", Fixture::Ramp, 24, 12, 0, false},
    };
    for (const Format& fmt : kFormats) {
        for (const Case& c : cases) {
            // A higher level at 2 bpp costs far more (eight modes under eight blending variants).
            if (c.level > 0 && fmt.b2bpp) continue;
            const std::string what = std::string(fmt.name) + " " + c.name;
            const Image img = Make(c.f, c.w, c.h);
            const std::vector<uint32_t> kernel = Kernel(img, c.w, c.h, fmt.version, c.level, fmt.b2bpp);
            const uint32_t across = c.w / (fmt.b2bpp ? 8 : 4), down = c.h / 4;
            if (fmt.version == 0 && ((across & (across - 1)) != 0 || (down & (down - 1)) != 0)) {
                // Version-1 data is read in twiddled order, which such a grid does not have.
                EXPECT_TRUE(kernel.empty()) << what;
                continue;
            }
            ASSERT_FALSE(kernel.empty()) << what;
            std::vector<uint32_t> baseline(Bytes(c.w, c.h, fmt.b2bpp) / 4, 0);
            ASSERT_EQ(qeltexture::QELTCCompress(img.data(), baseline.data(), c.w, c.h, true, fmt.b2bpp,
                                                uint32_t(fmt.version), 1),
                      Bytes(c.w, c.h, fmt.b2bpp))
                << what;
            const Image dk = Decode(kernel, c.w, c.h, fmt.version, fmt.b2bpp);
            const Image db = Decode(baseline, c.w, c.h, fmt.version, fmt.b2bpp);
            if (c.weighted) {
                EXPECT_LE(WeightedError(img, dk), WeightedError(img, db)) << what;
            } else {
                const double pk = psnrRGBA8(img, dk), pb = psnrRGBA8(img, db);
                EXPECT_GE(pk, pb - 0.5) << what << ": kernel " << pk << " dB, block compressor " << pb << " dB";
                RecordProperty(what, std::to_string(pk) + " vs " + std::to_string(pb));
            }
        }
    }
}

TEST(KernelEndToEnd, FlatImageDecodesNearlyExactly)
{
    for (const Format& fmt : kFormats) {
        const Image img = Make(Fixture::Flat, 16, 16);
        const std::vector<uint32_t> data = Kernel(img, 16, 16, fmt.version, 0, fmt.b2bpp);
        ASSERT_FALSE(data.empty()) << fmt.name;
        const Image dec = Decode(data, 16, 16, fmt.version, fmt.b2bpp);
        for (size_t i = 0; i < dec.size(); i += 4) {
            for (int k = 0; k < 3; ++k) ASSERT_NEAR(int(dec[i + k]), int(img[i + k]), 4) << fmt.name << " " << i;
            ASSERT_EQ(dec[i + 3], 255) << fmt.name;
        }
        if (fmt.version == 1) {
            // Version 2 opaque blocks carry the opacity flag in bit 31 of the colour word.
            for (size_t b = 1; b < data.size(); b += 2) ASSERT_NE(data[b] & 0x80000000u, 0u) << fmt.name;
        }
    }
}

TEST(KernelEndToEnd, SameBytesForEveryRunAndThreadCount)
{
    ThreadLimitGuard guard;
    struct Case {
        Fixture f;
        uint32_t w, h;
        int version;
        bool b2bpp;
    };
    // 16 x 20 at 4 bpp has 5 block rows: the first and last even rows are neighbours.
    const Case cases[] = {
        {Fixture::Edges, 16, 32, 1, false},
        {Fixture::Ramp, 16, 20, 1, false},
        {Fixture::Alpha, 16, 28, 1, true},
    };
    for (const Case& c : cases) {
        const Image img = Make(c.f, c.w, c.h);
        AMTCSetThreadLimit(1);
        const std::vector<uint32_t> one = Kernel(img, c.w, c.h, c.version, 0, c.b2bpp);
        ASSERT_FALSE(one.empty());
        for (uint32_t threads : {3u}) {
            AMTCSetThreadLimit(threads);
            EXPECT_EQ(Kernel(img, c.w, c.h, c.version, 0, c.b2bpp), one) << c.w << "x" << c.h << " threads " << threads;
        }
    }
}

TEST(KernelEndToEnd, TextureDriverByteOrderAndMipChain)
{
    // Byte-order flag 0 reads B, G, R, A: a blue source compresses as red does with flag 1.
    Image blue(8 * 8 * 4), red(8 * 8 * 4);
    for (size_t i = 0; i < blue.size(); i += 4) {
        blue[i] = 0, blue[i + 1] = 0, blue[i + 2] = 255, blue[i + 3] = 255;
        red[i] = 255, red[i + 1] = 0, red[i + 2] = 0, red[i + 3] = 255;
    }
    std::vector<uint32_t> a(8, 0), b(8, 0);
    ASSERT_EQ(QELTCCompressTexture(blue.data(), 0, 8, 8, 0, a.data(), 0, 0, 0, 0, 4, 4, 1, 0, 1, 0, nullptr), 0);
    ASSERT_EQ(QELTCCompressTexture(red.data(), 1, 8, 8, 0, b.data(), 0, 0, 0, 0, 4, 4, 1, 0, 1, 0, nullptr), 0);
    EXPECT_EQ(a, b);

    // A 16 x 16 chain at 4 bpp has 4 further levels: 16 blocks, an 8 x 8 level of 4 blocks, then
    // three 8 x 8 levels made from tiled copies.
    const Image img = Make(Fixture::Ramp, 16, 16);
    const uint32_t sentinel = 0x5A5A5A5Au;
    std::vector<uint32_t> chain(2 * (16 + 4 * 4) + 2, sentinel);
    ASSERT_EQ(QELTCCompressTexture(img.data(), 1, 16, 16, 0, chain.data(), 0, 1, 0, 0, 4, 4, 1, 0, 1, 0, nullptr), 0);
    EXPECT_NE(chain[2 * 31 + 1], sentinel);  // the last block of the last level was written
    EXPECT_EQ(chain[2 * 32], sentinel);
    EXPECT_EQ(chain[2 * 32 + 1], sentinel);

    // A chain that starts below twice the smallest level still fits the working image.
    const Image small = Make(Fixture::Ramp, 8, 8);
    std::vector<uint32_t> smallChain(2 * (4 + 4 * 3), 0);
    EXPECT_EQ(QELTCCompressTexture(small.data(), 1, 8, 8, 0, smallChain.data(), 0, 1, 0, 0, 4, 4, 1, 0, 1, 0, nullptr),
              0);

    // 24 x 24 cannot be MIP-mapped: only the top level (36 blocks) is written.
    const Image odd = Make(Fixture::Ramp, 24, 24);
    std::vector<uint32_t> top(2 * 36 + 2, sentinel);
    ASSERT_EQ(QELTCCompressTexture(odd.data(), 1, 24, 24, 0, top.data(), 0, 1, 0, 0, 4, 4, 1, 0, 1, 0, nullptr), 0);
    EXPECT_EQ(top[72], sentinel);
    EXPECT_EQ(top[73], sentinel);
}

} // namespace
