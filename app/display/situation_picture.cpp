/*
 * Turns a radar frame into plan-view points in metres. planPoint maps range and azimuth to x
 * across and y ahead. picture applies planPoint to every detection that has an azimuth and to
 * every non-tentative track that has one, and builds each track's trail from the tail of its
 * history. ringRadii lists the range-ring radii out to the farthest range bin.
 */
#include "situation_picture.h"

#include "radar_units.h"

#include <algorithm>
#include <cmath>

namespace situation {

PlanPoint planPoint(double range_m, double azimuth_deg)
{
    const double az = azimuth_deg * M_PI / 180.0;
    // At 30° and 100 m this gives x = 50, y ≈ 86.6; at 0° the point lies straight ahead (x = 0),
    // and at +90° it lies fully to the right.
    return {range_m * std::sin(az), range_m * std::cos(az)};
}

Picture picture(const RadarFrame& frame, int trailLength)
{
    Picture p;
    for (const Detection& d : frame.detections)
        if (d.hasAzimuth)
            p.detections.push_back(planPoint(d.range_m, d.azimuth_deg));
    for (const Track& t : frame.tracks) {
        if (t.status == TrackStatus::Tentative || !t.hasAzimuth)
            continue;
        PlacedTrack placed;
        placed.id = t.id;
        placed.coasting = t.status == TrackStatus::Coasting;
        placed.position = planPoint(t.range_m, t.azimuth_deg);
        // A negative trailLength clamps to 0, which leaves the trail empty. With n = 20 and 25
        // history entries, the trail starts at index 5.
        const std::size_t n = static_cast<std::size_t>(std::max(trailLength, 0));
        const std::size_t first = t.history.size() > n ? t.history.size() - n : 0;
        for (std::size_t k = first; k < t.history.size(); ++k)
            if (t.history[k].hasAzimuth)
                placed.trail.push_back(planPoint(t.history[k].range_m, t.history[k].azimuth_deg));
        p.tracks.push_back(std::move(placed));
    }
    return p;
}

std::vector<double> ringRadii()
{
    std::vector<double> radii;
    const double farthest = radar::rangeBinToMetres(radar::kRangeBins - 1);
    // The rings stop at the last multiple of kRingStepM that is not beyond the farthest bin. The
    // list is empty if that bin is nearer than one step.
    for (double r = kRingStepM; r <= farthest; r += kRingStepM)
        radii.push_back(r);
    return radii;
}

}  // namespace situation
