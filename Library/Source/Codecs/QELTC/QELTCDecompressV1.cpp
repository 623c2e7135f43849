#include "Library/Source/Codecs/QELTC/QELTCDecompressV1.h"

#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"

#include <climits>

namespace qeltexture {

namespace {

/// Four signed channels of one upscaled colour.
struct Pixel128S {
    int32_t red;
    int32_t green;
    int32_t blue;
    int32_t alpha;
};

/// Modulation state of the four blocks of one quad: 2W x 8 texels, indexed [x][y].
struct ModulationArea {
    int32_t values[16][8];
    int32_t modes[16][8];
};

/// Weight in eighths of a stored 2-bit modulation value.
constexpr int32_t RepVals0[4] = {0, 3, 5, 8};

/// @brief Unpacks one block's modulation word into the area at texel offset (offsetX, offsetY).
void unpackModulations(const QELTCWord& word, int offsetX, int offsetY, ModulationArea& area, int bpp)
{
    uint32_t modulation = word.u32ModulationData;
    const int32_t modeBit = static_cast<int32_t>(word.u32ColourData & 1u);

    if (bpp == 2) {
        if (modeBit) {
            const int32_t mode = QELTCPrepareInterpolatedModulation(modulation);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 8; ++x) {
                    area.modes[x + offsetX][y + offsetY] = mode;
                    if (((x ^ y) & 1) == 0) {
                        area.values[x + offsetX][y + offsetY] = static_cast<int32_t>(modulation & 3u);
                        modulation >>= 2;
                    }
                }
            }
        } else {
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 8; ++x) {
                    area.modes[x + offsetX][y + offsetY] = 0;
                    area.values[x + offsetX][y + offsetY] = (modulation & 1u) ? 3 : 0;
                    modulation >>= 1;
                }
            }
        }
        return;
    }

    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int32_t v = static_cast<int32_t>(modulation & 3u);
            int32_t value;
            if (modeBit) {
                // Punch-through: 14 stands for weight 4 with alpha 0.
                static constexpr int32_t punch[4] = {0, 4, 14, 8};
                value = punch[v];
            } else {
                value = v * 3;
                if (value > 3) value -= 1;
            }
            area.modes[x + offsetX][y + offsetY] = modeBit;
            area.values[x + offsetX][y + offsetY] = value;
            modulation >>= 2;
        }
    }
}

/// @brief Modulation weight of area texel (ax, ay), averaging neighbours for unstored 2 bpp texels.
int32_t getModulationValues(const ModulationArea& area, int ax, int ay, int bpp)
{
    if (bpp != 2) return area.values[ax][ay];
    const int32_t mode = area.modes[ax][ay];
    if (mode == 0 || ((ax + ay) & 1) == 0) return RepVals0[area.values[ax][ay] & 3];
    const int32_t up = RepVals0[area.values[ax][ay - 1] & 3];
    const int32_t down = RepVals0[area.values[ax][ay + 1] & 3];
    const int32_t left = RepVals0[area.values[ax - 1][ay] & 3];
    const int32_t right = RepVals0[area.values[ax + 1][ay] & 3];
    if (mode == 1) return (up + down + left + right + 2) / 4;
    if (mode == 2) return (left + right + 1) / 2;
    return (up + down + 1) / 2;
}

/// @brief Upscales one colour (A or B) of the four blocks over a W x 4 window to 8-bit channels.
void interpolateColours(const QELTCColour& P, const QELTCColour& Q, const QELTCColour& R,
                        const QELTCColour& S, Pixel128S* pPixel, int bpp)
{
    const int W = (bpp == 2) ? 8 : 4;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < W; ++x) {
            const int32_t wP = (W - x) * (4 - y);
            const int32_t wQ = x * (4 - y);
            const int32_t wR = (W - x) * y;
            const int32_t wS = x * y;
            const int32_t sr = wP * P.red + wQ * Q.red + wR * R.red + wS * S.red;
            const int32_t sg = wP * P.green + wQ * Q.green + wR * R.green + wS * S.green;
            const int32_t sb = wP * P.blue + wQ * Q.blue + wR * R.blue + wS * S.blue;
            const int32_t sa = wP * P.alpha + wQ * Q.alpha + wR * R.alpha + wS * S.alpha;
            Pixel128S& out = pPixel[y * W + x];
            if (bpp == 2) {
                out.red = (sr >> 7) + (sr >> 2);
                out.green = (sg >> 7) + (sg >> 2);
                out.blue = (sb >> 7) + (sb >> 2);
                out.alpha = (sa >> 5) + (sa >> 1);
            } else {
                out.red = (sr >> 6) + (sr >> 1);
                out.green = (sg >> 6) + (sg >> 1);
                out.blue = (sb >> 6) + (sb >> 1);
                out.alpha = sa + (sa >> 4);
            }
        }
    }
}

/// @brief Rounds v up to a multiple of m (m > 0).
inline uint64_t roundUp(uint64_t v, uint64_t m) { return (v + m - 1) / m * m; }

} // namespace

int QELTDecompressQELTC(const void* pCompressedData, int iDo2bitMode, int iWidth, int iHeight,
                        unsigned char* pResultImage)
{
    if (!pCompressedData || !pResultImage || iWidth <= 0 || iHeight <= 0) return 0;
    const int bpp = (iDo2bitMode == 1) ? 2 : 4;
    const int W = (bpp == 2) ? 8 : 4;

    // The decoded area: every side rounded up to the two-by-two block footprint, as stored.
    const uint64_t paddedW = roundUp(static_cast<uint64_t>(iWidth), 2u * W);
    const uint64_t paddedH = roundUp(static_cast<uint64_t>(iHeight), 8u);
    const uint64_t blocksX = paddedW / W;
    const uint64_t blocksY = paddedH / 4;
    if (!QELTCIsPowerOfTwo(blocksX) || !QELTCIsPowerOfTwo(blocksY)) return 0;
    if (blocksX > 0xFFFFFFFFu || blocksY > 0xFFFFFFFFu) return 0;
    const uint64_t blockCount = blocksX * blocksY; // both below 2^32 and powers of two
    const uint64_t bytesRead = blockCount * QELTC_BLOCK_BYTES;
    if (bytesRead > static_cast<uint64_t>(INT_MAX)) return 0;

    // The whole padded area is decoded, but only its top-left width x height texels are stored:
    // the output is that corner, and no padded copy (up to 16 times the output for thin levels)
    // is ever allocated.
    const uint8_t* pData = static_cast<const uint8_t*>(pCompressedData);
    const uint32_t X = static_cast<uint32_t>(blocksX);
    const uint32_t Y = static_cast<uint32_t>(blocksY);
    const uint64_t width = static_cast<uint64_t>(iWidth);
    const uint64_t height = static_cast<uint64_t>(iHeight);

    ModulationArea area;
    Pixel128S colourA[32];
    Pixel128S colourB[32];

    for (int64_t wordY = -1; wordY <= static_cast<int64_t>(Y) - 2; ++wordY) {
        for (int64_t wordX = -1; wordX <= static_cast<int64_t>(X) - 2; ++wordX) {
            const uint32_t px = static_cast<uint32_t>((wordX + X) % X);
            const uint32_t py = static_cast<uint32_t>((wordY + Y) % Y);
            const uint32_t qx = static_cast<uint32_t>((wordX + 1 + X) % X);
            const uint32_t ry = static_cast<uint32_t>((wordY + 1 + Y) % Y);

            const QELTCWord P = QELTCLoadBlock(pData, blockCount, QELTCTwiddleIndex(X, Y, px, py));
            const QELTCWord Q = QELTCLoadBlock(pData, blockCount, QELTCTwiddleIndex(X, Y, qx, py));
            const QELTCWord R = QELTCLoadBlock(pData, blockCount, QELTCTwiddleIndex(X, Y, px, ry));
            const QELTCWord S = QELTCLoadBlock(pData, blockCount, QELTCTwiddleIndex(X, Y, qx, ry));

            unpackModulations(P, 0, 0, area, bpp);
            unpackModulations(Q, W, 0, area, bpp);
            unpackModulations(R, 0, 4, area, bpp);
            unpackModulations(S, W, 4, area, bpp);

            interpolateColours(QELTCGetColourA(P.u32ColourData, false), QELTCGetColourA(Q.u32ColourData, false),
                               QELTCGetColourA(R.u32ColourData, false), QELTCGetColourA(S.u32ColourData, false),
                               colourA, bpp);
            interpolateColours(QELTCGetColourB(P.u32ColourData, false), QELTCGetColourB(Q.u32ColourData, false),
                               QELTCGetColourB(R.u32ColourData, false), QELTCGetColourB(S.u32ColourData, false),
                               colourB, bpp);

            for (int y = 0; y < 4; ++y) {
                const uint64_t row = (y < 2) ? uint64_t(py) * 4 + 2 + y : uint64_t(ry) * 4 + y - 2;
                if (row >= height) continue;
                for (int x = 0; x < W; ++x) {
                    const uint64_t col = (x < W / 2) ? uint64_t(px) * W + W / 2 + x
                                                     : uint64_t(qx) * W + x - W / 2;
                    if (col >= width) continue;
                    const int32_t e = getModulationValues(area, x + W / 2, y + 2, bpp);
                    const Pixel128S& a = colourA[y * W + x];
                    const Pixel128S& b = colourB[y * W + x];
                    int32_t weight = e;
                    int32_t alpha;
                    if (e < 11) {
                        alpha = (a.alpha * (8 - e) + b.alpha * e) / 8;
                    } else {
                        weight = e - 10;
                        alpha = 0;
                    }
                    unsigned char* pOut = pResultImage + (row * width + col) * 4u;
                    pOut[0] = static_cast<unsigned char>((a.red * (8 - weight) + b.red * weight) / 8);
                    pOut[1] = static_cast<unsigned char>((a.green * (8 - weight) + b.green * weight) / 8);
                    pOut[2] = static_cast<unsigned char>((a.blue * (8 - weight) + b.blue * weight) / 8);
                    pOut[3] = static_cast<unsigned char>(alpha);
                }
            }
        }
    }

    return static_cast<int>(bytesRead);
}

} // namespace qeltexture
