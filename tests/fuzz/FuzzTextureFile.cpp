// Fuzz target of a texture file reader chosen by extension: built once per extension (qel, ktx,
// dds, astc), it writes the input to a file of that extension and loads it through
// CQELTexture(path), as the comparison tool loads its inputs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"

#ifndef BRINDLE_FUZZ_EXTENSION
#error "BRINDLE_FUZZ_EXTENSION names the file extension of the reader under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = brindlefuzz::writeScratch(data, size, BRINDLE_FUZZ_EXTENSION);
    if (path.empty()) return 0;
    const qeltexture::CQELTexture texture(path.c_str());
    brindlefuzz::checkTexture(texture);
    return 0;
}
