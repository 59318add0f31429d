#pragma once
// One target followed from frame to frame, as the tracker reports it in a
// frame (tracker.h). Units and signs as for detections (radar_units.h):
// range relative to the direct path; velocity_mps is the radial velocity,
// positive approaching, so range_rate_mps = -velocity_mps.

#include <cstdint>
#include <vector>

enum class TrackStatus {
    Tentative,  // started by a detection no track took; not yet confirmed
    Confirmed,  // confirmed and hit in this frame
    Coasting,   // confirmed, missed in this frame: the filter's prediction
};

// "tentative", "confirmed", "coasting": the words of the CSV.
const char* trackStatusName(TrackStatus status);

struct TrackPoint {  // one frame of a track's trail
    double range_m = 0;
    double velocity_mps = 0;
    bool hasAzimuth = false;
    double azimuth_deg = 0;
};

struct Track {
    std::uint64_t id = 0;  // from 1, never reused by one tracker
    TrackStatus status = TrackStatus::Tentative;
    double range_m = 0;         // filtered
    double range_rate_mps = 0;  // d(range)/dt, negative approaching
    double velocity_mps = 0;    // radial, positive approaching
    bool hasAzimuth = false;    // once a detection with an angle has hit it
    double azimuth_deg = 0;
    double azimuth_rate_dps = 0;
    double snr_db = 0;          // of the last detection that hit it
    int age = 0;                // frames since it started, this one included
    int hits = 0;               // frames with a detection
    int misses = 0;             // consecutive frames without one, up to this one
    double sigma_range_m = 0;   // standard deviations of the filtered estimates
    double sigma_velocity_mps = 0;
    double sigma_azimuth_deg = 0;
    std::vector<TrackPoint> history;  // the last frames, oldest first, this frame last
};
