// The command-line parser: token rules, parameter counts, warnings, comma splitting and help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compare/CommandLineArguments.h"
#include "Compare/CommandLineParser.h"

using qeltexture::CQELTString;

namespace {

// Feeds argument lists to QELCommandLineParser and compares the returned flag, the log entries and
// the parameters stored per key with expected values. Most tests build the parser from the tool's
// own option table; the others pass small or empty tables to pin down registry behaviour.
// Arguments pass through parse(), which lends them to the parser as an argv array, and results
// come back through entries() and params() as standard strings, so that one comparison covers a
// whole list. Found options stay in the parser object after a parse, so the table tests build a
// new parser for every case.
typedef QELCommandLineParser::StringArray StringArray;

/// @brief The entries of a string array as standard strings.
std::vector<std::string> entries(const StringArray& array)
{
    // The copy keeps order and empty entries, so a list holding one empty string stays distinct
    // from an empty list.
    std::vector<std::string> out;
    for (unsigned i = 0; i < array.GetSize(); ++i)
        out.push_back(array[i].c_str());
    return out;
}

/// The result and the log of one parse.
struct Parsed {
    // False in the table cases exactly when the log holds an error; warnings alone leave it true.
    bool result;
    std::vector<std::string> log;
};

/// @brief Parses the arguments (program name added) with the tool's table.
Parsed parse(QELCommandLineParser& parser, std::vector<std::string> args)
{
    // The program name must go in before any pointer is taken, because inserting can move the
    // strings and leave earlier pointers dangling.
    args.insert(args.begin(), "brindle-compare");
    std::vector<char*> argv;
    // The loop goes by reference so that argv points into args itself. An empty argument still
    // yields a valid pointer, to its terminating zero.
    for (std::string& a : args)
        argv.push_back(&a[0]);
    StringArray log;
    Parsed p;
    // This argv has no null pointer at its end, so the count is its only bound. The strings die
    // when this function returns, yet callers query the parser afterwards, so what it keeps must
    // not point into them.
    p.result = parser.parseArguments(static_cast<int>(argv.size()), argv.data(), log);
    p.log = entries(log);
    return p;
}

/// @brief The parameters found for a key, or {"<absent>"} when the key was not found.
std::vector<std::string> params(const QELCommandLineParser& parser, const char* key)
{
    // Keys are looked up without their dash. A null result means the option was not found, while
    // an empty list means it was found without parameters: "-help" alone gives {}, but "-Help"
    // gives {"<absent>"} because matching is case-sensitive.
    const StringArray* p = parser.getParameters(CQELTString(key));
    if (p == nullptr)
        return {"<absent>"};
    return entries(*p);
}

const std::string kInsufficient1 = "Error: Insufficient parameters specified for '-1'.";

// Each row gives a command line, the expected flag and log, and one key to inspect. A token takes
// at most the one item after it, so in "-1 a.png b.png" the last item is orphaned, and an unknown
// token takes its item along into the warning. Values after the first must be joined by commas:
// "out.png,-0.5" gives two parameters, while a separate "-0.5" reads as an unknown token.
TEST(CommandLineParserTest, ParsesTheTableCases)
{
    struct Case {
        std::vector<std::string> args;
        bool result;
        std::vector<std::string> log;
        const char* key;  // a key whose parameters are checked
        std::vector<std::string> parameters;
    };
    // An error does not stop the parse: "-1 -2 b.png" fails for -1 but still stores b.png under 2.
    // Log entries follow the order of the arguments.
    const Case cases[] = {
        {{"-1", "a.png", "-2", "b.png"}, true, {}, "2", {"b.png"}},
        {{"-1", "-2", "b.png"}, false, {kInsufficient1}, "2", {"b.png"}},
        {{"-1", "a.png", "-2"}, false, {"Error: Insufficient parameters specified for '-2'."}, "2", {}},
        {{"-1", "a.png", "b.png"}, true, {"Warning: Orphaned parameters found: 'b.png'. These will be ignored."}, "1", {"a.png"}},
        {{"-foo", "bar", "-1", "a.png"}, true, {"Warning: Invalid token was found and will be ignored: -foo bar"}, "1", {"a.png"}},
        {{"-1", "a.png", "-foo", "-2", "b.png"}, true, {"Warning: Invalid token was found and will be ignored: -foo"}, "2", {"b.png"}},
        {{"-1", "a.png", "-1", "b.png"}, true, {"Warning: Duplicate token was found and will be ignored: -1 b.png"}, "1", {"a.png"}},
        {{"-tolerancediff", "out.png"}, false, {"Error: Insufficient parameters specified for '-tolerancediff'."}, "tolerancediff", {"out.png"}},
        {{"-colourdiff", "a.png,2,3"}, true,
         {"Warning: More parameters specified than required for '-colourdiff'. Additional parameters ignored."},
         "colourdiff", {"a.png", "2", "3"}},
        {{"-Help"}, true, {"Warning: Invalid token was found and will be ignored: -Help"}, "help", {"<absent>"}},
        {{"--1", "a.png"}, true, {"Warning: Invalid token was found and will be ignored: --1 a.png"}, "1", {"<absent>"}},
        {{"-tolerancediff", "out.png,-0.5"}, true, {}, "tolerancediff", {"out.png", "-0.5"}},
        {{"-tolerancediff", "out.png", "-0.5"}, false,
         {"Error: Insufficient parameters specified for '-tolerancediff'.",
          "Warning: Invalid token was found and will be ignored: -0.5"},
         "tolerancediff", {"out.png"}},
        {{"-foo", "a", "b"}, true,
         {"Warning: Invalid token was found and will be ignored: -foo a",
          "Warning: Orphaned parameters found: 'b'. These will be ignored."},
         "foo", {"<absent>"}},
        // A lone dash, an empty argument and "-,x" are parameter items.
        {{"-1", "-"}, true, {}, "1", {"-"}},
        {{"-2", "-,x"}, true,
         {"Warning: More parameters specified than required for '-2'. Additional parameters ignored."},
         "2", {"-", "x"}},
        {{"-1", ""}, false, {kInsufficient1}, "1", {}},
        {{"-help", "psnr,rmserror"}, true,
         {"Warning: More parameters specified than required for '-help'. Additional parameters ignored."},
         "help", {"psnr", "rmserror"}},
        {{"-simpleblend", "s.qel,"}, false, {"Error: Insufficient parameters specified for '-simpleblend'."},
         "simpleblend", {"s.qel"}},
        {{"-help"}, true, {}, "help", {}},
        {{"-psnr", "x"}, true,
         {"Warning: More parameters specified than required for '-psnr'. Additional parameters ignored."},
         "psnr", {"x"}},
        {{"100%s%n"}, true, {"Warning: Orphaned parameters found: '100%s%n'. These will be ignored."}, "1", {"<absent>"}},
    };
    for (const Case& c : cases) {
        QELCommandLineParser parser(commandLineArguments, kNumCommandLineArguments);
        const Parsed p = parse(parser, c.args);
        std::string where;
        for (const std::string& a : c.args)
            where += a + " ";
        EXPECT_EQ(c.result, p.result) << where;
        EXPECT_EQ(c.log, p.log) << where;
        // Parameters are checked for failed options too: a lone "out.png" stays stored for
        // -tolerancediff, and surplus fields such as the "3" in "a.png,2,3" are kept despite the
        // warning.
        EXPECT_EQ(c.parameters, params(parser, c.key)) << where;
    }
}

TEST(CommandLineParserTest, OptionsFoundKeepFirstAppearanceOrderAndLookupsInsertNothing)
{
    QELCommandLineParser parser(commandLineArguments, kNumCommandLineArguments);
    EXPECT_TRUE(parse(parser, {"-psnr", "-2", "b", "-1", "a"}).result);
    const QELCommandLineParser::ArgsFound& found = parser.getArgsFound();
    ASSERT_EQ(3u, found.GetSize());
    EXPECT_STREQ("psnr", found.GetKey(0).c_str());
    EXPECT_STREQ("2", found.GetKey(1).c_str());
    EXPECT_STREQ("1", found.GetKey(2).c_str());
    // Asking for an option that was not given must not add it; the size check below still expects
    // the three found above.
    EXPECT_FALSE(parser.wasArgFound(CQELTString("silent")));
    EXPECT_EQ(nullptr, parser.getParameters(CQELTString("silent")));
    EXPECT_EQ(3u, parser.getArgsFound().GetSize());
    EXPECT_EQ(14u, parser.getRegistry().GetSize());
}

TEST(CommandLineParserTest, FewerThanTwoArgumentsParseAtOnce)
{
    QELCommandLineParser parser(commandLineArguments, kNumCommandLineArguments);
    char name[] = "brindle-compare";
    char* argv[] = {name, nullptr};
    StringArray log;
    EXPECT_TRUE(parser.parseArguments(1, argv, log));
    // With a count of zero the argument array is null, so the parser must return before reading
    // it.
    EXPECT_TRUE(parser.parseArguments(0, nullptr, log));
    EXPECT_EQ(0u, log.GetSize());
    EXPECT_EQ(0u, parser.getArgsFound().GetSize());
}

// Each comma ends a field, and text after the last comma counts only when it is not empty. So
// "a,," gives "a" and "", a lone comma gives one empty field, and an empty item gives none. That
// is why "s.qel," leaves -simpleblend one parameter short.
TEST(CommandLineParserTest, CommaSeparateString)
{
    struct Case {
        const char* item;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a,b", {"a", "b"}},   {"a,,b", {"a", "", "b"}}, {",a", {"", "a"}}, {"a,", {"a"}},
        {"a,,", {"a", ""}},    {",", {""}},              {"", {}},           {"a", {"a"}},
        {",,", {"", ""}},
    };
    QELCommandLineParser parser(commandLineArguments, kNumCommandLineArguments);
    for (const Case& c : cases)
        EXPECT_EQ(c.fields, entries(parser.commaSeparateString(CQELTString(c.item)))) << c.item;
}

TEST(CommandLineParserTest, RegistryKeepsFirstPlaceOfARepeatedKeyWithTheLaterRow)
{
    // Both "a" rows share a key: the help must list a before b, its first place, but with the
    // later row's text s2.
    const QELCommandLineParser::CommandLineArgument rows[] = {
        {"a", 0, 0, false, false, "A1", "", "s1", ""},
        {"b", 0, 0, false, false, "B", "", "sb", ""},
        {"a", 1, 1, false, false, "A2", "", "s2", ""},
    };
    QELCommandLineParser parser(rows, 3);
    CQELTString help;
    EXPECT_TRUE(parser.getHelp(CQELTString(), help));
    EXPECT_STREQ("\nSyntax:\n-a s2\n-b sb\n\nPlease use '-help <topic>' for more information on a given function.",
                 help.c_str());
}

TEST(CommandLineParserTest, HelpTexts)
{
    QELCommandLineParser parser(commandLineArguments, kNumCommandLineArguments);
    struct Case {
        const char* topic;
        bool result;
        const char* text;
    };
    const Case cases[] = {
        {"colourdiff", true,
         "\nAbsolute Colour Difference:\nCreate an image which is the absolute difference between the colours in the "
         "textures. Optionally supply a multiplier value to increase the intensity, default is 1.0.\nUsage:\n"
         "\t-colourdiff [filepath],<brightness>\nExample:\n\t-colourdiff difference.qel,10.0"},
        {"psnr", true,
         "\nError Metric - Peak Signal-to-Noise Ratio (PSNR):\nCalculate the PSNR between the two textures.\nUsage:\n"
         "\t-psnr \nExample:\n\t-psnr "},
        {"help", true,
         "\nHelp:\nProvides help on the tool or individual commands.\nUsage:\n\t-help <commandargument>\nExample:\n"
         "\t-help help"},
        {"foo", false, "Error: Cannot help with 'foo', function not supported."},
        {"%s", false, "Error: Cannot help with '%s', function not supported."},
        {"",
         true,
         "\nSyntax:\n-1 [filepath]\n-2 [filepath]\n-legacyqel \n-maxdifference \n-meanerror \n-rmserror \n"
         "-deviation \n-psnr \n-allmetrics \n-colourdiff [filepath],<brightness>\n"
         "-tolerancediff [filepath],[tolerance]\n-simpleblend [filepath],[blendfactor]\n-silent \n"
         "-help <commandargument>\n\nPlease use '-help <topic>' for more information on a given function."},
    };
    for (const Case& c : cases) {
        // The starting text shows that getHelp appends to its output rather than replacing it, for
        // unknown topics as well.
        CQELTString out("pre");
        EXPECT_EQ(c.result, parser.getHelp(CQELTString(c.topic), out)) << c.topic;
        EXPECT_EQ(std::string("pre") + c.text, out.c_str()) << c.topic;
    }
    // A null table with a count of zero is valid and leaves the syntax list empty.
    QELCommandLineParser empty(nullptr, 0);
    CQELTString out;
    EXPECT_TRUE(empty.getHelp(CQELTString(), out));
    EXPECT_STREQ("\nSyntax:\n\nPlease use '-help <topic>' for more information on a given function.", out.c_str());
}

} // namespace

namespace {

TEST(CommandLineParserTest, RandomArgumentListsNeverBreakTheParser)
{
    // Arguments drawn from tokens, items and awkward texts; every parse must end with a log whose
    // entries are all warnings or errors, and help must still be answerable.
    const char* const pool[] = {"-1", "-2", "a.png", "-help", "psnr", ",", "-", "", "-,", ",,", "-foo", "x,y,z",
                                "-colourdiff", "-tolerancediff", "o.png,0.2", "-silent", "--", "%s%n", "-psnr"};
    const unsigned poolSize = sizeof(pool) / sizeof(pool[0]);
    // The fixed seed makes every run draw the same lists, so a failure can be repeated. It must
    // not be zero, since these shifts and exclusive-ors would then yield zero for ever.
    uint32_t state = 2463534242u;
    for (int round = 0; round < 500; ++round) {
        std::vector<std::string> args;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Gives zero to six arguments, so the program name alone is covered too.
        const unsigned count = state % 7;
        for (unsigned i = 0; i < count; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            args.push_back(pool[state % poolSize]);
        }
        QELCommandLineParser parser(commandLineArguments, kNumCommandLineArguments);
        const Parsed p = parse(parser, args);
        // Only the prefixes are checked, since no expected outcome is worked out for random lists;
        // the parse result is ignored.
        for (const std::string& entry : p.log)
            EXPECT_TRUE(entry.compare(0, 7, "Error: ") == 0 || entry.compare(0, 9, "Warning: ") == 0) << entry;
        CQELTString help;
        EXPECT_TRUE(parser.getHelp(CQELTString(), help));
    }
}

} // namespace
