#pragma once
// Eigenvalues and eigenvectors of a small Hermitian (or real symmetric) matrix (the covariance of
// at most eight channels) by cyclic Jacobi rotations: no allocation, accurate
// to rounding for every eigenvalue however close, and fast enough at this
// size (a 6 x 6 matrix in a few microseconds).
//
// Thread rules: a pure function on the caller's arrays.

#include <complex>

namespace hermitian {

constexpr int kMaxOrder = 8;

// `a` holds the n x n matrix row-major (only its Hermitian part counts) and
// is overwritten. On return values[0..n) ascend and column k of `vectors`
// (vectors[row * n + k]) is the unit eigenvector of values[k].
// n must lie in 1 ... kMaxOrder.
void eigen(int n, std::complex<double>* a, double* values, std::complex<double>* vectors);

// The same for a real symmetric matrix, about four times faster.
void eigen(int n, double* a, double* values, double* vectors);

}  // namespace hermitian
