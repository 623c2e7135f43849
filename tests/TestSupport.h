#pragma once
// Helpers shared by the test suite: a scratch directory, whole-file reads and writes, little-endian
// byte building, and the real ImageMagick for interoperability fixtures.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace brindletest {

using Bytes = std::vector<uint8_t>;

/// A scratch directory under TMPDIR (or /tmp), removed with everything in it at the end of scope.
class TempDir {
public:
    /// @brief Creates a fresh directory whose name starts with the prefix.
    explicit TempDir(const std::string& prefix = "brindle-test")
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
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
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    /// @brief Path of a file inside the directory.
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    /// @brief The directory itself.
    const std::string& path() const { return m_path; }
    /// @brief Whether the directory exists.
    bool ok() const { return !m_path.empty(); }

private:
    std::string m_path;
};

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
    return access(path.c_str(), F_OK) == 0;
}

/// @brief Appends one byte.
inline void put8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
/// @brief Appends a little-endian 16-bit value.
inline void put16(Bytes& b, uint32_t v) { put8(b, v); put8(b, v >> 8); }
/// @brief Appends a little-endian 32-bit value.
inline void put32(Bytes& b, uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }
/// @brief Appends a little-endian 64-bit value.
inline void put64(Bytes& b, uint64_t v) { put32(b, uint32_t(v)); put32(b, uint32_t(v >> 32)); }
/// @brief Appends n copies of a byte.
inline void fill(Bytes& b, size_t n, uint8_t v) { b.insert(b.end(), n, v); }

/// The real ImageMagick (a PATH may hold a stand-in called convert).
constexpr const char* kConvert = "/usr/bin/convert";

/// @brief Whether ImageMagick is installed.
inline bool haveConvert() { return access(kConvert, X_OK) == 0; }

/// @brief Runs ImageMagick with the given (already quoted) arguments, quietly; true on exit 0.
inline bool convert(const std::string& arguments)
{
    const std::string command = std::string(kConvert) + " " + arguments + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace brindletest
