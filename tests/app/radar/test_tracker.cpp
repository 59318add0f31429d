// Tracks from scenes of moving targets: detections drawn from the motion
// model with measurement noise and false alarms (track_scene.h), and one
// scene through the whole chain. A target is one track under one identifier
// from its second or third frame on, with its range rate; crossing targets
// and targets at one range keep theirs; a target that leaves briefly comes
// back under its identifier and one that leaves for longer under a new one;
// false alarms alone confirm nothing that lasts.

#include "pipeline.h"
#include "radar_scene.h"
#include "track_scene.h"
#include "tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using track_scene::Mover;
using track_scene::Noise;
using track_scene::Scene;
using track_scene::Truth;

struct Recorded {
    std::vector<TrackerOutput> out;
    std::vector<std::vector<Truth>> truth;
};

Recorded runScene(Scene& scene, int frames, const TrackerConfig& config = TrackerConfig())
{
    Tracker tracker(config);
    Recorded r;
    std::vector<Detection> dets;
    r.out.resize(static_cast<std::size_t>(frames));
    r.truth.resize(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        scene.frame(k, dets, r.truth[static_cast<std::size_t>(k)]);
        tracker.process({scene.time(k), dets}, r.out[static_cast<std::size_t>(k)]);
    }
    return r;
}

const Track* findTrack(const TrackerOutput& out, std::uint64_t id)
{
    for (const Track& t : out.tracks)
        if (t.id == id)
            return &t;
    return nullptr;
}

// Frames in which each track was reported with status confirmed.
std::map<std::uint64_t, int> confirmedFrames(const Recorded& r)
{
    std::map<std::uint64_t, int> n;
    for (const TrackerOutput& o : r.out)
        for (const Track& t : o.tracks)
            if (t.status == TrackStatus::Confirmed)
                ++n[t.id];
    return n;
}

struct SceneCase {
    const char* name;
    std::vector<Mover> movers;
    int frames;
    double pfa;  // false alarms: pfa x 32768 cells a frame
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class TrackedScene : public ::testing::TestWithParam<SceneCase> {};

// Every target detected in every frame: all its detections go to one track,
// confirmed from its second or third frame on, whose range and range rate
// match the target after 10 frames; false alarms confirm nothing that lasts.
TEST_P(TrackedScene, EachTargetIsOneTrackUnderOneIdentifier)
{
    const SceneCase& c = GetParam();
    const Noise noise{1.0, 0.2, 1.0};
    Scene scene(c.movers, noise, 1.0, c.pfa, 77);
    const Recorded r = runScene(scene, c.frames);

    std::set<std::uint64_t> targetIds;
    for (std::size_t m = 0; m < c.movers.size(); ++m) {
        SCOPED_TRACE("target " + std::to_string(m));
        std::uint64_t id = 0;
        int confirmedFrom = -1;
        for (int k = 0; k < c.frames; ++k) {
            const TrackerOutput& o = r.out[static_cast<std::size_t>(k)];
            const Truth& truth = r.truth[static_cast<std::size_t>(k)][m];
            ASSERT_GE(truth.detection, 0);
            const std::uint64_t hit = o.detectionTrack[static_cast<std::size_t>(truth.detection)];
            if (k == 0)
                id = hit;
            ASSERT_EQ(hit, id) << "frame " << k;
            const Track* t = findTrack(o, id);
            ASSERT_NE(t, nullptr) << "frame " << k;
            if (t->status == TrackStatus::Confirmed && confirmedFrom < 0)
                confirmedFrom = k;
            if (confirmedFrom >= 0) {
                EXPECT_EQ(t->status, TrackStatus::Confirmed) << "frame " << k;
            }
            if (k >= 10) {
                EXPECT_NEAR(t->range_rate_mps, -truth.velocity_mps, 0.5) << "frame " << k;
                EXPECT_NEAR(t->velocity_mps, truth.velocity_mps, 0.5) << "frame " << k;
                EXPECT_NEAR(t->range_m, truth.range_m, 3.0) << "frame " << k;
                if (c.movers[m].hasAzimuth) {
                    EXPECT_NEAR(t->azimuth_deg, truth.azimuth_deg, 3.0) << "frame " << k;
                }
            }
        }
        EXPECT_GE(confirmedFrom, 1);
        EXPECT_LE(confirmedFrom, 2);
        targetIds.insert(id);
    }
    EXPECT_EQ(targetIds.size(), c.movers.size()) << "two targets share a track";
    for (const auto& n : confirmedFrames(r))
        if (!targetIds.count(n.first)) {
            EXPECT_LE(n.second, 3) << "a false track " << n.first << " stayed confirmed";
        }
}

Mover inAngle(Mover m, double azimuth, double rate)
{
    m.hasAzimuth = true;
    m.azimuth0_deg = azimuth;
    m.azimuthRate_dps = rate;
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, TrackedScene,
    ::testing::Values(
        SceneCase{"Approaching", {{400, 15}}, 30, 0},
        SceneCase{"Receding", {{100, -12}}, 30, 1e-4},
        SceneCase{"AlmostStill", {{300, 0.8}}, 30, 1e-4},
        // Crossing after 50 frames, 20 m/s apart.
        SceneCase{"CrossingFast", {{150, -10}, {350, 10}}, 80, 1e-4},
        // Crossing after about 83 frames, 3 m/s apart.
        SceneCase{"CrossingSlowly", {{250, -1.5}, {300, 1.5}}, 120, 1e-4},
        // One range at the start, then 0.8 m apart per frame.
        SceneCase{"SameRange", {{300, 2}, {300, -2}}, 40, 1e-4},
        // Three at one range, velocities 2 m/s apart.
        SceneCase{"SameRangeThree", {{200, 4}, {200, 2}, {200, 0}}, 40, 0},
        // One range and one velocity, told apart by their angles.
        SceneCase{"SameRangeAndVelocity", {inAngle({300, 5}, -20, 1), inAngle({300, 5}, 20, -1)}, 40, 1e-4}),
    [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

struct GapCase {
    int gap;      // frames without a detection
    bool sameId;  // picked up again under its identifier
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.gap << " frames away"; }

class Absence : public ::testing::TestWithParam<GapCase> {};

// Away for fewer frames than a confirmed track may miss, a target coasts on
// its prediction and comes back under its identifier; away for as many or
// more, its track is dropped and it comes back as a new one.
TEST_P(Absence, CoastsOrStartsAgain)
{
    const GapCase& c = GetParam();
    constexpr int kLeave = 10;
    Mover m{300, 5};
    for (int k = kLeave; k < kLeave + c.gap; ++k)
        m.absent.push_back(k);
    Scene scene({m}, Noise{1.0, 0.2, 1.0}, 1.0, 1e-4, 5 + static_cast<std::uint64_t>(c.gap));
    const int frames = kLeave + c.gap + 5;
    const Recorded r = runScene(scene, frames);

    auto idAt = [&](int k) {
        const Truth& t = r.truth[static_cast<std::size_t>(k)][0];
        return r.out[static_cast<std::size_t>(k)].detectionTrack[static_cast<std::size_t>(t.detection)];
    };
    const std::uint64_t before = idAt(kLeave - 1);
    for (int k = kLeave; k < kLeave + c.gap; ++k) {
        const Track* t = findTrack(r.out[static_cast<std::size_t>(k)], before);
        const int missed = k - kLeave + 1;
        if (missed >= TrackerConfig().deleteMisses) {
            EXPECT_EQ(t, nullptr) << "frame " << k;
            continue;
        }
        ASSERT_NE(t, nullptr) << "frame " << k;
        EXPECT_EQ(t->status, TrackStatus::Coasting);
        EXPECT_EQ(t->misses, missed);
        EXPECT_NEAR(t->range_m, r.truth[static_cast<std::size_t>(k)][0].range_m, 3.0) << "the prediction, frame " << k;
    }
    const int back = kLeave + c.gap;
    const std::uint64_t after = idAt(back);
    if (c.sameId) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(findTrack(r.out[static_cast<std::size_t>(back)], after)->status, TrackStatus::Confirmed);
    } else {
        EXPECT_GT(after, before);
        for (int k = back; k < frames; ++k)
            EXPECT_EQ(findTrack(r.out[static_cast<std::size_t>(k)], before), nullptr);
        EXPECT_EQ(findTrack(r.out[static_cast<std::size_t>(back + 1)], after)->status, TrackStatus::Confirmed);
    }
}

INSTANTIATE_TEST_SUITE_P(Tracker, Absence,
                         ::testing::Values(GapCase{1, true}, GapCase{3, true}, GapCase{4, true}, GapCase{5, false},
                                           GapCase{6, false}),
                         [](const ::testing::TestParamInfo<GapCase>& info) {
                             return "Gap" + std::to_string(info.param.gap);
                         });

// False alarms alone, at Pfa 1e-4 over the map's 32768 cells (3.3 a frame)
// for 200 frames: no track stays confirmed for more than 3 frames.
TEST(Tracker, FalseAlarmsConfirmNothingThatLasts)
{
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        Scene scene({}, Noise{}, 1.0, 1e-4, seed);
        const Recorded r = runScene(scene, 200);
        std::size_t created = 0;
        for (const TrackerOutput& o : r.out)
            created += o.detectionTrack.size();
        EXPECT_GT(created, 500u) << "the scene has its false alarms";
        for (const auto& n : confirmedFrames(r))
            EXPECT_LE(n.second, 3) << "seed " << seed << ", track " << n.first;
        // Each false track is tentative for one frame, so confirmation needs
        // the next false alarm inside its gate (about 1 in 1000): a few at
        // most over 200 frames.
        EXPECT_LE(confirmedFrames(r).size(), 4u) << "seed " << seed;
    }
}

struct LifeCase {
    const char* name;
    TrackerConfig config;
    const char* hits;      // per frame: H detected, M missed
    const char* statuses;  // per frame: T tentative, C confirmed, O coasting, - dropped
};

void PrintTo(const LifeCase& c, std::ostream* os) { *os << c.name; }

TrackerConfig life(int confirmHits, int window, int deleteMisses, int tentativeMisses)
{
    TrackerConfig c;
    c.confirmHits = confirmHits;
    c.confirmWindow = window;
    c.deleteMisses = deleteMisses;
    c.tentativeDeleteMisses = tentativeMisses;
    return c;
}

class TrackLife : public ::testing::TestWithParam<LifeCase> {};

TEST_P(TrackLife, FollowsItsSettings)
{
    const LifeCase& c = GetParam();
    Tracker tracker(c.config);
    TrackerOutput out;
    Detection d;
    d.range_m = 200;
    d.velocity_mps = 0;
    const std::vector<Detection> one{d}, none;
    const std::string hits = c.hits, expected = c.statuses;
    std::string got;
    for (std::size_t k = 0; k < hits.size(); ++k) {
        tracker.process({0.2 * static_cast<double>(k), hits[k] == 'H' ? one : none}, out);
        const Track* t = findTrack(out, 1);
        got += !t ? '-' : t->status == TrackStatus::Tentative ? 'T' : t->status == TrackStatus::Confirmed ? 'C' : 'O';
        if (t) {
            EXPECT_EQ(t->age, static_cast<int>(k) + 1);
            EXPECT_EQ(t->hits, static_cast<int>(std::count(hits.begin(), hits.begin() + static_cast<long>(k) + 1, 'H')));
        }
    }
    EXPECT_EQ(got, expected) << "for " << hits;
}

INSTANTIATE_TEST_SUITE_P(
    Tracker, TrackLife,
    ::testing::Values(LifeCase{"ConfirmedOnTheSecondHit", TrackerConfig(), "HHH", "TCC"},
                      LifeCase{"TentativeDroppedOnAMiss", TrackerConfig(), "HMH", "T--"},
                      LifeCase{"CoastsThenDroppedOnTheFifthMiss", TrackerConfig(), "HHMMMMMH", "TCOOOO--"},
                      LifeCase{"CoastingHitIsConfirmed", TrackerConfig(), "HHMMHM", "TCOOCO"},
                      LifeCase{"ThreeInFour", life(3, 4, 5, 2), "HMHH", "TTTC"},
                      LifeCase{"ThreeInFourNotMet", life(3, 4, 5, 2), "HMHMHMM", "TTTTTT-"},
                      LifeCase{"OneHitConfirms", life(1, 1, 2, 1), "HMMH", "CO--"}),
    [](const ::testing::TestParamInfo<LifeCase>& info) { return std::string(info.param.name); });

// Identifiers count up from 1, one per track started, and a reset does not
// start them again.
TEST(Tracker, IdentifiersAreNeverReused)
{
    Tracker tracker;
    TrackerOutput out;
    std::vector<Detection> dets(3);
    for (int i = 0; i < 3; ++i) {
        dets[static_cast<std::size_t>(i)].range_m = 100.0 + 150.0 * i;
        dets[static_cast<std::size_t>(i)].velocity_mps = 5.0 * i;
    }
    tracker.process({0.0, dets}, out);
    EXPECT_EQ(out.detectionTrack, (std::vector<std::uint64_t>{1, 2, 3}));
    tracker.process({0.2, {}}, out);  // tentative tracks missed: dropped
    EXPECT_TRUE(out.tracks.empty());
    tracker.process({0.4, dets}, out);
    EXPECT_EQ(out.detectionTrack, (std::vector<std::uint64_t>{4, 5, 6}));
    tracker.reset();
    tracker.process({0.6, dets}, out);
    EXPECT_EQ(out.detectionTrack, (std::vector<std::uint64_t>{7, 8, 9}));
    ASSERT_EQ(out.tracks.size(), 3u);
    EXPECT_EQ(out.tracks[0].age, 1);
    EXPECT_EQ(tracker.lastId(), 9u);
}

// A track started by one detection (a false alarm beside a target) does not
// take the detection a confirmed track expects, even where it lies nearer
// to the new track's prediction: confirmed tracks choose first.
TEST(Tracker, ConfirmedTracksChooseFirst)
{
    Tracker tracker;
    TrackerOutput out;
    auto at = [](double range, double velocity) {
        Detection d;
        d.range_m = range;
        d.velocity_mps = velocity;
        return d;
    };
    constexpr double v = 5.0;
    int k = 0;
    for (; k < 6; ++k)
        tracker.process({0.2 * k, {at(300 - v * 0.2 * k, v)}}, out);
    ASSERT_EQ(out.tracks.size(), 1u);
    const std::uint64_t target = out.tracks[0].id;
    // The target where expected, and a false alarm 2.5 m beyond it.
    const double expected = 300 - v * 0.2 * k;
    tracker.process({0.2 * k, {at(expected, v), at(expected + 2.5, v)}}, out);
    ASSERT_EQ(out.detectionTrack[0], target);
    const std::uint64_t falseTrack = out.detectionTrack[1];
    ++k;
    // The target's next detection, 2 m off its prediction, lies on the
    // false track's prediction.
    const double next = 300 - v * 0.2 * k + 2.0;
    tracker.process({0.2 * k, {at(next, v)}}, out);
    EXPECT_EQ(out.detectionTrack[0], target);
    ASSERT_EQ(out.tracks.size(), 1u) << "the false track, missed, is dropped";
    EXPECT_EQ(out.tracks[0].status, TrackStatus::Confirmed);
    EXPECT_NE(falseTrack, target);
}

struct TimeCase {
    const char* name;
    double interval_s;   // between time stamps
    bool fixedInterval;
    double stepped_s;    // what the tracker should step by
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class FrameTime : public ::testing::TestWithParam<TimeCase> {};

// A target approaching at 10 m/s: its range falls, range rate -10 m/s,
// velocity +10 m/s; missed, it coasts on by the time between stamps (or by
// the nominal interval where the settings say so). Its trail holds its last
// positions, oldest first.
TEST_P(FrameTime, StepsTheFilter)
{
    const TimeCase& c = GetParam();
    TrackerConfig config;
    config.fixedInterval = c.fixedInterval;
    config.historyLength = 8;
    Tracker tracker(config);
    TrackerOutput out;
    constexpr double v = 10.0, r0 = 400.0;
    int k = 0;
    for (; k < 12; ++k) {
        Detection d;
        d.range_m = r0 - v * k * c.stepped_s;
        d.velocity_mps = v;
        tracker.process({k * c.interval_s, {d}}, out);
    }
    ASSERT_EQ(out.tracks.size(), 1u);
    const Track hit = out.tracks[0];  // a copy: the next frame overwrites out
    EXPECT_NEAR(hit.range_rate_mps, -v, 1e-6);
    EXPECT_NEAR(hit.velocity_mps, v, 1e-6);
    EXPECT_NEAR(hit.range_m, r0 - v * 11 * c.stepped_s, 1e-6);
    ASSERT_EQ(hit.history.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(hit.history[i].range_m, r0 - v * static_cast<double>(4 + i) * c.stepped_s, 1e-6);

    tracker.process({k * c.interval_s, {}}, out);
    ASSERT_EQ(out.tracks.size(), 1u);
    EXPECT_EQ(out.tracks[0].status, TrackStatus::Coasting);
    EXPECT_NEAR(out.tracks[0].range_m, r0 - v * k * c.stepped_s, 1e-6);
    EXPECT_GT(out.tracks[0].sigma_range_m, hit.sigma_range_m) << "a prediction is less certain";
    EXPECT_NEAR(out.tracks[0].history.back().range_m, out.tracks[0].range_m, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Tracker, FrameTime,
                         ::testing::Values(TimeCase{"Live", 0.2, false, 0.2}, TimeCase{"Slower", 0.5, false, 0.5},
                                           TimeCase{"FixedInterval", 0.003, true, 0.2},
                                           TimeCase{"SameStamp", 0.0, false, 0.2}),
                         [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

// The filter's uncertainty shrinks with hits towards what the measurement
// noise allows, and stays there.
TEST(Tracker, SigmasSettleBelowTheMeasurementNoise)
{
    Scene scene({{300, 5}}, Noise{1.5, 0.5, 1.0}, 1.0, 0, 9);
    const Recorded r = runScene(scene, 30);
    const Track& first = r.out.front().tracks.at(0);
    const Track& last = r.out.back().tracks.at(0);
    const TrackerConfig config;
    EXPECT_NEAR(first.sigma_range_m, config.sigmaRange_m, 1e-9);
    EXPECT_NEAR(first.sigma_velocity_mps, config.sigmaVelocity_mps, 1e-9);
    EXPECT_LT(last.sigma_range_m, 0.8 * config.sigmaRange_m);
    EXPECT_LT(last.sigma_velocity_mps, config.sigmaVelocity_mps);
    EXPECT_GT(last.sigma_velocity_mps, 0.05);
}

TEST(Tracker, RefusesSettingsItCannotUse)
{
    const TrackerConfig bad[] = {life(0, 3, 5, 1), life(3, 2, 5, 1), life(2, 33, 5, 1), life(2, 3, 0, 1),
                                 life(2, 3, 5, 0)};
    for (const TrackerConfig& c : bad) {
        EXPECT_FALSE(validateTrackerConfig(c).empty());
        EXPECT_THROW(Tracker{c}, std::invalid_argument);
    }
    TrackerConfig c;
    c.gateProbability = 1.0;
    EXPECT_THROW(Tracker{c}, std::invalid_argument);
    c = TrackerConfig();
    c.sigmaVelocity_mps = 0;
    EXPECT_THROW(Tracker{c}, std::invalid_argument);
    Pipeline pipeline;
    EXPECT_THROW(pipeline.setTracking(life(0, 3, 5, 1)), std::invalid_argument);
    EXPECT_TRUE(validateTrackerConfig(TrackerConfig()).empty());
}

// The gate's thresholds are the chi-square quantiles: tables give 13.816
// (2 degrees of freedom, 0.999), 16.266 (3, 0.999), 6.635 (1, 0.99), 9.210 (2, 0.99).
TEST(Tracker, GateIsTheChiSquareQuantile)
{
    EXPECT_NEAR(chiSquareQuantile(0.999, 2), 13.816, 1e-3);
    EXPECT_NEAR(chiSquareQuantile(0.999, 3), 16.266, 1e-3);
    EXPECT_NEAR(chiSquareQuantile(0.99, 1), 6.635, 1e-3);
    EXPECT_NEAR(chiSquareQuantile(0.99, 2), 9.210, 1e-3);
}

// Through the whole chain: a target approaching at one range bin per frame
// (24.4 m/s, its Doppler 423 Hz at 2600 MHz) is one confirmed track from its
// second frame on, its velocity the target's and its range where the delay
// puts it. Forgetting the tracks starts a new one.
TEST(Tracker, FollowsAMovingTargetThroughTheChain)
{
    using namespace radar_scene;
    const double metresPerBin = radar::metresPerRangeBin();
    const double v = metresPerBin / 0.2;
    const double doppler = radar::velocityToDoppler(v, radar::kDefaultCarrierHz);
    Pipeline pipeline;
    const auto t0 = std::chrono::system_clock::time_point() + std::chrono::hours(500000);
    std::uint64_t id = 0;
    constexpr int kFrames = 9;
    for (int k = 0; k < kFrames; ++k) {
        const int delay = 50 - k;
        const std::vector<cf> block = scene({{delay, doppler, 0.05}}, 0.01f, 300 + static_cast<std::uint64_t>(k));
        RadarFrame frame;
        pipeline.process({block, references(), "scene", 0, t0 + std::chrono::milliseconds(200 * k)}, frame);
        ASSERT_EQ(frame.detections.size(), 1u) << "frame " << k;
        ASSERT_EQ(frame.tracks.size(), 1u) << "frame " << k;
        const Track& t = frame.tracks[0];
        if (k == 0)
            id = t.id;
        EXPECT_EQ(t.id, id);
        EXPECT_EQ(t.status, k == 0 ? TrackStatus::Tentative : TrackStatus::Confirmed) << "frame " << k;
        EXPECT_NEAR(t.range_m, delay * metresPerBin, 2.0) << "frame " << k;
        if (k >= 3) {
            EXPECT_NEAR(t.velocity_mps, v, 0.5) << "frame " << k;
            EXPECT_NEAR(t.range_rate_mps, -v, 0.5) << "frame " << k;
        }
    }
    pipeline.resetTracks();
    RadarFrame frame;
    const std::vector<cf> block = scene({{50 - kFrames, doppler, 0.05}}, 0.01f, 400);
    pipeline.process({block, references(), "scene", 0, t0}, frame);
    ASSERT_EQ(frame.tracks.size(), 1u);
    EXPECT_GT(frame.tracks[0].id, id);
    EXPECT_EQ(frame.tracks[0].age, 1);
}

}  // namespace
