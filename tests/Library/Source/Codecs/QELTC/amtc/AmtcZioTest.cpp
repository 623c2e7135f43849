/*
 * Exercises the file layer through real files and the standard streams: byte-order conversion,
 * short reads, positions, text lines and handles that could not be opened. A handle is passed by
 * value and its ok field tells whether it is usable; calls on an unusable one return a failure
 * value instead of crashing. The tests that write a scratch file close it before reopening it, so
 * that buffered data has reached the file.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_zio.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

TEST(AmtcZioTest, ByteOrderModesConvertItemsAndLeaveTheCallerBuffer)
{
    const std::string path = brindletest::scratchPath("amtc_zio", "order.bin");
    zio_file_t f = zio_file_open(path.c_str(), "wb", 0, ZIO_BYTE_ORDER_BIG);
    ASSERT_EQ(f.ok, 1);
    const uint32_t word = 0x11223344u;
    const uint16_t half = 0xAABBu;
    const unsigned char three[3] = {1, 2, 3};
    EXPECT_EQ(zio_file_write(&word, 4, f), 4u);
    // The conversion must work on a copy, since the caller's value is const and may be used again.
    EXPECT_EQ(word, 0x11223344u);
    EXPECT_EQ(zio_file_write(&half, 2, f), 2u);
    EXPECT_EQ(zio_file_write(three, 3, f), 3u); // other lengths are written unchanged
    zio_file_close(f);

    // Read back with plain stdio, so that a matching error in the layer's own reading and writing
    // cannot cancel out.
    FILE* raw = std::fopen(path.c_str(), "rb");
    ASSERT_NE(raw, nullptr);
    unsigned char bytes[9] = {};
    ASSERT_EQ(std::fread(bytes, 1, 9, raw), 9u);
    std::fclose(raw);
    // The 4-byte and 2-byte items have their high byte first, and the 3-byte item follows as it
    // was.
    const unsigned char want[9] = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 1, 2, 3};
    EXPECT_EQ(std::memcmp(bytes, want, 9), 0);

    f = zio_file_open(path.c_str(), "rb", 0, ZIO_BYTE_ORDER_BIG);
    ASSERT_EQ(f.ok, 1);
    uint32_t readWord = 0;
    uint16_t readHalf = 0;
    EXPECT_EQ(zio_file_read(&readWord, 4, f), 4u);
    EXPECT_EQ(zio_file_read(&readHalf, 2, f), 2u);
    EXPECT_EQ(readWord, 0x11223344u);
    EXPECT_EQ(readHalf, 0xAABBu);
    // Items of 4 and 2 bytes have been consumed.
    EXPECT_EQ(zio_file_tell(f), 6);
    // Position 7 leaves two of the nine bytes, 2 and 3.
    EXPECT_EQ(zio_file_seek(7, SEEK_SET, f), 0);
    // A short 4-byte item returns its count; the missing bytes read as 0.
    uint32_t shortWord = 0xFFFFFFFFu;
    EXPECT_EQ(zio_file_read(&shortWord, 4, f), 2u);
    // The bytes 02 03 00 00 are read in big-endian order, so the two that exist land in the upper
    // half. The start value of all ones would reveal bytes that were not cleared.
    EXPECT_EQ(shortWord, 0x02030000u);
    zio_file_close(f);

    // An unknown byte-order mode fails the item instead of ending the process.
    f = zio_file_open(path.c_str(), "rb", 0, 7);
    // Opening succeeds with any mode number; the mode matters only once an item is converted.
    ASSERT_EQ(f.ok, 1);
    EXPECT_EQ(zio_file_read(&readWord, 4, f), 0u);
    EXPECT_EQ(zio_file_write(&word, 4, f), 0u);
    zio_file_close(f);
    std::remove(path.c_str());
}

TEST(AmtcZioTest, UnusableHandlesAndStandardStreams)
{
    EXPECT_EQ(zio_have_z_files(), 0);
    zio_file_t z = zio_file_open("/nonexistent/dir/file", "rb", 0, 0);
    EXPECT_EQ(z.ok, 0);
    EXPECT_EQ(z.stream, nullptr);
    // Compressed files are not supported in this build, so the request fails, yet the handle still
    // records that compression was asked for.
    zio_file_t c = zio_file_open("whatever", "rb", 1, 0);
    EXPECT_EQ(c.ok, 0);
    EXPECT_EQ(c.compressed, 1);
    char buffer[8];
    EXPECT_EQ(zio_file_read(buffer, 4, c), 0u);
    EXPECT_EQ(zio_file_write(buffer, 4, c), 0u);
    EXPECT_EQ(zio_file_seek(0, SEEK_SET, c), -1);
    EXPECT_EQ(zio_file_tell(c), -1);
    // End of file is reported as 0 here, so a loop that waits for it alone would not stop on an
    // unusable handle; the read count must be checked too.
    EXPECT_EQ(zio_file_eof(c), 0);
    EXPECT_EQ(zio_file_gets(buffer, 8, c), nullptr);
    zio_file_close(c);

    // Closing a handle over standard output leaves the process's output open.
    zio_file_t out = zio_file_open_stdout("wb", 0, 0);
    ASSERT_EQ(out.ok, 1);
    EXPECT_EQ(out.stream, stdout);
    zio_file_close(out);
    // Writing and flushing would fail if the close above had really closed the stream.
    EXPECT_GE(std::fprintf(stdout, "%s", ""), 0);
    EXPECT_EQ(std::fflush(stdout), 0);
    zio_file_t in = zio_file_open_stdin("rb", 0, 0);
    EXPECT_EQ(in.stream, stdin);
    zio_file_close(in);

    const std::string path = brindletest::scratchPath("amtc_zio", "text.txt");
    zio_file_t t = zio_file_open(path.c_str(), "w", 0, 0);
    ASSERT_EQ(t.ok, 1);
    // The return value is the number of characters, newline included.
    EXPECT_EQ(zio_printf(t, "line %d\n", 7), 7);
    zio_file_close(t);
    t = zio_file_open(path.c_str(), "r", 0, 0);
    char line[16] = {};
    ASSERT_NE(zio_file_gets(line, sizeof line, t), nullptr);
    EXPECT_STREQ(line, "line 7\n");
    // The end is noticed only when a read runs into it, so this failing call has to come before
    // the end-of-file check.
    EXPECT_EQ(zio_file_gets(line, sizeof line, t), nullptr);
    EXPECT_NE(zio_file_eof(t), 0);
    zio_file_close(t);
    std::remove(path.c_str());
}
