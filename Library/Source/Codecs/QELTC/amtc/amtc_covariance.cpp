// Colour covariance sums and their principal axes: accumulators for 4 channels and for up to 16
// values, a power iteration for the principal vector and a cyclic Jacobi solver for all axes.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"
#include "Library/Source/Codecs/QELTC/amtc/amtc_console.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

/// Per-channel factors of the principal-vector covariance.
constexpr float ChannelWeights[4] = {1.0f, 1.0f, 1.0f, 1.0f};

/// Single-precision machine epsilon, the Jacobi solver's relative tolerance.
constexpr float kJacobiEpsilon = 1.1920929e-7f;

/// @brief Builds the 4x4 covariance matrix from a covariance sum and a mean.
void CovarSumToMatrix(const double* sum, const float* mean, float k[4][4]) {
    int idx = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = i; j < 4; ++j) {
            const float mm = mean[i] * mean[j];
            const float v = static_cast<float>(sum[idx] - static_cast<double>(mm));
            k[i][j] = v;
            k[j][i] = v;
            ++idx;
        }
    }
}

/// @brief Replaces a row-major n x n matrix by its transpose.
void TransposeInPlace(float* m, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = i + 1; j < n; ++j) {
            const float t = m[i * n + j];
            m[i * n + j] = m[j * n + i];
            m[j * n + i] = t;
        }
    }
}

} // namespace

/// @brief Adds w * x_i * x_j of a float colour to the 10 covariance sums.
void UpdateCovarSumF(double* sum, const float* colour, float weight) {
    int idx = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = i; j < 4; ++j) {
            const float p = (colour[i] * weight) * colour[j];
            sum[idx++] += static_cast<double>(p);
        }
    }
}

/// @brief Adds the weighted products of an RGBA8 pixel, optionally offset by -128, to the sums.
void UpdateCovarSumI(double* sum, int offsetFlag, const uint8_t* pixel, float weight) {
    const int o = offsetFlag ? -128 : 0;
    float x[4];
    for (int i = 0; i < 4; ++i) x[i] = static_cast<float>(static_cast<int>(pixel[i]) + o);
    UpdateCovarSumF(sum, x, weight);
}

/// @brief Unit principal eigenvector of a 4x4 matrix by power iteration on M^16; returns the eigenvalue.
float FindPrincipalEigenvect(const float* matrix, float* out) {
    float p[4][4];
    for (int i = 0; i < 16; ++i) p[i / 4][i % 4] = matrix[i];
    for (int step = 0; step < 4; ++step) {
        float b = 0.0f;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (std::fabs(p[i][j]) > b) b = std::fabs(p[i][j]);
        if (b == 0.0f) {
            for (int i = 0; i < 4; ++i) out[i] = 0.0f;
            return 0.0f;
        }
        const float scale = (1.0f / b) * (1.0f / b);
        float q[4][4];
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) q[i][j] = 0.0f;
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 4; ++j) q[i][j] += p[i][k] * p[k][j];
            for (int j = 0; j < 4; ++j) q[i][j] *= scale;
        }
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) p[i][j] = q[i][j];
    }
    int startRow = 0;
    float bestNorm = -1.0f;
    for (int i = 0; i < 4; ++i) {
        float n2 = 0.0f;
        for (int j = 0; j < 4; ++j) n2 += p[i][j] * p[i][j];
        if (n2 > bestNorm) {
            bestNorm = n2;
            startRow = i;
        }
    }
    float v[4];
    for (int j = 0; j < 4; ++j) v[j] = p[startRow][j];
    float vn[4] = {v[0], v[1], v[2], v[3]};
    for (int it = 0; it < 40; ++it) {
        float len2 = 0.0f;
        for (int i = 0; i < 4; ++i) {
            vn[i] = 0.0f;
            for (int j = 0; j < 4; ++j) vn[i] += p[i][j] * v[j];
            len2 += vn[i] * vn[i];
        }
        if (!(len2 > 0.0f)) {
            for (int i = 0; i < 4; ++i) out[i] = 0.0f;
            return 0.0f;
        }
        const float inv = 1.0f / std::sqrt(len2);
        float diff = 0.0f;
        for (int i = 0; i < 4; ++i) {
            vn[i] *= inv;
            diff += std::fabs(vn[i] - v[i]);
        }
        if (static_cast<double>(diff) < 0.005) break;
        for (int i = 0; i < 4; ++i) v[i] = vn[i];
    }
    float u[4];
    float uu = 0.0f;
    for (int i = 0; i < 4; ++i) {
        u[i] = 0.0f;
        for (int j = 0; j < 4; ++j) u[i] += matrix[i * 4 + j] * vn[j];
        uu += u[i] * u[i];
    }
    const float lambda = std::sqrt(uu);
    if (!(lambda > 0.0f)) {
        for (int i = 0; i < 4; ++i) out[i] = 0.0f;
        return 0.0f;
    }
    for (int i = 0; i < 4; ++i) out[i] = u[i] / lambda;
    return lambda;
}

/// @brief Principal axis of a covariance sum about a mean, scaled by the root of its eigenvalue.
void CovarSumToPrincipalVector(const double* sum, const float* mean, float* out) {
    float k[4][4];
    CovarSumToMatrix(sum, mean, k);
    for (int i = 0; i < 4; ++i)
        for (int j = i; j < 4; ++j)
            if (!(i == 3 && j == 3)) k[i][j] *= ChannelWeights[j];
    float vec[4];
    const float lambda = FindPrincipalEigenvect(&k[0][0], vec);
    const float root = std::sqrt(lambda > 0.0f ? lambda : 0.0f);
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(vec[i]) < 0.01f) vec[i] = 0.0f;
        out[i] = root * vec[i];
    }
}

/// @brief Cyclic Jacobi eigen-solver of a symmetric n x n matrix; eigenvectors one per column,
/// sorted by eigenvalue, largest first. The matrix is restored before return.
void ComputeSortedEigenVecs(float* a, uint32_t n, float* values, float* vectors) {
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) vectors[i * n + j] = (i == j) ? 1.0f : 0.0f;
        values[i] = a[i * n + i];
    }
    if (n >= 2) {
        float s = 0.0f;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j) s += std::fabs(a[i * n + j]);
        const float e = 2.0f * s / static_cast<float>(n * n - n);
        float h = e;
        float g = e;
        const float limit = kJacobiEpsilon * e;
        for (;;) {
            if (g == 0.0f) break;
            while (h > limit && g < h) h /= 16.0f;
            if (h <= limit) break;
            g = 0.0f;
            for (uint32_t i = 0; i + 1 < n; ++i) {
                for (uint32_t j = i + 1; j < n; ++j) {
                    const float c0 = a[i * n + j];
                    if (!(std::fabs(c0) >= h)) continue;
                    const float dd = values[j] - values[i];
                    float t;
                    if (std::fabs(c0) < std::fabs(dd) * kJacobiEpsilon) {
                        t = c0 / dd;
                    } else {
                        const float theta = 0.5f * dd / c0;
                        const float sign = theta >= 0.0f ? 1.0f : -1.0f;
                        t = sign / (std::fabs(theta) + std::sqrt(theta * theta + 1.0f));
                    }
                    values[i] -= c0 * t;
                    values[j] += c0 * t;
                    a[i * n + j] = 0.0f;
                    const float c = 1.0f / std::sqrt(t * t + 1.0f);
                    const float sn = t * c;
                    auto rotate = [c, sn](float& x, float& y) {
                        const float nx = c * x - sn * y;
                        const float ny = c * y + sn * x;
                        x = nx;
                        y = ny;
                    };
                    for (uint32_t k = 0; k < i; ++k) rotate(a[k * n + i], a[k * n + j]);
                    for (uint32_t k = i + 1; k < j; ++k) rotate(a[i * n + k], a[k * n + j]);
                    for (uint32_t k = j + 1; k < n; ++k) rotate(a[i * n + k], a[j * n + k]);
                    for (uint32_t k = 0; k < n; ++k) rotate(vectors[k * n + i], vectors[k * n + j]);
                }
                for (uint32_t k = i + 1; k < n; ++k)
                    if (std::fabs(a[i * n + k]) > g) g = std::fabs(a[i * n + k]);
            }
            h /= 16.0f;
        }
    }
    // Exchange sort, largest first, moving the eigenvector columns with their values.
    for (uint32_t i = 1; i < n; ++i) {
        for (uint32_t j = i; j < n; ++j) {
            if (values[j] > values[i - 1]) {
                const float t = values[j];
                values[j] = values[i - 1];
                values[i - 1] = t;
                for (uint32_t k = 0; k < n; ++k) {
                    const float x = vectors[k * n + (i - 1)];
                    vectors[k * n + (i - 1)] = vectors[k * n + j];
                    vectors[k * n + j] = x;
                }
            }
        }
    }
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j) a[i * n + j] = a[j * n + i];
}

/// @brief All four eigenvectors of a covariance sum about a mean, one per row, largest first.
void CovarSumToSortedEigenVecs(const double* sum, const float* mean, float* values, float* vectors) {
    float k[4][4];
    CovarSumToMatrix(sum, mean, k);
    ComputeSortedEigenVecs(&k[0][0], 4, values, vectors);
    TransposeInPlace(vectors, 4);
}

/// @brief Clears a large covariance sum.
void InitLargeCovarSum(double* sum) {
    for (int i = 0; i < 136; ++i) sum[i] = 0.0;
}

/// @brief Adds the weighted products of n float values (n at most 16) to a large covariance sum.
void UpdateLargeCovarSumF(double* sum, int n, const float* values, float weight) {
    if (n > 16) n = 16;
    int idx = 0;
    for (int i = 0; i < n; ++i) {
        const double b = static_cast<double>(values[i] * weight);
        for (int j = i; j < n; ++j) sum[idx++] += static_cast<double>(values[j]) * b;
    }
}

/// @brief Adds the weighted products of n integer values (n at most 16) to a large covariance sum.
void UpdateLargeCovarSumI(double* sum, int n, const int* values, float weight) {
    if (n > 16) n = 16;
    int idx = 0;
    for (int i = 0; i < n; ++i) {
        const double b = static_cast<double>(static_cast<float>(values[i]) * weight);
        for (int j = i; j < n; ++j) sum[idx++] += static_cast<double>(values[j]) * b;
    }
}

/// @brief Eigenvectors (one per row, largest first) of a large covariance sum of n <= 16 values;
/// larger n or n <= 0 writes nothing.
void LargeCovarSumToSortedEigenVecs(const double* sum, const float* mean, int n, float* values,
                                    float* vectors) {
    if (n <= 0 || n > 16) return;
    float k[16 * 16];
    int idx = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            const float mm = mean[i] * mean[j];
            const float v = static_cast<float>(sum[idx++] - static_cast<double>(mm));
            k[i * n + j] = v;
            k[j * n + i] = v;
        }
    }
    ComputeSortedEigenVecs(k, static_cast<uint32_t>(n), values, vectors);
    if (n >= 2) TransposeInPlace(vectors, static_cast<uint32_t>(n));
}

/// @brief Prints eigenvalues and their vectors (as columns) on the error stream.
void DBGPrintEigenValsAndVecs(uint32_t n, int layoutFlag, const float* values, const float* vectors) {
    fprintf_flush(stderr, "EigenVals and corresponding  eigen vecs (in columns)\n");
    if (n == 0) {
        fprintf_flush(stderr, "\n");
        fprintf_flush(stderr, "\n");
        fprintf_flush(stderr, "\n\n");
        return;
    }
    for (uint32_t i = 0; i < n; ++i) fprintf_flush(stderr, "% -8.4g\t", static_cast<double>(values[i]));
    fprintf_flush(stderr, "\n");
    for (uint32_t i = 0; i < n; ++i) fprintf_flush(stderr, "--------\t");
    fprintf_flush(stderr, "\n");
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k < n; ++k) {
            const float v = layoutFlag ? vectors[i * n + k] : vectors[k * n + i];
            fprintf_flush(stderr, "% -8.3f\t", static_cast<double>(v));
        }
        fprintf_flush(stderr, "\n");
    }
    fprintf_flush(stderr, "\n\n");
}

/// @brief Prints an n x n matrix row by row on the error stream.
void DBGPrintSQMat(uint32_t n, const float* matrix) {
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) fprintf_flush(stderr, "%f\t", static_cast<double>(matrix[i * n + j]));
        fprintf_flush(stderr, "\n");
    }
}
