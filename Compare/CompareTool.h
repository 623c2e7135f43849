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

/// @brief Converts both textures to linear RGBA8 with the orientation undone and grows both to
/// the larger width, height and depth; true when both decoded and both canvases were made.
/// decoded, when given, receives for each input whether its pixel format was decoded.
bool prepareTextures(qeltexture::CQELTexture& first, qeltexture::CQELTexture& second, bool* decoded = nullptr);

/// @brief The whole run: parses the arguments, runs the commands, prints the log to err and, on
/// success, the results to out; the exit status (0 success, 1 failure, also when out cannot be
/// written).
int RunBrindleCompare(int argc, char** argv, FILE* out, FILE* err);
