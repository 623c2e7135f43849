#pragma once
// Helpers of the native container tests: building file images byte by byte and reading files back.
#include <string>

#include "tests/TestSupport.h"

namespace qeltexture_test {

using brindletest::Bytes;
using brindletest::put32;

/// @brief The bytes of a file, empty when it cannot be read.
inline Bytes readFileBytes(const std::string& path) { return brindletest::readFile(path); }

} // namespace qeltexture_test
