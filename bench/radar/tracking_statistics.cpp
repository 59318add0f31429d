// How well the tracker follows a crowded scene (a program, not a test: a few
// seconds). Ten targets cross each other back and forth through the range
// window (one leaving at an edge comes back at the other as a new target),
// for 1000 frames at 200 ms, each detected with probability pd and measured
// with the noise of refined cells (1 m, 0.3 m/s), with false alarms at the
// detector's Pfa over the 32768 cells of a map. It prints, beside the goals:
//   targets confirmed within 3 frames of their first detection (>= 95 %);
//   identifier swaps: a confirmed track taking over another target (<= 1),
//     and every change of a target's confirmed identifier;
//   velocity RMS error of confirmed tracks against the truth (<= 0.5 m/s);
//   OSPA distance per frame in range between the targets present and the
//     confirmed and coasting tracks, cut-off c = 10 m, order p = 2;
//   false tracks confirmed, and the time of one update.
// Usage: tracking_statistics [pfa] [pd] [seed]

#include "assignment.h"
#include "track_scene.h"
#include "tracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace track_scene;

constexpr int kFrames = 1000;
constexpr double kCutoff_m = 10.0;
constexpr double kOrder = 2.0;

// Optimal subpattern assignment distance between two sets of ranges.
double ospa(const std::vector<double>& x, const std::vector<double>& y, AssignmentSolver& solver,
            std::vector<double>& cost, std::vector<int>& rowToCol)
{
    const std::size_t m = x.size(), n = y.size();
    if (m == 0 && n == 0)
        return 0.0;
    if (m == 0 || n == 0)
        return kCutoff_m;
    cost.resize(m * n);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j)
            cost[i * n + j] = std::pow(std::min(std::abs(x[i] - y[j]), kCutoff_m), kOrder);
    const double assigned = solver.solve(cost.data(), static_cast<int>(m), static_cast<int>(n), rowToCol);
    const double unmatched = std::pow(kCutoff_m, kOrder) * static_cast<double>(std::max(m, n) - std::min(m, n));
    return std::pow((assigned + unmatched) / static_cast<double>(std::max(m, n)), 1.0 / kOrder);
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv)
{
    const double pfa = argc > 1 ? std::atof(argv[1]) : 1e-6;
    const double pd = argc > 2 ? std::atof(argv[2]) : 0.9;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;

    // Velocities of both signs and different sizes: every pair crosses, some
    // many times; the slowest pairs are 3 m/s apart.
    const double velocities[10] = {3, -3, 6, -6, 10, -10, 15, -15, 21, -21};
    std::vector<Mover> movers;
    for (int i = 0; i < 10; ++i)
        movers.push_back({40.0 + 55.0 * i, velocities[i]});
    Scene scene(movers, Noise{1.0, 0.3, 1.0}, pd, pfa, seed);
    scene.wrapRange(true);

    Tracker tracker;
    TrackerOutput out;
    std::vector<Detection> dets;
    std::vector<Truth> truth;
    AssignmentSolver solver;
    std::vector<double> cost;
    std::vector<int> rowToCol;

    using Object = std::pair<int, int>;  // target and its pass through the window
    std::map<Object, int> firstDetected, confirmedAt, lastPresent;
    std::map<Object, std::uint64_t> confirmedId;         // the target's current confirmed track
    std::map<std::uint64_t, Object> trackObject;          // the target a confirmed track follows
    std::set<std::uint64_t> trueTracks, confirmedTracks;
    int swaps = 0, idChanges = 0;
    double velocitySq = 0.0, rangeSq = 0.0;
    long velocityN = 0;
    std::vector<double> ospas, xs, ys;
    double updateSeconds = 0.0, worstUpdate = 0.0;

    for (int k = 0; k < kFrames; ++k) {
        scene.frame(k, dets, truth);
        const auto t0 = std::chrono::steady_clock::now();
        tracker.process({scene.time(k), dets}, out);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        updateSeconds += took;
        worstUpdate = std::max(worstUpdate, took);

        xs.clear();
        ys.clear();
        for (const Track& t : out.tracks)
            if (t.status != TrackStatus::Tentative) {
                ys.push_back(t.range_m);
                confirmedTracks.insert(t.id);
            }
        for (const Truth& tr : truth) {
            const Object o{tr.target, tr.segment};
            xs.push_back(tr.range_m);
            lastPresent[o] = k;
            if (tr.detection < 0)
                continue;
            firstDetected.emplace(o, k);
            const std::uint64_t id = out.detectionTrack[static_cast<std::size_t>(tr.detection)];
            trueTracks.insert(id);
            const auto t = std::find_if(out.tracks.begin(), out.tracks.end(), [&](const Track& x) { return x.id == id; });
            if (t == out.tracks.end() || t->status != TrackStatus::Confirmed)
                continue;
            confirmedAt.emplace(o, k);
            velocitySq += (t->velocity_mps - tr.velocity_mps) * (t->velocity_mps - tr.velocity_mps);
            rangeSq += (t->range_m - tr.range_m) * (t->range_m - tr.range_m);
            ++velocityN;
            const auto had = confirmedId.find(o);
            if (had != confirmedId.end() && had->second != id)
                ++idChanges;
            confirmedId[o] = id;
            const auto owner = trackObject.find(id);
            if (owner != trackObject.end() && owner->second != o)
                ++swaps;  // this track followed another target before
            trackObject[id] = o;
        }
        ospas.push_back(ospa(xs, ys, solver, cost, rowToCol));
    }

    int objects = 0, within3 = 0, within2 = 0, never = 0;
    for (const auto& f : firstDetected) {
        if (f.second > kFrames - 4 || lastPresent[f.first] < f.second + 3)
            continue;  // too little of it seen to judge
        ++objects;
        const auto c = confirmedAt.find(f.first);
        if (c == confirmedAt.end()) {
            ++never;
            continue;
        }
        within3 += c->second - f.second <= 3;
        within2 += c->second - f.second <= 2;
    }
    int falseConfirmed = 0;
    for (std::uint64_t id : confirmedTracks)
        falseConfirmed += !trueTracks.count(id);
    double ospaMean = 0.0;
    for (double d : ospas)
        ospaMean += d;
    ospaMean /= static_cast<double>(ospas.size());

    std::printf("tracking: 10 crossing targets, %d frames, Pd %.2f, Pfa %.0e (%.3f false alarms a frame), seed %llu\n",
                kFrames, pd, pfa, pfa * kCells, static_cast<unsigned long long>(seed));
    std::printf("  targets (passes through the window): %d\n", objects);
    std::printf("  confirmed within 3 frames of the first detection: %.1f %% (goal >= 95 %%); within 2: %.1f %%; never: %d\n",
                100.0 * within3 / objects, 100.0 * within2 / objects, never);
    std::printf("  identifier swaps (a confirmed track taking over another target): %d (goal <= 1)\n", swaps);
    std::printf("  changes of a target's confirmed identifier: %d\n", idChanges);
    std::printf("  velocity RMS error of confirmed tracks: %.3f m/s (goal <= 0.5), range RMS error %.3f m, over %ld hits\n",
                std::sqrt(velocitySq / velocityN), std::sqrt(rangeSq / velocityN), velocityN);
    std::printf("  OSPA in range (c = %.0f m, p = %.0f) per frame: mean %.2f m, median %.2f m, 95th percentile %.2f m, "
                "max %.2f m\n",
                kCutoff_m, kOrder, ospaMean, percentile(ospas, 0.5), percentile(ospas, 0.95), percentile(ospas, 1.0));
    std::printf("  false tracks confirmed: %d; tracks started: %llu\n", falseConfirmed,
                static_cast<unsigned long long>(tracker.lastId()));
    std::printf("  update: mean %.1f us, worst %.1f us\n", 1e6 * updateSeconds / kFrames, 1e6 * worstUpdate);
    return 0;
}
