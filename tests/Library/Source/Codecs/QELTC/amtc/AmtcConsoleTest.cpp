#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_front.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// A C library may declare a strcat_s of its own; the kernel's lives apart and builds beside it.
extern "C" int strcat_s(char* text, size_t size, const char* suffix);

namespace {

/// @brief Everything written to a temporary stream, read back from its start.
std::string Contents(FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    int c;
    while ((c = std::fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
    return text;
}

/// @brief A read-only stream, on which every write fails.
FILE* ReadOnlyStream()
{
    return std::fopen("/dev/null", "rb");
}

/// @brief Blocks whose words hold the bytes 0, 1, 2, ... in order (little-endian).
std::vector<uint32_t> CountingBlocks(int blocks)
{
    std::vector<uint32_t> words(size_t(2 * blocks));
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(4 * i) | uint32_t(4 * i + 1) << 8 | uint32_t(4 * i + 2) << 16 | uint32_t(4 * i + 3) << 24;
    return words;
}

/// @brief The text form of the bytes first .. last: "0x%.2x," each.
std::string ByteText(int first, int last)
{
    std::string text;
    char item[8];
    for (int b = first; b <= last; ++b) {
        std::snprintf(item, sizeof item, "0x%.2x,", b);
        text += item;
    }
    return text;
}

} // namespace

TEST(AmtcConsoleTest, ColourConversions)
{
    EXPECT_EQ(C8ToLow(255, 5), 31);
    EXPECT_EQ(C8ToLow(128, 4), 8);
    EXPECT_EQ(C8ToLow(0, 5), 0);
    EXPECT_EQ(CLowTo8(31, 5), 255);
    EXPECT_EQ(CLowTo8(15, 4), 255);
    EXPECT_EQ(CLowTo8(16, 5), 132);
    EXPECT_EQ(CLowTo8(7, 3), 0);
    // Narrowing rounds to the nearest level for every byte and width.
    for (int bits = 3; bits <= 8; ++bits)
        for (int v = 0; v < 256; ++v) {
            const int levels = (1 << bits) - 1;
            ASSERT_EQ(C8ToLow(v, bits), (2 * v * levels + 255) / 510) << v << " at " << bits << " bits";
        }
    const unsigned char a[4] = {255, 0, 10, 0};
    const unsigned char b[4] = {0, 255, 0, 3};
    EXPECT_EQ(SQColDist(a, b), 255u * 255u * 2u + 100u + 9u);
    EXPECT_EQ(SQColDist(a, a), 0u);
}

TEST(AmtcConsoleTest, PrintingToAStream)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fprintf_flush(f, "%s %d", "level", 3), 7);
    std::rewind(f);
    char text[16] = {};
    ASSERT_NE(std::fgets(text, sizeof text, f), nullptr);
    EXPECT_STREQ(text, "level 3");
    std::fclose(f);
    EXPECT_EQ(fprintf_flush(nullptr, "x"), -1);
}

TEST(AmtcConsoleTest, StepOverableAssertPrintsThreeBlanks)
{
    testing::internal::CaptureStdout();
    const int result = StepOverableAssert(1, "unused");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "   ");
    EXPECT_EQ(result, 1);
}

// Block data as text: two 4 bpp blocks start with two line breaks and put their four words on one
// line; a fifth word starts a new line; the counter carries over to the next call.
TEST(AmtcConsoleTest, CompressedDataAsText)
{
    struct Case {
        int bitsPerPixel, pixelCount;
        std::string expected;
    };
    const std::vector<uint32_t> blocks = CountingBlocks(3);
    const Case cases[] = {
        {4, 32, "\n\n" + ByteText(0, 15)},
        {4, 48, "\n\n" + ByteText(0, 15) + "\n" + ByteText(16, 23)},
        {2, 63, "\n\n" + ByteText(0, 7)},
        {1, 64, "\n\n" + ByteText(0, 7)},
        {4, 15, ""},
        {2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitsPerPixel << " bpp, " << c.pixelCount << " pixels");
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        const int result = WriteCompressedDataAsText(blocks.data(), f, c.bitsPerPixel, c.pixelCount);
        EXPECT_EQ(result, c.expected.empty() ? 0 : 5);
        EXPECT_EQ(Contents(f), c.expected);
        std::fclose(f);
    }
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    WriteCompressedDataAsText(blocks.data(), f, 4, 32);
    EXPECT_EQ(WriteU32LEAsChar(f, 0x44434241u, 4), 5);
    EXPECT_EQ(Contents(f), "\n\n" + ByteText(0, 15) + "\n" + ByteText(0x41, 0x44));
    std::fclose(f);
    EXPECT_EQ(WriteCompressedDataAsText(nullptr, stdout, 4, 32), 0);
    EXPECT_EQ(WriteCompressedDataAsText(blocks.data(), nullptr, 4, 32), 0);
}

// Block data as words: the modulation word, then the colour word of each block, lowest byte first;
// the block count follows the rate.
TEST(AmtcConsoleTest, CompressedDataAsWords)
{
    struct Case {
        int bitsPerPixel, pixelCount, bytes;
    };
    const Case cases[] = {{4, 16, 8}, {4, 47, 16}, {2, 64, 16}, {1, 64, 8}, {1, 63, 0}, {4, 0, 0}};
    const std::vector<uint32_t> blocks = CountingBlocks(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitsPerPixel << " bpp, " << c.pixelCount << " pixels");
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(WriteCompressedData(blocks.data(), f, c.bitsPerPixel, c.pixelCount), 1);
        const std::string bytes = Contents(f);
        ASSERT_EQ(bytes.size(), size_t(c.bytes));
        for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(uint8_t(bytes[i]), i);
        std::fclose(f);
    }
    EXPECT_EQ(WriteCompressedData(nullptr, stdout, 4, 16), 0);
    EXPECT_EQ(WriteCompressedData(blocks.data(), nullptr, 4, 16), 0);
}

// Words and floats in and out, lowest byte first; a failed write or a short read says so on
// standard error with the exact text.
TEST(AmtcConsoleTest, WordInputAndOutput)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(WriteU32(f, 0x11223344u), 1);
    EXPECT_EQ(WriteFloat(f, 1.0f), 1);
    std::fputc(0x7F, f);
    EXPECT_EQ(Contents(f), std::string("\x44\x33\x22\x11\x00\x00\x80\x3f\x7f", 9));
    std::rewind(f);
    EXPECT_EQ(ReadU32(f), 0x11223344u);
    EXPECT_EQ(ReadU32(f), 0x3F800000u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadU32(f), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning! File ran out in ReadU32\n");
    std::fclose(f);

    FILE* readOnly = ReadOnlyStream();
    ASSERT_NE(readOnly, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteU32(readOnly, 1u), 0);
    EXPECT_EQ(WriteFloat(readOnly, 1.0f), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning! Write failed  WriteU32\nWarning! Write failed in WriteFloat\n");
    std::fclose(readOnly);
}

// Image sides as the compressor takes them, with the messages on the debug stream; an image smaller
// than one block is refused by the result, and the process goes on.
TEST(AmtcConsoleTest, MakeDimsCompatable)
{
    struct Case {
        int bitsPerPixel, width, height, flagIn, verbose;
        int expectedWidth, expectedHeight, expectedFlag, expectedResult;
        const char* messages;
    };
    const Case cases[] = {
        {4, 100, 60, 0, 1, 100, 60, 1, 1, "Warning :Image \"img\" dimensions not powers of 2. Twiddling disabled\n"},
        {2, 100, 60, 0, 0, 96, 60, 1, 1, "Warning :Image \"img\" dimensions not powers of 2. Twiddling disabled\n"},
        {2, 100, 60, 1, 1, 96, 60, 1, 1, "Warning: Image \"img\" has been truncated to a valid texture size\n"},
        {1, 64, 60, 0, 1, 64, 56, 1, 1,
         "Warning :Image \"img\" dimensions not powers of 2. Twiddling disabled\n"
         "Warning: Image \"img\" has been truncated to a valid texture size\n"},
        {4, 64, 32, 0, 1, 64, 32, 0, 1, ""},
        {4, 8192, 32, 0, 1, 4096, 32, 0, 1, "Warning:Src Image dim \"img\" is too large- truncating\n"},
        {4, 8192, 32, 0, 0, 4096, 32, 0, 1, ""},
        {4, 3, 64, 1, 0, 0, 64, 1, 0, "Error :Src Image \"img\" is too small for compressor \n"},
        {2, 64, 7, 0, 0, 64, 4, 0, 1, ""},
    };
    FILE* const saved = GlobDebugOutput;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitsPerPixel << " bpp, " << c.width << " x " << c.height);
        FILE* debug = std::tmpfile();
        ASSERT_NE(debug, nullptr);
        GlobDebugOutput = debug;
        int width = c.width, height = c.height, flag = c.flagIn;
        EXPECT_EQ(MakeDimsCompatable("img", c.bitsPerPixel, &width, &height, &flag, c.verbose), c.expectedResult);
        GlobDebugOutput = saved;
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);
        EXPECT_EQ(flag, c.expectedFlag);
        EXPECT_EQ(Contents(debug), c.messages);
        std::fclose(debug);
    }
    // Without a debug stream nothing is printed anywhere.
    GlobDebugOutput = nullptr;
    int width = 2, height = 2, flag = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(MakeDimsCompatable("img", 4, &width, &height, &flag, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    GlobDebugOutput = saved;
}

// The kernel's bounded append: at most size characters in all, nothing when the text is longer
// already, and never a byte past text[size].
TEST(AmtcConsoleTest, BoundedAppend)
{
    struct Case {
        const char* text;
        size_t size;
        const char* suffix;
        const char* expected;
        int result;
    };
    const Case cases[] = {
        {"abc", 5, "defg", "abcde", 1}, {"abc", 8, "defg", "abcdefg", 1}, {"abc", 3, "x", "abc", 1},
        {"abcdef", 3, "x", "abcdef", 0}, {"", 0, "x", "", 1},             {"ab", 4, "", "ab", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " + " << c.suffix << " within " << c.size);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        std::memcpy(buffer, c.text, std::strlen(c.text) + 1);
        EXPECT_EQ(amtc::strcat_s(buffer, c.size, c.suffix), c.result);
        EXPECT_STREQ(buffer, c.expected);
        const size_t end = std::strlen(c.text) > c.size ? std::strlen(c.text) : c.size;
        for (size_t i = end + 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
    }
    EXPECT_EQ(amtc::strcat_s(nullptr, 4, "x"), 0);
}
