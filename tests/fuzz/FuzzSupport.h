#pragma once
// Shared by the fuzz targets: the input written to a scratch file of this process for the readers
// that take a path, a check that stops the run on a broken promise, and the walk that reads every
// byte a loaded texture or bitmap says it holds (so that the sanitizers see any short buffer).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Library/Source/Texture/Texture.h"

namespace brindlefuzz {

/// @brief Stops the run (a crash for the fuzzer) when a promise of the library does not hold.
inline void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

/// @brief Reads every byte of a buffer so that a short one is caught; returns a checksum.
inline uint32_t touch(const uint8_t* data, uint64_t size)
{
    uint32_t sum = 0;
    for (uint64_t i = 0; i < size; ++i) sum = sum * 31u + data[i];
    return sum;
}

/// @brief Writes the input to this process's scratch file with the given extension (in TMPDIR, or
/// /tmp) and returns its path; empty when it cannot be written. The file is removed at exit.
inline std::string writeScratch(const uint8_t* data, size_t size, const char* extension)
{
    static std::string path;
    if (path.empty()) {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/brindle-fuzz-" + std::to_string(getpid()) + "." +
               extension;
        std::atexit([] { std::remove(path.c_str()); });
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return std::string();
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return std::string();
    return path;
}

/// @brief Checks what a texture promises after a load: either no data, or exactly the header's
/// whole data size, every surface inside it; reads every byte of every surface.
inline void checkTexture(const qeltexture::CQELTexture& texture)
{
    const uint64_t held = texture.getTextureDataSize();
    if (held == 0) return;
    check(held == texture.getDataSize64(-1, true, true), "the data size is the header's whole data size");
    const uint8_t* start = texture.getDataPtr(0, 0, 0);
    check(start != nullptr, "a texture with data has a first surface");
    for (uint32_t level = 0; level < texture.getNumMIPLevels(); ++level) {
        const uint64_t surface = texture.getDataSize64(static_cast<int32_t>(level), false, false);
        for (uint32_t member = 0; member < texture.getNumArrayMembers(); ++member)
            for (uint32_t face = 0; face < texture.getNumFaces(); ++face) {
                const uint8_t* p = texture.getDataPtr(level, member, face);
                check(p != nullptr && p >= start && uint64_t(p - start) + surface <= held,
                      "every surface lies inside the data");
                touch(p, surface);
            }
    }
}

} // namespace brindlefuzz
