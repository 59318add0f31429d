// Speed of the radar stages on one core: the detector per 128 x 256 map for
// every method (goals: CA, GO, SO 0.1 ms, OS 3 ms), the range-Doppler stage
// alone and the whole pipeline of one update (goal: within 1.5 times the
// range-Doppler stage). After the runs it prints the pipeline's ratio to the
// stage, both timed in the same run.

#include "pipeline.h"
#include "radar_scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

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
