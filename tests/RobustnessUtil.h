#pragma once
// Helpers for the reader robustness tests: scratch files, little-endian byte building, seeded
// damage of valid files (bit flips, garbled bytes, extreme header fields, cut tails), the name of
// the case under test for sanitizer reports, and the independent ImageMagick tool.
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "tests/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define BRINDLE_ROBUST_HAS_SANITIZER 1
#endif

namespace robusttest {

using brindletest::Bytes;
using brindletest::fill;
using brindletest::get32;
using brindletest::put16;
using brindletest::put32;
using brindletest::put64;
using brindletest::put8;
using brindletest::readFile;
using brindletest::set16;
using brindletest::set32;
using brindletest::set32BE;
using brindletest::TempDir;
using brindletest::writeFile;


/// One damaged copy of a file and the text that names the damage (enough to rebuild it).
struct Mutation {
    std::string name;
    Bytes data;
};

/// @brief Deterministic damaged copies of a file: single bit flips, a few garbled bytes, a 32-bit
/// field in the first 256 bytes set to an extreme (0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF),
/// and a byte inserted or removed; each name carries the seed, the index and the damage.
inline std::vector<Mutation> makeMutations(const Bytes& source, uint32_t seed, int count)
{
    std::vector<Mutation> out;
    if (source.empty()) return out;
    std::mt19937 gen(seed);
    const uint32_t extremes[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (int i = 0; i < count; ++i) {
        Mutation m;
        m.data = source;
        m.name = "seed " + std::to_string(seed) + " #" + std::to_string(i) + " ";
        const size_t size = source.size();
        switch (gen() % 5) {
        case 0: { // one bit
            const size_t at = gen() % size;
            const unsigned bit = gen() % 8;
            m.data[at] ^= uint8_t(1u << bit);
            m.name += "bitflip@" + std::to_string(at) + " bit " + std::to_string(bit);
            break;
        }
        case 1: { // one bit in the header region, where sizes and counts live
            const size_t at = gen() % std::min<size_t>(size, 160);
            const unsigned bit = gen() % 8;
            m.data[at] ^= uint8_t(1u << bit);
            m.name += "headerflip@" + std::to_string(at) + " bit " + std::to_string(bit);
            break;
        }
        case 2: { // a few garbled bytes anywhere
            const unsigned n = 1 + gen() % 6;
            m.name += "garble";
            for (unsigned k = 0; k < n; ++k) {
                const size_t at = gen() % size;
                const uint8_t v = uint8_t(gen());
                m.data[at] = v;
                m.name += " @" + std::to_string(at) + "=" + std::to_string(v);
            }
            break;
        }
        case 3: { // a 32-bit field pushed to an extreme
            if (size < 4) {
                m.data[0] = 0xFF;
                m.name += "byte0=255";
                break;
            }
            const size_t at = gen() % (std::min<size_t>(size, 256) - 3);
            const uint32_t v = extremes[gen() % 5];
            for (int k = 0; k < 4; ++k) m.data[at + k] = uint8_t(v >> (8 * k));
            m.name += "field@" + std::to_string(at) + "=" + std::to_string(v);
            break;
        }
        default: { // a byte inserted or removed, shifting everything after it
            const size_t at = gen() % size;
            if (gen() & 1) {
                m.data.erase(m.data.begin() + long(at));
                m.name += "remove@" + std::to_string(at);
            } else {
                m.data.insert(m.data.begin() + long(at), uint8_t(gen()));
                m.name += "insert@" + std::to_string(at);
            }
            break;
        }
        }
        out.push_back(std::move(m));
    }
    return out;
}

/// @brief The number of damaged copies per file: the default, or the value of the environment
/// variable BRINDLE_ROBUST_MUTATIONS when it is set (for longer runs by hand; the copies stay
/// deterministic, a larger count only adds copies after the default ones).
inline int mutationCount(int defaultCount)
{
    const char* text = std::getenv("BRINDLE_ROBUST_MUTATIONS");
    if (!text || !*text) return defaultCount;
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 && value < 1000000 ? int(value) : defaultCount;
}

/// @brief The lengths to cut a file to: every length for files up to 1500 bytes, otherwise every
/// length of the first 512 bytes and then about 700 lengths spread evenly, the last byte included.
inline std::vector<size_t> truncationLengths(size_t size)
{
    std::vector<size_t> out;
    if (size <= 1500) {
        for (size_t n = 0; n < size; ++n) out.push_back(n);
        return out;
    }
    for (size_t n = 0; n < 512; ++n) out.push_back(n);
    const size_t step = (size - 512) / 700 + 1;
    for (size_t n = 512; n < size; n += step) out.push_back(n);
    if (out.back() != size - 1) out.push_back(size - 1);
    return out;
}

/// The name of the input being read, printed when a sanitizer ends the process so that a crash
/// points at its case.
inline std::string& currentCaseName()
{
    static std::string name;
    return name;
}

/// The descriptor of the real standard error while QuietStderr silences descriptor 2, else -1.
inline int& realStderrFd()
{
    static int fd = -1;
    return fd;
}

/// @brief Prints the case under test to the real standard error (called by the sanitizer runtime
/// when it ends the process).
inline void printCurrentCase()
{
    const int fd = realStderrFd() >= 0 ? realStderrFd() : 2;
    dprintf(fd, "\n*** robustness case under test: %s\n", currentCaseName().c_str());
}

/// Sends what the image libraries print on standard error (thousands of warnings about the damaged
/// files) to /dev/null while it lives; sanitizer reports still go to the real standard error.
class QuietStderr {
public:
    /// @brief Saves descriptor 2, points the sanitizer reports at the copy, silences descriptor 2.
    QuietStderr()
    {
        std::fflush(stderr);
        m_iSaved = dup(2);
        const int devNull = open("/dev/null", O_WRONLY);
        if (m_iSaved >= 0 && devNull >= 0) {
#ifdef BRINDLE_ROBUST_HAS_SANITIZER
            __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<uintptr_t>(m_iSaved)));
#endif
            dup2(devNull, 2);
            realStderrFd() = m_iSaved;
        }
        if (devNull >= 0) close(devNull);
    }
    /// @brief Restores descriptor 2 and the sanitizer reports to it.
    ~QuietStderr()
    {
        std::fflush(stderr);
        if (m_iSaved >= 0) {
            dup2(m_iSaved, 2);
#ifdef BRINDLE_ROBUST_HAS_SANITIZER
            __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<uintptr_t>(2)));
#endif
            close(m_iSaved);
        }
        realStderrFd() = -1;
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_iSaved = -1;
};

/// Names the case under test while it lives; a sanitizer report then ends with that name.
class CaseScope {
public:
    /// @brief Records the name and installs the report callback.
    explicit CaseScope(const std::string& name)
    {
        currentCaseName() = name;
#ifdef BRINDLE_ROBUST_HAS_SANITIZER
        __sanitizer_set_death_callback(printCurrentCase);
#endif
    }
    /// @brief Removes the callback.
    ~CaseScope()
    {
#ifdef BRINDLE_ROBUST_HAS_SANITIZER
        __sanitizer_set_death_callback(nullptr);
#endif
        currentCaseName().clear();
    }
    CaseScope(const CaseScope&) = delete;
    CaseScope& operator=(const CaseScope&) = delete;
};

/// @brief Peak resident memory of the process so far, in KiB (a reader that allocates a buffer
/// sized from an unchecked header field and zero-fills it raises it).
inline long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// Growth of the peak resident memory that counts as a huge allocation while reading a tiny file.
constexpr long kHugeAllocationKiB = 256 * 1024;

using brindletest::haveConvert;

/// @brief Runs the real ImageMagick with the given arguments, its output discarded; true when it
/// succeeded.
inline bool runImageMagick(const std::string& arguments) { return brindletest::convert(arguments + " >/dev/null"); }

/// @brief Sums every byte of a buffer, so that a buffer shorter than it claims is read past its
/// end under the sanitizers.
inline uint64_t touchBytes(const uint8_t* data, uint64_t size)
{
    static volatile uint64_t sink = 0;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < size; ++i) sum += data[i];
    sink = sink + sum;
    return sum;
}

} // namespace robusttest
