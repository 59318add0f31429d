#pragma once
// What the plan view "态势" shows of a frame, in metres on the ground plane:
// x = r sin(az) across (positive to the right of boresight), y = r cos(az)
// ahead. Only what has an angle can be placed: detections with an azimuth,
// and confirmed tracks (hit or coasting) with one; tentative tracks are left
// out, as on "RD图", since most are one false alarm. No Qt.

#include "radar_frame.h"

#include <cstdint>
#include <vector>

namespace situation {

// The sector drawn, and the rings' spacing: 128 range bins reach about 625 m.
constexpr double kSectorHalfWidthDeg = 90.0;
constexpr double kRingStepM = 100.0;
// Positions of a track's trail, its newest included.
constexpr int kTrailLength = 20;

struct PlanPoint {
    double x = 0;
    double y = 0;
};

PlanPoint planPoint(double range_m, double azimuth_deg);

struct PlacedTrack {
    std::uint64_t id = 0;
    bool coasting = false;
    PlanPoint position;
    std::vector<PlanPoint> trail;  // oldest first, the position last; points without an angle skipped
};

struct Picture {
    std::vector<PlanPoint> detections;
    std::vector<PlacedTrack> tracks;  // in the frame's order
};

Picture picture(const RadarFrame& frame, int trailLength = kTrailLength);

// The ring radii, kRingStepM apart, out to the farthest range bin.
std::vector<double> ringRadii();

}  // namespace situation
