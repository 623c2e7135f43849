#include "Compare/CompareCommands.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "Compare/CompareStrings.h"
#include "Compare/DifferenceImages.h"
#include "Compare/TextureLoader.h"

using namespace qeltexture;

namespace qelcomparecommands {

namespace {

/// @brief A tool text.
const char* text(CCompareStrings::EStringVals n)
{
    return CCompareStrings::CStrText(n);
}

/// @brief Loads the first parameter's file into the texture; logs a file that does not load.
bool inputFile(const StringArray& parameters, CQELTexture& texture, StringArray& log)
{
    std::optional<CQELTexture> loaded;
    const bool result = loadInputFile(parameters, loaded, log);
    if (loaded)
        texture = std::move(*loaded);
    return result;
}

/// @brief The metric entry: the title, a line break and the five labelled values with three decimals.
bool appendMetric(CCompareStrings::EStringVals title, const MetricValues& v, StringArray& results)
{
    // Textures that cannot be compared arrive as five values of -1 and are printed as -1.000. The
    // entry is added and true returned in that case too, so the return value says nothing about
    // the comparison.
    results.Append(QELTStringFromFormattedStr(
        "%s\n%s=%0.3f, %s=%0.3f, %s=%0.3f, %s=%0.3f, %s=%0.3f", text(title), text(CCompareStrings::eRedLabel),
        static_cast<double>(v.red), text(CCompareStrings::eGreenLabel), static_cast<double>(v.green),
        text(CCompareStrings::eBlueLabel), static_cast<double>(v.blue), text(CCompareStrings::eAlphaLabel),
        static_cast<double>(v.alpha), text(CCompareStrings::eAllLabel), static_cast<double>(v.all)));
    return true;
}

/// @brief The PSNR entry: as a metric entry, with N/A for a negative value or one that is not a number.
bool appendPSNR(const MetricValues& v, StringArray& results)
{
    // Values and labels are paired by index, so both arrays must keep the same order.
    const float values[5] = {v.red, v.green, v.blue, v.alpha, v.all};
    const CCompareStrings::EStringVals labels[5] = {CCompareStrings::eRedLabel, CCompareStrings::eGreenLabel,
                                                    CCompareStrings::eBlueLabel, CCompareStrings::eAlphaLabel,
                                                    CCompareStrings::eAllLabel};
    CQELTString entry(text(CCompareStrings::ePSNRResult));
    entry.append("\n");
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            entry.append(", ");
        entry.append(text(labels[i])).append("=");
        // PSNRFromStatistics gives -1 for an RMS value of 0, where the ratio has no finite value,
        // and for textures that cannot be compared. Testing for >= 0 also sends NaN to the N/A
        // branch, because a comparison with NaN is false.
        if (values[i] >= 0.0f)
            entry.append(QELTStringFromFormattedStr("%0.3f", static_cast<double>(values[i])));
        else
            entry.append(text(CCompareStrings::eNotAvailable));
    }
    results.Append(entry);
    return true;
}

/// @brief Writes a difference image by the path's extension; logs a failed save.
bool saveFile(const CQELTString& path, const CQELTexture& texture, StringArray& log, bool legacy)
{
    bool saved = false;
    // An empty path names no file (it would otherwise become a hidden ".qel"), and an image
    // without data (inputs that could not be compared) is never written, in any format.
    if (!path.empty() && texture.getDataSize(-1, true, true) != 0) {
        const CQELTString extension = CompareFileExtension(path);
        // These extensions go through the image loader whether or not legacy output was asked for;
        // the legacy flag matters only for "qel". Any other extension falls through to the
        // texture's own saveFile.
        if (extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "tga" ||
            extension == "bmp") {
            CTextureLoader loader;
            saved = loader.saveImageToFile(texture, path.c_str(), 0, 0, 0);
        } else if (legacy && extension == "qel") {
            saved = texture.saveFileLegacyQEL(path, eOGL);
        } else {
            saved = texture.saveFile(path);
        }
    }
    // An empty path or an image without data leaves saved at false, so both cases end in this
    // message as well.
    if (!saved)
        log.Append(QELTStringFromFormattedStr(text(CCompareStrings::eUnableToSave), path.c_str()));
    return saved;
}

/// @brief The number at the start of a parameter, or the fallback when it does not begin with one.
float numberOr(const CQELTString& parameter, float fallback)
{
    float value = fallback;
    // sscanf reads a leading number and ignores the rest: "2.5x" gives 2.5, "x2" gives the
    // fallback. An empty parameter returns EOF and not 0, hence the comparison with 1.
    if (std::sscanf(parameter.c_str(), "%f", &value) != 1)
        value = fallback;
    return value;
}

} // namespace

bool loadInputFile(const StringArray& parameters, std::optional<CQELTexture>& texture, StringArray& log)
{
    // An empty list fails without an entry of its own; for the two input options, which need one
    // parameter, the parser has already logged the lack.
    if (parameters.GetSize() == 0)
        return false;
    CTextureLoader loader;
    if (loader.loadFileIntoTexture(parameters[0].c_str(), texture))
        return true;
    log.Append(QELTStringFromFormattedStr(text(CCompareStrings::eUnableToLoad), parameters[0].c_str()));
    return false;
}

bool firstInputFile(const StringArray& parameters, CQELTexture& first, StringArray& log)
{
    return inputFile(parameters, first, log);
}

bool secondInputFile(const StringArray& parameters, CQELTexture& second, StringArray& log)
{
    return inputFile(parameters, second, log);
}

bool maxDifference(const SurfaceDifferenceStatistics& statistics, StringArray& results)
{
    return appendMetric(CCompareStrings::eMaxDifferenceResult, MaxDifferenceFromStatistics(statistics), results);
}

bool meanError(const SurfaceDifferenceStatistics& statistics, StringArray& results)
{
    return appendMetric(CCompareStrings::eMeanErrorResult, MeanErrorFromStatistics(statistics), results);
}

bool rootMeanSquareError(const SurfaceDifferenceStatistics& statistics, StringArray& results)
{
    return appendMetric(CCompareStrings::eRMSErrorResult, RMSErrorFromStatistics(statistics), results);
}

// The statistics must carry the deviation sums, or all five values come out as -1.
// ComputeDifferenceStatistics fills them in any case for two unsigned 8-bit surfaces, but for
// other layouts only when called with withDeviation set.
bool standardDeviation(const SurfaceDifferenceStatistics& statistics, StringArray& results)
{
    return appendMetric(CCompareStrings::eStandardDeviationResult, StandardDeviationFromStatistics(statistics),
                        results);
}

bool peakSignalToNoise(const SurfaceDifferenceStatistics& statistics, StringArray& results)
{
    return appendPSNR(PSNRFromStatistics(statistics), results);
}

// Sums the pair anew on each call, so calling all five texture overloads reads the surfaces at
// least five times; the statistics overloads avoid that. The log is unused, since a failed
// comparison shows as -1 in the results.
bool maxDifference(const CQELTexture& first, const CQELTexture& second, StringArray& results, StringArray&)
{
    return appendMetric(CCompareStrings::eMaxDifferenceResult, GetMaxDifference(first, second, 0, 0, 0), results);
}

bool meanError(const CQELTexture& first, const CQELTexture& second, StringArray& results, StringArray&)
{
    return appendMetric(CCompareStrings::eMeanErrorResult, GetMeanErrorValue(first, second, 0, 0, 0), results);
}

bool rootMeanSquareError(const CQELTexture& first, const CQELTexture& second, StringArray& results, StringArray&)
{
    return appendMetric(CCompareStrings::eRMSErrorResult, GetRMSErrorValue(first, second, 0, 0, 0), results);
}

// Unlike the other metrics this one asks for the deviation sums, which costs a second pass over
// the texels unless both surfaces are unsigned 8-bit.
bool standardDeviation(const CQELTexture& first, const CQELTexture& second, StringArray& results, StringArray&)
{
    return appendMetric(CCompareStrings::eStandardDeviationResult, GetStandardDeviation(first, second, 0, 0, 0),
                        results);
}

bool peakSignalToNoise(const CQELTexture& first, const CQELTexture& second, StringArray& results, StringArray&)
{
    return appendPSNR(GetPSNRValue(first, second, 0, 0, 0), results);
}

bool writeDifferenceImage(const char* option, const CQELTexture& first, const CQELTexture& second,
                          const QELCommandLineParser& parser, StringArray& log)
{
    const StringArray* parameters = parser.getParameters(CQELTString(option));
    // Null means that the option was not given; this returns false with nothing logged.
    if (parameters == nullptr)
        return false;
    const bool colour = std::strcmp(option, "colourdiff") == 0;
    // The parser stores a list even when it is too short, so the size is checked again before
    // indexing. A colour difference needs only the path, the other two also need their number.
    if (parameters->GetSize() < (colour ? 1u : 2u))
        return false;
    CQELTexture image;
    if (colour) {
        // "out.png" and "out.png,x" both give a multiplier of 1, "out.png,4" gives 4.
        const float multiplier = parameters->GetSize() >= 2 ? numberOr((*parameters)[1], 1.0f) : 1.0f;
        image = ColourDiff(first, second, multiplier);
    } else if (std::strcmp(option, "tolerancediff") == 0) {
        image = ToleranceDiff(first, second, numberOr((*parameters)[1], 0.0f));
    } else {
        // Every key other than the two tested above ends here, so a new kind of difference image
        // needs its own branch before this one.
        image = BlendDiff(first, second, numberOr((*parameters)[1], 0.0f));
    }
    // The legacy switch is looked up in the finished parse, so it works before or after the
    // difference option on the command line.
    return saveFile((*parameters)[0], image, log, parser.wasArgFound(CQELTString("legacyqel")));
}

// The textures are taken by value, so passing named ones copies both; writeDifferenceImage borrows
// them instead and gives the same result.
bool colourDifference(CQELTexture first, CQELTexture second, const QELCommandLineParser& parser, StringArray& log)
{
    return writeDifferenceImage("colourdiff", first, second, parser, log);
}

bool toleranceCompare(CQELTexture first, CQELTexture second, const QELCommandLineParser& parser, StringArray& log)
{
    return writeDifferenceImage("tolerancediff", first, second, parser, log);
}

bool simpleBlend(CQELTexture first, CQELTexture second, const QELCommandLineParser& parser, StringArray& log)
{
    return writeDifferenceImage("simpleblend", first, second, parser, log);
}

} // namespace qelcomparecommands
