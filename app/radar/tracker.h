#pragma once
// Tracks: the detections of consecutive frames joined into targets with a
// stable identifier.
//
// Each track runs a constant-velocity Kalman filter on the state
// [range (m), range rate (m/s)], measured directly by a detection as
// [range_m, -velocity_mps]: the radial velocity is positive approaching, the
// range rate negative, so the Doppler is a measurement of the state and two
// targets at one range with different velocities stay apart. Where
// detections carry an azimuth, a second, independent constant-velocity filter
// follows [azimuth (deg), azimuth rate (deg/s)]. Process noise is a white
// acceleration held over each interval (sigma per config).
//
// Association: every (track, detection) pair is gated by the squared
// Mahalanobis distance d2 of the innovation against the chi-square quantile
// gateProbability with as many degrees of freedom as the pair measures (2,
// or 3 with azimuth on both sides). Gated pairs cost d2 - gate, which is
// negative; each track may also stay unassigned at cost 0. The optimal
// global assignment (assignment.h) of that problem is what each frame uses,
// so no track takes another's detection just because it came first. It is
// solved twice: first for the confirmed (and coasting) tracks, then for the
// tentative ones with the detections left, so that a track started by one
// detection (often a false alarm) cannot take a confirmed track's
// detection; the leftovers start tentative tracks.
//
// Life: every detection no track takes starts a tentative track. A
// tentative track is confirmed once it has confirmHits hits in the last
// confirmWindow frames, and dropped after tentativeDeleteMisses consecutive
// misses; a confirmed track missed in a frame coasts on its prediction and
// is dropped after deleteMisses consecutive misses. Identifiers count up from
// 1 and are never reused by one Tracker, reset() included.
//
// Time: frames are stepped by the difference of their time stamps; a stamp
// that is not finite or not after the previous one, or any stamp when
// fixedInterval is set (playback, offline sequences), steps by frameInterval_s.
//
// Thread rules: a Tracker is used by one thread at a time. Once its arrays
// have grown to the largest frame seen, process allocates nothing (a track's
// trail reuses the storage of a dropped one).

#include "assignment.h"
#include "detection.h"
#include "track.h"

#include <cstdint>
#include <string>
#include <vector>

struct TrackerConfig {
    int confirmHits = 2;            // hits ...
    int confirmWindow = 3;          // ... in this many frames (at most 32) confirm a track
    int deleteMisses = 5;           // consecutive misses that drop a confirmed track
    int tentativeDeleteMisses = 1;  // ... and a tentative one
    double gateProbability = 0.999; // chi-square quantile of the gate (13.8 for 2 degrees of freedom)
    double sigmaRange_m = 1.5;      // measurement noise of a detection
    double sigmaVelocity_mps = 0.5;
    double sigmaAzimuth_deg = 2.0;
    double accelerationSigma_mps2 = 1.0;     // process noise, range
    double azimuthAccelerationSigma_dps2 = 5.0;  // process noise, azimuth
    double initialAzimuthRateSigma_dps = 10.0;   // a new azimuth filter's rate uncertainty
    double frameInterval_s = 0.2;   // nominal interval between frames
    bool fixedInterval = false;     // step by frameInterval_s whatever the time stamps
    int historyLength = 20;         // frames of trail per track

    bool operator==(const TrackerConfig& o) const;
    bool operator!=(const TrackerConfig& o) const { return !(*this == o); }
};

// Empty when the configuration can be used, else one line saying what is wrong.
std::string validateTrackerConfig(const TrackerConfig& config);

// Squared-distance threshold of a chi-square gate: P(chi2_dof <= x) =
// probability, for 1 to 3 degrees of freedom.
double chiSquareQuantile(double probability, int dof);

struct TrackerInput {
    double time_s = 0;  // time stamp of the frame, seconds (any origin)
    const std::vector<Detection>& detections;
};

struct TrackerOutput {
    std::vector<Track> tracks;  // live tracks after this frame, by identifier
    // Per input detection, the identifier of the track it hit or started.
    std::vector<std::uint64_t> detectionTrack;
};

class Tracker {
public:
    // Throws std::invalid_argument with validateTrackerConfig's line.
    explicit Tracker(const TrackerConfig& config = TrackerConfig());

    const TrackerConfig& config() const { return config_; }
    // Drops every track; identifiers go on counting from where they were.
    void reset();
    // Same errors as the constructor; the tracks live on under the new settings.
    void setConfig(const TrackerConfig& config);

    void process(const TrackerInput& in, TrackerOutput& out);

    std::uint64_t lastId() const { return nextId_ - 1; }

private:
    struct State {
        std::uint64_t id = 0;
        TrackStatus status = TrackStatus::Tentative;
        double x[2] = {0, 0};     // range, range rate
        double P[3] = {0, 0, 0};  // covariance: rr, rv, vv
        bool hasAzimuth = false;
        double a[2] = {0, 0};     // azimuth, azimuth rate
        double A[3] = {0, 0, 0};
        double snr_db = 0;
        int age = 0, hits = 0, misses = 0;
        std::uint32_t hitBits = 0;  // bit 0 = this frame
        std::vector<TrackPoint> trail;  // ring of historyLength points
        int trailNext = 0, trailSize = 0;
        bool alive = true;
    };

    void associate(const std::vector<Detection>& dets, bool confirmed);
    void predict(State& s, double dt) const;
    void update(State& s, const Detection& d) const;
    void start(State& s, const Detection& d);
    void startAzimuth(State& s, double azimuth_deg) const;
    bool gate(const State& s, const Detection& d, double& cost) const;
    void record(State& s) const;
    void report(const State& s, Track& t) const;

    TrackerConfig config_;
    double gates_[4] = {0, 0, 0, 0};  // by degrees of freedom
    std::vector<State> states_;       // [0, live_) in use, by identifier; the rest kept for reuse
    std::size_t live_ = 0;
    std::uint64_t nextId_ = 1;
    bool started_ = false;
    double lastTime_ = 0;

    AssignmentSolver solver_;
    std::vector<int> columns_;   // detection of each gated column
    std::vector<int> columnOf_;  // gated column of each detection, or -1
    std::vector<int> rows_;      // track of each row of the problem
    std::vector<double> cost_;   // every pair, [row][detection]
    std::vector<double> problem_;
    std::vector<int> rowToCol_;
    std::vector<int> assigned_;  // detection of each track, or -1
    std::vector<char> taken_;
};
