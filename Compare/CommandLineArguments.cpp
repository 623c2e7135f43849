/*
 * Builds the constant table that drives the command-line parser: a row pairs an option key with
 * its parameter limits, two role flags and its help texts. The texts come through T from
 * CCompareStrings, so the rows are filled by code at program start. QELCommandLineParser copies
 * the rows into its registry by key, and their order here becomes the order of the help list.
 */
#include "Compare/CommandLineArguments.h"

#include "Compare/CompareStrings.h"

namespace {

/// @brief Shorthand for a tool text.
const char* T(CCompareStrings::EStringVals n)
{
    // The rows keep this pointer and not a copy, so the text has to outlive the table.
    return CCompareStrings::CStrText(n);
}

} // namespace

// The two numbers are the least and most parameters, counted after the comma split: with 1, 2
// colourdiff takes "out.png" or "out.png,4", while tolerancediff with 2, 2 gets an error for
// "out.png" alone. Switches use "" and not null for syntax and example, because getHelp appends
// both without a check. A surplus row does not compile, but a missing one leaves a zeroed row with
// a null key.
const QELCommandLineParser::CommandLineArgument commandLineArguments[kNumCommandLineArguments] = {
    {"1", 1, 1, true, false, T(CCompareStrings::eFirstInputTitle), T(CCompareStrings::eFirstInputDescription),
     T(CCompareStrings::eFirstInputSyntax), T(CCompareStrings::eFirstInputExample)},
    {"2", 1, 1, true, false, T(CCompareStrings::eSecondInputTitle), T(CCompareStrings::eSecondInputDescription),
     T(CCompareStrings::eSecondInputSyntax), T(CCompareStrings::eSecondInputExample)},
    {"legacyqel", 0, 0, false, true, T(CCompareStrings::eLegacyQELTitle),
     T(CCompareStrings::eLegacyQELDescription), "", ""},
    {"maxdifference", 0, 0, false, false, T(CCompareStrings::eMaxDifferenceTitle),
     T(CCompareStrings::eMaxDifferenceDescription), "", ""},
    {"meanerror", 0, 0, false, false, T(CCompareStrings::eMeanErrorTitle),
     T(CCompareStrings::eMeanErrorDescription), "", ""},
    {"rmserror", 0, 0, false, false, T(CCompareStrings::eRMSErrorTitle),
     T(CCompareStrings::eRMSErrorDescription), "", ""},
    {"deviation", 0, 0, false, false, T(CCompareStrings::eDeviationTitle),
     T(CCompareStrings::eDeviationDescription), "", ""},
    {"psnr", 0, 0, false, false, T(CCompareStrings::ePSNRTitle), T(CCompareStrings::ePSNRDescription), "", ""},
    {"allmetrics", 0, 0, false, false, T(CCompareStrings::eAllMetricsTitle),
     T(CCompareStrings::eAllMetricsDescription), "", ""},
    {"colourdiff", 1, 2, false, false, T(CCompareStrings::eColourDiffTitle),
     T(CCompareStrings::eColourDiffDescription), T(CCompareStrings::eColourDiffSyntax),
     T(CCompareStrings::eColourDiffExample)},
    {"tolerancediff", 2, 2, false, false, T(CCompareStrings::eToleranceDiffTitle),
     T(CCompareStrings::eToleranceDiffDescription), T(CCompareStrings::eToleranceDiffSyntax),
     T(CCompareStrings::eToleranceDiffExample)},
    {"simpleblend", 2, 2, false, false, T(CCompareStrings::eSimpleBlendTitle),
     T(CCompareStrings::eSimpleBlendDescription), T(CCompareStrings::eSimpleBlendSyntax),
     T(CCompareStrings::eSimpleBlendExample)},
    {"silent", 0, 0, false, false, T(CCompareStrings::eSilentTitle), T(CCompareStrings::eSilentDescription), "", ""},
    {"help", 0, 1, false, false, T(CCompareStrings::eHelpTitle), T(CCompareStrings::eHelpDescription),
     T(CCompareStrings::eHelpSyntax), T(CCompareStrings::eHelpExample)},
};
