#pragma once
// Table-driven command-line parser: reads "-key item" pairs against a table of option rows into a
// map from option key to the option's comma-separated parameters, logging a warning or an error for
// everything it does not accept, and writes help texts from the rows.
#include <cstdint>

#include "Tools/QELTArray.h"
#include "Tools/QELTMap.h"
#include "Tools/QELTString.h"

class QELCommandLineParser {
public:
    /// One option row; the texts are static and outlive every parser.
    struct CommandLineArgument {
        const char* key;          ///< option name as typed after the dash (case-sensitive)
        uint32_t minimum;         ///< fewest parameters the option needs
        uint32_t maximum;         ///< most parameters the option takes
        bool isInputFile;         ///< set on the two input rows
        bool isOutputFormat;      ///< set on the legacy-output row
        const char* title;        ///< heading of the option's help
        const char* description;  ///< one-paragraph description
        const char* syntax;       ///< parameter pattern shown after the option
        const char* example;      ///< example parameters
    };

    typedef qeltexture::CQELTArray<qeltexture::CQELTString> StringArray;
    typedef qeltexture::CQELTMap<qeltexture::CQELTString, CommandLineArgument> Registry;
    typedef qeltexture::CQELTMap<qeltexture::CQELTString, StringArray> ArgsFound;

    /// @brief Builds a parser over count rows; a key given twice keeps its place and the later row.
    QELCommandLineParser(const CommandLineArgument* rows, unsigned count);
    /// @brief Releases the maps and the current key.
    ~QELCommandLineParser();

    QELCommandLineParser(const QELCommandLineParser&) = delete;
    QELCommandLineParser& operator=(const QELCommandLineParser&) = delete;

    /// @brief Reads the arguments after the program name; false when an option got too few parameters.
    bool parseArguments(int argc, char** argv, StringArray& log);
    /// @brief Splits an item at its commas (empty fields kept, one trailing comma adds nothing).
    StringArray commaSeparateString(qeltexture::CQELTString item);
    /// @brief True when the option key was found on the command line.
    bool wasArgFound(const qeltexture::CQELTString& key) const;
    /// @brief The parameters found for the key, or null when the key was not found.
    const StringArray* getParameters(const qeltexture::CQELTString& key) const;
    /// @brief The options found, in the order they first appeared.
    const ArgsFound& getArgsFound() const { return m_ArgsFound; }
    /// @brief The option rows, in table order.
    const Registry& getRegistry() const { return m_Registry; }
    /// @brief Appends the syntax list (empty topic) or one option's help to out; false for an unknown topic.
    bool getHelp(const qeltexture::CQELTString& topic, qeltexture::CQELTString& out) const;

private:
    /// @brief Logs too few parameters when the current option needs some and has not got its item.
    bool checkCurrentOptionReceived(StringArray& log);

    Registry m_Registry;
    ArgsFound m_ArgsFound;
    bool m_bPreviousWasToken;
    bool m_bCurrentReceived;
    qeltexture::CQELTString m_CurrentKey;
    uint32_t m_uCurrentMinimum;
    uint32_t m_uCurrentMaximum;
};
