// The small Hermitian eigen-solver behind the calibration and MUSIC:
// matrices built from known eigenvalues and vectors come apart into them,
// repeated eigenvalues included.

#include "hermitian_eigen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using cd = std::complex<double>;

// A random unitary (or, real, orthogonal) matrix: Gram-Schmidt on Gaussian
// columns.
std::vector<cd> randomUnitary(int n, std::mt19937_64& rng, bool real = false)
{
    // Standard normal: mean 0 and deviation 1, for both real and imaginary parts.
    std::normal_distribution<double> g;
    // Row-major n by n storage; column k of the matrix is the entries q[i * n + k].
    std::vector<cd> q(static_cast<std::size_t>(n * n));
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < n; ++i)
            q[i * n + k] = cd(g(rng), real ? 0.0 : g(rng));
        // Classical Gram-Schmidt: each earlier column is already of unit length, so subtracting
        // dot times it removes the new column's part along it, and the conjugate makes dot the
        // complex inner product.
        for (int j = 0; j < k; ++j) {
            cd dot = 0.0;
            for (int i = 0; i < n; ++i)
                dot += std::conj(q[i * n + j]) * q[i * n + k];
            for (int i = 0; i < n; ++i)
                q[i * n + k] -= dot * q[i * n + j];
        }
        // Squared length of the new column; dividing every entry by its root leaves the column of
        // length one.
        double norm = 0.0;
        for (int i = 0; i < n; ++i)
            norm += std::norm(q[i * n + k]);
        for (int i = 0; i < n; ++i)
            q[i * n + k] /= std::sqrt(norm);
    }
    return q;
}

// A = Q diag(values) Q^H is Hermitian, its eigenvalues are exactly the given values, and the
// columns of Q are its eigenvectors.
TEST(HermitianEigen, MatricesOfKnownEigenvaluesComeApartIntoThem)
{
    struct Case {
        std::vector<double> values;
    };
    // The largest case is n = 8, which is why a, vectors and values are sized 64 and 8.
    const Case cases[] = {
        {{5.0}},
        {{1.0, 2.0}},
        {{-3.0, 0.5, 0.5, 7.0, 7.0, 7.0}},      // repeated
        {{1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 64.0}},  // rank one plus a little noise
        {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}},
    };
    // A fixed seed makes every run build the same matrices.
    std::mt19937_64 rng(42);
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.values.size());
        const std::vector<cd> q = randomUnitary(n, rng);
        // original keeps the input, so the residual check reads A as built whatever eigen leaves
        // in a.
        cd a[64], original[64];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                cd sum = 0.0;
                for (int k = 0; k < n; ++k)
                    sum += q[i * n + k] * c.values[k] * std::conj(q[j * n + k]);
                a[i * n + j] = original[i * n + j] = sum;
            }
        double values[8];
        cd vectors[64];
        hermitian::eigen(n, a, values, vectors);
        std::vector<double> expected = c.values;
        // The returned eigenvalues are compared in ascending order.
        std::sort(expected.begin(), expected.end());
        for (int k = 0; k < n; ++k) {
            // The tolerance is relative for large values and absolute for small ones: 64 allows
            // 6.4e-9, while 1e-9 allows 1e-10.
            EXPECT_NEAR(values[k], expected[k], 1e-10 * std::max(1.0, std::abs(expected[k]))) << "n " << n;
            // A v = lambda v, |v| = 1.
            double residual = 0.0, norm = 0.0;
            for (int i = 0; i < n; ++i) {
                cd av = 0.0;
                for (int j = 0; j < n; ++j)
                    av += original[i * n + j] * vectors[j * n + k];
                // Accumulates the squared length of A v - lambda v for column k.
                residual += std::norm(av - values[k] * vectors[i * n + k]);
                norm += std::norm(vectors[i * n + k]);
            }
            // Scaled by the largest eigenvalue; in the rank-one case that gives 64 * 1e-10 =
            // 6.4e-9.
            EXPECT_LT(std::sqrt(residual), 1e-10 * std::max(1.0, expected.back())) << "n " << n << " k " << k;
            EXPECT_NEAR(norm, 1.0, 1e-12);
        }
        // Columns are orthogonal, also within a repeated eigenvalue.
        for (int k = 0; k < n; ++k)
            for (int l = k + 1; l < n; ++l) {
                cd dot = 0.0;
                for (int i = 0; i < n; ++i)
                    dot += std::conj(vectors[i * n + k]) * vectors[i * n + l];
                // Inside a repeated eigenvalue, any basis of the eigenspace would pass the
                // residual check, so this is the check that the returned vectors are also mutually
                // orthogonal.
                EXPECT_LT(std::abs(dot), 1e-10);
            }
    }
}

// The real overload takes double arrays, with Q made orthogonal by passing real = true.
TEST(HermitianEigen, RealSymmetricMatricesComeApartToo)
{
    const std::vector<std::vector<double>> cases = {
        {2.0}, {1.0, 1.0, 4.0}, {0.0, 0.0, 0.0, 0.0, 9.0, 9.0}, {-1.0, 0.5, 2.0, 3.0, 3.5, 8.0, 13.0}};
    std::mt19937_64 rng(7);
    for (const std::vector<double>& values : cases) {
        const int n = static_cast<int>(values.size());
        const std::vector<cd> q = randomUnitary(n, rng, true);
        double a[64], original[64];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                for (int k = 0; k < n; ++k)
                    sum += q[i * n + k].real() * values[k] * q[j * n + k].real();
                a[i * n + j] = original[i * n + j] = sum;
            }
        double found[8], vectors[64];
        hermitian::eigen(n, a, found, vectors);
        std::vector<double> expected = values;
        std::sort(expected.begin(), expected.end());
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(found[k], expected[k], 1e-10 * std::max(1.0, std::abs(expected[k])));
            double residual = 0.0, norm = 0.0;
            for (int i = 0; i < n; ++i) {
                double av = 0.0;
                for (int j = 0; j < n; ++j)
                    av += original[i * n + j] * vectors[j * n + k];
                residual += (av - found[k] * vectors[i * n + k]) * (av - found[k] * vectors[i * n + k]);
                norm += vectors[i * n + k] * vectors[i * n + k];
            }
            EXPECT_LT(std::sqrt(residual), 1e-10 * std::max(1.0, expected.back()));
            EXPECT_NEAR(norm, 1.0, 1e-12);
        }
    }
}

// Every vector is an eigenvector of the zero matrix; the test expects exact zeros and identity
// columns, allowing any unit phase on the diagonal.
TEST(HermitianEigen, TheZeroMatrixGivesZerosAndTheIdentityBasis)
{
    cd a[9] = {};
    double values[3];
    cd vectors[9];
    hermitian::eigen(3, a, values, vectors);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(values[k], 0.0);
        EXPECT_EQ(std::abs(vectors[k * 3 + k]), 1.0);
    }
}

}  // namespace
