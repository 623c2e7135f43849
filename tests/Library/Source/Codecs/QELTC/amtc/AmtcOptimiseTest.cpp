// The kernel's optimisation worker on whole images: quality against the block compressors and
// independence of the thread count.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_threads.h"
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

/// @brief A smooth test image with a few hard edges and some translucency.
std::vector<uint8_t> TestImage(int w, int h, bool alpha)
{
    std::vector<uint8_t> img(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &img[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 255 / (w - 1));
            p[1] = uint8_t(y * 255 / (h - 1));
            p[2] = uint8_t((x > w / 2 && y > h / 3) ? 230 : 40);
            p[3] = alpha ? uint8_t(255 - (x * 180) / w) : 255;
        }
    return img;
}

/// @brief Runs the kernel on an image; the blocks (empty on failure).
std::vector<uint32_t> KernelBlocks(const std::vector<uint8_t>& img, int w, int h, int version, int level, bool twoBpp)
{
    const int bw = twoBpp ? 8 : 4;
    std::vector<uint32_t> out(size_t(w / bw) * (h / 4) * 2, 0xDEADBEEFu);
    // The kernel's version argument is 0 for QELTC version 1 and 1 for version 2.
    if (qeltc_compress(img.data(), out.data(), w, h, version == 1 ? 0 : 1, uint8_t(level), twoBpp ? 1 : 0, true, 0) != 0)
        out.clear();
    return out;
}

/// @brief Decodes QELTC blocks of a version (1 or 2).
std::vector<uint8_t> Decode(const std::vector<uint32_t>& blocks, int w, int h, int version, bool twoBpp)
{
    std::vector<uint8_t> out(size_t(w) * h * 4, 0);
    const uint32_t uw = uint32_t(w);
    const uint32_t uh = uint32_t(h);
    const uint32_t uv = version == 1 ? 0u : 1u;
    qeltexture::QELTCDecompress(blocks.data(), out.data(), uw, uh, twoBpp, uv);
    return out;
}

} // namespace

TEST(AmtcOptimiseTest, KernelBeatsBlockCompressorAndIgnoresThreadCount)
{
    struct Case
    {
        int w, h, version;
        bool twoBpp, alpha;
    };
    // 20 rows of 4 bpp blocks give an odd number of block rows, whose first and last rows meet
    // through the wrap in the same phase.
    const Case cases[] = {
        {16, 20, 2, false, true}, {16, 16, 1, false, true}, {16, 12, 2, true, false},
    };
    for (const Case& tc : cases)
    {
        const std::vector<uint8_t> img = TestImage(tc.w, tc.h, tc.alpha);
        AMTCSetThreadLimit(1);
        const std::vector<uint32_t> one = KernelBlocks(img, tc.w, tc.h, tc.version, 0, tc.twoBpp);
        AMTCSetThreadLimit(3);
        const std::vector<uint32_t> three = KernelBlocks(img, tc.w, tc.h, tc.version, 0, tc.twoBpp);
        AMTCSetThreadLimit(0);
        ASSERT_FALSE(one.empty()) << tc.w << "x" << tc.h << " v" << tc.version;
        EXPECT_EQ(one, three) << tc.w << "x" << tc.h << " v" << tc.version;
        const double kernel = brindletest::psnrRGBA8(img, Decode(one, tc.w, tc.h, tc.version, tc.twoBpp));

        std::vector<uint8_t> q1(size_t(tc.w) * tc.h, 0);
        const uint32_t uw = uint32_t(tc.w);
        const uint32_t uh = uint32_t(tc.h);
        const uint32_t bytes = qeltexture::QELTCCompress(img.data(), q1.data(), uw, uh, tc.alpha, tc.twoBpp,
                                                         tc.version == 1 ? 0u : 1u, 1u);
        ASSERT_GT(bytes, 0u);
        std::vector<uint32_t> q1Blocks(bytes / 4);
        std::memcpy(q1Blocks.data(), q1.data(), bytes);
        const double block = brindletest::psnrRGBA8(img, Decode(q1Blocks, tc.w, tc.h, tc.version, tc.twoBpp));
        EXPECT_GE(kernel, block - 0.5) << tc.w << "x" << tc.h << " v" << tc.version << " 2bpp " << tc.twoBpp;
        std::printf("[ info ] %dx%d v%d %s: kernel %.2f dB, block compressor %.2f dB\n", tc.w, tc.h, tc.version,
                    tc.twoBpp ? "2bpp" : "4bpp", kernel, block);
    }
}
