#pragma once
// Range-Doppler processing of one received block: synchronise on the first
// pulse repetition interval, cut a 128-sample range window out of each of the
// 256 intervals, compress each with the matched filter of the transmitted
// chirp, cancel stationary echoes with a two-pulse canceller, transform across
// pulses (Hamming, 256 points) and convert to dB after dividing by 80,000.
//
// Samples beyond the end of the block count as zero: a block shorter than
// 1,048,576 samples, or a synchronisation index late in the first interval,
// never makes the range windows read past the block.
//
// The chain itself is the radar library's RangeDopplerStage; this file gives
// its result as an RDResult and keeps the yardstick planned per call.
//
// Thread rules: computeRDDataPerCallPlanning may run on any thread. A
// RangeDopplerProcessor is a stage with its output: one thread at a time.

#include "range_doppler_stage.h"
#include "rd_result.h"

#include <complex>
#include <vector>

// The display views of a stage's output as the record the window's plots and
// the older interfaces take.
RDResult rdResultFromViews(const RangeDopplerViews& views);

// The same chain built step by step from the one-shot transforms of
// fftwf_wrapper.h, planning every transform on every call. Slow; kept as the
// yardstick for RangeDopplerProcessor. syncIndex, when given, receives the
// synchronisation index.
RDResult computeRDDataPerCallPlanning(const std::vector<std::complex<float>>& block,
                                      const RangeDopplerReferences& refs,
                                      int* syncIndex = nullptr);

// The range-Doppler stage with its result as an RDResult.
class RangeDopplerProcessor {
public:
    // Plans the chain (see RangeDopplerStage): build one and keep it.
    RangeDopplerProcessor() = default;

    // The chain on one block, returning a 128 x 256 result. Throws
    // std::invalid_argument when refSpectrum4096 holds fewer than 4096 values
    // or refSpectrum128 fewer than 128 (only their first 4096 and 128 are used).
    RDResult process(const std::vector<std::complex<float>>& block,
                     const RangeDopplerReferences& refs);

    // Correlation peak of the last process() call (0 before the first): the
    // offset of the transmitted train in the block.
    int lastSyncIndex() const { return output_.syncIndex; }

    RangeDopplerProcessor(RangeDopplerProcessor&&) noexcept = default;
    RangeDopplerProcessor& operator=(RangeDopplerProcessor&&) noexcept = default;
    RangeDopplerProcessor(const RangeDopplerProcessor&) = delete;
    RangeDopplerProcessor& operator=(const RangeDopplerProcessor&) = delete;

private:
    RangeDopplerStage stage_;
    RangeDopplerOutput output_;
};
