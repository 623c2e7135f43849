#pragma once
// The interface of a shared library built on the installed texture library, as a plug-in or a
// language binding would be: plain C types only, so a program that uses it neither includes the
// texture library's headers nor links the library itself.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// One encoding of an image and its decoding back to RGBA8.
typedef struct CodecRoundTrip {
    uint64_t encodedBytes; ///< bytes of compressed data
    double psnr;           ///< PSNR in dB of the decoded red, green and blue against the image's
} CodecRoundTrip;

/// @brief Reads an image file, encodes it to QELTC (version 1, 4 bits per pixel, quality 2: the
/// optimising compressor) and to ETC2 RGB, and decodes both back to RGBA8; 0 when the image cannot
/// be read or a codec fails, 1 otherwise.
int codecRoundTrips(const char* imagePath, uint32_t* width, uint32_t* height, CodecRoundTrip* qeltc,
                    CodecRoundTrip* etc2);

#ifdef __cplusplus
}
#endif
