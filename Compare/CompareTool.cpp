#include "Compare/CompareTool.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <optional>

#include "Compare/CommandLineArguments.h"
#include "Compare/CompareCommands.h"
#include "Compare/CompareStrings.h"
#include "Compare/TextureLoader.h"
#include "Image/ImageFileSupport.h"
#include "Image/QELBitmap.h"
#include "Library/Source/Processing/Canvas.h"
#include "Tools/QELTTextureUtils.h"

using namespace qeltexture;

namespace {

typedef CQELTArray<CQELTString> StringArray;

/// Most texels of one surface of the common canvas: the image codecs' own limit, which the
/// single-surface refusal text names. It is also the least that the canvases of all surfaces may hold.
constexpr uint64_t kMaxCanvasTexels = kQELImageMaxPixels;
static_assert(kMaxCanvasTexels == 268435456ull, "the canvas refusal text names the limit");

/// @brief The surfaces a texture's canvas holds: its array members times its faces.
uint64_t canvasSurfaces(const CQELTexture& texture)
{
    return uint64_t(texture.getNumArrayMembers()) * texture.getNumFaces();
}

/// @brief Texels of one surface of width x height x depth, saturating where three 32-bit sizes
/// would overflow 64 bits.
uint64_t surfaceTexels(uint32_t width, uint32_t height, uint32_t depth)
{
    return QELTMulSaturated(uint64_t(width) * height, depth);
}

/// @brief A texture's own texels as a canvas counts them: the top level's width x height x depth
/// for each of its surfaces. The lower MIP levels do not count, as no canvas grown from the
/// texture keeps them.
uint64_t topLevelTexels(const CQELTexture& texture)
{
    return QELTMulSaturated(canvasSurfaces(texture),
                            surfaceTexels(texture.getWidth(0), texture.getHeight(0), texture.getDepth(0)));
}

/// @brief True when the option was given.
bool found(const QELCommandLineParser& parser, const char* key)
{
    return parser.wasArgFound(CQELTString(key));
}

/// @brief The first parameter of an option, or the empty text.
CQELTString firstParameter(const QELCommandLineParser& parser, const char* key)
{
    const StringArray* parameters = parser.getParameters(CQELTString(key));
    if (parameters == nullptr || parameters->GetSize() == 0)
        return CQELTString();
    return (*parameters)[0];
}

/// @brief The help answer: one option's help, or the banner, the versions and the syntax list.
bool answerHelp(QELCommandLineParser& parser, StringArray& results)
{
    const CQELTString topic = firstParameter(parser, "help");
    if (!topic.empty()) {
        const unsigned index = results.Append(CQELTString());
        parser.getHelp(topic, results[index]);
        return true;
    }
    results.Append(QELTStringFromFormattedStr("Brindle Compare %d.%d (Quellar SDK %s)", 4, 16, "16.1@3959323"));
    results.Append(CQELTString("Using:"));
    results.Append(QELTStringFromFormattedStr("\tBrindle Library %s", "4.16.0"));
    results.Append(QELTStringFromFormattedStr("\t%s", CQELBitmap::getDependencyString(CQELBitmap::eJPEG)));
    results.Append(QELTStringFromFormattedStr("\t%s", CQELBitmap::getDependencyString(CQELBitmap::ePNG)));
    const unsigned index = results.Append(CQELTString());
    return parser.getHelp(CQELTString(), results[index]);
}

/// @brief The metrics in their fixed order, from one pass over the two top surfaces.
bool runMetrics(const QELCommandLineParser& parser, const CQELTexture& first, const CQELTexture& second,
                StringArray& results)
{
    const bool all = found(parser, "allmetrics");
    const bool wanted[5] = {all || found(parser, "maxdifference"), all || found(parser, "meanerror"),
                            all || found(parser, "rmserror"), all || found(parser, "deviation"),
                            all || found(parser, "psnr")};
    if (!(wanted[0] || wanted[1] || wanted[2] || wanted[3] || wanted[4]))
        return true;
    const SurfaceDifferenceStatistics statistics = ComputeDifferenceStatistics(first, second, 0, 0, 0, wanted[3]);
    bool r = true;
    if (wanted[0])
        r = qelcomparecommands::maxDifference(statistics, results) && r;
    if (wanted[1])
        r = qelcomparecommands::meanError(statistics, results) && r;
    if (wanted[2])
        r = qelcomparecommands::rootMeanSquareError(statistics, results) && r;
    if (wanted[3])
        r = qelcomparecommands::standardDeviation(statistics, results) && r;
    if (wanted[4])
        r = qelcomparecommands::peakSignalToNoise(statistics, results) && r;
    return r;
}

/// @brief Writes each entry and a line break as plain text; false when the stream failed.
bool writeEntries(FILE* stream, const StringArray& entries)
{
    for (unsigned i = 0; i < entries.GetSize(); ++i) {
        std::fwrite(entries[i].c_str(), 1, entries[i].length(), stream);
        std::fputc('\n', stream);
    }
    return !std::ferror(stream);
}

/// @brief Writes the log entries, the help hint and the given line breaks to the stream.
void writeLog(FILE* stream, const StringArray& log, const char* lineBreaks)
{
    if (log.GetSize() == 0)
        return;
    writeEntries(stream, log);
    std::fputs(CCompareStrings::CStrText(CCompareStrings::eSeeHelp), stream);
    std::fputs(lineBreaks, stream);
    std::fflush(stream);
}

} // namespace

EPreparation prepareTextures(CQELTexture& first, CQELTexture& second, const char* const paths[2], StringArray& log)
{
    CQELTexture* const textures[2] = {&first, &second};
    const uint32_t width = first.getWidth(0) > second.getWidth(0) ? first.getWidth(0) : second.getWidth(0);
    const uint32_t height = first.getHeight(0) > second.getHeight(0) ? first.getHeight(0) : second.getHeight(0);
    const uint32_t depth = first.getDepth(0) > second.getDepth(0) ? first.getDepth(0) : second.getDepth(0);
    // The conversion keeps every size, so the canvases are known before anything is converted or
    // allocated. A surface beyond the image codecs' own limit is refused at once.
    const uint64_t commonSurfaceTexels = surfaceTexels(width, height, depth);
    if (commonSurfaceTexels > kMaxCanvasTexels) {
        log.Append(QELTStringFromFormattedStr(CCompareStrings::CStrText(CCompareStrings::eCanvasTooLarge), width,
                                              height, depth));
        return eCanvasTooLarge;
    }
    // Each input is placed on a canvas of all its own surfaces, so a file of a few bytes that
    // declares many surfaces could make its canvas far larger than both inputs. Each canvas may
    // hold at most the larger of 2^28 texels and the larger input's own texels: two textures of one
    // size always compare. The canvas of more surfaces is the larger one, and the one named.
    const uint64_t bound = std::max(kMaxCanvasTexels, std::max(topLevelTexels(first), topLevelTexels(second)));
    const uint64_t surfaces = std::max(canvasSurfaces(first), canvasSurfaces(second));
    const uint64_t canvasTexels = QELTMulSaturated(surfaces, commonSurfaceTexels);
    if (canvasTexels > bound) {
        // A texture's data size is 32-bit and each of its surfaces holds at least one byte, so a
        // loaded texture has fewer than 2^32 surfaces.
        log.Append(QELTStringFromFormattedStr(CCompareStrings::CStrText(CCompareStrings::eCanvasSurfacesTooLarge),
                                              static_cast<uint32_t>(surfaces), width, height, depth,
                                              static_cast<unsigned long long>(canvasTexels),
                                              static_cast<unsigned long long>(bound)));
        return eCanvasTooLarge;
    }

    CTextureLoader loader;
    bool decoded[2];
    for (int i = 0; i < 2; ++i) {
        decoded[i] = loader.TidyTexture(*textures[i]);
        if (!decoded[i])
            log.Append(QELTStringFromFormattedStr(CCompareStrings::CStrText(CCompareStrings::eUnableToDecode),
                                                  paths[i]));
    }
    bool resized[2];
    for (int i = 0; i < 2; ++i) {
        resized[i] = ResizeCanvas(*textures[i], width, height, depth, 0, 0, 0);
        // A texture that did not become 8-bit RGBA has had its line already; any other texture
        // fails here only when the canvas of all its surfaces cannot be allocated.
        if (!resized[i] && decoded[i]) {
            // A texture's data size is 32-bit, so an 8-bit RGBA texture holds fewer than 2^32 surfaces.
            const uint64_t surfaces = uint64_t(textures[i]->getNumArrayMembers()) * textures[i]->getNumFaces();
            log.Append(QELTStringFromFormattedStr(CCompareStrings::CStrText(CCompareStrings::eCanvasNotMade), width,
                                                  height, depth, static_cast<uint32_t>(surfaces), paths[i]));
        }
    }
    return resized[0] && resized[1] && decoded[0] && decoded[1] ? ePrepared : eNotPrepared;
}

bool runCommands(QELCommandLineParser& parser, StringArray& log, StringArray& results)
{
    if (found(parser, "help") || parser.getArgsFound().GetSize() == 0)
        return answerHelp(parser, results);

    // The inputs are built in place: a texture is never copied on the comparison's road. The
    // second is loaded only when the first was.
    std::optional<CQELTexture> inputs[2];
    const CCompareStrings::EStringVals missing[2] = {CCompareStrings::eMissingFirstInput,
                                                     CCompareStrings::eMissingSecondInput};
    bool r = true;
    for (int i = 0; i < 2 && r; ++i) {
        const char* key = commandLineArguments[i].key;
        if (found(parser, key)) {
            r = qelcomparecommands::loadInputFile(*parser.getParameters(CQELTString(key)), inputs[i], log);
        } else {
            log.Append(QELTStringFromFormattedStr(CCompareStrings::CStrText(missing[i]), key,
                                                  commandLineArguments[i].syntax));
            r = false;
        }
    }
    if (r) {
        const CQELTString paths[2] = {firstParameter(parser, commandLineArguments[0].key),
                                      firstParameter(parser, commandLineArguments[1].key)};
        const char* const pathTexts[2] = {paths[0].c_str(), paths[1].c_str()};
        const EPreparation prepared = prepareTextures(*inputs[0], *inputs[1], pathTexts, log);
        // Inputs too large to compare end the run at once: no metric, no difference image.
        if (prepared == eCanvasTooLarge) {
            if (found(parser, "silent"))
                log.SetSize(0);
            return false;
        }
        r = prepared == ePrepared;
    }

    for (std::optional<CQELTexture>& input : inputs)
        if (!input)
            input.emplace();
    const CQELTexture& first = *inputs[0];
    const CQELTexture& second = *inputs[1];
    if (r)
        r = runMetrics(parser, first, second, results) && r;
    // The difference images read the textures without changing them, so they work on the
    // prepared textures themselves.
    if (r && found(parser, "colourdiff"))
        r = qelcomparecommands::writeDifferenceImage("colourdiff", first, second, parser, log) && r;
    if (found(parser, "tolerancediff"))
        r = qelcomparecommands::writeDifferenceImage("tolerancediff", first, second, parser, log) && r;
    if (found(parser, "simpleblend"))
        r = qelcomparecommands::writeDifferenceImage("simpleblend", first, second, parser, log) && r;

    if (found(parser, "silent"))
        log.SetSize(0);
    return r;
}

int RunBrindleCompare(int argc, char** argv, FILE* out, FILE* err)
{
    StringArray log;
    StringArray results;
    QELCommandLineParser parser(commandLineArguments, kNumCommandLineArguments);
    bool succeeded = parser.parseArguments(argc, argv, log);
    if (succeeded)
        succeeded = runCommands(parser, log, results);

    // A closed pipe (standard output or error) must give a failed write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    if (!succeeded) {
        writeLog(err, log, "\n");
        return 1;
    }
    writeLog(err, log, "\n\n");
    bool written = writeEntries(out, results);
    written = (std::fflush(out) == 0) && written && !std::ferror(out);
    return written ? 0 : 1;
}
