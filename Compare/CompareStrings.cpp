#include "Compare/CompareStrings.h"

#include "Compare/StringTable.h"

namespace {

// The tool's texts, one after another in number order, each ending in a NUL.
constexpr char CCompareStrings_Data[] =
    "N/A\0"
    "Generate all metrics for the two input images.\0"
    "All Metrics\0"
    "All\0"
    "Alpha\0"
    "Blue\0"
    "Green\0"
    "Red\0"
    "difference.qel,10.0\0"
    "Create an image which is the absolute difference between the colours in the textures. "
    "Optionally supply a multiplier value to increase the intensity, default is 1.0.\0"
    "Absolute Colour Difference\0"
    "[filepath],<brightness>\0"
    "Error: First input file to compare (-%s %s) must be provided.\0"
    "Error: Second input file to compare (-%s %s) must be provided.\0"
    "Error: Invalid values chosen for '-%s'.\0"
    "Error: Insufficient parameters specified for '-%s'.\0"
    "Error: Unable to load file '%s' - invalid file path.\0"
    "Error: Unable to save file '%s' - invalid file path.\0"
    "help\0"
    "Provides help on the tool or individual commands.\0"
    "Help\0"
    "<commandargument>\0"
    "Please see '-help' for valid syntax.\0"
    "picture.jpg\0"
    "Set the first input file for comparison. Supported file types include: JPEG, PNG, BMP, QEL, "
    "KTX and DDS.\0"
    "First Input\0"
    "[filepath]\0"
    "texture.qel\0"
    "Set the second input file for comparison. Supported file types include: JPEG, PNG, BMP, QEL, "
    "KTX and DDS.\0"
    "Second Input\0"
    "[filepath]\0"
    "When a file is output, if a QEL file will be written, this forces it to output as a Version 2 "
    "QEL file.\0"
    "Legacy QEL Output\0"
    "Calculate the maximum difference between channels in the two textures.\0"
    "Error Metric - Maximum Difference\0"
    "Calculate the mean average difference between channels in the two textures.\0"
    "Error Metric - Mean (Average)\0"
    "Standard Deviation:\0"
    "Max Difference:\0"
    "Mean Error:\0"
    "PSNR Value:\0"
    "RMS Error:\0"
    "result.dds\0"
    "Set the output file destination and name. If not specified, an automatically generated name "
    "will be chosen. Supported file types include: JPEG, PNG, BMP, QEL, KTX and DDS.\0"
    "Output\0"
    "[filepath]\0"
    "Calculate the PSNR between the two textures.\0"
    "Error Metric - Peak Signal-to-Noise Ratio (PSNR)\0"
    "Calculate the RMS error between the channels in the two textures.\0"
    "Error Metric - Root Mean Square (RMS)\0"
    "Logging messages output by the tool will not be displayed. Any specifically requested output "
    "will still be presented however (e.g. error metric results).\0"
    "Silent Operation\0"
    "blended.qel,0.5\0"
    "Performs a simple blending of the two images according to the equation: firstinput * "
    "blendfactor + secondinput * (1 - blendfactor). Blend factor is specified as a value between "
    "0.0 and 1.0.\0"
    "Simple Blend\0"
    "[filepath],[blendfactor]\0"
    "Calculate the Standard Deviation between the channels in the two textures.\0"
    "Error Metric - Standard Deviation\0"
    "tolerance.dds,0.2\0"
    "Create an image which highlights differences in the image according to a tolerance "
    "threshold. Black signifies no difference, blue signifies a difference below the tolerance and "
    "red signifies a difference higher than the tolerance.\0"
    "Tolerance Comparison\0"
    "[filepath],[tolerance]\0"
    "Warning: More parameters specified than required for '-%s'. Additional parameters ignored.\0"
    "Error: Unable to decode file '%s' - its pixel format cannot be decoded.\0"
    "Error: The inputs need a canvas of %u x %u x %u texels, more than the 268435456 this tool compares.\0"
    "Error: Unable to make a canvas of %u x %u x %u texels for the %u surfaces of file '%s' - not enough "
    "memory.\0"
    "Error: The inputs need %u canvas surfaces of %u x %u x %u texels, %llu in all, more than the %llu this "
    "tool compares for them.\0";

// A text split over several source lines counts once, because adjacent literals join and only the
// last piece carries the \0. Leaving out one \0 would merge two texts, giving 65 instead of 66,
// and the build stops here. Two swapped texts keep the count at 66 and pass unnoticed, so order
// has to be checked by eye against the enum.
static_assert(qelcompare::TextBlockCount(CCompareStrings_Data) == CCompareStrings::eNumStrings,
              "every text number has exactly one text");

// Byte offset of each text in the block, and a last entry 0 that belongs to no text.
constexpr std::array<uint32_t, CCompareStrings::eNumStrings + 1> CCompareStrings_Offsets =
    qelcompare::TextBlockOffsets<CCompareStrings::eNumStrings>(CCompareStrings_Data);

// Goes to the table together with the texts, whichever language is requested.
constexpr char CCompareStrings_LangData[] = "British English";

} // namespace

// The parameter is unnamed because there is just one block: every language value yields the same
// British English texts.
void CCompareStrings::Initialise(ELanguages)
{
    // Offsets and data must describe the same block. For example, "N/A" and its NUL take 4 bytes,
    // so text 1 starts at offset 4; its 46 characters and NUL put text 2 at offset 51. All three
    // arrays have static storage, so pointers into them stay valid for the whole run.
    fill(CCompareStrings_Offsets.data(), CCompareStrings_Data, CCompareStrings_LangData);
}
