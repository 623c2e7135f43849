#pragma once
// The tool's own texts: option titles, descriptions, syntaxes and examples, result labels and
// error messages, addressed by number and filled on first use. One language, British English.
#include <cstdint>

#include "Compare/StringTable.h"

class CCompareStrings : public qelcompare::CTextTable<CCompareStrings, 67> {
public:
    /// The text numbers, in table order.
    enum EStringVals : int32_t {
        eNotAvailable = 0,
        eAllMetricsDescription,
        eAllMetricsTitle,
        eAllLabel,
        eAlphaLabel,
        eBlueLabel,
        eGreenLabel,
        eRedLabel,
        eColourDiffExample,
        eColourDiffDescription,
        eColourDiffTitle,          // 10
        eColourDiffSyntax,
        eMissingFirstInput,
        eMissingSecondInput,
        eInvalidValues,
        eInsufficientParameters,
        eUnableToLoad,
        eUnableToSave,
        eHelpExample,
        eHelpDescription,
        eHelpTitle,                // 20
        eHelpSyntax,
        eSeeHelp,
        eFirstInputExample,
        eFirstInputDescription,
        eFirstInputTitle,
        eFirstInputSyntax,
        eSecondInputExample,
        eSecondInputDescription,
        eSecondInputTitle,
        eSecondInputSyntax,        // 30
        eLegacyQELDescription,
        eLegacyQELTitle,
        eMaxDifferenceDescription,
        eMaxDifferenceTitle,
        eMeanErrorDescription,
        eMeanErrorTitle,
        eStandardDeviationResult,
        eMaxDifferenceResult,
        eMeanErrorResult,
        ePSNRResult,               // 40
        eRMSErrorResult,
        eOutputExample,
        eOutputDescription,
        eOutputTitle,
        eOutputSyntax,
        ePSNRDescription,
        ePSNRTitle,
        eRMSErrorDescription,
        eRMSErrorTitle,
        eSilentDescription,        // 50
        eSilentTitle,
        eSimpleBlendExample,
        eSimpleBlendDescription,
        eSimpleBlendTitle,
        eSimpleBlendSyntax,
        eDeviationDescription,
        eDeviationTitle,
        eToleranceDiffExample,
        eToleranceDiffDescription,
        eToleranceDiffTitle,       // 60
        eToleranceDiffSyntax,
        eMoreParameters,
        eUnableToDecode,
        eCanvasTooLarge,           // 64
        eCanvasNotMade,
        eCanvasSurfacesTooLarge,   // 66
        eNumStrings                // 67
    };

    /// @brief The text of number n in the current language, filling the table on first use.
    static const char* CStrText(EStringVals n) { return textOf(n); }
    /// @brief Fills the table's pointers from the text block (the argument has no effect).
    static void Initialise(ELanguages language);
};

static_assert(CCompareStrings::eNumStrings == 67, "the table holds every text number");
