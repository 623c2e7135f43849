#include "Library/Source/Codecs/QELTC/QELTCCompress.h"

#include "Library/Source/Codecs/QELTC/QELTC.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Image = std::vector<uint8_t>;
using brindletest::psnrRGBA8;

/// @brief A smooth test picture with edges and, when asked, an alpha ramp with transparent holes.
Image Picture(uint32_t w, uint32_t h, bool bAlpha)
{
    Image img(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img[(size_t(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.15));
            p[1] = static_cast<uint8_t>(128 + 100 * std::cos(y * 0.11));
            p[2] = static_cast<uint8_t>((x * 3 + y * 2) & 0xFF);
            if ((x / 16 + y / 16) % 3 == 0) p[2] = 30; // flat patches with edges
            p[3] = bAlpha ? static_cast<uint8_t>(255 - 2 * (y % 64)) : 255;
            if (bAlpha && (x / 8) % 4 == 3) p[0] = p[1] = p[2] = p[3] = 0; // transparent holes
        }
    return img;
}

/// @brief One format as the library names it: 2 bpp flag and version argument.
struct Format {
    const char* name;
    bool b2bpp;
    uint32_t version;
};

/// @brief Encodes through the entry point into an exactly sized output; the count too.
Image Encode(const Image& img, uint32_t w, uint32_t h, const Format& f, uint32_t quality, uint32_t* pCount)
{
    const uint32_t size = qeltexture::QELTCCompress(img.data(), nullptr, w, h, false, f.b2bpp, f.version, quality);
    Image out(size, 0xCD);
    *pCount = qeltexture::QELTCCompress(img.data(), out.data(), w, h, false, f.b2bpp, f.version, quality);
    return out;
}

/// @brief Decodes encoded data back to RGBA8.
Image Decode(const Image& data, uint32_t w, uint32_t h, const Format& f)
{
    Image out(size_t(w) * h * 4, 0);
    EXPECT_EQ(qeltexture::QELTCDecompress(data.data(), out.data(), w, h, f.b2bpp, f.version), w * h * 4);
    return out;
}

const Format kV1_2{"v1 2bpp", true, 0};
const Format kV1_4{"v1 4bpp", false, 0};
const Format kV2_2{"v2 2bpp", true, 1};
const Format kV2_4{"v2 4bpp", false, 1};

} // namespace

// Sizes, size queries and refusals: the count is the padded size or 0, and refused calls write nothing.
TEST(QELTCCompress, SizesAndRefusals)
{
    struct Case {
        uint32_t w, h;
        Format f;
        uint32_t expect;
    };
    const Case cases[] = {
        {4096, 4096, kV2_4, 8388608}, {4096, 4096, kV1_2, 4194304}, {4097, 4, kV2_4, 0}, {4, 4097, kV2_2, 0},
        {12, 8, kV1_2, 0},            {12, 8, kV2_2, 32},           {5, 5, kV2_4, 32},   {1, 1, kV2_2, 8},
        {1, 1, kV2_4, 8},             {1, 1, kV1_4, 0},             {0, 4, kV2_4, 0},    {4, 0, kV2_2, 0},
        {24, 24, kV1_4, 0}, // whole blocks, but a 6 x 6 grid has no twiddled order inside the data
        {32, 16, kV1_4, 256},         {16, 8, kV1_2, 32},           {8, 4, kV1_2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f.name << " " << c.w << "x" << c.h);
        EXPECT_EQ(qeltexture::QELTCCompress(nullptr, nullptr, c.w, c.h, false, c.f.b2bpp, c.f.version, 0), c.expect);
        uint8_t dummy = 0;
        EXPECT_EQ(qeltexture::QELTCCompress(&dummy, nullptr, c.w, c.h, true, c.f.b2bpp, c.f.version, 1), c.expect);
        EXPECT_EQ(qeltexture::QELTCCompress(nullptr, &dummy, c.w, c.h, true, c.f.b2bpp, c.f.version, 7), c.expect);
    }
    // A refused image leaves the output untouched.
    const Image img = Picture(12, 8, false);
    Image out(64, 0xAB);
    EXPECT_EQ(qeltexture::QELTCCompress(img.data(), out.data(), 12, 8, false, true, 0, 0), 0u);
    EXPECT_EQ(out, Image(64, 0xAB));
    // Version arguments other than 0 and 1 name no format.
    EXPECT_EQ(qeltexture::QELTCCompress(img.data(), out.data(), 8, 8, false, false, 2, 0), 0u);
}

// Quality 2 and above run the optimising compressor: it decodes no worse than the block
// compressors (within half a decibel), and an unaligned output gets the same bytes.
TEST(QELTCCompress, OptimisingQualitiesEncodeAtLeastAsWellAsTheBlockCompressors)
{
    const Image img = Picture(32, 32, false);
    for (const Format& f : {kV1_4, kV2_4, kV2_2}) {
        uint32_t count = 0, blockCount = 0;
        const Image optimised = Encode(img, 32, 32, f, 2, &count);
        const Image block = Encode(img, 32, 32, f, 1, &blockCount);
        ASSERT_EQ(count, optimised.size()) << f.name;
        ASSERT_EQ(blockCount, block.size()) << f.name;
        EXPECT_GE(psnrRGBA8(img, Decode(optimised, 32, 32, f)), psnrRGBA8(img, Decode(block, 32, 32, f)) - 0.5) << f.name;

        Image unaligned(optimised.size() + 1, 0);
        ASSERT_EQ(qeltexture::QELTCCompress(img.data(), unaligned.data() + 1, 32, 32, false, f.b2bpp, f.version, 2),
                  count);
        EXPECT_EQ(Image(unaligned.begin() + 1, unaligned.end()), optimised) << f.name;
    }
}

// Qualities past the optimising compressor's last level act as that level, also those whose level
// (quality - 2) does not fit 8 bits: quality 258 is the best level, not the fastest.
TEST(QELTCCompress, QualitiesPastTheLastLevelActAsTheLast)
{
    const Image img = Picture(8, 8, true);
    uint32_t count = 0;
    const Image best = Encode(img, 8, 8, kV2_4, 8, &count);
    ASSERT_EQ(count, best.size());
    for (uint32_t quality : {9u, 258u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(quality);
        EXPECT_EQ(Encode(img, 8, 8, kV2_4, quality, &count), best);
    }
    EXPECT_NE(Encode(img, 8, 8, kV2_4, 2, &count), best);
}

// Round trips through the decoder keep a PSNR floor per format and quality; results are deterministic
// and the alpha flag changes nothing.
TEST(QELTCCompress, RoundTripPsnr)
{
    struct Case {
        Format f;
        uint32_t w, h, quality;
        bool bAlpha;
        double floor;
    };
    // Floors about 1 dB under the measured values. The version-2 class encoders write hard-transition
    // flags that their model does not follow, which costs them a little against version 1.
    const Case cases[] = {
        {kV1_4, 64, 64, 0, false, 22.5}, {kV1_4, 64, 64, 1, false, 29.3}, {kV1_4, 32, 64, 1, true, 22.3},
        {kV1_2, 64, 32, 0, false, 22.0}, {kV1_2, 64, 32, 1, false, 23.2}, {kV1_2, 128, 16, 1, true, 16.7},
        {kV2_4, 64, 64, 0, false, 31.7}, {kV2_4, 64, 64, 1, false, 27.3}, {kV2_4, 60, 36, 0, true, 21.1},
        {kV2_4, 37, 29, 1, true, 22.5},  {kV2_2, 64, 64, 0, false, 25.0}, {kV2_2, 64, 64, 1, false, 23.1},
        {kV2_2, 44, 30, 1, true, 21.1},  {kV2_2, 21, 10, 0, false, 30.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f.name << " " << c.w << "x" << c.h << " q" << c.quality);
        const Image img = Picture(c.w, c.h, c.bAlpha);
        uint32_t count = 0;
        const Image data = Encode(img, c.w, c.h, c.f, c.quality, &count);
        ASSERT_EQ(count, data.size());
        const double psnr = psnrRGBA8(img, Decode(data, c.w, c.h, c.f));
        EXPECT_GE(psnr, c.floor);
        RecordProperty(std::string(c.f.name) + "_q" + std::to_string(c.quality), std::to_string(psnr));
        Image again(data.size(), 0x11);
        EXPECT_EQ(qeltexture::QELTCCompress(img.data(), again.data(), c.w, c.h, true, c.f.b2bpp, c.f.version,
                                            c.quality),
                  count);
        EXPECT_EQ(again, data);
    }
}

// Flat images of colours made of 0 and 255 channels decode exactly in every format and quality.
TEST(QELTCCompress, FlatImagesDecodeExactly)
{
    const uint8_t colours[][4] = {{255, 0, 0, 255}, {0, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    const Format formats[] = {kV1_2, kV1_4, kV2_2, kV2_4};
    for (const auto& colour : colours)
        for (const Format& f : formats)
            for (uint32_t quality : {0u, 1u}) {
                SCOPED_TRACE(testing::Message() << f.name << " q" << quality << " " << int(colour[0]) << ","
                                                << int(colour[1]) << "," << int(colour[2]));
                const uint32_t w = 32, h = 16;
                Image img(size_t(w) * h * 4);
                for (size_t i = 0; i < img.size(); ++i) img[i] = colour[i % 4];
                uint32_t count = 0;
                const Image data = Encode(img, w, h, f, quality, &count);
                ASSERT_EQ(count, data.size());
                EXPECT_EQ(Decode(data, w, h, f), img);
            }
}

// Version 2 pads with the last pad-width columns and pad-height rows repeated as a block: a 5 x 5
// image encodes exactly as its hand-padded 8 x 8 copy (columns 5-7 from 2-4, rows 5-7 from 2-4).
TEST(QELTCCompress, PaddingRepeatsTheLastBlockOfColumnsAndRows)
{
    const uint32_t w = 5, h = 5;
    Image img(size_t(w) * h * 4);
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
    for (size_t i = 3; i < img.size(); i += 4) img[i] = 255;
    Image padded(8 * 8 * 4);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t sx = x < 5 ? x : x - 3, sy = y < 5 ? y : y - 3;
            for (int c = 0; c < 4; ++c) padded[(y * 8 + x) * 4 + c] = img[(sy * w + sx) * 4 + c];
        }
    for (uint32_t quality : {0u, 1u}) {
        uint32_t a = 0, b = 0;
        const Image small = Encode(img, w, h, kV2_4, quality, &a);
        const Image big = Encode(padded, 8, 8, kV2_4, quality, &b);
        EXPECT_EQ(a, 32u);
        EXPECT_EQ(b, 32u);
        EXPECT_EQ(small, big);
    }
    // Sides shorter than their pad repeat what there is instead of reading before the image.
    const Image tiny = Picture(3, 1, true);
    uint32_t count = 0;
    const Image data = Encode(tiny, 3, 1, kV2_2, 0, &count);
    EXPECT_EQ(count, 8u);
    const Image one = Picture(1, 1, false);
    const Image data4 = Encode(one, 1, 1, kV2_4, 1, &count);
    EXPECT_EQ(count, 8u);
    EXPECT_GE(psnrRGBA8(Decode(data4, 1, 1, kV2_4), one), 25.0);
}

// Transparent texels stay transparent through the fastest version-2 encoder, also where an opaque
// block's hard-transition region would reach into a transparent neighbour.
TEST(QELTCCompress, TransparentTexelsStayTransparent)
{
    const uint32_t w = 32, h = 32;
    const auto patterns = {0, 1, 2, 3};
    for (int pattern : patterns) {
        SCOPED_TRACE(pattern);
        Image img(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = &img[(size_t(y) * w + x) * 4];
                const bool bHole = pattern == 0   ? ((x / 4) + (y / 4)) % 2 == 1
                                   : pattern == 1 ? x >= 16
                                   : pattern == 2 ? (x * 7 + y * 13) % 5 == 0
                                                  : (x % 8 >= 5 && y % 8 >= 3);
                p[0] = static_cast<uint8_t>(x * 8);
                p[1] = static_cast<uint8_t>(y * 8);
                p[2] = static_cast<uint8_t>(255 - x * 4);
                p[3] = bHole ? 0 : 255;
            }
        uint32_t count = 0;
        const Image out = Decode(Encode(img, w, h, kV2_4, 0, &count), w, h, kV2_4);
        for (size_t i = 3; i < img.size(); i += 4)
            if (img[i] == 0) {
                EXPECT_EQ(out[i], 0) << "texel " << i / 4;
            }
    }
}

// Block words of a flat white image in every format: A = B = white in the opaque forms; the class
// encoders give equal blends to the lowest value at 4 bpp and to colour B (direct bit 1) at 2 bpp;
// version 2 sets the hard-transition flag only in the fastest encoder (the class encoders set it
// only where neighbouring colours differ).
TEST(QELTCCompress, BlockWordsOfFlatWhite)
{
    struct Case {
        Format f;
        uint32_t w, quality, modulation, colour;
    };
    const Case cases[] = {
        {kV1_4, 4, 0, 0u, 0xFFFFFFFEu},          {kV1_4, 4, 1, 0u, 0xFFFFFFFEu},
        {kV2_4, 4, 0, 0u, 0xFFFFFFFEu},          {kV2_4, 4, 1, 0u, 0xFFFF7FFEu},
        {kV1_2, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFEu}, {kV2_2, 8, 1, 0xFFFFFFFFu, 0xFFFF7FFEu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f.name << " q" << c.quality);
        const Image img(size_t(c.w) * 4 * 4, 255);
        uint32_t count = 0;
        const Image data = Encode(img, c.w, 4, c.f, c.quality, &count);
        ASSERT_EQ(count, 8u);
        const uint32_t mod = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                             uint32_t(data[3]) << 24;
        const uint32_t colour = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 |
                                uint32_t(data[7]) << 24;
        EXPECT_EQ(mod, c.modulation);
        EXPECT_EQ(colour, c.colour);
    }
}

namespace {

/// @brief A cut-out picture: a textured opaque blob with wavy edges on a fully transparent ground.
/// The ground's colour is black, white, or (ground 2) the picture carried on under alpha 0.
Image CutOut(uint32_t w, uint32_t h, int ground)
{
    Image img(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img[(size_t(y) * w + x) * 4];
            const double fx = double(x) / w, fy = double(y) / h, dx = x - w * 0.5, dy = y - h * 0.5;
            p[0] = static_cast<uint8_t>(128 + 90 * std::sin(fx * 9 + fy * 3) + (x * 7 + y * 3) % 24);
            p[1] = static_cast<uint8_t>(128 + 90 * std::cos(fx * 4 - fy * 7) + (x * 5 + y * 11) % 24);
            p[2] = static_cast<uint8_t>(100 + 80 * std::sin((fx + fy) * 13) + (x * 13 + y * 5) % 24);
            const bool bInside = std::sqrt(dx * dx + dy * dy) < w * (0.33 + 0.06 * std::sin(std::atan2(dy, dx) * 7));
            p[3] = bInside ? 255 : 0;
            if (!bInside && ground != 2) p[0] = p[1] = p[2] = ground == 0 ? 0 : 255;
        }
    return img;
}

/// @brief Texels that are fully transparent in the source but not in the decoding, and texels that
/// are fully opaque in the source but not in the decoding.
struct AlphaMisses {
    uint32_t transparent = 0, opaque = 0;
};

/// @brief Counts the alpha misses of a decoding against its binary-alpha source.
AlphaMisses CountAlphaMisses(const Image& source, const Image& decoded)
{
    AlphaMisses misses;
    for (size_t i = 3; i < source.size(); i += 4) {
        if (source[i] == 0 && decoded[i] != 0) ++misses.transparent;
        if (source[i] == 255 && decoded[i] != 255) ++misses.opaque;
    }
    return misses;
}

} // namespace

// Binary alpha through every block-compressor path: version 2 keeps fully transparent texels
// transparent at least as well as version 1 at the same rate and quality, and nearly all of them;
// where both versions use the class compressors it also keeps fully opaque texels opaque as well.
TEST(QELTCCompress, BinaryAlphaRoundTripsAtLeastAsWellAsVersion1)
{
    const uint32_t w = 128, h = 128;
    struct Case {
        bool b2bpp;
        uint32_t quality;
    };
    const Case cases[] = {{true, 0}, {true, 1}, {false, 0}, {false, 1}};
    for (int ground = 0; ground < 3; ++ground) {
        const Image img = CutOut(w, h, ground);
        uint32_t transparent = 0;
        for (size_t i = 3; i < img.size(); i += 4) transparent += img[i] == 0;
        ASSERT_GT(transparent, w * h / 4);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "ground " << ground << (c.b2bpp ? " 2bpp" : " 4bpp") << " quality "
                                            << c.quality);
            const Format v1{"v1", c.b2bpp, 0}, v2{"v2", c.b2bpp, 1};
            uint32_t count = 0;
            const AlphaMisses m1 = CountAlphaMisses(img, Decode(Encode(img, w, h, v1, c.quality, &count), w, h, v1));
            const AlphaMisses m2 = CountAlphaMisses(img, Decode(Encode(img, w, h, v2, c.quality, &count), w, h, v2));
            EXPECT_LE(m2.transparent, m1.transparent);
            EXPECT_LE(m2.transparent, transparent / 25);
            // Version 2 at 4 bpp and quality 0 is the fastest encoder, not a class compressor.
            if (c.b2bpp || c.quality != 0) {
                EXPECT_LE(m2.opaque, m1.opaque);
            }
        }
    }
}

namespace {

/// @brief What a user sees of a decoding against its source: "vis", the PSNR of red, green and
/// blue over the texels of source alpha 128 or more; the PSNR of source and decoding each
/// composited over black, mid-grey (128) and white; "t0", the percentage of fully transparent
/// source texels that decode with alpha above 0, and "o255", that of fully opaque ones decoding
/// below 255.
struct Seen {
    double vis = 0.0;
    double over[3] = {0.0, 0.0, 0.0};
    double t0 = 0.0, o255 = 0.0;
};

/// @brief Measures a decoding against its source.
Seen Measure(const Image& source, const Image& decoded)
{
    static const double kBackgrounds[3] = {0.0, 128.0, 255.0};
    double visible = 0.0, visibleCount = 0.0, over[3] = {0.0, 0.0, 0.0};
    double transparent = 0.0, opaque = 0.0;
    for (size_t i = 0; i < source.size(); i += 4) {
        const uint8_t *s = &source[i], *d = &decoded[i];
        for (int ch = 0; ch < 3; ++ch) {
            if (s[3] >= 128) {
                visible += double(s[ch] - d[ch]) * (s[ch] - d[ch]);
                visibleCount += 1.0;
            }
            for (int g = 0; g < 3; ++g) {
                const double cs = (s[ch] * s[3] + kBackgrounds[g] * (255 - s[3])) / 255.0;
                const double cd = (d[ch] * d[3] + kBackgrounds[g] * (255 - d[3])) / 255.0;
                over[g] += (cs - cd) * (cs - cd);
            }
        }
        transparent += s[3] == 0;
        opaque += s[3] == 255;
    }
    const AlphaMisses misses = CountAlphaMisses(source, decoded);
    Seen seen;
    seen.vis = brindletest::psnrOfSquares(visible, visibleCount, 255.0, 99.0);
    for (int g = 0; g < 3; ++g) seen.over[g] = brindletest::psnrOfSquares(over[g], source.size() / 4 * 3.0, 255.0, 99.0);
    seen.t0 = transparent > 0.0 ? 100.0 * misses.transparent / transparent : 0.0;
    seen.o255 = opaque > 0.0 ? 100.0 * misses.opaque / opaque : 0.0;
    return seen;
}

/// @brief A cartoon figure on a fully transparent ground of white (bWhite) or black: two joined
/// ellipses in a dark outline two texels wide, filled with flat, softly shaded regions of four
/// colours; or (bSoft) the same on white with an alpha rising from 0 at the left to 255 at the
/// right across the whole picture.
Image Cartoon(uint32_t w, uint32_t h, bool bWhite, bool bSoft)
{
    static const int kRegions[4][3] = {{230, 160, 110}, {40, 60, 190}, {240, 220, 60}, {200, 200, 205}};
    Image img(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img[(size_t(y) * w + x) * 4];
            const double dx = (x + 0.5) / w - 0.45, dy = (y + 0.5) / h - 0.5;
            const double ex = (x + 0.5) / w - 0.75, ey = (y + 0.5) / h - 0.35;
            // Positive inside; times the width about the distance to the edge in texels.
            const double inside = std::max(0.36 - std::sqrt(dx * dx + 4 * dy * dy), 0.18 - std::sqrt(4 * ex * ex + 9 * ey * ey));
            if (inside <= 0) {
                p[0] = p[1] = p[2] = bWhite ? 255 : 0;
            } else if (inside * w < 2.0) {
                p[0] = 25, p[1] = 20, p[2] = 35;
            } else {
                const int* c = kRegions[(x * 3 / w + (y * 2 / h) * 2 + (x + y) / 24) % 4];
                const double shade = 0.75 + 0.25 * std::cos(dx * 9) * std::cos(dy * 7);
                for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(std::min(255.0, c[ch] * shade));
            }
            p[3] = bSoft ? static_cast<uint8_t>(x * 255 / (w - 1)) : inside > 0 ? 255 : 0;
        }
    return img;
}

/// @brief A picture of thin strokes and dots (one to three texels wide) on a fully transparent
/// ground of the given colour: the narrowest shapes the block colours have to follow.
Image Strokes(uint32_t w, uint32_t h, uint8_t ground)
{
    Image img(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img[(size_t(y) * w + x) * 4];
            const bool bStroke = (x + 2 * y) % 19 < 1 + y % 3 || (x % 23 < 2 && y % 11 < 7) || (x * 7 + y * 3) % 97 == 0;
            p[0] = bStroke ? static_cast<uint8_t>(40 + 3 * x) : ground;
            p[1] = bStroke ? static_cast<uint8_t>(220 - 2 * y) : ground;
            p[2] = bStroke ? static_cast<uint8_t>(90 + (x ^ y) % 64) : ground;
            p[3] = bStroke ? 255 : 0;
        }
    return img;
}

} // namespace

// Cut-outs through every block-compressor path of version 2, against version 1 at the same rate
// and quality on the same picture: binary alpha stays as exact as in version 1 (t0 and o255 at
// most 0.5 points above), and what a user sees of the colour, on its own (vis) and composited over
// black, mid-grey and white, stays within 1.5 dB of version 1 (mostly well above it); on soft
// alpha the colour does too. The failure this guards against: opaque texels near transparency
// decoding far from their colour (a cartoon on white at 2 bpp and quality 0 came out 4 dB under
// version 1 in vis; the soft cartoon at 4 bpp and quality 1, 4.9 dB).
TEST(QELTCCompress, CutOutsKeepAlphaAndColourAgainstVersion1)
{
    const uint32_t w = 128, h = 64;
    struct Picture {
        const char* name;
        Image img;
        bool bBinary;
    };
    const Picture pictures[] = {
        {"cartoon on white", Cartoon(w, h, true, false), true}, {"cartoon on black", Cartoon(w, h, false, false), true},
        {"strokes on white", Strokes(w, h, 255), true},         {"strokes on black", Strokes(w, h, 0), true},
        {"soft cartoon", Cartoon(w, h, true, true), false},
    };
    const char* const kBackgrounds[3] = {"black", "grey", "white"};
    struct Case {
        bool b2bpp;
        uint32_t quality;
    };
    const Case cases[] = {{true, 0}, {true, 1}, {false, 0}, {false, 1}};
    for (const Picture& picture : pictures)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << picture.name << (c.b2bpp ? " 2bpp" : " 4bpp") << " quality " << c.quality);
            const Format v1{"v1", c.b2bpp, 0}, v2{"v2", c.b2bpp, 1};
            uint32_t count = 0;
            const Seen s1 = Measure(picture.img, Decode(Encode(picture.img, w, h, v1, c.quality, &count), w, h, v1));
            const Seen s2 = Measure(picture.img, Decode(Encode(picture.img, w, h, v2, c.quality, &count), w, h, v2));
            EXPECT_GE(s2.vis, s1.vis - 1.5) << "vis";
            for (int g = 0; g < 3; ++g) EXPECT_GE(s2.over[g], s1.over[g] - 1.5) << "over " << kBackgrounds[g];
            if (picture.bBinary) {
                EXPECT_LE(s2.t0, s1.t0 + 0.5) << "t0";
                EXPECT_LE(s2.o255, s1.o255 + 0.5) << "o255";
            }
        }
}
