// The optimising compressor kernel's front: copies the caller's image into the working image,
// optionally pre-filters it and builds a MIP chain in place, and hands every level to the encoder
// driver after checking that it is a whole number of blocks.
#include "Library/Source/Codecs/QELTC/amtc/amtc_front.h"

#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_decompress.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_progress.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

FILE* GlobDebugOutput = nullptr;

const uint8_t StdWeightMapU8[8] = {0, 3, 5, 8, 1, 2, 6, 7};

namespace {

/// Trial weight pairs of computeModVals.
const int xVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 3, 3};
const int yVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 5, 8, 5, 8};

/// @brief Smallest MIP level width kept for a bits-per-pixel value (twice the block width).
uint32_t smallestLevelWidth(int bpp) { return 2 * AMTCBlockWidth(bpp); }
/// @brief Smallest MIP level height kept for a bits-per-pixel value (twice the block height).
uint32_t smallestLevelHeight(int bpp) { return 2 * AMTCBlockHeight(bpp); }

/// @brief Pixels per block for a bits-per-pixel value.
uint32_t pixelsPerBlock(int bpp) { return AMTCBlockWidth(bpp) * AMTCBlockHeight(bpp); }

/// @brief Prints a progress message on the debug stream when one is set.
template <typename... Args>
void debugPrint(const char* format, Args... args)
{
    if (GlobDebugOutput) fprintf_flush(GlobDebugOutput, format, args...);
}

/// @brief Prints a message without arguments on the debug stream when one is set.
void debugPrint(const char* text)
{
    if (GlobDebugOutput) fprintf_flush(GlobDebugOutput, "%s", text);
}

/// @brief The alpha-weighted 11 x 11 average behind the version-1 pre-filter, from the unfiltered
/// copy, for the pixel (x, y); writes R, G, B and alpha 0.
void filterNearlyTransparentPixel(const uint8_t* source, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                                  uint8_t* out)
{
    static const uint64_t tap[6] = {1024, 256, 64, 16, 4, 1};
    uint64_t sums[3] = {0, 0, 0};
    uint64_t total = 0;
    for (int dy = -5; dy <= 5; ++dy) {
        const int64_t ry = ((int64_t(y) + dy) % int64_t(height) + int64_t(height)) % int64_t(height);
        const uint64_t wy = tap[dy < 0 ? -dy : dy];
        for (int dx = -5; dx <= 5; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const int64_t rx = ((int64_t(x) + dx) % int64_t(width) + int64_t(width)) % int64_t(width);
            const uint8_t* p = source + (size_t(ry) * width + size_t(rx)) * 4;
            const uint64_t w = tap[dx < 0 ? -dx : dx] * wy * p[3];
            total += w;
            for (int k = 0; k < 3; ++k) sums[k] += w * p[k];
        }
    }
    const float f = total == 0 ? 1.0f : 1.0f / static_cast<float>(total);
    for (int k = 0; k < 3; ++k) {
        const int v = static_cast<int>(static_cast<float>(sums[k]) * f + 0.5f);
        out[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
    out[3] = 0;
}

/// @brief Reports a partitionModVals fit (debug output goes to standard error).
void printSquare(const char* head, const int* v)
{
    fprintf_flush(stderr, "%s{%d, %d, },{%d, %d, },", head, v[0], v[1], v[2], v[3]);
}

} // namespace

QELTCImage* NewImage(uint32_t width, uint32_t height)
{
    if (width > QELTC_MAX_IMAGE_DIM || height > QELTC_MAX_IMAGE_DIM) {
        fprintf_flush(stderr, "Failed to allocate a %ld*%ld image\n", static_cast<long>(width), static_cast<long>(height));
        return nullptr;
    }
    const size_t bytes = sizeof(QELTCImage) + size_t(width) * height * 4 + 8;
    void* block = std::calloc(1, bytes);
    if (!block) {
        fprintf_flush(stderr, "Failed to allocate a %ld*%ld image\n", static_cast<long>(width), static_cast<long>(height));
        return nullptr;
    }
    QELTCImage* image = static_cast<QELTCImage*>(block);
    image->AllocWidth = width;
    image->AllocHeight = height;
    image->Width = width;
    image->Height = height;
    uint8_t* storage = static_cast<uint8_t*>(block) + sizeof(QELTCImage);
    for (uint32_t y = 0; y < QELTC_MAX_IMAGE_DIM; ++y) {
        image->Rows[y] = y < height ? storage + size_t(y) * width * 4 : nullptr;
    }
    return image;
}

void PTPreprocess(QELTCImage* image, int version)
{
    if (!image) return;
    const uint32_t width = image->Width, height = image->Height;
    if (width == 0 || height == 0) return;
    if (version != 0) {
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = image->Rows[y];
            for (uint32_t x = 0; x < width; ++x) {
                if (row[x * 4 + 3] <= 4) std::memset(row + x * 4, 0, 4);
            }
        }
        return;
    }
    // Every result comes from the unfiltered pixels, so the filter reads a copy of the level.
    uint8_t* source = static_cast<uint8_t*>(std::malloc(size_t(width) * height * 4));
    if (!source) {
        fprintf_flush(stderr, "Malloc failed in PTPreProcQELTC1. Aborting filter\n");
        return;
    }
    for (uint32_t y = 0; y < height; ++y) std::memcpy(source + size_t(y) * width * 4, image->Rows[y], size_t(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (source[(size_t(y) * width + x) * 4 + 3] <= 4) {
                filterNearlyTransparentPixel(source, width, height, x, y, image->Rows[y] + size_t(x) * 4);
            }
        }
    }
    std::free(source);
}

int AMTCNewMethod(QELTCImage* image, int family, int bpp, int version, int rowOrder, uint8_t quality, int preFiltered,
                  uint32_t* output, QELTCProgressStruct* progress)
{
    if (!output || !image) return 1;
    // Only 2 and 4 bits per pixel can be packed.
    if (bpp != 2 && bpp != 4) return 1;
    const uint32_t bw = AMTCBlockWidth(bpp), bh = AMTCBlockHeight(bpp);
    const uint32_t width = image->Width, height = image->Height;
    // A level without a whole block has nothing to encode.
    if (width == 0 || height == 0 || width % bw != 0 || height % bh != 0) return 1;
    if (width > image->AllocWidth || height > image->AllocHeight) return 1;
    const uint32_t across = width / bw, down = height / bh;
    int useRowOrder = rowOrder;
    if (!useRowOrder) {
        const bool pow2 = ValIsPOW2(int(across)) && ValIsPOW2(int(down));
        // Version-1 data is always read in twiddled order, which only power-of-two grids have:
        // such a level is refused rather than written in an order no decoder reads.
        if (!pow2 && version == 0) return 1;
        useRowOrder = pow2 ? 0 : 1;
    }
    std::memset(output, 0, size_t(across) * down * 8);
    const int done = SearchForImageRepresentatives(image, family, bpp, version == 1 ? 1 : 0, output, useRowOrder,
                                                   quality, preFiltered, progress);
    return done ? 0 : 1;
}

int QELTCCompressTexture(const unsigned char* pixels, int rgbaOrder, int width, int height, int rowStride,
                         uint32_t* output, uint8_t quality, int mipMode, int /*ignored9*/, int preFilter, int family,
                         int bpp, int version, int /*ignored14*/, int rowOrder, int colourLevels,
                         QELTCProgressStruct** progress)
{
    if (quality > 6) quality = 6;
    if (progress && *progress) {
        if (!QELTCResetProgressStruct(*progress, mipMode == 0 ? 1.0f : 4.0f / 3.0f)) return 1;
    }
    if (!pixels || !output || width <= 0 || height <= 0) return 1;
    if (width > int(QELTC_MAX_IMAGE_DIM) || height > int(QELTC_MAX_IMAGE_DIM)) {
        fprintf_flush(stderr, "Failed to allocate a %ld*%ld image\n", static_cast<long>(width), static_cast<long>(height));
        return 1;
    }
    const uint32_t w = uint32_t(width), h = uint32_t(height);

    // MIP levels need power-of-two sides; their count is log2 of the larger side.
    int levels = 0;
    bool mipIgnored = false;
    if (mipMode != 0) {
        if (ValIsPOW2(width) && ValIsPOW2(height)) {
            const uint32_t larger = w > h ? w : h;
            while ((uint32_t(1) << levels) < larger) ++levels;
        } else {
            mipIgnored = true;
            mipMode = 0;
        }
    }
    // Keeping the smallest level doubles it in place, so a chain needs room for twice that level.
    uint32_t allocW = w, allocH = h;
    if (levels > 0) {
        if (allocW < 2 * smallestLevelWidth(bpp)) allocW = 2 * smallestLevelWidth(bpp);
        if (allocH < 2 * smallestLevelHeight(bpp)) allocH = 2 * smallestLevelHeight(bpp);
    }
    QELTCImage* image = NewImage(allocW, allocH);
    if (!image) return 1;
    image->Width = w;
    image->Height = h;

    const ptrdiff_t stride = rowStride != 0 ? ptrdiff_t(rowStride) : ptrdiff_t(w) * 4;
    const unsigned char* row = pixels;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* dst = image->Rows[y];
        if (y > 0) row += stride;
        for (uint32_t x = 0; x < w; ++x) {
            const unsigned char* s = row + size_t(x) * 4;
            dst[x * 4 + 0] = rgbaOrder ? s[0] : s[2];
            dst[x * 4 + 1] = s[1];
            dst[x * 4 + 2] = rgbaOrder ? s[2] : s[0];
            dst[x * 4 + 3] = s[3];
        }
    }
    // Supplied levels follow the last row of the top level.
    const unsigned char* supplied = row + size_t(w) * 4;

    debugPrint("\nCompressing data. Please wait...\n\n");
    if (mipIgnored) debugPrint("Warning: Size is not compatible with MIP mapping. Ignoring -m\n");
    if (preFilter) {
        debugPrint("Doing \"Punch-Through\" preprocess of top map.....\n");
        PTPreprocess(image, version);
    }
    debugPrint("Compressing top map (%d * %d).....\n", width, height);
    if (AMTCNewMethod(image, family, bpp, version, rowOrder, quality, preFilter != 0, output,
                      progress ? *progress : nullptr) != 0) {
        std::free(image);
        return 1;
    }
    debugPrint("\n");
    const uint32_t minW = smallestLevelWidth(bpp), minH = smallestLevelHeight(bpp);
    for (int level = 1; level <= levels; ++level) {
        output += size_t(image->Width) * image->Height / pixelsPerBlock(bpp) * 2;
        if (image->Width == minW) {
            for (uint32_t y = 0; y < image->Height; ++y) {
                std::memcpy(image->Rows[y] + size_t(image->Width) * 4, image->Rows[y], size_t(image->Width) * 4);
            }
            image->Width *= 2;
        }
        if (image->Height == minH) {
            for (uint32_t y = 0; y < image->Height; ++y) {
                std::memcpy(image->Rows[image->Height + y], image->Rows[y], size_t(image->Width) * 4);
            }
            image->Height *= 2;
        }
        image->Width /= 2;
        image->Height /= 2;
        for (uint32_t j = 0; j < image->Height; ++j) {
            uint8_t* dst = image->Rows[j];
            for (uint32_t i = 0; i < image->Width; ++i) {
                uint8_t* p = dst + size_t(i) * 4;
                if (colourLevels) {
                    const int c = ((level - 1) % 7) + 1;
                    p[0] = (c & 1) ? 255 : 0;
                    p[1] = (c & 2) ? 255 : 0;
                    p[2] = (c & 4) ? 255 : 0;
                    p[3] = 255;
                } else if (mipMode == 1) {
                    const uint8_t* a = image->Rows[2 * j] + size_t(2 * i) * 4;
                    const uint8_t* b = image->Rows[2 * j + 1] + size_t(2 * i) * 4;
                    for (int k = 0; k < 4; ++k) p[k] = uint8_t((a[k] + a[k + 4] + b[k] + b[k + 4] + 2) / 4);
                } else {
                    // Supplied levels are in the same byte order as the top level.
                    p[0] = rgbaOrder ? supplied[0] : supplied[2];
                    p[1] = supplied[1];
                    p[2] = rgbaOrder ? supplied[2] : supplied[0];
                    p[3] = supplied[3];
                    supplied += 4;
                }
            }
        }
        debugPrint("\nDoing Level %d (%d x %d).....\n", level, int(image->Width), int(image->Height));
        if (AMTCNewMethod(image, family, bpp, version, rowOrder, quality, preFilter != 0, output,
                          progress ? *progress : nullptr) != 0) {
            std::free(image);
            return 1;
        }
    }
    std::free(image);
    return 0;
}

int qeltc_compress(const unsigned char* pixels, uint32_t* output, int width, int height, int version, uint8_t quality,
                   int do2bpp, bool /*alpha*/, int /*reserved*/)
{
    return QELTCCompressTexture(pixels, 1, width, height, 0, output, quality, 0, 0, 0, 4, do2bpp == 1 ? 2 : 4,
                                version, 0, version == 1 ? 1 : 0, 0, nullptr);
}

int partitionModVals(const int* grid, int x, int y, int p, int q, int* out)
{
    const int m[4] = {StdWeightMapU8[grid[y * 8 + x] & 7], StdWeightMapU8[grid[y * 8 + x + 1] & 7],
                      StdWeightMapU8[grid[(y + 1) * 8 + x] & 7], StdWeightMapU8[grid[(y + 1) * 8 + x + 1] & 7]};
    printSquare(">>> partitionModVals( {", m);
    fprintf_flush(stderr, "}, %d, %d, ...)\n", p, q);
    int error = 0;
    if (p == q) {
        for (int i = 0; i < 4; ++i) {
            out[i] = p;
            error += (m[i] - p) * (m[i] - p);
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            const int ep = (m[i] - p) * (m[i] - p), eq = (m[i] - q) * (m[i] - q);
            out[i] = ep < eq ? p : q;
            error += ep < eq ? ep : eq;
        }
        error *= 2;
    }
    printSquare("<<< closestFitModVals = { ", out);
    fprintf_flush(stderr, "}, returning %d\n", error);
    return error;
}

void computeModVals(const int* grid, int x, int y, int* out, int* first, int* second)
{
    int best = 0x7FFFFFFF, bestP = 0, bestQ = 0;
    int bestOut[4] = {0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) {
        int trial[4];
        const int error = partitionModVals(grid, x, y, xVals[i], yVals[i], trial);
        if (error < best) {
            best = error;
            bestP = xVals[i];
            bestQ = yVals[i];
            std::memcpy(bestOut, trial, sizeof(bestOut));
        }
    }
    if (bestP != bestQ && bestOut[0] == bestQ) {
        *first = bestQ;
        *second = bestP;
    } else {
        *first = bestP;
        *second = bestQ;
    }
    std::memcpy(out, bestOut, sizeof(bestOut));
}
