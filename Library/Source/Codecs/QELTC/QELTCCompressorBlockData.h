#pragma once
// Block words written by the QELTC block compressors: the version-1 block (a flag per colour) and
// the version-2 block (one opacity flag for both colours, a hard-transition flag), with their colour
// packing by truncation and the little-endian store of a finished block.
#include "Library/Source/Texture/Pixel.h"

#include <cstdint>

namespace qeltexture {

/// One version-1 block: the modulation word, then the colour word.
struct QELTCBlockData {
    uint32_t u32ModulationData;
    uint32_t u32ColourData;

    /// @brief Writes colour A (bits 1-15), keeping bit 0 and bits 16-31.
    void setColourA(const Pixel<unsigned char>& colour)
    {
        uint32_t bits;
        if (colour.alpha == 255)
            bits = 0x8000u | (uint32_t(colour.red >> 3) << 10) | (uint32_t(colour.green >> 3) << 5) |
                   (uint32_t(colour.blue >> 4) << 1);
        else
            bits = (uint32_t(colour.alpha >> 5) << 12) | (uint32_t(colour.red >> 4) << 8) |
                   (uint32_t(colour.green >> 4) << 4) | (uint32_t(colour.blue >> 5) << 1);
        u32ColourData = (u32ColourData & 0xFFFF0001u) | bits;
    }

    /// @brief Writes colour B (bits 16-31), keeping bits 0-15.
    void setColourB(const Pixel<unsigned char>& colour)
    {
        u32ColourData = (u32ColourData & 0x0000FFFFu) | packColourB(colour);
    }

    /// @brief Bits 16-31 of a colour word holding colour B in the form its alpha selects.
    static uint32_t packColourB(const Pixel<unsigned char>& colour)
    {
        if (colour.alpha == 255)
            return 0x80000000u | (uint32_t(colour.red >> 3) << 26) | (uint32_t(colour.green >> 3) << 21) |
                   (uint32_t(colour.blue >> 3) << 16);
        return (uint32_t(colour.alpha >> 5) << 28) | (uint32_t(colour.red >> 4) << 24) |
               (uint32_t(colour.green >> 4) << 20) | (uint32_t(colour.blue >> 4) << 16);
    }

    /// @brief Colour A widened to 5-bit red, green, blue and 4-bit alpha.
    Pixel<unsigned char> getColourA() const { return unpackColourA((u32ColourData & 0x8000u) != 0); }

    /// @brief Colour B widened to 5-bit red, green, blue and 4-bit alpha (translucent alpha 2a).
    Pixel<unsigned char> getColourB() const
    {
        const uint32_t c = u32ColourData;
        if (c & 0x80000000u)
            return Pixel<unsigned char>((c >> 26) & 31, (c >> 21) & 31, (c >> 16) & 31, 15);
        return Pixel<unsigned char>(widen4((c >> 24) & 15), widen4((c >> 20) & 15), widen4((c >> 16) & 15),
                                    ((c >> 28) & 7) * 2);
    }

    /// @brief Sets the 2-bit value of pixel (x, y) of a 4 x 4 block, keeping the other bits.
    void storeModulationValue4BPP(uint32_t x, uint32_t y, uint32_t value)
    {
        const uint32_t shift = 2 * (4 * y + x);
        u32ModulationData = (u32ModulationData & ~(3u << shift)) | ((value & 3u) << shift);
    }

    /// @brief Colour A read in the opaque or translucent form.
    Pixel<unsigned char> unpackColourA(bool bOpaque) const
    {
        const uint32_t c = u32ColourData;
        if (bOpaque) return Pixel<unsigned char>((c >> 10) & 31, (c >> 5) & 31, widen4((c >> 1) & 15), 15);
        const uint32_t b = (c >> 1) & 7;
        return Pixel<unsigned char>(widen4((c >> 8) & 15), widen4((c >> 4) & 15),
                                    static_cast<unsigned char>((b << 2) | (b >> 1)), ((c >> 12) & 7) * 2);
    }

    /// @brief Widens a 4-bit channel to 5 bits.
    static unsigned char widen4(uint32_t c) { return static_cast<unsigned char>((c << 1) | (c >> 3)); }
};

/// One version-2 block: the modulation word, then the colour word (bit 15 the hard-transition flag,
/// bit 31 the opacity flag of both colours).
struct QELTCIIBlockData : QELTCBlockData {
    /// @brief Writes both colours and bit 31, keeping bit 0 and bit 15: the opaque forms only when
    /// both alphas are 255, else both translucent forms.
    void setColours(const Pixel<unsigned char>& colourA, const Pixel<unsigned char>& colourB)
    {
        uint32_t bits;
        if (colourA.alpha == 255 && colourB.alpha == 255)
            bits = (uint32_t(colourA.red >> 3) << 10) | (uint32_t(colourA.green >> 3) << 5) |
                   (uint32_t(colourA.blue >> 4) << 1) | packColourB(colourB);
        else {
            Pixel<unsigned char> b = colourB;
            if (b.alpha == 255) b.alpha = 254; // force the translucent form of B as well
            bits = (uint32_t(colourA.alpha >> 5) << 12) | (uint32_t(colourA.red >> 4) << 8) |
                   (uint32_t(colourA.green >> 4) << 4) | (uint32_t(colourA.blue >> 5) << 1) | packColourB(b);
        }
        u32ColourData = (u32ColourData & 0x00008001u) | bits;
    }

    /// @brief Colour A widened; the opaque form when bit 31 is set.
    Pixel<unsigned char> getColourA() const { return unpackColourA((u32ColourData & 0x80000000u) != 0); }

    /// @brief The 8-bit alphas that colours A and B decode with once setColours has written them.
    /// Both stay 255 in the opaque form. The translucent form keeps the top 3 bits a of each alpha,
    /// which the decoder widens to 2a for A and to 2a + 1 for B (4 bits, then times 17): there A
    /// reaches at most 238 and B at least 17.
    static void decodedAlphas(const Pixel<unsigned char>& colourA, const Pixel<unsigned char>& colourB,
                              unsigned char& alphaA, unsigned char& alphaB)
    {
        if (colourA.alpha == 255 && colourB.alpha == 255) {
            alphaA = alphaB = 255;
            return;
        }
        alphaA = static_cast<unsigned char>((colourA.alpha >> 5) * 2 * 17);
        alphaB = static_cast<unsigned char>(((colourB.alpha >> 5) * 2 + 1) * 17);
    }
};

/// @brief Stores a block as eight little-endian bytes: the modulation word, then the colour word.
inline void QELTCStoreBlockData(unsigned char* p, const QELTCBlockData& block)
{
    const uint32_t words[2] = {block.u32ModulationData, block.u32ColourData};
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i) p[4 * w + i] = static_cast<unsigned char>(words[w] >> (8 * i));
}

} // namespace qeltexture
