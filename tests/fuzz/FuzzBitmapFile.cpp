// Fuzz target of the image readers behind CQELBitmap: the input is written to a file whose name
// ends in "tga", so every codec has its turn: BMP, JPEG and PNG by their first bytes, TGA by the
// name for whatever they do not read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Image/QELBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = brindlefuzz::writeScratch(data, size, "tga");
    if (path.empty()) return 0;
    qeltexture::CQELBitmap bitmap(path.c_str());
    if (bitmap.getDataPtr() == nullptr) {
        brindlefuzz::check(bitmap.getWidth() == 0 && bitmap.getHeight() == 0, "a bitmap without pixels is 0 x 0");
        return 0;
    }
    brindlefuzz::check(bitmap.getWidth() > 0 && bitmap.getHeight() > 0, "a bitmap with pixels has a size");
    brindlefuzz::touch(bitmap.getDataPtr(), uint64_t(bitmap.getWidth()) * bitmap.getHeight() * 4);
    return 0;
}
