/*
 * Picks the spatial spectrum to chart. It recomputes the spectrum for a picked detection other
 * than the frame's own, otherwise copies the frame's spectrum, and otherwise keeps the previous
 * one.
 */
#include "beam_pattern.h"

#include <algorithm>
#include <cmath>
#include <limits>

BeamPatternChoice::BeamPatternChoice(const AngleConfig& config) : estimator_(config) {}

void BeamPatternChoice::setAngleConfig(const AngleConfig& config)
{
    // The estimator is rebuilt only when the config changes, so its working arrays are kept across
    // frames.
    if (config != estimator_.config())
        estimator_ = AngleEstimator(config);
}

bool BeamPatternChoice::update(const RadarFrame& frame, int picked)
{
    // A pick needs both a detection and a snapshot at that index; -1 or a stale index falls
    // through to the frame's own spectrum.
    const bool pickable = picked >= 0 && picked < static_cast<int>(frame.detections.size()) &&
                          picked < static_cast<int>(frame.snapshots.size());
    // The frame's own spectrum serves the pick too when it is the same
    // detection, so the estimate runs only for another one.
    if (pickable && picked != frame.beamDetection) {
        estimator_.spectrum(frame.snapshots[static_cast<std::size_t>(picked)], db_);
        grid_ = estimator_.gridDeg();
        detection_ = picked;
        return true;
    }
    if (frame.beamDetection >= 0 && !frame.beamDb.empty() && frame.beamDb.size() == frame.beamGridDeg.size()) {
        grid_ = frame.beamGridDeg;
        db_ = frame.beamDb;
        detection_ = frame.beamDetection;
        return true;
    }
    return false;
}

double BeamPatternChoice::peakDeg() const
{
    if (db_.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const auto top = std::max_element(db_.begin(), db_.end());
    return grid_[static_cast<std::size_t>(top - db_.begin())];
}
