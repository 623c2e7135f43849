#pragma once
// Helpers shared by the container file tests: pixel formats from letters, scratch files, file
// bytes, little-endian fields and the external tools that make interoperability fixtures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Source/Texture/Texture.h"
#include "tests/TestSupport.h"

namespace containertest {

/// @brief Pixel format of up to four channel letters and their bit counts.
inline uint64_t L(const char* letters, uint8_t b1, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0)
{
    uint8_t c[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && letters[i]; ++i) c[i] = static_cast<uint8_t>(letters[i]);
    return qeltexture::PixelType(c[0], c[1], c[2], c[3], b1, b2, b3, b4).PixelTypeID;
}

/// @brief The 32-bit FourCC of a four-character text.
constexpr uint32_t fourCC(const char* s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

/// @brief A path for a scratch file in a folder of the build tree, unique per test process.
inline std::string tempPath(const std::string& folder, const std::string& name)
{
    const std::string dir = std::string(BRINDLE_BINARY_DIR) + "/" + folder;
    mkdir(dir.c_str(), 0755);
    return dir + "/" + std::to_string(getpid()) + "_" + name;
}

/// @brief Writes bytes to a file.
inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(brindletest::writeFile(path, bytes));
}

using brindletest::readFile;

using brindletest::get32;
using brindletest::put32;
using brindletest::set32;

/// @brief Loads bytes written to a scratch file of the given name (its extension picks the reader).
inline qeltexture::CQELTexture loadBytes(const std::string& folder, const std::string& name,
                                         const std::vector<uint8_t>& bytes)
{
    const std::string path = tempPath(folder, name);
    writeFile(path, bytes);
    qeltexture::CQELTexture t(path.c_str());
    remove(path.c_str());
    return t;
}

/// @brief A texture of the header whose data bytes follow a simple pattern.
inline qeltexture::CQELTexture patterned(const qeltexture::CQELTextureHeader& header)
{
    qeltexture::CQELTexture t(header);
    uint8_t* p = t.getDataPtr(0, 0, 0);
    for (uint64_t i = 0; p && i < t.getTextureDataSize(); ++i) p[i] = uint8_t(i * 7 + 1);
    return t;
}

/// @brief Expects a texture read back from a file to have the original's format, sizes, counts and
/// data.
inline void expectSameTexture(const qeltexture::CQELTexture& back, const qeltexture::CQELTexture& original)
{
    ASSERT_EQ(back.getTextureDataSize(), original.getTextureDataSize());
    EXPECT_EQ(back.getPixelType(), original.getPixelType());
    EXPECT_EQ(back.getChannelType(), original.getChannelType());
    EXPECT_EQ(back.getColourSpace(), original.getColourSpace());
    EXPECT_EQ(back.getWidth(0), original.getWidth(0));
    EXPECT_EQ(back.getHeight(0), original.getHeight(0));
    EXPECT_EQ(back.getDepth(0), original.getDepth(0));
    EXPECT_EQ(back.getNumMIPLevels(), original.getNumMIPLevels());
    EXPECT_EQ(back.getNumArrayMembers(), original.getNumArrayMembers());
    EXPECT_EQ(back.getNumFaces(), original.getNumFaces());
    EXPECT_EQ(memcmp(back.getDataPtr(0, 0, 0), original.getDataPtr(0, 0, 0), size_t(original.getTextureDataSize())), 0);
}

/// @brief A loaded texture holds either nothing or exactly the data its header describes.
inline bool isEmptyOrWhole(const qeltexture::CQELTexture& t)
{
    return (t.getTextureDataSize() == 0 && t.getDataPtr(0, 0, 0) == nullptr) ||
           (t.getTextureDataSize() == t.getDataSize64(-1, true, true) && t.getDataPtr(0, 0, 0) != nullptr);
}

// The real tools, by their full paths (PATH may hold a stand-in for convert).
using brindletest::kConvert;
const char* const kAstcenc = "/usr/bin/astcenc";

/// @brief True when a program exists and can be run.
inline bool haveTool(const char* path) { return access(path, X_OK) == 0; }

/// @brief Runs a shell command quietly; true on exit status 0.
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

} // namespace containertest
