#pragma once
// Bounded little-endian reader over untrusted bytes, from memory or from an open file.
// Every container and image reader reads through it: it knows how many bytes remain, refuses any
// read or skip past the end, and once a read failed every later read fails too, so a parser can
// read a whole header and check ok() once.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Tools/QELTOverflow.h"

namespace qeltexture {

class QELTByteReader {
public:
    /// @brief Reads from a memory buffer of the given size (not owned).
    QELTByteReader(const void* data, uint64_t size);
    /// @brief Reads from an open file from its current position to its end (not owned, not closed).
    explicit QELTByteReader(FILE* file);

    /// @brief True while no read has failed.
    bool ok() const { return m_bOk; }
    /// @brief Bytes left between the position and the end.
    uint64_t remaining() const { return m_bOk ? m_uSize - m_uPos : 0; }
    /// @brief Current position, counted from where the reader started.
    uint64_t position() const { return m_uPos; }
    /// @brief Total bytes the reader covers.
    uint64_t size() const { return m_uSize; }

    /// @brief Copies n bytes to dst; false (and the reader failed) when fewer remain.
    bool read(void* dst, uint64_t n);
    /// @brief Skips n bytes; false when fewer remain.
    bool skip(uint64_t n);
    /// @brief Moves to an absolute position within the covered bytes; false past the end.
    bool seek(uint64_t position);

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    uint64_t readU64();
    float readF32();
    uint16_t readU16BE();
    uint32_t readU32BE();

    /// @brief Marks the reader failed (for a parser that found a bad value).
    void fail() { m_bOk = false; }

private:
    const uint8_t* m_pData = nullptr;
    FILE* m_pFile = nullptr;
    uint64_t m_uStart = 0;
    uint64_t m_uSize = 0;
    uint64_t m_uPos = 0;
    bool m_bOk = true;
};

/// @brief Size of an open file from its current position to its end; false when it cannot be told.
bool QELTFileRemaining(FILE* file, uint64_t& remaining);

} // namespace qeltexture
