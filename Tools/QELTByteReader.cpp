/*
 * Bounds-checked reads over a memory block or an open file, both addressed by positions from 0 to
 * a size fixed at construction. The typed readers all go through read(), which compares the
 * request with the bytes left before touching the source. The first failure clears m_bOk, and
 * every later read, skip or seek then fails too, so callers can read a run of fields and test
 * once.
 */
#include "Tools/QELTByteReader.h"

#include <climits>
#include <cstring>

namespace qeltexture {

// Measures by seeking to the end and back; remaining is written only on success.
bool QELTFileRemaining(FILE* file, uint64_t& remaining)
{
    if (!file) return false;
    long start = ftell(file);
    if (start < 0 || fseek(file, 0, SEEK_END) != 0) return false;
    long end = ftell(file);
    if (fseek(file, start, SEEK_SET) != 0 || end < start) return false;
    remaining = static_cast<uint64_t>(end - start);
    return true;
}

QELTByteReader::QELTByteReader(const void* data, uint64_t size)
    : m_pData(static_cast<const uint8_t*>(data)), m_uSize(data ? size : 0)
{
}

// Positions count from where the file stood: opened at offset 128 of 1000 bytes, the size is 872
// and seek(0) returns to 128.
QELTByteReader::QELTByteReader(FILE* file) : m_pFile(file)
{
    long start = file ? ftell(file) : -1;
    if (start < 0 || !QELTFileRemaining(file, m_uSize)) {
        m_bOk = false;
        m_uSize = 0;
        return;
    }
    m_uStart = static_cast<uint64_t>(start);
}

bool QELTByteReader::read(void* dst, uint64_t n)
{
    // m_uPos never exceeds m_uSize, so the subtraction cannot wrap, while m_uPos + n could for a
    // huge n.
    if (!m_bOk || n > m_uSize - m_uPos) {
        m_bOk = false;
        return false;
    }
    // Returning before memcpy lets callers pass a null dst with zero bytes.
    if (n == 0) return true;
    if (m_pData) {
        std::memcpy(dst, m_pData + m_uPos, n);
    } else if (fread(dst, 1, n, m_pFile) != n) {
        m_bOk = false;
        return false;
    }
    m_uPos += n;
    return true;
}

bool QELTByteReader::skip(uint64_t n)
{
    if (!m_bOk || n > m_uSize - m_uPos) {
        m_bOk = false;
        return false;
    }
    return seek(m_uPos + n);
}

bool QELTByteReader::seek(uint64_t position)
{
    if (!m_bOk || position > m_uSize) {
        m_bOk = false;
        return false;
    }
    if (m_pFile) {
        uint64_t target = m_uStart + position;
        // fseek takes a long; a larger target would be truncated by the cast.
        if (target > static_cast<uint64_t>(LONG_MAX) ||
            fseek(m_pFile, static_cast<long>(target), SEEK_SET) != 0) {
            m_bOk = false;
            return false;
        }
    }
    m_uPos = position;
    return true;
}

uint8_t QELTByteReader::readU8()
{
    uint8_t b = 0;
    read(&b, 1);
    return b;
}

uint16_t QELTByteReader::readU16()
{
    uint8_t b[2] = {0, 0};
    if (!read(b, 2)) return 0;
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t QELTByteReader::readU32()
{
    uint8_t b[4] = {0, 0, 0, 0};
    // Zero may also be a stored value; only m_bOk tells them apart.
    if (!read(b, 4)) return 0;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint64_t QELTByteReader::readU64()
{
    // Separate statements fix the order, low half first.
    uint64_t lo = readU32();
    uint64_t hi = readU32();
    return lo | (hi << 32);
}

float QELTByteReader::readF32()
{
    uint32_t bits = readU32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint16_t QELTByteReader::readU16BE()
{
    uint8_t b[2] = {0, 0};
    if (!read(b, 2)) return 0;
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t QELTByteReader::readU32BE()
{
    uint8_t b[4] = {0, 0, 0, 0};
    if (!read(b, 4)) return 0;
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

} // namespace qeltexture
