#pragma once
// The radar stages in order: range-Doppler, detection, tracking. One call
// turns a received block into one RadarFrame. The runtime runs it on its thread every
// update; zelt-rd and the benchmarks call the same class, so the program and
// the offline tool compute the same frames.
//
// Thread rules: a Pipeline is used by one thread at a time (it owns the
// stages' working arrays). setDetection, setTracking and resetTracks may be
// called between process calls on that thread; whoever takes settings from
// another thread hands them over under a lock of its own.

#include "calibration.h"
#include "cfar_detector.h"
#include "doa.h"
#include "radar_frame.h"
#include "range_doppler_stage.h"
#include "tracker.h"

#include <array>
#include <chrono>
#include <complex>
#include <memory>
#include <string>
#include <vector>

struct PipelineInput {
    const std::vector<std::complex<float>>& block;
    const RangeDopplerReferences& references;
    std::string source;
    int channel = 0;
    std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
    // Every receive channel of the block, in channel order, where the source
    // has them (`block` is then the selected one among them, and its
    // synchronisation serves all eight so their phases stay comparable).
    // All null: the block is the only channel and no angle is measured.
    std::array<const std::vector<std::complex<float>>*, NUM_CHANNELS> channels{};

    bool hasArray() const
    {
        for (const auto* c : channels)
            if (!c)
                return false;
        return true;
    }
};

class Pipeline {
public:
    // Plans the range-Doppler stage (see RangeDopplerStage) and prepares the
    // detector; throws std::invalid_argument for a detection configuration
    // validateCfarConfig refuses.
    // Tracking settings are checked as validateTrackerConfig says, with the
    // same exception.
    explicit Pipeline(const CfarConfig& detection = CfarConfig(), const TrackerConfig& tracking = TrackerConfig(),
                      const AngleConfig& angle = AngleConfig());

    // Replaces the detector when the configuration differs; same errors.
    void setDetection(const CfarConfig& detection);
    const CfarConfig& detection() const { return detector_.config(); }

    // New tracking settings apply from the next frame on; the tracks go on.
    void setTracking(const TrackerConfig& tracking);
    const TrackerConfig& tracking() const { return tracker_.config(); }
    // The angle estimator's settings (method, element spacing); replaces the
    // estimator when they differ. Throws std::invalid_argument for what
    // validateAngleConfig refuses.
    void setAngle(const AngleConfig& angle);
    const AngleConfig& angle() const { return angle_.config(); }
    // The receive calibration applied to the channels before angles are
    // measured; clearCalibration applies none. Throws std::invalid_argument
    // for what validateCalibration refuses.
    void setCalibration(const ChannelCalibration& calibration);
    void clearCalibration();
    bool hasCalibration() const { return haveCalibration_; }

    // Forgets every track (a new source, a new file): the next frame starts
    // afresh, its time the origin; identifiers go on counting.
    void resetTracks();

    // Fills `out` from one block; the serial number counts up from 1. The
    // tracker steps by the time stamps (seconds since the first frame after
    // construction or resetTracks), or by the nominal interval where its
    // settings say so.
    void process(const PipelineInput& in, RadarFrame& out);
    std::shared_ptr<const RadarFrame> process(const PipelineInput& in);

    // The range-Doppler stage alone, for callers that want only the views.
    void rangeDoppler(const RangeDopplerInput& in, RangeDopplerOutput& out) { rangeDoppler_.process(in, out); }

private:
    // Array mode: every channel through the range-Doppler stage on the
    // selected channel's synchronisation, their mean power into rd_.map,
    // their complex maps and direct paths kept for the angles.
    void processChannels(const PipelineInput& in, RadarFrame& out);
    void measureAngles(RadarFrame& out);

    // The detector of array blocks: the same settings, cells of `looks`
    // looks. Made when first needed and again when the settings change.
    CfarDetector& arrayDetector(int looks);

    RangeDopplerStage rangeDoppler_;
    RangeDopplerOutput channelOut_;
    std::array<std::unique_ptr<CfarDetector>, NUM_CHANNELS + 1> arrayDetectors_;  // by looks
    std::array<std::vector<std::complex<float>>, NUM_CHANNELS> channelMaps_;  // [channel][cell]
    CfarDetector detector_;
    RangeDopplerOutput rd_;
    CfarOutput detections_;
    Tracker tracker_;
    TrackerOutput tracks_;
    AngleEstimator angle_;
    AngleOutput angleOut_;
    ChannelCalibration calibration_ = ChannelCalibration::identity();
    bool haveCalibration_ = false;
    bool haveOrigin_ = false;
    std::chrono::system_clock::time_point origin_;
    std::uint64_t serial_ = 0;
};
