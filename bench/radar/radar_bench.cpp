// Speed of the radar stages on one core: the detector per 128 x 256 map for
// every method (goals: CA, GO, SO 0.1 ms, OS 3 ms), the range-Doppler stage
// alone, the whole pipeline of one update (goal: within 1.5 times the
// range-Doppler stage) and one tracking update of 50 tracks with 200
// detections (goal: 1 ms). After the runs it prints the pipeline's ratio to the
// stage, both timed in the same run.

#include "pipeline.h"
#include "radar_scene.h"
#include "track_scene.h"
#include "tracker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

using namespace radar_scene;

// A scene with two targets and noise.
const std::vector<cf>& sceneBlock()
{
    static const std::vector<cf> block = scene({{37, 937.5, 0.05}, {70, -1875.0, 0.02}}, 0.01f, 1);
    return block;
}

const RangeDopplerMap& sceneMap()
{
    static const RangeDopplerMap map = [] {
        RangeDopplerStage stage;
        RangeDopplerOutput out;
        stage.process({sceneBlock(), references()}, out);
        return out.map;
    }();
    return map;
}

void BM_Detector(benchmark::State& state)
{
    CfarConfig config;
    config.method = static_cast<cfar::Method>(state.range(0));
    CfarDetector detector(config);
    CfarOutput out;
    for (auto _ : state) {
        detector.process(sceneMap(), out);
        benchmark::DoNotOptimize(out.detections.data());
    }
    state.SetLabel(cfar::methodName(config.method));
}
BENCHMARK(BM_Detector)
    ->Arg(static_cast<int>(cfar::Method::CellAveraging))
    ->Arg(static_cast<int>(cfar::Method::GreatestOf))
    ->Arg(static_cast<int>(cfar::Method::SmallestOf))
    ->Arg(static_cast<int>(cfar::Method::OrderedStatistic))
    ->Unit(benchmark::kMicrosecond);

void BM_RangeDopplerStage(benchmark::State& state)
{
    RangeDopplerStage stage;
    RangeDopplerOutput out;
    for (auto _ : state) {
        stage.process({sceneBlock(), references()}, out);
        benchmark::DoNotOptimize(out.map.power.data());
    }
}
BENCHMARK(BM_RangeDopplerStage)->Unit(benchmark::kMicrosecond);

void BM_Pipeline(benchmark::State& state)
{
    Pipeline pipeline;
    RadarFrame frame;
    for (auto _ : state) {
        pipeline.process({sceneBlock(), references(), "bench", 0}, frame);
        benchmark::DoNotOptimize(frame.detections.data());
    }
}
BENCHMARK(BM_Pipeline)->Unit(benchmark::kMicrosecond);

// The eight channels of an array block (the same scene on each): every
// channel through the range-Doppler stage, detection on their mean power,
// an angle per detection. Once per 200 ms update in varnex.
void BM_PipelineEightChannels(benchmark::State& state)
{
    Pipeline pipeline;
    RadarFrame frame;
    PipelineInput in{sceneBlock(), references(), "bench", 0};
    for (auto& channel : in.channels)
        channel = &sceneBlock();
    for (auto _ : state) {
        pipeline.process(in, frame);
        benchmark::DoNotOptimize(frame.detections.data());
    }
}
BENCHMARK(BM_PipelineEightChannels)->Unit(benchmark::kMillisecond);

// 50 confirmed tracks (targets spread over the map), then one frame with
// their 50 detections and 150 false alarms: each timed update starts from
// the same 50 tracks.
void BM_TrackerUpdate(benchmark::State& state)
{
    const int targets = static_cast<int>(state.range(0));
    const int detections = static_cast<int>(state.range(1));
    std::vector<track_scene::Mover> movers;
    for (int i = 0; i < targets; ++i)
        movers.push_back({10.0 + 600.0 * i / targets, -100.0 + 200.0 * ((i * 37) % targets) / targets});
    track_scene::Scene scene(movers, track_scene::Noise(), 1.0, 0.0, 1);
    Tracker warm;
    TrackerOutput out;
    std::vector<Detection> dets;
    std::vector<track_scene::Truth> truth;
    int k = 0;
    for (; k < 10; ++k) {
        scene.frame(k, dets, truth);
        warm.process({scene.time(k), dets}, out);
    }
    scene.frame(k, dets, truth);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u;
    while (static_cast<int>(dets.size()) < detections) {
        Detection d;
        d.range_m = track_scene::rangeSpan_m() * u(rng);
        d.velocity_mps = track_scene::velocityLow_mps() + (track_scene::velocityHigh_mps() - track_scene::velocityLow_mps()) * u(rng);
        dets.push_back(d);
    }
    Tracker tracker = warm;
    tracker.process({scene.time(k), dets}, out);  // grows the arrays once
    for (auto _ : state) {
        state.PauseTiming();
        tracker = warm;
        state.ResumeTiming();
        tracker.process({scene.time(k), dets}, out);
        benchmark::DoNotOptimize(out.tracks.data());
    }
    state.counters["tracks"] = static_cast<double>(warm.lastId());
    state.counters["detections"] = static_cast<double>(dets.size());
}
BENCHMARK(BM_TrackerUpdate)->Args({50, 200})->Unit(benchmark::kMicrosecond);

// Best of many runs of each, interleaved, so both see the same machine.
void printPipelineRatio()
{
    RangeDopplerStage stage;
    RangeDopplerOutput out;
    Pipeline pipeline;
    RadarFrame frame;
    using clock = std::chrono::steady_clock;
    double bestStage = 1e9, bestPipeline = 1e9;
    for (int i = 0; i < 300; ++i) {
        auto t0 = clock::now();
        stage.process({sceneBlock(), references()}, out);
        auto t1 = clock::now();
        pipeline.process({sceneBlock(), references(), "bench", 0}, frame);
        auto t2 = clock::now();
        bestStage = std::min(bestStage, std::chrono::duration<double, std::micro>(t1 - t0).count());
        bestPipeline = std::min(bestPipeline, std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    std::printf("pipeline of one update: %.0f us, range-Doppler stage alone: %.0f us, ratio %.2f (goal <= 1.5)\n",
                bestPipeline, bestStage, bestPipeline / bestStage);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printPipelineRatio();
    return 0;
}
