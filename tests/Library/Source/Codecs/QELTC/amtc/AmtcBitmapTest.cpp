#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct BitmapDeleter {
    /// @brief Frees a test bitmap.
    void operator()(bitmap_t* b) const { delete_bitmap(b); }
};
using BitmapPtr = std::unique_ptr<bitmap_t, BitmapDeleter>;

/// @brief A scratch file path unique to this process.
std::string ScratchPath(const char* name)
{
    return std::string(BRINDLE_BINARY_DIR) + "/amtc_bitmap_" + std::to_string(getpid()) + "_" + name;
}

/// @brief The pixel word at (x, y).
uint32_t Word(bitmap_t* b, int x, int y)
{
    uint32_t w = 0;
    EXPECT_EQ(bitmap_get_pixel(b, x, y, &w), 1) << x << "," << y;
    return w;
}

/// @brief A bitmap whose pixel (x, y) holds the word x | y << 8 | 0xAB << 24.
BitmapPtr Numbered(int w, int h, int alpha = 1)
{
    BitmapPtr b(new_bitmap(w, h, alpha, nullptr));
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) bitmap_set_pixel(b.get(), x, y, uint32_t(x) | uint32_t(y) << 8 | 0xAB000000u);
    return b;
}

/// @brief Appends a little-endian field of n bytes.
void Put(std::vector<uint8_t>& v, uint32_t value, int n)
{
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

/// @brief A BMP file: the 54-byte headers with the given fields, then gap bytes, then data.
std::vector<uint8_t> BmpFile(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t offset,
                             const std::vector<uint8_t>& data, size_t gap = 0)
{
    std::vector<uint8_t> v = {'B', 'M'};
    Put(v, uint32_t(54 + gap + data.size()), 4);
    Put(v, 0, 4);
    Put(v, offset, 4);
    Put(v, 40, 4);
    Put(v, uint32_t(w), 4);
    Put(v, uint32_t(h), 4);
    Put(v, 1, 2);
    Put(v, bits, 2);
    Put(v, compression, 4);
    for (int i = 0; i < 5; ++i) Put(v, 0, 4);
    v.insert(v.end(), gap, 0xEE);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

/// @brief Writes bytes to a file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

/// @brief Reads a whole file.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

} // namespace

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

TEST(AmtcBitmapTest, BmpWriteAndReadBack)
{
    const std::string path = ScratchPath("w5.bmp");
    BitmapPtr b = Numbered(5, 3);
    bitmap_set_pixel(b.get(), 4, 2, 0x00C0B0A0u);
    ASSERT_EQ(bitmap_write(b.get(), path.c_str(), 0), 1);
    const std::vector<uint8_t> file = ReadFile(path);
    // Width 5: rows of 15 bytes padded by 1; 54 + 3 x 16 bytes.
    ASSERT_EQ(file.size(), 54u + 3u * 16u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[2] | file[3] << 8, 102);
    EXPECT_EQ(file[10], 54);
    EXPECT_EQ(file[14], 40);
    EXPECT_EQ(file[18], 5);
    EXPECT_EQ(file[22], 3);
    EXPECT_EQ(file[28], 24);
    // The bottom row comes first: pixel (4, 2) is at 54 + 12, as B, G, R.
    EXPECT_EQ(file[54 + 12], 0xA0);
    EXPECT_EQ(file[54 + 13], 0xB0);
    EXPECT_EQ(file[54 + 14], 0xC0);
    EXPECT_EQ(file[54 + 15], 0); // padding

    BitmapPtr r(new_empty_bitmap(1));
    ASSERT_EQ(bitmap_read(r.get(), path.c_str()), 1);
    int w = 0, h = 0;
    ASSERT_EQ(bitmap_get_size(r.get(), &w, &h), 1);
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 3);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 3; ++y) EXPECT_EQ(Word(r.get(), x, y), (Word(b.get(), x, y) & 0xFFFFFFu) | 0xFF000000u);
    EXPECT_EQ(r->bit_count, 24);
    EXPECT_EQ(r->data_offset, 54u);

    // A window, and a window outside the bitmap (no file is left behind).
    ASSERT_EQ(bitmap_write_window(b.get(), path.c_str(), 0, 1, 1, 2, 2), 1);
    ASSERT_EQ(bitmap_read(r.get(), path.c_str()), 1);
    EXPECT_EQ(Word(r.get(), 0, 0), 0xFF000101u);
    const std::string outside = ScratchPath("outside.bmp");
    EXPECT_EQ(bitmap_write_window(b.get(), outside.c_str(), 0, 4, 0, 2, 1), 0);
    EXPECT_EQ(bitmap_get_error(b.get()), BITMAP_ERR_OUTSIDE);
    EXPECT_TRUE(ReadFile(outside).empty());
    // Compressed files are refused with an error, not by ending the process.
    EXPECT_EQ(bitmap_write(b.get(), path.c_str(), 1), 0);
    EXPECT_EQ(bitmap_write_stdout(b.get(), 1), 0);
    EXPECT_EQ(bitmap_write(b.get(), "/nonexistent/dir/x.bmp", 0), 0);
    EXPECT_EQ(bitmap_get_error(b.get()), BITMAP_ERR_OPEN);
    std::remove(path.c_str());
}

TEST(AmtcBitmapTest, BmpReaderRefusesBadAndHostileFiles)
{
    const std::string path = ScratchPath("bad.bmp");
    // One 24-bit pixel (rows of 3 bytes + 1 padding byte).
    const std::vector<uint8_t> onePixel = {0x10, 0x20, 0x30, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int error;
    };
    std::vector<uint8_t> notBmp = BmpFile(1, 1, 24, 0, 54, onePixel);
    notBmp[0] = 'X';
    std::vector<uint8_t> badInfo = BmpFile(1, 1, 24, 0, 54, onePixel);
    badInfo[14] = 41;
    std::vector<uint8_t> badLayers = BmpFile(1, 1, 24, 0, 54, onePixel);
    badLayers[26] = 2;
    std::vector<uint8_t> truncatedHeader = BmpFile(1, 1, 24, 0, 54, onePixel);
    truncatedHeader.resize(30);
    std::vector<uint8_t> truncatedPixels = BmpFile(4, 4, 24, 0, 54, std::vector<uint8_t>(47, 1));
    const Case cases[] = {
        {"empty", {}, BITMAP_ERR_TRUNCATED},
        {"not BM", notBmp, BITMAP_ERR_NOT_BMP},
        {"info header size", badInfo, BITMAP_ERR_HEADER},
        {"layer count", badLayers, BITMAP_ERR_HEADER},
        {"bit count", BmpFile(1, 1, 12, 0, 54, onePixel), BITMAP_ERR_BIT_COUNT},
        {"compression", BmpFile(1, 1, 24, 4, 54, onePixel), BITMAP_ERR_COMPRESSION},
        {"32 bits", BmpFile(1, 1, 32, 0, 54, onePixel), BITMAP_ERR_UNSUPPORTED},
        {"8 bits with palette", BmpFile(1, 1, 8, 0, 54 + 1024, std::vector<uint8_t>(1028, 0)),
         BITMAP_ERR_UNSUPPORTED},
        {"truncated palette", BmpFile(1, 1, 8, 0, 54 + 1024, std::vector<uint8_t>(100, 0)), BITMAP_ERR_TRUNCATED},
        {"truncated header", truncatedHeader, BITMAP_ERR_TRUNCATED},
        {"truncated pixels", truncatedPixels, BITMAP_ERR_TRUNCATED},
        {"huge sides", BmpFile(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 54, onePixel), BITMAP_ERR_DIMENSIONS},
        {"width 0", BmpFile(0, 1, 24, 0, 54, onePixel), BITMAP_ERR_DIMENSIONS},
        {"negative width", BmpFile(-3, 1, 24, 0, 54, onePixel), BITMAP_ERR_DIMENSIONS},
        {"offset inside the headers", BmpFile(1, 1, 24, 0, 20, onePixel), BITMAP_ERR_DIMENSIONS},
        {"offset past the end", BmpFile(1, 1, 24, 0, 5000, onePixel), BITMAP_ERR_TRUNCATED},
        {"large sides, small file", BmpFile(60000, 60000, 24, 0, 54, onePixel), BITMAP_ERR_TRUNCATED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.file);
        BitmapPtr b(new_bitmap(2, 2, 1, nullptr));
        EXPECT_EQ(bitmap_read(b.get(), path.c_str()), 0);
        EXPECT_EQ(bitmap_get_error(b.get()), c.error);
        EXPECT_NE(bitmap_is_empty(b.get()), 0); // the old pixels were released
        if (c.error == BITMAP_ERR_UNSUPPORTED && c.file[28] == 8) {
            ASSERT_NE(b->palette, nullptr); // kept with the bitmap for an unsupported layout
            EXPECT_EQ(b->palette_count, 256);
        } else {
            EXPECT_EQ(b->palette, nullptr);
        }
    }
    BitmapPtr b(new_empty_bitmap(1));
    EXPECT_EQ(bitmap_read(b.get(), "/nonexistent/dir/x.bmp"), 0);
    EXPECT_EQ(bitmap_get_error(b.get()), BITMAP_ERR_OPEN);
    std::remove(path.c_str());
}

TEST(AmtcBitmapTest, BmpReaderHonoursDataOffsetAndTopDownRows)
{
    const std::string path = ScratchPath("offset.bmp");
    // 1 x 2 pixels after a 6-byte gap: bottom-up, so the first row in the file is y = 1.
    const std::vector<uint8_t> rows = {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0};
    WriteFile(path, BmpFile(1, 2, 24, 0, 60, rows, 6));
    BitmapPtr b(new_empty_bitmap(1));
    ASSERT_EQ(bitmap_read(b.get(), path.c_str()), 1);
    EXPECT_EQ(Word(b.get(), 0, 1), 0xFF030201u);
    EXPECT_EQ(Word(b.get(), 0, 0), 0xFF060504u);
    // A negative height stores the rows top-down.
    WriteFile(path, BmpFile(1, -2, 24, 0, 54, rows));
    ASSERT_EQ(bitmap_read(b.get(), path.c_str()), 1);
    EXPECT_EQ(Word(b.get(), 0, 0), 0xFF030201u);
    EXPECT_EQ(Word(b.get(), 0, 1), 0xFF060504u);
    std::remove(path.c_str());
}

TEST(AmtcBitmapTest, StandardStreamsAreReadAndWrittenButNeverClosed)
{
    const std::string out = ScratchPath("stdout.bmp");
    const std::string in = ScratchPath("stdin.bmp");
    BitmapPtr b = Numbered(5, 3);
    ASSERT_EQ(bitmap_write(b.get(), in.c_str(), 0), 1);
    std::fflush(nullptr);
    // The child's standard streams are redirected to files, so the test's own output is untouched.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!std::freopen(in.c_str(), "rb", stdin) || !std::freopen(out.c_str(), "wb", stdout)) _exit(10);
        bitmap_t* r = new_empty_bitmap(1);
        if (!bitmap_read_stdin(r) || r->width != 5 || r->height != 3) _exit(11);
        if (!bitmap_write_window_stdout(r, 0, 1, 1, 2, 2)) _exit(12);
        // Standard output is still open after the write: one more byte goes after the file.
        if (std::fputc('!', stdout) == EOF || std::fflush(stdout) != 0) _exit(13);
        delete_bitmap(r);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::vector<uint8_t> file = ReadFile(out);
    ASSERT_EQ(file.size(), 54u + 2u * 8u + 1u);
    EXPECT_EQ(file[18], 2);
    EXPECT_EQ(file[22], 2);
    EXPECT_EQ(file.back(), '!');
    // Pixel (1, 2) of the source is the window's bottom-left texel, first in the file.
    EXPECT_EQ(file[54], 1);
    EXPECT_EQ(file[55], 2);
    std::remove(out.c_str());
    std::remove(in.c_str());
}
