// Benchmark of the compressed-texture decoders: decodes one large level (4096 x 4096 by default)
// of every QELTC and ETC/EAC format through the public entry points, from random blocks and from
// smooth "structured" blocks, and prints the best time of a few runs, the rate in megapixels per
// second next to the rate of a memset of the same output (the memory limit the decoder is held to)
// and a hash of the decoded bytes (so that two builds can be checked to decode alike).
// Usage: decoders [size [runs [format name]]]; a format name (as printed) runs that decoder alone,
// for instance under callgrind.
#include "Library/Source/Codecs/ETC/ETC.h"
#include "Library/Source/Codecs/QELTC/QELTC.h"

#include "tests/TestSupport.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

/// One decoder under test: its name, block size in bytes, texels per block and how it decodes.
struct Format {
    const char* name;
    uint32_t blockBytes;
    uint32_t blockW;
    uint32_t blockH;
    uint32_t outBytesPerPixel;
    int kind;          ///< 0 QELTC, 1 ETC
    uint32_t version;  ///< QELTC version (0 = version 1)
    bool b2bpp;        ///< QELTC 2 bpp
    uint32_t etcId;    ///< ETC pixel format id
    bool etcSigned;    ///< signed EAC
};

/// @brief Random bytes from a fixed-seed generator.
void fillRandom(std::vector<uint8_t>& data, uint32_t seed)
{
    std::mt19937 gen(seed);
    for (size_t i = 0; i < data.size(); i += 4) {
        const uint32_t v = gen();
        for (size_t k = 0; k < 4 && i + k < data.size(); ++k) data[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

/// @brief Smooth blocks: colours that change slowly across the grid and a repeating modulation,
/// as an encoder gives for photographs (ETC: differential blocks with small deltas; EAC: slow bases).
void fillStructured(std::vector<uint8_t>& data, const Format& f, uint32_t blocksX)
{
    const size_t blocks = data.size() / f.blockBytes;
    for (size_t i = 0; i < blocks; ++i) {
        const uint32_t bx = static_cast<uint32_t>(i % blocksX);
        const uint32_t by = static_cast<uint32_t>(i / blocksX);
        uint8_t* b = &data[i * f.blockBytes];
        if (f.kind == 0) {
            const uint32_t r = (bx / 8) & 31u, g = (by / 8) & 31u, bl = ((bx + by) / 16) & 15u;
            // Bit 15 is colour A's opacity in version 1 but the hard-transition flag in version 2.
            const uint32_t colourA = (f.version == 0 ? 0x8000u : 0u) | (r << 10) | (g << 5) | (bl << 1);
            const uint32_t colourB = 0x80000000u | ((31u - r) << 26) | (g << 21) | ((31u - bl) << 16);
            const uint32_t colour = (colourA | colourB) & ~1u;
            const uint32_t modulation = 0x1B1B1B1Bu ^ (bx * 0x9E3779B9u >> 28);
            for (int k = 0; k < 4; ++k) {
                b[k] = static_cast<uint8_t>(modulation >> (8 * k));
                b[4 + k] = static_cast<uint8_t>(colour >> (8 * k));
            }
        } else {
            for (uint32_t half = 0; half < f.blockBytes / 8; ++half) {
                uint8_t* p = b + 8 * half;
                const bool eac = (f.etcId == 25 || f.etcId == 26 || (f.etcId == 23 && half == 0));
                if (eac) {
                    p[0] = static_cast<uint8_t>((bx + by) & 0xFFu);
                    p[1] = static_cast<uint8_t>(0x20u | (bx & 15u));
                } else {
                    // Differential layout with zero deltas: never a T, H or planar block.
                    const uint32_t w1 = ((bx & 15u) << 27) | ((by & 15u) << 19) | (((bx + by) & 15u) << 11) |
                                        (((bx & 7u)) << 5) | ((by & 7u) << 2) | 2u | (bx & 1u);
                    p[0] = static_cast<uint8_t>(w1 >> 24);
                    p[1] = static_cast<uint8_t>(w1 >> 16);
                    p[2] = static_cast<uint8_t>(w1 >> 8);
                    p[3] = static_cast<uint8_t>(w1);
                }
                for (int k = eac ? 2 : 4; k < 8; ++k) p[k] = static_cast<uint8_t>((bx * 37u + by * 11u + k) & 0xFFu);
            }
        }
    }
}

/// @brief Decodes once; returns the entry point's result. Not inlined, so that a profiler can
/// count the decoding alone.
__attribute__((noinline)) uint32_t decodeOnce(const Format& f, const std::vector<uint8_t>& in, std::vector<uint8_t>& out, uint32_t size)
{
    if (f.kind == 0) return qeltexture::QELTCDecompress(in.data(), out.data(), size, size, f.b2bpp, f.version);
    return qeltexture::ETCDecompress(in.data(), out.data(), size, size, f.etcId, f.etcSigned);
}

} // namespace

/// @brief Runs every decoder on random and structured data and prints one line per case.
int main(int argc, char** argv)
{
    const uint32_t size = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 4096u;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const char* filter = argc > 3 ? argv[3] : "";
    if (size == 0 || size % 16 != 0 || runs < 1) {
        std::fprintf(stderr, "usage: decoders [size (multiple of 16)] [runs] [format name]\n");
        return 2;
    }
    const Format formats[] = {
        {"QELTC v1 4bpp", 8, 4, 4, 4, 0, 0, false, 0, false},
        {"QELTC v1 2bpp", 8, 8, 4, 4, 0, 0, true, 0, false},
        {"QELTC v2 4bpp", 8, 4, 4, 4, 0, 1, false, 0, false},
        {"QELTC v2 2bpp", 8, 8, 4, 4, 0, 1, true, 0, false},
        {"ETC1", 8, 4, 4, 3, 1, 0, false, 6, false},
        {"ETC2 RGB", 8, 4, 4, 3, 1, 0, false, 22, false},
        {"ETC2 RGBA", 16, 4, 4, 4, 1, 0, false, 23, false},
        {"ETC2 RGB A1", 8, 4, 4, 4, 1, 0, false, 24, false},
        {"EAC R11", 8, 4, 4, 2, 1, 0, false, 25, false},
        {"EAC R11 signed", 8, 4, 4, 2, 1, 0, false, 25, true},
        {"EAC RG11", 16, 4, 4, 4, 1, 0, false, 26, false},
    };
    const double mpix = double(size) * size / 1e6;
    std::printf("%ux%u, best of %d runs\n", size, size, runs);
    std::printf("%-16s %-10s %10s %10s %14s  %s\n", "format", "data", "ms", "MPix/s", "memset MPix/s",
                "output hash");
    int failures = 0;
    for (const Format& f : formats) {
        if (*filter && std::strcmp(f.name, filter) != 0) continue;
        const uint32_t blocksX = size / f.blockW;
        const uint32_t blocksY = size / f.blockH;
        std::vector<uint8_t> in(size_t(blocksX) * blocksY * f.blockBytes);
        std::vector<uint8_t> out(size_t(size) * size * f.outBytesPerPixel);
        // The same output written by memset: the rate no decoder of this layout can pass.
        double bestMemset = 1e30;
        for (int r = 0; r < runs; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            std::memset(out.data(), r & 0xFF, out.size());
            const auto t1 = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
            if (ms < bestMemset) bestMemset = ms;
        }
        for (int structured = 0; structured < 2; ++structured) {
            if (structured) fillStructured(in, f, blocksX);
            else fillRandom(in, 12345u);
            double best = 1e30;
            bool ok = true;
            for (int r = 0; r < runs; ++r) {
                const auto t0 = std::chrono::steady_clock::now();
                const uint32_t result = decodeOnce(f, in, out, size);
                const auto t1 = std::chrono::steady_clock::now();
                ok = ok && result == out.size();
                const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
                if (ms < best) best = ms;
            }
            if (!ok) ++failures;
            std::printf("%-16s %-10s %10.1f %10.1f %14.0f  %016llx%s\n", f.name,
                        structured ? "structured" : "random", best, mpix / (best / 1000.0),
                        mpix / (bestMemset / 1000.0), static_cast<unsigned long long>(brindletest::fnv1a64(out)),
                        ok ? "" : "  DECODE FAILED");
            std::fflush(stdout);
        }
    }
    return failures ? 1 : 0;
}
