#pragma once
// Which spatial spectrum the receive page's beam chart shows: the one of the
// detection picked in the "目标" table when there is one, computed here from
// its calibrated snapshot, else the frame's own (its strongest detection). A
// frame without detections leaves the last spectrum standing, so the chart
// does not blank between frames. Qt-free.
//
// Thread rules: one thread at a time (the estimator keeps working arrays).

#include "doa.h"
#include "radar_frame.h"

#include <vector>

class BeamPatternChoice {
public:
    explicit BeamPatternChoice(const AngleConfig& config = AngleConfig());

    // The element spacing and method the spectra of picked detections are
    // computed with; the runtime's, so they match the frame's own.
    void setAngleConfig(const AngleConfig& config);

    // Takes the spectrum for `frame` with detection `picked` (its index in
    // frame.detections; -1 for none). False when the frame has none to
    // give and the last one stays.
    bool update(const RadarFrame& frame, int picked);

    bool empty() const { return db_.empty(); }
    const std::vector<double>& gridDeg() const { return grid_; }
    const std::vector<double>& db() const { return db_; }  // dB below the peak
    int detection() const { return detection_; }           // whose spectrum, in the frame it came from
    double peakDeg() const;                                // NaN when empty

private:
    AngleEstimator estimator_;
    std::vector<double> grid_;
    std::vector<double> db_;
    int detection_ = -1;
};
