// ETC1 intensity-aware quantisers and the combined encoder. A half's pixels are its base colour
// plus one modifier on all three channels, so a base colour whose three channel errors are equal
// loses little: the quantisers round each channel down or up so that the errors are as equal as
// possible. All quantiser arithmetic is single precision.
#include "Library/Source/Codecs/ETC/ETCEncodeETC1Common.h"

namespace qeltexture {

using namespace etc1enc;

namespace {

/// Which channels take the high level in candidates 0..7: none, R, G, B, RG, RB, GB, RGB.
constexpr bool kHigh[8][3] = {{false, false, false}, {true, false, false}, {false, true, false},
                              {false, false, true},  {true, true, false},  {true, false, true},
                              {false, true, true},   {true, true, true}};

/// Cost weights of the perceptual quantisers: products of pairs of channel weights.
constexpr float kWeightRG = 0.299f * 0.587f;
constexpr float kWeightRB = 0.299f * 0.114f;
constexpr float kWeightGB = 0.587f * 0.114f;

/// @brief Shared quantiser: low and high levels per channel, the candidate of least cost (first
/// wins), and for the plain 4-bit member the grey-error rule between candidates 0 and 7.
template <int kBits, bool kPerceptual>
void quantizeCombined(const float* avg_col_in, int* enc_color, uint8_t* avg_color)
{
    constexpr int kMax = (1 << kBits) - 1;
    int low[3];
    int high[3];
    float d[3];
    float k[3];
    for (int c = 0; c < 3; ++c) {
        const float m = avg_col_in[c];
        low[c] = kBits == 4 ? static_cast<int>(m / 17.0f) : static_cast<int>(m / 8.225806f);
        if (low[c] < 0) low[c] = 0;
        if (low[c] > kMax) low[c] = kMax;
        high[c] = low[c] + 1 > kMax ? kMax : low[c] + 1;
        const float lowValue =
            static_cast<float>(kBits == 4 ? expand4(low[c]) : expand5(low[c]));
        const float highValue =
            static_cast<float>(kBits == 4 ? expand4(high[c]) : expand5(high[c]));
        d[c] = lowValue - m;
        k[c] = highValue - lowValue;
    }

    int bestCandidate = 0;
    float bestCost = 0.0f;
    for (int i = 0; i < 8; ++i) {
        float e[3];
        for (int c = 0; c < 3; ++c) e[c] = kHigh[i][c] ? d[c] + k[c] : d[c];
        const float rg = (e[0] - e[1]) * (e[0] - e[1]);
        const float rb = (e[0] - e[2]) * (e[0] - e[2]);
        const float gb = (e[1] - e[2]) * (e[1] - e[2]);
        const float cost = kPerceptual ? kWeightRG * rg + kWeightRB * rb + kWeightGB * gb
                                       : rg + rb + gb;
        if (i == 0 || cost < bestCost) {
            bestCost = cost;
            bestCandidate = i;
        }
    }

    bool high3[3];
    for (int c = 0; c < 3; ++c) high3[c] = kHigh[bestCandidate][c];
    if (kBits == 4 && !kPerceptual && (bestCandidate == 0 || bestCandidate == 7)) {
        // Candidates 0 and 7 cost the same; the size of the common error decides.
        const bool up = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 192.0f;
        for (int c = 0; c < 3; ++c) high3[c] = up;
    }
    for (int c = 0; c < 3; ++c) {
        enc_color[c] = high3[c] ? high[c] : low[c];
        avg_color[c] = kBits == 4 ? expand4(enc_color[c]) : expand5(enc_color[c]);
    }
}

/// @brief 5-bit levels of the plain combined quantiser (8-bit colour discarded).
void quant5Combined(const float* mean, int* level)
{
    uint8_t unused[3];
    quantize555ColorCombined(mean, level, unused);
}

/// @brief 4-bit levels of the plain combined quantiser (8-bit colour discarded).
void quant4Combined(const float* mean, int* level)
{
    uint8_t unused[3];
    quantize444ColorCombined(mean, level, unused);
}

const TableSearch<unsigned int> kPlainSearch = {&tryalltables_3bittable2x4,
                                                &tryalltables_3bittable4x2};

} // namespace

void quantize444ColorCombined(const float* avg_col_in, int* enc_color, uint8_t* avg_color)
{
    quantizeCombined<4, false>(avg_col_in, enc_color, avg_color);
}

void quantize555ColorCombined(const float* avg_col_in, int* enc_color, uint8_t* avg_color)
{
    quantizeCombined<5, false>(avg_col_in, enc_color, avg_color);
}

void quantize444ColorCombinedPerceptual(const float* avg_col_in, int* enc_color,
                                        uint8_t* avg_color)
{
    quantizeCombined<4, true>(avg_col_in, enc_color, avg_color);
}

void quantize555ColorCombinedPerceptual(const float* avg_col_in, int* enc_color,
                                        uint8_t* avg_color)
{
    quantizeCombined<5, true>(avg_col_in, enc_color, avg_color);
}

void compressBlockDiffFlipCombined(const uint8_t* img, int width, int startx, int starty,
                                   unsigned int& compressed1, unsigned int& compressed2)
{
    encodeDiffFlip(kPlainSearch, quant5Combined, quant4Combined, img, width, startx, starty,
                   compressed1, compressed2);
}

} // namespace qeltexture
