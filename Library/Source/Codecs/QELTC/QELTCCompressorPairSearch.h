#pragma once
// Search for the two colours of a window that lie furthest apart, the first choice of colours A and
// B of the QELTC class compressors: a vectorised search and the plain pair-by-pair search it equals.
#include "Library/Source/Texture/Pixel.h"

#include <cstdint>

namespace qeltexture {

/// Longest window the vectorised search takes (16 x 8 pixels); longer lists go pair by pair.
constexpr uint32_t QELTC_PAIR_SEARCH_MAX_WINDOW = 128;

/// @brief The first pair i < j (i ascending, then j ascending) whose squared RGBA distance is the
/// largest of the list, as a pair-by-pair scan that keeps only strictly greater distances finds
/// it; i = j = 0 when no two pixels differ. Vectorised where the processor allows.
void findFurthestPair(const Pixel<unsigned char>* pPixels, uint32_t uiCount, uint32_t& uiFirst, uint32_t& uiSecond);

/// @brief The same search pair by pair: the reference that findFurthestPair equals.
void findFurthestPairPlain(const Pixel<unsigned char>* pPixels, uint32_t uiCount, uint32_t& uiFirst,
                           uint32_t& uiSecond);

} // namespace qeltexture
