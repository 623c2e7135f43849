// A program that uses the texture codecs only through the shared library codecs_plugin: it
// includes no header of the texture library and does not link it.
#include "codecs_plugin.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: qeltexture_plugin_consumer <image.png>\n");
        return 2;
    }
    uint32_t width = 0, height = 0;
    CodecRoundTrip qeltc = {0, 0.0}, etc2 = {0, 0.0};
    if (!codecRoundTrips(argv[1], &width, &height, &qeltc, &etc2)) {
        std::fprintf(stderr, "Error: the image '%s' could not be read, encoded or decoded.\n", argv[1]);
        return 1;
    }
    std::printf("%ux%u: QELTC %llu bytes, PSNR %.2f dB; ETC2 %llu bytes, PSNR %.2f dB\n", width, height,
                static_cast<unsigned long long>(qeltc.encodedBytes), qeltc.psnr,
                static_cast<unsigned long long>(etc2.encodedBytes), etc2.psnr);
    return 0;
}
