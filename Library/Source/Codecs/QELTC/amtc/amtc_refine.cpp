// Refinement of one candidate pair by the optimise worker: the window's errors against the
// neighbours' fixed colours, least-squares steps for the centre pair, the step rules for an
// unused colour, and the quantisation back to representable colours after every step.
#include "Library/Source/Codecs/QELTC/amtc/amtc_optimise.h"

#include <cmath>
#include <cstring>

namespace amtc_optimise
{

namespace
{

/// The four blocks (row-major in the 3 x 3 neighbourhood) around each quadrant of the window.
const int QuadBlocks[4][4] = {{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}};

/// @brief Largest absolute component of a 4-float step.
float MaxAbs(const float* v)
{
    float m = 0.0f;
    for (int c = 0; c < 4; ++c)
        m = std::fabs(v[c]) > m ? std::fabs(v[c]) : m;
    return m;
}

/// @brief Scales a step down so that its largest component is at most 50.
void LimitStep(float* v)
{
    const float m = MaxAbs(v);
    if (m > 50.0f)
        for (int c = 0; c < 4; ++c)
            v[c] *= 50.0f / m;
}

/// @brief Lengthens a step whose largest component lies between 2 and 4.1 to 4.1, so that small
/// steps still reach the next representable value.
void BoostStep(float* v)
{
    const float m = MaxAbs(v);
    if (m > 2.0f && m < 4.1f)
        for (int c = 0; c < 4; ++c)
            v[c] *= 4.1f / m;
}

} // namespace

/// @brief Refines one candidate pair by least-squares steps; the best pair seen with its errors.
CandidatePair RefineCandidate(BlockJob& job, uint32_t startA, uint32_t startB, uint32_t variant)
{
    const EncoderSettings* s = job.settings;
    Workspace* ws = job.ws;
    const bool is4 = s->Bpp == 4;
    uint32_t A = startA;
    uint32_t B = startB;
    CandidatePair best;
    best.ColourA = A;
    best.ColourB = B;
    best.TotalError = AMTC_LARGE_ERROR;
    best.InBlockError = 0;
    best.Variant = variant;
    int64_t ringSum = 0;
    const uint32_t iterations = s->Iterations > 0 ? s->Iterations : 1;
    for (uint32_t n = 0; n < iterations; ++n)
    {
        uint32_t nbA[9];
        uint32_t nbB[9];
        std::memcpy(nbA, job.nbA, sizeof(nbA));
        std::memcpy(nbB, job.nbB, sizeof(nbB));
        nbA[4] = A;
        nbB[4] = B;
        const bool oneWide = s->BlockCols == 1;
        const bool oneHigh = s->BlockRows == 1;
        if (oneWide && oneHigh)
            for (int k = 0; k < 9; ++k)
            {
                nbA[k] = A;
                nbB[k] = B;
            }
        else if (oneWide)
        {
            nbA[3] = nbA[5] = A;
            nbB[3] = nbB[5] = B;
        }
        else if (oneHigh)
        {
            nbA[1] = nbA[7] = A;
            nbB[1] = nbB[7] = B;
        }
        if (n >= 1 && job.numTried < kMaxTried && !Contains(job.tried, job.numTried, A, B))
            job.tried[job.numTried++] = {A, B};

        int64_t sums[3] = {0, 0, 0};
        if (is4)
        {
            QuadColourSet quads[4];
            for (int q = 0; q < 4; ++q)
                for (int i = 0; i < 4; ++i)
                {
                    quads[q][i] = nbA[QuadBlocks[q][i]];
                    quads[q][4 + i] = nbB[QuadBlocks[q][i]];
                }
            if (ws->islands)
                EvalGroupsAndGetErrors4BPP(ws, quads, n == 0, sums);
            else
                for (uint32_t p = 0; p < ws->numPixels; ++p)
                {
                    const PixelBlendInfo& info = ws->infos[p];
                    if (info.InfluenceClass == 0 && n > 0)
                        continue;
                    uint32_t ch = 0;
                    sums[info.InfluenceClass] +=
                        SynthCandsAndBestFitPixel(ws->window + 4 * p, &info, quads, p, 0, &ws->fit, &ch, 0, nullptr, nullptr);
                }
            if (n == 0)
                ringSum = sums[0];
            sums[0] = ringSum;
        }
        else
        {
            uint32_t pairs[18];
            for (int k = 0; k < 9; ++k)
            {
                pairs[2 * k] = nbA[k];
                pairs[2 * k + 1] = nbB[k];
            }
            EvalErrors2BPP res;
            if (!EvalAllCandsAndGetErrors2BPP(ws->infos, ws->window, pairs, &ws->fit, &res))
                break;
            sums[1] = res.InBlockError;
            sums[2] = res.Error - res.InBlockError;
        }
        const int64_t total = sums[0] + sums[1] + sums[2];
        if (total < best.TotalError || (total == best.TotalError && sums[1] > best.InBlockError))
        {
            best.ColourA = A;
            best.ColourB = B;
            best.TotalError = total;
            best.InBlockError = sums[1];
        }
        if (total >= job.bound || total == 0 || n + 1 == iterations)
            break;

        float step[8];
        const int code = FitOnlyCentralRepPairsToWeights(int(ws->numPixels), &ws->fit, step);
        float* dA = step;
        float* dB = step + 4;
        LimitStep(dA);
        LimitStep(dB);
        float fA[4];
        float fB[4];
        ConvertIntPixelToFloat(A, fA);
        ConvertIntPixelToFloat(B, fB);
        if (code == 0)
        {
            if (MaxAbs(dA) < 1.0f && MaxAbs(dB) < 1.0f)
                break;
            BoostStep(dA);
            BoostStep(dB);
            for (int c = 0; c < 4; ++c)
            {
                fA[c] += dA[c];
                fB[c] += dB[c];
            }
        }
        else if (code == 1)
        {
            BoostStep(dB);
            AdjustUnderusedCandidates(B, A, dB, fB, fA);
        }
        else if (code == 2)
        {
            BoostStep(dA);
            AdjustUnderusedCandidates(A, B, dA, fA, fB);
        }
        else
        {
            BoostStep(dA);
            BoostStep(dB);
            float diff = 0.0f;
            for (int c = 0; c < 4; ++c)
            {
                fA[c] += dA[c];
                fB[c] += dB[c];
                diff = std::fabs(fA[c] - fB[c]) > diff ? std::fabs(fA[c] - fB[c]) : diff;
            }
            if (diff > 16.0f)
                for (int c = 0; c < 4; ++c)
                {
                    const float a = fA[c];
                    const float b = fB[c];
                    fA[c] = 0.625f * a + 0.375f * b;
                    fB[c] = 0.625f * b + 0.375f * a;
                }
        }
        if (s->Clamp && job.box != nullptr)
        {
            ClampToOrientedBBox(job.box, fA);
            ClampToOrientedBBox(job.box, fB);
        }
        uint32_t nA = 0;
        uint32_t nB = 0;
        MapToRepresentableColours(int(s->Version2), fA, fB, &nA, &nB);
        if (nA == A && nB == B)
            break;
        A = nA;
        B = nB;
    }
    return best;
}

} // namespace amtc_optimise

/// @brief Moves the used colour X by its step and pulls the idle colour Y towards it, or onto the
/// old X when Y lies behind the step.
void AdjustUnderusedCandidates(uint32_t usedX, uint32_t idleY, const float* stepX, float* outX, float* outY)
{
    float x[4];
    float y[4];
    ConvertIntPixelToFloat(usedX, x);
    ConvertIntPixelToFloat(idleY, y);
    float d = 0.0f;
    for (int c = 0; c < 4; ++c)
        d += (y[c] - x[c]) * stepX[c];
    for (int c = 0; c < 4; ++c)
    {
        const float nx = x[c] + stepX[c];
        outY[c] = d >= 0.0f ? 0.75f * nx + 0.25f * y[c] : x[c];
        outX[c] = nx;
    }
}
