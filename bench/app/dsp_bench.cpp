// Range-Doppler chain with reused plans against the same chain planned per
// call, the short-time spectrum, and the transmit-side generators. After the
// runs it prints the speed ratio of the two chains and how far their results
// differ on cells above the noise floor.

#include "fftw_resources.h"
#include "fftw_wisdom.h"
#include "noise.h"

#include <random>
#include "range_doppler.h"
#include "stft.h"
#include "waveform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>

namespace {

using cf = std::complex<float>;

// The standard train, a stationary direct path, a target 37 samples behind
// it turning by 937.5 Hz of Doppler, and loopback noise.
const std::vector<cf>& sceneBlock()
{
    // Built once on first call through a function-local static, so every benchmark and
    // reportAgreement see the same samples and the same noise draw. Building it is never timed
    // inside a loop.
    static const std::vector<cf> block = [] {
        const std::vector<cf> train = standardLfmPulseTrain();
        // Starts as a copy of the train, so the direct path keeps unit gain and the echo below is
        // added on top of it.
        std::vector<cf> x = train;
        // Phase step per 4096-sample pulse: 937.5 × 4096 / 30.72e6 = 0.125 cycles, so perPulse is
        // π/4 rad and the echo turns a full circle every 8 pulses.
        const double perPulse = 2 * M_PI * 937.5 * 4096 / 30.72e6;
        // Starting at 37 keeps src from going negative. The first 37 samples carry no echo, and
        // the train's last 37 samples never appear delayed because x keeps the train's length.
        for (std::size_t i = 37; i < x.size(); ++i) {
            const std::size_t src = i - 37;
            // src / 4096 is integer division, so the phase holds within a pulse and steps once per
            // pulse; for example, src 8200 lies in pulse 2 and turns by π/2.
            x[i] += 0.5f * train[src] * std::polar(1.0f, float(perPulse * double(src / 4096)));
        }
        addGaussianNoise(x, 0.01f);
        return x;
    }();
    return block;
}

const RangeDopplerReferences& sceneReferences()
{
    // Prepared once outside every timed loop, so neither chain's timing includes preparing the
    // references.
    static const RangeDopplerReferences refs = prepareRangeDopplerReferences(standardLfmPulseTrain());
    return refs;
}

void BM_ComputeRDData(benchmark::State& state)
{
    // Constructed before the timing loop, so whatever it sets up is excluded and each iteration
    // times only process.
    RangeDopplerProcessor processor;
    for (auto _ : state) {
        RDResult r = processor.process(sceneBlock(), sceneReferences());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ComputeRDData)->Unit(benchmark::kMicrosecond);

void BM_ComputeRDDataPerCallPlanning(benchmark::State& state)
{
    // Nothing is built before the loop here, so everything the function sets up is timed on each
    // iteration; the ratio main prints rests on this difference.
    for (auto _ : state) {
        RDResult r = computeRDDataPerCallPlanning(sceneBlock(), sceneReferences());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ComputeRDDataPerCallPlanning)->Unit(benchmark::kMicrosecond);

void BM_ComputeSTFT4096(benchmark::State& state)
{
    // Takes the first 4096 samples of the scene, so sceneBlock must be at least that long.
    const std::vector<cf> x(sceneBlock().begin(), sceneBlock().begin() + 4096);
    // The outputs live outside the loop and are passed back in on each iteration.
    std::vector<std::vector<double>> s;
    std::vector<double> freqs, times;
    for (auto _ : state) {
        computeSTFT(x, s, freqs, times, 30.72e6);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_ComputeSTFT4096)->Unit(benchmark::kMicrosecond);

void BM_GenerateLfmPulseTrain(benchmark::State& state)
{
    for (auto _ : state) {
        auto train = standardLfmPulseTrain();
        benchmark::DoNotOptimize(train.data());
    }
}
BENCHMARK(BM_GenerateLfmPulseTrain)->Unit(benchmark::kMillisecond);

void BM_AddGaussianNoise1M(benchmark::State& state)
{
    // 1 << 20 = 1,048,576 samples, the block size named in main's summary line.
    std::vector<cf> x(1 << 20);
    for (auto _ : state) {
        addGaussianNoise(x, 0.01f);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_AddGaussianNoise1M)->Unit(benchmark::kMillisecond);

// The generator the loopback noise used before: Mersenne Twister and
// std::normal_distribution, the same work per block, for the ratio below.
void BM_MersenneNormalNoise1M(benchmark::State& state)
{
    std::vector<cf> x(1 << 20);
    // Seeded once from random_device, so the draws differ between runs; only the timing is
    // compared.
    std::mt19937 engine{std::random_device{}()};
    for (auto _ : state) {
        std::normal_distribution<float> dist(0.0f, 0.01f);
        for (auto& s : x) {
            // Two draws per sample, one for re and one for im, with the same deviation 0.01 that
            // BM_AddGaussianNoise1M passes.
            const float re = dist(engine);
            const float im = dist(engine);
            s += cf(re, im);
        }
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_MersenneNormalNoise1M)->Unit(benchmark::kMillisecond);

// Construction of the range-Doppler chain as a fresh process sees it: with
// no saved wisdom (every plan measured) and with the wisdom an earlier run
// saved. The benchmark's own cache directory keeps the user's alone.
void constructChain(benchmark::State& state, bool withWisdom)
{
    for (auto _ : state) {
        // Resetting the wisdom state is kept out of the timed region, so only the constructor at
        // the bottom of the loop is measured.
        state.PauseTiming();
        {
            // FFTW's planner is not thread-safe, so calls into it go through this mutex.
            // Forgetting in-memory wisdom leaves the constructor only what is saved on disk.
            std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
            fftwf_forget_wisdom();
        }
        if (withWisdom) {
            // One construction stands in for the earlier run. The in-memory wisdom it gathered is
            // then forgotten, so the timed constructor starts from what that run left saved.
            RangeDopplerProcessor earlierRun;
            std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
            fftwf_forget_wisdom();
        } else {
            // Deleting the saved wisdom file leaves the timed construction nothing to load; the
            // file lies in the temporary cache directory main sets up.
            std::remove(fftwfWisdomPath().c_str());
        }
        state.ResumeTiming();
        RangeDopplerProcessor processor;
        benchmark::DoNotOptimize(&processor);
    }
}
void BM_RangeDopplerConstructionNoWisdom(benchmark::State& state) { constructChain(state, false); }
void BM_RangeDopplerConstructionWithWisdom(benchmark::State& state) { constructChain(state, true); }
// Fixed iteration counts override the library's own choice based on measured time.
BENCHMARK(BM_RangeDopplerConstructionNoWisdom)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RangeDopplerConstructionWithWisdom)->Unit(benchmark::kMillisecond)->Iterations(20);

// Remembers the time per iteration of each benchmark (the median when runs are repeated).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The console output stays as the base class prints it; this class only records figures on
        // the side.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // A median aggregate always overwrites the stored figures. A plain iteration run is
            // stored only while no median has been seen for that name, so without repetitions the
            // run's figures are kept, and with them the median wins.
            if (median || (run.run_type == Run::RT_Iteration && !medians_.count(name))) {
                // Times come in each benchmark's own unit: microseconds for the two chains,
                // milliseconds for construction and noise, which is why main prints the latter as
                // ms.
                times_[name] = run.GetAdjustedRealTime();
                cpuTimes_[name] = run.GetAdjustedCPUTime();
            }
            if (median)
                medians_[name] = true;
        }
    }
    // Returns 0 for a name never recorded, for example one excluded by --benchmark_filter; main
    // skips any figure that is 0.
    double time(const std::string& name) const { return lookup(times_, name); }
    double cpuTime(const std::string& name) const { return lookup(cpuTimes_, name); }

private:
    static double lookup(const std::map<std::string, double>& m, const std::string& name)
    {
        const auto it = m.find(name);
        return it == m.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> times_, cpuTimes_;
    std::map<std::string, bool> medians_;
};

// Largest relative difference of linear amplitudes over the cells that stand
// at least 20 dB above the median cell of the reference map.
void reportAgreement()
{
    RangeDopplerProcessor processor;
    // Both chains run on the same block and references, so any difference comes from the chains;
    // the per-call result serves as the reference.
    const RDResult fast = processor.process(sceneBlock(), sceneReferences());
    const RDResult slow = computeRDDataPerCallPlanning(sceneBlock(), sceneReferences());

    std::vector<double> cells;
    for (const auto& row : slow.rdMap)
        cells.insert(cells.end(), row.begin(), row.end());
    // nth_element puts the median at index size/2, the upper of the two middles for an even count,
    // without a full sort.
    std::nth_element(cells.begin(), cells.begin() + cells.size() / 2, cells.end());
    const double floorDb = cells[cells.size() / 2];

    std::vector<double> echoes;
    for (const auto& row : slow.compressedEcho)
        echoes.insert(echoes.end(), row.begin(), row.end());
    std::nth_element(echoes.begin(), echoes.begin() + echoes.size() / 2, echoes.end());
    const double echoFloor = echoes[echoes.size() / 2];

    double worstMap = 0, worstEcho = 0;
    int counted = 0;
    // compressedEcho is indexed with rdMap's dimensions, so both chains must give maps and echoes
    // of the same shape.
    for (int c = 0; c < slow.rdMap.size(); ++c)
        for (int k = 0; k < slow.rdMap[c].size(); ++k) {
            const double a = slow.compressedEcho[c][k], b = fast.compressedEcho[c][k];
            // This check comes before the rdMap threshold below, so echo cells are compared
            // whether or not their map cell clears the floor.
            if (a > 10 * echoFloor)
                worstEcho = std::max(worstEcho, std::abs(b - a) / a);
            if (slow.rdMap[c][k] < floorDb + 20)
                continue;
            ++counted;
            // rdMap holds dB, converted to linear amplitude by 10^(dB/20). A reference cell at −30
            // dB gives 0.0316, and a result at −29.9 dB gives 0.0320, a relative difference of
            // about 0.012.
            const double ref = std::pow(10, slow.rdMap[c][k] / 20);
            const double got = std::pow(10, fast.rdMap[c][k] / 20);
            worstMap = std::max(worstMap, std::abs(got - ref) / ref);
        }
    std::cout << "noise floor (median rdMap cell): " << floorDb << " dB; " << counted
              << " cells at least 20 dB above it\n"
              << "max relative difference, rdMap amplitude above the floor: " << worstMap << '\n'
              << "max relative difference, compressedEcho cells above 10x its median: " << worstEcho
              << '\n';
}

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp makes a fresh unique directory; if it fails, XDG_CACHE_HOME stays as it was. It is
    // set before any chain is built.
    char cache[] = "/tmp/bench-dsp-cache.XXXXXX";
    if (mkdtemp(cache))
        setenv("XDG_CACHE_HOME", cache, 1);
    // Initialize consumes the --benchmark_ flags; anything left over is reported and ends the run
    // with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double fast = reporter.time("BM_ComputeRDData");
    const double slow = reporter.time("BM_ComputeRDDataPerCallPlanning");
    // Both times must be present. A ratio above 1 is how many times slower the per-call chain is.
    if (fast > 0 && slow > 0)
        std::cout << "per-call planning chain / reused-plan chain: " << slow / fast
                  << "x (wall clock), "
                  << reporter.cpuTime("BM_ComputeRDDataPerCallPlanning") /
                         reporter.cpuTime("BM_ComputeRDData")
                  << "x (CPU time)\n";
    const double cold = reporter.time("BM_RangeDopplerConstructionNoWisdom");
    const double warm = reporter.time("BM_RangeDopplerConstructionWithWisdom");
    if (cold > 0 && warm > 0)
        std::cout << "RangeDopplerProcessor construction: " << cold << " ms without saved wisdom, " << warm
                  << " ms with it (" << cold / warm << "x faster)\n";
    const double noise = reporter.cpuTime("BM_AddGaussianNoise1M");
    const double mersenne = reporter.cpuTime("BM_MersenneNormalNoise1M");
    if (noise > 0 && mersenne > 0)
        std::cout << "loopback noise per 1,048,576-sample block: " << noise << " ms CPU, " << mersenne / noise
                  << "x faster than Mersenne Twister + std::normal_distribution (" << mersenne << " ms)\n";
    // Runs after the benchmarks whatever the filter, with its own processor.
    reportAgreement();
    return 0;
}
