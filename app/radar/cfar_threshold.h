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
// independent cells. Pure functions; any thread.

#include <string>

namespace cfar {

enum class Method { CellAveraging, GreatestOf, SmallestOf, OrderedStatistic };

// "ca", "go", "so", "os"; false for any other name.
bool parseMethod(const std::string& name, Method& method);
const char* methodName(Method method);

// Regularised lower incomplete gamma function P(a, x), a > 0, x >= 0.
double regularizedGammaP(double a, double x);

// Closed form: N (Pfa^(-1/N) - 1); and its inverse (1 + factor / N)^(-N).
double caThresholdFactor(double cells, double pfa);
double caFalseAlarmProbability(double cells, double factor);

// E[exp(-factor * Z)] with Z the larger (GO) or smaller (SO) of the half
// means, integrated numerically; the factor for a given Pfa by bisection.
double goFalseAlarmProbability(double m1, double m2, double factor);
double soFalseAlarmProbability(double m1, double m2, double factor);
double goThresholdFactor(double m1, double m2, double pfa);
double soThresholdFactor(double m1, double m2, double pfa);

// Rohling's form, Gamma(N+1) Gamma(N-k+1+T) / (Gamma(N-k+1) Gamma(N+1+T)),
// for the k-th smallest of N (k from 1); the factor by bisection.
double osFalseAlarmProbability(double cells, double rank, double factor);
double osThresholdFactor(double cells, double rank, double pfa);

}  // namespace cfar
