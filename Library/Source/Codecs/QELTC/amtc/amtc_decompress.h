#pragma once
// The compressor kernel's own QELTC decoder: pixel by pixel into a bitmap_t, for versions 1 and 2,
// block families 4 (RGBA), 2 and 1, and four diagnostic views.
#include <cstdint>

struct bitmap_t;

/// @brief Decodes width x height texels of QELTC blocks to RGBA8 (rows packed); version non-zero
/// means version 2 in row order, else version 1 twiddled. Returns 1, or 0 when it cannot decode.
int qeltc_decompress(const void* data, unsigned char* output, uint32_t width, uint32_t height,
                     int version, int do2bpp);

/// @brief Decodes block data into a bitmap of exactly width x height; returns 1 when it decoded,
/// 0 when nothing was written (bitmap size mismatch, unsupported 1 bpp, sizes or a twiddled grid
/// whose addressing would leave the data, no memory for the table of texel columns).
int Decompress(const void* data, int minTwoBlocks, int version, int family, int bpp, int width,
               int height, int wrap, int view, int rowOrder, bitmap_t* bitmap);

/// @brief Block index of block (x, y) in a grid of rows x columns blocks: row order when rowOrder
/// is non-zero, else twiddled.
uint32_t TwiddleUV(uint32_t rows, uint32_t columns, uint32_t y, uint32_t x, int rowOrder);

/// @brief 1 when a is a power of two (as unsigned), else 0.
int ValIsPOW2(int a);
