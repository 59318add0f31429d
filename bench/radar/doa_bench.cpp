// Angle of arrival: speed for 100 detections a frame (goal 1 ms on one
// core) and accuracy against the Cramer-Rao bound (goal within 2x for SNR
// >= 10 dB across -60 ... 60 degrees), printed after the timed runs.
//
// The bound is the deterministic (conditional) one for one target, one
// snapshot (N = 1), unknown complex amplitude, white noise, per-element SNR
// rho, M = 8 elements s wavelengths apart:
//     var(theta) >= 6 / (N rho M (M^2 - 1) (2 pi s cos(theta))^2)  [rad^2]
// (the bound on a tone's frequency from M samples, mapped from the phase
// step 2 pi s sin(theta) to the angle).

#include "array_scene.h"
#include "doa.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr int kDetections = 100;

const std::vector<ChannelSnapshot>& detections()
{
    static const std::vector<ChannelSnapshot> d = [] {
        radar_scene::NoiseSource rng(1);
        std::vector<ChannelSnapshot> out;
        for (int i = 0; i < kDetections; ++i)
            out.push_back(array_scene::snapshot({{-60.0 + 1.2 * i, 1.0, 17.0 * i}},
                                                array_scene::noisePowerForSnrDb(15.0), rng));
        return out;
    }();
    return d;
}

AngleConfig configFor(doa::Method method)
{
    AngleConfig c;
    c.method = method;
    return c;
}

void BM_Angles100Detections(benchmark::State& state)
{
    const auto method = static_cast<doa::Method>(state.range(0));
    AngleEstimator estimator(configFor(method));
    const ChannelCalibration calibration = ChannelCalibration::identity();
    AngleOutput out;
    for (auto _ : state) {
        estimator.process({detections(), &calibration}, out);
        benchmark::DoNotOptimize(out.azimuthDeg.data());
    }
    state.SetLabel(doa::methodName(method));
}
BENCHMARK(BM_Angles100Detections)
    ->Arg(static_cast<int>(doa::Method::Bartlett))
    ->Arg(static_cast<int>(doa::Method::Music))
    ->Unit(benchmark::kMicrosecond);

void BM_SpectrumForTheChart(benchmark::State& state)
{
    const auto method = static_cast<doa::Method>(state.range(0));
    AngleEstimator estimator(configFor(method));
    std::vector<double> db;
    for (auto _ : state) {
        estimator.spectrum(detections()[7], db);
        benchmark::DoNotOptimize(db.data());
    }
    state.SetLabel(doa::methodName(method));
}
BENCHMARK(BM_SpectrumForTheChart)
    ->Arg(static_cast<int>(doa::Method::Bartlett))
    ->Arg(static_cast<int>(doa::Method::Music))
    ->Unit(benchmark::kMicrosecond);

double crbDeg(double snrDb, double thetaDeg, double spacing = 0.5, int m = NUM_CHANNELS)
{
    const double rho = std::pow(10.0, snrDb / 10.0);
    const double k = 2.0 * M_PI * spacing * std::cos(thetaDeg * kDeg);
    return std::sqrt(6.0 / (rho * m * (m * m - 1.0) * k * k)) / kDeg;
}

void printAccuracy()
{
    constexpr int kTrials = 4000;
    const double snrs[] = {10.0, 15.0, 20.0, 30.0};
    const double angles[] = {-60.0, -40.0, -20.0, 0.0, 20.0, 40.0, 60.0};
    std::printf("\nRMS angle error over %d single snapshots against the Cramer-Rao bound\n", kTrials);
    std::printf("%6s %6s %9s | %9s %6s | %9s %6s\n", "SNR dB", "deg", "CRB deg", "Bartlett", "ratio", "MUSIC", "ratio");
    double worst[2] = {0.0, 0.0};
    AngleEstimator estimators[2] = {AngleEstimator(configFor(doa::Method::Bartlett)),
                                    AngleEstimator(configFor(doa::Method::Music))};
    for (double snr : snrs)
        for (double angle : angles) {
            radar_scene::NoiseSource rng(static_cast<std::uint64_t>(1000 * snr + angle + 500));
            std::vector<ChannelSnapshot> snapshots;
            for (int t = 0; t < kTrials; ++t)
                snapshots.push_back(array_scene::snapshot({{angle, 1.0, 0.0871 * t * t}},
                                                          array_scene::noisePowerForSnrDb(snr), rng));
            const double bound = crbDeg(snr, angle);
            double rms[2];
            for (int e = 0; e < 2; ++e) {
                AngleOutput out;
                estimators[e].process({snapshots}, out);
                double sum = 0.0;
                for (double a : out.azimuthDeg)
                    sum += (a - angle) * (a - angle);
                rms[e] = std::sqrt(sum / kTrials);
                worst[e] = std::max(worst[e], rms[e] / bound);
            }
            std::printf("%6.0f %6.0f %9.3f | %9.3f %6.2f | %9.3f %6.2f\n", snr, angle, bound, rms[0],
                        rms[0] / bound, rms[1], rms[1] / bound);
        }
    std::printf("worst ratio to the bound: Bartlett %.2f, MUSIC %.2f (goal <= 2)\n", worst[0], worst[1]);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printAccuracy();
    return 0;
}
