/*
 * Checks how two representative colours, or a short palette, are chosen for a window of pixels.
 * Each window is built as packed colours and converted to RGBA8 bytes. The projection picker takes
 * those bytes with one weight per pixel and an axis, and returns colours A and B plus, on request,
 * the modulation of one pixel. The palette and multiple-window functions are checked on flat or
 * two-colour windows, where the result can be worked out beforehand.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "tests/Library/Source/Codecs/QELTC/amtc/AmtcTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using amtctest::Settings4bpp;

namespace {

/// @brief A window of packed colours as RGBA8 bytes.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& colours) {
    std::vector<uint8_t> out(colours.size() * 4);
    for (size_t i = 0; i < colours.size(); ++i) StoreRGBA8(&out[4 * i], colours[i]);
    return out;
}

} // namespace

TEST(AmtcInitrepsTest, ProjectionEdgeCases)
{
    const EncoderSettings s = Settings4bpp(1);
    // On this axis a pixel's projection is simply its red value.
    const float red[4] = {1, 0, 0, 0};
    uint32_t a = 1, b = 1;
    int mod = -1;
    // No weighted pixel: transparent black. One: that pixel twice.
    const std::vector<uint8_t> px = Bytes({PackRGBA(10, 20, 30, 255), PackRGBA(90, 20, 30, 255), PackRGBA(50, 0, 0, 255)});
    const float none[3] = {0, 0, 0};
    // The argument after the axis is the index of the pixel whose modulation is wanted; -1 names
    // none.
    EXPECT_EQ(PickRepsByProjectingPixelsOntoAxis(&s, 0, 1, 0, px.data(), none, 3, red, -1, &mod, &a, &b), 1);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(mod, 0);
    const float single[3] = {0, -2.0f, 0};  // the sign of a weight is ignored
    PickRepsByProjectingPixelsOntoAxis(&s, 0, 1, 0, px.data(), single, 3, red, -1, &mod, &a, &b);
    EXPECT_EQ(a, PackRGBA(90, 20, 30, 255));
    EXPECT_EQ(b, a);
    // Equal projections: the first and last pixel, modulation 4.
    const std::vector<uint8_t> same =
        Bytes({PackRGBA(40, 0, 0, 255), PackRGBA(40, 200, 0, 255), PackRGBA(40, 100, 50, 255)});
    const float ones[3] = {1, 1, 1};
    // All three pixels have red 40, so the projections have no range to scale a modulation from,
    // and the middle of 0 to 8 is returned.
    PickRepsByProjectingPixelsOntoAxis(&s, 0, 0, 0, same.data(), ones, 3, red, 1, &mod, &a, &b);
    EXPECT_EQ(a, PackRGBA(40, 0, 0, 255));
    EXPECT_EQ(b, PackRGBA(40, 100, 50, 255));
    EXPECT_EQ(mod, 4);
    // Too many pixels for a window: refused with zero colours.
    std::vector<uint8_t> huge(4 * 400, 7);
    std::vector<float> hw(400, 1.0f);
    // Colour A still holds a value from the call before, so the zero below shows that a refusal
    // clears the outputs. The modulation pointer may be null.
    EXPECT_EQ(PickRepsByProjectingPixelsOntoAxis(&s, 0, 0, 0, huge.data(), hw.data(), 400, red, -1, nullptr, &a, &b), 0);
    EXPECT_EQ(a, 0u);
}

TEST(AmtcInitrepsTest, TwoColourWindowGivesItsColours)
{
    struct Case {
        int tryLevels;
        int quantise;
        uint32_t version2;
    };
    const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}};
    const uint32_t bright = PackRGBA(200, 100, 56, 255);
    const uint32_t dark = PackRGBA(24, 32, 40, 255);
    std::vector<uint32_t> colours;
    // The test is true for every third index, giving 27 bright and 54 dark pixels, with pixel 0
    // bright.
    for (int i = 0; i < 81; ++i) colours.push_back(((i * 7) % 3 == 0) ? bright : dark);
    const std::vector<uint8_t> win = Bytes(colours);
    std::vector<float> weights(81, 1.0f / 81.0f);
    // The axis need not have unit length; it only has to separate the colours, which project to
    // 175.6 and 30.4.
    const float axis[4] = {0.7f, 0.3f, 0.1f, 0.0f};
    for (const Case& c : cases) {
        const EncoderSettings s = Settings4bpp(c.version2);
        uint32_t a = 0, b = 0;
        int mod = -1;
        ASSERT_EQ(PickRepsByProjectingPixelsOntoAxis(&s, 0, c.tryLevels, c.quantise, win.data(), weights.data(), 81,
                                                     axis, 0, &mod, &a, &b),
                  1);
        uint32_t qa = dark, qb = bright;
        // Quantised results are compared with the same mapping applied to the pure colours, in the
        // order A dark, B bright.
        if (c.quantise) MapToRepresentableColoursInt(int(c.version2), dark, bright, &qa, &qb);
        EXPECT_EQ(a, qa) << "the colour with the smaller norm is A";
        EXPECT_EQ(b, qb);
        EXPECT_EQ(mod, 8) << "pixel 0 is the bright colour";
    }
    // The transparent filter leaves out clear pixels at 4 bpp.
    std::vector<uint32_t> withClear = colours;
    // Clear white projects to 280.5, beyond the bright colour's 175.6, so without the filter it
    // would be an extreme of the range and bring in alpha 0.
    for (int i = 0; i < 81; i += 2) withClear[size_t(i)] = PackRGBA(255, 255, 255, 0);
    const std::vector<uint8_t> wc = Bytes(withClear);
    const EncoderSettings s1 = Settings4bpp(0);
    uint32_t a = 0, b = 0;
    PickRepsByProjectingPixelsOntoAxis(&s1, 1, 1, 0, wc.data(), weights.data(), 81, axis, -1, nullptr, &a, &b);
    EXPECT_EQ(PackedA(a), 255u);
    EXPECT_EQ(PackedA(b), 255u);
}

TEST(AmtcInitrepsTest, Palettes)
{
    const float axis[4] = {0.577f, 0.577f, 0.577f, 0.0f};
    uint32_t count = 99;
    uint32_t pal[5] = {0};
    // One colour: one (quantised) entry.
    const std::vector<uint8_t> flat = Bytes(std::vector<uint32_t>(81, PackRGBA(100, 150, 200, 255)));
    ASSERT_EQ(GeneratePaletteEntries(axis, flat.data(), PalettePixels4bpp, 81, 5, 36, &count, pal), 1);
    EXPECT_EQ(count, 1u);
    // Channels are reduced to 5 bits and expanded again: 200 lies between levels 24 and 25, which
    // expand to 198 and 206, and comes out as 198.
    EXPECT_EQ(pal[0], PackRGBA(99, 148, 198, 255));
    // Two exactly representable colours: both, least used first.
    std::vector<uint32_t> two(81, PackRGBA(0, 0, 0, 255));
    // Columns 6 to 8 are white, 27 pixels against 54 black ones, so white is the less used colour
    // and comes first.
    for (int i = 0; i < 81; ++i)
        if (i % 9 >= 6) two[size_t(i)] = PackRGBA(255, 255, 255, 255);
    const std::vector<uint8_t> tw = Bytes(two);
    ASSERT_EQ(GeneratePaletteEntries(axis, tw.data(), PalettePixels4bpp, 81, 5, 36, &count, pal), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(pal[0], PackRGBA(255, 255, 255, 255));
    EXPECT_EQ(pal[1], PackRGBA(0, 0, 0, 255));
    // Any pixel count but 81 gives an empty palette instead of ending the process.
    EXPECT_EQ(GeneratePaletteEntries(axis, tw.data(), PalettePixels4bpp, 80, 5, 36, &count, pal), 0);
    // The count was 2 after the previous call, so it must have been reset.
    EXPECT_EQ(count, 0u);
}

TEST(AmtcInitrepsTest, FilteredWindowsOfAFlatWindow)
{
    const EncoderSettings s = Settings4bpp(1);
    const std::vector<uint8_t> flat = Bytes(std::vector<uint32_t>(81, PackRGBA(8, 66, 132, 255)));
    std::vector<float> weights(81, 1.0f);
    uint32_t a = 0, b = 0;
    // In a flat window every pixel has the same colour, so filtering cannot change it and only
    // quantisation remains.
    PickRepsByFilteringMultipleWindows(&s, 0, flat.data(), weights.data(), &a, &b);
    uint32_t qa = 0, qb = 0;
    // The expected pair comes from the mapping because A's blue field has 4 bits and B's has 5, so
    // one input colour can give two different results.
    MapToRepresentableColoursInt(1, PackRGBA(8, 66, 132, 255), PackRGBA(8, 66, 132, 255), &qa, &qb);
    EXPECT_EQ(a, qa);
    EXPECT_EQ(b, qb);
}
