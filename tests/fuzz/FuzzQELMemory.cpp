// Fuzz target of the native container reader over memory: the input is a whole QEL file image
// (version 1, 2 or 3) handed to CQELTexture(pointer, size).
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qeltexture::CQELTexture texture(data, static_cast<uint64_t>(size));
    brindlefuzz::checkTexture(texture);
    return 0;
}
