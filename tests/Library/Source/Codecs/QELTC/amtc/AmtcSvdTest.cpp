// Tests of the kernel's singular value decomposition and Cholesky solvers.
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

/// @brief Deterministic test values in [-8, 8).
struct TestLcg
{
    // Seed and current state; equal seeds repeat the same sequence, which keeps failures
    // reproducible.
    uint32_t state;
    /// @brief Next value.
    float Next()
    {
        // The unsigned product wraps modulo 2^32, which is the generator's modulus.
        state = state * 1664525u + 1013904223u;
        // Dropping 8 bits leaves 24, which a float holds exactly, so the quotient stays below 1
        // and the result below 8. A shifted state of 0x800000 gives 0.5 and therefore 0.
        return static_cast<float>(state >> 8) / 16777216.0f * 16.0f - 8.0f;
    }
};

/// @brief Checks A = U diag(w) V^T, U^T U = I, V^T V = I and w >= 0 for row-major flat data.
void ExpectValidDecomposition(int m, int n, const std::vector<float>& original, const std::vector<float>& u,
                              const std::vector<float>& w, const std::vector<float>& v, float tol)
{
    // The order of the singular values is not checked, only their sign.
    for (int j = 0; j < n; ++j)
        EXPECT_GE(w[j], 0.0f) << "singular value " << j;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < n; ++c)
        {
            // One entry of U diag(w) V^T. U is m x n and V is n x n, both with a row stride of n,
            // and V is indexed by the column c because it enters transposed.
            float f = 0.0f;
            for (int k = 0; k < n; ++k)
                f += u[r * n + k] * w[k] * v[c * n + k];
            EXPECT_NEAR(f, original[r * n + c], tol) << "entry " << r << "," << c;
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            // Dot products of columns i and j: over m rows for U, over n rows for V.
            float uu = 0.0f;
            float vv = 0.0f;
            for (int k = 0; k < m; ++k)
                uu += u[k * n + i] * u[k * n + j];
            for (int k = 0; k < n; ++k)
                vv += v[k * n + i] * v[k * n + j];
            const float expect = (i == j) ? 1.0f : 0.0f;
            // A zero singular value leaves its column of U free only when the matrix is rank deficient.
            if (w[i] != 0.0f && w[j] != 0.0f)
            {
                EXPECT_NEAR(uu, expect, 1e-4f) << "U column " << i << "," << j;
            }
            // V must be orthonormal even where a singular value is 0, so this check has no
            // condition.
            EXPECT_NEAR(vv, expect, 1e-4f) << "V column " << i << "," << j;
        }
}

/// @brief Runs the row-pointer decomposition on flat data; returns its result code.
int DecomposeRows(int m, int n, std::vector<float>& a, std::vector<float>& w, std::vector<float>& v)
{
    // These pointers refer to the caller's vectors, so the decomposition works in place: on return
    // a holds U and the original matrix is gone. The caller must size a to m * n and v to n * n.
    std::vector<float*> rows(static_cast<size_t>(m));
    std::vector<float*> vrows(static_cast<size_t>(n));
    for (int r = 0; r < m; ++r)
        rows[r] = &a[static_cast<size_t>(r) * n];
    for (int r = 0; r < n; ++r)
        vrows[r] = &v[static_cast<size_t>(r) * n];
    // Starts at -1 so that a singular value left unwritten fails the check for non-negative
    // values.
    w.assign(static_cast<size_t>(n), -1.0f);
    return SingValDecomp(m, n, rows.data(), w.data(), vrows.data());
}

} // namespace

TEST(AmtcSvdTest, HandComputedDecompositions)
{
    struct Case
    {
        int m, n;
        std::vector<float> a;
        // Expected singular values in ascending order, since the decomposition promises no
        // particular order.
        std::vector<float> sortedW;
    };
    const float s3 = std::sqrt(3.0f);
    // The last matrix contains the block [3 4; 4 -3], whose square is 25 times the identity, so
    // the value 5 occurs twice and its singular vectors are not unique. That is why the factors
    // are checked by their properties and not against fixed numbers.
    const std::vector<Case> cases = {
        // A^T A = [[2,1],[1,2]] has eigenvalues 3 and 1.
        {3, 2, {1, 1, 0, 1, 1, 0}, {1.0f, s3}},
        // Negative diagonal entries still give non-negative singular values.
        {2, 2, {-3, 0, 0, 2}, {2.0f, 3.0f}},
        {3, 3, {-1, 0, 0, 0, 2, 0, 0, 0, 0}, {0.0f, 1.0f, 2.0f}},
        // Rank one: [1 2; 2 4] has singular values 5 and 0.
        {2, 2, {1, 2, 2, 4}, {0.0f, 5.0f}},
        {3, 3, {2, 0, 0, 0, 3, 4, 0, 4, -3}, {2.0f, 5.0f, 5.0f}},
    };
    for (const Case& tc : cases)
    {
        std::vector<float> a = tc.a;
        std::vector<float> w;
        // Filled with a value no orthonormal matrix can contain, so an entry left unwritten shows
        // up.
        std::vector<float> v(static_cast<size_t>(tc.n * tc.n), 7.0f);
        ASSERT_EQ(DecomposeRows(tc.m, tc.n, a, w, v), 1);
        // A sorted copy is compared; w itself must keep its order because each value belongs to a
        // column of U and V.
        std::vector<float> sorted = w;
        std::sort(sorted.begin(), sorted.end());
        for (int j = 0; j < tc.n; ++j)
            EXPECT_NEAR(sorted[j], tc.sortedW[j], 1e-5f);
        // tc.a supplies the original matrix, as a now holds U.
        ExpectValidDecomposition(tc.m, tc.n, tc.a, a, w, v, 1e-5f);
    }
}

TEST(AmtcSvdTest, ZeroMatrixGivesIdentityFactors)
{
    const int m = 4;
    const int n = 3;
    std::vector<float> a(static_cast<size_t>(m * n), 0.0f);
    std::vector<float> w;
    std::vector<float> v(static_cast<size_t>(n * n), 5.0f);
    ASSERT_EQ(DecomposeRows(m, n, a, w, v), 1);
    // Exact comparisons are fine here: zeros and ones involve no rounding.
    for (int j = 0; j < n; ++j)
        EXPECT_EQ(w[j], 0.0f);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            EXPECT_EQ(v[r * n + c], r == c ? 1.0f : 0.0f);
    // U has more rows than columns, so it is the identity on top with a zero row below.
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < n; ++c)
            EXPECT_EQ(a[r * n + c], r == c ? 1.0f : 0.0f);
}

TEST(AmtcSvdTest, FewerRowsThanColumnsIsRefused)
{
    std::vector<float> a = {1, 2, 3, 4, 5, 6};
    std::vector<float> w;
    std::vector<float> v(9, 0.0f);
    // Three unknowns with two equations: result code 0 means refused, where 1 is success.
    EXPECT_EQ(DecomposeRows(2, 3, a, w, v), 0);
    std::vector<float> flat(4 * 3, 1.0f);
    float fw[4];
    float fv[16];
    // The fixed-width variant has the same rule: 3 rows are too few for a width of 4.
    EXPECT_EQ(SingValDecompFixedWidth_4(3, flat.data(), fw, fv), 0);
}

TEST(AmtcSvdTest, FixedWidthDecomposeAndSolve)
{
    struct Case
    {
        int width;
        int rows;
    };
    // Each width is tried with a square system and with one that has more equations than unknowns.
    const Case cases[] = {{4, 4}, {4, 9}, {8, 8}, {8, 12}, {18, 18}, {18, 25}};
    // One generator serves all cases, so adding or reordering cases changes the matrices of those
    // that follow.
    TestLcg rng{99u};
    for (const Case& tc : cases)
    {
        const int n = tc.width;
        const int m = tc.rows;
        std::vector<float> a(static_cast<size_t>(m * n));
        for (float& e : a)
            e = rng.Next();
        // Strengthen the diagonal so the system is well conditioned.
        for (int i = 0; i < n; ++i)
            a[i * n + i] += 20.0f;
        std::vector<float> xTrue(static_cast<size_t>(n));
        for (float& e : xTrue)
            e = rng.Next();
        // The right side is computed from a known solution, so even the systems with extra rows
        // are consistent and their least-squares solution is xTrue.
        std::vector<float> b(static_cast<size_t>(m), 0.0f);
        for (int r = 0; r < m; ++r)
            for (int c = 0; c < n; ++c)
                b[r] += a[r * n + c] * xTrue[c];
        // Kept because the decomposition overwrites a with U.
        const std::vector<float> original = a;
        std::vector<float> w(static_cast<size_t>(n));
        std::vector<float> v(static_cast<size_t>(n * n));
        std::vector<float> x(static_cast<size_t>(n), 0.0f);
        int ok = 0;
        // The width is part of each function's name, so the case has to select the matching one;
        // the solver below must be of the same width.
        if (n == 4)
            ok = SingValDecompFixedWidth_4(m, a.data(), w.data(), v.data());
        else if (n == 8)
            ok = SingValDecompFixedWidth_8(m, a.data(), w.data(), v.data());
        else
            ok = SingValDecompFixedWidth_18(m, a.data(), w.data(), v.data());
        ASSERT_EQ(ok, 1) << "width " << n << " rows " << m;
        // The tolerance is wider than for the hand-made cases because entries reach 28 and up to
        // 18 products are summed.
        ExpectValidDecomposition(m, n, original, a, w, v, 2e-3f);
        if (n == 4)
            SolveUsingSingValDecompFixedWidth_4(m, a.data(), w.data(), v.data(), b.data(), x.data());
        else if (n == 8)
            SolveUsingSingValDecompFixedWidth_8(m, a.data(), w.data(), v.data(), b.data(), x.data());
        else
            SolveUsingSingValDecompFixedWidth_18(m, a.data(), w.data(), v.data(), b.data(), x.data());
        for (int j = 0; j < n; ++j)
            EXPECT_NEAR(x[j], xTrue[j], 1e-3f) << "width " << n << " rows " << m << " x" << j;
    }
}

TEST(AmtcSvdTest, BackSubstitutionSkipsOnlyExactZeroSingularValues)
{
    // U = I (3 x 2 column-orthonormal), V = I: x[j] = b[j] / w[j], or 0 when w[j] is exactly 0.
    float u0[2] = {1, 0};
    float u1[2] = {0, 1};
    float u2[2] = {0, 0};
    float* u[3] = {u0, u1, u2};
    float v0[2] = {1, 0};
    float v1[2] = {0, 1};
    float* v[2] = {v0, v1};
    // The third entry has no influence, because row 2 of U is zero: U^T b is (3, 5).
    float b[3] = {3.0f, 5.0f, 9.0f};
    // Starts at -1 so that the expected 0 must really have been written.
    float x[2] = {-1, -1};
    float wZero[2] = {0.0f, 2.0f};
    SolveUsingSingValDecomp(3, 2, u, wZero, v, b, x);
    // The first singular value is 0, so x[0] becomes 0 instead of a division by zero; x[1] is 5 /
    // 2.
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(x[1], 2.5f);
    // There is no cutoff for small values: 1e-6 is still divided by and gives about 3,000,000. A
    // caller that wants tiny values ignored has to set them to 0 first.
    float wTiny[2] = {1e-6f, 1.0f};
    SolveUsingSingValDecomp(3, 2, u, wTiny, v, b, x);
    EXPECT_FLOAT_EQ(x[0], 3.0f / 1e-6f);
    EXPECT_EQ(x[1], 5.0f);
}

TEST(AmtcSvdTest, SelfTestIsSilent)
{
    // Both streams are captured before the call, so anything the self test prints ends up in the
    // strings checked below.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(SVDSelfTest(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "");
}

TEST(AmtcSvdTest, CholeskyIdentityAndZero)
{
    struct Case
    {
        float diagonal;
        float expectD;
        // True when the solution must equal the right side, false when it must be all zero.
        bool solvedUnchanged;
    };
    // A pivot of zero or below does not fail the decomposition. It is recorded as 0 in d, and the
    // matching unknowns come out as 0.
    const Case cases[] = {{1.0f, 1.0f, true}, {0.0f, 0.0f, false}, {-2.0f, 0.0f, false}};
    for (const Case& tc : cases)
    {
        float a[18 * 18] = {};
        for (int i = 0; i < 18; ++i)
            a[i * 18 + i] = tc.diagonal;
        float d[18];
        EXPECT_EQ(CholeskyDecomp_18(a, d), 1);
        float b[18][4];
        float x[18][4];
        // Whole numbers from -30 to 41, all exact in a float, so the results can be compared
        // without a tolerance.
        for (int i = 0; i < 18; ++i)
            for (int c = 0; c < 4; ++c)
                b[i][c] = static_cast<float>(i * 4 + c) - 30.0f;
        // Four right sides are solved at once, stored as 18 rows of 4.
        SolveUsingCholeskyDecomp_18x4(a, d, &b[0][0], &x[0][0]);
        for (int i = 0; i < 18; ++i)
        {
            EXPECT_EQ(d[i], tc.expectD);
            // The factor's diagonal goes to d, which leaves the matrix diagonal intact, even the
            // negative one.
            EXPECT_EQ(a[i * 18 + i], tc.diagonal) << "stored diagonal kept";
            for (int k = 0; k < i; ++k)
                EXPECT_EQ(a[i * 18 + k], 0.0f);
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(x[i][c], tc.solvedUnchanged ? b[i][c] : 0.0f);
        }
    }
}

TEST(AmtcSvdTest, CholeskySolvesTridiagonalSystem)
{
    // Upper triangle and diagonal of a symmetric positive definite tridiagonal matrix:
    // 4 on the diagonal, -1 beside it. Variable 7 has a zero pivot and no coupling: it drops out.
    float a[18 * 18] = {};
    for (int i = 0; i < 18; ++i)
    {
        a[i * 18 + i] = (i == 7) ? 0.0f : 4.0f;
        // Leaves out the entries (6,7) and (7,8), so row and column 7 are entirely zero.
        if (i + 1 < 18 && i != 7 && i + 1 != 7)
            a[i * 18 + i + 1] = -1.0f;
        // The lower triangle is the factor's output area: garbage there must not matter.
        for (int k = 0; k < i; ++k)
            a[i * 18 + k] = 1234.0f;
    }
    // Built before the decomposition, from the upper triangle only, and mirrored. This gives the
    // true symmetric matrix without the garbage below the diagonal.
    float full[18][18] = {};
    for (int i = 0; i < 18; ++i)
        for (int j = i; j < 18; ++j)
            full[i][j] = full[j][i] = a[i * 18 + j];
    float xTrue[18][4];
    TestLcg rng{7u};
    // Unknown 7 is set to 0 because that is what the solver returns for a dropped variable; no
    // other value could be recovered from a zero row.
    for (int i = 0; i < 18; ++i)
        for (int c = 0; c < 4; ++c)
            xTrue[i][c] = (i == 7) ? 0.0f : rng.Next();
    float b[18][4] = {};
    for (int i = 0; i < 18; ++i)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 18; ++k)
                b[i][c] += full[i][k] * xTrue[k][c];
    float d[18];
    ASSERT_EQ(CholeskyDecomp_18(a, d), 1);
    // The first pivot is the square root of 4, and the entry below it is the coupling divided by
    // that root.
    EXPECT_FLOAT_EQ(d[0], 2.0f);
    EXPECT_FLOAT_EQ(a[1 * 18 + 0], -0.5f); // L[1][0] = -1 / 2
    EXPECT_EQ(d[7], 0.0f);
    float x[18][4];
    SolveUsingCholeskyDecomp_18x4(a, d, &b[0][0], &x[0][0]);
    for (int i = 0; i < 18; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(x[i][c], xTrue[i][c], 1e-5f) << i << "," << c;
}
