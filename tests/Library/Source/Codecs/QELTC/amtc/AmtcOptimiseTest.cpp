// Tests of the kernel's optimisation worker: mode lists, candidate order, the idle-colour step, and
// whole images through the kernel (quality against the block compressors, thread independence).
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_threads.h"
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

/// @brief Settings with only the fields the mode lists read.
EncoderSettings ModeSettings(int bpp, int version2, int family)
{
    EncoderSettings s;
    std::memset(&s, 0, sizeof(s));
    s.Bpp = uint8_t(bpp);
    s.Version2 = uint32_t(version2);
    s.Family = uint8_t(family);
    return s;
}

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

/// @brief PSNR over all four channels of two RGBA8 images.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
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

TEST(KernelOptimiseTest, ModeLists)
{
    struct Case
    {
        int bpp, version2, family, hardEdge;
        uint32_t hint;
        std::vector<int> expect;
    };
    const std::vector<Case> cases = {
        {4, 0, 4, 1, 0, {0, 1}},
        {4, 1, 4, 0, 0, {0, 1}},
        {4, 1, 4, 1, 0, {0, 1, 2, 3}},
        {4, 1, 2, 0, 0, {4, 5}},
        {4, 1, 1, 1, 0, {4, 5, 6, 7}},
        {4, 1, 3, 0, 0, {0, 1, 4, 5}},
        {4, 1, 3, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {2, 0, 4, 1, 0, {8, 9, 10, 11}},
        {2, 1, 4, 1, 0, {8, 9, 10, 11, 12, 13, 14, 15}},
        {2, 1, 4, 0, 2, {8, 10}},
        {2, 1, 4, 1, 1, {8, 9, 12, 13}},
        {2, 1, 4, 1, 7, {8, 11, 12, 15}},
    };
    for (const Case& tc : cases)
    {
        const EncoderSettings s = ModeSettings(tc.bpp, tc.version2, tc.family);
        BlockStats block;
        std::memset(&block, 0, sizeof(block));
        block.DirectionHint = tc.hint;
        int list[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        const int n = ConstructListOfNeededModes(&s, &block, tc.hardEdge, list);
        ASSERT_EQ(n, int(tc.expect.size())) << tc.bpp << " " << tc.version2 << " " << tc.family;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(list[i], tc.expect[size_t(i)]);
    }
    testing::internal::CaptureStderr();
    const EncoderSettings one = ModeSettings(1, 1, 4);
    int list[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(ConstructListOfNeededModes(&one, nullptr, 1, list), 0);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Exiting! 1bpp not yet implemented (OptimiseRegion)\n");
}

TEST(KernelOptimiseTest, CandidateOrderAndIdleColourStep)
{
    const CandidatePair a{0, 0, 100, 50, 0};
    const CandidatePair b{0, 0, 100, 60, 0};
    const CandidatePair c{0, 0, 90, 90, 0};
    EXPECT_EQ(CompareCandidates(&a, &b), -1);
    EXPECT_EQ(CompareCandidates(&b, &a), 1);
    EXPECT_EQ(CompareCandidates(&c, &a), -1);
    EXPECT_EQ(CompareCandidates(&a, &a), 0);

    // Y lies ahead of the step: pulled three quarters of the way to the new X.
    const float step[4] = {4.0f, 0.0f, 0.0f, 0.0f};
    float x[4];
    float y[4];
    AdjustUnderusedCandidates(PackRGBA(100, 10, 20, 255), PackRGBA(200, 30, 20, 255), step, x, y);
    const float expectX[4] = {104, 10, 20, 255};
    const float expectY[4] = {0.75f * 104 + 0.25f * 200, 0.75f * 10 + 0.25f * 30, 20, 255};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(x[k], expectX[k]);
        EXPECT_FLOAT_EQ(y[k], expectY[k]);
    }
    // Y behind the step: it takes the old X.
    AdjustUnderusedCandidates(PackRGBA(100, 10, 20, 255), PackRGBA(50, 30, 20, 255), step, x, y);
    const float oldX[4] = {100, 10, 20, 255};
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(y[k], oldX[k]);
}

TEST(KernelOptimiseTest, KernelBeatsBlockCompressorAndIgnoresThreadCount)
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
        const double kernel = Psnr(img, Decode(one, tc.w, tc.h, tc.version, tc.twoBpp));

        std::vector<uint8_t> q1(size_t(tc.w) * tc.h, 0);
        const uint32_t uw = uint32_t(tc.w);
        const uint32_t uh = uint32_t(tc.h);
        const uint32_t bytes = qeltexture::QELTCCompress(img.data(), q1.data(), uw, uh, tc.alpha, tc.twoBpp,
                                                         tc.version == 1 ? 0u : 1u, 1u);
        ASSERT_GT(bytes, 0u);
        std::vector<uint32_t> q1Blocks(bytes / 4);
        std::memcpy(q1Blocks.data(), q1.data(), bytes);
        const double block = Psnr(img, Decode(q1Blocks, tc.w, tc.h, tc.version, tc.twoBpp));
        EXPECT_GE(kernel, block - 0.5) << tc.w << "x" << tc.h << " v" << tc.version << " 2bpp " << tc.twoBpp;
        std::printf("[ info ] %dx%d v%d %s: kernel %.2f dB, block compressor %.2f dB\n", tc.w, tc.h, tc.version,
                    tc.twoBpp ? "2bpp" : "4bpp", kernel, block);
    }
}
