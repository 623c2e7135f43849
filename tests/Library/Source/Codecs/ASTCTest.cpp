// Tests of the ASTC front end: temporary path rules, the astcenc command lines and exit-code
// rules (with a fake astcenc first on PATH that records its arguments), the checks on the files
// the program leaves, the clean-up of every temporary file, and round trips through the real
// astcenc when it is installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Library/Source/Codecs/ASTC.h"
#include "Library/Source/Texture/PixelType.h"
#include "tests/TestSupport.h"

using namespace qeltexture;

namespace {

using brindletest::directoryEntries;
using brindletest::put32;
using brindletest::ScopedEnv;
using brindletest::writeFile;


/// @brief Reads a text file into lines.
std::vector<std::string> readLines(const std::string& path)
{
    // A file that cannot be opened gives an empty list, which is how a test sees that the fake
    // program never ran.
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

/// @brief A KTX 1.1 file of one uncompressed 8-bit image as astcenc writes its decodings.
std::vector<unsigned char> makeKTX(uint32_t glFormat, uint32_t w, uint32_t h, uint32_t d, uint32_t imageSize,
                                   const std::vector<unsigned char>& payload, uint32_t glType = 0x1401)
{
    // The identifier takes 12 bytes and the thirteen 32-bit words after it 52, so the header is 64
    // bytes long; the image size word and the pixels follow.
    std::vector<unsigned char> out = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    put32(out, 0x04030201);
    put32(out, glType);
    put32(out, 1);
    put32(out, glFormat);
    // This word is the same for every glFormat, so the cases that expect different channel counts
    // differ in the glFormat words around it.
    put32(out, 0x8058);
    put32(out, glFormat);
    put32(out, w);
    put32(out, h);
    put32(out, d);
    put32(out, 0);
    put32(out, 1);
    put32(out, 1);
    put32(out, 0);
    // The size is written as given and not taken from the payload, so a test can declare
    // 0xFFFFFFFF bytes and supply eight.
    put32(out, imageSize);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

/// @brief An ASTC file header and the given block bytes.
std::vector<unsigned char> makeASTC(uint8_t bx, uint8_t by, uint8_t bz, uint32_t w, uint32_t h, uint32_t d,
                                    const std::vector<unsigned char>& blocks)
{
    // The header is 16 bytes: four identifying bytes, three footprint bytes and three bytes for
    // each dimension.
    std::vector<unsigned char> out = {0x13, 0xAB, 0xA1, 0x5C, bx, by, bz};
    for (uint32_t v : {w, h, d}) {
        // Dimensions are 24-bit with the low byte first: 5 is stored as 5, 0, 0.
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
        out.push_back(static_cast<unsigned char>(v >> 16));
    }
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

/// The expected file name of this process and thread.
std::string expectedName(const char* extension)
{
    // The name depends on the calling process and thread, so this must run on the same thread as
    // the code it is compared with.
    return "Brindlecore_" + std::to_string(getProcessID()) + "_" + std::to_string(getThreadID()) + "." + extension;
}

/// A scratch directory with a fake astcenc first on PATH and TMPDIR pointed at a private folder.
class FakeASTCEnc : public ::testing::Test {
protected:
    /// @brief Makes the directories and the script and points PATH and TMPDIR at them.
    void SetUp() override
    {
        // The array must be writable, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/brindle_astc_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_bin = m_root + "/bin";
        m_tmp = m_root + "/tmp";
        m_log = m_root + "/log";
        ASSERT_EQ(mkdir(m_bin.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(m_tmp.c_str(), 0700), 0);
        // The script stands in for both directions, since the input path is the second argument
        // and the output path the third in each. It logs one argument per line, adds a marker if
        // the input file exists at that moment, and copies the prepared output before it exits, so
        // a run with a failing status can still leave an output file behind.
        const std::string script =
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_ASTCENC_LOG\"; done\n"
            "if [ -f \"$2\" ]; then echo '<input present>' >> \"$FAKE_ASTCENC_LOG\"; fi\n"
            "echo 'noise on standard output'\n"
            "echo 'noise on standard error' >&2\n"
            "if [ -n \"$FAKE_ASTCENC_OUTPUT\" ]; then cp \"$FAKE_ASTCENC_OUTPUT\" \"$3\"; fi\n"
            "if [ \"$FAKE_ASTCENC_EXIT\" = kill ]; then kill -9 $$; fi\n"
            "exit \"${FAKE_ASTCENC_EXIT:-0}\"\n";
        const std::string path = m_bin + "/astcenc";
        writeFile(path, std::vector<unsigned char>(script.begin(), script.end()));
        ASSERT_EQ(chmod(path.c_str(), 0700), 0);
        const char* oldPath = std::getenv("PATH");
        // The fake's folder goes first so that it hides an installed astcenc; the old path stays
        // because the script needs cp.
        setenv("PATH", (m_bin + ":" + (oldPath ? oldPath : "/usr/bin:/bin")).c_str(), 1);
        setenv("TMPDIR", m_tmp.c_str(), 1);
        setenv("FAKE_ASTCENC_LOG", m_log.c_str(), 1);
        // Values inherited from the caller's environment would change what the fake does, so each
        // test starts with no output and exit status 0.
        unsetenv("FAKE_ASTCENC_OUTPUT");
        unsetenv("FAKE_ASTCENC_EXIT");
    }

    /// @brief Removes the scratch directory (the saved variables are restored by their guards).
    void TearDown() override
    {
        unsetenv("FAKE_ASTCENC_LOG");
        unsetenv("FAKE_ASTCENC_OUTPUT");
        unsetenv("FAKE_ASTCENC_EXIT");
        // The overload with an error code reports a failed removal without throwing, and the
        // result is deliberately not checked.
        std::error_code ignored;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ignored);
    }

    /// @brief The recorded arguments of the runs so far, then clears the record.
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> lines = readLines(m_log);
        // The script appends to the log, so leaving the file would add this run's lines to the
        // count of the next one.
        unlink(m_log.c_str());
        return lines;
    }

    /// @brief Makes the next runs copy the given bytes to their output path.
    void setOutput(const std::vector<unsigned char>& bytes)
    {
        // The setting stays in force for later runs until another call replaces it or the fixture
        // clears it.
        const std::string path = m_root + "/output";
        writeFile(path, bytes);
        setenv("FAKE_ASTCENC_OUTPUT", path.c_str(), 1);
    }

    /// @brief Checks a recorded temporary path: inside a private folder of TMPDIR, with the given name.
    void expectTempPath(const std::string& path, const char* extension)
    {
        // The private folder's name has the same start as the file inside it, followed by a
        // varying suffix.
        const std::string prefix = m_tmp + "/Brindlecore_" + std::to_string(getProcessID()) + "_" +
                                   std::to_string(getThreadID()) + "_";
        EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
        const size_t slash = path.rfind('/');
        ASSERT_NE(slash, std::string::npos);
        EXPECT_EQ(path.substr(slash + 1), expectedName(extension));
        // The suffix is six characters long, the length mkdtemp fills in, so the slash before the
        // file name sits exactly six places after the prefix.
        EXPECT_EQ(slash, prefix.size() + 6) << "private folder name " << path;
    }

    // The guards are built before SetUp changes the variables and destroyed after TearDown, so the
    // old values come back even if setup stops half-way.
    ScopedEnv m_savedPath{"PATH"};
    ScopedEnv m_savedTmp{"TMPDIR"};
    std::string m_root, m_bin, m_tmp, m_log;
};

} // namespace

TEST(ASTCTempFiles, PathsFollowTMPDIR)
{
    ScopedEnv saved("TMPDIR");
    const std::string name = expectedName("ktx");
    struct Case {
        const char* tmpdir; // null: unset
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "/tmp/" + name},
        {"/var/tmp", "/var/tmp/" + name},
        {"/var/tmp/", "/var/tmp/" + name},
        {"", name},
    };
    for (const Case& c : cases) {
        // Unset and empty differ: an unset variable falls back to /tmp, while an empty one gives
        // the bare file name with no slash in front.
        if (c.tmpdir == nullptr)
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", c.tmpdir, 1);
        char buffer[ASTC_TEMP_PATH_SIZE];
        // The result is the length of the file name alone, not of the whole path in the buffer.
        EXPECT_EQ(getTempFile(buffer, "ktx"), name.size());
        EXPECT_EQ(std::string(buffer), c.expected);
    }
    char buffer[ASTC_TEMP_PATH_SIZE];
    // A directory passed in takes the place of TMPDIR, which is empty here after the last case.
    EXPECT_EQ(getTempFile(buffer, "astc", "/some/dir"), expectedName("astc").size());
    EXPECT_EQ(std::string(buffer), "/some/dir/" + expectedName("astc"));
    setenv("TMPDIR", "/var/tmp", 1);
    // Here the result counts the whole directory text, including the slash that is added:
    // "/var/tmp/" has 9 characters.
    EXPECT_EQ(getTempDir(buffer), 9u);
    EXPECT_STREQ(buffer, "/var/tmp/");
}

TEST(ASTCTempFiles, PathsThatDoNotFitAreRefused)
{
    ScopedEnv saved("TMPDIR");
    char buffer[ASTC_TEMP_PATH_SIZE];
    const std::string tooLong(ASTC_TEMP_PATH_SIZE + 10, 'd');
    setenv("TMPDIR", ("/" + tooLong).c_str(), 1);
    // A refusal shows in two ways, a zero result and an empty string, so a caller that uses the
    // buffer anyway does not get a cut-off path.
    EXPECT_EQ(getTempFile(buffer, "ktx"), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(getTempDir(buffer), 0u);
    // A directory that fits alone but not with the file name.
    const std::string nearlyFull(ASTC_TEMP_PATH_SIZE - 12, 'd');
    // The directory leaves 12 characters, and "Brindlecore_" alone takes 12 before the numbers,
    // the extension, the slash and the terminator.
    EXPECT_EQ(getTempFile(buffer, "ktx", nearlyFull.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST_F(FakeASTCEnc, EncodingCommandLinesByQualityAndFootprint)
{
    // Qualities 0 to 4 each have a preset, and values outside that range, here 5 and -1, get the
    // medium one.
    struct Case {
        int quality;
        uint8_t bx, by, bz;
        uint32_t depth;
        const char* block;
        const char* preset;
    };
    const Case cases[] = {
        {0, 4, 4, 1, 1, "4x4", "-fastest"},      {1, 4, 4, 1, 1, "4x4", "-fast"},
        {2, 4, 4, 1, 1, "4x4", "-medium"},       {3, 4, 4, 1, 1, "4x4", "-thorough"},
        {4, 12, 12, 1, 1, "12x12", "-exhaustive"}, {5, 6, 5, 1, 1, "6x5", "-medium"},
        {-1, 4, 4, 4, 4, "4x4x4", "-medium"},    {2, 3, 3, 3, 2, "3x3x3", "-medium"},
    };
    // 4 x 4 x 4 texels of 4 bytes, enough for the deepest case; the flatter ones use the front of
    // it.
    std::vector<unsigned char> pixels(4 * 4 * 4 * 4, 77);
    for (const Case& c : cases) {
        std::vector<unsigned char> out(16, 0);
        // The fake has been given no output to copy, so the call must fail, yet the command line
        // is still recorded.
        EXPECT_EQ(ASTCCompress(pixels.data(), out.data(), 4, 4, c.depth, c.bx, c.by, c.bz, c.quality), 0u)
            << "no output file: failure";
        const std::vector<std::string> log = takeLog();
        // Five arguments and the marker for the input file make six lines.
        ASSERT_EQ(log.size(), 6u) << c.block;
        EXPECT_EQ(log[0], "-cl");
        expectTempPath(log[1], "ktx");
        expectTempPath(log[2], "astc");
        // A footprint one texel deep is written with two numbers, "4x4", and a deeper one with
        // three, "4x4x4".
        EXPECT_EQ(log[3], c.block);
        EXPECT_EQ(log[4], c.preset) << "quality " << c.quality;
        EXPECT_EQ(log[5], "<input present>");
        EXPECT_TRUE(directoryEntries(m_tmp).empty()) << "temporary files left behind";
    }
}

TEST_F(FakeASTCEnc, EncodingCopiesTheBlocksOfAMatchingFile)
{
    // A 5 x 4 image in 4 x 4 blocks needs two blocks, the second only partly covered, and each
    // block takes 16 bytes.
    std::vector<unsigned char> blocks(2 * 16);
    // The 32 bytes are all different, so a shifted or repeated copy would show.
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<unsigned char>(i + 1);
    std::vector<unsigned char> pixels(5 * 4 * 4, 200);
    struct Case {
        std::vector<unsigned char> file;
        uint32_t result;
    };
    std::vector<unsigned char> truncated = makeASTC(4, 4, 1, 5, 4, 1, blocks);
    // One byte short of the two blocks; the other variant is one byte too long, and both must be
    // refused because the length has to match exactly.
    truncated.pop_back();
    std::vector<unsigned char> longer = makeASTC(4, 4, 1, 5, 4, 1, blocks);
    longer.push_back(0);
    const Case cases[] = {
        {makeASTC(4, 4, 1, 5, 4, 1, blocks), 32},
        {makeASTC(4, 4, 1, 6, 4, 1, blocks), 0}, // other dimensions
        {makeASTC(5, 4, 1, 5, 4, 1, blocks), 0}, // other footprint
        {truncated, 0},
        {longer, 0},
        {{0x13, 0xAB}, 0},
    };
    for (const Case& c : cases) {
        setOutput(c.file);
        // Eight extra bytes hold a marker value behind the 32 that the level may use.
        std::vector<unsigned char> out(32 + 8, 0xEE);
        EXPECT_EQ(ASTCCompress(pixels.data(), out.data(), 5, 4, 1, 4, 4, 1, 2), c.result);
        if (c.result != 0) {
            EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), out.begin()));
        }
        // Checked after refused files too, since a failing call must not write past the level
        // either.
        EXPECT_EQ(out[32], 0xEE) << "wrote past the level";
        EXPECT_TRUE(directoryEntries(m_tmp).empty()) << "temporary files left behind";
    }
    takeLog();
}

TEST_F(FakeASTCEnc, DecodingCommandLineAndExpansionOfEveryChannelCount)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        uint32_t w, h, result;
        std::vector<unsigned char> rgba;
    };
    // One channel becomes grey with alpha 255, two become grey and alpha, three get alpha 255 and
    // four are copied. The image size tells whether rows are padded to 4 bytes: two RGB rows of
    // one pixel take 2 x 3 = 6 bytes tight or 2 x 4 = 8 padded, so 7 fits neither. A depth of 0 or
    // 1 is accepted for a flat image.
    const Case cases[] = {
        {"R8 tight", makeKTX(0x1903, 3, 1, 0, 3, {10, 20, 30}), 3, 1, 12,
         {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255}},
        {"RG8 tight", makeKTX(0x8227, 3, 1, 0, 6, {10, 1, 20, 2, 30, 3}), 3, 1, 12,
         {10, 10, 10, 1, 20, 20, 20, 2, 30, 30, 30, 3}},
        {"RGB8 tight", makeKTX(0x1907, 1, 2, 0, 6, {1, 2, 3, 4, 5, 6}), 1, 2, 8, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"RGB8 padded", makeKTX(0x1907, 1, 2, 0, 8, {1, 2, 3, 0, 4, 5, 6, 0}), 1, 2, 8,
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"RGBA8", makeKTX(0x1908, 2, 1, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}), 2, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"other width", makeKTX(0x1908, 3, 1, 0, 8, {1, 2, 3, 4, 5, 6, 7, 8}), 2, 1, 0, {}},
        {"other height", makeKTX(0x1903, 2, 2, 0, 4, {1, 2, 3, 4}), 2, 1, 0, {}},
        {"unknown format", makeKTX(0x80E1, 2, 1, 0, 8, {1, 2, 3, 4, 5, 6, 7, 8}), 2, 1, 0, {}},
        {"16-bit data", makeKTX(0x1903, 2, 1, 0, 4, {1, 2, 3, 4}, 0x1403), 2, 1, 0, {}},
        {"odd image size", makeKTX(0x1907, 1, 2, 0, 7, {1, 2, 3, 4, 5, 6, 7}), 1, 2, 0, {}},
        {"truncated data", makeKTX(0x1908, 2, 1, 0, 8, {1, 2, 3, 4}), 2, 1, 0, {}},
        {"huge image size", makeKTX(0x1908, 2, 1, 0, 0xFFFFFFFFu, {1, 2, 3, 4, 5, 6, 7, 8}), 2, 1, 0, {}},
        {"not a KTX file", {'K', 'T', 'X'}, 2, 1, 0, {}},
    };
    // A single block is enough because no level here exceeds 4 x 4 texels, and the fake never
    // looks at its contents.
    const std::vector<unsigned char> blocks(16, 0);
    for (const Case& c : cases) {
        setOutput(c.file);
        std::vector<unsigned char> out(c.w * c.h * 4 + 4, 0xEE);
        // On success the result is the number of RGBA bytes written, w x h x 4: a 3 x 1 level
        // gives 12.
        EXPECT_EQ(ASTCDecompress(blocks.data(), out.data(), c.w, c.h, 1, eQELTPF_ASTC_4x4), c.result) << c.name;
        if (c.result != 0) {
            EXPECT_TRUE(std::equal(c.rgba.begin(), c.rgba.end(), out.begin())) << c.name;
        }
        EXPECT_EQ(out[c.w * c.h * 4], 0xEE) << c.name << ": wrote past the level";
        const std::vector<std::string> log = takeLog();
        // Decoding passes neither a footprint nor a preset, so three arguments and the marker make
        // four lines.
        ASSERT_EQ(log.size(), 4u) << c.name;
        EXPECT_EQ(log[0], "-dl");
        expectTempPath(log[1], "astc");
        expectTempPath(log[2], "ktx");
        EXPECT_EQ(log[3], "<input present>");
        EXPECT_TRUE(directoryEntries(m_tmp).empty()) << c.name << ": temporary files left behind";
    }
}

TEST_F(FakeASTCEnc, ExitCodeRules)
{
    // Statuses up to 126 count as a run and are handed back. 127, which shells use for a command
    // that was not found, and death by a signal count as not having run.
    struct Case {
        const char* exit;
        bool ran;
        int code;
    };
    const Case cases[] = {{"0", true, 0}, {"1", true, 1}, {"3", true, 3}, {"126", true, 126},
                          {"127", false, -5}, {"kill", false, -5}};
    for (const Case& c : cases) {
        setenv("FAKE_ASTCENC_EXIT", c.exit, 1);
        // The list ends with a null pointer. The space in the second argument checks that it
        // arrives as one argument and is not split.
        const char* const arguments[] = {"first", "second arg", nullptr};
        // The starting value shows whether the function wrote the code: for "127" and "kill" it
        // must still be -5.
        int code = -5;
        EXPECT_EQ(executeASTCEnc(arguments, &code), c.ran) << c.exit;
        EXPECT_EQ(code, c.code) << "exit " << c.exit;
        // The caller may pass null when the exit code is of no interest.
        EXPECT_EQ(executeASTCEnc(arguments, nullptr), c.ran) << c.exit;
        // Availability is decided by launching the program, so it follows the same rules; even
        // status 1 means it is there.
        EXPECT_EQ(isASTCEncAvailable(), c.ran) << c.exit;
        const std::vector<std::string> log = takeLog();
        // The three calls share one log, and only the first run's arguments are checked, so the
        // length has just a lower bound.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], "first");
        EXPECT_EQ(log[1], "second arg");
    }
    // A failing run: the codecs answer 0 and leave nothing behind, whatever the program wrote.
    setOutput(makeKTX(0x1908, 1, 1, 0, 4, {1, 2, 3, 4}));
    // The prepared file is a valid 1 x 1 decoding, so for ASTCDecompress the exit status alone
    // causes the zero.
    for (const char* exitCode : {"1", "127", "kill"}) {
        setenv("FAKE_ASTCENC_EXIT", exitCode, 1);
        const std::vector<unsigned char> blocks(16, 0);
        std::vector<unsigned char> out(16, 0);
        EXPECT_EQ(ASTCDecompress(blocks.data(), out.data(), 1, 1, 1, eQELTPF_ASTC_4x4), 0u) << exitCode;
        EXPECT_EQ(ASTCCompress(out.data(), out.data(), 1, 1, 1, 4, 4, 1, 2), 0u) << exitCode;
        EXPECT_TRUE(directoryEntries(m_tmp).empty()) << exitCode << ": temporary files left behind";
    }
}

TEST_F(FakeASTCEnc, MissingProgramAndBadArgumentsGiveZero)
{
    // The path names a folder that does not exist, with no system folders behind it, so an
    // installed astcenc cannot be found either.
    setenv("PATH", (m_root + "/nothing-here").c_str(), 1);
    EXPECT_FALSE(isASTCEncAvailable());
    std::vector<unsigned char> buffer(64, 0);
    EXPECT_EQ(ASTCDecompress(buffer.data(), buffer.data(), 1, 1, 1, eQELTPF_ASTC_4x4), 0u);
    EXPECT_TRUE(directoryEntries(m_tmp).empty());
    // The fake can be found again, so a call below that got as far as launching it would leave
    // lines in the log.
    setenv("PATH", m_bin.c_str(), 1);
    EXPECT_EQ(ASTCDecompress(nullptr, buffer.data(), 1, 1, 1, eQELTPF_ASTC_4x4), 0u);
    EXPECT_EQ(ASTCDecompress(buffer.data(), buffer.data(), 1, 1, 1, eQELTPF_ETC1), 0u);
    EXPECT_EQ(ASTCDecompress(buffer.data(), buffer.data(), 0, 1, 1, eQELTPF_ASTC_4x4), 0u);
    // 65536 x 65536 x 4 is 2^34 bytes, more than the 32-bit result can express.
    EXPECT_EQ(ASTCDecompress(buffer.data(), buffer.data(), 65536, 65536, 1, eQELTPF_ASTC_4x4), 0u);
    EXPECT_EQ(ASTCCompress(buffer.data(), buffer.data(), 4, 4, 1, 0, 4, 1, 2), 0u);
    EXPECT_EQ(ASTCCompress(buffer.data(), nullptr, 4, 4, 1, 4, 4, 1, 2), 0u);
    // The log also covers the calls made while the path was empty, since those never reached the
    // fake.
    EXPECT_TRUE(takeLog().empty()) << "the program ran for refused arguments";
}

TEST(ASTCFootprints, EveryASTCIdHasItsBlockSize)
{
    // Row i belongs to format id 27 + i: the first 14 rows are flat footprints, the last 10 have
    // depth.
    const uint8_t expected[24][3] = {{4, 4, 1},  {5, 4, 1},  {5, 5, 1},   {6, 5, 1},   {6, 6, 1},   {8, 5, 1},
                                     {8, 6, 1},  {8, 8, 1},  {10, 5, 1},  {10, 6, 1},  {10, 8, 1},  {10, 10, 1},
                                     {12, 10, 1}, {12, 12, 1}, {3, 3, 3}, {4, 3, 3},   {4, 4, 3},   {4, 4, 4},
                                     {5, 4, 4},  {5, 5, 4},  {5, 5, 5},   {6, 5, 5},   {6, 6, 5},   {6, 6, 6}};
    for (uint32_t id = 27; id <= 50; ++id) {
        uint8_t x = 0, y = 0, z = 0;
        ASSERT_TRUE(getASTCBlockSize(id, x, y, z));
        EXPECT_EQ(x, expected[id - 27][0]);
        EXPECT_EQ(y, expected[id - 27][1]);
        EXPECT_EQ(z, expected[id - 27][2]);
    }
    // The nines show that a refused id leaves the caller's value alone; 26 and 51 are the
    // neighbours on each side of the range.
    uint8_t x = 9, y = 9, z = 9;
    EXPECT_FALSE(getASTCBlockSize(26, x, y, z));
    EXPECT_FALSE(getASTCBlockSize(51, x, y, z));
    EXPECT_EQ(x, 9);
}

namespace {

/// Real astcenc round trips in a private TMPDIR.
class RealASTCEnc : public ::testing::Test {
protected:
    /// @brief Skips without the program; points TMPDIR at a scratch folder.
    void SetUp() override
    {
        // The program must exist at this fixed path and also start through PATH. The skip happens
        // before a folder is made, so m_tmp stays empty.
        if (access("/usr/bin/astcenc", X_OK) != 0 || !isASTCEncAvailable())
            GTEST_SKIP() << "astcenc is not installed";
        char pattern[] = "/tmp/brindle_astc_real_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_tmp = pattern;
        setenv("TMPDIR", m_tmp.c_str(), 1);
    }
    /// @brief Checks nothing is left behind and removes the folder.
    void TearDown() override
    {
        // TearDown also runs after a skip or a failed setup, when there is no folder to inspect or
        // remove.
        if (m_tmp.empty())
            return;
        // This has to come before the removal, which would hide files that were left behind.
        EXPECT_TRUE(directoryEntries(m_tmp).empty()) << "temporary files left behind";
        std::error_code ignored;
        std::filesystem::remove_all(m_tmp, ignored);
    }

    /// @brief Encodes and decodes one level; the decoded RGBA8 pixels (empty on failure).
    std::vector<unsigned char> roundTrip(const std::vector<unsigned char>& rgba, uint32_t w, uint32_t h, uint32_t d,
                                         uint32_t format, int quality = 2)
    {
        uint8_t bx = 0, by = 0, bz = 0;
        EXPECT_TRUE(getASTCBlockSize(format, bx, by, bz));
        // Each dimension is rounded up to whole blocks of 16 bytes: 7 x 5 at 6 x 6 gives 2 x 1 x 1
        // blocks, 32 bytes, and 5 x 3 x 2 at 3 x 3 x 3 also gives 2 blocks.
        const uint32_t size = ((w + bx - 1) / bx) * ((h + by - 1) / by) * ((d + bz - 1) / bz) * 16;
        std::vector<unsigned char> blocks(size);
        EXPECT_EQ(ASTCCompress(rgba.data(), blocks.data(), w, h, d, bx, by, bz, quality), size);
        // Four marker bytes follow the pixels to catch a write past the end.
        std::vector<unsigned char> decoded(rgba.size() + 4, 0xEE);
        EXPECT_EQ(ASTCDecompress(blocks.data(), decoded.data(), w, h, d, format), rgba.size());
        EXPECT_EQ(decoded[rgba.size()], 0xEE);
        // The marker bytes are cut off so that callers can compare the two pixel arrays directly.
        decoded.resize(rgba.size());
        return decoded;
    }

    ScopedEnv m_savedTmp{"TMPDIR"};
    std::string m_tmp;
};

} // namespace

TEST_F(RealASTCEnc, RoundTripsGreyGreyAlphaOddRGBAndVolumes)
{
    struct Case {
        const char* name;
        uint32_t w, h, d, format;
        // The flags shape the source pixels and also select which exact checks apply to the
        // decoded ones.
        bool grey, alpha;
    };
    const Case cases[] = {
        {"grey 8x8", 8, 8, 1, eQELTPF_ASTC_4x4, true, false},
        {"grey+alpha 8x8", 8, 8, 1, eQELTPF_ASTC_4x4, true, true},
        {"RGB 5x3", 5, 3, 1, eQELTPF_ASTC_4x4, false, false},
        {"RGB 7x5 at 6x6", 7, 5, 1, eQELTPF_ASTC_6x6, false, false},
        {"RGBA 4x4x4", 4, 4, 4, eQELTPF_ASTC_4x4x4, false, true},
        {"RGB 5x3x2 at 3x3x3", 5, 3, 2, eQELTPF_ASTC_3x3x3, false, false},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> rgba(static_cast<size_t>(c.w) * c.h * c.d * 4);
        for (uint32_t z = 0; z < c.d; ++z)
            for (uint32_t y = 0; y < c.h; ++y)
                for (uint32_t x = 0; x < c.w; ++x) {
                    // Texels run along x, then y, then z: in the 5 x 3 x 2 case, (1, 2, 1) is
                    // texel (1 x 3 + 2) x 5 + 1 = 26, at byte 104.
                    unsigned char* p = &rgba[((static_cast<size_t>(z) * c.h + y) * c.w + x) * 4];
                    // The steps are small enough that no case leaves the byte range: the 8 x 8
                    // images reach 40 + 105 + 70 = 215.
                    const int base = 40 + 15 * x + 10 * y + 20 * z;
                    p[0] = static_cast<unsigned char>(base);
                    p[1] = static_cast<unsigned char>(c.grey ? base : 200 - 12 * y);
                    p[2] = static_cast<unsigned char>(c.grey ? base : 30 + 25 * x);
                    // The lowest alpha is 255 - 140 - 35 = 80, in the far corner of the 8 x 8
                    // image, so nothing wraps below zero.
                    p[3] = static_cast<unsigned char>(c.alpha ? 255 - 20 * x - 5 * y : 255);
                }
        const std::vector<unsigned char> decoded = roundTrip(rgba, c.w, c.h, c.d, c.format);
        ASSERT_EQ(decoded.size(), rgba.size()) << c.name;
        // ASTC is lossy, so the colours are held to a minimum signal-to-noise ratio and not to
        // equality.
        EXPECT_GE(brindletest::psnrRGBA8(rgba, decoded, 4, 1e9), 30.0) << c.name;
        for (size_t i = 0; i < decoded.size(); i += 4) {
            if (c.grey) {
                // Grey input must come back with three equal channels, however far the shade
                // itself has moved.
                EXPECT_EQ(decoded[i], decoded[i + 1]) << c.name << " texel " << i / 4;
                EXPECT_EQ(decoded[i], decoded[i + 2]) << c.name << " texel " << i / 4;
            }
            if (!c.alpha) {
                // Opaque input must stay exactly opaque, while varying alpha may be off by up to
                // 12.
                EXPECT_EQ(decoded[i + 3], 255) << c.name << " texel " << i / 4;
            } else {
                EXPECT_NEAR(decoded[i + 3], rgba[i + 3], 12) << c.name << " texel " << i / 4;
            }
        }
    }
}

TEST_F(RealASTCEnc, EveryFootprintRoundTrips)
{
    // Every 2D and 3D ASTC format id, on a smooth opaque gradient that is not a whole number of
    // blocks in any direction (a 3D footprint also over two depth slices).
    for (uint32_t format = eQELTPF_ASTC_4x4; format <= eQELTPF_ASTC_6x6x6; ++format) {
        uint8_t bx = 0, by = 0, bz = 0;
        ASSERT_TRUE(getASTCBlockSize(format, bx, by, bz));
        // 7 is a multiple of no footprint width, so the last column of blocks is always only
        // partly covered. Flat footprints get one slice, the others two.
        const uint32_t w = 7, h = 5, d = bz == 1 ? 1 : 2;
        std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * d * 4);
        for (size_t t = 0; t < rgba.size() / 4; ++t) {
            // Division and remainder bind left to right, so y is (t / w) % h: texel 40 of a 7 x 5
            // x 2 volume has x = 5, y = 0 and z = 1.
            const uint32_t x = static_cast<uint32_t>(t % w), y = static_cast<uint32_t>(t / w % h);
            const uint32_t z = static_cast<uint32_t>(t / (w * h));
            rgba[t * 4 + 0] = static_cast<unsigned char>(80 + 6 * x + 4 * z);
            rgba[t * 4 + 1] = static_cast<unsigned char>(120 + 5 * y);
            rgba[t * 4 + 2] = static_cast<unsigned char>(60 + 3 * x + 3 * y);
            rgba[t * 4 + 3] = 255;
        }
        const std::vector<unsigned char> decoded = roundTrip(rgba, w, h, d, format);
        ASSERT_EQ(decoded.size(), rgba.size()) << "format " << format;
        EXPECT_GE(brindletest::psnrRGBA8(rgba, decoded, 4, 1e9), 30.0) << "format " << format;
    }
}

TEST_F(RealASTCEnc, EveryQualityEncodes)
{
    // Qualities 0 to 4 select the presets, anything else the medium one; all of them run.
    const uint32_t w = 8, h = 8;
    std::vector<unsigned char> rgba(w * h * 4);
    for (size_t t = 0; t < w * h; ++t) {
        // Over eight columns and rows red climbs to 170, green falls to 95 and alpha to 185, so
        // every value fits in a byte.
        rgba[t * 4 + 0] = static_cast<unsigned char>(30 + 20 * (t % w));
        rgba[t * 4 + 1] = static_cast<unsigned char>(200 - 15 * (t / w));
        rgba[t * 4 + 2] = 90;
        rgba[t * 4 + 3] = static_cast<unsigned char>(255 - 10 * (t % w));
    }
    for (int quality : {0, 1, 2, 3, 4, 5, -1}) {
        const std::vector<unsigned char> decoded = roundTrip(rgba, w, h, 1, eQELTPF_ASTC_4x4, quality);
        ASSERT_EQ(decoded.size(), rgba.size()) << "quality " << quality;
        // The bound is the same for the fastest and the most exhaustive preset; it shows that each
        // one works, not that a higher quality looks better.
        EXPECT_GE(brindletest::psnrRGBA8(rgba, decoded, 4, 1e9), 30.0) << "quality " << quality;
    }
}
