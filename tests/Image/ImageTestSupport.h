#pragma once
// Helpers for the image codec tests: a scratch directory, little-endian byte building, loading
// through a codec, and the independent ImageMagick tool for interoperability checks.
#include "Image/QELImageIO.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace imagetest {

using Bytes = std::vector<uint8_t>;

/// A scratch directory removed with everything in it when the object goes out of scope.
class TempDir {
public:
    /// @brief Creates a fresh directory under TMPDIR or /tmp.
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/brindle-img-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) m_path = name.data();
    }
    /// @brief Removes the directory and its files.
    ~TempDir()
    {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    /// @brief Path of a file inside the directory.
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    /// @brief Whether the directory exists.
    bool ok() const { return !m_path.empty(); }

private:
    std::string m_path;
};

/// @brief Appends one byte.
inline void u8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
/// @brief Appends a little-endian 16-bit value.
inline void u16(Bytes& b, uint32_t v) { u8(b, v); u8(b, v >> 8); }
/// @brief Appends a little-endian 32-bit value.
inline void u32(Bytes& b, uint32_t v) { u16(b, v & 0xFFFF); u16(b, v >> 16); }
/// @brief Appends n copies of a byte.
inline void fill(Bytes& b, size_t n, uint8_t v) { b.insert(b.end(), n, v); }

/// @brief Writes the bytes to a file; false on failure.
inline bool writeFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

/// @brief Reads a whole file; empty when it cannot be read.
inline Bytes readFile(const std::string& path)
{
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

/// @brief Whether a file exists.
inline bool fileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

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

/// The real ImageMagick (PATH holds a stand-in called convert).
constexpr const char* kConvert = "/usr/bin/convert";

/// @brief Whether ImageMagick is installed.
inline bool haveConvert()
{
    return access(kConvert, X_OK) == 0;
}

/// @brief Runs ImageMagick with the given arguments (quiet); true when it exits with 0.
inline bool convert(const std::string& arguments)
{
    std::string command = std::string(kConvert) + " " + arguments + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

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
