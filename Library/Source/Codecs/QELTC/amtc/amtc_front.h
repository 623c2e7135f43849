#pragma once
// The optimising compressor kernel's front: the entry point qeltc_compress, the texture driver
// with its optional MIP chain, the per-level check and the working image.
#include <cstdint>
#include <cstdio>

#include "Library/Source/Codecs/QELTC/amtc/amtc_records.h"

struct QELTCProgressStruct;

/// Debug stream for progress messages; null unless a caller sets it.
extern FILE* GlobDebugOutput;
/// Modulation index to weight in eighths: 0, 3, 5, 8, 1, 2, 6, 7.
extern const uint8_t StdWeightMapU8[8];

/// @brief Compresses an RGBA8 image (rows packed) to QELTC blocks; 0 success, 1 failure.
int qeltc_compress(const unsigned char* pixels, uint32_t* output, int width, int height,
                   int version, uint8_t quality, int do2bpp, bool alpha, int reserved);

/// @brief Compresses a top level and optionally its MIP levels; 0 success, 1 failure.
int QELTCCompressTexture(const unsigned char* pixels, int rgbaOrder, int width, int height,
                         int rowStride, uint32_t* output, uint8_t quality, int mipMode,
                         int ignored9, int preFilter, int family, int bpp, int version,
                         int ignored14, int rowOrder, int colourLevels,
                         QELTCProgressStruct** progress);

/// @brief Checks one level, clears its output and runs the encoder driver; 0 success, 1 failure.
int AMTCNewMethod(QELTCImage* image, int family, int bpp, int version, int rowOrder,
                  uint8_t quality, int preFiltered, uint32_t* output,
                  QELTCProgressStruct* progress);

/// @brief A new working image of width x height (each at most 4096), or null.
QELTCImage* NewImage(uint32_t width, uint32_t height);

/// @brief The punch-through pre-filter of nearly transparent pixels, in place.
void PTPreprocess(QELTCImage* image, int version);

/// @brief Debug fit of a 2 x 2 square of modulation indices to the weights p and q; the error.
int partitionModVals(const int* grid, int x, int y, int p, int q, int* out);
/// @brief Debug choice of the best trial weight pair for a 2 x 2 square of modulation indices.
void computeModVals(const int* grid, int x, int y, int* out, int* first, int* second);
