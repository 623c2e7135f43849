// The brindle-compare executable end to end: exact standard output, standard error, exit status
// and written files for small generated inputs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Image/QELBitmap.h"
#include "tests/TestSupport.h"

#ifdef BRINDLE_COMPARE_EXE

namespace {

/// @brief The whole content of a file, or "<absent>" when it cannot be opened.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<absent>";
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

/// @brief Writes bytes to a file.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

/// @brief Bytes from a list of values 0-255.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

/// @brief A 32-bit little-endian value as four bytes.
std::string u32(uint32_t v)
{
    return bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                  static_cast<int>(v >> 24)});
}

/// @brief A version-3 container of RGBA8 texels, with optional metadata bytes, array members and faces.
std::string qelFile(uint32_t width, uint32_t height, const std::string& texels, const std::string& metadata = "",
                    uint32_t members = 1, uint32_t faces = 1)
{
    return bytes({0x51, 0x45, 0x4C, 0x03}) + u32(0) + bytes({0x72, 0x67, 0x62, 0x61, 8, 8, 8, 8}) + u32(0) + u32(0) +
           u32(height) + u32(width) + u32(1) + u32(members) + u32(faces) + u32(1) +
           u32(static_cast<uint32_t>(metadata.size())) + metadata + texels;
}

/// @brief A KTX file of 1 x 1 RGBA8 texels (all 10 20 30 FF) with the given array members and faces.
std::string ktxFile(uint32_t members, uint32_t faces)
{
    const uint32_t surfaces = members * faces;
    std::string texels;
    for (uint32_t i = 0; i < surfaces; ++i)
        texels += bytes({0x10, 0x20, 0x30, 0xFF});
    // A cube map of one member counts one face in its image size, any other texture all its surfaces.
    const uint32_t imageSize = members == 1 && faces == 6 ? 4 : 4 * surfaces;
    return bytes({0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A}) + u32(0x04030201) +
           u32(0x1401) + u32(1) + u32(0x1908) + u32(0x8058) + u32(0x1908) + u32(1) + u32(1) + u32(0) + u32(members) +
           u32(faces) + u32(1) + u32(0) + u32(imageSize) + texels;
}

/// @brief A version-3 container of 1 x 1 texels at 1 bit per pixel (one byte each) with the given
/// array members.
std::string bitsQel(uint32_t members)
{
    return bytes({0x51, 0x45, 0x4C, 0x03}) + u32(0) + u32(18) + u32(0) + u32(0) + u32(0) + u32(1) + u32(1) + u32(1) +
           u32(members) + u32(1) + u32(1) + u32(0) + std::string(members, '\x80');
}

/// @brief A BMP of one column of the given height in run-length 8-bit form that ends at once: a
/// file of 60 bytes whatever the height (every texel opaque black).
std::string tallRunLengthBMP(uint32_t height)
{
    const std::string info = u32(40) + u32(1) + u32(height) + bytes({1, 0, 8, 0}) + u32(1) + u32(2) + u32(0) +
                             u32(0) + u32(1) + u32(0);
    return "BM" + u32(60) + u32(0) + u32(58) + info + bytes({0x40, 0x80, 0xC0, 0}) + bytes({0, 1});
}

/// @brief The 75-byte container a 2 x 1 difference image is written as: the header, the
/// orientation block the preparation adds, and the texels.
std::string diffQel(const std::string& texels)
{
    return qelFile(2, 1, texels, bytes({0x51, 0x45, 0x4C, 0x03}) + u32(3) + u32(3) + bytes({0, 0, 0}));
}

/// @brief Writes an RGBA8 PNG through the library's own writer.
void writePNG(const std::string& path, unsigned width, unsigned height, std::string texels)
{
    CQELBitmap bitmap(width, height, reinterpret_cast<unsigned char*>(&texels[0]), true);
    ASSERT_TRUE(bitmap.saveFile(path.c_str(), CQELBitmap::ePNG)) << path;
}

/// @brief Exit status of the tool run with one argument, the given stream (1 or 2) a pipe whose
/// reader has gone and the other stream /dev/null; -1 when it did not exit normally.
int statusWithClosedPipe(int stream, const char* argument)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -2;
    close(fds[0]);
    const pid_t child = fork();
    if (child < 0)
        return -2;
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, stream == 1 ? 2 : 1);
        dup2(fds[1], stream);
        execl(BRINDLE_COMPARE_EXE, BRINDLE_COMPARE_EXE, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

struct RunResult {
    std::string out;
    std::string err;
    int status;
};

class BrindleCompareTest : public ::testing::Test {
protected:
    /// @brief A fresh working directory holding the fixtures.
    void SetUp() override
    {
        ASSERT_TRUE(m_Scratch.ok());
        m_Dir = m_Scratch.path();
        const std::string a = bytes({255, 10, 0, 255, 0, 0, 0, 255});
        const std::string b = bytes({0, 0, 0, 255, 0, 20, 0, 255});
        writePNG(path("A.png"), 2, 1, a);
        writePNG(path("B.png"), 2, 1, b);
        writePNG(path("C.png"), 1, 1, bytes({10, 20, 30, 255}));
        writePNG(path("D.png"), 2, 1, bytes({10, 20, 30, 255, 10, 20, 30, 255}));
        writeFile(path("A.qel"), qelFile(2, 1, a));
        writeFile(path("B.qel"), qelFile(2, 1, b));
        // A PNG under a container's name: the container reader finds nothing, the PNG codec reads it.
        writeFile(path("A.ktx"), readFile(path("A.png")));
        // 2 x 2 with y running upwards, and the same image stored top-down.
        const std::string p0 = bytes({1, 2, 3, 255}), p1 = bytes({4, 5, 6, 255}), p2 = bytes({7, 8, 9, 255}),
                          p3 = bytes({10, 11, 12, 255});
        writeFile(path("Q.qel"),
                  qelFile(2, 2, p0 + p1 + p2 + p3, bytes({0x51, 0x45, 0x4C, 0x03}) + u32(3) + u32(3) + bytes({0, 2, 0})));
        writePNG(path("E.png"), 2, 2, p2 + p3 + p0 + p1);
        // Block-compressed data without a decoder: a 4 x 4 DXT1 block.
        std::string dxt = bytes({0x51, 0x45, 0x4C, 0x03}) + u32(0) + u32(7) + u32(0) + u32(0) + u32(0) + u32(4) +
                          u32(4) + u32(1) + u32(1) + u32(1) + u32(1) + u32(0) + std::string(8, '\x55');
        writeFile(path("X.qel"), dxt);
        writeFile(path("garbage.png"), "this is not an image");
        writeFile(path("empty.png"), "");
        writeFile(path("short.qel"), qelFile(2, 1, a).substr(0, 40));
        // A header that promises 65536 x 65536 texels (16 GiB) and holds 8 bytes.
        writeFile(path("huge.qel"), qelFile(65536, 65536, a));
        writeFile(path("cut.png"), readFile(path("A.png")).substr(0, 40));
    }

    /// @brief A path inside the working directory.
    std::string path(const std::string& name) const { return m_Dir + "/" + name; }

    /// @brief Runs the tool in the working directory with the arguments.
    RunResult run(const std::vector<std::string>& args) const
    {
        std::string command = "cd '" + m_Dir + "' && '" BRINDLE_COMPARE_EXE "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        command += " >stdout.txt 2>stderr.txt";
        const int raw = std::system(command.c_str());
        RunResult r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(path("stdout.txt"));
        r.err = readFile(path("stderr.txt"));
        std::remove(path("stdout.txt").c_str());
        std::remove(path("stderr.txt").c_str());
        return r;
    }

    /// @brief Runs one case and checks its standard output, standard error and exit status.
    void expectRun(const Case& c) const
    {
        const RunResult r = run(c.args);
        std::string where;
        for (const std::string& a : c.args)
            where += a + " ";
        EXPECT_EQ(c.out, r.out) << where;
        EXPECT_EQ(c.err, r.err) << where;
        EXPECT_EQ(c.status, r.status) << where;
    }

    brindletest::TempDir m_Scratch{"brindle-compare-test"};
    std::string m_Dir;
};

const std::string kSee = "Please see '-help' for valid syntax.\n";

const std::string kHelp =
    "Brindle Compare 4.16 (Quellar SDK 16.1@3959323)\n"
    "Using:\n"
    "\tBrindle Library 4.16.0\n"
    "\tJpegLib version 8`\n"
    "\tLibPNG version 1.5.12\n"
    "\n"
    "Syntax:\n"
    "-1 [filepath]\n"
    "-2 [filepath]\n"
    "-legacyqel \n"
    "-maxdifference \n"
    "-meanerror \n"
    "-rmserror \n"
    "-deviation \n"
    "-psnr \n"
    "-allmetrics \n"
    "-colourdiff [filepath],<brightness>\n"
    "-tolerancediff [filepath],[tolerance]\n"
    "-simpleblend [filepath],[blendfactor]\n"
    "-silent \n"
    "-help <commandargument>\n"
    "\n"
    "Please use '-help <topic>' for more information on a given function.\n";

const std::string kMax = "Max Difference:\nRed=255.000, Green=20.000, Blue=0.000, Alpha=0.000, All=255.000\n";
const std::string kMean = "Mean Error:\nRed=127.500, Green=15.000, Blue=0.000, Alpha=0.000, All=35.625\n";
const std::string kRMS = "RMS Error:\nRed=180.312, Green=15.811, Blue=0.000, Alpha=0.000, All=14.004\n";
const std::string kSD = "Standard Deviation:\nRed=127.500, Green=25.000, Blue=0.000, Alpha=0.000, All=38.125\n";
const std::string kPSNR = "PSNR Value:\nRed=25.571, Green=36.141, Blue=N/A, Alpha=N/A, All=36.668\n";
const std::string kZero = "Red=0.000, Green=0.000, Blue=0.000, Alpha=0.000, All=0.000\n";

const std::string kPsnrHelp =
    "\nError Metric - Peak Signal-to-Noise Ratio (PSNR):\nCalculate the PSNR between the two textures.\nUsage:\n"
    "\t-psnr \nExample:\n\t-psnr \n";

TEST_F(BrindleCompareTest, HelpParsingAndInputs)
{
    const std::string unloadable = "Error: Unable to load file 'missing.png' - invalid file path.\n";
    const Case cases[] = {
        {{}, kHelp, "", 0},
        {{"-foo"}, kHelp, "Warning: Invalid token was found and will be ignored: -foo\n" + kSee + "\n", 0},
        {{"-help", "psnr"}, kPsnrHelp, "", 0},
        {{"-help", "1"},
         "\nFirst Input:\nSet the first input file for comparison. Supported file types include: JPEG, PNG, BMP, "
         "QEL, KTX and DDS.\nUsage:\n\t-1 [filepath]\nExample:\n\t-1 picture.jpg\n",
         "", 0},
        {{"-help", "foo"}, "Error: Cannot help with 'foo', function not supported.\n", "", 0},
        {{"-help", "psnr,rmserror"}, kPsnrHelp,
         "Warning: More parameters specified than required for '-help'. Additional parameters ignored.\n" + kSee + "\n",
         0},
        {{"-help", "-1", "missing.png", "-2", "B.png", "-psnr"}, kHelp, "", 0},
        {{"-help", "-1"}, "", "Error: Insufficient parameters specified for '-1'.\n" + kSee, 1},
        {{"-help", "-silent", "-foo"}, kHelp, "Warning: Invalid token was found and will be ignored: -foo\n" + kSee + "\n", 0},
        {{"--1", "A.png"}, kHelp, "Warning: Invalid token was found and will be ignored: --1 A.png\n" + kSee + "\n", 0},
        {{"A.png"}, kHelp, "Warning: Orphaned parameters found: 'A.png'. These will be ignored.\n" + kSee + "\n", 0},
        {{"-2", "B.png", "-psnr"}, "", "Error: First input file to compare (-1 [filepath]) must be provided.\n" + kSee, 1},
        {{"-1", "A.png", "-psnr"}, "", "Error: Second input file to compare (-2 [filepath]) must be provided.\n" + kSee, 1},
        {{"-1", "missing.png", "-2", "B.png", "-psnr"}, "", unloadable + kSee, 1},
        {{"-1", "missing.png", "-psnr"}, "", unloadable + kSee, 1},
        {{"-1", "A.png", "-2", "missing.png", "-maxdifference"}, "", unloadable + kSee, 1},
        {{"-1", "missing.png", "-2", "B.png", "-psnr", "-silent"}, "", "", 1},
        {{"-silent"}, "", "", 1},
        {{"-legacyqel"}, "", "Error: First input file to compare (-1 [filepath]) must be provided.\n" + kSee, 1},
        {{"-1", "100%s%n.png", "-2", "B.png"}, "",
         "Error: Unable to load file '100%s%n.png' - invalid file path.\n" + kSee, 1},
        {{"-1", ",", "-2", "B.png"}, "", "Error: Unable to load file '' - invalid file path.\n" + kSee, 1},
        {{"-1", "garbage.png", "-2", "B.png", "-psnr"}, "",
         "Error: Unable to load file 'garbage.png' - invalid file path.\n" + kSee, 1},
        {{"-1", "-2", "B.png"}, "", "Error: Insufficient parameters specified for '-1'.\n" + kSee, 1},
        // Hostile inputs: empty, truncated and oversized files and a directory fail to load cleanly.
        {{"-1", "empty.png", "-2", "B.png"}, "", "Error: Unable to load file 'empty.png' - invalid file path.\n" + kSee, 1},
        {{"-1", "short.qel", "-2", "B.png"}, "", "Error: Unable to load file 'short.qel' - invalid file path.\n" + kSee, 1},
        {{"-1", "huge.qel", "-2", "B.png"}, "", "Error: Unable to load file 'huge.qel' - invalid file path.\n" + kSee, 1},
        {{"-1", ".", "-2", "B.png"}, "", "Error: Unable to load file '.' - invalid file path.\n" + kSee, 1},
        {{"-1", "A.png", "-2"}, "", "Error: Insufficient parameters specified for '-2'.\n" + kSee, 1},
        {{"-1", "A.png", "-2", "B.png", "-simpleblend", "s.qel,"}, "",
         "Error: Insufficient parameters specified for '-simpleblend'.\n" + kSee, 1},
        {{"-1", "A.png", "-2", "B.png", "-tolerancediff", "out.png", "-0.5"}, "",
         "Error: Insufficient parameters specified for '-tolerancediff'.\nWarning: Invalid token was found and will "
         "be ignored: -0.5\n" + kSee,
         1},
        {{"-1", "A.png", "B.png", "-2", "B.png", "-maxdifference"}, kMax,
         "Warning: Orphaned parameters found: 'B.png'. These will be ignored.\n" + kSee + "\n", 0},
        {{"-foo", "bar", "-1", "A.png", "-2", "B.png", "-meanerror"}, kMean,
         "Warning: Invalid token was found and will be ignored: -foo bar\n" + kSee + "\n", 0},
        {{"-1", "A.png", "-1", "B.png", "-2", "B.png", "-maxdifference"}, kMax,
         "Warning: Duplicate token was found and will be ignored: -1 B.png\n" + kSee + "\n", 0},
        {{"-foo", "a", "b"}, kHelp,
         "Warning: Invalid token was found and will be ignored: -foo a\nWarning: Orphaned parameters found: 'b'. "
         "These will be ignored.\n" + kSee + "\n",
         0},
        {{"-1", "X.qel", "-2", "B.png", "-psnr"}, "",
         "Error: Unable to decode file 'X.qel' - its pixel format cannot be decoded.\n" + kSee, 1},
        {{"-1", "A.png", "-2", "X.qel", "-maxdifference", "-silent"}, "", "", 1},
    };
    for (const Case& c : cases)
        expectRun(c);
}

TEST_F(BrindleCompareTest, TruncatedPNGFailsAfterLibpngsOwnMessage)
{
    // libpng prints its own error first; the tool's line and the hint end the log.
    const RunResult r = run({"-1", "A.png", "-2", "cut.png", "-psnr"});
    const std::string tail = "Error: Unable to load file 'cut.png' - invalid file path.\n" + kSee;
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(tail, r.err.substr(r.err.size() - tail.size()));
}

TEST_F(BrindleCompareTest, Metrics)
{
    const Case cases[] = {
        {{"-1", "A.png", "-2", "B.png", "-allmetrics"}, kMax + kMean + kRMS + kSD + kPSNR, "", 0},
        {{"-1", "A.qel", "-2", "B.qel", "-allmetrics"}, kMax + kMean + kRMS + kSD + kPSNR, "", 0},
        {{"-1", "A.png", "-2", "B.png", "-psnr", "-maxdifference"}, kMax + kPSNR, "", 0},
        {{"-1", "A.png", "-2", "B.png", "-allmetrics", "-psnr"}, kMax + kMean + kRMS + kSD + kPSNR, "", 0},
        {{"-1", "A.png", "-2", "B.png", "-rmserror", "-deviation", "-meanerror"}, kMean + kRMS + kSD, "", 0},
        {{"-1", "A.png", "-2", "B.png"}, "", "", 0},
        {{"-1", "A.png", "-2", "A.png", "-allmetrics"},
         "Max Difference:\n" + kZero + "Mean Error:\n" + kZero + "RMS Error:\n" + kZero + "Standard Deviation:\n" +
             kZero + "PSNR Value:\nRed=N/A, Green=N/A, Blue=N/A, Alpha=N/A, All=N/A\n",
         "", 0},
        {{"-1", "B.png", "-2", "A.png", "-deviation"},
         "Standard Deviation:\nRed=285.099, Green=18.028, Blue=0.000, Alpha=0.000, All=75.782\n", "", 0},
        {{"-1", "A.png", "-2", "B.png", "-psnr", "-silent", "-foo"}, kPSNR, "", 0},
        {{"-1", "A.ktx", "-2", "B.png", "-maxdifference"}, kMax, "", 0},
        {{"-1", "Q.qel", "-2", "E.png", "-maxdifference"}, "Max Difference:\n" + kZero, "", 0},
        {{"-1", "C.png", "-2", "D.png", "-allmetrics"},
         "Max Difference:\nRed=10.000, Green=20.000, Blue=30.000, Alpha=255.000, All=255.000\n"
         "Mean Error:\nRed=5.000, Green=10.000, Blue=15.000, Alpha=127.500, All=39.375\n"
         "RMS Error:\nRed=7.071, Green=14.142, Blue=21.213, Alpha=180.312, All=14.924\n"
         "Standard Deviation:\nRed=11.180, Green=22.361, Blue=33.541, Alpha=285.099, All=88.045\n"
         "PSNR Value:\nRed=39.636, Green=36.626, Blue=34.865, Alpha=25.571, All=36.392\n",
         "", 0},
    };
    for (const Case& c : cases)
        expectRun(c);
}

TEST_F(BrindleCompareTest, DifferenceImages)
{
    struct ImageCase {
        std::vector<std::string> options;  // after -1 A.png -2 B.png
        std::string file;
        std::string content;
        std::string err;
    };
    const std::string colour = bytes({0xFF, 0x0A, 0x00, 0xFF, 0x00, 0x14, 0x00, 0xFF});
    const std::string blendA = bytes({0xFF, 0x0A, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF});
    const std::string blendB = bytes({0x00, 0x00, 0x00, 0xFF, 0x00, 0x14, 0x00, 0xFF});
    const std::string allRed = bytes({0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF});
    const ImageCase cases[] = {
        {{"-colourdiff", "out"}, "out.qel", diffQel(colour), ""},
        {{"-colourdiff", "o.qel,10"}, "o.qel", diffQel(bytes({0xFF, 0x64, 0, 0xFF, 0, 0xC8, 0, 0xFF})), ""},
        {{"-colourdiff", "o.qel,4"}, "o.qel", diffQel(bytes({0xFF, 0x28, 0, 0xFF, 0, 0x50, 0, 0xFF})), ""},
        {{"-colourdiff", "o.qel,abc"}, "o.qel", diffQel(colour), ""},
        {{"-colourdiff", "o.qel,-1"}, "o.qel", diffQel(colour), ""},
        {{"-colourdiff", "c.qel,2,3"}, "c.qel", diffQel(bytes({0xFF, 0x14, 0, 0xFF, 0, 0x28, 0, 0xFF})),
         "Warning: More parameters specified than required for '-colourdiff'. Additional parameters ignored.\n" +
             kSee + "\n"},
        {{"-tolerancediff", "t.qel,0.2"}, "t.qel", diffQel(bytes({0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF})), ""},
        {{"-tolerancediff", "t.qel,abc"}, "t.qel", diffQel(allRed), ""},
        {{"-tolerancediff", "t.qel,0"}, "t.qel", diffQel(allRed), ""},
        {{"-tolerancediff", "t.qel,0.05"}, "t.qel", diffQel(allRed), ""},
        {{"-tolerancediff", "t.qel,2"}, "t.qel", diffQel(bytes({0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF})), ""},
        {{"-simpleblend", "s.qel,0.5"}, "s.qel", diffQel(bytes({0x7F, 0x05, 0, 0xFF, 0, 0x0A, 0, 0xFF})), ""},
        {{"-simpleblend", "s.qel,1"}, "s.qel", diffQel(blendA), ""},
        {{"-simpleblend", "s.qel,2"}, "s.qel", diffQel(blendA), ""},
        {{"-simpleblend", "s.qel,0"}, "s.qel", diffQel(blendB), ""},
        {{"-simpleblend", "s.qel,-1"}, "s.qel", diffQel(blendB), ""},
        {{"-simpleblend", "s.qel,,"}, "s.qel", diffQel(blendB), ""},
        {{"-simpleblend", "s.qel,0.25"}, "s.qel", diffQel(bytes({0x3F, 0x02, 0, 0xFF, 0, 0x0F, 0, 0xFF})), ""},
        {{"-colourdiff", "out.PNG"}, "out.PNG.qel", diffQel(colour), ""},
        {{"-colourdiff", "out.PNG"}, "out.PNG", "<absent>", ""},
        {{"-legacyqel", "-colourdiff", "L.QEL"}, "L.QEL", diffQel(colour), ""},
        {{"-legacyqel", "-colourdiff", "L"}, "L.qel", diffQel(colour), ""},
        {{"-legacyqel", "-colourdiff", "L.qel"}, "L.qel",
         u32(52) + u32(1) + u32(2) + u32(0) + u32(0x12) + u32(8) + u32(32) + std::string(16, '\0') +
             bytes({0x51, 0x45, 0x4C, 0x21}) + u32(1) + colour,
         ""},
    };
    for (const ImageCase& c : cases) {
        std::vector<std::string> args = {"-1", "A.png", "-2", "B.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run(args);
        std::string where;
        for (const std::string& a : c.options)
            where += a + " ";
        EXPECT_EQ("", r.out) << where;
        EXPECT_EQ(c.err, r.err) << where;
        EXPECT_EQ(0, r.status) << where;
        EXPECT_EQ(c.content, readFile(path(c.file))) << where;
        std::remove(path(c.file).c_str());
    }
}

TEST_F(BrindleCompareTest, DifferenceImageFormatsAndFailures)
{
    struct FormatCase {
        std::string file;
        std::string prefix;
    };
    const FormatCase formats[] = {
        {"k.KTX", bytes({0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A})},
        {"d.dds", "DDS "},
        {"p.png", bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})},
        {"j.jpg", bytes({0xFF, 0xD8, 0xFF})},
        {"j.jpeg", bytes({0xFF, 0xD8, 0xFF})},
        {"b.bmp", "BM"},
        {"h.h", "/*"},
        {"t.tga", ""},
    };
    for (const FormatCase& f : formats) {
        const RunResult r = run({"-1", "A.png", "-2", "B.png", "-colourdiff", f.file});
        EXPECT_EQ(0, r.status) << f.file;
        EXPECT_EQ("", r.err) << f.file;
        const std::string content = readFile(path(f.file));
        ASSERT_NE("<absent>", content) << f.file;
        EXPECT_EQ(f.prefix, content.substr(0, f.prefix.size())) << f.file;
    }
    // The containers written read back as inputs holding the same image as the PNG.
    for (const char* written : {"k.KTX", "d.dds", "b.bmp", "t.tga"})
        expectRun({{"-1", written, "-2", "p.png", "-maxdifference"}, "Max Difference:\n" + kZero, "", 0});

    // The PNG holds the difference itself.
    CQELBitmap png(path("p.png").c_str());
    ASSERT_NE(nullptr, png.getDataPtr());
    EXPECT_EQ(bytes({0xFF, 0x0A, 0x00, 0xFF, 0x00, 0x14, 0x00, 0xFF}),
              std::string(reinterpret_cast<const char*>(png.getDataPtr()), 8));

    const Case failures[] = {
        {{"-1", "A.png", "-2", "B.png", "-psnr", "-tolerancediff", "no-such-dir/t.qel,0.2"}, "",
         "Error: Unable to save file 'no-such-dir/t.qel' - invalid file path.\n" + kSee, 1},
        {{"-tolerancediff", "t.png,0.2"}, "",
         "Error: First input file to compare (-1 [filepath]) must be provided.\nError: Unable to save file 't.png' - "
         "invalid file path.\n" + kSee,
         1},
        {{"-simpleblend", "t.h,0.5"}, "",
         "Error: First input file to compare (-1 [filepath]) must be provided.\nError: Unable to save file 't.h' - "
         "invalid file path.\n" + kSee,
         1},
        {{"-1", "missing.png", "-2", "B.png", "-colourdiff", "c.png"}, "",
         "Error: Unable to load file 'missing.png' - invalid file path.\n" + kSee, 1},
        {{"-1", "A.png", "-2", "B.png", "-colourdiff", ","}, "", "Error: Unable to save file '' - invalid file path.\n" + kSee, 1},
    };
    for (const Case& c : failures)
        expectRun(c);
    EXPECT_EQ("<absent>", readFile(path("t.png")));
    EXPECT_EQ("<absent>", readFile(path("c.png")));
    EXPECT_EQ("<absent>", readFile(path(".qel")));
    EXPECT_EQ("<absent>", readFile(path("t.h")));

    // Two inputs of different sizes: the smaller is grown with zero texels (alpha 0 too).
    const RunResult grown = run({"-1", "C.png", "-2", "D.png", "-colourdiff", "g.qel"});
    EXPECT_EQ(0, grown.status);
    EXPECT_EQ(diffQel(bytes({0, 0, 0, 0xFF, 0x0A, 0x14, 0x1E, 0})), readFile(path("g.qel")));
}

TEST_F(BrindleCompareTest, OutputFailuresAndHugeCanvases)
{
    // A standard output that cannot be written fails the run.
    const std::string command = "cd '" + m_Dir + "' && '" BRINDLE_COMPARE_EXE "' -help >/dev/full 2>/dev/null";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(1, WEXITSTATUS(raw));

    // A pipe whose reader has gone: the write fails with status 1 instead of ending the process.
    EXPECT_EQ(1, statusWithClosedPipe(1, "-help"));
    // A closed standard error ends nothing either: the help is still written, status 0.
    EXPECT_EQ(0, statusWithClosedPipe(2, "-foo"));

    // 65536 x 1 against 1 x 65536 would need a 16 GiB canvas: the preparation fails cleanly.
    writePNG(path("wide.png"), 65536, 1, std::string(65536 * 4, '\x7F'));
    writePNG(path("tall.png"), 1, 65536, std::string(65536 * 4, '\x7F'));
    expectRun({{"-1", "wide.png", "-2", "tall.png", "-maxdifference"},
               "",
               "Error: The inputs need a canvas of 65536 x 65536 x 1 texels, more than the 268435456 this tool "
               "compares.\n" + kSee,
               1});
}

// A 60-byte BMP of 1 x 16385 texels against a PNG of 16385 x 1 would need a common canvas of
// 16385 x 16385 texels, just past the 2^28 that the image codecs take: the run fails at once with
// one line, before anything is converted or placed, and writes no difference image.
TEST_F(BrindleCompareTest, CanvasesBeyondTheLimitFailAtOnce)
{
    writeFile(path("tall.bmp"), tallRunLengthBMP(16385));
    writePNG(path("wide.png"), 16385, 1, std::string(16385 * 4, '\x7F'));
    expectRun({{"-1", "tall.bmp", "-2", "tall.bmp", "-maxdifference"}, "Max Difference:\n" + kZero, "", 0});
    const std::string tooLarge =
        "Error: The inputs need a canvas of 16385 x 16385 x 1 texels, more than the 268435456 this tool compares.\n";
    const Case cases[] = {
        {{"-1", "wide.png", "-2", "tall.bmp", "-allmetrics", "-colourdiff", "c.png", "-tolerancediff", "t.qel,0.1",
          "-simpleblend", "s.png,0.5"},
         "", tooLarge + kSee, 1},
        {{"-1", "tall.bmp", "-2", "wide.png", "-psnr"}, "", tooLarge + kSee, 1},
        {{"-1", "tall.bmp", "-2", "wide.png", "-psnr", "-silent"}, "", "", 1},
    };
    for (const Case& c : cases)
        expectRun(c);
    for (const char* output : {"c.png", "t.qel", "s.png"})
        EXPECT_EQ("<absent>", readFile(path(output))) << output;

    // A canvas of 128 x 128 for each of the 65536 array members of a 1 x 1 texture would hold 4 GiB.
    writeFile(path("members.qel"), qelFile(1, 1, std::string(65536 * 4, '\x10'), "", 65536));
    writePNG(path("square.png"), 128, 128, std::string(128 * 128 * 4, '\x10'));
    expectRun({{"-1", "members.qel", "-2", "square.png", "-maxdifference"},
               "",
               "Error: The inputs need 65536 canvas surfaces of 128 x 128 x 1 texels, 1073741824 in all, more than "
               "the 268435456 this tool compares for them.\n" + kSee,
               1});
}

// Files of a few hundred bytes that declare many surfaces against an image of 2049 x 2048 texels:
// a canvas of that size for every surface would pass 2^28 texels in all, so the run fails at once
// with one line, prints no metric and writes no difference image.
TEST_F(BrindleCompareTest, CanvasesOfManySurfacesFailAtOnce)
{
    writeFile(path("members.ktx"), ktxFile(64, 1));
    writeFile(path("cubes.ktx"), ktxFile(11, 6));
    writeFile(path("bits.qel"), bitsQel(1024));
    writePNG(path("big.png"), 2049, 2048, std::string(2049 * 2048 * 4, '\x40'));
    const std::vector<std::string> commands = {"-allmetrics", "-colourdiff", "c.png", "-tolerancediff", "t.qel,0.1",
                                               "-simpleblend", "s.qel,0.5"};
    struct Refusal {
        const char* first;
        const char* second;
        const char* text;
    };
    const Refusal refusals[] = {
        {"members.ktx", "big.png", "64 canvas surfaces of 2049 x 2048 x 1 texels, 268566528 in all"},
        {"big.png", "members.ktx", "64 canvas surfaces of 2049 x 2048 x 1 texels, 268566528 in all"},
        {"cubes.ktx", "big.png", "66 canvas surfaces of 2049 x 2048 x 1 texels, 276959232 in all"},
        {"bits.qel", "big.png", "1024 canvas surfaces of 2049 x 2048 x 1 texels, 4297064448 in all"},
    };
    for (const Refusal& r : refusals) {
        std::vector<std::string> args = {"-1", r.first, "-2", r.second};
        args.insert(args.end(), commands.begin(), commands.end());
        expectRun({args,
                   "",
                   std::string("Error: The inputs need ") + r.text +
                       ", more than the 268435456 this tool compares for them.\n" + kSee,
                   1});
        for (const char* output : {"c.png", "t.qel", "s.qel"})
            EXPECT_EQ("<absent>", readFile(path(output))) << r.first << " " << output;
    }

    // Inputs that fit still compare: the 64 members on a canvas of 64 x 64 each, against an image
    // of their own colour (only the added zero texels differ), and two textures of six faces,
    // 512 x 256 and 256 x 512, whose common canvas of 512 x 512 leaves half of each face's texels
    // where only one of them has its 0x22.
    std::string colour;
    for (int i = 0; i < 64 * 64; ++i)
        colour += bytes({0x10, 0x20, 0x30, 0xFF});
    writePNG(path("small.png"), 64, 64, colour);
    expectRun({{"-1", "members.ktx", "-2", "small.png", "-maxdifference"},
               "Max Difference:\nRed=16.000, Green=32.000, Blue=48.000, Alpha=255.000, All=255.000\n",
               "",
               0});
    writeFile(path("wide.qel"), qelFile(512, 256, std::string(512 * 256 * 4 * 6, '\x22'), "", 1, 6));
    writeFile(path("tall.qel"), qelFile(256, 512, std::string(256 * 512 * 4 * 6, '\x22'), "", 1, 6));
    expectRun({{"-1", "wide.qel", "-2", "tall.qel", "-maxdifference", "-meanerror", "-colourdiff", "c.qel"},
               "Max Difference:\nRed=34.000, Green=34.000, Blue=34.000, Alpha=34.000, All=34.000\n"
               "Mean Error:\nRed=17.000, Green=17.000, Blue=17.000, Alpha=17.000, All=17.000\n",
               "",
               0});
    EXPECT_NE("<absent>", readFile(path("c.qel")));
}

// Difference images of several array members and 2 faces: the legacy and the DDS header hold one
// face or a six-face cube map, so those saves fail with their usual text and write no file (the DDS
// file used to read back as 2 members x 1 face); the version-3 container and KTX hold them.
TEST_F(BrindleCompareTest, OutputsRefuseFacesTheirHeaderCannotHold)
{
    writeFile(path("faces.qel"), qelFile(2, 1, std::string(2 * 4 * 8, '\x22'), "", 4, 2));
    writeFile(path("m2f2.qel"), qelFile(2, 1, std::string(2 * 2 * 8, '\x33'), "", 2, 2));
    const struct {
        std::vector<std::string> args;
        const char* written;
        bool held;
    } cases[] = {
        {{"-1", "faces.qel", "-2", "faces.qel", "-colourdiff", "out.qel", "-legacyqel"}, "out.qel", false},
        {{"-1", "faces.qel", "-2", "faces.qel", "-colourdiff", "out.qel"}, "out.qel", true},
        {{"-1", "m2f2.qel", "-2", "m2f2.qel", "-maxdifference", "-simpleblend", "out.dds,1"}, "out.dds", false},
        {{"-1", "m2f2.qel", "-2", "m2f2.qel", "-maxdifference", "-simpleblend", "out.ktx,1"}, "out.ktx", true},
    };
    for (const auto& c : cases) {
        const bool metrics = c.args[4] == "-maxdifference";
        if (c.held) {
            expectRun({c.args, metrics ? "Max Difference:\n" + kZero : "", "", 0});
            EXPECT_NE("<absent>", readFile(path(c.written))) << c.written;
        } else {
            const std::string failed = "Error: Unable to save file '" + std::string(c.written) + "' - invalid file path.\n";
            expectRun({c.args, "", failed + kSee, 1});
            EXPECT_EQ("<absent>", readFile(path(c.written))) << c.written;
        }
    }
    const std::string ktx = readFile(path("out.ktx"));
    ASSERT_GE(ktx.size(), 56u);
    EXPECT_EQ(u32(2) + u32(2), ktx.substr(48, 8)); // numberOfArrayElements, numberOfFaces
}

} // namespace

#endif // BRINDLE_COMPARE_EXE
