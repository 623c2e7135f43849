#pragma once
// Helpers of the container tests: building file images byte by byte and reading files back.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qeltexture_test {

typedef std::vector<uint8_t> Bytes;

/// @brief Appends a little-endian 32-bit value.
inline void put32(Bytes& bytes, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

/// @brief The bytes of a file, empty when it cannot be read.
inline Bytes readFileBytes(const std::string& path)
{
    Bytes bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return bytes;
}

} // namespace qeltexture_test
