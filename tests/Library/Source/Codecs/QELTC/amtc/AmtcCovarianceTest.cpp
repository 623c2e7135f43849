/*
 * Checks the covariance and eigenvector routines against small cases solved by hand. Weighted
 * colours are accumulated into a sum of ten channel products, which is then combined with the mean
 * to give a principal vector or sorted eigenvalues and vectors. The matrix solvers are also called
 * directly, and the variable-size form is compared with the four-channel one. An eigenvector's
 * sign is arbitrary, so directions are compared through absolute values, dot products or the
 * eigenvector equation.
 */
#include "Library/Source/Codecs/QELTC/amtc/amtc_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(AmtcCovarianceTest, RedAxisCloud)
{
    // Two equally weighted colours 0 and 20 on red: mean 10, variance 100.
    double sum[10] = {0};
    const uint8_t p0[4] = {0, 0, 0, 0};
    const uint8_t p1[4] = {20, 0, 0, 0};
    UpdateCovarSumI(sum, 0, p0, 0.5f);
    UpdateCovarSumI(sum, 0, p1, 0.5f);
    // The sum holds raw products, 0.5 * 20 * 20 = 200; the mean is taken off only later, giving
    // 200 - 10 * 10 = 100.
    EXPECT_DOUBLE_EQ(sum[0], 200.0);
    for (int i = 1; i < 10; ++i) EXPECT_EQ(sum[i], 0.0);
    const float mean[4] = {10, 0, 0, 0};
    float principal[4];
    CovarSumToPrincipalVector(sum, mean, principal);
    // The principal vector's length is the square root of its eigenvalue, here sqrt(100) = 10.
    EXPECT_NEAR(std::fabs(principal[0]), 10.0f, 1e-4f);
    EXPECT_EQ(principal[1], 0.0f);
    EXPECT_EQ(principal[2], 0.0f);
    EXPECT_EQ(principal[3], 0.0f);
    float values[4];
    float vectors[16];
    CovarSumToSortedEigenVecs(sum, mean, values, vectors);
    EXPECT_FLOAT_EQ(values[0], 100.0f);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(values[i], 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(vectors[0]), 1.0f);
    EXPECT_EQ(vectors[1], 0.0f);
}

TEST(AmtcCovarianceTest, OffsetFlagCentresBytes)
{
    double sum[10] = {0};
    const uint8_t mid[4] = {128, 128, 128, 128};
    UpdateCovarSumI(sum, 1, mid, 1.0f);
    for (double v : sum) EXPECT_EQ(v, 0.0);
    const uint8_t zero[4] = {0, 0, 0, 0};
    UpdateCovarSumI(sum, 1, zero, 1.0f);
    // With the offset flag set, a byte of 0 counts as -128, so all ten products are 16384.
    for (double v : sum) EXPECT_EQ(v, 16384.0);
}

TEST(AmtcCovarianceTest, JacobiOnHandSolvedMatrices)
{
    struct Case {
        uint32_t n;
        float m[9];
        float values[3];
    };
    const float r5 = std::sqrt(5.0f);
    // In the second case the upper 2 x 2 block has trace 7 and determinant 11, so its two roots
    // are 7 plus or minus sqrt(49 - 44), halved.
    const Case cases[] = {
        {2, {2, 1, 1, 2}, {3, 1}},
        {3, {4, 1, 0, 1, 3, 0, 0, 0, 1}, {(7 + r5) / 2, (7 - r5) / 2, 1}},
        {3, {1, 0, 0, 0, 5, 0, 0, 0, 3}, {5, 3, 1}},  // diagonal: no sweep, sorted
        {1, {7}, {7}},
    };
    for (const Case& c : cases) {
        float a[9];
        for (uint32_t i = 0; i < c.n * c.n; ++i) a[i] = c.m[i];
        float values[3];
        float vectors[9];
        ComputeSortedEigenVecs(a, c.n, values, vectors);
        for (uint32_t i = 0; i < c.n * c.n; ++i) EXPECT_EQ(a[i], c.m[i]) << "matrix restored";
        for (uint32_t k = 0; k < c.n; ++k) {
            EXPECT_NEAR(values[k], c.values[k], 1e-5f) << c.n << " " << k;
            // Column k is an eigenvector of unit length.
            float len = 0.0f;
            for (uint32_t i = 0; i < c.n; ++i) {
                float av = 0.0f;
                // This solver stores eigenvectors as columns, while the covariance functions
                // return them as rows.
                for (uint32_t j = 0; j < c.n; ++j) av += c.m[i * c.n + j] * vectors[j * c.n + k];
                EXPECT_NEAR(av, values[k] * vectors[i * c.n + k], 1e-5f);
                len += vectors[i * c.n + k] * vectors[i * c.n + k];
            }
            EXPECT_NEAR(len, 1.0f, 1e-5f);
        }
    }
}

TEST(AmtcCovarianceTest, PowerIterationFindsThePrincipalVector)
{
    const float m[16] = {2, 1, 0, 0, 1, 2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0};
    float v[4];
    EXPECT_NEAR(FindPrincipalEigenvect(m, v), 3.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(v[0]), std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(v[0], v[1], 1e-4f);
    EXPECT_NEAR(v[2], 0.0f, 1e-4f);
    const float zero[16] = {0};
    // A zero matrix has no direction to normalise, so both the value and the vector come back as
    // zero.
    EXPECT_EQ(FindPrincipalEigenvect(zero, v), 0.0f);
    for (float x : v) EXPECT_EQ(x, 0.0f);
}

TEST(AmtcCovarianceTest, LargeFormAgreesAndRefusesTooManyValues)
{
    // 136 = 16 * 17 / 2 entries, one triangle of the matrix for up to 16 channels.
    double large[136];
    InitLargeCovarSum(large);
    double small[10] = {0};
    const float colours[3][4] = {{10, 40, 5, 200}, {60, 20, 90, 100}, {30, 30, 30, 30}};
    for (const auto& c : colours) {
        UpdateLargeCovarSumF(large, 4, c, 1.0f / 3.0f);
        UpdateCovarSumF(small, c, 1.0f / 3.0f);
    }
    // The large form multiplies in double precision, the small one in single: close, not equal.
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(large[i], small[i], 1e-3);
    const float mean[4] = {100.0f / 3, 30, 125.0f / 3, 110};
    float lv[4], lvec[16], sv[4], svec[16];
    LargeCovarSumToSortedEigenVecs(large, mean, 4, lv, lvec);
    CovarSumToSortedEigenVecs(small, mean, sv, svec);
    // Three colours span only a plane around their mean, so at most two eigenvalues are non-zero
    // and the remaining directions are arbitrary.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(lv[i], sv[i], 1e-3f * sv[0]);
        float dot = 0.0f;
        for (int k = 0; k < 4; ++k) dot += lvec[4 * i + k] * svec[4 * i + k];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
    }
    float untouched[17] = {-1};
    untouched[0] = -1.0f;
    // 17 values exceed the limit, so the call must leave its outputs alone; the -1 would show a
    // write.
    LargeCovarSumToSortedEigenVecs(large, mean, 17, untouched, untouched);
    EXPECT_EQ(untouched[0], -1.0f);
}

TEST(AmtcCovarianceTest, MatrixPrinter)
{
    const float m[4] = {1, 2, 3, 4};
    testing::internal::CaptureStderr();
    DBGPrintSQMat(2, m);
    DBGPrintSQMat(0, m);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "1.000000\t2.000000\t\n3.000000\t4.000000\t\n");
}
