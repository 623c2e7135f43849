#include "Library/Source/Codecs/QELTC/QELTCDecompressV1.h"

#include "Library/Source/Codecs/QELTC/QELTCBlockFormat.h"

#include <climits>
#include <cstring>

namespace qeltexture {

namespace {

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

    // Standard weights 0, 3, 5, 8; punch-through 0, 4, 4 with alpha 0 (stored as 14), 8.
    static constexpr int32_t standard[4] = {0, 3, 5, 8};
    static constexpr int32_t punch[4] = {0, 4, 14, 8};
    const int32_t* weights = modeBit ? punch : standard;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            area.modes[x + offsetX][y + offsetY] = modeBit;
            area.values[x + offsetX][y + offsetY] = weights[modulation & 3u];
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

/// @brief Packs a 5/5/5/4 colour into the 16-bit lanes of a packed texel.
inline uint64_t packColour(const QELTCColour& c)
{
    return static_cast<uint64_t>(c.red) | (static_cast<uint64_t>(c.green) << 16) |
           (static_cast<uint64_t>(c.blue) << 32) | (static_cast<uint64_t>(c.alpha) << 48);
}

/// One colour (A or B) of the four blocks upscaled along row y of the W x 4 window: the weighted
/// sum wP P + wQ Q + wR R + wS S with wP = (W - x)(4 - y), wQ = x(4 - y), wR = (W - x) y, wS = x y
/// is W left + x (right - left) with left = (4 - y) P + y R and right = (4 - y) Q + y S, the same
/// integer. All four channels are summed at once in packed lanes: the arithmetic is modulo 2^64 and
/// every lane's sum ends in 0..992, so the lanes come out exact even where right - left is negative.
struct InterpolationRow {
    uint64_t base; ///< W x left
    uint64_t step; ///< right - left
};

/// @brief The interpolation row y (0..3) of one colour of the four blocks, packed.
inline InterpolationRow interpolationRow(uint64_t P, uint64_t Q, uint64_t R, uint64_t S, int y, int W)
{
    const uint64_t left = P * static_cast<uint64_t>(4 - y) + R * static_cast<uint64_t>(y);
    const uint64_t right = Q * static_cast<uint64_t>(4 - y) + S * static_cast<uint64_t>(y);
    return {left * static_cast<uint64_t>(W), right - left};
}

/// @brief The 8-bit channels of window column x of an interpolation row, packed: 4 bpp
/// (s >> 6) + (s >> 1) for colour and s + (s >> 4) for alpha; 2 bpp (s >> 7) + (s >> 2) and
/// (s >> 5) + (s >> 1).
template <int BPP>
inline uint64_t interpolateColours(const InterpolationRow& row, int x)
{
    constexpr uint64_t kLanes9 = 0x000001FF01FF01FFull; // red, green, blue after a shift
    const uint64_t sum = row.base + static_cast<uint64_t>(x) * row.step;
    const uint64_t alphaSum = sum >> 48;
    uint64_t colour, alpha;
    if (BPP == 2) {
        colour = ((sum >> 7) & kLanes9) + ((sum >> 2) & kLanes9);
        alpha = (alphaSum >> 5) + (alphaSum >> 1);
    } else {
        colour = ((sum >> 6) & kLanes9) + ((sum >> 1) & kLanes9);
        alpha = alphaSum + (alphaSum >> 4);
    }
    return colour | (alpha << 48);
}

/// @brief Rounds v up to a multiple of m (m > 0).
inline uint64_t roundUp(uint64_t v, uint64_t m) { return (v + m - 1) / m * m; }

/// @brief Decodes every quad of four blocks (P, Q, R, S) around the block corners, storing the
/// texels of the W x 4 window between their colour positions that lie inside width x height.
/// Along a row of quads, the next quad's P and R are this quad's Q and S, so their unpacked
/// modulation and colours are moved over instead of being read again.
template <int BPP>
void decodeQuads(const uint8_t* pData, uint64_t blockCount, uint32_t X, uint32_t Y, uint64_t width, uint64_t height,
                 unsigned char* pResultImage)
{
    constexpr int W = (BPP == 2) ? 8 : 4;
    ModulationArea area;
    for (int64_t wordY = -1; wordY <= static_cast<int64_t>(Y) - 2; ++wordY) {
        const uint32_t py = static_cast<uint32_t>((wordY + Y) % Y);
        const uint32_t ry = static_cast<uint32_t>((wordY + 1 + Y) % Y);
        // The rows of the window that lie inside the image.
        uint64_t rows[4];
        for (int y = 0; y < 4; ++y) rows[y] = (y < 2) ? uint64_t(py) * 4 + 2 + y : uint64_t(ry) * 4 + y - 2;
        uint64_t colourA[4], colourB[4]; // packed colours of P, Q, R, S
        for (int64_t wordX = -1; wordX <= static_cast<int64_t>(X) - 2; ++wordX) {
            const uint32_t px = static_cast<uint32_t>((wordX + X) % X);
            const uint32_t qx = static_cast<uint32_t>((wordX + 1 + X) % X);

            const QELTCWord Q = QELTCLoadBlock(pData, blockCount, QELTCTwiddleIndex(X, Y, qx, py));
            const QELTCWord S = QELTCLoadBlock(pData, blockCount, QELTCTwiddleIndex(X, Y, qx, ry));
            if (wordX == -1) {
                const QELTCWord P = QELTCLoadBlock(pData, blockCount, QELTCTwiddleIndex(X, Y, px, py));
                const QELTCWord R = QELTCLoadBlock(pData, blockCount, QELTCTwiddleIndex(X, Y, px, ry));
                unpackModulations(P, 0, 0, area, BPP);
                unpackModulations(R, 0, 4, area, BPP);
                colourA[0] = packColour(QELTCGetColourA(P.u32ColourData, false));
                colourB[0] = packColour(QELTCGetColourB(P.u32ColourData, false));
                colourA[2] = packColour(QELTCGetColourA(R.u32ColourData, false));
                colourB[2] = packColour(QELTCGetColourB(R.u32ColourData, false));
            } else {
                // This quad's P and R are the last quad's Q and S.
                std::memcpy(&area.values[0][0], &area.values[W][0], sizeof(area.values[0]) * W);
                std::memcpy(&area.modes[0][0], &area.modes[W][0], sizeof(area.modes[0]) * W);
                colourA[0] = colourA[1];
                colourB[0] = colourB[1];
                colourA[2] = colourA[3];
                colourB[2] = colourB[3];
            }
            unpackModulations(Q, W, 0, area, BPP);
            unpackModulations(S, W, 4, area, BPP);
            colourA[1] = packColour(QELTCGetColourA(Q.u32ColourData, false));
            colourB[1] = packColour(QELTCGetColourB(Q.u32ColourData, false));
            colourA[3] = packColour(QELTCGetColourA(S.u32ColourData, false));
            colourB[3] = packColour(QELTCGetColourB(S.u32ColourData, false));

            for (int y = 0; y < 4; ++y) {
                const uint64_t row = rows[y];
                if (row >= height) continue;
                const InterpolationRow rowA = interpolationRow(colourA[0], colourA[1], colourA[2], colourA[3], y, W);
                const InterpolationRow rowB = interpolationRow(colourB[0], colourB[1], colourB[2], colourB[3], y, W);
                unsigned char* pRow = pResultImage + row * width * 4u;
                for (int x = 0; x < W; ++x) {
                    const uint64_t col = (x < W / 2) ? uint64_t(px) * W + W / 2 + x : uint64_t(qx) * W + x - W / 2;
                    if (col >= width) continue;
                    const int32_t e = getModulationValues(area, x + W / 2, y + 2, BPP);
                    // Values from 11 up are punch-through: weight e - 10 and alpha 0.
                    const int32_t weight = e < 11 ? e : e - 10;
                    uint64_t texel = QELTCBlendPacked(interpolateColours<BPP>(rowA, x),
                                                      interpolateColours<BPP>(rowB, x), weight);
                    if (e >= 11) texel &= QELTC_COLOUR_LANES;
                    QELTCStorePacked(pRow + col * 4u, texel);
                }
            }
        }
    }
}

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

    if (bpp == 2) decodeQuads<2>(pData, blockCount, X, Y, width, height, pResultImage);
    else decodeQuads<4>(pData, blockCount, X, Y, width, height, pResultImage);

    return static_cast<int>(bytesRead);
}

} // namespace qeltexture
