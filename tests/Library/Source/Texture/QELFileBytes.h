#pragma once
// Helpers of the native container tests: building file images byte by byte (the version-3 header
// record among them) and reading files back.
#include <cstdint>
#include <string>

#include "tests/TestSupport.h"

namespace qeltexture_test {

using brindletest::Bytes;
using brindletest::put32;

/// The fields of a version-3 header record; by default one 2D level, member and face, no flags,
/// colour space or channel type, and no metadata.
struct HeaderV3Fields {
    uint64_t format;
    uint32_t width, height;
    uint32_t depth = 1, members = 1, faces = 1, levels = 1;
    uint32_t metaDataSize = 0;
    uint32_t flags = 0, colourSpace = 0, channelType = 0;
};

/// @brief A version-3 header record as file bytes.
inline Bytes headerV3Bytes(const HeaderV3Fields& f)
{
    Bytes b;
    put32(b, 0x034C4551);
    put32(b, f.flags);
    brindletest::put64(b, f.format);
    put32(b, f.colourSpace);
    put32(b, f.channelType);
    put32(b, f.height);
    put32(b, f.width);
    put32(b, f.depth);
    put32(b, f.members);
    put32(b, f.faces);
    put32(b, f.levels);
    put32(b, f.metaDataSize);
    return b;
}

/// @brief The bytes of a file, empty when it cannot be read.
inline Bytes readFileBytes(const std::string& path) { return brindletest::readFile(path); }

} // namespace qeltexture_test
