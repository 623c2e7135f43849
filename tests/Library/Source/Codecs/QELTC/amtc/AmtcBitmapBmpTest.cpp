// The kernel bitmap's BMP files: the writer's layout, the reader's checks of bad and hostile
// files, data offsets and row orders, and the standard streams.
#include "Library/Source/Codecs/QELTC/amtc/amtc_bitmap.h"
#include "tests/Library/Source/Codecs/QELTC/amtc/AmtcTestUtil.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace amtctest;
using brindletest::put16;
using brindletest::put32;
using brindletest::readFile;
using brindletest::writeFile;

namespace {


/// @brief A BMP file: the 54-byte headers with the given fields, then gap bytes, then data.
std::vector<uint8_t> BmpFile(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t offset,
                             const std::vector<uint8_t>& data, size_t gap = 0)
{
    std::vector<uint8_t> v = {'B', 'M'};
    put32(v, uint32_t(54 + gap + data.size()));
    put32(v, 0);
    put32(v, offset);
    put32(v, 40);
    put32(v, uint32_t(w));
    put32(v, uint32_t(h));
    put16(v, 1);
    put16(v, bits);
    put32(v, compression);
    for (int i = 0; i < 5; ++i) put32(v, 0);
    v.insert(v.end(), gap, 0xEE);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

} // namespace

TEST(AmtcBitmapBmpTest, BmpWriteAndReadBack)
{
    const std::string path = brindletest::scratchPath("amtc_bitmap", "w5.bmp");
    BitmapPtr b = Numbered(5, 3);
    bitmap_set_pixel(b.get(), 4, 2, 0x00C0B0A0u);
    ASSERT_EQ(bitmap_write(b.get(), path.c_str(), 0), 1);
    const std::vector<uint8_t> file = readFile(path);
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
    const std::string outside = brindletest::scratchPath("amtc_bitmap", "outside.bmp");
    EXPECT_EQ(bitmap_write_window(b.get(), outside.c_str(), 0, 4, 0, 2, 1), 0);
    EXPECT_EQ(bitmap_get_error(b.get()), BITMAP_ERR_OUTSIDE);
    EXPECT_TRUE(readFile(outside).empty());
    // Compressed files are refused with an error, not by ending the process.
    EXPECT_EQ(bitmap_write(b.get(), path.c_str(), 1), 0);
    EXPECT_EQ(bitmap_write_stdout(b.get(), 1), 0);
    EXPECT_EQ(bitmap_write(b.get(), "/nonexistent/dir/x.bmp", 0), 0);
    EXPECT_EQ(bitmap_get_error(b.get()), BITMAP_ERR_OPEN);
    std::remove(path.c_str());
}

TEST(AmtcBitmapBmpTest, BmpReaderRefusesBadAndHostileFiles)
{
    const std::string path = brindletest::scratchPath("amtc_bitmap", "bad.bmp");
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
        ASSERT_TRUE(writeFile(path, c.file));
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

TEST(AmtcBitmapBmpTest, BmpReaderHonoursDataOffsetAndTopDownRows)
{
    const std::string path = brindletest::scratchPath("amtc_bitmap", "offset.bmp");
    // 1 x 2 pixels after a 6-byte gap: bottom-up, so the first row in the file is y = 1.
    const std::vector<uint8_t> rows = {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0};
    ASSERT_TRUE(writeFile(path, BmpFile(1, 2, 24, 0, 60, rows, 6)));
    BitmapPtr b(new_empty_bitmap(1));
    ASSERT_EQ(bitmap_read(b.get(), path.c_str()), 1);
    EXPECT_EQ(Word(b.get(), 0, 1), 0xFF030201u);
    EXPECT_EQ(Word(b.get(), 0, 0), 0xFF060504u);
    // A negative height stores the rows top-down.
    ASSERT_TRUE(writeFile(path, BmpFile(1, -2, 24, 0, 54, rows)));
    ASSERT_EQ(bitmap_read(b.get(), path.c_str()), 1);
    EXPECT_EQ(Word(b.get(), 0, 0), 0xFF030201u);
    EXPECT_EQ(Word(b.get(), 0, 1), 0xFF060504u);
    std::remove(path.c_str());
}

TEST(AmtcBitmapBmpTest, StandardStreamsAreReadAndWrittenButNeverClosed)
{
    const std::string out = brindletest::scratchPath("amtc_bitmap", "stdout.bmp");
    const std::string in = brindletest::scratchPath("amtc_bitmap", "stdin.bmp");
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
    const std::vector<uint8_t> file = readFile(out);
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
