#pragma once
// What the cursor reads on the plots: the cell of "RD图" under a point of its
// axes, that cell's physical values taken from the frame the map was drawn
// from, the two-marker difference, and the texts the readout labels show.
// Plain values and functions, no widgets, so that every step from axis
// coordinates to text can be checked on its own.

#include "radar_frame.h"

#include <QString>

#include <optional>

// One cell of the range-Doppler map.
struct RdCell {
    int rangeBin = 0;
    int dopplerRow = 0;
    bool operator==(const RdCell& o) const { return rangeBin == o.rangeBin && dopplerRow == o.dopplerRow; }
};

// The one place here that knows where the cells of "RD图" lie on its axes
// (rd_axes.h: cells, whatever unit the ticks are labelled in); the readout
// and the markers go through these two only.
// The cell under a point of the axes (nearest centre); none off the map.
std::optional<RdCell> rdCellAtAxes(double key, double value);
// Where a (possibly fractional) cell lies on the axes, for drawing on the map.
void rdAxesOfCell(double rangeBin, double dopplerRow, double* key, double* value);

// A cell's physical values in one frame.
struct RdReading {
    RdCell cell;
    double range_m = 0;
    double velocity_mps = 0;  // positive approaching
    double db = 0;            // the scale of "RD图"
};

// None when the frame has no map (an empty frame) or the cell is off it.
// A frame without a carrier converts velocities with the default one, as
// the axes do.
std::optional<RdReading> readRdCell(const RadarFrame& frame, RdCell cell);

struct RdDelta {
    double range_m = 0;
    double velocity_mps = 0;
    double db = 0;
};
// second - first.
RdDelta rdDifference(const RdReading& first, const RdReading& second);

// The markers clicked on "RD图": the first click places one, the second a
// second one (and with it the difference), a third starts again with one.
class MarkerPair {
public:
    void place(const RdReading& reading);
    void clear() { count_ = 0; }
    int count() const { return count_; }
    const RdReading& marker(int k) const { return markers_[k]; }
    std::optional<RdDelta> delta() const;

private:
    RdReading markers_[2];
    int count_ = 0;
};

// The labels' texts, in the units each plot is drawn in.
QString rdReadoutText(const RdReading& reading);
QString rdMarkerText(const MarkerPair& markers);  // empty without markers
QString waveformReadoutText(int sample, double amplitude);
QString spectrumReadoutText(double timeUs, double frequencyMHz, double db);
QString echoReadoutText(int rangeBin, int pulse, double magnitude);
QString cellReadoutText(double key, double value, double cellValue);
