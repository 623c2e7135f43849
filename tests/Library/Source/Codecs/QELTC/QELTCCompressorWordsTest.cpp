// The block words of the class compressors, read back through the decoder: every block decodes as
// the compressor's own state says (its truncated colours, its values, its mode, its flags).
#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "Library/Source/Codecs/QELTC/QELTCCompress.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressor2bpp.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressor4bpp.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressorTiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace qeltexture;

namespace {

using Px = Pixel<unsigned char>;
using Rgba = std::array<int, 4>;

/// @brief Private xorshift generator, so that the pictures do not depend on anyone else.
struct Generator {
    uint64_t state;
    /// @brief The next 32 random bits.
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
};

/// @brief A random picture: smooth ramps, flat patches, noise, and (when asked) transparent and
/// translucent areas, so that every colour form and both 4 bpp modes occur.
std::vector<Px> RandomPicture(uint32_t w, uint32_t h, uint64_t seed, bool bAlpha)
{
    Generator g{seed * 0x9E3779B97F4A7C15ull + 1};
    std::vector<Px> img(size_t(w) * h);
    const uint32_t fx = 1 + g.next() % 9, fy = 1 + g.next() % 9, noise = 1 + g.next() % 64;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            Px& p = img[size_t(y) * w + x];
            const uint32_t n = g.next();
            p.red = uint8_t(x * fx * 4 + (n % noise));
            p.green = uint8_t(y * fy * 5 + ((n >> 8) % noise));
            p.blue = ((x / 4 + y / 4) % 3 == 0) ? uint8_t(40) : uint8_t((n >> 16) & 0xFF);
            p.alpha = 255;
            // Some 16 x 8 areas are one-pixel patterns between two colours (a checkerboard; four
            // levels changing by column or by row), which the direct and the two one-direction
            // 2 bpp modes fit best.
            const uint32_t pattern = (x / 16 * 5 + y / 8 * 3 + uint32_t(seed)) % 6;
            if (pattern >= 1 && pattern <= 3) {
                static const uint32_t kLevels[4] = {0, 3, 5, 8};
                const uint32_t level = pattern == 1 ? ((x + y) % 2) * 8 : kLevels[((pattern == 2 ? x : y) + uint32_t(seed)) % 4];
                const Px lo(20, 200, 60, 255), hi(230, 40, 90, 255);
                for (unsigned ch = 0; ch < 3; ++ch) p[ch] = uint8_t((lo[ch] * (8 - level) + hi[ch] * level) / 8);
            }
            if (bAlpha) {
                const uint32_t region = (x / 6 + 2 * (y / 5) + uint32_t(seed)) % 5;
                if (region == 0) p.alpha = 0;
                else if (region == 1) p.alpha = uint8_t(n >> 24);
                else if (region == 2 && (n >> 24) < 64) p.alpha = 0;
            }
        }
    return img;
}

/// @brief One stored colour as the block format widens it to 8 bits, from the truncation rules of
/// both layouts: opaque 5/5/4 (A) or 5/5/5 (B) bits, translucent alpha 3 and 4/4/3 or 4/4/4 bits.
Rgba Widened(const Px& c, bool bColourA, bool bOpaque, bool bVersion2)
{
    auto w5 = [](int c5) { return (c5 << 3) | (c5 >> 2); };
    auto from4 = [](int c4) { return (c4 << 1) | (c4 >> 3); };
    if (bOpaque) {
        const int b5 = bColourA ? from4(c.blue >> 4) : (c.blue >> 3);
        return {w5(c.red >> 3), w5(c.green >> 3), w5(b5), 255};
    }
    const int b5 = bColourA ? (((c.blue >> 5) << 2) | ((c.blue >> 5) >> 1)) : from4(c.blue >> 4);
    const int a4 = 2 * (c.alpha >> 5) + ((bVersion2 && !bColourA) ? 1 : 0);
    return {w5(from4(c.red >> 4)), w5(from4(c.green >> 4)), w5(b5), a4 * 17};
}

/// @brief Twiddled index of block (x, y) in a power-of-two grid: y bits even, x bits odd, the rest
/// of the longer side above.
uint32_t Twiddled(uint32_t bx, uint32_t by, uint32_t x, uint32_t y)
{
    uint32_t k = 0;
    while ((1u << k) < (bx < by ? bx : by)) ++k;
    uint32_t index = 0;
    for (uint32_t i = 0; i < k; ++i) index |= ((y >> i) & 1u) << (2 * i) | ((x >> i) & 1u) << (2 * i + 1);
    return index | ((bx > by ? x : y) >> k) << (2 * k);
}

/// @brief Little-endian word i of a block.
uint32_t Word(const uint8_t* p, int i)
{
    return uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
           uint32_t(p[4 * i + 3]) << 24;
}

/// @brief Weights in eighths of the 8 x 4 pixels of a 2 bpp block word, with every neighbour taken
/// from the same block (as in an image made of copies of this one block).
std::array<int, 32> Weights2bpp(uint32_t mod, uint32_t colour)
{
    std::array<int, 32> w{};
    if ((colour & 1u) == 0) {
        for (int k = 0; k < 32; ++k) w[k] = ((mod >> k) & 1u) ? 8 : 0;
        return w;
    }
    static const int kWeights[4] = {0, 3, 5, 8};
    int j = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = y & 1; x < 8; x += 2, ++j) {
            uint32_t v = (mod >> (2 * j)) & 3u;
            if (j == 0) v = (v & 2u) | (v >> 1);
            if (j == 10 && (mod & 1u)) v = (v & 2u) | (v >> 1);
            w[8 * y + x] = kWeights[v];
        }
    for (int y = 0; y < 4; ++y)
        for (int x = (y & 1) ^ 1; x < 8; x += 2) {
            const int l = w[8 * y + (x + 7) % 8], r = w[8 * y + (x + 1) % 8];
            const int u = w[8 * ((y + 3) % 4) + x], d = w[8 * ((y + 1) % 4) + x];
            if ((mod & 1u) == 0) w[8 * y + x] = (l + r + u + d + 2) / 4;
            else if (mod & (1u << 20)) w[8 * y + x] = (u + d + 1) / 2;
            else w[8 * y + x] = (l + r + 1) / 2;
        }
    return w;
}

/// @brief Decodes one block word alone (an image of 2 x 2 copies in version 1, of one block in
/// version 2), so that every interpolation sees this block's own colours.
std::vector<uint8_t> DecodeAlone(const uint8_t* block, bool b2bpp, bool bVersion2, uint32_t& w, uint32_t& h)
{
    const uint32_t blocks = bVersion2 ? 1 : 4;
    w = (b2bpp ? 8 : 4) * (bVersion2 ? 1 : 2);
    h = bVersion2 ? 4 : 8;
    std::vector<uint8_t> data(8 * blocks);
    for (uint32_t i = 0; i < blocks; ++i)
        for (int k = 0; k < 8; ++k) data[8 * i + k] = block[k];
    std::vector<uint8_t> out(size_t(w) * h * 4, 0xCD);
    const uint32_t version = bVersion2 ? 1 : 0;
    EXPECT_EQ(QELTCDecompress(data.data(), out.data(), w, h, b2bpp, version), w * h * 4);
    return out;
}

/// @brief 4 bpp: the mode bit and the 16 values of the chosen mode are the block record's.
template <class Trait>
void CheckRecord(const QELTC4bppCompressorT<Trait>& comp, uint32_t x, uint32_t y, uint32_t mod, bool bMode,
                 std::array<int, 32>&)
{
    const auto& record = comp.m_pBlocks[y * comp.m_uiBlocksAcross + x];
    ASSERT_EQ(uint32_t(bMode), uint32_t(record.mode));
    const uint8_t* values = bMode ? record.punchthroughValues : record.standardValues;
    for (int k = 0; k < 16; ++k) EXPECT_EQ((mod >> (2 * k)) & 3u, values[k]) << "pixel " << k;
}

/// @brief 2 bpp: the mode, direct bits, stored values (but the two flag bits) and mode flags are the
/// block record's; the model weights of the chosen mode are returned.
template <class Trait>
void CheckRecord(const QELTC2bppCompressorT<Trait>& comp, uint32_t x, uint32_t y, uint32_t mod, bool bMode,
                 std::array<int, 32>& model)
{
    const auto& record = comp.m_pBlocks[y * comp.m_uiBlocksAcross + x];
    ASSERT_EQ(bMode, record.mode != 0);
    if (record.mode == 0) {
        for (int k = 0; k < 32; ++k) EXPECT_EQ((mod >> k) & 1u, record.directValues[k] == 3 ? 1u : 0u);
    } else {
        int j = 0;
        for (int row = 0; row < 4; ++row)
            for (int col = row & 1; col < 8; col += 2, ++j) {
                const uint32_t keep = (j == 0 || (j == 10 && record.mode != 1)) ? 2u : 3u;
                EXPECT_EQ((mod >> (2 * j)) & keep, record.interpolatedValues[8 * row + col] & keep);
            }
        EXPECT_EQ(mod & 1u, record.mode == 1 ? 0u : 1u);
        if (record.mode != 1) {
            EXPECT_EQ((mod >> 20) & 1u, record.mode == 2 ? 1u : 0u) << "direction";
        }
    }
    uint8_t weights[32];
    comp.getModulationValues(x, y, static_cast<typename QELTC2bppCompressorT<Trait>::eQELTCMode>(record.mode),
                             weights);
    for (int k = 0; k < 32; ++k) model[k] = weights[k];
}

/// One run of a class compressor: format, size, passes and whether the picture has alpha.
struct Case {
    bool b2bpp, bVersion2;
    uint32_t w, h, iterations;
    bool bAlpha;
};

/// @brief Runs a class compressor over a picture the way the entry points do and checks every block
/// word against the compressor's final state, and its decoding against the format rules.
template <class Trait, template <class> class Compressor>
void CheckWords(const Case& c, const std::vector<Px>& img)
{
    Compressor<Trait> comp(img.data(), c.w, c.h);
    ASSERT_TRUE(comp.isValid());
    comp.m_uiIterations = c.iterations;
    {
        QELTCMultiThreadedCompressorT<Trait> driver(&comp, 64);
        driver.preprocess(true);
        driver.compress();
    }
    const uint32_t bx = comp.m_uiBlocksAcross, by = comp.m_uiBlocksDown;
    std::vector<uint8_t> out(size_t(bx) * by * 8, 0xEE);
    comp.getCompressedData(out.data(), !c.bVersion2);

    // The entry point writes the same words (the fastest encoder takes version 2 4 bpp at quality 0).
    if (c.b2bpp || !c.bVersion2 || c.iterations != 0) {
        std::vector<uint8_t> entry(out.size(), 0x11);
        EXPECT_EQ(QELTCCompress(img.data(), entry.data(), c.w, c.h, false, c.b2bpp, c.bVersion2 ? 1 : 0,
                                c.iterations == 0 ? 0 : 1),
                  out.size());
        EXPECT_EQ(entry, out);
    }

    // The whole image decoded: every pixel written as a transparent punch-through value is
    // transparent, also inside a neighbour's hard-transition region.
    if (!c.b2bpp) {
        std::vector<uint8_t> image(size_t(c.w) * c.h * 4, 0xCD);
        ASSERT_EQ(QELTCDecompress(out.data(), image.data(), c.w, c.h, false, c.bVersion2 ? 1u : 0u), c.w * c.h * 4);
        for (uint32_t y = 0; y < by; ++y)
            for (uint32_t x = 0; x < bx; ++x) {
                const uint8_t* block = &out[8 * size_t(c.bVersion2 ? y * bx + x : Twiddled(bx, by, x, y))];
                if ((Word(block, 1) & 1u) == 0) continue;
                for (uint32_t k = 0; k < 16; ++k)
                    if (((Word(block, 0) >> (2 * k)) & 3u) == 2) {
                        const size_t pixel = size_t(y * 4 + k / 4) * c.w + x * 4 + k % 4;
                        EXPECT_EQ(image[pixel * 4 + 3], 0) << "block " << x << "," << y << " pixel " << k;
                    }
            }
    }

    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            SCOPED_TRACE(testing::Message() << "block " << x << "," << y);
            const uint32_t b = y * bx + x;
            const uint8_t* block = &out[8 * size_t(c.bVersion2 ? b : Twiddled(bx, by, x, y))];
            const uint32_t mod = Word(block, 0), colour = Word(block, 1);
            const auto& record = comp.m_pBlocks[b];
            (void)record;
            const bool bMode = (colour & 1u) != 0;

            // Mode bit, values and flags against the compressor's records.
            std::array<int, 32> model{};
            CheckRecord(comp, x, y, mod, bMode, model);
            if (c.bVersion2) {
                // A block whose hard region (itself and its right, lower and lower-right
                // neighbours) holds, at 4 bpp, a punch-through block or, at 2 bpp, a block of both
                // fully transparent and fully opaque texels is written soft.
                bool bSoft = false;
                for (uint32_t n = 0; n < 4; ++n) {
                    const uint32_t nx = (x + n % 2) % bx, ny = (y + n / 2) % by;
                    if (!c.b2bpp) {
                        bSoft = bSoft || (Word(&out[8 * size_t(ny * bx + nx)], 1) & 1u) != 0;
                        continue;
                    }
                    bool bTransparent = false, bOpaque = false;
                    for (uint32_t k = 0; k < 32; ++k) {
                        const uint8_t alpha = img[size_t(ny * 4 + k / 8) * c.w + nx * 8 + k % 8].alpha;
                        bTransparent = bTransparent || alpha == 0;
                        bOpaque = bOpaque || alpha == 255;
                    }
                    bSoft = bSoft || (bTransparent && bOpaque);
                }
                EXPECT_EQ((colour >> 15) & 1u, uint32_t(comp.m_pHardTransitionFlags[b] && !bSoft)) << "hard";
            }

            // Colours as the format stores them: the opaque forms exactly when the alphas are 255.
            const Px& a = comp.m_pColoursA[b];
            const Px& bb = comp.m_pColoursB[b];
            const bool bOpaqueA = c.bVersion2 ? (a.alpha == 255 && bb.alpha == 255) : a.alpha == 255;
            const bool bOpaqueB = c.bVersion2 ? bOpaqueA : bb.alpha == 255;
            EXPECT_EQ((colour >> 31) & 1u, uint32_t(bOpaqueB));
            if (!c.bVersion2) {
                EXPECT_EQ((colour >> 15) & 1u, uint32_t(bOpaqueA));
            }
            const Rgba wa = Widened(a, true, bOpaqueA, c.bVersion2), wb = Widened(bb, false, bOpaqueB, c.bVersion2);

            // The block decoded alone: every pixel is the blend of the stored colours by its weight.
            // A hard punch-through block reads its own colours through the local palette, which the
            // compressors do not model; its flag was checked above and is left out here.
            uint8_t alone[8];
            for (int k = 0; k < 8; ++k) alone[k] = block[k];
            if (c.bVersion2 && !c.b2bpp && bMode) alone[5] &= 0x7F;
            uint32_t dw = 0, dh = 0;
            const std::vector<uint8_t> decoded = DecodeAlone(alone, c.b2bpp, c.bVersion2, dw, dh);
            const std::array<int, 32> w2 = c.b2bpp ? Weights2bpp(mod, colour) : std::array<int, 32>{};
            const uint32_t bw = c.b2bpp ? 8 : 4;
            for (uint32_t py = 0; py < 4; ++py)
                for (uint32_t px = 0; px < bw; ++px) {
                    const uint32_t k = py * bw + px;
                    int weight = 0;
                    bool bTransparent = false;
                    if (c.b2bpp) {
                        weight = w2[k];
                    } else {
                        const uint32_t v = (mod >> (2 * k)) & 3u;
                        static const int kStandard[4] = {0, 3, 5, 8}, kPunch[4] = {0, 4, 4, 8};
                        weight = bMode ? kPunch[v] : kStandard[v];
                        bTransparent = bMode && v == 2;
                    }
                    Rgba expect;
                    for (int ch = 0; ch < 4; ++ch) expect[ch] = (wa[ch] * (8 - weight) + wb[ch] * weight) / 8;
                    if (bTransparent) {
                        expect[3] = 0;
                        if (c.bVersion2) expect[0] = expect[1] = expect[2] = 0;
                    }
                    const uint8_t* got = &decoded[(size_t(py) * dw + px) * 4];
                    EXPECT_EQ(Rgba({got[0], got[1], got[2], got[3]}), expect) << "pixel " << px << "," << py;
                }

            // 2 bpp: where the decoder reads only this block's written values, its weights are the
            // compressor's model weights.
            if (c.b2bpp && record.mode != 0) {
                for (int py = 0; py < 4; ++py)
                    for (int px = 0; px < 8; ++px) {
                        const bool bStored = (px + py) % 2 == 0;
                        const bool bOverwritten = (px == 0 && py == 0) || (px == 4 && py == 2 && record.mode != 1);
                        const bool bNearOverwritten = (px + py == 1) || (py == 2 && (px == 3 || px == 5)) ||
                                                      (px == 4 && (py == 1 || py == 3));
                        const bool bInside = record.mode == 1   ? (px > 0 && px < 7 && py > 0 && py < 3)
                                             : record.mode == 2 ? (py > 0 && py < 3)
                                                                : (px > 0 && px < 7);
                        if (bStored ? bOverwritten : (!bInside || bNearOverwritten)) continue;
                        EXPECT_EQ(w2[8 * py + px], model[8 * py + px]) << "weight " << px << "," << py;
                    }
            }
        }
}

} // namespace

// Random pictures of every class-compressor format, with and without alpha, at 0 and 8 passes:
// every word decodes as the compressor's state says.
TEST(QELTCCompressorWords, DecodeAsTheCompressorModels)
{
    const Case cases[] = {
        {false, false, 32, 16, 0, false}, {false, false, 32, 16, 8, true}, {false, false, 16, 32, 8, false},
        {true, false, 32, 16, 0, true},   {true, false, 64, 8, 8, false},  {true, false, 16, 16, 8, true},
        {false, true, 20, 12, 0, true},   {false, true, 20, 12, 8, true},  {false, true, 12, 8, 8, false},
        {true, true, 24, 12, 0, true},    {true, true, 24, 12, 8, false},  {true, true, 40, 4, 8, true},
    };
    for (uint64_t seed = 1; seed <= 3; ++seed)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (c.bVersion2 ? "v2 " : "v1 ") << (c.b2bpp ? "2bpp " : "4bpp ") << c.w
                                            << "x" << c.h << " passes " << c.iterations << " seed " << seed);
            const std::vector<Px> img = RandomPicture(c.w, c.h, seed + c.w * 7 + c.iterations, c.bAlpha);
            if (c.b2bpp) {
                if (c.bVersion2) CheckWords<QELTCVersion2Trait, QELTC2bppCompressorT>(c, img);
                else CheckWords<QELTCVersion1Trait, QELTC2bppCompressorT>(c, img);
            } else {
                if (c.bVersion2) CheckWords<QELTCVersion2Trait, QELTC4bppCompressorT>(c, img);
                else CheckWords<QELTCVersion1Trait, QELTC4bppCompressorT>(c, img);
            }
        }
}

namespace {

/// @brief The blocks of a class compressor run through the tile driver, or, when bByHand, through
/// the pass order the driver must follow: preprocess, then per pass the modulation step, the
/// upscaling and the colour refinement, with no step after the last refinement.
template <class Trait, template <class> class Compressor>
std::vector<uint8_t> RunPasses(const std::vector<Px>& img, uint32_t w, uint32_t h, uint32_t passes, bool bByHand)
{
    Compressor<Trait> comp(img.data(), w, h);
    EXPECT_TRUE(comp.isValid());
    comp.m_uiIterations = passes;
    if (bByHand) {
        comp.preprocess(true);
        for (uint32_t i = 0; i < passes; ++i) {
            comp.calculateModulations(0, comp.m_uiBlocksAcross, 0, comp.m_uiBlocksDown);
            comp.interpolateColoursAB();
            comp.optimizeColoursAB(0, comp.m_uiBlocksAcross, 0, comp.m_uiBlocksDown);
        }
    } else {
        QELTCMultiThreadedCompressorT<Trait> driver(&comp, 64);
        driver.preprocess(true);
        driver.compress();
    }
    std::vector<uint8_t> out(size_t(comp.m_uiBlocksAcross) * comp.m_uiBlocksDown * 8);
    comp.getCompressedData(out.data(), !Trait::bVersion2);
    return out;
}

} // namespace

// The tile driver runs modulation, upscaling and refinement in that order each pass, whatever the
// tiling, for every format and pass count.
TEST(QELTCCompressorWords, DriverPassOrder)
{
    const std::vector<Px> img = RandomPicture(32, 32, 77, true);
    for (uint32_t passes : {0u, 1u, 3u}) {
        SCOPED_TRACE(passes);
        EXPECT_EQ((RunPasses<QELTCVersion1Trait, QELTC4bppCompressorT>(img, 32, 32, passes, false)),
                  (RunPasses<QELTCVersion1Trait, QELTC4bppCompressorT>(img, 32, 32, passes, true)));
        EXPECT_EQ((RunPasses<QELTCVersion1Trait, QELTC2bppCompressorT>(img, 32, 32, passes, false)),
                  (RunPasses<QELTCVersion1Trait, QELTC2bppCompressorT>(img, 32, 32, passes, true)));
        EXPECT_EQ((RunPasses<QELTCVersion2Trait, QELTC4bppCompressorT>(img, 32, 32, passes, false)),
                  (RunPasses<QELTCVersion2Trait, QELTC4bppCompressorT>(img, 32, 32, passes, true)));
        EXPECT_EQ((RunPasses<QELTCVersion2Trait, QELTC2bppCompressorT>(img, 32, 32, passes, false)),
                  (RunPasses<QELTCVersion2Trait, QELTC2bppCompressorT>(img, 32, 32, passes, true)));
    }
}

// The alphas that the version-2 compressors model for a pair of colours are the alphas the decoder
// shows for the word that setColours writes: a one-block picture (its own neighbour everywhere)
// whose values are all 0 shows colour A, all 3 colour B.
TEST(QELTCCompressorWords, Version2ModelledAlphasAreTheDecodedAlphas)
{
    const int alphas[][2] = {{255, 255}, {255, 0}, {0, 255}, {0, 0}, {128, 200}, {31, 32}, {254, 255}, {255, 254}};
    for (const auto& pair : alphas) {
        SCOPED_TRACE(testing::Message() << pair[0] << ", " << pair[1]);
        const Px a(200, 100, 50, uint8_t(pair[0])), b(40, 220, 160, uint8_t(pair[1]));
        unsigned char alphaA = 0, alphaB = 0;
        QELTCIIBlockData::decodedAlphas(a, b, alphaA, alphaB);
        for (uint32_t modulation : {0x00000000u, 0xFFFFFFFFu}) {
            QELTCIIBlockData block;
            block.u32ModulationData = modulation;
            block.u32ColourData = 0;
            block.setColours(a, b);
            uint8_t data[8];
            QELTCStoreBlockData(data, block);
            std::vector<Px> out(16);
            ASSERT_EQ(QELTCDecompress(data, out.data(), 4, 4, false, 1), 64u);
            EXPECT_EQ(out[5].alpha, modulation == 0 ? alphaA : alphaB);
        }
    }
    // The version-2 colour order swaps A and B when the word then decodes their alphas strictly
    // nearer: a fully opaque A with a fully transparent B (exact once swapped: 0 and 255), or an
    // opaque A with a translucent B (238 and 221 for 255 and 200; 204 and 255 once swapped). The
    // order chosen by luminance stays otherwise, and always in version 1.
    struct Order {
        int alphaA, alphaB;
        bool bSwapped;
    };
    const Order orders[] = {{255, 0, true},    {255, 200, true}, {0, 255, false},
                            {255, 255, false}, {0, 0, false},    {200, 100, false}};
    for (const Order& o : orders) {
        SCOPED_TRACE(testing::Message() << "order " << o.alphaA << ", " << o.alphaB);
        Px a(10, 20, 30, uint8_t(o.alphaA)), b(200, 210, 220, uint8_t(o.alphaB));
        const Px a0 = a, b0 = b;
        QELTCVersion2Trait::orderColours(a, b);
        EXPECT_EQ(a, o.bSwapped ? b0 : a0);
        EXPECT_EQ(b, o.bSwapped ? a0 : b0);
        Px c = a0, d = b0;
        QELTCVersion1Trait::orderColours(c, d);
        EXPECT_EQ(c, a0);
        EXPECT_EQ(d, b0);
    }
}
