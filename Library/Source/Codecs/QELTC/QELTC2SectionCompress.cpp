// Fastest QELTC version-2 encoder at 4 bpp: one pass, each block from its own 16 pixels.
#include "Library/Source/Codecs/QELTC/QELTCCompressorBlockData.h"
#include "Library/Source/Codecs/QELTC/QELTCCompressorSection.h"

#include <cmath>

namespace qeltexture {

namespace {

/// @brief Colours equal for counting: red, green and blue equal, alphas equal or both 0 or 255.
bool sameColour(const Pixel<unsigned char>& p, const Pixel<unsigned char>& q)
{
    if (p.red != q.red || p.green != q.green || p.blue != q.blue) return false;
    const bool pEdge = p.alpha == 0 || p.alpha == 255, qEdge = q.alpha == 0 || q.alpha == 255;
    return p.alpha == q.alpha || (pEdge && qEdge);
}

/// @brief Takes a listed colour's alpha from the visible pixels it stands for, so that a transparent
/// first pixel does not make the opaque pixels of the same colour transparent too.
Pixel<unsigned char> visibleAlpha(const Pixel<unsigned char>* pBlock, Pixel<unsigned char> colour)
{
    if (colour.alpha != 0) return colour;
    for (int k = 0; k < 16; ++k)
        if (pBlock[k].alpha != 0 && sameColour(pBlock[k], colour)) {
            colour.alpha = pBlock[k].alpha;
            break;
        }
    return colour;
}

/// @brief Integer luminance (30 R + 59 G + 11 B) / 100.
uint32_t luminance(const Pixel<unsigned char>& p) { return (30u * p.red + 59u * p.green + 11u * p.blue) / 100u; }

/// @brief Packs a pixel as R | G << 8 | B << 16 | A << 24.
uint32_t packPixel(const Pixel<unsigned char>& p)
{
    return uint32_t(p.red) | (uint32_t(p.green) << 8) | (uint32_t(p.blue) << 16) | (uint32_t(p.alpha) << 24);
}

/// @brief Colours and values of a block of three or more colours from its principal colour axis.
void encodePrincipalAxis(const Pixel<unsigned char>* pBlock, bool bPunchThrough, Pixel<unsigned char>& colourA,
                         Pixel<unsigned char>& colourB, uint32_t* pValues)
{
    float mean[4];
    for (unsigned ch = 0; ch < 4; ++ch) {
        float sum = 0.0f;
        for (int k = 0; k < 16; ++k) sum += float(pBlock[k][ch]);
        mean[ch] = sum * 0.0625f;
    }
    float p[16][4];
    for (int k = 0; k < 16; ++k)
        for (unsigned ch = 0; ch < 4; ++ch) p[k][ch] = float(pBlock[k][ch]) - mean[ch];
    float M[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 16; ++k) s += p[k][i] * p[k][j];
            M[i][j] = s;
        }

    // Power iteration from (1, 1, 1, 1); a start vector that M maps to zero restarts from the axis of
    // the channel with the largest spread.
    float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool bAxis = true;
    for (int product = 0; product < 100; ++product) {
        float mv[4];
        for (int i = 0; i < 4; ++i) mv[i] = M[i][0] * v[0] + M[i][1] * v[1] + M[i][2] * v[2] + M[i][3] * v[3];
        const float norm = std::sqrt(mv[0] * mv[0] + mv[1] * mv[1] + mv[2] * mv[2] + mv[3] * mv[3]);
        if (!(norm > 0.0f) || !std::isfinite(norm)) {
            int widest = 0;
            for (int i = 1; i < 4; ++i)
                if (M[i][i] > M[widest][widest]) widest = i;
            if (product != 0 || !(M[widest][widest] > 0.0f)) {
                bAxis = false;
                break;
            }
            for (int i = 0; i < 4; ++i) v[i] = i == widest ? 1.0f : 0.0f;
            continue;
        }
        float diff = 0.0f;
        for (int i = 0; i < 4; ++i) {
            const float next = mv[i] / norm;
            diff += (next - v[i]) * (next - v[i]);
            v[i] = next;
        }
        if (double(std::sqrt(diff)) < 1e-5) break;
    }
    if (!bAxis)
        for (int i = 0; i < 4; ++i) v[i] = 0.0f;

    float mMax = 0.0f, mMin = 0.0f;
    for (int k = 0; k < 16; ++k) {
        const float m = v[0] * p[k][0] + v[1] * p[k][1] + v[2] * p[k][2] + v[3] * p[k][3];
        if (m > mMax) mMax = m;
        if (m < mMin) mMin = m;
    }
    float endMax[4], endMin[4];
    Pixel<unsigned char> colourMax, colourMin;
    for (unsigned ch = 0; ch < 4; ++ch) {
        endMax[ch] = v[ch] * mMax;
        endMin[ch] = v[ch] * mMin;
        const float hi = mean[ch] + endMax[ch], lo = mean[ch] + endMin[ch];
        colourMax[ch] = static_cast<unsigned char>(hi < 0.0f ? 0.0f : (hi > 255.0f ? 255.0f : hi));
        colourMin[ch] = static_cast<unsigned char>(lo < 0.0f ? 0.0f : (lo > 255.0f ? 255.0f : lo));
    }
    const uint32_t lMax = luminance(colourMax), lMin = luminance(colourMin);
    const bool bMinIsA = lMin != lMax ? lMin < lMax : packPixel(colourMin) < packPixel(colourMax);
    colourA = bMinIsA ? colourMin : colourMax;
    colourB = bMinIsA ? colourMax : colourMin;
    const float* a = bMinIsA ? endMin : endMax;
    const float* b = bMinIsA ? endMax : endMin;

    float ab[4], length2 = 0.0f;
    for (unsigned ch = 0; ch < 4; ++ch) {
        ab[ch] = b[ch] - a[ch];
        length2 += ab[ch] * ab[ch];
    }
    for (int k = 0; k < 16; ++k) {
        float t = 0.0f;
        if (length2 > 0.0f) {
            float dot = 0.0f;
            for (unsigned ch = 0; ch < 4; ++ch) dot += ab[ch] * (p[k][ch] - a[ch]);
            t = dot / length2;
            if (!std::isfinite(t)) t = 0.0f;
        }
        if (!bPunchThrough) {
            const double td = t;
            pValues[k] = td < 0.1875 ? 0 : td < 0.5 ? 1 : td < 0.8175 ? 2 : 3;
        } else if (pBlock[k].alpha == 0) {
            pValues[k] = 2;
        } else {
            // 2t + 0.5 is exact in double; in single precision it can round up to the next integer.
            const double nf = 2.0 * double(t) + 0.5;
            const int n = nf <= 0.0 ? 0 : nf >= 2.0 ? 2 : static_cast<int>(nf);
            pValues[k] = n == 0 ? 0 : n == 1 ? 1 : 3;
        }
    }
}

/// @brief True when every pixel of a block has alpha 0.
bool isFullyTransparent(const Pixel<unsigned char>* pBlock)
{
    for (int k = 0; k < 16; ++k)
        if (pBlock[k].alpha != 0) return false;
    return true;
}

/// @brief True when a pixel of the block has an alpha strictly between 0 and 255.
bool hasTranslucentPixel(const Pixel<unsigned char>* pBlock)
{
    for (int k = 0; k < 16; ++k)
        if (pBlock[k].alpha != 0 && pBlock[k].alpha != 255) return true;
    return false;
}

/// @brief Copies the 16 pixels of block (bx, by) of a width-wide image in row order.
void loadBlock(const Pixel<unsigned char>* pImage, uint32_t uiWidth, uint32_t bx, uint32_t by,
               Pixel<unsigned char>* pBlock)
{
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i) pBlock[4 * j + i] = pImage[(uint64_t(by) * 4 + j) * uiWidth + uint64_t(bx) * 4 + i];
}

} // namespace

int countColours(const Pixel<unsigned char>* pBlock, Pixel<unsigned char>* pList)
{
    int count = 1;
    pList[0] = pBlock[0];
    for (int k = 1; k < 16; ++k) {
        bool bListed = false;
        for (int i = 0; i < count; ++i)
            if (sameColour(pBlock[k], pList[i])) bListed = true;
        if (bListed) continue;
        if (count == 2) return 3;
        pList[count++] = pBlock[k];
    }
    return count;
}

bool hasBlockPThrough(const Pixel<unsigned char>* pBlock)
{
    for (int k = 0; k < 16; ++k)
        if (pBlock[k].alpha == 0) return true;
    return false;
}

uint32_t QELTC2SectionCompress(const void* pInput, void* pOutput, const uint32_t& uiWidth, const uint32_t& uiHeight)
{
    if (!pInput || !pOutput || uiWidth % 4 != 0 || uiHeight % 4 != 0) return 0;
    const Pixel<unsigned char>* pImage = static_cast<const Pixel<unsigned char>*>(pInput);
    unsigned char* pOut = static_cast<unsigned char*>(pOutput);
    const uint32_t blocksX = uiWidth / 4, blocksY = uiHeight / 4;
    Pixel<unsigned char> block[16], neighbour[16], list[2];
    uint32_t values[16];
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            loadBlock(pImage, uiWidth, bx, by, block);
            const int colours = countColours(block, list);
            const bool bPunchThrough = hasBlockPThrough(block);
            Pixel<unsigned char> colourA, colourB;
            if (colours == 1) {
                colourA = colourB = visibleAlpha(block, list[0]);
                for (int k = 0; k < 16; ++k) values[k] = bPunchThrough ? (block[k].alpha == 0 ? 2 : 1) : 0;
            } else if (colours == 2) {
                colourA = visibleAlpha(block, list[0]);
                colourB = visibleAlpha(block, list[1]);
                for (int k = 0; k < 16; ++k)
                    values[k] = (bPunchThrough && block[k].alpha == 0) ? 2 : (block[k] == colourB ? 3 : 0);
            } else {
                encodePrincipalAxis(block, bPunchThrough, colourA, colourB, values);
            }
            if (isFullyTransparent(block)) {
                // Every pixel takes the transparent punch-through value, whatever the colours, and
                // the colours only reach the neighbours through the interpolation: written
                // translucent they would make opaque neighbours half transparent, so they are
                // written opaque unless a translucent pixel lies in the surrounding blocks.
                bool bTranslucentNear = false;
                for (uint32_t dy = 0; dy < 3 && !bTranslucentNear; ++dy)
                    for (uint32_t dx = 0; dx < 3 && !bTranslucentNear; ++dx) {
                        loadBlock(pImage, uiWidth, (bx + blocksX - 1 + dx) % blocksX, (by + blocksY - 1 + dy) % blocksY,
                                  neighbour);
                        bTranslucentNear = hasTranslucentPixel(neighbour);
                    }
                if (!bTranslucentNear) colourA.alpha = colourB.alpha = 255;
            }
            QELTCIIBlockData word;
            word.u32ModulationData = 0;
            for (int k = 0; k < 16; ++k) word.u32ModulationData |= (values[k] & 3u) << (2 * k);
            word.u32ColourData = bPunchThrough ? 1u : 0u;
            word.setColours(colourA, colourB);
            if (!bPunchThrough) {
                // The hard region of a block reaches into the blocks right, below and below-right;
                // punch-through pixels there would be read through the local palette and lose
                // their transparency, so such blocks stay soft.
                bool bPunchNear = false;
                const uint32_t nx[3] = {(bx + 1) % blocksX, bx, (bx + 1) % blocksX};
                const uint32_t ny[3] = {by, (by + 1) % blocksY, (by + 1) % blocksY};
                for (int n = 0; n < 3 && !bPunchNear; ++n) {
                    loadBlock(pImage, uiWidth, nx[n], ny[n], neighbour);
                    bPunchNear = hasBlockPThrough(neighbour);
                }
                if (!bPunchNear) word.u32ColourData |= 0x8000u;
            }
            QELTCStoreBlockData(pOut + (uint64_t(by) * blocksX + bx) * 8, word);
        }
    return 1;
}

} // namespace qeltexture
