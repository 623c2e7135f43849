#pragma once
// Helpers older than the texture object: the twiddled (Morton) texel order of block-interleaved
// layouts and its inverse, tiling a small texture over a larger one, and a bare header allocated
// together with room for its data. Twiddled indices hold x in the odd bits and y in the even bits,
// the order the QELTC version-1 codecs use for their blocks.
#include <cstdint>

struct QELTextureHeaderV3;

/// @brief Interleaves the low 16 bits of u (to the odd bits) and v (to the even bits) into index.
void QELTTextureTwiddle(uint32_t& index, uint32_t u, uint32_t v);

/// @brief Splits a twiddled index into u (its odd bits) and v (its even bits).
void QELTTextureDeTwiddle(uint32_t& u, uint32_t& v, uint32_t index);

/// @brief Fills destination (width x height elements) by repeating source in linear or twiddled order.
void QELTTextureLoadTiled(uint8_t* destination, uint32_t destinationWidth, uint32_t destinationHeight,
                          const uint8_t* source, uint32_t sourceWidth, uint32_t sourceHeight,
                          uint32_t elementSize, bool twiddled);

/// @brief Allocates (malloc) a header followed by room for the texels of all requested levels; null on failure.
QELTextureHeaderV3* QELTTextureCreate(uint32_t width, uint32_t height, uint32_t minimumWidth,
                                      uint32_t minimumHeight, uint32_t bitsPerPixel, bool isMIPMapped);
