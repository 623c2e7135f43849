#pragma once
// Little-endian writing of container files: a small writer over an open stream that remembers
// whether every write succeeded, so a writer can emit a whole file and check once.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qeltexture {

class QELTFileWriter {
public:
    /// @brief Writes to an open stream (not owned, not closed).
    explicit QELTFileWriter(FILE* file) : m_pFile(file), m_bOk(file != nullptr) {}

    /// @brief Writes n bytes.
    void bytes(const void* data, uint64_t n)
    {
        if (m_bOk && n && (data == nullptr || fwrite(data, 1, static_cast<size_t>(n), m_pFile) != n))
            m_bOk = false;
    }
    /// @brief Writes n zero bytes.
    void zeros(uint64_t n)
    {
        static const uint8_t kZero[256] = {0};
        while (m_bOk && n) {
            const uint64_t chunk = n < sizeof(kZero) ? n : sizeof(kZero);
            bytes(kZero, chunk);
            n -= chunk;
        }
    }
    /// @brief Writes a 32-bit value little-endian.
    void u32(uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    /// @brief Writes a 64-bit value little-endian.
    void u64(uint64_t v)
    {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    /// @brief True while every write succeeded.
    bool ok() const { return m_bOk; }

private:
    FILE* m_pFile;
    bool m_bOk;
};

} // namespace qeltexture
