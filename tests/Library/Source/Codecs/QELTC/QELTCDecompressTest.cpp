/*
 * Runs the QELTC decoders on block data and compares the result with expected texels, byte counts
 * or a second decode. Hand-built blocks pin individual format rules through closures that give the
 * expected colour of a texel, while pseudo-random blocks check sizes, padding and agreement
 * between two decoders. Version argument 0 selects version 1 and 1 selects version 2. Calls
 * through the entry point mostly go through one helper that sizes the output to the visible texels
 * and fills it with a known byte first, so untouched texels can be noticed.
 */
#include "Library/Source/Codecs/QELTC/QELTC.h"

#include "Library/Source/Codecs/QELTC/QELTCDecompressV1.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"
#include "tests/Library/Source/Codecs/QELTC/QELTCTestBlocks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace qeltctest;

namespace {

/// @brief Decodes through the entry point into an exactly sized output; the result count too.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& data, uint32_t w, uint32_t h, bool b2bpp,
                            uint32_t version, uint32_t* result = nullptr, uint8_t prefill = 0xCD)
{
    // Widening w before multiplying keeps the size out of 32-bit arithmetic. The prefill byte
    // survives wherever the decoder does not write, which the size sweep uses to find skipped
    // texels.
    std::vector<uint8_t> out(size_t(w) * h * 4, prefill);
    const uint32_t r = qeltexture::QELTCDecompress(data.data(), out.data(), w, h, b2bpp, version);
    if (result) *result = r;
    return out;
}

/// @brief Repeats a block list n times (a uniform grid looks the same in any block order).
std::vector<std::pair<uint32_t, uint32_t>> Repeat(std::pair<uint32_t, uint32_t> block, int n)
{
    return std::vector<std::pair<uint32_t, uint32_t>>(n, block);
}

// One image with its expected decoding. In the rows below, the first word of a block carries the
// texel values and the second the two colours and flags.
struct Case {
    const char* name;
    uint32_t version;
    bool b2bpp;
    uint32_t width, height;
    std::vector<std::pair<uint32_t, uint32_t>> blocks; // in storage order
    // A negative red channel in the returned colour tells the test to skip that texel.
    std::function<RGBA(int x, int y)> expect;
};

/// @brief Weight maps of a one-block 2 bpp interpolated image: listed texels, 0 elsewhere.
std::function<RGBA(int, int)> WeightMap(std::vector<std::array<int, 3>> weights, int periodX = 8, int periodY = 4)
{
    // Captured by value because the closure outlives this call. The modulo repeats the map for
    // images made of identical blocks. For 0x0000000C only stored texel (2, 0) has weight 8, so an
    // interpolated neighbour gets (8 + 0 + 0 + 0) / 4 = 2; the left-right and up-down filters give
    // (8 + 0) / 2 = 4. Row 3 is a neighbour of row 0 because the image wraps.
    return [weights, periodX, periodY](int x, int y) {
        int w = 0;
        // There is no early exit, so if a texel were listed twice the last entry would win.
        for (const auto& e : weights)
            if (e[0] == x % periodX && e[1] == y % periodY) w = e[2];
        return Blend(kRed, kBlue, w);
    };
}

/// @brief Hand-built images whose decodings follow from the block format rules.
std::vector<Case> HandBuiltCases()
{
    // Byte 0xE4 is 11 10 01 00 in binary; read from the low pair up it gives values 0, 1, 2, 3
    // across a row. Weight 3 leaves red at 255 * 5 / 8 = 159 and blue at 255 * 3 / 8 = 95, both
    // truncated.
    const auto ramp = [](int x, int) {
        static const RGBA row[4] = {{255, 0, 0, 255}, {159, 0, 95, 255}, {95, 0, 159, 255}, {0, 0, 255, 255}};
        return row[x % 4];
    };
    // Value 1 is the even mix, 255 / 2 = 127. The colour of value 2 is a parameter because the two
    // versions differ only there.
    const auto punch = [](RGBA transparent) {
        return [transparent](int x, int) {
            // Not static, unlike the ramp: a static row would be built once and keep the
            // transparent colour of whichever case ran first.
            const RGBA row[4] = {kRed, {127, 0, 127, 255}, transparent, kBlue};
            return row[x % 4];
        };
    };
    const auto flat = [](RGBA c) { return [c](int, int) { return c; }; };
    // The list is indexed by x without a modulo, so it needs one entry for each column of the
    // image.
    const auto redRow = [](std::vector<int> reds) {
        return [reds](int x, int) { return RGBA{reds[x], 0, 0, 255}; };
    };
    // The translucent blends use value 2, weight 5: alpha is 238 * 3 / 8 = 89 when B has alpha 0,
    // and (238 * 3 + 17 * 5) / 8 = 99 when B has alpha 17. In the wrap rows the block colours sit
    // at x = 2 and x = 6, so red falls by a quarter per texel between them: 255, 191, 127, 63, 0.
    std::vector<Case> cases = {
        // Four-bit standard ramp: weights 0, 3, 5, 8 along each row.
        {"v2 4bpp ramp", 1, false, 4, 4, {{0xE4E4E4E4u, 0x801F7C00u}}, ramp},
        {"v1 4bpp ramp", 0, false, 8, 8, Repeat({0xE4E4E4E4u, 0x801FFC00u}, 4), ramp},
        // Punch-through: value 2 is transparent; version 2 also clears its colour.
        {"v2 4bpp punch-through", 1, false, 4, 4, {{0xE4E4E4E4u, 0x801F7C01u}}, punch({0, 0, 0, 0})},
        {"v1 4bpp punch-through", 0, false, 8, 8, Repeat({0xE4E4E4E4u, 0x801FFC01u}, 4), punch({127, 0, 127, 0})},
        // Hard flag with punch-through: the palette gives Pb everywhere but P's own texel.
        {"v2 4bpp hard punch-through", 1, false, 4, 4, {{0x55555555u, 0x801FFC01u}},
         [](int x, int y) { return (x == 2 && y == 2) ? RGBA{159, 0, 95, 255} : kBlue; }},
        {"v2 4bpp punch-through without hard", 1, false, 4, 4, {{0x55555555u, 0x801F7C01u}},
         flat({127, 0, 127, 255})},
        // Translucent colours: A alpha 7 -> 14 -> 238; B alpha 0 -> 0 (v1) or 1 -> 17 (v2).
        {"v1 translucent A", 0, false, 8, 8, Repeat({0, 0x000F7F00u}, 4), flat({255, 0, 0, 238})},
        {"v2 translucent A", 1, false, 4, 4, {{0, 0x000F7F00u}}, flat({255, 0, 0, 238})},
        {"v1 translucent B", 0, false, 8, 8, Repeat({0xFFFFFFFFu, 0x000F7F00u}, 4), flat({0, 0, 255, 0})},
        {"v2 translucent B", 1, false, 4, 4, {{0xFFFFFFFFu, 0x000F7F00u}}, flat({0, 0, 255, 17})},
        {"v1 translucent blend", 0, false, 8, 8, Repeat({0xAAAAAAAAu, 0x000F7F00u}, 4), flat({95, 0, 159, 89})},
        {"v2 translucent blend", 1, false, 4, 4, {{0xAAAAAAAAu, 0x000F7F00u}}, flat({95, 0, 159, 99})},
        // Two blocks, red and black: 5-bit interpolation with the grid wrapping at the edges.
        {"v2 4bpp wrap", 1, false, 8, 4, {{0, 0xFC007C00u}, {0, 0x80000000u}},
         redRow({127, 191, 255, 191, 127, 63, 0, 63})},
        {"v1 4bpp wrap", 0, false, 8, 8, {{0, 0xFC00FC00u}, {0, 0xFC00FC00u}, {0, 0x80008000u}, {0, 0x80008000u}},
         redRow({127, 191, 255, 191, 127, 63, 0, 63})},
        // Hard flag on the red block: its window shows each block's own colours.
        {"v2 4bpp hard standard", 1, false, 8, 4, {{0, 0xFC00FC00u}, {0, 0x80000000u}},
         redRow({127, 191, 255, 255, 0, 0, 0, 63})},
        // Twiddled order of version 1: index 1 is block (0, 1), index 2 is block (1, 0).
        {"v1 twiddle", 0, false, 8, 8,
         {{0, 0xFC00FC00u}, {0, 0x83E083E0u}, {0, 0x801F801Eu}, {0, 0xFFFFFFFEu}},
         [](int x, int y) -> RGBA {
             // Only the texel at offset (2, 2) of a block shows that block's colour unmixed; the
             // others blend neighbouring blocks and would say less about the order, so they are
             // skipped.
             if (x % 4 != 2 || y % 4 != 2) return {-1, -1, -1, -1};
             if (x == 2 && y == 2) return kRed;
             // Blue is stored third and green second. A decoder reading the blocks row by row
             // would swap these two corners.
             if (x == 6 && y == 2) return kBlue;
             if (x == 2 && y == 6) return kGreen;
             return kWhite;
         }},
        // Two bits per pixel, interpolated: the four-neighbour, left-right and up-down filters.
        {"v2 2bpp four neighbours", 1, true, 8, 4, {{0x0000000Cu, 0x801F7C01u}},
         WeightMap({{2, 0, 8}, {1, 0, 2}, {3, 0, 2}, {2, 1, 2}, {2, 3, 2}})},
        {"v2 2bpp left-right", 1, true, 8, 4, {{0x0000000Du, 0x801F7C01u}},
         WeightMap({{2, 0, 8}, {1, 0, 4}, {3, 0, 4}})},
        {"v2 2bpp up-down", 1, true, 8, 4, {{0x0010000Du, 0x801F7C01u}},
         WeightMap({{2, 0, 8}, {2, 1, 4}, {2, 3, 4}})},
        {"v2 2bpp texel 0 from bit 1", 1, true, 8, 4, {{0x00000002u, 0x801F7C01u}},
         WeightMap({{0, 0, 8}, {1, 0, 2}, {7, 0, 2}, {0, 1, 2}, {0, 3, 2}})},
        {"v2 2bpp texel 0 left-right", 1, true, 8, 4, {{0x00000003u, 0x801F7C01u}},
         WeightMap({{0, 0, 8}, {1, 0, 4}, {7, 0, 4}})},
        {"v1 2bpp four neighbours", 0, true, 16, 8, Repeat({0x0000000Cu, 0x801FFC01u}, 4),
         WeightMap({{2, 0, 8}, {1, 0, 2}, {3, 0, 2}, {2, 1, 2}, {2, 3, 2}})},
        {"v1 2bpp up-down", 0, true, 16, 8, Repeat({0x0010000Du, 0x801FFC01u}, 4),
         WeightMap({{2, 0, 8}, {2, 1, 4}, {2, 3, 4}})},
        // Neighbours across the block edge and the image wrap come from a direct block.
        {"v2 2bpp across blocks", 1, true, 16, 4, {{0x00000001u, 0x801F7C01u}, {0xFFFFFFFFu, 0x801F7C00u}},
         [](int x, int y) {
             if (x >= 8) return kBlue;
             // Texels with x + y odd are the interpolated ones. At x = 7 the right neighbour is x
             // = 8, and at x = 0 the left neighbour wraps to x = 15; both lie in the blue block,
             // so the average is (0 + 8) / 2 = 4.
             const bool half = (x == 7 && (y == 0 || y == 2)) || (x == 0 && (y == 1 || y == 3));
             return Blend(kRed, kBlue, half ? 4 : 0);
         }},
        {"v2 2bpp direct", 1, true, 8, 4, {{0x000000FFu, 0x801F7C00u}},
         [](int, int y) { return y == 0 ? kBlue : kRed; }},
        {"v1 2bpp direct", 0, true, 16, 8, Repeat({0x000000FFu, 0x801FFC00u}, 4),
         [](int, int y) { return y % 4 == 0 ? kBlue : kRed; }},
    };
    return cases;
}

} // namespace

// Decodes each hand-built image and compares it texel by texel; the trace names the failing case.
TEST(QELTCDecompressTest, HandBuiltBlocksDecodeByTheFormatRules)
{
    for (const Case& c : HandBuiltCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = Blocks(c.blocks);
        uint32_t result = 0;
        const std::vector<uint8_t> out = Decode(data, c.width, c.height, c.b2bpp, c.version, &result);
        // The byte count is checked first, so a refused image is reported as such and not as a
        // wrong texel.
        ASSERT_EQ(result, c.width * c.height * 4);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                const RGBA want = c.expect(int(x), int(y));
                if (want[0] < 0) continue;
                ASSERT_EQ(At(out, c.width, x, y), want) << "texel " << x << "," << y;
            }
    }
}

TEST(QELTCDecompressTest, SizeQueryAndRefusedSizes)
{
    // 32 bytes are four blocks, what version 1 reads for a 4 x 4 or 4 x 1 level after rounding it
    // up to 8 x 8.
    const std::vector<uint8_t> data(32, 0);
    const uint32_t w4 = 4, w0 = 0, big = 65536, h1 = 1;
    const uint32_t v1 = 0, v2 = 1;
    // A null output asks only for the size, 4 * 4 * 4 = 64 bytes, and the query works with or
    // without input data.
    EXPECT_EQ(qeltexture::QELTCDecompress(nullptr, nullptr, w4, w4, false, v1), 64u);
    EXPECT_EQ(qeltexture::QELTCDecompress(data.data(), nullptr, w4, w4, true, v2), 64u);
    // A byte count that does not fit 32 bits is refused, also as a size query.
    EXPECT_EQ(qeltexture::QELTCDecompress(nullptr, nullptr, big, big, false, v2), 0u);
    std::vector<uint8_t> out(64, 0);
    EXPECT_EQ(qeltexture::QELTCDecompress(data.data(), out.data(), w0, w4, false, v2), 0u);
    EXPECT_EQ(qeltexture::QELTCDecompress(data.data(), out.data(), w4, w0, false, v1), 0u);
    // The count covers the visible 4 x 1 texels, not the larger stored area.
    EXPECT_EQ(qeltexture::QELTCDecompress(data.data(), out.data(), w4, h1, false, v1), 4u * 4u);
}

TEST(QELTCDecompressTest, Version1RefusesGridsThatAreNotPowersOfTwo)
{
    struct Refusal {
        uint32_t w, h;
        bool b2bpp;
        bool accepted;
    };
    // The last block of a 6 x 6 grid is (5, 5); interleaving 101 with 101 gives 110011, which is
    // 51. Acceptance depends on the block counts after rounding, not on the texel size.
    const Refusal cases[] = {
        {24, 24, false, false}, // 6 x 6 blocks: the twiddled index would reach block 51 of 36
        {24, 8, false, false},  {8, 24, false, false}, {48, 8, true, false},
        {12, 12, false, true},  // rounded to 16 x 16: 4 x 4 blocks
        {32, 16, false, true},  {64, 8, true, true},   {17, 8, true, true}, // 17 -> 32 wide
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const uint32_t bw = c.b2bpp ? 8 : 4;
        // Version 1 stores at least two blocks each way. For 17 texels at 2 bpp this is (17 + 15)
        // / 16 * 16 = 32, or four blocks, which is accepted.
        const uint32_t rw = (c.w + 2 * bw - 1) / (2 * bw) * (2 * bw);
        const uint32_t rh = (c.h + 7) / 8 * 8;
        const std::vector<uint8_t> data = RandomBytes(size_t(rw) * rh * (c.b2bpp ? 2 : 4) / 8, 7);
        // Starts at 1, a value no row expects, so a leftover cannot pass for a refusal.
        uint32_t result = 1;
        Decode(data, c.w, c.h, c.b2bpp, 0, &result);
        EXPECT_EQ(result, c.accepted ? c.w * c.h * 4 : 0u);
    }
}

TEST(QELTCDecompressTest, EverySizeWritesEveryTexelAndMatchesThePaddedDecode)
{
    // The sides lie on and next to multiples of the block sizes, where rounding changes its
    // result.
    const uint32_t sides[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 17, 31, 32, 33};
    for (uint32_t version : {0u, 1u}) {
        for (bool b2bpp : {false, true}) {
            const uint32_t bw = b2bpp ? 8 : 4;
            for (uint32_t w : sides) {
                for (uint32_t h : sides) {
                    SCOPED_TRACE("v" + std::to_string(version) + (b2bpp ? " 2bpp " : " 4bpp ") +
                                 std::to_string(w) + "x" + std::to_string(h));
                    // The stored area of the level: the data-size rule of each format.
                    const uint32_t fx = version == 0 ? 2 * bw : bw;
                    const uint32_t fy = version == 0 ? 8 : 4;
                    const uint32_t rw = (w + fx - 1) / fx * fx;
                    const uint32_t rh = (h + fy - 1) / fy * fy;
                    // n & (n - 1) is zero for a power of two, and the counts are at least 1 here.
                    // A width of 17 at 4 bpp rounds to 24, six blocks, so version 1 must refuse
                    // it.
                    const bool pow2 = ((rw / bw) & (rw / bw - 1)) == 0 && ((rh / 4) & (rh / 4 - 1)) == 0;
                    const bool accepted = version != 0 || pow2;
                    const std::vector<uint8_t> data =
                        RandomBytes(size_t(rw) * rh * (b2bpp ? 2 : 4) / 8, w * 131 + h * 7 + version);
                    uint32_t r0 = 0, r1 = 0;
                    // The same data is decoded over two different fills. An unwritten texel would
                    // keep 0x00 in one output and 0xFF in the other, so comparing them exposes it.
                    const std::vector<uint8_t> a = Decode(data, w, h, b2bpp, version, &r0, 0x00);
                    const std::vector<uint8_t> b = Decode(data, w, h, b2bpp, version, &r1, 0xFF);
                    ASSERT_EQ(r0, accepted ? w * h * 4 : 0u);
                    ASSERT_EQ(r1, r0);
                    if (!accepted) continue;
                    ASSERT_EQ(a, b) << "a texel was left unwritten";
                    // The level is the top-left corner of its stored area decoded whole.
                    const std::vector<uint8_t> whole = Decode(data, rw, rh, b2bpp, version);
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x)
                            ASSERT_EQ(At(a, w, x, y), At(whole, rw, x, y)) << x << "," << y;
                }
            }
        }
    }
}

TEST(QELTCDecompressTest, Version1DecoderAndKernelDecoderAgreeOnPowerOfTwoGrids)
{
    struct Grid {
        int w, h;
        bool b2bpp;
    };
    // These sizes already fill whole stored areas of at least two blocks each way, so neither
    // decoder has to pad or crop.
    const Grid grids[] = {{8, 8, false},   {16, 8, false},  {8, 16, false}, {32, 32, false}, {64, 16, false},
                          {16, 128, false}, {16, 8, true},  {32, 8, true},  {16, 16, true},  {64, 64, true},
                          {128, 16, true}};
    for (const Grid& g : grids) {
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::to_string(g.w) + "x" + std::to_string(g.h) + (g.b2bpp ? " 2bpp" : " 4bpp") +
                         " seed " + std::to_string(seed));
            const std::vector<uint8_t> data = RandomBytes(size_t(g.w) * g.h * (g.b2bpp ? 2 : 4) / 8, seed * 977);
            // The fills differ so that a texel skipped by both decoders still makes the buffers
            // unequal.
            std::vector<uint8_t> v1(size_t(g.w) * g.h * 4, 1), kernel(size_t(g.w) * g.h * 4, 2);
            // The two decoders report differently: this one returns the number of input bytes
            // read, the kernel decoder returns 1 on success.
            ASSERT_EQ(qeltexture::QELTDecompressQELTC(data.data(), g.b2bpp ? 1 : 0, g.w, g.h, v1.data()),
                      int(data.size()));
            ASSERT_EQ(qeltc_decompress(data.data(), kernel.data(), uint32_t(g.w), uint32_t(g.h), 0, g.b2bpp ? 1 : 0),
                      1);
            ASSERT_EQ(v1, kernel);
        }
    }
}

TEST(QELTCDecompressTest, Version1DecoderReturnsTheBytesOfTheAreaItRead)
{
    // A 4 x 4 level at 4 bpp reads the 8 x 8 area of four blocks; 1 x 1 at 2 bpp reads 16 x 8.
    const std::vector<uint8_t> data = RandomBytes(32, 3);
    // Sized for 4 x 4 texels, the largest level decoded here.
    std::vector<uint8_t> out(4 * 4 * 4);
    // 8 * 8 texels at 4 bits and 16 * 8 texels at 2 bits both come to 32 bytes.
    EXPECT_EQ(qeltexture::QELTDecompressQELTC(data.data(), 0, 4, 4, out.data()), 32);
    EXPECT_EQ(qeltexture::QELTDecompressQELTC(data.data(), 1, 1, 1, out.data()), 32);
    // A zero side or null input gives a count of 0.
    EXPECT_EQ(qeltexture::QELTDecompressQELTC(data.data(), 0, 0, 4, out.data()), 0);
    EXPECT_EQ(qeltexture::QELTDecompressQELTC(nullptr, 0, 4, 4, out.data()), 0);
}
