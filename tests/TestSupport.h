#pragma once
// Helpers shared by the test suite: a scratch directory, whole-file reads and writes, little-endian
// byte building, the real ImageMagick for interoperability fixtures, the fixed encoder input images
// (photo-like, cut-out, flat, flat beside noise) with the 64-bit hash that pins encoder output,
// seeded random bytes, PSNR, and textures holding given data.
#include "Library/Source/Texture/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <random>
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

#ifdef BRINDLE_BINARY_DIR
/// @brief A scratch file path in the build tree, unique to this process: the prefix, the process
/// id and the name.
inline std::string scratchPath(const std::string& prefix, const std::string& name)
{
    return std::string(BRINDLE_BINARY_DIR) + "/" + prefix + "_" + std::to_string(getpid()) + "_" + name;
}
#endif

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

/// @brief Names of the entries of a directory, "." and ".." left out (none when it cannot be read).
inline std::vector<std::string> directoryEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

/// Saves an environment variable and restores it (or its absence) at the end of the scope.
class ScopedEnv {
public:
    /// @brief Remembers the variable's value.
    explicit ScopedEnv(const char* name) : m_name(name)
    {
        const char* value = std::getenv(name);
        m_had = value != nullptr;
        if (m_had) m_value = value;
    }
    /// @brief Puts the remembered value back.
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_value.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_value;
    bool m_had = false;
};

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
/// @brief Overwrites a little-endian 32-bit value at an offset (the buffer must hold it).
inline void set32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}
/// @brief Overwrites a little-endian 16-bit value at an offset (the buffer must hold it).
inline void set16(Bytes& b, size_t at, uint32_t v)
{
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}
/// @brief Overwrites a big-endian 32-bit value at an offset.
inline void set32BE(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (24 - 8 * i));
}
/// @brief Reads a little-endian 32-bit value at an offset.
inline uint32_t get32(const Bytes& b, size_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}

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

/// @brief 64-bit FNV-1a hash of a byte range.
inline uint64_t fnv1a64(const uint8_t* bytes, size_t count)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

/// @brief 64-bit FNV-1a hash of a byte vector.
inline uint64_t fnv1a64(const Bytes& bytes) { return fnv1a64(bytes.data(), bytes.size()); }

/// @brief Sum of the squared differences of two equally long sample vectors.
template <typename T>
double sumOfSquares(const std::vector<T>& a, const std::vector<T>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    return sum;
}

/// @brief PSNR in dB of a sum of squared differences over a number of samples whose largest value
/// is peak: 10 log10(peak^2 / mean square); `identical` when the sum is 0.
inline double psnrOfSquares(double squares, double samples, double peak, double identical)
{
    if (squares == 0.0) return identical;
    return 10.0 * std::log10(peak * peak / (squares / samples));
}

/// @brief PSNR in dB, peak 255, of two equally sized RGBA8 pictures over the first `channels`
/// channels of every pixel (4: all of them, 3: colour only); `identical` when those agree.
inline double psnrRGBA8(const Bytes& a, const Bytes& b, size_t channels = 4, double identical = 99.0)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 >= channels) continue;
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++count;
    }
    return psnrOfSquares(sum, double(count), 255.0, identical);
}

/// @brief A 64-bit value as "0x" and 16 hex digits, for failure messages and tables.
inline std::string hex64(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

/// @brief count bytes from a fixed-seed std::mt19937 (the top 8 bits of each draw).
inline Bytes randomBytes(size_t count, uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(gen() >> 24);
    return bytes;
}

/// Private xorshift32 generator: the same numbers on every platform and library.
class XorShift32 {
public:
    /// @brief Starts from a seed (0 is replaced, xorshift needs a non-zero state).
    explicit XorShift32(uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
    /// @brief Next 32 random bits.
    uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    /// @brief A value from lo to hi inclusive (hi - lo well below 2^16, so the bias is negligible).
    int range(int lo, int hi) { return lo + static_cast<int>((next() >> 8) % static_cast<uint32_t>(hi - lo + 1)); }

private:
    uint32_t m_state;
};

/// The fixed encoder input images.
enum class TestImage {
    Photo,  ///< smooth gradients, a soft highlight, a hard diagonal edge and noise; opaque
    Cutout, ///< the photo inside an ellipse (alpha 255), a noisy background outside it (alpha 0)
    Flat,   ///< one colour, opaque
    /// Flat's colour in the left half; in the right half random colours, each texel's alpha 0 or
    /// 255 at random: blocks of tiny error beside blocks of large error
    FlatNoise,
};

/// @brief Name of a test image, for failure messages and tables.
inline const char* testImageName(TestImage image)
{
    switch (image) {
    case TestImage::Photo: return "Photo";
    case TestImage::Cutout: return "Cutout";
    case TestImage::Flat: return "Flat";
    case TestImage::FlatNoise: return "FlatNoise";
    }
    return "?";
}

/// @brief Clamps an integer to 0..255.
inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

/// @brief One of the fixed RGBA8 test images, width x height pixels, rows packed. Integer
/// arithmetic and a private generator only, so the pixels are the same everywhere.
inline Bytes makeTestImageRGBA(TestImage image, uint32_t width, uint32_t height, uint32_t seed = 1)
{
    Bytes px(size_t(width) * height * 4);
    XorShift32 rng(seed * 2654435761u + width * 40503u + height);
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int wm = w > 1 ? w - 1 : 1, hm = h > 1 ? h - 1 : 1;
    const int r2 = (w * w + h * h) / 4 + 1; // squared half diagonal, in doubled coordinates / 4
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * width + x) * 4];
            if (image == TestImage::Flat || (image == TestImage::FlatNoise && x < w - w / 2)) {
                p[0] = 200, p[1] = 120, p[2] = 40, p[3] = 255;
                continue;
            }
            if (image == TestImage::FlatNoise) {
                p[0] = static_cast<uint8_t>(rng.next() >> 24);
                p[1] = static_cast<uint8_t>(rng.next() >> 24);
                p[2] = static_cast<uint8_t>(rng.next() >> 24);
                p[3] = (rng.next() >> 31) ? 255 : 0;
                continue;
            }
            const int dx = 2 * x - w + 1, dy = 2 * y - h + 1;
            const int d2 = (dx * dx + dy * dy) / 4;
            const int glow = d2 < r2 ? 60 * (r2 - d2) / r2 : 0;
            int r = 30 + 170 * x / wm + 25 * y / hm + glow / 2;
            int g = 50 + 140 * y / hm + glow;
            int b = 210 - 150 * (x + y) / (wm + hm);
            if (3 * x + 5 * y > 2 * w + 2 * h) { // a hard edge into a darker, bluer region
                r = r * 2 / 5;
                g = g / 2;
                b = b + 30;
            }
            p[0] = clampByte(r + rng.range(-10, 10));
            p[1] = clampByte(g + rng.range(-10, 10));
            p[2] = clampByte(b + rng.range(-10, 10));
            p[3] = 255;
            if (image == TestImage::Cutout) {
                // Inside the ellipse spanning 80% of the image; outside, a noisy olive background.
                const int ex = dx * 10, ey = dy * 10;
                const int ax = 8 * w, ay = 8 * h;
                const bool inside = int64_t(ex) * ex * ay * ay + int64_t(ey) * ey * ax * ax <=
                                    int64_t(ax) * ax * ay * ay;
                if (!inside) {
                    p[0] = clampByte(90 + rng.range(-30, 30));
                    p[1] = clampByte(100 + rng.range(-30, 30));
                    p[2] = clampByte(20 + rng.range(-20, 20));
                    p[3] = 0;
                }
            }
        }
    return px;
}

/// @brief The 16-bit EAC samples of an RGBA8 image: red (and green for RG11) widened to 16 bits,
/// offset into the two's-complement range for signed EAC; machine byte order.
inline Bytes eacSamples(const Bytes& rgba, bool twoChannels, bool isSigned)
{
    const size_t pixels = rgba.size() / 4;
    const size_t channels = twoChannels ? 2 : 1;
    std::vector<uint16_t> samples(pixels * channels);
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < channels; ++c) {
            const uint32_t v = rgba[4 * i + c] * 257u;
            samples[i * channels + c] = static_cast<uint16_t>(isSigned ? v - 32768u : v);
        }
    Bytes out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

/// @brief The bytes an encoder entry point writes, called as encode(destination) after the size
/// query encode(nullptr); empty when either call reports 0 or the two sizes disagree.
template <typename Encode>
Bytes encodeWith(Encode&& encode)
{
    const uint32_t size = encode(nullptr);
    Bytes out(size, 0xCD);
    if (size == 0 || encode(out.data()) != size) return Bytes();
    return out;
}

/// @brief The RGB8 image made of an RGBA8 image's colour channels.
inline Bytes dropAlpha(const Bytes& rgba)
{
    Bytes rgb(rgba.size() / 4 * 3);
    for (size_t i = 0, n = rgba.size() / 4; i < n; ++i)
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = rgba[4 * i + c];
    return rgb;
}

/// @brief A texture of the header's shape whose data starts with the given values: the rest of
/// its data is zero and values past its size are left out.
template <typename T>
qeltexture::CQELTexture makeTexture(const qeltexture::CQELTextureHeader& header, const std::vector<T>& values)
{
    Bytes data(header.getDataSize(), 0);
    if (!values.empty()) std::memcpy(data.data(), values.data(), std::min(values.size() * sizeof(T), data.size()));
    return qeltexture::CQELTexture(header, data.data());
}

} // namespace brindletest
