#pragma once
// Range-Doppler processing of one received block: synchronise on the first
// pulse repetition interval, cut a 128-sample range window out of each of the
// 256 intervals, compress each with the matched filter of the transmitted
// chirp, cancel stationary echoes with a two-pulse canceller, transform across
// pulses (Hamming, 256 points) and divide by 80,000. The stage hands back the
// linear power of every cell (what the detector reads) and the views the
// display draws (magnitudes of the aligned and compressed echoes, the map in dB).
//
// Samples beyond the end of the block count as zero: a block shorter than
// 1,048,576 samples, or a synchronisation index late in the first interval,
// never makes the range windows read past the block.
//
// Thread rules: prepareRangeDopplerReferences may run on any thread. A
// RangeDopplerStage owns working arrays and may be used by one thread at a
// time; distinct stages may run concurrently. Its plans are made and destroyed
// under fftwfPlannerMutex() (fftw_resources.h), the process-wide lock of
// FFTW's single-precision planner. Whoever replaces the references while
// another thread processes must hold a lock around both.

#include "fftw_resources.h"
#include "zelt_constants.h"

#include <complex>
#include <vector>

namespace rangedoppler {
constexpr int kPulseInterval = NUM_DATA_POINTS;  // samples per pulse repetition interval
constexpr int kPulses = 256;          // pulses processed per block
constexpr int kRangeBins = 128;       // range window per pulse
constexpr int kCells = kPulses * kRangeBins;
constexpr float kNormalisation = 80000.0f;
}  // namespace rangedoppler

// Matched-filter references, rebuilt at every transmission start. A
// default-constructed value is the state before any transmission: three
// vectors of 4096 zeros, which make every map cell -infinity dB.
struct RangeDopplerReferences {
    std::vector<std::complex<float>> firstPulse;       // first 4096 transmitted samples
    std::vector<std::complex<float>> refSpectrum4096;  // conj(FFT_4096(firstPulse))
    std::vector<std::complex<float>> refSpectrum128;   // conj(FFT_128(first 128 of firstPulse))

    RangeDopplerReferences();
};

// Throws std::invalid_argument when refSpectrum4096 holds fewer than 4096
// values or refSpectrum128 fewer than 128.
void requireRangeDopplerReferences(const RangeDopplerReferences& refs);

// References for a transmit buffer; a buffer shorter than 4096 samples is
// zero-extended, never read past its end.
RangeDopplerReferences prepareRangeDopplerReferences(
    const std::vector<std::complex<float>>& txBuff);

// What the display draws, each 128 x 256 row-major: row = range bin, column =
// pulse (echoes) or Doppler row (map).
struct RangeDopplerViews {
    std::vector<double> rawEcho;         // magnitude of the aligned raw samples
    std::vector<double> compressedEcho;  // magnitude after range compression
    std::vector<double> rdMapDb;         // 10 lg of the map's power: the scale of "RD图"

    double rawAt(int range, int pulse) const { return rawEcho[index(range, pulse)]; }
    double compressedAt(int range, int pulse) const { return compressedEcho[index(range, pulse)]; }
    double dbAt(int range, int row) const { return rdMapDb[index(range, row)]; }
    static int index(int range, int column) { return range * rangedoppler::kPulses + column; }
};

// Linear power |RD / 80000|^2 of every cell, row-major [range bin][Doppler
// row]; row 128 is zero Doppler.
struct RangeDopplerMap {
    std::vector<float> power;

    float at(int range, int row) const { return power[RangeDopplerViews::index(range, row)]; }
};

struct RangeDopplerInput {
    const std::vector<std::complex<float>>& block;
    const RangeDopplerReferences& references;
    // Where the transmitted train starts in the block; negative: found by
    // correlation. Channels of one array block share their first channel's,
    // so that their phases stay comparable.
    int syncIndex = -1;
};

struct RangeDopplerOutput {
    int syncIndex = 0;  // correlation peak: the offset of the transmitted train in the block
    RangeDopplerMap map;
    RangeDopplerViews views;
};

class RangeDopplerStage {
public:
    // Plans every transform of the chain once, single-threaded and measured
    // (FFTW_MEASURE): construction takes up to about a second the first time
    // on a machine and little once the plans are in the saved wisdom
    // (fftw_wisdom.h), every process() after it well under a millisecond.
    // Build one and keep it.
    RangeDopplerStage();

    // The chain on one block. Throws std::invalid_argument when
    // refSpectrum4096 holds fewer than 4096 values or refSpectrum128 fewer
    // than 128 (only their first 4096 and 128 are used). `out` keeps its
    // storage from call to call.
    void process(const RangeDopplerInput& in, RangeDopplerOutput& out);

    // The complex values of the last process() call, on the scales of the
    // map (cell: its power is map.power) and of the compressed echoes.
    std::complex<float> cell(int range, int row) const
    {
        return spectra_.samples()[range * rangedoppler::kPulses + (row + rangedoppler::kPulses / 2) % rangedoppler::kPulses] /
               rangedoppler::kNormalisation;
    }
    std::complex<float> compressed(int range, int pulse) const
    {
        return rangeMajor_.samples()[range * rangedoppler::kPulses + pulse] / static_cast<float>(rangedoppler::kRangeBins);
    }

    RangeDopplerStage(RangeDopplerStage&&) noexcept = default;
    RangeDopplerStage& operator=(RangeDopplerStage&&) noexcept = default;
    RangeDopplerStage(const RangeDopplerStage&) = delete;
    RangeDopplerStage& operator=(const RangeDopplerStage&) = delete;

private:
    int synchronise(const std::vector<std::complex<float>>& block,
                    const std::vector<std::complex<float>>& ref4096);

    FftwfBuffer syncTime_, syncFreq_;        // 4096 each
    FftwfBuffer pulses_, spectra_;             // 256 x 128 each, pulse-major
    FftwfBuffer rangeMajor_, doppler_;         // 128 x 256 each, range-major
    FftwfPlan syncForward_, syncInverse_;
    FftwfPlan rangeForward_, rangeInverse_;  // 256 transforms of 128 points
    FftwfPlan dopplerForward_;               // 128 transforms of 256 points
    std::vector<float> dopplerWeights_;  // Hamming / 128, each value twice (real, imaginary)
};
