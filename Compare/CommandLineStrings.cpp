/*
 * Holds the parser's messages as one block of NUL-terminated texts and works out their offsets at
 * compile time. Initialise hands the block, the offsets and the language name to the shared text
 * table behind CStrText. A text is found by its position alone, so a new one must be inserted at
 * the same place here and in EStringVals.
 */
#include "Compare/CommandLineStrings.h"

#include "Compare/StringTable.h"

namespace {

// The parser's texts, one after another in number order, each ending in a NUL.
constexpr char CQELCommandLineStrings_Data[] =
    "Error: Cannot help with '%s', function not supported.\0"
    "Error: Insufficient parameters specified for '-%s'.\0"
    "Error: No parameters specified for '-%s'.\0"
    "Example:\0"
    "Please use '-help <topic>' for more information on a given function.\0"
    "Syntax:\0"
    "Usage:\0"
    "Warning: Duplicate token was found and will be ignored: %s\0"
    "Warning: Invalid token was found and will be ignored: %s\0"
    "Warning: Orphaned parameters found: '%s'. These will be ignored.\0"
    "Warning: More parameters specified than required for '-%s'. Additional parameters ignored.\0";

// Only the number of texts is checked: two swapped texts would still compile and show the wrong
// message.
static_assert(qelcompare::TextBlockCount(CQELCommandLineStrings_Data) ==
                  CQELCommandLineStrings::eNumStrings,
              "every text number has exactly one text");

// Byte offset of each text in the block.
constexpr std::array<uint32_t, CQELCommandLineStrings::eNumStrings + 1> CQELCommandLineStrings_Offsets =
    qelcompare::TextBlockOffsets<CQELCommandLineStrings::eNumStrings>(CQELCommandLineStrings_Data);

constexpr char CQELCommandLineStrings_LangData[] = "British English";

} // namespace

void CQELCommandLineStrings::Initialise(ELanguages)
{
    fill(CQELCommandLineStrings_Offsets.data(), CQELCommandLineStrings_Data, CQELCommandLineStrings_LangData);
}
