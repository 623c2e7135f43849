#pragma once
// ASTC through the external program astcenc: each level is written to a temporary file, the
// program converts it, and its output is read back. Temporary files live in a private directory
// made for each call under TMPDIR (or /tmp) and are removed, with the directory, on every path.
#include <cstddef>
#include <cstdint>

namespace qeltexture {

/// Size of the buffers the temporary paths are built in, the terminating NUL included.
const size_t ASTC_TEMP_PATH_SIZE = 1024;

/// The encoder's quality switches, indexed by the quality level 0 to 4.
extern const char* const qualityStrings[5];

/// @brief Encodes one level of RGBA8 pixels (rows packed) to ASTC blocks; bytes written, 0 on failure.
uint32_t ASTCCompress(const unsigned char* source, unsigned char* destination, uint32_t width,
                      uint32_t height, uint32_t depth, uint8_t blockWidth, uint8_t blockHeight,
                      uint8_t blockDepth, int quality);
/// @brief Decodes one level of ASTC blocks of the given format id to RGBA8; bytes written, 0 on failure.
uint32_t ASTCDecompress(const unsigned char* source, unsigned char* destination, uint32_t width,
                        uint32_t height, uint32_t depth, uint32_t format);

/// @brief The block footprint of an ASTC format id (27 to 50); false for any other id.
bool getASTCBlockSize(uint32_t format, uint8_t& blockWidth, uint8_t& blockHeight, uint8_t& blockDepth);

/// @brief Runs astcenc (found through PATH) with a null-terminated argument list, its output
/// discarded; true when it ran and exited normally with a code other than 127, which is then
/// stored through exitCode when that is not null.
bool executeASTCEnc(const char* const* arguments, int* exitCode);
/// @brief True when astcenc can be started and exits normally.
bool isASTCEncAvailable();

/// @brief Writes the temporary directory (TMPDIR, or "/tmp/" when unset, with a trailing '/' when
/// not empty) into a buffer of ASTC_TEMP_PATH_SIZE bytes; its length, 0 when empty or too long.
uint32_t getTempDir(char* buffer);
/// @brief Writes directory + "Brindlecore_<process>_<thread>.<extension>" into a buffer of
/// ASTC_TEMP_PATH_SIZE bytes (the temporary directory when directory is null); the length of the
/// file name part, 0 (and an empty buffer) when the path does not fit.
uint32_t getTempFile(char* buffer, const char* extension, const char* directory = nullptr);
/// @brief The id of this process.
uint64_t getProcessID();
/// @brief The id of the calling thread.
uint64_t getThreadID();

} // namespace qeltexture
