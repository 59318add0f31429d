/*
 * Two cyclic Jacobi solvers, one for complex Hermitian and one for real symmetric matrices, run
 * the same steps. Each starts the eigenvector matrix at the identity and symmetrises a. It then
 * sweeps every upper pair (p, q), zeroing a[p][q] by a 2 x 2 rotation applied on both sides of a
 * and accumulated into vectors. Sweeps stop when the off-diagonal energy falls below 1e-20 of the
 * total, or after 50 sweeps. The diagonal is then read as the eigenvalues and sorted ascending
 * with their columns, the order doa.cpp's MUSIC relies on to take the noise vectors first.
 */
#include "hermitian_eigen.h"

#include <cmath>
#include <utility>

namespace hermitian {

using cd = std::complex<double>;

void eigen(int n, cd* a, double* values, cd* vectors)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            vectors[i * n + j] = i == j ? 1.0 : 0.0;
    // Symmetrise so that rounding in the caller's sums cannot make the
    // rotations chase an anti-Hermitian part.
    for (int i = 0; i < n; ++i) {
        // A Hermitian diagonal is real; dropping the imaginary part removes the caller's rounding.
        a[i * n + i] = a[i * n + i].real();
        for (int j = i + 1; j < n; ++j) {
            const cd m = 0.5 * (a[i * n + j] + std::conj(a[j * n + i]));
            a[i * n + j] = m;
            a[j * n + i] = std::conj(m);
        }
    }
    // Squared Frobenius norm, measured once; unitary rotations preserve it, so it stays the
    // reference for both thresholds. A zero matrix skips every sweep and returns zero eigenvalues
    // with identity vectors.
    double scale = 0.0;
    for (int i = 0; i < n * n; ++i)
        scale += std::norm(a[i]);
    for (int sweep = 0; sweep < 50 && scale > 0.0; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q)
                off += std::norm(a[p * n + q]);
        // Eigenvalues then hold to about 1e-10 of the matrix's size, far
        // below what noisy covariances can tell.
        if (off <= 1e-20 * scale)
            break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const cd apq = a[p * n + q];
                const double magnitude2 = std::norm(apq);
                // Pairs with |apq| at most 1e-18 of the matrix's norm are left alone, since
                // rotating them would only add rounding.
                if (magnitude2 <= 1e-36 * scale)
                    continue;
                const double magnitude = std::sqrt(magnitude2);
                // A phase on column q makes the pair real; a plane
                // rotation then zeroes it.
                const cd phase = std::conj(apq) / magnitude;  // exp(-j arg(apq))
                const double app = a[p * n + p].real(), aqq = a[q * n + q].real();
                // t is the smaller root of t^2 + 2 tau t - 1 = 0, written to avoid cancellation,
                // so |t| <= 1 and the rotation turns at most 45 degrees. For example, equal
                // diagonals give tau = 0, t = 1 and c = s = 1 / sqrt 2.
                const double tau = (aqq - app) / (2.0 * magnitude);
                const double t = (tau >= 0.0 ? 1.0 : -1.0) / (std::abs(tau) + std::sqrt(1.0 + tau * tau));
                const double c = 1.0 / std::sqrt(1.0 + t * t), s = t * c;
                // u is diag(1, phase) times the real rotation [c s; -s c]: the phase makes the (p,
                // q) entry real, and the rotation zeroes it.
                const cd upp = c, upq = s, uqp = -s * phase, uqq = c * phase;
                for (int k = 0; k < n; ++k) {  // a <- a u
                    const cd akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = akp * upp + akq * uqp;
                    a[k * n + q] = akp * upq + akq * uqq;
                }
                for (int k = 0; k < n; ++k) {  // a <- u^H a
                    const cd apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = std::conj(upp) * apk + std::conj(uqp) * aqk;
                    a[q * n + k] = std::conj(upq) * apk + std::conj(uqq) * aqk;
                }
                // These entries are set exactly rather than left as rounding residue, so later
                // pairs and the convergence test see zero and the touched diagonal stays real.
                a[p * n + q] = a[q * n + p] = 0.0;
                a[p * n + p] = a[p * n + p].real();
                a[q * n + q] = a[q * n + q].real();
                // Accumulating each u makes the columns of vectors the eigenvectors of the
                // original matrix.
                for (int k = 0; k < n; ++k) {  // vectors <- vectors u
                    const cd vkp = vectors[k * n + p], vkq = vectors[k * n + q];
                    vectors[k * n + p] = vkp * upp + vkq * uqp;
                    vectors[k * n + q] = vkp * upq + vkq * uqq;
                }
            }
    }
    for (int i = 0; i < n; ++i)
        values[i] = a[i * n + i].real();
    for (int i = 1; i < n; ++i)  // insertion sort, columns with their values
        for (int j = i; j > 0 && values[j - 1] > values[j]; --j) {
            // Swaps happen only on a strict decrease, so equal eigenvalues keep their sweep order.
            std::swap(values[j - 1], values[j]);
            for (int k = 0; k < n; ++k)
                std::swap(vectors[k * n + j - 1], vectors[k * n + j]);
        }
}

// The same steps for a real symmetric matrix. No phase is needed because apq is already real; its
// sign enters through tau.
void eigen(int n, double* a, double* values, double* vectors)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            vectors[i * n + j] = i == j ? 1.0 : 0.0;
    // Averaging the two triangles makes a exactly symmetric, so rounding in the caller's sums
    // cannot steer the rotations.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            a[i * n + j] = a[j * n + i] = 0.5 * (a[i * n + j] + a[j * n + i]);
    double scale = 0.0;
    for (int i = 0; i < n * n; ++i)
        scale += a[i] * a[i];
    for (int sweep = 0; sweep < 50 && scale > 0.0; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q)
                off += a[p * n + q] * a[p * n + q];
        if (off <= 1e-20 * scale)
            break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const double apq = a[p * n + q];
                if (apq * apq <= 1e-36 * scale)
                    continue;
                // apq is nonzero here: scale is positive inside the loop, so the test above
                // skipped every zero pair.
                const double tau = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
                const double t = (tau >= 0.0 ? 1.0 : -1.0) / (std::abs(tau) + std::sqrt(1.0 + tau * tau));
                const double c = 1.0 / std::sqrt(1.0 + t * t), s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    const double apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
                // Set to zero exactly, as in the complex solver.
                a[p * n + q] = a[q * n + p] = 0.0;
                for (int k = 0; k < n; ++k) {
                    const double vkp = vectors[k * n + p], vkq = vectors[k * n + q];
                    vectors[k * n + p] = c * vkp - s * vkq;
                    vectors[k * n + q] = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 0; i < n; ++i)
        values[i] = a[i * n + i];
    // The same ascending sort; doa.cpp reads the first l - sources columns as the noise
    // eigenvectors.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && values[j - 1] > values[j]; --j) {
            std::swap(values[j - 1], values[j]);
            for (int k = 0; k < n; ++k)
                std::swap(vectors[k * n + j - 1], vectors[k * n + j]);
        }
}

}  // namespace hermitian
