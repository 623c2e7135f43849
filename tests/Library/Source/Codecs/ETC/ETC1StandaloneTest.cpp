// The stand-alone ETC1 decoder: same pixels as the main decoder on valid ETC1 data at every
// image size, byte counts, padding of sizes that are not multiples of 4, and the width widening.
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qeltexture;
using namespace etctest;

TEST(ETC1Standalone, MatchesMainDecoderOnValidETC1)
{
    struct Size {
        unsigned int w, h;
    };
    const Size sizes[] = {{1, 1}, {2, 2}, {3, 1}, {4, 4}, {5, 5}, {8, 8},
                          {2, 6}, {6, 2}, {6, 10}, {12, 4}, {9, 13}};
    TestRng rng{0x5EEDu};
    for (const Size& s : sizes) {
        const unsigned int blocks = ((s.w + 3) / 4) * ((s.h + 3) / 4);
        std::vector<uint8_t> src(blocks * 8);
        for (unsigned int b = 0; b < blocks; ++b) {
            uint32_t w1, w2;
            randomETC1Block(rng, w1, w2);
            storeBlock(w1, w2, &src[b * 8]);
        }
        const size_t pixels = static_cast<size_t>(s.w) * s.h;
        std::vector<uint8_t> rgba(pixels * 4 + 64, 0xCD);
        const unsigned int consumed = QELTDecompressETC(src.data(), s.w, s.h, rgba.data(), 0);
        EXPECT_EQ(consumed, blocks * 8) << s.w << "x" << s.h;
        for (size_t i = pixels * 4; i < rgba.size(); ++i)
            ASSERT_EQ(rgba[i], 0xCD) << "written past the image " << s.w << "x" << s.h;

        std::vector<uint8_t> rgb(pixels * 3);
        ASSERT_EQ(ETCDecompress(src.data(), rgb.data(), s.w, s.h, 6, false), pixels * 3);
        for (size_t p = 0; p < pixels; ++p) {
            ASSERT_EQ(rgba[4 * p], rgb[3 * p]) << s.w << "x" << s.h << " pixel " << p;
            ASSERT_EQ(rgba[4 * p + 1], rgb[3 * p + 1]) << s.w << "x" << s.h << " pixel " << p;
            ASSERT_EQ(rgba[4 * p + 2], rgb[3 * p + 2]) << s.w << "x" << s.h << " pixel " << p;
            ASSERT_EQ(rgba[4 * p + 3], 255);
        }
    }
}

TEST(ETC1Standalone, ByteCountsAndBlackBlock)
{
    // Individual mode, both colours black, table 0, every index 3 (-8): black, alpha 255.
    const unsigned int black[3] = {0, 0, 0};
    std::vector<uint8_t> src(4 * 8);
    for (int b = 0; b < 4; ++b) storeBlock(individualWord(black, black, 0, 0, 0), allIndices(3), &src[b * 8]);
    struct Case {
        unsigned int w, h, consumed;
    };
    const Case cases[] = {{1, 1, 8}, {4, 4, 8}, {8, 8, 32}, {3, 5, 16}};
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.w * c.h * 4 + 16, 0xCD);
        EXPECT_EQ(QELTDecompressETC(src.data(), c.w, c.h, out.data(), 0), c.consumed) << c.w << "x" << c.h;
        for (unsigned int p = 0; p < c.w * c.h; ++p) {
            EXPECT_EQ(out[4 * p] | out[4 * p + 1] | out[4 * p + 2], 0);
            EXPECT_EQ(out[4 * p + 3], 255);
        }
        EXPECT_EQ(out[c.w * c.h * 4], 0xCD);
    }
    uint8_t one[4];
    EXPECT_EQ(QELTDecompressETC(nullptr, 1, 1, one, 0), 0u);
    EXPECT_EQ(QELTDecompressETC(src.data(), 1, 1, nullptr, 0), 0u);
    EXPECT_EQ(QELTDecompressETC(src.data(), 0, 4, one, 0), 0u);
}

TEST(ETC1Standalone, ExpandToWidthDivByFour)
{
    // Width already a multiple of 4: refused, sizes reported unchanged.
    uint8_t* img = static_cast<uint8_t*>(std::malloc(8 * 2 * 3));
    ASSERT_NE(img, nullptr);
    int nw = 0, nh = 0;
    EXPECT_FALSE(expandToWidthDivByFour(img, 8, 2, nw, nh, 8));
    EXPECT_EQ(nw, 8);
    EXPECT_EQ(nh, 2);
    std::free(img);

    // Width 5, 3 rows: columns 5, 6, 7 of every row repeat column 4.
    img = static_cast<uint8_t*>(std::malloc(5 * 3 * 3));
    ASSERT_NE(img, nullptr);
    for (int i = 0; i < 5 * 3 * 3; ++i) img[i] = static_cast<uint8_t>(i);
    EXPECT_TRUE(expandToWidthDivByFour(img, 5, 3, nw, nh, 8));
    EXPECT_EQ(nw, 8);
    EXPECT_EQ(nh, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int sx = x < 5 ? x : 4;
            for (int c = 0; c < 3; ++c) EXPECT_EQ(img[(y * 8 + x) * 3 + c], (y * 5 + sx) * 3 + c);
        }
    }
    std::free(img);

    // Pixels that are not whole bytes are refused and the image is left alone, and so are sizes
    // whose pixel or buffer size does not fit (3 x bits per channel beyond an int, a buffer
    // beyond 64 bits).
    struct Refused {
        const char* name;
        int width, height, bitrate;
    };
    const Refused refused[] = {
        {"1 bit per channel", 5, 1, 1},
        {"3 x bits per channel beyond an int", 5, 1, 0x7FFFFFF8},
        {"buffer beyond 64 bits", 0x7FFFFFFB, 0x7FFFFFFF, 0x2AAAAAA8},
        {"buffer of exactly 3 x 2^64 bytes", 0x3FFFFFFF, 256, 0x20000000},
    };
    for (const Refused& r : refused) {
        img = static_cast<uint8_t*>(std::malloc(16));
        ASSERT_NE(img, nullptr);
        uint8_t* before = img;
        nw = nh = -1;
        EXPECT_FALSE(expandToWidthDivByFour(img, r.width, r.height, nw, nh, r.bitrate)) << r.name;
        EXPECT_EQ(img, before) << r.name;
        EXPECT_EQ(nw, -1) << r.name;
        std::free(img);
    }
}
