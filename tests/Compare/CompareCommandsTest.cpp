// The command handlers called with textures in memory: input loading, metric entries, the
// PSNR's N/A and the difference handlers' parameter rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Compare/CommandLineArguments.h"
#include "Compare/CompareCommands.h"
#include "tests/TestSupport.h"

using namespace qeltexture;

namespace {

typedef CQELTArray<CQELTString> StringArray;

/// @brief An RGBA8 texture of the given bytes.
CQELTexture rgba8(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes)
{
    CQELTexture texture(CQELTextureHeader(QELStandard8PixelType.PixelTypeID, height, width));
    std::memcpy(texture.getDataPtr(), bytes.data(), bytes.size());
    return texture;
}

/// @brief A string array of the given texts.
StringArray strings(const std::vector<std::string>& texts)
{
    StringArray out;
    for (const std::string& t : texts)
        out.Append(CQELTString(t.c_str()));
    return out;
}

/// @brief A parser that has read the arguments (program name added).
struct ParsedLine {
    /// @brief Parses the arguments with the tool's table, discarding the log.
    explicit ParsedLine(std::vector<std::string> args) : parser(commandLineArguments, kNumCommandLineArguments)
    {
        args.insert(args.begin(), "brindle-compare");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        StringArray log;
        parser.parseArguments(static_cast<int>(argv.size()), argv.data(), log);
    }
    QELCommandLineParser parser;
};

const CQELTexture kFirst = rgba8(2, 1, {255, 10, 0, 255, 0, 0, 0, 255});
const CQELTexture kSecond = rgba8(2, 1, {0, 0, 0, 255, 0, 20, 0, 255});

TEST(CompareCommandsTest, MetricEntries)
{
    StringArray results, log;
    EXPECT_TRUE(qelcomparecommands::maxDifference(kFirst, kSecond, results, log));
    EXPECT_TRUE(qelcomparecommands::meanError(kFirst, kSecond, results, log));
    EXPECT_TRUE(qelcomparecommands::rootMeanSquareError(kFirst, kSecond, results, log));
    EXPECT_TRUE(qelcomparecommands::standardDeviation(kFirst, kSecond, results, log));
    EXPECT_TRUE(qelcomparecommands::peakSignalToNoise(kFirst, kSecond, results, log));
    // Incomparable textures: -1.000 everywhere, N/A for the PSNR; the handlers still succeed.
    const CQELTexture small = rgba8(1, 1, {0, 0, 0, 0});
    EXPECT_TRUE(qelcomparecommands::meanError(kFirst, small, results, log));
    EXPECT_TRUE(qelcomparecommands::peakSignalToNoise(kFirst, small, results, log));
    const char* const expected[] = {
        "Max Difference:\nRed=255.000, Green=20.000, Blue=0.000, Alpha=0.000, All=255.000",
        "Mean Error:\nRed=127.500, Green=15.000, Blue=0.000, Alpha=0.000, All=35.625",
        "RMS Error:\nRed=180.312, Green=15.811, Blue=0.000, Alpha=0.000, All=14.004",
        "Standard Deviation:\nRed=127.500, Green=25.000, Blue=0.000, Alpha=0.000, All=38.125",
        "PSNR Value:\nRed=25.571, Green=36.141, Blue=N/A, Alpha=N/A, All=36.668",
        "Mean Error:\nRed=-1.000, Green=-1.000, Blue=-1.000, Alpha=-1.000, All=-1.000",
        "PSNR Value:\nRed=N/A, Green=N/A, Blue=N/A, Alpha=N/A, All=N/A",
    };
    ASSERT_EQ(7u, results.GetSize());
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_STREQ(expected[i], results[i].c_str());
    EXPECT_EQ(0u, log.GetSize());
}

TEST(CompareCommandsTest, InputHandlers)
{
    CQELTexture texture;
    StringArray log;
    EXPECT_FALSE(qelcomparecommands::firstInputFile(strings({}), texture, log));
    EXPECT_EQ(0u, log.GetSize());
    EXPECT_FALSE(qelcomparecommands::secondInputFile(strings({"/no/such/file.png"}), texture, log));
    ASSERT_EQ(1u, log.GetSize());
    EXPECT_STREQ("Error: Unable to load file '/no/such/file.png' - invalid file path.", log[0].c_str());

    const brindletest::TempDir scratch("brindle-commands-test");
    ASSERT_TRUE(scratch.ok());
    const std::string file = scratch.file("in.qel");
    ASSERT_TRUE(kFirst.saveFile(CQELTString(file.c_str())));
    EXPECT_TRUE(qelcomparecommands::firstInputFile(strings({file}), texture, log));
    EXPECT_EQ(0, std::memcmp(kFirst.getDataPtr(), texture.getDataPtr(), 8));
    EXPECT_EQ(1u, log.GetSize());
}

TEST(CompareCommandsTest, DifferenceHandlersNeedTheirParameters)
{
    struct Case {
        std::vector<std::string> args;
        int which;  // 0 colourdiff, 1 tolerancediff, 2 simpleblend
        bool result;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        // Not given, or too few parameters: failure without a message of the handler's own.
        {{}, 0, false, {}},
        {{"-tolerancediff", "x.qel"}, 1, false, {}},
        {{"-simpleblend", "x.qel"}, 2, false, {}},
        // A directory that does not exist: the save fails with the path the user gave.
        {{"-colourdiff", "/no/such/dir/c.qel"}, 0, false,
         {"Error: Unable to save file '/no/such/dir/c.qel' - invalid file path."}},
        {{"-simpleblend", "/no/such/dir/s.png,0.5"}, 2, false,
         {"Error: Unable to save file '/no/such/dir/s.png' - invalid file path."}},
    };
    for (const Case& c : cases) {
        ParsedLine line(c.args);
        StringArray log;
        bool result;
        if (c.which == 0)
            result = qelcomparecommands::colourDifference(kFirst, kSecond, line.parser, log);
        else if (c.which == 1)
            result = qelcomparecommands::toleranceCompare(kFirst, kSecond, line.parser, log);
        else
            result = qelcomparecommands::simpleBlend(kFirst, kSecond, line.parser, log);
        EXPECT_EQ(c.result, result);
        std::vector<std::string> entries;
        for (unsigned i = 0; i < log.GetSize(); ++i)
            entries.push_back(log[i].c_str());
        EXPECT_EQ(c.log, entries);
    }
}

} // namespace
