#include "noise_model.h"

#include "radar_units.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kMaxLag = 16;
constexpr int kRows = radar::kDopplerRows;
constexpr int kWindow = radar::kRangeBins;  // samples in a range window and in the filter reference

std::vector<double> hamming(int n)
{
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        w[static_cast<std::size_t>(i)] = 0.54 - 0.46 * std::cos(2.0 * M_PI * i / (n - 1));
    return w;
}

// The compressed noise of one range bin is the circular correlation of white
// noise with the reference (the first 128 samples of the chirp); its
// correlation between bins is the reference's circular autocorrelation.
std::vector<double> rangeCorrelation()
{
    const double fs = radar::kSampleRateHz, f0 = -10e6, slope = 20e6 / 256.0;
    std::vector<std::complex<double>> ref(kWindow);
    for (int i = 0; i < kWindow; ++i) {
        const double phase = 2.0 * M_PI * (f0 * i / fs + 0.5 * slope * i * i / fs);
        ref[static_cast<std::size_t>(i)] = std::polar(1.0, phase);
    }
    std::vector<double> rho(kMaxLag + 1);
    double zero = 0.0;
    for (int lag = 0; lag <= kMaxLag; ++lag) {
        std::complex<double> sum;
        for (int i = 0; i < kWindow; ++i)
            sum += ref[static_cast<std::size_t>(i)] * std::conj(ref[static_cast<std::size_t>((i + lag) % kWindow)]);
        if (lag == 0)
            zero = std::norm(sum);
        rho[static_cast<std::size_t>(lag)] = std::norm(sum) / zero;
    }
    return rho;
}

// Covariance of Doppler bins k and m for unit white noise per pulse: the
// canceller's output d_l = z_{l+1} - z_l (last pulse zero) has variance 2 and
// correlation -1 between neighbours; the window w weighs it before the DFT.
std::complex<double> dopplerCovariance(const std::vector<double>& w, int k, int m)
{
    const int n = kRows;
    // Every phase here is a whole number of 1/n turns: a table of the n
    // roots of unity replaces a million sincos calls, which made the model
    // the largest part of the start-up.
    static const std::vector<std::complex<double>> roots = [] {
        std::vector<std::complex<double>> r(static_cast<std::size_t>(kRows));
        for (int j = 0; j < kRows; ++j)
            r[static_cast<std::size_t>(j)] = std::polar(1.0, -2.0 * M_PI * j / kRows);
        return r;
    }();
    auto phasor = [](long long cycles) { return roots[static_cast<std::size_t>(((cycles % kRows) + kRows) % kRows)]; };
    std::complex<double> sum;
    for (int l = 0; l < n - 1; ++l)
        sum += 2.0 * w[static_cast<std::size_t>(l)] * w[static_cast<std::size_t>(l)] *
               phasor(static_cast<long long>(k - m) * l);
    for (int l = 0; l < n - 2; ++l) {
        const double ww = -w[static_cast<std::size_t>(l)] * w[static_cast<std::size_t>(l + 1)];
        sum += ww * phasor(static_cast<long long>(k) * l - static_cast<long long>(m) * (l + 1));
        sum += ww * phasor(static_cast<long long>(k) * (l + 1) - static_cast<long long>(m) * l);
    }
    return sum;
}

MapNoiseModel build()
{
    MapNoiseModel model;
    const std::vector<double> w = hamming(kRows);
    std::vector<double> variance(kRows);
    double mean = 0.0;
    for (int k = 0; k < kRows; ++k) {
        variance[static_cast<std::size_t>(k)] = dopplerCovariance(w, k, k).real();
        mean += variance[static_cast<std::size_t>(k)] / kRows;
    }
    // Unshifted bin k is map row (k + 128) mod 256.
    model.rowLevel.resize(kRows);
    for (int k = 0; k < kRows; ++k)
        model.rowLevel[static_cast<std::size_t>((k + kRows / 2) % kRows)] = variance[static_cast<std::size_t>(k)] / mean;

    model.rangeCorrelation = rangeCorrelation();
    // Averaged over the rows a detector sees: the deep rows next to zero
    // Doppler correlate more strongly but hold little noise.
    model.dopplerCorrelation.assign(kMaxLag + 1, 0.0);
    for (int lag = 0; lag <= kMaxLag; ++lag) {
        double sum = 0.0;
        int count = 0;
        for (int k = 8; k < kRows - 8 - lag; k += 4) {
            const std::complex<double> c = dopplerCovariance(w, k, k + lag);
            sum += std::norm(c) / (variance[static_cast<std::size_t>(k)] * variance[static_cast<std::size_t>(k + lag)]);
            ++count;
        }
        model.dopplerCorrelation[static_cast<std::size_t>(lag)] = sum / count;
    }
    return model;
}

}  // namespace

const MapNoiseModel& MapNoiseModel::chain()
{
    static const MapNoiseModel model = build();
    return model;
}

double MapNoiseModel::powerCorrelation(int rangeLag, int dopplerLag) const
{
    const std::size_t r = static_cast<std::size_t>(std::abs(rangeLag));
    const std::size_t d = static_cast<std::size_t>(std::abs(dopplerLag));
    if (r >= rangeCorrelation.size() || d >= dopplerCorrelation.size())
        return 0.0;
    return rangeCorrelation[r] * dopplerCorrelation[d];
}

double effectiveIndependentCells(const std::vector<std::pair<int, int>>& cells, const MapNoiseModel& model)
{
    if (cells.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto& a : cells)
        for (const auto& b : cells)
            sum += model.powerCorrelation(a.first - b.first, a.second - b.second);
    const double n = static_cast<double>(cells.size());
    return n * n / sum;
}
