// Oriented colour boxes (a colour cloud bounded along four axes) and the mapping of float colour
// pairs to the nearest pair a block can store, widened back to 8 bits as the decoder widens them.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

/// @brief Projection of a float colour on axis k, summed R, G, B, A in that order.
float ProjectF(const OrientedBBox* box, int k, const float* c) {
    float p = 0.0f;
    for (int ch = 0; ch < 4; ++ch) p += box->Axes[k][ch] * c[ch];
    return p;
}

/// @brief Widens a code of n bits (5, 4 or 3) to 8 bits as the decoder does.
int WidenCode(int code, int bits) {
    int c5 = code;
    if (bits == 4) c5 = (code << 1) | (code >> 3);
    else if (bits == 3) c5 = (code << 2) | (code >> 1);
    return (c5 << 3) | (c5 >> 2);
}

/// @brief Nearest representable value of one channel with n bits; on equal distance the upper
/// value when preferUpper is set.
int QuantiseChannel(float v, int bits, bool preferUpper) {
    if (v <= 0.0f) return 0;
    if (v >= 255.0f) return 255;
    const int top = (1 << bits) - 1;
    int e = static_cast<int>(std::floor(static_cast<float>(top) * (v * (1.0f / 255.0f))));
    if (e >= top) e = top - 1;
    if (e < 0) e = 0;
    const float lo = static_cast<float>(WidenCode(e, bits));
    const float hi = static_cast<float>(WidenCode(e + 1, bits));
    const float dLo = std::fabs(v - lo);
    const float dHi = std::fabs(hi - v);
    if (dHi < dLo) return static_cast<int>(hi);
    if (dLo < dHi) return static_cast<int>(lo);
    return preferUpper ? static_cast<int>(hi) : static_cast<int>(lo);
}

/// @brief The nearest of L, L + 34 and 255 to an alpha; the later one wins ties.
int NearestAlphaLevel(float alpha, int l) {
    const int cands[3] = {l, l + 34, 255};
    int best = cands[0];
    float bestD = std::fabs(alpha - static_cast<float>(cands[0]));
    for (int i = 1; i < 3; ++i) {
        const float d = std::fabs(alpha - static_cast<float>(cands[i]));
        if (d <= bestD) {
            bestD = d;
            best = cands[i];
        }
    }
    return best;
}

/// @brief Level index m of an alpha for the translucent alpha grid.
int AlphaLevelIndex(float alpha) { return static_cast<int>(std::floor(15.0f * (alpha * (1.0f / 255.0f)))); }

/// @brief Alpha byte of a colour on the even 4-bit alpha grid (version 1, and version 2's A).
/// Opaque input stays 255; the version-2 caller clears its low bits afterwards.
int AlphaByteEven(float alpha) {
    if (alpha <= 0.0f) return 0;
    if (alpha >= 255.0f) return 255;
    const int l = (AlphaLevelIndex(alpha) & ~1) * 17;
    return NearestAlphaLevel(alpha, l);
}

} // namespace

/// @brief Converts an RGBA8 colour to four floats.
void ConvertIntPixelToFloat(uint32_t colour, float* out) {
    for (int ch = 0; ch < 4; ++ch) out[ch] = static_cast<float>(PackedChannel(colour, ch));
}

/// @brief Copies the axes and makes the box empty.
void InitOrientedBBox(OrientedBBox* box, const float* axes) {
    for (int i = 0; i < 16; ++i) box->Axes[i / 4][i % 4] = axes[i];
    for (int k = 0; k < 4; ++k) {
        box->Min[k] = FLT_MAX;
        box->Max[k] = -FLT_MAX;
    }
}

/// @brief True while the box holds no colour (minimum of axis 0 above its maximum).
int OrientedBBoxIsEmpty(const OrientedBBox* box) { return box->Min[0] > box->Max[0] ? 1 : 0; }

/// @brief Makes an axis-aligned box holding exactly one colour.
void InitOrientedBBoxToSingleColour(OrientedBBox* box, const float* colour) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) box->Axes[i][j] = (i == j) ? 1.0f : 0.0f;
    for (int k = 0; k < 4; ++k) {
        box->Min[k] = colour[k];
        box->Max[k] = colour[k];
    }
}

/// @brief Widens the box to hold a float colour.
void AddFColourToOrientedBBox(OrientedBBox* box, const float* colour) {
    for (int k = 0; k < 4; ++k) {
        const float p = ProjectF(box, k, colour);
        if (p < box->Min[k]) box->Min[k] = p;
        if (p > box->Max[k]) box->Max[k] = p;
    }
}

/// @brief Widens the box to hold an RGBA8 colour.
void AddIColourToOrientedBBox(OrientedBBox* box, const uint8_t* colour) {
    float c[4];
    ConvertIntPixelToFloat(LoadRGBA8(colour), c);
    AddFColourToOrientedBBox(box, c);
}

/// @brief Moves the box by an RGBA8 colour offset.
void OffsetOrientedBBox(OrientedBBox* box, uint32_t offset) {
    float c[4];
    ConvertIntPixelToFloat(offset, c);
    for (int k = 0; k < 4; ++k) {
        const float p = ProjectF(box, k, c);
        box->Min[k] += p;
        box->Max[k] += p;
    }
}

/// @brief Sum over the four axes of the box's extent.
float SizeOfOrientedBBox(const OrientedBBox* box) {
    float s = 0.0f;
    for (int k = 0; k < 4; ++k) s += box->Max[k] - box->Min[k];
    return s;
}

/// @brief Sum of the box's extents across its main axis (axes 1 to 3).
float EstimateDistFromMainAxisForOBBox(const OrientedBBox* box) {
    float s = 0.0f;
    for (int k = 1; k < 4; ++k) s += box->Max[k] - box->Min[k];
    return s;
}

/// @brief Clamps a float colour into the box; a colour inside is left bit-for-bit unchanged.
void ClampToOrientedBBox(const OrientedBBox* box, float* colour) {
    float p[4];
    bool changed = false;
    for (int k = 0; k < 4; ++k) {
        p[k] = ProjectF(box, k, colour);
        if (p[k] < box->Min[k]) {
            p[k] = box->Min[k];
            changed = true;
        } else if (p[k] > box->Max[k]) {
            p[k] = box->Max[k];
            changed = true;
        }
    }
    if (!changed) return;
    for (int ch = 0; ch < 4; ++ch) {
        float v = 0.0f;
        for (int k = 0; k < 4; ++k) v += p[k] * box->Axes[k][ch];
        colour[ch] = v;
    }
}

/// @brief out = P + (Q - P) t per channel, clamped to 0..255 only when t lies outside [0, 1].
void MixPixelF(float* out, uint32_t p, uint32_t q, float t) {
    for (int ch = 0; ch < 4; ++ch) {
        const float a = static_cast<float>(PackedChannel(p, ch));
        const float b = static_cast<float>(PackedChannel(q, ch));
        float v = a + (b - a) * t;
        if (t < 0.0f || t > 1.0f) {
            if (v < 0.0f) v = 0.0f;
            if (v > 255.0f) v = 255.0f;
        }
        out[ch] = v;
    }
}

/// @brief Maps a float colour pair to the nearest storable pair, widened to RGBA8.
void MapToRepresentableColours(int version2, const float* colourA, const float* colourB, uint32_t* outA,
                               uint32_t* outB) {
    const float alphaA = colourA[3];
    const float alphaB = colourB[3];
    int bitsA[3] = {5, 5, 4};
    int bitsB[3] = {5, 5, 5};
    int eA = 255;
    int eB = 255;
    const bool opaque = alphaA >= 246.0f && (version2 ? alphaB >= 238.0f : alphaB >= 246.0f);
    if (!opaque) {
        // An exactly opaque input alpha stays 255 here: in version 1 each colour keeps its own
        // opacity, and version 2 narrows A's 255 to 238 below.
        eA = AlphaByteEven(alphaA);
        bool transA = false;
        bool transB = false;
        if (!version2) {
            eB = AlphaByteEven(alphaB);
            transA = eA != 255;
            transB = eB != 255;
        } else {
            const int a2 = eA & ~0x11;
            if (alphaB <= 0.0f) {
                eA = a2;
                eB = 17;
                transA = transB = true;
            } else {
                if (alphaB >= 255.0f) {
                    eB = 255;
                } else {
                    const int l = (AlphaLevelIndex(alphaB) | 1) * 17;
                    eB = NearestAlphaLevel(alphaB, l);
                }
                if (!(eA == 255 && eB == 255)) {
                    eA = a2;
                    transA = transB = true;
                }
            }
        }
        if (transA) {
            bitsA[0] = 4;
            bitsA[1] = 4;
            bitsA[2] = 3;
        }
        if (transB) {
            bitsB[0] = 4;
            bitsB[1] = 4;
            bitsB[2] = 4;
        }
    }
    uint32_t qa[3];
    uint32_t qb[3];
    for (int ch = 0; ch < 3; ++ch) {
        qa[ch] = static_cast<uint32_t>(QuantiseChannel(colourA[ch], bitsA[ch], colourA[ch] > colourB[ch]));
        qb[ch] = static_cast<uint32_t>(QuantiseChannel(colourB[ch], bitsB[ch], colourB[ch] >= colourA[ch]));
    }
    *outA = PackRGBA(qa[0], qa[1], qa[2], static_cast<uint32_t>(eA));
    *outB = PackRGBA(qb[0], qb[1], qb[2], static_cast<uint32_t>(eB));
}

/// @brief Maps an RGBA8 colour pair to the nearest storable pair.
void MapToRepresentableColoursInt(int version2, uint32_t colourA, uint32_t colourB, uint32_t* outA,
                                  uint32_t* outB) {
    float a[4];
    float b[4];
    ConvertIntPixelToFloat(colourA, a);
    ConvertIntPixelToFloat(colourB, b);
    MapToRepresentableColours(version2, a, b, outA, outB);
}
