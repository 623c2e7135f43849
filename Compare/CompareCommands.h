#pragma once
// One handler per command of the tool: the two that load the inputs, the five that append a metric
// to the results and the three that build and save a difference image.
#include <optional>

#include "Compare/CommandLineParser.h"
#include "Compare/CompareMetrics.h"
#include "Library/Source/Texture/Texture.h"

namespace qelcomparecommands {

typedef qeltexture::CQELTArray<qeltexture::CQELTString> StringArray;

/// @brief Loads the file named by the first parameter into the first texture; logs a file that
/// does not load.
bool firstInputFile(const StringArray& parameters, qeltexture::CQELTexture& first, StringArray& log);
/// @brief Loads the file named by the first parameter into the second texture; logs a file that
/// does not load.
bool secondInputFile(const StringArray& parameters, qeltexture::CQELTexture& second, StringArray& log);

/// @brief As the input handlers, building the texture in place (no copy of its data).
bool loadInputFile(const StringArray& parameters, std::optional<qeltexture::CQELTexture>& texture,
                   StringArray& log);

/// @brief Appends the maximum difference of the top surfaces to the results.
bool maxDifference(const qeltexture::CQELTexture& first, const qeltexture::CQELTexture& second,
                   StringArray& results, StringArray& log);
/// @brief Appends the mean error of the top surfaces to the results.
bool meanError(const qeltexture::CQELTexture& first, const qeltexture::CQELTexture& second, StringArray& results,
               StringArray& log);
/// @brief Appends the RMS error of the top surfaces to the results.
bool rootMeanSquareError(const qeltexture::CQELTexture& first, const qeltexture::CQELTexture& second,
                         StringArray& results, StringArray& log);
/// @brief Appends the standard deviation of the top surfaces to the results.
bool standardDeviation(const qeltexture::CQELTexture& first, const qeltexture::CQELTexture& second,
                       StringArray& results, StringArray& log);
/// @brief Appends the PSNR of the top surfaces to the results.
bool peakSignalToNoise(const qeltexture::CQELTexture& first, const qeltexture::CQELTexture& second,
                       StringArray& results, StringArray& log);

/// @brief As maxDifference, from statistics already summed for the pair.
bool maxDifference(const qeltexture::SurfaceDifferenceStatistics& statistics, StringArray& results);
/// @brief As meanError, from statistics already summed for the pair.
bool meanError(const qeltexture::SurfaceDifferenceStatistics& statistics, StringArray& results);
/// @brief As rootMeanSquareError, from statistics already summed for the pair.
bool rootMeanSquareError(const qeltexture::SurfaceDifferenceStatistics& statistics, StringArray& results);
/// @brief As standardDeviation, from statistics (with the deviation) already summed for the pair.
bool standardDeviation(const qeltexture::SurfaceDifferenceStatistics& statistics, StringArray& results);
/// @brief As peakSignalToNoise, from statistics already summed for the pair.
bool peakSignalToNoise(const qeltexture::SurfaceDifferenceStatistics& statistics, StringArray& results);

/// @brief Writes the absolute colour difference image named by "colourdiff".
bool colourDifference(qeltexture::CQELTexture first, qeltexture::CQELTexture second,
                      const QELCommandLineParser& parser, StringArray& log);
/// @brief Writes the tolerance map named by "tolerancediff".
bool toleranceCompare(qeltexture::CQELTexture first, qeltexture::CQELTexture second,
                      const QELCommandLineParser& parser, StringArray& log);
/// @brief Writes the blend named by "simpleblend".
bool simpleBlend(qeltexture::CQELTexture first, qeltexture::CQELTexture second, const QELCommandLineParser& parser,
                 StringArray& log);

/// @brief The difference handlers' work on borrowed textures (no copies): which image the
/// handler builds is chosen by the option key ("colourdiff", "tolerancediff" or "simpleblend").
bool writeDifferenceImage(const char* option, const qeltexture::CQELTexture& first,
                          const qeltexture::CQELTexture& second, const QELCommandLineParser& parser,
                          StringArray& log);

} // namespace qelcomparecommands
