// The kernel bitmap: creation, pixels and the alpha rule, resizing with anchors, rectangle copies
// and transforms, fills and lines.
#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"
#include "tests/Library/Source/Codecs/QELTC/amtc/AmtcTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace amtctest;

TEST(AmtcBitmapTest, CreationPixelsAndAlphaRule)
{
    BitmapPtr b(new_bitmap(4, 4, 1, nullptr));
    ASSERT_NE(b, nullptr);
    int w = 0, h = 0;
    ASSERT_EQ(bitmap_get_size(b.get(), &w, &h), 1);
    EXPECT_EQ(w * h, 16);
    int r, g, bl, a;
    ASSERT_EQ(bitmap_get_pixel_rgba(b.get(), 3, 3, &r, &g, &bl, &a), 1);
    EXPECT_EQ((std::vector<int>{r, g, bl, a}), (std::vector<int>{255, 0, 255, 255})); // opaque magenta

    EXPECT_EQ(new_bitmap(0, 4, 1, nullptr), nullptr);
    EXPECT_EQ(new_bitmap(4, -1, 1, nullptr), nullptr);

    // Without alpha every writer stores 255 in byte 3.
    BitmapPtr n(new_bitmap(2, 2, 0, nullptr));
    ASSERT_EQ(bitmap_set_pixel(n.get(), 1, 1, 0x11223344u), 1);
    EXPECT_EQ(Word(n.get(), 1, 1), 0xFF223344u);
    ASSERT_EQ(bitmap_set_pixel_rgba(n.get(), 0, 1, 0x110, 0x20, 0x30, 0x40), 1);
    EXPECT_EQ(Word(n.get(), 0, 1), 0xFF102030u); // low 8 bits of each channel
    const uint32_t fill = 0x00123456u;
    BitmapPtr f(new_bitmap(1, 1, 0, &fill));
    EXPECT_EQ(Word(f.get(), 0, 0), 0xFF123456u);
    BitmapPtr fa(new_bitmap(1, 1, 1, &fill));
    EXPECT_EQ(Word(fa.get(), 0, 0), 0x00123456u);

    EXPECT_EQ(bitmap_get_pixel(b.get(), 4, 0, nullptr), 0);
    EXPECT_EQ(bitmap_get_error(b.get()), BITMAP_ERR_OUTSIDE);
    EXPECT_EQ(bitmap_set_pixel(b.get(), -1, 0, 0), 0);
    EXPECT_EQ(bitmap_get_error(b.get()), BITMAP_ERR_OUTSIDE);

    BitmapPtr e(new_empty_bitmap(1));
    ASSERT_NE(e, nullptr);
    EXPECT_NE(bitmap_is_empty(e.get()), 0);
    EXPECT_EQ(bitmap_get_size(e.get(), nullptr, nullptr), 0);
    EXPECT_EQ(bitmap_get_error(e.get()), BITMAP_ERR_NO_STORAGE);
    EXPECT_EQ(bitmap_fill_solid_rect(0, 0, 1, 1, e.get(), 0), 0);
    EXPECT_EQ(bitmap_get_error(e.get()), BITMAP_ERR_OUTSIDE);
}

TEST(AmtcBitmapTest, ResizeWithAnchors)
{
    struct Case {
        int w, h, anchor;
        int keepX, keepY; // old pixel at new (0, 0), or the new position of old (0, 0) when negative
    };
    // Shrinking 4 x 4: the kept part starts at 0, d / 2 or d in the old image.
    const Case shrink[] = {{2, 2, 0, 0, 0}, {2, 2, 5, 1, 1}, {2, 2, 10, 2, 2}, {3, 2, 1 | 12, 0, 2}};
    for (const Case& c : shrink) {
        BitmapPtr b = Numbered(4, 4);
        ASSERT_EQ(bitmap_set_size(b.get(), c.w, c.h, nullptr, c.anchor), 1);
        for (int x = 0; x < c.w; ++x)
            for (int y = 0; y < c.h; ++y)
                EXPECT_EQ(Word(b.get(), x, y), uint32_t(x + c.keepX) | uint32_t(y + c.keepY) << 8 | 0xAB000000u)
                    << "anchor " << c.anchor;
    }
    // Growing 2 x 2 to 5 x 4, centred: the old image sits at (1, 1); new pixels take the fill.
    BitmapPtr b = Numbered(2, 2);
    const uint32_t fill = 0x01020304u;
    ASSERT_EQ(bitmap_set_size(b.get(), 5, 4, &fill, 5), 1);
    EXPECT_EQ(Word(b.get(), 1, 1), 0xAB000000u);
    EXPECT_EQ(Word(b.get(), 2, 2), 0xAB000101u);
    EXPECT_EQ(Word(b.get(), 0, 0), fill);
    EXPECT_EQ(Word(b.get(), 4, 3), fill);
    EXPECT_EQ(bitmap_set_size(b.get(), 0, 3, nullptr, 0), 0);
    int w = 0, h = 0;
    bitmap_get_size(b.get(), &w, &h);
    EXPECT_EQ(w, 5); // unchanged after a failure
    EXPECT_EQ(h, 4);
}

TEST(AmtcBitmapTest, RectangleCopiesAndTransforms)
{
    struct Case {
        int transform;
        int tw, th;
        // target (i, j) -> source (sx, sy) for a 3 x 2 rectangle at (1, 1) of a 5 x 4 bitmap
        int (*sx)(int i, int j);
        int (*sy)(int i, int j);
    };
    const Case cases[] = {
        {0, 3, 2, [](int i, int) { return 1 + i; }, [](int, int j) { return 1 + j; }},
        {1, 2, 3, [](int, int j) { return 1 + j; }, [](int i, int) { return 1 + 2 - 1 - i; }},
        {2, 3, 2, [](int i, int) { return 1 + 3 - 1 - i; }, [](int, int j) { return 1 + 2 - 1 - j; }},
        {3, 2, 3, [](int, int j) { return 1 + 3 - 1 - j; }, [](int i, int) { return 1 + i; }},
        {4, 3, 2, [](int i, int) { return 1 + 3 - 1 - i; }, [](int, int j) { return 1 + j; }},
        {5, 3, 2, [](int i, int) { return 1 + i; }, [](int, int j) { return 1 + 2 - 1 - j; }},
    };
    BitmapPtr src = Numbered(5, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        BitmapPtr t(new_empty_bitmap(0));
        ASSERT_EQ(bitmap_transform_rect(src.get(), 1, 1, 3, 2, t.get(), c.transform), 1);
        int w = 0, h = 0;
        ASSERT_EQ(bitmap_get_size(t.get(), &w, &h), 1);
        ASSERT_EQ(w, c.tw);
        ASSERT_EQ(h, c.th);
        EXPECT_EQ(t->alpha, 1); // takes the source's alpha flag
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < h; ++j)
                EXPECT_EQ(Word(t.get(), i, j), uint32_t(c.sx(i, j)) | uint32_t(c.sy(i, j)) << 8 | 0xAB000000u);
    }
    // Rotation by 90 degrees clockwise: the target's top-right pixel is the source's top-left.
    BitmapPtr t(new_empty_bitmap(1));
    ASSERT_EQ(bitmap_transform_rect(src.get(), 0, 0, 3, 2, t.get(), 1), 1);
    EXPECT_EQ(Word(t.get(), 1, 0), Word(src.get(), 0, 0));

    EXPECT_EQ(bitmap_transform_rect(src.get(), 0, 0, 3, 2, t.get(), 6), 0);
    EXPECT_EQ(bitmap_get_error(t.get()), BITMAP_ERR_TRANSFORM);
    EXPECT_EQ(bitmap_copy_rect(src.get(), 3, 0, 3, 2, t.get()), 0);
    EXPECT_EQ(bitmap_get_error(t.get()), BITMAP_ERR_OUTSIDE);

    // Into an existing target: placed at (tx, ty); a target without alpha stores 255 there.
    BitmapPtr dst(new_bitmap(4, 4, 0, nullptr));
    ASSERT_EQ(bitmap_copy_rect_to_rect(src.get(), 0, 0, 2, 2, dst.get(), 2, 2), 1);
    EXPECT_EQ(Word(dst.get(), 3, 3), 0xFF000101u);
    EXPECT_EQ(Word(dst.get(), 1, 1), 0xFFFF00FFu);
    EXPECT_EQ(bitmap_copy_rect_to_rect(src.get(), 0, 0, 2, 2, dst.get(), 3, 3), 0);
    EXPECT_EQ(bitmap_get_error(dst.get()), BITMAP_ERR_OUTSIDE);
    BitmapPtr bare(new_empty_bitmap(0));
    EXPECT_EQ(bitmap_copy_rect_to_rect(src.get(), 0, 0, 1, 1, bare.get(), 0, 0), 0);
    EXPECT_EQ(bitmap_get_error(bare.get()), BITMAP_ERR_NO_STORAGE);

    // Copying a bitmap onto itself reads every source pixel before it is overwritten.
    BitmapPtr self = Numbered(3, 2);
    ASSERT_EQ(bitmap_transform_rect(self.get(), 0, 0, 3, 2, self.get(), 2), 1);
    EXPECT_EQ(Word(self.get(), 0, 0), 0xAB000102u);
    EXPECT_EQ(Word(self.get(), 2, 1), 0xAB000000u);

    BitmapPtr whole(new_empty_bitmap(0));
    ASSERT_EQ(bitmap_copy(src.get(), whole.get()), 1);
    EXPECT_EQ(Word(whole.get(), 4, 3), Word(src.get(), 4, 3));
}

TEST(AmtcBitmapTest, FillsAndLines)
{
    BitmapPtr b(new_bitmap(4, 3, 0, nullptr));
    // The rectangle is clipped; the raw word is stored, alpha byte included.
    ASSERT_EQ(bitmap_fill_solid_rect(-2, 1, 4, 10, b.get(), 0x00000001u), 1);
    EXPECT_EQ(Word(b.get(), 0, 1), 0x00000001u);
    EXPECT_EQ(Word(b.get(), 1, 2), 0x00000001u);
    EXPECT_EQ(Word(b.get(), 2, 1), 0xFFFF00FFu);
    EXPECT_EQ(Word(b.get(), 0, 0), 0xFFFF00FFu);
    EXPECT_EQ(bitmap_fill_solid_rect(4, 0, 2, 2, b.get(), 0), 0);
    EXPECT_EQ(bitmap_get_error(b.get()), BITMAP_ERR_OUTSIDE);

    BitmapPtr l(new_bitmap(4, 3, 1, nullptr));
    ASSERT_EQ(bitmap_draw_line(0, 0, 3, 0, l.get(), 7u), 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Word(l.get(), x, 0), 7u);
    EXPECT_EQ(Word(l.get(), 0, 1), 0xFFFF00FFu);
    // Points outside are skipped; the diagonal inside is drawn.
    ASSERT_EQ(bitmap_draw_line(-2, -2, 5, 5, l.get(), 9u), 1);
    EXPECT_EQ(Word(l.get(), 1, 1), 9u);
    EXPECT_EQ(Word(l.get(), 2, 2), 9u);
    // A line far longer than the bitmap still ends.
    ASSERT_EQ(bitmap_draw_line(0, 2, 2000000000, 2, l.get(), 5u), 1);
    EXPECT_EQ(Word(l.get(), 3, 2), 5u);
}
