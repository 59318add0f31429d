#include "pipeline.h"

#include "zelt_constants.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

Pipeline::Pipeline(const CfarConfig& detection, const TrackerConfig& tracking, const AngleConfig& angle)
    : detector_(detection), tracker_(tracking), angle_(angle)
{
}

void Pipeline::setAngle(const AngleConfig& angle)
{
    if (angle != angle_.config())
        angle_ = AngleEstimator(angle);
}

void Pipeline::setCalibration(const ChannelCalibration& calibration)
{
    const std::string problem = validateCalibration(calibration);
    if (!problem.empty())
        throw std::invalid_argument(problem);
    calibration_ = calibration;
    haveCalibration_ = true;
}

void Pipeline::clearCalibration()
{
    calibration_ = ChannelCalibration::identity();
    haveCalibration_ = false;
}

CfarDetector& Pipeline::arrayDetector(int looks)
{
    CfarConfig config = detector_.config();
    config.looks = looks;
    std::unique_ptr<CfarDetector>& detector = arrayDetectors_[static_cast<std::size_t>(looks)];
    if (!detector || detector->config() != config)
        detector = std::make_unique<CfarDetector>(config);
    return *detector;
}

namespace {

// How many independent looks the channels' mean power amounts to: for
// channels of covariance R over the map, (tr R)^2 / tr(R^2): 8 for channels
// of independent noise of equal power, 1 for channels that carry the same
// noise (a common interferer). Every cell
// counts, targets too: a target strong enough to dominate the map (40 dB
// over the noise in its cells) is the same on every channel but for its
// phase, and so are its sidelobes and their ripple, which thresholds for
// eight looks would take for targets; it lowers the count, a conservative
// threshold, never a flood of false alarms. Rounded, so the small upward
// bias of an estimate from thousands of cells does not cost a look.
int independentLooks(const std::array<std::vector<std::complex<float>>, NUM_CHANNELS>& maps)
{
    std::complex<double> r[NUM_CHANNELS][NUM_CHANNELS] = {};
    const std::size_t cells = maps[0].size();
    for (std::size_t i = 0; i < cells; ++i)
        for (int a = 0; a < NUM_CHANNELS; ++a) {
            const std::complex<double> x(maps[static_cast<std::size_t>(a)][i]);
            for (int b = a; b < NUM_CHANNELS; ++b)
                r[a][b] += x * std::conj(std::complex<double>(maps[static_cast<std::size_t>(b)][i]));
        }
    double trace = 0.0, traceSquare = 0.0;
    for (int a = 0; a < NUM_CHANNELS; ++a) {
        trace += r[a][a].real();
        traceSquare += std::norm(r[a][a]);
        for (int b = a + 1; b < NUM_CHANNELS; ++b)
            traceSquare += 2.0 * std::norm(r[a][b]);
    }
    if (!(trace > 0.0) || !(traceSquare > 0.0))
        return 1;
    const long looks = std::lround(trace * trace / traceSquare);
    return static_cast<int>(std::clamp<long>(looks, 1, NUM_CHANNELS));
}

}  // namespace

void Pipeline::processChannels(const PipelineInput& in, RadarFrame& out)
{
    using namespace rangedoppler;
    const int sync = rd_.syncIndex;
    std::vector<float>& mean = rd_.map.power;
    std::fill(mean.begin(), mean.end(), 0.0f);
    out.directPath.resize(kPulses);
    constexpr float kShare = 1.0f / NUM_CHANNELS;
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        rangeDoppler_.process({*in.channels[static_cast<std::size_t>(c)], in.references, sync}, channelOut_);
        const float* power = channelOut_.map.power.data();
        for (int i = 0; i < kCells; ++i)
            mean[static_cast<std::size_t>(i)] += kShare * power[i];
        std::vector<std::complex<float>>& map = channelMaps_[static_cast<std::size_t>(c)];
        map.resize(kCells);
        for (int r = 0; r < kRangeBins; ++r)
            for (int k = 0; k < kPulses; ++k)
                map[static_cast<std::size_t>(r * kPulses + k)] = rangeDoppler_.cell(r, k);
        for (int l = 0; l < kPulses; ++l)
            out.directPath[static_cast<std::size_t>(l)][static_cast<std::size_t>(c)] = rangeDoppler_.compressed(0, l);
    }
}

void Pipeline::measureAngles(RadarFrame& out)
{
    out.snapshots.resize(out.detections.size());
    const auto corrections = calibration_.corrections();
    for (std::size_t d = 0; d < out.detections.size(); ++d) {
        const int cell = RangeDopplerViews::index(out.detections[d].rangeBin, out.detections[d].dopplerRow);
        ChannelSnapshot& snapshot = out.snapshots[d];
        for (int c = 0; c < NUM_CHANNELS; ++c)
            snapshot[static_cast<std::size_t>(c)] =
                channelMaps_[static_cast<std::size_t>(c)][static_cast<std::size_t>(cell)];
        if (haveCalibration_)
            applyCalibration(corrections, snapshot);
    }
    angleOut_.azimuthDeg.clear();
    angle_.process({out.snapshots, nullptr}, angleOut_);
    for (std::size_t d = 0; d < out.detections.size(); ++d) {
        const double azimuth = angleOut_.azimuthDeg[d];
        out.detections[d].hasAzimuth = std::isfinite(azimuth);
        out.detections[d].azimuth_deg = std::isfinite(azimuth) ? azimuth : 0.0;
    }
    out.calibrated = haveCalibration_;
    out.beamGridDeg = angle_.gridDeg();
    if (!out.detections.empty()) {
        out.beamDetection = 0;  // strongest first
        angle_.spectrum(out.snapshots.front(), out.beamDb);
    } else {
        out.beamDetection = -1;
        out.beamDb.clear();
    }
}

void Pipeline::setTracking(const TrackerConfig& tracking)
{
    if (tracking != tracker_.config())
        tracker_.setConfig(tracking);
}

void Pipeline::resetTracks()
{
    tracker_.reset();
    haveOrigin_ = false;
}

void Pipeline::setDetection(const CfarConfig& detection)
{
    if (detection != detector_.config())
        detector_ = CfarDetector(detection);
}

void Pipeline::process(const PipelineInput& in, RadarFrame& out)
{
    rangeDoppler_.process({in.block, in.references}, rd_);
    const bool array = in.hasArray();
    if (array)
        processChannels(in, out);
    out.looks = array ? independentLooks(channelMaps_) : 1;
    (array ? arrayDetector(out.looks) : detector_).process(rd_.map, detections_);
    out.detections = detections_.detections;
    out.arrayChannels = array ? NUM_CHANNELS : 0;
    if (array) {
        measureAngles(out);
    } else {
        out.snapshots.clear();
        out.directPath.clear();
        out.calibrated = false;
        out.beamDetection = -1;
        out.beamGridDeg.clear();
        out.beamDb.clear();
    }
    if (!haveOrigin_) {
        origin_ = in.time;
        haveOrigin_ = true;
    }
    tracker_.process({std::chrono::duration<double>(in.time - origin_).count(), out.detections}, tracks_);

    out.serial = ++serial_;
    out.time = in.time;
    out.source = in.source;
    out.channel = in.channel;
    out.carrierHz = detector_.config().carrierHz;
    out.syncIndex = rd_.syncIndex;
    const std::size_t n = std::min<std::size_t>(in.block.size(), NUM_DATA_POINTS);
    out.excerpt.assign(in.block.begin(), in.block.begin() + static_cast<std::ptrdiff_t>(n));
    out.excerpt.resize(NUM_DATA_POINTS);
    // The frame takes the stage's arrays rather than a copy of them; the
    // stage refills whatever it gets back.
    std::swap(out.map, rd_.map);
    std::swap(out.views, rd_.views);
    out.cellsOverThreshold = detections_.cellsOverThreshold;
    out.tracks = tracks_.tracks;
}

std::shared_ptr<const RadarFrame> Pipeline::process(const PipelineInput& in)
{
    auto frame = std::make_shared<RadarFrame>();
    process(in, *frame);
    return frame;
}
