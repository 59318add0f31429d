#include "pipeline.h"

#include "zelt_constants.h"

#include <algorithm>
#include <utility>

Pipeline::Pipeline(const CfarConfig& detection, const TrackerConfig& tracking)
    : detector_(detection), tracker_(tracking)
{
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
    detector_.process(rd_.map, detections_);
    if (!haveOrigin_) {
        origin_ = in.time;
        haveOrigin_ = true;
    }
    tracker_.process({std::chrono::duration<double>(in.time - origin_).count(), detections_.detections}, tracks_);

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
    out.detections = detections_.detections;
    out.cellsOverThreshold = detections_.cellsOverThreshold;
    out.tracks = tracks_.tracks;
}

std::shared_ptr<const RadarFrame> Pipeline::process(const PipelineInput& in)
{
    auto frame = std::make_shared<RadarFrame>();
    process(in, *frame);
    return frame;
}
