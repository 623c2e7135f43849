#pragma once
// The tool's command dispatch: the help answer or the command path (load both inputs, bring them
// to a common layout, orientation and size, print the requested metrics, write the requested
// difference images), and the whole run from the arguments to the exit status.
#include <cstdio>

#include "Compare/CommandLineParser.h"
#include "Library/Source/Texture/Texture.h"

/// @brief Answers help, or runs the requested commands in their fixed order; true when every
/// requested command succeeded (always for a help request).
bool runCommands(QELCommandLineParser& parser, qeltexture::CQELTArray<qeltexture::CQELTString>& log,
                 qeltexture::CQELTArray<qeltexture::CQELTString>& results);

/// Outcome of preparing the two inputs.
enum EPreparation {
    ePrepared,       ///< both decoded and both placed on the common canvas
    eNotPrepared,    ///< an input did not decode or its canvas could not be made (each said in the log)
    eCanvasTooLarge  ///< a canvas surface of more than 2^28 texels, or a canvas of all an input's
                     ///< surfaces beyond the bound; nothing was converted
};

/// @brief Converts both textures to linear RGBA8 with the orientation undone and grows both to
/// the larger width, height and depth. Every failure appends one "Error:" line to the log, naming
/// the input by its path (paths[0] for first, paths[1] for second): an input whose pixel format
/// did not decode, a canvas that could not be made, or, refused before either texture is touched,
/// a common surface of more than 2^28 texels or a canvas whose surfaces hold more texels than the
/// larger of 2^28 and the larger input's own top level over all its surfaces.
EPreparation prepareTextures(qeltexture::CQELTexture& first, qeltexture::CQELTexture& second,
                             const char* const paths[2], qeltexture::CQELTArray<qeltexture::CQELTString>& log);

/// @brief The whole run: parses the arguments, runs the commands, prints the log to err and, on
/// success, the results to out; the exit status (0 success, 1 failure, also when out cannot be
/// written).
int RunBrindleCompare(int argc, char** argv, FILE* out, FILE* err);
