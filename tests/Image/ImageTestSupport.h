#pragma once
// Helpers for the image codec tests: a scratch directory, little-endian byte building, loading
// through a codec, writing under a file size limit, and the independent ImageMagick tool for
// interoperability checks.
#include "Image/QELImageIO.h"
#include "tests/TestSupport.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace imagetest {

using brindletest::Bytes;
using brindletest::fileExists;
using brindletest::fill;
using brindletest::readFile;
using brindletest::TempDir;
using brindletest::writeFile;

/// @brief Appends one byte.
inline void u8(Bytes& b, uint32_t v) { brindletest::put8(b, v); }
/// @brief Appends a little-endian 16-bit value.
inline void u16(Bytes& b, uint32_t v) { brindletest::put16(b, v); }
/// @brief Appends a little-endian 32-bit value.
inline void u32(Bytes& b, uint32_t v) { brindletest::put32(b, v); }

// The result of loading a file through a codec.
struct Loaded {
    bool bOk = false;
    unsigned int uWidth = 0;
    unsigned int uHeight = 0;
    Bytes pixels;
};

/// @brief Loads a file through the codec and copies the pixels out (releasing the codec's).
inline Loaded load(qeltexture::CQELImageIO& codec, const std::string& path)
{
    Loaded result;
    unsigned char* data = nullptr;
    result.bOk = codec.LoadImage(path.c_str(), data, result.uWidth, result.uHeight);
    if (result.bOk && data) {
        result.pixels.assign(data, data + uint64_t(result.uWidth) * result.uHeight * 4);
    }
    delete[] data;
    return result;
}

/// @brief Writes the bytes to the path and loads them through the codec.
inline Loaded loadBytes(qeltexture::CQELImageIO& codec, const std::string& path, const Bytes& bytes)
{
    if (!writeFile(path, bytes)) return Loaded();
    return load(codec, path);
}

/// @brief Runs check in a child process whose files may grow to at most limit bytes (every write
/// past it fails with EFBIG, its signal ignored), so that a writer fails part way through a regular
/// file; returns the child's exit status, check's result (100 when the limit cannot be set, -1
/// when the child did not exit normally).
template <typename Check>
int exitStatusWithFileSizeLimit(uint64_t limit, Check&& check)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited;
        if (getrlimit(RLIMIT_FSIZE, &limited) != 0) _exit(100);
        limited.rlim_cur = limit;
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0) _exit(100);
        _exit(check());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

using brindletest::convert;
using brindletest::haveConvert;
using brindletest::kConvert;

/// @brief ImageMagick's decoding of a file to 8-bit RGBA, top row first; empty on failure.
/// (ImageMagick keeps a TGA file's rows in stored order and records the origin as an orientation,
/// so the rows are put upright first.)
inline Bytes convertToRGBA(const std::string& path, const std::string& scratch)
{
    if (!convert("'" + path + "' -auto-orient -depth 8 'rgba:" + scratch + "'")) return Bytes();
    return readFile(scratch);
}

/// @brief Writes RGBA8 pixels as a raw file and converts it with ImageMagick to the target
/// (a path with an optional format prefix) after the given options.
inline bool convertFromRGBA(const Bytes& rgba, unsigned int width, unsigned int height,
                            const std::string& options, const std::string& target,
                            const std::string& scratch)
{
    if (!writeFile(scratch, rgba)) return false;
    return convert("-size " + std::to_string(width) + "x" + std::to_string(height) +
                   " -depth 8 'rgba:" + scratch + "' " + options + " '" + target + "'");
}

/// @brief A deterministic RGBA8 test picture with varied colours and alpha.
inline Bytes testPicture(unsigned int width, unsigned int height, bool opaque)
{
    Bytes p;
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            u8(p, (x * 37 + y * 11) & 0xFF);
            u8(p, (x * 13 + y * 71 + 40) & 0xFF);
            u8(p, (x * y * 29 + 200) & 0xFF);
            u8(p, opaque ? 255 : (x * 50 + y * 23 + 5) & 0xFF);
        }
    }
    return p;
}

/// @brief Largest absolute difference between two equally long byte arrays (256 when the
/// lengths differ).
inline int maxDifference(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        if (d > most) most = d;
    }
    return most;
}

} // namespace imagetest
