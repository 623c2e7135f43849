#include "Library/Source/Codecs/QELTC/QELTCCompressorSection.h"

#include "Library/Source/Codecs/QELTC/QELTC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using qeltexture::Pixel;

namespace {

using Px = Pixel<unsigned char>;

/// @brief Encodes a w x h image of pixels; returns the (modulation, colour) words of each block.
std::vector<std::pair<uint32_t, uint32_t>> Encode(const std::vector<Px>& img, uint32_t w, uint32_t h)
{
    std::vector<uint8_t> out(size_t(w) * h / 2, 0xCD);
    EXPECT_EQ(qeltexture::QELTC2SectionCompress(img.data(), out.data(), w, h), 1u);
    std::vector<std::pair<uint32_t, uint32_t>> words;
    for (size_t b = 0; b < out.size(); b += 8) {
        uint32_t m = 0, c = 0;
        for (int i = 0; i < 4; ++i) {
            m |= uint32_t(out[b + i]) << (8 * i);
            c |= uint32_t(out[b + 4 + i]) << (8 * i);
        }
        words.push_back({m, c});
    }
    return words;
}

/// @brief Encodes and decodes a w x h image through the version-2 4 bpp decoder.
std::vector<Px> RoundTrip(const std::vector<Px>& img, uint32_t w, uint32_t h)
{
    std::vector<uint8_t> data(size_t(w) * h / 2);
    EXPECT_EQ(qeltexture::QELTC2SectionCompress(img.data(), data.data(), w, h), 1u);
    std::vector<Px> out(size_t(w) * h);
    EXPECT_EQ(qeltexture::QELTCDecompress(data.data(), out.data(), w, h, false, 1), w * h * 4);
    return out;
}

/// @brief A 4 x 4 block filled with one pixel.
std::vector<Px> Flat(Px p) { return std::vector<Px>(16, p); }

} // namespace

// Block words of hand-built blocks whose encoding follows from the rules.
TEST(QELTC2SectionCompress, HandBuiltBlockWords)
{
    struct Case {
        const char* name;
        std::vector<Px> block;
        uint32_t modulation, colour;
    };
    std::vector<Case> cases;
    // One opaque colour: A = B, hard-transition flag, modulation 0.
    cases.push_back({"flat", Flat(Px(200, 100, 50, 255)), 0u, 0xE586E586u});
    // Pixel 0 black and the right half white: A black, B white, value 3 at the white pixels.
    std::vector<Px> halves = Flat(Px(0, 0, 0, 255));
    for (int k = 0; k < 16; ++k)
        if (k % 4 >= 2) halves[k] = Px(255, 255, 255, 255);
    cases.push_back({"black-white", halves, 0xF0F0F0F0u, 0xFFFF8000u});
    // One colour, some pixels transparent: punch-through, value 2 where transparent and 1 elsewhere.
    std::vector<Px> punch = Flat(Px(10, 200, 30, 255));
    punch[5] = punch[6] = punch[15] = Px(10, 200, 30, 0);
    const uint32_t punchMod = 0x55555555u ^ (3u << 10) ^ (3u << 12) ^ (3u << 30);
    cases.push_back({"punch-through", punch, punchMod, 0x87230723u});
    // The same with a transparent pixel 0: the colour keeps the alpha of its visible pixels.
    std::vector<Px> punch0 = punch;
    punch0[0] = Px(10, 200, 30, 0);
    cases.push_back({"punch-through, pixel 0 transparent", punch0, punchMod ^ 3u, 0x87230723u});
    // Transparent pixels of another colour leave the colours to the visible pixels: the same words.
    std::vector<Px> punchWhite = punch;
    punchWhite[5] = punchWhite[6] = punchWhite[15] = Px(255, 255, 255, 0);
    cases.push_back({"punch-through, transparent pixels of another colour", punchWhite, punchMod, 0x87230723u});
    // Two visible colours (pixel 0 black, the right half white) around transparent pixels: A black,
    // B white, both opaque; value 3 at the white pixels and 2 at the transparent ones (5 and 10).
    std::vector<Px> punchHalves = halves;
    punchHalves[5] = punchHalves[10] = Px(128, 64, 32, 0);
    cases.push_back({"punch-through, two visible colours", punchHalves, 0xF0E0F8F0u, 0xFFFF0001u});
    // A wholly transparent block (its own neighbour): value 2 everywhere, opaque black, so that
    // the interpolation into opaque neighbours stays opaque.
    cases.push_back({"transparent", Flat(Px(0, 0, 0, 0)), 0xAAAAAAAAu, 0x80000001u});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto words = Encode(c.block, 4, 4);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].first, c.modulation);
        EXPECT_EQ(words[0].second, c.colour);
    }
}

// A transparent pixel 0 does not make the visible pixels of the same colour translucent.
TEST(QELTC2SectionCompress, TransparentFirstPixelKeepsOpaquePixelsOpaque)
{
    std::vector<Px> block = Flat(Px(10, 200, 30, 255));
    block[0] = Px(10, 200, 30, 0);
    const std::vector<Px> out = RoundTrip(block, 4, 4);
    EXPECT_EQ(out[0].alpha, 0);
    for (int k = 1; k < 16; ++k) EXPECT_EQ(out[k].alpha, 255) << k;
}

// An opaque block next to a transparent one gets no hard-transition flag, so the transparent pixels
// that its hard region would cover decode transparent.
TEST(QELTC2SectionCompress, NoHardFlagBesidePunchThroughBlocks)
{
    std::vector<Px> img(8 * 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) img[y * 8 + x] = x < 4 ? Px(255, 0, 0, 255) : Px(0, 0, 0, 0);
    const auto words = Encode(img, 8, 4);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], std::make_pair(0u, 0xFC007C00u));
    EXPECT_EQ(words[1], std::make_pair(0xAAAAAAAAu, 0x80000001u));
    const std::vector<Px> out = RoundTrip(img, 8, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(out[y * 8 + x].alpha, x < 4 ? 255 : 0) << x << "," << y;
}

// A wholly transparent block is written with opaque colours, which its own texels never show
// (they all take the transparent punch-through value) and which keep the opaque texels of its
// neighbours opaque; next to translucent texels it keeps translucent colours, which suit them.
TEST(QELTC2SectionCompress, TransparentBlocksKeepOpaqueNeighboursOpaque)
{
    const uint32_t w = 32, h = 32;
    for (int pattern = 0; pattern < 3; ++pattern) {
        SCOPED_TRACE(pattern);
        std::vector<Px> img(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t bx = x / 4, by = y / 4;
                const bool bHole = pattern == 0 ? (bx + by) % 2 == 1 : pattern == 1 ? bx >= 4 : (bx % 3 == 2 && by % 2 == 1);
                img[size_t(y) * w + x] = bHole ? Px(uint8_t(x * 8), 0, 0, 0)
                                               : Px(uint8_t(x * 8), uint8_t(y * 8), uint8_t(255 - x * 4), 255);
            }
        const std::vector<Px> out = RoundTrip(img, w, h);
        size_t misses = 0;
        for (size_t i = 0; i < img.size(); ++i) misses += out[i].alpha != img[i].alpha;
        EXPECT_EQ(misses, 0u);
    }
    // Beside a translucent block the transparent block keeps its translucent words.
    std::vector<Px> img(8 * 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) img[y * 8 + x] = x < 4 ? Px(255, 0, 0, 128) : Px(0, 0, 0, 0);
    const auto words = Encode(img, 8, 4);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1], std::make_pair(0xAAAAAAAAu, 0x00000001u));
}

// Blocks of three or more colours use their principal axis: the darker end is colour A, and the
// ramp's ends get the values 0 and 3.
TEST(QELTC2SectionCompress, PrincipalAxisOfARamp)
{
    std::vector<Px> ramp(16);
    for (int k = 0; k < 16; ++k) ramp[k] = Px(uint8_t(16 * k), uint8_t(16 * k), uint8_t(16 * k), 255);
    const auto words = Encode(ramp, 4, 4);
    const uint32_t mod = words[0].first, colour = words[0].second;
    EXPECT_EQ(mod & 3u, 0u);
    EXPECT_EQ(mod >> 30, 3u);
    for (int k = 1; k < 16; ++k) EXPECT_GE((mod >> (2 * k)) & 3u, (mod >> (2 * (k - 1))) & 3u) << k;
    EXPECT_EQ(colour & 0x80008001u, 0x80008000u); // opaque, standard mode, hard flag
    EXPECT_LT((colour >> 10) & 31u, (colour >> 26) & 31u); // A darker than B
    // Colours varying only along (1, -1, 0, 0) map the start vector (1, 1, 1, 1) to zero; the axis
    // is still found and the two extreme colours land at opposite ends.
    std::vector<Px> cross = Flat(Px(100, 100, 0, 255));
    for (int k = 0; k < 16; k += 3) cross[k] = Px(110, 90, 0, 255);
    for (int k = 1; k < 16; k += 5) cross[k] = Px(90, 110, 0, 255);
    const auto crossWords = Encode(cross, 4, 4);
    const uint32_t v0 = crossWords[0].first & 3u, v1 = (crossWords[0].first >> 2) & 3u;
    EXPECT_EQ(v0 + v1, 3u);
    const std::vector<Px> out = RoundTrip(cross, 4, 4);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(out[k].red, cross[k].red, 12) << k;
        EXPECT_NEAR(out[k].green, cross[k].green, 12) << k;
    }
    // The same with transparent pixels takes the punch-through path.
    cross[7] = Px(0, 0, 0, 0);
    const auto punchWords = Encode(cross, 4, 4);
    EXPECT_EQ(punchWords[0].second & 1u, 1u);
    EXPECT_EQ((punchWords[0].first >> 14) & 3u, 2u);
    // The axis of a punch-through block runs through its visible pixels only: a ramp with white
    // transparent pixels keeps opaque colours (no alpha on the axis), the darker end as A, and its
    // visible ends still take the values 0 and 3.
    std::vector<Px> holed = ramp;
    for (int k : {2, 7, 9, 13}) holed[k] = Px(255, 255, 255, 0);
    const auto holedWords = Encode(holed, 4, 4);
    const uint32_t holedMod = holedWords[0].first, holedColour = holedWords[0].second;
    EXPECT_EQ(holedColour & 0x80008001u, 0x80000001u); // opaque, punch-through, no hard flag
    EXPECT_LT((holedColour >> 10) & 31u, (holedColour >> 26) & 31u);
    EXPECT_EQ(holedMod & 3u, 0u);
    EXPECT_EQ(holedMod >> 30, 3u);
    for (int k : {2, 7, 9, 13}) EXPECT_EQ((holedMod >> (2 * k)) & 3u, 2u) << k;
    const std::vector<Px> holedOut = RoundTrip(holed, 4, 4);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(holedOut[k].alpha, holed[k].alpha == 0 ? 0 : 255) << k;
}

// Colour counting and the punch-through test.
TEST(QELTC2SectionCompress, CountColoursAndPunchThrough)
{
    struct Case {
        const char* name;
        std::vector<Px> block;
        int count;
        bool bPunch;
    };
    std::vector<Case> cases;
    cases.push_back({"one", Flat(Px(1, 2, 3, 4)), 1, false});
    std::vector<Px> edge = Flat(Px(1, 2, 3, 255));
    edge[9] = Px(1, 2, 3, 0); // alphas 0 and 255 count as the same colour
    cases.push_back({"alpha 0 and 255", edge, 1, true});
    std::vector<Px> two = Flat(Px(1, 2, 3, 255));
    two[4] = Px(1, 2, 3, 128);
    cases.push_back({"alpha 128 and 255", two, 2, false});
    std::vector<Px> three = two;
    three[15] = Px(9, 2, 3, 255);
    cases.push_back({"three", three, 3, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Px list[2];
        EXPECT_EQ(qeltexture::countColours(c.block.data(), list), c.count);
        EXPECT_EQ(list[0], c.block[0]);
        if (c.count >= 2) {
            EXPECT_EQ(list[1], Px(1, 2, 3, 128));
        }
        EXPECT_EQ(qeltexture::hasBlockPThrough(c.block.data()), c.bPunch);
    }
}

// Sizes that are not whole blocks, and null pointers, are refused.
TEST(QELTC2SectionCompress, RefusesPartialBlocks)
{
    std::vector<Px> img(8 * 8);
    std::vector<uint8_t> out(64);
    const uint32_t five = 5, eight = 8;
    EXPECT_EQ(qeltexture::QELTC2SectionCompress(img.data(), out.data(), five, eight), 0u);
    EXPECT_EQ(qeltexture::QELTC2SectionCompress(img.data(), out.data(), eight, five), 0u);
    EXPECT_EQ(qeltexture::QELTC2SectionCompress(nullptr, out.data(), eight, eight), 0u);
    EXPECT_EQ(qeltexture::QELTC2SectionCompress(img.data(), out.data(), eight, eight), 1u);
    // A side of 0 has no block: nothing is read or written.
    const uint32_t zero = 0;
    const Px one[1] = {Px(1, 2, 3, 4)};
    std::vector<uint8_t> untouched(8, 0xCD);
    EXPECT_EQ(qeltexture::QELTC2SectionCompress(one, untouched.data(), zero, eight), 1u);
    EXPECT_EQ(qeltexture::QELTC2SectionCompress(one, untouched.data(), eight, zero), 1u);
    EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xCD));
}

namespace {

/// @brief Private xorshift generator for the random pictures below.
uint32_t NextRandom(uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state >> 16);
}

/// @brief A 5-bit (4-bit when widened from a nibble) colour field widened to 8 bits.
int Widen5(int c5) { return (c5 << 3) | (c5 >> 2); }

} // namespace

// Random pictures of one-colour, two-colour and many-colour blocks, with transparent and translucent
// pixels: the mode bit marks exactly the blocks with a transparent pixel, the hard flag every other
// block whose hard region holds no punch-through block, one- and two-colour opaque blocks decode
// alone to their own (truncated) colours, and every transparent pixel decodes transparent.
TEST(QELTC2SectionCompress, RandomPicturesDecodeAsEncoded)
{
    const uint32_t w = 24, h = 20, bx = w / 4, by = h / 4;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        uint64_t state = seed * 0x9E3779B97F4A7C15ull;
        std::vector<Px> img(size_t(w) * h);
        std::vector<int> kind(bx * by);
        for (uint32_t b = 0; b < bx * by; ++b) {
            kind[b] = int(NextRandom(state) % 4); // 0 one colour, 1 two colours, 2 noise, 3 noise with holes
            Px c0(uint8_t(NextRandom(state)), uint8_t(NextRandom(state)), uint8_t(NextRandom(state)), 255);
            Px c1(uint8_t(NextRandom(state)), uint8_t(NextRandom(state)), uint8_t(NextRandom(state)), 255);
            const bool bHoles = NextRandom(state) % 3 == 0;
            for (uint32_t k = 0; k < 16; ++k) {
                Px& p = img[size_t(b / bx * 4 + k / 4) * w + b % bx * 4 + k % 4];
                const uint32_t r = NextRandom(state);
                if (kind[b] == 0) p = c0;
                else if (kind[b] == 1) p = (r & 1) ? c1 : c0;
                else p = Px(uint8_t(c0.red + r % 40), uint8_t(c0.green + (r >> 8) % 40), uint8_t(r >> 16),
                            kind[b] == 3 ? uint8_t(r >> 24) : 255);
                if (bHoles && (r >> 28) < 5) p.alpha = 0;
            }
        }
        std::vector<uint8_t> data(size_t(w) * h / 2);
        ASSERT_EQ(qeltexture::QELTC2SectionCompress(img.data(), data.data(), w, h), 1u);
        std::vector<Px> decoded(size_t(w) * h);
        ASSERT_EQ(qeltexture::QELTCDecompress(data.data(), decoded.data(), w, h, false, 1), w * h * 4);
        for (size_t i = 0; i < img.size(); ++i)
            if (img[i].alpha == 0) {
                EXPECT_EQ(decoded[i].alpha, 0) << "pixel " << i;
            }

        auto punch = [&](uint32_t x, uint32_t y) {
            for (uint32_t k = 0; k < 16; ++k)
                if (img[size_t(y * 4 + k / 4) * w + x * 4 + k % 4].alpha == 0) return true;
            return false;
        };
        for (uint32_t y = 0; y < by; ++y)
            for (uint32_t x = 0; x < bx; ++x) {
                SCOPED_TRACE(testing::Message() << "block " << x << "," << y);
                const uint8_t* block = &data[8 * size_t(y * bx + x)];
                const uint32_t colour = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                                        uint32_t(block[7]) << 24;
                const bool bPunch = punch(x, y);
                EXPECT_EQ(colour & 1u, bPunch ? 1u : 0u);
                const bool bNear = punch((x + 1) % bx, y) || punch(x, (y + 1) % by) || punch((x + 1) % bx, (y + 1) % by);
                EXPECT_EQ((colour >> 15) & 1u, (!bPunch && !bNear) ? 1u : 0u);
                if (kind[y * bx + x] > 1 || bPunch) continue;
                // Opaque one- and two-colour blocks, decoded alone: each pixel is its own colour
                // truncated to 5/5/4 bits (colour A, the colour of pixel 0) or 5/5/5 bits (colour B).
                std::vector<Px> alone(16);
                ASSERT_EQ(qeltexture::QELTCDecompress(block, alone.data(), 4, 4, false, 1), 64u);
                const Px first = img[size_t(y * 4) * w + x * 4];
                for (uint32_t k = 0; k < 16; ++k) {
                    const Px& p = img[size_t(y * 4 + k / 4) * w + x * 4 + k % 4];
                    const bool bA = p == first;
                    const int b5 = bA ? (((p.blue >> 4) << 1) | ((p.blue >> 4) >> 3)) : (p.blue >> 3);
                    EXPECT_EQ(alone[k], Px(uint8_t(Widen5(p.red >> 3)), uint8_t(Widen5(p.green >> 3)),
                                           uint8_t(Widen5(b5)), 255))
                        << "pixel " << k;
                }
            }
    }
}

// The vectorised principal-axis encoder gives the colours and values of the plain one on blocks
// of every kind it can meet: noise, ramps with noise, blocks whose spread is orthogonal to
// (1, 1, 1, 1) (the power iteration restarts), blocks without spread, narrow spreads near the
// value thresholds, and blocks with transparent pixels in both value rules.
TEST(QELTC2SectionCompress, VectorisedPrincipalAxisEqualsThePlainOne)
{
    uint64_t state = 0x2545F4914F6CDD1Dull;
    for (uint32_t round = 0; round < 4000; ++round) {
        Px block[16];
        const uint32_t kind = round % 6;
        const Px base(uint8_t(NextRandom(state)), uint8_t(NextRandom(state)), uint8_t(NextRandom(state)),
                      uint8_t(NextRandom(state) | 0x80));
        for (int k = 0; k < 16; ++k) {
            const uint32_t r = NextRandom(state);
            const int d = int(r % 61) - 30;
            switch (kind) {
            case 0: block[k] = Px(uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)); break;
            case 1: // a ramp along one colour direction with a little noise
                block[k] = Px(uint8_t(std::clamp(base.red + 6 * k - 45 + int(r % 5), 0, 255)),
                              uint8_t(std::clamp(base.green - 4 * k + 30 + int((r >> 8) % 5), 0, 255)),
                              uint8_t(std::clamp(base.blue + 2 * k, 0, 255)), 255);
                break;
            case 2: // red up where green goes down: orthogonal to (1, 1, 1, 1)
                block[k] = Px(uint8_t(128 + d), uint8_t(128 - d), 77, 255);
                break;
            case 3: block[k] = base; break;
            case 4: // a narrow spread: few distinct positions along the axis
                block[k] = Px(uint8_t(base.red / 2 + r % 3), uint8_t(base.green / 2 + (r >> 4) % 2), base.blue, 255);
                break;
            default: block[k] = Px(uint8_t(r), uint8_t(base.green + r % 9), uint8_t(r >> 16), 255); break;
            }
            if (round % 7 == 3 && (r >> 29) == 0) block[k].alpha = 0;
        }
        for (const bool bPunchThrough : {false, true}) {
            Px a, b, pa, pb;
            uint32_t values[16], plain[16];
            qeltexture::encodeBlockPrincipalAxis(block, bPunchThrough, a, b, values);
            qeltexture::encodeBlockPrincipalAxisPlain(block, bPunchThrough, pa, pb, plain);
            ASSERT_EQ(a, pa) << "round " << round;
            ASSERT_EQ(b, pb) << "round " << round;
            for (int k = 0; k < 16; ++k) ASSERT_EQ(values[k], plain[k]) << "round " << round << " pixel " << k;
        }
    }
}

// The blocks of a row are encoded in runs whose power iterations run side by side; each block
// still gets the words it gets alone (without transparent pixels anywhere, a block's words depend
// on its own pixels only), for rows of several runs with blocks of every kind and convergence speed.
TEST(QELTC2SectionCompress, BlocksInRunsEncodeAsAlone)
{
    const uint32_t w = 4 * 19, h = 8;
    std::vector<Px> img(size_t(w) * h);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t r = NextRandom(state), b = x / 4 + 19 * (y / 4);
            const uint32_t spread = 1u + b * 7 % 97; // from nearly flat to noisy blocks
            img[size_t(y) * w + x] = b % 5 == 0 ? Px(40, 80, 120, 255)
                                                : Px(uint8_t(60 + r % spread), uint8_t(90 + (r >> 8) % spread),
                                                     uint8_t(30 + x * 2 + (r >> 16) % 5), uint8_t(200 + b % 50));
        }
    const auto words = Encode(img, w, h);
    for (uint32_t b = 0; b < words.size(); ++b) {
        std::vector<Px> alone(16);
        for (uint32_t k = 0; k < 16; ++k) alone[k] = img[size_t(b / 19 * 4 + k / 4) * w + b % 19 * 4 + k % 4];
        const auto single = Encode(alone, 4, 4);
        EXPECT_EQ(words[b], single[0]) << "block " << b;
    }
}

// The power iteration compares its squared step with a bound instead of taking the square root:
// the bound is the first float whose square root reaches 1e-5, so both tests agree on every step.
TEST(QELTC2SectionCompress, StepBoundIsTheSquareOfTheTolerance)
{
    const float bound = qeltexture::QELTC_AXIS_STEP_LIMIT_SQUARED;
    EXPECT_FALSE(double(std::sqrt(bound)) < 1e-5);
    EXPECT_TRUE(double(std::sqrt(std::nextafter(bound, 0.0f))) < 1e-5);
}
