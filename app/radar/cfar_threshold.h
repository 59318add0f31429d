#pragma once
// Threshold factors of the constant-false-alarm-rate detectors, for a cell
// under test and training cells of exponentially distributed power (square-
// law detected complex Gaussian noise) of a common unknown level.
//
// Every factor multiplies a noise estimate in the units of one cell's power:
//   cell averaging (CA): the mean of the N training cells;
//   greatest-of (GO) and smallest-of (SO): the larger or smaller of the means
//     of the two halves (m1 and m2 cells);
//   ordered statistic (OS): the k-th smallest of the N training cells.
// Cell counts may be fractional: they then stand for an effective number of
// independent cells.
//
// `looks` L > 1: every cell is the mean power of L independent looks (the
// channels of an array, integrated non-coherently), Gamma(L, 1/L) instead of
// exponential for noise. Its tail is far lighter, so the factors for L = 1
// would set a threshold whose false-alarm rate lies orders of magnitude below
// the one asked for, and lose the integration's gain. CA then has the sum
// Pfa = sum_{k<L} C(NL+k-1, k) b^k (1+b)^-(NL+k), b = factor / N; GO, SO and
// OS integrate over the cell under test as they do over the estimate.
// Pure functions; any thread.

#include <string>

namespace cfar {

enum class Method { CellAveraging, GreatestOf, SmallestOf, OrderedStatistic };

// "ca", "go", "so", "os"; false for any other name.
bool parseMethod(const std::string& name, Method& method);
const char* methodName(Method method);

// Regularised lower incomplete gamma function P(a, x), a > 0, x >= 0.
double regularizedGammaP(double a, double x);

// Regularised incomplete beta function I_x(a, b), a, b > 0, x in [0, 1].
double regularizedBeta(double a, double b, double x);

// Closed form for one look: N (Pfa^(-1/N) - 1); and its inverse
// (1 + factor / N)^(-N).
double caThresholdFactor(double cells, double pfa, int looks = 1);
double caFalseAlarmProbability(double cells, double factor, int looks = 1);

// E[exp(-factor * Z)] with Z the larger (GO) or smaller (SO) of the half
// means, integrated numerically; the factor for a given Pfa by bisection.
double goFalseAlarmProbability(double m1, double m2, double factor, int looks = 1);
double soFalseAlarmProbability(double m1, double m2, double factor, int looks = 1);
double goThresholdFactor(double m1, double m2, double pfa, int looks = 1);
double soThresholdFactor(double m1, double m2, double pfa, int looks = 1);

// Rohling's form, Gamma(N+1) Gamma(N-k+1+T) / (Gamma(N-k+1) Gamma(N+1+T)),
// for the k-th smallest of N (k from 1) with one look; with more, the
// order statistic's distribution I_F(z)(k, N-k+1) integrated over the cell.
// The factor by bisection.
double osFalseAlarmProbability(double cells, double rank, double factor, int looks = 1);
double osThresholdFactor(double cells, double rank, double pfa, int looks = 1);

// The median of a cell of noise over its mean: ln 2 for one look.
double noiseMedianOverMean(int looks);

}  // namespace cfar
