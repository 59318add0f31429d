#pragma once
// Angle of arrival of each detection from the eight channels' values at its
// range-Doppler cell (one snapshot per detection), on the array of
// array_model.h (azimuth 0 broadside, positive towards higher channels).
//
// Bartlett: the beam scanned over all directions, |a(theta)^H x|^2, computed
// as a zero-padded FFT of the eight values (fftSize points around the
// circle of phase steps). The strongest bin in the visible region is refined
// by Newton steps on the exact beam power, so the angle does not depend on
// the FFT's grid. For one target this is the maximum-likelihood estimate
// and reaches the Cramer-Rao bound above a modest SNR.
//
// MUSIC: the covariance of one snapshot has rank one, so subarrays of
// `subarray` consecutive elements are averaged forwards and backwards
// (8 - subarray + 1 subarrays, each also reversed and conjugated), which
// restores the rank for up to that many coherent targets in one cell. The
// `sources` eigenvectors of largest eigenvalue span the targets; the others
// the noise. The pseudo-spectrum 1 / (a^H P_noise a) is a trigonometric
// polynomial of degree subarray - 1 in the phase step; its peaks are found
// on an FFT grid and refined by Newton steps like Bartlett's.
//
// Angles come out in [-90, 90]. With spacing over half a wavelength
// several directions give the same phase step; the one nearest broadside is
// reported.
//
// Thread rules: the constructor plans one small FFT (under
// fftwfPlannerMutex()). An AngleEstimator owns working arrays and may be
// used by one thread at a time; process() allocates only when the output
// grows beyond what it held before.

#include "array_model.h"
#include "calibration.h"
#include "fftw_resources.h"

#include <complex>
#include <string>
#include <vector>

namespace doa {

enum class Method { Bartlett, Music };

// "bartlett", "music"
const char* methodName(Method method);
// Accepts the names above; false for anything else (method unchanged).
bool parseMethod(const std::string& name, Method& method);

}  // namespace doa

struct AngleConfig {
    doa::Method method = doa::Method::Bartlett;
    double spacing = array_model::kDefaultSpacing;  // wavelengths
    int fftSize = 512;       // points of the coarse search, a power of two 64 ... 8192
    int subarray = 6;        // MUSIC: elements per smoothing subarray, sources + 1 ... 8
    int sources = 1;         // MUSIC: targets assumed per cell, 1 ... 4
    double gridStepDeg = 1.0;  // the spatial spectrum's angle grid, -90 ... 90

    bool operator==(const AngleConfig& o) const
    {
        return method == o.method && spacing == o.spacing && fftSize == o.fftSize && subarray == o.subarray &&
               sources == o.sources && gridStepDeg == o.gridStepDeg;
    }
    bool operator!=(const AngleConfig& o) const { return !(*this == o); }
};

// Empty when the configuration can be used, else one line saying what is wrong.
std::string validateAngleConfig(const AngleConfig& config);

struct AngleInput {
    const std::vector<ChannelSnapshot>& snapshots;  // one per detection, channel order
    // Applied to every snapshot before the estimate; null for none.
    const ChannelCalibration* calibration = nullptr;
};

struct AngleOutput {
    std::vector<double> azimuthDeg;  // one per snapshot: the strongest peak; NaN for a snapshot of zeros
};

class AngleEstimator {
public:
    // Throws std::invalid_argument with validateAngleConfig's line.
    explicit AngleEstimator(const AngleConfig& config = AngleConfig());

    const AngleConfig& config() const { return config_; }
    const std::vector<double>& gridDeg() const { return grid_; }

    void process(const AngleInput& in, AngleOutput& out);

    // The azimuths of up to maxPeaks peaks of one snapshot's spectrum,
    // strongest first (fewer when the spectrum has fewer peaks).
    void peaks(const ChannelSnapshot& snapshot, int maxPeaks, std::vector<double>& azimuthDeg,
               const ChannelCalibration* calibration = nullptr);

    // The spatial spectrum of one snapshot over gridDeg(), in dB relative
    // to its highest point: Bartlett's beam power, or MUSIC's pseudo-spectrum.
    void spectrum(const ChannelSnapshot& snapshot, std::vector<double>& db,
                  const ChannelCalibration* calibration = nullptr);

    AngleEstimator(AngleEstimator&&) noexcept = default;
    AngleEstimator& operator=(AngleEstimator&&) noexcept = default;
    AngleEstimator(const AngleEstimator&) = delete;
    AngleEstimator& operator=(const AngleEstimator&) = delete;

private:
    using cd = std::complex<double>;
    struct Peak {
        double phase;  // phase step, radians
        double score;  // larger is stronger
    };

    using Corrections = std::array<std::complex<float>, NUM_CHANNELS>;
    void prepare(const ChannelSnapshot& snapshot, const Corrections* corrections);
    // Fills coarse_ with the spectrum (larger = stronger) at fftSize phases.
    void coarseSpectrum();
    double value(double phase) const;  // the same, exactly, at any phase
    // The value with the first and second derivative of itself (Bartlett)
    // or of -D (MUSIC, whose value is 1 / D): both peak where it does.
    void evaluate(double phase, double& value, double& first, double& second) const;
    double refine(double phase) const;
    int findPeaks(int maxPeaks);  // into peaks_, strongest first; -1 for a silent snapshot
    void musicPolynomial();
    double binPhase(int signedBin) const;

    AngleConfig config_;
    std::vector<double> grid_;
    std::vector<double> gridPhase_;  // phase step of each grid angle
    int visibleBins_ = 0;            // bins |k| <= this lie in the visible region
    cd x_[NUM_CHANNELS] = {};        // the current snapshot, corrected
    double energy_ = 0.0;            // of x_
    cd poly_[NUM_CHANNELS] = {};     // MUSIC: r_k, k = 0 ... subarray - 1
    cd unitary_[NUM_CHANNELS * NUM_CHANNELS] = {};  // MUSIC: subarray x subarray
    FftwfBuffer fft_;
    FftwfPlan forward_, backward_;
    std::vector<double> coarse_;
    std::vector<Peak> peaks_;
};
