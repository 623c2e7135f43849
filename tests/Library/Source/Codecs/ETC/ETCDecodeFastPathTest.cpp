// The ETC and EAC decoders against a plain texel-by-texel decoding of the same blocks: random
// blocks of every mode (individual, differential, T, H, planar, punch-through with the opaque flag
// set and clear, every alpha and EAC table and multiplier) through the public block decoders at
// an offset inside a larger image, and through ETCDecompress for every format at every size class
// from 1 x 1 to odd sizes whose edge blocks are partly outside the image.
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/ETC/ETCInternal.h"
#include "tests/Library/Source/Codecs/ETC/ETCReferenceDecoder.h"
#include "tests/Library/Source/Codecs/ETC/ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qeltexture;

namespace {

/// @brief The mode the reference gives a colour block (0 individual, 1 differential, 2 T, 3 H,
/// 4 planar), to check that random blocks reach every mode.
int referenceMode(uint32_t w1, bool punchThrough)
{
    if (!punchThrough && (w1 & 2u) == 0) return 0;
    const int shifts[3] = {27, 19, 11};
    for (int c = 0; c < 3; ++c) {
        const int sum = etcref::bits(w1, shifts[c], 5) + etcref::signed3(etcref::bits(w1, shifts[c] - 3, 3));
        if (sum < 0 || sum > 31) return 2 + c;
    }
    return 1;
}

/// @brief A random colour block; three in eight are pushed into a T, H or planar colour sum (for
/// the layouts in which bit 1 selects them).
void randomColourBlock(etctest::TestRng& rng, uint32_t& w1, uint32_t& w2)
{
    w1 = rng.next();
    w2 = rng.next();
    const uint32_t kind = rng.next() % 8;
    if (kind < 3) {
        // A base of 0 with a delta of -1, or 31 with +1, overflows channel 'kind'.
        const unsigned shift = 27u - 8u * kind;
        const bool low = rng.next() & 1u;
        w1 = (w1 & ~(0xFFu << (shift - 3u))) | ((low ? 0u : 31u) << shift) | ((low ? 7u : 1u) << (shift - 3u));
        // The earlier channels stay inside 0..31 with a zero delta.
        for (unsigned c = 0; c < kind; ++c) w1 &= ~(7u << (24u - 8u * c));
    }
}

/// @brief An image of width x height texels of bpp bytes, filled with a marker byte.
std::vector<uint8_t> markedImage(int width, int height, int bpp)
{
    return std::vector<uint8_t>(size_t(width) * height * bpp, 0xA5);
}

/// @brief Checks that every byte outside the 4x4 block at (x0, y0) still holds the marker.
void expectUntouchedOutside(const std::vector<uint8_t>& image, int width, int bpp, int x0, int y0)
{
    const int height = static_cast<int>(image.size() / (size_t(width) * bpp));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x >= x0 && x < x0 + 4 && y >= y0 && y < y0 + 4) continue;
            for (int b = 0; b < bpp; ++b) ASSERT_EQ(image[(size_t(y) * width + x) * bpp + b], 0xA5) << x << "," << y;
        }
}

} // namespace

TEST(ETCDecodeFastPath, ColourBlocksOfEveryModeMatchThePlainDecodingAtAnyPosition)
{
    etctest::TestRng rng{0x9E3779B97F4A7C15ull};
    const int width = 11, height = 9, x0 = 5, y0 = 3;
    int modes[2][5] = {};
    for (int n = 0; n < 4000; ++n) {
        uint32_t w1 = 0, w2 = 0;
        randomColourBlock(rng, w1, w2);
        for (int punch = 0; punch < 2; ++punch) {
            ++modes[punch][referenceMode(w1, punch != 0)];
            std::vector<uint8_t> rgb = markedImage(width, height, 3);
            std::vector<uint8_t> alpha = markedImage(width, height, 1);
            if (punch) decompressBlockETC21BitAlpha(w1, w2, rgb.data(), alpha.data(), width, x0, y0);
            else decompressBlockETC2(w1, w2, rgb.data(), width, x0, y0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const etcref::Texel t = etcref::colourTexel(w1, w2, x, y, punch != 0);
                    const uint8_t* p = &rgb[3 * (size_t(y0 + y) * width + x0 + x)];
                    ASSERT_TRUE(p[0] == t.r && p[1] == t.g && p[2] == t.b)
                        << std::hex << "w1 " << w1 << " w2 " << w2 << std::dec << " punch " << punch << " texel " << x
                        << "," << y;
                    if (punch) {
                        ASSERT_EQ(alpha[size_t(y0 + y) * width + x0 + x], t.a) << x << "," << y;
                    }
                }
            expectUntouchedOutside(rgb, width, 3, x0, y0);
            if (punch) expectUntouchedOutside(alpha, width, 1, x0, y0);
        }
        // The individual and differential layouts decode alike through decompressBlockDiffFlip.
        if (referenceMode(w1, false) <= 1) {
            std::vector<uint8_t> rgb = markedImage(width, height, 3);
            decompressBlockDiffFlip(w1, w2, rgb.data(), width, x0, y0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const etcref::Texel t = etcref::colourTexel(w1, w2, x, y, false);
                    const uint8_t* p = &rgb[3 * (size_t(y0 + y) * width + x0 + x)];
                    ASSERT_TRUE(p[0] == t.r && p[1] == t.g && p[2] == t.b) << std::hex << w1 << " " << w2;
                }
        }
    }
    for (int punch = 0; punch < 2; ++punch)
        for (int mode = punch; mode < 5; ++mode) EXPECT_GT(modes[punch][mode], 100) << punch << " mode " << mode;
}

TEST(ETCDecodeFastPath, AlphaAndEACBlocksMatchThePlainDecodingAtAnyPosition)
{
    etctest::TestRng rng{12345};
    const int width = 10, height = 7, x0 = 6, y0 = 2;
    for (int n = 0; n < 4000; ++n) {
        uint8_t block[8];
        for (uint8_t& b : block) b = static_cast<uint8_t>(rng.next());
        if (n < 256) block[1] = static_cast<uint8_t>(n); // every multiplier and table
        if (n % 7 == 0) block[0] = (n % 14 == 0) ? 0x80 : 0xFF; // the signed and unsigned extremes

        std::vector<uint8_t> alpha = markedImage(width, height, 1);
        decompressBlockAlpha(block, alpha.data(), width, x0, y0, alphaTable);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(alpha[size_t(y0 + y) * width + x0 + x], etcref::alphaTexel(block, x, y)) << x << "," << y;
        expectUntouchedOutside(alpha, width, 1, x0, y0);

        for (int isSigned = 0; isSigned < 2; ++isSigned) {
            std::vector<uint8_t> bytes = markedImage(width, height, 2);
            std::vector<uint16_t> samples(bytes.size() / 2);
            std::memcpy(samples.data(), bytes.data(), bytes.size());
            decompressBlockAlpha16bit(block, samples.data(), width, x0, y0, isSigned != 0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    ASSERT_EQ(samples[size_t(y0 + y) * width + x0 + x], etcref::eacTexel(block, x, y, isSigned != 0))
                        << "signed " << isSigned << " texel " << x << "," << y;
            std::memcpy(bytes.data(), samples.data(), bytes.size());
            expectUntouchedOutside(bytes, width, 2, x0, y0);
        }
    }
}

TEST(ETCDecodeFastPath, ImagesOfEveryFormatAndSizeMatchThePlainDecoding)
{
    struct Format {
        uint32_t id;
        bool isSigned;
        int bytesPerTexel;
    };
    const Format formats[] = {{6, false, 3},  {22, false, 3}, {23, false, 4}, {24, false, 4},
                              {25, false, 2}, {25, true, 2},  {26, false, 4}, {26, true, 4}};
    const int sizes[][2] = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 5}, {7, 9}, {8, 4}, {13, 7}, {16, 16}, {33, 17}};
    etctest::TestRng rng{777};
    for (const Format& f : formats) {
        for (const auto& size : sizes) {
            const int width = size[0], height = size[1];
            const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
            const int blockBytes = (f.id == 23 || f.id == 26) ? 16 : 8;
            std::vector<uint8_t> data(size_t(blocksX) * blocksY * blockBytes);
            for (size_t i = 0; i < data.size(); i += 8) {
                uint32_t w1 = 0, w2 = 0;
                randomColourBlock(rng, w1, w2);
                etctest::storeBlock(w1, w2, &data[i]);
            }
            std::vector<uint8_t> out(size_t(width) * height * f.bytesPerTexel, 0xA5);
            const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
            ASSERT_EQ(ETCDecompress(data.data(), data.size(), out.data(), w, h, f.id, f.isSigned), out.size());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint8_t* block = &data[(size_t(y / 4) * blocksX + x / 4) * blockBytes];
                    const int bx = x % 4, by = y % 4;
                    const uint8_t* got = &out[(size_t(y) * width + x) * f.bytesPerTexel];
                    uint8_t expected[4] = {0, 0, 0, 0};
                    if (f.id == 25 || f.id == 26) {
                        for (int channel = 0; channel < (f.id == 26 ? 2 : 1); ++channel) {
                            const uint16_t s = etcref::eacTexel(block + 8 * channel, bx, by, f.isSigned);
                            std::memcpy(expected + 2 * channel, &s, 2);
                        }
                    } else {
                        const uint8_t* colour = block + (f.id == 23 ? 8 : 0);
                        const uint32_t w1 = (uint32_t(colour[0]) << 24) | (colour[1] << 16) | (colour[2] << 8) | colour[3];
                        const uint32_t w2 = (uint32_t(colour[4]) << 24) | (colour[5] << 16) | (colour[6] << 8) | colour[7];
                        const etcref::Texel t = etcref::colourTexel(w1, w2, bx, by, f.id == 24);
                        expected[0] = static_cast<uint8_t>(t.r);
                        expected[1] = static_cast<uint8_t>(t.g);
                        expected[2] = static_cast<uint8_t>(t.b);
                        expected[3] = static_cast<uint8_t>(f.id == 23 ? etcref::alphaTexel(block, bx, by) : t.a);
                    }
                    ASSERT_EQ(std::memcmp(got, expected, f.bytesPerTexel), 0)
                        << "format " << f.id << (f.isSigned ? " signed " : " ") << width << "x" << height << " texel "
                        << x << "," << y;
                }
        }
    }
}

TEST(ETCDecodeFastPath, EverySampleOfEveryBaseTableAndMultiplierMatchesThePlainDecoding)
{
    // get16bits11bits also fills the EAC encoder's value tables: every input a block can hold.
    for (int isSigned = 0; isSigned < 2; ++isSigned)
        for (int base = 0; base < 256; ++base)
            for (int row = 0; row < 256; ++row)
                for (int index = 0; index < 8; ++index) {
                    // A block whose every texel has this index: the first texel's sample.
                    uint8_t block[8] = {static_cast<uint8_t>(isSigned ? base - 128 : base), static_cast<uint8_t>(row)};
                    uint64_t field = 0;
                    for (int k = 0; k < 16; ++k) field = (field << 3) | static_cast<uint64_t>(index);
                    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(field >> (40 - 8 * i));
                    const int expected = static_cast<int16_t>(etcref::eacTexel(block, 0, 0, isSigned != 0));
                    const int got = get16bits11bits(base, row & 15, row >> 4, index, isSigned != 0);
                    const int wanted = isSigned ? expected : static_cast<uint16_t>(expected);
                    ASSERT_EQ(got, wanted) << "signed " << isSigned << " base " << base << " row " << row << " index "
                                           << index;
                }
}
