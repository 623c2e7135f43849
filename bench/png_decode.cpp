// Decode-only baseline for the benchmark: reads each PNG named on the command line into 8-bit RGBA
// with libpng and keeps all of them in memory, as a comparison of two files must.
#include "png_decode.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

/// @brief Decodes every file named on the command line; prints a checksum so nothing is skipped.
int main(int argc, char** argv)
{
    std::vector<std::vector<unsigned char>> images(argc > 1 ? argc - 1 : 0);
    unsigned long long checksum = 0;
    for (int i = 1; i < argc; ++i) {
        if (!benchpng::decode(argv[i], images[i - 1])) {
            std::fprintf(stderr, "cannot decode %s\n", argv[i]);
            return 1;
        }
        for (size_t k = 0; k < images[i - 1].size(); k += 4096)
            checksum += images[i - 1][k];
    }
    std::printf("%llu\n", checksum);
    return 0;
}
