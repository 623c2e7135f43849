// Weighted least-squares improvement of block colour pairs: the fitting work record, the fit of
// the centre block's pair alone and the joint fit of the nine pairs of a 3 x 3 neighbourhood.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>


namespace
{

/// Half-open window pixel ranges where each rep's weight can be non-zero, 9 x 9 window (4 bpp).
const uint32_t NonZeroRange_4bpp[9][2] = {{0, 31},  {1, 35},  {5, 36},  {9, 67}, {10, 71},
                                          {14, 72}, {45, 76}, {46, 80}, {50, 81}};
/// Half-open window pixel ranges where each rep's weight can be non-zero, 17 x 9 window (2 bpp).
const uint32_t NonZeroRange_2bpp[9][2] = {{0, 59},   {1, 67},   {9, 68},   {17, 127}, {18, 135},
                                          {26, 136}, {85, 144}, {86, 152}, {94, 153}};

/// 1 where two reps (i <= j) influence common pixels; 255 below the diagonal (never read).
const uint8_t RepOverlap[9][9] = {
    {1, 1, 0, 1, 1, 0, 0, 0, 0},           {255, 1, 1, 1, 1, 1, 0, 0, 0},
    {255, 255, 1, 0, 1, 1, 0, 0, 0},       {255, 255, 255, 1, 1, 0, 1, 1, 0},
    {255, 255, 255, 255, 1, 1, 1, 1, 1},   {255, 255, 255, 255, 255, 1, 0, 1, 1},
    {255, 255, 255, 255, 255, 255, 1, 1, 0}, {255, 255, 255, 255, 255, 255, 255, 1, 1},
    {255, 255, 255, 255, 255, 255, 255, 255, 1}};

/// @brief The range table for a window pixel count (81: 4 bpp, else 2 bpp).
const uint32_t (*RangesFor(int numPixels))[2]
{
    return numPixels == 81 ? NonZeroRange_4bpp : NonZeroRange_2bpp;
}

/// @brief The residual vector of pixel p (or its colour as floats when the record has none).
void TargetOf(const PackedFittingParams* rec, uint32_t p, float out[4])
{
    if (rec->Residuals != nullptr)
    {
        for (int c = 0; c < 4; ++c)
            out[c] = rec->Residuals[p * 4 + c];
        return;
    }
    const uint32_t colour = rec->Pixels[p];
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<float>(PackedChannel(colour, c));
}

/// @brief v rounded down to a multiple of 4.
uint32_t Round4Down(uint32_t v) { return v & ~3u; }
/// @brief v rounded up to a multiple of 4.
uint32_t Round4Up(uint32_t v) { return (v + 3u) & ~3u; }

} // namespace

/// @brief Makes the fitting record for a window of numPixels pixels; 1 on success, 0 (nothing left
/// allocated) when memory runs out or a borrowed buffer is null.
int InitialisePackedFittingParams(uint32_t numPixels, int nineWeights, int sourceKind, void* callerBuffer,
                                  PackedFittingParams* rec)
{
    if (rec == nullptr)
        return 0;
    std::memset(static_cast<void*>(rec), 0, sizeof(*rec));
    // Every array holds at least one element so that a failed allocation is never confused with
    // a request for nothing.
    const size_t n = numPixels > 0 ? numPixels : 1;
    const size_t padded = (static_cast<size_t>(n) + 3u) & ~static_cast<size_t>(3);
    rec->NumPixels = numPixels;
    bool ok = true;
    if (nineWeights)
        ok = (rec->UpscaleWeights = static_cast<float*>(std::calloc(n * 9, sizeof(float)))) != nullptr;
    else
        ok = (rec->OwnBlockWeights = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)))) != nullptr;
    ok = ok && (rec->BWeights = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)))) != nullptr;
    ok = ok && (rec->PixelWeights = static_cast<float*>(std::calloc(n, sizeof(float)))) != nullptr;
    ok = ok && (rec->Choices = static_cast<uint8_t*>(std::calloc(n, 1))) != nullptr;
    ok = ok && (rec->VarWeights[0] = static_cast<float*>(std::calloc(18 * padded, sizeof(float)))) != nullptr;
    if (ok)
    {
        for (int j = 1; j < 18; ++j)
            rec->VarWeights[j] = rec->VarWeights[0] + static_cast<size_t>(j) * padded;
        switch (sourceKind)
        {
        case 0:
            ok = (rec->Residuals = static_cast<float*>(std::calloc(n * 4, sizeof(float)))) != nullptr;
            break;
        case 1:
            ok = (rec->Pixels = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)))) != nullptr;
            break;
        case 2:
            rec->Borrowed = 1;
            rec->Residuals = static_cast<float*>(callerBuffer);
            ok = callerBuffer != nullptr;
            break;
        default:
            rec->Borrowed = 1;
            rec->Pixels = static_cast<uint32_t*>(callerBuffer);
            ok = callerBuffer != nullptr;
            break;
        }
    }
    if (!ok)
    {
        ReleasePackedFittingParams(rec);
        return 0;
    }
    return 1;
}

/// @brief Frees what the record owns (never a borrowed buffer) and zero-fills it.
void ReleasePackedFittingParams(PackedFittingParams* rec)
{
    if (rec == nullptr)
        return;
    // Both members of the weight union are the same pointer.
    std::free(rec->OwnBlockWeights);
    std::free(rec->BWeights);
    std::free(rec->PixelWeights);
    std::free(rec->Choices);
    std::free(rec->VarWeights[0]);
    if (!rec->Borrowed)
    {
        std::free(rec->Residuals);
        std::free(rec->Pixels);
    }
    std::memset(static_cast<void*>(rec), 0, sizeof(*rec));
}

/// @brief Writes the nine bilinear upscale weights of every window pixel of a (2h+1) x (2w+1)
/// window into a record made with the nine-weights flag.
void GenerateUpscaleWeightsFor3x3Reps(uint32_t w, uint32_t h, PackedFittingParams* rec)
{
    if (rec == nullptr || rec->UpscaleWeights == nullptr || w == 0 || h == 0)
        return;
    const uint32_t cols = 2 * w + 1;
    const uint32_t rows = 2 * h + 1;
    if (static_cast<uint64_t>(cols) * rows > rec->NumPixels)
        return;
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j)
        {
            float* out = &rec->UpscaleWeights[(static_cast<size_t>(i) * cols + j) * 9];
            for (int k = 0; k < 9; ++k)
                out[k] = 0.0f;
            const uint32_t t = (i / h) * 3 + (j / w);
            const float c = static_cast<float>(i % h) / static_cast<float>(h);
            const float d = static_cast<float>(j % w) / static_cast<float>(w);
            // The wrapped positions of the last row and column receive weight 0.
            out[t] += (1.0f - c) * (1.0f - d);
            out[(t + 1) % 9] += (1.0f - c) * d;
            out[(t + 3) % 9] += c * (1.0f - d);
            out[(t + 4) % 9] += c * d;
        }
}

/// @brief Least-squares steps for the centre block's colours A and B (out: 4 floats for A, then 4
/// for B). 0 solved, 1 no weight on A, 2 no weight on B, 3 singular.
int FitOnlyCentralRepPairsToWeights(int numPixels, PackedFittingParams* rec, float* out)
{
    const uint32_t(*ranges)[2] = RangesFor(numPixels);
    uint32_t s = ranges[4][0];
    uint32_t e = ranges[4][1];
    if (e > rec->NumPixels)
        e = rec->NumPixels;
    float* va = rec->VarWeights[8];
    float* vb = rec->VarWeights[9];
    float U = 0.0f;
    float V = 0.0f;
    float T = 0.0f;
    for (uint32_t p = s; p < e; ++p)
    {
        const float m = rec->PixelWeights[p] * static_cast<float>(rec->OwnBlockWeights[p]) / 512.0f;
        const float a = static_cast<float>(8u - rec->BWeights[p]) * m;
        const float b = static_cast<float>(rec->BWeights[p]) * m;
        va[p] = a;
        vb[p] = b;
        U += a * a;
        V += b * b;
        T += a * b;
    }
    // A variable that carries almost no weight next to the other is dropped from the system.
    if (std::fabs(U) > 100.0f * std::fabs(V))
    {
        T = 0.0f;
        V = 0.0f;
    }
    else if (std::fabs(V) > 100.0f * std::fabs(U))
    {
        U = 0.0f;
        T = 0.0f;
    }
    const float D = U * V - T * T;
    float P = 0.0f;
    float Q = 0.0f;
    float R = 0.0f;
    int code = 0;
    if (D > 0.0f)
    {
        P = V / D;
        Q = -T / D;
        R = U / D;
    }
    else if (U == 0.0f && V == 0.0f)
        code = 1;
    else if (U == 0.0f)
    {
        code = 1;
        R = 1.0f / V;
    }
    else if (V == 0.0f)
    {
        code = 2;
        P = 1.0f / U;
    }
    else
    {
        code = 3;
        P = 1.0f / V;
        Q = -T / V;
        R = U / V;
    }
    float G[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float H[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t p = s; p < e; ++p)
    {
        float r[4];
        TargetOf(rec, p, r);
        const float ga = va[p] * rec->PixelWeights[p];
        const float gb = vb[p] * rec->PixelWeights[p];
        for (int c = 0; c < 4; ++c)
        {
            G[c] += ga * r[c];
            H[c] += gb * r[c];
        }
    }
    for (int c = 0; c < 4; ++c)
    {
        out[c] = P * G[c] + Q * H[c];
        out[4 + c] = Q * G[c] + R * H[c];
    }
    return code;
}

/// @brief Joint least-squares solution for the nine pairs of a 3 x 3 neighbourhood (out: 18 x 4
/// floats, for each rep its A then its B). Always 1.
int Fit3x3RepPairsToWeights(int numPixels, PackedFittingParams* rec, float* out)
{
    const uint32_t(*ranges)[2] = RangesFor(numPixels);
    const uint32_t count = rec->NumPixels < static_cast<uint32_t>(numPixels > 0 ? numPixels : 0)
                               ? rec->NumPixels
                               : static_cast<uint32_t>(numPixels > 0 ? numPixels : 0);
    const uint32_t padded = Round4Up(rec->NumPixels > 0 ? rec->NumPixels : 1);
    for (uint32_t p = 0; p < count; ++p)
    {
        const float bw = static_cast<float>(rec->BWeights[p]) / 8.0f;
        const float pw = rec->PixelWeights[p];
        for (int k = 0; k < 9; ++k)
        {
            const float up = rec->UpscaleWeights[p * 9 + k];
            rec->VarWeights[2 * k][p] = (1.0f - bw) * pw * up;
            rec->VarWeights[2 * k + 1][p] = bw * pw * up;
        }
    }
    float* M = rec->NormalMatrix;
    for (int i = 0; i < 18; ++i)
        for (int j = i; j < 18; ++j)
        {
            const int ri = i / 2;
            const int rj = j / 2;
            float sum = 0.0f;
            if (RepOverlap[ri][rj] == 1)
            {
                uint32_t from = Round4Down(ranges[rj][0]);
                uint32_t to = Round4Up(ranges[ri][1]);
                if (i == j || ri == rj)
                {
                    from = Round4Down(ranges[ri][0]);
                    to = Round4Up(ranges[ri][1]);
                }
                if (to > padded)
                    to = padded;
                const float* x = rec->VarWeights[i];
                const float* y = rec->VarWeights[j];
                for (uint32_t p = from; p < to; ++p)
                    sum += x[p] * y[p];
            }
            M[i * 18 + j] = sum;
        }
    float d[18];
    CholeskyDecomp_18(M, d);
    for (int k = 0; k < 9; ++k)
    {
        uint32_t e = ranges[k][1];
        if (e > count)
            e = count;
        for (int v = 2 * k; v <= 2 * k + 1; ++v)
        {
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (uint32_t p = ranges[k][0]; p < e; ++p)
            {
                float r[4];
                TargetOf(rec, p, r);
                const float g = rec->PixelWeights[p] * rec->VarWeights[v][p];
                for (int c = 0; c < 4; ++c)
                    acc[c] += g * r[c];
            }
            for (int c = 0; c < 4; ++c)
                rec->Rhs[v * 4 + c] = acc[c];
        }
    }
    SolveUsingCholeskyDecomp_18x4(M, d, rec->Rhs, out);
    return 1;
}
