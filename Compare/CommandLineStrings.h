#pragma once
// The command-line parser's texts: its warnings and errors and the help headings, addressed by
// number and filled on first use. One language, British English.
#include <cstdint>

#include "Compare/StringTable.h"

class CQELCommandLineStrings : public qelcompare::CTextTable<CQELCommandLineStrings, 11> {
public:
    /// The text numbers, in table order.
    enum EStringVals : int32_t {
        eCannotHelp = 0,
        eInsufficientParameters,
        eNoParameters,
        eExample,
        ePleaseUseHelpTopic,
        eSyntax,
        eUsage,
        eDuplicateToken,
        eInvalidToken,
        eOrphanedParameters,
        eMoreParameters,
        eNumStrings
    };

    /// @brief The text of number n in the current language, filling the table on first use.
    static const char* CStrText(EStringVals n) { return textOf(n); }
    /// @brief Fills the table's pointers from the text block (the argument has no effect).
    static void Initialise(ELanguages language);
};

static_assert(CQELCommandLineStrings::eNumStrings == 11, "the table holds every text number");
