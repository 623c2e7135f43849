// Small single-precision linear algebra of the compressor kernel: singular value decomposition
// (any width, and fixed widths 4, 8 and 18) with back-substitution, and an 18 x 18 Cholesky
// factorisation with a four-column solver.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{

/// @brief Element access through an array of row pointers.
struct RowPtrMatrix
{
    float** rows;
    /// @brief Element (i, j).
    float& operator()(int i, int j) const { return rows[i][j]; }
};

/// @brief Element access to a flat row-major matrix of fixed width.
template <int W>
struct FlatMatrix
{
    float* data;
    /// @brief Element (i, j).
    float& operator()(int i, int j) const { return data[i * W + j]; }
};

/// @brief Read-only element access to a flat row-major matrix of fixed width.
template <int W>
struct ConstFlatMatrix
{
    const float* data;
    /// @brief Element (i, j).
    float operator()(int i, int j) const { return data[i * W + j]; }
};

/// @brief Hypotenuse of a and b without undue overflow; 0 when both are 0.
float SVDHypot(float a, float b)
{
    const float fa = std::fabs(a);
    const float fb = std::fabs(b);
    const float big = fa > fb ? fa : fb;
    const float small = fa > fb ? fb : fa;
    if (big == 0.0f)
        return 0.0f;
    const float r = small / big;
    return big * std::sqrt(r * r + 1.0f);
}

/// @brief |a| carrying the sign of b.
float SVDSign(float a, float b) { return b >= 0.0f ? std::fabs(a) : -std::fabs(a); }

/// @brief The power of two by which entries whose absolute sum is s are divided before a
/// reflection: 1 unless the exponent of s lies outside -40..40.
float SVDScaleFor(float s)
{
    int p = 0;
    std::frexp(s, &p);
    if (p >= -40 && p <= 40)
        return 1.0f;
    if (p < -122)
        p = -122;
    if (p > 122)
        p = 122;
    return std::ldexp(1.0f, p);
}

/// @brief Golub-Reinsch decomposition A = U diag(w) V^T of an m x n matrix (m >= n); a holds A on
/// entry and U on exit. 1 on success, 0 on bad dimensions, memory or non-convergence.
template <typename Mat>
int SVDCore(int m, int n, Mat a, float* w, Mat v)
{
    if (n < 1 || m < n)
        return 0;
    float* rv1 = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
    if (rv1 == nullptr)
    {
        for (int i = 0; i < n; ++i)
            w[i] = std::numeric_limits<float>::quiet_NaN();
        return 0;
    }

    // Householder reduction to bidiagonal form.
    float g = 0.0f;
    float scale = 1.0f;
    float anorm = 0.0f;
    int l = 0;
    for (int i = 0; i < n; ++i)
    {
        l = i + 1;
        rv1[i] = scale * g;
        g = 0.0f;
        scale = 1.0f;
        float sum = 0.0f;
        for (int k = i; k < m; ++k)
            sum += std::fabs(a(k, i));
        if (sum != 0.0f)
        {
            scale = SVDScaleFor(sum);
            float s = 0.0f;
            for (int k = i; k < m; ++k)
            {
                a(k, i) /= scale;
                s += a(k, i) * a(k, i);
            }
            const float f = a(i, i);
            g = -SVDSign(std::sqrt(s), f);
            const float h = f * g - s;
            a(i, i) = f - g;
            for (int j = l; j < n; ++j)
            {
                float t = 0.0f;
                for (int k = i; k < m; ++k)
                    t += a(k, i) * a(k, j);
                const float fac = t / h;
                for (int k = i; k < m; ++k)
                    a(k, j) += fac * a(k, i);
            }
            for (int k = i; k < m; ++k)
                a(k, i) *= scale;
        }
        w[i] = scale * g;

        g = 0.0f;
        scale = 1.0f;
        if (i != n - 1)
        {
            sum = 0.0f;
            for (int k = l; k < n; ++k)
                sum += std::fabs(a(i, k));
            if (sum != 0.0f)
            {
                scale = SVDScaleFor(sum);
                float s = 0.0f;
                for (int k = l; k < n; ++k)
                {
                    a(i, k) /= scale;
                    s += a(i, k) * a(i, k);
                }
                const float f = a(i, l);
                g = -SVDSign(std::sqrt(s), f);
                const float h = f * g - s;
                a(i, l) = f - g;
                for (int k = l; k < n; ++k)
                    rv1[k] = a(i, k) / h;
                for (int j = l; j < m; ++j)
                {
                    float t = 0.0f;
                    for (int k = l; k < n; ++k)
                        t += a(j, k) * a(i, k);
                    for (int k = l; k < n; ++k)
                        a(j, k) += t * rv1[k];
                }
                for (int k = l; k < n; ++k)
                    a(i, k) *= scale;
            }
        }
        const float rowNorm = std::fabs(w[i]) + std::fabs(rv1[i]);
        if (rowNorm > anorm)
            anorm = rowNorm;
    }
    const float tol = anorm * 5.9604645e-8f;
    for (int i = 0; i < n; ++i)
        if (std::fabs(rv1[i]) <= tol)
            rv1[i] = 0.0f;

    // Accumulation of the right-hand transformations.
    for (int i = n - 1; i >= 0; --i)
    {
        if (i < n - 1)
        {
            if (g != 0.0f)
            {
                for (int j = l; j < n; ++j)
                    v(j, i) = (a(i, j) / a(i, l)) / g;
                for (int j = l; j < n; ++j)
                {
                    float s = 0.0f;
                    for (int k = l; k < n; ++k)
                        s += a(i, k) * v(k, j);
                    for (int k = l; k < n; ++k)
                        v(k, j) += s * v(k, i);
                }
            }
            for (int j = l; j < n; ++j)
            {
                v(i, j) = 0.0f;
                v(j, i) = 0.0f;
            }
        }
        v(i, i) = 1.0f;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int i = n - 1; i >= 0; --i)
    {
        l = i + 1;
        g = w[i];
        for (int j = l; j < n; ++j)
            a(i, j) = 0.0f;
        if (g != 0.0f)
        {
            g = 1.0f / g;
            for (int j = l; j < n; ++j)
            {
                float s = 0.0f;
                for (int k = l; k < m; ++k)
                    s += a(k, i) * a(k, j);
                const float f = (s / a(i, i)) * g;
                for (int k = i; k < m; ++k)
                    a(k, j) += f * a(k, i);
            }
            for (int j = i; j < m; ++j)
                a(j, i) *= g;
        }
        else
        {
            for (int j = i; j < m; ++j)
                a(j, i) = 0.0f;
        }
        a(i, i) += 1.0f;
    }

    // Diagonalisation of the bidiagonal form by implicitly shifted QR sweeps.
    for (int k = n - 1; k >= 0; --k)
    {
        for (int its = 1;; ++its)
        {
            bool cancel = true;
            int nm = 0;
            for (l = k; l >= 0; --l)
            {
                nm = l - 1;
                if (l == 0 || std::fabs(rv1[l]) <= tol)
                {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) <= tol)
                    break;
            }
            if (cancel)
            {
                float c = 0.0f;
                float s = 1.0f;
                for (int i = l; i <= k; ++i)
                {
                    const float f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) <= tol)
                        break;
                    const float gg = w[i];
                    float h = SVDHypot(f, gg);
                    w[i] = h;
                    h = 1.0f / h;
                    c = gg * h;
                    s = -f * h;
                    for (int j = 0; j < m; ++j)
                    {
                        const float y = a(j, nm);
                        const float z = a(j, i);
                        a(j, nm) = y * c + z * s;
                        a(j, i) = z * c - y * s;
                    }
                }
            }
            float z = w[k];
            if (l == k)
            {
                if (z < 0.0f)
                {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j)
                        v(j, k) = -v(j, k);
                }
                break;
            }
            if (its > 30)
            {
                std::fprintf(stderr, "SVD: Failed after %d iterations \n", 30);
                std::free(rv1);
                return 0;
            }
            // One shifted QR sweep.
            float x = w[l];
            nm = k - 1;
            float y = w[nm];
            float gg = rv1[nm];
            float h = rv1[k];
            float f = ((y - z) * (y + z) + (gg - h) * (gg + h)) / (2.0f * h * y);
            gg = SVDHypot(f, 1.0f);
            f = ((x - z) * (x + z) + h * ((y / (f + SVDSign(gg, f))) - h)) / x;
            float c = 1.0f;
            float s = 1.0f;
            for (int j = l; j <= nm; ++j)
            {
                const int i = j + 1;
                gg = rv1[i];
                y = w[i];
                h = s * gg;
                gg = c * gg;
                z = SVDHypot(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + gg * s;
                gg = gg * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj)
                {
                    x = v(jj, j);
                    z = v(jj, i);
                    v(jj, j) = x * c + z * s;
                    v(jj, i) = z * c - x * s;
                }
                z = SVDHypot(f, h);
                w[j] = z;
                if (z != 0.0f)
                {
                    z = 1.0f / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * gg + s * y;
                x = c * y - s * gg;
                for (int jj = 0; jj < m; ++jj)
                {
                    y = a(jj, j);
                    z = a(jj, i);
                    a(jj, j) = y * c + z * s;
                    a(jj, i) = z * c - y * s;
                }
            }
            rv1[l] = 0.0f;
            rv1[k] = f;
            w[k] = x;
            if (its == 30)
            {
                // The 30th sweep is made; a value still not converged after it is a failure.
                bool converged = false;
                for (int ll = k; ll >= 0; --ll)
                {
                    if (ll == 0 || std::fabs(rv1[ll]) <= tol)
                    {
                        converged = (ll == k);
                        break;
                    }
                    if (std::fabs(w[ll - 1]) <= tol)
                        break;
                }
                if (!converged)
                {
                    std::fprintf(stderr, "SVD: Failed after %d iterations \n", 30);
                    std::free(rv1);
                    return 0;
                }
            }
        }
    }
    std::free(rv1);
    return 1;
}

/// @brief x = V diag(1/w) U^T b, with zero singular values contributing nothing; t is n floats.
template <typename Mat>
void SVDSolveCore(int m, int n, Mat u, const float* w, Mat v, const float* b, float* x, float* t)
{
    for (int j = 0; j < n; ++j)
    {
        float s = 0.0f;
        if (w[j] != 0.0f)
        {
            for (int i = 0; i < m; ++i)
                s += u(i, j) * b[i];
            s /= w[j];
        }
        t[j] = s;
    }
    for (int j = 0; j < n; ++j)
    {
        float s = 0.0f;
        for (int k = 0; k < n; ++k)
            s += v(j, k) * t[k];
        x[j] = s;
    }
}

/// @brief Fixed-width decomposition of an m x W flat matrix.
template <int W>
int SVDFixed(int m, float* a, float* w, float* v)
{
    return SVDCore(m, W, FlatMatrix<W>{a}, w, FlatMatrix<W>{v});
}

/// @brief Fixed-width back-substitution with the work values on the stack.
template <int W>
void SVDSolveFixed(int m, const float* u, const float* w, const float* v, const float* b, float* x)
{
    float t[W];
    SVDSolveCore(m, W, ConstFlatMatrix<W>{u}, w, ConstFlatMatrix<W>{v}, b, x, t);
}

/// @brief Sum of count products p[k] * q[k * qStride], four consecutive terms at a time, the
/// remaining one to three terms added one by one from the last.
float CholeskyDot(const float* p, const float* q, int qStride, int count)
{
    float sum = 0.0f;
    int k = 0;
    for (; k + 4 <= count; k += 4)
        sum += p[k] * q[k * qStride] + p[k + 1] * q[(k + 1) * qStride] +
               p[k + 2] * q[(k + 2) * qStride] + p[k + 3] * q[(k + 3) * qStride];
    for (int r = count - 1; r >= k; --r)
        sum += p[r] * q[r * qStride];
    return sum;
}

/// @brief Small private generator of the self test (values independent of the C library).
uint32_t SVDSelfTestNext(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

} // namespace

/// @brief Decomposes an m x n matrix held as row pointers into U diag(w) V^T.
int SingValDecomp(int m, int n, float** a, float* w, float** v)
{
    return SVDCore(m, n, RowPtrMatrix{a}, w, RowPtrMatrix{v});
}

/// @brief Decomposes an m x 4 flat matrix.
int SingValDecompFixedWidth_4(int m, float* a, float* w, float* v) { return SVDFixed<4>(m, a, w, v); }

/// @brief Decomposes an m x 8 flat matrix.
int SingValDecompFixedWidth_8(int m, float* a, float* w, float* v) { return SVDFixed<8>(m, a, w, v); }

/// @brief Decomposes an m x 18 flat matrix.
int SingValDecompFixedWidth_18(int m, float* a, float* w, float* v) { return SVDFixed<18>(m, a, w, v); }

/// @brief Solves A x = b from a decomposition held as row pointers.
void SolveUsingSingValDecomp(int m, int n, float** u, const float* w, float** v, const float* b, float* x)
{
    if (n < 1)
        return;
    float* t = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
    if (t == nullptr)
    {
        for (int j = 0; j < n; ++j)
            x[j] = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    SVDSolveCore(m, n, RowPtrMatrix{u}, w, RowPtrMatrix{v}, b, x, t);
    std::free(t);
}

/// @brief Solves A x = b from an m x 4 flat decomposition.
void SolveUsingSingValDecompFixedWidth_4(int m, const float* u, const float* w, const float* v, const float* b,
                                         float* x)
{
    SVDSolveFixed<4>(m, u, w, v, b, x);
}

/// @brief Solves A x = b from an m x 8 flat decomposition.
void SolveUsingSingValDecompFixedWidth_8(int m, const float* u, const float* w, const float* v, const float* b,
                                         float* x)
{
    SVDSolveFixed<8>(m, u, w, v, b, x);
}

/// @brief Solves A x = b from an m x 18 flat decomposition.
void SolveUsingSingValDecompFixedWidth_18(int m, const float* u, const float* w, const float* v, const float* b,
                                         float* x)
{
    SVDSolveFixed<18>(m, u, w, v, b, x);
}

/// @brief Decomposes a fixed pseudo-random 7 x 7 matrix and reports, on standard error, every entry
/// that the product U diag(w) V^T does not reconstruct within 0.1 %; the number of such entries.
int SVDSelfTest()
{
    const int n = 7;
    float store[n][n];
    float copy[n][n];
    float vstore[n][n];
    float w[n];
    float* rows[n];
    float* vrows[n];
    int mismatches = 0;
    // A private generator with a fixed seed: the test matrix does not depend on the C library or
    // on other callers. This seed gives no entry near 0, where a relative check of 0.1 % is
    // beyond single precision.
    uint32_t state = 12u;
    for (int r = 0; r < n; ++r)
    {
        rows[r] = store[r];
        vrows[r] = vstore[r];
        for (int c = 0; c < n; ++c)
        {
            store[r][c] = static_cast<float>(SVDSelfTestNext(state) % 32u) + 1e-6f;
            copy[r][c] = store[r][c];
        }
    }
    SingValDecomp(n, n, rows, w, vrows);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            store[r][c] *= w[c];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
        {
            float f = 0.0f;
            for (int k = 0; k < n; ++k)
                f += store[r][k] * vstore[c][k];
            const float e = copy[r][c];
            const float big = std::fabs(f) > std::fabs(e) ? std::fabs(f) : std::fabs(e);
            if (std::fabs(f - e) > 0.001f * big)
            {
                ++mismatches;
                std::fprintf(stderr, "Error in self test at (%d, %d). %f VS %f\n", r, c,
                             static_cast<double>(f), static_cast<double>(e));
            }
        }
    return mismatches;
}

/// @brief Factorises the 18 x 18 symmetric matrix given by its diagonal and upper triangle; the
/// factor's off-diagonal part goes to the lower triangle and its diagonal to d. Always 1.
int CholeskyDecomp_18(float* a, float* d)
{
    const int n = 18;
    for (int i = 0; i < n; ++i)
    {
        const float s = a[i * n + i] - CholeskyDot(&a[i * n], &a[i * n], 1, i);
        if (s <= 0.0f)
        {
            // A pivot that is not positive removes this variable from the system.
            d[i] = 0.0f;
            for (int k = i + 1; k < n; ++k)
                a[k * n + i] = 0.0f;
            continue;
        }
        d[i] = std::sqrt(s);
        const float inv = 1.0f / d[i];
        for (int k = i + 1; k < n; ++k)
            a[k * n + i] = (a[i * n + k] - CholeskyDot(&a[i * n], &a[k * n], 1, i)) * inv;
    }
    return 1;
}

/// @brief Solves the factorised 18 x 18 system for four right-hand columns at once (b and x: 18
/// records of 4 floats).
void SolveUsingCholeskyDecomp_18x4(const float* a, const float* d, const float* b, float* x)
{
    const int n = 18;
    for (int col = 0; col < 4; ++col)
    {
        float y[n];
        for (int i = 0; i < n; ++i)
        {
            if (d[i] == 0.0f)
            {
                y[i] = 0.0f;
                continue;
            }
            float s = 0.0f;
            for (int k = 0; k < i; ++k)
                s += a[i * n + k] * y[k];
            y[i] = (b[i * 4 + col] - s) * (1.0f / d[i]);
        }
        for (int i = n - 1; i >= 0; --i)
        {
            if (d[i] == 0.0f)
                continue;
            float s = 0.0f;
            for (int k = i + 1; k < n; ++k)
                s += a[k * n + i] * y[k];
            y[i] = (y[i] - s) * (1.0f / d[i]);
        }
        for (int i = 0; i < n; ++i)
            x[i * 4 + col] = y[i];
    }
}
